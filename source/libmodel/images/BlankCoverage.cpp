/*
 * Makes a zeroed one-byte-per-pixel image on memory from calloc, which the image frees itself.
 */
#include "images/BlankCoverage.h"

#include <cstdlib>

namespace Model {

QImage BlankCoverage::make(QSize const& size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return QImage();
    // Each row is rounded up to a multiple of four bytes: a width of 5 gives 8.
    qsizetype const bytesPerLine = (qsizetype(size.width()) + 3) & ~qsizetype(3);
    void* const bits = std::calloc(size_t(bytesPerLine) * size_t(size.height()), 1);
    if (!bits)
        return QImage();
    // The block is freed once the last copy of the image goes.
    return QImage(static_cast<uchar*>(bits), size.width(), size.height(), bytesPerLine,
                  QImage::Format_Alpha8, [](void* data) { std::free(data); }, bits);
}

} // namespace Model
