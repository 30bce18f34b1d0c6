#pragma once

namespace Model {

class FrameStore;

// A view's one door to the frames of a play run, at the view's level: the
// frame due goes on screen once it is ready, never later than the next frame
// is due; until then the screen keeps what it has and the frame is asked
// for as needed now, until the next frame is due. So the picture is never
// behind the player by more than a frame, and a frame that cannot be made in
// time is skipped.
class FrameDisplayProxy
{
public:
    explicit FrameDisplayProxy(FrameStore& store);

    // What is on screen when a run starts, or after it, with nothing due.
    void reset(int frameOnScreen);
    // The time between two frames of the run, in the store's ms (0: not
    // known): a frame the workers take longer to make is not asked for, as
    // it would come after the next is due; the populator's plan makes the
    // frames that can be ready in time.
    void setFramePeriod(double ms) { m_period = ms; }
    // The player shows frame from now on. The frame due until now, made
    // meanwhile, is shown in its place when frame is not ready: it is one
    // frame old, which is as late as a frame may come.
    void frameDue(int frame);
    // After the store made something: whether the frame on screen changed.
    bool refresh();

    int frameOnScreen() const { return m_onScreen; }
    int frameDue() const { return m_due; }
    FrameStore& store() const { return m_store; }

private:
    void ask();

    FrameStore& m_store;
    int m_onScreen = -1;
    int m_due = -1;
    double m_period = 0.0;
};

} // namespace Model
