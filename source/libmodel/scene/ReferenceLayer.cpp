/*
 * Implements the reference layer on top of VisualLayer, with ImageDrawing pictures in its cells.
 * Each painting path resolves a frame to a 1-based cell, maps it to the 0-based index that
 * imageDrawing takes, and paints that picture with the frame size and the given rect. draw,
 * drawAtFullOpacity and pictureAt go through shownFrame, so the beyond-last mode applies to them.
 * The four-argument draw and thumbnail take only frames inside the layer.
 */
#include "scene/ReferenceLayer.h"

#include "drawings/ImageDrawing.h"
#include "scene/LayerItem.h"

#include <QPainter>

namespace Model {

ReferenceLayer::ReferenceLayer(QSize const& frameSize, QObject* parent)
    : VisualLayer(frameSize, parent)
{
    // A new layer starts with one blank cell, not an empty list.
    frames().append(blankItem());
    setOpacity(0.5);
}

// The public copy keeps the drawings; only cloneWithoutDrawings passes false to the private
// constructor.
ReferenceLayer::ReferenceLayer(ReferenceLayer const& other)
    : ReferenceLayer(other, true)
{
}

ReferenceLayer::ReferenceLayer(ReferenceLayer const& other, bool withDrawings)
    : VisualLayer(other)
{
    copyCellsOf(other, withDrawings);
}

ReferenceLayer::~ReferenceLayer() = default;

int ReferenceLayer::type() const
{
    return ReferenceLayerType;
}

Layer* ReferenceLayer::clone() const
{
    return new ReferenceLayer(*this);
}

VisualLayer* ReferenceLayer::cloneWithoutDrawings() const
{
    return new ReferenceLayer(*this, false);
}

void ReferenceLayer::draw(int frame, QPainter* painter, QRect const& rect) const
{
    int const cell = shownFrame(frame);
    // A shownFrame of 0 means no cell is shown, and nothing is painted.
    if (cell == 0)
        return;
    // save and restore keep the opacity change from reaching the caller's later painting. The
    // layer's opacity multiplies the painter's, so 0.5 on a painter already at 0.8 paints at 0.4.
    painter->save();
    painter->setOpacity(painter->opacity() * opacity());
    drawCell(cell, painter, rect);
    painter->restore();
}

void ReferenceLayer::drawAtFullOpacity(int frame, QPainter* painter, QRect const& rect,
                                       bool /*black*/) const
{
    if (int const cell = shownFrame(frame))
        drawCell(cell, painter, rect);
}

void ReferenceLayer::draw(int frame, QPainter* painter, QRect const& rect, bool /*black*/) const
{
    if (isFrameValid(frame))
        drawCell(frame, painter, rect);
}

PictureSource ReferenceLayer::pictureAt(int frame) const
{
    int const cell = shownFrame(frame);
    // Cell 0 would map to index -1, so the lookup is skipped and an empty PictureSource is
    // returned.
    ImageDrawing const* picture = cell > 0 ? imageDrawing(cell - 1) : nullptr;
    return picture ? picture->pictureSource() : PictureSource();
}

QImage ReferenceLayer::thumbnail(int frame, QSize const& size) const
{
    if (!isFrameValid(frame))
        return QImage();
    // isFrameValid guarantees frame - 1 is a valid index here.
    std::shared_ptr<Drawing> const& drawing = frames().at(frame - 1)->drawing;
    return drawing ? drawing->thumbnail(size, {}) : QImage();
}

std::shared_ptr<LayerItem> ReferenceLayer::blankItem() const
{
    return std::make_shared<LayerItem>(LayerItem::Original, QUuid::createUuid(),
                                       std::make_shared<ImageDrawing>(QImage()));
}

ImageDrawing const* ReferenceLayer::imageDrawing(int index) const
{
    if (index < 0 || index >= length())
        return nullptr;
    // dynamic_cast yields null for a drawing that is not an ImageDrawing, and for a null drawing,
    // and callers then paint nothing.
    return dynamic_cast<ImageDrawing const*>(frames().at(index)->drawing.get());
}

ImageDrawing* ReferenceLayer::imageDrawing(int index)
{
    if (index < 0 || index >= length())
        return nullptr;
    return dynamic_cast<ImageDrawing*>(frames().at(index)->drawing.get());
}

void ReferenceLayer::drawCell(int frame, QPainter* painter, QRect const& rect) const
{
    if (ImageDrawing const* picture = imageDrawing(frame - 1))
        picture->draw(painter, frameSize(), rect);
}

} // namespace Model
