// What the read-ahead asks the workers for, seen through a cache of its own
// whose one worker waits at a gate: every picture asked for is still pending
// when it is counted, and once the gate opens the frames whose pictures were
// made are the frames asked for.
#include "TestSupport.h"
#include "WorkerGate.h"

#include "display/FrameDisplay.h"
#include "display/FrameRecipe.h"
#include "display/PicturePopulator.h"
#include "display/PlaybackPlan.h"
#include "display/PlayLevel.h"
#include "display/StepHold.h"
#include "drawings/ImageDrawing.h"
#include "memory/MemoryBudget.h"
#include "rendering/LayerPictureCache.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "scene/Scene.h"
#include "scene/StrokeLayer.h"
#include "scene/VisualLayer.h"
#include "settings/BacklightSettings.h"
#include "strokes/BitmapStroke.h"
#include "workers/ThreadPriority.h"
#include "workers/ThreadTime.h"

#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

Q_DECLARE_METATYPE(Model::PlaybackPlan)

namespace {

QSize const FrameSize(16, 12);
constexpr int Frames = 12;
constexpr int Layers = 3;

// Every layer has its own picture at every frame: no two requests are alike.
void addLayers(Model::Scene& scene, int frames = Frames)
{
    scene.setFrameSize(FrameSize, KW::FitMode::FitModeKeepAspect, nullptr);
    for (int l = 0; l < Layers; ++l) {
        auto reference = std::make_shared<Model::ReferenceLayer>(FrameSize, nullptr);
        reference->frames().clear();
        for (int frame = 1; frame <= frames; ++frame) {
            QImage image(FrameSize, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(frame * 20 % 256, l * 80, 40));
            reference->frames().append(std::make_shared<Model::LayerItem>(
                Model::LayerItem::Original, QUuid::createUuid(),
                std::make_shared<Model::ImageDrawing>(image)));
        }
        scene.addLayer(reference, 0);
    }
    scene.setFrameRange(1, frames, 1, 0);
}

// A stroke layer on top with a block of ink at every frame, seen through
// the light table three frames before and three after the active one (its
// first setting as the program resets it): its pictures at each step away
// from the ends, the frame's own and the light table's.
constexpr int LightTablePictures = 7;

void addLightTable(Model::Scene& scene)
{
    auto strokes = std::make_shared<Model::StrokeLayer>(QColor(0, 0, 200), FrameSize, nullptr);
    for (int frame = 1; frame <= Frames; ++frame) {
        if (frame > 1)
            strokes->insertBlankFrameAfter(frame - 1);
        QRect const block(frame % 8, 2 + frame % 5, 6, 4);
        QImage coverage(block.size(), QImage::Format_Alpha8);
        coverage.fill(QColor(0, 0, 0, 255));
        strokes->appendStroke(frame, std::make_unique<Model::BitmapStroke>(coverage, block));
    }
    scene.addLayer(strokes, 0);
    Model::BacklightSettings settings;
    settings.resetSettingA();
    settings.enabled = true;
    scene.setBacklightSettings(settings);
}

// What the view shows: the current frame alone, or with the light table
// under it as the canvas draws it (whole).
QImage drawCurrentFrame(Model::FrameDisplay& display, int level, bool whole = false)
{
    QImage image(FrameSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(1.0 / level, 1.0 / level);
    if (whole)
        display.draw(&painter, QRect(QPoint(), FrameSize));
    else
        display.drawOnlyCurrentFrame(&painter, QRect(QPoint(), FrameSize));
    painter.end();
    return image;
}

// The light table alone, as the canvas draws it under a frame moved off
// the pegs.
QImage drawLightTable(Model::FrameDisplay& display)
{
    QImage image(FrameSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    display.drawOnlyBackLight(&painter, QRect(QPoint(), FrameSize));
    painter.end();
    return image;
}

// The frame (or with lightTableAlone its light table) as a display drawing
// it at once, from a cache of its own with room for everything, shows it.
QImage freshFrame(Model::Scene const& scene, bool lightTableAlone = false)
{
    Model::LayerPictureCache cache(qint64(64) << 20, 1);
    Model::FrameDisplay fresh(scene, false, cache);
    return lightTableAlone ? drawLightTable(fresh) : drawCurrentFrame(fresh, 1, true);
}

void step(Model::Scene& scene, int frame)
{
    scene.setActiveFrameAndLayer(frame, scene.activeLayerIdx(), Model::Scene::KeepWithinDrawnFrames);
}

// The canvas's display of the scene, in a cache of its own with one worker
// (or so many) and room for so many frames of the view's level, its step
// clock the test's: the first frame shown at the level and the workers
// done, with what made asks of them besides, then held at a gate.
struct HeldCanvas
{
    HeldCanvas(Model::Scene& scene, int frames, int level,
               std::function<void(Model::LayerPictureCache&)> const& made = {}, int workers = 1)
        : cache(frames * qint64(FrameSize.width()) * FrameSize.height() * 4 * (Layers + 1), workers)
        , canvas(scene, true, cache)
    {
        canvas.setStepClock([this] { return now; });
        drawCurrentFrame(canvas, level, true);
        if (made)
            made(cache);
        cache.waitForPrefetch();
        cache.setMakeHookForTesting([this] { gate.pass(); });
    }
    ~HeldCanvas()
    {
        gate.open();
        cache.waitForPrefetch();
        cache.setMakeHookForTesting({});
    }

    Model::LayerPictureCache cache;
    Model::FrameDisplay canvas;
    WorkerGate gate;
    qint64 now = 0;
};

// Ticks a period apart until the populator puts the frame due on screen
// (two seconds at most): how long the frame on screen stayed, or -1.
qint64 holdFrom(Model::PicturePopulator& populator, qint64& now, int& due, int onScreen)
{
    Model::PlaybackPlan const& plan = populator.plan();
    qint64 const period = qint64(1000.0 / plan.frameRate());
    qint64 const from = now;
    while (now - from <= 2000) {
        now += period;
        due = plan.frameAfter(due, 1);
        if (populator.frameToShow(due, 1, onScreen) == due)
            return now - from;
    }
    return -1;
}

} // namespace

class TestPicturePopulator : public QObject
{
    Q_OBJECT

private slots:
    void asksForTheFramesThePlanShowsNext_data();
    void asksForTheFramesThePlanShowsNext();
    void theReadAheadOfARunOfStepsKeepsTheGuiThreadsStanding_data();
    void theReadAheadOfARunOfStepsKeepsTheGuiThreadsStanding();
    void twoViewsAtTwoLevelsKeepTheirOwnAsks();
    void aStepKeepsTheFrameOnScreenWhileTheWorkersMakeTheNext();
    void aStepGoesBeforeTheReadAhead();
    void aStepStartsWhileTheReadAheadAtRestIsUnderWay();
    void aStepInASmallCacheShowsTheFrameCoarserFirst_data();
    void aStepInASmallCacheShowsTheFrameCoarserFirst();
    void aCoarseStepWhoseFrameIsNotKeptIsNotMadeHere_data();
    void aCoarseStepWhoseFrameIsNotKeptIsNotMadeHere();
    void aZoomInASmallCacheKeepsThePicturesOfTheLevelItWasAt_data();
    void aZoomInASmallCacheKeepsThePicturesOfTheLevelItWasAt();
    void theLightTableTurnedOnInASmallCacheIsTheWorkers_data();
    void theLightTableTurnedOnInASmallCacheIsTheWorkers();
    void aZoomInASmallCacheKeepsTheLightTableOfTheLevelItWasAt();
    void aLargerBudgetHasTheFramesAroundMadeAgain();
    void atRestOnlyTheNextStepsFramesAreMadeAgain();
    void aPlayFinishesTheFramesTheWorkersBegan();
    void aHoldEndsInTimeForTheFrameMadeAtOnce_data();
    void aHoldEndsInTimeForTheFrameMadeAtOnce();
    void theFirstHoldCountsWhatTheWorkersPicturesCost();
    void aPlayShowsAFrameMadeALittleLate_data();
    void aPlayShowsAFrameMadeALittleLate();
    void aPlayAsksForItsFramesAsItStarts();
    void aPlayInASmallCacheShowsItsFramesCoarser_data();
    void aPlayInASmallCacheShowsItsFramesCoarser();
    void aPlayKeepsTheFrameOnScreenUntilItsFirstIsMade_data();
    void aPlayKeepsTheFrameOnScreenUntilItsFirstIsMade();
};

void TestPicturePopulator::asksForTheFramesThePlanShowsNext_data()
{
    QTest::addColumn<Model::PlaybackPlan>("plan");
    QTest::addColumn<int>("shown");
    // How many frames as large as the one shown half of the cache holds.
    QTest::addColumn<int>("room");
    QTest::addColumn<QList<int>>("asked");

    double const rate = 24.0;
    QTest::newRow("a loop, round its range")
        << Model::PlaybackPlan(3, 9, false, true, rate) << 7 << 100 << QList<int>{8, 9, 3, 4, 5, 6};
    QTest::newRow("a loop backwards, round its range")
        << Model::PlaybackPlan(3, 9, true, true, rate) << 4 << 100 << QList<int>{3, 9, 8, 7, 6, 5};
    QTest::newRow("a run that ends, up to its end")
        << Model::PlaybackPlan(1, Frames, false, false, rate) << 9 << 100
        << QList<int>{10, 11, 12};
    QTest::newRow("a loop, no more than half the cache holds")
        << Model::PlaybackPlan(1, Frames, false, true, rate) << 11 << 3 << QList<int>{12, 1, 2};
    QTest::newRow("at rest, the neighbours")
        << Model::PlaybackPlan() << 5 << 100 << QList<int>{6, 7, 4};
}

void TestPicturePopulator::asksForTheFramesThePlanShowsNext()
{
    QFETCH(Model::PlaybackPlan, plan);
    QFETCH(int, shown);
    QFETCH(int, room);
    QFETCH(QList<int>, asked);

    Model::Scene scene;
    addLayers(scene);
    constexpr qint64 FrameBytes = 4096;
    Model::LayerPictureCache cache(2 * room * FrameBytes, 1);
    WorkerGate gate;
    cache.setMakeHookForTesting([&gate] { gate.pass(); });
    {
        Model::PicturePopulator populator(scene, cache);
        populator.setPlan(plan);
        populator.shown(shown, 1, FrameBytes);

        // A play asks for each frame's layer pictures alone, since the canvas
        // blends them as it shows the frame; a step has them blended ahead.
        int const perFrame = plan.isNull() ? Layers + 1 : Layers;
        QCOMPARE(cache.pending(), int(asked.size()) * perFrame);

        gate.open();
        cache.waitForPrefetch();
        QList<int> made;
        for (int frame = 1; frame <= Frames; ++frame) {
            if (populator.picturesReady(frame, 1))
                made.append(frame);
        }
        QList<int> sorted = asked;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(made, sorted);
    }
    cache.setMakeHookForTesting({});
}

void TestPicturePopulator::theReadAheadOfARunOfStepsKeepsTheGuiThreadsStanding_data()
{
    // The frames stepped to from frame 1, then whether the program rests.
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<bool>("rests");
    QTest::addColumn<bool>("background");
    QTest::newRow("a run a frame apart") << QList<int>{2, 3, 4} << false << false;
    QTest::newRow("held steps thinned out") << QList<int>{2, 5, 8} << false << false;
    QTest::newRow("a run, then at rest") << QList<int>{2, 3, 4} << true << true;
    QTest::newRow("there and back") << QList<int>{5, 3} << false << true;
    QTest::newRow("a jump across the scene") << QList<int>{11} << false << true;
    QTest::newRow("the frame first shown") << QList<int>{} << false << true;
}

// The pictures asked for ahead of the last step are made at the GUI
// thread's standing, or in the background where the user is not moving.
void TestPicturePopulator::theReadAheadOfARunOfStepsKeepsTheGuiThreadsStanding()
{
    QFETCH(QList<int>, steps);
    QFETCH(bool, rests);
    QFETCH(bool, background);
    if (!Model::ThreadPriority::mayReturn())
        QSKIP("a worker here may not come back from the background, and one stays at its own standing");

    Model::Scene scene;
    addLayers(scene);
    constexpr qint64 FrameBytes = 4096;
    Model::LayerPictureCache cache(200 * FrameBytes, 1);
    WorkerGate gate;
    std::atomic<int> entered{0};
    std::atomic<bool> recording{false};
    std::mutex mutex;
    QList<bool> lowered;
    cache.setMakeHookForTesting([&] {
        ++entered;
        gate.pass();
        if (recording) {
            std::lock_guard<std::mutex> const lock(mutex);
            lowered.append(Model::ThreadPriority::isBackground());
        }
    });
    {
        Model::PicturePopulator populator(scene, cache);
        populator.shown(1, 1, FrameBytes);
        QTRY_COMPARE_WITH_TIMEOUT(gate.waiting(), 1, 30000);
        for (int const frame : steps)
            populator.steppedTo(frame, 1);
        if (rests)
            populator.rest();
        // The picture the worker began before the steps, then one of the
        // last ask's.
        gate.letThrough(1);
        QTRY_COMPARE_WITH_TIMEOUT(entered.load(), 2, 30000);
        recording = true;
        gate.open();
        cache.waitForPrefetch();
    }
    cache.setMakeHookForTesting({});
    QVERIFY(!lowered.isEmpty());
    QCOMPARE(lowered, QList<bool>(lowered.size(), background));
}

// Two views of one scene during a play, each at its own level: what one
// asks the workers for never takes the place of what the other asked for,
// and the one that is not the canvas never makes pictures on the GUI
// thread, keeping its frame until they are made.
void TestPicturePopulator::twoViewsAtTwoLevelsKeepTheirOwnAsks()
{
    Model::Scene scene;
    addLayers(scene);
    Model::LayerPictureCache cache(qint64(64) << 20, 1);
    WorkerGate gate;
    {
        Model::FrameDisplay canvas(scene, true, cache);
        Model::FrameDisplay other(scene, false, cache);
        // The active frame is on both before the play.
        drawCurrentFrame(canvas, 1);
        drawCurrentFrame(other, 2);
        cache.waitForPrefetch();
        cache.setMakeHookForTesting([&gate] { gate.pass(); });
        gate.madeOnGuiThread = 0;

        Model::PlaybackPlan const plan(1, Frames, false, true, 24.0);
        canvas.setPlan(plan);
        other.setPlan(plan);
        scene.setScrubFrame(5);
        drawCurrentFrame(canvas, 1);
        int const canvasAsked = cache.pending();
        QVERIFY(canvasAsked >= Layers);
        // The other view waits for its own pictures of the frame due and
        // keeps the frame it has meanwhile.
        drawCurrentFrame(other, 2);
        QCOMPARE(cache.pending(), canvasAsked + Layers);
        QCOMPARE(other.visibleFrame(), 1);
        // Asked again, each replaces only what it asked before.
        drawCurrentFrame(canvas, 1);
        drawCurrentFrame(other, 2);
        QCOMPARE(gate.madeOnGuiThread.load(), 0);

        QSignalSpy made(&other, &Model::FrameDisplay::frameMade);
        gate.open();
        cache.waitForPrefetch();
        QTRY_VERIFY_WITH_TIMEOUT(!made.isEmpty(), 30000);
        drawCurrentFrame(other, 2);
        QCOMPARE(other.visibleFrame(), 5);
        QVERIFY(canvas.populator()->picturesReady(plan.frameAfter(5, 3), 1));
        QCOMPARE(gate.madeOnGuiThread.load(), 0);
    }
    cache.setMakeHookForTesting({});
}

// Steps to frames the workers have yet to make: the canvas keeps the frame it
// shows, and the GUI thread makes nothing, until they made the frame stepped
// to last, however long past a hold they keep it waiting.
void TestPicturePopulator::aStepKeepsTheFrameOnScreenWhileTheWorkersMakeTheNext()
{
    Model::Scene scene;
    addLayers(scene);
    Model::LayerPictureCache cache(qint64(64) << 20, 1);
    {
        Model::FrameDisplay canvas(scene, true, cache);
        qint64 now = 0;
        canvas.setStepClock([&now] { return now; });
        drawCurrentFrame(canvas, 1);
        cache.waitForPrefetch();
        auto const step = [&scene](int frame) {
            scene.setActiveFrameAndLayer(frame, scene.activeLayerIdx(),
                                         Model::Scene::KeepWithinDrawnFrames);
        };

        WorkerGate gate;
        cache.setMakeHookForTesting([&gate] { gate.pass(); });
        for (int const frame : {9, 10}) {
            step(frame);
            drawCurrentFrame(canvas, 1);
            QCOMPARE(canvas.visibleFrame(), 1);
        }
        QVERIFY(cache.pending() > 0);
        QCOMPARE(gate.madeOnGuiThread.load(), 0);
        // The canvas is told to look again.
        QSignalSpy made(&canvas, &Model::FrameDisplay::frameMade);
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(!made.isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT((drawCurrentFrame(canvas, 1), canvas.visibleFrame() == 10), 30000);
        QCOMPARE(gate.madeOnGuiThread.load(), 0);
        cache.waitForPrefetch();

        WorkerGate held;
        cache.setMakeHookForTesting([&held] { held.pass(); });
        step(5);
        drawCurrentFrame(canvas, 1);
        QCOMPARE(canvas.visibleFrame(), 10);
        now += Model::StepHold::longestHoldMs;
        drawCurrentFrame(canvas, 1);
        QCOMPARE(canvas.visibleFrame(), 10);
        held.open();
        QTRY_VERIFY_WITH_TIMEOUT((cache.waitForPrefetch(), TestSupport::deliverPostedEvents(),
                                  drawCurrentFrame(canvas, 1), canvas.visibleFrame() == 5),
                                 30000);
        QCOMPARE(held.madeOnGuiThread.load(), 0);
    }
    cache.setMakeHookForTesting({});
}

// The worker is at the read-ahead, a picture under way and many waiting,
// when a step comes: the frame stepped to is made next, once the picture
// under way is, before any other of the read-ahead.
void TestPicturePopulator::aStepGoesBeforeTheReadAhead()
{
    Model::Scene scene;
    addLayers(scene);
    HeldCanvas held(scene, Frames, 1);
    Model::FrameDisplay& canvas = held.canvas;
    canvas.populator()->steppedTo(5, 1);
    QTRY_COMPARE_WITH_TIMEOUT(held.gate.waiting(), 1, 30000);
    QVERIFY(held.cache.pending() > 1 + Layers);
    step(scene, 10);
    drawCurrentFrame(canvas, 1);
    QVERIFY(canvas.visibleFrame() != 10);
    held.gate.letThrough(1 + Layers);
    QTRY_VERIFY_WITH_TIMEOUT((drawCurrentFrame(canvas, 1), canvas.visibleFrame() == 10), 30000);
    QCOMPARE(held.gate.madeOnGuiThread.load(), 0);
}

// Two workers, the read-ahead around a frame the user is not moving from
// (a jump across the scene) under way on one of them and never ending (in
// the background on a crowded machine a picture takes seconds): a step is
// made on the other meanwhile, by the workers.
void TestPicturePopulator::aStepStartsWhileTheReadAheadAtRestIsUnderWay()
{
    Model::Scene scene;
    addLayers(scene);
    HeldCanvas held(scene, Frames, 1, {}, 2);
    Model::FrameDisplay& canvas = held.canvas;
    // What the workers began before the step is held; what they begin
    // after it is made.
    std::atomic<bool> stepped{false};
    held.cache.setMakeHookForTesting([&held, &stepped] {
        if (!stepped || QThread::currentThread() == QCoreApplication::instance()->thread())
            held.gate.pass();
    });
    canvas.populator()->steppedTo(Frames, 1);
    QTRY_COMPARE_WITH_TIMEOUT(held.gate.waiting(), 1, 30000);
    stepped = true;
    step(scene, 5);
    QTRY_VERIFY_WITH_TIMEOUT((drawCurrentFrame(canvas, 1), canvas.visibleFrame() == 5), 30000);
    QCOMPARE(held.gate.waiting(), 1);
    QCOMPARE(held.gate.madeOnGuiThread.load(), 0);
}

// In a cache too small to keep a few frames ahead, a step the workers did
// not make by the end of the hold shows the frame coarser once they made
// that, and the view's own once they made it; in a cache large enough, the
// view's own once they made it; past the hold the view keeps its frame
// while they are at work: the GUI thread makes nothing. With the light
// table on, its drawings thin out with the frame. What stays on screen is
// the frame as a display that makes it at once shows it.
void TestPicturePopulator::aStepInASmallCacheShowsTheFrameCoarserFirst_data()
{
    // What the cache holds, in frames of the view's level (their layer
    // pictures and the frame blended from them).
    QTest::addColumn<int>("frames");
    // The hold ends before the workers make anything.
    QTest::addColumn<bool>("holdEnds");
    QTest::addColumn<bool>("lightTable");
    QTest::addColumn<bool>("coarser");
    for (bool const lightTable : {false, true}) {
        QByteArray const with = lightTable ? ", light table" : "";
        QTest::newRow("room for many frames" + with) << 100 << true << lightTable << false;
        QTest::newRow("room for two frames, the hold ended" + with) << 2 << true << lightTable << true;
        QTest::newRow("room for two frames, made within the hold" + with)
            << 2 << false << lightTable << true;
    }
}

void TestPicturePopulator::aStepInASmallCacheShowsTheFrameCoarserFirst()
{
    QFETCH(int, frames);
    QFETCH(bool, holdEnds);
    QFETCH(bool, lightTable);
    QFETCH(bool, coarser);

    Model::Scene scene;
    addLayers(scene);
    if (lightTable)
        addLightTable(scene);
    // A step's pictures, at whatever level: the frame's layers and the
    // light table's.
    int const pictures = Layers + (lightTable ? LightTablePictures : 0);
    {
        HeldCanvas held(scene, frames, 1);
        Model::LayerPictureCache& cache = held.cache;
        Model::FrameDisplay& canvas = held.canvas;
        WorkerGate& gate = held.gate;
        qint64& now = held.now;
        step(scene, 7);
        drawCurrentFrame(canvas, 1, true);
        QCOMPARE(canvas.visibleFrame(), 1);
        if (holdEnds) {
            now += Model::StepHold::longestHoldMs;
            drawCurrentFrame(canvas, 1, true);
        }
        // Held by the gate, the workers are still at it.
        QCOMPARE(canvas.visibleFrame(), 1);
        if (coarser) {
            // The coarse frame's pictures, asked for before the view's.
            gate.letThrough(pictures);
            QTRY_VERIFY_WITH_TIMEOUT((drawCurrentFrame(canvas, 1, true), canvas.showsCoarser()),
                                     30000);
            QCOMPARE(canvas.visibleFrame(), 7);
            QVERIFY(!Model::FrameRecipe(scene).scrubPicturesKept(cache, 7, 1));
        }
        QCOMPARE(gate.madeOnGuiThread.load(), 0);
        QSignalSpy made(&canvas, &Model::FrameDisplay::frameMade);
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(!made.isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT((drawCurrentFrame(canvas, 1, true), !canvas.showsCoarser()
                                  && canvas.visibleFrame() == 7),
                                 30000);
        QCOMPARE(gate.madeOnGuiThread.load(), 0);
        gate.open();
        cache.waitForPrefetch();
        cache.setMakeHookForTesting({});
        QCOMPARE(drawCurrentFrame(canvas, 1, true), freshFrame(scene));
    }
}

// A step shown coarser whose frame the cache does not keep once the
// workers are done, as it was pushed out since or is too large to keep:
// the workers are asked again, and the GUI thread does not make the frame
// at the view's level while they may still bring it, nor the coarse frame
// pushed out before it was shown. One too large for the cache to keep at
// all is made here in the end, as before: what stays on screen is the
// frame itself.
void TestPicturePopulator::aCoarseStepWhoseFrameIsNotKeptIsNotMadeHere_data()
{
    // What the cache holds, in thousandths of a frame of the view's level.
    QTest::addColumn<int>("room");
    // How many times the frame was pushed out once the workers made it.
    QTest::addColumn<int>("pushes");
    // Both frames pushed out once the hold was over, before the coarse one
    // went on screen.
    QTest::addColumn<bool>("coarsePushedOut");
    QTest::addColumn<bool>("madeHere");
    QTest::newRow("too large to keep") << 300 << 0 << false << true;
    QTest::newRow("pushed out after it was made") << 2000 << 1 << false << false;
    QTest::newRow("pushed out three times") << 2000 << 3 << false << false;
    QTest::newRow("pushed out before the coarse frame was shown") << 2000 << 0 << true << false;
}

void TestPicturePopulator::aCoarseStepWhoseFrameIsNotKeptIsNotMadeHere()
{
    QFETCH(int, room);
    QFETCH(int, pushes);
    QFETCH(bool, coarsePushedOut);
    QFETCH(bool, madeHere);

    Model::Scene scene;
    addLayers(scene);
    qint64 const frameBytes = qint64(FrameSize.width()) * FrameSize.height() * 4 * (Layers + 1);
    Model::LayerPictureCache cache(frameBytes * room / 1000, 1);
    {
        Model::FrameDisplay canvas(scene, true, cache);
        qint64 now = 0;
        canvas.setStepClock([&now] { return now; });
        drawCurrentFrame(canvas, 1);
        cache.waitForPrefetch();

        WorkerGate gate;
        cache.setMakeHookForTesting([&gate] { gate.pass(); });
        step(scene, 7);
        drawCurrentFrame(canvas, 1);
        now += Model::StepHold::longestHoldMs;
        drawCurrentFrame(canvas, 1);
        int madeBefore = 0;
        if (!coarsePushedOut) {
            // The coarse frame's pictures, asked for before the view's.
            gate.letThrough(Layers);
            QTRY_VERIFY_WITH_TIMEOUT((drawCurrentFrame(canvas, 1), canvas.showsCoarser()), 30000);
            madeBefore = gate.madeOnGuiThread.load();
        }
        gate.open();
        cache.waitForPrefetch();
        if (pushes > 0 || coarsePushedOut)
            cache.clear();
        // Asked for again, made, and pushed out again.
        for (int push = 1; push < pushes; ++push) {
            drawCurrentFrame(canvas, 1);
            cache.waitForPrefetch();
            cache.clear();
        }
        // Drawn as each picture made asks, until the frame is on screen and
        // the workers are left with nothing (a draw before the news of a
        // picture made asks nothing yet).
        QTRY_VERIFY_WITH_TIMEOUT(
            (cache.waitForPrefetch(), TestSupport::deliverPostedEvents(), drawCurrentFrame(canvas, 1),
             !canvas.showsCoarser() && cache.pending() == 0),
            30000);
        QCOMPARE(canvas.visibleFrame(), 7);
        QCOMPARE(gate.madeOnGuiThread.load() > madeBefore, madeHere);
        cache.setMakeHookForTesting({});
        QCOMPARE(drawCurrentFrame(canvas, 1, true), freshFrame(scene));
    }
}

// A zoom that changes the view's level keeps the pictures of the level it
// was at on screen, scaled, while the workers make the frame at the new one,
// where memory is short and with room alike, and a step taken with it steps
// from them: the GUI thread makes none of the frame's pictures. At rest the
// view shows what a fresh one does.
void TestPicturePopulator::aZoomInASmallCacheKeepsThePicturesOfTheLevelItWasAt_data()
{
    // What the cache holds, in frames of the view's level.
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("lightTable");
    QTest::addColumn<bool>("stepped");
    QTest::newRow("room for many frames") << 100 << false << false;
    QTest::newRow("room for two frames") << 2 << false << false;
    QTest::newRow("room for two frames, light table") << 2 << true << false;
    QTest::newRow("room for two frames, a step with it") << 2 << false << true;
}

void TestPicturePopulator::aZoomInASmallCacheKeepsThePicturesOfTheLevelItWasAt()
{
    QFETCH(int, frames);
    QFETCH(bool, lightTable);
    QFETCH(bool, stepped);

    Model::Scene scene;
    addLayers(scene);
    if (lightTable)
        addLightTable(scene);
    {
        HeldCanvas held(scene, frames, 2);
        Model::LayerPictureCache& cache = held.cache;
        Model::FrameDisplay& canvas = held.canvas;
        WorkerGate& gate = held.gate;
        int const shown = stepped ? 7 : 1;
        if (stepped)
            step(scene, shown);
        QImage const zoomed = drawCurrentFrame(canvas, 1, true);
        QCOMPARE(gate.madeOnGuiThread.load(), 0);
        QCOMPARE(canvas.visibleFrame(), 1);
        QCOMPARE(canvas.showsCoarser(), !stepped);
        QVERIFY(zoomed.pixel(FrameSize.width() - 1, FrameSize.height() - 1) != 0);

        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(
            (cache.waitForPrefetch(), TestSupport::deliverPostedEvents(), drawCurrentFrame(canvas, 1, true),
             !canvas.showsCoarser() && canvas.visibleFrame() == shown && cache.pending() == 0),
            30000);
        QCOMPARE(gate.madeOnGuiThread.load(), 0);
        cache.setMakeHookForTesting({});
        QCOMPARE(drawCurrentFrame(canvas, 1, true), freshFrame(scene));
    }
}

// The light table turned on where the cache cannot keep a few frames: its
// drawings are the workers' to make, and the view shows the frame without
// them meanwhile rather than make them, nor the frame's own pictures again;
// pictures of it the cache let go before the view took them are asked for
// again. So does the light table drawn alone, under a frame moved off the
// pegs, and the light table of a cache with room; in one too small to keep
// them all, each is held as a worker made it. What stays on screen is
// the frame with its light table as a display that makes it at once shows
// it.
void TestPicturePopulator::theLightTableTurnedOnInASmallCacheIsTheWorkers_data()
{
    // What the cache holds, in thousandths of a frame of the view's level
    // (its layer pictures and the frame blended from them).
    QTest::addColumn<int>("room");
    QTest::addColumn<bool>("pushedOut");
    QTest::addColumn<bool>("alone");
    QTest::addColumn<bool>("madeAtOnce");
    QTest::addColumn<bool>("madeHere");
    QTest::newRow("room for many frames") << 100000 << false << false << false << false;
    QTest::newRow("room for two frames") << 2000 << false << false << false << false;
    QTest::newRow("room for two frames, pushed out after it was made")
        << 2000 << true << false << false << false;
    QTest::newRow("room for two frames, the light table alone")
        << 2000 << false << true << false << false;
    QTest::newRow("room for a third of a frame") << 300 << false << false << false << false;
}

void TestPicturePopulator::theLightTableTurnedOnInASmallCacheIsTheWorkers()
{
    QFETCH(int, room);
    QFETCH(bool, pushedOut);
    QFETCH(bool, alone);
    QFETCH(bool, madeAtOnce);
    QFETCH(bool, madeHere);

    Model::Scene scene;
    addLayers(scene);
    addLightTable(scene);
    Model::BacklightSettings lit = scene.backlightSettings();
    Model::BacklightSettings unlit = lit;
    unlit.enabled = false;
    scene.setBacklightSettings(unlit);
    step(scene, 7);
    qint64 const frameBytes = qint64(FrameSize.width()) * FrameSize.height() * 4 * (Layers + 1);
    Model::LayerPictureCache cache(frameBytes * room / 1000, 1);
    {
        Model::FrameDisplay canvas(scene, true, cache);
        auto const shown = [&canvas, alone] {
            return alone ? drawLightTable(canvas) : drawCurrentFrame(canvas, 1, true);
        };
        drawCurrentFrame(canvas, 1, true);
        QImage const unlitFrame = shown();
        cache.waitForPrefetch();

        WorkerGate gate;
        cache.setMakeHookForTesting([&gate] { gate.pass(); });
        scene.setBacklightSettings(lit);
        QImage const first = shown();
        if (madeAtOnce) {
            QCOMPARE(gate.madeOnGuiThread.load(), LightTablePictures - 1);
        } else {
            QCOMPARE(gate.madeOnGuiThread.load(), 0);
            QCOMPARE(first, unlitFrame);
        }
        gate.open();
        if (pushedOut) {
            cache.waitForPrefetch();
            cache.clear();
        }
        // Drawn as each picture made asks, until the workers are left with
        // nothing and the light table is on screen.
        QImage const fresh = freshFrame(scene, alone);
        QVERIFY(fresh != unlitFrame);
        QTRY_VERIFY_WITH_TIMEOUT((cache.waitForPrefetch(), TestSupport::deliverPostedEvents(),
                                  shown() == fresh && cache.pending() == 0),
                                 30000);
        QCOMPARE(gate.madeOnGuiThread.load() > 0, madeHere);
        cache.setMakeHookForTesting({});
    }
}

// A zoom where memory is short, to a level whose frame the cache keeps and
// whose light table it does not: the light table of the level the view was
// at stays on screen, scaled, while the workers make the new level's,
// rather than none, which blinked it off for a moment; the GUI thread makes
// none of its pictures. At rest the view shows what a fresh one does.
void TestPicturePopulator::aZoomInASmallCacheKeepsTheLightTableOfTheLevelItWasAt()
{
    Model::Scene scene;
    addLayers(scene);
    addLightTable(scene);
    // Layers the light table shows through.
    for (int index = 0; index < scene.numLayers(); ++index) {
        if (auto const layer = std::dynamic_pointer_cast<Model::ReferenceLayer>(scene.layer(index)))
            layer->setOpacity(0.5);
    }
    Model::BacklightSettings const lit = scene.backlightSettings();
    Model::BacklightSettings unlit = lit;
    unlit.enabled = false;
    scene.setBacklightSettings(unlit);
    QImage const frameAlone = freshFrame(scene);
    scene.setBacklightSettings(lit);
    auto const* current =
        qobject_cast<Model::VisualLayer const*>(scene.layer(scene.activeLayerIdx()).get());
    std::optional<Model::LayerPictureCache::Request> const atNewLevel =
        Model::FrameRecipe::frameRequest(Model::FrameRecipe(scene).shownLayerParts(1, current), 1, 1);
    QVERIFY(atNewLevel);
    {
        HeldCanvas held(scene, 2, 2, [&atNewLevel](Model::LayerPictureCache& cache) {
            cache.ask(cache.addClient(), Model::LayerPictureCache::NeededNow,
                      Model::FrameRecipe::withLayers(*atNewLevel));
        });
        Model::LayerPictureCache& cache = held.cache;
        Model::FrameDisplay& canvas = held.canvas;
        WorkerGate& gate = held.gate;
        QVERIFY(!cache.find(*atNewLevel).isNull());
        // The light table on screen, at half the size, shown at the frame's.
        QImage lightTable(FrameSize, QImage::Format_ARGB32_Premultiplied);
        lightTable.fill(Qt::transparent);
        {
            QPainter painter(&lightTable);
            painter.scale(0.5, 0.5);
            canvas.drawOnlyBackLight(&painter, QRect(QPoint(), FrameSize));
        }
        lightTable = lightTable.copy(0, 0, FrameSize.width() / 2, FrameSize.height() / 2)
                         .scaled(FrameSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QImage expected = lightTable;
        {
            QPainter painter(&expected);
            painter.drawImage(0, 0, frameAlone);
        }
        QVERIFY(expected != frameAlone);

        QImage const zoomed = drawCurrentFrame(canvas, 1, true);
        QCOMPARE(zoomed, expected);
        QCOMPARE(gate.madeOnGuiThread.load(), 0);
        QVERIFY(cache.pending() > 0);

        gate.open();
        QImage const fresh = freshFrame(scene);
        QTRY_VERIFY_WITH_TIMEOUT((cache.waitForPrefetch(), TestSupport::deliverPostedEvents(),
                                  drawCurrentFrame(canvas, 1, true) == fresh && cache.pending() == 0),
                                 30000);
        QCOMPARE(gate.madeOnGuiThread.load(), 0);
        cache.setMakeHookForTesting({});
    }
}

// A budget that shrank let the pictures go; once it grows again, the frames
// around the one on screen are made again without a step.
void TestPicturePopulator::aLargerBudgetHasTheFramesAroundMadeAgain()
{
    Model::Scene scene;
    addLayers(scene);
    qint64 const budget = qint64(64) << 20;
    Model::LayerPictureCache cache(budget, 1);
    Model::PicturePopulator populator(scene, cache);
    populator.shown(5, 1, 4096);
    cache.waitForPrefetch();
    QVERIFY(populator.picturesReady(6, 1));
    cache.setBudget(0);
    QVERIFY(!populator.picturesReady(6, 1));
    cache.setBudget(budget);
    QTRY_VERIFY_WITH_TIMEOUT((cache.waitForPrefetch(), populator.picturesReady(6, 1)
                                                           && populator.picturesReady(4, 1)),
                             30000);
}

// A run of steps has many frames made around the one on screen. The
// program's rest lets them go and, though the cache has room again at once,
// only the few a step reaches first are made again; the next step asks for
// the full read-ahead.
void TestPicturePopulator::atRestOnlyTheNextStepsFramesAreMadeAgain()
{
    constexpr int frames = 40;
    constexpr qint64 bytes = 4096;
    Model::Scene scene;
    addLayers(scene, frames);
    qint64 const whole = qint64(64) << 20;
    Model::LayerPictureCache cache(whole, 1);
    Model::MemoryBudget budget(whole);
    int const member = budget.enrol(
        1000, [&cache](qint64 share) { cache.setBudget(share); }, [&cache] { return cache.bytes(); });
    auto const leave = qScopeGuard([&] { budget.leave(member); });
    Model::PicturePopulator populator(scene, cache, &budget);
    auto const stepTo = [&](int frame) {
        populator.steppedTo(frame, 1);
        populator.shown(frame, 1, bytes);
    };
    auto const made = [&](int from, int to) {
        QList<int> ready;
        for (int frame = from; frame <= to; ++frame)
            if (populator.picturesReady(frame, 1))
                ready.append(frame);
        return ready;
    };
    populator.shown(1, 1, bytes);
    for (int frame = 2; frame <= 10; ++frame)
        stepTo(frame);
    cache.waitForPrefetch();
    QCOMPARE(made(11, 11 + Model::PicturePopulator::stepAhead - 1).size(),
             Model::PicturePopulator::stepAhead);

    budget.rest(0);
    // The rest is heard, then the room the cache has again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    cache.waitForPrefetch();
    QVERIFY(populator.isResting());
    QCOMPARE(made(1, frames), (QList<int>{9, 11, 12}));
    // Room the cache has later changes nothing.
    cache.setBudget(0);
    cache.setBudget(whole);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    cache.waitForPrefetch();
    QCOMPARE(made(1, frames), (QList<int>{9, 11, 12}));

    stepTo(11);
    cache.waitForPrefetch();
    QVERIFY(!populator.isResting());
    QCOMPARE(made(12, 12 + Model::PicturePopulator::stepAhead - 1).size(),
             Model::PicturePopulator::stepAhead);
}

// A play behind its workers asks for frames a lead ahead of the frame due;
// a frame between them whose pictures the workers began is finished first,
// or on a crowded machine they would begin many frames and finish none.
void TestPicturePopulator::aPlayFinishesTheFramesTheWorkersBegan()
{
    Model::Scene scene;
    addLayers(scene);
    Model::LayerPictureCache cache(qint64(64) << 20, 1);
    WorkerGate gate;
    cache.setMakeHookForTesting([&gate] { gate.pass(); });
    {
        // One of frame 6's three pictures is made.
        quint64 const other = cache.addClient();
        cache.ask(other, Model::LayerPictureCache::Ahead,
                  {Model::FrameRecipe(scene).scrubRequests(6, 1).first()});
        gate.letThrough(1);
        QTRY_COMPARE(cache.pending(), 0);
        cache.removeClient(other);

        Model::PicturePopulator populator(scene, cache);
        // Whatever fails, the worker is let go before the populator goes.
        auto const opened = qScopeGuard([&gate] { gate.open(); });
        populator.setClock([] { return qint64(0); });
        populator.setPlan(Model::PlaybackPlan(1, Frames, false, true, 24.0));
        // Frames 2 to 5 come due, their pictures never made: each time the
        // workers are asked for frames further ahead, up to frame 9 on.
        for (int due = 2; due <= 5; ++due)
            QCOMPARE(populator.frameToShow(due, 1, 1), -1);
        QVERIFY(!populator.picturesReady(6, 1));
        // The picture the worker took first, then frame 6's other two.
        gate.letThrough(3);
        QTRY_VERIFY(populator.picturesReady(6, 1));
        QVERIFY(!populator.picturesReady(7, 1));
    }
    gate.open();
    cache.waitForPrefetch();
    cache.setMakeHookForTesting({});
}

void TestPicturePopulator::aHoldEndsInTimeForTheFrameMadeAtOnce_data()
{
    QTest::addColumn<qint64>("makeMs");
    QTest::addColumn<qint64>("frameBytes");
    QTest::addColumn<qint64>("endsBy");

    // Cheap to make at once: the hold ends early enough for the frame made
    // to be on screen within half a second.
    QTest::newRow("made at once in a period") << qint64(40) << qint64(1) << qint64(500 - 40);
    // Dear: made at once, it would show late and keep the GUI thread from
    // what the workers bring; they are waited for, up to a second.
    QTest::newRow("made at once in ten periods") << qint64(400) << qint64(1) << qint64(1000);
    // Unless the cache cannot keep what they make.
    QTest::newRow("made at once in ten periods, larger than the cache keeps")
        << qint64(400) << (qint64(64) << 20) << qint64(500 - 400);
}

void TestPicturePopulator::aHoldEndsInTimeForTheFrameMadeAtOnce()
{
    QFETCH(qint64, makeMs);
    QFETCH(qint64, frameBytes);
    QFETCH(qint64, endsBy);

    Model::Scene scene;
    addLayers(scene);
    Model::LayerPictureCache cache(qint64(64) << 20, 1);
    WorkerGate gate;
    cache.setMakeHookForTesting([&gate] { gate.pass(); });
    {
        qint64 now = 0;
        Model::PicturePopulator populator(scene, cache);
        auto const opened = qScopeGuard([&gate] { gate.open(); });
        populator.setClock([&now] { return now; });
        constexpr qint64 Period = 40;
        populator.setPlan(Model::PlaybackPlan(1, Frames, false, true, 1000.0 / Period));
        // The workers never make a picture: once the first hold ends, the
        // frame due is made at once, and that takes its time.
        int due = 1;
        int shown = 1;
        for (; shown == 1 && now <= 2000; now += Period) {
            due = due % Frames + 1;
            if (populator.frameToShow(due, 1, 1) == due)
                shown = due;
        }
        QVERIFY(shown != 1);
        // Made at once as the canvas makes it, its pictures made here.
        Model::FrameRecipe const recipe(scene);
        for (auto const& request : Model::FrameRecipe::requestsOf(recipe.scrubLayerParts(shown), shown, 2))
            QVERIFY(!cache.take(request).isNull());
        now += makeMs;
        populator.shown(shown, 1, frameBytes);

        // The next hold, a tick a period.
        qint64 const heldFor = holdFrom(populator, now, due, shown);
        QVERIFY2(heldFor > endsBy - 2 * Period && heldFor <= endsBy,
                 qPrintable(QStringLiteral("the hold ended after %1 ms").arg(heldFor)));
    }
    gate.open();
    cache.waitForPrefetch();
    cache.setMakeHookForTesting({});
}

// A machine where a picture costs the workers many periods of processor
// time, and no frame was made at once yet: from the start of a play the
// workers are asked for frames as far ahead as they take to make one, and
// the first hold waits for them, as the holds after a dear frame made at
// once do, rather than have the GUI thread make one.
void TestPicturePopulator::theFirstHoldCountsWhatTheWorkersPicturesCost()
{
    constexpr qint64 Period = 20;
    constexpr int CostInPeriods = 5;
    constexpr int Long = 60;
    Model::Scene scene;
    addLayers(scene, Long);
    Model::LayerPictureCache cache(qint64(64) << 20, 1);
    cache.setMakeHookForTesting([] {
        qint64 const from = Model::ThreadTime::cpuNs();
        while (Model::ThreadTime::cpuNs() - from < CostInPeriods * Period * 1000000) {
        }
    });
    WorkerGate gate;
    {
        Model::PicturePopulator populator(scene, cache);
        // At rest on frame 1, its neighbours made.
        populator.shown(1, 1, 1);
        cache.waitForPrefetch();
        QVERIFY(cache.pictureCpuMs() >= CostInPeriods * Period);
        // What they made is let go; what it cost is known.
        cache.clear();

        // Then the workers make one picture, the first asked for.
        cache.setMakeHookForTesting([&gate] { gate.pass(); });
        auto const opened = qScopeGuard([&gate] { gate.open(); });
        qint64 now = Period;
        populator.setClock([&now] { return now; });
        // A GUI thread that runs whenever it is ready: the hold is the
        // picture's cost alone, not stretched by the machine the test runs
        // on (beside busy programs, a stretch of seven made a frame too
        // dear to make here at all, and the hold never ended).
        populator.setThreadShare([] { return Model::ThreadTime::Share(); });
        populator.setPlan(Model::PlaybackPlan(1, Long, false, true, 1000.0 / Period));
        int due = 2;
        QCOMPARE(populator.frameToShow(due, 1, 1), -1);
        gate.letThrough(1);
        Model::FrameRecipe const recipe(scene);
        int first = -1;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int frame = due; frame <= Long && first < 0; ++frame) {
                    for (auto const& request : Model::FrameRecipe::requestsOf(
                             recipe.scrubLayerParts(frame), frame, 1)) {
                        if (!cache.find(request).isNull())
                            first = frame;
                    }
                }
                return first > 0;
            }(),
            30000);
        QVERIFY2(first >= 1 + CostInPeriods,
                 qPrintable(QStringLiteral("frame %1 asked for first in a play from frame 1")
                                .arg(first)));

        qint64 const heldFor = holdFrom(populator, now, due, 1);
        QVERIFY2(heldFor > Model::PlayPace::longestStallMs - 2 * Period
                     && heldFor <= Model::PlayPace::longestStallMs,
                 qPrintable(QStringLiteral("the hold ended after %1 ms").arg(heldFor)));
    }
    gate.open();
    cache.waitForPrefetch();
    cache.setMakeHookForTesting({});
}

void TestPicturePopulator::aPlayShowsAFrameMadeALittleLate_data()
{
    QTest::addColumn<int>("made");
    // The frame at rest as the play began, then the play's frame on screen
    // (-1: none yet).
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("onScreen");
    QTest::addColumn<int>("due");
    QTest::addColumn<bool>("loops");
    QTest::addColumn<int>("shows");

    QTest::newRow("two frames before the one due") << 4 << 1 << 2 << 6 << true << 4;
    QTest::newRow("across the loop's end") << 12 << 1 << 11 << 2 << true << 12;
    QTest::newRow("before a play frame is on screen") << 4 << 3 << -1 << 6 << true << 4;
    // Frames due since the frame due before were never looked for while
    // they were due: made, the newest is shown.
    QTest::newRow("three frames before, all due since the play began") << 4 << 1 << 2 << 7 << true << 4;
    QTest::newRow("three frames before, the frame before due as the play began: too late")
        << 4 << 6 << 2 << 7 << true << -1;
    // The play never goes back.
    QTest::newRow("before the frame on screen") << 4 << 1 << 5 << 6 << true << -1;
    QTest::newRow("the frame on screen, then the one due") << 4 << 1 << 4 << 6 << true << -1;
    QTest::newRow("before the frame the play began from") << 4 << 5 << -1 << 6 << true << -1;
    QTest::newRow("the frame the play began from, then the one due")
        << 4 << 4 << -1 << 6 << true << -1;
    // A run that ends told of a frame due before the one on screen, made or
    // not, keeps its screen.
    QTest::newRow("due before the frame on screen") << 4 << 1 << 7 << 4 << false << -1;
    QTest::newRow("a run that ends, two frames before the one due")
        << 4 << 1 << 2 << 6 << false << 4;
}

// The workers' pictures of a frame came after it was due: while its next
// frames are not made, the play shows it rather than keep its screen.
void TestPicturePopulator::aPlayShowsAFrameMadeALittleLate()
{
    QFETCH(int, made);
    QFETCH(int, from);
    QFETCH(int, onScreen);
    QFETCH(int, due);
    QFETCH(bool, loops);
    QFETCH(int, shows);

    Model::Scene scene;
    addLayers(scene);
    constexpr qint64 Budget = qint64(64) << 20;
    Model::LayerPictureCache cache(Budget, 1);
    quint64 const other = cache.addClient();
    cache.ask(other, Model::LayerPictureCache::Ahead, Model::FrameRecipe(scene).scrubRequests(made, 1));
    cache.waitForPrefetch();
    cache.removeClient(other);
    // Nothing else is made meanwhile.
    WorkerGate gate;
    cache.setMakeHookForTesting([&gate] { gate.pass(); });
    {
        Model::PicturePopulator populator(scene, cache);
        auto const opened = qScopeGuard([&gate] { gate.open(); });
        populator.setClock([] { return qint64(0); });
        populator.shown(from, 1, 1);
        Model::PlaybackPlan const plan(1, Frames, false, loops, 24.0);
        populator.setPlan(plan);
        QVERIFY(populator.picturesReady(made, 1));
        QCOMPARE(populator.frameToShow(due, 1, onScreen), shows);
        if (shows >= 1) {
            // Then the workers are asked for the frames after the one due
            // (three, as many as half the cache keeps of frames so large):
            // the frame between would only ever be shown late.
            populator.shown(shows, 1, Budget / 6);
            gate.open();
            cache.waitForPrefetch();
            int const between = Model::PlaybackPlan(1, Frames, true, true, 24.0).frameAfter(due, 1);
            QVERIFY(!populator.picturesReady(between, 1));
            QVERIFY(populator.picturesReady(plan.frameAfter(due, 2), 1));
        }
    }
    cache.waitForPrefetch();
    cache.setMakeHookForTesting({});
}

// A play from the frame at rest asks the workers for the frames it shows
// next as it starts, beyond the neighbours asked for at rest, and not only
// once its first frame is due.
void TestPicturePopulator::aPlayAsksForItsFramesAsItStarts()
{
    Model::Scene scene;
    addLayers(scene);
    Model::LayerPictureCache cache(qint64(64) << 20, 1);
    WorkerGate gate;
    cache.setMakeHookForTesting([&gate] { gate.pass(); });
    {
        Model::PicturePopulator populator(scene, cache);
        auto const opened = qScopeGuard([&gate] { gate.open(); });
        populator.shown(5, 1, 1);
        populator.setPlan(Model::PlaybackPlan(1, Frames, false, true, 24.0));
        gate.open();
        cache.waitForPrefetch();
        for (int frame : {8, 10, 12, 2})
            QVERIFY2(populator.picturesReady(frame, 1), qPrintable(QString::number(frame)));
    }
    cache.setMakeHookForTesting({});
}

// A cache too small to keep a few of the view's frames ahead has a play
// show its frames coarser, and at that level the workers make a few frames
// ahead of the one due; a cache large enough leaves the view's level.
void TestPicturePopulator::aPlayInASmallCacheShowsItsFramesCoarser_data()
{
    // What the read-ahead may fill (half the cache), in bytes: frames of
    // the view's level, with or without the frame blended from their
    // layer pictures.
    QTest::addColumn<qint64>("room");
    QTest::addColumn<bool>("coarser");
    qint64 const pictures = qint64(FrameSize.width()) * FrameSize.height() * 4 * Layers;
    qint64 const blended = pictures + qint64(FrameSize.width()) * FrameSize.height() * 4;
    QTest::newRow("room for many frames") << 100 * blended << false;
    QTest::newRow("room for two frames") << 2 * blended << true;
    // The frame on screen at rest is kept blended beside its pictures; the
    // play keeps only pictures ahead, and six frames of them fit.
    QTest::newRow("room for seven frames' pictures, five with their blends") << 7 * pictures << false;
}

void TestPicturePopulator::aPlayInASmallCacheShowsItsFramesCoarser()
{
    QFETCH(qint64, room);
    QFETCH(bool, coarser);

    Model::Scene scene;
    addLayers(scene);
    Model::LayerPictureCache cache(2 * room, 1);
    {
        Model::FrameDisplay canvas(scene, true, cache);
        drawCurrentFrame(canvas, 1);
        cache.waitForPrefetch();
        canvas.setPlan(Model::PlaybackPlan(1, Frames, false, true, 24.0));
        scene.setScrubFrame(2);
        QTRY_VERIFY_WITH_TIMEOUT((drawCurrentFrame(canvas, 1), canvas.visibleFrame() == 2), 30000);
        int const level = canvas.populator()->playLevel(1);
        QCOMPARE(level > 1, coarser);
        cache.waitForPrefetch();
        int ahead = 0;
        for (int frame = 3; frame <= Frames; ++frame)
            ahead += canvas.populator()->picturesReady(frame, level) ? 1 : 0;
        QVERIFY2(ahead >= Model::PlayLevel::framesAhead,
                 qPrintable(QStringLiteral("%1 frames made ahead at level %2").arg(ahead).arg(level)));
        canvas.setPlan(Model::PlaybackPlan());
    }
}

// A play started while a step's frame is still the workers' to make, where
// memory is short: until the play's own first frame is made the view keeps
// the frame it has, and the GUI thread makes none of the active frame's
// pictures; once the play ends the workers make it, and the view shows what
// a fresh one does.
void TestPicturePopulator::aPlayKeepsTheFrameOnScreenUntilItsFirstIsMade_data()
{
    QTest::addColumn<bool>("scrubbed");
    QTest::newRow("before the play's first frame is due") << false;
    QTest::newRow("its first frame due") << true;
}

void TestPicturePopulator::aPlayKeepsTheFrameOnScreenUntilItsFirstIsMade()
{
    QFETCH(bool, scrubbed);

    Model::Scene scene;
    addLayers(scene);
    {
        HeldCanvas held(scene, 2, 1);
        step(scene, 7);
        drawCurrentFrame(held.canvas, 1, true);
        QCOMPARE(held.canvas.visibleFrame(), 1);
        // The play's clock stands still: it waits for its first frame.
        held.canvas.populator()->setClock([] { return qint64(0); });
        held.canvas.setPlan(Model::PlaybackPlan(1, Frames, false, true, 24.0));
        if (scrubbed)
            scene.setScrubFrame(7);
        held.now += 10 * Model::StepHold::longestHoldMs;
        drawCurrentFrame(held.canvas, 1, true);
        QCOMPARE(held.gate.madeOnGuiThread.load(), 0);
        QVERIFY(!held.canvas.populator()->picturesReady(7, 1));

        held.canvas.setPlan(Model::PlaybackPlan());
        scene.unsetScrubFrame();
        held.gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(
            (held.cache.waitForPrefetch(), TestSupport::deliverPostedEvents(),
             drawCurrentFrame(held.canvas, 1, true), !held.canvas.showsCoarser()
                 && held.canvas.visibleFrame() == 7 && held.cache.pending() == 0),
            30000);
        QCOMPARE(held.gate.madeOnGuiThread.load(), 0);
        held.cache.setMakeHookForTesting({});
        QCOMPARE(drawCurrentFrame(held.canvas, 1, true), freshFrame(scene));
    }
}

QUILLMERE_TEST_MAIN(TestPicturePopulator)
#include "tst_picturepopulator.moc"
