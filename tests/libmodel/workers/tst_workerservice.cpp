#include "TestSupport.h"

#include "workers/WorkerService.h"

#include <QStringList>

#include <sched.h>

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
    void sizeFollowsTheCoresAndTheLimit_data();
    void sizeFollowsTheCoresAndTheLimit();
    void theMachineIsReadFromTheProcessAffinity();
    void cancellingLeavesOtherClientsJobs();
    void aClientGoingWaitsForItsRunningJobs();
    void aJobWaitingOnItsOwnQueuedJobsRunsThem();
};

// The one worker is held while jobs of every lane come in from several
// clients, the least urgent first; once free it takes them by urgency, a
// job posted first ahead of its lane.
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
             (QStringList{"needed now", "due", "ahead", "check", "check 2", "encode", "thumbnail"}));
}

void TestWorkerService::sizeFollowsTheCoresAndTheLimit_data()
{
    QTest::addColumn<int>("cores");
    QTest::addColumn<QByteArray>("cpuMax");
    QTest::addColumn<int>("workers");
    QTest::newRow("no limit read") << 8 << QByteArray() << 7;
    QTest::newRow("unlimited") << 8 << QByteArray("max 100000") << 7;
    QTest::newRow("two cores' time") << 8 << QByteArray("200000 100000") << 1;
    QTest::newRow("two and a half") << 8 << QByteArray("250000 100000") << 2;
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
    QCOMPARE(gate.record(), (QStringList{"reference 1", "reference 2", "canvas check"}));
}

// What a job works on may go with its client: the client's going drops
// its waiting jobs at once and returns only once its running one ended.
void TestWorkerService::aClientGoingWaitsForItsRunningJobs()
{
    Gate gate;
    WorkerService service(1);
    auto client = std::make_unique<WorkerService::Client>(service);
    std::atomic<bool> gone{false};
    std::atomic<bool> goneWhileRunning{false};
    client->post(WorkerService::ExportEncoding, [&gate, &gone, &goneWhileRunning, held = gate.held()] {
        held();
        goneWhileRunning = gone.load();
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
    QVERIFY(!gone.load());
    gate.release();
    going.join();
    QVERIFY(gone.load());
    QVERIFY(!goneWhileRunning.load());
    QVERIFY(gate.record().isEmpty());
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
