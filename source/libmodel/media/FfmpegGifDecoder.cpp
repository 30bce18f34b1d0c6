/*
 * Reads a GIF's frames through a MediaInput opened for GIFs and the codec context it provides.
 * open() caps the decoder's picture size and resets the reading state. Each nextFrame() call feeds
 * packets to the decoder until it gives out a frame, which is then copied into a QImage. After the
 * first null image every later call also returns null.
 */
#include "media/FfmpegGifDecoder.h"

#include "media/MediaInput.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixfmt.h>
}

struct FfmpegGifDecoder::Data
{
    std::unique_ptr<MediaInput> input;
    // Pixel cap, applied both to the decoder in open() and to each frame before it is copied.
    qint64 maximumPixels = 0;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    bool open = false;
    // Set once the empty flush packet has been sent, so no more packets are read from the file.
    bool draining = false;
    // Sticky end flag: once set, nextFrame returns null at once until open() clears it.
    bool done = false;
};

FfmpegGifDecoder::FfmpegGifDecoder(QIODevice* device, qint64 maximumPixels)
    : d(std::make_unique<Data>())
{
    d->input = std::make_unique<MediaInput>(device, MediaInput::Kind::Gif);
    d->maximumPixels = maximumPixels;
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
}

FfmpegGifDecoder::~FfmpegGifDecoder()
{
    av_packet_free(&d->packet);
    av_frame_free(&d->frame);
    d->input.reset();
}

bool FfmpegGifDecoder::open()
{
    d->open = false;
    // Either allocation in the constructor may have failed, so a null packet or frame makes
    // opening fail rather than crash later.
    if (!d->input->isValid() || !d->packet || !d->frame || d->input->open() < 0)
        return false;
    AVCodecContext* const codec = d->input->decoderContext();
    // The decoder refuses to make a larger picture, whatever the file says.
    codec->max_pixels = d->maximumPixels;
    d->open = true;
    d->draining = false;
    d->done = false;
    return true;
}

QImage FfmpegGifDecoder::nextFrame()
{
    if (!d->open || d->done)
        return QImage();
    AVCodecContext* const codec = d->input->decoderContext();
    auto stop = [this] {
        d->done = true;
        return QImage();
    };
    for (;;) {
        // Asks for a frame before reading more input, because one packet can leave several frames
        // in the decoder.
        int ret = avcodec_receive_frame(codec, d->frame);
        if (ret >= 0)
            break;
        if (ret == AVERROR_EOF)
            return stop();
        // EAGAIN means the decoder wants more input. While draining, no input is left to give, so
        // the reading ends.
        if (ret != AVERROR(EAGAIN) || d->draining)
            return stop();
        ret = av_read_frame(d->input->formatContext(), d->packet);
        if (ret < 0) {
            // The end of the file, or bytes past which nothing can be read:
            // what the decoder still holds comes out.
            d->draining = true;
            if (avcodec_send_packet(codec, nullptr) < 0)
                return stop();
            continue;
        }
        // Packets of any other stream are dropped and never reach the decoder.
        if (d->packet->stream_index != d->input->streamIndex()) {
            av_packet_unref(d->packet);
            continue;
        }
        ret = avcodec_send_packet(codec, d->packet);
        av_packet_unref(d->packet);
        if (ret < 0)
            return stop();
    }

    AVFrame const* const frame = d->frame;
    QImage image;
    // The decoder's only format: 32-bit pixels in native byte order, alpha
    // highest, as QImage keeps ARGB32.
    if (frame->format == AV_PIX_FMT_RGB32 && frame->width > 0 && frame->height > 0
        && qint64(frame->width) * frame->height <= d->maximumPixels
        && frame->linesize[0] >= frame->width * 4) {
        image = QImage(frame->width, frame->height, QImage::Format_ARGB32);
        // A failed QImage allocation leaves the image null, which skips the copy and ends the
        // reading below.
        for (int y = 0; !image.isNull() && y < frame->height; ++y)
            std::memcpy(image.scanLine(y), frame->data[0] + qsizetype(y) * frame->linesize[0],
                        size_t(frame->width) * 4);
    }
    // Releases the frame's buffers so the next avcodec_receive_frame can refill it.
    av_frame_unref(d->frame);
    if (image.isNull())
        return stop();
    return image;
}
