/*
 * Keeps the scene's layers in two orders at once: d->layers by logical index, and a display order
 * where position 0 is the top and the last position the bottom. logicalLayerIndices gives the
 * layer at each display position and visualLayerIndices the position of each layer, and every edit
 * here keeps the two lists inverse permutations of 0..n-1. Adding or removing a visual layer also
 * rewires clone links between cells of different layers, and removal and re-adding undo each
 * other. Edits also keep the audio layer index, the identifier lookup, the last frame, the frame
 * range and the active layer current. The navigation helpers walk display order, skipping layers
 * visualLayer does not give and layers that end before the frame range starts.
 */
#include "scene/Scene.h"
#include "scene/SceneData.h"

#include "audio/AudioLayer.h"
#include "drawings/Drawing.h"
#include "scene/Layer.h"
#include "scene/LayerItem.h"
#include "scene/VisualLayer.h"

#include <algorithm>
#include <limits>

namespace Model {

using namespace SceneDetail;

// --- layer list --------------------------------------------------------------

int Scene::insertIntoLists(std::shared_ptr<Layer> const& layer, int index)
{
    int const n = numLayers();
    index = std::clamp(index, 0, n);
    d->layers.insert(index, layer);
    // The identifier lookup can only be extended in place when nothing after the new index moves;
    // any other insert shifts stored indices, so the lookup is marked for rebuilding.
    if (index == n && d->layersByIdentifierValid)
        d->layersByIdentifier[layer->identifier()].append(index);
    else
        d->layersByIdentifierValid = false;
    // Set before the new layer's own type is checked, so an audio layer already past the insertion
    // point keeps pointing at the same layer.
    if (index <= d->audioLayerIdx)
        ++d->audioLayerIdx;
    // The new layer goes to the bottom of the stack.
    d->visualLayerIndices.insert(index, n);
    // Appending (as a file is read) shifts no index.
    if (index < n) {
        // Example: logical [2,0,1] with an insert at index 1 becomes [3,0,2], and after the append
        // below it is [3,0,2,1]. visual is then [1,3,2,0], still its inverse.
        for (int& logical : d->logicalLayerIndices) {
            if (logical >= index)
                ++logical;
        }
    }
    d->logicalLayerIndices.append(index);
    if (layer->type() == Layer::AudioLayerType)
        d->audioLayerIdx = index;
    return index;
}

// Moves the layer at display position from to position to, and requires logical[from] == layer.
// Example: logical [A,B,C,D] with from 3 and to 1 becomes [A,D,B,C], and each shifted layer's
// visual entry follows it.
void Scene::shiftDisplayOrder(int layer, int from, int to)
{
    QList<int>& logical = d->logicalLayerIndices;
    QList<int>& visual = d->visualLayerIndices;
    if (to < from) {
        for (int p = from; p > to; --p) {
            logical[p] = logical.at(p - 1);
            visual[logical.at(p)] = p;
        }
    } else {
        for (int p = from; p < to; ++p) {
            logical[p] = logical.at(p + 1);
            visual[logical.at(p)] = p;
        }
    }
    logical[to] = layer;
    visual[layer] = to;
}

void Scene::relinkAddedLayer(VisualLayer& layer)
{
    QUuid const layerId = layer.identifier();
    for (std::shared_ptr<LayerItem> const& cell : std::as_const(layer.frames())) {
        DrawingRef const self = cell->reference(layerId);
        // Walks clones in list order. Clones seen before the first demotable one, such as those
        // missing or of another layer type, are left untouched.
        if (cell->kind == LayerItem::Original) {
            // Undoes the promotion of removeLayer: the first clone that was
            // made an original becomes a clone again, the others follow.
            bool demoted = false;
            for (DrawingRef const& ref : std::as_const(cell->clones)) {
                if (ref.layer == layerId)
                    continue;
                if (demoted) {
                    connectCloneToNewOriginal(ref, self, cell);
                    continue;
                }
                // Only a cell of the layer's own kind can show its drawing.
                int cloneLayer = -1;
                std::shared_ptr<LayerItem> const clone = lookupLayerItem(ref, &cloneLayer);
                if (clone && layerType(cloneLayer) == layer.type()) {
                    clone->kind = LayerItem::DistantClone;
                    clone->original = self;
                    clone->clones.clear();
                    demoted = true;
                }
            }
        } else if (cell->kind == LayerItem::DistantClone) {
            int originalLayer = -1;
            std::shared_ptr<LayerItem> const original =
                lookupLayerItem(cell->original, &originalLayer);
            if (original && original->kind == LayerItem::Original
                && layerType(originalLayer) == layer.type()) {
                cell->drawing = original->drawing;
                if (!original->clones.contains(self))
                    original->clones.append(self);
            }
        }
    }
}

int Scene::addLayer(std::shared_ptr<Layer> const& layer, int index)
{
    // A null layer changes nothing and announces nothing.
    if (!layer)
        return -1;
    // Announced with the index actually used: views insert their column there.
    emit beginInsertLayer(std::clamp(index, 0, numLayers()));
    layer->setParent(this);
    int const i = insertIntoLists(layer, index);
    // Relinking runs after the layer is in the lists, because lookupLayerItem has to find cells in
    // the new layer too.
    if (auto* const visual = qobject_cast<VisualLayer*>(layer.get()))
        relinkAddedLayer(*visual);
    emit layerInserted(i);
    emit endInsertLayer();
    // Only the new layer can move the last frame further; checking every
    // layer on each addition would make reading a file quadratic.
    if (layer->length() > d->maximumFrameNumber) {
        d->maximumFrameNumber = layer->length();
        emit maximumFrameNumberChanged(d->maximumFrameNumber);
    }
    if (layer->type() == Layer::AudioLayerType)
        updateAudioLayerFrameRate();
    // The active frame and layer are reset only when the scene holds a single visual layer and the
    // reset changes something.
    if (hasOneVisualLayer()
        && setActiveFrameAndLayerInternal(1, layerIndexTop(), KeepWithinDrawnFrames)) {
        emit activeFrameAndLayerChanged(d->activeFrame, d->activeLayerIdx);
        updateCachedFramePixmap(true);
    }
    return i;
}

bool Scene::setLayerOrder(QList<int> const& order)
{
    int const n = numLayers();
    if (order.size() != n)
        return false;
    // Builds the inverse of order, so an index out of range or given twice is rejected before any
    // state changes. Example: [2,0,1] gives visual [1,2,0].
    QList<int> visual(n, -1);
    for (int position = 0; position < n; ++position) {
        int const layer = order.at(position);
        if (layer < 0 || layer >= n || visual.at(layer) != -1)
            return false;
        visual[layer] = position;
    }
    // An identical order succeeds without redrawing or signals.
    if (order == d->logicalLayerIndices)
        return true;
    d->logicalLayerIndices = order;
    d->visualLayerIndices = visual;
    updateCachedFramePixmap(true);
    emit rectChanged(frameRect());
    if (n > 0)
        emit layersChanged(0, n - 1);
    return true;
}

bool Scene::moveLayer(int layer, int from, int to)
{
    int const n = numLayers();
    if (from < 0 || to < 0 || from >= n || to >= n || d->logicalLayerIndices.at(from) != layer)
        return false;
    // from == to is still a valid move; it redraws and emits layerMoved anyway.
    if (from != to)
        shiftDisplayOrder(layer, from, to);
    updateCachedFramePixmap(true);
    emit rectChanged(frameRect());
    emit layerMoved(layer, from, to);
    return true;
}

void Scene::detachRemovedLayer(VisualLayer& layer)
{
    QUuid const layerId = layer.identifier();
    for (std::shared_ptr<LayerItem> const& cell : std::as_const(layer.frames())) {
        DrawingRef const self = cell->reference(layerId);
        if (cell->kind == LayerItem::DistantClone) {
            // A clone whose original is in the same removed layer keeps that link; only links that
            // cross to other layers are cut.
            if (cell->original.layer != layerId)
                disconnectFromOriginal(self, cell);
        } else if (cell->kind == LayerItem::Original) {
            // The first clone that stays becomes the original of the others.
            // The removed cell keeps its own list, so that adding the layer
            // back can reverse this.
            std::shared_ptr<LayerItem> promoted;
            DrawingRef promotedRef;
            for (DrawingRef const& ref : std::as_const(cell->clones)) {
                if (ref.layer == layerId)
                    continue;
                if (promoted) {
                    connectCloneToNewOriginal(ref, promotedRef, promoted);
                    continue;
                }
                // Unlike relinkAddedLayer, the first clone that can be found is promoted whatever
                // its layer type.
                if (std::shared_ptr<LayerItem> const clone = lookupLayerItem(ref)) {
                    clone->kind = LayerItem::Original;
                    clone->original = DrawingRef();
                    clone->clones.clear();
                    promoted = clone;
                    promotedRef = ref;
                }
            }
        }
    }
}

std::shared_ptr<Layer> Scene::removeLayer(int index)
{
    int const n = numLayers();
    if (index < 0 || index >= n)
        return nullptr;

    // Where the active layer stands, so that the layer taking its place can
    // be found afterwards. Without an active layer there is no place to keep.
    int const active = validActiveLayer();
    int const activePosition = active >= 0 ? d->visualLayerIndices.at(active) : -1;
    // True when the removed layer is shown above the active one. The active layer's display
    // position then drops by one.
    bool const removedAbove =
        active >= 0 && d->visualLayerIndices.at(index) < activePosition;

    emit beginRemoveLayer(index);

    // Moving the removed layer to the last display position first means dropping the last logical
    // entry later leaves every other layer at its display position.
    shiftDisplayOrder(index, d->visualLayerIndices.at(index), n - 1);
    std::shared_ptr<Layer> const removed = d->layers.takeAt(index);
    d->layersByIdentifierValid = false;
    if (d->audioLayerIdx > index)
        --d->audioLayerIdx;
    d->visualLayerIndices.removeAt(index);
    // The removed layer's own entry equals index and is not decremented; it is the last entry,
    // which removeLast drops.
    for (int& logical : d->logicalLayerIndices) {
        if (logical > index)
            --logical;
    }
    d->logicalLayerIndices.removeLast();
    if (removed->type() == Layer::AudioLayerType)
        d->audioLayerIdx = -1;

    if (auto* const visual = qobject_cast<VisualLayer*>(removed.get()))
        detachRemovedLayer(*visual);

    emit layerRemoved(index);
    emit endRemoveLayer();
    updateMaxFrameNumber();

    int newActive = -1; // lets the frame range choose the top layer
    if (activePosition >= 0) {
        // Example: active at position 2 and a layer removed at position 0 gives position 1, the
        // same layer. If the active layer itself was removed, the layer below takes its place, and
        // if it was at the bottom, logical index 0 does.
        int const position = activePosition - (removedAbove ? 1 : 0);
        newActive = position < numLayers() ? d->logicalLayerIndices.at(position) : 0;
    }

    int const first = d->frameRangeFirst;
    int const last = d->frameRangeLast;
    int const maximum = d->maximumFrameNumber;
    // When the last frame has shrunk below the range's end, the range slides down by the
    // difference and keeps its length. Example: range 5..20 with a maximum of 12 becomes -3..12.
    if (maximum >= last)
        setFrameRange(first, last, d->activeFrame, newActive);
    else
        setFrameRange(first + maximum - last, maximum, d->activeFrame, newActive);

    updateCachedFramePixmap(true);
    return removed;
}

std::shared_ptr<Layer> Scene::removeLayer(std::shared_ptr<Layer> const& layer)
{
    // An index from getLayerIndex outside the list gives null through the check above.
    return removeLayer(getLayerIndex(layer));
}

std::shared_ptr<Layer> Scene::swapLayer(int index, std::shared_ptr<Layer> newLayer)
{
    // Nothing to put in place: like every other edit of a layer that does not
    // exist, this changes and announces nothing.
    if (index < 0 || index >= numLayers() || !newLayer)
        return nullptr;

    std::shared_ptr<Layer> const old = d->layers.at(index);
    newLayer->setParent(this);
    // The layer keeps its index and display position, so neither display list changes.
    d->layers[index] = newLayer;
    d->layersByIdentifierValid = false;
    if (newLayer->type() == Layer::AudioLayerType)
        d->audioLayerIdx = index;
    else if (old->type() == Layer::AudioLayerType)
        d->audioLayerIdx = -1;

    if (index == d->activeLayerIdx) {
        updateCachedFramePixmap(true);
        emit offPegsTransformChanged(offPegsTransform(d->activeFrame));
        emit rectChanged(frameRect());
    }

    // Unlike addLayer, the last frame is found again from all layers, because the replaced layer
    // may have been the longest.
    updateMaxFrameNumber();
    if (newLayer->type() == Layer::AudioLayerType)
        updateAudioLayerFrameRate();

    int const maximum = d->maximumFrameNumber;
    if (maximum < d->frameRangeLast)
        setFrameRange(d->frameRangeFirst + maximum - d->frameRangeLast, maximum, d->activeFrame,
                      d->activeLayerIdx);
    else
        setFrameRange(d->frameRangeFirst, d->frameRangeLast, d->activeFrame, d->activeLayerIdx);

    emit layersChanged(index, index);
    updateCachedFramePixmap(true);
    return old;
}

// --- layer properties and navigation -----------------------------------------

bool Scene::isLayerLinked(int layer) const
{
    Layer const* l = layerAt(layer);
    return l && l->isLinked();
}

bool Scene::setLayerLinked(int layer, bool linked)
{
    std::shared_ptr<Layer> const l = this->layer(layer);
    if (!l)
        return false;
    // Reports success even when the state already matched; signals fire only on a real change.
    if (l->isLinked() != linked) {
        l->setLinked(linked);
        emit layersChanged(layer, layer);
    }
    return true;
}

bool Scene::setLayerVisible(int layer, bool visible)
{
    VisualLayer* const visual = visualLayer(layer);
    if (!visual)
        return false;
    // Only visual layers can be shown or hidden; for any other index this returns false.
    if (visual->isVisible() != visible) {
        visual->setVisible(visible);
        updateCachedFramePixmap(true);
        emit rectChanged(frameRect());
        emit layersChanged(layer, layer);
    }
    return true;
}

QString Scene::getNextLayerName()
{
    // A file may give the largest int: names stop there rather than wrap to
    // negative numbers.
    if (d->highestUsedLayerNumber < std::numeric_limits<int>::max())
        ++d->highestUsedLayerNumber;
    // Example: with 7 already used, this gives "8".
    return QString::number(d->highestUsedLayerNumber);
}

int Scene::layerIndexBottom() const
{
    // Scans from the bottom display position upward. A layer counts only if it reaches the first
    // frame of the range.
    for (auto it = d->logicalLayerIndices.crbegin(); it != d->logicalLayerIndices.crend(); ++it) {
        if (VisualLayer const* visual = visualLayer(*it);
            visual && visual->length() >= d->frameRangeFirst)
            return *it;
    }
    return -1;
}

int Scene::layerIndexBelow(int layer) const
{
    if (layer < 0 || layer >= numLayers())
        return -1;
    for (qsizetype pos = d->visualLayerIndices.at(layer) + 1; pos < d->logicalLayerIndices.size();
         ++pos) {
        int const index = d->logicalLayerIndices.at(pos);
        if (VisualLayer const* visual = visualLayer(index);
            visual && visual->length() >= d->frameRangeFirst)
            return index;
    }
    return -1;
}

int Scene::layerIndexBelow() const
{
    int const active = validActiveLayer();
    int const below = active >= 0 ? layerIndexBelow(active) : -1;
    // With nothing below the active layer, this falls back to the lowest qualifying layer, which
    // can be the active layer itself.
    return below >= 0 ? below : layerIndexBottom();
}

int Scene::layerIndexAbove() const
{
    int const active = validActiveLayer();
    if (active < 0)
        return layerIndexTop();
    // Mirrors layerIndexBelow upward. With no qualifying layer above, it falls back to
    // layerIndexTop's result.
    for (int pos = d->visualLayerIndices.at(active) - 1; pos >= 0; --pos) {
        int const index = d->logicalLayerIndices.at(pos);
        if (VisualLayer const* visual = visualLayer(index);
            visual && visual->length() >= d->frameRangeFirst)
            return index;
    }
    return layerIndexTop();
}

bool Scene::canMergeLayerDown(int layer) const
{
    int const type = layerType(layer);
    if (!isDrawType(type))
        return false;
    // The merge target is the next qualifying layer in display order, which can skip
    // hidden-from-navigation layers in between, and it must have the same type: stroke onto
    // stroke, or paint onto paint.
    int const below = layerIndexBelow(layer);
    return below >= 0 && layerType(below) == type;
}

} // namespace Model
