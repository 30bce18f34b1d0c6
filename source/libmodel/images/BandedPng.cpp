#include "images/BandedPng.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace Model {

namespace {

// About this many bytes of rows to a band: a change re-encodes little, and
// deflate loses little by starting afresh at each band.
constexpr qint64 bandBytes = qint64(1) << 18;

void appendWord(QByteArray* out, quint32 value)
{
    char bytes[4];
    qToBigEndian<quint32>(value, bytes);
    out->append(bytes, 4);
}

// A chunk of data the caller appends, framed: its length and type now, its
// checksum once its data is in (finishChunk).
void startChunk(QByteArray* out, char const* type, quint32 length)
{
    appendWord(out, length);
    out->append(type, 4);
}

void finishChunk(QByteArray* out, qsizetype typeAt)
{
    auto const* from = reinterpret_cast<Bytef const*>(out->constData() + typeAt);
    appendWord(out, quint32(crc32(0L, from, uInt(out->size() - typeAt))));
}

} // namespace

bool BandedPng::encode(QImage const& picture, int band)
{
    int const width = m_size.width();
    int const top = band * m_rows;
    int const rows = std::min(m_rows, m_size.height() - top);
    Band& into = m_bands[size_t(band)];

    QRgb const colour = reinterpret_cast<QRgb const*>(picture.constScanLine(top))[0];
    bool plain = true;
    for (int y = top; y < top + rows && plain; ++y) {
        auto const* const row = reinterpret_cast<QRgb const*>(picture.constScanLine(y));
        plain = std::all_of(row, row + width, [colour](QRgb pixel) { return pixel == colour; });
    }
    if (plain && m_plain.encoded && m_plainColour == colour && m_plainRows == rows) {
        into = m_plain;
        return true;
    }

    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    qint64 const rowBytes = 1 + qint64(width) * 4;
    std::vector<uchar> raw(static_cast<size_t>(rowBytes));
    QByteArray out;
    uLong adler = adler32(0L, Z_NULL, 0);
    bool sound = true;
    for (int y = top; y < top + rows && sound; ++y) {
        // No filter, then red, green, blue and alpha of each pixel.
        raw[0] = 0;
        auto const* const row = reinterpret_cast<QRgb const*>(picture.constScanLine(y));
        uchar* at = raw.data() + 1;
        for (int x = 0; x < width; ++x, at += 4) {
            at[0] = uchar(qRed(row[x]));
            at[1] = uchar(qGreen(row[x]));
            at[2] = uchar(qBlue(row[x]));
            at[3] = uchar(qAlpha(row[x]));
        }
        adler = adler32(adler, raw.data(), uInt(rowBytes));
        stream.next_in = raw.data();
        stream.avail_in = uInt(rowBytes);
        // The last row ends the band at a byte, the window forgotten: bands
        // are then put together in any combination.
        int const flush = y == top + rows - 1 ? Z_FULL_FLUSH : Z_NO_FLUSH;
        do {
            qsizetype const used = out.size();
            out.resize(used + std::max<qsizetype>(4096, qsizetype(rowBytes / 2)));
            stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            stream.avail_out = uInt(out.size() - used);
            if (deflate(&stream, flush) == Z_STREAM_ERROR)
                sound = false;
            out.resize(out.size() - qsizetype(stream.avail_out));
        } while (sound && stream.avail_out == 0);
    }
    deflateEnd(&stream);
    if (!sound)
        return false;
    into.deflated = std::move(out);
    into.adler = quint32(adler);
    into.crc = quint32(crc32(0L, reinterpret_cast<Bytef const*>(into.deflated.constData()),
                             uInt(into.deflated.size())));
    into.rawSize = rowBytes * rows;
    into.encoded = true;
    if (plain) {
        m_plain = into;
        m_plainColour = colour;
        m_plainRows = rows;
    }
    return true;
}

void BandedPng::update(QImage const& picture, int first, int last)
{
    if (picture.isNull() || picture.format() != QImage::Format_ARGB32)
        return;
    if (picture.size() != m_size) {
        m_size = picture.size();
        m_rows = int(std::clamp<qint64>(bandBytes / (1 + qint64(m_size.width()) * 4), 1, m_size.height()));
        m_bands.assign(size_t((m_size.height() + m_rows - 1) / m_rows), Band());
        m_plain = Band();
        first = 0;
        last = m_size.height() - 1;
    }
    first = std::max(first, 0);
    last = std::min(last, m_size.height() - 1);
    for (int band = first / m_rows; first <= last && band <= last / m_rows; ++band) {
        if (!encode(picture, band))
            m_bands[size_t(band)] = Band();
    }
}

QByteArray BandedPng::streamed() const
{
    if (m_bands.empty())
        return QByteArray();
    qint64 deflated = 0;
    for (Band const& band : m_bands) {
        if (!band.encoded)
            return QByteArray();
        deflated += band.deflated.size();
    }
    // The zlib frame: its header, the bands, an empty last block and the
    // checksum of all rows.
    static char const zlibHeader[] = {char(0x78), char(0x9c)};
    static char const lastBlock[] = {char(0x03), char(0x00)};
    qint64 const data = 2 + deflated + 2 + 4;
    if (data > qint64(0x7fffffff))
        return QByteArray();

    QByteArray out;
    out.reserve(qsizetype(4 + 8 + 25 + 12 + data + 12));
    appendWord(&out, 1);
    out.append("\x89PNG\r\n\x1a\n", 8);

    startChunk(&out, "IHDR", 13);
    qsizetype const header = out.size() - 4;
    appendWord(&out, quint32(m_size.width()));
    appendWord(&out, quint32(m_size.height()));
    // 8 bits, RGBA, deflate, the one filter method, not interlaced.
    out.append("\x08\x06\x00\x00\x00", 5);
    finishChunk(&out, header);

    startChunk(&out, "IDAT", quint32(data));
    uLong crc = crc32(0L, reinterpret_cast<Bytef const*>("IDAT"), 4);
    crc = crc32(crc, reinterpret_cast<Bytef const*>(zlibHeader), 2);
    out.append(zlibHeader, 2);
    uLong adler = adler32(0L, Z_NULL, 0);
    for (Band const& band : m_bands) {
        out.append(band.deflated);
        crc = crc32_combine(crc, band.crc, z_off_t(band.deflated.size()));
        adler = adler32_combine(adler, band.adler, z_off_t(band.rawSize));
    }
    char tail[6];
    std::memcpy(tail, lastBlock, 2);
    qToBigEndian<quint32>(quint32(adler), tail + 2);
    out.append(tail, 6);
    crc = crc32(crc, reinterpret_cast<Bytef const*>(tail), 6);
    appendWord(&out, quint32(crc));

    startChunk(&out, "IEND", 0);
    finishChunk(&out, out.size() - 4);
    return out;
}

} // namespace Model
