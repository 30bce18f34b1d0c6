#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>

namespace Model {

// A PNG decoded row by row straight into the picture AreaReduction makes of
// it at a level: for a view at 50 %, no decoded picture four times the size
// is written, read back and let go. For the form most pictures take (8-bit
// RGB, not interlaced, without a transparent colour); other forms, and any
// fault, give a null picture, and the caller decodes the whole picture.
class PngReduction
{
public:
    // The picture of png, of size (what it must claim), at 1/level of it,
    // premultiplied ARGB32; null when it is not of that form or does not
    // decode.
    static QImage read(QByteArrayView png, QSize const& size, int level);
};

} // namespace Model
