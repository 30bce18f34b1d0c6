#pragma once

#include "rendering/LayerPictureCache.h"

#include <QImage>
#include <QList>
#include <QSize>

namespace Model {

class PictureUses;
class VisualLayer;

// One exported image, as what its layers show: taken on the GUI thread, and
// composited on any thread afterwards, pixel for pixel as
// ExportImage::paintLayer paints the layers one over the other, while the
// scene itself is neither read nor locked.
class ExportFrame
{
public:
    ExportFrame(QSize const& frameSize, bool transparent);

    // The layer's frame (past its end as its beyond-last mode shows it) at
    // the layer opacity given, lines in black when asked; its picture read
    // as the export's uses say (none: kept for later). GUI thread only.
    void addLayer(VisualLayer const& layer, int frame, double opacity, bool allLinesBlack,
                  PictureUses const* uses = nullptr);

    // The image; null when there is no memory for it. The cache keeps a
    // drawing's coloured ink for the next image that shows it.
    QImage composite(LayerPictureCache& cache) const;
    // As composite, over a canvas of the frame's size made as
    // ExportImage::canvas makes one (a canvas used again, say).
    void paintOn(QImage& canvas, LayerPictureCache& cache) const;

    // Whether this image is known to be pixel for pixel the other's: the same
    // coverage through the same colours and the same pictures, over the
    // same canvas. False when either has a layer painted at once.
    bool showsSameAs(ExportFrame const& other) const;

private:
    // A layer's picture at full size, and the opacity a picture is painted
    // at (a coverage's table carries its own).
    struct Part
    {
        LayerPictureCache::Request request;
        double opacity = 1.0;
    };

    QSize m_frameSize;
    bool m_transparent;
    QList<Part> m_parts;
};

} // namespace Model
