#include "images/PngChunks.h"

#include <QByteArray>

#include <zlib.h>

#include <cstring>

namespace Model {

namespace {

quint32 bigEndian(char const* at)
{
    auto const* bytes = reinterpret_cast<unsigned char const*>(at);
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8)
           | quint32(bytes[3]);
}

} // namespace

bool PngChunks::areWhole(QByteArray const& bytes)
{
    static char const signature[] = "\x89PNG\r\n\x1a\n";
    qint64 const size = bytes.size();
    if (size < 8 || std::memcmp(bytes.constData(), signature, 8) != 0)
        return false;
    char const* const data = bytes.constData();
    qint64 at = 8;
    bool first = true;
    while (size - at >= 12) {
        quint32 const length = bigEndian(data + at);
        // The format's own limit, and no further than the bytes go.
        if (length > 0x7fffffffu || qint64(length) > size - at - 12)
            return false;
        char const* const type = data + at + 4;
        if (first && std::memcmp(type, "IHDR", 4) != 0)
            return false;
        first = false;
        // The checksum covers the type and the data.
        uLong const crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<Bytef const*>(type),
                                uInt(length + 4));
        if (quint32(crc) != bigEndian(type + 4 + length))
            return false;
        at += 12 + qint64(length);
        if (std::memcmp(type, "IEND", 4) == 0)
            return at == size;
    }
    return false;
}

} // namespace Model
