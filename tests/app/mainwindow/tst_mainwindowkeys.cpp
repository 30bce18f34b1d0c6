// Keys that act on a tap and differently when held, the shortcut-override
// table and the Caps Lock reading, driven by synthesised key events: each
// press goes to the window as the shortcut override the key map sends first
// and then as the key press itself.
#include "MainWindowFixture.h"
#include "SceneCells.h"

#include "TestSupport.h"

#include "actions/ActionManager.h"
#include "canvas/Paper.h"
#include "keyboard/CapsLock.h"
#include "playback/PlaybackController.h"
#include "settings/Settings.h"
#include "tools/ToolManager.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalSpy>

namespace {

using Type = Model::Tool::Type;

// Looks up the action for an id in the ActionManager's single instance, so a spy set on it sees
// the same triggers and toggles that the window's key handling fires.
QAction* action(KW::Action id)
{
    return Model::ActionManager::instance()->action(id);
}

// The ToolManager's single instance: its current tool is shared beyond any one fixture, which is
// why KeysFixture sets Draw when it starts.
Model::ToolManager* tools()
{
    return Model::ToolManager::instance();
}

// A key press sent to a widget reaches the window first as the shortcut
// override that Qt sends ahead of any press it did not get from the window
// system, then as the press.
void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
           bool autoRepeat = false)
{
    // sendEvent delivers the event at once, so a test can check the window's state on the very
    // next line; the text stays empty because the window acts on the key code.
    QKeyEvent event(QEvent::KeyPress, key, mods, QString(), autoRepeat);
    QCoreApplication::sendEvent(w, &event);
}

// The override alone, as the key map sends it with the native flags.
void shortcutOverride(QWidget* w, int key, quint32 nativeModifiers)
{
    // The native modifiers go in as the last constructor argument, with scan code and virtual key
    // zero and no Qt modifiers, so Caps Lock can only be read from those native flags.
    QKeyEvent event(QEvent::ShortcutOverride, key, Qt::NoModifier, 0, 0, nativeModifiers);
    // Sent unaccepted, as a shortcut override arrives, so any acceptance is left to the window.
    event.ignore();
    QCoreApplication::sendEvent(w, &event);
}

void release(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
             bool autoRepeat = false)
{
    QKeyEvent event(QEvent::KeyRelease, key, mods, QString(), autoRepeat);
    QCoreApplication::sendEvent(w, &event);
}

// A held key under X11 repeats as release and press pairs marked auto-repeat.
void repeat(QWidget* w, int key, int times)
{
    // Each round sends a release and then a press, so the key ends down: three rounds make six
    // events after the first press.
    for (int i = 0; i < times; ++i) {
        release(w, key, Qt::NoModifier, true);
        press(w, key, Qt::NoModifier, true);
    }
}

struct KeysFixture : MainWindowFixture
{
    // Draw is usable, the frames run from 1 to 10 with frame 1 active, and the Paper is kept for
    // the zoom tests.
    KeysFixture()
    {
        tools()->setCurrentTool(Type::Draw, Model::Tool::Usable);
        playback = window->findChild<PlaybackController*>();
        playback->setFrameRange(1, 10);
        playback->setActiveFrame(1);
        paper = window->findChild<UI::Paper*>();
        // Each release counts at once: these tests flag every repeat, so no
        // release needs to wait for the press of a pair.
        window->setKeyReleaseDelay(0);
    }
    // Puts back the shared state a test may leave behind: playback running, a forced Caps Lock,
    // and Model::Tool::m_enabled cleared by a hold that is still undecided.
    ~KeysFixture()
    {
        playback->stopPlayback();
        CapsLock::force(std::nullopt);
        Model::Tool::m_enabled = true;
    }

    PlaybackController* playback = nullptr;
    UI::Paper* paper = nullptr;
};

} // namespace

class TestMainWindowKeys : public QObject
{
    Q_OBJECT

private slots:
    // A first hold interval of 5000 ms means the press never becomes a hold here, so only the
    // release decides: Play fires once and tools are enabled again.
    void spaceTappedTogglesPlayback()
    {
        KeysFixture f;
        f.window->setHoldIntervals(5000, 5000);
        QSignalSpy play(action(KW::Action::Play), &QAction::triggered);

        press(f.window.get(), Qt::Key_Space);
        QVERIFY(!Model::Tool::m_enabled); // undecided while the key is down
        repeat(f.window.get(), Qt::Key_Space, 3);
        QCOMPARE(play.count(), 0);
        release(f.window.get(), Qt::Key_Space);

        QCOMPARE(play.count(), 1);
        QVERIFY(Model::Tool::m_enabled);
        QCOMPARE(tools()->currentToolType(), Type::Draw);
    }

    void spaceHeldGivesZPRAndReleaseReturnsWithoutPlaying()
    {
        KeysFixture f;
        // With a first interval of 20 ms the hold begins soon after the press; QTRY_COMPARE turns
        // the event loop until ZPR is current.
        f.window->setHoldIntervals(20, 5000);
        QSignalSpy play(action(KW::Action::Play), &QAction::triggered);

        press(f.window.get(), Qt::Key_Space);
        // The hold needs the event loop to run, so right after the press the tool is still Draw.
        QCOMPARE(tools()->currentToolType(), Type::Draw);
        QTRY_COMPARE(tools()->currentToolType(), Type::ZPR);
        QVERIFY(Model::Tool::m_enabled);
        // Repeats of the held key neither restart the hold nor play.
        repeat(f.window.get(), Qt::Key_Space, 3);
        QCOMPARE(tools()->currentToolType(), Type::ZPR);
        release(f.window.get(), Qt::Key_Space);

        QCOMPARE(play.count(), 0);
        QVERIFY(Model::Tool::m_enabled);
        QCOMPARE(tools()->currentToolType(), Type::Draw);
    }

    // Space pressed during playback triggers Play at the press, even with Shift and Control held;
    // the release must not trigger it again.
    void spaceWhilePlayingStopsAtThePress()
    {
        KeysFixture f;
        f.window->setHoldIntervals(5000, 5000);
        QSignalSpy play(action(KW::Action::Play), &QAction::triggered);
        f.playback->startPlayback();
        QVERIFY(f.playback->isPlaying());

        press(f.window.get(), Qt::Key_Space, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(play.count(), 1);
        release(f.window.get(), Qt::Key_Space, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(play.count(), 1); // no hold was started, so the release plays nothing
    }

    // A tap switches the zoom from 1.0 to 3.0 and a second tap switches it back, leaving the tool
    // as it was.
    void zTappedTogglesQuickZoom()
    {
        KeysFixture f;
        f.window->setHoldIntervals(5000, 5000);
        f.paper->setZoomLevel(1.0);

        press(f.window.get(), Qt::Key_Z);
        release(f.window.get(), Qt::Key_Z);
        QCOMPARE(f.paper->zoomLevel(), 3.0);
        QCOMPARE(tools()->currentToolType(), Type::Draw);

        press(f.window.get(), Qt::Key_Z);
        release(f.window.get(), Qt::Key_Z);
        QCOMPARE(f.paper->zoomLevel(), 1.0);
    }

    // A held Z switches to the Zoom tool without changing the zoom level. When Zoom is already
    // current, a press starts no hold and its release leaves the zoom at 1.0.
    void zHeldGivesTheZoomToolAndIsIgnoredWhileItIsCurrent()
    {
        KeysFixture f;
        f.window->setHoldIntervals(20, 5000);
        f.paper->setZoomLevel(1.0);

        press(f.window.get(), Qt::Key_Z);
        QTRY_COMPARE(tools()->currentToolType(), Type::Zoom);
        release(f.window.get(), Qt::Key_Z);
        QCOMPARE(f.paper->zoomLevel(), 1.0);

        tools()->setCurrentTool(Type::Zoom, Model::Tool::Usable);
        f.window->setHoldIntervals(5000, 5000);
        press(f.window.get(), Qt::Key_Z);
        QVERIFY(Model::Tool::m_enabled); // no hold begins
        release(f.window.get(), Qt::Key_Z);
        QCOMPARE(f.paper->zoomLevel(), 1.0);
    }

    // Caps Lock swaps the meaning of Shift. For example, Q with Shift but no Caps Lock skips from
    // 6 back to key frame 1, while Q with Shift and Caps Lock steps only to drawing 5. W with
    // Shift finds no key after frame 1 and stays there.
    void stepKeysFollowCapsLock_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("capsLock");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("expected");

        // Frames: 1 key drawing, 2 hold, 3 drawing, 4 hold, 5 drawing, 6 hold.
        QTest::newRow("q steps back over holds") << int(Qt::Key_Q) << false << false << 6 << 5;
        QTest::newRow("Q skips back to the key") << int(Qt::Key_Q) << true << false << 6 << 1;
        QTest::newRow("caps: Shift+Q steps back") << int(Qt::Key_Q) << true << true << 6 << 5;
        QTest::newRow("caps: Q skips back to the key") << int(Qt::Key_Q) << false << true << 6 << 1;
        QTest::newRow("w steps on over holds") << int(Qt::Key_W) << false << false << 1 << 3;
        QTest::newRow("W finds no other key") << int(Qt::Key_W) << true << false << 1 << 1;
    }

    // Only a press is sent: a step happens at the press. CapsLock::force sets the lock state, so
    // the result does not depend on the machine's keyboard.
    void stepKeysFollowCapsLock()
    {
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(bool, capsLock);
        QFETCH(int, from);
        QFETCH(int, expected);

        KeysFixture f;
        fillCells(f.scene(), 0, QStringLiteral("k.B.C."), 1, 6, from);
        QCOMPARE(f.scene()->activeFrame(), from);
        CapsLock::force(capsLock);

        press(f.window.get(), key, shift ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(f.scene()->activeFrame(), expected);
    }

    // From frame 6 a press steps back to drawing 5; an auto-repeat press steps again, past hold 4
    // to drawing 3.
    void heldStepKeyStepsAgainOnEachRepeat()
    {
        KeysFixture f;
        fillCells(f.scene(), 0, QStringLiteral("k.B.C."), 1, 6, 6);
        press(f.window.get(), Qt::Key_Q);
        QCOMPARE(f.scene()->activeFrame(), 5);
        press(f.window.get(), Qt::Key_Q, Qt::NoModifier, true);
        QCOMPARE(f.scene()->activeFrame(), 3);
    }

    // Only a shortcut override is sent, with the lock mask and no Shift, so plain q reads as
    // capital Q: it skips from 6 to key frame 1 on the override alone.
    void capsLockIsReadFromTheX11LockBit()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("The lock bit is X11's");
        KeysFixture f;
        fillCells(f.scene(), 0, QStringLiteral("k.B.C."), 1, 6, 6);
        shortcutOverride(f.window.get(), Qt::Key_Q, CapsLock::X11LockMask);
        QCOMPARE(f.scene()->activeFrame(), 1);
    }

    // Each platform has its own Caps Lock bit: 0x2 on xcb and Wayland, 0x100 on Windows, 0x10000
    // on cocoa. Any other bits in the same word change nothing, and offscreen answers false even
    // when every bit is set.
    void capsLockIsReadFromEachPlatformsFlags_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<bool>("on");
        // Shift, Control and Num Lock held beside it tell nothing.
        QTest::newRow("x11 lock bit") << "xcb" << quint32(0x2 | 0x1 | 0x4) << true;
        QTest::newRow("x11 shift only") << "xcb" << quint32(0x1 | 0x10) << false;
        QTest::newRow("wayland lock bit") << "wayland" << quint32(0x2) << true;
        QTest::newRow("wayland-egl shift only") << "wayland-egl" << quint32(0x1) << false;
        QTest::newRow("windows caps lock") << "windows" << quint32(0x100 | 0x1) << true;
        QTest::newRow("windows num lock") << "windows" << quint32(0x200 | 0x2) << false;
        QTest::newRow("macos caps lock") << "cocoa" << quint32(0x10000 | 0x20000) << true;
        QTest::newRow("macos shift") << "cocoa" << quint32(0x20000 | 0x2) << false;
        QTest::newRow("offscreen reads nothing") << "offscreen" << quint32(0xffffffff) << false;
    }

    // isOn takes the platform name as an argument, so the rule for every platform can be checked
    // whichever platform runs the test.
    void capsLockIsReadFromEachPlatformsFlags()
    {
        QFETCH(QString, platform);
        QFETCH(quint32, flags);
        QFETCH(bool, on);
        QCOMPARE(CapsLock::isOn(platform, flags), on);
    }

    // The spies watch the tool and the held actions Pan, Zoom, Rotate and OffPegs; with nothing
    // playing or held, Escape must fire none of them.
    void escapeWithNothingActiveDoesNothing()
    {
        KeysFixture f;
        const KW::Action held[] = {KW::Action::Pan, KW::Action::Zoom, KW::Action::Rotate,
                                   KW::Action::OffPegs};
        QSignalSpy toolChanges(tools(), &Model::ToolManager::currentToolTypeChanged);
        QList<QSignalSpy*> toggles;
        for (KW::Action id : held)
            toggles << new QSignalSpy(action(id), &QAction::toggled);

        press(f.window.get(), Qt::Key_Escape);
        release(f.window.get(), Qt::Key_Escape);

        QVERIFY(!f.playback->isPlaying());
        QCOMPARE(toolChanges.count(), 0);
        for (QSignalSpy* spy : toggles)
            QCOMPARE(spy->count(), 0);
        qDeleteAll(toggles);
        QCOMPARE(tools()->currentToolType(), Type::Draw);
    }

    // Escape stops playback at the press; no release is needed.
    void escapeWhilePlayingStops()
    {
        KeysFixture f;
        f.playback->startPlayback();
        QVERIFY(f.playback->isPlaying());
        press(f.window.get(), Qt::Key_Escape);
        QVERIFY(!f.playback->isPlaying());
    }
};

QUILLMERE_TEST_MAIN(TestMainWindowKeys)
#include "tst_mainwindowkeys.moc"
