// A TIFF's pages as an import reads them: each kind of page in the form and
// with the pixels it was stored with (grey, 16-bit, palette, 1-bit, RGB,
// RGBA, planes apart, tiles, compressed, turned, its resolution), pages in
// their order; damaged data refused in the readers' words without a word
// on the standard error; and small pictures stored as the generic writer
// stores them.
#include "TestSupport.h"

#include "images/PictureFile.h"
#include "images/SmallPng.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDataStream>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <tiffio.h>

#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

// A page as a writer stores it: its tags and each plane's rows, or its
// tiles' rows when tiled.
struct Page
{
    // Width and height in pixels. Tiles and strips are padded past them with zero samples.
    QSize size;
    // Bits per sample: 1, 8 and 16 are used. Rows are packed 8 samples to a byte for 1 and `bits /
    // 8` bytes a sample otherwise.
    int bits = 8;
    int samples = 1;
    int photometric = PHOTOMETRIC_MINISBLACK;
    // Below zero, no EXTRASAMPLES tag is written. Otherwise it is the kind of the one extra
    // sample.
    int extra = -1;
    // Each sample in a plane of its own (PLANARCONFIG_SEPARATE) rather than interleaved in each
    // pixel.
    bool separate = false;
    bool tiled = false;
    int compression = COMPRESSION_NONE;
    // Zero leaves the orientation tag out.
    int orientation = 0;
    float resolution = 0; // dots an inch across, half that down
    // Resized to `3 << bits` before writing, so missing entries become zero. For 8 bits that is
    // 768 entries: reds at 0, greens at 256, blues at 512.
    QList<quint16> colours; // a palette's reds, greens and blues
    // The sample of the pixel in that plane; 8 samples a byte for 1-bit.
    std::function<uint(int x, int y, int sample)> value;
};

// Writes one directory per page in list order. It returns false when the file cannot be opened or
// any tile, scan line or directory write fails. Because `sound &&` short-circuits, no pixel or
// directory write is attempted after the first failure, though tags are still set and the file is
// always closed.
bool write(QString const& path, QList<Page> const& pages)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    bool sound = true;
    for (Page const& page : pages) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(page.size.width()));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(page.size.height()));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(page.bits));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(page.samples));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(page.photometric));
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(page.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG));
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(page.compression));
        if (page.extra >= 0) {
            uint16_t const extra = uint16_t(page.extra);
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        if (page.orientation)
            TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(page.orientation));
        // The horizontal resolution is the given one and the vertical is half of it. At 254 dots
        // an inch that is 10000 and 5000 dots a metre, the values the turned row expects.
        if (page.resolution > 0) {
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, page.resolution);
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, page.resolution / 2);
        }
        QList<quint16> colours = page.colours;
        if (!colours.isEmpty()) {
            // libtiff reads three arrays of `1 << bits` entries each. The three pointers mark
            // where the reds, greens and blues begin.
            colours.resize(3 << page.bits);
            TIFFSetField(tiff, TIFFTAG_COLORMAP, colours.data(), colours.data() + (1 << page.bits),
                         colours.data() + (2 << page.bits));
        }
        // Contiguous RGB is one plane of 3 samples a pixel; separate RGB is 3 planes of 1. In both
        // cases `plane + s` names the sample passed to `value`.
        int const planes = page.separate ? page.samples : 1;
        int const perPixel = page.separate ? 1 : page.samples;
        // Bytes a sample: max(1, 0) = 1 for 1-bit, 1 for 8-bit and 2 for 16-bit.
        int const bytes = std::max(1, page.bits / 8);
        // Rows of the plane from the first given, as wide as width.
        auto const rowOf = [&](int plane, int y, int from, int width, uchar* into) {
            for (int x = 0; x < width; ++x) {
                for (int s = 0; s < perPixel; ++s) {
                    uint const value = from + x < page.size.width() && y < page.size.height()
                                           ? page.value(from + x, y, plane + s)
                                           : 0;
                    int const at = x * perPixel + s;
                    // Bits go most significant first: at = 9 lands in byte 1 with mask 0x40. They
                    // are ORed in, which is why every row and tile buffer is zero-filled before
                    // use.
                    if (page.bits == 1)
                        into[at / 8] |= uchar(value ? 0x80 >> (at % 8) : 0);
                    else
                        std::memcpy(into + at * bytes, &value, size_t(bytes));
                }
            }
        };
        // Tile width and length must be set before TIFFTileSize and TIFFTileRowSize are asked,
        // since both are computed from them.
        if (page.tiled) {
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16u);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16u);
            QByteArray tile(qsizetype(TIFFTileSize(tiff)), '\0');
            tmsize_t const rowBytes = TIFFTileRowSize(tiff);
            for (int plane = 0; plane < planes; ++plane)
                for (int top = 0; top < page.size.height(); top += 16)
                    for (int left = 0; left < page.size.width(); left += 16) {
                        tile.fill('\0');
                        // All 16 rows of every tile are filled; rows below the picture come out
                        // zero from rowOf.
                        for (int y = 0; y < 16; ++y)
                            rowOf(plane, top + y, left, 16, reinterpret_cast<uchar*>(tile.data()) + y * rowBytes);
                        // TIFFWriteTile returns the bytes written, or -1 on failure, so only a
                        // positive count counts as sound.
                        sound = sound
                                && TIFFWriteTile(tiff, tile.data(), uint32_t(left), uint32_t(top), 0, uint16_t(plane))
                                       > 0;
                    }
        } else {
            // Strips of two rows: the 18-row pictures make 9 strips. The damage test finds the
            // coded data through these strips' offsets.
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2u);
            QByteArray row(qsizetype(TIFFScanlineSize(tiff)), '\0');
            // Separate planes are written one after the other, every row of a plane before the
            // next plane begins.
            for (int plane = 0; plane < planes; ++plane)
                for (int y = 0; y < page.size.height(); ++y) {
                    row.fill('\0');
                    rowOf(plane, y, 0, page.size.width(), reinterpret_cast<uchar*>(row.data()));
                    // TIFFWriteScanline returns 1 on success.
                    sound = sound && TIFFWriteScanline(tiff, row.data(), uint32_t(y), uint16_t(plane)) == 1;
                }
        }
        // Writing the directory closes this page, so the next page's tags start a new one.
        sound = sound && TIFFWriteDirectory(tiff) == 1;
    }
    TIFFClose(tiff);
    return sound;
}

// A sample of a few values that differ across the picture.
uint spread(int x, int y, int sample, uint most)
{
    // A multiplicative hash: the product wraps modulo 2^32 as unsigned arithmetic, then is brought
    // into 0 to `most`. For x = 1, y = 0, sample 0: 37 × 2654435761 wraps to 3724842645, and
    // modulo 256 that is 149.
    return uint(x * 37 + y * 101 + sample * 53) * 2654435761u % (most + 1);
}

// Calls `set` for every pixel, row by row, to build an expected picture from the same spread()
// values the pages were written with.
QImage picture(QSize const& size, QImage::Format format, std::function<void(QImage&, int, int)> const& set)
{
    QImage image(size, format);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            set(image, x, y);
    return image;
}

struct Read
{
    QList<QImage> pages;
    QString refusal;
};

// Reads pages until the first null picture, then takes the file's refusal. The tests expect an
// empty refusal for a file read to its end.
Read readAll(QString const& path)
{
    Model::PictureFile file(path);
    Read read;
    for (QImage image = file.read(); !image.isNull(); image = file.read())
        read.pages << image;
    read.refusal = file.refusal();
    return read;
}

QImage storedBack(QByteArray const& form)
{
    QDataStream in(form);
    QImage image;
    in >> image;
    return image;
}

// A qint32 of 1 followed by a PNG from QImageWriter, so reading both back through QDataStream
// compares SmallPng's form against the generic writer's.
QByteArray genericForm(QImage const& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    out << qint32(1);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

} // namespace

// Needed for QList<Page> to serve as a QTest data column.
Q_DECLARE_METATYPE(QList<Page>)

class TestTiffPages : public QObject
{
    Q_OBJECT

private slots:
    void pagesComeAsStored_data();
    void pagesComeAsStored();
    void damagedDataIsRefusedQuietly_data();
    void damagedDataIsRefusedQuietly();
    void smallPicturesAreStoredAsTheGenericWriterStoresThem_data();
    void smallPicturesAreStoredAsTheGenericWriterStoresThem();
};

void TestTiffPages::pagesComeAsStored_data()
{
    QTest::addColumn<QList<Page>>("pages");
    QTest::addColumn<QList<QImage>>("expected");

    // Neither 21 nor 18 is a multiple of 16, so every tiled row of pages has partial tiles at the
    // right and bottom.
    QSize const size(21, 18);
    // The remaining fields keep their defaults: 8 bits, 1 sample, black as zero, strips, no
    // compression.
    Page grey{size};
    grey.value = [](int x, int y, int) { return spread(x, y, 0, 255); };
    QImage const greyPicture = picture(size, QImage::Format_Grayscale8, [](QImage& image, int x, int y) {
        image.scanLine(y)[x] = uchar(spread(x, y, 0, 255));
    });
    QTest::newRow("grey") << QList<Page>{grey} << QList<QImage>{greyPicture};
    Page tiles = grey;
    tiles.tiled = true;
    tiles.compression = COMPRESSION_ADOBE_DEFLATE;
    QTest::newRow("grey in compressed tiles") << QList<Page>{tiles} << QList<QImage>{greyPicture};

    Page deep = grey;
    deep.bits = 16;
    deep.value = [](int x, int y, int) { return spread(x, y, 0, 65535); };
    QTest::newRow("16-bit grey") << QList<Page>{deep}
                                 << QList<QImage>{picture(size, QImage::Format_Grayscale16, [](QImage& image, int x, int y) {
                                        reinterpret_cast<quint16*>(image.scanLine(y))[x] = quint16(spread(x, y, 0, 65535));
                                    })};

    // Palette colours are 8-bit spread values times 257, so 255 becomes 65535. The expected colour
    // table is built from the same values and the indexes equal the grey samples.
    Page palette = grey;
    palette.photometric = PHOTOMETRIC_PALETTE;
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < 256; ++i)
            palette.colours << quint16(spread(i, channel, 0, 255) * 257);
    // The conversion only yields an Indexed8 picture of the right size; its indexes and colour
    // table are all replaced below.
    QImage indexed = greyPicture.convertToFormat(QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table << qRgb(int(spread(i, 0, 0, 255)), int(spread(i, 1, 0, 255)), int(spread(i, 2, 0, 255)));
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            indexed.scanLine(y)[x] = uchar(spread(x, y, 0, 255));
    indexed.setColorTable(table);
    QTest::newRow("palette") << QList<Page>{palette} << QList<QImage>{indexed};

    // White is 0: the picture is the negative of its bits.
    Page bits = grey;
    bits.bits = 1;
    bits.photometric = PHOTOMETRIC_MINISWHITE;
    bits.tiled = true;
    bits.value = [](int x, int y, int) { return spread(x, y, 0, 1); };
    // setPixel sets an index here, and the table makes index 0 white and index 1 black, matching a
    // set bit meaning black under MINISWHITE.
    QImage mono = picture(size, QImage::Format_Mono, [](QImage& image, int x, int y) {
        image.setPixel(x, y, spread(x, y, 0, 1));
    });
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    QTest::newRow("1-bit, white as nought, in tiles") << QList<Page>{bits} << QList<QImage>{mono};

    Page rgb = grey;
    rgb.samples = 3;
    rgb.photometric = PHOTOMETRIC_RGB;
    rgb.compression = COMPRESSION_LZW;
    rgb.value = [](int x, int y, int sample) { return spread(x, y, sample, 255); };
    QImage const rgbPicture = picture(size, QImage::Format_RGB32, [](QImage& image, int x, int y) {
        image.setPixel(x, y, qRgb(int(spread(x, y, 0, 255)), int(spread(x, y, 1, 255)), int(spread(x, y, 2, 255))));
    });
    QTest::newRow("RGB, compressed") << QList<Page>{rgb} << QList<QImage>{rgbPicture};
    Page planes = rgb;
    planes.separate = true;
    QTest::newRow("RGB in planes") << QList<Page>{planes} << QList<QImage>{rgbPicture};

    // Alpha that is not premultiplied comes premultiplied; alpha of 255 or
    // 0 keeps the colours exact.
    Page rgba = rgb;
    rgba.samples = 4;
    rgba.extra = EXTRASAMPLE_UNASSALPHA;
    // A pixel is either fully clear, with every sample 0, or fully opaque with alpha 255.
    // Premultiplying then changes no colour, so the expected picture can be compared exactly.
    rgba.value = [](int x, int y, int sample) {
        bool const clear = spread(x, y, 3, 1) == 0;
        return sample == 3 ? (clear ? 0u : 255u) : clear ? 0u : spread(x, y, sample, 255);
    };
    QImage const rgbaPicture = picture(size, QImage::Format_ARGB32_Premultiplied, [](QImage& image, int x, int y) {
        bool const clear = spread(x, y, 3, 1) == 0;
        image.setPixel(x, y, clear ? 0u : qRgb(int(spread(x, y, 0, 255)), int(spread(x, y, 1, 255)), int(spread(x, y, 2, 255))));
    });
    QTest::newRow("RGBA") << QList<Page>{rgba} << QList<QImage>{rgbaPicture};

    // 16-bit samples are kept, also from planes apart.
    Page wide = rgb;
    wide.bits = 16;
    wide.separate = true;
    wide.compression = COMPRESSION_NONE;
    wide.value = [](int x, int y, int sample) { return spread(x, y, sample, 65535); };
    QTest::newRow("16-bit RGB in planes")
        << QList<Page>{wide} << QList<QImage>{picture(size, QImage::Format_RGBX64, [](QImage& image, int x, int y) {
               reinterpret_cast<QRgba64*>(image.scanLine(y))[x] = QRgba64::fromRgba64(
                   quint16(spread(x, y, 0, 65535)), quint16(spread(x, y, 1, 65535)), quint16(spread(x, y, 2, 65535)), 65535);
           })};

    // Stored on its side, turned upright: a quarter turn clockwise.
    Page turned = rgb;
    turned.orientation = ORIENTATION_RIGHTTOP;
    turned.resolution = 254;
    // A 90° rotation in Qt's y-down coordinates turns the picture a quarter clockwise, so the 21
    // by 18 stored page comes upright as 18 by 21.
    QImage upright = rgbPicture.transformed(QTransform().rotate(90));
    upright.setDotsPerMeterX(10000);
    upright.setDotsPerMeterY(5000);
    QTest::newRow("turned, of a resolution") << QList<Page>{turned} << QList<QImage>{upright};

    // Mixed kinds in one file, with RGB appearing twice, check both the page order and that each
    // page's own tags are used.
    QTest::newRow("pages of kinds in turn") << QList<Page>{rgb, grey, palette, rgb}
                                            << QList<QImage>{rgbPicture, greyPicture, indexed, rgbPicture};
}

void TestTiffPages::pagesComeAsStored()
{
    QFETCH(QList<Page>, pages);
    QFETCH(QList<QImage>, expected);
    QTemporaryDir folder;
    QString const path = folder.filePath(QStringLiteral("pages.tif"));
    QVERIFY(write(path, pages));
    Read const read = readAll(path);
    QCOMPARE(read.refusal, QString());
    QCOMPARE(read.pages.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QImage const& page = read.pages.at(i);
        QCOMPARE(page.format(), expected.at(i).format());
        QCOMPARE(page.size(), expected.at(i).size());
        // Palette and 1-bit pages are compared by their colours, since equal pictures may still
        // differ in index order or table.
        if (page.format() == QImage::Format_Indexed8 || page.format() == QImage::Format_Mono)
            QCOMPARE(page.convertToFormat(QImage::Format_RGB32), expected.at(i).convertToFormat(QImage::Format_RGB32));
        else
            QCOMPARE(page, expected.at(i));
        // Resolution is checked only for the row that sets one; the other expected pictures keep
        // QImage's default.
        if (expected.at(i).dotsPerMeterX() == 10000) {
            QCOMPARE(page.dotsPerMeterX(), 10000);
            QCOMPARE(page.dotsPerMeterY(), 5000);
        }
    }
}

// Each row gives the page count, the expected refusal and how many pages are read before it. With
// two pages, the first reads sound and the damage on the second yields the page-damage refusal.
void TestTiffPages::damagedDataIsRefusedQuietly_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("read");

    QTest::newRow("the only page") << 1 << Model::PictureFile::damagedMessage() << 0;
    QTest::newRow("the second page") << 2 << Model::PictureFile::pageDamagedMessage(2, 2) << 1;
}

void TestTiffPages::damagedDataIsRefusedQuietly()
{
    QFETCH(int, pages);
    QFETCH(QString, refusal);
    QFETCH(int, read);
    QTemporaryDir folder;
    QString const path = folder.filePath(QStringLiteral("damaged.tif"));
    // A 64 by 64 page of 8-bit grey, LZW-coded, so overwritten coded bytes make the decoding fail.
    Page page{QSize(64, 64), 8, 1, PHOTOMETRIC_MINISBLACK};
    page.compression = COMPRESSION_LZW;
    page.value = [](int x, int y, int) { return spread(x, y, 0, 255); };
    QVERIFY(write(path, QList<Page>(pages, page)));
    // The last page's first coded rows made nonsense.
    quint64 data = 0;
    {
        TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
        QVERIFY(tiff);
        uint64_t* offsets = nullptr;
        // Directories count from 0, so `pages - 1` is the last page. Its first strip offset is
        // where the coded rows begin.
        if (TIFFSetDirectory(tiff, tdir_t(pages - 1)) && TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets))
            data = offsets[0];
        TIFFClose(tiff);
    }
    QVERIFY(data > 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Two bytes after the strip's start, 64 bytes of 0xff are written over the coded data.
    QVERIFY(file.seek(qint64(data) + 2));
    QVERIFY(file.write(QByteArray(64, char(0xff))) == 64);
    file.close();

    // The standard error, caught while the file is read.
    QTemporaryDir errors;
    QFile said(errors.filePath(QStringLiteral("stderr")));
    QVERIFY(said.open(QIODevice::ReadWrite));
    // Flushing first keeps earlier buffered output out of the capture. dup keeps the real standard
    // error so that dup2 can restore it after reading.
    std::fflush(stderr);
    int const standardError = dup(STDERR_FILENO);
    dup2(said.handle(), STDERR_FILENO);
    Read const result = readAll(path);
    std::fflush(stderr);
    dup2(standardError, STDERR_FILENO);
    close(standardError);
    QCOMPARE(result.refusal, refusal);
    QCOMPARE(result.pages.size(), qsizetype(read));
    // An empty capture means neither the reader nor libtiff wrote anything to the standard error
    // while refusing.
    QCOMPARE(said.readAll(), QByteArray());
}

// Each row gives a picture and whether SmallPng::streamed is expected to store it. A colour space,
// a palette, or a 9 by 8 size each make it give nothing.
void TestTiffPages::smallPicturesAreStoredAsTheGenericWriterStoresThem_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("small");

    QImage noise(QSize(5, 3), QImage::Format_ARGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgba(int(spread(x, y, 0, 255)), int(spread(x, y, 1, 255)),
                                       int(spread(x, y, 2, 255)), int(spread(x, y, 3, 255))));
    QTest::newRow("ARGB") << noise << true;
    QTest::newRow("premultiplied") << noise.convertToFormat(QImage::Format_ARGB32_Premultiplied) << true;
    QTest::newRow("RGB") << noise.convertToFormat(QImage::Format_RGB32) << true;
    QImage grey = noise.convertToFormat(QImage::Format_Grayscale8);
    grey.setDotsPerMeterX(11811);
    grey.setDotsPerMeterY(5906);
    QTest::newRow("grey, of a resolution") << grey << true;
    QTest::newRow("a pixel") << noise.copy(0, 0, 1, 1) << true;
    QImage tagged = noise;
    tagged.setColorSpace(QColorSpace::SRgb);
    QTest::newRow("of a colour space") << tagged << false;
    QTest::newRow("palette") << noise.convertToFormat(QImage::Format_Indexed8) << false;
    QImage large(QSize(9, 8), QImage::Format_RGB32);
    large.fill(Qt::red);
    QTest::newRow("larger") << large << false;
}

// An empty form means SmallPng declined the picture. Otherwise both forms are read back through
// QDataStream and must agree in format, pixels and both resolutions.
void TestTiffPages::smallPicturesAreStoredAsTheGenericWriterStoresThem()
{
    QFETCH(QImage, image);
    QFETCH(bool, small);
    QByteArray const form = Model::SmallPng::streamed(image);
    QCOMPARE(!form.isEmpty(), small);
    if (!small)
        return;
    QImage const back = storedBack(form);
    QImage const generic = storedBack(genericForm(image));
    QCOMPARE(back.format(), generic.format());
    QCOMPARE(back, generic);
    QCOMPARE(back.dotsPerMeterX(), generic.dotsPerMeterX());
    QCOMPARE(back.dotsPerMeterY(), generic.dotsPerMeterY());
}

QUILLMERE_TEST_MAIN(TestTiffPages)
#include "tst_tiffpages.moc"
