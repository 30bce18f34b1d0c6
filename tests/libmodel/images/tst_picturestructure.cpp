// What the structure of a picture file costs a reader, told before or while
// it is decoded: a JPEG's scans by the part of the picture each passes over
// and a segment shorter than its own length, a TIFF directory of more entries
// than any writer makes, and what a GIF's frames change of the picture and
// go over of it, kept as bands shared with the frames before.
#include "TestSupport.h"

#include "../commands/PictureFileFixtures.h"

#include "images/BandedPng.h"
#include "images/GifDecoder.h"
#include "images/PictureCut.h"
#include "images/StreamedPicture.h"
#include "images/TiffDirectories.h"

#include <QBuffer>

#include <map>
#include <memory>
#include <utility>

Q_DECLARE_METATYPE(Model::TiffDirectories::Verdict)

namespace {

using namespace PictureFiles;

// The JPEG as if its frame were of that size, its coded data unchanged.
QByteArray sized(QByteArray jpeg, QSize const& size)
{
    qsizetype const frame = jpeg.indexOf("\xff\xc2");
    if (frame < 0)
        return QByteArray();
    qToBigEndian<quint16>(quint16(size.height()), jpeg.data() + frame + 5);
    qToBigEndian<quint16>(quint16(size.width()), jpeg.data() + frame + 7);
    return jpeg;
}

// The pixels as a GIF encoder codes them: each code the longest string of
// the table, the table growing as it goes and cleared once full.
QByteArray lzwStrings(QByteArray const& pixels)
{
    constexpr int clear = 4;
    constexpr int end = 5;
    LzwCodes codes;
    std::map<std::pair<int, int>, int> table;
    int next = end + 1;
    codes.put(clear);
    int current = -1;
    for (char const at : pixels) {
        int const pixel = uchar(at);
        if (current < 0) {
            current = pixel;
            continue;
        }
        auto const found = table.find({current, pixel});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        codes.put(current);
        table[{current, pixel}] = next++;
        // The reader makes the entry a code later, and widens then.
        if (next - 1 == (1 << codes.width) && codes.width < 12)
            ++codes.width;
        if (next == 4096) {
            codes.put(clear);
            table.clear();
            next = end + 1;
            codes.width = 3;
        }
        current = pixel;
    }
    if (current >= 0)
        codes.put(current);
    codes.put(end);
    return codes.imageData();
}

} // namespace

class TestPictureStructure : public QObject
{
    Q_OBJECT

private slots:
    void jpegStructureIsToldBeforeDecoding_data();
    void jpegStructureIsToldBeforeDecoding();
    void aTiffDirectoryOfMoreEntriesThanAnyIsExcessive_data();
    void aTiffDirectoryOfMoreEntriesThanAnyIsExcessive();
    void gifFramesCostWhatTheyChangeAndGoOver_data();
    void gifFramesCostWhatTheyChangeAndGoOver();
    void aBandedStateThatChangedNothingIsTheOneBefore();
    void gifFramesDecodeAlikeHoweverTheirCodesGroupThePixels();
};

void TestPictureStructure::jpegStructureIsToldBeforeDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("excessive");
    QTest::addColumn<bool>("damaged");

    QByteArray const jpeg = progressiveJpeg();
    QVERIFY(jpeg.count("\xff\xda") < 20);
    QSize const largest(8192, 8192);
    QTest::newRow("the scans a writer makes, of the largest picture") << sized(jpeg, largest) << false << false;
    // Each scan passes over every block of its components, however few
    // bytes it takes: as many as a small picture may have cost seconds.
    QTest::newRow("forty scans more, of the largest picture")
        << sized(jpegWithMore(jpeg, 0, 40), largest) << true << false;
    QTest::newRow("a hundred scans of a small picture")
        << jpegWithMore(jpeg, 0, 100 - int(jpeg.count("\xff\xda"))) << false << false;
    // Refused for its size, whatever its scans.
    QTest::newRow("forty scans more, of a picture too large to decode")
        << sized(jpegWithMore(jpeg, 0, 40), QSize(65535, 65535)) << false << false;
    // A decoder takes the bytes after it for markers.
    QByteArray const shortComment("\xff\xfe\0\0", 4);
    QTest::newRow("a comment shorter than its length after the start")
        << jpeg.left(2) + shortComment + jpeg.mid(2) << false << true;
    QTest::newRow("a segment of length one before the scans")
        << jpeg.left(jpeg.indexOf("\xff\xda")) + QByteArray("\xff\xe1\0\1", 4) + jpeg.mid(jpeg.indexOf("\xff\xda"))
        << false << true;
}

void TestPictureStructure::jpegStructureIsToldBeforeDecoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, excessive);
    QFETCH(bool, damaged);

    QVERIFY(!bytes.isEmpty());
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(Model::PictureCut::isExcessive(buffer, Model::PictureCut::Kind::Jpeg), excessive);
    QCOMPARE(Model::PictureCut::isDamaged(buffer, Model::PictureCut::Kind::Jpeg), damaged);
    QVERIFY(!Model::PictureCut::isCut(buffer, Model::PictureCut::Kind::Jpeg));
    QCOMPARE(buffer.pos(), 0);
}

void TestPictureStructure::aTiffDirectoryOfMoreEntriesThanAnyIsExcessive_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Model::TiffDirectories::Verdict>("verdict");
    QTest::addColumn<int>("pages");

    using Verdict = Model::TiffDirectories::Verdict;
    QList<QList<TiffEntry>> const pages(3, greyPage(QSize(1, 1), 1));
    QByteArray const strip(1, '\0');
    QTest::newRow("three pages") << bigTiffOf(pages, strip) << Verdict::Whole << 3;
    // A reader told of it walks the chain again for every page before.
    QTest::newRow("three pages, the last claiming 65536 entries")
        << bigTiffOf(pages, strip, 65536) << Verdict::Excessive << 2;
    QTest::newRow("one page claiming 65536 entries")
        << bigTiffOf(pages.first(1), strip, 65536) << Verdict::Excessive << 0;
}

void TestPictureStructure::aTiffDirectoryOfMoreEntriesThanAnyIsExcessive()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Model::TiffDirectories::Verdict, verdict);
    QFETCH(int, pages);

    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    Model::TiffDirectories const walked = Model::TiffDirectories::walk(buffer);
    QCOMPARE(walked.verdict, verdict);
    QCOMPARE(walked.pages.size(), pages);
    QVERIFY(walked.big);
}

void TestPictureStructure::gifFramesCostWhatTheyChangeAndGoOver_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QRect>>("changed");
    QTest::addColumn<QList<qint64>>("passedOver"); // pixels

    enum { R, G, B, W };
    QSize const size(8, 8);
    QRect const whole(0, 0, 8, 8);
    GifFrame const red(1, -1, whole, QByteArray(64, char(R)));
    GifFrame const corner(1, -1, QRect(0, 0, 1, 1), QByteArray(1, char(B)));
    // Every pixel transparent.
    QByteArray const none(64, char(W));
    QTest::newRow("a frame of transparent pixels over the picture")
        << gif(size, R, {red, GifFrame(1, W, whole, none)}) << QList<QRect>{whole, QRect()}
        << QList<qint64>{64, 64};
    // What it covered is copied aside a row at a time as it draws on it,
    // and back only where it drew.
    QTest::newRow("drawing nothing, back to what it covered")
        << gif(size, R, {red, GifFrame(3, W, whole, none), corner}) << QList<QRect>{whole, QRect(), QRect(0, 0, 1, 1)}
        << QList<qint64>{64, 64, 1};
    QByteArray dot(9, char(W));
    dot[4] = char(G);
    QTest::newRow("a pixel drawn, back to what it covered")
        << gif(size, R, {red, GifFrame(3, W, QRect(2, 2, 3, 3), dot), corner})
        << QList<QRect>{whole, QRect(3, 3, 1, 1), QRect(0, 0, 4, 4)} << QList<qint64>{64, 9 + 3, 1 + 1};
    QTest::newRow("restored to the background")
        << gif(size, R, {red, GifFrame(2, W, QRect(2, 2, 3, 3), dot), corner})
        << QList<QRect>{whole, QRect(3, 3, 1, 1), QRect(0, 0, 5, 5)} << QList<qint64>{64, 9, 1};
}

void TestPictureStructure::gifFramesCostWhatTheyChangeAndGoOver()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QRect>, changed);
    QFETCH(QList<qint64>, passedOver);

    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    Model::GifDecoder decoder(&buffer);
    QVERIFY(decoder.open());
    Model::BandedPng stored;
    for (qsizetype i = 0; i < changed.size(); ++i) {
        QImage const frame = decoder.nextFrame();
        QVERIFY(!frame.isNull());
        QCOMPARE(decoder.changed(), changed.at(i));
        QCOMPARE(decoder.passedOver(), passedOver.at(i) * 4);
        // What it did not count as changed is as the frame before left it.
        stored.update(frame, decoder.changed().top(), decoder.changed().bottom());
        QDataStream in(stored.snapshot()->streamed());
        QImage kept;
        QCOMPARE(Model::StreamedPicture::read(in, &kept), Model::StreamedPicture::Read);
        QCOMPARE(kept.convertToFormat(QImage::Format_ARGB32), frame);
    }
    QVERIFY(decoder.nextFrame().isNull());
}

void TestPictureStructure::aBandedStateThatChangedNothingIsTheOneBefore()
{
    QImage picture(64, 4096, QImage::Format_ARGB32);
    picture.fill(qRgb(200, 0, 0));
    Model::BandedPng banded;
    banded.update(picture, 0, picture.height() - 1);
    std::shared_ptr<Model::BandedPicture const> const first = banded.snapshot();
    QVERIFY(first);
    // Nothing encoded: the same state, and no table of its own.
    QCOMPARE(banded.update(picture, 0, -1).keptBytes, 0);
    QVERIFY(banded.snapshot() == first);
    picture.setPixel(3, 4000, qRgb(0, 0, 200));
    banded.update(picture, 4000, 4000);
    std::shared_ptr<Model::BandedPicture const> const second = banded.snapshot();
    QVERIFY(second != first);
    QVERIFY(banded.snapshot() == second);
}

void TestPictureStructure::gifFramesDecodeAlikeHoweverTheirCodesGroupThePixels()
{
    // Codes of long strings that run across rows, past the picture's right
    // edge and below it, in and out of transparent pixels, interlaced, and
    // over a frame that goes back to what it covered: decoded as the same
    // pixels coded one by one.
    enum { R, G, B, W };
    QSize const size(37, 23);
    auto const pattern = [](QRect const& rect, int seed) {
        QByteArray pixels(rect.width() * rect.height(), char(R));
        for (int i = 0; i < pixels.size(); ++i)
            pixels[i] = char((i / (3 + seed) + (i % 7 == 0 ? seed : 0)) % 4);
        return pixels;
    };
    QList<GifFrame> frames{
        GifFrame(1, -1, QRect(0, 0, 37, 23), pattern(QRect(0, 0, 37, 23), 0)),
        GifFrame(3, W, QRect(29, 17, 20, 12), pattern(QRect(0, 0, 20, 12), 2)),
        GifFrame(2, W, QRect(3, 2, 31, 19), pattern(QRect(0, 0, 31, 19), 1), true),
        GifFrame(1, B, QRect(0, 5, 37, 4), QByteArray(37 * 4, char(G))),
        GifFrame(1, -1, QRect(40, 0, 5, 5), pattern(QRect(0, 0, 5, 5), 3)),
    };
    QByteArray const singly = gif(size, R, frames);
    for (GifFrame& frame : frames)
        frame.data = lzwStrings(frame.pixels);
    QByteArray const strung = gif(size, R, frames);
    QVERIFY(strung.size() < singly.size() / 2);

    QByteArray bytes[] = {singly, strung};
    QBuffer buffers[2];
    std::unique_ptr<Model::GifDecoder> decoders[2];
    for (int i = 0; i < 2; ++i) {
        buffers[i].setBuffer(&bytes[i]);
        QVERIFY(buffers[i].open(QIODevice::ReadOnly));
        decoders[i] = std::make_unique<Model::GifDecoder>(&buffers[i]);
        QVERIFY(decoders[i]->open());
    }
    for (qsizetype i = 0; i < frames.size(); ++i) {
        QImage const one = decoders[0]->nextFrame();
        QImage const strings = decoders[1]->nextFrame();
        QVERIFY2(!one.isNull() || i == frames.size() - 1, qPrintable(QString::number(i)));
        QCOMPARE(strings, one);
        QCOMPARE(decoders[1]->changed(), decoders[0]->changed());
        QCOMPARE(decoders[1]->passedOver(), decoders[0]->passedOver());
    }
    QVERIFY(decoders[1]->nextFrame().isNull());
}

QUILLMERE_TEST_MAIN(TestPictureStructure)

#include "tst_picturestructure.moc"
