#pragma once

#include "display/BoundedAsk.h"
#include "display/FramePicture.h"
#include "display/FrameRecipe.h"
#include "display/LevelComposite.h"
#include "rendering/LayerPictureCache.h"

#include <QList>
#include <QRect>

#include <functional>
#include <map>

class QObject;

namespace Model {

class PicturePopulator;
class Scene;

// A view's wait for a frame scrubbed to outside a play, or stepped to in a
// view without read-ahead: the frame shows once the workers made it, or
// where the cache keeps its layer pictures at the view's level; meanwhile
// what the cache keeps of it at another level stands in, scaled, or else
// the frame on screen stays, and the workers are asked for it first. Made
// on the GUI thread, each frame a drag passed over decoded whole pictures,
// and so did each step of the reference window. Lives on the GUI thread.
class ScrubWait
{
public:
    // Which of the view's pictures the frame is shown in: the scrub
    // picture, every layer in its place; or the current frame's, the
    // active layer on top, where a view without read-ahead steps.
    enum class Lane { Scrub, Step };
    // What the view that owns it does for it.
    struct View
    {
        // Clears the picture to the area (level pixels) and paints the parts
        // of the frame into it from the pictures the cache keeps: the bytes
        // of those it painted from, or -1 where one is not kept.
        std::function<qint64(FramePicture& picture, FrameRecipe::Parts const& parts, int frame,
                             int level, QRect const& area)>
            paintKept;
        // Has the workers make the pictures before anything else the view
        // asked for.
        std::function<void(QList<LayerPictureCache::Request> const&)> askNow;
        // A frame's picture went into the view's pictures.
        std::function<void()> composed;
        // The pictures the view waits for may be made: it is to look again.
        std::function<void()> frameMade;
    };

    // The view's pictures by level, whose scrub pictures it shows; the
    // workers' news comes on context's thread.
    ScrubWait(Scene const& scene, LayerPictureCache& cache, QObject* context,
              std::map<int, LevelComposite>& composites, View view, Lane lane = Lane::Scrub);
    ScrubWait(ScrubWait const&) = delete;
    ScrubWait& operator=(ScrubWait const&) = delete;

    // The lane's picture of the view's level for the frame due, outside a
    // play: true where it shows the frame, what stands in for it, or what
    // it showed before; false where the view makes it itself, the workers
    // never having brought it once asked again as often as they may. The
    // canvas's read-ahead, when given, hears of the frame. The step lane
    // waits for a frame stepped to from another on screen, and for the
    // first frame a view shows, the paper standing in where nothing of it
    // is kept: false, the view's own, where the frame on screen is the one
    // due, or the view shows a frame only at another level (a zoom).
    bool look(int due, int level, PicturePopulator* populator);
    // The wait ends (a play, the scrub's end): what it held goes, and a
    // scrub after it waits anew.
    void end();

private:
    // Where in a level's pictures the lane shows its frame, the frame it
    // shows, and the frame it waits for.
    FramePicture& picture(LevelComposite& composite) const;
    int& shown(LevelComposite& composite) const;
    int& awaited(LevelComposite& composite) const;
    // The current frame's picture shows the frame of the parts as blended
    // from madeOf (null: painted here), at the view's level or standing in.
    static void currentShown(LevelComposite& composite, FrameRecipe::Parts const& parts,
                             LayerPictureCache::Request const& madeOf, bool atLevel);

    Scene const& m_scene;
    LayerPictureCache& m_cache;
    std::map<int, LevelComposite>& m_composites;
    View m_view;
    Lane m_lane;
    // Asked for while it waits.
    BoundedAsk m_ask;
    bool m_waiting = false;
};

} // namespace Model
