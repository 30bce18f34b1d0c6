#pragma once

#include "display/BoundedAsk.h"
#include "display/FrameRecipe.h"
#include "display/LevelComposite.h"
#include "rendering/LayerPictureCache.h"

#include <QList>

#include <functional>

class QObject;

namespace Model {

class PicturePopulator;
class Scene;
class StepHold;

// How the canvas's steps thin out where the workers have yet to make the
// frame stepped to, rather than have the GUI thread make it: the view keeps
// the frame on screen a while (StepHold), shows a frame on the way that the
// workers made meanwhile, or, where memory is short, shows the frame
// coarser until they make it at the view's level, asking for it again a few
// times where the cache let it go. A zoom or a stroke landed that shows the
// current frame at another level waits the same way. Lives on the GUI
// thread.
class StepThinning
{
public:
    // What the view that owns it does for it.
    struct View
    {
        // The layer pictures the light table is painted from at a level.
        std::function<QList<LayerPictureCache::Request>(int level)> backlightRequests;
        // Makes the light table at the view's level of only the pictures
        // the cache keeps; false, leaving the one shown, where one is not.
        std::function<bool(int level)> backlightFromKept;
        // Has the workers make the pictures before anything else the view
        // asked for.
        std::function<void(QList<LayerPictureCache::Request> const&)> askNow;
        // A frame's picture went into the view's pictures.
        std::function<void()> composed;
        // The pictures the view waits for may be made: it is to look
        // again.
        std::function<void()> frameMade;
    };
    // What the view is doing when a step comes: the canvas's read-ahead
    // (null for any other view), a play, the lasso.
    struct Doing
    {
        PicturePopulator* populator = nullptr;
        bool playing = false;
        bool lassoing = false;
    };

    // The workers' news comes on context's thread; hold is the view's wait
    // for a step's frame.
    StepThinning(Scene const& scene, LayerPictureCache& cache, QObject* context, StepHold& hold,
                 View view);
    StepThinning(StepThinning const&) = delete;
    StepThinning& operator=(StepThinning const&) = delete;

    // What a step to frame, whose blended picture is not kept, does: the
    // view makes it now, keeps the frame it shows, shows a frame on the
    // way to it that the workers made meanwhile, or shows it coarser
    // (showCoarse) until they make it.
    enum class Step { Compose, Hold, ShowBetween, Coarse };
    Step step(LevelComposite& composite, int frame, int level, FrameRecipe::Parts const& parts,
              LayerPictureCache::Request const& request, Doing const& doing);
    // A step shown coarser keeps its coarse picture: while the workers make
    // the level's, or, where memory is short, when the level's is not kept
    // once they are done (asked for again a few times; one the cache never
    // keeps is then made here, as a frame larger than it always was).
    // Where memory is short and they made it, kept gets the level's frame
    // and the light table is made of what is kept at once, so that a
    // picture pushed out meanwhile is not made here.
    bool staysCoarse(LevelComposite& composite, int frame, int level,
                     FrameRecipe::Parts const& parts, LayerPictureCache::Request const& request,
                     bool lassoing, LayerPicture& kept);
    // Shows the frame of a step at its coarse level, from the cache or made
    // here.
    void showCoarse(LevelComposite& composite, int frame, int level,
                    FrameRecipe::Parts const& parts);
    // The current frame, shown at another level than the view's, stays so
    // until the workers make it at the view's, or have nothing left to do.
    void awaitLevel(LayerPictureCache::Request const& request, int frame, int level);
    // The current frame is shown at the view's level: the wait for it ends.
    void shownAtLevel() { m_levelWait.stopNews(); }
    // The level a step shows the frame of the parts at while the workers
    // make it at the view's: the view's, or coarser where the cache could
    // not keep a few frames that large (PlayLevel).
    int coarseLevel(FrameRecipe::Parts const& parts, int level) const;

private:
    // Where the workers are done and the coarse frame of a step is not
    // kept: shown, or asked for again a few times while the view keeps its
    // frame.
    Step coarseOrAskAgain(int frame, int level, FrameRecipe::Parts const& parts,
                          LayerPictureCache::Request const& request,
                          QList<LayerPictureCache::Request> const& backlight, int shown);

    Scene const& m_scene;
    LayerPictureCache& m_cache;
    QObject* m_context;
    StepHold& m_hold;
    View m_view;
    BoundedAsk m_levelWait;
    int m_coarseAsksAgain = 0;
};

} // namespace Model
