#pragma once

#include "display/BoundedAsk.h"
#include "display/FramePicture.h"
#include "rendering/LayerPictureCache.h"

#include <QRect>

#include <functional>
#include <optional>

class QObject;
class QPainter;

namespace Model {

class Scene;
class VisualLayer;

// The layer a stroke in progress is drawn on, as it was before the stroke,
// at the view's level, kept for the stroke's life beside the backdrop of
// the other layers: a repaint during the stroke paints it where the stroke
// has not been, and the layer with the stroke live only over the stroke's
// extent. Painted live over the whole canvas, the layer of a 4K frame took a
// quarter second a repaint. Where the cache let the picture go the workers
// make it again, not the GUI thread: decoded there, it held the stroke's
// first repaint under a small memory budget. Lives on the GUI thread.
class StrokeLayerPicture
{
public:
    // The workers' news comes on context's thread; made is called there
    // once the picture awaited may be painted. Every view awaits it, the
    // reference window's as the canvas's. held gives a picture the view
    // holds for a wait of its own since a worker made it, or null.
    StrokeLayerPicture(Scene const& scene, LayerPictureCache& cache, QObject* context,
                       std::function<void()> made,
                       std::function<LayerPicture(LayerPictureCache::Request const&)> held);
    ~StrokeLayerPicture();
    StrokeLayerPicture(StrokeLayerPicture const&) = delete;
    StrokeLayerPicture& operator=(StrokeLayerPicture const&) = delete;

    // What the current layer of the frame has at the level: its picture
    // (or nothing of it shows but the stroke), none the cache makes (the
    // layer is painted live whole), or one the workers are making.
    enum class Shown { Kept, Live, Awaited };
    Shown look(int frame, int level, VisualLayer const* current);
    // Paints the picture looked at over rect but outside live (frame
    // pixels).
    void paint(QPainter* painter, QRect const& rect, QRect const& live) const;
    // The picture of the layer as it was before the stroke, where the last
    // look at the frame, the level and the layer kept one; else one not
    // made.
    FramePicture const& kept(int frame, int level, VisualLayer const* current) const;
    // A layer's pictures changed: the picture is looked for again when
    // next painted.
    void picturesChanged() { m_looked = false; }
    // Lets go of the picture: the stroke is over.
    void release();

private:
    void make(int frame, int level, VisualLayer const* current);

    Scene const& m_scene;
    LayerPictureCache& m_cache;
    std::function<void()> m_made;
    std::function<LayerPicture(LayerPictureCache::Request const&)> m_held;
    // Who the layer's picture is asked for as, apart from the view's own
    // asks, which an ask of its own would replace.
    quint64 m_client = 0;
    BoundedAsk m_wait;
    std::optional<LayerPictureCache::Request> m_asked;
    FramePicture m_picture;
    int m_frame = -1;
    int m_level = 0;
    VisualLayer const* m_current = nullptr;
    bool m_looked = false;
    Shown m_shown = Shown::Live;
};

} // namespace Model
