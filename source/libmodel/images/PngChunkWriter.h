#pragma once

#include <QByteArray>
#include <QSize>
#include <QtGlobal>

namespace Model {

// The framing of the chunks of a PNG the program writes itself, appended to
// the bytes being written: each chunk's length and type first, its
// checksum once its data is in.
class PngChunkWriter
{
public:
    // A 32-bit word, most significant byte first.
    static void appendWord(QByteArray* out, quint32 value);
    // Starts a chunk of data of that length that the caller appends; its
    // type lies at the returned index, to be given to finish().
    static qsizetype start(QByteArray* out, char const* type, quint32 length);
    // The chunk's checksum, of its type and data.
    static void finish(QByteArray* out, qsizetype typeAt);
    // The signature and the header of a PNG of 8-bit samples of that colour
    // type (0 grey, 2 RGB, 6 RGBA), not interlaced.
    static void begin(QByteArray* out, QSize size, int colourType);
    // The end chunk.
    static void end(QByteArray* out);
};

} // namespace Model
