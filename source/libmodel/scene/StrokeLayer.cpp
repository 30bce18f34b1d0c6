/*
 * Implements the stroke layer: each cell holds a StrokeDrawing whose coverage bytes are painted
 * through a 256-entry colour table. The layer keeps one table built from its colour; the black and
 * backlight tables are built on each call. Every draw overload goes through paint, which resolves
 * the shown frame with shownFrame, applies the layer opacity and passes the chosen table to the
 * drawing. Stroke edits and thumbnails go to the drawing at frame - 1 after a frame check, and a
 * lifted selection gets a small indexed preview made from its coverage.
 */
#include "scene/StrokeLayer.h"

#include "drawings/StrokeDrawing.h"
#include "scene/LayerItem.h"
#include "strokes/FloatingSelection.h"
#include "strokes/SingleStroke.h"
#include "strokes/Stroke.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace Model {

namespace {

// Entry i gets alpha round(i * alphaStep), clamped to 0..255. Example: with alphaStep 0.5 entry
// 100 gets alpha 50 and entry 255 gets 128; with 1.0 entry i gets alpha i. A NaN step gives every
// entry alpha 0.
QList<unsigned int> tableOf(QColor const& color, double alphaStep)
{
    if (std::isnan(alphaStep))
        alphaStep = 0.0;
    // The colour is converted once: a conversion per entry costs more than
    // the table's use in a composite.
    QRgb const rgb = color.rgb();
    QList<unsigned int> table;
    table.reserve(256);
    for (int i = 0; i < 256; ++i) {
        int const alpha = std::clamp(qRound(i * alphaStep), 0, 255);
        table.append(qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), alpha));
    }
    return table;
}

// Keeps the wait cursor up exactly as long as the preview is being made.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would restore the override cursor a second time.
    WaitCursor(WaitCursor const&) = delete;
    WaitCursor& operator=(WaitCursor const&) = delete;
};

} // namespace

// color and colorTable are kept in step by updateColorTable.
struct StrokeLayer::Data
{
    QColor color;
    QList<unsigned int> colorTable;
};

StrokeLayer::StrokeLayer(QColor const& color, QSize const& frameSize, QObject* parent)
    : DrawLayer(frameSize, parent)
    , d(std::make_unique<Data>())
{
    d->color = color;
    updateColorTable();
    // A new layer starts with exactly one blank cell.
    frames().append(blankItem());
}

StrokeLayer::StrokeLayer(StrokeLayer const& other)
    : StrokeLayer(other, true)
{
}

// With withDrawings false the cells keep their identifiers and links but carry no drawings.
StrokeLayer::StrokeLayer(StrokeLayer const& other, bool withDrawings)
    : DrawLayer(other)
    , d(std::make_unique<Data>())
{
    d->color = other.d->color;
    updateColorTable();

    copyCellsOf(other, withDrawings);
}

StrokeLayer::~StrokeLayer() = default;

int StrokeLayer::type() const
{
    return StrokeLayerType;
}

Layer* StrokeLayer::clone() const
{
    return new StrokeLayer(*this);
}

VisualLayer* StrokeLayer::cloneWithoutDrawings() const
{
    return new StrokeLayer(*this, false);
}

QColor StrokeLayer::color() const
{
    return d->color;
}

QList<unsigned int> const& StrokeLayer::colorTable() const
{
    return d->colorTable;
}

// Entry i is the layer colour with alpha i, so coverage byte i paints the colour at that strength.
void StrokeLayer::updateColorTable()
{
    d->colorTable.clear();
    d->colorTable.reserve(256);
    for (int i = 0; i < 256; ++i) {
        QColor entry = d->color;
        entry.setAlpha(i);
        d->colorTable.append(entry.rgba());
    }
}

void StrokeLayer::setColor(QColor const& color)
{
    // An equal colour keeps the table and every thumbnail.
    if (color == d->color)
        return;
    d->color = color;
    updateColorTable();
    for (std::shared_ptr<LayerItem> const& cell : frames()) {
        // Only originals are visited; holds share their original's drawing object.
        if (cell->kind == LayerItem::Original && cell->drawing)
            cell->drawing->invalidateThumbnail();
    }
}

StrokeDrawing* StrokeLayer::strokeDrawing(int index) const
{
    if (index < 0 || index >= length())
        return nullptr;
    // Null when the cell has no drawing or a drawing of another kind.
    return dynamic_cast<StrokeDrawing*>(frames().at(index)->drawing.get());
}

bool StrokeLayer::appendStroke(int frame, std::unique_ptr<Stroke> stroke)
{
    // frame is 1-based; out of range the edit is refused.
    StrokeDrawing* drawing = isFrameValid(frame) ? strokeDrawing(frame - 1) : nullptr;
    return drawing ? drawing->appendStroke(std::move(stroke)) : false;
}

std::unique_ptr<Stroke> StrokeLayer::removeLastStroke(int frame)
{
    StrokeDrawing* drawing = isFrameValid(frame) ? strokeDrawing(frame - 1) : nullptr;
    return drawing ? drawing->removeLastStroke() : nullptr;
}

bool StrokeLayer::appendCut(int frame, QPainterPath const& path)
{
    StrokeDrawing* drawing = isFrameValid(frame) ? strokeDrawing(frame - 1) : nullptr;
    return drawing ? drawing->appendCut(path) : false;
}

void StrokeLayer::paint(int frame, QPainter* painter, QRect const& rect,
                        QList<unsigned int> const& colorTable,
                        SingleStroke const* liveStroke, bool withLayerOpacity) const
{
    // 0 means nothing is shown: a frame before 1, an empty layer, or a frame past the end under
    // showNothing.
    int const shown = shownFrame(frame);
    if (!painter || shown == 0)
        return;
    StrokeDrawing const* drawing = strokeDrawing(shown - 1);
    if (!drawing)
        return;

    // save and restore keep the opacity change from leaking into later painting. Example: layer
    // opacity 0.5 on a painter at 0.8 paints at 0.4.
    painter->save();
    if (withLayerOpacity)
        painter->setOpacity(painter->opacity() * opacity());
    if (liveStroke)
        drawing->draw(painter, colorTable, rect, liveStroke);
    else
        drawing->draw(painter, colorTable, rect);
    painter->restore();
}

void StrokeLayer::draw(int frame, QPainter* painter, QRect const& rect) const
{
    paint(frame, painter, rect, d->colorTable, nullptr);
}

CoverageSource StrokeLayer::coverageAt(int frame) const
{
    int const shown = shownFrame(frame);
    StrokeDrawing const* drawing = shown > 0 ? strokeDrawing(shown - 1) : nullptr;
    return drawing ? drawing->coverageSource() : CoverageSource();
}

PictureSource StrokeLayer::placeholderAt(int frame) const
{
    int const shown = shownFrame(frame);
    StrokeDrawing const* drawing = shown > 0 ? strokeDrawing(shown - 1) : nullptr;
    return drawing ? drawing->placeholder() : PictureSource();
}

QList<unsigned int> StrokeLayer::blackColorTable()
{
    // Black, with alpha equal to the coverage byte.
    return tableOf(Qt::black, 1.0);
}

QList<unsigned int> StrokeLayer::backlightColorTable(int hueShift, double opacityStep) const
{
    int hue = 0;
    int saturation = 0;
    int value = 0;
    d->color.getHsv(&hue, &saturation, &value);
    // Any shift, however large or negative, turns the hue within 0..359.
    int const shifted = ((hue + hueShift) % 360 + 720) % 360;
    QColor const backlight = QColor::fromHsv(shifted, saturation, value, 255);
    return tableOf(backlight, opacityStep);
}

void StrokeLayer::draw(int frame, QPainter* painter, QRect const& rect, bool black) const
{
    if (black)
        paint(frame, painter, rect, blackColorTable(), nullptr);
    else
        paint(frame, painter, rect, d->colorTable, nullptr);
}

void StrokeLayer::drawAtFullOpacity(int frame, QPainter* painter, QRect const& rect,
                                    bool black) const
{
    // The painter's own opacity still applies; only the layer's is left out.
    paint(frame, painter, rect, black ? blackColorTable() : d->colorTable, nullptr, false);
}

void StrokeLayer::draw(int frame, QPainter* painter, QRect const& rect,
                       SingleStroke const* liveStroke) const
{
    // Without a stroke in progress the live variant paints nothing at all;
    // the caller paints the plain frame then.
    if (liveStroke)
        paint(frame, painter, rect, d->colorTable, liveStroke);
}

void StrokeLayer::draw(int frame, QPainter* painter, QRect const& rect,
                       QList<unsigned int> const& colorTable) const
{
    paint(frame, painter, rect, colorTable, nullptr);
}

void StrokeLayer::drawBacklight(int frame, QPainter* painter, QRect const& rect, int hueShift,
                                double opacityStep) const
{
    paint(frame, painter, rect, backlightColorTable(hueShift, opacityStep), nullptr);
}

QImage StrokeLayer::thumbnail(int frame, QSize const& size) const
{
    StrokeDrawing const* drawing = isFrameValid(frame) ? strokeDrawing(frame - 1) : nullptr;
    // Unlike paint, the frame is not resolved past the end: only frames 1..length have a
    // thumbnail.
    return drawing ? drawing->thumbnail(size, d->colorTable) : QImage();
}

std::shared_ptr<LayerItem> StrokeLayer::blankItem() const
{
    // Each call makes a new identifier, so blank cells never share one.
    return std::make_shared<LayerItem>(LayerItem::Original, QUuid::createUuid(),
                                       std::make_shared<StrokeDrawing>(frameSize()));
}

std::unique_ptr<FloatingSelection> StrokeLayer::createNewFloatingSelection(
    int frame, QPainterPath const& lasso) const
{
    StrokeDrawing const* drawing = isFrameValid(frame) ? strokeDrawing(frame - 1) : nullptr;
    if (!drawing)
        return nullptr;
    std::unique_ptr<Stroke> stroke = drawing->createNewFloatingSelection(lasso);
    // A lasso that lifts nothing, or only ink of no extent, gives no selection.
    if (!stroke || stroke->isEmpty() || stroke->boundingRect().isEmpty())
        return nullptr;

    QImage indexed;
    {
        WaitCursor const wait;
        QRect const r = stroke->boundingRect();
        QSize previewSize = r.size();
        // Both sides are made at least 25 keeping the aspect. Example: 10 by 50 becomes 25 by 125.
        if (previewSize.width() < 25 || previewSize.height() < 25)
            previewSize = previewSize.scaled(25, 25, Qt::KeepAspectRatioByExpanding);
        QSize const limit = frameSize();
        // Then it is fitted inside the frame. Example: 4000 by 500 in a 1920 by 1080 frame becomes
        // 1920 by 240.
        if (limit.width() > 0 && limit.height() > 0
            && (previewSize.width() > limit.width() || previewSize.height() > limit.height()))
            previewSize = previewSize.scaled(limit, Qt::KeepAspectRatio);

        QImage coverage(previewSize, QImage::Format_Alpha8);
        if (!coverage.isNull()) {
            coverage.fill(0);
            // QTransform products apply left to right: the rect is moved to the origin first, then
            // scaled to the preview.
            QTransform const toPreview =
                QTransform::fromTranslate(-r.left(), -r.top())
                * QTransform::fromScale(double(previewSize.width()) / r.width(),
                                        double(previewSize.height()) / r.height());
            stroke->draw(coverage, coverage.rect(), toPreview, r.topLeft(), 1.0);
            // The Alpha8 bytes are viewed as Indexed8 without copying, so each coverage byte picks
            // the layer colour at that alpha; copy() detaches the image from coverage, whose
            // buffer ends with this block.
            QImage view(coverage.constBits(), coverage.width(), coverage.height(),
                        coverage.bytesPerLine(), QImage::Format_Indexed8);
            view.setColorTable(d->colorTable);
            indexed = view.copy();
        }
    }
    // When the coverage image could not be made, the selection gets a null preview.
    return std::make_unique<FloatingSelection>(std::move(stroke), indexed, opacity());
}

} // namespace Model
