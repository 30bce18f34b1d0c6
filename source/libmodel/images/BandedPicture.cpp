/*
 * Builds one PNG from a state's separately deflated bands without inflating them. It lays their
 * bytes end to end inside a single IDAT chunk, and combines each band's stored sums into the
 * chunk's CRC and the zlib Adler-32.
 */
#include "images/BandedPicture.h"

#include "images/PngChunkWriter.h"

#include <QtEndian>

#include <zlib.h>

#include <cstring>

namespace Model {

BandedPicture::BandedPicture(QSize size, std::vector<std::shared_ptr<Group const>> groups)
    : m_size(size)
    , m_groups(std::move(groups))
{
}

QSize BandedPicture::size() const
{
    return m_size;
}

qint64 BandedPicture::tableBytes() const
{
    // Capacity rather than size, since the vector's allocation is what the table occupies.
    return tableBytes(qint64(m_groups.capacity()));
}

qint64 BandedPicture::tableBytes(qint64 groups)
{
    return qint64(sizeof(BandedPicture)) + groups * qint64(sizeof(std::shared_ptr<Group const>));
}

qint64 BandedPicture::groupTableBytes(qint64 bands)
{
    return bands * qint64(sizeof(Group::value_type));
}

QByteArray BandedPicture::streamed() const
{
    if (m_groups.empty())
        return QByteArray();
    qint64 deflated = 0;
    for (std::shared_ptr<Group const> const& group : m_groups)
        for (std::shared_ptr<Band const> const& band : *group)
            deflated += band->deflated.size();
    // The zlib frame: its header, the bands, an empty last block and the
    // checksum of all rows.
    static char const zlibHeader[] = {char(0x78), char(0x9c)};
    static char const lastBlock[] = {char(0x03), char(0x00)};
    // Bands of 1000 and 500 deflated bytes give 2 + 1500 + 2 + 4 = 1508.
    qint64 const data = 2 + deflated + 2 + 4;
    if (data > qint64(0x7fffffff))
        return QByteArray();

    QByteArray out;
    // Marker word, PNG signature, IHDR chunk, IDAT framing, data, and IEND.
    out.reserve(qsizetype(4 + 8 + 25 + 12 + data + 12));
    PngChunkWriter::appendWord(&out, 1);
    // RGBA, no filter.
    PngChunkWriter::begin(&out, m_size, 6);

    PngChunkWriter::start(&out, "IDAT", quint32(data));
    // A chunk's CRC covers its type and data but not its length word.
    uLong crc = crc32(0L, reinterpret_cast<Bytef const*>("IDAT"), 4);
    crc = crc32(crc, reinterpret_cast<Bytef const*>(zlibHeader), 2);
    out.append(zlibHeader, 2);
    uLong adler = adler32(0L, Z_NULL, 0);
    for (std::shared_ptr<Group const> const& group : m_groups) {
        for (std::shared_ptr<Band const> const& band : *group) {
            out.append(band->deflated);
            // Appends each band's CRC by its length, so no band's bytes are scanned again.
            crc = crc32_combine(crc, band->crc, z_off_t(band->deflated.size()));
            // Adler-32 is over the uncompressed rows, so it combines by raw size.
            adler = adler32_combine(adler, band->adler, z_off_t(band->rawSize));
        }
    }
    char tail[6];
    std::memcpy(tail, lastBlock, 2);
    qToBigEndian<quint32>(quint32(adler), tail + 2);
    out.append(tail, 6);
    // The tail belongs to the chunk data, so it enters the CRC before the CRC is written.
    crc = crc32(crc, reinterpret_cast<Bytef const*>(tail), 6);
    PngChunkWriter::appendWord(&out, quint32(crc));

    PngChunkWriter::end(&out);
    return out;
}

} // namespace Model
