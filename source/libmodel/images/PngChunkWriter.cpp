/*
 * Writes a PNG's framing around data the caller appends: begin() the signature and header, start()
 * a chunk's length and type, finish() its checksum, end() the end chunk; exactly the length given
 * to start() must be appended before finish().
 */
#include "images/PngChunkWriter.h"

#include <QtEndian>

#include <zlib.h>

namespace Model {

void PngChunkWriter::appendWord(QByteArray* out, quint32 value)
{
    char bytes[4];
    qToBigEndian<quint32>(value, bytes);
    out->append(bytes, 4);
}

qsizetype PngChunkWriter::start(QByteArray* out, char const* type, quint32 length)
{
    appendWord(out, length);
    out->append(type, 4);
    return out->size() - 4;
}

void PngChunkWriter::finish(QByteArray* out, qsizetype typeAt)
{
    auto const* from = reinterpret_cast<Bytef const*>(out->constData() + typeAt);
    // The checksum covers everything from the type to the end of out, so finish() must come right
    // after the chunk's data.
    appendWord(out, quint32(crc32(0L, from, uInt(out->size() - typeAt))));
}

void PngChunkWriter::begin(QByteArray* out, QSize size, int colourType)
{
    out->append("\x89PNG\r\n\x1a\n", 8);
    qsizetype const header = start(out, "IHDR", 13);
    appendWord(out, quint32(size.width()));
    appendWord(out, quint32(size.height()));
    // Deflate, the one filter method, not interlaced.
    char const rest[] = {8, char(colourType), 0, 0, 0};
    out->append(rest, 5);
    finish(out, header);
}

void PngChunkWriter::end(QByteArray* out)
{
    finish(out, start(out, "IEND", 0));
}

} // namespace Model
