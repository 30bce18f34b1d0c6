#pragma once

#include <QByteArray>

class QIODevice;

namespace Model {

// A TGA as Qt's reader of the kind takes one: uncompressed true colour with
// the footer of the format's second version. Most writers store their
// pictures run-length coded, or leave the footer out, or store grey ones,
// which that reader refuses: the same picture is made of them in the form
// it takes. Colour-mapped pictures are not.
class TgaFile
{
public:
    // The bytes of the device's picture in that form, the device a whole
    // TGA (PictureCut tells one cut short) of a size PictureLimit admits;
    // empty for one of another kind, or when its data ends early.
    static QByteArray readable(QIODevice& device);
    // Whether its header is that of a colour-mapped picture.
    static bool isColourMapped(QByteArray const& header);
};

} // namespace Model
