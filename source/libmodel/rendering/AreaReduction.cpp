#include "rendering/AreaReduction.h"

#include <QtDebug>

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Model {

namespace {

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
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)) == 0xffff)
            continue;
        auto* const out = reinterpret_cast<__m128i*>(columns + x);
        _mm_storeu_si128(out, _mm_add_epi16(_mm_loadu_si128(out), _mm_unpacklo_epi8(bytes, zero)));
        _mm_storeu_si128(out + 1,
                         _mm_add_epi16(_mm_loadu_si128(out + 1), _mm_unpackhi_epi8(bytes, zero)));
    }
#endif
    for (; x < width; ++x)
        columns[x] += line[x];
}

int floorDiv(int value, int level)
{
    return value >= 0 ? value / level : -((-value + level - 1) / level);
}

} // namespace

QRect AreaReduction::levelRect(QRect const& rect, int level)
{
    if (rect.isEmpty())
        return QRect();
    if (level <= 1)
        return rect;
    QPoint const topLeft(floorDiv(rect.left(), level), floorDiv(rect.top(), level));
    QPoint const bottomRight(floorDiv(rect.right(), level), floorDiv(rect.bottom(), level));
    return QRect(topLeft, bottomRight);
}

QRect AreaReduction::frameRect(QRect const& levelRect, int level)
{
    if (level <= 1 || levelRect.isEmpty())
        return levelRect;
    return QRect(levelRect.left() * level, levelRect.top() * level, levelRect.width() * level,
                 levelRect.height() * level);
}

QImage AreaReduction::reduce(QImage const& image, int level)
{
    if (image.isNull() || level <= 1)
        return image;
    bool const coverage = image.format() == QImage::Format_Alpha8;
    if ((!coverage && image.format() != QImage::Format_ARGB32_Premultiplied) || level > 256) {
        qWarning("AreaReduction: format %d is not reduced by %d", int(image.format()), level);
        return QImage();
    }
    int const width = blocks(image.width(), level);
    int const height = blocks(image.height(), level);
    QImage reduced(width, height, image.format());
    if (reduced.isNull()) {
        qWarning("AreaReduction: no memory for a %dx%d picture", width, height);
        return reduced;
    }
    quint32 const area = quint32(level) * quint32(level);
    quint32 const half = area / 2;
    if (coverage) {
        // Columns first (a level's rows of bytes fit 16 bits), then blocks.
        std::vector<quint16> columns(size_t(image.width()));
        for (int by = 0; by < height; ++by) {
            std::fill(columns.begin(), columns.end(), quint16(0));
            int const lastRow = std::min(image.height(), (by + 1) * level);
            for (int y = by * level; y < lastRow; ++y)
                addRow(columns.data(), image.constScanLine(y), image.width());
            uchar* const out = reduced.scanLine(by);
            for (int bx = 0, x = 0; bx < width; ++bx) {
                int const end = std::min(image.width(), x + level);
                quint32 sum = 0;
                for (; x < end; ++x)
                    sum += columns[size_t(x)];
                out[bx] = uchar((sum + half) / area);
            }
        }
        return reduced;
    }
    // Sums of one row of blocks, channel by channel.
    std::vector<quint32> sums(size_t(width) * 4);
    for (int by = 0; by < height; ++by) {
        std::fill(sums.begin(), sums.end(), 0u);
        int const lastRow = std::min(image.height(), (by + 1) * level);
        for (int y = by * level; y < lastRow; ++y) {
            auto const* pixels = reinterpret_cast<quint32 const*>(image.constScanLine(y));
            for (int x = 0, bx = 0; bx < width; ++bx) {
                int const end = std::min(image.width(), x + level);
                quint32* const sum = &sums[size_t(bx) * 4];
                for (; x < end; ++x) {
                    quint32 const p = pixels[x];
                    if (p == 0)
                        continue;
                    sum[0] += p & 0xff;
                    sum[1] += (p >> 8) & 0xff;
                    sum[2] += (p >> 16) & 0xff;
                    sum[3] += p >> 24;
                }
            }
        }
        auto* const pixels = reinterpret_cast<quint32*>(reduced.scanLine(by));
        for (int bx = 0; bx < width; ++bx) {
            quint32 const* sum = &sums[size_t(bx) * 4];
            pixels[bx] = ((sum[0] + half) / area) | (((sum[1] + half) / area) << 8)
                         | (((sum[2] + half) / area) << 16) | (((sum[3] + half) / area) << 24);
        }
    }
    return reduced;
}

} // namespace Model
