/*
 * Edits the cells of a scene's layers and returns each edit's undo records as a SceneChange list.
 * Inserting and removing frames spreads over every linked layer when the edited layer is linked,
 * then moves the frame range, active frame and scrub frame so they keep pointing at the same
 * content. Replacing a drawing first saves an undo copy of the cell, then hands its clones on with
 * promoteFirstClone or unlists it from its original with detachDistantClone, rewrites its kind and
 * drawing, and ends with updateHolds and finishCellEdit. Records are prepended so lists run newest
 * first, and the quiet variants block the scene's signals for the call.
 */
#include "scene/Scene.h"
#include "scene/SceneData.h"

#include "drawings/Drawing.h"
#include "drawings/StrokeDrawing.h"
#include "scene/AnnotationLayer.h"
#include "scene/DrawLayer.h"
#include "scene/Layer.h"
#include "scene/LayerItem.h"
#include "scene/StrokeLayer.h"
#include "scene/VisualLayer.h"

#include <QPainterPath>
#include <QSignalBlocker>

#include <algorithm>
#include <optional>

namespace Model {

using namespace SceneDetail;

// --- cell edits and their undo records ---------------------------------------

namespace {

// What an undo record keeps of a cell: everything that makes the cell what
// it is, its place off the pegs and its key-drawing mark included, so that
// undoing the edit gives both back. The drawing is a copy because the cell's
// own drawing may live on in a promoted clone or be changed by the edit; it
// keeps its name, which the cell's tool tip shows.
std::shared_ptr<LayerItem> undoCopyOf(LayerItem const& cell, bool withDrawing)
{
    // The copy starts without a drawing and gets a clone only when withDrawing is set and the cell
    // has one.
    auto copy = std::make_shared<LayerItem>(cell.kind, cell.identifier, nullptr);
    if (withDrawing && cell.drawing) {
        copy->drawing.reset(cell.drawing->clone());
        copy->drawing->setName(cell.drawing->name());
    }
    copy->setOffPegsTransform(cell.offPegsTransform());
    copy->keyDrawing = cell.keyDrawing;
    // The clone references and the original reference are copied as they stand, so undo restores
    // the cell's links along with its content.
    copy->clones = cell.clones;
    copy->original = cell.original;
    return copy;
}

std::shared_ptr<Drawing> ownCopyOf(std::shared_ptr<Drawing> const& drawing)
{
    // A null drawing yields a null copy rather than a failure.
    return drawing ? std::shared_ptr<Drawing>(drawing->clone()) : nullptr;
}

QList<SceneChange> sceneChanges(QList<LayerChange> layerChanges, int layer)
{
    QList<SceneChange> changes;
    changes.reserve(layerChanges.size());
    for (LayerChange& change : layerChanges)
        changes.append(SceneChange(std::move(change), layer));
    return changes;
}

} // namespace

QList<int> Scene::editedLayers(int layer) const
{
    // An unlinked layer is edited alone, but a linked one brings every linked layer with it, in
    // index order and including itself.
    if (!d->layers.at(layer)->isLinked())
        return {layer};
    QList<int> linked;
    for (int i = 0; i < numLayers(); ++i) {
        if (d->layers.at(i)->isLinked())
            linked.append(i);
    }
    return linked;
}

QList<SceneChange> Scene::insertFrameAt(int layer, int newFrame, bool blank, bool quiet)
{
    int const rangeFirst = d->frameRangeFirst;
    int const rangeLast = d->frameRangeLast;
    QList<SceneChange> changes;
    bool grow = false;
    for (int const index : editedLayers(layer)) {
        Layer* const target = d->layers.at(index).get();
        int const lengthBefore = target->length();
        // Only the edited layer gets a blank. Linked layers always get a hold so their drawings
        // stay in step.
        if (blank && index == layer)
            target->insertBlankFrameAfter(newFrame - 1);
        else
            target->insertHoldFrameAfter(newFrame - 1);
        // Annotation layers count no cells; their notes move from frame 2 on.
        bool const inserted = target->type() == Layer::AnnotationLayerType
                                  ? newFrame >= 2
                                  : target->length() > lengthBefore;
        // A layer that took no frame gets no record, so undo will not remove a frame it never got.
        if (!inserted)
            continue;
        // The undo of an insertion is a removal at the same frame.
        changes.prepend(SceneChange(LayerChange::RemoveFrame, newFrame, nullptr, index));
        // The range grows when the frame lands inside it or right after it and the layer now
        // reaches past its end. For example, with range 1–10, inserting at 11 into a layer that is
        // now 11 long grows the range to 1–11.
        if (newFrame <= rangeLast + 1 && target->length() > rangeLast)
            grow = true;
    }
    // Nothing inserted anywhere (a layer without frames before its first):
    // the active and scrub frames have no frame to move past.
    if (changes.isEmpty())
        return changes;

    updateMaxFrameNumber();
    if (grow) {
        ++d->frameRangeLast;
        // An insertion before the range start pushes the whole range back by one, so its first
        // frame moves too.
        if (rangeFirst > newFrame)
            ++d->frameRangeFirst;
        emit frameRangeChanged(d->frameRangeFirst, d->frameRangeLast);
    }
    // An active frame at or after the insertion moves with its content. For example, active frame
    // 5 with an insertion at 5 becomes 6.
    if (d->activeFrame >= newFrame) {
        ++d->activeFrame;
        emit activeFrameAndLayerChanged(d->activeFrame, d->activeLayerIdx);
    }
    if (d->scrubFrame >= newFrame) {
        int const previous = d->scrubFrame;
        ++d->scrubFrame;
        emit scrubFrameChanged(d->scrubFrame, previous);
    }
    emit layersChanged(layer, layer);
    // A quiet insertion leaves the repaint to the caller.
    if (!quiet)
        updateCachedFramePixmap(true);
    return changes;
}

QList<SceneChange> Scene::addBlankDrawingBefore2(int layer, int frame)
{
    // frame may be one past the layer's end, which adds the blank after the last frame.
    if (layer < 0 || layer >= numLayers() || frame < 1 || frame > d->layers.at(layer)->length() + 1)
        return {};
    return insertFrameAt(layer, frame, true, false);
}

QList<SceneChange> Scene::addBlankDrawingAfter2(int layer, int frame)
{
    // frame 0 puts the blank before frame 1.
    if (layer < 0 || layer >= numLayers() || frame < 0 || frame > d->layers.at(layer)->length())
        return {};
    return insertFrameAt(layer, frame + 1, true, false);
}

int Scene::addBlankDrawingAfter(int layer, int frame)
{
    if (layer < 0 || layer >= numLayers() || frame < 0 || frame > d->layers.at(layer)->length())
        return -1;
    // The result is frame + 1 whatever insertFrameAt recorded.
    insertFrameAt(layer, frame + 1, true, false);
    return frame + 1;
}

int Scene::addCloneDrawingAfter(int layer, int frame)
{
    if (layer < 0 || layer >= numLayers() || frame < 0 || frame > d->layers.at(layer)->length())
        return -1;
    insertFrameAt(layer, frame + 1, false, false);
    return frame + 1;
}

QList<SceneChange> Scene::addCloneDrawingAfter2(int layer, int frame, bool quiet)
{
    if (layer < 0 || layer >= numLayers() || frame < 0 || frame > d->layers.at(layer)->length())
        return {};
    std::optional<QSignalBlocker> blocker;
    if (quiet)
        blocker.emplace(this);
    return insertFrameAt(layer, frame + 1, false, quiet);
}

int Scene::addCloneDrawingsAfter(int layer, int frame, int count)
{
    if (count < 1 || frame == -1)
        return -1;
    int last = -1;
    // Each clone goes after the one added just before, so the clones follow frame in a row. The
    // loop stops at the first refusal and returns the last frame added, or -1 when none was added.
    for (int i = 0, after = frame; i < count; ++i) {
        int const added = addCloneDrawingAfter(layer, after);
        if (added == -1)
            break;
        last = added;
        after = added;
    }
    return last;
}

QList<SceneChange> Scene::addCloneDrawingsAfter2(int layer, int frame, int count)
{
    if (count < 1 || frame == -1)
        return {};
    QList<SceneChange> changes;
    // Only the last step is heard: listeners see the final state once.
    for (int i = 0; i < count; ++i)
        changes = addCloneDrawingAfter2(layer, frame, i < count - 1) + changes;
    return changes;
}

QList<SceneChange> Scene::removeFrame(int layer, int frame)
{
    if (layer < 0 || layer >= numLayers() || frame < 1 || frame > d->layers.at(layer)->length())
        return {};

    // The bounds are read before any removal because the new range is worked out from the old one.
    int const rangeFirst = d->frameRangeFirst;
    int const rangeLast = d->frameRangeLast;
    QList<int> const edited = editedLayers(layer);
    // Each layer's records go in front of those of the layers removed before
    // it. Undoing must run backwards through the removals: a linked layer's
    // removal may already have promoted or unlisted a cell that another
    // linked layer then lost at the same frame.
    QList<SceneChange> changes;
    for (int const index : edited)
        changes = sceneChanges(d->layers.at(index)->removeFrame(frame), index) + changes;

    // The range loses a frame when its content moved up by one everywhere;
    // a removal past its end moves nothing inside it.
    bool shrink = frame <= rangeLast;
    // A layer outside the edit that still reaches the range end kept its content in place, so the
    // range keeps its length.
    for (int i = 0; i < numLayers() && shrink; ++i) {
        if (!edited.contains(i) && d->layers.at(i)->length() >= rangeLast)
            shrink = false;
    }

    updateMaxFrameNumber();
    if (d->scrubFrame > frame) {
        int const previous = d->scrubFrame;
        --d->scrubFrame;
        emit scrubFrameChanged(d->scrubFrame, previous);
    }

    // Removing the range's last frame puts the active frame just past the active layer's new end.
    // Otherwise the current active frame is passed on.
    int const newActive = frame == rangeLast ? layerLength(validActiveLayer()) + 1 : d->activeFrame;
    // A one-frame range never shrinks. The start moves only when the removal came before it: range
    // 5–10 with frame 3 removed everywhere becomes 4–9.
    int const lastShift = shrink && rangeLast > 1 ? 1 : 0;
    int const firstShift = lastShift && frame < rangeFirst ? 1 : 0;
    setFrameRange(rangeFirst - firstShift, rangeLast - lastShift, newActive, d->activeLayerIdx);

    // The active cell now holds what used to follow it, so its transform is announced again.
    if (d->activeFrame == frame)
        emit offPegsTransformChanged(offPegsTransform(frame));
    // The active frame is checked again, with a virtual last frame allowed, and announced and
    // repainted only when the call reports true.
    if (setActiveFrameAndLayerInternal(d->activeFrame, d->activeLayerIdx, AcceptVirtualLastFrame)) {
        emit activeFrameAndLayerChanged(d->activeFrame, d->activeLayerIdx);
        updateCachedFramePixmap(true);
    }
    emit layersChanged(edited.first(), edited.last());
    updateCachedFramePixmap(true);
    emit rectChanged(frameRect());
    return changes;
}

QList<SceneChange> Scene::removeFrames(int layer, int frame, int count)
{
    if (count < 1)
        return {};
    // Removes count frames ending at frame. For example, frame 7 with count 3 removes 7, then 6,
    // then 5.
    QList<SceneChange> changes;
    // Walking back, no removal moves a frame still to be removed.
    for (int i = 0; i < count; ++i)
        changes = removeFrame(layer, frame - i) + changes;
    return changes;
}

QList<SceneChange> Scene::slideOriginalDrawing(int layer, int frame, int distance,
                                               int minDistance, int maxDistance)
{
    VisualLayer* const visual = visualLayer(layer);
    if (!visual || frame < 2 || frame > visual->length() || visual->isHoldFrame(frame))
        return {};
    // The window from minDistance to maxDistance must contain both 0 and distance.
    if (minDistance > std::min(0, distance) || maxDistance < std::max(0, distance))
        return {};

    int start = frame;
    int holdsBefore = 0;
    // Collects the -minDistance holds nearest before the original. start ends on the earliest of
    // them, where the removals begin.
    for (int f = frame - 1; f >= 1 && holdsBefore < -minDistance; --f) {
        if (visual->isHoldFrame(f)) {
            ++holdsBefore;
            start = f;
        }
    }
    int holdsFromStart = 0;
    for (int f = start; f <= visual->length(); ++f) {
        if (visual->isHoldFrame(f))
            ++holdsFromStart;
    }
    // Every hold in the window is taken out and the same number is put back, so the length stays
    // the same. For example, with frame 5, distance 1, window −1..2 and frame 4 a hold: three
    // holds go from frame 4 on, the original lands on 4, one hold returns after it and two before
    // it, and the original ends on 6.
    int const toRemove = maxDistance - minDistance;
    int const position = frame + minDistance;
    // Without enough holds to take out, the original would not end at
    // frame + distance and the layer would change its length.
    if (holdsBefore < -minDistance || holdsFromStart < toRemove
        || (distance > minDistance && position < 2))
        return {};

    QList<SceneChange> changes;
    // Each search resumes at the frame just removed, because the frames after it moved up onto it.
    for (int removed = 0, search = start; removed < toRemove; ++removed) {
        int f = search;
        while (f <= visual->length() && !visual->isHoldFrame(f))
            ++f;
        if (f > visual->length())
            break;
        changes = sceneChanges(visual->removeFrame(f), layer) + changes;
        search = f;
    }
    // The holds after the original go in first, at position. The ones then inserted before it push
    // the original to frame + distance.
    for (int i = 0; i < maxDistance - distance; ++i) {
        visual->insertHoldFrameAfter(position);
        changes.prepend(SceneChange(LayerChange::RemoveFrame, position + 1, nullptr, layer));
    }
    for (int i = 0; i < distance - minDistance; ++i) {
        visual->insertHoldFrameAfter(position - 1);
        changes.prepend(SceneChange(LayerChange::RemoveFrame, position, nullptr, layer));
    }

    ChangedCells none;
    internalDrawingsChanged(none);
    emit layersChanged(layer, layer);
    updateCachedFramePixmap(true);
    return changes;
}

QList<SceneChange> Scene::replaceDrawing(int layer, int frame, std::shared_ptr<Drawing> drawing,
                                         bool passClonesOn, bool quiet)
{
    VisualLayer* const visual = visualLayer(layer);
    if (!visual || !visual->isFrameValid(frame) || !drawing)
        return {};
    std::optional<QSignalBlocker> blocker;
    if (quiet)
        blocker.emplace(this);

    std::shared_ptr<LayerItem> const cell = visual->layerItem(frame);
    // changed collects every cell whose picture differs after the edit and is handed to
    // finishCellEdit.
    ChangedCells changed{{frame, layer}};
    // The saved copy keeps the old drawing only when the cell is an original.
    QList<SceneChange> changes{
        SceneChange(LayerChange::ReplaceCell, frame, undoCopyOf(*cell, cell->kind == LayerItem::Original), layer)};

    switch (cell->kind) {
    case LayerItem::DistantClone:
        // A distant clone is taken off its original's clone list before it becomes an original
        // itself.
        detachDistantClone(visual->identifier(), *cell, changed);
        break;
    case LayerItem::Hold:
        if (visual->isHoldFrame(frame - 1))
            changed.append({frame - 1, layer});
        break;
    default:
        // With passClonesOn the clones go to promoteFirstClone. Otherwise they stay listed on this
        // cell and are switched to the new drawing below.
        if (passClonesOn)
            promoteFirstClone(*cell, changed);
        break;
    }

    cell->kind = LayerItem::Original;
    cell->drawing = drawing;
    // Clones that were not passed on follow the cell.
    for (DrawingRef const& ref : std::as_const(cell->clones)) {
        int cloneLayer = -1;
        int cloneFrame = -1;
        // A reference that no longer resolves is skipped.
        if (std::shared_ptr<LayerItem> const clone = lookupLayerItem(ref, &cloneLayer, &cloneFrame)) {
            clone->drawing = drawing;
            changed.append({cloneFrame, cloneLayer});
            // updateHolds runs from each clone just as it does from the edited cell.
            changed += updateHolds(cloneFrame, cloneLayer);
        }
    }
    changed += updateHolds(frame, layer);
    finishCellEdit(changed, quiet);
    return changes;
}

QList<SceneChange> Scene::replaceDrawingWithHold(int layer, int frame, bool quiet)
{
    VisualLayer* const visual = visualLayer(layer);
    // Frame 1 has nothing before it to hold, so only frames from 2 on qualify.
    if (!visual || frame < 2 || frame > visual->length())
        return {};
    std::optional<QSignalBlocker> blocker;
    if (quiet)
        blocker.emplace(this);

    std::shared_ptr<LayerItem> const cell = visual->layerItem(frame);
    std::shared_ptr<Drawing> const before = visual->layerItem(frame - 1)->drawing;
    ChangedCells changed{{frame, layer}};
    QList<SceneChange> changes;
    // Only originals and distant clones change and get a record. A hold yields none, though the
    // refresh below still runs.
    if (cell->kind == LayerItem::Original) {
        changes.append(SceneChange(LayerChange::ReplaceCell, frame, undoCopyOf(*cell, true), layer));
        promoteFirstClone(*cell, changed);
        // The cell now shares the previous frame's drawing instead of holding a copy.
        cell->drawing = before;
        cell->kind = LayerItem::Hold;
        changed.append({frame - 1, layer});
    } else if (cell->kind == LayerItem::DistantClone) {
        changes.append(SceneChange(LayerChange::ReplaceCell, frame, undoCopyOf(*cell, true), layer));
        cell->drawing = before;
        cell->kind = LayerItem::Hold;
        changed.append({frame - 1, layer});
        detachDistantClone(visual->identifier(), *cell, changed);
    }
    changed += updateHolds(frame, layer);
    finishCellEdit(changed, quiet);
    return changes;
}

QList<SceneChange> Scene::replaceDrawingWithOriginal(int layer, int frame, QUuid const& copyId)
{
    VisualLayer* const visual = visualLayer(layer);
    if (!visual || !visual->isFrameValid(frame))
        return {};

    std::shared_ptr<LayerItem> const cell = visual->layerItem(frame);
    ChangedCells changed{{frame, layer}};
    QList<SceneChange> changes;
    // An original is left as it is, with no record.
    if (cell->kind != LayerItem::Original) {
        changes.append(SceneChange(LayerChange::ReplaceCell, frame, undoCopyOf(*cell, false), layer));
        if (cell->kind == LayerItem::Hold && visual->isHoldFrame(frame - 1))
            changed.append({frame - 1, layer});
        if (cell->kind == LayerItem::DistantClone)
            detachDistantClone(visual->identifier(), *cell, changed);
        // The cell gets its own copy, so edits to it leave the drawing it showed untouched. A cell
        // without a drawing starts from the layer's blank item's drawing.
        std::shared_ptr<Drawing> drawing = ownCopyOf(cell->drawing);
        if (!drawing)
            drawing = visual->blankItem()->drawing;
        drawing->setCopyId(copyId);
        cell->drawing = drawing;
        cell->kind = LayerItem::Original;
    }
    changed += updateHolds(frame, layer);
    finishCellEdit(changed, false);
    return changes;
}

QList<SceneChange> Scene::replaceDrawingWithDistantClone(int layer, int frame, DrawingRef target,
                                                         bool quiet)
{
    VisualLayer* const visual = visualLayer(layer);
    if (!visual || !visual->isFrameValid(frame))
        return {};
    int targetLayer = -1;
    int targetFrame = -1;
    std::shared_ptr<LayerItem> const original = lookupLayerItem(target, &targetLayer, &targetFrame);
    std::shared_ptr<LayerItem> const cell = visual->layerItem(frame);
    // Only an original can be shown elsewhere: a clone of a hold or of
    // another clone would have no drawing of its own to follow.
    if (!original || original == cell || original->kind != LayerItem::Original
        || layerType(targetLayer) != visual->type())
        return {};
    std::optional<QSignalBlocker> blocker;
    if (quiet)
        blocker.emplace(this);

    QUuid const layerId = visual->identifier();
    // Both the edited cell and the original it will show are marked changed.
    ChangedCells changed{{frame, layer}, {targetFrame, targetLayer}};
    std::shared_ptr<LayerItem> const saved = undoCopyOf(*cell, true);
    if (cell->kind == LayerItem::Original) {
        // The saved drawing takes the copy id the cell's drawing has now, so undo brings that id
        // back.
        if (saved->drawing && cell->drawing)
            saved->drawing->setCopyId(cell->drawing->currentCopyId());
        promoteFirstClone(*cell, changed);
    } else if (cell->kind == LayerItem::DistantClone) {
        detachDistantClone(layerId, *cell, changed);
    }
    QList<SceneChange> changes{SceneChange(LayerChange::ReplaceCell, frame, saved, layer)};

    // The cell shares the original's drawing and drops its own clone list. It is then listed among
    // the original's clones, so edits of the original reach it.
    cell->drawing = original->drawing;
    cell->kind = LayerItem::DistantClone;
    cell->clones.clear();
    cell->original = target;
    original->clones.append(cell->reference(layerId));

    changed += updateHolds(frame, layer);
    finishCellEdit(changed, quiet);
    return changes;
}

QList<SceneChange> Scene::appendCut(int layer, int frame, QPainterPath const& path)
{
    auto* const strokeLayer = qobject_cast<StrokeLayer*>(layerAt(layer));
    if (path.isEmpty() || !strokeLayer || !strokeLayer->isVisible()
        || !strokeLayer->isFrameValid(frame))
        return {};

    // The owner of the drawing shown: back over holds, over to the original
    // of a distant clone.
    int ownerLayer = layer;
    int ownerFrame = frame;
    std::shared_ptr<LayerItem> owner = strokeLayer->layerItem(frame);
    // The walk stops at frame 1 even when that frame is a hold.
    while (owner->kind == LayerItem::Hold && ownerFrame > 1)
        owner = strokeLayer->layerItem(--ownerFrame);
    if (owner->kind == LayerItem::DistantClone) {
        int originalLayer = -1;
        int originalFrame = -1;
        std::shared_ptr<LayerItem> const original =
            lookupLayerItem(owner->original, &originalLayer, &originalFrame);
        // If the original does not resolve or is no longer an original, the clone itself stays the
        // owner.
        if (original && original->kind == LayerItem::Original) {
            owner = original;
            ownerLayer = originalLayer;
            ownerFrame = originalFrame;
        }
    }
    // The record is taken before the cut, so it holds the drawing as it was.
    SceneChange record(LayerChange::ReplaceCell, ownerFrame, undoCopyOf(*owner, true), ownerLayer);

    // A cut of a drawing without strokes takes nothing and tells nothing.
    if (StrokeDrawing const* drawing = strokeLayer->strokeDrawing(frame - 1); drawing && drawing->hasStrokes())
        emit drawingToChange(layer, frame, path.boundingRect().toAlignedRect());
    // A cut that takes nothing away leaves nothing to undo.
    if (!strokeLayer->appendCut(frame, path))
        return {};
    // Its undo puts back the drawing as it was over the cut's extent alone.
    auto* const cut = dynamic_cast<StrokeDrawing*>(owner->drawing.get());
    // dynamic_cast yields null for drawings that are not stroke drawings, and then no pre-cut
    // content is stored.
    auto const* const before = dynamic_cast<StrokeDrawing const*>(record.cell->drawing.get());
    if (cut && before)
        cut->setCutFrom(*before, path.boundingRect().toAlignedRect());

    updateCachedFramePixmap(true);
    emit rectChanged(path.boundingRect().toAlignedRect());
    ChangedCells changed = updateHolds(ownerFrame, ownerLayer);
    // Every clone of the owner shares the cut drawing, so each clone and the holds after it are
    // marked.
    for (DrawingRef const& ref : std::as_const(owner->clones)) {
        int cloneLayer = -1;
        int cloneFrame = -1;
        if (lookupLayerItem(ref, &cloneLayer, &cloneFrame)) {
            changed.append({cloneFrame, cloneLayer});
            changed += updateHolds(cloneFrame, cloneLayer);
        }
    }
    internalDrawingsChanged(changed);
    // A single record restores the owner cell, whose drawing the clones share.
    return {record};
}

void Scene::copyLayerOnto(int sourceLayer, int destinationLayer)
{
    auto* const source = qobject_cast<DrawLayer*>(layer(sourceLayer).get());
    auto* const destination = qobject_cast<DrawLayer*>(layer(destinationLayer).get());
    // Only two different DrawLayers of the same type are merged.
    if (!source || !destination || source == destination || source->type() != destination->type())
        return;

    // A shorter destination is padded with one blank frame and then holds of it. For example, a
    // 3-frame destination under a 6-frame source gets a blank at 4 and holds at 5–6.
    if (destination->length() < source->length()) {
        destination->insertBlankFrameAfter(destination->length());
        while (destination->length() < source->length())
            destination->insertHoldFrameAfter(destination->length());
    }

    QUuid const destinationId = destination->identifier();
    ChangedCells promoted;
    ChangedCells unlisted;
    // Each destination cell up to the source's length ends with a drawing of its own, or a hold of
    // the merged drawing before it, and the source drawing is added to it.
    for (int f = 1; f <= source->length(); ++f) {
        std::shared_ptr<LayerItem> const s = source->layerItem(f);
        std::shared_ptr<LayerItem> const c = destination->layerItem(f);
        switch (c->kind) {
        case LayerItem::Original:
            // The distant clones keep showing the drawing as it was.
            c->drawing = ownCopyOf(c->drawing);
            promoteFirstClone(*c, promoted);
            break;
        case LayerItem::Hold:
            // The drawing before is merged already; a hold of the source
            // keeps repeating it, anything else needs a drawing of its own.
            if (s->kind == LayerItem::Hold && f >= 2) {
                c->drawing = destination->layerItem(f - 1)->drawing;
            } else {
                c->drawing = ownCopyOf(c->drawing);
                c->kind = LayerItem::Original;
            }
            break;
        default:
            c->drawing = ownCopyOf(c->drawing);
            c->kind = LayerItem::Original;
            detachDistantClone(destinationId, *c, unlisted);
            break;
        }
        // Key marks and transforms only pass from source to destination. An unmarked source cell
        // or an identity transform leaves the destination's as they were.
        if (s->keyDrawing)
            c->keyDrawing = true;
        if (!s->offPegsTransform().isIdentity())
            c->setOffPegsTransform(s->offPegsTransform());
        // Skipping holds keeps the source drawing from being added twice to a drawing that a hold
        // shares with the frame before.
        if (c->kind != LayerItem::Hold && c->drawing && s->drawing)
            c->drawing->add(s->drawing.get());
    }
    internalDrawingsChanged(promoted);
}

} // namespace Model
