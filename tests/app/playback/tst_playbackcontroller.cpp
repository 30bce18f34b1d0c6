#include "HandClock.h"
#include "TestSupport.h"

#include "playback/PlaybackController.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <cmath>

namespace {

// Records everything the controller says, in order.
struct Recorder
{
    explicit Recorder(PlaybackController& controller)
    {
        QObject::connect(&controller, &PlaybackController::showFrame, [this](int frame) {
            shown << frame;
            events << QStringLiteral("show %1").arg(frame);
        });
        QObject::connect(&controller, &PlaybackController::updateActiveFrame, [this](int frame) {
            events << QStringLiteral("active %1").arg(frame);
        });
        QObject::connect(&controller, &PlaybackController::playbackChanged, [this](bool playing) {
            events << QStringLiteral("playing %1").arg(playing);
        });
        QObject::connect(&controller, &PlaybackController::audioPlaybackChanged,
                         [this](bool playing, int frame) {
                             events << QStringLiteral("sound %1 %2").arg(playing).arg(frame);
                             if (playing)
                                 soundStarts << frame;
                         });
        QObject::connect(&controller, &PlaybackController::skippedFrame,
                         [this] { events << QStringLiteral("skipped"); });
        QObject::connect(&controller, &PlaybackController::planChanged,
                         [this](Model::PlaybackPlan const& plan) { plans << plan; });
    }

    QList<Model::PlaybackPlan> plans;
    QList<int> shown;
    QList<int> soundStarts;
    QStringList events;
};

// The sound output as the player hears of it: how long after the play
// asked for its sound the sound is heard.
class SoundOutput : public QObject
{
    Q_OBJECT

signals:
    void heard(qint64 delayUs);
};

struct Rig
{
    Rig(int lower, int upper, int active, double fps = 12.0)
        : clock(new HandClock)
        , controller(nullptr, clock)
        , recorder(controller)
    {
        controller.setFrameRange(lower, upper);
        controller.setActiveFrame(active);
        controller.setFrameRate(fps);
    }

    // Ticks until the run stops or the count is reached.
    void run(int ticks)
    {
        for (int i = 0; i < ticks && clock->tick(); ++i) {
        }
    }

    HandClock* clock;
    PlaybackController controller;
    Recorder recorder;
};

} // namespace

class TestPlaybackController : public QObject
{
    Q_OBJECT

private slots:
    void intervalFollowsTheClampedRate_data();
    void intervalFollowsTheClampedRate();
    void onceRunStopsPastTheRangeEnd_data();
    void onceRunStopsPastTheRangeEnd();
    void soundStartsWithTheRunAndLoopsByItself();
    void backwardsLoopNeverStartsTheSound();
    void framesWaitForTheirSound();
    void anOutputWithoutAnswersLeavesTheRunItsTime();
    void aLateOrCorrectedSoundNeverTakesThePictureBack_data();
    void aLateOrCorrectedSoundNeverTakesThePictureBack();
    void everyRunStartsWithAWholeFrame_data();
    void everyRunStartsWithAWholeFrame();
    void returnFlipGoesBackAndComesHome();
    void flipBackStaysOnTheRangeStart();
    void lateTicksSkipFramesAndSaySo_data();
    void lateTicksSkipFramesAndSaySo();
    void aRangeOfOneFrameRefusesToStart();
    void rateChangeGoesOnFromTheShownFrame_data();
    void rateChangeGoesOnFromTheShownFrame();
    void pauseAndResume();
    void realClockKeepsTimeUnderLoad();
    void theRunShowsWhatItsPlanSays_data();
    void theRunShowsWhatItsPlanSays();
    void thePlanFollowsRangeWayRateAndStop();
};

void TestPlaybackController::intervalFollowsTheClampedRate_data()
{
    QTest::addColumn<double>("fps");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("interval");

    QTest::newRow("12") << 12.0 << 12.0 << 83;
    QTest::newRow("12.5") << 12.5 << 12.5 << 80;
    QTest::newRow("24") << 24.0 << 24.0 << 42;
    QTest::newRow("too slow") << 0.05 << 0.1 << 10000;
    QTest::newRow("too fast") << 100.0 << 60.0 << 17;
}

void TestPlaybackController::intervalFollowsTheClampedRate()
{
    QFETCH(double, fps);
    QFETCH(double, rate);
    QFETCH(int, interval);

    Rig rig(1, 10, 1, fps);
    QCOMPARE(rig.controller.frameRate(), rate);
    rig.controller.startPlayback();
    QCOMPARE(rig.clock->interval(), interval);
}

void TestPlaybackController::onceRunStopsPastTheRangeEnd_data()
{
    QTest::addColumn<bool>("stay");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QStringList>("events");

    // The range's end that the run starts from is shown, and sounds, at once.
    QTest::newRow("forwards") << false << false
                              << QStringList{"playing 1", "sound 1 5", "show 5", "show 6",
                                             "show 7", "show 8", "active 3", "sound 0 -1",
                                             "playing 0"};
    QTest::newRow("stop and stay") << true << false
                                   << QStringList{"playing 1", "sound 1 5", "show 5", "show 6",
                                                  "show 7", "show 8", "active 8", "sound 0 -1",
                                                  "playing 0"};
    QTest::newRow("backwards, no sound")
        << true << true
        << QStringList{"playing 1", "show 8", "show 7", "show 6", "show 5", "active 5",
                       "sound 0 -1", "playing 0"};
}

void TestPlaybackController::onceRunStopsPastTheRangeEnd()
{
    QFETCH(bool, stay);
    QFETCH(bool, backwards);
    QFETCH(QStringList, events);

    // The active frame does not matter: a once run starts at the range end.
    Rig rig(5, 8, 3);
    rig.controller.setPlaybackModes(PlaybackController::PlaybackModes());
    rig.controller.setPlaybackMode(PlaybackController::StopAndStay, stay);
    rig.controller.setPlaybackMode(PlaybackController::Backwards, backwards);
    rig.controller.startPlayback();
    QCOMPARE(rig.controller.state(), PlaybackController::PlayingOnce);
    rig.run(10);

    QCOMPARE(rig.recorder.events, events);
    QVERIFY(!rig.controller.isPlaying());
}

// The sound starts with the run, on the frame on screen, and loops by itself:
// the wraps ask for none.
void TestPlaybackController::soundStartsWithTheRunAndLoopsByItself()
{
    Rig rig(1, 10, 10);
    QList<bool> loops;
    connect(&rig.controller, &PlaybackController::audioPlaybackChanged, this,
            [&loops](bool on, int, bool loop) {
                if (on)
                    loops << loop;
            });
    rig.controller.startPlayback();
    QCOMPARE(rig.recorder.events, (QStringList{"playing 1", "sound 1 10"}));
    rig.run(23);

    QCOMPARE(rig.recorder.shown.mid(0, 12), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2}));
    QCOMPARE(rig.recorder.shown.size(), 23);
    QCOMPARE(rig.recorder.soundStarts, (QList<int>{10}));
    QCOMPARE(loops, (QList<bool>{true}));

    rig.controller.stopPlayback();
    QCOMPARE(rig.recorder.events.mid(rig.recorder.events.size() - 3),
             (QStringList{"active 10", "sound 0 -1", "playing 0"}));
}

void TestPlaybackController::backwardsLoopNeverStartsTheSound()
{
    Rig rig(1, 4, 2);
    rig.controller.setPlaybackMode(PlaybackController::Backwards, true);
    rig.controller.startPlayback();
    rig.run(6);

    QCOMPARE(rig.recorder.shown, (QList<int>{1, 4, 3, 2, 1, 4}));
    QCOMPARE(rig.recorder.soundStarts, QList<int>());
}

// The output holds some sound ahead of what is heard: the run's frames are
// due when their sound is heard, however late the report comes and however
// the delay changes. Runs without sound take no report.
void TestPlaybackController::framesWaitForTheirSound()
{
    Rig rig(1, 20, 1);
    rig.controller.startPlayback();
    rig.controller.soundHeardAfter(50000);
    QCOMPARE(rig.clock->interval(), 83 + 50);
    rig.run(2);
    QCOMPARE(rig.clock->elapsed(), 167);
    // 20 ms more: the frame on screen stays 20 ms longer.
    rig.controller.soundHeardAfter(70000);
    QCOMPARE(rig.clock->interval(), 250 - 147);
    rig.run(1);
    QCOMPARE(rig.recorder.shown, (QList<int>{2, 3, 4}));
    QCOMPARE(rig.clock->elapsed(), 250);

    Rig backwards(1, 20, 10);
    backwards.controller.setPlaybackMode(PlaybackController::Backwards, true);
    backwards.controller.startPlayback();
    backwards.controller.soundHeardAfter(50000);
    QCOMPARE(backwards.clock->interval(), 83);
    Rig flip(1, 20, 10);
    flip.controller.startFlipBack();
    flip.controller.soundHeardAfter(50000);
    QCOMPARE(flip.clock->interval(), 83);
}

// An output that never tells what it has played, or whose answers put the
// sound before it was asked for, leaves the run its own time: every frame
// shows at the scene's rate.
void TestPlaybackController::anOutputWithoutAnswersLeavesTheRunItsTime()
{
    Rig rig(1, 100, 1);
    rig.controller.startPlayback();
    QList<int> expected;
    for (int tick = 1; tick <= 24; ++tick) {
        if (tick % 2 == 0)
            rig.controller.soundHeardAfter(-400000);
        QVERIFY(rig.clock->tick());
        expected << 1 + tick;
    }
    QCOMPARE(rig.recorder.shown, expected);
    QCOMPARE(rig.clock->elapsed(), 2000);
    QVERIFY(!rig.recorder.events.contains(QStringLiteral("skipped")));
}

using Reports = QList<QPair<int, int>>;

void TestPlaybackController::aLateOrCorrectedSoundNeverTakesThePictureBack_data()
{
    // Before which tick (from 1) the output tells how long after the
    // request the play's sound is heard, in ms.
    QTest::addColumn<Reports>("reports");
    // Frames may be passed over: the sound was heard sooner than said.
    QTest::addColumn<bool>("skips");

    // A crowded machine kept the output from its sound for most of a
    // second: frame 9 is on screen, frame 1 heard in 133 ms.
    QTest::newRow("late by most of a second, well into the play")
        << Reports{{9, 800}} << false;
    QTest::newRow("falling further behind")
        << Reports{{3, 100}, {6, 300}, {10, 700}, {14, 1200}} << false;
    QTest::newRow("corrected: sooner than said")
        << Reports{{4, 600}, {10, 150}} << true;
    Reports wandering;
    for (int tick = 2; tick <= 30; ++tick)
        wandering.append({tick, 60 + (tick % 3 - 1) * 7});
    QTest::newRow("wandering a few ms either way") << wandering << false;
}

// Whatever the output says of its sound, late or sooner, once or again and
// again, the run's time follows it and the picture never steps back: a
// picture ahead of its sound keeps its frame until the sound reaches the
// next. Once the reports end the frame on screen is the frame heard.
void TestPlaybackController::aLateOrCorrectedSoundNeverTakesThePictureBack()
{
    QFETCH(Reports, reports);
    QFETCH(bool, skips);

    Rig rig(1, 200, 1);
    SoundOutput output;
    connect(&output, &SoundOutput::heard, &rig.controller, &PlaybackController::soundHeardAfter);
    rig.controller.startPlayback();
    for (int tick = 1; tick <= 40; ++tick) {
        for (auto const& [at, ms] : std::as_const(reports)) {
            if (at == tick)
                emit output.heard(qint64(ms) * 1000);
        }
        QVERIFY(rig.clock->tick());
    }

    QList<int> const& shown = rig.recorder.shown;
    for (qsizetype i = 1; i < shown.size(); ++i) {
        QVERIFY2(shown.at(i) > shown.at(i - 1),
                 qPrintable(QStringLiteral("frame %1 after %2").arg(shown.at(i)).arg(shown.at(i - 1))));
        QVERIFY2(skips || shown.at(i) == shown.at(i - 1) + 1,
                 qPrintable(QStringLiteral("frame %1 after %2").arg(shown.at(i)).arg(shown.at(i - 1))));
    }
    int const heard = 1 + int(std::lround(rig.clock->elapsed() * 12 / 1000.0));
    QCOMPARE(shown.last(), heard);
}

void TestPlaybackController::everyRunStartsWithAWholeFrame_data()
{
    QTest::addColumn<QString>("restart");
    QTest::newRow("played again") << "play";
    QTest::newRow("resumed") << "resume";
    QTest::newRow("range changed") << "range";
    QTest::newRow("rate changed") << "rate";
}

// Whatever the run before left of its frame, a run that starts (again) shows
// its first frame for a whole frame before any word of its sound has come.
void TestPlaybackController::everyRunStartsWithAWholeFrame()
{
    QFETCH(QString, restart);

    Rig rig(1, 20, 1);
    rig.controller.startPlayback();
    rig.run(2);
    // A late tick leaves the rest of its frame as the interval.
    rig.clock->tick(30);
    QCOMPARE(rig.recorder.shown.last(), 4);
    QVERIFY(rig.clock->interval() != 83);

    int first = 4;
    int period = 83;
    if (restart == "play") {
        rig.controller.stopPlayback();
        rig.controller.setActiveFrame(first = 6);
        rig.controller.startPlayback();
    } else if (restart == "resume") {
        QVERIFY(rig.controller.pausePlayback());
        QVERIFY(rig.controller.unPausePlayback(4));
    } else if (restart == "range") {
        rig.controller.setFrameRange(2, 20);
    } else {
        rig.controller.setFrameRate(24.0);
        period = 42;
    }
    QCOMPARE(rig.clock->interval(), period);
    rig.recorder.shown.clear();
    rig.run(1);
    QCOMPARE(rig.recorder.shown, QList<int>{first + 1});
    QCOMPARE(rig.clock->elapsed(), period);
}

void TestPlaybackController::returnFlipGoesBackAndComesHome()
{
    Rig rig(1, 30, 20);
    rig.controller.flipBackAndReturn(4);
    rig.run(20);

    QCOMPARE(rig.recorder.shown, (QList<int>{18, 17, 16, 17, 18, 19}));
    QCOMPARE(rig.recorder.events.mid(rig.recorder.events.size() - 3),
             (QStringList{"active 20", "sound 0 -1", "playing 0"}));
    QCOMPARE(rig.recorder.soundStarts, QList<int>());
}

void TestPlaybackController::flipBackStaysOnTheRangeStart()
{
    Rig rig(1, 30, 3);
    rig.controller.startFlipBack();
    rig.run(4);
    QCOMPARE(rig.recorder.shown, (QList<int>{1, 1, 1, 1}));

    // Letting go of the key returns to where the flip began.
    rig.controller.startReturnFlip();
    rig.run(5);
    QCOMPARE(rig.recorder.shown.mid(4), (QList<int>{2}));
    QVERIFY(rig.recorder.events.endsWith(QStringLiteral("playing 0")));
    QVERIFY(rig.recorder.events.contains(QStringLiteral("active 3")));
}

// At 12 fps (83 ms a frame) the third tick comes late: within its frame's
// period it shows that frame late and the next tick comes on time; a period
// or more late, the animation keeps time and drops frames.
void TestPlaybackController::lateTicksSkipFramesAndSaySo_data()
{
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<int>("skipped");
    QTest::newRow("on time") << 0 << QList<int>{2, 3, 4, 5} << 0;
    QTest::newRow("over half a period late") << 50 << QList<int>{2, 3, 4, 5} << 0;
    QTest::newRow("all but a period late") << 80 << QList<int>{2, 3, 4, 5} << 0;
    QTest::newRow("a period late") << 90 << QList<int>{2, 3, 5, 6} << 1;
    QTest::newRow("two periods late") << 170 << QList<int>{2, 3, 6, 7} << 1;
}

void TestPlaybackController::lateTicksSkipFramesAndSaySo()
{
    QFETCH(int, lateMs);
    QFETCH(QList<int>, shown);
    QFETCH(int, skipped);
    Rig rig(1, 100, 1);
    rig.controller.startPlayback();
    rig.clock->tick();
    rig.clock->tick();
    rig.clock->tick(lateMs);
    rig.clock->tick();
    QCOMPARE(rig.recorder.events.count(QStringLiteral("skipped")), skipped);
    QCOMPARE(rig.recorder.shown, shown);
    // The tick after the late one comes when its frame is due.
    QCOMPARE(rig.clock->elapsed(), std::lround((shown.last() - 1) * 1000.0 / 12.0));
}

void TestPlaybackController::aRangeOfOneFrameRefusesToStart()
{
    for (int const upper : {4, 3}) {
        Rig rig(4, upper, 4);
        rig.controller.startPlayback();
        QVERIFY(!rig.controller.isPlaying());
        QVERIFY(!rig.clock->isTicking());
        QCOMPARE(rig.recorder.events, (QStringList{"active 4", "sound 0 -1", "playing 0"}));
    }
}

void TestPlaybackController::rateChangeGoesOnFromTheShownFrame_data()
{
    QTest::addColumn<bool>("loop");
    QTest::addColumn<QList<int>>("shown");

    QTest::newRow("loop") << true << QList<int>{2, 3, 4, 5, 6};
    QTest::newRow("once") << false << QList<int>{2, 3, 4, 5, 6};
}

void TestPlaybackController::rateChangeGoesOnFromTheShownFrame()
{
    QFETCH(bool, loop);
    QFETCH(QList<int>, shown);

    Rig rig(1, 20, 1);
    rig.controller.setPlaybackMode(PlaybackController::Loop, loop);
    rig.controller.startPlayback();
    rig.run(3);
    rig.recorder.events.clear();
    rig.controller.setFrameRate(24.0);
    QCOMPARE(rig.clock->interval(), 42);
    QVERIFY(rig.controller.isPlaying());
    rig.run(2);

    QCOMPARE(rig.recorder.shown, shown);
    QVERIFY(!rig.recorder.events.contains(QStringLiteral("playing 1")));
}

void TestPlaybackController::pauseAndResume()
{
    Rig rig(1, 20, 1);
    QVERIFY(!rig.controller.pausePlayback());
    QVERIFY(!rig.controller.unPausePlayback(5));
    rig.controller.startPlayback();
    rig.run(2);
    QVERIFY(rig.controller.pausePlayback());
    QVERIFY(rig.controller.isPlaying());
    QVERIFY(!rig.clock->tick());
    QCOMPARE(rig.recorder.events.last(), QStringLiteral("sound 0 3"));

    QVERIFY(rig.controller.unPausePlayback(10));
    QCOMPARE(rig.recorder.events.last(), QStringLiteral("sound 1 10"));
    rig.run(2);
    QCOMPARE(rig.recorder.shown, (QList<int>{2, 3, 11, 12}));

    rig.controller.pausePlayback();
    rig.controller.togglePlayback();
    QVERIFY(!rig.controller.isPlaying());
    QCOMPARE(rig.recorder.events.last(), QStringLiteral("playing 0"));
}

void TestPlaybackController::realClockKeepsTimeUnderLoad()
{
    // Frames 2 to 121 at 24 fps: frame f is due (f - 1) periods after the
    // start, and the run ends once the frame after the last is due. On a
    // busy machine ticks come late and frames are skipped, but none comes
    // early, none comes twice and the run goes to the end of the range.
    PlaybackController controller;
    controller.setFrameRate(24.0);
    controller.setFrameRange(1, 121);
    controller.setActiveFrame(1);
    controller.setPlaybackModes(PlaybackController::PlaybackModes());
    int skipped = 0;
    QList<int> shown;
    QList<qint64> shownAt;
    QElapsedTimer wall;
    connect(&controller, &PlaybackController::skippedFrame, this, [&] { ++skipped; });
    connect(&controller, &PlaybackController::showFrame, this, [&](int frame) {
        shown << frame;
        shownAt << wall.elapsed();
        // Now and then a frame takes far too long.
        if (frame % 25 == 0 && frame < 100)
            QThread::msleep(150);
    });
    QSignalSpy stopped(&controller, &PlaybackController::updateActiveFrame);

    wall.start();
    controller.startPlayback();
    QVERIFY(stopped.wait(30000));
    qint64 const took = wall.elapsed();

    double const period = 1000.0 / 24.0;
    QVERIFY2(took >= qint64(120.5 * period), qPrintable(QString::number(took)));
    QVERIFY(!shown.isEmpty());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QVERIFY(i == 0 || shown.at(i) > shown.at(i - 1));
        QVERIFY2(shownAt.at(i) >= qint64((shown.at(i) - 1.5) * period),
                 qPrintable(QStringLiteral("frame %1 at %2 ms").arg(shown.at(i)).arg(shownAt.at(i))));
    }
    QVERIFY2(skipped >= 3, qPrintable(QString::number(skipped)));
    QVERIFY(shown.size() < 120);
}

void TestPlaybackController::theRunShowsWhatItsPlanSays_data()
{
    QTest::addColumn<bool>("loop");
    QTest::addColumn<bool>("backwards");
    QTest::newRow("loop") << true << false;
    QTest::newRow("backwards loop") << true << true;
    QTest::newRow("once") << false << false;
    QTest::newRow("backwards once") << false << true;
}

// Told as the run starts, before its first frame: every frame it shows is the
// one after the frame before as its plan counts them, round the loop either
// way, and a single run's plan ends with it.
void TestPlaybackController::theRunShowsWhatItsPlanSays()
{
    QFETCH(bool, loop);
    QFETCH(bool, backwards);

    // Outside the range: a loop too starts by showing a frame.
    Rig rig(3, 9, 1);
    PlaybackController::PlaybackModes modes;
    modes.setFlag(PlaybackController::Loop, loop);
    modes.setFlag(PlaybackController::Backwards, backwards);
    rig.controller.setPlaybackModes(modes);
    QVERIFY(rig.recorder.plans.isEmpty());
    int shownAtStart = -1;
    connect(&rig.controller, &PlaybackController::showFrame, this,
            [&](int) {
                if (shownAtStart < 0)
                    shownAtStart = int(rig.recorder.plans.size());
            });
    rig.controller.startPlayback();

    Model::PlaybackPlan const plan(3, 9, backwards, loop, 12.0);
    QCOMPARE(rig.recorder.plans.size(), 1);
    QVERIFY(rig.recorder.plans.first() == plan);
    QCOMPARE(shownAtStart, 1);
    QVERIFY(rig.controller.plan() == plan);
    rig.run(16);
    QList<int> const& shown = rig.recorder.shown;
    QVERIFY(shown.size() >= 4);
    for (qsizetype i = 1; i < shown.size(); ++i)
        QCOMPARE(shown.at(i), plan.frameAfter(shown.at(i - 1), 1));
    if (loop) {
        QCOMPARE(shown.size(), 17);
        rig.controller.stopPlayback();
    } else {
        QCOMPARE(plan.frameAfter(shown.last(), 1), -1);
    }
    QVERIFY(!rig.controller.isPlaying());
    QCOMPARE(rig.recorder.plans.size(), 2);
    QVERIFY(rig.recorder.plans.last().isNull());
}

// A play run's plan is told again whenever its range, way or rate changes,
// and once it stops; what does not change it (a mode it already has, a
// pause, a flip, the range while nothing plays) tells nothing.
void TestPlaybackController::thePlanFollowsRangeWayRateAndStop()
{
    Rig rig(1, 10, 4);
    rig.controller.startPlayback();
    rig.run(2);
    rig.controller.setFrameRange(2, 8);
    rig.controller.setPlaybackMode(PlaybackController::Backwards, true);
    rig.controller.setPlaybackMode(PlaybackController::StopAndStay, true);
    rig.controller.setFrameRate(24.0);
    QVERIFY(rig.controller.pausePlayback());
    QVERIFY(rig.controller.unPausePlayback(5));
    rig.controller.stopPlayback();
    rig.controller.setFrameRange(1, 5);
    rig.controller.startFlipBack();
    rig.run(2);
    rig.controller.stopPlayback();

    QList<Model::PlaybackPlan> const told{
        Model::PlaybackPlan(1, 10, false, true, 12.0), Model::PlaybackPlan(2, 8, false, true, 12.0),
        Model::PlaybackPlan(2, 8, true, true, 12.0), Model::PlaybackPlan(2, 8, true, true, 24.0),
        Model::PlaybackPlan()};
    QCOMPARE(rig.recorder.plans.size(), told.size());
    for (qsizetype i = 0; i < told.size(); ++i)
        QVERIFY2(rig.recorder.plans.at(i) == told.at(i), qPrintable(QString::number(i)));
}

QUILLMERE_TEST_MAIN(TestPlaybackController)

#include "tst_playbackcontroller.moc"
