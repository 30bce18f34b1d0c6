#include "images/PngChunks.h"

#include <zlib.h>

#include <climits>

namespace Model {

namespace {

constexpr char signature[] = "\x89PNG\r\n\x1a\n";
constexpr qsizetype signatureSize = 8;
// Length, type and checksum around a chunk's data.
constexpr qsizetype chunkFrame = 12;

quint32 word(unsigned char const* at)
{
    return (quint32(at[0]) << 24) | (quint32(at[1]) << 16) | (quint32(at[2]) << 8) | quint32(at[3]);
}

bool isLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isType(unsigned char const* type, char const* name)
{
    return type[0] == uchar(name[0]) && type[1] == uchar(name[1]) && type[2] == uchar(name[2])
           && type[3] == uchar(name[3]);
}

// The bit depths each colour type allows.
bool allowedDepth(int colourType, int depth)
{
    switch (colourType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

quint32 checksum(unsigned char const* bytes, quint32 size)
{
    // zlib's length is an unsigned int: a chunk of up to 2^31 - 1 bytes fits.
    return quint32(crc32(crc32(0L, Z_NULL, 0), bytes, uInt(size)));
}

} // namespace

bool PngChunks::check(QByteArrayView png, Header* header)
{
    *header = Header();
    if (!png.startsWith(QByteArrayView(signature, signatureSize)))
        return false;
    auto const* const bytes = reinterpret_cast<unsigned char const*>(png.data());
    qsizetype at = signatureSize;
    bool first = true;
    bool palette = false;
    bool data = false;
    int colourType = -1;
    while (png.size() - at >= chunkFrame) {
        quint32 const length = word(bytes + at);
        unsigned char const* const type = bytes + at + 4;
        if (length > quint32(INT_MAX) || qsizetype(length) > png.size() - at - chunkFrame)
            return false;
        if (!isLetter(type[0]) || !isLetter(type[1]) || !isLetter(type[2]) || !isLetter(type[3]))
            return false;
        if (word(type + 4 + length) != checksum(type, length + 4))
            return false;
        unsigned char const* const content = type + 4;
        bool const isHeader = isType(type, "IHDR");
        // The header comes first and once.
        if (first != isHeader)
            return false;
        if (isHeader) {
            if (length != 13)
                return false;
            quint32 const width = word(content);
            quint32 const height = word(content + 4);
            int const depth = content[8];
            colourType = content[9];
            if (width == 0 || height == 0 || width > quint32(INT_MAX) || height > quint32(INT_MAX)
                || !allowedDepth(colourType, depth) || content[10] != 0 || content[11] != 0
                || content[12] > 1)
                return false;
            header->size = QSize(int(width), int(height));
            header->bitDepth = depth;
        } else if (isType(type, "PLTE")) {
            if (length == 0 || length % 3 != 0 || length > 256 * 3 || data)
                return false;
            palette = true;
        } else if (isType(type, "IDAT")) {
            data = true;
        } else if (isType(type, "IEND")) {
            if (length != 0 || !data || (colourType == 3 && !palette))
                return false;
            header->end = at + chunkFrame;
            return true;
        } else if (!(type[0] & 0x20)) {
            // A critical chunk no decoder of ours knows: it refuses the file.
            return false;
        }
        first = false;
        at += chunkFrame + qsizetype(length);
    }
    return false;
}

bool PngChunks::areWhole(QByteArrayView png)
{
    Header header;
    return check(png, &header) && header.end == png.size();
}

} // namespace Model
