#pragma once

#include "images/PngRows.h"

#include <QByteArrayView>
#include <QImage>
#include <QSize>

namespace Model {

// A PNG decoded row by row straight into a smaller picture than the whole
// decoded one: the picture AreaReduction makes of it at a level, so that for
// a view at 50 % no decoded picture four times the size is written, read
// back and let go; or the 8 bits kept of 16-bit samples. For the forms
// named; other forms, and any fault, give a null picture, and the caller
// decodes the whole picture.
class PngReduction
{
public:
    // The picture of png, of size (what it must claim), at 1/level of it,
    // premultiplied ARGB32: of 8-bit samples, RGB with or without alpha or
    // grey, not interlaced (PngRows, taking sums as told), or RGB with any
    // chunk a decoder passes over. Null when it is not of those forms or
    // does not decode.
    static QImage read(QByteArrayView png, QSize const& size, int level,
                       PngRows::Sums sums = PngRows::Sums::Taken);
    // A PNG of 16-bit samples (grey, RGB, with alpha or without, interlaced
    // or not, without a transparent colour), of size, decoded row by row
    // straight into the 8-bit picture the program keeps of it: Grayscale8,
    // RGB32 or premultiplied ARGB32, each sample rounded to 8 bits. No
    // picture of 16-bit samples, twice the size, is made, converted and let
    // go. Null for any other form (the caller decodes it as usual) and for
    // a fault. used, when given, receives how many bytes the PNG took.
    static QImage readEightBits(QByteArrayView png, QSize const& size, qsizetype* used = nullptr);
};

} // namespace Model
