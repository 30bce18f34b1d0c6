#include "media/VideoGenerator.h"

#include <QDebug>


extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libavutil/version.h>
}

VideoGenerator::VideoGenerator(QObject* parent)
    : PipelineWorker(parent)
{
}

void VideoGenerator::setProvider(std::function<QImage()> const& provider)
{
    m_provider = provider;
}

void VideoGenerator::setTimeBase(AVRational timeBase)
{
    m_timeBase = timeBase;
}

void VideoGenerator::setFrameSize(QSize size)
{
    m_frameSize = size;
}

void VideoGenerator::setOutput(FrameQueue* output)
{
    m_output = output;
}

QImage VideoGenerator::nextImage()
{
    // A cancelled or failed movie asks for nothing more.
    if (!m_provider || aborted())
        return {};
    QImage image = m_provider();
    if (image.isNull())
        return image;
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The frame shows the image's pixels where they lie, held by a reference
// to the image for as long as the frame or a filter needs them: a copy would
// cost a fresh frame buffer each time, first touched page by page, as much
// as the conversion to YUV after it. Null when memory ran short.
AVFrame* VideoGenerator::framing(QImage const& image)
{
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    auto* held = new QImage(image);
    frame->buf[0] = av_buffer_create(const_cast<uint8_t*>(held->constBits()), size_t(held->sizeInBytes()),
                                     [](void* opaque, uint8_t*) { delete static_cast<QImage*>(opaque); }, held,
                                     AV_BUFFER_FLAG_READONLY);
    if (!frame->buf[0]) {
        delete held;
        av_frame_free(&frame);
        return nullptr;
    }
    frame->data[0] = frame->buf[0]->data;
    frame->linesize[0] = int(held->bytesPerLine());
    frame->format = AV_PIX_FMT_BGRA;
    frame->width = held->width();
    frame->height = held->height();
    return frame;
}

void VideoGenerator::work()
{
    if (!m_output)
        return;
    QImage image = nextImage();
    for (;;) {
        if (image.isNull() || aborted())
            break;
        if (image.size() != m_frameSize) {
            qWarning() << "Frame of size" << image.size() << "in a movie of size" << m_frameSize;
            fail();
            break;
        }
        AVFrame* frame = framing(image);
        if (!frame) {
            qDebug() << "Could not allocate frame.";
            fail();
            break;
        }
        frame->color_trc = AVCOL_TRC_IEC61966_2_1;
        frame->colorspace = AVCOL_SPC_RGB;
        frame->color_range = AVCOL_RANGE_JPEG;
        frame->sample_aspect_ratio = AVRational{1, 1};
        frame->time_base = m_timeBase;
        frame->pts = m_nextPts++;
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 2, 100)
        frame->duration = 1;
#else
        frame->pkt_duration = 1;
#endif
        image = nextImage();
        m_output->push(&frame);
    }
    m_output->pushEnd();
}
