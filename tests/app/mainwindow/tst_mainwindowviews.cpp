// Where the exposure sheet stands beside the canvas, the timeline's scrub
// handlers, and the layer opacity and rename fields the exposure sheet
// calls up.
#include "HandClock.h"
#include "MainWindowFixture.h"
#include "SceneCells.h"
#include "WorkerGate.h"

#include "TestSupport.h"

#include "actions/ActionManager.h"
#include "canvas/DrawingArea.h"
#include "canvas/Paper.h"
#include "display/FrameDisplay.h"
#include "display/PicturePopulator.h"
#include "drawings/ImageDrawing.h"
#include "drawings/StrokeDrawing.h"
#include "models/SceneModel.h"
#include "dialogs/SceneSettingsDialog.h"
#include "panels/Palette.h"
#include "panels/SpeedDial.h"
#include "panels/ToolSettings.h"
#include "playback/PlaybackController.h"
#include "rendering/LayerPictureCache.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "scene/StrokeLayer.h"
#include "timeline/Timeline.h"
#include "xsheet/XSheetPane.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QSplitter>
#include <QScopeGuard>
#include <QUndoStack>
#include <QUuid>


namespace {

// Fetches the shared action for the id, so a test checks or triggers it the way a menu or shortcut
// would.
QAction* action(KW::Action id)
{
    return Model::ActionManager::instance()->action(id);
}

// A main window shown on screen, with the splitter that holds the exposure sheet pane beside the
// canvas.
struct ViewsFixture : MainWindowFixture
{
    // The window is shown and exposed before any test reads or sets widths, so the splitter has
    // laid out its widgets by then.
    ViewsFixture()
    {
        splitter = window->findChild<QSplitter*>(QStringLiteral("splitter"));
        pane = window->findChild<UI::XSheetPane*>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // The pane's width is the splitter size at the pane's index; if the pane is not in the
    // splitter, indexOf gives -1 and value() gives 0.
    int paneWidth() const { return splitter->sizes().value(splitter->indexOf(pane)); }

    QSplitter* splitter = nullptr;
    UI::XSheetPane* pane = nullptr;
};

// A play of eight pictures in the window, on a hand-driven clock, whose
// workers make nothing until the gate opens: the canvas keeps the frame it
// has while the play's time stands still.
struct HeldPlay
{
    // Puts an eight-frame reference layer first in the scene and ties the play to a clock that
    // moves only when the test ticks it.
    HeldPlay()
    {
        constexpr int Frames = 8;
        auto reference = std::make_shared<Model::ReferenceLayer>(scene->frameSize(), nullptr);
        // The frames are cleared first, so the layer holds just the eight pictures added below.
        reference->frames().clear();
        for (int frame = 1; frame <= Frames; ++frame) {
            QImage image(scene->frameSize(), QImage::Format_ARGB32_Premultiplied);
            // Each frame gets its own red value, so the pictures differ: frame 3 is (60, 40, 80)
            // and frame 8 is (160, 40, 80).
            image.fill(QColor(frame * 20, 40, 80));
            reference->frames().append(std::make_shared<Model::LayerItem>(
                Model::LayerItem::Original, QUuid::createUuid(),
                std::make_shared<Model::ImageDrawing>(image)));
        }
        scene->addLayer(reference, 0);
        scene->setFrameRange(1, Frames, 1, 0);
        // The populator reads a clock that always returns 0.
        display->populator()->setClock([] { return qint64(0); });
        // The play moves only on the test's tick() calls: after three ticks, frame 4 is due.
        playback->setClock(clock);
        playback->setFrameRate(10);
        // Looping means that reaching frame 8 does not end the play.
        playback->setPlaybackModes(PlaybackController::Loop);

        // The active frame on the canvas; from now on the workers make
        // nothing, so that the canvas keeps it.
        canvas->repaint();
        // The prefetch started by the repaint finishes before the hook is set, so those makes do
        // not stop at the gate.
        cache.waitForPrefetch();
        // From here on, each make first passes the gate, and it waits there while the gate stays
        // shut.
        cache.setMakeHookForTesting([this] { gate.pass(); });
        // Emptying the cache means every frame the play asks for must be made anew, and so it
        // waits at the gate.
        cache.clear();
    }

    // The play is stopped so it asks for no more frames. The gate is opened so waiting workers
    // finish, and they are waited for before the hook they call is removed.
    ~HeldPlay()
    {
        playback->stopPlayback();
        gate.open();
        cache.waitForPrefetch();
        cache.setMakeHookForTesting({});
    }

    // The clock's next tick, told and drawn.
    void tick()
    {
        QVERIFY(clock->tick());
        // Processing events lets the tick reach the scene and the widgets before the repaint draws
        // them.
        QCoreApplication::processEvents();
        canvas->repaint();
    }

    // Members are set up in declaration order, so f comes first and the scene, canvas, playback
    // and display are read from its window.
    ViewsFixture f;
    Model::Scene* scene = f.scene();
    UI::Paper* canvas = f.window->findChild<UI::Paper*>();
    PlaybackController* playback = f.window->findChild<PlaybackController*>();
    Model::FrameDisplay* display = canvas->frameDisplay();
    HandClock* clock = new HandClock;
    // The cache is shared by the whole process, so its hook and its contents carry over to other
    // tests unless the destructor resets them.
    Model::LayerPictureCache& cache = Model::LayerPictureCache::shared();
    WorkerGate gate;
};

// Counts the times the label turns red.
class RedFlashes : public QObject
{
public:
    explicit RedFlashes(QLabel* label)
        : m_label(label)
    {
        label->installEventFilter(this);
    }

    int count = 0;

protected:
    // Each PaletteChange that leaves the label's active window text red counts once. A flash is
    // seen even if the label is white again before the test looks. Returning false lets the label
    // still handle the event.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == m_label && event->type() == QEvent::PaletteChange
            && m_label->palette().color(QPalette::Active, QPalette::WindowText) == Qt::red)
            ++count;
        return false;
    }

private:
    QLabel* m_label;
};

} // namespace

class TestMainWindowViews : public QObject
{
    Q_OBJECT

private slots:
    // With the sheet docked and shown, the pane is set to 300 pixels and the canvas takes the rest
    // of the two widths. Hiding the pane takes it to 0, and showing it again brings back 300, not
    // a default width.
    void xsheetHidesAndComesBackAtItsWidth()
    {
        ViewsFixture f;
        action(KW::Action::XSheetDetachSeparateWindow)->setChecked(false);
        action(KW::Action::XSheetShow)->setChecked(true);
        f.window->updateXSheetLocation();
        const int total = f.paneWidth() + f.splitter->sizes().value(f.splitter->indexOf(f.window->findChild<UI::DrawingArea*>()));
        QList<int> sizes = f.splitter->sizes();
        const int paneIndex = f.splitter->indexOf(f.pane);
        sizes[paneIndex] = 300;
        // 1 - paneIndex is the canvas side, since the splitter holds just the pane and the drawing
        // area. With the pane at index 1, the canvas at 0 gets total - 300.
        sizes[1 - paneIndex] = total - 300;
        f.splitter->setSizes(sizes);
        QCOMPARE(f.paneWidth(), 300);

        action(KW::Action::XSheetShow)->setChecked(false);
        QCOMPARE(f.paneWidth(), 0);
        action(KW::Action::XSheetShow)->setChecked(true);
        QCOMPARE(f.paneWidth(), 300);
    }

    void xsheetChangesSides()
    {
        ViewsFixture f;
        action(KW::Action::XSheetShow)->setChecked(true);
        // Left side puts the pane at index 0 and checks the left-side action.
        action(KW::Action::XSheetLeftSide)->trigger();
        QCOMPARE(f.splitter->indexOf(f.pane), 0);
        QVERIFY(action(KW::Action::XSheetLeftSide)->isChecked());
        // From the left, the opposite side is the last index, and the right-side action becomes
        // the checked one.
        action(KW::Action::XSheetOppositeSide)->trigger();
        QCOMPARE(f.splitter->indexOf(f.pane), f.splitter->count() - 1);
        QVERIFY(action(KW::Action::XSheetRightSide)->isChecked());
        QVERIFY(f.paneWidth() > 0);
    }

    // The canvas takes all of the pane's width, as if the splitter handle had been dragged shut.
    void splitterDraggedShutUnchecksTheXSheet()
    {
        ViewsFixture f;
        action(KW::Action::XSheetShow)->setChecked(true);
        f.window->updateXSheetLocation();
        QList<int> sizes = f.splitter->sizes();
        const int paneIndex = f.splitter->indexOf(f.pane);
        sizes[1 - paneIndex] += sizes[paneIndex];
        sizes[paneIndex] = 0;
        f.splitter->setSizes(sizes);
        // setSizes does not emit splitterMoved, so the handler is called directly.
        f.window->onSplitterMoved();
        QVERIFY(!action(KW::Action::XSheetShow)->isChecked());
    }

    void timelineScrubsAndReleases()
    {
        ViewsFixture f;
        Model::Scene* scene = f.scene();
        // The five-frame slider path below works on the cells set here.
        fillCells(scene, 0, QStringLiteral("ABCDEF"), 1, 6, 2);
        // Dragging and moving the slider set only the scrub frame.
        f.window->onTimelineSliderDragged(5);
        QCOMPARE(scene->scrubFrame(), 5);
        f.window->onTimelineSliderMoved(4);
        QCOMPARE(scene->scrubFrame(), 4);
        // Releasing clears the scrub frame to -1 and does not make the scrubbed frame 4 active;
        // the active frame stays 2.
        f.window->onTimelineSliderReleased(4);
        QCOMPARE(scene->scrubFrame(), -1);
        QCOMPARE(scene->activeFrame(), 2);
    }

    void canvasScrubOffsetStaysInTheRange()
    {
        ViewsFixture f;
        Model::Scene* scene = f.scene();
        fillCells(scene, 0, QStringLiteral("ABCDEF"), 2, 5, 3);
        // Offsets past either end are held to the range: +10 gives 5 and -10 gives 2.
        f.window->onScrubOffsetChanged(10);
        QCOMPARE(scene->scrubFrame(), 5);
        f.window->onScrubOffsetChanged(-10);
        QCOMPARE(scene->scrubFrame(), 2);
        // The scrub frame is cleared, so no scrub is left behind in the scene.
        scene->setScrubFrame(-1);
    }

    void opacitySliderChangesAreOneUndoStep()
    {
        ViewsFixture f;
        Model::Scene* scene = f.scene();
        const double before = scene->layerOpacity(0);
        // Slider moves change the opacity live; the count is taken after them, so only the final
        // change below is measured.
        f.window->onOpacitySliderMoved(0, 0.4);
        f.window->onOpacitySliderMoved(0, 0.3);
        QCOMPARE(scene->layerOpacity(0), 0.3);
        const int records = scene->undoStack()->count();
        // The final change carries both the start and end values, and it adds exactly one record,
        // whose undo restores the value from before the drag.
        f.window->onOpacityChanged(0, before, 0.3);
        QCOMPARE(scene->undoStack()->count(), records + 1);
        scene->undoStack()->undo();
        QCOMPARE(scene->layerOpacity(0), before);
    }

    void frameNumberLabel_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<bool>("scrubbedOnward");
        QTest::addColumn<QString>("shown");
        // The label is first set to 5. A frame below 1 keeps that 5. A frame past the range shows
        // 7, unless it was scrubbed onward, when 9 is shown as given.
        QTest::newRow("a frame in the range") << 3 << false << "3";
        QTest::newRow("below 1 leaves it") << 0 << false << "5";
        QTest::newRow("past the range end") << 9 << false << "7";
        QTest::newRow("scrubbed on past the end") << 9 << true << "9";
    }

    void frameNumberLabel()
    {
        QFETCH(int, frame);
        QFETCH(bool, scrubbedOnward);
        QFETCH(QString, shown);

        ViewsFixture f;
        fillCells(f.scene(), 0, QStringLiteral("ABCDEF"), 1, 6, 1);
        auto* label = f.window->findChild<QLabel*>(QStringLiteral("labelCurrentFrameNumber"));
        f.window->updateFrameNumberLabel(5, false);
        QCOMPARE(label->text(), QStringLiteral("5"));
        f.window->updateFrameNumberLabel(frame, scrubbedOnward);
        QCOMPARE(label->text(), shown);
        // The label is at least as wide as five zeros, so numbers of up to five digits do not
        // change its width.
        QVERIFY(label->minimumWidth() >= label->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
    }

    void lostFramesFlashTheFrameNumberRed()
    {
        ViewsFixture f;
        auto* label = f.window->findChild<QLabel*>(QStringLiteral("labelCurrentFrameNumber"));
        auto* playback = f.window->findChild<PlaybackController*>();
        auto colour = [label] { return label->palette().color(QPalette::Active, QPalette::WindowText); };

        // When not playing, a lost frame leaves the label white.
        f.window->onFramesLost(); // not playing: nothing
        QCOMPARE(colour(), QColor(Qt::white));

        playback->setFrameRange(1, 10);
        playback->setActiveFrame(1);
        playback->startPlayback();
        f.window->onFramesLost();
        QCOMPARE(colour(), QColor(Qt::red));
        // During a play, the red flash turns back to white within the 30-second timeout.
        QTRY_COMPARE_WITH_TIMEOUT(colour(), QColor(Qt::white), 30000);
        playback->stopPlayback();
    }

    void duringAPlayTheFrameNumberIsTheCanvasFrameAndAHeldOneIsLost()
    {
        HeldPlay p;
        auto* label = p.f.window->findChild<QLabel*>(QStringLiteral("labelCurrentFrameNumber"));
        auto* timeline = p.f.window->findChild<UI::Timeline*>();
        Model::SceneModel* sheet = p.f.window->KWScene()->sceneModel();
        RedFlashes flashes(label);

        p.playback->startPlayback();
        // The check sits before each tick. On tick 3 it sees the flash from the second tick, when
        // frame 3 became due and frame 2 had never been shown.
        for (int tick = 1; tick <= 3; ++tick) {
            // Frame 2 was due and never shown: it is lost.
            QCOMPARE(flashes.count > 0, tick >= 3);
            p.tick();
            // The scrub frame follows the due frame (2, 3, 4), while the canvas, label and slider
            // all stay on frame 1.
            QCOMPARE(p.scene->scrubFrame(), 1 + tick);
            QCOMPARE(p.display->visibleFrame(), 1);
            QCOMPARE(label->text(), QStringLiteral("1"));
            QCOMPARE(timeline->sliderPosition(), 1);
            // Header row 0 is frame 1, the one on screen, and it is marked. Row tick is the frame
            // now due, and it is not marked.
            QVERIFY(sheet->headerData(0, Qt::Vertical, Model::SceneModel::ScrubFrameRole).toBool());
            QVERIFY(!sheet->headerData(tick, Qt::Vertical, Model::SceneModel::ScrubFrameRole).toBool());
        }
        QVERIFY(flashes.count > 0);

        // Made, a frame the play reached goes on screen, and the number with
        // it. Which one depends on how far ahead the play asked: with few
        // cores the workers' lead passes over the frame due, and the one
        // before it comes.
        p.gate.open();
        p.cache.waitForPrefetch();
        // Once the gate is open, the canvas moves past frame 1 within 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(p.display->visibleFrame() > 1, 30000);
        int const shown = p.display->visibleFrame();
        // The play reached frame 4 at most, so no later frame can be on screen.
        QVERIFY(shown <= 4);
        QCOMPARE(label->text(), QString::number(shown));
        QCOMPARE(timeline->sliderPosition(), shown);
        // The header row marked is the one for the frame shown: frame 3 is row 2.
        QVERIFY(sheet->headerData(shown - 1, Qt::Vertical, Model::SceneModel::ScrubFrameRole).toBool());
        p.playback->stopPlayback();
    }

    // The pen put down during a play stops it on the frame on screen and
    // draws there, never on the frame due that the canvas has yet to show.
    void aPenDuringAPlayDrawsOnTheFrameOnScreen()
    {
        HeldPlay p;
        int strokes = -1;
        // The first stroke layer is made active on frame 1; strokes stays -1 if there is none, and
        // the QVERIFY then fails.
        for (int i = 0; i < p.scene->numLayers() && strokes < 0; ++i) {
            if (qobject_cast<Model::StrokeLayer const*>(p.scene->layer(i).get())) {
                p.f.window->setActiveFrameAndLayer(1, i, Model::Scene::KeepWithinDrawnFrames);
                strokes = i;
            }
        }
        QVERIFY(strokes >= 0);
        // Counts the strokes on that layer's first frame, or gives -1 if its drawing is not a
        // stroke drawing.
        auto const drawnOnFrameOne = [&] {
            auto const* layer = qobject_cast<Model::VisualLayer const*>(p.scene->layer(strokes).get());
            auto const* drawing =
                dynamic_cast<Model::StrokeDrawing const*>(layer->frames().at(0)->drawing.get());
            return drawing ? drawing->numTotalStrokes() : -1;
        };
        int const before = drawnOnFrameOne();
        // Frame 1 is drawn before the cache is emptied, so the canvas holds it and every later
        // frame waits at the gate.
        p.canvas->repaint();
        p.cache.clear();

        p.playback->startPlayback();
        for (int tick = 1; tick <= 3; ++tick)
            p.tick();
        QCOMPARE(p.scene->scrubFrame(), 4);
        QCOMPARE(p.display->visibleFrame(), 1);

        QPoint const spot = p.canvas->rect().center();
        // The press stops the play, and the active frame becomes 1, the frame on screen, not 4,
        // the frame due.
        QTest::mousePress(p.canvas, Qt::LeftButton, {}, spot);
        QVERIFY(!p.playback->isPlaying());
        QCOMPARE(p.scene->activeFrame(), 1);
        QTest::mouseMove(p.canvas, spot + QPoint(30, 10));
        QTest::mouseRelease(p.canvas, Qt::LeftButton, {}, spot + QPoint(30, 10));
        // The drag adds exactly one stroke, and it lands on frame 1.
        QCOMPARE(drawnOnFrameOne(), before + 1);
    }

    void heldDrawKeyShowsThePenPanelAtThePointer()
    {
        ViewsFixture f;
        f.window->setHoldIntervals(5000, 20);
        auto* central = f.window->centralWidget();
        UI::ToolSettings* panel = nullptr;
        QList<UI::ToolSettings*> panels = f.window->findChildren<UI::ToolSettings*>();
        // The pointer is set over the middle of the central widget, 300 pixels down, where the
        // panel should centre.
        QCursor::setPos(central->mapToGlobal(QPoint(central->width() / 2, 300)));

        QKeyEvent press(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier);
        QCoreApplication::sendEvent(f.window.get(), &press);
        // Holding D brings up a tool settings panel as a popup; which panel it is gets found by
        // its visibility.
        QTRY_VERIFY(std::any_of(panels.begin(), panels.end(),
                                [](UI::ToolSettings* p) { return p->isVisible() && p->isPopup(); }));
        for (UI::ToolSettings* p : panels)
            if (p->isVisible())
                panel = p;
        // For example, with a central widget 800 wide, a panel 200 wide and the pointer at x 400,
        // x is clamp(300, 5, 594) = 300.
        const QPoint pointer = central->mapFromGlobal(QCursor::pos());
        // Centred on the pointer, kept 5 pixels from the near and 6 from the far edges.
        QCOMPARE(panel->x(), std::clamp(pointer.x() - panel->width() / 2, 5,
                                        central->width() - panel->width() - 6));
        QCOMPARE(panel->y(), std::clamp(pointer.y() - panel->height() / 2, 5,
                                        central->height() - panel->height() - 6));

        QKeyEvent release(QEvent::KeyRelease, Qt::Key_D, Qt::NoModifier);
        QCoreApplication::sendEvent(f.window.get(), &release);
        // Releasing the key hides the panel.
        QTRY_VERIFY(!panel->isVisible());
    }

    void paletteTogglesAndCKeyHidesIt()
    {
        ViewsFixture f; // the catalogue's Palette action stays disabled while painting is not
        auto* palette = f.window->findChild<UI::Palette*>();
        // The handler is called directly, and each call toggles the palette; the open palette lies
        // wholly inside the central widget.
        f.window->onActionPalette();
        QVERIFY(palette->isVisible());
        const QRect inside = f.window->centralWidget()->rect();
        QVERIFY(inside.contains(palette->geometry()));
        f.window->onActionPalette();
        QVERIFY(!palette->isVisible());

        f.window->onActionPalette();
        // Releasing C hides a palette that is open.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_C, Qt::NoModifier);
        QCoreApplication::sendEvent(f.window.get(), &release);
        QVERIFY(!palette->isVisible());
    }

    void speedDialCallsAlternate()
    {
        ViewsFixture f;
        const QList<UI::SpeedDial*> dials = f.window->findChildren<UI::SpeedDial*>();
        QCOMPARE(dials.size(), 2);
        action(KW::Action::PrimarySpeedDial)->trigger();
        // Whichever dial shows after the primary action is the primary; the other is the
        // secondary.
        UI::SpeedDial* primary = dials[0]->isVisible() ? dials[0] : dials[1];
        UI::SpeedDial* secondary = primary == dials[0] ? dials[1] : dials[0];
        QVERIFY(primary->isVisible());
        QVERIFY(f.window->centralWidget()->rect().contains(primary->geometry()));
        // Calling the secondary dial hides the primary, and Escape then hides the secondary.
        action(KW::Action::SecondarySpeedDial)->trigger();
        QVERIFY(!primary->isVisible());
        QVERIFY(secondary->isVisible());
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(f.window.get(), &escape);
        QVERIFY(!secondary->isVisible());
    }
    // A new frame rate chosen in the scene settings is one undo step; the
    // dialog closed any other way, or with nothing changed, is none.
    void sceneSettingsChangeTheSceneInOneStep_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("change");
        QTest::newRow("new rate") << int(QDialog::Accepted) << true;
        QTest::newRow("nothing changed") << int(QDialog::Accepted) << false;
        QTest::newRow("cancelled") << int(QDialog::Rejected) << true;
    }
    void sceneSettingsChangeTheSceneInOneStep()
    {
        QFETCH(int, result);
        QFETCH(bool, change);
        MainWindowFixture f;
        Model::Scene* scene = f.scene();
        const double rate = scene->frameRate();
        const int steps = scene->undoStack()->count();
        bool asked = false;
        // The fixture's prompter answers with this stub. Only the scene settings dialog sets
        // asked, and it optionally steps the rate box on by one, wrapping round: with four rates,
        // index 3 goes to 0.
        f.answer = [&](const Model::Prompter::Request& request) {
            Model::Prompter::Reply reply;
            if (auto* dialog = qobject_cast<UI::SceneSettingsDialog*>(request.dialog)) {
                asked = true;
                auto* box = dialog->findChild<QComboBox*>(QStringLiteral("CBframeRate"));
                if (box && change)
                    box->setCurrentIndex((box->currentIndex() + 1) % box->count());
                reply.result = result;
            }
            return reply;
        };
        action(KW::Action::SceneSettings)->trigger();
        QVERIFY(asked);
        // Only an accepted dialog with a changed rate is an edit. Both the undo count and the
        // frame rate follow that, and undoing restores the old rate.
        const bool edits = result == QDialog::Accepted && change;
        QCOMPARE(scene->undoStack()->count(), steps + (edits ? 1 : 0));
        QCOMPARE(!qFuzzyCompare(scene->frameRate(), rate), edits);
        if (edits) {
            scene->undoStack()->undo();
            QCOMPARE(scene->frameRate(), rate);
        }
    }

};

QUILLMERE_TEST_MAIN(TestMainWindowViews)
#include "tst_mainwindowviews.moc"
