#pragma once

#include "rendering/FrameComposition.h"
#include "rendering/LayerPictureCache.h"
#include "scene/Scene.h"

#include <QList>
#include <QRect>

#include <optional>
#include <utility>

class QTransform;

namespace Model {

class VisualLayer;

// Which layer pictures make a frame of the scene at a level: the layers that
// show at the frame, in the stack's order, each with the part of the frame
// where it has ink, and what the layer picture cache makes of each. The
// canvas, the read-ahead and the exports ask the one rule, so that what one
// of them had made the others find. It reads the scene through its public
// queries only.
class FrameRecipe
{
public:
    // Layers, each with the part of the frame (frame pixels) it paints.
    using Parts = QList<std::pair<VisualLayer const*, QRect>>;

    explicit FrameRecipe(Scene const& scene);

    // The shown layers of the frame bottom-up with the current one on top,
    // each with the part of the frame where it has ink; knownOnly leaves out
    // the drawings whose stored strokes no thread has checked yet.
    Parts shownLayerParts(int frame, VisualLayer const* current, bool knownOnly = false) const;
    // Every visible layer's inked part at the frame, in the stack's order:
    // what a play shows. With known given, no drawing is read whole: a layer
    // whose drawing's extent is not known yet is left out, and known set
    // false.
    Parts scrubLayerParts(int frame, bool* known = nullptr) const;
    // What a play shows of the frame at the level blended by a worker from
    // its layer pictures: none where a layer paints itself, or with
    // knownOnly where a drawing's extent is not known without reading it.
    std::optional<LayerPictureCache::Request> scrubFrameRequest(int frame, int level,
                                                                bool knownOnly = false) const;
    // The layer pictures that make what a play shows of the frame at the
    // level, and whether the cache keeps every one of them.
    QList<LayerPictureCache::Request> scrubRequests(int frame, int level) const;
    // Where the parts may have ink (frame pixels).
    static QRect inkOf(Parts const& parts);
    // The layer pictures of those parts of the frame that have them.
    static QList<LayerPictureCache::Request> requestsOf(Parts const& parts, int frame, int level);
    bool scrubPicturesKept(LayerPictureCache const& cache, int frame, int level) const;
    // The level nearest the given one at which the cache keeps what a play
    // shows of the frame blended; or else without blendedOnly, the level,
    // or the nearest coarser one, at which it keeps every one of its layer
    // pictures; 0 where none.
    int keptLevel(LayerPictureCache const& cache, int frame, int level, bool blendedOnly) const;
    // The same for the frame as the parts give it.
    static int keptLevel(LayerPictureCache const& cache, Parts const& parts, int frame, int level,
                         bool blendedOnly);

    // A layer that is visible and not wholly transparent.
    static bool shows(VisualLayer const& layer);
    // The part of rect where the layer has ink at the frame: a stroke
    // drawing's strokes and the rim rasterising may touch, all of rect for
    // layers of other kinds. knownOnly: nothing for a drawing whose extent is
    // not known without reading it whole.
    static QRect inkedPart(VisualLayer const& layer, int frame, QRect const& rect,
                           bool knownOnly = false);
    // Where the layer has ink at the frame is known without reading its
    // drawing whole.
    static bool extentKnown(VisualLayer const& layer, int frame);
    // Where painting part through transform lands in the frame.
    static QRect paintedArea(QTransform const& transform, QRect const& part, QRect const& frame);
    // What the layer picture cache makes of the layer at the frame and
    // level, painted at opacity (the layer's own included): a stroke
    // drawing's coverage through the layer's colours (black ones with
    // allLinesBlack, the light table's for a backlight frame), a picture
    // layer's picture fitted to the layer's frame. A request without a
    // source where the layer shows nothing at the frame; none for layers of
    // other kinds, and where the colours would paint blank coverage too.
    static std::optional<LayerPictureCache::Request>
    layerRequest(VisualLayer const& layer, int frame, int level, double opacity,
                 Scene::BacklightFrame const* backlight = nullptr, bool allLinesBlack = false);
    // The layer's part at the frame as a layer of a frame composition,
    // painted at opacity times the layer's; none where the layer paints
    // itself.
    static std::optional<FrameComposition::Layer>
    cachedPart(VisualLayer const& layer, int frame, QRect const& part, int level, double opacity,
               Scene::BacklightFrame const* backlight);
    // The frame as the parts give it, blended from layer pictures, when the
    // cache can make every one of them. With standsOut, the lasso's look:
    // that layer as it is, the others at a quarter of their opacity.
    static std::optional<LayerPictureCache::Request>
    frameRequest(Parts const& parts, int frame, int level, VisualLayer const* standsOut = nullptr);
    // How much of its opacity a layer keeps beside the one the lasso's look
    // makes stand out.
    static constexpr double lassoedAway = 0.25;
    // What the workers are asked for to have such a frame made: its layers'
    // pictures first, so that they make them side by side before one blends
    // them, then the frame.
    static QList<LayerPictureCache::Request> withLayers(LayerPictureCache::Request const& frame);
    // The same for each of the requests, frames or not.
    static QList<LayerPictureCache::Request>
    withLayers(QList<LayerPictureCache::Request> const& requests);

private:
    QRect frameRect() const;

    Scene const& m_scene;
};

} // namespace Model
