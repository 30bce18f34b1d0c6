#pragma once

#include "rendering/LayerPicture.h"
#include "rendering/LayerPictureCache.h"

#include <QList>
#include <QRect>

namespace Model {

// A frame as the canvas shows it at one level: the layers' pictures blended
// in their order, each over the part of the frame it may cover. It names
// only sources, never the layers, so that a worker can compose the frames
// ahead of the playhead and showing one of them blends nothing; composed on
// any thread, it gives the same pixels.
class FrameComposition
{
public:
    struct Layer
    {
        LayerPictureCache::Request request;
        QRect part; // frame pixels
        // A picture's opacity; a coverage's table carries its own.
        double opacity = 1.0;
    };

    FrameComposition() = default;
    FrameComposition(int level, QList<Layer> layers);

    int level() const;
    QList<Layer> const& layers() const;
    // The level's pixels that hold every layer's part.
    QRect area() const;

    // The frame, blended from the layers' pictures, one for each layer in
    // its order.
    LayerPicture compose(QList<LayerPicture> const& pictures) const;

private:
    int m_level = 1;
    QList<Layer> m_layers;
    QRect m_area;
};

} // namespace Model
