#include "CraftedMachine.h"
#include "TestSupport.h"

#include "memory/MachineMemory.h"

#include <QMap>

using Model::MachineMemory;

namespace {

using Files = CraftedMachine::Files;

constexpr qint64 MB = qint64(1) << 20;

QByteArray const meminfo = "MemTotal:       16384000 kB\n"
                           "MemFree:         1000000 kB\n"
                           "MemAvailable:    8192000 kB\n";

// The unified hierarchy alone, the process three groups down.
QByteArray const unified = "0::/user.slice/app.slice/quillmere.scope\n";
QString const own = QStringLiteral("sys/user.slice/app.slice/quillmere.scope");
QString const above = QStringLiteral("sys/user.slice/app.slice");

QByteArray number(qint64 bytes)
{
    return QByteArray::number(bytes) + '\n';
}

} // namespace

class TestMachineMemory : public QObject
{
    Q_OBJECT

private slots:
    void readsTheKernelsFigures_data();
    void readsTheKernelsFigures();
};

void TestMachineMemory::readsTheKernelsFigures_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<qint64>("physical");
    QTest::addColumn<qint64>("available");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("used");
    QTest::addColumn<qint64>("own");
    QTest::addColumn<quint64>("hits");

    Files const machine{{QStringLiteral("proc/meminfo"), meminfo},
                        {QStringLiteral("proc/self/status"), "Name:\tquillmere\nRssAnon:\t  204800 kB\n"},
                        {QStringLiteral("proc/self/cgroup"), unified},
                        {QStringLiteral("sys/cgroup.controllers"), "cpu memory\n"}};
    qint64 const physical = 16384000 * qint64(1024);
    qint64 const available = 8192000 * qint64(1024);
    qint64 const ownAnon = 200 * MB;

    QTest::newRow("no limit anywhere") << machine << physical << available << qint64(-1)
                                       << qint64(-1) << ownAnon << quint64(0);
    {
        // What the group cannot give back is its anonymous and its shared
        // memory; out of memory it ran at its high mark and at its hard
        // limit, not where it only reclaimed page cache.
        Files files = machine;
        files[own + "/memory.max"] = number(1200 * MB);
        files[own + "/memory.high"] = "max\n";
        files[own + "/memory.current"] = number(900 * MB);
        files[own + "/memory.stat"] = "anon 524288000\nfile 400000000\nfile_mapped 20971520\n"
                                      "shmem 20971520\ninactive_file 104857600\n";
        files[own + "/memory.events"] = "low 7\nhigh 3\nmax 200\noom 1\noom_kill 1\n";
        QTest::newRow("own group's hard limit") << files << physical << available << 1200 * MB
                                                << 520 * MB << ownAnon << quint64(4);
    }
    {
        // A 490 MB scene mapped whole in a 768 MB group: its clean pages go
        // back to the file whenever the kernel needs them, and are no
        // pressure, nor is the page cache beside them.
        Files files = machine;
        files[own + "/memory.max"] = number(768 * MB);
        files[own + "/memory.current"] = number(700 * MB);
        files[own + "/memory.stat"] = "anon 125829120\nfile 597688320\nfile_mapped 513802240\n"
                                      "file_dirty 0\nshmem 0\nactive_file 513802240\n";
        files[own + "/memory.events"] = "low 0\nhigh 0\nmax 40\noom 0\n";
        QTest::newRow("mostly a mapped file") << files << physical << available << 768 * MB
                                              << 120 * MB << ownAnon << quint64(0);
    }
    {
        // The throttling limit is lower, and the group above lower still:
        // its figures are what counts.
        Files files = machine;
        files[own + "/memory.max"] = number(2000 * MB);
        files[own + "/memory.high"] = number(1500 * MB);
        files[own + "/memory.stat"] = "anon 1\nfile_mapped 1\n";
        files[above + "/memory.max"] = number(1000 * MB);
        files[above + "/memory.current"] = number(700 * MB);
        files[above + "/memory.stat"] = "anon 314572800\nfile 419430400\n";
        files[above + "/memory.events"] = "high 0\nmax 4\noom 2\n";
        QTest::newRow("the group above is tighter") << files << physical << available << 1000 * MB
                                                    << 300 * MB << ownAnon << quint64(2);
    }
    {
        // The older hierarchy beside the unified one, whose groups have no
        // memory controller. Its failure count grows with every page of
        // cache reclaimed at the limit: the kills alone count.
        Files files = machine;
        files.remove(QStringLiteral("sys/cgroup.controllers"));
        files[QStringLiteral("proc/self/cgroup")] =
            "4:memory:/jobs/7d60\n3:cpuset:/\n0::/jobs/7d60\n";
        files[QStringLiteral("sys/memory/jobs/7d60/memory.limit_in_bytes")] = number(1228 * MB);
        files[QStringLiteral("sys/memory/jobs/7d60/memory.usage_in_bytes")] = number(1200 * MB);
        files[QStringLiteral("sys/memory/jobs/7d60/memory.stat")] =
            "cache 900000000\nrss 1\nmapped_file 1\ntotal_cache 943718400\n"
            "total_rss 398458880\ntotal_mapped_file 492830720\ntotal_shmem 20971520\n"
            "total_inactive_file 209715200\n";
        files[QStringLiteral("sys/memory/jobs/7d60/memory.failcnt")] = number(12000);
        files[QStringLiteral("sys/memory/jobs/7d60/memory.oom_control")] =
            "oom_kill_disable 0\nunder_oom 0\noom_kill 2\n";
        files[QStringLiteral("sys/memory/memory.limit_in_bytes")] = "9223372036854771712\n";
        QTest::newRow("older hierarchy") << files << physical << available << 1228 * MB << 400 * MB
                                         << ownAnon << quint64(2);
        // A kernel that does not sum the group's children.
        files[QStringLiteral("sys/memory/jobs/7d60/memory.stat")] =
            "cache 900000000\nrss 419430400\nmapped_file 492830720\n";
        QTest::newRow("older hierarchy, no sums") << files << physical << available << 1228 * MB
                                                  << 400 * MB << ownAnon << quint64(2);
    }
    {
        Files files = machine;
        files[QStringLiteral("sys/memory/memory.limit_in_bytes")] = "9223372036854771712\n";
        files[QStringLiteral("proc/self/cgroup")] = "4:cpu,memory:/\n";
        files.remove(QStringLiteral("sys/cgroup.controllers"));
        QTest::newRow("older hierarchy, unlimited") << files << physical << available << qint64(-1)
                                                    << qint64(-1) << ownAnon << quint64(0);
    }
    {
        // Files that are not what the kernel writes are taken for nothing.
        Files files;
        files[QStringLiteral("proc/meminfo")] =
            "MemTotal: -5 kB\nMemAvailable: 99999999999999999999 kB\n";
        files[QStringLiteral("proc/self/cgroup")] = "0::/../../elsewhere\n";
        files[QStringLiteral("sys/cgroup.controllers")] = "memory\n";
        files[QStringLiteral("sys/memory.max")] = "1e9\n";
        files[QStringLiteral("sys/memory.high")] = "0\n";
        files[QStringLiteral("proc/self/status")] = "RssAnon: lots\n";
        QTest::newRow("nonsense") << files << qint64(-1) << qint64(-1) << qint64(-1) << qint64(-1)
                                  << qint64(-1) << quint64(0);
    }
    {
        // A path out of the hierarchy stops at its root.
        Files files = machine;
        files[QStringLiteral("proc/self/cgroup")] = "0::/../../elsewhere\n";
        files[QStringLiteral("sys/memory.max")] = number(3000 * MB);
        QTest::newRow("path out of the root") << files << physical << available << 3000 * MB
                                              << qint64(-1) << ownAnon << quint64(0);
    }
    QTest::newRow("nothing readable") << Files() << qint64(-1) << qint64(-1) << qint64(-1)
                                      << qint64(-1) << qint64(-1) << quint64(0);
}

void TestMachineMemory::readsTheKernelsFigures()
{
    QFETCH(Files, files);
    QFETCH(qint64, physical);
    QFETCH(qint64, available);
    QFETCH(qint64, limit);
    QFETCH(qint64, used);
    QFETCH(qint64, own);
    QFETCH(quint64, hits);

    std::optional<MachineMemory::Figures> const read = CraftedMachine::read(files);
    QVERIFY(read);
    MachineMemory::Figures const& figures = *read;
    QCOMPARE(figures.physical, physical);
    QCOMPARE(figures.available, available);
    QCOMPARE(figures.limit, limit);
    QCOMPARE(figures.used, used);
    QCOMPARE(figures.own, own);
    QCOMPARE(figures.limitHits, hits);
}

QUILLMERE_TEST_MAIN(TestMachineMemory)
#include "tst_machinememory.moc"
