#include "images/PictureLimit.h"

#include "scene/Scene.h"

#include <QCoreApplication>
#include <QImageReader>

#include <png.h>

#include <algorithm>

namespace Model {

namespace {

constexpr qint64 Megabyte = 1024 * 1024;
// Bytes a pixel takes at most as a reader decodes it.
constexpr qint64 widestPixelBytes = 8;
// The longest side a picture's stored form holds: the PNG library neither
// writes nor reads a longer one, so a picture longer than that, however few
// its pixels, would be kept as bytes that never read back.
constexpr int longestSide = std::min(PNG_USER_WIDTH_MAX, PNG_USER_HEIGHT_MAX);

} // namespace

qint64 PictureLimit::maximumBytes()
{
    return qint64(Scene::maximumFrameSide) * Scene::maximumFrameSide * 4;
}

bool PictureLimit::admits(QSize const& size, int bytesPerPixel)
{
    // Two ints multiply within 62 bits; a third factor may not: the limit
    // is divided instead (w * h * b <= m exactly when w * h <= m / b).
    return size.width() > 0 && size.height() > 0 && bytesPerPixel > 0 && size.width() <= longestSide
           && size.height() <= longestSide && qint64(size.width()) * size.height() <= maximumBytes() / bytesPerPixel;
}

QString PictureLimit::tooLargeMessage(QSize const& size)
{
    if (size.width() > longestSide || size.height() > longestSide)
        return QCoreApplication::translate("Model::PictureLimit",
                                           "The picture is too large: %1 x %2 pixels, where a picture "
                                           "may be at most %3 pixels wide or high")
            .arg(size.width())
            .arg(size.height())
            .arg(longestSide);
    return QCoreApplication::translate("Model::PictureLimit",
                                       "The picture is too large: %1 x %2 pixels, where a picture "
                                       "may take at most %3 MB, as much as a frame of %4 x %4")
        .arg(size.width())
        .arg(size.height())
        .arg(maximumBytes() / Megabyte)
        .arg(Scene::maximumFrameSide);
}

qint64 PictureLimit::maximumFileBytes()
{
    // A PNG adds a byte a row, its chunks' frames and deflate's blocks to
    // pixels that do not compress: well under 1/64 of them.
    return maximumBytes() + maximumBytes() / 64;
}

QString PictureLimit::fileTooLargeMessage(qint64 bytes)
{
    return QCoreApplication::translate("Model::PictureLimit",
                                       "The picture file is too large: %1 MB, where a picture file "
                                       "may take at most %2 MB")
        .arg((bytes + Megabyte - 1) / Megabyte)
        .arg(maximumFileBytes() / Megabyte);
}

qint64 PictureLimit::decodedBudget(qint64 fileBytes)
{
    return std::max(4 * maximumBytes(), std::min(fileBytes, maximumFileBytes()) * 1024);
}

qint64 PictureLimit::storedBudget(qint64 fileBytes)
{
    return std::max(maximumBytes() / 2, fileBytes * 64);
}

qint64 PictureLimit::recordBudget(qint64 fileBytes)
{
    return std::max(qint64(24) << 20, fileBytes * 8);
}

QString PictureLimit::decodedTooLargeMessage(qint64 bytes, qint64 fileBytes, qint64 budget)
{
    return QCoreApplication::translate("Model::PictureLimit",
                                       "The pictures of the file take too much memory together: "
                                       "more than %1 MB, where a file of %2 KB may give at most %3 MB")
        .arg(bytes / Megabyte)
        .arg((fileBytes + 1023) / 1024)
        .arg(budget / Megabyte);
}

void PictureLimit::setReaderLimit()
{
    QImageReader::setAllocationLimit(int(maximumBytes() / 4 * widestPixelBytes / Megabyte));
}

} // namespace Model
