/*
 * Presents a Scene as a flat Qt table: each column is a layer and each row a frame, with row r
 * standing for the scene's frame r + 1. Cells, headers and their custom roles read from and write
 * to the scene. The scene's signals come out as the matching model signals, with layer inserts and
 * removals as column inserts and removals. Edits forward to the scene and return its list of
 * changes reversed, and reverseChanges reverses such a list again before handing it to the scene.
 * With no scene set, or after the scene is deleted, methods give an empty, zero or false result.
 */
#include "models/SceneModel.h"

#include "drawings/Drawing.h"
#include "scene/Layer.h"
#include "scene/LayerItem.h"
#include "scene/Scene.h"
#include "settings/Settings.h"
#include "strokes/Stroke.h"

#include <QColor>
#include <QMimeData>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace Model {

namespace {

// Thumbnail heights of wide frames and widths of all others, by thumbnail
// size from tiny to large.
constexpr int wideHeights[] = {14, 21, 28, 42};
// Both tables are indexed by the thumbnail size after updateSizeHints clamps it to 0..3.
constexpr int cellWidths[] = {36, 46, 56, 76};

} // namespace

// Besides the guarded scene, the model keeps the size hints that updateSizeHints computes and the
// frame being played.
struct SceneModel::Data
{
    // Guarded: the bundle deletes the scene before its models.
    QPointer<Scene> scene;
    // Stays -1 by -1 until updateSizeHints runs for a scene.
    QSize cellSizeHint{-1, -1};
    QSize annotationSizeHint{-1, -1};
    // A value of 0 or less means no play, and the scene's scrub frame is shown instead; above 0 it
    // takes the scrub frame's place in ScrubFrameRole.
    int playedFrame = -1;
};

SceneModel::SceneModel(QObject* parent)
    : QAbstractTableModel(parent)
    , d(std::make_unique<Data>())
{
}

SceneModel::~SceneModel() = default;

// --- table shape -------------------------------------------------------------

QModelIndex SceneModel::index(int row, int column, QModelIndex const& parent) const
{
    Scene const* scene = d->scene;
    // Row bounds depend on the layer kind: annotation layers accept any row of 0 or more, audio
    // layers only rows whose frame the scene calls valid, visual layers rows up to and including
    // their length, and all others rows below rowCount().
    if (parent.isValid() || !scene || row < 0 || column < 0 || column >= scene->numLayers())
        return QModelIndex();
    switch (scene->layerType(column)) {
    case Layer::AnnotationLayerType:
        return createIndex(row, column);
    case Layer::AudioLayerType:
        return scene->isAudioFrameValid(row + 1) ? createIndex(row, column) : QModelIndex();
    default:
        break;
    }
    if (scene->isVisualLayer(column)) {
        // The row at the layer's length is its virtual last frame.
        return row <= scene->layerLength(column) ? createIndex(row, column) : QModelIndex();
    }
    return row < rowCount() ? createIndex(row, column) : QModelIndex();
}

int SceneModel::rowCount(QModelIndex const& parent) const
{
    if (parent.isValid() || !d->scene)
        return 0;
    // One row per frame: frames 1 to maximumFrameNumber() sit at rows 0 to maximum - 1.
    return d->scene->maximumFrameNumber();
}

int SceneModel::columnCount(QModelIndex const& parent) const
{
    if (parent.isValid() || !d->scene)
        return 0;
    return d->scene->numLayers();
}

Qt::ItemFlags SceneModel::flags(QModelIndex const& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid() || !d->scene)
        return flags;
    // Cells of layers the scene does not call visual are neither selectable nor enabled; a visual
    // layer's virtual last frame, at the row equal to its length, stays enabled but cannot be
    // selected.
    if (!d->scene->isVisualLayer(index.column()))
        flags &= ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    else if (index.row() == d->scene->layerLength(index.column()))
        flags &= ~Qt::ItemIsSelectable;
    return flags;
}

// --- cells -------------------------------------------------------------------

QVariant SceneModel::data(QModelIndex const& index, int role) const
{
    Scene const* scene = d->scene;
    if (!index.isValid() || !scene)
        return QVariant();
    int const layer = index.column();
    // The scene counts frames from 1 and rows start at 0.
    int const frame = index.row() + 1;
    switch (role) {
    case Qt::ToolTipRole:
        return scene->toolTip(layer, frame);
    case AnnotationImageRole:
        if (scene->isAnnotationLayer(layer))
            return scene->annotationImage(frame);
        return QVariant();
    case OriginalRole:
        return scene->isOriginalFrame(layer, frame);
    case DistantCloneRole:
        return scene->isDistantCloneFrame(layer, frame);
    case HoldRole:
        return scene->isHoldFrame(layer, frame);
    case KeyDrawingRole:
        return scene->isKeyDrawing(layer, frame);
    case VirtualLastFrameRole:
        return scene->isVirtualLastFrame(layer, frame);
    default:
        return QVariant();
    }
}

bool SceneModel::setData(QModelIndex const& index, QVariant const& value, int role)
{
    Scene* const scene = d->scene;
    // Only an annotation layer's image can be written, and only from a value that converts to a
    // QImage; everything else goes to the base class, which returns false.
    if (role == AnnotationImageRole && index.isValid() && scene
        && scene->isAnnotationLayer(index.column()) && value.canConvert<QImage>())
        return scene->setAnnotationImage(index.row() + 1, value.value<QImage>());
    return QAbstractTableModel::setData(index, value, role);
}

// --- headers -----------------------------------------------------------------

QVariant SceneModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    Scene const* scene = d->scene;
    if (!scene)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        // Audio layers show the scene's audioOffsetFramesTotal in place of a name.
        if (scene->layerType(section) == Layer::AudioLayerType)
            return scene->audioOffsetFramesTotal();
        return scene->layerName(section);
    case Qt::SizeHintRole:
        // Annotation columns get a hint of their own; all other columns share the cell hint.
        return scene->layerType(section) == Layer::AnnotationLayerType ? d->annotationSizeHint
                                                                       : d->cellSizeHint;
    case LayerTypeRole:
        return scene->layerType(section);
    case LayerLinkedRole:
        return scene->isLayerLinked(section);
    case LayerVisibleRole:
        return scene->isLayerVisible(section);
    case LayerAudibleRole:
        return scene->isLayerAudible(section);
    case LayerColorRole:
        return scene->layerColor(section);
    case LayerOpacityRole:
        return scene->layerOpacity(section);
    case IsDrawLayerRole:
        return scene->isDrawLayer(section);
    case IsVisualLayerRole:
        return scene->isVisualLayer(section);
    case BeyondLastRole:
        return scene->layerBeyondLast(section);
    case LayerLengthRole:
        // A visual layer's valid rows run from 0 through layerLength(), the last being its virtual
        // last frame, so the count is one more.
        return scene->layerLength(section) + 1;
    case BacklightFrameRole:
        // Backlight and scrub roles belong to frame rows only; horizontal requests fall through to
        // the base class.
        if (orientation == Qt::Vertical)
            return scene->isBacklightFrame(section + 1);
        break;
    case ScrubFrameRole:
        if (orientation == Qt::Vertical)
            return d->playedFrame > 0 ? d->playedFrame == section + 1
                                      : scene->isScrubFrame(section + 1);
        break;
    default:
        break;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool SceneModel::setHeaderData(int section, Qt::Orientation orientation, QVariant const& value,
                               int role)
{
    Scene* const scene = d->scene;
    if (!scene)
        return false;
    switch (role) {
    // The layer type cannot be written; the write always fails.
    case LayerTypeRole:
        return false;
    case LayerLinkedRole:
        return scene->setLayerLinked(section, value.toBool());
    case LayerVisibleRole:
        return scene->setLayerVisible(section, value.toBool());
    case LayerAudibleRole:
        return scene->setLayerAudible(section, value.toBool());
    case LayerColorRole:
        return scene->setLayerColor(section, value.value<QColor>());
    case LayerOpacityRole:
        return scene->setLayerOpacity(section, value.toDouble());
    case Qt::DisplayRole:
        return scene->setLayerName(section, value.toString());
    default:
        return QAbstractTableModel::setHeaderData(section, orientation, value, role);
    }
}

// --- scene and signal relay --------------------------------------------------

Scene* SceneModel::scene() const
{
    return d->scene;
}

void SceneModel::setScene(Scene* scene)
{
    // Setting the same scene again keeps its connections and skips the reset.
    if (scene == d->scene)
        return;
    beginResetModel();
    // Connections in both directions are cut, so the old scene's signals no longer reach this
    // model and this model's signals no longer reach the old scene.
    if (Scene* const old = d->scene) {
        disconnect(old, nullptr, this, nullptr);
        disconnect(this, nullptr, old, nullptr);
    }
    d->scene = scene;
    if (scene) {
        // Runs after d->scene is set, because the aspect comes from the new scene's frame size.
        updateSizeHints(scene->thumbnailSize());
        // A change of layer properties refreshes only the header sections it names.
        connect(scene, &Scene::layersChanged, this, [this](int first, int last) {
            emit headerDataChanged(Qt::Horizontal, first, last);
        });
        connect(scene, &Scene::drawingsChanged, this, &SceneModel::relayDrawingsChanged);
        // A new frame size changes the aspect, so the hints are recomputed with the scene's
        // current thumbnail size; the scene is read again through the guarded pointer in case it
        // is gone.
        connect(scene, &Scene::frameSizeChanged, this, [this](QSize) {
            if (d->scene)
                sizeHintsChanged(d->scene->thumbnailSize());
        });
        connect(scene, &Scene::thumbnailSizeChanged, this, &SceneModel::sizeHintsChanged);
        // A moved layer can shift any section, so every horizontal header is refreshed.
        connect(scene, &Scene::layerMoved, this, [this](int, int, int) {
            if (columnCount() > 0)
                emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
        });
        connect(scene, &Scene::backlightFramesChanged, this, [this]() {
            if (rowCount() > 0)
                emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
        });
        connect(scene, &Scene::scrubFrameChanged, this, &SceneModel::relayScrubFrameChanged);
        // The scene's begin and end signals bracket each layer change, so views see the column
        // insert or removal in order; each pair covers one column.
        connect(scene, &Scene::beginInsertLayer, this,
                [this](int layer) { beginInsertColumns(QModelIndex(), layer, layer); });
        connect(scene, &Scene::endInsertLayer, this, [this]() { endInsertColumns(); });
        connect(scene, &Scene::beginRemoveLayer, this,
                [this](int layer) { beginRemoveColumns(QModelIndex(), layer, layer); });
        connect(scene, &Scene::endRemoveLayer, this, [this]() { endRemoveColumns(); });
        connect(scene, &Scene::maximumFrameNumberChanged, this,
                &SceneModel::relayMaximumFrameNumberChanged);
    }
    endResetModel();
}

void SceneModel::updateSizeHints(KW::ThumbnailSize thumbnailSize)
{
    float const scale = Settings::instance()->UIScaleFraction();
    // An out-of-range thumbnail size takes the nearest end of the four table entries.
    int const size = std::clamp(int(thumbnailSize), 0, 3);
    double aspect = 16.0 / 9.0;
    if (d->scene) {
        QSize const frame = d->scene->frameSize();
        // A degenerate frame has no aspect to follow.
        if (frame.width() > 0 && frame.height() > 0)
            aspect = double(frame.width()) / double(frame.height());
    }
    int width = 0;
    int height = 0;
    // Frames at least 18:7 wide get a fixed height and a width from the aspect, capped at six
    // heights and at least 36 scaled pixels. Other frames get a fixed width and a height from the
    // aspect, at least 14 scaled pixels, with aspects under 0.67 treated as 0.67. Example at scale
    // 1 and size 2: 16:9 is below 18/7, so the width is 56 and the height is floor(56 / 1.778) =
    // 31.
    if (aspect >= 18.0 / 7.0) {
        height = int(scale * float(wideHeights[size]));
        width = std::max(std::min(int(std::ceil(aspect * height)), 6 * height),
                         int(36.0f * scale));
    } else {
        width = int(scale * float(cellWidths[size]));
        height = std::max(int(14.0f * scale),
                          int(std::floor(width / std::max(aspect, 0.67))));
    }
    d->cellSizeHint = QSize(width, height);
    // Annotation cells are six cell heights wide plus 2, at the cell height.
    d->annotationSizeHint = QSize(6 * height + 2, height);
}

void SceneModel::sizeHintsChanged(KW::ThumbnailSize thumbnailSize)
{
    updateSizeHints(thumbnailSize);
    // Invalid indexes would make views repaint everything or trip checks of
    // the model; a scene without a cell at (0, 0) has nothing to resize there.
    QModelIndex const first = index(0, 0);
    if (first.isValid())
        emit dataChanged(first, first, {Qt::SizeHintRole});
    // Every horizontal header may have a new width, so all of them are announced.
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void SceneModel::relayDrawingsChanged(QList<std::pair<int, int>> const& cells)
{
    // The scene reports pairs of (frame, layer) with 1-based frames; subtracting 1 turns each
    // frame into its row.
    for (auto const& [frame, layer] : cells) {
        QModelIndex const cell = index(frame - 1, layer);
        // A cell reported after it was removed has nothing left to show.
        if (cell.isValid())
            emit dataChanged(cell, cell);
    }
}

void SceneModel::setPlayedFrame(int frame)
{
    // The marked frame before and after is the played frame when above 0, else the scene's scrub
    // frame, or -1 with no scene; only a change of the marked frame is relayed. Example: playing
    // frame 5 while the scrub frame is 3 refreshes rows 2 and 4.
    int const previous = d->playedFrame > 0 ? d->playedFrame : (d->scene ? d->scene->scrubFrame() : -1);
    d->playedFrame = frame;
    int const current = frame > 0 ? frame : (d->scene ? d->scene->scrubFrame() : -1);
    if (current != previous)
        relayScrubFrameChanged(current, previous);
}

void SceneModel::relayScrubFrameChanged(int current, int previous)
{
    // The frame left and the frame reached, each alone: a play that skips
    // frames or starts its loop again changes none of those between.
    if (previous > 0 && previous != current)
        emit headerDataChanged(Qt::Vertical, previous - 1, previous - 1);
    if (current > 0)
        emit headerDataChanged(Qt::Vertical, current - 1, current - 1);
}

void SceneModel::relayMaximumFrameNumberChanged()
{
    // A change of frame count is announced as a layout change rather than as row inserts or
    // removals.
    emit layoutAboutToBeChanged();
    // Cells past the new last frame are gone; indexes kept on them must not
    // outlive them.
    QModelIndexList const kept = persistentIndexList();
    for (QModelIndex const& old : kept) {
        // index() applies the current bounds, so a persistent index on a cell that no longer fits
        // becomes invalid; one that still fits compares equal and is left alone.
        QModelIndex const now = index(old.row(), old.column());
        if (now != old)
            changePersistentIndex(old, now);
    }
    emit layoutChanged();
}

// --- queries -----------------------------------------------------------------

QSize SceneModel::frameSize() const
{
    return d->scene ? d->scene->frameSize() : QSize();
}

QImage SceneModel::thumbnail(QModelIndex const& index, QSize const& size) const
{
    if (!d->scene)
        return QImage();
    return d->scene->thumbnail(index.column(), index.row() + 1, size);
}

bool SceneModel::isOffPegs(int frame, int* layer) const
{
    return d->scene && d->scene->isOffPegs(frame, layer);
}

QList<QModelIndex> SceneModel::cloneIndices(QModelIndex const& index) const
{
    QList<QModelIndex> indexes;
    if (!d->scene)
        return indexes;
    // Each clone's 1-based frame becomes row frame - 1; positions outside the model's bounds come
    // back as invalid indexes in the list.
    for (auto const& [frame, layer] : d->scene->cloneIndices(index.column(), index.row() + 1))
        indexes.append(this->index(frame - 1, layer));
    return indexes;
}

DrawingRef SceneModel::drawingIdentifier(QModelIndex const& index) const
{
    // Only visual layers hold drawings; other layers give an empty DrawingRef.
    if (!d->scene || !d->scene->isVisualLayer(index.column()))
        return DrawingRef();
    return d->scene->drawingIdentifier(index.column(), index.row() + 1);
}

DrawingRef SceneModel::originalDrawingIdentifier(QModelIndex const& index) const
{
    if (!d->scene || !d->scene->isVisualLayer(index.column()))
        return DrawingRef();
    return d->scene->lookupOriginalRef(index.column(), index.row() + 1);
}

QModelIndex SceneModel::lookupIdentifier(DrawingRef const& ref) const
{
    if (!d->scene)
        return QModelIndex();
    int layer = -1;
    int frame = 0;
    // The scene reports a 1-based frame, made into a row below; a ref the scene does not know
    // gives an invalid index.
    if (!d->scene->lookupLayerItem(ref, &layer, &frame))
        return QModelIndex();
    return index(frame - 1, layer);
}

DrawingRef SceneModel::lookupCopyId(QUuid const& copyId) const
{
    if (!d->scene)
        return DrawingRef();
    DrawingRef ref;
    if (!d->scene->lookupCopyId(copyId, &ref, nullptr, nullptr))
        return DrawingRef();
    return ref;
}

std::shared_ptr<LayerItem> SceneModel::lookupLayerItem(QModelIndex const& index) const
{
    if (!d->scene)
        return nullptr;
    return d->scene->lookupLayerItem(index.column(), index.row() + 1);
}

std::shared_ptr<LayerItem> SceneModel::lookupLayerItem(DrawingRef const& ref) const
{
    if (!d->scene)
        return nullptr;
    return d->scene->lookupLayerItem(ref);
}

QMimeData* SceneModel::createMimeData(QModelIndex const& index) const
{
    if (!d->scene)
        return nullptr;
    return d->scene->createMimeData(index.column(), index.row() + 1, 1);
}

QMimeData* SceneModel::createMimeData(QList<QModelIndex> const& indexes) const
{
    if (!d->scene || indexes.isEmpty())
        return nullptr;
    // Sorting by row, then column, puts the top-left index first. The scene gets that cell's layer
    // and frame and the number of indexes, but not the positions of the others.
    QList<QModelIndex> sorted = indexes;
    std::sort(sorted.begin(), sorted.end(), [](QModelIndex const& a, QModelIndex const& b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    QModelIndex const& first = sorted.constFirst();
    return d->scene->createMimeData(first.column(), first.row() + 1, int(sorted.size()));
}

// --- edits -------------------------------------------------------------------

int SceneModel::appendStroke(QModelIndex const& index, std::unique_ptr<Stroke>&& stroke)
{
    if (!d->scene)
        return 0;
    // The scene's success becomes a count of 1 appended stroke, its failure a count of 0.
    return d->scene->appendStroke(index.column(), index.row() + 1, std::move(stroke)) ? 1 : 0;
}

std::unique_ptr<Stroke> SceneModel::removeLastStroke(QModelIndex const& index)
{
    if (!d->scene)
        return nullptr;
    return d->scene->removeLastStroke(index.column(), index.row() + 1);
}

bool SceneModel::landOwedInk(QModelIndex const& index)
{
    return d->scene && index.isValid() && d->scene->landOwedInk(index.column(), index.row() + 1);
}

namespace {

// The list is taken by value, so the caller's list keeps its own order.
QList<SceneChange> reversed(QList<SceneChange> changes)
{
    std::reverse(changes.begin(), changes.end());
    return changes;
}

} // namespace

QList<SceneChange> SceneModel::insertBlankDrawingAt(QModelIndex const& index)
{
    if (!d->scene)
        return {};
    return reversed(d->scene->addBlankDrawingBefore2(index.column(), index.row() + 1));
}

QList<SceneChange> SceneModel::addCloneDrawingAfter(QModelIndex const& index)
{
    if (!d->scene)
        return {};
    return reversed(d->scene->addCloneDrawingAfter2(index.column(), index.row() + 1, false));
}

QList<SceneChange> SceneModel::addCloneDrawingsAfter(QModelIndex const& index, int count)
{
    if (!d->scene)
        return {};
    return reversed(d->scene->addCloneDrawingsAfter2(index.column(), index.row() + 1, count));
}

QList<SceneChange> SceneModel::addBlankDrawingAfter(QModelIndex const& index)
{
    if (!d->scene)
        return {};
    return reversed(d->scene->addBlankDrawingAfter2(index.column(), index.row() + 1));
}

QList<SceneChange> SceneModel::removeFrame(QModelIndex const& index)
{
    if (!d->scene)
        return {};
    return reversed(d->scene->removeFrame(index.column(), index.row() + 1));
}

// Example: row 4 with count 3 covers frames 5 to 7, so frame 7 is passed.
QList<SceneChange> SceneModel::removeFrames(QModelIndex const& index, int count)
{
    if (!d->scene)
        return {};
    // The scene works backwards from the last of the frames.
    return reversed(d->scene->removeFrames(index.column(), index.row() + count, count));
}

QList<SceneChange> SceneModel::replaceDrawingWithOriginal(QModelIndex const& index,
                                                          QUuid const& copyId)
{
    if (!d->scene)
        return {};
    return reversed(
        d->scene->replaceDrawingWithOriginal(index.column(), index.row() + 1, copyId));
}

QList<SceneChange> SceneModel::replaceDrawingWithDistantClone(QModelIndex const& index,
                                                              DrawingRef target, bool quiet)
{
    if (!d->scene)
        return {};
    return reversed(d->scene->replaceDrawingWithDistantClone(index.column(), index.row() + 1,
                                                             target, quiet));
}

QList<SceneChange> SceneModel::replaceDrawingWithHold(QModelIndex const& index, bool quiet)
{
    if (!d->scene)
        return {};
    return reversed(d->scene->replaceDrawingWithHold(index.column(), index.row() + 1, quiet));
}

QList<SceneChange> SceneModel::replaceDrawing(QModelIndex const& index,
                                              std::shared_ptr<Drawing> drawing,
                                              bool passClonesOn, bool quiet)
{
    if (!d->scene)
        return {};
    return reversed(d->scene->replaceDrawing(index.column(), index.row() + 1, std::move(drawing),
                                             passClonesOn, quiet));
}

QList<SceneChange> SceneModel::appendCut(QModelIndex const& index, QPainterPath const& path)
{
    if (!d->scene)
        return {};
    return reversed(d->scene->appendCut(index.column(), index.row() + 1, path));
}

void SceneModel::reverseChanges(QList<SceneChange> const& changes)
{
    if (!d->scene)
        return;
    // Reversing a list that an edit returned gives back the order in which the scene produced the
    // changes.
    d->scene->addChanges(reversed(changes));
}

} // namespace Model
