/*
 * Shrinks a picture by a whole factor for thumbnails. level picks the factor from the picture's
 * size and the target size; reduce reads the picture in bands of level rows and hands each row to
 * AreaReduction::Rows, which averages blocks into one output row at a time. Pictures already
 * 32-bit premultiplied or RGB32 are read where they lie; any other format is converted a band at a
 * time, so memory stays near a few rows.
 */
#include "drawings/ThumbnailReduction.h"

#include "rendering/AreaReduction.h"

#include <algorithm>
#include <vector>

namespace Model {

int ThumbnailReduction::level(QSize const& pictureSize, QSize const& size)
{
    // An empty size on either side would divide by zero below, so no shrinking is asked for.
    if (pictureSize.isEmpty() || size.isEmpty())
        return 1;
    // The smaller ratio keeps both sides at least as large as the fitted target: 4000x3000 into
    // 100x100 gives min(40, 30) = 30.
    return std::clamp(std::min(pictureSize.width() / size.width(), pictureSize.height() / size.height()), 1,
                      256);
}

QImage ThumbnailReduction::reduce(QImage const& picture, int level, QList<QRgb> const& table)
{
    if (picture.isNull())
        return QImage();
    bool const indexed = !table.isEmpty() && picture.depth() == 8;
    // Rounded down to whole blocks: a width of 1001 at level 4 reads 1000 columns.
    int const width = picture.width() / level * level;
    int const height = picture.height() / level * level;
    // Rows of the picture as a picture of their own, sharing its bytes.
    auto const rows = [&](int first, int count) {
        // The band points into the picture's own bytes with its stride, so no rows are copied
        // before conversion.
        QImage band(picture.constScanLine(first), width, count, picture.bytesPerLine(),
                    indexed ? QImage::Format_Indexed8 : picture.format());
        if (indexed)
            band.setColorTable(table);
        else if (picture.colorCount() > 0)
            band.setColorTable(picture.colorTable());
        return band;
    };
    if (level <= 1)
        return rows(0, picture.height()).convertToFormat(QImage::Format_ARGB32_Premultiplied);

    QImage reduced(width / level, height / level, QImage::Format_ARGB32_Premultiplied);
    if (reduced.isNull())
        return reduced;
    bool const opaque = !indexed && picture.format() == QImage::Format_RGB32;
    bool const inPlace = opaque || (!indexed && picture.format() == QImage::Format_ARGB32_Premultiplied);
    AreaReduction::Rows blocks(width, level, opaque);
    int by = 0;
    for (int first = 0; first < height; first += level) {
        // Any other form is converted a row of blocks at a time.
        QImage band;
        if (!inPlace) {
            band = rows(first, level).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (band.isNull())
                return QImage();
        }
        for (int y = 0; y < level; ++y) {
            auto const* row = reinterpret_cast<quint32 const*>(inPlace ? picture.constScanLine(first + y)
                                                                       : band.constScanLine(y));
            // by moves on only when add reports a finished output row, once per level input rows.
            if (blocks.add(row, reinterpret_cast<quint32*>(reduced.scanLine(by))))
                ++by;
        }
    }
    return reduced;
}

} // namespace Model
