// The level a play shows its frames at, from the machine's own figures as
// the kernel writes them (crafted trees of control groups): the view's
// wherever the budget keeps a few frames ahead, coarser only where a limit
// leaves too little for them, and just coarse enough.
#include "CraftedMachine.h"
#include "TestSupport.h"

#include "display/PlayLevel.h"
#include "memory/MachineMemory.h"
#include "memory/MemoryBudget.h"

#include <QSize>

using Model::PlayLevel;

namespace {

using Files = CraftedMachine::Files;

constexpr qint64 MB = qint64(1) << 20;

// One frame's layer pictures at full size and the frame composed of them.
qint64 frameBytes(QSize size, int pictureLayers)
{
    return qint64(size.width()) * size.height() * 4 * (pictureLayers + 1);
}

Files machine(QByteArray const& cgroup)
{
    return {{QStringLiteral("proc/meminfo"),
             "MemTotal:       16384000 kB\nMemFree:         1000000 kB\nMemAvailable:    8192000 kB\n"},
            {QStringLiteral("proc/self/status"), "Name:\tquillmere\nRssAnon:\t  122880 kB\n"},
            {QStringLiteral("proc/self/cgroup"), cgroup}};
}

// A group of the older hierarchy with the limit, holding 120 MB anonymous
// and a scene file of 600 MB mapped whole, most of it resident.
Files olderGroup(qint64 limit)
{
    Files files = machine("4:memory:/bench/limit\n0::/\n");
    QString const group = QStringLiteral("sys/memory/bench/limit/");
    files[group + "memory.limit_in_bytes"] = QByteArray::number(limit) + '\n';
    files[group + "memory.usage_in_bytes"] = QByteArray::number(limit - 8 * MB) + '\n';
    files[group + "memory.stat"] = "cache 1\nrss 1\ntotal_cache " + QByteArray::number(limit - 128 * MB)
                                   + "\ntotal_rss " + QByteArray::number(120 * MB) + "\ntotal_mapped_file "
                                   + QByteArray::number(limit - 140 * MB) + "\ntotal_shmem 0\n";
    files[group + "memory.failcnt"] = "5000\n";
    files[QStringLiteral("sys/memory/memory.limit_in_bytes")] = "9223372036854771712\n";
    return files;
}

// The unified hierarchy, the group with its limit or none.
Files unifiedGroup(qint64 limit)
{
    Files files = machine("0::/user.slice/quillmere.scope\n");
    files[QStringLiteral("sys/cgroup.controllers")] = "cpu memory\n";
    QString const group = QStringLiteral("sys/user.slice/quillmere.scope/");
    files[group + "memory.max"] = limit > 0 ? QByteArray::number(limit) + '\n' : QByteArray("max\n");
    files[group + "memory.current"] = QByteArray::number(300 * MB) + '\n';
    files[group + "memory.stat"] = "anon " + QByteArray::number(120 * MB) + "\nfile "
                                   + QByteArray::number(180 * MB) + "\nfile_mapped "
                                   + QByteArray::number(170 * MB) + "\nshmem 0\n";
    return files;
}

} // namespace

class TestPlayLevel : public QObject
{
    Q_OBJECT

private slots:
    void aPlayThinsOnlyWhereTheLimitLeavesTooLittle_data();
    void aPlayThinsOnlyWhereTheLimitLeavesTooLittle();
};

void TestPlayLevel::aPlayThinsOnlyWhereTheLimitLeavesTooLittle_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<int>("pictureLayers");
    QTest::addColumn<int>("view");
    QTest::addColumn<bool>("coarser");

    QSize const uhd(3840, 2160);
    QSize const hd(1920, 1080);
    QTest::newRow("4K under 800 MB, mostly a mapped file") << olderGroup(800 * MB) << uhd << 3 << 1 << true;
    QTest::newRow("4K under 800 MB, unified") << unifiedGroup(800 * MB) << uhd << 3 << 1 << true;
    QTest::newRow("4K, no limit") << unifiedGroup(-1) << uhd << 3 << 1 << false;
    QTest::newRow("4K under 4 GB") << olderGroup(4096 * MB) << uhd << 3 << 1 << false;
    QTest::newRow("4K under 800 MB, a view at a quarter") << olderGroup(800 * MB) << uhd << 3 << 4 << false;
    QTest::newRow("HD of one layer under 800 MB") << olderGroup(800 * MB) << hd << 1 << 1 << false;
    QTest::newRow("HD of three layers under 512 MB") << olderGroup(512 * MB) << hd << 3 << 1 << true;
}

void TestPlayLevel::aPlayThinsOnlyWhereTheLimitLeavesTooLittle()
{
    QFETCH(Files, files);
    QFETCH(QSize, frame);
    QFETCH(int, pictureLayers);
    QFETCH(int, view);
    QFETCH(bool, coarser);

    std::optional<Model::MachineMemory::Figures> const figures = CraftedMachine::read(files);
    QVERIFY(figures);
    // Half of the caches' budget is what the read-ahead fills.
    qint64 const room = Model::MemoryBudget::derive(*figures, 0) / 2;
    qint64 const bytes = frameBytes(frame, pictureLayers);
    int const level = PlayLevel::of(view, bytes, room);

    QCOMPARE(level > view, coarser);
    QVERIFY(level >= view);
    auto const aheadAt = [&](int at) { return double(room) / (double(bytes) / (double(at) * at)); };
    // The play keeps a few frames ahead at its level, and a finer level
    // than the one chosen would not.
    QVERIFY2(aheadAt(level) >= PlayLevel::framesAhead || level == PlayLevel::maximum,
             qPrintable(QStringLiteral("%1 frames fit at level %2").arg(aheadAt(level)).arg(level)));
    if (level > view)
        QVERIFY(aheadAt(level - 1) < PlayLevel::framesAhead);
}

QUILLMERE_TEST_MAIN(TestPlayLevel)
#include "tst_playlevel.moc"
