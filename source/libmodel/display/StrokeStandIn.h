#pragma once

#include <QImage>
#include <QRect>

class QPainter;

namespace Model {

class DrawLayer;
class FramePicture;
class SingleStroke;

// What stands in for the frame under a stroke while the workers have yet to
// make the other layers' picture: the frame as shown before the stroke,
// with the layer drawn on taken out of it and put in again as the stroke
// changes it. Painted over the frame as it was, the layer showed the
// eraser's marks nowhere and half-transparent ink twice. Made over what a
// repaint of the stroke exposes alone, on the GUI thread.
class StrokeStandIn
{
public:
    // The pixels of a frame whose top layer's pixels were before (in the
    // frame's pixels) and are after: what the frame shows with the layer
    // as it is now. Where the layer was opaque, what lay under it is not
    // known, and the layer alone shows. All premultiplied, of one size.
    static QImage swapped(QImage const& frame, QImage const& before, QImage const& after);
    // The layer's part of the frame at a level over pixels (the level's),
    // with the stroke in progress when given.
    static QImage layerPart(DrawLayer const& layer, int frame, QRect const& pixels, int level,
                            SingleStroke const* stroke);
    // What the picture shows over pixels (its level's).
    static QImage picturePart(FramePicture const& picture, QRect const& pixels);
    // Paints over live (frame pixels) the frame shown before the stroke
    // with the layer as the stroke changes it; false where it could not.
    static bool paint(QPainter* painter, FramePicture const& shown, DrawLayer const& layer,
                      int frame, QSize const& frameSize, QRect const& live,
                      SingleStroke const* stroke);
};

} // namespace Model
