/*
 * Handles the one stroke being drawn and the stroke edits of a scene. The stroke in progress lives
 * in d->activeStroke: beginStroke creates it and closes any unfinished one, addStrokePoint,
 * addExtraStrokePoint and addStrokeEndPoint extend it, and endStroke hands it to the caller. Each
 * change to it emits rectChanged with the area it reports as changed. appendStroke,
 * removeLastStroke and landOwedInk edit the drawing of a stroke layer cell, then strokesChanged
 * refreshes the cached frame pixmap and reports every cell that shows that drawing, as found by
 * cellsShowingDrawing through holds and clones.
 */
#include "scene/Scene.h"
#include "scene/SceneData.h"

#include "drawings/Drawing.h"
#include "drawings/StrokeDrawing.h"
#include "scene/DrawLayer.h"
#include "scene/Layer.h"
#include "scene/LayerItem.h"
#include "scene/StrokeLayer.h"
#include "scene/VisualLayer.h"
#include "strokes/CompoundStroke.h"
#include "strokes/FloatingSelection.h"
#include "strokes/SingleStroke.h"
#include "tools/Tool.h"
#include "tools/ToolManager.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace Model {

using namespace SceneDetail;

// --- stroke input ------------------------------------------------------------------

void Scene::emitStrokeRect()
{
    // Callers must hold an active stroke: it is dereferenced without a check.
    emit rectChanged(d->activeStroke->takeChangedRect());
}

// A const method that still starts work: the const accessors below call it so that reading the
// stroke also keeps its rasterising going.
void Scene::rasteriseActiveStroke() const
{
    if (d->activeStroke)
        d->activeStroke->rasteriseInBackground();
}

bool Scene::drawsStrokeInBackground() const
{
    // Rasterising is requested first, so the answer covers any segments added since the last
    // request.
    rasteriseActiveStroke();
    return d->activeStroke && d->activeStroke->isRendering();
}

bool Scene::releaseStroke()
{
    addStrokeEndPoint();
    // The stroke stays active; the result is true only while it is still rendering in the
    // background.
    return drawsStrokeInBackground();
}

void Scene::takeStrokeDrawing()
{
    if (!d->activeStroke)
        return;
    d->activeStroke->rasteriseInBackground();
    emitStrokeRect();
}

void Scene::startStroke(Stroke::GuidePoint&& guide, QPointF const* direction)
{
    // The timers are stopped before the old stroke is closed, so neither can act on it while it is
    // being dropped.
    if (d->activeStroke) {
        // An unfinished stroke is closed and dropped: nobody asked for it.
        d->extraPointTimer.stop();
        d->endPointTimer.stop();
        d->activeStroke->addEndPoint();
        emitStrokeRect();
        d->activeStroke.reset();
        emit hasActiveStrokeChanged(false);
    }
    ToolManager const* tools = ToolManager::instance();
    Tool::Type const type = tools->currentToolType();
    // With no tool selected the stroke is built with a null tool.
    Tool* const tool = type == Tool::NoTool ? nullptr : tools->tool(type);
    d->activeStroke = std::make_unique<SingleStroke>(d->frameSize, tool);
    if (direction)
        d->activeStroke->addPoint(std::move(guide), *direction);
    else
        d->activeStroke->addPoint(std::move(guide));
    emitStrokeRect();
    // Both timers run from the first point; addStrokePoint restarts them on each accepted point,
    // so they measure time since the last point.
    d->extraPointTimer.start();
    d->endPointTimer.start();
    emit hasActiveStrokeChanged(true);
}

void Scene::beginStroke(Stroke::GuidePoint&& guide)
{
    startStroke(std::move(guide), nullptr);
}

void Scene::beginStroke(Stroke::GuidePoint&& guide, QPointF direction)
{
    startStroke(std::move(guide), &direction);
}

void Scene::addStrokePoint(Stroke::GuidePoint&& guide)
{
    // A point too close to the last guide point is dropped and leaves the timers running as they
    // were.
    if (!d->activeStroke || d->activeStroke->isTooCloseToLastGuidePoint(guide.position))
        return;
    d->extraPointTimer.start();
    d->endPointTimer.start();
    d->activeStroke->addPoint(std::move(guide));
    emitStrokeRect();
}

void Scene::addExtraStrokePoint()
{
    if (!d->activeStroke)
        return;
    // A point with no guide, taken from the stroke's own state.
    d->activeStroke->addPoint();
    emitStrokeRect();
}

void Scene::addStrokeEndPoint()
{
    // The timers are stopped even when no stroke is active, so a stale timeout cannot reach a
    // later stroke.
    d->extraPointTimer.stop();
    d->endPointTimer.stop();
    if (!d->activeStroke)
        return;
    // The stroke stays in progress: the pen may move on.
    d->activeStroke->addEndPoint();
    emitStrokeRect();
}

std::unique_ptr<SingleStroke> Scene::endStroke()
{
    d->extraPointTimer.stop();
    d->endPointTimer.stop();
    if (!d->activeStroke)
        return nullptr;
    d->activeStroke->addEndPoint();
    // Whatever no repaint has shown yet goes into the buffer that the
    // drawing takes over.
    d->activeStroke->rasterisePendingSegments();
    // Still the active stroke while its last piece is repainted.
    emitStrokeRect();
    // After the move d->activeStroke is null, so hasActiveStroke() is already false when the
    // signal below is emitted.
    std::unique_ptr<SingleStroke> stroke = std::move(d->activeStroke);
    emit hasActiveStrokeChanged(false);
    return stroke;
}

SingleStroke const* Scene::activeStroke() const
{
    rasteriseActiveStroke();
    // Null when no stroke is in progress.
    return d->activeStroke.get();
}

bool Scene::hasActiveStroke() const
{
    return d->activeStroke != nullptr;
}

bool Scene::appendStroke(int layer, int frame, std::unique_ptr<Stroke>&& stroke)
{
    // Every refusal is decided before the stroke is taken, so that a refused
    // stroke stays with its owner (an undo command keeps it for the next
    // redo). Visibility is no reason: it was checked when the pen went down,
    // and a redo must put the stroke back whatever is shown now.
    auto* const strokes = qobject_cast<StrokeLayer*>(layerAt(layer));
    if (!stroke || !strokes || !strokes->isFrameValid(frame))
        return false;
    // Cells are 0-based in the layer while frames are 1-based.
    StrokeDrawing const* drawing = strokes->strokeDrawing(frame - 1);
    if (!drawing)
        return false;
    // A drawing takes no eraser before it has strokes to erase.
    auto const* single = dynamic_cast<SingleStroke const*>(stroke.get());
    // Only a SingleStroke is checked for pen or eraser; other stroke kinds skip this test.
    if (single && !single->isPen() && !drawing->hasStrokes())
        return false;

    // Read before the move: once appendStroke takes the stroke, this pointer is null.
    QRect const bounds = stroke->boundingRect();
    if (!single)
        emit drawingToChange(layer, frame, bounds);
    if (!strokes->appendStroke(frame, std::move(stroke)))
        return false;
    strokesChanged(layer, frame, bounds);
    return true;
}

std::unique_ptr<Stroke> Scene::removeLastStroke(int layer, int frame)
{
    auto* const strokes = qobject_cast<StrokeLayer*>(layerAt(layer));
    if (!strokes)
        return nullptr;
    // Shown at once over the stroke's extent, as its landing was.
    StrokeDrawing const* drawing = strokes->isFrameValid(frame) ? strokes->strokeDrawing(frame - 1) : nullptr;
    // The announcement uses the top stroke's extent before removal; the repaint after it uses the
    // removed stroke's own rect.
    if (drawing && drawing->hasStrokes())
        emit drawingToChange(layer, frame, drawing->topStrokeExtent());
    std::unique_ptr<Stroke> stroke = strokes->removeLastStroke(frame);
    if (!stroke)
        return nullptr;
    strokesChanged(layer, frame, stroke->boundingRect());
    return stroke;
}

bool Scene::landOwedInk(int layer, int frame)
{
    auto* const strokes = qobject_cast<StrokeLayer*>(layerAt(layer));
    StrokeDrawing* const drawing =
        strokes && strokes->isFrameValid(frame) ? strokes->strokeDrawing(frame - 1) : nullptr;
    QRect bounds;
    // The drawing fills bounds; false means nothing was owed, or the frame holds no stroke
    // drawing, and nothing is reported.
    if (!drawing || !drawing->landOwedInk(&bounds))
        return false;
    strokesChanged(layer, frame, bounds);
    return true;
}

void Scene::strokesChanged(int layer, int frame, QRect const& bounds)
{
    // The pixmap is refreshed before listeners hear of the change, so a repaint they trigger sees
    // the new ink.
    updateCachedFramePixmap(true);
    emit rectChanged(bounds);
    ChangedCells changed = cellsShowingDrawing(layer, frame);
    internalDrawingsChanged(changed);
}

QList<std::pair<int, int>> Scene::cellsShowingDrawing(int layer, int frame)
{
    // The cell that owns the drawing: back over holds, or across to the
    // original of a distant clone.
    int ownerLayer = layer;
    int ownerFrame = frame;
    // Walks back from the given cell. Example: an original at 2 with holds at 3 and 4, starting at
    // 4, steps to 3 and stops at 2. A distant clone whose original is found moves the search to
    // that original's cell; one whose original is lost is passed over like a hold.
    while (ownerFrame >= 1) {
        auto const* strokes = qobject_cast<StrokeLayer const*>(layerAt(ownerLayer));
        std::shared_ptr<LayerItem> const cell = strokes ? strokes->layerItem(ownerFrame) : nullptr;
        if (!cell || cell->kind == LayerItem::Original)
            break;
        if (cell->kind == LayerItem::DistantClone
            && lookupLayerItem(cell->original, &ownerLayer, &ownerFrame))
            break;
        --ownerFrame;
    }
    // A stray hold at the start owns its drawing itself.
    ownerFrame = std::max(ownerFrame, 1);

    // Pairs are stored frame first, then layer.
    ChangedCells changed{{ownerFrame, ownerLayer}};
    changed += updateHolds(ownerFrame, ownerLayer);
    std::shared_ptr<LayerItem> const owner = lookupLayerItem(ownerLayer, ownerFrame);
    if (!owner)
        return changed;
    // Each clone whose reference still resolves adds its cell and the holds after it; unresolved
    // references are skipped.
    for (DrawingRef const& ref : std::as_const(owner->clones)) {
        int cloneLayer = -1;
        int cloneFrame = -1;
        if (!lookupLayerItem(ref, &cloneLayer, &cloneFrame))
            continue;
        changed.append({cloneFrame, cloneLayer});
        changed += updateHolds(cloneFrame, cloneLayer);
    }
    return changed;
}

void Scene::drawDottedLineToCursor(QPainter* painter, QRect const& exposed, double width) const
{
    // Nothing is drawn for an eraser, while a scrub frame is shown, or when the active layer is
    // not a visible stroke layer.
    if (!painter || isScrubFrameShown() || !d->activeStroke || d->activeStroke->isEraser())
        return;
    auto const* strokes = qobject_cast<StrokeLayer const*>(visualLayer(validActiveLayer()));
    if (!strokes || !strokes->isVisible())
        return;
    d->activeStroke->drawDottedLineFromLastResultToGuide(painter, strokes->color(),
                                                         exposed & frameRect(), width);
}

void Scene::prepareLassoEdit() const
{
    int const active = validActiveLayer();
    auto const* strokes =
        active >= 0 ? qobject_cast<StrokeLayer const*>(d->layers.at(active).get()) : nullptr;
    // d->activeFrame is 1-based, so the drawing is at index activeFrame - 1.
    if (!strokes || !strokes->isFrameValid(d->activeFrame))
        return;
    if (StrokeDrawing const* drawing = strokes->strokeDrawing(d->activeFrame - 1))
        drawing->preparePartEdit();
}

std::unique_ptr<FloatingSelection>
Scene::createNewFloatingSelection(QPainterPath const& lasso) const
{
    int const active = validActiveLayer();
    // Only draw-type layers can lift a selection; the lasso work itself is left to the layer.
    if (active < 0 || !isDrawType(layerType(active)))
        return nullptr;
    auto const* drawLayer = qobject_cast<DrawLayer const*>(d->layers.at(active).get());
    return drawLayer ? drawLayer->createNewFloatingSelection(d->activeFrame, lasso) : nullptr;
}

} // namespace Model
