/*
 * Reads PNG image data of 8-bit grey, RGB or RGBA samples, not interlaced, one row at a time,
 * without ever holding all of the inflated data. The constructor walks the chunks, gathers the
 * IDAT contents and the pHYs resolution, and sets up an isa-l inflate state together with a window
 * that each thread keeps and reuses. Each row then takes one path: fill() inflates into the window
 * until a whole filtered row is there, unfiltered() undoes the filter against the row above, and
 * next() or nextPremultiplied() turns the bytes into pixels. Rows must be taken in order, then
 * finish() is called. decode() and reduce() drive that sequence for a whole picture.
 */
#include "images/PngRows.h"

#include "images/PictureBuffers.h"
#include "images/PngChunks.h"
#include "rendering/AreaReduction.h"

#include <QRgb>

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Model {

namespace {

// What the inflate looks back at must stay before what it writes next.
constexpr size_t History = ISAL_DEF_HIST_SIZE;
// 256 KiB. The window holds History plus this much, or four filtered rows when those are larger.
constexpr size_t Room = size_t(256) << 10;

// Big-endian, as PNG stores chunk lengths and resolutions.
quint32 word(uchar const* at)
{
    return (quint32(at[0]) << 24) | (quint32(at[1]) << 16) | (quint32(at[2]) << 8) | quint32(at[3]);
}

bool isType(uchar const* type, char const* name)
{
    return std::memcmp(type, name, 4) == 0;
}

#ifdef __SSE2__
// Sub, average and Paeth depend on the pixel before: a pixel at a time,
// its four samples side by side in 16-bit lanes.
__m128i loadPixel(uchar const* at)
{
    quint32 word = 0;
    std::memcpy(&word, at, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(word)), _mm_setzero_si128());
}

void storePixel(uchar* at, __m128i lanes)
{
    quint32 const word = quint32(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes)));
    std::memcpy(at, &word, 4);
}

__m128i absolute(__m128i value)
{
    return _mm_max_epi16(value, _mm_sub_epi16(_mm_setzero_si128(), value));
}

__m128i choose(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// a is the last pixel written and c the pixel above it. The sums are formed in 16-bit lanes so
// none wraps before masking, and Paeth's ties go to a, then b, then c, as in the scalar code.
// count is the width times 4, so the loop covers whole pixels only.
bool unfilterByPixel(int filter, uchar const* in, uchar const* prior, uchar* row, size_t count)
{
    __m128i const bytes = _mm_set1_epi16(0xff);
    __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
    for (size_t i = 0; i + 4 <= count; i += 4) {
        __m128i const x = loadPixel(in + i);
        __m128i predicted;
        if (filter == 1) {
            predicted = a;
        } else {
            __m128i const b = loadPixel(prior + i);
            if (filter == 3) {
                predicted = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
            } else {
                __m128i const p = _mm_sub_epi16(b, c), q = _mm_sub_epi16(a, c);
                __m128i const pa = absolute(p), pb = absolute(q), pc = absolute(_mm_add_epi16(p, q));
                __m128i const smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
                predicted = choose(_mm_cmpeq_epi16(smallest, pa), a,
                                   choose(_mm_cmpeq_epi16(smallest, pb), b, c));
            }
            c = b;
        }
        // The mask keeps each sum modulo 256, as the scalar uchar cast does (200 + 100 gives 44).
        // a then carries that byte into the next pixel's prediction.
        a = _mm_and_si128(_mm_add_epi16(x, predicted), bytes);
        storePixel(row + i, a);
    }
    return true;
}
#endif

// The row's bytes from its filtered form, the row above it being prior
// (zeros above the first), for pixels of Bytes bytes.
template<int Bytes>
bool unfilter(int filter, uchar const* in, uchar const* prior, uchar* row, size_t count)
{
    // The first pixel's bytes have no left neighbour, which counts as 0.
    size_t const first = std::min(count, size_t(Bytes));
#ifdef __SSE2__
    // Three bytes a pixel gain nothing: their loads and stores cost more
    // than three chains of bytes side by side.
    if constexpr (Bytes == 4) {
        // None and Up do not depend on the pixel before, so they stay on the byte loops below.
        if (filter == 1 || filter == 3 || filter == 4)
            return unfilterByPixel(filter, in, prior, row, count);
    }
#endif
    switch (filter) {
    case 0:
        std::memcpy(row, in, count);
        return true;
    case 1:
        std::memcpy(row, in, first);
        for (size_t i = Bytes; i < count; ++i)
            row[i] = uchar(in[i] + row[i - Bytes]);
        return true;
    case 2:
        for (size_t i = 0; i < count; ++i)
            row[i] = uchar(in[i] + prior[i]);
        return true;
    case 3:
        for (size_t i = 0; i < first; ++i)
            row[i] = uchar(in[i] + (prior[i] >> 1));
        for (size_t i = Bytes; i < count; ++i)
            row[i] = uchar(in[i] + ((int(row[i - Bytes]) + int(prior[i])) >> 1));
        return true;
    case 4:
        // With a and c both 0, Paeth's pb is 0, so it picks b (or a, which equals b when b is 0):
        // the first pixel just adds the byte above.
        for (size_t i = 0; i < first; ++i)
            row[i] = uchar(in[i] + prior[i]);
        for (size_t i = Bytes; i < count; ++i) {
            int const a = row[i - Bytes], b = prior[i], c = prior[i - Bytes];
            int const pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            // For example, a=10, b=20, c=15 gives pa=5, pb=5 and pc=0, so c is chosen.
            int const predicted = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
            row[i] = uchar(in[i] + predicted);
        }
        return true;
    default:
        // Filter types above 4 are damage, and the row read fails.
        return false;
    }
}

} // namespace

struct PngRows::Scratch
{
    inflate_state state;
    std::vector<uchar> window;
};

// This thread-local slot holds at most one Scratch. A constructor takes it, and a destructor fills
// it again only when it is empty.
std::unique_ptr<PngRows::Scratch>& PngRows::spare()
{
    thread_local std::unique_ptr<Scratch> kept;
    return kept;
}

PngRows::PngRows(QByteArrayView png, QSize const& size, Sums sums)
    : m_sums(sums)
    , m_size(size)
{
    // The chunks' lengths are walked before any is trusted; their checksums
    // only when they are taken.
    PngChunks::Header header;
    // The header must claim exactly the size given and 8-bit samples.
    if (size.isEmpty()
        || !PngChunks::check(png, &header, sums == Sums::Taken ? PngChunks::Whole : PngChunks::LengthsOnly)
        || header.size != size || header.bitDepth != 8)
        return;
    auto const* const bytes = reinterpret_cast<uchar const*>(png.data());
    int colour = -1;
    bool interlaced = false;
    // Chunks start after the 8-byte signature. Each is 12 bytes of length, type and CRC plus its
    // content, up to header.end as PngChunks found it.
    for (qsizetype at = 8; at + 12 <= header.end;) {
        quint32 const length = word(bytes + at);
        uchar const* const type = bytes + at + 4;
        uchar const* const content = type + 4;
        if (isType(type, "IHDR")) {
            // IHDR content: byte 9 is the colour type and byte 12 the interlace method.
            colour = content[9];
            interlaced = content[12] != 0;
        } else if (isType(type, "IDAT")) {
            // Empty IDATs are dropped, so every stored view has a front byte for the wrapper loop
            // below.
            if (length > 0)
                m_data.emplace_back(content, qsizetype(length));
        } else if (isType(type, "pHYs")) {
            // In metres, as the usual decoder tells it.
            if (length == 9 && content[8] == 1)
                m_dotsPerMeter = QSize(int(word(content)), int(word(content + 4)));
        } else if (isType(type, "IEND")) {
            break;
        } else if (!isType(type, "tIME")) {
            // Any other chunk (a palette, a transparent colour, gamma, text) leaves the object
            // closed.
            return;
        }
        at += 12 + qsizetype(length);
    }
    // 0 is grey, 2 RGB and 6 RGBA. Palette and grey-with-alpha are refused.
    switch (colour) {
    case 0:
        m_channels = 1;
        break;
    case 2:
        m_channels = 3;
        break;
    case 6:
        m_channels = 4;
        break;
    default:
        return;
    }
    if (interlaced || m_data.empty())
        return;
    m_rowBytes = size_t(size.width()) * size_t(m_channels);
    m_end = header.end;

    m_scratch = std::move(spare());
    if (!m_scratch)
        m_scratch = std::make_unique<Scratch>();
    // For example, an RGBA width of 20000 gives rows of 80000 bytes. Four filtered rows, 320004
    // bytes, exceed Room, so the window is History plus 320004. It only ever grows, since it is
    // reused.
    size_t const window = History + std::max(Room, 4 * (m_rowBytes + 1));
    if (m_scratch->window.size() < window)
        m_scratch->window.resize(window);
    inflate_state& state = m_scratch->state;
    // The Scratch comes from an earlier picture, so its state is reset here.
    isal_inflate_init(&state);
    if (sums == Sums::Taken) {
        state.crc_flag = ISAL_ZLIB;
    } else {
        // The zlib wrapper's two bytes are passed over here, and with them
        // the sum at its end: a raw stream.
        state.crc_flag = ISAL_DEFLATE;
        uchar wrapper[2];
        int got = 0;
        // The two bytes may straddle chunks, for an IDAT can hold a single byte.
        while (got < 2 && m_nextData < m_data.size()) {
            QByteArrayView& data = m_data[m_nextData];
            wrapper[got++] = uchar(data.front());
            data = data.sliced(1);
            if (data.isEmpty())
                ++m_nextData;
        }
        // Method 8 (deflate), a window code of at most 7, no preset dictionary, and CMF·256+FLG
        // divisible by 31: 0x78 0x9C gives 30876, which is 31·996.
        if (got < 2 || (wrapper[0] & 0x0f) != 8 || (wrapper[0] >> 4) > 7 || (wrapper[1] & 0x20) != 0
            || ((quint32(wrapper[0]) << 8) | wrapper[1]) % 31 != 0)
            return;
    }
    // Empty input, so the first fill() loads the first data view.
    state.avail_in = 0;
    m_row.assign(m_rowBytes, 0);
    m_prior.assign(m_rowBytes, 0);
    // Set last: every earlier return leaves the object closed, and unfiltered() then refuses.
    m_open = true;
}

PngRows::~PngRows()
{
    // When another object has already refilled the slot, this Scratch is freed.
    if (m_scratch && !spare())
        spare() = std::move(m_scratch);
}

bool PngRows::isOpen() const
{
    return m_open;
}

QImage::Format PngRows::format() const
{
    switch (m_channels) {
    case 1:
        return QImage::Format_Grayscale8;
    case 4:
        return QImage::Format_ARGB32;
    default:
        return QImage::Format_RGB32;
    }
}

qsizetype PngRows::used() const
{
    return m_end;
}

QSize PngRows::dotsPerMeter() const
{
    return m_dotsPerMeter;
}

// Inflates until at least count bytes wait in [m_read, m_filled). It fails when the stream has
// finished, the inflate errs, or no progress is made.
bool PngRows::fill(size_t count)
{
    inflate_state& state = m_scratch->state;
    std::vector<uchar>& window = m_scratch->window;
    while (m_filled - m_read < count) {
        if (state.block_state == ISAL_BLOCK_FINISH)
            return false;
        // Compacts once less than count, or less than 64 KiB, is free at the end.
        if (window.size() - m_filled < std::max(count, Room / 4)) {
            // What is not taken yet, and what the inflate may look back at,
            // to the window's start.
            size_t const keep = std::min(m_read, m_filled > History ? m_filled - History : 0);
            std::memmove(window.data(), window.data() + keep, m_filled - keep);
            m_read -= keep;
            m_filled -= keep;
        }
        while (state.avail_in == 0 && m_nextData < m_data.size()) {
            QByteArrayView const data = m_data[m_nextData++];
            state.next_in = const_cast<uint8_t*>(reinterpret_cast<uint8_t const*>(data.data()));
            state.avail_in = uint32_t(data.size());
        }
        uint32_t const input = state.avail_in;
        state.next_out = window.data() + m_filled;
        state.avail_out = uint32_t(window.size() - m_filled);
        // A stream that asks for a dictionary is no PNG's.
        if (int const result = isal_inflate(&state); result != ISAL_DECOMP_OK && result != ISAL_END_INPUT)
            return false;
        size_t const filled = size_t(state.next_out - window.data());
        // With room to write, nothing taken and nothing written: the data
        // ended.
        if (filled == m_filled && state.avail_in == input)
            return false;
        m_filled = filled;
    }
    return true;
}

bool PngRows::unfiltered()
{
    // A filtered row is its filter byte followed by m_rowBytes bytes.
    if (!m_open || !fill(1 + m_rowBytes))
        return false;
    uchar const* const in = m_scratch->window.data() + m_read;
    m_read += 1 + m_rowBytes;
    // The row just read becomes the prior row, and the older buffer is overwritten. Both start as
    // zeros, so the first row's prior row is zeros.
    std::swap(m_row, m_prior);
    switch (m_channels) {
    case 1:
        return unfilter<1>(in[0], in + 1, m_prior.data(), m_row.data(), m_rowBytes);
    case 3:
        return unfilter<3>(in[0], in + 1, m_prior.data(), m_row.data(), m_rowBytes);
    default:
        return unfilter<4>(in[0], in + 1, m_prior.data(), m_row.data(), m_rowBytes);
    }
}

bool PngRows::next(uchar* out)
{
    if (!unfiltered())
        return false;
    uchar const* const in = m_row.data();
    int const width = m_size.width();
    auto* const pixels = reinterpret_cast<quint32*>(out);
    switch (m_channels) {
    case 1:
        std::memcpy(out, in, m_rowBytes);
        break;
    case 3:
        for (int x = 0; x < width; ++x)
            pixels[x] = qRgb(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
        break;
    default:
        for (int x = 0; x < width; ++x)
            pixels[x] = qRgba(in[4 * x], in[4 * x + 1], in[4 * x + 2], in[4 * x + 3]);
        break;
    }
    return true;
}

bool PngRows::nextPremultiplied(quint32* out)
{
    if (m_channels == 1) {
        if (!unfiltered())
            return false;
        for (int x = 0; x < m_size.width(); ++x)
            out[x] = 0xff000000u | (quint32(m_row[size_t(x)]) * 0x010101u);
        return true;
    }
    // Opaque RGB32 pixels are already premultiplied.
    if (m_channels == 3)
        return next(reinterpret_cast<uchar*>(out));
    if (!unfiltered())
        return false;
    uchar const* const in = m_row.data();
    for (int x = 0; x < m_size.width(); ++x) {
        // Most pixels of a picture are solid or blank.
        uchar const* const pixel = in + 4 * x;
        // Alpha 255 needs no change, and alpha 0 premultiplies to 0.
        if (pixel[3] == 255)
            out[x] = qRgb(pixel[0], pixel[1], pixel[2]);
        else
            out[x] = pixel[3] == 0 ? 0 : qPremultiply(qRgba(pixel[0], pixel[1], pixel[2], pixel[3]));
    }
    return true;
}

bool PngRows::finish()
{
    if (!m_open)
        return false;
    if (m_sums == Sums::Skipped)
        return true;
    // Inflated to the end, where the sum is compared; data past the last
    // row is passed over, as the usual decoder passes over it.
    inflate_state& state = m_scratch->state;
    // Output is thrown away (m_read = m_filled) so the window can compact. fill() fails both at
    // the end and on an error, and the block state tells the two apart.
    while (state.block_state != ISAL_BLOCK_FINISH) {
        m_read = m_filled;
        if (!fill(1))
            return state.block_state == ISAL_BLOCK_FINISH;
    }
    return true;
}

QImage PngRows::decode(QByteArrayView png, QSize const& size, Sums sums, qsizetype* used)
{
    PngRows rows(png, size, sums);
    if (!rows.isOpen())
        return QImage();
    QImage image = PictureBuffers::image(size, rows.format());
    if (image.isNull())
        return image;
    // A short or damaged row gives a null picture, never a part-filled one.
    for (int y = 0; y < size.height(); ++y) {
        if (!rows.next(image.scanLine(y)))
            return QImage();
    }
    if (!rows.finish())
        return QImage();
    if (QSize const dots = rows.dotsPerMeter(); !dots.isEmpty()) {
        image.setDotsPerMeterX(dots.width());
        image.setDotsPerMeterY(dots.height());
    }
    if (used)
        *used = rows.used();
    return image;
}

QImage PngRows::reduce(QByteArrayView png, QSize const& size, int level, Sums sums)
{
    if (level < 2 || level > 256)
        return QImage();
    PngRows rows(png, size, sums);
    if (!rows.isOpen())
        return QImage();
    // Sizes round up: 1000×750 at level 3 gives 334×250.
    QImage reduced = PictureBuffers::image(
        QSize((size.width() + level - 1) / level, (size.height() + level - 1) / level),
        QImage::Format_ARGB32_Premultiplied);
    if (reduced.isNull())
        return reduced;
    AreaReduction::Rows blocks(size.width(), level, rows.format() != QImage::Format_ARGB32);
    std::vector<quint32> row(size_t(size.width()));
    int by = 0;
    for (int y = 0; y < size.height(); ++y) {
        if (!rows.nextPremultiplied(row.data()))
            return QImage();
        // by advances each time add() reports a reduced row written.
        if (blocks.add(row.data(), reinterpret_cast<quint32*>(reduced.scanLine(by))))
            ++by;
    }
    // This happens when the rows run out before the last reduced row, as when 750 rows at level 4
    // give 188 reduced rows from only 187 full bands.
    if (by < reduced.height())
        blocks.finish(reinterpret_cast<quint32*>(reduced.scanLine(by)));
    if (!rows.finish())
        return QImage();
    return reduced;
}

} // namespace Model
