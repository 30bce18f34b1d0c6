/*
 * Rewrites a TGA as uncompressed true colour with the version-two footer. It reads the whole
 * device, within the file byte limit, and refuses anything that is not a TGA or is colour-mapped.
 * It then copies every pixel after a new 18-byte header that keeps the source's size and
 * descriptor bits, expanding run-length packets and grey samples on the way. Data that ends early
 * gives an empty array.
 */
#include "images/TgaFile.h"

#include "images/PictureCut.h"
#include "images/PictureLimit.h"

#include <QIODevice>
#include <QSize>
#include <QtEndian>

namespace Model {

bool TgaFile::isColourMapped(QByteArray const& header)
{
    // Image types 1 and 9 are the uncompressed and run-length coded colour-mapped kinds.
    return header.size() >= 3 && (header.at(2) == 1 || header.at(2) == 9);
}

QByteArray TgaFile::readable(QIODevice& device)
{
    if (device.size() > PictureLimit::maximumFileBytes() || !device.seek(0))
        return QByteArray();
    QByteArray const bytes = device.readAll();
    // The device is rewound whatever follows, so the caller can still read it from the start.
    device.seek(0);
    if (!PictureCut::looksLikeTga(bytes) || isColourMapped(bytes))
        return QByteArray();
    char const* const at = bytes.constData();
    int const type = uchar(at[2]);
    bool const grey = type == 3 || type == 11;
    // Types 9 to 11 are the run-length coded forms of 1 to 3.
    bool const coded = type >= 8;
    int const depth = uchar(at[16]);
    if (grey && depth != 8)
        return QByteArray();
    QSize const size(qFromLittleEndian<quint16>(at + 12), qFromLittleEndian<quint16>(at + 14));
    if (!PictureLimit::admits(size))
        return QByteArray();
    qint64 const pixels = qint64(size.width()) * size.height();
    int const pixelBytes = (depth + 7) / 8;
    // Pixels start after the 18-byte header, the ID field of at[0] bytes and any colour map. With
    // no ID and no map, they start at 18.
    qint64 from = 18 + uchar(at[0]) + (uchar(at[1]) == 1 ? qint64(qFromLittleEndian<quint16>(at + 5)) * ((uchar(at[7]) + 7) / 8) : 0);
    // Grey samples become three of the same.
    int const outBytes = grey ? 3 : pixelBytes;
    QByteArray out(18, '\0');
    out[2] = 2;
    out.replace(12, 4, QByteArray(at + 12, 4));
    out[16] = char(grey ? 24 : depth);
    // Grey output drops the low four alpha-bit count bits and keeps only the origin bits.
    out[17] = char(at[17] & (grey ? 0x30 : 0x3f));
    out.reserve(18 + pixels * outBytes + 26);
    auto const put = [&](char const* pixel) {
        if (grey)
            out.append(3, *pixel);
        else
            out.append(pixel, pixelBytes);
    };
    qsizetype const end = bytes.size();
    for (qint64 made = 0; made < pixels;) {
        if (!coded) {
            if (from + (pixels - made) * pixelBytes > end)
                return QByteArray();
            for (; made < pixels; ++made, from += pixelBytes)
                put(at + from);
            break;
        }
        if (from >= end)
            return QByteArray();
        int const packet = uchar(at[from++]);
        // A packet covers (low seven bits + 1) pixels, from 1 to 128; for example, 0x85 repeats
        // one pixel 6 times. The count is clipped to the pixels still missing.
        qint64 const count = std::min<qint64>((packet & 0x7f) + 1, pixels - made);
        if (packet & 0x80) {
            if (from + pixelBytes > end)
                return QByteArray();
            for (qint64 i = 0; i < count; ++i)
                put(at + from);
            from += pixelBytes;
        } else {
            if (from + ((packet & 0x7f) + 1) * pixelBytes > end)
                return QByteArray();
            for (qint64 i = 0; i < count; ++i, from += pixelBytes)
                put(at + from);
            // The part of a clipped raw packet beyond the picture is stepped over.
            from += ((packet & 0x7f) + 1 - count) * pixelBytes;
        }
        made += count;
    }
    // The footer is eight zero bytes for the extension and developer offsets, then the signature
    // and its terminating zero.
    return out.append(QByteArray(8, '\0')).append("TRUEVISION-XFILE.").append('\0');
}

} // namespace Model
