#include "drawings/ImageDrawing.h"

#include "drawings/ColouredInkCache.h"

#include <QPainter>
#include <QRect>
#include <QRectF>

namespace Model {

struct ImageDrawing::Data
{
    QImage image;
    // Names the picture; it never changes, so copies keep it.
    quint64 key = ColouredInkCache::newNumber();
    QImage cachedThumbnail;
    QSize cachedThumbnailSize{-1, -1};
};

namespace {

// The 8-bit format a decoder gives a picture of the same kind with 8-bit
// samples, or the picture's own format when it has 8-bit samples.
QImage::Format eightBitFormat(QImage const& image)
{
    switch (image.format()) {
    case QImage::Format_Grayscale16:
        return QImage::Format_Grayscale8;
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return QImage::Format_ARGB32_Premultiplied;
    default:
        if (image.depth() <= 32)
            return image.format();
        return image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    }
}

} // namespace

ImageDrawing::ImageDrawing(QImage image)
    : d(std::make_unique<Data>())
{
    d->image = std::move(image);
    QImage::Format const format = eightBitFormat(d->image);
    if (format != d->image.format())
        d->image.convertTo(format);
}

ImageDrawing::ImageDrawing(ImageDrawing const& other)
    : Drawing(other)
    , d(std::make_unique<Data>(*other.d))
{
}

ImageDrawing::~ImageDrawing() = default;

int ImageDrawing::type() const
{
    return ImageDrawingType;
}

Drawing* ImageDrawing::clone() const
{
    return new ImageDrawing(*this);
}

QImage ImageDrawing::thumbnail(QSize const& size, QList<unsigned int> const& /*colors*/) const
{
    if (size.width() < 0 || size.height() < 0)
        return QImage();

    if (size != d->cachedThumbnailSize) {
        d->cachedThumbnailSize = size;
        d->cachedThumbnail = QImage();
    }

    if (d->cachedThumbnail.isNull()) {
        QImage thumb(size, QImage::Format_ARGB32_Premultiplied);
        thumb.fill(Qt::transparent);
        // An empty size gives a null thumbnail, which cannot be painted on.
        if (!d->image.isNull() && !thumb.isNull()) {
            QImage const scaled =
                d->image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            int const x = qRound((size.width() - scaled.width()) / 2.0);
            int const y = qRound((size.height() - scaled.height()) / 2.0);
            QPainter painter(&thumb);
            painter.drawImage(x, y, scaled);
        }
        d->cachedThumbnail = thumb;
    }
    return d->cachedThumbnail;
}

void ImageDrawing::invalidateThumbnail()
{
    d->cachedThumbnail = QImage();
}

void ImageDrawing::changeFrameSize(QSize const& /*newSize*/, KW::FitMode /*fitMode*/)
{
}

void ImageDrawing::add(Drawing const* /*other*/)
{
}

QImage ImageDrawing::image() const
{
    return d->image;
}

PictureSource ImageDrawing::pictureSource() const
{
    return PictureSource::fromImage(d->image, d->key);
}

void ImageDrawing::draw(QPainter* painter, QSize const& frameSize, QRect const& rect) const
{
    drawPicture(painter, d->image, frameSize, rect);
}

QRectF ImageDrawing::placement(QSize const& pictureSize, QSize const& frameSize)
{
    if (pictureSize == frameSize)
        return QRectF(QPointF(0, 0), QSizeF(frameSize));
    QSizeF const target = QSizeF(pictureSize)
                              .scaled(QSizeF(frameSize), Qt::KeepAspectRatio)
                              .expandedTo(QSizeF(1.0, 1.0));
    QPointF const topLeft((frameSize.width() - target.width()) * 0.5,
                          (frameSize.height() - target.height()) * 0.5);
    return QRectF(topLeft, target);
}

void ImageDrawing::drawPicture(QPainter* painter, QImage const& picture, QSize const& frameSize,
                               QRect const& rect)
{
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);

    if (!picture.isNull()) {
        if (picture.size() == frameSize) {
            painter->drawImage(rect, picture, rect);
        } else {
            QRectF const targetRect = placement(picture.size(), frameSize);
            QRectF const visible = QRectF(rect).intersected(targetRect);
            if (!visible.isEmpty()) {
                qreal const factor = picture.width() / targetRect.width();
                QRectF const moved = visible.translated(-targetRect.topLeft());
                QRectF const source(moved.x() * factor, moved.y() * factor,
                                    moved.width() * factor, moved.height() * factor);
                painter->drawImage(visible, picture, source);
            }
        }
    }

    painter->restore();
}

} // namespace Model
