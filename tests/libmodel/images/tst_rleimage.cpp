/*
 * Checks the run-length encoding of 8-bit masks: the exact operation bytes for hand-traced images
 * and for random ones checked against a pixel-by-pixel reference encoder, the stream record's
 * layout and version, size limits, damaged and cut-short records, copies, and replacing rows in
 * place with an undo that brings back the stored bytes. The helpers build images, split a record
 * into its 12-byte header and its operations, and build raw records of any size. As the expected
 * bytes show, codes 0–2 skip zeros, 3–5 copy literal bytes, 6 moves to the next row, 7–9 step
 * rows, each with an 8, 16 or 32-bit big-endian count, and 10 ends.
 */
#include "TestSupport.h"

#include "images/RleImage.h"

#include <QBuffer>
#include <QDataStream>
#include <QRandomGenerator>

#include <cstring>

using Model::RleImage;

namespace {

// Builds a zero-filled Alpha8 image and copies pixels in row-major order; a shorter pixel array
// leaves the remaining pixels zero, so an empty list gives a blank image.
QImage alpha8(int width, int height, const QByteArray& pixels)
{
    QImage image(width, height, QImage::Format_Alpha8);
    image.fill(0);
    for (int y = 0; y < height; ++y) {
        // The second bound stops at the end of the given bytes instead of reading past it.
        for (int x = 0; x < width && y * width + x < pixels.size(); ++x) {
            image.scanLine(y)[x] = uchar(pixels.at(y * width + x));
        }
    }
    return image;
}

// Each value is cut to a byte, so 0xff and -1 both give 255; this lets the tables write counts as
// unsigned bytes.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values) {
        result.append(char(v));
    }
    return result;
}

// The whole stream record of an image.
QByteArray record(const RleImage& image)
{
    QByteArray result;
    QDataStream out(&result, QIODevice::WriteOnly);
    out << image;
    return result;
}

// The operation stream alone, taken apart from the record by hand so that the
// record's own layout is checked along the way.
QByteArray operations(const RleImage& image, int width, int height)
{
    // A record is qint32 width, qint32 height and then the operations as a QByteArray, whose
    // quint32 length makes the header 12 bytes.
    const QByteArray rec = record(image);
    QDataStream in(rec);
    qint32 w = -1, h = -1;
    quint32 length = 0;
    in >> w >> h >> length;
    // A header that doesn't match returns a marker that ends without the end code 10, so the
    // comparison fails and shows it.
    if (w != width || h != height || int(length) != rec.size() - 12) {
        return QByteArray("bad record");
    }
    return rec.mid(12);
}

// A record as it could arrive from a file: any size, any operation bytes.
QByteArray rawRecord(qint32 width, qint32 height, const QByteArray& ops)
{
    QByteArray result;
    QDataStream out(&result, QIODevice::WriteOnly);
    // Writing ops as a QByteArray adds the same length prefix that the encoder's record carries,
    // so a damaged operation stream still reads as a complete record.
    out << width << height << ops;
    return result;
}

// The operation stream by the rules, pixel by pixel through a data stream:
// the encoder must give exactly these bytes, or saved files would change.
QByteArray referenceOperations(const QImage& image)
{
    QByteArray result;
    QDataStream out(&result, QIODevice::WriteOnly);
    // Version 19 matches the version that streamRecord expects the record operators to leave on a
    // stream.
    out.setVersion(19);
    // Picks the narrowest count: below 256 uses code, below 65536 uses code + 1 with 16 bits,
    // otherwise code + 2 with 32 bits; for example 300 gives code + 1 followed by 0x01 0x2c.
    auto counted = [&](int code, int count) {
        if (count < 256) {
            out << qint8(code) << qint8(count);
        } else if (count < 65536) {
            out << qint8(code + 1) << qint16(quint16(count));
        } else {
            out << qint8(code + 2) << qint32(count);
        }
    };
    // The number of rows passed since the last row that emitted runs; it is 0 on row 0, so the
    // first content row needs no step.
    int pending = 0;
    auto run = [&](const uchar* line, int start, int end, bool literal) {
        // Before the first run of a row, the pending move is written: one row as code 6, more as a
        // counted step 7, 8 or 9.
        if (pending == 1) {
            out << qint8(6);
        } else if (pending > 1) {
            counted(7, pending);
        }
        pending = 0;
        counted(literal ? 3 : 0, end - start);
        if (literal) {
            out.writeRawData(reinterpret_cast<const char*>(line + start), end - start);
        }
    };
    const int width = image.width();
    for (int y = 0; y < image.height() && width > 0; ++y) {
        const uchar* line = image.constScanLine(y);
        int start = 0;
        // Each row opens with a zero run or a literal run depending on its first pixel; the two
        // then alternate.
        bool literal = line[0] != 0;
        for (int x = 1; x < width; ++x) {
            // A literal goes on through a zero only if the next pixel is nonzero, so a lone zero
            // between values stays inside the literal while two zeros end it; for 5 0 6 0 0 7 this
            // gives a literal of 3, a skip of 2, then a literal of 1.
            const bool stays = literal ? (line[x] != 0 || (x + 1 < width && line[x + 1] != 0)) : line[x] == 0;
            if (!stays) {
                run(line, start, x, literal);
                start = x;
                literal = !literal;
            }
        }
        // A zero run that reaches the end of the row is never written; the next row move makes it
        // implicit.
        if (literal) {
            run(line, start, width, true);
        }
        // Every row, empty or not, adds to the pending move; trailing empty rows are dropped
        // because nothing follows them.
        ++pending;
    }
    out << qint8(10);
    return result;
}

// Reads into a default image and passes the stream status back to the caller when asked for.
RleImage readRecord(const QByteArray& rec, QDataStream::Status* status = nullptr)
{
    QDataStream in(rec);
    RleImage image;
    in >> image;
    if (status) {
        *status = in.status();
    }
    return image;
}

} // namespace

class TestRleImage : public QObject
{
    Q_OBJECT

private slots:
    void byteForms_data();
    void byteForms();
    void roundTrip_data();
    void roundTrip();
    void nonEightBitInput();
    void streamRecord_data();
    void streamRecord();
    void shortStream();
    void sizeLimits();
    void damaged_data();
    void damaged();
    void copies();
    void replacedRows_data();
    void replacedRows();
    void replacedRowsOfRandomImages();
};

void TestRleImage::byteForms_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("all zero") << alpha8(4, 3, {}) << bytes({10});
    // Trace: skip 1, literal of 7, skip 2 (the two zeros end the literal), literal of 9, end.
    QTest::newRow("0 7 0 0 9") << alpha8(5, 1, bytes({0, 7, 0, 0, 9}))
                               << bytes({0, 1, 3, 1, 7, 0, 2, 3, 1, 9, 10});
    QTest::newRow("lone zero stays in literal") << alpha8(3, 1, bytes({5, 0, 6}))
                                                << bytes({3, 3, 5, 0, 6, 10});
    QTest::newRow("trailing zeros dropped") << alpha8(3, 1, bytes({5, 0, 0})) << bytes({3, 1, 5, 10});
    // Rows 0 and 1 are empty, so pending is 2 by row 2 and the step is written as 7 2 instead of
    // two 6 codes.
    QTest::newRow("content in third row only") << alpha8(2, 3, bytes({0, 0, 0, 0, 4, 0}))
                                               << bytes({7, 2, 3, 1, 4, 10});
    QTest::newRow("adjacent content rows") << alpha8(2, 2, bytes({1, 0, 0, 2}))
                                           << bytes({3, 1, 1, 6, 0, 1, 3, 1, 2, 10});
    // Rows 1 and 2 are empty, so the step is 7 3; row 4 is blank and trailing, so it adds nothing
    // before the end code.
    QTest::newRow("empty rows between and after") << alpha8(1, 5, bytes({1, 0, 0, 2, 0}))
                                                  << bytes({3, 1, 1, 7, 3, 3, 1, 2, 10});
    QTest::newRow("zero before value at row end") << alpha8(3, 1, bytes({9, 0, 8}))
                                                  << bytes({3, 3, 9, 0, 8, 10});
    QTest::newRow("literal run has 0 0 inside") << alpha8(6, 1, bytes({5, 0, 6, 0, 0, 7}))
                                                << bytes({3, 3, 5, 0, 6, 0, 2, 3, 1, 7, 10});
    // A count of exactly 255 still fits the 8-bit form; 256 would need code + 1.
    QTest::newRow("255 counts stay 8-bit") << alpha8(256, 1, QByteArray(255, 0) + bytes({200}))
                                           << bytes({0, 255, 3, 1, 200, 10});

    {
        const QByteArray ink(300, char(0x80));
        // 300 is 0x012c, so the 16-bit literal code 4 is followed by 0x01 0x2c and then the 300
        // bytes.
        QTest::newRow("literal of 300") << alpha8(300, 1, ink) << bytes({4, 0x01, 0x2c}) + ink + bytes({10});
    }
    QTest::newRow("zero run of 300") << alpha8(301, 1, QByteArray(300, 0) + bytes({3}))
                                     << bytes({1, 0x01, 0x2c, 3, 1, 3, 10});
    {
        QByteArray ink(65536, char(1));
        // 65536 is one past the 16-bit range, so code 5 carries the 32-bit count 0x00010000.
        QTest::newRow("literal of 65536") << alpha8(65536, 1, ink)
                                          << bytes({5, 0, 1, 0, 0}) + ink + bytes({10});
    }
    // 70000 is 0x00011170 in the 32-bit skip code 2.
    QTest::newRow("zero run of 70000") << alpha8(70001, 1, QByteArray(70000, 0) + bytes({6}))
                                       << bytes({2, 0, 1, 0x11, 0x70, 3, 1, 6, 10});
    {
        QByteArray pixels(301, 0);
        pixels[0] = 1;
        pixels[300] = 2;
        QTest::newRow("row step of 300") << alpha8(1, 301, pixels) << bytes({3, 1, 1, 8, 0x01, 0x2c, 3, 1, 2, 10});
    }
    {
        QByteArray pixels(65538, 0);
        pixels[65537] = 2;
        // Only the last row is inked, so 65537 rows are pending when it is reached, written as
        // 0x00010001 after code 9.
        QTest::newRow("row step of 65537") << alpha8(1, 65538, pixels) << bytes({9, 0, 1, 0, 1, 3, 1, 2, 10});
    }
}

void TestRleImage::byteForms()
{
    QFETCH(QImage, image);
    QFETCH(QByteArray, expected);

    const RleImage rle(image);
    QCOMPARE(operations(rle, image.width(), image.height()), expected);

    // Sizes beyond the decoder's limit are only written, never read back.
    if (image.width() <= RleImage::maxSide && image.height() <= RleImage::maxSide) {
        // The image kept in memory and the one read back from its record must both decode to the
        // source.
        QCOMPARE(rle.toQImage(), image);
        QCOMPARE(readRecord(record(rle)).toQImage(), image);
    }
}

void TestRleImage::roundTrip_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("inkPercent");
    QTest::addColumn<QImage::Format>("format");

    QTest::newRow("1x1 full") << 1 << 1 << 100 << QImage::Format_Alpha8;
    QTest::newRow("3x5 half") << 3 << 5 << 50 << QImage::Format_Alpha8;
    QTest::newRow("17x9 sparse") << 17 << 9 << 10 << QImage::Format_Alpha8;
    QTest::newRow("101x33 sparse") << 101 << 33 << 3 << QImage::Format_Alpha8;
    QTest::newRow("257x3 dense") << 257 << 3 << 97 << QImage::Format_Alpha8;
    QTest::newRow("333x77 mixed") << 333 << 77 << 40 << QImage::Format_Alpha8;
    QTest::newRow("1x301 sparse") << 1 << 301 << 2 << QImage::Format_Alpha8;
    QTest::newRow("131x51 grayscale") << 131 << 51 << 30 << QImage::Format_Grayscale8;
    QTest::newRow("640x360 sparse, long runs") << 640 << 360 << 5 << QImage::Format_Alpha8;
    QTest::newRow("16384x4 sparse") << 16384 << 4 << 1 << QImage::Format_Alpha8;
}

void TestRleImage::roundTrip()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, inkPercent);
    QFETCH(QImage::Format, format);

    // Pixels are drawn in spans so that both short and long runs of either
    // sort occur; whole rows are left empty now and then.
    QRandomGenerator rng(0x5eed + width * 131 + height);
    QImage image(width, height, format);
    image.fill(0);
    for (int y = 0; y < height; ++y) {
        // About one row in eight is left blank to produce row steps greater than one.
        if (rng.bounded(8) == 0) {
            continue;
        }
        uchar* line = image.scanLine(y);
        int x = 0;
        while (x < width) {
            // Spans run from 1 to width / 4 + 1 pixels, so wide images get runs beyond the 8-bit
            // and 16-bit count ranges.
            const int span = 1 + int(rng.bounded(1 + width / 4));
            const bool ink = int(rng.bounded(100)) < inkPercent;
            for (int i = x; i < qMin(width, x + span); ++i) {
                line[i] = ink ? uchar(rng.bounded(256)) : 0;
            }
            x += span;
        }
    }
    // Padding bytes at the end of each scan line must not leak into the result.
    for (int y = 0; y < height; ++y) {
        // For widths that aren't multiples of four, a scan line is longer than the width, and
        // these filler bytes would show up in the operations if the encoder read them.
        std::fill(image.scanLine(y) + width, image.scanLine(y) + image.bytesPerLine(), uchar(0xAA));
    }

    const RleImage rle(image);
    // The encoder's bytes must equal the reference's exactly, including its choice of count
    // widths.
    QCOMPARE(operations(rle, width, height), referenceOperations(image));
    const QImage decoded = rle.toQImage();
    QCOMPARE(decoded.format(), QImage::Format_Alpha8);
    QCOMPARE(decoded.size(), image.size());
    // Only the first width bytes of each row are compared, since the padding of the decoded image
    // is not part of the result.
    for (int y = 0; y < height; ++y) {
        QVERIFY2(memcmp(decoded.constScanLine(y), image.constScanLine(y), size_t(width)) == 0,
                 qPrintable(QStringLiteral("row %1 differs").arg(y)));
    }
    QCOMPARE(readRecord(record(rle)).toQImage(), decoded);
}

void TestRleImage::nonEightBitInput()
{
    // A 32-bit image is taken by its alpha channel; a 1-bit image must not be
    // read past the end of its rows.
    QImage argb(7, 3, QImage::Format_ARGB32);
    argb.fill(Qt::transparent);
    argb.setPixel(2, 1, qRgba(10, 20, 30, 77));
    const QImage fromArgb = RleImage(argb).toQImage();
    // The only nonzero alpha is at row 1, column 2, which is index 1 × 7 + 2 = 9 in row-major
    // order.
    QCOMPARE(fromArgb, alpha8(7, 3, bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 77})));

    QImage mono(33, 2, QImage::Format_Mono);
    mono.setColorTable({qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 255)});
    mono.fill(0);
    // A 33-pixel Mono row takes five bytes; the pixel at column 32 uses the opaque colour-table
    // entry, so alpha 255 lands at index 1 × 33 + 32 = 65.
    mono.setPixel(32, 1, 1);
    QByteArray expected(66, 0);
    expected[65] = char(255);
    QCOMPARE(RleImage(mono).toQImage(), alpha8(33, 2, expected));
}

void TestRleImage::streamRecord_data()
{
    QTest::addColumn<int>("callerVersion");
    // Whatever version the caller set, reading and writing are expected to work in version 19.
    QTest::newRow("Qt 6") << int(QDataStream::Qt_6_0);
    QTest::newRow("Qt 4") << int(QDataStream::Qt_4_0);
    QTest::newRow("already 19") << 19;
}

void TestRleImage::streamRecord()
{
    QFETCH(int, callerVersion);

    const RleImage rle(alpha8(3, 1, bytes({5, 0, 6})));
    QByteArray buffer;
    {
        QDataStream out(&buffer, QIODevice::WriteOnly);
        out.setVersion(callerVersion);
        out << rle << RleImage();
        // The write operator leaves the stream at version 19 instead of restoring the caller's
        // version.
        QCOMPARE(out.version(), 19);
    }
    // Width 3, height 1, an operation length of 6, then the operations: a literal of 3 (the lone
    // zero stays inside it) and the end code.
    QCOMPARE(buffer, bytes({0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 6, 3, 3, 5, 0, 6, 10})
                     // a default image: size 0 x 0 and a null data array
                     + bytes({0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1}));

    QDataStream in(buffer);
    in.setVersion(callerVersion);
    // The second image starts with content, to show that reading a default record replaces it
    // rather than leaving it unchanged.
    RleImage first, second(alpha8(2, 2, bytes({1, 2, 3, 4})));
    in >> first >> second;
    QCOMPARE(in.version(), 19);
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
    QCOMPARE(first.toQImage(), alpha8(3, 1, bytes({5, 0, 6})));
    QVERIFY(second.toQImage().isNull());
    QCOMPARE(record(second), record(RleImage()));
}

void TestRleImage::shortStream()
{
    // A record cut short leaves the failure on the caller's stream.
    const QByteArray whole = record(RleImage(alpha8(4, 2, bytes({1, 2, 3, 4, 0, 0, 0, 9}))));
    // Cuts land with nothing read, inside the width, after the size, inside the length field and
    // one byte before the end code.
    for (int cut : {0, 3, 8, 11, int(whole.size()) - 1}) {
        QDataStream::Status status = QDataStream::Ok;
        const RleImage image = readRecord(whole.left(cut), &status);
        QCOMPARE(status, QDataStream::ReadPastEnd);
        QVERIFY(image.toQImage().isNull());
    }
}

void TestRleImage::sizeLimits()
{
    // The largest accepted sides decode; the hand-made records below mirror
    // those of the damage table, so a null there is not an artefact of them.
    const int max = RleImage::maxSide;
    // The 32-bit skip 0x3fff = 16383 places the single literal at column max − 1, so these bytes
    // assume maxSide is 16384.
    QImage wide = readRecord(rawRecord(max, 1, bytes({2, 0, 0, 0x3f, 0xff, 3, 1, 9, 10}))).toQImage();
    QCOMPARE(wide.size(), QSize(max, 1));
    QCOMPARE(int(wide.constScanLine(0)[max - 1]), 9);

    // The same count used as a 32-bit row step reaches the last row, max − 1.
    QImage tall = readRecord(rawRecord(1, max, bytes({9, 0, 0, 0x3f, 0xff, 3, 1, 9, 10}))).toQImage();
    QCOMPARE(tall.size(), QSize(1, max));
    QCOMPARE(int(tall.constScanLine(max - 1)[0]), 9);
}

void TestRleImage::damaged_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QByteArray>("ops");

    // Counts that a signed reading would turn negative.
    QTest::newRow("8-bit skip 255") << 4 << 2 << bytes({0, 0xff, 3, 1, 7, 10});
    // Read as unsigned, these counts run past a 4-pixel row; read as signed, they would go
    // negative, and either way the image must come back null.
    QTest::newRow("16-bit skip 0xffff") << 4 << 2 << bytes({1, 0xff, 0xff, 3, 1, 7, 10});
    QTest::newRow("32-bit skip -1") << 4 << 2 << bytes({2, 0xff, 0xff, 0xff, 0xff, 3, 1, 7, 10});
    QTest::newRow("32-bit skip int min") << 4 << 2 << bytes({2, 0x80, 0, 0, 0, 3, 1, 7, 10});
    QTest::newRow("32-bit copy -1") << 4 << 2 << bytes({5, 0xff, 0xff, 0xff, 0xff, 7, 10});
    QTest::newRow("32-bit copy int min") << 4 << 2 << bytes({5, 0x80, 0, 0, 0, 7, 10});
    QTest::newRow("8-bit row step 255") << 4 << 2 << bytes({7, 0xff, 3, 1, 7, 10});
    QTest::newRow("16-bit row step 0xffff") << 4 << 2 << bytes({8, 0xff, 0xff, 3, 1, 7, 10});
    QTest::newRow("32-bit row step -1") << 4 << 2 << bytes({9, 0xff, 0xff, 0xff, 0xff, 3, 1, 7, 10});
    // Offsets that would overflow an int if added unchecked.
    QTest::newRow("skip int max after skip") << 4 << 2 << bytes({0, 1, 2, 0x7f, 0xff, 0xff, 0xff, 3, 1, 7, 10});
    // Code 6 first moves to row 1, and the next step of 0x7fffffff must be refused instead of
    // wrapping to a small row.
    QTest::newRow("row step int max") << 4 << 2 << bytes({6, 9, 0x7f, 0xff, 0xff, 0xff, 10});

    // Runs and row steps past the image.
    QTest::newRow("copy past row") << 4 << 2 << bytes({3, 5, 1, 2, 3, 4, 5, 10});
    // Skipping 3 leaves one column, so a literal of 2 overflows the row by one.
    QTest::newRow("copy past row after skip") << 4 << 2 << bytes({0, 3, 3, 2, 1, 2, 10});
    QTest::newRow("skip past row") << 4 << 2 << bytes({0, 5, 10});
    // A step of 3 from row 0 goes past height 2 before any pixel is written.
    QTest::newRow("row steps past last row") << 4 << 2 << bytes({7, 3, 3, 1, 1, 10});
    // With height 1, the first 6 already leaves the image.
    QTest::newRow("next row past last row") << 4 << 1 << bytes({6, 6, 3, 1, 1, 10});

    // Sizes.
    const QByteArray fine = bytes({3, 1, 7, 10});
    QTest::newRow("zero width") << 0 << 2 << fine;
    QTest::newRow("zero height") << 4 << 0 << fine;
    QTest::newRow("negative width") << -4 << 2 << fine;
    QTest::newRow("negative height") << 4 << -1 << fine;
    QTest::newRow("width too large") << RleImage::maxSide + 1 << 1 << fine;
    QTest::newRow("height too large") << 1 << RleImage::maxSide + 1 << fine;
    // Both sides are over the limit, and their product would overflow an int.
    QTest::newRow("both int max") << 0x7fffffff << 0x7fffffff << fine;

    // Cut short, or never finished.
    QTest::newRow("empty") << 4 << 2 << QByteArray();
    // The runs are valid but nothing ends them, so the record is refused.
    QTest::newRow("no end code") << 4 << 2 << bytes({3, 1, 7, 6, 3, 1, 7});
    QTest::newRow("copy bytes missing") << 4 << 2 << bytes({3, 4, 1, 2});
    QTest::newRow("copy bytes missing 32-bit") << 4 << 2 << bytes({5, 0, 0, 0, 3, 1});
    QTest::newRow("16-bit count cut") << 4 << 2 << bytes({1, 0});
    QTest::newRow("32-bit count cut") << 4 << 2 << bytes({9, 0, 0, 0});
    QTest::newRow("8-bit count missing") << 4 << 2 << bytes({3});
    // Stepping to row 2 of a 2-row image counts as damage even though the end code follows; the
    // encoder never writes trailing steps.
    QTest::newRow("steps to height, end unread") << 4 << 2 << bytes({7, 2, 10});
}

void TestRleImage::damaged()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QByteArray, ops);

    // The status starts out not Ok, so the comparison below shows that reading itself left the
    // stream Ok: damage inside a complete record is reported only through the null image.
    QDataStream::Status status = QDataStream::ReadCorruptData;
    const RleImage image = readRecord(rawRecord(width, height, ops), &status);
    QCOMPARE(status, QDataStream::Ok);
    QVERIFY(image.toQImage().isNull());
}

void TestRleImage::copies()
{
    const QImage source = alpha8(3, 2, bytes({1, 0, 2, 0, 3, 0}));
    RleImage a(source);
    RleImage b(a);
    RleImage c;
    c = a;
    // Reassigning the source after copying must leave both copies whole.
    a = RleImage();
    QCOMPARE(b.toQImage(), source);
    QCOMPARE(c.toQImage(), source);
    QVERIFY(a.toQImage().isNull());

    // Self-assignment through a reference must keep the content.
    RleImage& self = c;
    c = self;
    QCOMPARE(c.toQImage(), source);
}

// An image of width columns whose listed rows are inked, each from its row
// number on, so that every row's runs differ.
QImage inkedRows(int width, int height, std::initializer_list<int> rows)
{
    // Ink runs from column y % width every third column, with values 1 + (x + y) % 255 that are
    // never zero, so each row has its own runs.
    QImage image(width, height, QImage::Format_Alpha8);
    image.fill(0);
    for (int y : rows) {
        for (int x = y % width; x < width; x += 3) {
            image.scanLine(y)[x] = uchar(1 + (x + y) % 255);
        }
    }
    return image;
}

void TestRleImage::replacedRows_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("top");
    QTest::addColumn<QImage>("rows");

    // Rows 1, 2, 6 and 10 of 12 are inked; the tops below place three new rows over, between,
    // above and below them.
    const QImage some = inkedRows(9, 12, {1, 2, 6, 10});
    const QImage ink = inkedRows(9, 3, {0, 1, 2});
    const QImage blank = inkedRows(9, 3, {});
    QTest::newRow("over inked rows") << record(RleImage(some)) << 1 << ink;
    QTest::newRow("between inked rows") << record(RleImage(some)) << 3 << ink;
    QTest::newRow("inked rows made blank") << record(RleImage(some)) << 5 << blank;
    QTest::newRow("the top rows") << record(RleImage(some)) << 0 << ink;
    QTest::newRow("the top rows made blank") << record(RleImage(some)) << 0 << blank;
    QTest::newRow("the last rows") << record(RleImage(some)) << 9 << ink;
    QTest::newRow("the last rows made blank") << record(RleImage(some)) << 9 << blank;
    // Rows 7 and 8 come after row 6; only row 8 gets ink, which moves the last ink from row 10 to
    // row 8.
    QTest::newRow("below the last ink") << record(RleImage(some)) << 7 << inkedRows(9, 2, {1});
    QTest::newRow("every row") << record(RleImage(some)) << 0 << inkedRows(9, 12, {0, 5, 11});
    QTest::newRow("a blank image") << record(RleImage(inkedRows(9, 12, {}))) << 4 << ink;
    QTest::newRow("blank rows into a blank image") << record(RleImage(inkedRows(9, 12, {}))) << 4 << blank;
    // Row steps and runs of more than 255.
    QTest::newRow("long steps") << record(RleImage(inkedRows(300, 700, {0, 650}))) << 100
                                << inkedRows(300, 1, {0});
    // Blanking row 300 merges its two row steps into one step of 650 from row 0, which needs the
    // 16-bit form.
    QTest::newRow("long steps made blank") << record(RleImage(inkedRows(300, 700, {0, 300, 650})))
                                           << 300 << inkedRows(300, 1, {});
    // Not as this encoder writes it: a row step split in two, a skip to the
    // end of a row, a run of zeros copied.
    QTest::newRow("another encoder's form")
        << rawRecord(4, 6, bytes({6, 6, 3, 1, 9, 0, 3, 6, 3, 4, 0, 0, 0, 8, 6, 6, 3, 1, 7, 10})) << 3
        << alpha8(4, 1, bytes({5, 0, 0, 5}));
    // Refused, the stored form kept.
    QTest::newRow("rows past the end") << record(RleImage(some)) << 10 << ink;
    // Each refused case makes replaceRows return false and leaves the record byte for byte as it
    // was.
    QTest::newRow("rows above the top") << record(RleImage(some)) << -1 << ink;
    QTest::newRow("rows of another width") << record(RleImage(some)) << 1 << inkedRows(8, 3, {1});
    // Grayscale16 has a depth of 16, and only 8-bit rows are accepted.
    QTest::newRow("rows of two bytes a pixel")
        << record(RleImage(some)) << 1 << ink.convertToFormat(QImage::Format_Grayscale16);
    // A literal of 9 in a 4-pixel row makes the stored image decode as null, so nothing can be
    // replaced.
    QTest::newRow("damaged before the rows") << rawRecord(4, 6, bytes({3, 9, 1, 10})) << 3 << alpha8(4, 1, bytes({1}));
    // With no end code the stored image decodes as null, so nothing can be replaced.
    QTest::newRow("no end") << rawRecord(4, 6, bytes({3, 1, 1, 6})) << 3 << alpha8(4, 1, bytes({1}));
}

// Rows put in place of stored ones give the image with those rows, in what
// encoding that image whole gives where the stored form was so encoded;
// what they replaced, put back, gives the stored form as it was.
void TestRleImage::replacedRows()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, top);
    QFETCH(QImage, rows);

    RleImage image = readRecord(stored);
    const QImage before = image.toQImage();
    // The acceptance rule as the test expects it: a decodable stored image, 8-bit rows of the same
    // width, and a top with all rows inside the height.
    const bool fits = !before.isNull() && rows.depth() == 8 && rows.width() == before.width() && top >= 0
                      && top + rows.height() <= before.height();
    QByteArray replaced;
    // On success, replaced receives what putBackRows needs to undo the change.
    QCOMPARE(image.replaceRows(top, rows, &replaced), fits);
    if (!fits) {
        QCOMPARE(record(image), stored);
        return;
    }
    // The expected image is the decoded original with the new rows copied over at top.
    QImage after = before;
    for (int y = 0; y < rows.height(); ++y)
        std::memcpy(after.scanLine(top + y), rows.constScanLine(y), size_t(rows.width()));
    QCOMPARE(image.toQImage(), after);
    // Only stored forms that are canonical must match the encoder run on the whole new image; any
    // other form is checked by its decoded pixels and by the put-back.
    if (readRecord(stored).isCanonical()) {
        QCOMPARE(record(image), record(RleImage(after)));
        QVERIFY(image.isCanonical());
    }
    // Put back, the stored form as it was.
    QVERIFY(image.putBackRows(top, rows.height(), replaced));
    // Putting the rows back must bring back the stored bytes exactly, non-canonical forms
    // included.
    QCOMPARE(record(image), stored);
}

// Random rows over random images, against the encoder run on the whole.
void TestRleImage::replacedRowsOfRandomImages()
{
    // A fixed seed makes a failing round repeat with the same sizes and rows.
    QRandomGenerator rng(0x70ad);
    const auto randomImage = [&](int width, int height) {
        QImage image(width, height, QImage::Format_Alpha8);
        image.fill(0);
        for (int y = 0; y < height; ++y) {
            // A third of the rows stay blank, which produces row steps of different lengths.
            if (rng.bounded(3) == 0)
                continue;
            // Ink starts at a random column and steps by 1 to 6; a quarter of the written values
            // are zero, so lone and paired zeros fall inside runs.
            for (int x = int(rng.bounded(width)); x < width; x += 1 + int(rng.bounded(6)))
                image.scanLine(y)[x] = uchar(rng.bounded(4) == 0 ? 0 : 1 + rng.bounded(255));
        }
        return image;
    };
    for (int round = 0; round < 300; ++round) {
        const int width = 1 + int(rng.bounded(40));
        const int height = 1 + int(rng.bounded(40));
        QImage after = randomImage(width, height);
        const RleImage before(after);
        RleImage image = before;
        const int top = int(rng.bounded(height));
        // The row count runs from 1 to height − top, so every replacement fits and must succeed.
        const QImage rows = randomImage(width, 1 + int(rng.bounded(height - top)));
        QByteArray replaced;
        QVERIFY(image.replaceRows(top, rows, &replaced));
        for (int y = 0; y < rows.height(); ++y)
            std::memcpy(after.scanLine(top + y), rows.constScanLine(y), size_t(width));
        // The failure message gives the round, the size and the replaced rows so the case can be
        // traced.
        QVERIFY2(record(image) == record(RleImage(after)),
                 qPrintable(QStringLiteral("round %1: %2x%3, rows %4 to %5")
                                .arg(round)
                                .arg(width)
                                .arg(height)
                                .arg(top)
                                .arg(top + rows.height() - 1)));
        QVERIFY(image.putBackRows(top, rows.height(), replaced));
        // After the put-back, the record must match the one encoded before the change.
        QCOMPARE(record(image), record(before));
    }
}

QUILLMERE_TEST_MAIN(TestRleImage)
#include "tst_rleimage.moc"
