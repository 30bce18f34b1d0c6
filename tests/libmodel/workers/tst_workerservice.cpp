#include "TestSupport.h"

#include "workers/ThreadPriority.h"
#include "workers/ThreadTime.h"
#include "workers/WorkerService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using Model::WorkerService;

namespace {

// Holds the workers at a job until opened, and records what ran.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    bool open = false;
    QStringList ran;

    std::function<void()> held()
    {
        return [this] {
            std::unique_lock<std::mutex> lock(mutex);
            ++entered;
            changed.notify_all();
            changed.wait(lock, [this] { return open; });
        };
    }
    std::function<void()> named(QString const& name)
    {
        return [this, name] {
            std::lock_guard<std::mutex> const lock(mutex);
            ran << name;
        };
    }
    bool awaitEntered(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [this, count] { return entered >= count; });
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> const lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    QStringList record()
    {
        std::lock_guard<std::mutex> const lock(mutex);
        return ran;
    }
};

// A service of one worker, held at a job of its own until the gate opens.
struct HeldWorker
{
    Gate gate;
    WorkerService service{1};
    WorkerService::Client holder{service};

    bool hold(WorkerService::Lane lane)
    {
        holder.post(lane, gate.held());
        return gate.awaitEntered(1);
    }
};

} // namespace

class TestWorkerService : public QObject
{
    Q_OBJECT

private slots:
    void aFreeWorkerTakesTheMostUrgentJob();
    void everyLaneBelowThePlayGetsItsShareOfStarts();
    void anOpensChecksGetTheirShareOfTheTimeBesideAPlay();
    void aJobLongBehindThePlayTakesEveryOtherStart_data();
    void aJobLongBehindThePlayTakesEveryOtherStart();
    void workMadeAheadRunsInTheBackground_data();
    void workMadeAheadRunsInTheBackground();
    void aJobDueStartsAtOnceBesideSpeculativeWork_data();
    void aJobDueStartsAtOnceBesideSpeculativeWork();
    void sizeFollowsTheCoresAndTheLimit_data();
    void sizeFollowsTheCoresAndTheLimit();
    void theMachineIsReadFromTheProcessAffinity();
    void theCpuLimitIsReadFromEitherHierarchy_data();
    void theCpuLimitIsReadFromEitherHierarchy();
    void cancellingLeavesOtherClientsJobs();
    void aClientGoingWaitsForItsRunningJobs_data();
    void aClientGoingWaitsForItsRunningJobs();
    void aJobWaitingOnItsOwnQueuedJobsRunsThem();
};

// The one worker is held while jobs of every lane come in from several
// clients, the least urgent first; once free it takes the frame due first,
// a job posted first ahead of its lane, then the lanes below the read-ahead
// in the starts promised to them (the held job took the round's first).
void TestWorkerService::aFreeWorkerTakesTheMostUrgentJob()
{
    HeldWorker held;
    Gate& gate = held.gate;
    WorkerService::Client thumbnails(held.service);
    WorkerService::Client exporter(held.service);
    WorkerService::Client checks(held.service);
    WorkerService::Client canvas(held.service);
    WorkerService::Client reference(held.service);
    QVERIFY(held.hold(WorkerService::BackgroundLoads));

    thumbnails.post(WorkerService::BackgroundLoads, gate.named("thumbnail"));
    exporter.post(WorkerService::ExportEncoding, gate.named("encode"));
    checks.post(WorkerService::OpenChecks, gate.named("check"));
    canvas.post(WorkerService::ReadAhead, gate.named("ahead"));
    canvas.post(WorkerService::FrameDue, gate.named("due"));
    reference.post(WorkerService::FrameDue, gate.named("needed now"), true);
    checks.post(WorkerService::OpenChecks, gate.named("check 2"));
    QCOMPARE(canvas.pending(), 2);
    gate.release();
    for (WorkerService::Client* client : {&thumbnails, &exporter, &checks, &canvas, &reference})
        client->wait();

    QCOMPARE(gate.record(),
             (QStringList{"needed now", "due", "check", "encode", "check 2", "thumbnail", "ahead"}));
}

// A play keeps its lanes full while an open's checks, an export and the
// thumbnails wait: the frame due goes first, then a job of each of those
// starts after at most its lane's promised count of the read-ahead's and
// the other lanes' starts.
void TestWorkerService::everyLaneBelowThePlayGetsItsShareOfStarts()
{
    HeldWorker held;
    Gate& gate = held.gate;
    WorkerService::Client play(held.service);
    WorkerService::Client checks(held.service);
    WorkerService::Client exporter(held.service);
    WorkerService::Client thumbnails(held.service);
    QVERIFY(held.hold(WorkerService::ReadAhead));
    struct Posted
    {
        WorkerService::Client* client;
        WorkerService::Lane lane;
        QString name;
        int jobs;
    };
    QList<Posted> const posted{{&play, WorkerService::ReadAhead, "ahead", 40},
                               {&play, WorkerService::FrameDue, "due", 12},
                               {&checks, WorkerService::OpenChecks, "check", 8},
                               {&exporter, WorkerService::ExportEncoding, "encode", 5},
                               {&thumbnails, WorkerService::BackgroundLoads, "thumbnail", 3}};
    int all = 0;
    for (Posted const& each : posted) {
        for (int job = 0; job < each.jobs; ++job)
            each.client->post(each.lane, gate.named(each.name));
        all += each.jobs;
    }
    gate.release();
    for (WorkerService::Client* client : {&play, &checks, &exporter, &thumbnails})
        client->wait();

    QStringList order = gate.record();
    QCOMPARE(order.size(), all);
    QCOMPARE(order.mid(0, posted.at(1).jobs), QStringList(posted.at(1).jobs, "due"));
    order.remove(0, posted.at(1).jobs);
    for (Posted const& each : posted.mid(2)) {
        int const most = WorkerService::mostPassedOver(each.lane);
        QVERIFY(most > 0);
        int left = each.jobs;
        int passed = 0;
        for (qsizetype i = 0; i < order.size() && left > 0; ++i) {
            if (order.at(i) == each.name) {
                passed = 0;
                --left;
                continue;
            }
            QVERIFY2(++passed <= most, qPrintable(QStringLiteral("%1 waits behind %2 starts: %3")
                                                      .arg(each.name)
                                                      .arg(passed)
                                                      .arg(order.mid(0, i + 1).join(' '))));
        }
    }
    QCOMPARE(WorkerService::mostPassedOver(WorkerService::FrameDue), 0);
}

namespace {

// Keeps the calling thread busy for so much of its processor time.
void spin(qint64 ns)
{
    qint64 const from = Model::ThreadTime::cpuNs();
    while (Model::ThreadTime::cpuNs() - from < ns) {
    }
}

} // namespace

// A play's pictures take the worker milliseconds each, an open's checks
// microseconds: waiting beside the play, the checks take its starts until
// they had half of the worker's time, and so run one after another rather
// than one between each two pictures, which would stretch them to the
// pictures' time.
void TestWorkerService::anOpensChecksGetTheirShareOfTheTimeBesideAPlay()
{
    HeldWorker held;
    Gate& gate = held.gate;
    WorkerService::Client play(held.service);
    WorkerService::Client checks(held.service);
    // The play's picture under way when the checks come.
    play.post(WorkerService::ReadAhead, [&gate] {
        gate.held()();
        spin(20000000);
    });
    QVERIFY(gate.awaitEntered(1));
    constexpr int Pictures = 20;
    constexpr int Checks = 20;
    for (int i = 0; i < Pictures; ++i) {
        play.post(WorkerService::ReadAhead, [&gate, name = gate.named("picture")] {
            spin(2000000);
            name();
        });
    }
    for (int i = 0; i < Checks; ++i)
        checks.post(WorkerService::OpenChecks, gate.named("check"));
    gate.release();
    checks.wait();
    play.wait();

    QStringList const order = gate.record();
    QCOMPARE(order.count("check"), Checks);
    // A check now and then stretched by the machine's other work may let a
    // picture in; by starts alone, one would come between every two checks.
    int const picturesAmongChecks = int(order.mid(0, order.lastIndexOf("check")).count("picture"));
    QVERIFY2(picturesAmongChecks <= 2, qPrintable(order.join(' ')));
}

void TestWorkerService::aJobLongBehindThePlayTakesEveryOtherStart_data()
{
    QTest::addColumn<int>("lane");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("the frame due")
        << int(WorkerService::FrameDue)
        << QStringList{"check", "play", "check", "play", "thumbnail", "play", "play"};
    // By the round of shares, and by their share of the time past the
    // round's: the play's picture under way took far longer than a check.
    QTest::newRow("a play's frames to come")
        << int(WorkerService::ReadAhead)
        << QStringList{"check", "check", "thumbnail", "play", "play", "play", "play"};
}

// One worker kept busy by a play, its frames in the frame due or in the
// read-ahead, at the GUI thread's standing: an open's checks and the
// thumbnails that waited a quarter second behind it take every other start
// from it, the most urgent lane first, rather than wait for the play's end.
void TestWorkerService::aJobLongBehindThePlayTakesEveryOtherStart()
{
    QFETCH(int, lane);
    QFETCH(QStringList, order);

    HeldWorker held;
    Gate& gate = held.gate;
    WorkerService::Client play(held.service);
    WorkerService::Client checks(held.service);
    WorkerService::Client thumbnails(held.service);
    QVERIFY(held.hold(WorkerService::Lane(lane)));
    thumbnails.post(WorkerService::BackgroundLoads, gate.named("thumbnail"));
    for (int i = 0; i < 2; ++i)
        checks.post(WorkerService::OpenChecks, gate.named("check"));
    for (int i = 0; i < 4; ++i)
        play.post(WorkerService::Lane(lane), gate.named("play"));
    std::this_thread::sleep_for(std::chrono::milliseconds(WorkerService::longestWaitBehindDueMs + 20));
    gate.release();
    for (WorkerService::Client* client : {&play, &checks, &thumbnails})
        client->wait();

    QCOMPARE(gate.record(), order);
}

namespace {

int ownNice()
{
    errno = 0;
    int const nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
    return errno == 0 ? nice : 0;
}

} // namespace

void TestWorkerService::workMadeAheadRunsInTheBackground_data()
{
    QTest::addColumn<int>("lane");
    QTest::addColumn<int>("need");
    QTest::addColumn<bool>("background");
    int const wanted = WorkerService::Wanted;
    int const speculative = WorkerService::Speculative;
    QTest::newRow("frame due") << int(WorkerService::FrameDue) << wanted << false;
    QTest::newRow("a play's frames to come") << int(WorkerService::ReadAhead) << wanted << false;
    QTest::newRow("read-ahead at rest") << int(WorkerService::ReadAhead) << speculative << true;
    QTest::newRow("checks") << int(WorkerService::OpenChecks) << wanted << false;
    QTest::newRow("export") << int(WorkerService::ExportEncoding) << wanted << false;
    QTest::newRow("background loads") << int(WorkerService::BackgroundLoads) << wanted << true;
}

// Two of three workers run a job of the lane at their own standing or in
// the background, and the frame due after them at its own again. Where the
// process may not come back from the background, the first worker stays at
// its own standing for the frame due, and may be one of the two.
void TestWorkerService::workMadeAheadRunsInTheBackground()
{
    QFETCH(int, lane);
    QFETCH(int, need);
    QFETCH(bool, background);

    int const own = ownNice();
    WorkerService service(3);
    WorkerService::Client client(service);
    Gate gate;
    std::mutex mutex;
    QList<int> ranAt;
    for (int i = 0; i < 2; ++i) {
        client.post(
            WorkerService::Lane(lane),
            [&, held = gate.held()] {
                {
                    std::lock_guard<std::mutex> const lock(mutex);
                    ranAt.append(ownNice());
                }
                held();
            },
            false, WorkerService::Need(need));
    }
    QVERIFY(gate.awaitEntered(2));
    gate.release();
    client.wait();
    std::atomic<int> dueAt{0};
    client.post(WorkerService::FrameDue, [&dueAt] { dueAt = ownNice(); });
    client.wait();

    bool const mayReturn = Model::ThreadPriority::mayReturn();
    int const lowered = int(std::count(ranAt.begin(), ranAt.end(), own + Model::ThreadPriority::backgroundNice));
    if (background && !mayReturn)
        QVERIFY(lowered >= 1);
    else
        QCOMPARE(lowered, background ? 2 : 0);
    QCOMPARE(int(ranAt.count(own)), 2 - lowered);
    QCOMPARE(dueAt.load(), own);
}

void TestWorkerService::aJobDueStartsAtOnceBesideSpeculativeWork_data()
{
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("lane");
    QTest::addColumn<int>("need");
    QTest::newRow("two workers, read-ahead at rest")
        << 2 << int(WorkerService::ReadAhead) << int(WorkerService::Speculative);
    QTest::newRow("four workers, read-ahead at rest")
        << 4 << int(WorkerService::ReadAhead) << int(WorkerService::Speculative);
    QTest::newRow("two workers, background loads")
        << 2 << int(WorkerService::BackgroundLoads) << int(WorkerService::Wanted);
}

// Speculative jobs that never end (in the background on a crowded machine,
// a picture takes seconds) are waiting for every worker: all but one take
// them, and the frame due starts on that one while they are all under way.
void TestWorkerService::aJobDueStartsAtOnceBesideSpeculativeWork()
{
    QFETCH(int, workers);
    QFETCH(int, lane);
    QFETCH(int, need);

    WorkerService service(workers);
    WorkerService::Client ahead(service);
    WorkerService::Client due(service);
    Gate gate;
    for (int i = 0; i < 2 * workers; ++i)
        ahead.post(WorkerService::Lane(lane), gate.held(), false, WorkerService::Need(need));
    QVERIFY(gate.awaitEntered(workers - 1));
    due.post(WorkerService::FrameDue, gate.named("due"));
    // The time given only guards against a hang: the job is to run while
    // the gate is shut.
    QVERIFY(QTest::qWaitFor([&due] { return due.pending() == 0; }, 60000));
    {
        std::lock_guard<std::mutex> const lock(gate.mutex);
        QCOMPARE(gate.entered, workers - 1);
    }
    gate.release();
    ahead.wait();
}

void TestWorkerService::sizeFollowsTheCoresAndTheLimit_data()
{
    QTest::addColumn<int>("cores");
    QTest::addColumn<QByteArray>("cpuMax");
    QTest::addColumn<int>("workers");
    QTest::newRow("no limit read") << 8 << QByteArray() << 7;
    QTest::newRow("unlimited") << 8 << QByteArray("max 100000") << 7;
    // Two cores of its own: the GUI thread shares one with a worker.
    QTest::newRow("two cores") << 2 << QByteArray() << 2;
    QTest::newRow("three cores") << 3 << QByteArray() << 2;
    // Two cores' time: a third busy thread would have them all held.
    QTest::newRow("two cores' time") << 8 << QByteArray("200000 100000") << 1;
    // The GUI thread and the workers fit the whole cores granted.
    QTest::newRow("just over two") << 8 << QByteArray("201000 100000") << 1;
    QTest::newRow("two and a half") << 8 << QByteArray("250000 100000") << 1;
    QTest::newRow("two and a half on two cores") << 2 << QByteArray("250000 100000") << 1;
    QTest::newRow("just under three") << 8 << QByteArray("299000 100000") << 1;
    QTest::newRow("three cores' time") << 8 << QByteArray("300000 100000") << 2;
    QTest::newRow("three and a half") << 8 << QByteArray("350000 100000") << 2;
    QTest::newRow("time beyond the cores") << 4 << QByteArray("1600000 100000") << 3;
    QTest::newRow("one core") << 1 << QByteArray() << 1;
    QTest::newRow("a part of one") << 8 << QByteArray("50000 100000") << 1;
    QTest::newRow("unreadable") << 6 << QByteArray("half") << 5;
}

void TestWorkerService::sizeFollowsTheCoresAndTheLimit()
{
    QFETCH(int, cores);
    QFETCH(QByteArray, cpuMax);
    QFETCH(int, workers);
    int const sized = WorkerService::workersFor(WorkerService::Machine{cores, cpuMax});
    QCOMPARE(sized, workers);
    QCOMPARE(WorkerService(sized).workers(), workers);
}

// The cores the process may run on, not those the machine has.
void TestWorkerService::theMachineIsReadFromTheProcessAffinity()
{
    cpu_set_t all;
    CPU_ZERO(&all);
    QCOMPARE(sched_getaffinity(0, sizeof(all), &all), 0);
    if (CPU_COUNT(&all) < 3)
        QSKIP("needs three cores to allow fewer");
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, allowed = 0; cpu < CPU_SETSIZE && allowed < 2; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++allowed;
        }
    }
    QCOMPARE(sched_setaffinity(0, sizeof(two), &two), 0);
    WorkerService::Machine const machine = WorkerService::machine();
    QCOMPARE(sched_setaffinity(0, sizeof(all), &all), 0);
    QCOMPARE(machine.cores, 2);
    QVERIFY(WorkerService::machine().cores >= 3);
}

using Files = QList<QPair<QString, QByteArray>>;

void TestWorkerService::theCpuLimitIsReadFromEitherHierarchy_data()
{
    QTest::addColumn<QByteArray>("groups");
    QTest::addColumn<Files>("files");
    QTest::addColumn<QByteArray>("cpuMax");

    // What a container runtime writes on a host of the older hierarchy:
    // the container's group is the root of what it sees.
    QTest::newRow("older, the container's quota")
        << QByteArray("12:cpu,cpuacct:/docker/3f1a\n11:memory:/docker/3f1a\n")
        << Files{{"sys/cpu,cpuacct/cpu.cfs_quota_us", "200000\n"},
                 {"sys/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}}
        << QByteArray("200000 100000");
    QTest::newRow("older, a group above the process's")
        << QByteArray("4:cpu:/user.slice/app\n")
        << Files{{"sys/cpu/user.slice/cpu.cfs_quota_us", "150000"},
                 {"sys/cpu/user.slice/cpu.cfs_period_us", "100000"},
                 {"sys/cpu/user.slice/app/cpu.cfs_quota_us", "-1"},
                 {"sys/cpu/user.slice/app/cpu.cfs_period_us", "100000"},
                 {"sys/cpu/cpu.cfs_quota_us", "-1"},
                 {"sys/cpu/cpu.cfs_period_us", "100000"}}
        << QByteArray("150000 100000");
    QTest::newRow("older, no quota")
        << QByteArray("12:cpuacct,cpu:/\n")
        << Files{{"sys/cpuacct,cpu/cpu.cfs_quota_us", "-1"},
                 {"sys/cpuacct,cpu/cpu.cfs_period_us", "100000"}}
        << QByteArray();
    QTest::newRow("unified")
        << QByteArray("0::/app.slice\n")
        << Files{{"sys/cgroup.controllers", "cpu memory"},
                 {"sys/app.slice/cpu.max", "300000 100000\n"},
                 {"sys/cpu.max", "max 100000\n"}}
        << QByteArray("300000 100000");
    QTest::newRow("both, the tightest")
        << QByteArray("0::/app.slice\n5:cpu,cpuacct:/app.slice\n")
        << Files{{"sys/unified/app.slice/cpu.max", "300000 100000"},
                 {"sys/cpu,cpuacct/app.slice/cpu.cfs_quota_us", "50000"},
                 {"sys/cpu,cpuacct/app.slice/cpu.cfs_period_us", "100000"}}
        << QByteArray("50000 100000");
}

// The CPU time the control groups grant, read from a crafted tree: the
// older hierarchy's quota and period (-1, none), the unified one's cpu.max,
// whichever group of the path sets it, the tightest of all.
void TestWorkerService::theCpuLimitIsReadFromEitherHierarchy()
{
    QFETCH(QByteArray, groups);
    QFETCH(Files, files);
    QFETCH(QByteArray, cpuMax);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    files.append({QStringLiteral("proc/self/cgroup"), groups});
    for (auto const& [path, text] : std::as_const(files)) {
        QString const file = root.filePath(path);
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(text), text.size());
    }
    WorkerService::Machine const machine =
        WorkerService::machine(root.filePath(QStringLiteral("proc")), root.filePath(QStringLiteral("sys")));
    QCOMPARE(machine.cpuMax, cpuMax);
    if (!cpuMax.isEmpty() && machine.cores >= 4)
        QVERIFY(WorkerService::workersFor(machine) < machine.cores - 1);
}

// A view replacing what it asked for drops its own waiting jobs only.
void TestWorkerService::cancellingLeavesOtherClientsJobs()
{
    HeldWorker held;
    Gate& gate = held.gate;
    WorkerService::Client canvas(held.service);
    WorkerService::Client reference(held.service);
    QVERIFY(held.hold(WorkerService::FrameDue));
    for (QString const name : {"canvas 1", "canvas 2"})
        canvas.post(WorkerService::ReadAhead, gate.named(name));
    canvas.post(WorkerService::OpenChecks, gate.named("canvas check"));
    reference.post(WorkerService::ReadAhead, gate.named("reference 1"));
    reference.post(WorkerService::ReadAhead, gate.named("reference 2"));

    QCOMPARE(canvas.cancel(WorkerService::ReadAhead), 2);
    QCOMPARE(canvas.pending(), 1);
    QCOMPARE(reference.pending(), 2);
    gate.release();
    canvas.wait();
    reference.wait();
    QCOMPARE(gate.record(), (QStringList{"reference 1", "canvas check", "reference 2"}));
}

// What a job works on may go with its client: the client's going drops
// its waiting jobs at once and returns only once its running one ended.
// A client whose jobs own what they touch leaves the running one to end by
// itself: its going returns at once, and the service goes on as before.
void TestWorkerService::aClientGoingWaitsForItsRunningJobs_data()
{
    QTest::addColumn<bool>("leaves");
    QTest::newRow("awaits its running jobs") << false;
    QTest::newRow("leaves its running jobs") << true;
}

void TestWorkerService::aClientGoingWaitsForItsRunningJobs()
{
    QFETCH(bool, leaves);
    Gate gate;
    WorkerService service(1);
    auto client = std::make_unique<WorkerService::Client>(
        service, leaves ? WorkerService::Client::LeavesRunning : WorkerService::Client::AwaitsRunning);
    std::atomic<bool> gone{false};
    std::atomic<bool> goneWhileRunning{false};
    std::atomic<bool> ended{false};
    client->post(WorkerService::ExportEncoding, [&gate, &gone, &goneWhileRunning, &ended, held = gate.held()] {
        held();
        goneWhileRunning = gone.load();
        ended = true;
    });
    auto const dropped = std::make_shared<int>(0);
    client->post(WorkerService::ExportEncoding, [dropped, &gate] { gate.named("dropped")(); });
    QVERIFY(gate.awaitEntered(1));

    std::thread going([&client, &gone] {
        client.reset();
        gone = true;
    });
    // The waiting job is dropped (and what it holds let go of) before the
    // running one ends.
    QTRY_COMPARE_WITH_TIMEOUT(dropped.use_count(), 1L, 60000);
    if (leaves)
        QTRY_VERIFY_WITH_TIMEOUT(gone.load(), 60000);
    else
        QVERIFY(!gone.load());
    gate.release();
    going.join();
    QTRY_VERIFY_WITH_TIMEOUT(ended.load(), 60000);
    QVERIFY(gone.load());
    QCOMPARE(goneWhileRunning.load(), leaves);
    QVERIFY(gate.record().isEmpty());

    WorkerService::Client next(service);
    next.post(WorkerService::ExportEncoding, gate.named("next"));
    next.wait();
    QCOMPARE(gate.record(), QStringList{"next"});
}

// A job that waits for jobs it posted behind it, on a service whose only
// worker it holds, runs them itself rather than wait for ever.
void TestWorkerService::aJobWaitingOnItsOwnQueuedJobsRunsThem()
{
    Gate gate;
    WorkerService service(1);
    WorkerService::Client outer(service);
    WorkerService::Client pieces(service);
    std::atomic<bool> done{false};
    outer.post(WorkerService::OpenChecks, [&] {
        for (QString const name : {"piece 1", "piece 2"})
            pieces.post(WorkerService::OpenChecks, gate.named(name));
        pieces.wait();
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 60000);
    outer.wait();
    QCOMPARE(gate.record(), (QStringList{"piece 1", "piece 2"}));
}

QUILLMERE_TEST_MAIN(TestWorkerService)

#include "tst_workerservice.moc"
