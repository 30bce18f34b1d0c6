#pragma once

#include "display/BoundedAsk.h"
#include "display/FramePicture.h"
#include "display/FrameRecipe.h"
#include "rendering/LayerPictureCache.h"

#include <QList>
#include <QRect>

#include <functional>
#include <optional>

class QObject;
class QPainter;

namespace Model {

class Scene;
class VisualLayer;

// What lies under a stroke in progress: the other layers of its frame,
// blended once, so that a repaint of the stroke costs the stroke and not the
// pictures under it, which a small memory budget has let go and every
// repaint would decode again. Kept after the stroke ends until the frame it
// landed on is shown, which is mostly made of it. Where the cache does not
// keep it, the workers make it, not the GUI thread (at a stroke's first
// repaint under a small memory budget that held the window): meanwhile it
// shows coarser where the cache keeps it so, else the view shows what it
// has. Lives on the GUI thread.
class StrokeBackdrop
{
public:
    // What the view that owns it does for it.
    struct View
    {
        // Paints the parts of a frame into the picture at a level over an
        // area (the level's pixels); returns the bytes of the layer
        // pictures it painted from.
        std::function<qint64(FramePicture&, FrameRecipe::Parts const&, int frame, int level,
                             QRect const& area)>
            paintParts;
        // The level the frame of the parts is shown at while the workers
        // make it at the level: coarser where memory is short, else the
        // level itself.
        std::function<int(FrameRecipe::Parts const&, int level)> coarseLevel;
        // Has the workers make the pictures before anything else the view
        // asked for.
        std::function<void(QList<LayerPictureCache::Request> const&)> askNow;
        // The backdrop the workers were asked for may be painted now: the
        // view is to repaint.
        std::function<void()> madeFull;
        // A picture the view holds for a wait of its own since a worker
        // made it, or null.
        std::function<LayerPicture(LayerPictureCache::Request const&)> held;
    };

    // The picture the frame a stroke landed on is made from, and the bytes
    // of the layer pictures it was blended from.
    struct Landing
    {
        FramePicture picture;
        qint64 layerBytes = 0;
    };

    // The workers' news comes on context's thread.
    StrokeBackdrop(Scene const& scene, LayerPictureCache& cache, QObject* context, View view);
    StrokeBackdrop(StrokeBackdrop const&) = delete;
    StrokeBackdrop& operator=(StrokeBackdrop const&) = delete;

    // The shown layers of the frame but current as a picture composed at
    // the view's level when the stroke's first repaint needs it and kept
    // for the stroke's life: false while the workers make it and the cache
    // keeps it at no level.
    bool look(int frame, int level, VisualLayer const* current);
    // Paints the picture looked at over rect.
    void paint(QPainter* painter, QRect const& rect) const;
    // A layer's pictures changed: the backdrop is composed again when next
    // painted.
    void picturesChanged() { m_made = false; }
    // Where the stroke that ended was drawn on current over the other
    // layers of the frame's parts (current's last, on top) as they still
    // are at the level: their picture, at the level or coarser, or none
    // made (isMade) where the workers have yet to make it. The backdrop is
    // let go either way.
    std::optional<Landing> land(FrameRecipe::Parts const& parts, int frame, int level,
                                VisualLayer const* current);
    // Lets go of the backdrop of a stroke that ended without landing on the
    // frame shown.
    void release();

private:
    void compose(int frame, int level, VisualLayer const* current);
    // The picture where the cache keeps it, or the backdrop's wait or the
    // view holds it for a wait (the cache keeps none so large), or null.
    LayerPicture found(LayerPictureCache::Request const& request) const;

    Scene const& m_scene;
    LayerPictureCache& m_cache;
    View m_view;
    FramePicture m_picture;
    int m_frame = -1;
    int m_level = 0;
    VisualLayer const* m_current = nullptr;
    bool m_made = false;
    // The other layers' frame at the view's level, which the picture shows
    // (coarser until the workers make it), and the bytes of the layer
    // pictures it was blended from.
    std::optional<LayerPictureCache::Request> m_request;
    qint64 m_layerBytes = 0;
    // The workers are asked for the backdrop at the view's level, and
    // again a few times where the cache let it go; past that the stroke
    // goes on without it.
    BoundedAsk m_full;
};

} // namespace Model
