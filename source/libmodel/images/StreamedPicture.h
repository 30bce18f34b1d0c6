#pragma once

#include "images/PngRows.h"

#include <QByteArrayView>
#include <QImage>
#include <QString>
#include <QtGlobal>

class QDataStream;

namespace Model {

// Reads a picture in the form QImage streams it (an int32 that is 0 for a
// null picture, then the picture as PNG) from the stream's own bytes, as PNG
// only, and no larger than PictureLimit admits as decoded (the program itself
// writes no larger picture: a pasted one is fitted into the frame).
class StreamedPicture
{
public:
    enum Outcome { Read, Damaged, TooLarge };

    // The picture into image (a null image for the null marker). Damaged and
    // TooLarge leave image null and the stream's status other than Ok; size
    // receives the size the picture claims, when it tells one.
    static Outcome read(QDataStream& stream, QImage* image, QSize* size = nullptr);
    // read() of bytes held whole (the stream's form, bytes after the picture
    // ignored), the common forms straight from the bytes (PngRows). sums:
    // Skipped for bytes whose checksums held at a check() of these very
    // bytes.
    static Outcome read(QByteArrayView bytes, QImage* image,
                        PngRows::Sums sums = PngRows::Sums::Taken);
    // What read() would find in the bytes short of decoding the pixels: the
    // marker, the PNG's structure and checksums (PngChunks) and its size
    // against the limit. size receives the size the picture claims (invalid
    // for the null picture). A picture that checks here and still does not
    // decode was crafted to.
    // optionalChunk, when given, receives the type of the optional chunk
    // whose checksum does not hold when that is all that is damaged.
    static Outcome check(QByteArrayView bytes, QSize* size, QByteArray* optionalChunk = nullptr);
    // The picture of bytes (the stream's form, claiming size) at 1/level of
    // its size as AreaReduction makes it, decoded straight at that size
    // where its form allows (PngReduction); null where it does not, and the
    // caller reduces the whole picture.
    static QImage readReduced(QByteArrayView bytes, QSize const& size, int level,
                              PngRows::Sums sums = PngRows::Sums::Taken);
};

} // namespace Model
