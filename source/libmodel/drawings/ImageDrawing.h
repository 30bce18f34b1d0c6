#pragma once

#include "drawings/Drawing.h"
#include "drawings/PictureSource.h"

#include <memory>

class QPainter;
class QRect;
class QRectF;

namespace Model {

// A raster picture, as shown by reference layers. The picture keeps its own
// pixels whatever the frame size; it is fitted into the frame when drawn.
class ImageDrawing : public Drawing
{
public:
    // A picture of 16-bit samples is kept in 8 bits, as one of 8-bit samples
    // is: it is only ever shown, and at twice the memory it would be
    // converted again on every paint. Given the only reference, the picture
    // is converted in place.
    explicit ImageDrawing(QImage image);
    ImageDrawing(ImageDrawing const& other);
    ImageDrawing& operator=(ImageDrawing const&) = delete;
    ~ImageDrawing() override;

    int type() const override;
    Drawing* clone() const override;
    // Built once per size and kept until the size changes or it is
    // invalidated. The colour list has no meaning for pictures.
    QImage thumbnail(QSize const& size, QList<unsigned int> const& colors) const override;
    void invalidateThumbnail() override;
    void changeFrameSize(QSize const& newSize, KW::FitMode fitMode) override;
    void add(Drawing const* other) override;

    QImage image() const;
    // The picture as it stands now, for reading on other threads; null
    // without a picture.
    PictureSource pictureSource() const;

    // Paints the part of the picture that falls into rect of a frame of the
    // given size: unscaled when the picture has the frame's size, otherwise
    // fitted and centred keeping its aspect ratio.
    void draw(QPainter* painter, QSize const& frameSize, QRect const& rect) const;
    // As draw, for a picture taken from a source.
    static void drawPicture(QPainter* painter, QImage const& picture, QSize const& frameSize,
                            QRect const& rect);
    // Where a picture of the size lands in a frame of frameSize, as draw
    // places it.
    static QRectF placement(QSize const& pictureSize, QSize const& frameSize);

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace Model
