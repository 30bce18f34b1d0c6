/*
 * Walks a play run's frames in the run's own order. frameAfter turns a frame into a position
 * counted from the run's start, adds the steps and turns it back, wrapping round the range when
 * the plan loops. stepsTo measures the same positions between two frames.
 */
#include "display/PlaybackPlan.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace Model {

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

int PlaybackPlan::frameAfter(int frame, int steps) const
{
    if (m_first < 1 || m_last < m_first || steps < 0)
        return -1;
    if (steps == 0)
        return frame;
    // Counted the way the run goes: the range's start at 0, its end at
    // length - 1.
    qint64 const length = qint64(m_last) - m_first + 1;
    // For example, with 10..14 backwards, frame 12 is at position 2; three steps give 5, which
    // equals the length, so a loop wraps to 0, which is frame 14.
    qint64 position = m_backwards ? qint64(m_last) - frame : qint64(frame) - m_first;
    qint64 left = steps;
    if (position >= length) {
        if (!m_loops)
            return -1;
        position = 0;
        --left;
    } else if (position < 0) {
        // A frame before the range moves in one frame a step, and any steps left go on from the
        // start.
        qint64 const entering = std::min(-position, left);
        position += entering;
        left -= entering;
    }
    position += left;
    if (position >= length) {
        if (!m_loops)
            return -1;
        position %= length;
    }
    return int(m_backwards ? m_last - position : m_first + position);
}

int PlaybackPlan::stepsTo(int from, int to) const
{
    if (m_first < 1 || m_last < m_first || from < m_first || from > m_last || to < m_first
        || to > m_last)
        return -1;
    int const length = m_last - m_first + 1;
    // For example, in 1..10 forwards, 8 to 3 gives -5; looping adds 10, giving 5.
    int const steps = m_backwards ? from - to : to - from;
    if (steps >= 0)
        return steps;
    return m_loops ? steps + length : -1;
}

bool PlaybackPlan::operator==(PlaybackPlan const& other) const
{
    return m_first == other.m_first && m_last == other.m_last
           && m_backwards == other.m_backwards && m_loops == other.m_loops
           && m_frameRate == other.m_frameRate;
}

} // namespace Model
