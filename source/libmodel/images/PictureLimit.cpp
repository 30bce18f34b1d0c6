#include "images/PictureLimit.h"

#include "scene/Scene.h"

#include <QCoreApplication>
#include <QImageReader>

namespace Model {

namespace {

constexpr qint64 Megabyte = 1024 * 1024;
// Bytes a pixel takes at most as a reader decodes it.
constexpr qint64 widestPixelBytes = 8;

} // namespace

qint64 PictureLimit::maximumBytes()
{
    return qint64(Scene::maximumFrameSide) * Scene::maximumFrameSide * 4;
}

bool PictureLimit::admits(QSize const& size, int bytesPerPixel)
{
    return size.width() > 0 && size.height() > 0
           && qint64(size.width()) * size.height() * bytesPerPixel <= maximumBytes();
}

QString PictureLimit::tooLargeMessage(QSize const& size)
{
    return QCoreApplication::translate("Model::PictureLimit",
                                       "The picture is too large: %1 x %2 pixels, where a picture "
                                       "may take at most %3 MB, as much as a frame of %4 x %4")
        .arg(size.width())
        .arg(size.height())
        .arg(maximumBytes() / Megabyte)
        .arg(Scene::maximumFrameSide);
}

void PictureLimit::setReaderLimit()
{
    QImageReader::setAllocationLimit(int(maximumBytes() / 4 * widestPixelBytes / Megabyte));
}

} // namespace Model
