#pragma once

#include "playback/PlaybackPlan.h"

namespace Model {

class FrameStore;

// Fills a frame store ahead of a play run, told by the player what it will
// show (its plan) and what it shows now. It asks for the frames that follow
// in the run's order, the nearest first, but only those that a worker can
// make before they are due: on a machine too busy to make every frame it
// asks for every second or third, which are then shown on time, rather than
// for each in turn, which would all come late. Frames already held are not
// asked for; what it asked before and has passed is replaced.
class FramePopulator
{
public:
    explicit FramePopulator(FrameStore& store);

    // A null plan: nothing plays, and nothing is asked ahead.
    void setPlan(PlaybackPlan const& plan);
    PlaybackPlan const& plan() const { return m_plan; }
    // How many frames after the one shown it may ask for: what the store's
    // budget holds beside the frames on screen.
    void setReach(int frames);
    int reach() const { return m_reach; }

    // The player shows frame from now on, whatever it skipped to get there.
    void frameShown(int frame);

private:
    FrameStore& m_store;
    PlaybackPlan m_plan;
    int m_reach = 24;
};

} // namespace Model
