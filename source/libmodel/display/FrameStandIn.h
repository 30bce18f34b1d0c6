#pragma once

#include "display/FrameRecipe.h"
#include "display/LevelComposite.h"
#include "rendering/LayerPictureCache.h"

#include <map>

namespace Model {

class PicturePopulator;
class Scene;
class StepHold;
class StepThinning;

// What stands in for the active frame's picture at the view's level while
// the workers make it, rather than the GUI thread: the picture on screen of
// the frame as it was before an edit, a coarser level of the first frame a
// view shows (or the paper), the pictures of the level a view was at before
// a zoom. It stays on screen until they made the frame (StepThinning keeps
// the wait; a step's held frame is its own). Lives on the GUI thread.
class FrameStandIn
{
public:
    // What the view is doing: the canvas's read-ahead (null for any other
    // view), a play, a stroke painted since the frame was last drawn at
    // rest.
    struct Doing
    {
        PicturePopulator* populator = nullptr;
        bool playing = false;
        bool strokeDrawn = false;
    };

    // hold is the view's wait for a step's frame, thinning its steps.
    FrameStandIn(Scene const& scene, LayerPictureCache& cache, StepHold& hold, StepThinning& thinning);
    FrameStandIn(FrameStandIn const&) = delete;
    FrameStandIn& operator=(FrameStandIn const&) = delete;

    // The current-frame picture, at shownLevel, stands in for the frame the
    // workers now make at level, and is shown until they made it.
    void awaitWorkers(LevelComposite& composite, LayerPictureCache::Request const& request, int frame,
                      int level, int shownLevel);
    // The level at which the current-frame picture shows the frame of the
    // parts as it is now; 0 where it shows another or was painted here.
    static int levelShown(LevelComposite const& composite, int frame, FrameRecipe::Parts const& parts);
    // An edit of the frame on screen keeps the picture of before on screen
    // while the workers make the new one, as a zoom keeps another level's,
    // in the canvas and any other view alike: made here, a 4K frame's blend
    // held the GUI thread on every edit, and again for the reference window.
    // False where the view shows nothing of the frame yet, or a stroke
    // ended on it.
    bool frameBefore(LevelComposite& composite, int frame, int level,
                     LayerPictureCache::Request const& request, Doing const& doing);
    // The first frame a view shows of the scene (the one it opens at) is
    // the workers' to make, in the lane of what is on screen now: the view
    // shows it coarser meanwhile, where a coarser level of it is kept, else
    // the paper alone. Made here, it held the window as long as a step's
    // full frame, and on a crowded machine it took longer than a worker.
    // So too a frame stepped to that the canvas places elsewhere off the
    // pegs than the frame on screen, which cannot stand in for it.
    // False where the view shows a frame already, or makes it here anyway.
    bool firstMeanwhile(LevelComposite& composite, int frame, int level,
                        FrameRecipe::Parts const& parts, LayerPictureCache::Request const& request,
                        Doing const& doing);
    // Shows the frame at a coarser level, where one is kept, else the
    // paper, until the workers made it at the level; the read-ahead hears
    // of it.
    void showMeanwhile(LevelComposite& composite, int frame, int level, FrameRecipe::Parts const& parts,
                       LayerPictureCache::Request const& request, PicturePopulator& populator);
    // A view whose level changed keeps on screen the pictures of the level
    // it was at (composites, by level), scaled, while the workers make the
    // frame at the new one: made here, it decoded its pictures again.
    // True where they show the frame as it is; where they show another,
    // the view steps from it as from any frame on screen.
    bool otherLevel(std::map<int, LevelComposite>& composites, int frame, int level,
                    LayerPictureCache::Request const& request, Doing const& doing);

private:
    Scene const& m_scene;
    LayerPictureCache& m_cache;
    StepHold& m_hold;
    StepThinning& m_thinning;
};

} // namespace Model
