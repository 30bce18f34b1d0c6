// Image files imported as a reference layer and sound files as the scene's
// sound.
#include "CommandFixture.h"

#include "../files/SceneReaderFixtures.h"
#include "../media/SoundFixtures.h"

#include "commands/ImportNewAudioLayer.h"
#include "commands/ImportNewReferenceLayer.h"
#include "files/SceneWriter.h"
#include "images/PictureCache.h"
#include "images/PictureEncoder.h"
#include "images/PictureFile.h"
#include "images/StreamedPicture.h"
#include "startup/Init.h"

#include <QApplication>
#include <QBuffer>
#include <QColorSpace>
#include <QDataStream>
#include <QImageReader>
#include <QImageWriter>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>

#include <sys/resource.h>

namespace {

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
QByteArray lzwImageData(QByteArray const& pixels)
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
QByteArray lzwBomb(qint64 pixels)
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
QByteArray gif(QSize const& size, int background, QList<GifFrame> const& frames)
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
QString letters(QImage const& image)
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
QByteArray pictureFile(QImage::Format format, char const* kind, int quality = -1)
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
QByteArray tga()
{
    QByteArray bytes("\0\0\2\0\0\0\0\0\0\0\0\0\3\0\2\0\x20\x28", 18);
    for (int i = 0; i < 6; ++i)
        bytes.append(char(40 * i)).append(char(255 - 40 * i)).append(char(7 * i)).append(char(i == 5 ? 128 : 255));
    return bytes.append(QByteArray(8, '\0')).append("TRUEVISION-XFILE.").append('\0');
}

// A TIFF of the pages, each an uncompressed RGBA strip (its alpha not
// premultiplied) after its directory, as many writers store them.
QByteArray tiff(QList<QImage> const& pages)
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
QByteArray tgaInRuns()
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
std::pair<QByteArray, QByteArray> greyTga()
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
// size of the coded rows wrong (all ones), as some writers leave it.
QByteArray bmpInRuns()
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
    out << quint32(40) << qint32(4) << qint32(2) << quint16(1) << quint16(8) << quint32(1)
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

QByteArray tiffOf(QList<QList<TiffEntry>> const& directories, QByteArray const& data)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    quint32 const dataAt = 8;
    quint32 at = dataAt + quint32(data.size()) + (data.size() & 1);
    out.writeRawData("II*\0", 4);
    out << (directories.isEmpty() ? quint32(0) : at);
    out.writeRawData(data.constData(), int(data.size()));
    if (data.size() & 1)
        out << quint8(0);
    for (qsizetype d = 0; d < directories.size(); ++d) {
        QList<TiffEntry> const& entries = directories.at(d);
        at += quint32(2 + entries.size() * 12 + 4);
        out << quint16(entries.size());
        for (TiffEntry const& entry : entries) {
            out << entry.tag << entry.type << entry.count;
            quint32 const value = entry.value + (entry.intoData ? dataAt : 0);
            if (entry.type == 3 && entry.count == 1)
                out << quint16(value) << quint16(0);
            else
                out << value;
        }
        out << (d + 1 < directories.size() ? at : quint32(0));
    }
    return bytes;
}

// A grey page of that size whose one strip, the first bytes of the data,
// holds that many of them.
QList<TiffEntry> greyPage(QSize const& size, quint32 stripBytes)
{
    return {{256, 4, 1, quint32(size.width())}, {257, 4, 1, quint32(size.height())},
            {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1}, {273, 4, 1, 0, true},
            {277, 3, 1, 1}, {278, 4, 1, quint32(size.height())}, {279, 4, 1, stripBytes}};
}

// A JPEG with that many segments inserted after its start: comments, or
// its last scan again and again.
QByteArray jpegWithMore(QByteArray const& jpeg, int comments, int scans)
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

// A progressive JPEG, whose later scans refine the earlier ones.
QByteArray progressiveJpeg()
{
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

// A picture of colours that vary from pixel to pixel, as the bytes of a file
// of the kind: large enough that most of a JPEG is its coded pixels.
QByteArray photo(char const* kind)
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
QList<QImage> threePages()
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
QByteArray ico(QList<QImage> const& pictures)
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
QList<QImage> readByQt(QString const& path, QByteArray const& format)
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
QList<QImage> decodedFile(QString const& path)
{
    QList<QImage> pictures;
    Model::PictureFile file(path);
    for (QImage image = file.read(); !image.isNull(); image = file.read())
        pictures << image.convertToFormat(QImage::Format_ARGB32);
    return pictures;
}

// The pictures of the layer's originals, as ARGB32, each once as the drawing
// shows it and once as its source gives it to other threads.
QList<QImage> shownPictures(Model::ReferenceLayer const& layer)
{
    QList<QImage> pictures;
    for (auto const& cell : layer.frames()) {
        if (cell->kind != Model::LayerItem::Original)
            continue;
        auto const* picture = static_cast<Model::ImageDrawing const*>(cell->drawing.get());
        pictures << picture->image().convertToFormat(QImage::Format_ARGB32);
        pictures << picture->pictureSource().picture().convertToFormat(QImage::Format_ARGB32);
    }
    return pictures;
}

QList<QImage> twice(QList<QImage> const& pictures)
{
    QList<QImage> doubled;
    for (QImage const& picture : pictures)
        doubled << picture << picture;
    return doubled;
}

// The text of every image element of a scene file, in order.
QList<QByteArray> imageTexts(QString const& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> texts;
    QXmlStreamReader xml(&file);
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (xml.isStartElement() && xml.name() == QLatin1String("image"))
            texts << xml.readElementText().toLatin1();
        else if (!xml.isStartElement())
            xml.readNext();
    }
    return texts;
}

// Seconds of processor time this process has taken, on all its threads:
// unlike the clock, not stretched by other processes on a busy machine.
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What a file may cost at most, whatever it holds: ten seconds and a
// gigabyte.
constexpr double mostSeconds = 10.0;
constexpr qint64 mostBytes = qint64(1) << 30;

// Holds the encoder's workers busy until opened.
class Gate
{
public:
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> const lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

} // namespace

class TestImportCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void numberedSequenceFillsTheGaps();
    void filesInNaturalOrder();
    void unreadableFilesAddNothing();
    void importedPicturesAreStoredAndShowTheSame_data();
    void importedPicturesAreStoredAndShowTheSame();
    void aSaveRightAfterAnImportWritesThePicturesAsAlways();
    void aPngIsStoredAsItsOwnBytesWhenTheyReadBackTheSame_data();
    void aPngIsStoredAsItsOwnBytesWhenTheyReadBackTheSame();
    void cancelWhileWaitingForTheWorkersAddsNothing();
    void picturesOfOtherKindsAreImportedAsQtReadsThem_data();
    void picturesOfOtherKindsAreImportedAsQtReadsThem();
    void gifFramesAreComposedAsTheGifSays_data();
    void gifFramesAreComposedAsTheGifSays();
    void soundFileBecomesTheSound_data();
    void soundFileBecomesTheSound();
    void unreadableSoundAddsNothing();
    void craftedPicturesCostNoMoreThanTheirPictures_data();
    void craftedPicturesCostNoMoreThanTheirPictures();
    void aSoundFileLargerThanASceneKeepsIsRefusedUnread();
    void aFileCutShortIsRefusedAsDamaged_data();
    void aFileCutShortIsRefusedAsDamaged();

private:
    void cleanup();
    QString writeImage(QString const& name, QColor const& color, QSize const& size = QSize(8, 6));
    QString writeFile(QString const& name, QByteArray const& bytes);
    QStringList drawingNames(Model::ReferenceLayer const& layer) const;

    QTemporaryDir m_folder;
    // The pictures' share of the program's budget, given back after a test.
    qint64 m_pictureBudget = 0;
};

void TestImportCommands::initTestCase()
{
    Model::init();
    QVERIFY(m_folder.isValid());
    m_pictureBudget = Model::PictureCache::budget();
}

void TestImportCommands::cleanup()
{
    Model::PictureCache::setBudget(m_pictureBudget);
}

QString TestImportCommands::writeFile(QString const& name, QByteArray const& bytes)
{
    QString const path = m_folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

QString TestImportCommands::writeImage(QString const& name, QColor const& color, QSize const& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QString const path = m_folder.filePath(name);
    image.save(path, "PNG");
    return path;
}

QStringList TestImportCommands::drawingNames(Model::ReferenceLayer const& layer) const
{
    QStringList names;
    for (auto const& cell : layer.frames())
        names << QStringLiteral("%1:%2").arg(cell->kind).arg(cell->drawing->name());
    return names;
}

void TestImportCommands::numberedSequenceFillsTheGaps()
{
    CommandScene f;
    QString const third = writeImage(QStringLiteral("shot_0003.png"), Qt::red);
    QString const fifth = writeImage(QStringLiteral("shot_0005.png"), Qt::green);
    auto* command = new Commands::ImportNewReferenceLayer(f.scene, {fifth, third}, nullptr, 5, 1);
    QCOMPARE(command->text(), QStringLiteral("Import Frames"));
    QCOMPARE(command->outcome(), Commands::ImportNewReferenceLayer::Outcome::Imported);
    QVERIFY(f.push(command));

    int const added = f.scene->numLayers() - 1;
    auto const* layer = qobject_cast<Model::ReferenceLayer const*>(f.scene->layer(added).get());
    QVERIFY(layer);
    QCOMPARE(drawingNames(*layer),
             (QStringList{"0:Inserted blank", "1:Inserted blank", "0:shot_0003.png",
                          "1:shot_0003.png", "0:shot_0005.png"}));
    auto const* gap = static_cast<Model::ImageDrawing const*>(layer->frames().first()->drawing.get());
    QCOMPARE(gap->image().size(), QSize(10, 10));
    QCOMPARE(gap->image().format(), QImage::Format_RGB32);
    QCOMPARE(gap->image().pixelColor(4, 4), QColor(Qt::white));
    auto const* image = static_cast<Model::ImageDrawing const*>(layer->frames().at(2)->drawing.get());
    QCOMPARE(image->image().pixelColor(0, 0), QColor(Qt::red));
    // Shown just above the layer that was active, the range grown to hold it.
    QCOMPARE(f.scene->getLogicalLayerIndices().indexOf(added) + 1,
             f.scene->getLogicalLayerIndices().indexOf(CommandScene::Ink));
    QCOMPARE(f.scene->maximumFrameRangeNumber(), 5);

    f.undo();
    QCOMPARE(f.scene->numLayers(), 5);
    QCOMPARE(f.scene->maximumFrameRangeNumber(), 4);
    f.redo();
    QCOMPARE(f.scene->layer(added).get(), layer);
}

void TestImportCommands::filesInNaturalOrder()
{
    CommandScene f;
    QStringList const files{writeImage(QStringLiteral("b10.png"), Qt::blue),
                            writeImage(QStringLiteral("b2.png"), Qt::blue),
                            writeImage(QStringLiteral("b1.png"), Qt::blue)};
    QVERIFY(f.push(new Commands::ImportNewReferenceLayer(f.scene, files, nullptr)));
    auto const* layer = qobject_cast<Model::ReferenceLayer const*>(
        f.scene->layer(f.scene->numLayers() - 1).get());
    QCOMPARE(drawingNames(*layer), (QStringList{"0:b1.png", "0:b2.png", "0:b10.png"}));
}

void TestImportCommands::unreadableFilesAddNothing()
{
    CommandScene f;
    QString const broken = m_folder.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not an image at all");
    file.close();

    int const highest = f.scene->highestUsedLayerNumber();
    auto* nothing = new Commands::ImportNewReferenceLayer(f.scene, {broken}, nullptr);
    QCOMPARE(nothing->outcome(), Commands::ImportNewReferenceLayer::Outcome::NothingRead);
    QCOMPARE(nothing->refusals().size(), 1);
    QCOMPARE(nothing->refusals().first().file, broken);
    QVERIFY(!f.push(nothing));
    QVERIFY(!f.push(new Commands::ImportNewReferenceLayer(f.scene, {}, nullptr)));
    QCOMPARE(f.scene->numLayers(), 5);
    // Not even a layer number is used up: the scene is as it was.
    QCOMPARE(f.scene->highestUsedLayerNumber(), highest);

    // A readable file beside it is imported; the caller still learns which
    // one gave nothing.
    auto* some = new Commands::ImportNewReferenceLayer(
        f.scene, {broken, writeImage(QStringLiteral("fine.png"), Qt::gray)}, nullptr);
    QCOMPARE(some->outcome(), Commands::ImportNewReferenceLayer::Outcome::Imported);
    QCOMPARE(some->refusals().size(), 1);
    QCOMPARE(some->refusals().first().file, broken);
    QVERIFY(f.push(some));
    QCOMPARE(f.scene->highestUsedLayerNumber(), highest + 1);
    QCOMPARE(f.scene->layer(f.scene->numLayers() - 1)->name(), QString::number(highest + 1));
}

void TestImportCommands::importedPicturesAreStoredAndShowTheSame_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("PNG, RGB") << "rgb.png" << pictureFile(QImage::Format_RGB32, "PNG");
    QTest::newRow("PNG, alpha") << "alpha.png" << pictureFile(QImage::Format_ARGB32, "PNG");
    QTest::newRow("PNG, grey") << "grey.png" << pictureFile(QImage::Format_Grayscale8, "PNG");
    QTest::newRow("PNG, palette") << "palette.png" << pictureFile(QImage::Format_Indexed8, "PNG");
    QTest::newRow("PNG, 16-bit samples") << "deep.png" << pictureFile(QImage::Format_RGBA64, "PNG");
    QTest::newRow("JPEG") << "photo.jpg" << pictureFile(QImage::Format_RGB32, "JPEG");
    QTest::newRow("BMP") << "flat.bmp" << pictureFile(QImage::Format_RGB32, "BMP");
    QTest::newRow("TIFF, alpha") << "alpha.tif" << pictureFile(QImage::Format_ARGB32, "TIFF");
    enum { R, G, B, W };
    QTest::newRow("GIF")
        << "moving.gif"
        << gif(QSize(4, 4), R, {{1, W, QRect(0, 0, 4, 4), QByteArray("\0\1\2\3\0\1\2\3\0\1\2\3\0\1\2\3", 16)},
                               {1, W, QRect(1, 1, 2, 2), QByteArray(4, char(B))}});
}

void TestImportCommands::importedPicturesAreStoredAndShowTheSame()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QString const path = writeFile(name, bytes);
    QVERIFY(!path.isEmpty());
    QList<QImage> const decoded = decodedFile(path);
    QVERIFY(!decoded.isEmpty());

    CommandScene f;
    QVERIFY(f.push(new Commands::ImportNewReferenceLayer(f.scene, {path}, nullptr)));
    auto const* layer = qobject_cast<Model::ReferenceLayer const*>(
        f.scene->layer(f.scene->numLayers() - 1).get());
    QVERIFY(layer);
    QCOMPARE(shownPictures(*layer), twice(decoded));
    std::unique_ptr<Model::Drawing> const copy(layer->frames().first()->drawing->clone());

    // Once stored, every picture is kept as its encoded form alone: with
    // nothing cached it is decoded again, and shows what was imported.
    Model::PictureEncoder::waitForDone();
    Model::PictureCache::setBudget(1);
    for (auto const& cell : layer->frames())
        QVERIFY(static_cast<Model::ImageDrawing const*>(cell->drawing.get())->isEncoded());
    QCOMPARE(shownPictures(*layer), twice(decoded));
    auto const* copied = static_cast<Model::ImageDrawing const*>(copy.get());
    QVERIFY(copied->isEncoded());
    QCOMPARE(copied->image().convertToFormat(QImage::Format_ARGB32), decoded.first());

    f.undo();
    f.redo();
    QCOMPARE(shownPictures(*layer), twice(decoded));
    QCOMPARE(Model::PictureCache::heldBytes(), 0);

    // Saved, each is the picture it shows, and from then on the file's.
    QString const saved = m_folder.filePath(QStringLiteral("saved.kw"));
    Model::SceneWriter writer(f.scene, nullptr);
    writer.followSavedFile();
    QCOMPARE(writer.writeFile(saved), 0);
    QList<QByteArray> const written = imageTexts(saved);
    QVERIFY(written.size() >= decoded.size());
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        QDataStream in(QByteArray::fromBase64(written.at(written.size() - decoded.size() + i)));
        QImage read;
        QCOMPARE(Model::StreamedPicture::read(in, &read), Model::StreamedPicture::Read);
        QCOMPARE(read.convertToFormat(QImage::Format_ARGB32), decoded.at(i));
        QVERIFY(!static_cast<Model::ImageDrawing const*>(layer->frames().at(i)->drawing.get())->payload().isNull());
    }
    QCOMPARE(shownPictures(*layer), twice(decoded));
}

void TestImportCommands::aSaveRightAfterAnImportWritesThePicturesAsAlways()
{
    QStringList files;
    QList<QByteArray> expected;
    for (int i = 0; i < 6; ++i) {
        // Pictures encoded again to be stored (a PNG of 8-bit samples is
        // kept as its own bytes).
        files << (i % 3 == 0 ? writeFile(QStringLiteral("take_%1.png").arg(i),
                                         pictureFile(QImage::Format_RGBA64, "PNG"))
                             : writeFile(QStringLiteral("take_%1.jpg").arg(i),
                                         pictureFile(QImage::Format_RGB32, "JPEG")));
        // The form a save has always written: the picture as read, in 8-bit
        // samples, streamed.
        QImage const read = Model::PictureFile(files.last()).read();
        QByteArray streamed;
        QDataStream out(&streamed, QIODevice::WriteOnly);
        out << (read.depth() > 32 ? read.convertToFormat(QImage::Format_ARGB32) : read);
        expected << streamed.toBase64();
    }

    // Every worker busy: the save comes before any picture is stored.
    Gate gate;
    for (int i = 0; i < QThread::idealThreadCount(); ++i)
        Model::PictureEncoder::start([&gate] { gate.wait(); }, 0);
    CommandScene f;
    QVERIFY(f.push(new Commands::ImportNewReferenceLayer(f.scene, files, nullptr)));
    auto const* layer = qobject_cast<Model::ReferenceLayer const*>(
        f.scene->layer(f.scene->numLayers() - 1).get());
    QVERIFY(layer);
    QVERIFY(static_cast<Model::ImageDrawing const*>(layer->frames().first()->drawing.get())
                ->payload().isNull());
    QString const early = m_folder.filePath(QStringLiteral("early.kw"));
    QString const late = m_folder.filePath(QStringLiteral("late.kw"));
    QCOMPARE(Model::SceneWriter(f.scene, nullptr).writeFile(early), 0);
    gate.open();
    Model::PictureEncoder::waitForDone();
    QCOMPARE(Model::SceneWriter(f.scene, nullptr).writeFile(late), 0);

    QList<QByteArray> const written = imageTexts(early);
    QVERIFY(written.size() >= expected.size());
    QCOMPARE(written.mid(written.size() - expected.size()), expected);
    QFile first(early);
    QFile second(late);
    QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    QVERIFY(first.readAll() == second.readAll());
}

void TestImportCommands::aPngIsStoredAsItsOwnBytesWhenTheyReadBackTheSame_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("keptAsIs");

    // Written as other programs write them, not as the program would encode
    // the picture again (here: not compressed).
    int const stored = 100;
    QByteArray const plain = pictureFile(QImage::Format_ARGB32, "PNG", stored);
    QTest::newRow("RGB") << pictureFile(QImage::Format_RGB32, "PNG", stored) << true;
    QTest::newRow("alpha") << plain << true;
    QTest::newRow("grey") << pictureFile(QImage::Format_Grayscale8, "PNG", stored) << true;
    QTest::newRow("palette") << pictureFile(QImage::Format_Indexed8, "PNG", stored) << true;
    auto const inSpace = [stored](QColorSpace const& space) {
        QImage image(8, 6, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x * 30, 250 - y * 40, 90));
        image.setColorSpace(space);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG", stored);
        return bytes;
    };
    QTest::newRow("sRGB named") << inSpace(QColorSpace::SRgb) << true;

    // Read back, these would not give the picture imported: it is encoded
    // again, as always.
    QTest::newRow("16-bit samples") << pictureFile(QImage::Format_RGBA64, "PNG", stored) << false;
    QTest::newRow("another colour space") << inSpace(QColorSpace::DisplayP3) << false;
    // Nor are bytes kept that a scene's reader would refuse.
    QTest::newRow("bytes after the end") << plain + QByteArray("more") << false;
    // The checksum of the chunk after the header (the pixels' density, which
    // a decoder passes over when its checksum is wrong).
    QByteArray wrongSum = plain;
    QCOMPARE(wrongSum.mid(37, 4), QByteArray("pHYs"));
    wrongSum[50] = char(wrongSum.at(50) ^ 0x55);
    QTest::newRow("a checksum wrong") << wrongSum << false;
}

void TestImportCommands::aPngIsStoredAsItsOwnBytesWhenTheyReadBackTheSame()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, keptAsIs);
    QString const path = writeFile(QStringLiteral("kept.png"), bytes);
    QList<QImage> const decoded = decodedFile(path);
    QCOMPARE(decoded.size(), 1);

    CommandScene f;
    QVERIFY(f.push(new Commands::ImportNewReferenceLayer(f.scene, {path}, nullptr)));
    Model::PictureEncoder::waitForDone();
    auto const* layer = qobject_cast<Model::ReferenceLayer const*>(
        f.scene->layer(f.scene->numLayers() - 1).get());
    QVERIFY(layer);
    auto const* picture =
        static_cast<Model::ImageDrawing const*>(layer->frames().first()->drawing.get());

    // As it is, or as a picture has always been stored.
    QByteArray expected;
    if (keptAsIs) {
        QDataStream out(&expected, QIODevice::WriteOnly);
        out << qint32(1);
        out.writeRawData(bytes.constData(), int(bytes.size()));
        expected = expected.toBase64();
    } else {
        expected = Model::ImageDrawing(Model::PictureFile(path).read()).storedTextJob()();
    }
    QCOMPARE(picture->payload().base64(), expected);
    QString const saved = m_folder.filePath(QStringLiteral("kept.kw"));
    QCOMPARE(Model::SceneWriter(f.scene, nullptr).writeFile(saved), 0);
    QCOMPARE(imageTexts(saved).last(), expected);

    // Decoded from what is stored, it shows what was imported.
    Model::PictureCache::setBudget(1);
    QCOMPARE(picture->image().convertToFormat(QImage::Format_ARGB32), decoded.first());
}

void TestImportCommands::cancelWhileWaitingForTheWorkersAddsNothing()
{
    // Workers busy with more than an import may decode ahead of them: it
    // waits, until Cancel is pressed.
    Gate gate;
    Model::PictureEncoder::start([&gate] { gate.wait(); }, qint64(1) << 40);
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(widget))
                progress->cancel();
    });
    canceller.start(20);

    CommandScene f;
    int const highest = f.scene->highestUsedLayerNumber();
    QStringList const files{writeImage(QStringLiteral("wait_1.png"), Qt::red),
                            writeImage(QStringLiteral("wait_2.png"), Qt::blue)};
    Commands::ImportNewReferenceLayer command(f.scene, files, nullptr);
    gate.open();
    Model::PictureEncoder::waitForDone();
    QCOMPARE(command.outcome(), Commands::ImportNewReferenceLayer::Outcome::Cancelled);
    QVERIFY(command.isObsolete());
    QVERIFY(command.refusals().isEmpty());
    QCOMPARE(f.scene->numLayers(), 5);
    QCOMPARE(f.scene->highestUsedLayerNumber(), highest);
}

void TestImportCommands::picturesOfOtherKindsAreImportedAsQtReadsThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<int>("pictures");
    // A file of the same pictures as Qt reads them; empty for the same file.
    QTest::addColumn<QByteArray>("asQtReads");

    QByteArray const bmp = pictureFile(QImage::Format_RGB32, "BMP");
    QTest::newRow("BMP") << "flat.bmp" << bmp << QByteArray("bmp") << 1 << QByteArray();
    QTest::newRow("BMP named as a PNG") << "flat.png" << bmp << QByteArray("bmp") << 1 << QByteArray();
    QTest::newRow("TIFF") << "alpha.tif" << pictureFile(QImage::Format_ARGB32, "TIFF") << QByteArray("tiff") << 1 << QByteArray();
    QTest::newRow("WebP") << "alpha.webp" << pictureFile(QImage::Format_ARGB32, "WEBP") << QByteArray("webp") << 1 << QByteArray();
    QTest::newRow("PPM") << "flat.ppm" << pictureFile(QImage::Format_RGB32, "PPM") << QByteArray("ppm") << 1 << QByteArray();
    // A TGA starts as an ICO might: taken for one, it was refused as one.
    QTest::newRow("TGA") << "corner.tga" << tga() << QByteArray("tga") << 1 << QByteArray();
    QTest::newRow("TGA without a name for it") << "corner.bin" << tga() << QByteArray("tga") << 1 << QByteArray();
    // Readers of one picture give it again and again: the file's count holds.
    QImage small(4, 3, QImage::Format_ARGB32);
    small.fill(qRgba(10, 200, 30, 120));
    QImage large(6, 5, QImage::Format_ARGB32);
    large.fill(qRgb(250, 20, 90));
    QTest::newRow("ICO of two pictures") << "two.ico" << ico({small, large}) << QByteArray("ico") << 2 << QByteArray();
    // Qt's reader tells its pages only before it reads the first.
    QTest::newRow("TIFF of three pages") << "pages.tif" << tiff(threePages()) << QByteArray("tiff") << 3 << QByteArray();

    // Whole files as their writers leave them.
    QTest::newRow("BMP in runs, the size of its data wrong") << "runs.bmp" << bmpInRuns() << QByteArray("bmp") << 1
                                                            << QByteArray();
    QTest::newRow("TGA in runs, without the footer") << "runs.tga" << tgaInRuns() << QByteArray("tga") << 1 << tga();
    QTest::newRow("TGA without the footer") << "plain.tga" << tga().chopped(26) << QByteArray("tga") << 1 << tga();
    auto const [grey, colour] = greyTga();
    QTest::newRow("grey TGA in runs") << "grey.tga" << grey << QByteArray("tga") << 1 << colour;
    // Its next directory past the end, where the decoder ends the chain.
    QByteArray onePage = tiff(threePages().first(1));
    qToLittleEndian<quint32>(0x7fffff00, onePage.data() + 8 + 2 + 10 * 12);
    QTest::newRow("TIFF whose next directory lies past its end") << "next.tif" << onePage << QByteArray("tiff") << 1
                                                                << QByteArray();
    QList<QImage> many;
    for (int i = 0; i < 40; ++i) {
        QImage page(3, 2, QImage::Format_ARGB32);
        page.fill(qRgba(i * 6, 255 - i * 6, 7, 200));
        many << page;
    }
    QTest::newRow("TIFF of forty pages") << "forty.tif" << tiff(many) << QByteArray("tiff") << 40 << QByteArray();
}

void TestImportCommands::picturesOfOtherKindsAreImportedAsQtReadsThem()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, kind);
    QFETCH(int, pictures);
    QFETCH(QByteArray, asQtReads);
    if (!QImageReader::supportedImageFormats().contains(kind))
        QSKIP("Qt reads no such pictures here");
    QString const expectedPath = writeFile(QStringLiteral("expected.") + kind, asQtReads.isEmpty() ? bytes : asQtReads);
    QList<QImage> const expected = readByQt(expectedPath, kind);
    QString const path = writeFile(name, bytes);
    QVERIFY(!path.isEmpty());
    QCOMPARE(expected.size(), pictures);

    CommandScene f;
    auto* command = new Commands::ImportNewReferenceLayer(f.scene, {path}, nullptr);
    QCOMPARE(command->refusals().size(), 0);
    QVERIFY(f.push(command));
    auto const* layer = qobject_cast<Model::ReferenceLayer const*>(
        f.scene->layer(f.scene->numLayers() - 1).get());
    QVERIFY(layer);
    QCOMPARE(shownPictures(*layer), twice(expected));
}

void TestImportCommands::gifFramesAreComposedAsTheGifSays_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("cells");

    enum { R, G, B, W };
    QSize const size(4, 4);
    QRect const whole(0, 0, 4, 4);
    QByteArray const red(16, char(R));
    QByteArray const green(4, char(G));
    // A red picture, a green square inside it disposed of as given, then a
    // blue pixel in the corner.
    auto const square = [&](int disposal, int transparent, int background = B) {
        return gif(size, background,
                   {{1, transparent, whole, red},
                    {disposal, transparent, QRect(1, 1, 2, 2), green},
                    {1, transparent, QRect(0, 0, 1, 1), QByteArray(1, char(B))}});
    };
    QStringList const kept{"RRRR RRRR RRRR RRRR", "RRRR RGGR RGGR RRRR", "BRRR RGGR RGGR RRRR"};
    QTest::newRow("unspecified") << square(0, -1) << kept;
    QTest::newRow("kept") << square(1, W) << kept;
    QTest::newRow("restored to the background, with transparency")
        << square(2, W) << QStringList{kept[0], kept[1], "BRRR R..R R..R RRRR"};
    // Browsers leave the area transparent, whatever colour the GIF names
    // as its background, and whatever palette the next frame brings.
    QTest::newRow("restored to the background, without transparency")
        << square(2, -1) << QStringList{kept[0], kept[1], "BRRR R..R R..R RRRR"};
    QByteArray const blackButBlue("\0\0\0\0\0\0\0\0\0\0\0\xff", 12);
    QTest::newRow("restored to the background, the next frame with its own palette")
        << gif(size, R, {{1, -1, whole, red}, {2, -1, QRect(1, 1, 2, 2), green},
                         {1, -1, QRect(0, 0, 1, 1), QByteArray(1, '\3'), false, blackButBlue}})
        << QStringList{kept[0], kept[1], "BRRR R..R R..R RRRR"};
    QTest::newRow("restored to the background, only that frame with transparency")
        << gif(size, R, {{1, -1, whole, red}, {2, W, QRect(1, 1, 2, 2), green},
                         {1, -1, QRect(0, 0, 1, 1), QByteArray(1, char(B))}})
        << QStringList{kept[0], kept[1], "BRRR R..R R..R RRRR"};
    QTest::newRow("restored to what it covered")
        << square(3, W) << QStringList{kept[0], kept[1], "BRRR RRRR RRRR RRRR"};

    // Before its first frame a picture is transparent, whatever its
    // background colour.
    auto const afterFirst = [&](int disposal, int transparent, int background) {
        return gif(size, background, {{disposal, transparent, whole, QByteArray(16, char(B))},
                                      {1, transparent, QRect(1, 1, 2, 2), green}});
    };
    QTest::newRow("first frame restored to what it covered, with transparency")
        << afterFirst(3, W, R) << QStringList{"BBBB BBBB BBBB BBBB", ".... .GG. .GG. ...."};
    QTest::newRow("first frame restored to what it covered, a red background")
        << afterFirst(3, -1, R) << QStringList{"BBBB BBBB BBBB BBBB", ".... .GG. .GG. ...."};
    QTest::newRow("first frame restored to the background")
        << afterFirst(2, W, R) << QStringList{"BBBB BBBB BBBB BBBB", ".... .GG. .GG. ...."};
    QTest::newRow("first frame smaller than the picture")
        << gif(size, R, {{1, W, QRect(1, 1, 2, 2), green}}) << QStringList{".... .GG. .GG. ...."};
    QTest::newRow("interlaced rows")
        << gif(size, R, {{1, -1, whole, QByteArray("\0\0\0\0\2\2\2\2\1\1\1\1\3\3\3\3", 16), true}})
        << QStringList{"RRRR GGGG BBBB WWWW"};
    // A header that gives no size: the picture is as large as the frames
    // reach, each of them whole.
    QTest::newRow("no size in the header")
        << gif(QSize(0, 0), R, {{1, -1, QRect(0, 0, 2, 2), QByteArray(4, char(R))},
                                {1, -1, QRect(2, 1, 2, 2), green},
                                {1, -1, QRect(0, 2, 1, 1), QByteArray(1, char(B))}})
        << QStringList{"RR.. RR.. ....", "RR.. RRGG ..GG", "RR.. RRGG B.GG"};
}

void TestImportCommands::gifFramesAreComposedAsTheGifSays()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, cells);

    QString const path = m_folder.filePath(QStringLiteral("moving.gif"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    CommandScene f;
    auto* command = new Commands::ImportNewReferenceLayer(f.scene, {path}, nullptr);
    QVERIFY(command->refusals().isEmpty());
    QVERIFY(f.push(command));
    auto const* layer = qobject_cast<Model::ReferenceLayer const*>(
        f.scene->layer(f.scene->numLayers() - 1).get());
    QVERIFY(layer);
    QStringList pictures;
    for (auto const& cell : layer->frames()) {
        QCOMPARE(cell->kind, Model::LayerItem::Original);
        pictures << letters(static_cast<Model::ImageDrawing const*>(cell->drawing.get())->image());
    }
    QCOMPARE(pictures, cells);
}

void TestImportCommands::soundFileBecomesTheSound_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    QByteArray const wav = SoundFixtures::toneWav(0.5);
    QTest::newRow("wav") << QStringLiteral("tone.wav") << wav;
    QString error;
    QByteArray const mp3 = SoundFixtures::encode(wav, QDir(m_folder.path()),
                                                 QStringLiteral("tone.mp3"),
                                                 {"-c:a", "libmp3lame", "-b:a", "64k"}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTest::newRow("mp3") << QStringLiteral("tone.mp3") << mp3;

    // What taggers and writers leave after the last frame is no damage.
    QByteArray item("\4\0\0\0\0\0\0\0Artist\0Anon", 19);
    auto const apeHeader = [&item](quint32 flags) {
        QByteArray field("APETAGEX", 8);
        for (quint32 value : {2000u, quint32(item.size() + 32), 1u, flags}) {
            char word[4];
            qToLittleEndian(value, word);
            field.append(word, 4);
        }
        return field.append(QByteArray(8, '\0'));
    };
    QByteArray const ape = apeHeader(0xa0000000) + item + apeHeader(0x80000000);
    QByteArray const id3v1 = QByteArray("TAG") + QByteArray("Tone").leftJustified(30, '\0')
                             + QByteArray(90, '\0') + QByteArray("2020") + QByteArray(30, '\0') + QByteArray(1, '\x0c');
    QTest::newRow("mp3 with an APEv2 tag before its ID3v1 tag") << QStringLiteral("tagged.mp3") << mp3 + ape + id3v1;
    QTest::newRow("mp3 with zeros after its last frame") << QStringLiteral("padded.mp3") << mp3 + QByteArray(3000, '\0');
}

void TestImportCommands::soundFileBecomesTheSound()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);

    QString const path = m_folder.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    CommandScene f;
    auto* command = new Commands::ImportNewAudioLayer(f.scene, path, nullptr);
    QCOMPARE(command->text(), QStringLiteral("Import Audio"));
    QVERIFY(f.push(command));
    auto const* sound = qobject_cast<Model::AudioLayer const*>(
        f.scene->layer(f.scene->audioLayerIdx()).get());
    QVERIFY(sound && sound != f.sound.get());
    QCOMPARE(sound->originalAudioData(), bytes);
    QVERIFY(f.scene->isAudioAvailable());
    f.undo();
    QCOMPARE(f.scene->layer(f.scene->audioLayerIdx()).get(), f.sound.get());
    f.redo();
    QCOMPARE(f.scene->layer(f.scene->audioLayerIdx()).get(), sound);
}

void TestImportCommands::unreadableSoundAddsNothing()
{
    CommandScene f;
    QString const path = m_folder.filePath(QStringLiteral("noise.wav"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("RIFF but nothing after it");
    file.close();
    auto* command = new Commands::ImportNewAudioLayer(f.scene, path, nullptr);
    QCOMPARE(command->outcome(), Commands::ImportNewAudioLayer::Outcome::NothingRead);
    QVERIFY(!f.push(command));
    QVERIFY(!f.push(new Commands::ImportNewAudioLayer(f.scene, QString(), nullptr)));
    QCOMPARE(f.scene->layer(f.scene->audioLayerIdx()).get(), f.sound.get());
}

// Files made to cost far more than the pictures they give: each is refused
// with its reason, or imported, within the bound every file is held to.
void TestImportCommands::craftedPicturesCostNoMoreThanTheirPictures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal"); // a part of it; empty when imported
    QTest::addColumn<int>("cells");

    QByteArray const png = SceneFiles::streamedPng(QSize(1, 1), true).mid(4);
    qsizetype const afterHeader = 8 + 25;
    QTest::newRow("a size beyond any product of ints")
        << SceneFiles::streamedPng(QSize(INT_MAX, INT_MAX), false).mid(4) << "wide.png"
        << "too large: 2147483647 x 2147483647 pixels" << 0;
    QByteArray claimed("\x77\x35\x94\x00tEXtComment\0a", 18); // two billion bytes
    QTest::newRow("a text chunk that claims two gigabytes")
        << png.left(afterHeader) + claimed << "text.png" << "Damaged image data" << 0;
    // Behind an optional chunk that readers skip, damaged.
    QByteArray gamma = SceneFiles::pngChunk("gAMA", QByteArray("\0\0\xb1\x8f", 4));
    gamma[gamma.size() - 1] = char(gamma.at(gamma.size() - 1) ^ 1);
    QTest::newRow("a text chunk that claims two gigabytes after a damaged one")
        << png.left(afterHeader) + gamma + claimed << "later.png" << "Damaged image data" << 0;

    enum { R, G, B, W };
    // Four billion pixels in a megabyte and a half, nearly all of them
    // outside the picture, the rows of each pass across all of them.
    GifFrame bomb(1, -1, QRect(0, 0, 65535, 65535), QByteArray(), true);
    bomb.data = lzwBomb(qint64(65535) * 65535);
    QTest::newRow("an interlaced frame of LZW far larger than the picture")
        << gif(QSize(64, 64), R, {bomb}) << "bomb.gif" << QString() << 1;
    // Each frame changes a pixel and is restored to what it covered.
    QList<GifFrame> dots;
    for (int i = 0; i < 10; ++i)
        dots << GifFrame(3, W, QRect(800 * i, 700 * i, 1, 1), QByteArray(1, char(G)));
    QTest::newRow("frames of a pixel on the largest picture")
        << gif(QSize(8192, 8192), R, dots) << "dots.gif" << QString() << 10;
    // Each frame keeps the dots before it.
    dots.clear();
    for (int i = 0; i < 2000; ++i)
        dots << GifFrame(1, W, QRect(4 * i, 4 * i, 1, 1), QByteArray(1, char(G)));
    QTest::newRow("two thousand frames of a pixel on the largest picture")
        << gif(QSize(8192, 8192), R, dots) << "many.gif" << QString() << 2000;
    QList<GifFrame> tiny;
    for (int i = 0; i < 4000; ++i)
        tiny << GifFrame(1, -1, QRect(0, 0, 1, 1), QByteArray(1, char(i % 4)));
    QTest::newRow("four thousand frames of a pixel")
        << gif(QSize(1, 1), R, tiny) << "tiny.gif" << QString() << 4000;

    // Said as it is, not as a kind this version reads.
    QByteArray const mapped("\0\1\1\0\0\2\0\x18\0\0\0\0\2\0\1\0\x08\x20\xff\0\0\0\xff\0\0\1", 26);
    QTest::newRow("a colour-mapped TGA") << mapped << "mapped.tga" << "Unsupported TGA picture: colour-mapped" << 0;

    // A reader of TIFF walks the chain of directories from the start for
    // every page.
    QTest::newRow("two thousand pages of a pixel")
        << tiff(QList<QImage>(2000, QImage(1, 1, QImage::Format_ARGB32))) << "pages.tif" << QString() << 2000;
    // A few bytes of strip give every page.
    QTest::newRow("pages of the largest picture sharing one strip")
        << tiffOf(QList<QList<TiffEntry>>(64, greyPage(QSize(8192, 8192), 16)), QByteArray(16, '\0'))
        << "shared.tif" << "take too much memory together" << 0;
    QTest::newRow("a page too large after one that is not")
        << tiffOf({greyPage(QSize(2, 2), 4), greyPage(QSize(9000, 9000), 4)}, QByteArray(4, '\0'))
        << "later.tif" << "Page 2 of 2: The picture is too large: 9000 x 9000" << 0;
    QList<TiffEntry> unknown = greyPage(QSize(2, 2), 4);
    unknown[3].value = 60000; // a compression no decoder knows
    QTest::newRow("a page that does not decode after one that does")
        << tiffOf({greyPage(QSize(2, 2), 4), unknown}, QByteArray(4, '\0')) << "undecodable.tif"
        << "Page 2 of 2: Damaged image data" << 0;
    QList<TiffEntry> repeated = greyPage(QSize(1, 1), 1);
    for (int i = 0; i < 4000; ++i)
        repeated << TiffEntry{273, 4, 16384, 0, true};
    QTest::newRow("a directory naming one array thousands of times")
        << tiffOf({repeated}, QByteArray(16384 * 4, '\0')) << "repeated.tif" << "structure holds far more" << 0;
    QList<TiffEntry> sharing = greyPage(QSize(1, 1), 1);
    sharing << TiffEntry{324, 4, 65536, 0, true} << TiffEntry{325, 4, 65536, 0, true};
    QTest::newRow("directories sharing one array")
        << tiffOf(QList<QList<TiffEntry>>(2000, sharing), QByteArray(65536 * 4, '\0')) << "sharing.tif"
        << "structure holds far more" << 0;

    // A decoder reads every segment of a JPEG's header, and decodes the
    // picture again for every scan.
    QByteArray const jpeg = photo("JPEG");
    QTest::newRow("a JPEG of twenty thousand comments")
        << jpegWithMore(jpeg, 20000, 0) << "comments.jpg" << "structure holds far more" << 0;
    QTest::newRow("a progressive JPEG with one scan repeated")
        << jpegWithMore(progressiveJpeg(), 0, 2000) << "scans.jpg" << "structure holds far more" << 0;
}

void TestImportCommands::craftedPicturesCostNoMoreThanTheirPictures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    QFETCH(int, cells);

    QString const path = writeFile(name, bytes);
    QVERIFY(!path.isEmpty());
    CommandScene f;
    TestSupport::PeakMemory const memory;
    double const start = processorSeconds();
    auto* command = new Commands::ImportNewReferenceLayer(f.scene, {path}, nullptr);
    // The workers storing the pictures are part of the cost.
    QVERIFY(Model::PictureEncoder::waitUntilPendingAtMost(0, 60000));
    double const seconds = processorSeconds() - start;
    qint64 const bytesTaken = memory.rise();
    qInfo("%s: %.2f s of processor time, %lld MB", qPrintable(name), seconds, bytesTaken >> 20);
    QVERIFY2(seconds < mostSeconds, qPrintable(QString::number(seconds)));
    if (memory.isAvailable())
        QVERIFY2(bytesTaken < mostBytes, qPrintable(QString::number(bytesTaken >> 20)));

    if (!refusal.isEmpty()) {
        QCOMPARE(command->outcome(), Commands::ImportNewReferenceLayer::Outcome::NothingRead);
        QCOMPARE(command->refusals().size(), 1);
        QVERIFY2(command->refusals().first().reason.contains(refusal),
                 qPrintable(command->refusals().first().reason));
        delete command;
        return;
    }
    QVERIFY(command->refusals().isEmpty());
    QVERIFY(f.push(command));
    auto const* layer = qobject_cast<Model::ReferenceLayer const*>(f.scene->layer(f.scene->numLayers() - 1).get());
    QVERIFY(layer);
    QCOMPARE(layer->frames().size(), cells);
    QImage const last = static_cast<Model::ImageDrawing const*>(layer->frames().last()->drawing.get())->image();
    if (name == QLatin1String("tiny.gif") || name == QLatin1String("pages.tif")) {
        QCOMPARE(last.size(), QSize(1, 1));
    } else if (name == QLatin1String("many.gif")) {
        // A frame in the middle shows the dots up to its own, none after.
        for (int const shown : {1000, 1999}) {
            QImage const frame = static_cast<Model::ImageDrawing const*>(layer->frames().at(shown)->drawing.get())->image();
            QCOMPARE(frame.size(), QSize(8192, 8192));
            QCOMPARE(frame.pixel(0, 0), qRgb(0, 255, 0));
            QCOMPARE(frame.pixel(4 * shown, 4 * shown), qRgb(0, 255, 0));
            QCOMPARE(qAlpha(frame.pixel(4 * shown + 1, 4 * shown)), 0);
            if (shown < 1999)
                QCOMPARE(qAlpha(frame.pixel(4 * shown + 4, 4 * shown + 4)), 0);
        }
    } else if (name == QLatin1String("bomb.gif")) {
        QCOMPARE(last.size(), QSize(64, 64));
        QCOMPARE(letters(last), QStringList(64, QString(64, QLatin1Char('R'))).join(QLatin1Char(' ')));
    } else {
        // Only the last dot shows: each went back to what it covered.
        QCOMPARE(last.size(), QSize(8192, 8192));
        QCOMPARE(last.pixel(7200, 6300), qRgb(0, 255, 0));
        QCOMPARE(qAlpha(last.pixel(6400, 5600)), 0);
        QCOMPARE(qAlpha(last.pixel(0, 0)), 0);
    }
}

// A sound file is kept whole in its scene: one larger than a scene reads
// back is refused before it is read, without memory or time for its size.
void TestImportCommands::aSoundFileLargerThanASceneKeepsIsRefusedUnread()
{
    QByteArray const header = SoundFixtures::toneWav(0.01).left(44);
    QString const path = writeFile(QStringLiteral("hole.wav"), header);
    QVERIFY(!path.isEmpty());
    // Four gigabytes that take no room on the disk.
    QVERIFY(QFile::resize(path, qint64(4) << 30));

    CommandScene f;
    TestSupport::PeakMemory const memory;
    double const start = processorSeconds();
    auto* command = new Commands::ImportNewAudioLayer(f.scene, path, nullptr);
    double const seconds = processorSeconds() - start;
    QCOMPARE(command->outcome(), Commands::ImportNewAudioLayer::Outcome::NothingRead);
    QVERIFY2(command->refusal().contains(QStringLiteral("too large: 4096 MB")), qPrintable(command->refusal()));
    QVERIFY(command->refusal().contains(QString::number(Model::AudioLayer::maximumFileBytes >> 20)));
    QVERIFY(!f.push(command));
    QVERIFY2(seconds < mostSeconds, qPrintable(QString::number(seconds)));
    if (memory.isAvailable())
        QVERIFY2(memory.rise() < (qint64(64) << 20), qPrintable(QString::number(memory.rise() >> 20)));
}

// A file cut short gave the part before the cut as if it were all: the rest
// of a picture blank, a GIF's frames up to the cut, a sound's start. The
// whole file imports; cut, it is refused, the reason naming its kind.
void TestImportCommands::aFileCutShortIsRefusedAsDamaged_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("whole");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind");

    auto const cut = [](QByteArray const& bytes) { return bytes.first(bytes.size() * 45 / 100); };
    QByteArray const jpeg = photo("JPEG");
    QTest::newRow("JPEG") << "photo.jpg" << jpeg << cut(jpeg) << "JPEG";
    QByteArray const bmp = photo("BMP");
    QTest::newRow("BMP") << "photo.bmp" << bmp << cut(bmp) << "BMP";
    QByteArray const pages = tiff(threePages());
    QTest::newRow("TIFF") << "pages.tif" << pages << cut(pages) << "TIFF";
    QTest::newRow("TGA in runs") << "runs.tga" << tgaInRuns() << cut(tgaInRuns()) << "TGA";
    enum { R, G, B, W };
    QList<GifFrame> frames;
    for (int i = 0; i < 4; ++i) {
        QByteArray pixels(64, char(R));
        for (int p = i; p < pixels.size(); p += 5)
            pixels[p] = char(G + i % 3);
        frames << GifFrame(1, -1, QRect(0, 0, 8, 8), pixels);
    }
    QByteArray const moving = gif(QSize(8, 8), R, frames);
    QTest::newRow("GIF") << "moving.gif" << moving << cut(moving) << "GIF";

    QByteArray const wav = SoundFixtures::toneWav(0.5);
    QTest::newRow("WAV") << "tone.wav" << wav << cut(wav) << "WAV";
    QString error;
    QByteArray const mp3 = SoundFixtures::encode(wav, QDir(m_folder.path()), QStringLiteral("whole.mp3"),
                                                 {"-c:a", "libmp3lame", "-b:a", "64k"}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTest::newRow("MP3") << "tone.mp3" << mp3 << cut(mp3) << "MP3";
    // Not cut, but its decoding stops as early.
    QByteArray noisy = mp3;
    for (qsizetype i = mp3.size() * 45 / 100; i < mp3.size() * 55 / 100; ++i)
        noisy[i] = char(i * 37);
    QTest::newRow("MP3 with noise where the cut was") << "noisy.mp3" << mp3 << noisy << "MP3";
}

void TestImportCommands::aFileCutShortIsRefusedAsDamaged()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, whole);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);

    bool const sound = kind == QLatin1String("WAV") || kind == QLatin1String("MP3");
    auto const import = [&](QByteArray const& content, QString* refusal) {
        QString const path = writeFile(name, content);
        CommandScene f;
        if (sound) {
            Commands::ImportNewAudioLayer command(f.scene, path, nullptr);
            *refusal = command.refusal();
            return command.outcome() == Commands::ImportNewAudioLayer::Outcome::Imported;
        }
        Commands::ImportNewReferenceLayer command(f.scene, {path}, nullptr);
        *refusal = command.refusals().isEmpty() ? QString() : command.refusals().first().reason;
        return command.outcome() == Commands::ImportNewReferenceLayer::Outcome::Imported;
    };
    QString refusal;
    QVERIFY2(import(whole, &refusal), qPrintable(refusal));
    QVERIFY(refusal.isEmpty());
    QVERIFY(!import(bytes, &refusal));
    QVERIFY2(refusal.contains(kind) && refusal.contains(QLatin1String("damaged"), Qt::CaseInsensitive),
             qPrintable(refusal));
}

QUILLMERE_TEST_MAIN(TestImportCommands)

#include "tst_importcommands.moc"
