#pragma once

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

// Holds the workers that make pictures until it opens, so that what was
// asked for stays pending; the GUI thread never waits at it, and what it
// makes itself is counted.
class WorkerGate
{
public:
    ~WorkerGate() { open(); }

    void pass()
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++madeOnGuiThread;
            return;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_waiting;
        m_opened.wait(lock, [this] { return m_open || m_letThrough > 0; });
        --m_waiting;
        if (!m_open)
            --m_letThrough;
    }

    // Workers held at it now.
    int waiting()
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        return m_waiting;
    }

    // Lets so many pictures more be made while it stays shut.
    void letThrough(int pictures)
    {
        {
            std::lock_guard<std::mutex> const lock(m_mutex);
            m_letThrough += pictures;
        }
        m_opened.notify_all();
    }

    void open()
    {
        {
            std::lock_guard<std::mutex> const lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

    std::atomic<int> madeOnGuiThread{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
    int m_letThrough = 0;
    int m_waiting = 0;
};
