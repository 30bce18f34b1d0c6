/*
 * Blends a frame's layers into one premultiplied picture at a level, over only the level rectangle
 * that holds every layer's part. The constructor fixes that area once. compose clears the area,
 * skipping what an opaque first picture will cover, then paints each layer's picture over it in
 * order. It returns the result as a frame picture, with the bytes the layer pictures held.
 */
#include "rendering/FrameComposition.h"

#include "images/PictureBuffers.h"
#include "rendering/AreaReduction.h"

#include <QPainter>
#include <QRegion>

#include <utility>

namespace Model {

FrameComposition::FrameComposition(int level, QList<Layer> layers)
    : m_level(std::max(1, level))
    , m_layers(std::move(layers))
{
    QRect ink;
    for (Layer const& layer : std::as_const(m_layers))
        ink |= layer.part;
    // With no layers or only empty parts the area is empty, and compose gives a made picture with
    // no image.
    m_area = AreaReduction::levelRect(ink, m_level);
}

int FrameComposition::level() const
{
    return m_level;
}

QList<FrameComposition::Layer> const& FrameComposition::layers() const
{
    return m_layers;
}

QRect FrameComposition::area() const
{
    return m_area;
}

LayerPicture FrameComposition::compose(QList<LayerPicture> const& pictures) const
{
    if (m_area.isEmpty())
        return LayerPicture::ofFrame(QImage(), QRect(), m_level, 0);
    QImage image = PictureBuffers::image(m_area.size(), QImage::Format_ARGB32_Premultiplied);
    // A buffer that cannot be had gives a null picture, unlike the empty area's made one.
    if (image.isNull())
        return LayerPicture();
    // A background picture hides whatever the buffer held under it: a large
    // frame would spend as long clearing it as painting over it.
    QRect hidden;
    if (!m_layers.isEmpty() && !pictures.isEmpty() && m_layers.first().opacity >= 1.0)
        hidden = pictures.first().opaquePart(AreaReduction::levelRect(m_layers.first().part, m_level));
    qsizetype layerBytes = 0;
    QPainter painter(&image);
    // The translation lets layer pictures paint in level coordinates. Source mode makes the
    // transparent fill replace the buffer's old pixels.
    painter.translate(-m_area.topLeft());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (QRect const& rest : QRegion(m_area).subtracted(QRegion(hidden)))
        painter.fillRect(rest, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (qsizetype i = 0; i < m_layers.size(); ++i) {
        Layer const& layer = m_layers.at(i);
        // Missing pictures paint nothing but still add their own object size to layerBytes.
        LayerPicture const shown = i < pictures.size() ? pictures.at(i) : LayerPicture();
        layerBytes += shown.sizeInBytes();
        QRect const levelPart = AreaReduction::levelRect(layer.part, m_level);
        // Only a layer whose request has a picture takes the layer's opacity.
        if (!layer.request.picture.isNull()) {
            painter.save();
            painter.setOpacity(layer.opacity);
            shown.paint(&painter, levelPart);
            painter.restore();
        } else {
            shown.paint(&painter, levelPart);
        }
    }
    painter.end();
    return LayerPicture::ofFrame(image, m_area, m_level, layerBytes);
}

} // namespace Model
