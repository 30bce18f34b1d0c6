#pragma once

#include "display/BoundedAsk.h"
#include "display/FrameRecipe.h"
#include "display/LevelComposite.h"
#include "display/WantedPictures.h"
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
    // (null for any other view), a play.
    struct Doing
    {
        PicturePopulator* populator = nullptr;
        bool playing = false;
    };

    // The workers' news comes on context's thread; hold is the view's wait
    // for a step's frame.
    StepThinning(Scene const& scene, LayerPictureCache& cache, QObject* context, StepHold& hold,
                 View view);
    StepThinning(StepThinning const&) = delete;
    StepThinning& operator=(StepThinning const&) = delete;

    // What a step to frame, whose blended picture is not kept, does: the
    // view keeps the frame it shows, shows a frame on the way to it that
    // the workers made meanwhile, or shows it coarser (showCoarse) until
    // they make it; only one they left unmade after asks again, or a view
    // with no read-ahead, makes it now, but never one that came back empty
    // from them (no memory for it): what stands in for it shows (StandIn).
    enum class Step { Compose, Hold, ShowBetween, Coarse, StandIn };
    Step step(LevelComposite& composite, int frame, int level, FrameRecipe::Parts const& parts,
              LayerPictureCache::Request const& request, Doing const& doing);
    // A step shown coarser keeps its coarse picture while the workers make
    // the level's, and when it is not kept once they are done (asked for
    // again a few times; one the cache never keeps is then made here, as a
    // frame larger than it always was).
    // Where memory is short and they made it, kept gets the level's frame
    // and the light table is made of what is kept at once, so that a
    // picture pushed out meanwhile is not made here.
    bool staysCoarse(LevelComposite& composite, int frame, int level,
                     FrameRecipe::Parts const& parts, LayerPictureCache::Request const& request,
                     LayerPicture& kept);
    // Shows the frame of a step at its coarse level, as the workers made
    // it, or made here where they left it unmade.
    void showCoarse(LevelComposite& composite, int frame, int level,
                    FrameRecipe::Parts const& parts);
    // The current frame, shown at another level than the view's, stays so
    // until the workers make it at the view's, or have nothing left to do.
    void awaitLevel(LayerPictureCache::Request const& request, int frame, int level);
    // The current frame is shown at the view's level: the wait for it ends.
    void shownAtLevel()
    {
        m_levelWait.stopNews();
        m_levelWait.forget();
    }
    // The picture a step or a wait at another level shows, where the
    // workers made it since it was wanted, or where the cache keeps it.
    LayerPicture found(LayerPictureCache::Request const& request) const
    {
        LayerPicture const held = m_held.find(request);
        return held.isNull() ? m_levelWait.found(request) : held;
    }
    // The frame and its light table are on screen as wanted: what was held
    // for them goes.
    void letGo()
    {
        m_held.letGo();
        m_levelWait.forget();
    }
    // The level a step shows the frame of the parts at while the workers
    // make it at the view's: the view's, or coarser where the cache could
    // not keep a few frames that large (PlayLevel).
    int coarseLevel(FrameRecipe::Parts const& parts, int level) const;

private:
    Scene const& m_scene;
    LayerPictureCache& m_cache;
    QObject* m_context;
    StepHold& m_hold;
    View m_view;
    BoundedAsk m_levelWait;
    // What the step shows, held once made; what, once found, is worth a
    // look; what the workers were asked for, and how many times again.
    WantedPictures m_held;
    QList<LayerPictureCache::Request> m_looked;
    QList<LayerPictureCache::Request> m_asked;
    int m_asksAgain = 0;
};

} // namespace Model
