#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace Model {

// The program's worker threads, one set for the whole process, sized once
// from the cores it may use. Whoever has work for them (the picture cache,
// the checks of an opened scene, an export, the thumbnails) is a Client and
// hands them small jobs in a lane that says how urgent they are. A free
// worker takes a job of the most urgent lane that has any, the clients in a
// lane in turn, so that nothing needs to keep the pools apart by hand: a
// frame about to be shown goes before a check, a check before a library
// loaded for later. But a lane is a share as well as a rank: a job of the
// lanes below the read-ahead waits behind at most a few starts of other
// lanes' jobs (mostPassedOver), and while its jobs wait such a lane takes
// the read-ahead's starts until it had its share of the workers' time (half
// for the open's checks, a quarter for an export, an eighth for the rest),
// so that a play that keeps its read-ahead full never stops an open's
// checks, an export or the thumbnails; it only slows them, however short
// their jobs are beside its pictures. Nor does the frame due keep them
// waiting: a job of those lanes that waited a quarter second behind it
// takes every other start from it. A worker runs a job at the standing of
// the thread that made the service (the GUI's), unless the job is made on
// the chance that it is wanted (Speculative: the read-ahead around a frame
// at rest) or is one of the background loads: those run in the background
// (ThreadPriority), so that on a machine shared with other work what the
// user waits for comes first. A play's frames to come and a held key's next
// steps are in the read-ahead too, and keep the standing: lowered beside
// busy programs, a play showed a third of its frames. With two workers or
// more such work never takes the last free one, so that a step or a jump
// starts at once, not after a picture that runs in the background.
class WorkerService
{
public:
    // Most urgent first.
    enum Lane { FrameDue, ReadAhead, OpenChecks, ExportEncoding, BackgroundLoads, LaneCount };

    // How many starts of other lanes' jobs, the frame due's aside, a waiting
    // job of the lane sees at most before a job of its lane starts; 0 where
    // none is promised (the frame due and the read-ahead go by rank alone).
    static int mostPassedOver(Lane lane);
    // How long a job of a lane below the read-ahead waits behind the frame
    // due at most before it takes every other start from it.
    static constexpr int longestWaitBehindDueMs = 250;

    // Whether what a job makes is waited for or made on the chance that it
    // is shown; the background loads are always the latter.
    enum Need { Wanted, Speculative };

    // What the process may run on: the cores it is allowed (its affinity)
    // and the CPU time its control groups grant, the tightest of them, as
    // a cpu.max reads ("max 100000", "150000 100000"; empty where there is
    // none). The older hierarchy's quota and period are read as one.
    struct Machine
    {
        int cores = 1;
        QByteArray cpuMax;
    };
    // Read from the kernel's files under the roots (others are for tests).
    static Machine machine(QString const& procRoot = QStringLiteral("/proc"),
                           QString const& cgroupRoot = QStringLiteral("/sys/fs/cgroup"));
    // The cores a machine lets the process use at once.
    static int coresFor(Machine const& machine);
    // Workers for a machine: a core is left to the GUI thread, but on two
    // cores of its own (no quota) the GUI thread shares one with a worker.
    static int workersFor(Machine const& machine);
    // The threads that work of a lane done outside the workers may keep
    // busy at once on a machine (the import reader's, a process of its own
    // which they cannot serve): as many as the workers for the lanes that
    // go by rank, the lane's share of them for those below the read-ahead,
    // at least one.
    static int threadsFor(Lane lane, Machine const& machine);
    // Qt's own pool of threads (which painting, image scaling and image
    // conversion use) sized to the cores the process may use, not those
    // the machine has.
    static void sizeQtPool(Machine const& machine);

    explicit WorkerService(int workers);
    // Jobs no worker started are dropped; waits for those running.
    ~WorkerService();
    WorkerService(WorkerService const&) = delete;
    WorkerService& operator=(WorkerService const&) = delete;

    // The process's service, sized from machine().
    static WorkerService& shared();

    int workers() const;
    // Whether the calling thread is one of this service's workers.
    bool isWorkerThread() const;

    // One who hands the workers jobs. Its going drops its jobs no worker
    // started and waits for those running, so that no job outlives what it
    // works on; unless its jobs own all they touch and it leaves them to end
    // by themselves: then nothing waits for them, which an interest dropped
    // on the GUI thread needs, and what they make is only ever let go of.
    class Client
    {
    public:
        enum Going { AwaitsRunning, LeavesRunning };

        explicit Client(WorkerService& service = WorkerService::shared(), Going going = AwaitsRunning);
        ~Client();
        Client(Client const&) = delete;
        Client& operator=(Client const&) = delete;

        // Jobs of a lane run in the order posted, unless posted first: ahead
        // of every job of the lane, this client's or another's (what a view
        // waits for on screen).
        void post(Lane lane, std::function<void()> job, bool first = false, Need need = Wanted);
        // Drops the jobs no worker started, of one lane or all; returns how
        // many.
        int cancel(Lane lane);
        int cancel();
        // Returns once none of this client's jobs is waiting or running. The
        // calling thread runs waiting ones itself when it is one of the
        // workers (which may not wait on jobs behind it) or when asked to
        // pitch in; otherwise it only waits.
        void wait(bool pitchIn = false);
        // Runs one of its waiting jobs, the most urgent, on the calling
        // thread; false when none waits.
        bool runOne();
        // Jobs waiting or running.
        int pending() const;
        // No more than this many of its jobs run at once (each holds
        // memory); 0, as many as there are workers.
        void setMostRunning(int jobs);

    private:
        WorkerService& m_service;
        quint64 m_id;
        Going m_going;
    };

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace Model
