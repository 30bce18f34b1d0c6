// The frames a play run shows after a frame, as those who make frames ahead
// count them: round a loop either way, to the end of a single run, and into
// the range from a frame outside it.
#include "TestSupport.h"

#include "display/PlaybackPlan.h"

#include <limits>

class TestPlaybackPlan : public QObject
{
    Q_OBJECT

private slots:
    void frameAfter_data();
    void frameAfter();
    void manyStepsGoAsFarAsOneAtATime();
};

void TestPlaybackPlan::frameAfter_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<bool>("loops");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("after");

    QTest::newRow("loop, next") << 3 << 7 << false << true << 5 << 1 << 6;
    QTest::newRow("loop, round from the end") << 3 << 7 << false << true << 7 << 1 << 3;
    QTest::newRow("loop, more than a lap") << 3 << 7 << false << true << 5 << 7 << 7;
    QTest::newRow("loop, no step") << 3 << 7 << false << true << 5 << 0 << 5;
    QTest::newRow("backwards loop, round from the start") << 3 << 7 << true << true << 3 << 1 << 7;
    QTest::newRow("backwards loop, three") << 3 << 7 << true << true << 5 << 3 << 7;
    QTest::newRow("once, last frame") << 3 << 7 << false << false << 6 << 1 << 7;
    QTest::newRow("once, ended") << 3 << 7 << false << false << 7 << 1 << -1;
    QTest::newRow("backwards once, ended") << 3 << 7 << true << false << 4 << 2 << -1;
    QTest::newRow("one frame loops on it") << 4 << 4 << false << true << 4 << 5 << 4;
    QTest::newRow("before the range, walking in") << 3 << 7 << false << true << 1 << 1 << 2;
    QTest::newRow("before the range, into it") << 3 << 7 << false << true << 1 << 4 << 5;
    QTest::newRow("past the end, round to the start") << 3 << 7 << false << true << 9 << 1 << 3;
    QTest::newRow("past the end, on from the start") << 3 << 7 << false << true << 9 << 2 << 4;
    QTest::newRow("past the end once, ended") << 3 << 7 << false << false << 9 << 1 << -1;
    QTest::newRow("backwards, above the range, walking in")
        << 3 << 7 << true << true << 9 << 3 << 6;
    QTest::newRow("backwards, below the range, round to the end")
        << 3 << 7 << true << true << 1 << 1 << 7;
    QTest::newRow("a lap the size of int")
        << 1 << 10 << false << true << 1 << std::numeric_limits<int>::max() << 8;
    QTest::newRow("steps back") << 3 << 7 << false << true << 5 << -1 << -1;
    QTest::newRow("no range") << 0 << 7 << false << true << 5 << 1 << -1;
}

void TestPlaybackPlan::frameAfter()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(bool, backwards);
    QFETCH(bool, loops);
    QFETCH(int, frame);
    QFETCH(int, steps);
    QFETCH(int, after);

    QCOMPARE(Model::PlaybackPlan(first, last, backwards, loops, 24.0).frameAfter(frame, steps),
             after);
}

// Every way and every start, inside the range or not: k steps at once land
// where k single steps do, and a single run ends once for good; within the
// range, the steps from a frame to where they land count them again (less
// than a lap), and a run that ends never steps back.
void TestPlaybackPlan::manyStepsGoAsFarAsOneAtATime()
{
    for (bool const backwards : {false, true}) {
        for (bool const loops : {false, true}) {
            Model::PlaybackPlan const plan(3, 7, backwards, loops, 12.0);
            for (int frame = 0; frame <= 10; ++frame) {
                int stepped = frame;
                for (int steps = 1; steps <= 16; ++steps) {
                    stepped = stepped < 0 ? -1 : plan.frameAfter(stepped, 1);
                    QVERIFY2(plan.frameAfter(frame, steps) == stepped,
                             qPrintable(QStringLiteral("%1 steps from %2 (%3, %4)")
                                            .arg(steps)
                                            .arg(frame)
                                            .arg(backwards ? "backwards" : "forwards")
                                            .arg(loops ? "loop" : "once")));
                    bool const within = frame >= 3 && frame <= 7;
                    if (within && stepped >= 1 && steps < 5) {
                        QCOMPARE(plan.stepsTo(frame, stepped), steps);
                        if (!loops && steps > 0)
                            QCOMPARE(plan.stepsTo(stepped, frame), -1);
                    }
                }
            }
        }
    }
}

QUILLMERE_TEST_MAIN(TestPlaybackPlan)

#include "tst_playbackplan.moc"
