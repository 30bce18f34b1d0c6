#pragma once

// Picture files made in the tests of importing, each a few hundred bytes to
// a few kilobytes: GIFs frame by frame, TIFFs directory by directory, TGAs,
// BMPs and JPEGs as their writers leave them or as they are crafted, and
// what Qt's readers and an import read of them.

#include "images/PictureFile.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QList>
#include <QRect>
#include <QtEndian>

#include <utility>

namespace PictureFiles {

// The bytes as the file of that name in the folder: its path, empty when it
// could not be written whole.
inline QString writtenFile(QString const& folder, QString const& name, QByteArray const& bytes)
{
    QString const path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// One frame of a GIF: how it is disposed of before the next (0 unspecified,
// 1 kept, 2 restored to the background, 3 restored to what it covered), the
// palette index it shows as transparent (-1 none), its place, its pixels
// as palette indices, row by row (interlaced: in the order the GIF stores
// them), and its own palette (RGB bytes) when it has one.
struct GifFrame
{
    GifFrame(int disposal, int transparent, QRect const& rect, QByteArray const& pixels,
             bool interlaced = false, QByteArray const& palette = QByteArray())
        : disposal(disposal), transparent(transparent), rect(rect), pixels(pixels)
        , interlaced(interlaced), palette(palette)
    {
    }

    int disposal;
    int transparent;
    QRect rect;
    QByteArray pixels;
    bool interlaced;
    QByteArray palette;
    // The frame's image data as it stands in the file, when not made of
    // the pixels.
    QByteArray data;
};

// LZW codes of three bits and more, as the GIF's image data: the smallest
// code size, then blocks of up to 255 bytes.
class LzwCodes
{
public:
    void put(int code)
    {
        m_bits |= quint32(code) << m_held;
        for (m_held += width; m_held >= 8; m_held -= 8, m_bits >>= 8)
            m_codes.append(char(m_bits & 0xff));
    }

    QByteArray imageData()
    {
        if (m_held > 0)
            m_codes.append(char(m_bits & 0xff));
        m_held = 0;
        QByteArray data(1, '\2');
        for (qsizetype at = 0; at < m_codes.size(); at += 255) {
            QByteArray const block = m_codes.mid(at, 255);
            data.append(char(block.size())).append(block);
        }
        return data.append('\0');
    }

    int width = 3;

private:
    QByteArray m_codes;
    quint32 m_bits = 0;
    int m_held = 0;
};

// The pixels of the LZW code of a GIF frame, codes of 3 bits: every other
// pixel a clear code, so that the code table never grows past them.
inline QByteArray lzwImageData(QByteArray const& pixels)
{
    LzwCodes codes;
    for (qsizetype i = 0; i < pixels.size(); ++i) {
        if (i % 2 == 0)
            codes.put(4);
        codes.put(pixels.at(i));
    }
    codes.put(5);
    return codes.imageData();
}

// The image data of that many pixels of colour 0 in as few codes as LZW
// allows: each code one pixel longer than the one before until the table
// is full, then the longest again and again, some four thousand pixels for
// twelve bits.
inline QByteArray lzwBomb(qint64 pixels)
{
    LzwCodes codes;
    codes.put(4);
    codes.put(0);
    qint64 made = 1;
    int next = 6;
    while (made < pixels) {
        if (next < 4096) {
            // One past the table: the last string and its own first pixel.
            codes.put(next);
            made += next - 4;
            if (++next == (1 << codes.width) && codes.width < 12)
                ++codes.width;
        } else {
            codes.put(4095);
            made += 4095 - 4;
        }
    }
    codes.put(5);
    return codes.imageData();
}

// A GIF of four colours, red, green, blue and white, in that order.
inline QByteArray gif(QSize const& size, int background, QList<GifFrame> const& frames)
{
    QByteArray bytes("GIF89a");
    auto const word = [&bytes](int value) { bytes.append(char(value & 0xff)).append(char(value >> 8)); };
    word(size.width());
    word(size.height());
    bytes.append(char(0x81)).append(char(background)).append('\0');
    bytes.append(QByteArray("\xff\0\0\0\xff\0\0\0\xff\xff\xff\xff", 12));
    for (GifFrame const& frame : frames) {
        bytes.append(QByteArray("\x21\xf9\x04", 3));
        bytes.append(char((frame.disposal << 2) | (frame.transparent >= 0 ? 1 : 0)));
        word(10);
        bytes.append(char(qMax(frame.transparent, 0))).append('\0');
        bytes.append('\x2c');
        word(frame.rect.x());
        word(frame.rect.y());
        word(frame.rect.width());
        word(frame.rect.height());
        int const colours = int(frame.palette.size() / 3);
        int sizeBits = 0;
        while (colours > (2 << sizeBits))
            ++sizeBits;
        bytes.append(char((colours > 0 ? 0x80 | sizeBits : 0) | (frame.interlaced ? 0x40 : 0)));
        bytes.append(frame.palette);
        bytes.append(frame.data.isEmpty() ? lzwImageData(frame.pixels) : frame.data);
    }
    return bytes.append('\x3b');
}

// A picture as rows of letters: R, G, B and W for the opaque colours, '.'
// for a transparent pixel and '?' for anything else.
inline QString letters(QImage const& image)
{
    QStringList rows;
    for (int y = 0; y < image.height(); ++y) {
        QString row;
        for (int x = 0; x < image.width(); ++x) {
            QRgb const pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 0)
                row += QLatin1Char('.');
            else if (pixel == qRgb(255, 0, 0))
                row += QLatin1Char('R');
            else if (pixel == qRgb(0, 255, 0))
                row += QLatin1Char('G');
            else if (pixel == qRgb(0, 0, 255))
                row += QLatin1Char('B');
            else if (pixel == qRgb(255, 255, 255))
                row += QLatin1Char('W');
            else
                row += QLatin1Char('?');
        }
        rows << row;
    }
    return rows.join(QLatin1Char(' '));
}

// A picture of the format as the bytes of a file of the kind, with colours
// that vary over it and, where the format has alpha, part transparent;
// quality as for QImage::save.
inline QByteArray pictureFile(QImage::Format format, char const* kind, int quality = -1)
{
    QImage image(24, 16, format);
    if (format == QImage::Format_Indexed8) {
        image.setColorCount(3);
        image.setColor(0, qRgb(200, 10, 10));
        image.setColor(1, qRgba(0, 0, 0, 0));
        image.setColor(2, qRgb(10, 10, 230));
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (format == QImage::Format_Indexed8)
                image.setPixel(x, y, uint((x + y) % 3));
            else
                image.setPixelColor(x, y, QColor(x * 10, y * 15, 255 - x * 10, 255 - (x * y) % 256));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, kind, quality);
    return bytes;
}

// A TGA of 3 x 2 pixels, 32 bits each, its rows from the top, the last
// pixel half transparent, with the footer of the format's second version.
inline QByteArray tga()
{
    QByteArray bytes("\0\0\2\0\0\0\0\0\0\0\0\0\3\0\2\0\x20\x28", 18);
    for (int i = 0; i < 6; ++i)
        bytes.append(char(40 * i)).append(char(255 - 40 * i)).append(char(7 * i)).append(char(i == 5 ? 128 : 255));
    return bytes.append(QByteArray(8, '\0')).append("TRUEVISION-XFILE.").append('\0');
}

// A TIFF of the pages, each an uncompressed RGBA strip (its alpha not
// premultiplied) after its directory, as many writers store them.
inline QByteArray tiff(QList<QImage> const& pages)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("II*\0", 4);
    out << quint32(8);
    for (qsizetype p = 0; p < pages.size(); ++p) {
        QImage const page = pages[p].convertToFormat(QImage::Format_RGBA8888);
        int const entries = 10;
        quint32 const bits = quint32(bytes.size()) + 2 + entries * 12 + 4;
        quint32 const pixels = bits + 8;
        quint32 const length = quint32(page.width() * page.height() * 4);
        auto const entry = [&out](quint16 tag, quint16 type, quint32 count, quint32 value) {
            out << tag << type << count;
            if (type == 3 && count == 1)
                out << quint16(value) << quint16(0);
            else
                out << value;
        };
        out << quint16(entries);
        entry(256, 3, 1, quint32(page.width()));
        entry(257, 3, 1, quint32(page.height()));
        entry(258, 3, 4, bits); // 8 bits a sample
        entry(259, 3, 1, 1);    // not compressed
        entry(262, 3, 1, 2);    // RGB
        entry(273, 4, 1, pixels);
        entry(277, 3, 1, 4);
        entry(278, 3, 1, quint32(page.height()));
        entry(279, 4, 1, length);
        entry(338, 3, 1, 2); // alpha, not premultiplied
        out << (p + 1 < pages.size() ? pixels + length : quint32(0));
        out << quint16(8) << quint16(8) << quint16(8) << quint16(8);
        for (int y = 0; y < page.height(); ++y)
            out.writeRawData(reinterpret_cast<char const*>(page.constScanLine(y)), page.width() * 4);
    }
    return bytes;
}

// The same picture as tga() stored as most writers store it: its pixels in
// packets of the run-length coding (three of one pixel, then one of three),
// and no footer.
inline QByteArray tgaInRuns()
{
    QByteArray const plain = tga();
    QByteArray bytes = plain.left(18);
    bytes[2] = 10;
    // The first three pixels of tga() differ: three packets of one.
    for (int i = 0; i < 3; ++i)
        bytes.append('\0').append(plain.mid(18 + 4 * i, 4));
    return bytes.append('\x02').append(plain.mid(18 + 12, 12));
}

// A grey TGA in runs, its rows from the top, and the same picture as a TGA
// of true colour that Qt's reader takes.
inline std::pair<QByteArray, QByteArray> greyTga()
{
    QByteArray grey("\0\0\x0b\0\0\0\0\0\0\0\0\0\4\0\2\0\x08\x20", 18);
    grey.append('\x83').append('\x40').append('\x03').append("\x10\x20\x30\x40");
    QByteArray colour("\0\0\2\0\0\0\0\0\0\0\0\0\4\0\2\0\x18\x20", 18);
    for (char value : QByteArray("\x40\x40\x40\x40\x10\x20\x30\x40"))
        colour.append(3, value);
    colour.append(QByteArray(8, '\0')).append("TRUEVISION-XFILE.").append('\0');
    return {grey, colour};
}

// A BMP of 8-bit palette indices coded in runs, whose header gives the
// size of the coded rows wrong (all ones), as some writers leave it; the
// rows' runs leave the rest of a wider picture blank.
inline QByteArray bmpInRuns(qint32 width = 4)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    QByteArray const rows("\x03\x01\x01\x02\x00\x00" // 3 of colour 1, 1 of 2, end of row
                          "\x00\x04\x02\x01\x02\x01\x00\x00" // 4 as they are
                          "\x00\x01", 16); // end of picture
    int const colours = 3;
    quint32 const pixelsAt = 14 + 40 + 4 * colours;
    out.writeRawData("BM", 2);
    out << quint32(pixelsAt + rows.size()) << quint32(0) << pixelsAt;
    out << quint32(40) << width << qint32(2) << quint16(1) << quint16(8) << quint32(1)
        << quint32(0xffffffff) << qint32(2835) << qint32(2835) << quint32(colours) << quint32(0);
    out << quint32(0x00ff0000) << quint32(0x0000ff00) << quint32(0x000000ff);
    out.writeRawData(rows.constData(), int(rows.size()));
    return bytes;
}

// A TIFF of directories laid one after another after the data they point
// to; each entry's value an offset into that data where it is marked so.
struct TiffEntry
{
    quint16 tag;
    quint16 type;
    quint32 count;
    quint32 value;
    bool intoData = false;
};

// The directories laid out, in classic TIFF or BigTIFF; the last one
// claims that many entries when given, whatever it holds.
inline QByteArray tiffLaidOut(QList<QList<TiffEntry>> const& directories, QByteArray const& data, bool big,
                              quint64 lastClaims)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // An offset, or a count of entries.
    auto const word = [&out, big](quint64 value, bool count = false) {
        if (big)
            out << value;
        else if (count)
            out << quint16(value);
        else
            out << quint32(value);
    };
    quint64 const dataAt = big ? 16 : 8;
    quint64 at = dataAt + quint64(data.size()) + (data.size() & 1);
    out.writeRawData(big ? "II+\0" : "II*\0", 4);
    if (big)
        out << quint16(8) << quint16(0);
    word(directories.isEmpty() ? 0 : at);
    out.writeRawData(data.constData(), int(data.size()));
    if (data.size() & 1)
        out << quint8(0);
    for (qsizetype d = 0; d < directories.size(); ++d) {
        QList<TiffEntry> const& entries = directories.at(d);
        at += quint64((big ? 16 : 6) + entries.size() * (big ? 20 : 12));
        bool const last = d + 1 == directories.size();
        word(last && lastClaims > 0 ? lastClaims : quint64(entries.size()), true);
        for (TiffEntry const& entry : entries) {
            out << entry.tag << entry.type;
            if (big)
                out << quint64(entry.count);
            else
                out << entry.count;
            quint32 const value = entry.value + (entry.intoData ? quint32(dataAt) : 0);
            // A value in the entry's field, from its start.
            if (entry.type == 3 && entry.count == 1)
                out << quint16(value) << quint16(0);
            else
                out << value;
            if (big)
                out << quint32(0);
        }
        word(last ? 0 : at);
    }
    return bytes;
}

inline QByteArray tiffOf(QList<QList<TiffEntry>> const& directories, QByteArray const& data)
{
    return tiffLaidOut(directories, data, false, 0);
}

// The same in a BigTIFF, the last directory claiming that many entries when
// given.
inline QByteArray bigTiffOf(QList<QList<TiffEntry>> const& directories, QByteArray const& data,
                            quint64 lastClaims = 0)
{
    return tiffLaidOut(directories, data, true, lastClaims);
}

// A grey page of that size whose one strip, the first bytes of the data,
// holds that many of them.
inline QList<TiffEntry> greyPage(QSize const& size, quint32 stripBytes)
{
    return {{256, 4, 1, quint32(size.width())}, {257, 4, 1, quint32(size.height())},
            {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1}, {273, 4, 1, 0, true},
            {277, 3, 1, 1}, {278, 4, 1, quint32(size.height())}, {279, 4, 1, stripBytes}};
}

// A JPEG with that many segments inserted after its start: comments, or
// its last scan again and again.
inline QByteArray jpegWithMore(QByteArray const& jpeg, int comments, int scans)
{
    QByteArray bytes = jpeg.left(2);
    for (int i = 0; i < comments; ++i)
        bytes.append("\xff\xfe\0\x02", 4);
    bytes.append(jpeg.mid(2));
    qsizetype const lastScan = bytes.lastIndexOf("\xff\xda");
    QByteArray const scan = bytes.mid(lastScan, bytes.size() - 2 - lastScan);
    for (int i = 0; i < scans; ++i)
        bytes.insert(lastScan, scan);
    return bytes;
}

// The picture as a progressive JPEG, whose later scans refine the earlier
// ones.
inline QByteArray progressiveJpeg(QImage const& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

// A progressive JPEG of colours that vary from pixel to pixel.
inline QByteArray progressiveJpeg()
{
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
    return progressiveJpeg(image);
}

// A picture of colours that vary from pixel to pixel, as the bytes of a file
// of the kind: large enough that most of a JPEG is its coded pixels.
inline QByteArray photo(char const* kind)
{
    QImage image(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, x * y % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, kind);
    return bytes;
}

// Three pages of the same size, told apart by colour and transparency.
inline QList<QImage> threePages()
{
    QList<QImage> pages;
    for (int i = 0; i < 3; ++i) {
        QImage page(40, 30, QImage::Format_ARGB32);
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                page.setPixel(x, y, qRgba(x * 6, y * 8, i * 80, 255 - i * 100));
        pages << page;
    }
    return pages;
}

// An ICO holding the pictures, each stored as a PNG.
inline QByteArray ico(QList<QImage> const& pictures)
{
    QList<QByteArray> pngs;
    for (QImage const& picture : pictures) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        pngs << png;
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(pictures.size());
    quint32 at = quint32(6 + 16 * pictures.size());
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        out << quint8(pictures[i].width()) << quint8(pictures[i].height()) << quint8(0) << quint8(0)
            << quint16(1) << quint16(32) << quint32(pngs[i].size()) << at;
        at += quint32(pngs[i].size());
    }
    for (QByteArray const& png : pngs)
        out.writeRawData(png.constData(), int(png.size()));
    return bytes;
}

// Every picture of the file as Qt's reader of the kind gives it, as ARGB32.
inline QList<QImage> readByQt(QString const& path, QByteArray const& format)
{
    QList<QImage> pictures;
    QImageReader reader(path, format);
    // A reader that cannot count its pictures holds one.
    for (int i = 0; i < std::max(reader.imageCount(), 1); ++i) {
        if (i > 0 && !reader.jumpToNextImage())
            break;
        pictures << reader.read().convertToFormat(QImage::Format_ARGB32);
    }
    return pictures;
}

// Every picture of the file as an import reads it, as ARGB32.
inline QList<QImage> decodedFile(QString const& path)
{
    QList<QImage> pictures;
    Model::PictureFile file(path);
    for (QImage image = file.read(); !image.isNull(); image = file.read())
        pictures << image.convertToFormat(QImage::Format_ARGB32);
    return pictures;
}

} // namespace PictureFiles
