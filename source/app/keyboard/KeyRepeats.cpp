/*
 * A press first clears any release of its key that is waiting, then counts as a repeat when the
 * key is already down or the event is flagged. takeRelease either answers at once or parks the
 * release under a timer of its own. When that timer fires, timerEvent calls giveBack, which emits
 * released and drops the key from both m_down and m_waiting.
 */
#include "keyboard/KeyRepeats.h"

#include <QKeyEvent>
#include <QTimerEvent>

#include <utility>

KeyRepeats::KeyRepeats(Clock clock, QObject* parent)
    : QObject(parent)
    , m_clock(std::move(clock))
{
}

void KeyRepeats::setReleaseDelay(int ms)
{
    m_delayMs = ms;
}

bool KeyRepeats::isRepeatedPress(const QKeyEvent* event)
{
    const int key = event->key();
    // The release of the pair was the repeat's, not the key's.
    const auto waiting = m_waiting.constFind(key);
    // The key stays in m_down, so its held time is still counted from its first press.
    if (waiting != m_waiting.constEnd()) {
        killTimer(waiting->timer);
        m_waiting.erase(waiting);
        return true;
    }
    if (m_down.contains(key))
        return true;
    if (event->isAutoRepeat())
        return true;
    // Only a first real press stores a moment; repeats keep the one already stored.
    m_down.insert(key, momentOf(event));
    return false;
}

KeyRepeats::Release KeyRepeats::takeRelease(const QKeyEvent* event)
{
    const int key = event->key();
    // A key with no press seen, for instance after forget, gives {false, -1}.
    if (!m_down.contains(key))
        return {};
    const qint64 held = heldSince(key, momentOf(event));
    if (m_delayMs <= 0) {
        m_down.remove(key);
        return {false, held};
    }
    // Each key waits on a timer of its own: a release never waits for
    // another key's.
    if (const auto before = m_waiting.constFind(key); before != m_waiting.constEnd())
        killTimer(before->timer);
    // A second release of the same key replaces the earlier timer, so only one wait per key is
    // ever live.
    m_waiting.insert(key, {startTimer(m_delayMs, Qt::PreciseTimer), event->modifiers(), held});
    return {true, held};
}

bool KeyRepeats::isReleaseWaiting(int key) const
{
    return m_waiting.contains(key);
}

void KeyRepeats::forget()
{
    // The keys are copied first, because giveBack erases from m_waiting.
    const QList<int> keys = m_waiting.keys();
    for (int key : keys)
        giveBack(key);
    m_down.clear();
}

void KeyRepeats::timerEvent(QTimerEvent* event)
{
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it) {
        if (it->timer == event->timerId()) {
            const int key = it.key();
            giveBack(key);
            return;
        }
    }
    QObject::timerEvent(event);
}

KeyRepeats::Moment KeyRepeats::momentOf(const QKeyEvent* event) const
{
    return {event->timestamp(), m_clock ? m_clock() : 0};
}

qint64 KeyRepeats::heldSince(int key, const Moment& up) const
{
    const Moment down = m_down.value(key);
    if (down.stamp != 0 && up.stamp != 0) {
        // X11 counts its time in 32 bits of milliseconds, which wrap.
        return qint64(quint32(up.stamp - down.stamp));
    }
    // Used when either event has no stamp; without a clock, both moments read 0 and the result is
    // 0.
    return up.clockMs - down.clockMs;
}

void KeyRepeats::giveBack(int key)
{
    const Waiting waiting = m_waiting.take(key);
    killTimer(waiting.timer);
    m_down.remove(key);
    emit released(key, waiting.modifiers, waiting.heldMs);
}
