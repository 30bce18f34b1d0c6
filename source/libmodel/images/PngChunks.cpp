/*
 * Walks a PNG's chunks without decoding pixels: check() reads each chunk's length and type, with
 * Whole its checksum, and requires the header first with a size and depth the format allows, a
 * palette before the data, a data chunk and the end chunk; areWhole() also refuses bytes after the
 * end chunk.
 */
#include "images/PngChunks.h"

#include <isa-l/crc.h>

#include <climits>

namespace Model {

namespace {

constexpr char signature[] = "\x89PNG\r\n\x1a\n";
constexpr qsizetype signatureSize = 8;
// Length, type and checksum around a chunk's data.
constexpr qsizetype chunkFrame = 12;

// A big-endian 32-bit word from four bytes the caller has made sure lie in the file: 00 00 00 0D
// gives 13.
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
    // zlib's CRC-32, taken with the processor's carry-less multiply at
    // several times zlib's speed: an open checks every picture's bytes.
    return quint32(crc32_gzip_refl(0, bytes, uint64_t(size)));
}

} // namespace

bool PngChunks::check(QByteArrayView png, Header* header, Depth depth)
{
    *header = Header();
    // Every return that neither goes through fail() nor reaches the end chunk is told as a fault
    // of structure.
    header->fault = Fault::Structure;
    if (!png.startsWith(QByteArrayView(signature, signatureSize)))
        return false;
    auto const* const bytes = reinterpret_cast<unsigned char const*>(png.data());
    qsizetype at = signatureSize;
    bool first = true;
    bool palette = false;
    bool data = false;
    int colourType = -1;
    // fail() clears optionalOnly, so a critical chunk's fault found after an optional one's
    // checksum fault replaces it.
    auto const fail = [header](Fault fault, unsigned char const* type) {
        header->fault = fault;
        header->faultyChunk = QByteArray(reinterpret_cast<char const*>(type), 4);
        header->optionalOnly = false;
        return false;
    };
    // A damaged optional chunk is told, and the walk goes on: a reader
    // that skips it reads every chunk after it.
    bool optionalFault = false;
    // Fewer than 12 bytes left cannot hold another chunk, so the walk ends with no end chunk read.
    while (png.size() - at >= chunkFrame) {
        quint32 const length = word(bytes + at);
        unsigned char const* const type = bytes + at + 4;
        if (!isLetter(type[0]) || !isLetter(type[1]) || !isLetter(type[2]) || !isLetter(type[3]))
            return fail(Fault::Structure, type);
        // The data and checksum must lie within the file: at offset 8 of 33 bytes, a length above
        // 13 is refused.
        if (length > quint32(INT_MAX) || qsizetype(length) > png.size() - at - chunkFrame)
            return fail(Fault::Length, type);
        // The checksum follows the data and covers the type and the data, length + 4 bytes.
        if (depth == Whole && word(type + 4 + length) != checksum(type, length + 4)) {
            // A lowercase first letter (bit 0x20) marks an optional chunk; a checksum fault in a
            // critical chunk ends the walk.
            if (!(type[0] & 0x20))
                return fail(Fault::Checksum, type);
            // Only the first optional fault is recorded; fail() clears optionalOnly, so it is set
            // again here.
            if (!optionalFault) {
                fail(Fault::Checksum, type);
                header->optionalOnly = optionalFault = true;
            }
        }
        unsigned char const* const content = type + 4;
        bool const isHeader = isType(type, "IHDR");
        // The header comes first and once.
        if (first != isHeader)
            return fail(Fault::Structure, type);
        if (isHeader) {
            if (length != 13)
                return fail(Fault::Structure, type);
            quint32 const width = word(content);
            quint32 const height = word(content + 4);
            int const sampleDepth = content[8];
            colourType = content[9];
            // Compression and filter must be 0, interlace 0 or 1; sides above INT_MAX would not
            // fit a QSize.
            if (width == 0 || height == 0 || width > quint32(INT_MAX) || height > quint32(INT_MAX)
                || !allowedDepth(colourType, sampleDepth) || content[10] != 0 || content[11] != 0
                || content[12] > 1)
                return fail(Fault::Structure, type);
            header->size = QSize(int(width), int(height));
            header->bitDepth = sampleDepth;
        } else if (isType(type, "PLTE")) {
            // One to 256 entries of three bytes each, before any data chunk: a length of 12 is
            // four entries.
            if (length == 0 || length % 3 != 0 || length > 256 * 3 || data)
                return fail(Fault::Structure, type);
            palette = true;
        } else if (isType(type, "IDAT")) {
            data = true;
        } else if (isType(type, "IEND")) {
            if (length != 0 || !data || (colourType == 3 && !palette))
                return fail(Fault::Structure, type);
            header->end = at + chunkFrame;
            // An optional chunk's checksum fault still fails the check, with the header and the
            // end already filled in.
            if (optionalFault)
                return false;
            header->fault = Fault::None;
            return true;
        } else if (!(type[0] & 0x20)) {
            // A critical chunk no decoder of ours knows: it refuses the file.
            return fail(Fault::Structure, type);
        }
        first = false;
        at += chunkFrame + qsizetype(length);
    }
    // The file ends before its end chunk.
    header->fault = Fault::Structure;
    header->faultyChunk.clear();
    header->optionalOnly = false;
    return false;
}

bool PngChunks::areWhole(QByteArrayView png)
{
    Header header;
    return check(png, &header) && header.end == png.size();
}

} // namespace Model
