#pragma once

#include "drawings/ColouredInk.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

class QPainter;

namespace Model {

class CoverageSource;
class PictureSource;

// What one layer's cell shows, ready to be blended into a composite at one
// level: the frame at 1/level of its size (1: the frame itself). A stroke
// drawing's coverage comes coloured through its layer's table, a picture
// fitted into the frame as the layer places it. At level 1 painting it gives
// exactly what the layer's own drawing gives; at a higher level, what
// shrinking that (AreaReduction) gives, within rounding. Made on any thread;
// copies share their pixels.
class LayerPicture
{
public:
    LayerPicture() = default;

    // The coverage through table (pixels of Format_ARGB32_Premultiplied,
    // transparent at 0): at level 1 only where there is ink, as a stroke
    // drawing paints itself; above it, the coverage shrunk first and coloured
    // after, which is a ninth of the work at level 3.
    // With within (the level's pixels), only that part of it, at the cost
    // of the part: the same pixels there as the whole one's.
    static LayerPicture ofCoverage(CoverageSource const& source, ColouredInk::Table const& table,
                                   int level, QRect const& within = QRect());
    // The picture placed in a frame of frameSize as ImageDrawing draws it.
    static LayerPicture ofPicture(PictureSource const& source, QSize const& frameSize, int level);
    // A whole frame blended from layer pictures (FrameComposition): image
    // (premultiplied) holds the level's pixels of area, the rest of the
    // frame being transparent; layerBytes, what the pictures blended into
    // it hold.
    static LayerPicture ofFrame(QImage const& image, QRect const& area, int level,
                                qsizetype layerBytes);

    bool isNull() const;
    qsizetype sizeInBytes() const;
    // What of that no one else holds too: a picture at level 1 is the
    // decoded picture itself, which its source's holder (the decoded
    // pictures' cache, or the drawing) counts while it keeps it.
    qsizetype ownBytes() const;
    // A frame's pixels and where they lie (the level's pixels).
    QImage const& frameImage() const;
    QRect frameArea() const;
    qsizetype layerBytes() const;

    // Paints what falls into part (the level's pixels) onto painter, whose
    // coordinates are the level's, at the painter's opacity for pictures; a
    // coverage's table carries its opacity.
    void paint(QPainter* painter, QRect const& part) const;
    // The part of part (the level's pixels) that paint() at full opacity
    // covers with opaque pixels, whatever lay under them: a picture without
    // transparency placed on the level's grid. Empty when unsure.
    QRect opaquePart(QRect const& part) const;

private:
    int m_level = 1;
    bool m_made = false;
    // Coverage: the ink and the level rectangle it covers.
    ColouredInk m_ink;
    QRect m_covered;
    // Picture: at level 1 the picture itself, placed as the frame size
    // says; above it the picture shrunk, placed at m_placed.
    QImage m_image;
    // m_image is the source's own picture, not one made from it.
    bool m_borrowed = false;
    QSize m_frameSize;
    QRectF m_placed;
    // Frame: m_image over m_covered.
    bool m_frame = false;
    qsizetype m_layerBytes = 0;
};

} // namespace Model
