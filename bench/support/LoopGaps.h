#pragma once

// The longest time the GUI thread's event loop went without turning, over a
// phase of a benchmark (an open, a save, an export): a timer ticks every few
// milliseconds, and the time from one tick to the next, or from the last tick
// to the phase's end, is how long the window could not repaint or take a key.
// Nested loops (a dialog's) turn too and count as turning.
//
// Each gap a user feels is kept with the phase it fell in (setPhase) and the
// GUI thread's own processor time inside it: on a crowded machine a long gap
// of little of its own time is the thread waiting for a core, one of much
// is work of its own to move off it.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

class LoopGaps
{
public:
    LoopGaps()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(TickMs);
        restart();
    }

    // Starts a phase: the longest gap is counted from now.
    void restart()
    {
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuNs();
        m_lastWait = m_schedstat.waitedNs();
        m_longest = 0;
        m_over = 0;
    }

    // A gap felt: where it fell, how long it was and how much of it the GUI
    // thread worked, in milliseconds.
    struct Felt
    {
        char const* phase;
        double ms;
        double cpuMs;
        // When it ended, from the last restart.
        double endedMs = 0.0;
        // How long of it the thread was ready to run but waited for a core
        // (the system's scheduler statistics; -1 where it keeps none): the
        // rest beside its own work is the thread asleep, on a lock or the
        // disk.
        double waitMs = -1.0;
        // When it ended on the system's monotonic clock, in seconds: to find
        // it among a profiler's samples taken on that clock.
        double monotonicS = 0.0;
    };

    // Names what the session does from now on, for the gaps felt in it.
    void setPhase(char const* phase) { m_phase = phase; }
    // Every gap felt since the object was made, whatever restarted since.
    QList<Felt> const& allFelt() const { return m_allFelt; }
    // Every gap since the object was made in which the GUI thread worked
    // over 50 ms of its own, however long: the pieces of work to split or
    // move, which a crowded machine makes felt.
    QList<Felt> const& allWorked() const { return m_allWorked; }
    // The most processor time the GUI thread spent between two turns of the
    // event loop in the phase, whatever restarted since, in milliseconds:
    // its longest stretch of work of its own, however long it waited for a
    // core besides.
    double longestCpuMs(char const* phase) const { return m_longestCpu.value(QByteArray(phase)) / 1e6; }

    // How many gaps of the phase so far were longer than a quarter of a
    // second: the stalls a user feels, beside the longest.
    int felt() const { return m_over; }

    // The longest gap of the phase so far, in milliseconds, the tick's own
    // period taken off.
    double longestMs() const
    {
        qint64 const now = m_clock.nsecsElapsed();
        return std::max<double>(0.0, std::max(m_longest, now - m_last) / 1e6 - TickMs);
    }

    // Runs work as a phase of its own and gives its longest gap; the loop
    // turns a little longer afterwards for what the work left queued.
    template <typename Work>
    double measure(Work&& work)
    {
        restart();
        work();
        double const longest = longestMs();
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        return longest;
    }

private:
    static constexpr int TickMs = 5;
    static constexpr qint64 FeltNs = 250'000'000;
    static constexpr qint64 WorkedNs = 50'000'000;

    // The time the GUI thread waited on the run queue, from the system's
    // statistics of it, read from a file kept open.
    class Schedstat
    {
    public:
        Schedstat()
            : m_fd(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC))
        {
        }
        ~Schedstat()
        {
            if (m_fd >= 0)
                ::close(m_fd);
        }
        Schedstat(Schedstat const&) = delete;
        Schedstat& operator=(Schedstat const&) = delete;
        // -1 where the system keeps none.
        qint64 waitedNs() const
        {
            char text[96];
            ssize_t const got = m_fd < 0 ? -1 : ::pread(m_fd, text, sizeof text - 1, 0);
            if (got <= 0)
                return -1;
            text[got] = 0;
            unsigned long long ran = 0;
            unsigned long long waited = 0;
            return std::sscanf(text, "%llu %llu", &ran, &waited) == 2 ? qint64(waited) : -1;
        }

    private:
        int m_fd;
    };

    static qint64 threadCpuNs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }

    void tick()
    {
        qint64 const now = m_clock.nsecsElapsed();
        qint64 const cpu = threadCpuNs();
        qint64 const waited = m_schedstat.waitedNs();
        timespec monotonic{};
        clock_gettime(CLOCK_MONOTONIC, &monotonic);
        Felt const gap{m_phase, (now - m_last) / 1e6, (cpu - m_lastCpu) / 1e6, now / 1e6,
                       waited < 0 || m_lastWait < 0 ? -1.0 : (waited - m_lastWait) / 1e6,
                       double(monotonic.tv_sec) + monotonic.tv_nsec / 1e9};
        m_longest = std::max(m_longest, now - m_last);
        if (now - m_last > FeltNs) {
            ++m_over;
            m_allFelt.append(gap);
        }
        if (cpu - m_lastCpu > WorkedNs)
            m_allWorked.append(gap);
        m_lastWait = waited;
        qint64& longestCpu = m_longestCpu[QByteArray(m_phase)];
        longestCpu = std::max(longestCpu, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_over = 0;
    qint64 m_lastCpu = 0;
    Schedstat m_schedstat;
    qint64 m_lastWait = -1;
    char const* m_phase = "";
    QList<Felt> m_allFelt;
    QList<Felt> m_allWorked;
    QHash<QByteArray, qint64> m_longestCpu;
};
