#pragma once

namespace Model {

// The frames a play run shows, as the player tells those who make them
// ready: its range, its way, whether it loops and its rate. Knowing them,
// what is made ahead is what will be shown, the way the run goes and round
// the loop, rather than a guess from the frames shown so far. A null plan:
// nothing plays.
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
    // Milliseconds between two frames.
    double period() const;
    int length() const;

    // The frame shown steps frames after frame (which lies in the range),
    // or -1 where the run has ended by then.
    int frameAfter(int frame, int steps) const;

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
