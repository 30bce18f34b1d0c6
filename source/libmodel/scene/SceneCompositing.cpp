#include "scene/Scene.h"
#include "scene/SceneData.h"

#include "display/FrameRecipe.h"
#include "display/PicturePopulator.h"
#include "drawings/Drawing.h"
#include "scene/DrawLayer.h"
#include "rendering/AreaReduction.h"
#include "rendering/FrameComposition.h"
#include "rendering/LayerPictureCache.h"
#include "scene/Layer.h"
#include "scene/StrokeLayer.h"
#include "scene/VisualLayer.h"
#include "settings/Settings.h"
#include "strokes/CompoundStroke.h"
#include "strokes/SingleStroke.h"
#include "tools/Tool.h"
#include "tools/ToolManager.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace Model {

using namespace SceneDetail;

// --- cached pictures ---------------------------------------------------------

namespace {

// The most a composite is shrunk for a small view.
constexpr int maximumLevel = 8;

} // namespace

int Scene::levelOf(QPainter const* painter)
{
    if (!painter)
        return 1;
    // Device pixels per frame pixel, whatever the turn.
    double const scale = std::sqrt(std::abs(painter->deviceTransform().determinant()));
    if (!(scale > 0.0) || scale > 0.5)
        return 1;
    return std::clamp(int(std::floor(1.0 / scale + 1e-9)), 1, maximumLevel);
}

qint64 Scene::paintLayerPart(QPainter& painter, VisualLayer const& layer, int frame,
                             QRect const& part, int level, double opacity,
                             BacklightFrame const* backlight) const
{
    if (std::optional<FrameComposition::Layer> const cached =
            FrameRecipe::cachedPart(layer, frame, part, level, opacity, backlight)) {
        if (cached->request.isNull())
            return 0;
        LayerPicture const picture = LayerPictureCache::shared().take(cached->request);
        painter.save();
        if (!cached->request.picture.isNull())
            painter.setOpacity(painter.opacity() * cached->opacity);
        picture.paint(&painter, AreaReduction::levelRect(part, level));
        painter.restore();
        return picture.sizeInBytes();
    }
    // Layers of other kinds paint themselves.
    painter.save();
    if (level > 1)
        painter.scale(1.0 / level, 1.0 / level);
    painter.setOpacity(painter.opacity() * opacity);
    auto const* strokes = qobject_cast<StrokeLayer const*>(&layer);
    if (backlight && strokes)
        strokes->drawBacklight(frame, &painter, part, backlight->hueShift, backlight->opacity);
    else
        layer.draw(frame, &painter, part);
    painter.restore();
    return 0;
}

void Scene::picturesChanged(bool currentFrame, bool backlight)
{
    for (auto& [level, composite] : d->composites) {
        // Only the canvas's level is kept; any other is made again when it
        // is drawn.
        if (level != d->shownLevel) {
            composite.frame.release();
            composite.current.release();
            composite.backlight.release();
            composite.scrub.release();
            composite.currentStale = composite.backlightStale = composite.frameStale = true;
            composite.scrubFrame = -1;
            continue;
        }
        composite.scrubFrame = -1;
        composite.currentStale = composite.currentStale || currentFrame;
        composite.backlightStale = composite.backlightStale || backlight;
        composite.frameStale = true;
    }
    d->populator->activeChanged();
}

void Scene::composeStale(int level) const
{
    // A scene without visual layers keeps what it had.
    if (numVisualLayers() == 0)
        return;
    Data::Composite const& composite = d->composites[level];
    if (composite.currentStale)
        composeCurrent(level);
    if (composite.backlightStale)
        composeBacklight(level);
    if (composite.frameStale)
        composeFrame(level);
}

void Scene::composeCurrent(int level) const
{
    Data::Composite& composite = d->composites[level];
    composite.currentStale = false;
    ++d->framesComposed;
    // Always the active frame: a scrub frame is painted live and never from
    // this picture, and a picture made of it would outlast the scrubbing and
    // show another frame's drawings under the active frame's number.
    int const frame = shownFrame();
    FrameRecipe::Parts const parts =
        FrameRecipe(*this).shownLayerParts(frame, visualLayer(validActiveLayer()));
    QRect ink;
    for (auto const& [layer, part] : parts)
        ink |= part;
    composite.currentInk = ink;
    // Blended by a worker ahead of the playhead, as a rule: a step only
    // shows it.
    if (std::optional<FrameComposition> composition =
            FrameRecipe::compositionOf(parts, frame, level)) {
        LayerPictureCache::Request request;
        request.level = level;
        request.frame = std::make_shared<FrameComposition const>(std::move(*composition));
        LayerPicture const picture = LayerPictureCache::shared().take(request);
        composite.current.adopt(level, picture.frameArea(), picture.frameImage());
        // Only the canvas's frames say how much the frames ahead take.
        if (level == d->shownLevel)
            d->populator->shown(frame, level, picture.sizeInBytes() + picture.layerBytes());
        return;
    }
    composite.current.reset(level, AreaReduction::levelRect(ink, level));
    qint64 bytes = 0;
    QPainter painter;
    if (composite.current.begin(painter)) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (auto const& [layer, part] : parts)
            bytes += paintLayerPart(painter, *layer, frame, part, level, 1.0, nullptr);
        painter.end();
    }
    if (level == d->shownLevel)
        d->populator->shown(frame, level, bytes);
}

void Scene::composeScrub(int level) const
{
    Data::Composite& composite = d->composites[level];
    int frame = d->scrubFrame;
    if (composite.scrubFrame == frame)
        return;
    bool const canvas = level == d->shownLevel;
    // During a play the canvas may keep its frame while the workers make
    // the one due.
    if (canvas) {
        frame = d->populator->frameToShow(frame, level, composite.scrubFrame);
        if (frame < 1)
            return;
    }
    composite.scrubFrame = frame;
    ++d->framesComposed;
    FrameRecipe::Parts const parts = FrameRecipe(*this).scrubLayerParts(frame);
    QRect area;
    for (auto const& [layer, part] : parts)
        area |= AreaReduction::levelRect(part, level);
    composite.scrub.reset(level, area);
    qint64 bytes = 0;
    QPainter painter;
    if (composite.scrub.begin(painter)) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (auto const& [layer, part] : parts)
            bytes += paintLayerPart(painter, *layer, frame, part, level, 1.0, nullptr);
        painter.end();
    }
    // Another view's pictures would take the workers from the canvas's.
    if (canvas)
        d->populator->shown(d->scrubFrame, level, bytes);
}

int Scene::frameOnCanvas() const
{
    if (!isScrubFrameShown())
        return shownFrame();
    auto const found = d->composites.find(d->shownLevel);
    if (found == d->composites.end())
        return d->scrubFrame;
    return found->second.scrubFrame > 0 ? found->second.scrubFrame : shownFrame();
}

void Scene::composeBacklight(int level) const
{
    Data::Composite& composite = d->composites[level];
    composite.backlightStale = false;
    if (!d->backlightSettings.enabled || d->backlightFrames.isEmpty()) {
        composite.backlight.reset(level, QRect());
        return;
    }

    // Only stroke layers show through the light table; pictures never do.
    QList<StrokeLayer const*> layers;
    if (currentBacklightSetting(d->backlightSettings).layers
        == BacklightSetting::BacklightVisibleLayers) {
        for (auto it = d->logicalLayerIndices.crbegin(); it != d->logicalLayerIndices.crend();
             ++it) {
            VisualLayer const* visual = visualLayer(*it);
            if (visual && FrameRecipe::shows(*visual)) {
                if (auto const* strokes = qobject_cast<StrokeLayer const*>(visual))
                    layers.append(strokes);
            }
        }
    } else if (auto const* strokes = qobject_cast<StrokeLayer const*>(
                   visualLayer(validActiveLayer()))) {
        layers.append(strokes);
    }

    // What each neighbour paints, and where, before any pixel is made.
    struct Part
    {
        BacklightFrame const* record;
        QTransform transform;
        StrokeLayer const* layer;
        QRect part;
    };
    QList<Part> parts;
    QRect area;
    QRect const rect = frameRect();
    for (BacklightFrame const& record : std::as_const(d->backlightFrames)) {
        if (layers.isEmpty() || record.frame < 1 || record.frame > d->maximumFrameNumber)
            continue;
        // A neighbour moved off the pegs is seen where it lies on the pegs.
        QTransform const transform = offPegsTransform(record.frame, nullptr).inverted();
        for (StrokeLayer const* layer : std::as_const(layers)) {
            if (QRect const part = FrameRecipe::inkedPart(*layer, record.frame, rect);
                !part.isEmpty()) {
                parts.append({&record, transform, layer, part});
                area |= FrameRecipe::paintedArea(transform, part, rect);
            }
        }
    }
    QRect levelArea = AreaReduction::levelRect(area, level);
    // A move by part of a block spreads over the blocks beside it.
    if (level > 1 && !levelArea.isEmpty())
        levelArea = levelArea.adjusted(-1, -1, 1, 1) & AreaReduction::levelRect(rect, level);
    composite.backlight.reset(level, levelArea);
    QPainter painter;
    if (!composite.backlight.begin(painter))
        return;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QTransform const base = painter.transform();
    QTransform const up = QTransform::fromScale(level, level);
    QTransform const down = QTransform::fromScale(1.0 / level, 1.0 / level);
    for (Part const& part : std::as_const(parts)) {
        painter.setTransform(level == 1 ? part.transform * base
                                        : up * part.transform * down * base);
        paintLayerPart(painter, *part.layer, part.record->frame, part.part, level, 1.0,
                       part.record);
    }
}

void Scene::composeFrame(int level) const
{
    Data::Composite& composite = d->composites[level];
    composite.frameStale = false;
    // While lassoing, the drawing to cut from stands out of the others.
    ToolManager const* tools = ToolManager::instance();
    bool const lassoing = tools->isLassoingTool() && tools->currentToolState() == Tool::Usable;
    int const frame = shownFrame();
    VisualLayer const* current = visualLayer(validActiveLayer());
    FrameRecipe::Parts lassoParts;
    QRect area = composite.backlight.area();
    QRect const currentArea = AreaReduction::levelRect(composite.currentInk, level);
    if (lassoing) {
        lassoParts = FrameRecipe(*this).shownLayerParts(frame, current);
        for (auto const& [layer, part] : std::as_const(lassoParts))
            area |= AreaReduction::levelRect(part, level);
    } else if (composite.backlight.area().isEmpty()) {
        // Nothing to add to the current frame's picture: a copy of it would
        // cost as much again on every step.
        composite.frameIsCurrent = true;
        composite.frame.release();
        return;
    } else {
        area |= currentArea;
    }
    composite.frameIsCurrent = false;
    // The light table is copied over its whole area first.
    composite.frame.reset(level, area, composite.backlight.area());
    QPainter painter;
    if (!composite.frame.begin(painter))
        return;
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    composite.backlight.paintPixels(&painter, composite.backlight.area());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!lassoing) {
        composite.current.paintPixels(&painter, currentArea);
        return;
    }
    for (auto const& [layer, part] : std::as_const(lassoParts))
        paintLayerPart(painter, *layer, frame, part, level, layer == current ? 1.0 : 0.25,
                       nullptr);
}

int Scene::framesComposed() const
{
    return d->framesComposed;
}

PicturePopulator& Scene::picturePopulator()
{
    return *d->populator;
}

void Scene::updateCachedCurrentFramePixmap()
{
    picturesChanged(true, false);
}

void Scene::updateCachedBacklightPixmap()
{
    d->backlightFrameSize = d->frameSize;
    updateBacklightFrames();
    picturesChanged(false, true);
}

void Scene::updateCachedFramePixmap(bool updateBacklight)
{
    if (numVisualLayers() == 0)
        return;
    // A backlight of another frame size would leave part of the frame as it was.
    bool const backlight = updateBacklight || d->backlightFrameSize != d->frameSize;
    if (backlight) {
        d->backlightFrameSize = d->frameSize;
        updateBacklightFrames();
    }
    picturesChanged(true, backlight);
}

void Scene::setBacklightSettings(BacklightSettings backlightSettings)
{
    BacklightSettings& stored = d->backlightSettings;
    if (backlightSettings.current == stored.current
        && backlightSettings.onlyKeyFrames == stored.onlyKeyFrames) {
        bool const matters =
            backlightSettings.enabled != stored.enabled
            || currentBacklightSetting(backlightSettings) != currentBacklightSetting(stored);
        stored = std::move(backlightSettings);
        // A change of the set not in use repaints nothing.
        if (!matters)
            return;
    } else {
        stored = std::move(backlightSettings);
    }
    // The views hear of the new frames once, after the new picture.
    d->holdBacklightFramesChanged = true;
    updateCachedFramePixmap(true);
    d->holdBacklightFramesChanged = false;
    emit rectChanged(frameRect());
    emit backlightFramesChanged();
}

// --- drawing the frame ---------------------------------------------------------

void Scene::paintLayersLive(QPainter* painter, QRect const& rect, int frame,
                            VisualLayer const* current, bool skipCurrent) const
{
    for (auto it = d->logicalLayerIndices.crbegin(); it != d->logicalLayerIndices.crend(); ++it) {
        VisualLayer const* visual = visualLayer(*it);
        if (!visual || !visual->isVisible() || (skipCurrent && visual == current))
            continue;
        if (QRect const part = FrameRecipe::inkedPart(*visual, frame, rect); !part.isEmpty())
            visual->draw(frame, painter, part);
    }
}

void Scene::draw(QPainter* painter, QRect const& exposed) const
{
    QRect const r = exposed & frameRect();
    if (!painter || r.isEmpty())
        return;
    // The canvas: its level is the one kept composed.
    int const level = levelOf(painter);
    d->shownLevel = level;
    if (isScrubFrameShown()) {
        composeScrub(level);
        // Until a play's second frame is made, its first, the active
        // frame, stays on screen as it was.
        if (d->composites[level].scrubFrame > 0) {
            d->composites[level].scrub.paint(painter, r);
            return;
        }
    }
    composeStale(level);
    Data::Composite const& composite = d->composites[level];
    if (!d->activeStroke) {
        composite.shownFrame().paint(painter, r);
        return;
    }
    composite.backlight.paint(painter, r);
    // Painted live while drawing: the active layer with its stroke on top
    // of the others.
    VisualLayer const* current = visualLayer(validActiveLayer());
    int const frame = shownFrame();
    paintLayersLive(painter, r, frame, current, true);
    if (!current || !current->isVisible())
        return;
    auto const* drawLayer = qobject_cast<DrawLayer const*>(current);
    if (drawLayer && isDrawType(current->type())) {
        rasteriseActiveStroke();
        drawLayer->draw(frame, painter, r, d->activeStroke.get());
    }
    else
        current->draw(frame, painter, r);
}

void Scene::drawOnlyCurrentFrame(QPainter* painter, QRect const& exposed) const
{
    QRect const r = exposed & frameRect();
    if (!painter || r.isEmpty())
        return;
    int const level = levelOf(painter);
    if (isScrubFrameShown()) {
        composeScrub(level);
        if (d->composites[level].scrubFrame > 0) {
            d->composites[level].scrub.paint(painter, r);
            return;
        }
    }
    if (!d->activeStroke) {
        if (numVisualLayers() > 0 && d->composites[level].currentStale)
            composeCurrent(level);
        d->composites[level].current.paint(painter, r);
        return;
    }
    VisualLayer const* current = visualLayer(validActiveLayer());
    int const frame = shownFrame();
    paintLayersLive(painter, r, frame, current, true);
    if (!current || !current->isVisible() || !isDrawType(current->type()))
        return;
    if (auto const* drawLayer = qobject_cast<DrawLayer const*>(current)) {
        rasteriseActiveStroke();
        drawLayer->draw(frame, painter, r, d->activeStroke.get());
    }
}

void Scene::drawOnlyBackLight(QPainter* painter, QRect const& exposed) const
{
    QRect const r = exposed & frameRect();
    if (!painter || r.isEmpty() || isScrubFrameShown())
        return;
    // Only the canvas draws the light table alone.
    int const level = levelOf(painter);
    d->shownLevel = level;
    if (numVisualLayers() > 0 && d->composites[level].backlightStale)
        composeBacklight(level);
    d->composites[level].backlight.paint(painter, r);
}

} // namespace Model
