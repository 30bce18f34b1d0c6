#pragma once

#include "display/FrameRecipe.h"
#include "display/LevelComposite.h"
#include "display/StrokeLanding.h"
#include "rendering/LayerPictureCache.h"

#include <QRect>

#include <functional>

class QPainter;

namespace Model {

class Scene;
class StrokeBackdrop;
class StrokeLayerPicture;
class VisualLayer;

// How the frame a stroke ended on, or a cut or a stamp changed, goes on
// screen at once from what the view has, while the workers make it whole:
// the pieces over the frame shown as the stroke began (StrokeLanding), else
// the stroke's kept backdrop with the layer drawn on over it. The frame
// stays as the landing left it until the workers made it, as a step's does.
// Lives on the GUI thread.
class FrameLanding
{
public:
    // What the view that owns it does for it.
    struct View
    {
        // Paints the layer's part (frame pixels) of the frame into a
        // picture of the level; returns the bytes of the layer picture it
        // painted from.
        std::function<qint64(QPainter&, VisualLayer const&, int frame, QRect const& part, int level)>
            paintLayer;
        // A frame's picture went on screen, taking bytes.
        std::function<void(int frame, int level, qint64 bytes)> shown;
        // The current-frame picture, at shownLevel, stands in for the frame
        // the workers now make at level.
        std::function<void(LevelComposite&, LayerPictureCache::Request const&, int frame, int level,
                           int shownLevel)>
            awaitWorkers;
        // The view's wait for a step's frame ends.
        std::function<void()> endHold;
    };

    FrameLanding(Scene const& scene, LayerPictureCache& cache, StrokeBackdrop& backdrop,
                 StrokeLayerPicture& layerBefore, View view);
    FrameLanding(FrameLanding const&) = delete;
    FrameLanding& operator=(FrameLanding const&) = delete;

    // A stroke began, or ended, over what the composite shows at the level.
    void strokeActive(LevelComposite const& composite, int level, bool active);
    // The scene changed its pictures over rect (frame pixels).
    void changed(QRect const& rect) { m_pieces.changed(rect); }
    // A cut or a stamp is about to change layer's drawing of frame over
    // extent (frame pixels), the composite showing the frame at the level.
    void drawingToChange(LevelComposite const& composite, int level, int layer, int frame,
                         QRect const& extent);
    // The frame a stroke landed on, shown at once: false where the
    // stroke's backdrop does not serve, the composite as it was.
    bool landStroke(LevelComposite& composite, int frame, int level, FrameRecipe::Parts const& parts,
                    LayerPictureCache::Request const& request);
    // The frame a cut or a stamp changed, shown at once over its extent:
    // false where that frame is not on screen.
    bool landEdit(LevelComposite& composite, int frame, int level, FrameRecipe::Parts const& parts,
                  LayerPictureCache::Request const& request);
    // Lets go of what the stroke that ended kept for its landing.
    void release() { m_pieces.release(); }

private:
    // What a landing shows at shown stands for the frame until the workers
    // made it.
    void showLanded(LevelComposite& composite, int frame, int level, FrameRecipe::Parts const& parts,
                    LayerPictureCache::Request const& request, int shown, qint64 bytes);
    VisualLayer const* currentLayer() const;

    Scene const& m_scene;
    LayerPictureCache& m_cache;
    StrokeBackdrop& m_backdrop;
    StrokeLayerPicture& m_layerBefore;
    View m_view;
    // The frame shown as a stroke began, and where the scene changed since.
    StrokeLanding m_pieces;
    // A cut or a stamp was told of, whose landing m_pieces keeps.
    bool m_editComing = false;
};

} // namespace Model
