#include "rendering/AreaReduction.h"

#include <QtDebug>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Model {

namespace {

int blocks(int length, int level)
{
    return (length + level - 1) / level;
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
    if (!coverage && image.format() != QImage::Format_ARGB32_Premultiplied) {
        qWarning("AreaReduction: format %d is not reduced", int(image.format()));
        return QImage();
    }
    int const width = blocks(image.width(), level);
    int const height = blocks(image.height(), level);
    QImage reduced(width, height, image.format());
    if (reduced.isNull()) {
        qWarning("AreaReduction: no memory for a %dx%d picture", width, height);
        return reduced;
    }
    int const channels = coverage ? 1 : 4;
    quint32 const area = quint32(level) * quint32(level);
    quint32 const half = area / 2;
    // Sums of one row of blocks, channel by channel.
    std::vector<quint32> sums(size_t(width) * channels);
    std::vector<int> blockOf(size_t(image.width()));
    for (int x = 0; x < image.width(); ++x)
        blockOf[size_t(x)] = x / level;
    for (int by = 0; by < height; ++by) {
        std::fill(sums.begin(), sums.end(), 0u);
        int const lastRow = std::min(image.height(), (by + 1) * level);
        for (int y = by * level; y < lastRow; ++y) {
            uchar const* line = image.constScanLine(y);
            if (coverage) {
                // Coverage is mostly blank: blank words are passed over whole.
                int x = 0;
                for (; x + 8 <= image.width(); x += 8) {
                    quint64 word;
                    std::memcpy(&word, line + x, sizeof word);
                    if (word == 0)
                        continue;
                    for (int k = x; k < x + 8; ++k)
                        sums[size_t(blockOf[k])] += line[k];
                }
                for (; x < image.width(); ++x)
                    sums[size_t(blockOf[x])] += line[x];
            } else {
                auto const* pixels = reinterpret_cast<quint32 const*>(line);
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
        }
        uchar* out = reduced.scanLine(by);
        if (coverage) {
            for (int bx = 0; bx < width; ++bx)
                out[bx] = uchar((sums[bx] + half) / area);
        } else {
            auto* pixels = reinterpret_cast<quint32*>(out);
            for (int bx = 0; bx < width; ++bx) {
                quint32 const* sum = &sums[size_t(bx) * 4];
                pixels[bx] = ((sum[0] + half) / area) | (((sum[1] + half) / area) << 8)
                             | (((sum[2] + half) / area) << 16) | (((sum[3] + half) / area) << 24);
            }
        }
    }
    return reduced;
}

} // namespace Model
