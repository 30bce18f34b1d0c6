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
    m_atWork = 0.0;
    bool const guessed = frameMsGuess > 0.0;
    m_busyMs = guessed ? enoughFrames * frameMsGuess : 0.0;
    m_made = guessed ? enoughFrames : 0.0;
    m_madePerMs = guessed ? m_made / m_busyMs : 0.0;
}

void WorkerRate::look(qint64 now, double atWork, double made)
{
    if (m_last < 0)
        start(now);
    atWork = std::clamp(atWork, 0.0, 1.0);
    // Busy since the last look as far as they were then or are now: the
    // frames made since were made in that time. Frames made between two
    // looks that found them idle were made in no time that counts: workers
    // that keep up are never seen at work. One of two workers at work makes
    // half what both would: counted whole, a play thinned out to what one
    // made stayed thinned out so, the other worker idle for good.
    if (now > m_last)
        m_busyMs += double(now - m_last) * std::max(m_atWork, atWork);
    m_made += made;
    if (m_busyMs > 2 * fadeMs) {
        m_busyMs /= 2;
        m_made /= 2;
    }
    // Told as frames come only: while the workers are at pictures none of
    // which is made yet, the time counts but the frames do not, and the
    // rate fell the whole time a picture takes, each time the workers
    // began a round of them together (as a play begins).
    if (made > 0.0)
        m_madePerMs = m_made / std::max(1.0, m_busyMs);
    m_last = now;
    m_atWork = atWork;
}

double WorkerRate::framesPerPeriod(qint64 periodMs) const
{
    if (m_made < enoughFrames)
        return -1.0;
    return m_madePerMs * double(periodMs);
}

} // namespace Model
