#include "export/ExportFrame.h"

#include "export/ExportImage.h"
#include "scene/ReferenceLayer.h"
#include "scene/StrokeLayer.h"

#include <QPainter>

#include <algorithm>

namespace Model {

ExportFrame::ExportFrame(QSize const& frameSize, bool transparent)
    : m_frameSize(frameSize)
    , m_transparent(transparent)
{
}

void ExportFrame::addLayer(VisualLayer const& layer, int frame, double opacity,
                           bool allLinesBlack)
{
    Part part;
    LayerPictureCache::Request& request = part.request;
    // As the painter of ExportImage::paintLayer holds it.
    part.opacity = std::clamp(opacity, 0.0, 1.0);
    if (auto const* strokes = qobject_cast<StrokeLayer const*>(&layer)) {
        request.coverage = strokes->coverageAt(frame);
        request.table = ColouredInk::tableOf(
            allLinesBlack ? StrokeLayer::blackColorTable() : strokes->colorTable(), part.opacity,
            true);
        // Colours that paint blank coverage too are never given to strokes.
        if (request.table[0] != 0u)
            request.coverage = CoverageSource();
    } else if (auto const* pictures = qobject_cast<ReferenceLayer const*>(&layer)) {
        request.picture = pictures->pictureAt(frame);
        request.frameSize = layer.frameSize();
    } else {
        // A layer of another kind is painted here, at once, as a picture of
        // the frame's size.
        QImage own = ExportImage::canvas(m_frameSize, true);
        QPainter painter(&own);
        layer.drawAtFullOpacity(frame, &painter, own.rect(), allLinesBlack);
        painter.end();
        request.picture = PictureSource::fromImage(own, 0);
        request.frameSize = m_frameSize;
    }
    if (!request.isNull())
        m_parts.append(part);
}

QImage ExportFrame::composite(LayerPictureCache& cache) const
{
    QImage canvas = ExportImage::canvas(m_frameSize, m_transparent);
    if (canvas.isNull())
        return canvas;
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QRect const rect = canvas.rect();
    for (Part const& part : m_parts) {
        // The table carries a coverage's opacity.
        if (!part.request.coverage.isNull()) {
            cache.take(part.request).paint(&painter, rect);
            continue;
        }
        painter.save();
        painter.setOpacity(part.opacity);
        // A picture's own pixels, not kept: each is shown for a while, and
        // an export goes through them once.
        LayerPicture::ofPicture(part.request.picture, part.request.frameSize, 1)
            .paint(&painter, rect);
        painter.restore();
    }
    return canvas;
}

} // namespace Model
