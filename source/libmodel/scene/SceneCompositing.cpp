#include "scene/Scene.h"
#include "scene/SceneData.h"

#include "display/FrameRecipe.h"
#include "display/PlaybackPlan.h"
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
// How many frames' layer pictures are made ahead of a play, and ahead of a
// step (half as many behind it).
constexpr int playAhead = 24;
constexpr int stepAhead = 16;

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

void Scene::paintLayerPart(QPainter& painter, VisualLayer const& layer, int frame,
                           QRect const& part, int level, double opacity,
                           BacklightFrame const* backlight) const
{
    if (std::optional<FrameComposition::Layer> const cached =
            FrameRecipe::cachedPart(layer, frame, part, level, opacity, backlight)) {
        if (cached->request.isNull())
            return;
        LayerPicture const picture = LayerPictureCache::shared().take(cached->request);
        d->shownBytes += picture.sizeInBytes();
        painter.save();
        if (!cached->request.picture.isNull())
            painter.setOpacity(painter.opacity() * cached->opacity);
        picture.paint(&painter, AreaReduction::levelRect(part, level));
        painter.restore();
        return;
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
    d->pace.activeChanged();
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
        d->shownBytes = picture.sizeInBytes() + picture.layerBytes();
        if (level == d->shownLevel) {
            LayerPictureCache::shared().setScreenful(d->shownBytes);
            prefetchAround(frame, level);
        }
        return;
    }
    composite.current.reset(level, AreaReduction::levelRect(ink, level));
    d->shownBytes = 0;
    QPainter painter;
    if (composite.current.begin(painter)) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (auto const& [layer, part] : parts)
            paintLayerPart(painter, *layer, frame, part, level, 1.0, nullptr);
        painter.end();
    }
    if (level == d->shownLevel)
        prefetchAround(frame, level);
}

bool Scene::scrubPicturesReady(int frame, int level) const
{
    LayerPictureCache const& cache = LayerPictureCache::shared();
    for (auto const& [layer, part] : FrameRecipe(*this).scrubLayerParts(frame)) {
        std::optional<FrameComposition::Layer> const cached =
            FrameRecipe::cachedPart(*layer, frame, part, level, 1.0, nullptr);
        if (cached && !cached->request.isNull() && cache.find(cached->request).isNull())
            return false;
    }
    return true;
}

void Scene::composeScrub(int level) const
{
    Data::Composite& composite = d->composites[level];
    int frame = d->scrubFrame;
    if (composite.scrubFrame == frame)
        return;
    bool const canvas = level == d->shownLevel;
    // A play's frame goes on screen once the workers made its pictures, and
    // the screen keeps the frame it has meanwhile: made here, on a busy
    // machine it would hold the GUI thread for longer than a frame, and
    // every frame after it would come late. The frame before it does when
    // it is made: it is at most one frame old. A frame whose pictures come
    // after the next one is due is never shown.
    if (d->playing && canvas && d->pace.mayWait(composite.scrubFrame > 0)) {
        if (scrubPicturesReady(frame, level)) {
            d->pace.ready();
        } else {
            d->pace.behind();
            int const first = std::max(1, d->frameRangeFirst);
            int const end = std::max(first, std::min(d->frameRangeLast, d->maximumFrameNumber));
            int const before = PlaybackPlan(first, end, d->moveDirection > 0, true, d->frameRate)
                                   .frameAfter(frame, 1);
            if (before == composite.scrubFrame || !scrubPicturesReady(before, level)) {
                d->pace.waitFor(frame);
                prefetchAround(frame, level, true);
                return;
            }
            frame = before;
        }
    }
    if (canvas)
        d->pace.shown();
    composite.scrubFrame = frame;
    ++d->framesComposed;
    FrameRecipe::Parts const parts = FrameRecipe(*this).scrubLayerParts(frame);
    QRect area;
    for (auto const& [layer, part] : parts)
        area |= AreaReduction::levelRect(part, level);
    composite.scrub.reset(level, area);
    d->shownBytes = 0;
    QPainter painter;
    if (composite.scrub.begin(painter)) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (auto const& [layer, part] : parts)
            paintLayerPart(painter, *layer, frame, part, level, 1.0, nullptr);
        painter.end();
    }
    // Another view's pictures would take the workers from the canvas's.
    if (canvas) {
        LayerPictureCache::shared().setScreenful(d->shownBytes);
        prefetchAround(d->scrubFrame, level);
    }
}

void Scene::scrubPicturesArrived()
{
    int const frame = d->pace.waiting();
    if (frame < 1 || frame != d->scrubFrame || !scrubPicturesReady(frame, d->shownLevel))
        return;
    emit rectChanged(frameRect());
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

void Scene::prefetchAround(int active, int level, bool withFrame) const
{
    int const last = d->maximumFrameNumber;
    if (active < 1 || last < 1)
        return;
    int const first = std::max(1, d->frameRangeFirst);
    int const end = std::max(first, std::min(d->frameRangeLast, last));
    if (int const before = d->shownFrameBefore; before > 0 && active != before) {
        if (d->playing) {
            // A play goes one way round its range: the shorter way from the
            // frame before is its way (its wrap included), and a way as long
            // as the other says nothing.
            int const length = end - first + 1;
            int const forwards = ((active - before) % length + length) % length;
            if (forwards != 0 && 2 * forwards != length)
                d->moveDirection = 2 * forwards < length ? 1 : -1;
        } else if (std::abs(active - before) <= last / 2) {
            // Steps: a jump of more than half the scene says nothing of them.
            int const way = active > before ? 1 : -1;
            d->stepRun = std::abs(active - before) == 1 && way == d->moveDirection ? d->stepRun + 1 : 0;
            d->moveDirection = way;
        } else {
            d->stepRun = 0;
        }
    }
    d->shownFrameBefore = active;
    int const direction = d->moveDirection;
    // No more frames than half the cache holds, as large as the one shown:
    // pictures made ahead must not push out those about to be shown.
    qint64 const room = LayerPictureCache::shared().budget() / 2;
    int const fitting =
        int(std::clamp<qint64>(room / std::max<qint64>(1, d->shownBytes), 1, 1000));
    // Nearest first: ahead of a play only; around a step on both sides, more
    // of them the way the steps go.
    QList<int> frames;
    if (d->playing) {
        PlaybackPlan const way(first, end, direction < 0, true, d->frameRate);
        // The frames the lead passes over are still to be shown from the
        // cache when they were made: they count within what fits.
        int const ahead = std::min(playAhead, fitting);
        int const lead = std::min(d->pace.lead(), ahead - 1);
        // Frames before the lead would come too late: they are skipped.
        int frame = way.frameAfter(active, lead);
        if (withFrame || frame != active)
            frames.append(frame);
        for (int i = lead; i < ahead; ++i) {
            frame = way.frameAfter(frame, 1);
            if (frame == active)
                break;
            frames.append(frame);
        }
    } else {
        // The frames a step reaches, more of them as steps follow each other
        // one way: a scene at rest keeps no more than its neighbours, and a
        // held key finds its frames made.
        int const reach = std::min({stepAhead, std::max(1, fitting * 2 / 3), 2 + 2 * d->stepRun});
        for (int i = 1; i <= reach; ++i) {
            if (int const ahead = active + direction * i; ahead >= 1 && ahead <= last)
                frames.append(ahead);
            if (int const behind = active - direction * (i / 2); i % 2 == 0 && behind >= 1
                                                                 && behind <= last)
                frames.append(behind);
        }
    }
    VisualLayer const* current = visualLayer(validActiveLayer());
    FrameRecipe const recipe(*this);
    QList<LayerPictureCache::Request> requests;
    for (int const frame : std::as_const(frames)) {
        // The frame waited for is made whatever is known of its drawings.
        FrameRecipe::Parts const parts =
            frame == frames.first() && d->playing ? recipe.scrubLayerParts(frame)
                                         : recipe.shownLayerParts(frame, current, true);
        // A play shows frames blended as it goes (composeScrub), a step the
        // frames blended here.
        std::optional<FrameComposition> composition;
        if (!d->playing)
            composition = FrameRecipe::compositionOf(parts, frame, level);
        if (!composition) {
            // Its pictures at least, of the layers that have them.
            for (auto const& [layer, part] : parts) {
                if (auto const cached =
                        FrameRecipe::cachedPart(*layer, frame, part, level, 1.0, nullptr))
                    requests.append(cached->request);
            }
            continue;
        }
        // The layers' pictures first, so that workers make them side by side
        // before one blends them.
        for (FrameComposition::Layer const& layer : composition->layers())
            requests.append(layer.request);
        LayerPictureCache::Request request;
        request.level = level;
        request.frame = std::make_shared<FrameComposition const>(std::move(*composition));
        requests.append(request);
    }
    LayerPictureCache& cache = LayerPictureCache::shared();
    if (d->pictureClient == 0)
        d->pictureClient = cache.addClient();
    cache.ask(d->pictureClient, LayerPictureCache::Ahead, requests);
}

int Scene::framesComposed() const
{
    return d->framesComposed;
}

void Scene::setPlaying(bool playing)
{
    if (d->playing == playing)
        return;
    d->playing = playing;
    // A play starts anywhere: its way shows from its second frame.
    d->moveDirection = 1;
    d->shownFrameBefore = -1;
    d->stepRun = 0;
    if (playing)
        d->pace.start(this, [this] { scrubPicturesArrived(); });
    else
        d->pace.stop();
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
