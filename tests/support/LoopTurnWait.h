#pragma once

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>

// Holds a thread that stands for slow work (a disk's sync, an encoder) until
// the GUI thread's event loop has turned meanwhile, as many times as asked
// (each turn a tick of a 1 ms timer): work that the GUI thread waits for
// waits in vain. Such a hold waits long enough to tell, once; later ones do
// not wait, so a GUI thread that waits fails the test without taking a long
// time per hold.
class LoopTurnWait
{
public:
    explicit LoopTurnWait(int turnsPerHold = 1)
        : m_turnsPerHold(turnsPerHold)
    {
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            std::lock_guard<std::mutex> const lock(m_mutex);
            if (m_holding > 0) {
                ++m_turns;
                m_turned.notify_all();
            }
        });
        m_ticker.start(1);
    }
    LoopTurnWait(LoopTurnWait const&) = delete;
    LoopTurnWait& operator=(LoopTurnWait const&) = delete;

    // Called on the thread to hold, never the GUI thread.
    void hold()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_holds;
        if (m_stalled || QThread::currentThread() == QCoreApplication::instance()->thread())
            return;
        ++m_holding;
        quint64 const seen = m_turns;
        if (m_turned.wait_for(lock, std::chrono::seconds(20),
                              [&] { return m_turns - seen >= quint64(m_turnsPerHold); }))
            ++m_holdsWhileTurning;
        else
            m_stalled = true;
        --m_holding;
    }

    // How many holds there were, and how many of them saw the event loop
    // turn while they waited.
    int holds() const
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        return m_holds;
    }
    int holdsWhileTurning() const
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        return m_holdsWhileTurning;
    }

private:
    int const m_turnsPerHold;
    mutable std::mutex m_mutex;
    std::condition_variable m_turned;
    int m_holding = 0;
    quint64 m_turns = 0;
    bool m_stalled = false;
    int m_holds = 0;
    int m_holdsWhileTurning = 0;
    QTimer m_ticker;
};
