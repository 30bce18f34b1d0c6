#pragma once

#include <QByteArray>
#include <QImage>

namespace Model {

// The stored form of a small picture (a marker, then PNG) written straight,
// without the generic writer: setting that writer up costs many times what
// a picture of a few pixels does to encode, and a file of many such
// pictures (a TIFF of thousands of tiny pages) would cost it for each. Its
// PNG holds what the generic writer's holds (the same samples and the
// resolution), and reads back as exactly the same picture.
class SmallPng
{
public:
    // Pictures of more pixels go to the generic writer, whose filters pack
    // them tighter.
    static constexpr qint64 mostPixels = 8 * 8;

    // The stored form of a picture of grey, RGB or ARGB 8-bit samples (one
    // premultiplied turned back as the generic writer turns it), of no more
    // pixels than that, with nothing the generic writer keeps besides
    // (a colour space, text, an offset); empty for any other.
    static QByteArray streamed(QImage const& image);
};

} // namespace Model
