#include "export/ExportFrame.h"

#include "export/ExportImage.h"
#include "rendering/LayerPictureCache.h"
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
    // As the painter of ExportImage::paintLayer holds it.
    part.opacity = std::clamp(opacity, 0.0, 1.0);
    if (auto const* strokes = qobject_cast<StrokeLayer const*>(&layer)) {
        part.coverage = strokes->coverageAt(frame);
        part.table = ColouredInk::tableOf(
            allLinesBlack ? StrokeLayer::blackColorTable() : strokes->colorTable(), part.opacity,
            true);
        // Colours that paint blank coverage too are never given to strokes.
        if (part.table[0] != 0u)
            part.coverage = CoverageSource();
    } else if (auto const* pictures = qobject_cast<ReferenceLayer const*>(&layer)) {
        part.picture = pictures->pictureAt(frame);
        part.frameSize = layer.frameSize();
    } else {
        // A layer of another kind is painted here, at once, as a picture of
        // the frame's size.
        QImage own = ExportImage::canvas(m_frameSize, true);
        QPainter painter(&own);
        layer.drawAtFullOpacity(frame, &painter, own.rect(), allLinesBlack);
        painter.end();
        part.picture = PictureSource::fromImage(own, 0);
        part.frameSize = m_frameSize;
    }
    if (!part.coverage.isNull() || !part.picture.isNull())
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
        LayerPictureCache::Request request;
        if (!part.coverage.isNull()) {
            request.coverage = part.coverage;
            request.table = part.table;
            // The table carries the opacity.
            cache.take(request).paint(&painter, rect);
            continue;
        }
        request.picture = part.picture;
        request.frameSize = part.frameSize;
        painter.save();
        painter.setOpacity(part.opacity);
        // A picture's own pixels, not kept: each is shown for a while, and
        // an export goes through them once.
        LayerPicture::ofPicture(request.picture, request.frameSize, 1).paint(&painter, rect);
        painter.restore();
    }
    return canvas;
}

} // namespace Model
