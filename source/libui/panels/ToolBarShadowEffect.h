#pragma once

#include <QColor>
#include <QGraphicsEffect>

#include <functional>
#include <memory>

namespace UI {

// The tool bar's soft shadow all round. The bar floats over the canvas, so
// it is painted again with every frame the canvas shows: the bar, as
// rendered, and the blur behind it are kept and painted as they are, the
// bar rendered again only once it says it changed (barChanged) or it is
// painted at another place, size or pixel ratio, and blurred again only
// when that gives other pixels. The shadow is the one the standard drop
// shadow casts, made without its scene of graphics items.
class ToolBarShadowEffect : public QGraphicsEffect
{
    Q_OBJECT

public:
    explicit ToolBarShadowEffect(QObject* parent = nullptr);
    ~ToolBarShadowEffect() override;

    qreal blurRadius() const;
    void setBlurRadius(qreal radius);
    void setColor(QColor const& color);
    QRectF boundingRectFor(QRectF const& rect) const override;
    // What the bar shows changed: it is rendered again at its next paint.
    void barChanged();
    // Paints the bar at its own coordinates, as its paint event does. Given,
    // the bar is rendered with it rather than through the widget's render,
    // which first lays out every widget of the window not yet laid out,
    // hidden ones too (menus, pop-ups): a tenth of the window's first paint.
    void setBarPainter(std::function<void(QPainter&)> paint);
    // How many times the shadow has been blurred, and the bar rendered, for
    // telling a kept shadow or bar from one made again.
    int blurs() const;
    int barRenders() const;

protected:
    void draw(QPainter* painter) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace UI
