// What a play asks the workers for and shows, seen through a cache of its
// own whose worker waits at a gate.
#include "TestSupport.h"
#include "PopulatorFixture.h"

using namespace PopulatorFixture;

class TestPlayPopulator : public QObject
{
    Q_OBJECT

private slots:
    void aPlayFinishesTheFramesTheWorkersBegan();
    void aLateFrameShowsWhatTheCacheKeepsOfIt_data();
    void aLateFrameShowsWhatTheCacheKeepsOfIt();
    void theFirstHoldCountsWhatTheWorkersPicturesCost();
    void aPlayShowsAFrameMadeALittleLate_data();
    void aPlayShowsAFrameMadeALittleLate();
    void aPlayAsksForItsFramesAsItStarts();
    void aPlayInASmallCacheShowsItsFramesCoarser_data();
    void aPlayInASmallCacheShowsItsFramesCoarser();
    void aPlayKeepsTheFrameOnScreenUntilItsFirstIsMade_data();
    void aPlayKeepsTheFrameOnScreenUntilItsFirstIsMade();
};

// A play behind its workers asks for frames a lead ahead of the frame due;
// a frame between them whose pictures the workers began is finished first,
// or on a crowded machine they would begin many frames and finish none.
void TestPlayPopulator::aPlayFinishesTheFramesTheWorkersBegan()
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
        // The frame the worker took first, its three pictures, then frame
        // 6's other two.
        gate.letThrough(5);
        QTRY_VERIFY(populator.picturesReady(6, 1));
        QVERIFY(!populator.picturesReady(7, 1));
    }
    gate.open();
    cache.waitForPrefetch();
    cache.setMakeHookForTesting({});
}

void TestPlayPopulator::aLateFrameShowsWhatTheCacheKeepsOfIt_data()
{
    // A play, or a scrub outside one.
    QTest::addColumn<bool>("playing");
    QTest::addColumn<int>("view");
    // The level the cache keeps the frame due blended at (0: not blended),
    // and whether it keeps its layer pictures at the view's level.
    QTest::addColumn<int>("blended");
    QTest::addColumn<bool>("layers");
    QTest::addColumn<int>("shows");
    QTest::addColumn<bool>("coarser");

    QTest::newRow("nothing kept: the frame on screen stays")
        << true << 1 << 0 << false << 1 << false;
    QTest::newRow("blended coarser, as a step's coarse frame") << true << 1 << 2 << false << 3 << true;
    QTest::newRow("blended finer, as before a zoom out") << true << 2 << 1 << false << 3 << false;
    QTest::newRow("its layer pictures alone, blended here") << true << 1 << 0 << true << 3 << false;
    QTest::newRow("a scrub, nothing kept: the frame on screen stands in")
        << false << 1 << 0 << false << 1 << true;
    QTest::newRow("a scrub, blended coarser") << false << 1 << 2 << false << 3 << true;
    QTest::newRow("a scrub, blended finer") << false << 2 << 1 << false << 3 << false;
    QTest::newRow("a scrub, its layer pictures alone, blended here")
        << false << 1 << 0 << true << 3 << false;
}

// The workers have made nothing of a play's frame due, however long after
// it began, or of a frame scrubbed to: the canvas shows what the cache
// keeps of it, scaled, and says it shows it coarser, or keeps the frame it
// has; the GUI thread makes no layer picture. Once they made the frame at
// the view's level (a play's next one) it shows as it is.
void TestPlayPopulator::aLateFrameShowsWhatTheCacheKeepsOfIt()
{
    QFETCH(bool, playing);
    QFETCH(int, view);
    QFETCH(int, blended);
    QFETCH(bool, layers);
    QFETCH(int, shows);
    QFETCH(bool, coarser);

    constexpr int Due = 3;
    Model::Scene scene;
    addLayers(scene);
    Model::LayerPictureCache cache(qint64(64) << 20, 1);
    Model::FrameRecipe const recipe(scene);
    WorkerGate gate;
    {
        Model::FrameDisplay canvas(scene, true, cache);
        QImage const before = showFirstFrame(canvas, cache, view, true);
        // Without the frames made around it, which a play shows while due.
        cache.waitForPrefetch();
        cache.clear();
        quint64 const other = cache.addClient();
        if (blended > 0)
            cache.ask(other, Model::LayerPictureCache::Ahead,
                      {*recipe.scrubFrameRequest(Due, blended)});
        if (layers)
            cache.ask(other, Model::LayerPictureCache::Ahead, recipe.scrubRequests(Due, view));
        cache.waitForPrefetch();
        cache.removeClient(other);
        QVERIFY(!cache.keeps(*recipe.scrubFrameRequest(Due, view)));
        cache.setMakeHookForTesting([&gate] { gate.pass(); });
        auto const opened = qScopeGuard([&gate] { gate.open(); });

        qint64 now = 0;
        canvas.populator()->setClock([&now] { return now; });
        if (playing)
            canvas.setPlan(Model::PlaybackPlan(1, Frames, false, true, 24.0));
        QSignalSpy made(&canvas, &Model::FrameDisplay::frameMade);
        scene.setScrubFrame(Due);
        now += 10 * Model::PlayPace::furthestBehindMs;
        QImage const shown = drawCurrentFrame(canvas, view, true);
        QCOMPARE(canvas.visibleFrame(), shows);
        QCOMPARE(canvas.showsCoarser(), coarser);
        QCOMPARE(gate.madeOnGuiThread.load(), 0);
        QPoint const middle(FrameSize.width() / 2 / view, FrameSize.height() / 2 / view);
        Model::LayerPictureCache own(qint64(64) << 20, 1);
        Model::FrameDisplay fresh(scene, false, own);
        QImage const exact = showFirstFrame(fresh, own, view, true);
        QCOMPARE(shown.pixel(middle), shows == 1 ? before.pixel(middle) : exact.pixel(middle));

        gate.open();
        cache.waitForPrefetch();
        TestSupport::deliverPostedEvents();
        if (playing) {
            scene.setScrubFrame(Due + 1);
            drawCurrentFrame(canvas, view, true);
            QCOMPARE(canvas.visibleFrame(), Due + 1);
        } else {
            // The workers' frame replaces what stood in, as soon as made.
            if (!layers)
                QTRY_VERIFY_WITH_TIMEOUT(!made.isEmpty(), 30000);
            QCOMPARE(drawCurrentFrame(canvas, view, true), exact);
            QCOMPARE(canvas.visibleFrame(), Due);
        }
        QVERIFY(!canvas.showsCoarser());
        QCOMPARE(gate.madeOnGuiThread.load(), 0);
        canvas.setPlan(Model::PlaybackPlan());
    }
    cache.waitForPrefetch();
    cache.setMakeHookForTesting({});
}

// A machine where a picture costs the workers many periods of processor
// time: from the start of a play the workers are asked for frames as far
// ahead as they take to make one, and the first hold waits for them for as
// long as they bring none, rather than have the GUI thread make one.
void TestPlayPopulator::theFirstHoldCountsWhatTheWorkersPicturesCost()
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

        QCOMPARE(holdFrom(populator, now, due, 1), qint64(-1));
    }
    gate.open();
    cache.waitForPrefetch();
    cache.setMakeHookForTesting({});
}

void TestPlayPopulator::aPlayShowsAFrameMadeALittleLate_data()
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
void TestPlayPopulator::aPlayShowsAFrameMadeALittleLate()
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
    cache.ask(other, Model::LayerPictureCache::Ahead, {*Model::FrameRecipe(scene).scrubFrameRequest(made, 1)});
    cache.waitForPrefetch();
    cache.removeClient(other);
    // Nothing else is made meanwhile: the one worker is held at another
    // picture, so that what the play asks for first is only queued. Free,
    // it could begin the first frame the play's lead asks for, the frame
    // between, which it would then rightly finish.
    WorkerGate gate;
    cache.setMakeHookForTesting([&gate] { gate.pass(); });
    quint64 const holder = cache.addClient();
    cache.ask(holder, Model::LayerPictureCache::Ahead,
              {Model::FrameRecipe(scene).scrubRequests(1, 2).first()});
    QTRY_COMPARE(gate.waiting(), 1);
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
    cache.removeClient(holder);
    cache.setMakeHookForTesting({});
}

// A play from the frame at rest asks the workers for the frames it shows
// next as it starts, beyond the neighbours asked for at rest, and not only
// once its first frame is due.
void TestPlayPopulator::aPlayAsksForItsFramesAsItStarts()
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
void TestPlayPopulator::aPlayInASmallCacheShowsItsFramesCoarser_data()
{
    // What the read-ahead may fill (half the cache), in bytes: frames of
    // the view's level, with or without the frame blended from their
    // layer pictures.
    QTest::addColumn<qint64>("room");
    QTest::addColumn<bool>("coarser");
    qint64 const pictures = qint64(RoomyFrame.width()) * RoomyFrame.height() * 4 * Layers;
    qint64 const blended = pictures + qint64(RoomyFrame.width()) * RoomyFrame.height() * 4;
    QTest::newRow("room for many frames") << 100 * blended << false;
    QTest::newRow("room for two frames") << 2 * blended << true;
    // The play keeps each frame ahead blended beside its pictures: seven
    // frames' pictures are five such frames.
    QTest::newRow("room for seven frames' pictures, five with their blends") << 7 * pictures << true;
    QTest::newRow("room for seven frames with their blends") << 7 * blended << false;
}

void TestPlayPopulator::aPlayInASmallCacheShowsItsFramesCoarser()
{
    QFETCH(qint64, room);
    QFETCH(bool, coarser);

    Model::Scene scene;
    addLayers(scene, Frames, RoomyFrame);
    Model::LayerPictureCache cache(2 * room, 1);
    {
        Model::FrameDisplay canvas(scene, true, cache);
        showFirstFrame(canvas, cache, 1);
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
void TestPlayPopulator::aPlayKeepsTheFrameOnScreenUntilItsFirstIsMade_data()
{
    QTest::addColumn<bool>("scrubbed");
    QTest::newRow("before the play's first frame is due") << false;
    QTest::newRow("its first frame due") << true;
}

void TestPlayPopulator::aPlayKeepsTheFrameOnScreenUntilItsFirstIsMade()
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

QUILLMERE_TEST_MAIN(TestPlayPopulator)
#include "tst_playpopulator.moc"
