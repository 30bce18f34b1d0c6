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
// landed on is shown, which is mostly made of it. Where memory is short and
// the workers do not keep those layers at hand, the stroke starts over them
// coarser and the workers make them at the view's level, as a step's frame
// is shown. Lives on the GUI thread.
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
        // The backdrop can be painted at the view's level now: the view is
        // to repaint.
        std::function<void()> madeFull;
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

    // Paints the shown layers of the frame but current over rect, from a
    // picture of them composed at the view's level when the stroke's first
    // repaint needs it and kept for the stroke's life.
    void paint(QPainter* painter, QRect const& rect, int frame, int level,
               VisualLayer const* current);
    // A layer's pictures changed: the backdrop is composed again when next
    // painted.
    void picturesChanged() { m_made = false; }
    // Where the stroke that ended was drawn on current over the other
    // layers of the frame's parts (current's last, on top) as they still
    // are at the level: their picture, at the level or coarser. The
    // backdrop is let go either way.
    std::optional<Landing> land(FrameRecipe::Parts const& parts, int frame, int level,
                                VisualLayer const* current);
    // Lets go of the backdrop of a stroke that ended without landing on the
    // frame shown.
    void release();

private:
    void compose(int frame, int level, VisualLayer const* current);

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
    // The workers are asked once for the backdrop at the view's level; at
    // the next compose for the same stroke it is made here.
    BoundedAsk m_full;
};

} // namespace Model
