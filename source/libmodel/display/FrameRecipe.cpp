#include "display/FrameRecipe.h"

#include "display/PlayLevel.h"
#include "drawings/ColouredInk.h"
#include "drawings/ImageDrawing.h"
#include "drawings/StrokeDrawing.h"
#include "scene/ReferenceLayer.h"
#include "scene/StrokeLayer.h"
#include "scene/VisualLayer.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Model {

namespace {

// A stroke drawing has ink only where its strokes reach, plus the rim that
// rasterising may touch; other layers may paint anywhere. Painting each
// layer only there keeps a full-frame composite cheap.
constexpr int inkRim = 4;

} // namespace

FrameRecipe::FrameRecipe(Scene const& scene)
    : m_scene(scene)
{
}

QRect FrameRecipe::frameRect() const
{
    return QRect(QPoint(0, 0), m_scene.frameSize());
}

bool FrameRecipe::shows(VisualLayer const& layer)
{
    // Opacities this close to 0 paint nothing.
    return layer.isVisible() && std::abs(layer.opacity()) > 1e-12;
}

FrameRecipe::Parts FrameRecipe::shownLayerParts(int frame, VisualLayer const* current,
                                                bool knownOnly) const
{
    QRect const rect = frameRect();
    Parts parts;
    auto const add = [&](VisualLayer const& layer) {
        if (QRect const part = inkedPart(layer, frame, rect, knownOnly); !part.isEmpty())
            parts.append({&layer, part});
    };
    QList<int> const order = m_scene.getLogicalLayerIndices();
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        auto const* visual = qobject_cast<VisualLayer const*>(m_scene.layer(*it).get());
        if (!visual || visual == current || !shows(*visual))
            continue;
        add(*visual);
    }
    // The layer being worked on is always seen, whatever its place.
    if (current && shows(*current))
        add(*current);
    return parts;
}

FrameRecipe::Parts FrameRecipe::scrubLayerParts(int frame, bool* known) const
{
    // Every layer at the frame in its place in the stack.
    Parts parts;
    QRect const rect = frameRect();
    QList<int> const order = m_scene.getLogicalLayerIndices();
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        auto const* visual = qobject_cast<VisualLayer const*>(m_scene.layer(*it).get());
        if (!visual || !visual->isVisible())
            continue;
        if (known && !extentKnown(*visual, frame)) {
            *known = false;
            continue;
        }
        if (QRect const part = inkedPart(*visual, frame, rect); !part.isEmpty())
            parts.append({visual, part});
    }
    return parts;
}

std::optional<LayerPictureCache::Request> FrameRecipe::scrubFrameRequest(int frame, int level,
                                                                         bool knownOnly) const
{
    bool known = true;
    Parts const parts = scrubLayerParts(frame, knownOnly ? &known : nullptr);
    if (!known)
        return std::nullopt;
    return frameRequest(parts, frame, level);
}

QList<LayerPictureCache::Request> FrameRecipe::scrubRequests(int frame, int level) const
{
    return requestsOf(scrubLayerParts(frame), frame, level);
}

QRect FrameRecipe::inkOf(Parts const& parts)
{
    QRect ink;
    for (auto const& [layer, part] : parts)
        ink |= part;
    return ink;
}

QList<LayerPictureCache::Request> FrameRecipe::requestsOf(Parts const& parts, int frame, int level)
{
    QList<LayerPictureCache::Request> requests;
    for (auto const& [layer, part] : parts) {
        std::optional<FrameComposition::Layer> const cached =
            cachedPart(*layer, frame, part, level, 1.0, nullptr);
        if (cached && !cached->request.isNull())
            requests.append(cached->request);
    }
    return requests;
}

bool FrameRecipe::scrubPicturesKept(LayerPictureCache const& cache, int frame, int level) const
{
    QList<LayerPictureCache::Request> const requests = scrubRequests(frame, level);
    return std::all_of(requests.cbegin(), requests.cend(),
                       [&cache](auto const& request) { return !cache.find(request).isNull(); });
}

int FrameRecipe::keptLevel(LayerPictureCache const& cache, int frame, int level,
                           bool blendedOnly) const
{
    return keptLevel(cache, scrubLayerParts(frame), frame, level, blendedOnly);
}

int FrameRecipe::keptLevel(LayerPictureCache const& cache, Parts const& parts, int frame,
                           int level, bool blendedOnly)
{
    if (!blendedOnly) {
        // Blended here: only from pictures no coarser than the play's, each
        // blend at most the play's own frame, which a worker makes too.
        for (int at = level; at <= PlayLevel::maximum; ++at) {
            QList<LayerPictureCache::Request> const requests = requestsOf(parts, frame, at);
            if (std::all_of(requests.cbegin(), requests.cend(),
                            [&cache](auto const& request) { return cache.keeps(request); }))
                return at;
        }
        return 0;
    }
    // The nearest level first, the coarser of two as near: a step's coarse
    // frames or the frames made around the one at rest at the view's level.
    for (int away = 0; away < PlayLevel::maximum; ++away) {
        for (int const at : {level + away, away > 0 ? level - away : 0}) {
            if (at < 1 || at > PlayLevel::maximum)
                continue;
            std::optional<LayerPictureCache::Request> const blended =
                frameRequest(parts, frame, at);
            if (blended && cache.keeps(*blended))
                return at;
        }
    }
    return 0;
}

bool FrameRecipe::extentKnown(VisualLayer const& layer, int frame)
{
    if (auto const* strokes = qobject_cast<StrokeLayer const*>(&layer)) {
        int const shown = strokes->shownFrame(frame);
        StrokeDrawing const* drawing = shown > 0 ? strokes->strokeDrawing(shown - 1) : nullptr;
        return !drawing || drawing->coverageKnown();
    }
    if (auto const* pictures = qobject_cast<ReferenceLayer const*>(&layer)) {
        int const cell = pictures->shownFrame(frame);
        ImageDrawing const* picture = cell > 0 ? pictures->imageDrawing(cell - 1) : nullptr;
        return !picture || picture->sizeKnown();
    }
    return true;
}

QRect FrameRecipe::inkedPart(VisualLayer const& layer, int frame, QRect const& rect,
                             bool knownOnly)
{
    // Where not known, a drawing's extent or a picture's size comes from
    // reading it whole.
    if (knownOnly && !extentKnown(layer, frame))
        return QRect();
    auto const* strokes = qobject_cast<StrokeLayer const*>(&layer);
    if (!strokes)
        return rect;
    // The cell the layer paints at the frame, past its end as its beyond
    // mode says.
    int const shown = strokes->shownFrame(frame);
    if (shown == 0)
        return QRect();
    StrokeDrawing const* drawing = strokes->strokeDrawing(shown - 1);
    if (!drawing)
        return QRect();
    // A damaged drawing shows as a placeholder over the frame.
    if (drawing->isDamaged())
        return rect;
    if (!drawing->hasCoverage())
        return QRect();
    return rect & drawing->inkBounds().adjusted(-inkRim, -inkRim, inkRim, inkRim);
}

QRect FrameRecipe::paintedArea(QTransform const& transform, QRect const& part, QRect const& frame)
{
    // The frame itself unless the transform only moves, for then the
    // picture may start anywhere without changing a pixel of it.
    if (transform.type() > QTransform::TxTranslate)
        return frame;
    return frame & transform.mapRect(QRectF(part)).toAlignedRect().adjusted(-1, -1, 1, 1);
}

std::optional<LayerPictureCache::Request>
FrameRecipe::layerRequest(VisualLayer const& layer, int frame, int level, double opacity,
                          Scene::BacklightFrame const* backlight, bool allLinesBlack)
{
    LayerPictureCache::Request request;
    request.level = level;
    if (auto const* strokes = qobject_cast<StrokeLayer const*>(&layer)) {
        // A damaged drawing shows as a picture that cannot be shown does.
        if (PictureSource placeholder = strokes->placeholderAt(frame); !placeholder.isNull()) {
            request.picture = std::move(placeholder);
            request.frameSize = layer.frameSize();
            return request;
        }
        QList<unsigned int> const colors =
            backlight       ? strokes->backlightColorTable(backlight->hueShift, backlight->opacity)
            : allLinesBlack ? StrokeLayer::blackColorTable()
                            : strokes->colorTable();
        // The opacity as the layer's painter would carry it.
        request.table = ColouredInk::tableOf(colors, std::clamp(opacity, 0.0, 1.0), true);
        // Colours that paint blank coverage are left to the drawing itself.
        if (colors.isEmpty() || request.table[0] != 0u)
            return std::nullopt;
        request.coverage = strokes->coverageAt(frame);
        return request;
    }
    if (auto const* pictures = qobject_cast<ReferenceLayer const*>(&layer)) {
        request.picture = pictures->pictureAt(frame);
        request.frameSize = layer.frameSize();
        return request;
    }
    return std::nullopt;
}

std::optional<FrameComposition::Layer>
FrameRecipe::cachedPart(VisualLayer const& layer, int frame, QRect const& part, int level,
                        double opacity, Scene::BacklightFrame const* backlight)
{
    double const painted = opacity * layer.opacity();
    std::optional<LayerPictureCache::Request> request =
        layerRequest(layer, frame, level, painted, backlight);
    if (!request)
        return std::nullopt;
    FrameComposition::Layer cached;
    cached.part = part;
    cached.request = std::move(*request);
    // A coverage's table carries its opacity.
    if (!cached.request.picture.isNull())
        cached.opacity = painted;
    return cached;
}

std::optional<LayerPictureCache::Request>
FrameRecipe::frameRequest(Parts const& parts, int frame, int level, VisualLayer const* standsOut)
{
    QList<FrameComposition::Layer> layers;
    for (auto const& [layer, part] : parts) {
        double const opacity = standsOut && layer != standsOut ? lassoedAway : 1.0;
        std::optional<FrameComposition::Layer> cached =
            cachedPart(*layer, frame, part, level, opacity, nullptr);
        if (!cached)
            return std::nullopt;
        if (!cached->request.isNull())
            layers.append(std::move(*cached));
    }
    LayerPictureCache::Request request;
    request.level = level;
    request.frame = std::make_shared<FrameComposition const>(level, std::move(layers));
    return request;
}

QList<LayerPictureCache::Request> FrameRecipe::withLayers(LayerPictureCache::Request const& frame)
{
    QList<LayerPictureCache::Request> requests;
    if (frame.frame) {
        for (FrameComposition::Layer const& layer : frame.frame->layers())
            requests.append(layer.request);
    }
    requests.append(frame);
    return requests;
}

QList<LayerPictureCache::Request>
FrameRecipe::withLayers(QList<LayerPictureCache::Request> const& requests)
{
    QList<LayerPictureCache::Request> all;
    for (LayerPictureCache::Request const& request : requests)
        all += withLayers(request);
    return all;
}

} // namespace Model
