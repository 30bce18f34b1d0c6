#include "images/PictureCut.h"

#include "files/SceneReader.h"
#include "images/PictureLimit.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Model {

namespace {

constexpr qint64 pieceBytes = qint64(64) << 10;

QByteArray readAt(QIODevice& device, qint64 at, qint64 length)
{
    if (at < 0 || length < 0 || at >= device.size() || !device.seek(at))
        return QByteArray();
    return device.read(std::min(length, device.size() - at));
}

// The device's bytes one after another, read a piece at a time.
class Stream
{
public:
    explicit Stream(QIODevice& device, qint64 from)
        : m_device(device)
    {
        m_device.seek(from);
    }

    // The next byte, or -1 at the end.
    int get()
    {
        if (m_at == m_piece.size() && !fill())
            return -1;
        return uchar(m_piece.at(m_at++));
    }

    // False when the file ends first.
    bool skip(qint64 count)
    {
        qint64 const held = m_piece.size() - m_at;
        if (count <= held) {
            m_at += qsizetype(count);
            return true;
        }
        qint64 const to = m_device.pos() + (count - held);
        m_piece.clear();
        m_at = 0;
        return to <= m_device.size() && m_device.seek(to);
    }

    // To the next byte of that value; false when the file ends first.
    bool toNext(uchar value)
    {
        for (;;) {
            auto const* found = static_cast<char const*>(
                std::memchr(m_piece.constData() + m_at, value, size_t(m_piece.size() - m_at)));
            if (found) {
                m_at = found - m_piece.constData();
                return true;
            }
            if (!fill())
                return false;
        }
    }

private:
    bool fill()
    {
        m_piece = m_device.read(pieceBytes);
        m_at = 0;
        return !m_piece.isEmpty();
    }

    QIODevice& m_device;
    QByteArray m_piece;
    qsizetype m_at = 0;
};

quint16 le16(char const* at)
{
    return qFromLittleEndian<quint16>(at);
}

quint32 le32(char const* at)
{
    return qFromLittleEndian<quint32>(at);
}

// A JPEG ends at its end-of-image marker; the markers are followed as a
// decoder follows them: segments by their length (a thumbnail inside one
// ends nothing), anything else up to the next 0xff, which in the coded data
// stands for a marker unless a zero or a restart follows.
bool jpegCut(QIODevice& device)
{
    if (device.size() > PictureLimit::maximumFileBytes())
        return false;
    Stream bytes(device, 0);
    if (bytes.get() != 0xff || bytes.get() != 0xd8)
        return false;
    for (;;) {
        if (!bytes.toNext(0xff))
            return true;
        int marker = 0xff;
        while (marker == 0xff)
            marker = bytes.get();
        if (marker < 0)
            return true;
        if (marker == 0xd9)
            return false;
        if (marker == 0 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue;
        int const high = bytes.get();
        int const low = bytes.get();
        if (low < 0)
            return true;
        int const length = (high << 8) | low;
        if (length < 2)
            return false;
        if (!bytes.skip(length - 2))
            return true;
    }
}

// Rows as the header gives them, each padded to four bytes; compressed
// ones as many bytes as it says they take.
bool bmpCut(QIODevice& device)
{
    QByteArray const header = readAt(device, 0, 54);
    if (header.size() < 26 || !header.startsWith("BM"))
        return false;
    char const* const at = header.constData();
    qint64 const pixelsAt = le32(at + 10);
    quint32 const headerBytes = le32(at + 14);
    qint64 width = 0;
    qint64 height = 0;
    int bits = 0;
    quint32 compression = 0;
    qint64 compressedBytes = 0;
    if (headerBytes == 12) {
        width = le16(at + 18);
        height = le16(at + 20);
        bits = le16(at + 24);
    } else if (headerBytes >= 40 && header.size() >= 38) {
        width = qint32(le32(at + 18));
        height = std::abs(qint64(qint32(le32(at + 22))));
        bits = le16(at + 28);
        compression = le32(at + 30);
        compressedBytes = le32(at + 34);
    } else {
        return false;
    }
    // Beyond these the picture is refused for its size before this counts.
    constexpr qint64 widest = qint64(1) << 24;
    if (width <= 0 || height <= 0 || width > widest || height > widest)
        return false;
    qint64 pixelBytes = 0;
    if (compression == 0 || compression == 3 || compression == 6) {
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return false;
        pixelBytes = (width * bits + 31) / 32 * 4 * height;
    } else if ((compression == 1 || compression == 2) && compressedBytes > 0) {
        pixelBytes = compressedBytes;
    } else {
        return false;
    }
    return pixelsAt + pixelBytes > device.size();
}

// Every directory, one for each page, and the strips or tiles each points
// to, with the offsets and counts as wide as the file's kind makes them.
bool tiffCut(QIODevice& device)
{
    QByteArray const header = readAt(device, 0, 16);
    bool const little = header.startsWith("II");
    bool const classic = header.startsWith("II*\0") || header.startsWith(QByteArrayView("MM\0*", 4));
    bool const big = header.startsWith("II+\0") || header.startsWith(QByteArrayView("MM\0+", 4));
    if (!(classic || big) || header.size() < (big ? 16 : 8))
        return false;
    auto const unsignedAt = [little](char const* at, int bytes) -> quint64 {
        switch (bytes) {
        case 2:
            return little ? qFromLittleEndian<quint16>(at) : qFromBigEndian<quint16>(at);
        case 4:
            return little ? qFromLittleEndian<quint32>(at) : qFromBigEndian<quint32>(at);
        default:
            return little ? qFromLittleEndian<quint64>(at) : qFromBigEndian<quint64>(at);
        }
    };
    int const countBytes = big ? 8 : 2;
    int const offsetBytes = big ? 8 : 4;
    int const entryBytes = big ? 20 : 12;
    qint64 const size = device.size();
    constexpr quint64 mostEntries = 65535;
    constexpr quint64 mostValues = quint64(1) << 20;

    // The values of an entry, read where they lie; nothing for a type that
    // holds no offsets or counts. Sets *cut when they lie past the end.
    auto const values = [&](char const* entry, bool* cut) {
        QList<quint64> read;
        int const type = int(unsignedAt(entry + 2, 2));
        quint64 const count = unsignedAt(entry + 4, offsetBytes);
        int const width = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
        if (width == 0 || count == 0 || count > mostValues)
            return read;
        qint64 const bytes = qint64(count) * width;
        char const* const field = entry + 4 + offsetBytes;
        QByteArray const held = bytes <= offsetBytes
                                    ? QByteArray(field, qsizetype(bytes))
                                    : readAt(device, qint64(unsignedAt(field, offsetBytes)), bytes);
        if (held.size() < bytes) {
            *cut = true;
            return read;
        }
        for (quint64 i = 0; i < count; ++i)
            read << unsignedAt(held.constData() + i * width, width);
        return read;
    };

    QSet<quint64> seen;
    quint64 directory = unsignedAt(header.constData() + (big ? 8 : 4), offsetBytes);
    while (directory != 0) {
        // A directory met again loops: the reader's to refuse.
        if (seen.size() > SceneReader::maximumFrames || seen.contains(directory))
            return false;
        seen.insert(directory);
        if (directory >= quint64(size))
            return true;
        QByteArray const countField = readAt(device, qint64(directory), countBytes);
        if (countField.size() < countBytes)
            return true;
        quint64 const entries = unsignedAt(countField.constData(), countBytes);
        if (entries > mostEntries)
            return false;
        qint64 const length = qint64(entries) * entryBytes + offsetBytes;
        QByteArray const entriesField = readAt(device, qint64(directory) + countBytes, length);
        if (entriesField.size() < length)
            return true;
        QList<quint64> offsets;
        QList<quint64> counts;
        bool cut = false;
        for (quint64 i = 0; i < entries; ++i) {
            char const* const entry = entriesField.constData() + i * entryBytes;
            int const tag = int(unsignedAt(entry, 2));
            if (tag == 273 || tag == 324) // strip or tile offsets
                offsets = values(entry, &cut);
            else if (tag == 279 || tag == 325) // their byte counts
                counts = values(entry, &cut);
        }
        if (cut)
            return true;
        for (qsizetype i = 0; i < offsets.size(); ++i) {
            quint64 const count = i < counts.size() ? counts.at(i) : 1;
            if (count > 0 && (offsets.at(i) >= quint64(size) || count > quint64(size) - offsets.at(i)))
                return true;
        }
        directory = unsignedAt(entriesField.constData() + entries * entryBytes, offsetBytes);
    }
    return false;
}

// Pixels after the identifier and the colour map, as many as the header
// gives, or run-length packets until they hold as many.
bool tgaCut(QIODevice& device)
{
    QByteArray const header = readAt(device, 0, 18);
    if (!PictureCut::looksLikeTga(header))
        return false;
    char const* const at = header.constData();
    int const type = uchar(at[2]);
    qint64 const mapBytes = uchar(at[1]) == 1 ? qint64(le16(at + 5)) * ((uchar(at[7]) + 7) / 8) : 0;
    qint64 const pixelsAt = 18 + uchar(at[0]) + mapBytes;
    qint64 const pixels = qint64(le16(at + 12)) * le16(at + 14);
    int const pixelBytes = (uchar(at[16]) + 7) / 8;
    if (type < 8)
        return pixelsAt + pixels * pixelBytes > device.size();
    if (device.size() > PictureLimit::maximumFileBytes())
        return false;
    Stream bytes(device, pixelsAt);
    for (qint64 read = 0; read < pixels;) {
        int const packet = bytes.get();
        if (packet < 0)
            return true;
        int const count = (packet & 0x7f) + 1;
        if (!bytes.skip(packet & 0x80 ? pixelBytes : qint64(count) * pixelBytes))
            return true;
        read += count;
    }
    return false;
}

} // namespace

bool PictureCut::looksLikeTga(QByteArrayView start)
{
    if (start.size() < 18)
        return false;
    auto const byte = [&start](int at) { return int(uchar(start.at(at))); };
    int const mapType = byte(1);
    int const type = byte(2);
    bool const mapped = type == 1 || type == 9;
    bool const known = mapped || type == 2 || type == 3 || type == 10 || type == 11;
    int const entryBits = byte(7);
    int const depth = byte(16);
    auto const sample = [](int bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; };
    return known && (mapType == 1 || (mapType == 0 && !mapped))
           && (mapType == 0 || sample(entryBits)) && (depth == 8 || sample(depth))
           && le16(start.data() + 12) > 0 && le16(start.data() + 14) > 0;
}

bool PictureCut::isCut(QIODevice& device, Kind kind)
{
    bool cut = false;
    switch (kind) {
    case Kind::Jpeg:
        cut = jpegCut(device);
        break;
    case Kind::Bmp:
        cut = bmpCut(device);
        break;
    case Kind::Tiff:
        cut = tiffCut(device);
        break;
    case Kind::Tga:
        cut = tgaCut(device);
        break;
    }
    device.seek(0);
    return cut;
}

} // namespace Model
