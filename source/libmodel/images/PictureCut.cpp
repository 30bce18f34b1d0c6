#include "images/PictureCut.h"

#include "images/PictureLimit.h"
#include "images/TiffDirectories.h"
#include "scene/Scene.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QSize>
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

// More marker segments, or scans, than any writer makes: a decoder reads
// the segments of the header one by one, keeping some, and passes over
// every block of the components a scan holds, however few bytes the scan
// takes. Scans are counted by those blocks too: an honest progressive
// picture's scans pass over its components a dozen times or so, which on the
// largest picture is as costly as a hundred scans of a small one.
constexpr int mostJpegSegments = 4096;
constexpr int mostJpegScans = 100;
constexpr qint64 mostJpegScanBlocks = qint64(24) * (Scene::maximumFrameSide / 8) * (Scene::maximumFrameSide / 8);

struct JpegWalk
{
    bool cut = false;
    bool excessive = false;
    // A segment shorter than its own length field: no writer makes one, and
    // a decoder reads on through it as though its bytes were markers.
    bool damaged = false;
};

// The blocks of eight by eight samples of each component of a frame, by
// the component's identifier, as a frame's header gives them; none for a
// picture too large to be decoded at all.
QHash<int, qint64> jpegComponentBlocks(QByteArray const& header)
{
    QHash<int, qint64> blocks;
    if (header.size() < 6)
        return blocks;
    auto const* at = reinterpret_cast<uchar const*>(header.constData());
    int const height = (at[1] << 8) | at[2];
    int const width = (at[3] << 8) | at[4];
    int const count = std::min<int>(at[5], int(header.size() - 6) / 3);
    if (!PictureLimit::admits(QSize(width, height)))
        return blocks;
    auto const sampling = [at](int component, int shift) { return std::clamp((at[7 + 3 * component] >> shift) & 15, 1, 4); };
    int widest = 1;
    int tallest = 1;
    for (int i = 0; i < count; ++i) {
        widest = std::max(widest, sampling(i, 4));
        tallest = std::max(tallest, sampling(i, 0));
    }
    auto const blocksOf = [](qint64 samples, int factor, int most) { return ((samples * factor + most - 1) / most + 7) / 8; };
    for (int i = 0; i < count; ++i)
        blocks.insert(at[6 + 3 * i], blocksOf(width, sampling(i, 4), widest) * blocksOf(height, sampling(i, 0), tallest));
    return blocks;
}

// A JPEG ends at its end-of-image marker; the markers are followed as a
// decoder follows them: segments by their length (a thumbnail inside one
// ends nothing), anything else up to the next 0xff, which in the coded data
// stands for a marker unless a zero or a restart follows.
JpegWalk jpegWalk(QIODevice& device)
{
    JpegWalk walk;
    if (device.size() > PictureLimit::maximumFileBytes())
        return walk;
    Stream bytes(device, 0);
    if (bytes.get() != 0xff || bytes.get() != 0xd8)
        return walk;
    int segments = 0;
    int scans = 0;
    qint64 scanBlocks = 0;
    QHash<int, qint64> components;
    for (;;) {
        if (!bytes.toNext(0xff)) {
            walk.cut = true;
            return walk;
        }
        int marker = 0xff;
        while (marker == 0xff)
            marker = bytes.get();
        if (marker < 0) {
            walk.cut = true;
            return walk;
        }
        if (marker == 0xd9)
            return walk;
        if (marker == 0 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue;
        if (++segments > mostJpegSegments || (marker == 0xda && ++scans > mostJpegScans)) {
            walk.excessive = true;
            return walk;
        }
        int const high = bytes.get();
        int const low = bytes.get();
        if (low < 0) {
            walk.cut = true;
            return walk;
        }
        int const length = (high << 8) | low;
        if (length < 2) {
            walk.damaged = true;
            return walk;
        }
        // A frame's header, and a scan's, are read for the blocks it passes
        // over; other segments are skipped.
        bool const frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (!frame && marker != 0xda) {
            if (!bytes.skip(length - 2)) {
                walk.cut = true;
                return walk;
            }
            continue;
        }
        // As far as the components go: three bytes each in a frame's
        // header, two in a scan's.
        int const wanted = std::min(length - 2, frame ? 6 + 3 * 255 : 1 + 2 * 255);
        QByteArray segment;
        for (int i = 0; i < wanted; ++i) {
            int const byte = bytes.get();
            if (byte < 0) {
                walk.cut = true;
                return walk;
            }
            segment.append(char(byte));
        }
        if (!bytes.skip(length - 2 - wanted)) {
            walk.cut = true;
            return walk;
        }
        if (frame) {
            components = jpegComponentBlocks(segment);
            continue;
        }
        int const held = segment.isEmpty() ? 0 : std::min<int>(uchar(segment.at(0)), int(segment.size() - 1) / 2);
        for (int i = 0; i < held; ++i)
            scanBlocks += components.value(uchar(segment.at(1 + 2 * i)));
        if (scanBlocks > mostJpegScanBlocks) {
            walk.excessive = true;
            return walk;
        }
    }
}

// Run-length coded rows, followed as a decoder follows them to their end
// (its code, or the last row filled); cut when the file ends first.
bool rleCut(QIODevice& device, qint64 from, qint64 height, bool fourBits)
{
    if (device.size() > PictureLimit::maximumFileBytes())
        return false;
    Stream bytes(device, from);
    for (qint64 row = 0; row < height;) {
        int const count = bytes.get();
        int const value = bytes.get();
        if (value < 0)
            return true;
        if (count > 0)
            continue;
        if (value == 0) {
            ++row;
        } else if (value == 1) {
            return false;
        } else if (value == 2) {
            bytes.get();
            int const down = bytes.get();
            if (down < 0)
                return true;
            row += down;
        } else {
            // Pixels as they are, padded to a whole number of words.
            qint64 const length = fourBits ? (value + 1) / 2 : value;
            if (!bytes.skip(length + (length & 1)))
                return true;
        }
    }
    return false;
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
    if (headerBytes == 12) {
        width = le16(at + 18);
        height = le16(at + 20);
        bits = le16(at + 24);
    } else if (headerBytes >= 40 && header.size() >= 38) {
        width = qint32(le32(at + 18));
        height = std::abs(qint64(qint32(le32(at + 22))));
        bits = le16(at + 28);
        compression = le32(at + 30);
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
    } else if (compression == 1 || compression == 2) {
        // Many writers leave the size of the compressed rows wrong: their
        // codes tell where they end.
        return rleCut(device, pixelsAt, height, compression == 2);
    } else {
        return false;
    }
    return pixelsAt + pixelBytes > device.size();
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

bool PictureCut::isExcessive(QIODevice& device, Kind kind)
{
    bool excessive = false;
    if (kind == Kind::Jpeg)
        excessive = jpegWalk(device).excessive;
    else if (kind == Kind::Tiff)
        excessive = TiffDirectories::walk(device).verdict == TiffDirectories::Verdict::Excessive;
    device.seek(0);
    return excessive;
}

bool PictureCut::isDamaged(QIODevice& device, Kind kind)
{
    bool damaged = false;
    if (kind == Kind::Jpeg)
        damaged = jpegWalk(device).damaged;
    device.seek(0);
    return damaged;
}

bool PictureCut::isCut(QIODevice& device, Kind kind)
{
    bool cut = false;
    switch (kind) {
    case Kind::Jpeg:
        cut = jpegWalk(device).cut;
        break;
    case Kind::Bmp:
        cut = bmpCut(device);
        break;
    case Kind::Tiff:
        cut = TiffDirectories::walk(device).verdict == TiffDirectories::Verdict::Cut;
        break;
    case Kind::Tga:
        cut = tgaCut(device);
        break;
    }
    device.seek(0);
    return cut;
}

} // namespace Model
