/*
 * Connects the dispatcher's awake and aboutToBlock signals to look(). When the condition holds,
 * look() drops both connections and posts a queued call, which tests the condition again before
 * running the action. m_posted marks that call as on its way, and stop() clears it, so a posted
 * call that arrives after a stop does nothing.
 */
#include "prompts/LoopTurnWatch.h"

#include <QAbstractEventDispatcher>

namespace Model {

LoopTurnWatch::LoopTurnWatch(std::function<bool()> ready, std::function<void()> action, QObject* parent)
    : QObject(parent)
    , m_ready(std::move(ready))
    , m_action(std::move(action))
{
}

LoopTurnWatch::~LoopTurnWatch()
{
    stop();
}

void LoopTurnWatch::once(std::function<bool()> ready, std::function<void()> action, QObject* parent)
{
    auto* const watch = new LoopTurnWatch(std::move(ready), {}, parent);
    // The watch is deleted later rather than at once, since the action runs inside the watch's own
    // queued call.
    watch->m_action = [watch, action = std::move(action)] {
        watch->deleteLater();
        action();
    };
    watch->start();
}

void LoopTurnWatch::start()
{
    if (isWatching())
        return;
    QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance(thread());
    m_awake = connect(dispatcher, &QAbstractEventDispatcher::awake, this, &LoopTurnWatch::look);
    m_blocking = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &LoopTurnWatch::look);
}

void LoopTurnWatch::stop()
{
    m_posted = false;
    disconnect(m_awake);
    disconnect(m_blocking);
    m_awake = {};
    m_blocking = {};
}

bool LoopTurnWatch::isWatching() const
{
    return m_posted || static_cast<bool>(m_awake);
}

void LoopTurnWatch::look()
{
    if (!m_ready())
        return;
    stop();
    m_posted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_posted)
                return;
            m_posted = false;
            // The condition may have fallen between the look and the posted call. In that case
            // watching starts again instead of the action running.
            if (m_ready())
                m_action();
            else
                start();
        },
        Qt::QueuedConnection);
}

} // namespace Model
