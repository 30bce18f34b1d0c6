// The player tells the populator its plan and the frame it shows; the
// populator asks the store for what the run shows next, in the run's order,
// and only for what can be made in time. Checked against a store that only
// records, with no widgets and no clock but its own.
#include "playback/FramePopulator.h"
#include "playback/FrameStore.h"
#include "playback/PlaybackPlan.h"

#include <QSet>
#include <QTest>

namespace {

class RecordingStore : public Model::FrameStore
{
public:
    qint64 now() const override { return time; }
    bool isReady(int frame) const override { return ready.contains(frame); }
    void ask(Lane lane, QList<Job> const& jobs) override { asked[lane] = jobs; }
    qint64 frameCost() const override { return cost; }
    int workers() const override { return workerCount; }

    QList<int> frames(Lane lane) const
    {
        QList<int> numbers;
        for (Job const& job : asked[lane])
            numbers.append(job.frame);
        return numbers;
    }
    // Next due, then ahead: the order the workers take them in.
    QList<int> askedInOrder() const { return frames(NextDue) + frames(Ahead); }

    qint64 time = 5000;
    QSet<int> ready;
    qint64 cost = 0;
    int workerCount = 1;
    QList<Job> asked[LaneCount];
};

Model::PlaybackPlan plan(int first, int last, bool backwards, bool loops)
{
    // 10 fps: a period of 100 ms.
    return Model::PlaybackPlan(first, last, backwards, loops, 10.0);
}

} // namespace

Q_DECLARE_METATYPE(Model::PlaybackPlan)

class TestFramePopulator : public QObject
{
    Q_OBJECT

private slots:
    void asksForWhatTheRunShowsNext_data();
    void asksForWhatTheRunShowsNext();
    void framesPassedAreNoLongerAsked();
    void eachJobIsDueWhenThePlayerShowsIt();
};

void TestFramePopulator::asksForWhatTheRunShowsNext_data()
{
    QTest::addColumn<Model::PlaybackPlan>("plan");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("reach");
    QTest::addColumn<QList<int>>("ready");
    QTest::addColumn<int>("costInPeriods");
    QTest::addColumn<int>("workers");
    QTest::addColumn<QList<int>>("asked");

    QTest::newRow("a loop goes round the range") << plan(3, 10, false, true) << 9 << 4
                                                 << QList<int>{} << 0 << 1
                                                 << QList<int>{10, 3, 4, 5};
    QTest::newRow("backwards") << plan(1, 20, true, true) << 2 << 3 << QList<int>{} << 0 << 1
                               << QList<int>{1, 20, 19};
    QTest::newRow("a run once ends at the range") << plan(1, 10, false, false) << 8 << 6
                                                  << QList<int>{} << 0 << 1 << QList<int>{9, 10};
    QTest::newRow("never the shown frame again") << plan(1, 3, false, true) << 2 << 10
                                                 << QList<int>{} << 0 << 1 << QList<int>{3, 1};
    QTest::newRow("what is held is not asked") << plan(1, 20, false, true) << 1 << 5
                                               << QList<int>{2, 4} << 0 << 1
                                               << QList<int>{3, 5, 6};
    // A frame takes three periods: one worker makes every third frame, on
    // time, rather than every frame late.
    QTest::newRow("slow, one worker") << plan(1, 40, false, true) << 1 << 9 << QList<int>{} << 3
                                      << 1 << QList<int>{4, 7, 10};
    QTest::newRow("slow, two workers") << plan(1, 40, false, true) << 1 << 9 << QList<int>{} << 3
                                       << 2 << QList<int>{4, 5, 7, 8, 10};
    QTest::newRow("slow, held frames cost nothing") << plan(1, 40, false, true) << 1 << 6
                                                    << QList<int>{2, 3} << 3 << 1
                                                    << QList<int>{4, 7};
    QTest::newRow("as slow as a period") << plan(1, 40, false, true) << 1 << 4 << QList<int>{}
                                         << 1 << 1 << QList<int>{2, 3, 4, 5};
}

void TestFramePopulator::asksForWhatTheRunShowsNext()
{
    QFETCH(Model::PlaybackPlan, plan);
    QFETCH(int, shown);
    QFETCH(int, reach);
    QFETCH(QList<int>, ready);
    QFETCH(int, costInPeriods);
    QFETCH(int, workers);
    QFETCH(QList<int>, asked);

    RecordingStore store;
    store.ready = QSet<int>(ready.cbegin(), ready.cend());
    store.cost = costInPeriods * 100;
    store.workerCount = workers;
    Model::FramePopulator populator(store);
    populator.setReach(reach);
    populator.setPlan(plan);
    populator.frameShown(shown);

    QCOMPARE(store.askedInOrder(), asked);
    // The nearest is what the workers take first.
    QCOMPARE(store.frames(Model::FrameStore::NextDue), asked.mid(0, 1));
    QVERIFY(store.asked[Model::FrameStore::NeededNow].isEmpty());
}

// Every frame shown replaces what was asked: a frame the run went past is
// not made, nor is anything once the run stops.
void TestFramePopulator::framesPassedAreNoLongerAsked()
{
    RecordingStore store;
    Model::FramePopulator populator(store);
    populator.setReach(4);
    populator.setPlan(plan(1, 30, false, true));
    populator.frameShown(1);
    QCOMPARE(store.askedInOrder(), (QList<int>{2, 3, 4, 5}));

    // The player skipped to 7 on a busy machine.
    store.time += 600;
    populator.frameShown(7);
    QCOMPARE(store.askedInOrder(), (QList<int>{8, 9, 10, 11}));

    populator.setPlan(Model::PlaybackPlan());
    QVERIFY(store.askedInOrder().isEmpty());
    populator.frameShown(8);
    QVERIFY(store.askedInOrder().isEmpty());
}

// The store drops a job it cannot make before its limit: the limit is when
// the frame after it is due, since after that it would never be shown.
void TestFramePopulator::eachJobIsDueWhenThePlayerShowsIt()
{
    RecordingStore store;
    Model::FramePopulator populator(store);
    populator.setReach(3);
    populator.setPlan(Model::PlaybackPlan(1, 30, false, true, 25.0));
    populator.frameShown(10);
    QList<Model::FrameStore::Job> const jobs =
        store.asked[Model::FrameStore::NextDue] + store.asked[Model::FrameStore::Ahead];
    QCOMPARE(jobs.size(), 3);
    for (int k = 0; k < jobs.size(); ++k) {
        QCOMPARE(jobs.at(k).frame, 11 + k);
        QCOMPARE(jobs.at(k).due, store.time + 40 * (k + 1));
        QCOMPARE(jobs.at(k).latest, store.time + 40 * (k + 2));
    }
}

QTEST_GUILESS_MAIN(TestFramePopulator)
#include "tst_framepopulator.moc"
