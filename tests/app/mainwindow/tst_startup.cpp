/*
 * Builds the main window through MainWindowFixture and checks what happens at start-up. A path
 * given on the command line is opened, a missing one is reported and a new scene is started, and
 * further paths are passed over. It also checks when the tutorials are offered and how the
 * tablet's pen end switches the drawing tool. The fixture's asked list holds the messages put to
 * the user, and its answer function replies to each prompt. Settings are cleared before every
 * test.
 */
#include "MainWindowFixture.h"

#include "HeldOpenChecks.h"
#include "TestSupport.h"

#include "actions/ActionManager.h"
#include "application/StartupScene.h"
#include "dialogs/TutorialDialog.h"
#include "settings/Settings.h"
#include "tools/ToolManager.h"

#include <QAction>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

class TestStartup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Recent files and the tutorial preference would otherwise carry from one test into the next.
    void init() { TestSupport::clearSettings(); }

    void noArgumentGivesANewSceneOnceTheLoopRuns()
    {
        MainWindowFixture w(false);
        openStartupScene(w.window.get(), {QStringLiteral("quillmere")});
        // The scene is not made inside openStartupScene; it appears only once the event loop runs,
        // which QTRY_VERIFY lets happen.
        QVERIFY(!w.window->quillmereScene());
        QTRY_VERIFY(w.window->quillmereScene());
        MainWindowFixture::expectDefaultLayers(w.window->quillmereScene());
        QVERIFY(w.asked.isEmpty());
    }

    void missingPathWarnsLeavesTheRecentFilesAndStartsNew()
    {
        const QString missing = m_dir.filePath(QStringLiteral("gone.kw"));
        // Listed first so the test can show that a failed open takes it off the recent files.
        Model::Settings::instance()->addToRecentFiles(missing);
        MainWindowFixture w(false);
        openStartupScene(w.window.get(), {QStringLiteral("quillmere"), missing});
        QTRY_VERIFY(w.window->quillmereScene());

        QCOMPARE(w.asked.size(), 1);
        // The message starts with the path and a line break, and the reason after it ends with a
        // full stop.
        QVERIFY2(w.asked[0].startsWith(QStringLiteral("Cannot read file %1:\n").arg(missing)),
                 qPrintable(w.asked[0]));
        QVERIFY(w.asked[0].endsWith(QLatin1Char('.')));
        QVERIFY(!Model::Settings::instance()->recentFiles().contains(missing));
        MainWindowFixture::expectDefaultLayers(w.window->quillmereScene());
        // An empty file name means the scene is a new one, not the missing file.
        QVERIFY(w.window->quillmereScene()->filename().isEmpty());
    }

    void onlyTheFirstOfTwoPathsIsOpened()
    {
        const QString first = m_dir.filePath(QStringLiteral("first.kw"));
        const QString second = m_dir.filePath(QStringLiteral("second.kw"));
        const QString sample = QStringLiteral(QUILLMERE_TEST_DATA_DIR "/scenes/clones.kw");
        // Both copies are readable files, so only the order of the arguments decides which one is
        // opened.
        QVERIFY(QFile::copy(sample, first));
        QVERIFY(QFile::copy(sample, second));

        MainWindowFixture w(false);
        openStartupScene(w.window.get(), {QStringLiteral("quillmere"), first, second});
        QTRY_VERIFY(w.window->quillmereScene());
        QCOMPARE(w.window->quillmereScene()->filename(), first);
        // The file joins the recent ones once the whole of it is checked.
        QTRY_VERIFY(!w.window->isCheckingOpenedScene());
        const QStringList recent = Model::Settings::instance()->recentFiles();
        QVERIFY(recent.contains(first));
        QVERIFY(!recent.contains(second));
        QVERIFY(w.asked.isEmpty());
    }

    // The tutorials are offered once the window's event loop runs, and the
    // dialog's box decides whether they are offered next time.
    void tutorialsAreOfferedAtStartUpWhenWanted_data()
    {
        QTest::addColumn<bool>("wanted");
        QTest::newRow("wanted") << true;
        QTest::newRow("not wanted") << false;
    }
    void tutorialsAreOfferedAtStartUpWhenWanted()
    {
        QFETCH(bool, wanted);
        MainWindowFixture::startLibraries();
        Model::Settings* settings = Model::Settings::instance();
        // Set before the window is built, since the offer depends on it.
        settings->setShowVideoTutorialsOnStartup(wanted);
        int offered = 0;
        bool tickedAtOffer = false;
        {
            MainWindowFixture w(false);
            // Counts each tutorial offer and notes whether its box was ticked, then unticks it.
            // After an offer the stored preference must therefore read false; without one it was
            // false already.
            w.answer = [&](const Model::Prompter::Request& request) -> Model::Prompter::Reply {
                if (auto* dialog = qobject_cast<UI::TutorialDialog*>(request.dialog)) {
                    ++offered;
                    tickedAtOffer = dialog->isShowAtStartupChecked();
                    dialog->setShowAtStartupChecked(false);
                }
                return Model::Prompter::Reply{};
            };
            QCOMPARE(offered, 0);
            // The offer comes once the event loop runs after the window is built.
            QVERIFY(TestSupport::deliverPostedEvents());
        }
        // Read after the block, once the fixture and its window are gone.
        QCOMPARE(offered, wanted ? 1 : 0);
        QCOMPARE(tickedAtOffer, wanted);
        QVERIFY(!settings->showVideoTutorialsOnStartup());
    }

    // With a file given at start, the offer comes with the window and its
    // first frame, not once the rest of the file is checked: the user may
    // be typing by then.
    void tutorialsAreOfferedBeforeTheOpenedFileIsChecked()
    {
        const QString path = m_dir.filePath(QStringLiteral("walk.kw"));
        QFile file(path);
        // A scene file of two frames, each a 16 by 16 picture.
        const QByteArray content = twoFrames(SceneFiles::streamedPng(QSize(16, 16), true));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();
        MainWindowFixture::startLibraries();
        Model::Settings::instance()->setShowVideoTutorialsOnStartup(true);
        MainWindowFixture w(false);
        // Released before the window goes, which waits for the checks running.
        HeldChecks held;
        int offered = 0;
        w.answer = [&offered](const Model::Prompter::Request& request) {
            offered += qobject_cast<UI::TutorialDialog*>(request.dialog) ? 1 : 0;
            return Model::Prompter::Reply{};
        };
        openStartupScene(w.window.get(), {QStringLiteral("quillmere"), path});

        QTRY_VERIFY(w.window->quillmereScene() && w.window->quillmereScene()->filename() == path);
        QTRY_COMPARE(offered, 1);
        // The offer has already come while the check of the file is still held.
        QVERIFY(w.window->isCheckingOpenedScene());
        held.release();
        QTRY_VERIFY(!w.window->isCheckingOpenedScene());
        QCOMPARE(offered, 1);
        // A single prompt was recorded from opening the file to the end of its check.
        QCOMPARE(w.asked.size(), 1);
    }

    void turningThePenOverSwitchesDrawingAndErasing()
    {
        using PT = QPointingDevice::PointerType;
        MainWindowFixture w(false);
        Model::ToolManager* tools = Model::ToolManager::instance();
        // Starts from the Draw tool, so the first change of pen end has a drawing tool to switch
        // from.
        tools->setCurrentTool(Model::Tool::Draw, Model::Tool::Usable);
        // Each switch is counted by the triggered signal of the Erase or Draw action.
        QSignalSpy erase(Model::ActionManager::instance()->action(KW::Action::Erase),
                         &QAction::triggered);
        QSignalSpy draw(Model::ActionManager::instance()->action(KW::Action::Draw),
                        &QAction::triggered);

        // The first pen end seen after start switches nothing.
        w.window->setTabletPointerType(PT::Pen);
        QVERIFY(erase.isEmpty());
        QVERIFY(draw.isEmpty());

        w.window->setTabletPointerType(PT::Eraser);
        QCOMPARE(erase.size(), 1);
        w.window->setTabletPointerType(PT::Eraser); // no change, no switch
        QCOMPARE(erase.size(), 1);
        w.window->setTabletPointerType(PT::Pen);
        QCOMPARE(draw.size(), 1);

        // With a non-drawing tool only the next drawing tool is chosen.
        tools->setCurrentTool(Model::Tool::Hand, Model::Tool::Usable);
        // With Hand current, the eraser end triggers nothing and leaves Hand current; it only
        // changes the drawing tool that will come next.
        w.window->setTabletPointerType(PT::Eraser);
        QCOMPARE(erase.size(), 1);
        QCOMPARE(tools->currentToolType(), Model::Tool::Hand);
        QCOMPARE(tools->lastDrawingToolType(), Model::Tool::Erase);
        w.window->setTabletPointerType(PT::Pen);
        QCOMPARE(draw.size(), 1);
        QCOMPARE(tools->lastDrawingToolType(), Model::Tool::Draw);
    }
};

QUILLMERE_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
