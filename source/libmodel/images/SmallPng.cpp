/*
 * Writes a picture of a few pixels as PNG bytes by hand. PngSamples gives the picture's rows of
 * samples and its head chunks. Each row gets a filter-type byte of 0 and is deflated in one call,
 * with a window sized to the data. PngChunkWriter then wraps the result as one IDAT followed by
 * the end chunk. Any failure gives an empty array.
 */
#include "images/SmallPng.h"

#include "images/PngChunkWriter.h"
#include "images/PngSamples.h"

#include <zlib.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace Model {

QByteArray SmallPng::streamed(QImage const& image)
{
    // The product is taken in 64 bits so that a large picture cannot overflow the comparison.
    if (image.isNull() || qint64(image.width()) * image.height() > mostPixels)
        return QByteArray();
    std::optional<PngSamples> const samples = PngSamples::of(image);
    if (!samples)
        return QByteArray();
    QImage const& picture = samples->picture();

    // Each row unfiltered: a byte of filter type, then its samples.
    size_t const rowBytes = 1 + size_t(picture.width()) * size_t(samples->samples());
    std::vector<uchar> raw(rowBytes * size_t(picture.height()));
    for (int y = 0; y < picture.height(); ++y) {
        uchar* into = raw.data() + size_t(y) * rowBytes;
        *into++ = 0;
        samples->row(y, into);
    }

    // A window no larger than the rows, and tables to match: the stream's
    // own allocations stay as small as the picture.
    int windowBits = 9;
    // For an 8×8 grey picture, rowBytes is 1 + 8 = 9 and raw holds 72 bytes; 2^9 = 512 already
    // covers that, so windowBits stays 9 and the memory level is 2.
    while (windowBits < 15 && (size_t(1) << windowBits) < raw.size())
        ++windowBits;
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, std::max(1, windowBits - 7),
                     Z_DEFAULT_STRATEGY)
        != Z_OK)
        return QByteArray();
    // deflateBound sizes the output for the worst case, so one Z_FINISH call must end the stream;
    // anything short of Z_STREAM_END is a failure.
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
    samples->appendHead(&out);
    // start returns the position that finish takes back to close the chunk; the deflated bytes go
    // between the two calls.
    qsizetype const data = PngChunkWriter::start(&out, "IDAT", quint32(deflatedBytes));
    out.append(reinterpret_cast<char const*>(deflated.data()), qsizetype(deflatedBytes));
    PngChunkWriter::finish(&out, data);
    PngChunkWriter::end(&out);
    return out;
}

} // namespace Model
