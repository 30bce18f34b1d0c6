// Keys held down with the keyboard's repeat on, sent to a shown, active
// window the way the window system sends them, with the focus on the canvas
// and where a closed dialog leaves it: each held key does what it does once,
// however its repeats arrive, and the stepping keys step on every repeat.
#include "MainWindowFixture.h"
#include "SceneCells.h"

#include "TestSupport.h"

#include "actions/ActionManager.h"
#include "canvas/Paper.h"
#include "panels/SpeedDial.h"
#include "panels/SpeedDialGraphicsEffect.h"
#include "panels/ToolSettings.h"
#include "playback/PlaybackController.h"
#include "tools/ToolManager.h"

#include <QAction>
#include <QDialog>
#include <QKeyEvent>
#include <QList>
#include <QMap>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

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

// Where the keyboard is when a key goes down.
enum class Focus { Canvas, AfterDialog };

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
        for (QAction* a : Model::ActionManager::instance()->actions())
            spies.emplace_back(a->property("KWActionName").toString(),
                               std::make_unique<QSignalSpy>(a, &QAction::triggered));
    }

    // As the window system hands a key to the window: the shortcut override
    // goes to its focus, and then the shortcuts get their turn.
    void send(QEvent::Type type, int key, Qt::KeyboardModifiers mods, bool autoRepeat = false)
    {
        qt_handleKeyEvent(window->windowHandle(), type, key, mods, QString(), autoRepeat);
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
        playback->stopPlayback();
        Model::Tool::m_enabled = true;
    }

    PlaybackController* playback = nullptr;
    UI::Paper* paper = nullptr;
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
};

struct HeldKey
{
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
};

// The table of keys by focus by the way their repeats arrive.
void addHeldKeyRows(std::initializer_list<HeldKey> keys)
{
    QTest::addColumn<Focus>("focus");
    QTest::addColumn<Repeats>("repeats");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("mods");
    for (const HeldKey& k : keys)
        for (Focus focus : {Focus::Canvas, Focus::AfterDialog})
            for (Repeats repeats : {Repeats::Flagged, Repeats::Unflagged})
                QTest::addRow("%s, %s, %s repeats", k.name,
                              focus == Focus::Canvas ? "canvas" : "after a dialog",
                              repeats == Repeats::Flagged ? "flagged" : "unflagged")
                    << focus << repeats << k.key << k.mods;
}

} // namespace

Q_DECLARE_METATYPE(Focus)
Q_DECLARE_METATYPE(Repeats)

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
        const QPoint below = dial->rect().center() + QPoint(0, dial->height() * 3 / 8);
        QMouseEvent move(QEvent::MouseMove, below, dial->mapToGlobal(below), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(dial, &move);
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
};

QUILLMERE_TEST_MAIN(TestMainWindowHeldKeys)
#include "tst_mainwindowheldkeys.moc"
