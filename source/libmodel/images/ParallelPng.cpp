#include "images/ParallelPng.h"

#include "images/PngChunkWriter.h"
#include "images/PngSamples.h"

#include <QThread>

#include <zlib.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace Model {

namespace {

// The window deflate looks back over: a band's dictionary.
constexpr size_t window = size_t(1) << 15;
// A band's own thread goes no deeper than deflate's calls.
constexpr uint stackBytes = 1u << 20;

uchar paeth(int left, int up, int upLeft)
{
    int const p = left + up - upLeft;
    int const toLeft = std::abs(p - left);
    int const toUp = std::abs(p - up);
    int const toUpLeft = std::abs(p - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return uchar(left);
    return uchar(toUp <= toUpLeft ? up : upLeft);
}

// Bytes from to end of the row filtered by that filter (1 left, 2 up, 3
// their average, 4 Paeth's predictor); above is the row before's samples,
// zeros for the first row.
void filtered(int type, uchar const* row, uchar const* above, size_t from, size_t end, size_t pixel,
              uchar* into)
{
    // The first pixel's bytes have none to their left.
    size_t const lead = std::min(std::max(from, pixel), end);
    switch (type) {
    case 1:
        for (size_t i = from; i < lead; ++i)
            into[i] = row[i];
        for (size_t i = lead; i < end; ++i)
            into[i] = uchar(row[i] - row[i - pixel]);
        break;
    case 2:
        for (size_t i = from; i < end; ++i)
            into[i] = uchar(row[i] - above[i]);
        break;
    case 3:
        for (size_t i = from; i < lead; ++i)
            into[i] = uchar(row[i] - above[i] / 2);
        for (size_t i = lead; i < end; ++i)
            into[i] = uchar(row[i] - (row[i - pixel] + above[i]) / 2);
        break;
    default:
        for (size_t i = from; i < lead; ++i)
            into[i] = uchar(row[i] - above[i]);
        for (size_t i = lead; i < end; ++i)
            into[i] = uchar(row[i] - paeth(row[i - pixel], above[i], above[i - pixel]));
        break;
    }
}

// The sum of the bytes taken as signed, each as the least of itself and
// its negation.
quint64 cost(uchar const* bytes, size_t count)
{
    quint64 sum = 0;
    size_t i = 0;
#ifdef __SSE2__
    // Sixteen at once, summed into two 64-bit lanes.
    __m128i const zero = _mm_setzero_si128();
    __m128i sums = zero;
    for (; i + 16 <= count; i += 16) {
        __m128i const value = _mm_loadu_si128(reinterpret_cast<__m128i const*>(bytes + i));
        __m128i const least = _mm_min_epu8(value, _mm_sub_epi8(zero, value));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(least, zero));
    }
    sum = quint64(_mm_cvtsi128_si64(sums)) + quint64(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
    for (; i < count; ++i)
        sum += bytes[i] < 128 ? bytes[i] : 256 - bytes[i];
    return sum;
}

// The row filtered (its filter's byte, then its bytes) by whichever of the
// five filters gives the least sum of bytes taken as signed, the first of
// those alike, as the generic writer chooses; a filter is given up on as
// soon as it costs as much as the best before it.
void filterRow(uchar const* row, uchar const* above, size_t bytes, int pixel, uchar* into,
               std::vector<uchar>& trial)
{
    constexpr size_t piece = 256;
    trial.resize(bytes);
    into[0] = 0;
    std::memcpy(into + 1, row, bytes);
    quint64 best = cost(into + 1, bytes);
    for (int type = 1; type <= 4 && best > 0; ++type) {
        quint64 spent = 0;
        for (size_t at = 0; at < bytes && spent < best; at += piece) {
            size_t const end = std::min(bytes, at + piece);
            filtered(type, row, above, at, end, size_t(pixel), trial.data());
            spent += cost(trial.data() + at, end - at);
        }
        if (spent < best) {
            best = spent;
            into[0] = uchar(type);
            std::memcpy(into + 1, trial.data(), bytes);
        }
    }
}

// One band of rows deflated: its bytes, and the checksum of its rows.
struct Band
{
    int first = 0;
    int end = 0;
    std::vector<uchar> deflated;
    uLong adler = 1;
    uLong length = 0;
    bool last = false;
    bool done = false;

    // Filters and deflates the band's rows one at a time: it holds no more
    // than a row, the window and what the rows deflate to.
    void deflateRows(PngSamples const& picture)
    {
        int const samples = picture.samples();
        size_t const bytes = size_t(picture.picture().width()) * size_t(samples);
        size_t const stride = 1 + bytes;
        // The rows before the band that make its dictionary, and the one
        // before them that their filters look at.
        int const before = std::min(first, int((window + stride - 1) / stride));
        int const from = first - before;
        std::vector<uchar> raw[2] = {std::vector<uchar>(bytes), std::vector<uchar>(bytes)};
        std::vector<uchar> const zeros(from == 0 ? bytes : 0);
        std::vector<uchar> dictionary(size_t(before) * stride);
        std::vector<uchar> row(stride);
        std::vector<uchar> trial;
        if (from > 0)
            picture.row(from - 1, raw[(from + 1) % 2].data());
        // Row y filtered into place.
        auto const filter = [&](int y, uchar* into) {
            picture.row(y, raw[y % 2].data());
            filterRow(raw[y % 2].data(), y > 0 ? raw[(y + 1) % 2].data() : zeros.data(), bytes, samples, into, trial);
        };
        for (int y = from; y < first; ++y)
            filter(y, dictionary.data() + size_t(y - from) * stride);

        z_stream stream{};
        if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return;
        size_t const kept = std::min(window, dictionary.size());
        bool sound = kept == 0
                     || deflateSetDictionary(&stream, dictionary.data() + dictionary.size() - kept, uInt(kept)) == Z_OK;
        dictionary = {};
        // Room at first for rows that deflate to an eighth, grown as needed.
        deflated.resize(std::max<size_t>(stride * size_t(end - first) / 8, 1 << 12));
        size_t written = 0;
        // Deflates the bytes; at the band's end, flushed to a byte, or the
        // stream ended after the last band.
        auto const give = [&](uchar* data, size_t count, bool atEnd) {
            int const flush = !atEnd ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
            stream.next_in = data;
            stream.avail_in = uInt(count);
            for (;;) {
                if (written == deflated.size())
                    deflated.resize(deflated.size() * 2);
                stream.next_out = deflated.data() + written;
                stream.avail_out = uInt(deflated.size() - written);
                int const result = deflate(&stream, flush);
                written = deflated.size() - stream.avail_out;
                if (result == Z_STREAM_ERROR)
                    return false;
                if (result == Z_STREAM_END)
                    return true;
                // Done once it took everything and had room to spare.
                if (stream.avail_in == 0 && stream.avail_out > 0)
                    return flush != Z_FINISH;
            }
        };
        for (int y = first; y < end && sound; ++y) {
            filter(y, row.data());
            adler = adler32(adler, row.data(), uInt(stride));
            sound = give(row.data(), stride, y + 1 == end);
        }
        deflateEnd(&stream);
        length = uLong(stride * size_t(end - first));
        deflated.resize(written);
        done = sound;
    }
};

} // namespace

QByteArray ParallelPng::streamed(QImage const& image, int bands)
{
    std::optional<PngSamples> const samples = PngSamples::of(image);
    if (!samples)
        return QByteArray();
    QImage const& picture = samples->picture();
    // A chunk's length is a signed 32-bit word: so are deflate's counts.
    if ((qint64(picture.width()) * samples->samples() + 1) * picture.height() >= qint64(1) << 30)
        return QByteArray();

    int const count = std::clamp(bands, 1, picture.height());
    std::vector<Band> cut(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        cut[size_t(i)].first = int(qint64(picture.height()) * i / count);
        cut[size_t(i)].end = int(qint64(picture.height()) * (i + 1) / count);
    }
    cut.back().last = true;
    // The first band here, the others each on a thread of its own (here too
    // where none can be had).
    std::vector<std::unique_ptr<QThread>> threads;
    for (size_t i = 1; i < cut.size(); ++i) {
        std::unique_ptr<QThread> thread(
            QThread::create([&samples, band = &cut[i]] { band->deflateRows(*samples); }));
        thread->setStackSize(stackBytes);
        thread->start();
        if (thread->isRunning() || thread->isFinished())
            threads.push_back(std::move(thread));
        else
            cut[i].deflateRows(*samples);
    }
    cut.front().deflateRows(*samples);
    for (auto const& thread : threads)
        thread->wait();

    qint64 deflatedBytes = 2 + 4;
    uLong adler = 1;
    for (Band const& band : cut) {
        if (!band.done)
            return QByteArray();
        deflatedBytes += qint64(band.deflated.size());
        adler = adler32_combine(adler, band.adler, z_off_t(band.length));
    }
    if (deflatedBytes >= qint64(1) << 31)
        return QByteArray();

    QByteArray out;
    out.reserve(qsizetype(4 + 8 + 25 + 21 + 12 + deflatedBytes + 12));
    samples->appendHead(&out);
    qsizetype const data = PngChunkWriter::start(&out, "IDAT", quint32(deflatedBytes));
    // The zlib stream's header: deflate, a window of 32 KB, the default level.
    out.append(char(0x78));
    out.append(char(0x9c));
    for (Band const& band : cut)
        out.append(reinterpret_cast<char const*>(band.deflated.data()), qsizetype(band.deflated.size()));
    PngChunkWriter::appendWord(&out, quint32(adler));
    PngChunkWriter::finish(&out, data);
    PngChunkWriter::end(&out);
    return out;
}

} // namespace Model
