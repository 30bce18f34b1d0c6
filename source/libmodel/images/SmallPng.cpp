#include "images/SmallPng.h"

#include "images/PngChunkWriter.h"

#include <QColorSpace>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Model {

QByteArray SmallPng::streamed(QImage const& image)
{
    if (image.isNull() || qint64(image.width()) * image.height() > mostPixels || image.colorSpace().isValid()
        || !image.textKeys().isEmpty() || !image.offset().isNull())
        return QByteArray();
    QImage picture = image;
    int colourType = 0;
    int samples = 1;
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        break;
    case QImage::Format_RGB32:
        colourType = 2;
        samples = 3;
        break;
    case QImage::Format_ARGB32_Premultiplied:
        picture = image.convertToFormat(QImage::Format_ARGB32);
        [[fallthrough]];
    case QImage::Format_ARGB32:
        colourType = 6;
        samples = 4;
        break;
    default:
        return QByteArray();
    }

    // Each row unfiltered: a byte of filter type, then its samples.
    size_t const rowBytes = 1 + size_t(picture.width()) * size_t(samples);
    std::vector<uchar> raw(rowBytes * size_t(picture.height()));
    for (int y = 0; y < picture.height(); ++y) {
        uchar* into = raw.data() + size_t(y) * rowBytes;
        *into++ = 0;
        if (samples == 1) {
            std::memcpy(into, picture.constScanLine(y), size_t(picture.width()));
            continue;
        }
        auto const* row = reinterpret_cast<QRgb const*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            *into++ = uchar(qRed(row[x]));
            *into++ = uchar(qGreen(row[x]));
            *into++ = uchar(qBlue(row[x]));
            if (samples == 4)
                *into++ = uchar(qAlpha(row[x]));
        }
    }

    // A window no larger than the rows, and tables to match: the stream's
    // own allocations stay as small as the picture.
    int windowBits = 9;
    while (windowBits < 15 && (size_t(1) << windowBits) < raw.size())
        ++windowBits;
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, std::max(1, windowBits - 7),
                     Z_DEFAULT_STRATEGY)
        != Z_OK)
        return QByteArray();
    std::vector<uchar> deflated(deflateBound(&stream, uLong(raw.size())));
    stream.next_in = raw.data();
    stream.avail_in = uInt(raw.size());
    stream.next_out = deflated.data();
    stream.avail_out = uInt(deflated.size());
    int const result = deflate(&stream, Z_FINISH);
    size_t const deflatedBytes = deflated.size() - stream.avail_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return QByteArray();

    QByteArray out;
    out.reserve(qsizetype(4 + 8 + 25 + 21 + 12 + deflatedBytes + 12));
    PngChunkWriter::appendWord(&out, 1);
    PngChunkWriter::begin(&out, picture.size(), colourType);
    if (picture.dotsPerMeterX() > 0 || picture.dotsPerMeterY() > 0) {
        qsizetype const physical = PngChunkWriter::start(&out, "pHYs", 9);
        PngChunkWriter::appendWord(&out, quint32(std::max(0, picture.dotsPerMeterX())));
        PngChunkWriter::appendWord(&out, quint32(std::max(0, picture.dotsPerMeterY())));
        out.append(char(1)); // per metre
        PngChunkWriter::finish(&out, physical);
    }
    qsizetype const data = PngChunkWriter::start(&out, "IDAT", quint32(deflatedBytes));
    out.append(reinterpret_cast<char const*>(deflated.data()), qsizetype(deflatedBytes));
    PngChunkWriter::finish(&out, data);
    PngChunkWriter::end(&out);
    return out;
}

} // namespace Model
