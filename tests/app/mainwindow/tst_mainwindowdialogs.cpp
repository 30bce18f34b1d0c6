// The window's dialogs and keys as a desktop user meets them: the real
// (non-native) file dialogs reached with the keyboard, the settings window,
// the About box, the tutorial list and the help links, each driven through
// its widgets with key and mouse events on a window that has the focus.
#include "MainWindowFixture.h"

#include "TestSupport.h"

#include "actions/ActionManager.h"
#include "dialogs/AboutDialog.h"
#include "dialogs/CollapseDialog.h"
#include "dialogs/ExportExposureSheetDialog.h"
#include "dialogs/Preferences.h"
#include "dialogs/TutorialDialog.h"
#include "playback/PlaybackController.h"
#include "settings/Settings.h"
#include "tools/ToolManager.h"
#include "xsheet/LayerRenameWidget.h"
#include "xsheet/XSheet.h"
#include "xsheet/XSheetPane.h"

#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

using Model::Prompter;
using Type = Model::Tool::Type;

// Returns the application-wide action registered for an id with the action manager singleton. The
// tests trigger menu entries directly through it.
QAction* action(KW::Action id)
{
    return Model::ActionManager::instance()->action(id);
}

// Runs `step` on the first modal dialog that comes up, from inside its exec().
void whenModal(std::function<void(QWidget*)> step)
{
    // Polls every 20 ms rather than firing once, so a dialog that appears after the first tick is
    // still found. The timer has no parent and deletes itself with deleteLater once it has found a
    // modal widget.
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, step] {
        QWidget* modal = QApplication::activeModalWidget();
        // A modal widget that is not visible yet is skipped, and the timer keeps polling. This way
        // step never works on a dialog before it has shown.
        if (!modal || !modal->isVisible())
            return;
        // Stopping before step runs keeps a later tick from calling step a second time while step
        // itself spins event loops through qWaitFor and key clicks.
        poll->stop();
        poll->deleteLater();
        step(modal);
    });
    poll->start();
}

// The window system's activation arrives a while after the window shows.
bool waitActive(QWidget* window)
{
    // Processes events for up to 30000 ms. A false result means the window never became the active
    // one.
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 30000);
}

// A key pressed on the keyboard: it goes through the window system's path,
// shortcut map included, to whichever widget has the keyboard.
void hit(QWidget* window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(window->windowHandle(), key, mods);
}

// Closes a dialog a faulty key left open, so that the test goes on.
bool closesWithin(QWidget* dialog, int ms = 30000)
{
    // Returns true as soon as the dialog hides. After the timeout a QDialog is rejected so its
    // exec() returns and the caller regains control, and false records the failure. A widget that
    // is not a QDialog is left open.
    if (QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, ms))
        return true;
    if (auto* d = qobject_cast<QDialog*>(dialog))
        d->reject();
    return false;
}

// Gives the offset between the centres of the two frames, window decorations included. A result
// near (0,0) means a is centred on b; the tests accept a Manhattan length of up to 4 pixels.
QPoint distance(const QWidget* a, const QWidget* b)
{
    return a->frameGeometry().center() - b->frameGeometry().center();
}

void saveShot(QWidget* w, const char* name)
{
    // Creates the output folder on first use. A failed grab or save only skips the log line and
    // never fails the test.
    QDir().mkpath(QStringLiteral(QUILLMERE_TEST_OUTPUT_DIR));
    const QString path = QStringLiteral(QUILLMERE_TEST_OUTPUT_DIR "/%1.png").arg(QLatin1String(name));
    if (w->grab().save(path))
        qInfo("picture: %s", qPrintable(path));
}

// Where a radio button draws its dot.
QRect indicator(QRadioButton* button)
{
    // initFrom copies the button's state, rectangle and palette, so the style computes the
    // indicator for this button's actual geometry.
    QStyleOptionButton option;
    option.initFrom(button);
    return button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
}

// The lightness at the middle of a radio button's indicator.
int indicatorLightness(QRadioButton* button, QColor* colour = nullptr)
{
    // grab() renders at the device pixel ratio, so the logical centre is scaled by it before
    // sampling. For example, at ratio 2 a centre of (7,8) is read at pixel (14,16).
    const QImage image = button->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QColor c = image.pixelColor((QPointF(indicator(button).center()) * ratio).toPoint());
    // The colour is optional; callers pass it only to name the sampled colours in a failure
    // message.
    if (colour)
        *colour = c;
    return c.lightness();
}

// Each test builds one of these. It gives a shown, active main window at a fixed geometry, the
// draw tool current, and a temporary folder that is removed when the fixture goes.
struct DesktopFixture : MainWindowFixture
{
    DesktopFixture()
    {
        Model::ToolManager::instance()->setCurrentTool(Type::Draw, Model::Tool::Usable);
        // Away from the screen's corner, so that a dialog placed there shows.
        window->setGeometry(QRect(160, 120, 1100, 720));
        window->show();
        window->activateWindow();
        QVERIFY(waitActive(window.get()));
    }
    QTemporaryDir folder;
};

} // namespace

// Each slot is one test. cleanup clears the Prompter handler after every test, so a handler left
// by one test does not answer prompts in the next.
class TestMainWindowDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Set once before any test window is made, so every QFileDialog opened later is built from
    // widgets the tests can find by object name, such as fileNameEdit.
    void initTestCase()
    {
        // The dialogs under test are Qt's own widgets, on every platform.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

    void cleanup() { Prompter::setHandler({}); }

    // Saves a scene, starts a new empty one, then opens the file again through Ctrl+O by typing
    // the full path and pressing Return. The scene's filename afterwards shows that the open went
    // through.
    void openDialogTakesEnterAfterATypedPath()
    {
        DesktopFixture f;
        const QString path = QDir(f.folder.path()).filePath(QStringLiteral("walk.kw"));
        QVERIFY(f.window->saveScene(f.scene(), path));
        f.window->newScene(MainWindow::NewSceneWithoutAsking);
        QVERIFY(f.scene()->filename().isEmpty());
        // With no handler, prompts are not answered by the fixture, so the real file dialog has to
        // come up.
        Prompter::setHandler({});

        bool wasFileDialog = false;
        bool active = false;
        bool closed = false;
        // The flags are set inside the callback and checked only after hit returns, because a
        // QVERIFY inside the lambda would return from the lambda, not from the test.
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            wasFileDialog = dialog != nullptr;
            active = waitActive(modal);
            // If the name box is missing, Return still goes to the dialog and closesWithin ends
            // it. The test then fails on its path check instead of hanging.
            if (auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                QTest::keyClicks(name, path);
            hit(modal, Qt::Key_Return);
            closed = closesWithin(modal);
        });
        // The dialog opened by Ctrl+O runs its loop inside this call, so whenModal's step has
        // finished by the time the checks below run.
        hit(f.window.get(), Qt::Key_O, Qt::ControlModifier);

        QVERIFY(wasFileDialog);
        QVERIFY(active);
        QVERIFY(closed);
        QCOMPARE(f.scene()->filename(), path);
    }

    // With the completer popup open, the first Escape is expected to close only the popup; a
    // second one, if still needed, closes the dialog.
    void openDialogClosesOnEscape()
    {
        DesktopFixture f;
        QVERIFY(f.window->saveScene(f.scene(), QDir(f.folder.path()).filePath(QStringLiteral("walk.kw"))));
        Prompter::setHandler({});

        bool active = false;
        bool completerShown = false;
        bool completerHidden = false;
        bool closed = false;
        whenModal([&](QWidget* modal) {
            active = waitActive(modal);
            auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // Rejecting at once when the name box is absent ends the test with every flag after
            // active still false, instead of waiting.
            if (!name) {
                qobject_cast<QDialog*>(modal)->reject();
                return;
            }
            // A partly typed name brings the completer up.
            QTest::keyClicks(name, QDir(f.folder.path()).filePath(QStringLiteral("wa")));
            // When the line edit has no completer there is no popup, and both popup flags stay
            // false.
            QWidget* popup = name->completer() ? name->completer()->popup() : nullptr;
            completerShown = popup && QTest::qWaitFor([popup] { return popup->isVisible(); }, 30000);
            hit(modal, Qt::Key_Escape);
            completerHidden = popup && QTest::qWaitFor([popup] { return !popup->isVisible(); }, 30000);
            // The first Escape may already have closed the dialog, so a second press is only sent
            // if it is still open.
            if (modal->isVisible())
                hit(modal, Qt::Key_Escape);
            closed = closesWithin(modal);
        });
        hit(f.window.get(), Qt::Key_O, Qt::ControlModifier);

        QVERIFY(active);
        QVERIFY(completerShown);
        QVERIFY(completerHidden);
        QVERIFY(closed);
    }

    // Where the remembered import folder is gone the dialog opens in the
    // nearest folder that exists, with nothing in the name box; its filters
    // name the movie clips the menu entry promises.
    void importDialogStartsEmptyInAnExistingFolder()
    {
        DesktopFixture f;
        // The remembered folder lies two levels below the temporary folder and is never created.
        // Its nearest existing ancestor is therefore the temporary folder itself, which the folder
        // comparison expects.
        Model::Settings::instance()->setDefaultImportDir(
            QDir(QDir(f.folder.path()).filePath(QStringLiteral("Documents/Drawings"))));
        Prompter::setHandler({});

        // The initial text is not empty, so the empty-name check also fails when no file dialog
        // appeared.
        QString typed = QStringLiteral("(no dialog)");
        QString folder;
        QStringList filters;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog) {
                // These values are read before rejecting, while the dialog's widgets still hold
                // what it opened with.
                typed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
                folder = dialog->directory().absolutePath();
                filters = dialog->nameFilters();
            }
            qobject_cast<QDialog*>(modal)->reject();
        });
        hit(f.window.get(), Qt::Key_I, Qt::ControlModifier);

        QCOMPARE(typed, QString());
        QCOMPARE(folder, QDir(f.folder.path()).absolutePath());
        // Exactly one filter may begin with "Movie", and that filter must list *.gif.
        const QStringList movies = filters.filter(QRegularExpression(QStringLiteral("^Movie")));
        QCOMPARE(movies.size(), 1);
        QVERIFY2(movies.first().contains(QLatin1String("*.gif")), qPrintable(movies.first()));
    }

    // Typing into a field of the window: its Return, Esc and arrow keys are
    // the field's, not the window's commands.
    void textFieldKeepsItsKeys()
    {
        DesktopFixture f;
        auto* playback = f.window->findChild<PlaybackController*>();
        auto* sheet = f.window->findChild<UI::XSheet*>();
        auto* field = f.window->findChild<UI::LayerRenameWidget*>();
        QVERIFY(playback && sheet && field);
        const int frame = f.scene()->activeFrame();
        // The sheet's double-click signal for layer 0 opens the rename field at the given global
        // rectangle. The test then waits for the field to take the focus.
        emit sheet->doubleClickedLayer(0, QRect(f.window->mapToGlobal(QPoint(300, 200)), QSize(60, 20)));
        QTRY_VERIFY(field->hasFocus());

        // Selecting all makes the typed text replace the layer's old name rather than add to it.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("Ink"));
        // Up, Down and Return are sent through the window as real keys would be. If the window
        // took them, the active frame or the playback state would change, and the checks below
        // would catch it.
        hit(f.window.get(), Qt::Key_Up);
        hit(f.window.get(), Qt::Key_Down);
        hit(f.window.get(), Qt::Key_Return);

        QTRY_COMPARE(f.scene()->layerName(0), QStringLiteral("Ink"));
        QCOMPARE(f.scene()->activeFrame(), frame);
        QCOMPARE(playback->state(), PlaybackController::Stopped);
    }

    // A key that more than one enabled action names (Space, Return) is one
    // the window's key handler takes itself, tapped or held, so that no press
    // is ever left to an ambiguous shortcut.
    void noKeyIsLeftToTwoActions_data()
    {
        // The tool is stored as an int and cast back to Type in the test.
        QTest::addColumn<int>("tool");
        QTest::newRow("drawing") << int(Type::Draw);
        QTest::newRow("floating selection") << int(Type::FloatingSelection);
    }

    void noKeyIsLeftToTwoActions()
    {
        QFETCH(int, tool);
        DesktopFixture f;
        Model::ToolManager::instance()->setCurrentTool(Type(tool), Model::Tool::Usable);

        // Maps each key sequence to the texts of every enabled action that has it. A sequence with
        // two or more texts is shared.
        QMap<QKeySequence, QStringList> owners;
        for (QAction* a : Model::ActionManager::instance()->actions()) {
            if (!a->isEnabled())
                continue;
            for (const QKeySequence& keys : a->shortcuts())
                owners[keys] << a->text();
        }
        int shared = 0;
        for (auto it = owners.cbegin(); it != owners.cend(); ++it) {
            if (it.value().size() < 2)
                continue;
            ++shared;
            // Only the first key combination of each shared sequence is sent in the events below.
            const QKeyCombination combination = it.key()[0];
            for (const bool held : {false, true}) {
                // The second pass sets autorep, so the press looks like the repeats a key produces
                // while held down.
                QKeyEvent override(QEvent::ShortcutOverride, combination.key(),
                                   combination.keyboardModifiers(), QString(), held);
                // The event is constructed accepted. Ignoring it first means isAccepted afterwards
                // shows that the window's handler took the key.
                override.ignore();
                QCoreApplication::sendEvent(f.window.get(), &override);
                QVERIFY2(override.isAccepted(),
                         qPrintable(QStringLiteral("%1%2 is left to %3")
                                        .arg(it.key().toString(), held ? " held" : "",
                                             it.value().join(QLatin1String(", ")))));
            }
            // Each shared key is released after its two presses, as a keyboard would do.
            QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
            QCoreApplication::sendEvent(f.window.get(), &release);
        }
        // Guards against an empty pass: with no shared shortcut, the loop would check nothing.
        QVERIFY(shared > 0);
        // Stops any playback the keys may have started before the fixture is torn down.
        f.window->findChild<PlaybackController*>()->stopPlayback();
    }

    void settingsWindowShowsItsChoices()
    {
        DesktopFixture f;
        auto* pane = f.window->findChild<UI::XSheetPane*>();
        QVERIFY(pane);
        // The width is recorded before settings open, so the sheet can be compared with it after
        // moving right and back.
        const int paneWidth = pane->width();
        action(KW::Action::Settings)->trigger();
        auto* settings = f.window->findChild<UI::Preferences*>();
        QVERIFY(settings);
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        QTRY_COMPARE(QApplication::activeWindow(), settings);
        saveShot(settings, "settings-window");

        // In the middle of the main window, not over its menu bar.
        QVERIFY2(distance(settings, f.window.get()).manhattanLength() <= 4,
                 qPrintable(QStringLiteral("settings at %1,%2")
                                .arg(settings->frameGeometry().x())
                                .arg(settings->frameGeometry().y())));

        auto* left = settings->findChild<QRadioButton*>(QStringLiteral("XSheetLeftSide"));
        auto* right = settings->findChild<QRadioButton*>(QStringLiteral("XSheetRightSide"));
        QVERIFY(left && right);
        QVERIFY(left->isChecked());
        QVERIFY(!right->isChecked());
        // Scrolls the right-hand choice into view with 120 pixels of vertical margin, only for the
        // second picture. The scroll area may be absent.
        if (auto* scroll = settings->findChild<QScrollArea*>()) {
            scroll->ensureWidgetVisible(right, 0, 120);
            saveShot(settings, "settings-window-xsheet");
        }

        // The chosen dot stands out from an empty ring, and neither is green.
        QColor chosen;
        QColor empty;
        const int chosenLightness = indicatorLightness(left, &chosen);
        const int emptyLightness = indicatorLightness(right, &empty);
        // Lightness runs from 0 to 255, so a chosen dot at 40 against an empty ring at 200 passes.
        // A saturation under 60 keeps both colours near grey.
        QVERIFY2(std::abs(chosenLightness - emptyLightness) >= 100,
                 qPrintable(QStringLiteral("chosen %1, empty %2").arg(chosen.name(), empty.name())));
        for (const QColor& c : {chosen, empty})
            QVERIFY2(c.hsvSaturation() < 60, qPrintable(c.name()));

        // Over to the right and back: the sheet keeps its width.
        QTest::mouseClick(right, Qt::LeftButton, {}, indicator(right).center());
        // QTRY is needed because the layout moves the pane after the click is handled. Its x
        // passing half the window's width shows which side it is on.
        QTRY_VERIFY(pane->x() > f.window->width() / 2);
        QTest::mouseClick(left, Qt::LeftButton, {}, indicator(left).center());
        QTRY_VERIFY(pane->x() < f.window->width() / 2);
        QCOMPARE(pane->width(), paneWidth);
        settings->close();
    }

    void aboutBoxTakesTheKeyboardAndShowsItsIcon()
    {
        DesktopFixture f;
        action(KW::Action::About)->trigger();
        auto* about = f.window->findChild<UI::AboutDialog*>();
        QVERIFY(about);
        QTRY_COMPARE(QApplication::activeWindow(), about);
        saveShot(about, "about-box");
        // If nothing has the focus, focusWidget is null, isAncestorOf returns false and the check
        // fails.
        QVERIFY(about->isAncestorOf(QApplication::focusWidget()));

        const QList<QLabel*> labels = about->findChildren<QLabel*>();
        // The icon is taken to be the first label that holds a pixmap. Its geometry, in the
        // dialog's coordinates, must lie fully inside the dialog.
        const auto icon = std::find_if(labels.begin(), labels.end(),
                                       [](const QLabel* l) { return !l->pixmap().isNull(); });
        QVERIFY(icon != labels.end());
        QVERIFY2(about->rect().contains((*icon)->geometry()),
                 qPrintable(QStringLiteral("icon top %1").arg((*icon)->y())));

        hit(about, Qt::Key_Escape);
        QTRY_VERIFY(!about->isVisible());
    }

    // Also with the larger fonts some desktops use.
    void exposureSheetDialogShowsItsWholeIntroduction_data()
    {
        QTest::addColumn<double>("fontScale");
        QTest::newRow("application font") << 1.0;
        QTest::newRow("larger font") << 1.5;
    }

    void exposureSheetDialogShowsItsWholeIntroduction()
    {
        QFETCH(double, fontScale);
        DesktopFixture f;
        // The larger font is set only while the dialog is measured. The application font is
        // restored after the action returns, so it does not carry into later tests.
        const QFont applicationFont = QApplication::font();
        QFont larger = applicationFont;
        larger.setPointSizeF(applicationFont.pointSizeF() * fontScale);
        QApplication::setFont(larger);
        Prompter::setHandler({});

        QLabel* intro = nullptr;
        bool exposed = false;
        int shown = 0;
        int needed = 0;
        QStringList outside;
        whenModal([&](QWidget* dialog) {
            exposed = QTest::qWaitForWindowExposed(dialog);
            // Only the default-font row saves a picture, so the two rows do not overwrite one
            // file.
            if (fontScale == 1.0)
                saveShot(dialog, "oca-dialog");
            intro = dialog->findChild<QLabel*>(QStringLiteral("label_More"));
            if (intro) {
                shown = intro->height();
                // heightForWidth gives the height the wrapped text needs at the label's current
                // width. A shown height below it means lines are cut off.
                needed = intro->heightForWidth(intro->width());
            }
            // Every visible child that is not a window must lie fully inside the dialog. The
            // object names of those that do not are collected for the failure message.
            for (QWidget* child : dialog->findChildren<QWidget*>()) {
                if (child->isVisible() && !child->isWindow()
                    && !dialog->rect().contains(QRect(child->mapTo(dialog, QPoint()), child->size())))
                    outside << child->objectName();
            }
            qobject_cast<QDialog*>(dialog)->reject();
        });
        action(KW::Action::ExportExposureSheet)->trigger();
        QApplication::setFont(applicationFont);

        QVERIFY(exposed);
        QVERIFY(intro);
        QVERIFY2(shown >= needed, qPrintable(QStringLiteral("%1 of %2 pixels").arg(shown).arg(needed)));
        QCOMPARE(outside, QStringList());
    }

    // Without a web browser every link tells the user its address, and all
    // of them name one site. The tutorial list opens over the main window.
    void linksWithoutABrowserNameTheirAddress()
    {
        DesktopFixture f;
        const QByteArray path = qgetenv("PATH");
        // PATH points at the empty temporary folder and both browser variables are removed, so no
        // browser is found and each link has to warn with its address.
        qputenv("PATH", f.folder.path().toLocal8Bit());
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");

        QStringList told;
        bool tutorialsExposed = false;
        QPoint tutorialOffset(-1000, -1000);
        f.answer = [&](const Prompter::Request& request) {
            Prompter::Reply reply;
            if (request.kind == Prompter::Kind::Warning)
                told << request.text;
            // The tutorial list arrives as a Dialog prompt. It is shown by hand, measured against
            // the main window, pictured, has each play button clicked, and is hidden again.
            if (request.kind == Prompter::Kind::Dialog) {
                if (auto* tutorials = qobject_cast<UI::TutorialDialog*>(request.dialog)) {
                    tutorials->show();
                    tutorialsExposed = QTest::qWaitForWindowExposed(tutorials);
                    tutorialOffset = distance(tutorials, f.window.get());
                    saveShot(tutorials, "tutorials");
                    for (QToolButton* play : tutorials->findChildren<QToolButton*>())
                        QTest::mouseClick(play, Qt::LeftButton);
                    tutorials->hide();
                }
            }
            return reply;
        };
        action(KW::Action::VideoTutorials)->trigger();
        for (KW::Action id : {KW::Action::KeyboardShortcuts, KW::Action::CommunityForum,
                              KW::Action::ProvideFeedback})
            action(id)->trigger();
        // PATH is restored before any check, so a failing QVERIFY cannot leave it changed for
        // later tests.
        qputenv("PATH", path);

        QVERIFY(tutorialsExposed);
        QVERIFY2(tutorialOffset.manhattanLength() <= 4,
                 qPrintable(QStringLiteral("%1,%2").arg(tutorialOffset.x()).arg(tutorialOffset.y())));
        // Eight warnings are expected in all, from the tutorial list's buttons and the three
        // actions triggered after it together.
        QCOMPARE(told.size(), 5 + 3);
        // The hosts of two dialogs' help links are added first. A final size of 1 means these and
        // every warned address share one host.
        QSet<QString> hosts{UI::CollapseDialog::helpUrl().host(),
                            UI::ExportExposureSheetDialog::moreInfoUrl().host()};
        static const QRegularExpression address(QStringLiteral("https://\\S+"));
        for (const QString& text : std::as_const(told)) {
            const QRegularExpressionMatch match = address.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            hosts << QUrl(match.captured()).host();
        }
        QCOMPARE(hosts.size(), 1);
    }
};

// The .moc file included after this holds the meta-object code that Q_OBJECT needs for a class
// defined in a .cpp file.
QUILLMERE_TEST_MAIN(TestMainWindowDialogs)
#include "tst_mainwindowdialogs.moc"
