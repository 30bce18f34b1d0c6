// How many frames a period a play's workers make, all of them at work: the
// rate a thinned-out play spreads its frames by. Time in which none, or only
// some, of them had a picture to make tells nothing of how fast they are.
#include "TestSupport.h"

#include "display/WorkerRate.h"

namespace {

constexpr qint64 Period = 100;

// At each look: the time, the share of the workers at work, and the frames
// made since the look before.
struct Look
{
    qint64 at;
    double atWork;
    double made;
};

} // namespace

Q_DECLARE_METATYPE(QList<Look>)

class TestWorkerRate : public QObject
{
    Q_OBJECT

private slots:
    void isWhatAllTheWorkersMake_data();
    void isWhatAllTheWorkersMake();
};

void TestWorkerRate::isWhatAllTheWorkersMake_data()
{
    QTest::addColumn<QList<Look>>("looks");
    QTest::addColumn<double>("framesPerPeriod");

    // Two workers, each making a frame in three periods: two thirds of a
    // frame a period between them.
    QTest::newRow("both at work") << QList<Look>{{0, 1.0, 0}, {300, 1.0, 2}, {600, 1.0, 2}, {900, 1.0, 2}}
                                  << 2.0 / 3;
    // Asked for one frame at a time, one of them makes a frame in three
    // periods while the other has nothing to do.
    QTest::newRow("one of two at work")
        << QList<Look>{{0, 0.5, 0}, {300, 0.5, 1}, {600, 0.5, 1}, {900, 0.5, 1}, {1200, 0.5, 1}} << 2.0 / 3;
    QTest::newRow("both, then one") << QList<Look>{{0, 1.0, 0}, {300, 1.0, 2}, {600, 0.5, 2}, {900, 0.5, 1}}
                                    << 2.0 / 3;
    // Idle between: a second with nothing asked for counts for nothing.
    QTest::newRow("idle between")
        << QList<Look>{{0, 1.0, 0}, {300, 0.0, 2}, {1300, 0.0, 0}, {1300, 1.0, 0}, {1600, 1.0, 2}} << 2.0 / 3;
    // At work on pictures none of which is made yet: the rate is the one
    // the frames made told.
    QTest::newRow("none made since")
        << QList<Look>{{0, 1.0, 0}, {300, 1.0, 2}, {600, 1.0, 2}, {900, 1.0, 2}, {1000, 1.0, 0}, {1200, 1.0, 0}}
        << 2.0 / 3;
    // Too few frames made to tell.
    QTest::newRow("two frames") << QList<Look>{{0, 1.0, 0}, {300, 1.0, 2}} << -1.0;
}

void TestWorkerRate::isWhatAllTheWorkersMake()
{
    QFETCH(QList<Look>, looks);
    QFETCH(double, framesPerPeriod);

    Model::WorkerRate rate;
    rate.start(looks.first().at);
    for (Look const& look : looks)
        rate.look(look.at, look.atWork, look.made);
    if (framesPerPeriod < 0)
        QVERIFY(rate.framesPerPeriod(Period) < 0);
    else
        QVERIFY2(qAbs(rate.framesPerPeriod(Period) - framesPerPeriod) < 0.01,
                 qPrintable(QString::number(rate.framesPerPeriod(Period))));
}

QUILLMERE_TEST_MAIN(TestWorkerRate)
#include "tst_workerrate.moc"
