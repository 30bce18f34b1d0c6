// A play run from the player to the screen, with no widgets: the controller
// on a hand-driven clock tells the populator its plan and each frame it
// shows, a view's proxy shows what is ready, and a store stands for workers
// that take longer than a frame period to make a frame, on the same clock.
// Skip, never late: a frame goes on screen at most one period after it is
// due, and as many as the workers can make do.
#include "HandClock.h"
#include "TestSupport.h"

#include "playback/FrameDisplayProxy.h"
#include "playback/FramePopulator.h"
#include "playback/FrameStore.h"
#include "playback/PlaybackController.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Workers that each make one frame in cost ms of the hand clock, taking
// jobs lane by lane as the real ones do, and dropping those they cannot
// make before their limit.
class SimulatedStore : public Model::FrameStore
{
public:
    SimulatedStore(int workers, qint64 cost)
        : m_workers(size_t(workers))
        , m_cost(cost)
    {
    }

    qint64 now() const override { return m_time; }
    bool isReady(int frame) const override { return m_ready.contains(frame); }
    void ask(Lane lane, QList<Job> const& jobs) override
    {
        m_lanes[lane] = jobs;
        startIdle();
    }
    qint64 frameCost() const override { return m_cost; }
    int workers() const override { return int(m_workers.size()); }

    // Runs the workers up to t; made is told of each frame when it is made.
    void runUntil(qint64 t)
    {
        for (;;) {
            auto const next = std::min_element(m_workers.begin(), m_workers.end(),
                                               [](Worker const& a, Worker const& b) {
                                                   return a.doneAt < b.doneAt;
                                               });
            if (next->frame < 0 || next->doneAt > t)
                break;
            m_time = next->doneAt;
            m_ready.insert(next->frame);
            next->frame = -1;
            next->doneAt = std::numeric_limits<qint64>::max();
            startIdle();
            if (made)
                made();
        }
        m_time = t;
        startIdle();
    }

    QSet<int> const& framesMade() const { return m_ready; }
    std::function<void()> made;

private:
    struct Worker
    {
        int frame = -1;
        qint64 doneAt = std::numeric_limits<qint64>::max();
    };

    bool underWay(int frame) const
    {
        return std::any_of(m_workers.begin(), m_workers.end(),
                           [frame](Worker const& worker) { return worker.frame == frame; });
    }

    void startIdle()
    {
        for (Worker& worker : m_workers) {
            if (worker.frame >= 0)
                continue;
            for (QList<Job>& lane : m_lanes) {
                while (!lane.isEmpty() && worker.frame < 0) {
                    Job const job = lane.takeFirst();
                    if (m_ready.contains(job.frame) || underWay(job.frame)
                        || (job.latest > 0 && m_time + m_cost > job.latest))
                        continue;
                    worker.frame = job.frame;
                    worker.doneAt = m_time + m_cost;
                }
            }
        }
    }

    std::vector<Worker> m_workers;
    qint64 m_cost;
    qint64 m_time = 0;
    QSet<int> m_ready;
    QList<Job> m_lanes[LaneCount];
};

struct Shown
{
    int frame;
    qint64 at;
};

} // namespace

class TestPlaybackPipeline : public QObject
{
    Q_OBJECT

private slots:
    void noFrameIsShownMoreThanAPeriodLate_data();
    void noFrameIsShownMoreThanAPeriodLate();
};

void TestPlaybackPipeline::noFrameIsShownMoreThanAPeriodLate_data()
{
    QTest::addColumn<double>("costInPeriods");
    QTest::addColumn<int>("workers");

    QTest::newRow("0.5x") << 0.5 << 1;
    QTest::newRow("1x") << 1.0 << 1;
    QTest::newRow("3x, one worker") << 3.0 << 1;
    QTest::newRow("3x, four workers") << 3.0 << 4;
}

void TestPlaybackPipeline::noFrameIsShownMoreThanAPeriodLate()
{
    QFETCH(double, costInPeriods);
    QFETCH(int, workers);

    constexpr double rate = 10.0;
    constexpr qint64 period = 100;
    constexpr int ticks = 50;
    auto* clock = new HandClock;
    PlaybackController controller(nullptr, clock);
    controller.setFrameRate(rate);
    controller.setFrameRange(1, 200);
    controller.setActiveFrame(1);
    controller.setPlaybackModes(PlaybackController::Loop);

    SimulatedStore store(workers, qint64(costInPeriods * period));
    Model::FramePopulator populator(store);
    Model::FrameDisplayProxy proxy(store);
    proxy.setFramePeriod(period);

    QList<Shown> shown;
    auto const record = [&] {
        if (shown.isEmpty() || shown.last().frame != proxy.frameOnScreen())
            shown.append({proxy.frameOnScreen(), store.now()});
    };
    store.made = [&] {
        proxy.refresh();
        record();
    };
    connect(&controller, &PlaybackController::planChanged, &controller,
            [&](Model::PlaybackPlan const& plan) { populator.setPlan(plan); });
    connect(&controller, &PlaybackController::showFrame, &controller, [&](int frame) {
        store.runUntil(clock->elapsed());
        proxy.frameDue(frame);
        record();
        populator.frameShown(frame);
    });

    controller.startPlayback();
    QVERIFY(controller.isPlaying());
    QVERIFY(!populator.plan().isNull());
    QCOMPARE(populator.plan().frameRate(), rate);
    // The run's first frame is on screen from the start.
    proxy.reset(1);
    populator.frameShown(1);
    record();
    for (int i = 0; i < ticks; ++i) {
        store.runUntil(clock->elapsed() + clock->interval());
        QVERIFY(clock->tick());
    }
    controller.stopPlayback();
    QVERIFY(populator.plan().isNull());

    // Frame f is due (f - 1) periods into the run.
    for (Shown const& frame : std::as_const(shown)) {
        qint64 const late = frame.at - (frame.frame - 1) * period;
        QVERIFY2(late >= 0 && late <= period,
                 qPrintable(QStringLiteral("frame %1 shown at %2 ms").arg(frame.frame).arg(frame.at)));
    }
    // As many as the workers can make are shown, and little is made for a
    // frame the run passed without showing it.
    double const canMake = std::min(1.0, workers / costInPeriods);
    QVERIFY2(shown.size() >= int(ticks * canMake * 0.9),
             qPrintable(QStringLiteral("%1 of %2 shown").arg(shown.size()).arg(ticks)));
    QSet<int> onScreen;
    for (Shown const& frame : std::as_const(shown))
        onScreen.insert(frame.frame);
    int wasted = 0;
    for (int const frame : store.framesMade())
        wasted += frame <= ticks && !onScreen.contains(frame) ? 1 : 0;
    QVERIFY2(wasted <= 2, qPrintable(QStringLiteral("%1 made in vain").arg(wasted)));
}

QUILLMERE_TEST_MAIN(TestPlaybackPipeline)
#include "tst_playbackpipeline.moc"
