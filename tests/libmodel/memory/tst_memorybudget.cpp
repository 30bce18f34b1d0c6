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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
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
    void keepAtMostTrimsTheCachesNotTheWhole();
    void shrinksAtOnceAndGrowsAfterACalmSpell();
    void limitHitsHalveTheWhole();
    void pressureIsWhatCannotBeTakenBack_data();
    void pressureIsWhatCannotBeTakenBack();
    void aScreenfulIsKeptWhileTheLimitHasRoom();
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
    // Groups below twice the reserve: a working budget that grows with
    // the limit, the rest left to the program.
    QTest::newRow("256 MB group") << machine(24 * GB, 22 * GB, 256 * MB) << qint64(0) << 64 * MB
                                  << 64 * MB;
    QTest::newRow("320 MB group") << machine(24 * GB, 22 * GB, 320 * MB) << qint64(0) << 80 * MB
                                  << 80 * MB;
    QTest::newRow("384 MB group") << machine(24 * GB, 22 * GB, 384 * MB) << qint64(0) << 96 * MB
                                  << 96 * MB;
    QTest::newRow("128 MB group") << machine(24 * GB, 22 * GB, 128 * MB) << qint64(0) << 32 * MB
                                  << 32 * MB;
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

// After an export the caches hold what they held before it, and may fill
// again as before.
void TestMemoryBudget::keepAtMostTrimsTheCachesNotTheWhole()
{
    MemoryBudget budget(1000 * MB);
    // Caches that let entries go when told of less.
    qint64 pictures = 0;
    qint64 frames = 0;
    int const picturesId = budget.enrol(
        300, [&pictures](qint64 bytes) { pictures = std::min(pictures, bytes); }, [&pictures] { return pictures; });
    budget.enrol(400, [&frames](qint64 bytes) { frames = std::min(frames, bytes); }, [&frames] { return frames; });
    pictures = 300 * MB;
    frames = 400 * MB;

    budget.keepAtMost(350 * MB);
    QVERIFY2(pictures + frames <= 350 * MB, qPrintable(QString::number((pictures + frames) / MB)));
    QVERIFY(pictures > 0 && frames > 0);
    QCOMPARE(budget.total(), 1000 * MB);
    QCOMPARE(budget.shareOf(picturesId), 300 * MB);

    // Caches that hold less already keep it all.
    pictures = 100 * MB;
    frames = 100 * MB;
    budget.keepAtMost(350 * MB);
    QCOMPARE(pictures, 100 * MB);
    QCOMPARE(frames, 100 * MB);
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
    MachineMemory::Figures figures = machine(24 * GB, 22 * GB, 4 * GB, 2560 * MB, 7);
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

void TestMemoryBudget::pressureIsWhatCannotBeTakenBack_data()
{
    QTest::addColumn<bool>("unified");
    QTest::addColumn<bool>("highMark");
    QTest::addColumn<qint64>("anonymousAtEnd");
    QTest::addColumn<bool>("shrinks");

    // A file read beside the program fills the group with page cache that
    // the kernel takes back at the limit, over and over.
    QTest::newRow("older hierarchy, a file read") << false << false << 200 * MB << false;
    QTest::newRow("unified, a file read") << true << false << 200 * MB << false;
    QTest::newRow("unified, a file read past the high mark") << true << true << 200 * MB << false;
    // The program's own memory nears the limit.
    QTest::newRow("older hierarchy, the program grows") << false << false << 1000 * MB << true;
    QTest::newRow("unified, the program grows") << true << false << 1000 * MB << true;
    QTest::newRow("unified, the program grows past the high mark") << true << true << 1000 * MB
                                                                  << true;
}

void TestMemoryBudget::pressureIsWhatCannotBeTakenBack()
{
    QFETCH(bool, unified);
    QFETCH(bool, highMark);
    QFETCH(qint64, anonymousAtEnd);
    QFETCH(bool, shrinks);

    // The kernel's files of a group of 1.2 GB whose only process is this
    // one, read as the budget's watch reads them, once a second.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    auto const write = [&](QString const& name, QByteArray const& text) {
        QString const path = root.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    QString const group = unified ? QStringLiteral("sys/session") : QStringLiteral("sys/memory/session");
    qint64 const limit = 1200 * MB;
    QVERIFY(write(QStringLiteral("proc/meminfo"), "MemTotal: 25165824 kB\nMemAvailable: 20971520 kB\n"));
    QVERIFY(write(QStringLiteral("proc/self/cgroup"),
                  unified ? "0::/session\n" : "4:memory:/session\n0::/\n"));
    if (unified) {
        QVERIFY(write(QStringLiteral("sys/cgroup.controllers"), "memory\n"));
        QVERIFY(write(group + "/memory.max", QByteArray::number(limit)));
        QVERIFY(write(group + "/memory.high", highMark ? QByteArray::number(limit - 100 * MB) : "max"));
    } else {
        QVERIFY(write(group + "/memory.limit_in_bytes", QByteArray::number(limit)));
    }
    constexpr int Polls = 16;
    auto const poll = [&](int i) {
        qint64 const anonymous = 200 * MB + (anonymousAtEnd - 200 * MB) * i / (Polls - 1);
        qint64 const cache = limit - 20 * MB - anonymous;
        QByteArray const kilobytes = QByteArray::number(anonymous / 1024);
        bool written = write(QStringLiteral("proc/self/status"), "RssAnon:\t" + kilobytes + " kB\n");
        if (unified) {
            written = written
                      && write(group + "/memory.current", QByteArray::number(anonymous + cache))
                      && write(group + "/memory.stat", "anon " + QByteArray::number(anonymous)
                                                           + "\nfile " + QByteArray::number(cache)
                                                           + "\nfile_mapped 4194304\n")
                      && write(group + "/memory.events",
                               "low " + QByteArray::number(i * 7) + "\nhigh "
                                   + QByteArray::number(highMark ? i * 40 : 0) + "\nmax "
                                   + QByteArray::number(i * 50) + "\noom 0\n");
        } else {
            written = written
                      && write(group + "/memory.usage_in_bytes", QByteArray::number(anonymous + cache))
                      && write(group + "/memory.stat", "total_cache " + QByteArray::number(cache)
                                                           + "\ntotal_rss " + QByteArray::number(anonymous)
                                                           + "\ntotal_mapped_file 4194304\n")
                      && write(group + "/memory.failcnt", QByteArray::number(92 + i * 50))
                      && write(group + "/memory.oom_control", "under_oom 0\noom_kill 0\n");
        }
        return written ? MachineMemory::read(root.filePath(QStringLiteral("proc")),
                                             root.filePath(QStringLiteral("sys")))
                       : MachineMemory::Figures();
    };

    MachineMemory::Figures const first = poll(0);
    QCOMPARE(first.limit, highMark ? limit - 100 * MB : limit);
    MemoryBudget budget(MemoryBudget::derive(first, 0));
    budget.enrol(1000, [](qint64) {}, [] { return qint64(0); });
    budget.follow(first);
    qint64 const start = budget.total();
    QVERIFY2(start >= 300 * MB, qPrintable(QStringLiteral("%1 MB").arg(start / MB)));
    qint64 lowest = start;
    for (int i = 1; i < Polls; ++i) {
        budget.follow(poll(i));
        lowest = std::min(lowest, budget.total());
    }
    if (shrinks) {
        // Room for the program to grow on: half of what it leaves.
        QVERIFY(budget.total() <= (limit - anonymousAtEnd) / 2);
    } else {
        QCOMPARE(lowest, start);
    }
}

void TestMemoryBudget::aScreenfulIsKeptWhileTheLimitHasRoom()
{
    // A group of 800 MB whose program holds 500 MB besides the caches.
    MachineMemory::Figures const group = machine(24 * GB, 20 * GB, 800 * MB, 500 * MB);
    MemoryBudget budget(MemoryBudget::derive(group, 0));
    qint64 frames = -1;
    qint64 others = -1;
    int const frameCache = budget.enrol(400, [&](qint64 bytes) { frames = bytes; }, [] { return qint64(0); });
    budget.enrol(600, [&](qint64 bytes) { others = bytes; }, [] { return qint64(0); });
    budget.follow(group);
    qint64 const whole = budget.total();
    QCOMPARE(frames, whole * 4 / 10);

    // One screenful of 4K frames: more than the frames' part. Theirs at
    // once; the others give it up.
    qint64 const screenful = 130 * MB;
    budget.needAtLeast(frameCache, screenful);
    QCOMPARE(budget.total(), whole);
    QCOMPARE(frames, screenful);
    QCOMPARE(others, whole - screenful);
    // Nor does pressure take it.
    budget.relieve();
    budget.follow(machine(24 * GB, 20 * GB, 800 * MB, 500 * MB, 1));
    budget.follow(machine(24 * GB, 20 * GB, 800 * MB, 500 * MB, 2));
    QCOMPARE(budget.total(), screenful);
    QCOMPARE(frames, screenful);

    // Where the limit has no room for it, as much as it has: the rest of
    // the program keeps its room to grow.
    budget.follow(machine(24 * GB, 20 * GB, 800 * MB, 680 * MB, 2));
    QVERIFY(budget.total() < screenful);
    QVERIFY(budget.total() >= 50 * MB);
    budget.needAtLeast(frameCache, 0);
    QVERIFY(frames < budget.total());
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
    qint64 const used = budget.held() + 330 * MB;
    budget.follow(machine(24 * GB, 22 * GB, limit, used, 3));
    QCOMPARE(budget.total(), 160 * MB);
    budget.follow(machine(24 * GB, 22 * GB, limit, used, 4));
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
