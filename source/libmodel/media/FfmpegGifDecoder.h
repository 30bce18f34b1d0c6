#pragma once

#include <QImage>

#include <memory>

class QIODevice;

// The frames of a GIF read by FFmpeg from a QIODevice, each as the whole
// picture the GIF shows at that frame: FFmpeg's decoder keeps the picture
// between frames and disposes of each frame as the GIF says (keep it,
// restore its area to the background, or to what it covered). Nothing but
// the device is ever opened. For one reading, on one thread at a time.
class FfmpegGifDecoder
{
public:
    // The device is not owned and must outlive the decoder. No frame may
    // have more pixels than maximumPixels.
    FfmpegGifDecoder(QIODevice* device, qint64 maximumPixels);
    ~FfmpegGifDecoder();

    FfmpegGifDecoder(FfmpegGifDecoder const&) = delete;
    FfmpegGifDecoder& operator=(FfmpegGifDecoder const&) = delete;

    // Opens the GIF from the device's start; false when FFmpeg finds none.
    bool open();
    // The next frame (QImage::Format_ARGB32), or a null image after the
    // last one and at the first frame that cannot be decoded.
    QImage nextFrame();

private:
    struct Data;
    std::unique_ptr<Data> d;
};
