// What the read-ahead asks the workers for at rest and in steps, zooms and
// the light table, seen through a cache of its own whose worker waits at a
// gate (PopulatorFixture.h).
#include "TestSupport.h"
#include "PopulatorFixture.h"

using namespace PopulatorFixture;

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
    void theFirstFrameShownIsTheWorkers_data();
    void theFirstFrameShownIsTheWorkers();
    void aStepInASmallCacheShowsTheFrameCoarserFirst_data();
    void aStepInASmallCacheShowsTheFrameCoarserFirst();
    void aCoarseStepWhoseFrameIsNotKeptIsNotMadeHere_data();
    void aCoarseStepWhoseFrameIsNotKeptIsNotMadeHere();
    void aFrameNothingOnScreenStandsForIsTheWorkers_data();
    void aFrameNothingOnScreenStandsForIsTheWorkers();
    void aZoomInASmallCacheKeepsThePicturesOfTheLevelItWasAt_data();
    void aZoomInASmallCacheKeepsThePicturesOfTheLevelItWasAt();
    void theLightTableTurnedOnInASmallCacheIsTheWorkers_data();
    void theLightTableTurnedOnInASmallCacheIsTheWorkers();
    void aZoomInASmallCacheKeepsTheLightTableOfTheLevelItWasAt();
    void theLassosLookTheWorkersNeverMakeIsNotMadeHere();
    void aLargerBudgetHasTheFramesAroundMadeAgain();
    void atRestOnlyTheNextStepsFramesAreMadeAgain();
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

        // A play asks for each frame blended, a worker making its layers
        // on the way; a step for its layer pictures apart and their blend.
        int const perFrame = plan.isNull() ? Layers + 1 : 1;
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
        showFirstFrame(canvas, cache, 1);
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
        showFirstFrame(canvas, cache, 1);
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

void TestPicturePopulator::theFirstFrameShownIsTheWorkers_data()
{
    // The canvas, or a view other than the canvas (the reference window's).
    QTest::addColumn<bool>("canvas");
    // A coarser level of the frame kept before the view draws it (0: none).
    QTest::addColumn<int>("keptLevel");
    QTest::newRow("nothing kept: the paper") << true << 0;
    QTest::newRow("kept at half the detail") << true << 2;
    QTest::newRow("kept at the coarsest level") << true << 8;
    QTest::newRow("another view, nothing kept: the paper") << false << 0;
    QTest::newRow("another view, kept at half the detail") << false << 2;
}

// The first frame a view shows of a scene, as after an open or as the
// reference window opens: the workers make it, the view showing meanwhile a
// coarser level of it the cache keeps, or else the paper alone, and saying
// so; then the frame itself, as a fresh view shows it. The GUI thread makes
// none of its pictures.
void TestPicturePopulator::theFirstFrameShownIsTheWorkers()
{
    QFETCH(bool, canvas);
    QFETCH(int, keptLevel);

    Model::Scene scene;
    addLayers(scene);
    Model::LayerPictureCache cache(qint64(16) << 20, 1);
    if (keptLevel > 0) {
        auto const* current = qobject_cast<Model::VisualLayer const*>(
            scene.layer(scene.activeLayerIdx()).get());
        std::optional<Model::LayerPictureCache::Request> const coarse =
            Model::FrameRecipe::frameRequest(
                Model::FrameRecipe(scene).shownLayerParts(1, current), 1, keptLevel);
        QVERIFY(coarse && !cache.take(*coarse).isNull());
    }
    QImage const fresh = freshFrame(scene);
    QImage paper(FrameSize, QImage::Format_ARGB32_Premultiplied);
    paper.fill(Qt::transparent);
    WorkerGate gate;
    cache.setMakeHookForTesting([&gate] { gate.pass(); });
    {
        Model::FrameDisplay view(scene, canvas, cache);
        auto const reopen = qScopeGuard([&] {
            gate.open();
            cache.waitForPrefetch();
            cache.setMakeHookForTesting({});
        });
        QSignalSpy made(&view, &Model::FrameDisplay::frameMade);
        QImage const meanwhile = drawCurrentFrame(view, 1, canvas);
        QVERIFY(view.showsCoarser());
        QCOMPARE(view.visibleFrame(), 1);
        // The frame's colours, where a coarser level of it shows.
        QCOMPARE(meanwhile == paper, keptLevel == 0);
        QColor const centre = meanwhile.pixelColor(8, 6);
        QColor const frame = fresh.pixelColor(8, 6);
        bool const near = std::abs(centre.red() - frame.red()) <= 8
                          && std::abs(centre.green() - frame.green()) <= 8
                          && std::abs(centre.blue() - frame.blue()) <= 8
                          && std::abs(centre.alpha() - frame.alpha()) <= 8;
        QCOMPARE(near, keptLevel > 0);
        QCOMPARE(gate.madeOnGuiThread.load(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(gate.waiting() > 0, 30000);
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(!made.isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT((drawCurrentFrame(view, 1, canvas), !view.showsCoarser()), 30000);
        QCOMPARE(drawCurrentFrame(view, 1, canvas), fresh);
        QCOMPARE(gate.madeOnGuiThread.load(), 0);
    }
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
// pushed out before it was shown, nor one too large for the cache to keep at
// all, which is held for the view once a worker made it: what stays on
// screen is the frame itself.
void TestPicturePopulator::aCoarseStepWhoseFrameIsNotKeptIsNotMadeHere_data()
{
    // What the cache holds, in thousandths of a frame of the view's level.
    QTest::addColumn<int>("room");
    // How many times the frame was pushed out once the workers made it.
    QTest::addColumn<int>("pushes");
    // Both frames pushed out once the hold was over, before the coarse one
    // went on screen.
    QTest::addColumn<bool>("coarsePushedOut");
    QTest::newRow("too large to keep") << 300 << 0 << false;
    QTest::newRow("pushed out after it was made") << 2000 << 1 << false;
    QTest::newRow("pushed out three times") << 2000 << 3 << false;
    QTest::newRow("pushed out before the coarse frame was shown") << 2000 << 0 << true;
}

void TestPicturePopulator::aCoarseStepWhoseFrameIsNotKeptIsNotMadeHere()
{
    QFETCH(int, room);
    QFETCH(int, pushes);
    QFETCH(bool, coarsePushedOut);

    Model::Scene scene;
    addLayers(scene);
    qint64 const frameBytes = qint64(FrameSize.width()) * FrameSize.height() * 4 * (Layers + 1);
    Model::LayerPictureCache cache(frameBytes * room / 1000, 1);
    {
        Model::FrameDisplay canvas(scene, true, cache);
        qint64 now = 0;
        canvas.setStepClock([&now] { return now; });
        showFirstFrame(canvas, cache, 1);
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
        QCOMPARE(gate.madeOnGuiThread.load(), madeBefore);
        cache.setMakeHookForTesting({});
        QCOMPARE(drawCurrentFrame(canvas, 1, true), freshFrame(scene));
    }
}

void TestPicturePopulator::aFrameNothingOnScreenStandsForIsTheWorkers_data()
{
    // The canvas steps to a frame moved off the pegs elsewhere, which the
    // frame on screen cannot stand in for where the canvas places it; or a
    // view other than the canvas is scrubbed or stepped to it outside a play.
    QTest::addColumn<bool>("canvas");
    QTest::addColumn<bool>("steps");
    // A coarser level of the frame kept before the view goes there (0:
    // none).
    QTest::addColumn<int>("keptLevel");
    // The frame shown meanwhile: the one gone to, coarser, or the paper (0),
    // or the frame on screen (1).
    QTest::addColumn<int>("shows");
    QTest::newRow("a step off the pegs: the paper") << true << true << 0 << 0;
    QTest::newRow("a step off the pegs, kept coarser") << true << true << 2 << 7;
    QTest::newRow("another view's scrub: the frame on screen") << false << false << 0 << 1;
    QTest::newRow("another view's scrub, kept coarser") << false << false << 2 << 7;
    QTest::newRow("another view's step: the frame on screen") << false << true << 0 << 1;
    QTest::newRow("another view's step, kept coarser") << false << true << 2 << 7;
}

// A frame the view has nothing on screen of to stand in for it: the workers
// make it while the view shows what it has meanwhile (the frame coarser,
// the paper, or the frame on screen) and says so; the GUI thread makes none
// of its pictures, and once made the view shows it as a fresh one does.
void TestPicturePopulator::aFrameNothingOnScreenStandsForIsTheWorkers()
{
    QFETCH(bool, canvas);
    QFETCH(bool, steps);
    QFETCH(int, keptLevel);
    QFETCH(int, shows);

    constexpr int Shown = 7;
    Model::Scene scene;
    addLayers(scene);
    if (canvas) {
        scene.setOffPegsTransform(Shown, QTransform::fromTranslate(3, 2));
        QVERIFY(scene.isOffPegs(Shown));
    }
    Model::LayerPictureCache cache(qint64(16) << 20, 1);
    {
        Model::FrameDisplay view(scene, canvas, cache);
        QImage const before = showFirstFrame(view, cache, 1, canvas);
        cache.waitForPrefetch();
        // Not the frames the read-ahead made around the first.
        cache.clear();
        if (keptLevel > 0) {
            // A step's frame has the active layer on top; a scrub's every
            // layer in its place.
            Model::FrameRecipe const recipe(scene);
            auto const* current = qobject_cast<Model::VisualLayer const*>(
                scene.layer(scene.activeLayerIdx()).get());
            std::optional<Model::LayerPictureCache::Request> const coarse =
                Model::FrameRecipe::frameRequest(steps ? recipe.shownLayerParts(Shown, current)
                                                       : recipe.scrubLayerParts(Shown),
                                                 Shown, keptLevel);
            QVERIFY(coarse);
            cache.take(*coarse);
        }
        WorkerGate gate;
        cache.setMakeHookForTesting([&gate] { gate.pass(); });
        int const blended = cache.framesMadeOnDemand();
        QSignalSpy made(&view, &Model::FrameDisplay::frameMade);
        if (steps)
            step(scene, Shown);
        else
            scene.setScrubFrame(Shown);
        QImage const meanwhile = drawCurrentFrame(view, 1, canvas);
        QCOMPARE(view.visibleFrame(), shows == 0 ? Shown : shows);
        QVERIFY(view.showsCoarser());
        QCOMPARE(gate.madeOnGuiThread.load(), 0);
        QCOMPARE(cache.framesMadeOnDemand(), blended);
        QImage const exact = freshFrame(scene);
        QPoint const middle(FrameSize.width() / 2, FrameSize.height() / 2);
        QCOMPARE(meanwhile.pixel(middle), shows == 0   ? QColor(Qt::transparent).rgba()
                                          : shows == 1 ? before.pixel(middle)
                                                       : exact.pixel(middle));

        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(!made.isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT((cache.waitForPrefetch(), TestSupport::deliverPostedEvents(),
                                  drawCurrentFrame(view, 1, canvas), !view.showsCoarser()),
                                 30000);
        QCOMPARE(view.visibleFrame(), Shown);
        QCOMPARE(gate.madeOnGuiThread.load(), 0);
        QCOMPARE(cache.framesMadeOnDemand(), blended);
        cache.setMakeHookForTesting({});
        QCOMPARE(drawCurrentFrame(view, 1, canvas), exact);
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
        showFirstFrame(canvas, cache, 1, true);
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

// The lasso's look, where the workers' asks for it come to nothing as often
// as they may (the pictures let go each time before a worker got to the
// look itself): the frame without the look stays on screen, as while they
// were at it, rather than the view make the look's pictures itself.
void TestPicturePopulator::theLassosLookTheWorkersNeverMakeIsNotMadeHere()
{
    Model::Scene scene;
    addLayers(scene);
    step(scene, 7);
    Model::LayerPictureCache cache(qint64(64) << 20, 1);
    Model::FrameDisplay canvas(scene, true, cache);
    QImage const plain = showFirstFrame(canvas, cache, 1, true);
    cache.waitForPrefetch();
    cache.clear();

    WorkerGate gate;
    std::atomic<int> passes{0};
    cache.setMakeHookForTesting([&] {
        ++passes;
        gate.pass();
    });
    auto const unhook = qScopeGuard([&] {
        gate.open();
        cache.setMakeHookForTesting({});
    });
    canvas.setLassoLook(true);
    QImage shown = drawCurrentFrame(canvas, 1, true);
    // Each ask: the worker at its first picture while the cache lets go of
    // the rest asked for, and then of that one.
    for (int ask = 0; ask < 20 && cache.pending() > 0; ++ask) {
        QTRY_VERIFY_WITH_TIMEOUT(gate.waiting() == 1, 30000);
        int const passed = passes.load();
        cache.clear();
        gate.letThrough(1);
        QTRY_VERIFY_WITH_TIMEOUT(cache.pending() == 0 || passes.load() > passed, 30000);
        QVERIFY(TestSupport::deliverPostedEvents());
        shown = drawCurrentFrame(canvas, 1, true);
    }
    QCOMPARE(cache.pending(), 0);
    QCOMPARE(gate.madeOnGuiThread.load(), 0);
    QCOMPARE(shown, plain);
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

QUILLMERE_TEST_MAIN(TestPicturePopulator)
#include "tst_picturepopulator.moc"
