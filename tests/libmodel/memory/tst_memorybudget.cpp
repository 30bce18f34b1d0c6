#include "TestSupport.h"

#include "drawings/ColouredInk.h"
#include "drawings/ColouredInkCache.h"
#include "drawings/CoverageCache.h"
#include "drawings/PictureSource.h"
#include "images/PictureBuffers.h"
#include "images/PictureCache.h"
#include "images/RleImage.h"
#include "memory/MemoryBudget.h"
#include "memory/MemoryWatch.h"
#include "rendering/LayerPictureCache.h"

#include <QRandomGenerator>

#include <atomic>
#include <map>

using Model::MachineMemory;
using Model::MemoryBudget;

Q_DECLARE_METATYPE(Model::MachineMemory::Figures)

namespace {

constexpr qint64 MB = qint64(1) << 20;
constexpr qint64 GB = qint64(1) << 30;

MachineMemory::Figures machine(qint64 physical, qint64 available, qint64 limit = -1,
                               qint64 used = -1, quint64 limitHits = 0)
{
    MachineMemory::Figures figures;
    figures.physical = physical;
    figures.available = available;
    figures.limit = limit;
    figures.used = used;
    figures.limitHits = limitHits;
    return figures;
}

// One of the program's caches, as the budget sees it: filled with entries
// of about a megabyte until it holds more than it may.
struct SharedCache
{
    char const* name;
    int part;
    qint64 (*budget)();
    qint64 (*held)();
    void (*fill)(quint64 key);
};

quint64 nextKey()
{
    static std::atomic<quint64> key{quint64(1) << 48};
    return key++;
}

QImage noise(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(image.scanLine(y)),
                                              image.bytesPerLine() / 4);
    return image;
}

SharedCache const sharedCaches[] = {
    {"pictures", Model::PictureCache::budgetPart, &Model::PictureCache::budget,
     &Model::PictureCache::heldBytes,
     [](quint64 key) {
         Model::PictureCache::obtain(key, [] { return QImage(512, 512, QImage::Format_ARGB32); });
     }},
    {"stored coverage", Model::CoverageCache::budgetPart, &Model::CoverageCache::budget,
     &Model::CoverageCache::heldBytes,
     [](quint64 key) {
         Model::CoverageCache::obtain(key, [] {
             return std::make_shared<Model::RleImage const>(noise(1024, 512, QImage::Format_Alpha8));
         });
     }},
    {"layer pictures", Model::LayerPictureCache::budgetPart,
     [] { return Model::LayerPictureCache::shared().budget(); },
     [] { return Model::LayerPictureCache::shared().bytes(); },
     [](quint64 key) {
         Model::LayerPictureCache::Request request;
         request.picture = Model::PictureSource::fromImage(
             QImage(512, 512, QImage::Format_ARGB32_Premultiplied), key);
         request.frameSize = QSize(512, 512);
         Model::LayerPictureCache::shared().take(request);
     }},
    {"spare picture buffers", Model::PictureBuffers::budgetPart, &Model::PictureBuffers::budget,
     &Model::PictureBuffers::heldBytes,
     [](quint64 key) {
         // Each of a size of its own, so that none is taken again.
         Model::PictureBuffers::image(QSize(512 + int(key % 4096), 512), QImage::Format_RGB32);
     }},
    {"coloured ink", Model::ColouredInkCache::budgetPart, &Model::ColouredInkCache::budget,
     &Model::ColouredInkCache::heldBytes,
     [](quint64 key) {
         QImage coverage(512, 512, QImage::Format_Alpha8);
         coverage.fill(255);
         auto const table = Model::ColouredInk::tableOf({0xff204080u}, 1.0, true);
         Model::ColouredInkCache::insert(
             key, 1, table, true, Model::ColouredInk::make(coverage, coverage.rect(), table, true));
     }},
};

void overfill(SharedCache const& cache)
{
    qint64 const budget = cache.budget();
    for (int i = 0; i < 400 && cache.held() <= budget - MB; ++i)
        cache.fill(nextKey());
    // And beyond: whatever comes now must push older entries out.
    for (int i = 0; i < 8; ++i)
        cache.fill(nextKey());
}

} // namespace

class TestMemoryBudget : public QObject
{
    Q_OBJECT

private slots:
    void budgetFollowsTheMachine_data();
    void budgetFollowsTheMachine();
    void sharesNeverExceedTheWhole();
    void shrinksAtOnceAndGrowsAfterACalmSpell();
    void limitHitsHalveTheWhole();
    void watchHandsReadingsToTheBudget();
    void everyCacheKeepsWithinItsShare_data();
    void everyCacheKeepsWithinItsShare();
    void pressureShrinksTheCachesThemselves();
};

void TestMemoryBudget::budgetFollowsTheMachine_data()
{
    QTest::addColumn<MachineMemory::Figures>("figures");
    QTest::addColumn<qint64>("held");
    QTest::addColumn<qint64>("least");
    QTest::addColumn<qint64>("most");

    // A machine with room to spare lets the caches hold more than a small
    // one, but never most of it.
    QTest::newRow("16 GB, mostly free") << machine(16 * GB, 14 * GB) << qint64(0) << 1 * GB << 4 * GB;
    QTest::newRow("4 GB, mostly free") << machine(4 * GB, 3 * GB) << qint64(0) << 256 * MB << 1 * GB;
    QTest::newRow("256 GB: capped") << machine(256 * GB, 250 * GB) << qint64(0)
                                    << MemoryBudget::maximum << MemoryBudget::maximum;
    // Other programs took the memory: half of what is free at most, what
    // the caches hold counting as free (they could give it).
    QTest::newRow("16 GB, 600 MB free") << machine(16 * GB, 600 * MB) << qint64(0) << 64 * MB
                                        << 300 * MB;
    QTest::newRow("16 GB, 600 MB free beside 1 GB held")
        << machine(16 * GB, 600 * MB) << 1 * GB << 700 * MB << 850 * MB;
    QTest::newRow("nothing free") << machine(16 * GB, 0) << qint64(0) << MemoryBudget::minimum
                                  << MemoryBudget::minimum;
    // A control group far below the machine: room for the rest of the
    // program within it, however much the machine has.
    QTest::newRow("1.2 GB group on 24 GB")
        << machine(24 * GB, 22 * GB, 1228 * MB) << qint64(0) << 256 * MB << 480 * MB;
    QTest::newRow("1.2 GB group, the program's own 900 MB beside 200 MB held")
        << machine(24 * GB, 22 * GB, 1228 * MB, 1100 * MB) << 200 * MB << 150 * MB << 300 * MB;
    QTest::newRow("1.2 GB group, the caches hold what they may")
        << machine(24 * GB, 22 * GB, 1228 * MB, 800 * MB) << 400 * MB << 380 * MB << 450 * MB;
    QTest::newRow("group smaller than the program") << machine(24 * GB, 22 * GB, 200 * MB)
                                                    << qint64(0) << MemoryBudget::minimum
                                                    << MemoryBudget::minimum;
    QTest::newRow("group larger than the machine")
        << machine(8 * GB, 7 * GB, 64 * GB) << qint64(0) << 512 * MB << 1 * GB;
    // Nothing known: about what the program always had.
    QTest::newRow("unknown machine") << machine(-1, -1) << qint64(0) << 512 * MB << 2 * GB;
}

void TestMemoryBudget::budgetFollowsTheMachine()
{
    QFETCH(MachineMemory::Figures, figures);
    QFETCH(qint64, held);
    QFETCH(qint64, least);
    QFETCH(qint64, most);

    qint64 const budget = MemoryBudget::derive(figures, held);
    QVERIFY2(budget >= least && budget <= most,
             qPrintable(QStringLiteral("%1 MB").arg(budget / double(MB))));
    // Held to the budget, the caches leave the rest of the program the
    // same room: the next reading gives the same budget, not a smaller one.
    if (figures.limit > 0 && figures.used >= 0) {
        MachineMemory::Figures after = figures;
        after.used = figures.used - held + budget;
        QCOMPARE(MemoryBudget::derive(after, budget), budget);
    }
}

void TestMemoryBudget::sharesNeverExceedTheWhole()
{
    MemoryBudget budget(1000 * MB);
    std::map<QString, qint64> told;
    auto const member = [&](QString const& name, int part) {
        return budget.enrol(
            part, [&told, name](qint64 bytes) { told[name] = bytes; }, [] { return qint64(0); });
    };
    auto const sum = [&] {
        qint64 total = 0;
        for (auto const& [name, bytes] : told)
            total += bytes;
        return total;
    };

    // Told at once.
    int const pictures = member(QStringLiteral("pictures"), 300);
    int const frames = member(QStringLiteral("frames"), 400);
    QCOMPARE(told[QStringLiteral("pictures")], 300 * MB);
    QCOMPARE(told[QStringLiteral("frames")], 400 * MB);
    // Asked for more than the whole: each gets its part of the whole, and
    // those already in are told they have less.
    int const ink = member(QStringLiteral("ink"), 500);
    QVERIFY(sum() <= 1000 * MB);
    QVERIFY(told[QStringLiteral("pictures")] < 300 * MB);
    QCOMPARE(told[QStringLiteral("pictures")], budget.shareOf(pictures));
    QCOMPARE(told[QStringLiteral("ink")], budget.shareOf(ink));

    budget.leave(ink);
    told.erase(QStringLiteral("ink"));
    QCOMPARE(told[QStringLiteral("pictures")], 300 * MB);
    budget.setTotal(100 * MB);
    QCOMPARE(told[QStringLiteral("pictures")], 30 * MB);
    QCOMPARE(told[QStringLiteral("frames")], budget.shareOf(frames));
    QVERIFY(sum() <= budget.total());
}

void TestMemoryBudget::shrinksAtOnceAndGrowsAfterACalmSpell()
{
    MemoryBudget budget(2 * GB);
    qint64 told = -1;
    qint64 held = 1500 * MB;
    budget.enrol(1000, [&](qint64 bytes) { told = bytes; held = std::min(held, bytes); },
                 [&] { return held; });

    // Free memory runs short: the caches are told at the reading itself.
    budget.follow(machine(16 * GB, 100 * MB));
    qint64 const shrunk = budget.total();
    QVERIFY(shrunk < 1 * GB);
    QCOMPARE(told, shrunk);
    QVERIFY(held <= shrunk);

    // Free again: not at once, since memory just ran short.
    MachineMemory::Figures const roomy = machine(16 * GB, 14 * GB);
    for (int i = 0; i < MemoryBudget::calmPolls; ++i) {
        budget.follow(roomy);
        QCOMPARE(budget.total(), shrunk);
    }
    budget.follow(roomy);
    QVERIFY(budget.total() >= 1 * GB);
    QCOMPARE(told, budget.total());

    // Small changes of free memory leave the caches alone.
    qint64 const grown = budget.total();
    budget.follow(machine(16 * GB, 2 * grown - grown / 40 - held));
    QCOMPARE(budget.total(), grown);
}

void TestMemoryBudget::limitHitsHalveTheWhole()
{
    MachineMemory::Figures figures = machine(24 * GB, 22 * GB, 4 * GB, 1 * GB, 7);
    qint64 const start = MemoryBudget::derive(figures, 0);
    MemoryBudget budget(start);
    budget.enrol(1000, [](qint64) {}, [] { return qint64(0); });
    // Hits before the first reading happened before this program cared.
    budget.follow(figures);
    QCOMPARE(budget.total(), start);
    figures.limitHits = 9;
    budget.follow(figures);
    QCOMPARE(budget.total(), start / 2);
    // A pressure signal from elsewhere does the same, down to a floor.
    budget.relieve();
    QCOMPARE(budget.total(), start / 4);
    for (int i = 0; i < 4; ++i)
        budget.relieve();
    QCOMPARE(budget.total(), MemoryBudget::minimum);
}

void TestMemoryBudget::watchHandsReadingsToTheBudget()
{
    MemoryBudget budget(2 * GB);
    std::atomic<int> reads{0};
    {
        Model::MemoryWatch const watch(
            budget,
            [&] {
                ++reads;
                return machine(16 * GB, 10 * MB);
            },
            1);
        QTRY_COMPARE_WITH_TIMEOUT(budget.total(), MemoryBudget::minimum, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(watch.readings() >= 2, 60000);
    }
    QVERIFY(reads >= 2);
}

void TestMemoryBudget::everyCacheKeepsWithinItsShare_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(sharedCaches)); ++i)
        QTest::newRow(sharedCaches[i].name) << i;
}

void TestMemoryBudget::everyCacheKeepsWithinItsShare()
{
    QFETCH(int, index);
    SharedCache const& cache = sharedCaches[index];
    MemoryBudget& budget = MemoryBudget::shared();
    qint64 const before = budget.total();
    budget.setTotal(160 * MB);

    qint64 parts = 0;
    for (SharedCache const& each : sharedCaches)
        parts += each.budget();
    QVERIFY(parts <= budget.total());
    QCOMPARE(cache.budget(), budget.total() * cache.part / 1000);

    overfill(cache);
    QVERIFY(cache.held() > cache.budget() / 2);
    QVERIFY(cache.held() <= cache.budget());
    budget.setTotal(before);
}

void TestMemoryBudget::pressureShrinksTheCachesThemselves()
{
    MemoryBudget& budget = MemoryBudget::shared();
    qint64 const before = budget.total();
    budget.setTotal(160 * MB);
    std::vector<qint64> held;
    for (SharedCache const& cache : sharedCaches) {
        overfill(cache);
        held.push_back(cache.held());
    }

    // A group whose limit leaves the caches what they have, which hits its
    // limit between two readings.
    qint64 const limit = MemoryBudget::reserve + 320 * MB;
    budget.follow(machine(24 * GB, 22 * GB, limit, budget.held(), 3));
    QCOMPARE(budget.total(), 160 * MB);
    budget.follow(machine(24 * GB, 22 * GB, limit, budget.held(), 4));
    QCOMPARE(budget.total(), 80 * MB);
    for (size_t i = 0; i < held.size(); ++i) {
        SharedCache const& cache = sharedCaches[i];
        QVERIFY2(cache.budget() <= budget.total() * cache.part / 1000, cache.name);
        QVERIFY2(cache.held() <= cache.budget(), cache.name);
        QVERIFY2(cache.held() < held[i], cache.name);
    }
    budget.setTotal(before);
}

QUILLMERE_TEST_MAIN(TestMemoryBudget)
#include "tst_memorybudget.moc"
