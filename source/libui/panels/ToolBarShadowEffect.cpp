#include "panels/ToolBarShadowEffect.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTransform>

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

    // The bar over its blurred shadow, as the standard drop shadow paints
    // it: that effect blurs afresh on every paint, so it is asked once here,
    // on a scene of its own.
    QImage shadowedOf(QPixmap const& bar) const
    {
        QGraphicsScene scene;
        auto* item = scene.addPixmap(bar);
        auto* shadow = new QGraphicsDropShadowEffect;
        shadow->setBlurRadius(radius);
        shadow->setColor(color);
        shadow->setOffset(0, 0);
        item->setGraphicsEffect(shadow);
        QImage result(bar.size(), QImage::Format_ARGB32_Premultiplied);
        result.setDevicePixelRatio(bar.devicePixelRatio());
        result.fill(Qt::transparent);
        QPainter painter(&result);
        QRectF const area(QPointF(0, 0), bar.deviceIndependentSize());
        scene.render(&painter, area, area);
        return result;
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
        QPixmap const bar = sourcePixmap(Qt::DeviceCoordinates, &offset, PadToEffectiveBoundingRect);
        ++d->renders;
        if (bar.isNull()) {
            d->shadowed = QImage();
            return;
        }
        // Comparing the bar's pixels tells whether the kept shadow still
        // fits: blurring costs far more.
        QImage const painted = bar.toImage();
        if (painted != d->source || d->shadowed.isNull()) {
            d->shadowed = d->shadowedOf(bar);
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
