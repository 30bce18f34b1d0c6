#include "workers/WorkerService.h"

#include "rendering/WorkerWait.h"
#include "workers/ThreadPriority.h"
#include "workers/WakeSignal.h"

#include <QFile>
#include <QStringList>
#include <QThreadPool>
#include <QThread>

#include <pthread.h>
#include <sched.h>

#include <array>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Model {

namespace {

// The cores cpu.max grants, or none where it sets no limit or cannot be read.
double coresGranted(QByteArray const& cpuMax)
{
    QList<QByteArray> const parts = cpuMax.simplified().split(' ');
    if (parts.size() != 2 || parts.at(0) == "max")
        return std::numeric_limits<double>::infinity();
    bool quotaRead = false;
    bool periodRead = false;
    double const quota = parts.at(0).toDouble(&quotaRead);
    double const period = parts.at(1).toDouble(&periodRead);
    if (!quotaRead || !periodRead || quota <= 0 || period <= 0)
        return std::numeric_limits<double>::infinity();
    return quota / period;
}

QByteArray readAll(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folders of a control group from its own up to the hierarchy's root,
// under which the group's path is read. In a container the group's own
// folder is the root, and those below it in the path are not there.
QStringList groupFolders(QString const& root, QByteArray const& path)
{
    QStringList folders;
    QString folder = root + QString::fromUtf8(path);
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    while (folder.startsWith(root) && folder.size() > root.size()) {
        folders.append(folder);
        folder = folder.left(folder.lastIndexOf(QLatin1Char('/')));
    }
    folders.append(root);
    return folders;
}

// The older hierarchy's quota and period of a folder, as cpu.max reads;
// empty where they set no limit (a quota of -1) or cannot be read.
QByteArray quotaOf(QString const& folder)
{
    bool quotaRead = false;
    bool periodRead = false;
    qint64 const quota = readAll(folder + QStringLiteral("/cpu.cfs_quota_us")).trimmed().toLongLong(&quotaRead);
    qint64 const period =
        readAll(folder + QStringLiteral("/cpu.cfs_period_us")).trimmed().toLongLong(&periodRead);
    if (!quotaRead || !periodRead || quota <= 0 || period <= 0)
        return QByteArray();
    return QByteArray::number(quota) + ' ' + QByteArray::number(period);
}

// The tightest CPU limit of the process's control groups and those above
// them, in either hierarchy, as cpu.max reads; empty where there is none.
QByteArray tightestCpuMax(QString const& procRoot, QString const& cgroupRoot)
{
    QByteArray tightest;
    double least = std::numeric_limits<double>::infinity();
    auto const weigh = [&](QByteArray const& cpuMax) {
        if (double const granted = coresGranted(cpuMax); granted < least) {
            least = granted;
            tightest = cpuMax.trimmed();
        }
    };
    // "number:controllers:path" a line: the unified hierarchy has number 0
    // and no controllers; the older one names the cpu controller, mounted
    // alone or beside cpuacct.
    for (QByteArray const& line : readAll(procRoot + QStringLiteral("/self/cgroup")).split('\n')) {
        qsizetype const first = line.indexOf(':');
        qsizetype const second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0)
            continue;
        QByteArray const controllers = line.mid(first + 1, second - first - 1);
        QByteArray const path = line.mid(second + 1).trimmed();
        if (line.left(first) == "0" && controllers.isEmpty()) {
            // Alone, or beside the older hierarchy under "unified".
            QString const root = QFile::exists(cgroupRoot + QStringLiteral("/cgroup.controllers"))
                                     ? cgroupRoot
                                     : cgroupRoot + QStringLiteral("/unified");
            for (QString const& folder : groupFolders(root, path))
                weigh(readAll(folder + QStringLiteral("/cpu.max")));
        } else if (controllers.split(',').contains("cpu")) {
            for (QString const& mount : {QStringLiteral("/cpu,cpuacct"), QStringLiteral("/cpuacct,cpu"),
                                        QStringLiteral("/cpu")}) {
                if (!QFile::exists(cgroupRoot + mount))
                    continue;
                for (QString const& folder : groupFolders(cgroupRoot + mount, path))
                    weigh(quotaOf(folder));
                break;
            }
        }
    }
    return tightest;
}

using Clock = std::chrono::steady_clock;

struct Job
{
    std::function<void()> run;
    bool first = false;
    size_t lane = 0;
    Clock::time_point posted;
    bool speculative = false;
};

// How long a job of a lane below the read-ahead waits behind the frame due
// at most: a play on one worker keeps the frame due's lane full, and an
// open's checks waited until it stopped.
constexpr auto longestWaitBehindDue = std::chrono::milliseconds(WorkerService::longestWaitBehindDueMs);

// Work made on the chance that it is shown, which runs in the background.
bool isSpeculative(size_t lane, WorkerService::Need need)
{
    return need == WorkerService::Speculative || lane == WorkerService::BackgroundLoads;
}

struct Queues
{
    std::array<std::deque<Job>, WorkerService::LaneCount> lanes;
    int running = 0;
    int mostRunning = 0;
    // Its client went while these ran: the last to end takes the queues.
    bool left = false;

    bool mayRunMore() const { return mostRunning == 0 || running < mostRunning; }
};

thread_local WorkerService const* workingFor = nullptr;

} // namespace

struct WorkerService::Data
{
    mutable std::mutex mutex;
    WakeSignal wanted;  // a job was posted
    WakeSignal settled; // a job ended
    std::map<quint64, Queues> clients;
    quint64 nextClient = 1;
    // The client a job was taken of last, so that the next is another's:
    // one's long list never keeps another's waiting.
    quint64 lastServed = 0;
    int waiting = 0;
    bool stopping = false;
    int workers = 1;
    std::vector<std::thread> threads;
    // Whether a worker may come back from the background. Where it may
    // not, the first worker is kept at its own standing for the frame due
    // and never goes there, the others stay there once they went, and
    // leave the frame due to the kept one while it is free.
    bool mayReturn = true;
    int keptFree = 0;
    // The last start was a job that waited too long behind the frame due:
    // the next is the frame due's again.
    bool afterOverdue = false;
    // Workers at speculative work, which leaves one free where there are
    // two or more: in the background on a crowded machine a picture takes
    // seconds, and a step's pictures waited for the first of them to end.
    int speculating = 0;

    bool maySpeculate() const { return workers < 2 || speculating < workers - 1; }

    // Job starts so far: where the service stands in its round of shares.
    quint64 starts = 0;
    // The workers' time each lane's jobs took lately, in ns; the older
    // halves as it grows.
    std::array<qint64, WorkerService::LaneCount> laneNs{};

    // Under the lock: the lane below the read-ahead, the most urgent, that
    // had less of the workers' time lately than its share of what the
    // read-ahead and those lanes had, and has a job that can start; none
    // when each had its share. A start counts the same for a job of a few
    // microseconds as for a picture of many milliseconds: an open's checks
    // that had every other start beside a play still took ten times their
    // time. Their share of the time holds whatever the jobs' lengths.
    std::map<quint64, Queues>::iterator owedIn(size_t& taken)
    {
        qint64 total = 0;
        for (size_t lane = ReadAhead; lane < size_t(LaneCount); ++lane)
            total += laneNs[lane];
        for (size_t lane = OpenChecks; lane < size_t(LaneCount); ++lane) {
            if (laneNs[lane] >= total / timeShare(Lane(lane)))
                continue;
            auto const chosen = nextIn(lane);
            if (chosen != clients.end()) {
                taken = lane;
                return chosen;
            }
        }
        return clients.end();
    }

    // The part of the workers' time a lane is owed while its jobs wait: one
    // over what this returns. The lanes that go by rank may take it all.
    static qint64 timeShare(Lane lane)
    {
        switch (lane) {
        case OpenChecks:
            return 2;
        case ExportEncoding:
            return 4;
        case BackgroundLoads:
            return 8;
        case FrameDue:
        case ReadAhead:
        case LaneCount:
            break;
        }
        return 1;
    }

    // Under the lock: the client whose job of the lane starts next there,
    // a job posted first before any other, else the clients in turn.
    std::map<quint64, Queues>::iterator nextIn(size_t lane)
    {
        auto chosen = clients.end();
        auto it = clients.upper_bound(lastServed);
        for (size_t i = 0; i < clients.size(); ++i, ++it) {
            if (it == clients.end())
                it = clients.begin();
            std::deque<Job> const& jobs = it->second.lanes[lane];
            if (jobs.empty() || !it->second.mayRunMore() || (jobs.front().speculative && !maySpeculate()))
                continue;
            if (jobs.front().first)
                return it;
            if (chosen == clients.end())
                chosen = it;
        }
        return chosen;
    }

    // Under the lock: the most urgent lane below the read-ahead whose next
    // job waited longer than it may behind the frame due.
    std::map<quint64, Queues>::iterator overdueIn(size_t& taken)
    {
        auto const now = Clock::now();
        for (size_t lane = OpenChecks; lane < size_t(LaneCount); ++lane) {
            auto const chosen = nextIn(lane);
            if (chosen != clients.end() && now - chosen->second.lanes[lane].front().posted >= longestWaitBehindDue) {
                taken = lane;
                return chosen;
            }
        }
        return clients.end();
    }

    // Under the lock. The frame due goes first: it is on screen's deadline,
    // and it holds one frame's pictures at most. But a job below the
    // read-ahead that waited too long behind it takes every other start
    // from it. Past it, each start in a round of eight is promised to a
    // lane below the read-ahead, but for the first: the lane takes it when
    // it has a job that can start, else the most urgent lane that has one
    // does. The open's checks own every other start, an export's encoding
    // two of the rest and the background loads one; at rest, or with only
    // the play's lanes busy, every start goes by urgency. leaveDue: the
    // frame due is left to another worker.
    bool takeNext(quint64& client, Job& job, bool leaveDue = false)
    {
        static constexpr std::array<Lane, 8> promised{LaneCount,     OpenChecks,      ExportEncoding,
                                                      OpenChecks,    BackgroundLoads, OpenChecks,
                                                      ExportEncoding, OpenChecks};
        auto chosen = leaveDue ? clients.end() : nextIn(FrameDue);
        size_t taken = FrameDue;
        bool overdue = false;
        if (chosen != clients.end() && !afterOverdue) {
            size_t lane = FrameDue;
            if (auto const late = overdueIn(lane); late != clients.end()) {
                chosen = late;
                taken = lane;
                overdue = true;
            }
        }
        if (chosen == clients.end()) {
            Lane const owner = promised[starts % promised.size()];
            if (owner != LaneCount) {
                chosen = nextIn(owner);
                taken = owner;
            }
        }
        // A start no lane below the read-ahead is promised goes to one owed
        // its share of the time, before the read-ahead.
        if (chosen == clients.end() && nextIn(ReadAhead) != clients.end())
            chosen = owedIn(taken);
        for (size_t lane = leaveDue ? ReadAhead : FrameDue; chosen == clients.end() && lane < size_t(LaneCount);
             ++lane) {
            chosen = nextIn(lane);
            taken = lane;
        }
        if (chosen == clients.end())
            return false;
        afterOverdue = overdue;
        if (taken != FrameDue)
            ++starts;
        std::deque<Job>& jobs = chosen->second.lanes[taken];
        job = std::move(jobs.front());
        jobs.pop_front();
        --waiting;
        client = chosen->first;
        lastServed = client;
        return true;
    }

    // Under the lock, which it lets go of while the job runs.
    void run(quint64 client, Job& job, std::unique_lock<std::mutex>& lock)
    {
        Queues& queues = clients.at(client);
        ++queues.running;
        lock.unlock();
        auto const started = Clock::now();
        job.run();
        job.run = nullptr;
        qint64 const tookNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started).count();
        lock.lock();
        laneNs[job.lane] += tookNs;
        // Lately: a few seconds of all the workers' time.
        qint64 total = 0;
        for (qint64 const ns : laneNs)
            total += ns;
        if (total > qint64(workers) * 2000000000)
            for (qint64& ns : laneNs)
                ns /= 2;
        bool const heldBack = queues.mostRunning > 0 && queues.running == queues.mostRunning;
        --queues.running;
        if (queues.left && queues.running == 0)
            clients.erase(client);
        settled.wakeAll();
        // A job held back behind this one may start now.
        if (heldBack)
            wanted.wakeOne();
    }

    void work(WorkerService const* service, bool kept)
    {
        WorkerWait::markWorkerThread();
        // Named, so that a profile or the system's monitor tells the
        // workers' time from the GUI thread's.
        pthread_setname_np(pthread_self(), "Worker");
        workingFor = service;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            quint64 client = 0;
            Job job;
            keptFree += kept ? 1 : 0;
            wanted.wait(lock, [&] {
                if (stopping || waiting == 0)
                    return stopping;
                // Stuck in the background: the frame due goes to the kept
                // worker while it is free, which hears of it.
                bool const leaveDue = keptFree > 0 && ThreadPriority::isBackground();
                bool const taken = takeNext(client, job, leaveDue);
                if (leaveDue && nextIn(FrameDue) != clients.end())
                    wanted.wakeAll();
                return taken;
            });
            keptFree -= kept ? 1 : 0;
            if (stopping)
                return;
            // Work made ahead yields the processor to what is waited for,
            // in the process and beside it.
            if (!kept)
                ThreadPriority::setBackground(job.speculative);
            bool const speculative = job.speculative;
            speculating += speculative ? 1 : 0;
            run(client, job, lock);
            speculating -= speculative ? 1 : 0;
            // Another may start the speculative work held back behind it
            // while this one takes what is wanted.
            if (speculative)
                wanted.wakeOne();
        }
    }

    // Under the lock: one of the client's waiting jobs, the most urgent,
    // run on the calling thread.
    bool runOwn(quint64 client, std::unique_lock<std::mutex>& lock)
    {
        for (std::deque<Job>& jobs : clients.at(client).lanes) {
            if (jobs.empty())
                continue;
            Job job = std::move(jobs.front());
            jobs.pop_front();
            --waiting;
            run(client, job, lock);
            return true;
        }
        return false;
    }

    // Under the lock.
    int drop(Queues& queues, size_t lane)
    {
        int const dropped = int(queues.lanes[lane].size());
        waiting -= dropped;
        queues.lanes[lane].clear();
        return dropped;
    }
};

int WorkerService::mostPassedOver(Lane lane)
{
    // As the round of shares in takeNext promises: the open's checks take
    // half the starts while they wait, so that a play slows them to twice
    // their time at most; an export's encoding a quarter, the thumbnails
    // and libraries an eighth. Their jobs are short, so that each waits a
    // small part of a second.
    switch (lane) {
    case OpenChecks:
        return 1;
    case ExportEncoding:
        return 3;
    case BackgroundLoads:
        return 7;
    case FrameDue:
    case ReadAhead:
    case LaneCount:
        break;
    }
    return 0;
}

WorkerService::Machine WorkerService::machine(QString const& procRoot, QString const& cgroupRoot)
{
    Machine machine;
    cpu_set_t set;
    CPU_ZERO(&set);
    machine.cores = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set)
                                                                 : QThread::idealThreadCount();
    machine.cores = std::max(1, machine.cores);
    machine.cpuMax = tightestCpuMax(procRoot, cgroupRoot);
    return machine;
}

int WorkerService::coresFor(Machine const& machine)
{
    double const granted = coresGranted(machine.cpuMax);
    int cores = std::max(1, machine.cores);
    if (std::isfinite(granted))
        cores = std::min(cores, std::max(1, int(std::ceil(granted - 1e-9))));
    return cores;
}

int WorkerService::workersFor(Machine const& machine)
{
    // A core is left to the GUI thread, which a play keeps busy a fifth of
    // the time or less. With two cores to run on, one worker would leave
    // most of the other idle while the play waits for pictures: the second
    // worker shares it with the GUI thread, which the scheduler serves
    // first as it wakes. Not under a quota short of three cores, though: the
    // time it grants is spent by every thread at once, and a third busy
    // thread gets the whole process held, the GUI thread with it, until the
    // quota's next period. Under any quota the GUI thread counts as a busy
    // thread of its own: the workers get the whole cores the quota grants
    // beside it, so that two and a half cores' time gives one worker, as
    // two cores to run on do.
    int const cores = coresFor(machine);
    double const granted = coresGranted(machine.cpuMax);
    if (cores == 2 && granted >= cores + 1)
        return 2;
    int workers = cores - 1;
    if (std::isfinite(granted))
        workers = std::min(workers, int(std::floor(granted + 1e-9)) - 1);
    return std::max(1, workers);
}

int WorkerService::threadsFor(Lane lane, Machine const& machine)
{
    return std::max(1, int(workersFor(machine) / Data::timeShare(lane)));
}

void WorkerService::sizeQtPool(Machine const& machine)
{
    QThreadPool::globalInstance()->setMaxThreadCount(coresFor(machine));
}

WorkerService::WorkerService(int workers)
    : d(std::make_unique<Data>())
{
    d->workers = std::max(1, workers);
    d->threads.reserve(size_t(d->workers));
    d->mayReturn = ThreadPriority::mayReturn();
    try {
        for (int i = 0; i < d->workers; ++i)
            d->threads.emplace_back([this, kept = i == 0 && !d->mayReturn] { d->work(this, kept); });
    } catch (std::system_error const&) {
        // Fewer threads than asked for; with none, nothing could run.
        if (d->threads.empty())
            throw;
    }
    d->workers = int(d->threads.size());
}

WorkerService::~WorkerService()
{
    {
        std::lock_guard<std::mutex> const lock(d->mutex);
        d->stopping = true;
        for (auto& [id, queues] : d->clients) {
            for (size_t lane = 0; lane < size_t(LaneCount); ++lane)
                d->drop(queues, lane);
        }
    }
    d->wanted.wakeAll();
    for (std::thread& thread : d->threads)
        thread.join();
}

WorkerService& WorkerService::shared()
{
    static WorkerService service([] {
        Machine const here = machine();
        // Qt's pool runs beside the workers, inside what they call: sized
        // for a machine the process does not have, its threads would crowd
        // out the workers and the GUI thread under a limit.
        sizeQtPool(here);
        return workersFor(here);
    }());
    return service;
}

int WorkerService::workers() const
{
    return d->workers;
}

bool WorkerService::isWorkerThread() const
{
    return workingFor == this;
}

WorkerService::Client::Client(WorkerService& service, Going going)
    : m_service(service)
    , m_going(going)
{
    std::lock_guard<std::mutex> const lock(m_service.d->mutex);
    m_id = m_service.d->nextClient++;
    m_service.d->clients[m_id];
}

WorkerService::Client::~Client()
{
    Data& d = *m_service.d;
    std::unique_lock<std::mutex> lock(d.mutex);
    Queues& queues = d.clients.at(m_id);
    for (size_t lane = 0; lane < size_t(LaneCount); ++lane)
        d.drop(queues, lane);
    if (m_going == LeavesRunning && queues.running > 0) {
        queues.left = true;
        return;
    }
    d.settled.wait(lock, [&queues] { return queues.running == 0; });
    d.clients.erase(m_id);
}

void WorkerService::Client::post(Lane lane, std::function<void()> job, bool first, Need need)
{
    Data& d = *m_service.d;
    {
        std::lock_guard<std::mutex> const lock(d.mutex);
        std::deque<Job>& jobs = d.clients.at(m_id).lanes[size_t(lane)];
        Job posted{std::move(job), first, size_t(lane), Clock::now(), isSpeculative(size_t(lane), need)};
        if (first)
            jobs.push_front(std::move(posted));
        else
            jobs.push_back(std::move(posted));
        ++d.waiting;
    }
    d.wanted.wakeOne();
}

int WorkerService::Client::cancel(Lane lane)
{
    Data& d = *m_service.d;
    std::lock_guard<std::mutex> const lock(d.mutex);
    int const dropped = d.drop(d.clients.at(m_id), size_t(lane));
    d.settled.wakeAll();
    return dropped;
}

int WorkerService::Client::cancel()
{
    int dropped = 0;
    for (int lane = 0; lane < LaneCount; ++lane)
        dropped += cancel(Lane(lane));
    return dropped;
}

bool WorkerService::Client::runOne()
{
    Data& d = *m_service.d;
    std::unique_lock<std::mutex> lock(d.mutex);
    return d.runOwn(m_id, lock);
}

void WorkerService::Client::wait(bool pitchIn)
{
    Data& d = *m_service.d;
    pitchIn = pitchIn || m_service.isWorkerThread();
    std::unique_lock<std::mutex> lock(d.mutex);
    Queues& queues = d.clients.at(m_id);
    for (;;) {
        if (pitchIn)
            d.runOwn(m_id, lock);
        bool queued = false;
        for (std::deque<Job> const& jobs : queues.lanes)
            queued = queued || !jobs.empty();
        if (!queued && queues.running == 0)
            return;
        if (!queued || !pitchIn)
            d.settled.wait(lock);
    }
}

void WorkerService::Client::setMostRunning(int jobs)
{
    Data& d = *m_service.d;
    {
        std::lock_guard<std::mutex> const lock(d.mutex);
        d.clients.at(m_id).mostRunning = std::max(0, jobs);
    }
    d.wanted.wakeAll();
}

int WorkerService::Client::pending() const
{
    Data const& d = *m_service.d;
    std::lock_guard<std::mutex> const lock(d.mutex);
    Queues const& queues = d.clients.at(m_id);
    int pending = queues.running;
    for (std::deque<Job> const& jobs : queues.lanes)
        pending += int(jobs.size());
    return pending;
}

} // namespace Model
