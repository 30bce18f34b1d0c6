/*
 * Tests the information dialogs: the About box, the version strings taken from a git description,
 * the tutorial dialog with its play buttons and startup check box, and the collapse confirmation.
 * Data-driven functions take their rows from a matching _data function. The tutorial dialog opens
 * pages through QDesktopServices, so one test sends https URLs to a PageCatcher instead of a
 * browser. That test then checks which pages were asked for and in what order. The other tests
 * find child widgets by object name and drive them with simulated clicks and keys.
 */
#include "dialogs/AboutDialog.h"
#include "dialogs/BuildVersion.h"
#include "dialogs/CollapseDialog.h"
#include "dialogs/TutorialDialog.h"
#include "dialogs/TutorialPlayButton.h"
#include "media/FfmpegLibraries.h"
#include "startup/Init.h"

#include "TestSupport.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDesktopServices>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextEdit>
#include <QUrl>

// Receives the pages the tutorial dialog opens instead of a web browser.
class PageCatcher : public QObject
{
    Q_OBJECT
public:
    // Gets every URL in the order it was opened, so a repeated click shows up as a repeated entry.
    QList<QUrl> pages;
public slots:
    // QDesktopServices calls this slot by its name, given as the string "open", so renaming it
    // breaks the link without a compile error.
    void open(const QUrl& url) { pages << url; }
};

class TestInfoDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Each row has a git description, a fallback commit, the expected tag and the expected hash.
    // For "v1.2-14-g3ab5c0d", the count and the g-hash are cut off to give "v1.2". Dashes inside a
    // tag stay, as in "release-2-rc". A "-dirty" suffix carries over into the hash. When the
    // description has no hash ("v2.0"), the commit column is used. An empty description gives
    // "unknown" for both.
    void buildVersionTexts_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("hash");
        QTest::newRow("after a tag") << "v1.2-14-g3ab5c0d" << "3ab5c0d" << "v1.2" << "3ab5c0d";
        QTest::newRow("modified tree") << "v1.2-14-g3ab5c0d-dirty" << "3ab5c0d" << "v1.2" << "3ab5c0d-dirty";
        QTest::newRow("tag with dashes") << "release-2-rc-3-g00ff00a" << "00ff00a" << "release-2-rc" << "00ff00a";
        QTest::newRow("exactly on a tag") << "v2.0" << "9d9d9d9" << "v2.0" << "9d9d9d9";
        QTest::newRow("no tags") << "e06b1d4" << "e06b1d4" << "untagged" << "e06b1d4";
        QTest::newRow("no tags, modified") << "e06b1d4-dirty" << "e06b1d4" << "untagged" << "e06b1d4-dirty";
        QTest::newRow("no git") << "" << "" << "unknown" << "unknown";
    }

    // releaseTag reads only the description; commitName also gets the commit to fall back on.
    void buildVersionTexts()
    {
        QFETCH(QString, description);
        QFETCH(QString, tag);
        QCOMPARE(UI::BuildVersion::releaseTag(description), tag);
        QFETCH(QString, commit);
        QFETCH(QString, hash);
        QCOMPARE(UI::BuildVersion::commitName(description, commit), hash);
    }

    void creditsPlaceholdersAreFilled()
    {
        // The box never waits for the codec library: the test does.
        QVERIFY2(FfmpegLibraries::load(), qPrintable(FfmpegLibraries::errorString()));
        // Nine '|'-separated fields: a name used twice, each known placeholder, one unknown name
        // and a lower-case spelling of a known one.
        const QString filled = UI::AboutDialog::fillCredits(
            "%QUILLMERE_APP_NAME% %QUILLMERE_APP_NAME%|%QT_VERSION_STR%|%OPENSSL_VERSION_TEXT%|"
            "%AVCODEC_VERSION_TEXT%|%QUILLMERE_ARCH%|%QUILLMERE_GIT_DESCRIBE%|%QUILLMERE_GIT_HASH%|%UNKNOWN%|"
            "%quillmere_app_name%");
        const QStringList parts = filled.split('|');
        // A replacement that itself contained '|' would change this count and shift every later
        // field.
        QCOMPARE(parts.size(), 9);
        // The same placeholder is replaced at each place it appears, not just the first.
        QCOMPARE(parts[0], QString("Quillmere Quillmere"));
        QCOMPARE(parts[1], QString::fromLatin1(qVersion()));
        QVERIFY2(QRegularExpression("^OpenSSL \\d+\\.\\d+").match(parts[2]).hasMatch(), qPrintable(parts[2]));
        QVERIFY(QRegularExpression("^avcodec version: \\d+\\.\\d+\\.\\d+$").match(parts[3]).hasMatch());
        QCOMPARE(parts[4], "Built for " + QSysInfo::buildCpuArchitecture());
        QVERIFY(!parts[5].isEmpty());
        QVERIFY(!parts[6].isEmpty());
        // Unknown names stay as they are, percent signs included.
        QCOMPARE(parts[7], QString("%UNKNOWN%"));
        // Placeholder names match case-sensitively, so the lower-case spelling is left untouched.
        QCOMPARE(parts[8], QString("%quillmere_app_name%"));
    }

    void aboutBoxShowsVersionAndCreditsFromTheTop()
    {
        QWidget owner;
        // Created on the heap under owner, so owner deletes it when the test returns.
        auto* about = new UI::AboutDialog(&owner);
        auto* version = about->findChild<QLabel*>("labelVersion");
        QVERIFY(version->text().contains("Quillmere"));
        QVERIFY(!Model::version().isEmpty());
        QVERIFY(version->text().contains(Model::version()));
        QVERIFY(!about->findChild<QLabel*>("labelCopyright")->text().isEmpty());
        auto* credits = about->findChild<QTextEdit*>("textEditCredits");
        const QString text = credits->toPlainText();
        QVERIFY(text.contains("Quillmere"));
        QVERIFY(text.contains(QString::fromLatin1(qVersion())));
        // No '%' left in the real credits means every placeholder they use was filled.
        QVERIFY(!text.contains('%'));
        QVERIFY(!about->isModal());

        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        // Two hundred lines give the scroll bar a range, so a nonzero value can be reached before
        // the dialog is reopened.
        credits->setPlainText(QString("line\n").repeated(200));
        credits->verticalScrollBar()->setValue(credits->verticalScrollBar()->maximum());
        QVERIFY(credits->verticalScrollBar()->value() > 0);
        about->close();
        about->show();
        // Closing and showing again must put the credits back at the top.
        QCOMPARE(credits->verticalScrollBar()->value(), 0);

        // The header is painted dark and the bottom bar in its own grey.
        const QImage shot = about->grab().toImage();
        // Both probes sit 2 pixels inside the right edge, one at the top and one at the bottom,
        // and the colours are compared exactly.
        QCOMPARE(shot.pixelColor(about->width() - 2, 2), QColor(0x63, 0x60, 0x5c));
        QCOMPARE(shot.pixelColor(about->width() - 2, about->height() - 2), QColor(0x97, 0x94, 0x8f));
    }

    void tutorialPagesOpenInTheBrowser()
    {
        PageCatcher catcher;
        // Sends https opens to catcher.open instead of the browser until the handler is removed.
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        UI::TutorialDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (int n = 1; n <= 5; ++n) {
            auto* button = dialog.findChild<UI::TutorialPlayButton*>(QString("toolButton_%1").arg(n));
            QVERIFY(button);
            QCOMPARE(button->iconSize(), QSize(178, 100));
            QVERIFY(!button->icon().isNull());
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // A sixth open, through click() instead of a mouse event, which is why "overview" appears
        // twice in the expected list.
        dialog.findChild<QAbstractButton*>("toolButton_1")->click();
        // Restores the default https handling so later tests do not send pages to a catcher that
        // is about to be destroyed.
        QDesktopServices::unsetUrlHandler("https");

        QStringList fragments;
        for (const QUrl& url : catcher.pages) {
            QVERIFY(url.path().endsWith("/quillmere-video-tutorials/"));
            fragments << url.fragment();
        }
        QCOMPARE(fragments, (QStringList{"overview", "drawing", "animation", "animation-continued",
                                         "special-features", "overview"}));
        // Opening pages leaves the tutorial dialog open.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.findChild<QLabel*>("label_4_overview")->text(),
                 QString("<b><i>Video 4 - Animation continued</i></b>"));
    }

    void tutorialStartupBoxIsReadWhicheverWayItCloses()
    {
        UI::TutorialDialog dialog;
        // Starts ticked, so the mouse click below unticks it.
        dialog.setShowAtStartupChecked(true);
        QVERIFY(dialog.isShowAtStartupChecked());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.findChild<QCheckBox*>("checkBox_showAtStartup"), Qt::LeftButton);
        // Escape closes the dialog without OK, and the box must still report the state the user
        // left.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.isShowAtStartupChecked());
    }

    void tutorialOpensWithFocusOnClose()
    {
        // A Space meant for playback reaches whatever has the focus: it
        // closes the dialog and leaves the stored box as it was.
        UI::TutorialDialog dialog;
        dialog.setShowAtStartupChecked(true);
        // The Close button, used below to check which widget has the focus after each show.
        auto* close = dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Close);
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.focusWidget(), close);
        // Space on the focused Close button presses it, so the dialog is rejected exactly once.
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Space);
        QCOMPARE(rejected.count(), 1);
        QVERIFY(!dialog.isVisible());
        QVERIFY(dialog.isShowAtStartupChecked());

        // Left on the box when it closed, the focus is on Close again when
        // the dialog opens again.
        dialog.findChild<QCheckBox*>("checkBox_showAtStartup")->setFocus();
        // The focus was moved to the check box while the dialog was hidden, and showing again must
        // move it back to Close.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.focusWidget(), close);
    }

    void separatorLinesFollowThePalette()
    {
        UI::TutorialDialog dialog;
        QPalette palette = dialog.palette();
        // Only the dialog's Light colour is set, and it must reach the WindowText colour of each
        // separator line.
        palette.setColor(QPalette::Light, QColor(12, 200, 34));
        dialog.setPalette(palette);
        for (const char* name : {"line_1", "line_4", "line_btm"})
            QCOMPARE(dialog.findChild<QFrame*>(name)->palette().color(QPalette::WindowText), QColor(12, 200, 34));
    }

    // Each row gives a key, whether the automatic box is ticked first, and the expected dialog
    // result. The Escape row checks that a cancelled dialog still reports a ticked box.
    void collapseAnswers_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("result");
        QTest::newRow("Return collapses") << int(Qt::Key_Return) << false << int(QDialog::Accepted);
        QTest::newRow("Return, automatically") << int(Qt::Key_Return) << true << int(QDialog::Accepted);
        QTest::newRow("Escape cancels, box still reported") << int(Qt::Key_Escape) << true << int(QDialog::Rejected);
    }

    void collapseAnswers()
    {
        QFETCH(bool, tick);
        UI::CollapseDialog dialog;
        // The box starts unticked, so a row without tick expects false.
        QVERIFY(!dialog.collapseAutomatically());
        QCOMPARE(dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->text(),
                 QString("Collapse"));
        QVERIFY(!dialog.findChild<QLabel*>("imageLabel")->pixmap().isNull());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (tick)
            dialog.findChild<QCheckBox*>("collapseAutomaticallyCheckBox")->click();
        QFETCH(int, key);
        QTest::keyClick(&dialog, Qt::Key(key));
        QFETCH(int, result);
        QCOMPARE(dialog.result(), result);
        // The box state is reported whatever the result, Rejected included.
        QCOMPARE(dialog.collapseAutomatically(), tick);
    }
};

QUILLMERE_TEST_MAIN(TestInfoDialogs)
#include "tst_infodialogs.moc"
