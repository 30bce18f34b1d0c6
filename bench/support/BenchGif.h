#pragma once

// A GIF whose every frame is another picture of flat shapes, so that each
// frame changes the whole canvas: what an honest animated GIF costs to read.
#include "BenchPictures.h"

#include "media/GifWriter.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace BenchPictures {

inline QByteArray movingGif(int frames, QSize const& size)
{
    MsfGifHandle handle{};
    msf_gif_bgra_flag = 1;
    if (!msf_gif_begin(&handle, size.width(), size.height()))
        return QByteArray();
    for (int i = 0; i < frames; ++i) {
        QImage image = flatShapes(size, i).convertToFormat(QImage::Format_ARGB32);
        if (!msf_gif_frame(&handle, image.bits(), 4, 16, int(image.bytesPerLine())))
            return QByteArray();
    }
    MsfGifOutput const output = msf_gif_end(&handle);
    QByteArray made(static_cast<char const*>(output.data), qsizetype(output.dataSize));
    msf_gif_free(output);
    return made;
}

} // namespace BenchPictures
