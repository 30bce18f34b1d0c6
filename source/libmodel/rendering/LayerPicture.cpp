/*
 * Builds what one layer shows at a level and paints it into a composite. A picture holds one of
 * three kinds: coloured coverage (m_ink over m_covered), a picture (m_image, placed by m_frameSize
 * at level 1 or at m_placed above it), or a composed frame (m_image over m_covered). The factories
 * set m_made, so a made but empty picture paints nothing, while a default one stands for failure.
 * paint and opaquePart pick the kind from which fields are set, ink first.
 */
#include "rendering/LayerPicture.h"

#include "drawings/CoverageSource.h"
#include "drawings/ImageDrawing.h"
#include "drawings/PictureSource.h"
#include "rendering/AreaReduction.h"

#include <QPainter>

#include <cmath>

namespace Model {

LayerPicture LayerPicture::ofCoverage(CoverageSource const& source,
                                      ColouredInk::Table const& table, int level,
                                      QRect const& within)
{
    LayerPicture picture;
    picture.m_level = std::max(1, level);
    picture.m_made = true;
    QRect const ink = source.inkBounds();
    // No ink still gives a made picture that paints nothing.
    if (ink.isEmpty())
        return picture;
    // Whole blocks only, so that the shrunk part lies on the frame's grid.
    QRect covered = AreaReduction::levelRect(ink, picture.m_level);
    if (!within.isNull())
        covered &= within;
    if (covered.isEmpty())
        return picture;
    // Ink at frame x 5 to 14 at level 4 gives covered x 1 to 3 and read x 4 to 15, clipped to the
    // drawing.
    QRect const read = AreaReduction::frameRect(covered, picture.m_level)
                       & QRect(QPoint(0, 0), source.size());
    // Blocks that reach past the drawing count blank pixels there.
    QImage const coverage = picture.m_level > 1 ? source.reducedCoverage(read, picture.m_level)
                                                : source.coverage(read);
    if (coverage.isNull())
        return LayerPicture();
    picture.m_ink = ColouredInk::make(coverage, coverage.rect(), table, true);
    if (picture.m_ink.isNull())
        return LayerPicture();
    // At level 1 the level's pixels are frame pixels, so the clipped read is where the ink lies.
    picture.m_covered = picture.m_level > 1 ? covered : read;
    return picture;
}

LayerPicture LayerPicture::ofPicture(PictureSource const& source, QSize const& frameSize,
                                     int level)
{
    LayerPicture picture;
    picture.m_level = std::max(1, level);
    picture.m_made = true;
    picture.m_frameSize = frameSize;
    if (picture.m_level > 1 && source.size() == frameSize) {
        // On the frame's grid, straight from the stored form where it can be.
        picture.m_image = source.reducedPicture(picture.m_level);
        if (!picture.m_image.isNull()) {
            picture.m_placed = QRectF(QPointF(0, 0), QSizeF(picture.m_image.size()));
            return picture;
        }
    }
    // A missing picture or an empty frame still gives a made, empty picture.
    QImage const image = source.picture();
    if (image.isNull() || frameSize.isEmpty())
        return picture;
    if (picture.m_level == 1) {
        // Marked borrowed so that ownBytes leaves the pixels out while the source's holder shares
        // them.
        picture.m_image = image;
        picture.m_borrowed = true;
        return picture;
    }
    if (image.size() == frameSize) {
        // On the frame's grid: shrunk block by block as a composite is,
        // read where it lies (the cache's picture is never copied whole).
        picture.m_image = AreaReduction::reduce(image, picture.m_level);
        picture.m_placed = QRectF(QPointF(0, 0), QSizeF(picture.m_image.size()));
    } else {
        // Scaled to the placed size in level pixels, rounded up and at least 1: a placement 100.5
        // x 50 at level 2 gives 50.25 x 25, and an image of 51 x 25.
        QRectF const placed = ImageDrawing::placement(image.size(), frameSize);
        picture.m_placed = QRectF(placed.topLeft() / picture.m_level,
                                  placed.size() / picture.m_level);
        QSize const size(std::max(1, int(std::ceil(picture.m_placed.width()))),
                         std::max(1, int(std::ceil(picture.m_placed.height()))));
        picture.m_image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // A failed reduction or scaling gives a null picture.
    if (picture.m_image.isNull())
        return LayerPicture();
    return picture;
}

LayerPicture LayerPicture::ofFrame(QImage const& image, QRect const& area, int level,
                                   qsizetype layerBytes)
{
    LayerPicture picture;
    picture.m_level = std::max(1, level);
    picture.m_made = true;
    picture.m_frame = true;
    picture.m_image = image;
    // With a null image the area is empty, so paint draws nothing.
    picture.m_covered = image.isNull() ? QRect() : area;
    picture.m_layerBytes = layerBytes;
    return picture;
}

QImage const& LayerPicture::frameImage() const
{
    return m_image;
}

QRect LayerPicture::frameArea() const
{
    return m_covered;
}

qsizetype LayerPicture::layerBytes() const
{
    return m_layerBytes;
}

bool LayerPicture::isNull() const
{
    return !m_made;
}

qsizetype LayerPicture::sizeInBytes() const
{
    return m_ink.sizeInBytes() + m_image.sizeInBytes() + qsizetype(sizeof(LayerPicture));
}

qsizetype LayerPicture::ownBytes() const
{
    // Once the holder let it go, the picture is this one's alone.
    if (m_borrowed && !m_image.isDetached())
        return sizeInBytes() - m_image.sizeInBytes();
    return sizeInBytes();
}

void LayerPicture::paint(QPainter* painter, QRect const& part) const
{
    if (!painter || part.isEmpty())
        return;
    if (!m_ink.isNull()) {
        // Ink is painted only where part meets its covered rectangle.
        m_ink.paint(painter, m_covered, part & m_covered);
        return;
    }
    if (m_image.isNull())
        return;
    if (m_frame) {
        // The frame image starts at m_covered's top left, so the source rectangle is the shown
        // part moved by it.
        if (QRect const shown = part & m_covered; !shown.isEmpty())
            painter->drawImage(shown, m_image, shown.translated(-m_covered.topLeft()));
        return;
    }
    if (m_level == 1) {
        ImageDrawing::drawPicture(painter, m_image, m_frameSize, part);
        return;
    }
    QRectF const visible = QRectF(part).intersected(m_placed);
    if (visible.isEmpty())
        return;
    // Maps level pixels to image pixels: 51 image pixels over a placement 50.25 wide make each
    // level pixel about 1.015 image pixels.
    qreal const factorX = m_image.width() / m_placed.width();
    qreal const factorY = m_image.height() / m_placed.height();
    QRectF const moved = visible.translated(-m_placed.topLeft());
    QRectF const source(moved.x() * factorX, moved.y() * factorY, moved.width() * factorX,
                        moved.height() * factorY);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(visible, m_image, source);
    painter->restore();
}

QRect LayerPicture::opaquePart(QRect const& part) const
{
    // Ink and frames have transparent pixels; a picture scaled onto the
    // level's grid blends its edges with what lies under them.
    if (!m_ink.isNull() || m_frame || m_image.isNull() || m_image.hasAlphaChannel())
        return QRect();
    // At level 1 the picture is opaque over part only when it fills the frame at its own size;
    // otherwise the placement may leave gaps or scaled edges.
    if (m_level == 1)
        return m_image.size() == m_frameSize ? part & m_image.rect() : QRect();
    QRect const placed = m_placed.toRect();
    // Only a placement on whole pixels, with an image of exactly its size, is drawn pixel for
    // pixel with no blended edges.
    if (QRectF(placed) != m_placed || placed.size() != m_image.size())
        return QRect();
    return part & placed;
}

} // namespace Model
