/*
 * Replays lists of SceneChange records onto the scene's layers, as when cells come back after an
 * undo, and repairs the links between cells that the replay may leave wrong. addChanges applies
 * each record in order, collecting the touched cells, the span of layers and the area of the frame
 * affected, and calls repairRestoredCell after each visual cell is put back. The repair makes
 * distant clones and originals point at each other again, shares the right drawing, and copies it
 * into the hold frames that follow through updateHolds. Once every record is applied, the frame
 * range and pictures are refreshed and the changed cells are reported once, sorted and without
 * duplicates.
 */
#include "scene/Scene.h"
#include "scene/SceneData.h"

#include "drawings/Drawing.h"
#include "drawings/StrokeDrawing.h"
#include "scene/AnnotationLayer.h"
#include "scene/Layer.h"
#include "scene/LayerItem.h"
#include "scene/VisualLayer.h"

#include <algorithm>

namespace Model {

using namespace SceneDetail;

// --- applying change records ---------------------------------------------------

void Scene::addChanges(QList<SceneChange> const& changes)
{
    // The range is read before any record is applied, so each insertion is compared with the range
    // as it was.
    int const rangeFirst = d->frameRangeFirst;
    int const rangeLast = d->frameRangeLast;
    ChangedCells changed;
    // Starting above and below every valid index means highest stays -1 when no record lands, and
    // then no layersChanged is sent.
    int lowest = numLayers();
    int highest = -1;
    bool grow = false;
    bool shiftStart = false;
    // The frame's pixels the changes may change: a cut undone changes its
    // extent alone.
    QRect changedArea;
    // Set by any record other than a replacement, and by a replacement with no cut extent; it
    // makes the whole frame repaint.
    bool anywhere = false;

    for (SceneChange const& change : changes) {
        int const layer = change.layer;
        // A record for a missing layer is skipped entirely and not reported.
        if (layer < 0 || layer >= numLayers())
            continue;
        int const frame = change.frame;
        changed.append({frame, layer});
        lowest = std::min(lowest, layer);
        highest = std::max(highest, layer);
        Layer* const target = d->layers.at(layer).get();
        auto* const visual = qobject_cast<VisualLayer*>(target);
        auto* const annotation = qobject_cast<AnnotationLayer*>(target);

        if (change.kind != LayerChange::ReplaceCell)
            anywhere = true;
        switch (change.kind) {
        case LayerChange::InsertCell: {
            // The frame may be one past the end, which appends: with 5 frames, frame 6 goes to
            // index 5.
            if (!visual || !change.cell || frame < 1 || frame > visual->length() + 1)
                break;
            visual->frames().insert(frame - 1, change.cell);
            // The range grows when the new cell lands at or before its last frame and the layer
            // now runs past it: with the range ending at 10 and a 10-frame layer, inserting at
            // frame 4 gives 11 frames, so the range grows.
            if (frame - 1 <= rangeLast && visual->length() > rangeLast)
                grow = true;
            // A cell put back before the range's first frame pushes the range's frames one later.
            if (frame < rangeFirst)
                shiftStart = true;
            if (change.cell->kind == LayerItem::Original) {
                // The heir that the removal made an original becomes a
                // distant clone again in the repair.
                DrawingRef const self = change.cell->reference(visual->identifier());
                for (DrawingRef const& ref : std::as_const(change.cell->clones)) {
                    int cloneLayer = -1;
                    int cloneFrame = -1;
                    if (std::shared_ptr<LayerItem> const clone =
                            lookupLayerItem(ref, &cloneLayer, &cloneFrame)) {
                        // Each clone that still resolves is pointed back at the restored cell and
                        // reported.
                        clone->original = self;
                        changed.append({cloneFrame, cloneLayer});
                    }
                }
            }
            repairRestoredCell(layer, frame, changed);
            break;
        }
        case LayerChange::ReplaceCell: {
            if (!visual || !change.cell || !visual->isFrameValid(frame))
                break;
            // The cell about to be replaced decides which links must be undone before the new one
            // takes its place.
            std::shared_ptr<LayerItem> const current = visual->layerItem(frame);
            auto const* const now = dynamic_cast<StrokeDrawing const*>(current->drawing.get());
            auto const* const then = dynamic_cast<StrokeDrawing const*>(change.cell->drawing.get());
            // Only two stroke drawings can give a cut extent; any other pair gives a null rect,
            // which repaints the whole frame.
            QRect const area = now && then ? now->cutExtentFrom(*then) : QRect();
            if (area.isNull()) {
                anywhere = true;
            } else {
                changedArea |= area;
                // The frame on screen shows it at once over that extent, as
                // it showed the cut.
                int const active = activeLayerIdx();
                int const shown = shownFrame();
                VisualLayer const* const onScreen = visualLayer(active);
                if (onScreen && onScreen->isFrameValid(shown)
                    && onScreen->layerItem(shown)->drawing == current->drawing)
                    emit drawingToChange(active, shown, area);
            }
            switch (current->kind) {
            case LayerItem::Original:
                if (change.cell->kind == LayerItem::Original) {
                    // Clones of the replaced original that still resolve are merged into the
                    // incoming cell's list, each only once.
                    for (DrawingRef const& ref : std::as_const(current->clones)) {
                        if (!change.cell->clones.contains(ref) && lookupLayerItem(ref))
                            change.cell->clones.append(ref);
                    }
                } else if (current != change.cell) {
                    // A cell that is no original cannot keep them.
                    promoteFirstClone(*current, changed);
                }
                break;
            case LayerItem::DistantClone:
                // The replaced clone leaves its original's clone list so the original no longer
                // points at it.
                if (std::shared_ptr<LayerItem> const original = lookupLayerItem(current->original))
                    original->clones.removeAll(current->reference(visual->identifier()));
                break;
            case LayerItem::Hold:
                // A replaced hold also marks the cell before it as changed.
                if (frame >= 2)
                    changed.append({frame - 1, layer});
                break;
            default:
                break;
            }
            // Cells are stored from index 0, so frame N sits at index N - 1.
            visual->frames()[frame - 1] = change.cell;
            repairRestoredCell(layer, frame, changed);
            break;
        }
        case LayerChange::RemoveFrame:
            // Any layer kind can lose a frame this way; no repair follows.
            target->removeFrame(frame);
            break;
        case LayerChange::OffPegsTransform:
            if (!visual || !visual->isFrameValid(frame))
                break;
            visual->layerItem(frame)->setOffPegsTransform(change.transform);
            repairRestoredCell(layer, frame, changed);
            break;
        case LayerChange::InsertImage:
            if (annotation)
                annotation->insertFrame(frame, change.image);
            break;
        case LayerChange::ReplaceImage:
            if (annotation)
                annotation->replaceFrame(frame, change.image);
            break;
        case LayerChange::RemoveImage:
            if (annotation)
                annotation->removeFrame(frame);
            break;
        default:
            break;
        }
    }

    // The frame count is recomputed before the range is set, since insertions and removals may
    // change it.
    updateMaxFrameNumber();
    // However many cells came back, the range moves by one frame at most.
    setFrameRange(d->frameRangeFirst + (shiftStart ? 1 : 0), d->frameRangeLast + (grow ? 1 : 0),
                  d->activeFrame, d->activeLayerIdx);
    if (highest >= 0)
        emit layersChanged(lowest, highest);
    updateCachedFramePixmap(true);
    // A partial repaint is used only when every record was a replacement with a known cut extent.
    emit rectChanged(anywhere || changedArea.isNull() ? frameRect() : changedArea);
    internalDrawingsChanged(changed);
}

void Scene::repairRestoredCell(int layer, int frame, ChangedCells& changed)
{
    VisualLayer* const visual = visualLayer(layer);
    // A layer that is not visual, or a missing cell, needs no repair.
    std::shared_ptr<LayerItem> const cell = visual ? visual->layerItem(frame) : nullptr;
    if (!cell)
        return;
    DrawingRef const self = cell->reference(visual->identifier());

    switch (cell->kind) {
    case LayerItem::Hold:
        // A hold takes the drawing of the frame before it; a hold at frame 1 keeps what it had.
        if (frame >= 2)
            cell->drawing = visual->layerItem(frame - 1)->drawing;
        break;
    case LayerItem::DistantClone:
        // If a fitting original is found, the clone joins its list once and shares its drawing;
        // otherwise the clone becomes an original with a blank drawing of its own layer's kind.
        if (std::shared_ptr<LayerItem> const original = originalOfSameType(layer, cell->original)) {
            if (!original->clones.contains(self))
                original->clones.append(self);
            cell->drawing = original->drawing;
        } else {
            // Nothing of the right kind to show: the cell stands on its own
            // with a blank drawing of its layer's kind.
            cell->kind = LayerItem::Original;
            cell->original = DrawingRef();
            cell->drawing = visual->blankItem()->drawing;
        }
        break;
    case LayerItem::Original: {
        QList<DrawingRef> kept;
        // Refs that do not resolve are kept, so a cell restored by a later record can still be
        // linked. Resolved clones that are this cell itself, or sit on a layer of another type,
        // are dropped. Each other one is made a distant clone of this cell sharing its drawing,
        // and its holds follow.
        for (DrawingRef const& ref : std::as_const(cell->clones)) {
            int cloneLayer = -1;
            int cloneFrame = -1;
            std::shared_ptr<LayerItem> const clone = lookupLayerItem(ref, &cloneLayer, &cloneFrame);
            if (!clone) {
                kept.append(ref);
                continue;
            }
            // A clone on a layer of another kind would show a drawing its
            // layer cannot hold.
            if (clone == cell || layerType(cloneLayer) != visual->type())
                continue;
            kept.append(ref);
            clone->kind = LayerItem::DistantClone;
            clone->drawing = cell->drawing;
            clone->clones.clear();
            clone->original = self;
            changed.append({cloneFrame, cloneLayer});
            changed += updateHolds(cloneFrame, cloneLayer);
        }
        cell->clones = kept;
        break;
    }
    default:
        break;
    }

    // Last, the cell's own drawing is copied into the hold run after it.
    changed += updateHolds(frame, layer);
    if (frame == d->activeFrame)
        emit offPegsTransformChanged(offPegsTransform(frame));
}

QList<std::pair<int, int>> Scene::updateHolds(int frame, int layer)
{
    VisualLayer const* visual = visualLayer(layer);
    if (!visual || !visual->isFrameValid(frame))
        return {};
    ChangedCells changed{{frame, layer}};
    std::shared_ptr<Drawing> const drawing = visual->layerItem(frame)->drawing;
    // Copies the cell's drawing forward while the next frame is a hold. For example, with an
    // original at frame 3, holds at 4 and 5 and an original at 6, frames 3, 4 and 5 are returned.
    for (int f = frame + 1; visual->isHoldFrame(f); ++f) {
        visual->layerItem(f)->drawing = drawing;
        changed.append({f, layer});
    }
    return changed;
}

void Scene::internalDrawingsChanged(QList<std::pair<int, int>>& changedCells)
{
    // Sorting orders cells by frame, then layer, so that unique can drop repeated cells, which
    // appear when several steps report the same cell.
    std::sort(changedCells.begin(), changedCells.end());
    changedCells.erase(std::unique(changedCells.begin(), changedCells.end()), changedCells.end());
    emit drawingsChanged(changedCells);
}

void Scene::finishCellEdit(ChangedCells& changed, bool quiet)
{
    // A quiet edit skips the picture refresh but still reports the area and cells.
    if (!quiet)
        updateCachedFramePixmap(true);
    emit rectChanged(frameRect());
    internalDrawingsChanged(changed);
    emit currentDrawingTypeUpdated();
}

} // namespace Model
