#pragma once

namespace Model {

// The frames a play run shows, as the player tells those who make them
// ready: its range, its way, whether it loops and its rate. Knowing them,
// what is made ahead is what will be shown, the way the run goes and round
// the loop. A null plan: nothing plays.
class PlaybackPlan
{
public:
    PlaybackPlan() = default;
    // first..last, both shown; frameRate frames a second.
    PlaybackPlan(int first, int last, bool backwards, bool loops, double frameRate);

    bool isNull() const;
    int first() const { return m_first; }
    int last() const { return m_last; }
    bool backwards() const { return m_backwards; }
    bool loops() const { return m_loops; }
    double frameRate() const { return m_frameRate; }

    // The frame the run shows steps frames after frame, or -1 where it has
    // ended by then. A frame outside the range goes the run's way into it,
    // one frame a step, or, lying past the range's end, starts a loop again
    // at its start. Counts on the range alone, whatever the rate.
    int frameAfter(int frame, int steps) const;
    // How many steps the run takes from one frame of its range to another:
    // round the loop, or, for a run that ends, -1 when to comes before
    // from; -1 too for a frame outside the range.
    int stepsTo(int from, int to) const;

    bool operator==(PlaybackPlan const& other) const;
    bool operator!=(PlaybackPlan const& other) const { return !(*this == other); }

private:
    int m_first = 0;
    int m_last = -1;
    bool m_backwards = false;
    bool m_loops = false;
    double m_frameRate = 0.0;
};

} // namespace Model
