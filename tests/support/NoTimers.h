#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Swallows every timer event of the GUI thread while it lives: a wait that
// needs a timer to look at its work never ends. So that such a wait fails
// the test rather than hang it, stop is posted to the GUI thread should the
// object still live after a long while.
class NoTimers : public QObject
{
public:
    explicit NoTimers(std::function<void()> stop, std::chrono::seconds after = std::chrono::seconds(60))
        : m_watchdog([this, stop = std::move(stop), after] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_ended.wait_for(lock, after, [this] { return m_over; }))
                QMetaObject::invokeMethod(QCoreApplication::instance(), stop, Qt::QueuedConnection);
        })
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    NoTimers(NoTimers const&) = delete;
    NoTimers& operator=(NoTimers const&) = delete;
    ~NoTimers() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        {
            std::lock_guard<std::mutex> const lock(m_mutex);
            m_over = true;
        }
        m_ended.notify_all();
        m_watchdog.join();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Timer; }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_over = false;
    std::thread m_watchdog;
};
