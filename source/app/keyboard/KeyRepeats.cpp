#include "keyboard/KeyRepeats.h"

#include <QKeyEvent>

#include <utility>

KeyRepeats::KeyRepeats(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(defaultReleaseDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &KeyRepeats::releaseWaiting);
}

void KeyRepeats::setReleaseDelay(int ms)
{
    m_timer.setInterval(ms);
}

bool KeyRepeats::isRepeatedPress(const QKeyEvent* event)
{
    const int key = event->key();
    // The release of the pair was the repeat's, not the key's.
    if (m_waiting.remove(key) > 0)
        return true;
    if (m_down.contains(key))
        return true;
    if (event->isAutoRepeat())
        return true;
    m_down.insert(key);
    return false;
}

bool KeyRepeats::holdBack(const QKeyEvent* event)
{
    const int key = event->key();
    if (!m_down.contains(key))
        return false;
    if (m_timer.interval() <= 0) {
        m_down.remove(key);
        return false;
    }
    m_waiting.insert(key, event->modifiers());
    m_timer.start();
    return true;
}

void KeyRepeats::forget()
{
    m_timer.stop();
    releaseWaiting();
    m_down.clear();
}

void KeyRepeats::releaseWaiting()
{
    const QHash<int, Qt::KeyboardModifiers> waiting = std::exchange(m_waiting, {});
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
        m_down.remove(it.key());
        emit released(it.key(), it.value());
    }
}
