// Caches that stood still a while go back to what the screen needs, once,
// and not while they are in use.
#include "TestSupport.h"

#include "memory/CacheRest.h"
#include "memory/MemoryBudget.h"

#include <QtTest>

#include <algorithm>

using Model::CacheRest;
using Model::MemoryBudget;

namespace {

constexpr qint64 MB = qint64(1) << 20;

} // namespace

class TestCacheRest : public QObject
{
    Q_OBJECT

private slots:
    void stillCachesKeepWhatTheScreenNeeds_data();
    void stillCachesKeepWhatTheScreenNeeds();
};

void TestCacheRest::stillCachesKeepWhatTheScreenNeeds_data()
{
    QTest::addColumn<qint64>("screenful");
    QTest::addColumn<qint64>("kept");
    QTest::newRow("a large screenful") << 100 * MB << 100 * MB;
    QTest::newRow("a small one") << 4 * MB << CacheRest::keptAtLeast;
}

void TestCacheRest::stillCachesKeepWhatTheScreenNeeds()
{
    QFETCH(qint64, screenful);
    QFETCH(qint64, kept);

    MemoryBudget budget(2048 * MB);
    // A cache that lets its oldest entries go down to its share.
    qint64 held = 0;
    int const frames = budget.enrol(
        1000, [&held](qint64 share) { held = std::min(held, share); }, [&held] { return held; });
    budget.needAtLeast(frames, screenful);
    CacheRest rest(budget);

    // A play: what the cache holds changes at every poll.
    for (int poll = 0; poll < 3 * CacheRest::stillPolls; ++poll) {
        held = std::min<qint64>(held + 40 * MB, 1500 * MB) - (poll % 2) * MB;
        QVERIFY(!rest.poll());
    }
    qint64 const played = held;
    // At rest, the cache keeps all it holds until it stood still long enough.
    for (int poll = 1; poll < CacheRest::stillPolls; ++poll)
        QVERIFY(!rest.poll());
    QCOMPARE(held, played);
    QVERIFY(rest.poll());
    QCOMPARE(held, kept);
    QCOMPARE(budget.total(), 2048 * MB);
    // Once: the rest that follows lets nothing more go.
    for (int poll = 0; poll < 3 * CacheRest::stillPolls; ++poll)
        QVERIFY(!rest.poll());

    // Another play, and rest again after it.
    held = 900 * MB;
    for (int poll = 0; poll < CacheRest::stillPolls; ++poll)
        QVERIFY(!rest.poll());
    QVERIFY(rest.poll());
    QCOMPARE(held, kept);
}

QUILLMERE_TEST_MAIN(TestCacheRest)
#include "tst_cacherest.moc"
