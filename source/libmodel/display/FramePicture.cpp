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
    m_patches.clear();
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
    m_patches.clear();
}

void FramePicture::patch(QRect const& area, QImage const& image, QRect const& imageArea)
{
    if (!m_made || area.isEmpty() || image.size() != imageArea.size() || !imageArea.contains(area))
        return;
    // A piece under the new one shows nowhere any more.
    m_patches.removeIf([&area](Patch const& under) { return area.contains(under.area); });
    m_patches.append({area, image, imageArea});
}

QRect FramePicture::patchedArea() const
{
    QRect area;
    for (Patch const& piece : m_patches)
        area |= piece.area;
    return area;
}

qint64 FramePicture::sizeInBytes() const
{
    qint64 bytes = m_image.sizeInBytes();
    for (Patch const& piece : m_patches)
        bytes += piece.image.sizeInBytes();
    return bytes;
}

void FramePicture::fold()
{
    if (m_patches.isEmpty())
        return;
    QRect const whole = area();
    QImage image(whole.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        qWarning("FramePicture: no memory for a %dx%d picture", whole.width(), whole.height());
        return;
    }
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.translate(-whole.topLeft());
    drawParts(&painter, whole, [](QRect const& part) { return QRectF(part); });
    painter.end();
    m_patches.clear();
    m_image = std::move(image);
    m_area = whole;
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
    fold();
    if (m_area.isEmpty() || !painter.begin(&m_image))
        return false;
    painter.translate(-m_area.topLeft());
    return true;
}

QRect FramePicture::area() const
{
    return m_area | patchedArea();
}

void FramePicture::release()
{
    m_image = QImage();
    m_area = QRect();
    m_made = false;
    m_patches.clear();
}

template<typename Place>
QRegion FramePicture::drawParts(QPainter* painter, QRect const& pixels, Place const& place) const
{
    QRect const own = pixels & m_area;
    if (m_patches.isEmpty()) {
        if (own.isEmpty())
            return QRegion();
        QRectF const to = place(own);
        painter->drawImage(to, m_image, QRectF(own.translated(-m_area.topLeft())));
        return to.toAlignedRect();
    }
    // Each pixel once, from the latest piece over it or else the picture's
    // own, so that a mode that replaces pixels gives what one image would.
    // Each image is drawn as far as it reaches and clipped, so that a scaled
    // view blends the pixels at a piece's edge as it does the whole.
    auto const onto = [&place](QRegion const& region) {
        QRegion mapped;
        for (QRect const& part : region)
            mapped += place(part).toAlignedRect();
        return mapped;
    };
    QRegion drawn;
    QRegion covered;
    auto const draw = [&](QRegion const& shown, QImage const& image, QRect const& imageArea,
                          QRect const& source) {
        if (shown.isEmpty() || source.isEmpty())
            return;
        QRegion const to = onto(shown);
        painter->save();
        painter->setClipRegion(to, Qt::IntersectClip);
        painter->drawImage(place(source), image, QRectF(source.translated(-imageArea.topLeft())));
        painter->restore();
        drawn += to;
    };
    for (auto piece = m_patches.crbegin(); piece != m_patches.crend(); ++piece) {
        QRect const part = pixels & piece->area;
        draw(QRegion(part).subtracted(covered), piece->image, piece->imageArea,
             part.adjusted(-1, -1, 1, 1) & piece->imageArea);
        covered += piece->area;
    }
    draw(QRegion(own).subtracted(covered), m_image, m_area, own);
    return drawn;
}

void FramePicture::paint(QPainter* painter, QRect const& rect) const
{
    if (m_level == 1) {
        paintPixels(painter, rect);
        return;
    }
    if (!m_made || rect.isEmpty())
        return;
    QRegion const shown = drawParts(painter, AreaReduction::levelRect(rect, m_level),
                                    [this](QRect const& part) {
                                        return QRectF(AreaReduction::frameRect(part, m_level));
                                    });
    if (painter->compositionMode() == QPainter::CompositionMode_SourceOver)
        return;
    for (QRect const& rest : QRegion(rect).subtracted(shown))
        painter->fillRect(rest, Qt::transparent);
}

void FramePicture::paintPixels(QPainter* painter, QRect const& rect) const
{
    if (!m_made || rect.isEmpty())
        return;
    QRegion const shown =
        drawParts(painter, rect, [](QRect const& part) { return QRectF(part); });
    // Over the painter's pixels transparent ones change nothing, except in
    // the modes that replace or clear what is there.
    if (painter->compositionMode() == QPainter::CompositionMode_SourceOver)
        return;
    for (QRect const& rest : QRegion(rect).subtracted(shown))
        painter->fillRect(rest, Qt::transparent);
}

} // namespace Model
