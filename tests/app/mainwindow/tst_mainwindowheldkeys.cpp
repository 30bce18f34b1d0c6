// Keys held down with the keyboard's repeat on, sent to a shown, active
// window the way the window system sends them, with the focus on the canvas,
// where a closed dialog leaves it, and in the detached X-sheet and the
// reference display: each held key does what it does once, however its
// repeats arrive, and the stepping keys step on every repeat. Keys that mean
// one thing tapped and another held are told apart by when they went up, as
// their events say, however late their release is handled.
#include "MainWindowFixture.h"
#include "SceneCells.h"

#include "TestSupport.h"

#include "actions/ActionManager.h"
#include "canvas/Paper.h"
#include "canvas/ReferenceDisplay.h"
#include "keyboard/KeyRepeats.h"
#include "panels/SpeedDial.h"
#include "panels/SpeedDialGraphicsEffect.h"
#include "panels/ToolSettings.h"
#include "playback/PlaybackController.h"
#include "tools/ToolManager.h"
#include "xsheet/DetachedXSheet.h"

#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QList>
#include <QMap>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Type = Model::Tool::Type;

QAction* action(KW::Action id)
{
    return Model::ActionManager::instance()->action(id);
}

Model::ToolManager* tools()
{
    return Model::ToolManager::instance();
}

// Where the keyboard is when a key goes down: on the canvas, where a closed
// dialog leaves it, or in one of the windows that pass their keys on to the
// main window.
enum class Focus { Canvas, AfterDialog, DetachedSheet, ReferenceDisplay };

// How the repeats of a held key arrive. Under X11 each repeat is a release
// and a press; Qt flags the pair as a repeat when it sees both halves at
// once, and when the press comes a moment late, it passes both on unflagged.
enum class Repeats { Flagged, Unflagged };

// A shown window whose keys come the way the window system sends them: to
// the window, whose focus decides where the shortcut override goes first.
struct HeldKeysFixture : MainWindowFixture
{
    explicit HeldKeysFixture(Focus focus)
    {
        tools()->setCurrentTool(Type::Draw, Model::Tool::Usable);
        playback = window->findChild<PlaybackController*>();
        paper = window->findChild<UI::Paper*>();
        window->setHoldIntervals(20, 20);
        window->resize(1000, 700);
        window->show();
        // Action shortcuts answer only while a window of the program is
        // active.
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qFatal("the window never became active");
        if (focus == Focus::Canvas) {
            paper->setFocus();
        } else {
            // The tutorials, as at a first start: shown and active, a field
            // of its own focused, then closed, and the window active again
            // as the window manager leaves it.
            answer = [](const Model::Prompter::Request& request) {
                if (request.dialog) {
                    request.dialog->show();
                    request.dialog->activateWindow();
                    QTest::qWaitForWindowActive(request.dialog);
                    for (QWidget* w : request.dialog->findChildren<QWidget*>())
                        if (w->focusPolicy() != Qt::NoFocus) {
                            w->setFocus();
                            break;
                        }
                    request.dialog->hide();
                }
                return Model::Prompter::Reply{};
            };
            action(KW::Action::VideoTutorials)->trigger();
            answer = {};
            window->activateWindow();
            if (!QTest::qWaitForWindowActive(window.get()))
                qFatal("the window never became active again");
        }
        if (focus == Focus::DetachedSheet || focus == Focus::ReferenceDisplay) {
            const bool sheet = focus == Focus::DetachedSheet;
            action(sheet ? KW::Action::XSheetDetachSeparateWindow : KW::Action::ReferenceDisplay)
                ->setChecked(true);
            QWidget* other = window->findChild<UI::ReferenceDisplay*>();
            if (sheet)
                other = window->findChild<UI::DetachedXSheet*>();
            if (!other || !QTest::qWaitForWindowExposed(other))
                qFatal("the other window never showed");
            moveKeyboardTo(other);
        }
        for (QAction* a : Model::ActionManager::instance()->actions())
            spies.emplace_back(a->property("KWActionName").toString(),
                               std::make_unique<QSignalSpy>(a, &QAction::triggered));
    }

    // As the window system hands a key to the window: the shortcut override
    // goes to its focus, and then the shortcuts get their turn.
    void send(QEvent::Type type, int key, Qt::KeyboardModifiers mods, bool autoRepeat = false)
    {
        qt_handleKeyEvent(keyboard->windowHandle(), type, key, mods, QString(), autoRepeat);
    }

    // As the window system hands a key that went down or up at a moment of
    // its own clock, in ms (0: an event that carries no time): the shortcut
    // override to the focus, which passes it up to its window, and then the
    // key itself.
    void sendAt(QEvent::Type type, int key, quint64 ms)
    {
        QWidget* const focus = keyboard->focusWidget() ? keyboard->focusWidget() : keyboard;
        if (type == QEvent::KeyPress
            && qt_sendShortcutOverrideEvent(focus, ms, key, Qt::NoModifier))
            return;
        QKeyEvent event(type, key, Qt::NoModifier);
        event.setTimestamp(ms);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QCoreApplication::sendEvent(focus, &event);
    }

    // The keyboard goes to the window.
    void moveKeyboardTo(QWidget* target)
    {
        keyboard = target;
        keyboard->activateWindow();
        // A tool window passes for active with its parent: the keys go to
        // it only once the window system has given it the focus.
        if (!QTest::qWaitFor([this] {
                return QGuiApplication::focusWindow() == keyboard->windowHandle();
            }))
            qFatal("the window never got the keyboard");
    }

    // A key held through three repeats, then let go.
    void repeat(int key, Qt::KeyboardModifiers mods, Repeats repeats)
    {
        for (int i = 0; i < 3; ++i) {
            send(QEvent::KeyRelease, key, mods, repeats == Repeats::Flagged);
            send(QEvent::KeyPress, key, mods, repeats == Repeats::Flagged);
        }
    }

    // The actions triggered so far, by name, with their counts.
    QMap<QString, int> fired() const
    {
        QMap<QString, int> counts;
        for (const auto& [name, spy] : spies)
            if (spy->count() > 0)
                counts.insert(name, spy->count());
        return counts;
    }

    ~HeldKeysFixture()
    {
        // The actions outlive the window: the next one starts with its
        // sheet docked and no reference display.
        action(KW::Action::XSheetDetachSeparateWindow)->setChecked(false);
        action(KW::Action::ReferenceDisplay)->setChecked(false);
        playback->stopPlayback();
        Model::Tool::m_enabled = true;
    }

    PlaybackController* playback = nullptr;
    UI::Paper* paper = nullptr;
    // The window that has the keyboard.
    QWidget* keyboard = window.get();
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
};

// The pointer moves onto the dial's slot below its hub, which lights up.
void pointBelowTheHub(UI::SpeedDial* dial)
{
    const QPoint below = dial->rect().center() + QPoint(0, dial->height() * 3 / 8);
    QMouseEvent move(QEvent::MouseMove, below, dial->mapToGlobal(below), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dial, &move);
}

struct HeldKey
{
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
};

const char* const focusNames[] = {"canvas", "after a dialog", "detached sheet",
                                  "reference display"};

// The table of keys by focus by the way their repeats arrive; the windows
// that pass their keys on get the repeats that Qt leaves unflagged.
void addHeldKeyRows(std::initializer_list<HeldKey> keys)
{
    QTest::addColumn<Focus>("focus");
    QTest::addColumn<Repeats>("repeats");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("mods");
    for (const HeldKey& k : keys)
        for (Focus focus : {Focus::Canvas, Focus::AfterDialog, Focus::DetachedSheet,
                            Focus::ReferenceDisplay})
            for (Repeats repeats : {Repeats::Flagged, Repeats::Unflagged})
                if (repeats == Repeats::Unflagged || focus == Focus::Canvas
                    || focus == Focus::AfterDialog)
                    QTest::addRow("%s, %s, %s repeats", k.name, focusNames[int(focus)],
                                  repeats == Repeats::Flagged ? "flagged" : "unflagged")
                        << focus << repeats << k.key << k.mods;
}

// When a key's release is handled: at once, while the hold's time comes
// with the release still waiting to be told from half of a repeat, or after
// the held tool or panel has shown.
enum class Handled { AtOnce, InDoubt, AfterTheHold };

// A key's hold shows the zoom, pan and rotate tool or a pop-up panel.
struct HoldWatch : QObject
{
    explicit HoldWatch(MainWindow* window)
    {
        connect(tools(), &Model::ToolManager::currentToolTypeChanged, this,
                [this](Model::Tool::Type type) {
                    if (type == Type::ZPR || type == Type::Zoom)
                        shown = true;
                });
        for (UI::ToolSettings* panel : window->findChildren<UI::ToolSettings*>())
            panel->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && static_cast<UI::ToolSettings*>(watched)->isPopup())
            shown = true;
        return false;
    }

    bool shown = false;
};

} // namespace

Q_DECLARE_METATYPE(Focus)
Q_DECLARE_METATYPE(Repeats)
Q_DECLARE_METATYPE(Handled)

class TestMainWindowHeldKeys : public QObject
{
    Q_OBJECT

private slots:
    // Held S or Shift+S opens its dial once; only the slot under the pointer
    // when the key goes up fires, once, whatever the repeats looked like.
    void heldSpeedDialKeyFiresOnlyAtTheRelease_data()
    {
        addHeldKeyRows({{"S", Qt::Key_S, Qt::NoModifier}, {"Shift+S", Qt::Key_S, Qt::ShiftModifier}});
    }

    void heldSpeedDialKeyFiresOnlyAtTheRelease()
    {
        QFETCH(Focus, focus);
        QFETCH(Repeats, repeats);
        QFETCH(Qt::KeyboardModifiers, mods);
        HeldKeysFixture f(focus);
        const QList<UI::SpeedDial*> dials = f.window->findChildren<UI::SpeedDial*>();
        QCOMPARE(dials.size(), 2);
        const bool shift = mods == Qt::ShiftModifier;
        UI::SpeedDial* dial = dials.at(shift ? 1 : 0);
        const QString opener = shift ? QStringLiteral("SecondarySpeedDial")
                                     : QStringLiteral("PrimarySpeedDial");
        // The slot below the hub: Erase on the primary dial, Add Blank
        // Drawing on the secondary.
        QAction* slot = dial->effect()->action(2);
        QVERIFY(slot);
        const QString chosen = slot->property("KWActionName").toString();

        f.send(QEvent::KeyPress, Qt::Key_S, mods);
        QVERIFY(dial->isVisible());
        pointBelowTheHub(dial);
        f.repeat(Qt::Key_S, mods, repeats);
        QCoreApplication::processEvents();
        QVERIFY(dial->isVisible());
        QCOMPARE(f.fired(), (QMap<QString, int>{{opener, 1}}));

        f.send(QEvent::KeyRelease, Qt::Key_S, mods);
        QTRY_VERIFY(!dial->isVisible());
        QCOMPARE(f.fired(), (QMap<QString, int>{{opener, 1}, {chosen, 1}}));
    }

    // Space and Z held give their tool for as long as they are down, and
    // their tap actions never run.
    void heldSpaceOrZKeepsItsToolUntilTheRelease_data()
    {
        addHeldKeyRows({{"Space", Qt::Key_Space, Qt::NoModifier}, {"Z", Qt::Key_Z, Qt::NoModifier}});
    }

    void heldSpaceOrZKeepsItsToolUntilTheRelease()
    {
        QFETCH(Focus, focus);
        QFETCH(Repeats, repeats);
        QFETCH(int, key);
        HeldKeysFixture f(focus);
        f.paper->setZoomLevel(1.0);
        const Type held = key == Qt::Key_Space ? Type::ZPR : Type::Zoom;

        f.send(QEvent::KeyPress, key, Qt::NoModifier);
        QTRY_COMPARE(tools()->currentToolType(), held);
        f.repeat(key, Qt::NoModifier, repeats);
        QCoreApplication::processEvents();
        QCOMPARE(tools()->currentToolType(), held);
        QVERIFY(Model::Tool::m_enabled);

        f.send(QEvent::KeyRelease, key, Qt::NoModifier);
        QTRY_COMPARE(tools()->currentToolType(), Type::Draw);
        QVERIFY(!f.playback->isPlaying());
        QCOMPARE(f.paper->zoomLevel(), 1.0);
        QCOMPARE(f.fired(), (QMap<QString, int>{}));
    }

    // D and E choose their tool at the press and keep their pop-up panel
    // up until the release.
    void heldPanelKeyKeepsItsPopupUntilTheRelease_data()
    {
        addHeldKeyRows({{"D", Qt::Key_D, Qt::NoModifier}, {"E", Qt::Key_E, Qt::NoModifier}});
    }

    void heldPanelKeyKeepsItsPopupUntilTheRelease()
    {
        QFETCH(Focus, focus);
        QFETCH(Repeats, repeats);
        QFETCH(int, key);
        HeldKeysFixture f(focus);
        const QString tool = key == Qt::Key_D ? QStringLiteral("Draw") : QStringLiteral("Erase");
        const QList<UI::ToolSettings*> panels = f.window->findChildren<UI::ToolSettings*>();
        auto shown = [&panels] {
            UI::ToolSettings* popup = nullptr;
            for (UI::ToolSettings* p : panels)
                if (p->isVisible() && p->isPopup())
                    popup = p;
            return popup;
        };

        f.send(QEvent::KeyPress, key, Qt::NoModifier);
        QTRY_VERIFY(shown());
        UI::ToolSettings* const panel = shown();
        f.repeat(key, Qt::NoModifier, repeats);
        QCoreApplication::processEvents();
        QVERIFY(panel->isVisible());
        QCOMPARE(f.fired(), (QMap<QString, int>{{tool, 1}}));

        f.send(QEvent::KeyRelease, key, Qt::NoModifier);
        QTRY_VERIFY(!panel->isVisible());
        QCOMPARE(f.fired(), (QMap<QString, int>{{tool, 1}}));
    }

    // Return held flips back from its press; the return flip starts at the
    // release and only there.
    void heldReturnFlipsBackUntilTheRelease_data()
    {
        addHeldKeyRows({{"Return", Qt::Key_Return, Qt::NoModifier}});
    }

    void heldReturnFlipsBackUntilTheRelease()
    {
        QFETCH(Focus, focus);
        QFETCH(Repeats, repeats);
        QFETCH(int, key);
        HeldKeysFixture f(focus);
        f.playback->setFrameRange(1, 10);
        f.playback->setActiveFrame(5);
        // Each flip that starts or turns restarts the run.
        QSignalSpy runs(f.playback, &PlaybackController::playbackChanged);

        f.send(QEvent::KeyPress, key, Qt::NoModifier);
        QCOMPARE(runs.count(), 1);
        QVERIFY(f.playback->isPlaying());
        f.repeat(key, Qt::NoModifier, repeats);
        QCoreApplication::processEvents();
        QCOMPARE(runs.count(), 1);

        f.send(QEvent::KeyRelease, key, Qt::NoModifier);
        QTRY_COMPARE(runs.count(), 2);
        QVERIFY(f.playback->isPlaying());
        QCOMPARE(f.fired(), (QMap<QString, int>{}));
    }

    // W and Q step again on every repeat, however it arrives.
    void heldStepKeyStepsOnEveryRepeat_data()
    {
        addHeldKeyRows({{"W", Qt::Key_W, Qt::NoModifier}, {"Q", Qt::Key_Q, Qt::NoModifier}});
    }

    void heldStepKeyStepsOnEveryRepeat()
    {
        QFETCH(Focus, focus);
        QFETCH(Repeats, repeats);
        QFETCH(int, key);
        HeldKeysFixture f(focus);
        const bool forward = key == Qt::Key_W;
        // Frames: 1 key drawing, 2 hold, 3 drawing, 4 hold, 5 drawing, 6
        // hold, 7 and 8 drawings.
        fillCells(f.scene(), 0, QStringLiteral("k.B.C.DE"), 1, 8, forward ? 1 : 8);

        f.send(QEvent::KeyPress, key, Qt::NoModifier);
        QCOMPARE(f.scene()->activeFrame(), forward ? 3 : 7);
        f.repeat(key, Qt::NoModifier, repeats);
        QCOMPARE(f.scene()->activeFrame(), forward ? 8 : 1);
        f.send(QEvent::KeyRelease, key, Qt::NoModifier);
        const QString step = forward ? QStringLiteral("StepForwardSkippingLocalClones")
                                     : QStringLiteral("StepBackSkippingLocalClones");
        QCOMPARE(f.fired(), (QMap<QString, int>{{step, 4}}));
    }

    // Space, Z, D, E and S pressed for a moment shorter or longer than the
    // hold interval by their events' times, their release handled at once,
    // when the hold's time comes while the release waits to be told from
    // half of a repeat, or after the hold has shown: a short press is a tap
    // and a long one a hold, whenever the release is handled, and a hold
    // whose release is in never shows.
    void tapOrHoldIsToldByWhenTheKeyWentUp_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("upAfterMs");
        QTest::addColumn<Handled>("handled");
        const std::pair<const char*, int> keys[] = {
            {"Space", Qt::Key_Space}, {"Z", Qt::Key_Z}, {"D", Qt::Key_D}, {"E", Qt::Key_E},
            {"S", Qt::Key_S}};
        const std::pair<const char*, Handled> handlings[] = {
            {"at once", Handled::AtOnce},
            {"in doubt", Handled::InDoubt},
            {"after the hold showed", Handled::AfterTheHold}};
        for (const auto& [name, key] : keys)
            for (int upAfterMs : {170, 250})
                for (const auto& [when, handled] : handlings)
                    QTest::addRow("%s up after %d ms, handled %s", name, upAfterMs, when)
                        << key << upAfterMs << handled;
    }

    void tapOrHoldIsToldByWhenTheKeyWentUp()
    {
        QFETCH(int, key);
        QFETCH(int, upAfterMs);
        QFETCH(Handled, handled);
        HeldKeysFixture f(Focus::Canvas);
        const int holdMs = 200;
        f.window->setHoldIntervals(holdMs, holdMs);
        // The release waits for the press of a pair past the hold's time.
        if (handled == Handled::InDoubt)
            f.window->setKeyReleaseDelay(2 * holdMs);
        f.paper->setZoomLevel(1.0);
        HoldWatch hold(f.window.get());
        QSignalSpy released(f.window->findChild<KeyRepeats*>(), &KeyRepeats::released);
        const bool tap = upAfterMs < holdMs;

        const quint64 down = 5000000;
        f.sendAt(QEvent::KeyPress, key, down);
        if (handled == Handled::AfterTheHold) {
            if (key == Qt::Key_S)
                QTest::qWait(holdMs + 50);
            else
                QTRY_VERIFY(hold.shown);
        }
        f.sendAt(QEvent::KeyRelease, key, down + upAfterMs);
        QTRY_COMPARE(released.count(), 1);

        QCOMPARE(hold.shown, handled == Handled::AfterTheHold && key != Qt::Key_S);
        QCOMPARE(tools()->currentToolType(), key == Qt::Key_E ? Type::Erase : Type::Draw);
        QVERIFY(Model::Tool::m_enabled);
        for (UI::ToolSettings* panel : f.window->findChildren<UI::ToolSettings*>())
            QVERIFY(!panel->isVisible());
        for (UI::SpeedDial* dial : f.window->findChildren<UI::SpeedDial*>())
            QVERIFY(!dial->isVisible());
        QCOMPARE(f.paper->zoomLevel() != 1.0, key == Qt::Key_Z && tap);
        const QMap<QString, QMap<QString, int>> fired{
            {QStringLiteral("Space"), tap ? QMap<QString, int>{{QStringLiteral("Play"), 1}}
                                          : QMap<QString, int>{}},
            {QStringLiteral("Z"), {}},
            {QStringLiteral("D"), {{QStringLiteral("Draw"), 1}}},
            {QStringLiteral("E"), {{QStringLiteral("Erase"), 1}}},
            {QStringLiteral("S"), {{QStringLiteral("PrimarySpeedDial"), 1}}}};
        QCOMPARE(f.fired(), fired.value(QKeySequence(key).toString()));
    }

    // Events that carry no time of their own are timed by the clock as they
    // are taken: a short press handled after its hold showed is a tap.
    void eventsWithoutTimesAreTimedByTheClock_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("upAfterMs");
        QTest::newRow("Space tapped") << int(Qt::Key_Space) << 170;
        QTest::newRow("Space held") << int(Qt::Key_Space) << 250;
        QTest::newRow("Z tapped") << int(Qt::Key_Z) << 170;
        QTest::newRow("Z held") << int(Qt::Key_Z) << 250;
    }

    void eventsWithoutTimesAreTimedByTheClock()
    {
        QFETCH(int, key);
        QFETCH(int, upAfterMs);
        HeldKeysFixture f(Focus::Canvas);
        f.window->setHoldIntervals(200, 200);
        qint64 now = 1000;
        f.window->setMonotonicClock([&now] { return now; });
        f.paper->setZoomLevel(1.0);
        QSignalSpy released(f.window->findChild<KeyRepeats*>(), &KeyRepeats::released);
        const bool tap = upAfterMs < 200;

        f.sendAt(QEvent::KeyPress, key, 0);
        QTRY_VERIFY(tools()->currentToolType() != Type::Draw);
        now += upAfterMs;
        f.sendAt(QEvent::KeyRelease, key, 0);
        QTRY_COMPARE(released.count(), 1);

        QCOMPARE(tools()->currentToolType(), Type::Draw);
        if (key == Qt::Key_Space)
            QCOMPARE(f.fired(), tap ? (QMap<QString, int>{{QStringLiteral("Play"), 1}})
                                    : (QMap<QString, int>{}));
        else
            QCOMPARE(f.paper->zoomLevel() != 1.0, tap);
    }

    // H let go while R repeats: H's release waits for the press of a pair
    // of its own only, and is handled while R still repeats.
    void aReleaseNeverWaitsForAnotherKeysRepeats()
    {
        HeldKeysFixture f(Focus::Canvas);
        // Far longer than R's pairs take to come.
        f.window->setKeyReleaseDelay(300);
        f.send(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier);
        f.send(QEvent::KeyPress, Qt::Key_H, Qt::NoModifier);
        QVERIFY(action(KW::Action::Pan)->isChecked());
        f.send(QEvent::KeyRelease, Qt::Key_H, Qt::NoModifier);
        QVERIFY(QTest::qWaitFor(
            [&f] {
                f.send(QEvent::KeyRelease, Qt::Key_R, Qt::NoModifier);
                f.send(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier);
                return !action(KW::Action::Pan)->isChecked();
            },
            30000));
        f.send(QEvent::KeyRelease, Qt::Key_R, Qt::NoModifier);
        QTRY_VERIFY(!action(KW::Action::Rotate)->isChecked());
    }

    // S held in the detached sheet while the keyboard goes to the main
    // window, whose keys reach the same handlers: the dial opens once and
    // its slot fires once, at the release.
    void aHeldKeyOutlastsTheKeyboardMovingBetweenTheWindows()
    {
        HeldKeysFixture f(Focus::DetachedSheet);
        UI::SpeedDial* const dial = f.window->findChildren<UI::SpeedDial*>().value(0);
        QVERIFY(dial);
        QAction* const slot = dial->effect()->action(2);
        QVERIFY(slot);
        const QString chosen = slot->property("KWActionName").toString();

        f.send(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier);
        QVERIFY(dial->isVisible());
        pointBelowTheHub(dial);
        f.moveKeyboardTo(f.window.get());
        f.repeat(Qt::Key_S, Qt::NoModifier, Repeats::Unflagged);
        QCoreApplication::processEvents();
        QVERIFY(dial->isVisible());

        f.send(QEvent::KeyRelease, Qt::Key_S, Qt::NoModifier);
        QTRY_VERIFY(!dial->isVisible());
        QCOMPARE(f.fired(), (QMap<QString, int>{{QStringLiteral("PrimarySpeedDial"), 1},
                                                {chosen, 1}}));
    }
};

QUILLMERE_TEST_MAIN(TestMainWindowHeldKeys)
#include "tst_mainwindowheldkeys.moc"
