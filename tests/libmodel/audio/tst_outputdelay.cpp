// When the sound handed to an output is heard, from what the output says it
// has played: only answers an output can give are believed.
#include "TestSupport.h"

#include "audio/OutputDelay.h"

#include <QList>
#include <QTest>

namespace {

// At ms, the output has played playedMs of the handedMs handed to it.
struct Answer
{
    qint64 ms;
    qint64 playedMs;
    qint64 handedMs;
};
using Answers = QList<Answer>;

constexpr qint64 Ms = 1000000;
// What the output can hold ahead of the listener.
constexpr qint64 HoldsMs = 450;

// An output that has played since startMs, holding aheadMs ahead of what
// it plays: its answers every 10 ms over [fromMs, toMs).
Answers playing(qint64 startMs, qint64 aheadMs, qint64 fromMs, qint64 toMs)
{
    Answers answers;
    for (qint64 ms = fromMs; ms < toMs; ms += 10)
        answers.append({ms, ms - startMs, ms - startMs + aheadMs});
    return answers;
}

// As playing, each answer's played position off by -strayMs, 0 or strayMs in
// turn: the middle answer of a moment holds, not an average.
Answers straying(qint64 startMs, qint64 aheadMs, qint64 strayMs, qint64 fromMs, qint64 toMs)
{
    Answers answers = playing(startMs, aheadMs, fromMs, toMs);
    for (qsizetype i = 0; i < answers.size(); ++i) {
        qint64 const stray = (i % 3 - 1) * strayMs;
        answers[i].playedMs += stray;
        answers[i].handedMs += stray;
    }
    return answers;
}

// An output whose answers say the same over [fromMs, toMs).
Answers still(qint64 playedMs, qint64 handedMs, qint64 fromMs, qint64 toMs)
{
    Answers answers;
    for (qint64 ms = fromMs; ms < toMs; ms += 10)
        answers.append({ms, playedMs, handedMs});
    return answers;
}

} // namespace

Q_DECLARE_METATYPE(Answers)

class TestOutputDelay : public QObject
{
    Q_OBJECT

private slots:
    // The output's answers, and when the first byte handed to it is heard
    // by them (-1: not known).
    void heardByTheAnswersAnOutputCanGive_data()
    {
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<qint64>("heardMs");

        QTest::newRow("playing steadily") << playing(100, 200, 0, 1000) << qint64(100);
        QTest::newRow("played position frozen at 0") << still(0, 200, 0, 2000) << qint64(-1);
        QTest::newRow("stale answers before the output ran")
            << still(0, 200, 0, 300) + playing(300, 200, 300, 330) << qint64(300);
        QTest::newRow("a stale position before the output ran")
            << still(40, 200, 0, 300) + playing(260, 200, 300, 330) << qint64(260);
        QTest::newRow("while the output stalls")
            << playing(100, 200, 0, 1000) + still(900, 1100, 1000, 1500) << qint64(100);
        QTest::newRow("after the output stalled")
            << playing(100, 200, 0, 1000) + still(900, 1100, 1000, 1500)
                   + playing(600, 200, 1500, 1530)
            << qint64(600);
        QTest::newRow("the played position jumps a second ahead")
            << playing(100, 200, 0, 1000) + playing(-900, -800, 1000, 1500) << qint64(100);
        QTest::newRow("the played position jumps half a second back")
            << playing(100, 200, 0, 1000) + playing(600, 700, 1000, 1500) << qint64(100);
        QTest::newRow("answers stray around the true one")
            << straying(100, 200, 4, 0, 1000) << qint64(100);
        QTest::newRow("straying answers after a stall")
            << straying(100, 200, 4, 0, 1000) + still(900, 1100, 1000, 1500)
                   + straying(600, 200, 3, 1500, 1900)
            << qint64(600);
        QTest::newRow("holding more than the output can")
            << playing(100, HoldsMs + 50, 0, 1000) << qint64(-1);
    }

    void heardByTheAnswersAnOutputCanGive()
    {
        QFETCH(Answers, answers);
        QFETCH(qint64, heardMs);

        Model::OutputDelay delay(HoldsMs * Ms);
        for (const Answer& a : answers)
            delay.feed(a.ms * Ms, a.playedMs * Ms, a.handedMs * Ms);
        const std::optional<qint64> heard = delay.heardAt(0);
        QCOMPARE(heard ? *heard / Ms : -1, heardMs);
        if (heard)
            QCOMPARE(*delay.heardAt(250 * Ms), *heard + 250 * Ms);
    }

    // A restarted output starts from nothing: what it said before counts no
    // more, nor does its first answer.
    void aRestartForgetsTheAnswersBefore()
    {
        Model::OutputDelay delay(HoldsMs * Ms);
        for (const Answer& a : playing(100, 200, 0, 1000))
            delay.feed(a.ms * Ms, a.playedMs * Ms, a.handedMs * Ms);
        QVERIFY(delay.heardAt(0));

        delay.restart(HoldsMs * Ms);
        QVERIFY(!delay.heardAt(0));
        delay.feed(1000 * Ms, 5 * Ms, 200 * Ms);
        QVERIFY(!delay.heardAt(0));
        delay.feed(1010 * Ms, 15 * Ms, 210 * Ms);
        QCOMPARE(*delay.heardAt(0), 995 * Ms);
    }
};

QUILLMERE_TEST_MAIN(TestOutputDelay)
#include "tst_outputdelay.moc"
