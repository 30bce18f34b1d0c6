/*
 * Draws the grey, red-crossed placeholder with QPainter, and wraps it as a picture source whose
 * decoder fetches it from the PictureCache under key, drawing it only when the cache lacks it.
 */
#include "drawings/CrossedPlaceholder.h"

#include "drawings/PictureSource.h"
#include "images/PictureCache.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRectF>

#include <algorithm>

namespace Model {

QImage CrossedPlaceholder::image(QSize const& size)
{
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(QColor(160, 160, 160));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pen width scales with the shorter side: 400x300 gives 300/40 = 7, and any side under 80
    // keeps the minimum of 2.
    painter.setPen(QPen(QColor(220, 30, 30), std::max(2, std::min(size.width(), size.height()) / 40)));
    // The half-pixel inset centres the frame's stroke on the edge pixels.
    painter.drawRect(QRectF(image.rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.drawLine(image.rect().topLeft(), image.rect().bottomRight());
    painter.drawLine(image.rect().topRight(), image.rect().bottomLeft());
    return image;
}

PictureSource CrossedPlaceholder::source(QSize const& size, quint64 key)
{
    return PictureSource::fromDecoder(size, key, [size, key] {
        return PictureCache::obtain(key, [&size] { return image(size); });
    });
}

} // namespace Model
