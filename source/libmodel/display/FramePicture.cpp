#include "display/FramePicture.h"

#include "rendering/AreaReduction.h"

#include <QPainter>
#include <QRegion>
#include <QtDebug>

#include <cstring>

namespace Model {

void FramePicture::reset(QRect const& area, QRect const& replaced)
{
    reset(1, area, replaced);
}

void FramePicture::reset(int level, QRect const& area, QRect const& replaced)
{
    m_made = true;
    // Pixels of another level have nothing to keep.
    if (level != m_level) {
        m_level = level;
        m_image = QImage();
    }
    m_area = area.isEmpty() ? QRect() : area;
    if (m_area.isEmpty()) {
        m_image = QImage();
        return;
    }
    // The inked part changes from frame to frame: memory large enough for it
    // is kept, and only the part in use is cleared; pixels shared with a
    // picture composed elsewhere are not written to.
    QSize const size = m_area.size();
    if (!m_image.isDetached())
        m_image = QImage();
    if (m_image.width() < size.width() || m_image.height() < size.height()) {
        m_image = QImage(size.expandedTo(m_image.size()), QImage::Format_ARGB32_Premultiplied);
        if (m_image.isNull()) {
            qWarning("FramePicture: no memory for a %dx%d picture", size.width(), size.height());
            m_area = QRect();
            return;
        }
        m_image.fill(Qt::transparent);
        return;
    }
    // What the caller replaces at once need not be cleared first.
    QRect const kept = (replaced & m_area).translated(-m_area.topLeft());
    auto const clear = [this](int y, int from, int to) {
        if (from < to)
            std::memset(reinterpret_cast<QRgb*>(m_image.scanLine(y)) + from, 0,
                        size_t(to - from) * sizeof(QRgb));
    };
    for (int y = 0; y < size.height(); ++y) {
        if (y < kept.top() || y > kept.bottom()) {
            clear(y, 0, size.width());
        } else {
            clear(y, 0, kept.left());
            clear(y, kept.right() + 1, size.width());
        }
    }
}

void FramePicture::adopt(int level, QRect const& area, QImage const& image)
{
    m_made = true;
    m_level = level;
    m_image = image;
    m_area = image.isNull() ? QRect() : area;
}

FramePicture FramePicture::scaled(int level) const
{
    if (level == m_level)
        return *this;
    FramePicture scaled;
    if (!m_made)
        return scaled;
    QRect const area = AreaReduction::frameRect(m_area, m_level);
    scaled.reset(level, m_area.isEmpty() ? QRect() : AreaReduction::levelRect(area, level));
    QPainter painter;
    if (scaled.begin(painter)) {
        painter.scale(1.0 / level, 1.0 / level);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        paint(&painter, area);
    }
    return scaled;
}

bool FramePicture::begin(QPainter& painter)
{
    if (m_area.isEmpty() || !painter.begin(&m_image))
        return false;
    painter.translate(-m_area.topLeft());
    return true;
}

QRect const& FramePicture::area() const
{
    return m_area;
}

void FramePicture::release()
{
    m_image = QImage();
    m_area = QRect();
    m_made = false;
}

void FramePicture::paint(QPainter* painter, QRect const& rect) const
{
    if (m_level == 1) {
        paintPixels(painter, rect);
        return;
    }
    if (!m_made || rect.isEmpty())
        return;
    QRect const part = AreaReduction::levelRect(rect, m_level) & m_area;
    QRectF shown;
    if (!part.isEmpty()) {
        shown = QRectF(AreaReduction::frameRect(part, m_level));
        painter->drawImage(shown, m_image, QRectF(part.translated(-m_area.topLeft())));
    }
    if (painter->compositionMode() == QPainter::CompositionMode_SourceOver)
        return;
    for (QRect const& rest : QRegion(rect).subtracted(QRegion(shown.toAlignedRect())))
        painter->fillRect(rest, Qt::transparent);
}

void FramePicture::paintPixels(QPainter* painter, QRect const& rect) const
{
    if (!m_made || rect.isEmpty())
        return;
    QRect const part = rect & m_area;
    if (!part.isEmpty())
        painter->drawImage(part, m_image, part.translated(-m_area.topLeft()));
    // Over the painter's pixels transparent ones change nothing, except in
    // the modes that replace or clear what is there.
    if (painter->compositionMode() == QPainter::CompositionMode_SourceOver)
        return;
    for (QRect const& rest : QRegion(rect).subtracted(QRegion(part)))
        painter->fillRect(rest, Qt::transparent);
}

} // namespace Model
