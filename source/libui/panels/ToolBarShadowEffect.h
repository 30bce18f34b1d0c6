#pragma once

#include <QColor>
#include <QGraphicsEffect>

#include <memory>

namespace UI {

// The tool bar's soft shadow all round. The bar floats over the canvas, so
// it is painted again with every frame the canvas shows; the blur behind it
// is made once for each look of the bar and kept, not blurred anew each
// time.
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
    // How many times the shadow has been blurred, for telling a kept shadow
    // from one made again.
    int blurs() const;

protected:
    void draw(QPainter* painter) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace UI
