/*
 * Shrinks pictures and coverage by a whole level by averaging level x level blocks on a grid
 * anchored at the frame's origin. Coverage goes through CoverageBlocks, which adds each source row
 * into 16-bit column sums and, once a block row is complete, turns the columns into block means
 * with Mean. reduceRuns feeds it run by run, and reduce feeds it row by row. 32-bit pictures go
 * through Rows, fed in strips of eight rows, which keeps per-channel block sums and finishes
 * level-2 blocks with halveRows. Both must be fed rows top to bottom and emptied by put (or
 * finish) once per block row, which also resets their sums.
 */
#include "rendering/AreaReduction.h"

#include "images/PictureBuffers.h"

#include <QtDebug>

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Model {

namespace {

// Ceiling division, so a partial block at the edge counts: 10 pixels at level 3 give 4 blocks.
int blocks(int length, int level)
{
    return (length + level - 1) / level;
}

// Adds a row of coverage bytes to the column sums; blank stretches, most of
// a drawing, are passed over whole.
void addRow(quint16* columns, uchar const* line, int width)
{
    int x = 0;
#ifdef __SSE2__
    __m128i const zero = _mm_setzero_si128();
    for (; x + 16 <= width; x += 16) {
        __m128i const bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(line + x));
        // Sixteen bytes per step. A step of all-zero bytes changes no sum and is skipped.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)) == 0xffff)
            continue;
        auto* const out = reinterpret_cast<__m128i*>(columns + x);
        // The bytes are widened into two sets of eight 16-bit lanes and added to columns x to x +
        // 15.
        _mm_storeu_si128(out, _mm_add_epi16(_mm_loadu_si128(out), _mm_unpacklo_epi8(bytes, zero)));
        _mm_storeu_si128(out + 1,
                         _mm_add_epi16(_mm_loadu_si128(out + 1), _mm_unpackhi_epi8(bytes, zero)));
    }
#endif
    // The tail under 16 bytes, or every byte without SSE2, gives the same sums.
    for (; x < width; ++x)
        columns[x] += line[x];
}

int floorDiv(int value, int level)
{
    // Rounds toward minus infinity, unlike /, so a negative coordinate lands in the block that
    // holds it: -1 and -3 at level 3 give -1, and -4 gives -2.
    return value >= 0 ? value / level : -((-value + level - 1) / level);
}

// Each pair of pixels of two rows, a 2 x 2 block, into its rounded mean,
// for count blocks.
void halveRows(quint32 const* top, quint32 const* bottom, quint32* out, int count, quint32 opaque)
{
    int bx = 0;
#ifdef __SSE2__
    __m128i const zero = _mm_setzero_si128();
    __m128i const two = _mm_set1_epi16(2);
    __m128i const alpha = _mm_set1_epi32(int(opaque));
    // Four blocks at a time: eight pixels of each row.
    auto pairs = [&](int at) {
        // Alpha is ORed in before summing, as in the scalar loop, so an opaque row's stored alpha
        // byte never matters.
        auto load = [&](quint32 const* row) {
            return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<__m128i const*>(row + at)), alpha);
        };
        __m128i const upper = load(top), lower = load(bottom);
        // low holds pixels at and at + 1 of both rows summed vertically, and high holds at + 2 and
        // at + 3, each channel in a 16-bit lane.
        __m128i const low =
            _mm_add_epi16(_mm_unpacklo_epi8(upper, zero), _mm_unpacklo_epi8(lower, zero));
        __m128i const high =
            _mm_add_epi16(_mm_unpackhi_epi8(upper, zero), _mm_unpackhi_epi8(lower, zero));
        // Adding the swapped 64-bit halves pairs pixel at with at + 1, and at + 2 with at + 3,
        // giving two blocks' totals. (sum + 2) >> 2 is exactly Mean's result at level 2, so both
        // paths give the same bytes.
        __m128i const sums =
            _mm_add_epi16(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high));
        return _mm_srli_epi16(_mm_add_epi16(sums, two), 2);
    };
    for (; bx + 4 <= count; bx += 4) {
        // Two calls give four blocks; the saturating pack loses nothing, since the means are at
        // most 255.
        __m128i const means = _mm_packus_epi16(pairs(bx * 2), pairs(bx * 2 + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + bx), means);
    }
#endif
    // Channel values 10, 11, 12 and 13 sum to 46, and (46 + 2) >> 2 gives 12.
    for (; bx < count; ++bx) {
        quint32 const a = top[bx * 2] | opaque, b = top[bx * 2 + 1] | opaque;
        quint32 const c = bottom[bx * 2] | opaque, d = bottom[bx * 2 + 1] | opaque;
        quint32 pixel = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            quint32 const sum = ((a >> shift) & 0xff) + ((b >> shift) & 0xff)
                                + ((c >> shift) & 0xff) + ((d >> shift) & 0xff);
            pixel |= ((sum + 2) >> 2) << shift;
        }
        out[bx] = pixel;
    }
}

} // namespace

QRect AreaReduction::levelRect(QRect const& rect, int level)
{
    if (rect.isEmpty())
        return QRect();
    if (level <= 1)
        return rect;
    // Floor-dividing both corners covers every block the rect touches, partial ones too: frame x 5
    // to 14 at level 4 gives level x 1 to 3.
    QPoint const topLeft(floorDiv(rect.left(), level), floorDiv(rect.top(), level));
    QPoint const bottomRight(floorDiv(rect.right(), level), floorDiv(rect.bottom(), level));
    return QRect(topLeft, bottomRight);
}

QRect AreaReduction::frameRect(QRect const& levelRect, int level)
{
    if (level <= 1 || levelRect.isEmpty())
        return levelRect;
    // Level x 1 to 3 at level 4 gives frame x 4 to 15, which may reach past the rect first given
    // to levelRect.
    return QRect(levelRect.left() * level, levelRect.top() * level, levelRect.width() * level,
                 levelRect.height() * level);
}

QImage AreaReduction::reduce(QImage const& image, int level)
{
    // No reduction: the same image is returned, sharing its pixels.
    if (image.isNull() || level <= 1)
        return image;
    // This is the same limit that CoverageBlocks and Rows clamp to.
    if (level > 256) {
        qWarning("AreaReduction: format %d is not reduced by %d", int(image.format()), level);
        return QImage();
    }
    bool const coverage = image.format() == QImage::Format_Alpha8;
    // An opaque picture is premultiplied already once its alpha is set: no
    // copy of the whole picture to convert it first.
    bool const opaque = image.format() == QImage::Format_RGB32;
    bool const premultiplied = opaque || image.format() == QImage::Format_ARGB32_Premultiplied;
    // A 10x7 picture at level 3 gives 4x3, its edge blocks averaged with blank pixels.
    int const width = blocks(image.width(), level);
    int const height = blocks(image.height(), level);
    QImage reduced = PictureBuffers::image(
        QSize(width, height), coverage ? image.format() : QImage::Format_ARGB32_Premultiplied);
    if (reduced.isNull()) {
        qWarning("AreaReduction: no memory for a %dx%d picture", width, height);
        return reduced;
    }
    if (coverage) {
        CoverageBlocks blocks(image.width(), level);
        for (int by = 0; by < height; ++by) {
            // The last block row may get fewer than level rows; put still divides by level
            // squared, so the missing rows count as blank.
            int const lastRow = std::min(image.height(), (by + 1) * level);
            for (int y = by * level; y < lastRow; ++y)
                blocks.add(0, image.constScanLine(y), image.width());
            blocks.put(reduced.scanLine(by));
        }
        return reduced;
    }
    // Any other format a few rows at a time, read where they lie and
    // converted as converting the whole would convert them: a whole copy of
    // a large picture costs more in fresh pages than the reduction itself.
    constexpr int stripRows = 8;
    Rows rows(image.width(), level, opaque);
    int by = 0;
    for (int top = 0; top < image.height(); top += stripRows) {
        int const count = std::min(stripRows, image.height() - top);
        QImage strip;
        if (!premultiplied) {
            // Wraps the source rows with the read-only data constructor, so only count rows are
            // converted. An indexed format needs its colour table for the conversion to map its
            // indexes.
            QImage part(image.constScanLine(top), image.width(), count, image.bytesPerLine(),
                        image.format());
            if (image.colorCount() > 0)
                part.setColorTable(image.colorTable());
            strip = part.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (strip.isNull()) {
                qWarning("AreaReduction: no memory for a %dx%d picture", image.width(), count);
                return QImage();
            }
        }
        for (int y = 0; y < count; ++y) {
            // RGB32 and premultiplied rows are read straight from the source; Rows forces RGB32's
            // alpha to opaque.
            uchar const* const line = premultiplied ? image.constScanLine(top + y) : strip.constScanLine(y);
            // by counts finished block rows; add writes reduced's row by only when it completes
            // it.
            if (rows.add(reinterpret_cast<quint32 const*>(line),
                         reinterpret_cast<quint32*>(reduced.scanLine(by))))
                ++by;
        }
    }
    // When the height is not a multiple of level, finish writes the partial block row: a height of
    // 7 at level 3 gives a third block row from row 6 alone.
    if (by < height)
        rows.finish(reinterpret_cast<quint32*>(reduced.scanLine(by)));
    return reduced;
}

QImage AreaReduction::reduceRuns(QSize const& size, int level,
                                 std::function<bool(Run const&)> const& walk)
{
    // Unlike reduce, an out-of-range level is clamped rather than refused.
    level = std::clamp(level, 1, 256);
    int const width = blocks(size.width(), level);
    int const height = blocks(size.height(), level);
    if (size.isEmpty())
        return QImage();
    QImage reduced = PictureBuffers::image(QSize(width, height), QImage::Format_Alpha8);
    if (reduced.isNull()) {
        qWarning("AreaReduction: no memory for a %dx%d picture", width, height);
        return reduced;
    }
    CoverageBlocks sums(size.width(), level);
    // Rows of blocks without a run are blank; the one under way is put
    // when a run comes from a row of blocks below it.
    int under = 0;
    // under is the next block row not yet written. The first row written gets the sums so far, and
    // any after it are blank because put zeroes the columns. So every row of reduced gets written,
    // and the buffer needs no clearing.
    auto const putUpTo = [&](int blockRow) {
        for (; under < blockRow; ++under)
            sums.put(reduced.scanLine(under));
    };
    // Rows must never go upwards: a run from a block row already written would be added to the one
    // under way. At level 3, runs on rows 0 and 7 work like this: the run on row 7 writes block
    // row 0, holding row 0's run, then a blank block row 1, and is then added to block row 2.
    bool const whole = walk([&](int row, int x, uchar const* bytes, int count) {
        if (row < 0 || row >= size.height())
            return;
        putUpTo(row / level);
        sums.add(x, bytes, count);
    });
    // Damage discards the partial result.
    if (!whole)
        return QImage();
    // Writes the block row under way, and every blank row below the last run.
    putUpTo(height);
    return reduced;
}

// m_half rounds the mean to nearest. The reciprocal of level squared is rounded up so exact
// multiples don't fall short: at level 3 a sum of 14 gives (14 + 4) / 9 = 2, and a sum of 13 gives
// 1. Level 1 gives a half of 0 and a reciprocal of 2^40, the identity.
AreaReduction::Mean::Mean(int level)
    : m_half(quint32(level) * quint32(level) / 2)
    , m_reciprocal(((quint64(1) << 40) + quint64(level) * quint64(level) - 1)
                   / (quint64(level) * quint64(level)))
{
}

AreaReduction::CoverageBlocks::CoverageBlocks(int width, int level)
    : m_width(std::max(0, width))
    , m_level(std::clamp(level, 1, 256))
    , m_mean(m_level)
    // A level's rows of bytes fit 16 bits.
    , m_columns(size_t(m_width), 0)
{
}

// Clips [x, x + count) to [0, width), skipping the bytes before column 0: x = -2 with count 5 adds
// bytes 2 to 4 to columns 0 to 2.
void AreaReduction::CoverageBlocks::add(int x, uchar const* bytes, int count)
{
    int const from = std::max(0, x);
    int const to = std::min(m_width, x + count);
    if (from < to)
        addRow(m_columns.data() + from, bytes + (from - x), to - from);
}

// Each block sums at most level columns, the last cut at the width, and always divides by level
// squared. Pixels past the right edge, and rows never added, therefore count as blank. All columns
// are then zeroed for the next block row.
void AreaReduction::CoverageBlocks::put(uchar* out)
{
    for (int bx = 0, x = 0; bx < blocks(m_width, m_level); ++bx) {
        int const end = std::min(m_width, x + m_level);
        quint32 sum = 0;
        for (; x < end; ++x)
            sum += m_columns[size_t(x)];
        out[bx] = uchar(m_mean(sum));
    }
    std::fill(m_columns.begin(), m_columns.end(), quint16(0));
}

AreaReduction::Rows::Rows(int width, int level, bool opaque)
    : m_width(std::max(0, width))
    , m_level(std::clamp(level, 1, 256))
    , m_blocks(blocks(m_width, m_level))
    // Halving, what a view at 50 % asks of every picture of a play, has a
    // path of its own over the whole blocks; the rest, and the blocks at an
    // odd edge, are summed channel by channel.
    , m_whole(m_level == 2 ? m_width / 2 : 0)
    , m_alpha(opaque ? 0xff000000u : 0u)
    , m_mean(m_level)
    , m_sums(size_t(m_blocks) * 4)
    , m_first(size_t(m_whole) * 2)
{
}

bool AreaReduction::Rows::add(quint32 const* row, quint32* out)
{
    // halveRows reads the pair's first row only when the second comes, so it is kept in m_first
    // rather than relying on the caller's buffer. Blocks from m_whole on are summed each row.
    if (m_whole > 0 && m_row == 0)
        std::copy(row, row + m_whole * 2, m_first.begin());
    sum(row, m_whole, m_blocks);
    if (++m_row < m_level)
        return false;
    if (m_whole > 0)
        halveRows(m_first.data(), row, out, m_whole, m_alpha);
    put(out, m_whole);
    return true;
}

bool AreaReduction::Rows::finish(quint32* out)
{
    // With nothing under way, the height was a multiple of level. Otherwise the kept first row of
    // a level-2 pair is summed like any row, and put divides by four, so the missing row counts as
    // blank.
    if (m_row == 0)
        return false;
    // The halving path's first row, alone: summed as any other.
    sum(m_first.data(), 0, m_whole);
    put(out, 0);
    return true;
}

void AreaReduction::Rows::sum(quint32 const* row, int from, int to)
{
    // Block bx starts at pixel bx * level. A pixel that is zero even after its alpha is ORed in
    // adds nothing and is skipped.
    for (int bx = from, x = from * m_level; bx < to; ++bx) {
        int const end = std::min(m_width, x + m_level);
        quint32* const sum = &m_sums[size_t(bx) * 4];
        for (; x < end; ++x) {
            quint32 const p = row[x] | m_alpha;
            if (p == 0)
                continue;
            sum[0] += p & 0xff;
            sum[1] += (p >> 8) & 0xff;
            sum[2] += (p >> 16) & 0xff;
            sum[3] += p >> 24;
        }
    }
}

void AreaReduction::Rows::put(quint32* out, int fromBlock)
{
    for (int bx = fromBlock; bx < m_blocks; ++bx) {
        quint32* const sum = &m_sums[size_t(bx) * 4];
        // Each byte position is averaged and put back in the same position, so any channel layout
        // is kept. Zeroing every sum and m_row starts the next block row.
        out[bx] = m_mean(sum[0]) | (m_mean(sum[1]) << 8) | (m_mean(sum[2]) << 16)
                  | (m_mean(sum[3]) << 24);
    }
    std::fill(m_sums.begin(), m_sums.end(), 0u);
    m_row = 0;
}

} // namespace Model
