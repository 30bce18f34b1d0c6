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

QUILLMERE_TEST_MAIN(TestPictureStructure)

#include "tst_picturestructure.moc"
