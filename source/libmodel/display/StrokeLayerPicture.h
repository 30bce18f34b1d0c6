#pragma once

#include "display/FramePicture.h"
#include "rendering/LayerPictureCache.h"

#include <QRect>

class QPainter;

namespace Model {

class Scene;
class VisualLayer;

// The layer a stroke in progress is drawn on, as it was before the stroke,
// at the view's level, kept for the stroke's life beside the backdrop of
// the other layers: a repaint during the stroke paints it where the stroke
// has not been, and the layer with the stroke live only over the stroke's
// extent. Painted live over the whole canvas, the layer of a 4K frame took a
// quarter second a repaint. Lives on the GUI thread.
class StrokeLayerPicture
{
public:
    StrokeLayerPicture(Scene const& scene, LayerPictureCache& cache);
    StrokeLayerPicture(StrokeLayerPicture const&) = delete;
    StrokeLayerPicture& operator=(StrokeLayerPicture const&) = delete;

    // Paints the current layer of the frame over rect but outside live
    // (frame pixels), from its picture at the level, made when first needed
    // and kept; false, painting nothing, for a layer the cache makes no
    // pictures of, which is painted live whole.
    bool paint(QPainter* painter, QRect const& rect, QRect const& live, int frame, int level,
               VisualLayer const* current);
    // A layer's pictures changed: the picture is made again when next
    // painted.
    void picturesChanged() { m_made = false; }
    // Lets go of the picture: the stroke is over.
    void release();

private:
    void make(int frame, int level, VisualLayer const* current);

    Scene const& m_scene;
    LayerPictureCache& m_cache;
    FramePicture m_picture;
    int m_frame = -1;
    int m_level = 0;
    VisualLayer const* m_current = nullptr;
    bool m_made = false;
    // The layer has a picture in the cache's terms (or shows nothing).
    bool m_cached = false;
};

} // namespace Model
