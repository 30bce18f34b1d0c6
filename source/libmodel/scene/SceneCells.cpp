/*
 * Answers questions about single cells and layers of a scene and applies small per-cell and
 * per-layer edits. Most queries resolve the layer index to a visual layer and delegate to it,
 * giving a neutral answer (no drawing, false, null or empty) when the index names no visual layer.
 * Drawings are found through DrawingRef values built from a layer identifier and a cell; distant
 * clones point at their original through such a ref, and originals list their clones the same way.
 * Edits change the layer first and then report the touched cells as (frame, layer) pairs through
 * internalDrawingsChanged, refreshing the cached picture where the frame's pixels may differ.
 * Frames are numbered from 1.
 */
#include "scene/Scene.h"
#include "scene/SceneData.h"

#include "audio/AudioLayer.h"
#include "drawings/Drawing.h"
#include "scene/AnnotationLayer.h"
#include "scene/Layer.h"
#include "scene/LayerItem.h"
#include "scene/StrokeLayer.h"
#include "scene/VisualLayer.h"
#include "settings/Settings.h"

namespace Model {

using namespace SceneDetail;

// --- cell queries ----------------------------------------------------------------

int Scene::drawingType(int layer, int frame) const
{
    VisualLayer const* visual = visualLayer(layer);
    // When the index names no visual layer, the cell reports NoDrawing rather than failing.
    return visual ? visual->drawingType(frame) : int(LayerItem::NoDrawing);
}

int Scene::drawingTypeBeyond(int layer, int frame) const
{
    VisualLayer const* visual = visualLayer(layer);
    return visual ? visual->drawingTypeBeyond(frame) : int(LayerItem::NoDrawing);
}

bool Scene::isOriginalFrame(int layer, int frame) const
{
    VisualLayer const* visual = visualLayer(layer);
    return visual && visual->isOriginalFrame(frame);
}

bool Scene::isDistantCloneFrame(int layer, int frame) const
{
    VisualLayer const* visual = visualLayer(layer);
    return visual && visual->isDistantCloneFrame(frame);
}

bool Scene::isHoldFrame(int layer, int frame) const
{
    VisualLayer const* visual = visualLayer(layer);
    return visual && visual->isHoldFrame(frame);
}

bool Scene::isLastHoldFrame(int layer, int frame) const
{
    VisualLayer const* visual = visualLayer(layer);
    return visual && visual->isLastHoldFrame(frame);
}

bool Scene::isKeyDrawing(int layer, int frame) const
{
    VisualLayer const* visual = visualLayer(layer);
    return visual && visual->isKeyDrawing(frame);
}

bool Scene::isVirtualLastFrame(int layer, int frame) const
{
    VisualLayer const* visual = visualLayer(layer);
    return visual && visual->isVirtualLastFrame(frame);
}

bool Scene::isVirtualLastFrame() const
{
    // This form asks about the active layer and frame, and is false whenever a scrub frame is
    // shown, whatever the active cell holds.
    return !isScrubFrameShown() && isVirtualLastFrame(d->activeLayerIdx, d->activeFrame);
}

std::shared_ptr<LayerItem> Scene::lookupLayerItem(int layer, int frame) const
{
    VisualLayer const* visual = visualLayer(layer);
    return visual ? visual->layerItem(frame) : nullptr;
}

void Scene::setCellIdentifier(int layer, int frame, QUuid const& identifier)
{
    // `this->` is needed because the parameter named layer hides the member function; a layer that
    // is not visual is left untouched without notice.
    if (VisualLayer* const visual = qobject_cast<VisualLayer*>(this->layer(layer).get()))
        visual->setCellIdentifier(frame, identifier);
}

QImage Scene::thumbnail(int layer, int frame, QSize const& size) const
{
    // Layer kinds are tried in turn, visual first; a layer of any other kind gives a null image.
    Layer const* l = layerAt(layer);
    if (auto const* visual = qobject_cast<VisualLayer const*>(l))
        return visual->thumbnail(frame, size);
    if (auto const* audio = qobject_cast<AudioLayer const*>(l))
        return audio->thumbnail(frame, size);
    if (auto const* annotation = qobject_cast<AnnotationLayer const*>(l))
        return annotation->thumbnail(frame, size);
    return QImage();
}

QString Scene::toolTip(int layer, int frame) const
{
    VisualLayer const* visual = visualLayer(layer);
    return visual ? visual->toolTip(frame) : QString();
}

QList<std::pair<int, int>> Scene::cloneIndices(int layer, int frame) const
{
    VisualLayer const* visual = visualLayer(layer);
    // Gives (frame, layer) pairs for a whole family of shared drawings: the original first, then
    // each clone that still resolves. Starting from a distant clone reaches the same family
    // through its original. For example, an original at layer 0 frame 3 with one clone at layer 2
    // frame 5 gives {(3, 0), (5, 2)} from either cell. Holds, and any other kind, give an empty
    // list.
    if (!visual || !visual->isFrameValid(frame))
        return {};
    std::shared_ptr<LayerItem> cell = visual->layerItem(frame);
    int originalLayer = layer;
    int originalFrame = frame;
    if (cell->kind == LayerItem::DistantClone) {
        // This lookup overwrites originalLayer and originalFrame with where the original lives, so
        // the first pair names the original and not the clone asked about.
        cell = lookupLayerItem(cell->original, &originalLayer, &originalFrame);
        if (!cell)
            return {};
    }
    if (cell->kind != LayerItem::Original)
        return {};
    // Frame comes first in each pair, the same order that ChangedCells uses elsewhere.
    QList<std::pair<int, int>> cells{{originalFrame, originalLayer}};
    for (DrawingRef const& ref : std::as_const(cell->clones)) {
        int cloneLayer = -1;
        int cloneFrame = -1;
        // Clones whose refs no longer resolve are skipped, so the list can be shorter than the
        // clone list.
        if (lookupLayerItem(ref, &cloneLayer, &cloneFrame))
            cells.append({cloneFrame, cloneLayer});
    }
    return cells;
}

QColor Scene::layerColor(int layer) const
{
    VisualLayer const* visual = visualLayer(layer);
    if (!visual)
        return QColor();
    // Only stroke layers carry their own colour; other visual layers report black and a non-visual
    // index reports an invalid colour.
    if (auto const* strokes = qobject_cast<StrokeLayer const*>(visual))
        return strokes->color();
    return QColor(Qt::black);
}

double Scene::layerOpacity(int layer) const
{
    VisualLayer const* visual = visualLayer(layer);
    // A non-visual index reports full transparency.
    return visual ? visual->opacity() : 0.0;
}

bool Scene::hasDrawing(QUuid layerId, QUuid cellId, int* layer, int* frame) const
{
    // The layer and frame out-parameters are filled only when the lookup finds the cell.
    return lookupLayerItem(DrawingRef{layerId, cellId}, layer, frame) != nullptr;
}

std::shared_ptr<LayerItem> Scene::lookupCopyId(QUuid const& copyId, DrawingRef* ref, int* layer,
                                               int* frame) const
{
    // Drawings never copied have no identifier: a null one names none of them.
    if (copyId.isNull())
        return nullptr;
    // Scans layers in storage order and each layer's frames from the first, returning the first
    // match. Only originals with a drawing can match, so a clone sharing the copied drawing is
    // never the answer; its original is. Every out-parameter is optional.
    for (qsizetype l = 0; l < d->layers.size(); ++l) {
        auto const* visual = qobject_cast<VisualLayer const*>(d->layers.at(l).get());
        if (!visual)
            continue;
        QList<std::shared_ptr<LayerItem>> const& cells = visual->frames();
        for (qsizetype i = 0; i < cells.size(); ++i) {
            std::shared_ptr<LayerItem> const& cell = cells.at(i);
            if (cell->kind != LayerItem::Original || !cell->drawing
                || cell->drawing->currentCopyId() != copyId)
                continue;
            if (ref)
                *ref = cell->reference(visual->identifier());
            if (layer)
                *layer = int(l);
            // Cells are stored from index 0 but frames count from 1: the cell at index 4 is frame
            // 5.
            if (frame)
                *frame = int(i) + 1;
            return cell;
        }
    }
    return nullptr;
}

DrawingRef Scene::lookupOriginalRef(int layer, int frame) const
{
    VisualLayer const* visual = visualLayer(layer);
    if (!visual || !visual->isFrameValid(frame))
        return DrawingRef();
    // Walks back from the frame until a cell that owns or names a drawing is found. An original
    // gives its own ref; a distant clone gives the ref of its original, not its own. For example,
    // with an original at frame 1 and holds at frames 2 and 3, asking about frame 3 gives frame
    // 1's ref. Reaching frame 1 with neither gives an empty ref.
    for (int f = frame; f >= 1; --f) {
        std::shared_ptr<LayerItem> const cell = visual->layerItem(f);
        if (cell->kind == LayerItem::Original)
            return cell->reference(visual->identifier());
        if (cell->kind == LayerItem::DistantClone)
            return cell->original;
    }
    return DrawingRef();
}

DrawingRef Scene::lookupOriginalRef(QUuid layerId, int frame) const
{
    // An identifier that names no layer turns into index -1 and is passed on as is.
    return lookupOriginalRef(lookupLayerIdx(layerId), frame);
}

DrawingRef Scene::lookupOriginalRefBeyond(int layer, int frame) const
{
    VisualLayer const* visual = visualLayer(layer);
    if (!visual)
        return DrawingRef();
    int const length = visual->length();
    // Frames inside the layer need no rule for what lies past its end.
    if (frame <= length)
        return lookupOriginalRef(layer, frame);
    // An empty layer has nothing to repeat.
    if (length == 0)
        return DrawingRef();
    switch (visual->layerBeyondLast()) {
    case Layer::cycleDrawings:
        // Cycling maps frames past the end back into 1..length: with length 4, frame 6 gives (5 %
        // 4) + 1 = 2 and frame 8 gives 4.
        return lookupOriginalRef(layer, (frame - 1) % length + 1);
    case Layer::freezeLast:
        // Freezing repeats whatever drawing the last frame shows.
        return lookupOriginalRef(layer, length);
    case Layer::showNothing:
        break;
    }
    return DrawingRef();
}

DrawingRef Scene::lookupOriginalRefBeyond(QUuid layerId, int frame) const
{
    return lookupOriginalRefBeyond(lookupLayerIdx(layerId), frame);
}

int Scene::lookupLayerIdx(QUuid layerId) const
{
    // Several layers can share an identifier; the first index listed wins, and none gives -1.
    QList<int> const& layers = d->layersOfIdentifier(layerId);
    return layers.isEmpty() ? -1 : layers.first();
}

bool Scene::isOffPegs(int frame, int* layer) const
{
    // A drawing counts as off the pegs when the transform at the frame is anything but the
    // identity.
    return !offPegsTransform(frame, layer).isIdentity();
}

QTransform Scene::offPegsTransform(int frame, int layer) const
{
    VisualLayer const* visual = visualLayer(layer);
    // A layer that is not visual is always on the pegs.
    return visual ? visual->offPegsTransform(frame) : QTransform();
}

QImage Scene::annotationImage(int frame) const
{
    // With no annotation layer at that index the result is a null image.
    auto const* annotation =
        qobject_cast<AnnotationLayer const*>(layer(annotationLayerIdx()).get());
    return annotation ? annotation->annotationImage(frame) : QImage();
}

// --- per-cell and per-layer edits ------------------------------------------------

bool Scene::setAnnotationImage(int frame, QImage const& image)
{
    int const index = annotationLayerIdx();
    auto* const annotation = qobject_cast<AnnotationLayer*>(layer(index).get());
    if (!annotation)
        return false;
    // This path keeps no undo records.
    annotation->replaceFrame(frame, image);
    // Only the annotation layer is reported changed; no cached picture is refreshed here.
    emit layersChanged(index, index);
    return true;
}

void Scene::setKeyDrawing(int layerIdx, int frameId, bool keyDrawing)
{
    VisualLayer* const visual = visualLayer(layerIdx);
    if (!visual || !visual->isFrameValid(frameId))
        return;
    // Set before it is reported, so that whoever hears of it reads the new flag.
    visual->setKeyDrawing(frameId, keyDrawing);
    // The flag changes what the cell shows, so the cell is reported even when the value did not
    // change.
    ChangedCells changed{{frameId, layerIdx}};
    internalDrawingsChanged(changed);
    // Key drawings are the light table's stops in that mode.
    if (d->backlightSettings.enabled && d->backlightSettings.onlyKeyFrames) {
        // Passing true also rebuilds the list of light-table frames, which depends on which frames
        // are key drawings.
        updateCachedFramePixmap(true);
        emit rectChanged(frameRect());
    }
}

bool Scene::setLayerColor(int layerIdx, QColor color)
{
    // Any index that is not a stroke layer, visual or not, makes this fail with false and emit
    // nothing.
    auto* const strokes = qobject_cast<StrokeLayer*>(visualLayer(layerIdx));
    if (!strokes)
        return false;
    strokes->setColor(color);
    // The picture is refreshed before the signals, so listeners that repaint see the new colour.
    updateCachedFramePixmap(true);
    emit rectChanged(frameRect());
    emit layerColorChanged(layerIdx, color);
    emit layersChanged(layerIdx, layerIdx);
    return true;
}

bool Scene::setLayerOpacity(int layerIdx, double opacity)
{
    VisualLayer* const visual = visualLayer(layerIdx);
    if (!visual)
        return false;
    visual->setOpacity(opacity);
    updateCachedFramePixmap(true);
    emit rectChanged(frameRect());
    // Reports the opacity the layer holds after setting, not the argument as passed, so listeners
    // see the stored value.
    emit layerOpacityChanged(layerIdx, visual->opacity());
    emit layersChanged(layerIdx, layerIdx);
    return true;
}

void Scene::setOffPegsTransform(int frame, int layer, QTransform const& transform)
{
    VisualLayer* const visual = visualLayer(layer);
    if (!visual || !visual->isFrameValid(frame))
        return;
    visual->setOffPegsTransform(frame, transform);
    // The scene's transform at the frame may have changed for every layer.
    ChangedCells changed;
    // Every visual layer in logical order is reported at that frame, not only the one edited.
    for (int const index : std::as_const(d->logicalLayerIndices)) {
        if (visualLayer(index))
            changed.append({frame, index});
    }
    // Only an edit at the active frame refreshes the picture and announces a new scene transform;
    // edits elsewhere just report their cells.
    if (frame == d->activeFrame) {
        updateCachedFramePixmap(true);
        // The scene-wide form of the lookup, with no layer asked for, gives the transform the
        // canvas uses.
        emit offPegsTransformChanged(offPegsTransform(frame, nullptr));
    }
    internalDrawingsChanged(changed);
}

void Scene::setOffPegsTransform(int frame, QTransform const& transform)
{
    // A drawing already off the pegs at the active frame keeps being the one
    // that moves.
    int offPegsLayer = -1;
    // The out-parameter stays -1 when no layer is off the pegs at the active frame, and the active
    // layer is then moved instead.
    offPegsTransform(d->activeFrame, &offPegsLayer);
    setOffPegsTransform(frame, offPegsLayer >= 0 ? offPegsLayer : d->activeLayerIdx, transform);
}

void Scene::setCurrentDrawingOffPegsTransform(QTransform transform)
{
    // The edit always lands on the active frame.
    setOffPegsTransform(d->activeFrame, transform);
}

void Scene::internalRectChanged(QRect const& rect)
{
    // Passes on an area reported from elsewhere without touching the cached pictures.
    emit rectChanged(rect);
}

} // namespace Model
