#pragma once

// The longest time the GUI thread's event loop went without turning, over a
// phase of a benchmark (an open, a save, an export): a timer ticks every few
// milliseconds, and the time from one tick to the next, or from the last tick
// to the phase's end, is how long the window could not repaint or take a key.
// Nested loops (a dialog's) turn too and count as turning.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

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
        m_longest = 0;
        m_over = 0;
    }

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

    void tick()
    {
        qint64 const now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_over += now - m_last > FeltNs ? 1 : 0;
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_over = 0;
};
