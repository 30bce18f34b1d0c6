/*
 * Holds a play run's range, direction, looping and rate, and finds the frame a number of steps
 * after another by moving within first..last, wrapping round when the run loops.
 */
#include "playback/PlaybackPlan.h"

#include <QtGlobal>

#include <cmath>

namespace Model {

// A rate that is NaN, infinite, zero or negative is stored as 0, which makes the plan null.
PlaybackPlan::PlaybackPlan(int first, int last, bool backwards, bool loops, double frameRate)
    : m_first(first)
    , m_last(last)
    , m_backwards(backwards)
    , m_loops(loops)
    , m_frameRate(std::isfinite(frameRate) && frameRate > 0.0 ? frameRate : 0.0)
{
}

bool PlaybackPlan::isNull() const
{
    return m_first < 1 || m_last < m_first || !(m_frameRate > 0.0);
}

double PlaybackPlan::period() const
{
    return isNull() ? 0.0 : 1000.0 / m_frameRate;
}

int PlaybackPlan::length() const
{
    return isNull() ? 0 : m_last - m_first + 1;
}

int PlaybackPlan::frameAfter(int frame, int steps) const
{
    if (isNull() || frame < m_first || frame > m_last || steps < 0)
        return -1;
    int const offset = frame - m_first;
    // The offset is widened to qint64, so a large steps value cannot overflow before the range
    // test.
    qint64 const moved = m_backwards ? qint64(offset) - steps : qint64(offset) + steps;
    if (m_loops) {
        // The remainder keeps the sign of moved, so a backwards step past first is negative and is
        // moved into range. With first 1, last 10, frame 2 and 3 steps back: offset 1, moved -2,
        // remainder -2, plus 10 gives 8, so the frame is 9.
        qint64 wrapped = moved % length();
        if (wrapped < 0)
            wrapped += length();
        return m_first + int(wrapped);
    }
    if (moved < 0 || moved >= length())
        return -1;
    return m_first + int(moved);
}

bool PlaybackPlan::operator==(PlaybackPlan const& other) const
{
    return m_first == other.m_first && m_last == other.m_last
           && m_backwards == other.m_backwards && m_loops == other.m_loops
           && m_frameRate == other.m_frameRate;
}

} // namespace Model
