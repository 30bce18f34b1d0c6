#include "images/StreamedPicture.h"

#include "images/PictureBuffers.h"
#include "images/PictureLimit.h"
#include "images/PngChunks.h"
#include "images/PngReduction.h"
#include "images/PngRows.h"

#include <QDataStream>
#include <QIODevice>
#include <QImageReader>

#include <climits>

namespace Model {

namespace {

struct Header
{
    QSize size;
    int bitDepth = 0;
    int colourType = -1;
};

// The size and bit depth of a PNG's header chunk, at the start of bytes;
// an invalid size when the bytes start no PNG.
Header header(QByteArrayView start)
{
    static char const signature[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR";
    if (start.size() < 8 + 8 + 13 || !start.startsWith(QByteArrayView(signature, 16)))
        return {};
    auto const word = [&start](int at) {
        return (quint32(uchar(start.at(at))) << 24) | (quint32(uchar(start.at(at + 1))) << 16)
               | (quint32(uchar(start.at(at + 2))) << 8) | quint32(uchar(start.at(at + 3)));
    };
    quint32 const width = word(16);
    quint32 const height = word(20);
    // The format allows up to 2^31 - 1 in either direction.
    if (width == 0 || height == 0 || width > quint32(INT_MAX) || height > quint32(INT_MAX))
        return {};
    return {QSize(int(width), int(height)), int(uchar(start.at(24))), int(uchar(start.at(25)))};
}

// The same, read ahead without consuming anything.
Header peekHeader(QIODevice* device)
{
    return device ? header(device->peek(8 + 8 + 13)) : Header();
}

} // namespace

StreamedPicture::Outcome StreamedPicture::check(QByteArrayView bytes, QSize* size, QByteArray* optionalChunk)
{
    *size = QSize();
    if (optionalChunk)
        optionalChunk->clear();
    // The marker is a big-endian int32, as QDataStream writes it.
    if (bytes.size() < 4)
        return Damaged;
    if (bytes.first(4) == QByteArrayView("\0\0\0\0", 4))
        return Read;
    PngChunks::Header header;
    bool const sound = PngChunks::check(bytes.sliced(4), &header);
    *size = header.size;
    // A size beyond the limit is told as such, whatever follows the header.
    if (header.size.isValid() && !PictureLimit::admits(header.size, header.bitDepth > 8 ? 8 : 4))
        return TooLarge;
    if (optionalChunk && header.optionalOnly)
        *optionalChunk = header.faultyChunk;
    return sound ? Read : Damaged;
}

QImage StreamedPicture::readReduced(QByteArrayView bytes, QSize const& size, int level,
                                   PngRows::Sums sums)
{
    if (bytes.size() < 4 || bytes.first(4) == QByteArrayView("\0\0\0\0", 4)
        || !PictureLimit::admits(size, 4))
        return QImage();
    return PngReduction::read(bytes.sliced(4), size, level, sums);
}

StreamedPicture::Outcome StreamedPicture::read(QByteArrayView bytes, QImage* image, PngRows::Sums sums)
{
    *image = QImage();
    Header const claimed = bytes.size() >= 4 && bytes.first(4) != QByteArrayView("\0\0\0\0", 4)
                               ? header(bytes.sliced(4))
                               : Header();
    if (claimed.bitDepth == 8 && PictureLimit::admits(claimed.size, 4)) {
        *image = PngRows::decode(bytes.sliced(4), claimed.size, sums);
        if (!image->isNull())
            return Read;
    }
    // Any other form, and a fault, as a stream reads it.
    QDataStream in(QByteArray::fromRawData(bytes.data(), bytes.size()));
    return read(in, image);
}

StreamedPicture::Outcome StreamedPicture::read(QDataStream& stream, QImage* image, QSize* size)
{
    *image = QImage();
    qint32 marker = 0;
    stream >> marker;
    if (stream.status() != QDataStream::Ok)
        return Damaged;
    if (marker == 0)
        return Read;

    Header const header = peekHeader(stream.device());
    if (size)
        *size = header.size;
    if (!header.size.isValid()) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return Damaged;
    }
    // Decoded, every pixel takes 32 bits, or 64 from 16-bit samples.
    if (!PictureLimit::admits(header.size, header.bitDepth > 8 ? 8 : 4)) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return TooLarge;
    }
    // A picture of 16-bit samples is kept in 8 bits: decoded straight into
    // them, it never takes the memory of its 16-bit form, which four large
    // pictures decoded at once would put beyond the program's means.
    if (header.bitDepth == 16) {
        QByteArray const rest = stream.device()->peek(stream.device()->bytesAvailable());
        qsizetype used = 0;
        *image = PngReduction::readEightBits(rest, header.size, &used);
        if (!image->isNull()) {
            stream.device()->skip(used);
            return Read;
        }
    }
    QImageReader reader(stream.device(), QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // Into memory a picture gone left, in the form the reader gives such a
    // picture (any other it replaces).
    if (header.bitDepth == 8 && (header.colourType == 2 || header.colourType == 6))
        *image = PictureBuffers::image(header.size, header.colourType == 2 ? QImage::Format_RGB32
                                                                           : QImage::Format_ARGB32);
    if (!reader.read(image))
        *image = QImage();
    if (image->size() != header.size)
        *image = QImage();
    if (image->isNull()) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return Damaged;
    }
    return Read;
}

} // namespace Model
