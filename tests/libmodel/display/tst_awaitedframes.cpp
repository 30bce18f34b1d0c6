// What a play counts as made by its workers: the frames it asked for that
// came ready while they could still be shown, each once; not frames kept
// before they were asked for, nor frames that came after the play passed
// them.
#include "TestSupport.h"

#include "display/AwaitedFrames.h"

#include <QSet>

using Awaits = QList<QPair<int, qint64>>; // frame, the play's step it is due at

class TestAwaitedFrames : public QObject
{
    Q_OBJECT

private slots:
    void countsWhatCameInTime_data();
    void countsWhatCameInTime();
};

void TestAwaitedFrames::countsWhatCameInTime_data()
{
    QTest::addColumn<QSet<int>>("keptBefore");
    QTest::addColumn<Awaits>("asked");
    // Two looks: the frames ready by each, and the oldest step still of use.
    QTest::addColumn<QSet<int>>("readyFirst");
    QTest::addColumn<qint64>("oldestFirst");
    QTest::addColumn<QSet<int>>("readySecond");
    QTest::addColumn<qint64>("oldestSecond");
    QTest::addColumn<int>("madeFirst");
    QTest::addColumn<int>("madeSecond");

    Awaits const two{{5, 10}, {9, 14}};
    QTest::newRow("made in time, each once")
        << QSet<int>{} << two << QSet<int>{5} << qint64(8) << QSet<int>{5, 9} << qint64(12) << 1 << 1;
    QTest::newRow("made after the play passed it")
        << QSet<int>{} << two << QSet<int>{} << qint64(11) << QSet<int>{5, 9} << qint64(12) << 0 << 1;
    QTest::newRow("kept before it was asked for")
        << QSet<int>{5} << two << QSet<int>{5} << qint64(8) << QSet<int>{5} << qint64(8) << 0 << 0;
    QTest::newRow("asked for again at every look")
        << QSet<int>{} << Awaits{{5, 10}, {5, 10}, {5, 11}} << QSet<int>{5} << qint64(8) << QSet<int>{5}
        << qint64(8) << 1 << 0;
    Awaits many;
    for (int frame = 1; frame <= 3 * Model::AwaitedFrames::most; ++frame)
        many.append({frame, frame});
    QSet<int> all;
    for (auto const& [frame, step] : many)
        all.insert(frame);
    QTest::newRow("the nearest few only")
        << QSet<int>{} << many << all << qint64(0) << all << qint64(0) << int(Model::AwaitedFrames::most) << 0;
}

void TestAwaitedFrames::countsWhatCameInTime()
{
    QFETCH(QSet<int>, keptBefore);
    QFETCH(Awaits, asked);
    QFETCH(QSet<int>, readyFirst);
    QFETCH(qint64, oldestFirst);
    QFETCH(QSet<int>, readySecond);
    QFETCH(qint64, oldestSecond);
    QFETCH(int, madeFirst);
    QFETCH(int, madeSecond);

    QSet<int> ready = keptBefore;
    Model::AwaitedFrames awaited([&ready](int frame) { return ready.contains(frame); });
    for (auto const& [frame, step] : asked)
        awaited.await(frame, step);
    ready = readyFirst;
    QCOMPARE(awaited.madeSince(oldestFirst), madeFirst);
    ready = readySecond;
    QCOMPARE(awaited.madeSince(oldestSecond), madeSecond);
}

QUILLMERE_TEST_MAIN(TestAwaitedFrames)
#include "tst_awaitedframes.moc"
