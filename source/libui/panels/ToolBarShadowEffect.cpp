#include "panels/ToolBarShadowEffect.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace UI {

struct ToolBarShadowEffect::Private
{
    qreal radius = 1.0;
    QColor color{63, 63, 63, 180};
    // The bar as last painted, and it over its shadow.
    QImage source;
    QImage shadowed;
    int blurs = 0;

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
    updateBoundingRect();
}

void ToolBarShadowEffect::setColor(QColor const& color)
{
    if (d->color == color)
        return;
    d->color = color;
    d->source = QImage();
    update();
}

QRectF ToolBarShadowEffect::boundingRectFor(QRectF const& rect) const
{
    return rect.adjusted(-d->radius, -d->radius, d->radius, d->radius);
}

int ToolBarShadowEffect::blurs() const
{
    return d->blurs;
}

void ToolBarShadowEffect::draw(QPainter* painter)
{
    QPoint offset;
    QPixmap const bar = sourcePixmap(Qt::DeviceCoordinates, &offset, PadToEffectiveBoundingRect);
    if (bar.isNull())
        return;
    // Painting the bar is cheap beside blurring it; comparing its pixels
    // tells whether the kept shadow still fits.
    QImage const painted = bar.toImage();
    if (painted != d->source || d->shadowed.isNull()) {
        d->shadowed = d->shadowedOf(bar);
        d->source = painted;
        ++d->blurs;
    }
    QTransform const restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, d->shadowed);
    painter->setWorldTransform(restore);
}

} // namespace UI
