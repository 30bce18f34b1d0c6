#pragma once

// The longest time the GUI thread's event loop went without a turn while a
// piece of work ran (an open, a save, the start of an export): the freeze a
// user would feel. A 2 ms timer ticks on every turn, nested loops (progress
// dialogs) included; the gap is the longest time between two ticks, or from
// the last tick to the work's end. Made and used on the GUI thread.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

class GapMeter
{
public:
    GapMeter()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(2);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_since.nsecsElapsed() / 1e6);
            m_since.start();
        });
    }

    // Runs work and gives the longest gap in milliseconds; the loop turns a
    // little longer afterwards for what the work left queued.
    template <typename Work>
    double measure(Work&& work)
    {
        m_longest = 0.0;
        m_since.start();
        m_tick.start();
        work();
        m_longest = std::max(m_longest, m_since.nsecsElapsed() / 1e6);
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        m_tick.stop();
        return m_longest;
    }

private:
    QTimer m_tick;
    QElapsedTimer m_since;
    double m_longest = 0.0;
};
