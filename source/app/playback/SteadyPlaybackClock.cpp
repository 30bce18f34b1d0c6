/*
 * Forwards each timeout of a precise Qt timer as the clock's own tick, and reports a run's time as
 * the monotonic time since the last restart, less any shift added since.
 */
#include "playback/SteadyPlaybackClock.h"

SteadyPlaybackClock::SteadyPlaybackClock(QObject* parent)
    : PlaybackClock(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PlaybackClock::timeout);
}

void SteadyPlaybackClock::restartElapsed()
{
    m_elapsed.start();
    m_shift = 0;
}

qint64 SteadyPlaybackClock::elapsed() const
{
    // Before the first restart the elapsed timer is invalid, so time reads as zero less any shift.
    return (m_elapsed.isValid() ? m_elapsed.elapsed() : 0) - m_shift;
}

void SteadyPlaybackClock::shiftElapsed(qint64 ms)
{
    m_shift += ms;
}

void SteadyPlaybackClock::startTicking(int interval)
{
    m_timer.start(interval);
}

void SteadyPlaybackClock::stopTicking()
{
    m_timer.stop();
}

void SteadyPlaybackClock::setInterval(int interval)
{
    m_timer.setInterval(interval);
}

int SteadyPlaybackClock::interval() const
{
    return m_timer.interval();
}

bool SteadyPlaybackClock::isTicking() const
{
    return m_timer.isActive();
}
