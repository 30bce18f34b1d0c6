#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <memory>

class QIODevice;

namespace Model {

// The frames of a GIF read from a QIODevice, each as the whole picture the
// GIF shows at that frame, composed as browsers compose it: the picture
// starts transparent; a frame disposed of to the background leaves its area
// transparent, one disposed of to what it covered leaves the picture as it
// was before it. A GIF whose header gives no size is as large as its frames
// reach. Reads nothing but the device, and no frame's pixels before they are
// asked for. For one reading, on one thread at a time.
class GifDecoder
{
public:
    // The device is not owned and must outlive the decoder; it is read from
    // its current position, where the GIF starts.
    explicit GifDecoder(QIODevice* device);
    ~GifDecoder();

    GifDecoder(GifDecoder const&) = delete;
    GifDecoder& operator=(GifDecoder const&) = delete;

    // Reads the header; false when the bytes are no GIF or give no size.
    bool open();
    // The size of every frame, once open.
    QSize size() const;
    // The next frame (QImage::Format_ARGB32), or a null image after the
    // last one and at the first frame that cannot be decoded or ends with
    // the file. Call only once the size is known to be one the program
    // takes.
    QImage nextFrame();
    // Whether the frames stopped where the file ends inside a frame or an
    // extension: a GIF cut short, which its frames before do not make up
    // for. A GIF that ends between blocks, without its trailer, is whole.
    bool isCut() const;
    // Where the last frame's picture may differ from the one before (where
    // it drew, and the area of the one it disposed of): all of it for the
    // first. A frame costs what it covers, not the size of the picture, but
    // for what the caller does with the whole picture.
    QRect changed() const;
    // Bytes of the picture the last frame went over, whatever it changed:
    // the pixels its codes spelt out on the picture, transparent ones too,
    // and the copies a disposal to what it covered takes aside and back.
    qint64 passedOver() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace Model
