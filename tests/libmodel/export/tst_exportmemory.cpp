// The frames an export has in flight follow the program's memory budget, as
// the machine's own figures tell it (crafted trees of control groups): a
// frame on each thread wherever the limit has room for them, fewer where it
// has not, one at the least; the caches give way while the export runs and
// take their share back after it, and the whole with the export's frames
// stays within what the limit leaves the program; what the export keeps
// beside its frames does not grow with its own request.
#include "CraftedMachine.h"
#include "TestSupport.h"

#include "export/ExportImage.h"
#include "export/ExportMemory.h"
#include "export/ImageWriteQueue.h"
#include "memory/MachineMemory.h"
#include "memory/MemoryBudget.h"

#include <QSize>

using Model::ExportMemory;
using Model::MemoryBudget;

namespace {

using Files = CraftedMachine::Files;

constexpr qint64 MB = qint64(1) << 20;
constexpr int Threads = 7;

// A machine of 16 GB, half of it free, and the process in a group of the
// older hierarchy, its anonymous memory as given and the rest of its use a
// scene file mapped whole (limit none: the group has none).
Files machine(qint64 limit, qint64 anonymous)
{
    Files files{{QStringLiteral("proc/meminfo"),
                 "MemTotal:       16384000 kB\nMemFree:         1000000 kB\nMemAvailable:    8192000 kB\n"},
                {QStringLiteral("proc/self/status"),
                 "Name:\tquillmere\nRssAnon:\t  " + QByteArray::number(anonymous / 1024) + " kB\n"},
                {QStringLiteral("proc/self/cgroup"), "4:memory:/session/export\n0::/\n"}};
    QString const group = QStringLiteral("sys/memory/session/export/");
    qint64 const mapped = limit > 0 ? (limit - anonymous) / 2 : 600 * MB;
    files[group + "memory.limit_in_bytes"] =
        limit > 0 ? QByteArray::number(limit) + '\n' : QByteArray("9223372036854771712\n");
    files[group + "memory.usage_in_bytes"] = QByteArray::number(anonymous + mapped) + '\n';
    files[group + "memory.stat"] = "cache 1\nrss 1\ntotal_cache " + QByteArray::number(mapped)
                                   + "\ntotal_rss " + QByteArray::number(anonymous)
                                   + "\ntotal_mapped_file " + QByteArray::number(mapped)
                                   + "\ntotal_shmem 0\n";
    files[group + "memory.failcnt"] = "0\n";
    files[QStringLiteral("sys/memory/memory.limit_in_bytes")] = "9223372036854771712\n";
    return files;
}

} // namespace

class TestExportMemory : public QObject
{
    Q_OBJECT

private slots:
    void framesInFlightFollowTheBudget_data();
    void framesInFlightFollowTheBudget();
};

void TestExportMemory::framesInFlightFollowTheBudget_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("anonymous");
    QTest::addColumn<QSize>("frame");
    // How many threads have a frame: 0 one, 1 more than one but not all,
    // 2 all of them.
    QTest::addColumn<int>("threads");

    QSize const uhd(3840, 2160);
    QSize const hd(1920, 1080);
    QTest::newRow("4K, no limit") << qint64(-1) << 300 * MB << uhd << 2;
    QTest::newRow("4K under 1 GB") << 1024 * MB << 150 * MB << uhd << 2;
    QTest::newRow("4K under 800 MB, the window's own 150 MB") << 800 * MB << 150 * MB << uhd << 2;
    QTest::newRow("4K under 800 MB, 300 MB of the program's") << 800 * MB << 300 * MB << uhd << 1;
    QTest::newRow("4K under 512 MB") << 512 * MB << 150 * MB << uhd << 1;
    QTest::newRow("4K under 300 MB") << 300 * MB << 150 * MB << uhd << 0;
    QTest::newRow("HD under 512 MB") << 512 * MB << 150 * MB << hd << 2;
    QTest::newRow("HD under 256 MB") << 256 * MB << 100 * MB << hd << 1;
}

void TestExportMemory::framesInFlightFollowTheBudget()
{
    QFETCH(qint64, limit);
    QFETCH(qint64, anonymous);
    QFETCH(QSize, frame);
    QFETCH(int, threads);

    std::optional<Model::MachineMemory::Figures> const figures =
        CraftedMachine::read(machine(limit, anonymous));
    QVERIFY(figures);
    MemoryBudget budget(MemoryBudget::derive(*figures, 0));
    budget.follow(*figures);
    // The caches, holding nothing of the group's anonymous memory, and
    // needing a frame's pixels at least, for the one on screen.
    qint64 caches = -1;
    int const member = budget.enrol(1000, [&caches](qint64 bytes) { caches = bytes; }, [] { return qint64(0); });
    qint64 const screenful = qint64(frame.width()) * frame.height() * 4;
    budget.needAtLeast(member, screenful);
    qint64 const before = caches;
    QVERIFY(before >= screenful);

    qint64 const frameBytes = Model::ImageWriteQueue::bytesInFlight(Model::ExportImage::PNG, frame);
    qint64 const wholeBefore = budget.total();
    {
        ExportMemory const memory(frameBytes, Threads, budget);
        int const frames = memory.frames();
        QCOMPARE(frames == 1, threads == 0);
        QCOMPARE(frames == Threads, threads == 2);
        QVERIFY(frames >= 1 && frames <= Threads);
        // What is in flight fits in the export's share, but for the one
        // frame an export needs whatever the budget.
        QVERIFY2(frames == 1 || frames * frameBytes <= memory.bytes() + Threads,
                 qPrintable(QStringLiteral("%1 frames of %2 MB in %3 MB")
                                .arg(frames)
                                .arg(frameBytes / MB)
                                .arg(memory.bytes() / MB)));
        QVERIFY(memory.bytes() + caches <= budget.total());
        // The caches give way to it, but for the frame on screen.
        QVERIFY2(caches < before, qPrintable(QStringLiteral("%1 MB of %2").arg(caches / MB).arg(before / MB)));
        QVERIFY2(caches >= screenful, qPrintable(QStringLiteral("%1 MB of %2").arg(caches / MB).arg(screenful / MB)));
        // The whole with the export's frames, beside the program's own
        // memory, leaves a limit room for the rest of it; but for the one
        // frame an export needs whatever the limit.
        // What it keeps beside its frames (images waiting or kept to find
        // repeats, ink) is no larger for the whole its own request enlarged.
        QVERIFY2(memory.allowance(256 * MB, 4) <= std::min(256 * MB, wholeBefore / 4),
                 qPrintable(QStringLiteral("%1 MB beside a whole of %2 MB before the export")
                                .arg(memory.allowance(256 * MB, 4) / MB)
                                .arg(wholeBefore / MB)));
        if (limit > 0 && frames > 1) {
            qint64 const whole = std::max(budget.total(), frames * frameBytes + caches);
            QVERIFY2(anonymous + whole <= limit - std::min(MemoryBudget::reserve, limit / 2) / 2,
                     qPrintable(QStringLiteral("%1 MB of the program's and %2 MB in a limit of %3 MB")
                                    .arg(anonymous / MB)
                                    .arg(whole / MB)
                                    .arg(limit / MB)));
        }
    }
    // The export gone, the caches have their share again once the machine
    // is read.
    budget.follow(*figures);
    QCOMPARE(caches, before);
    budget.leave(member);
}

QUILLMERE_TEST_MAIN(TestExportMemory)
#include "tst_exportmemory.moc"
