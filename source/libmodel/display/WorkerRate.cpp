#include "display/WorkerRate.h"

#include <algorithm>

namespace Model {

namespace {

// Frames made before the rate is believed, and the busy time over which
// the counts fade to half.
constexpr double enoughFrames = 3.0;
constexpr double fadeMs = 2000.0;

} // namespace

void WorkerRate::start(qint64 now, double frameMsGuess)
{
    m_last = now;
    m_busy = false;
    bool const guessed = frameMsGuess > 0.0;
    m_busyMs = guessed ? enoughFrames * frameMsGuess : 0.0;
    m_made = guessed ? enoughFrames : 0.0;
}

void WorkerRate::look(qint64 now, bool busy, double made)
{
    if (m_last < 0)
        start(now);
    // Busy since the last look when they were then or are now: the frames
    // made since were made in that time. Frames made between two looks
    // that found them idle were made in no time that counts: workers that
    // keep up are never seen at work.
    if ((m_busy || busy) && now > m_last)
        m_busyMs += double(now - m_last);
    m_made += made;
    if (m_busyMs > 2 * fadeMs) {
        m_busyMs /= 2;
        m_made /= 2;
    }
    m_last = now;
    m_busy = busy;
}

double WorkerRate::framesPerPeriod(qint64 periodMs) const
{
    if (m_made < enoughFrames)
        return -1.0;
    return m_made * double(periodMs) / std::max(1.0, m_busyMs);
}

} // namespace Model
