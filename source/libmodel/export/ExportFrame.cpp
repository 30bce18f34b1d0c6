#include "export/ExportFrame.h"

#include "display/FrameRecipe.h"
#include "export/ExportImage.h"
#include "export/PictureUses.h"
#include "scene/StrokeLayer.h"

#include <QPainter>

#include <algorithm>
#include <optional>
#include <utility>

namespace Model {

ExportFrame::ExportFrame(QSize const& frameSize, bool transparent)
    : m_frameSize(frameSize)
    , m_transparent(transparent)
{
}

void ExportFrame::addLayer(VisualLayer const& layer, int frame, double opacity,
                           bool allLinesBlack, PictureUses const* uses)
{
    Part part;
    LayerPictureCache::Request& request = part.request;
    // As the painter of ExportImage::paintLayer holds it.
    part.opacity = std::clamp(opacity, 0.0, 1.0);
    if (std::optional<LayerPictureCache::Request> made =
            FrameRecipe::layerRequest(layer, frame, 1, part.opacity, nullptr, allLinesBlack)) {
        request = std::move(*made);
        if (uses)
            request.picture = uses->forImage(request.picture);
    } else if (!qobject_cast<StrokeLayer const*>(&layer)) {
        // A layer of another kind is painted here, at once, as a picture of
        // the frame's size. Colours that paint blank coverage too are never
        // given to strokes.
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
    if (!canvas.isNull())
        paintOn(canvas, cache);
    return canvas;
}

void ExportFrame::paintOn(QImage& canvas, LayerPictureCache& cache) const
{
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
        // A picture's own pixels, not kept as a layer picture: each is
        // shown for a while, and an export goes through them once.
        LayerPicture::ofPicture(part.request.picture, part.request.frameSize, 1)
            .paint(&painter, rect);
        painter.restore();
    }
}

bool ExportFrame::showsSameAs(ExportFrame const& other) const
{
    if (m_frameSize != other.m_frameSize || m_transparent != other.m_transparent
        || m_parts.size() != other.m_parts.size())
        return false;
    for (qsizetype i = 0; i < m_parts.size(); ++i) {
        LayerPictureCache::Request const& mine = m_parts.at(i).request;
        LayerPictureCache::Request const& theirs = other.m_parts.at(i).request;
        if (m_parts.at(i).opacity != other.m_parts.at(i).opacity
            || mine.coverage.isNull() != theirs.coverage.isNull()
            || mine.picture.isNull() != theirs.picture.isNull())
            return false;
        if (!mine.coverage.isNull()
            && (mine.coverage.owner() != theirs.coverage.owner()
                || mine.coverage.version() != theirs.coverage.version()
                || mine.table != theirs.table))
            return false;
        // A layer painted at once has no key to tell its pixels by.
        if (!mine.picture.isNull()
            && (mine.picture.key() == 0 || mine.picture.key() != theirs.picture.key()
                || mine.frameSize != theirs.frameSize))
            return false;
    }
    return true;
}

} // namespace Model
