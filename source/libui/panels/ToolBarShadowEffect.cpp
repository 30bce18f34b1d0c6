#include "panels/ToolBarShadowEffect.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTransform>

// The blur of Qt's own drop shadow (QtWidgets exports it): the same routine
// gives the same shadow.
void qt_blurImage(QPainter* painter, QImage& blurImage, qreal radius, bool quality, bool alphaOnly,
                  int transposed = 0);

namespace UI {

struct ToolBarShadowEffect::Private
{
    qreal radius = 1.0;
    QColor color{63, 63, 63, 180};
    // The bar as last rendered, and it over its shadow, painted at offset
    // (device pixels).
    QImage source;
    QImage shadowed;
    QPoint offset;
    // Where the bar was rendered for: the painter's transform, its device's
    // size and pixel ratio, and the bar's own size. The bar's pixels depend
    // on nothing else but what it shows.
    struct Place
    {
        QTransform transform;
        QSize device;
        qreal pixelRatio = 0;
        QRectF bar;
        bool operator==(Place const& other) const
        {
            return transform == other.transform && device == other.device
                && qFuzzyCompare(pixelRatio, other.pixelRatio) && bar == other.bar;
        }
    };
    Place place;
    bool changed = true;
    int blurs = 0;
    int renders = 0;

    std::function<void(QPainter&)> paintBar;

    // The bar over its blurred shadow, as the standard drop shadow paints
    // it: its alpha blurred, filled with the colour, the bar over it. That
    // effect does so afresh on every paint; here it is done once a look.
    QImage shadowedOf(QImage const& bar) const
    {
        QImage alpha = bar.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage result(bar.size(), QImage::Format_ARGB32_Premultiplied);
        result.setDevicePixelRatio(bar.devicePixelRatio());
        result.fill(Qt::transparent);
        QPainter painter(&result);
        qt_blurImage(&painter, alpha, radius, false, true);
        painter.end();
        painter.begin(&result);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(result.rect(), color);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(QPointF(0, 0), bar);
        return result;
    }

    // The bar as the painter's device shows it, on transparent ground padded
    // for its shadow, and where it goes on the device; a null image where
    // the bar paints itself only through the widget's render.
    QImage barOnDevice(QPainter const* painter, QRectF const& bar, QPoint* at) const
    {
        QTransform const transform = painter->worldTransform();
        if (!paintBar || transform.type() > QTransform::TxTranslate)
            return QImage();
        qreal const ratio = painter->device()->devicePixelRatio();
        QRect const padded = transform.mapRect(bar.adjusted(-radius, -radius, radius, radius)).toAlignedRect();
        QImage image(padded.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter on(&image);
        on.translate(transform.map(bar.topLeft()) - QPointF(padded.topLeft()));
        paintBar(on);
        *at = padded.topLeft();
        return image;
    }
};

ToolBarShadowEffect::ToolBarShadowEffect(QObject* parent)
    : QGraphicsEffect(parent), d(std::make_unique<Private>())
{
}

ToolBarShadowEffect::~ToolBarShadowEffect() = default;

qreal ToolBarShadowEffect::blurRadius() const
{
    return d->radius;
}

void ToolBarShadowEffect::setBlurRadius(qreal radius)
{
    if (qFuzzyCompare(d->radius, radius))
        return;
    d->radius = radius;
    d->source = QImage();
    d->changed = true;
    updateBoundingRect();
}

void ToolBarShadowEffect::setColor(QColor const& color)
{
    if (d->color == color)
        return;
    d->color = color;
    d->source = QImage();
    d->changed = true;
    update();
}

QRectF ToolBarShadowEffect::boundingRectFor(QRectF const& rect) const
{
    return rect.adjusted(-d->radius, -d->radius, d->radius, d->radius);
}

void ToolBarShadowEffect::barChanged()
{
    d->changed = true;
}

void ToolBarShadowEffect::setBarPainter(std::function<void(QPainter&)> paint)
{
    d->paintBar = std::move(paint);
    d->changed = true;
}

int ToolBarShadowEffect::blurs() const
{
    return d->blurs;
}

int ToolBarShadowEffect::barRenders() const
{
    return d->renders;
}

void ToolBarShadowEffect::sourceChanged(ChangeFlags /*flags*/)
{
    d->changed = true;
}

void ToolBarShadowEffect::draw(QPainter* painter)
{
    QPaintDevice const* const device = painter->device();
    if (!device)
        return;
    Private::Place const place{painter->worldTransform(), QSize(device->width(), device->height()),
                               device->devicePixelRatio(), sourceBoundingRect(Qt::LogicalCoordinates)};
    // Rendering the bar paints its art again, about a millisecond at every
    // frame of a play: a repaint of the canvas beneath paints the kept one.
    if (d->changed || !(place == d->place) || d->shadowed.isNull()) {
        QPoint offset;
        QImage painted = d->barOnDevice(painter, place.bar, &offset);
        if (painted.isNull())
            painted = sourcePixmap(Qt::DeviceCoordinates, &offset, PadToEffectiveBoundingRect).toImage();
        ++d->renders;
        if (painted.isNull()) {
            d->shadowed = QImage();
            return;
        }
        // Comparing the bar's pixels tells whether the kept shadow still
        // fits: blurring costs far more.
        if (painted != d->source || d->shadowed.isNull()) {
            d->shadowed = d->shadowedOf(painted);
            d->source = painted;
            ++d->blurs;
        }
        d->offset = offset;
        d->place = place;
        d->changed = false;
    }
    QTransform const restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(d->offset, d->shadowed);
    painter->setWorldTransform(restore);
}

} // namespace UI
