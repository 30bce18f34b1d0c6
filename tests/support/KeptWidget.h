#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <utility>

// A widget as the window keeps it: every region a paint event is given is
// painted again, in turn, over one image, as the window's backing store has
// it painted. Nothing is read from the screen.
class KeptWidget : public QObject
{
public:
    explicit KeptWidget(QWidget* widget)
        : m_widget(widget)
        , m_kept(painted(widget->rect()))
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == m_widget && event->type() == QEvent::Paint && !m_painting)
            m_regions << static_cast<QPaintEvent*>(event)->region();
        return false;
    }

    // Lets the repaints asked for so far run and paints their regions over
    // the kept image; answers the area they covered.
    qint64 settle()
    {
        QCoreApplication::processEvents();
        qint64 area = 0;
        for (QRegion const& region : std::exchange(m_regions, {})) {
            for (QRect const& rect : region)
                area += qint64(rect.width()) * rect.height();
            QImage const part = painted(region);
            QPainter p(&m_kept);
            p.setClipRegion(region);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, part);
        }
        return area;
    }

    QImage const& kept() const { return m_kept; }

    // The whole widget painted afresh in one paint event.
    QImage fresh() { return painted(m_widget->rect()); }

private:
    QImage painted(QRegion const& region)
    {
        QImage image(m_widget->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::magenta);
        m_painting = true;
        m_widget->render(&image, region.boundingRect().topLeft(), region,
                         QWidget::DrawWindowBackground | QWidget::DrawChildren);
        m_painting = false;
        return image;
    }

    QWidget* m_widget;
    QImage m_kept;
    QList<QRegion> m_regions;
    bool m_painting = false;
};

// The first pixel where two images differ, for the failure message.
inline QString firstDifference(QImage const& a, QImage const& b)
{
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("(%1, %2): %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
    return QString();
}
