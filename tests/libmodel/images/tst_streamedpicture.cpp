// Pictures read from their stored form: into the memory of pictures gone,
// the same pixels as a picture of its own, whatever the memory held; and
// straight at a level, the very pixels of the whole picture reduced, or
// nothing where the form is not one decoded so.
#include "TestSupport.h"

#include "images/PictureBuffers.h"
#include "images/StreamedPicture.h"
#include "rendering/AreaReduction.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>

#include <QDataStream>
#include <QRandomGenerator>

namespace {

// Fills each scan line with random 32-bit words, `bytesPerLine() / 4` of them per row. That is
// 1024 words for a row 1024 pixels wide. The seed fixes every pixel, so seeds 1 and 2 give two
// different pictures of one size, and seed 7 always gives the same ground for painting().
QImage noise(QSize const& size, QImage::Format format, quint32 seed)
{
    QImage image(size, format);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y)
        random.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), image.bytesPerLine() / 4);
    return image;
}

// Writes the picture with QDataStream's image operator, giving the stored form that read() and
// StreamedPicture::read take back.
QByteArray stored(QImage const& image)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << image;
    return bytes;
}

// Any result of StreamedPicture::read other than Read becomes the null picture, so a failed read
// can never compare equal to an expected picture.
QImage read(QByteArray const& bytes)
{
    QDataStream in(bytes);
    QImage image;
    if (Model::StreamedPicture::read(in, &image) != Model::StreamedPicture::Read)
        return QImage();
    return image;
}

// Shapes, a gradient and noise: flat runs and busy ones, as pictures have.
QImage painting(QSize const& size, QImage::Format format)
{
    // The bottom half keeps seed-7 noise, and the top half is overwritten with a hue ramp. Take x
    // = 300, y = 0: the hue is 900 % 360 = 180 and the alpha is 255 - 44 = 211. Opaque and grey
    // target formats drop or fold that alpha.
    QImage image = noise(size, QImage::Format_RGB32, 7).convertToFormat(format);
    for (int y = 0; y < size.height() / 2; ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, QColor::fromHsv((x * 3 + y) % 360, 200, 255, 255 - x % 256));
    return image;
}

QByteArray storedPng(QImage const& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    // Puts the four bytes of a big-endian qint32 of 1 ahead of the PNG. This is the same leading
    // value genericForm in the TIFF test writes before its PNG, so readReduced, read and
    // QImage::fromData on `mid(4)` all see one stored picture.
    return QByteArray("\0\0\0\1", 4) + png;
}

} // namespace

class TestStreamedPicture : public QObject
{
    Q_OBJECT

private slots:
    void aPictureTakesTheMemoryOfOneGone_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("opaque") << QImage::Format_RGB32;
        QTest::newRow("with alpha") << QImage::Format_ARGB32;
    }

    // The read buffer of a picture that has been let go is kept: the next read of the same size
    // and format lands in the same memory and still holds exactly its own pixels. A buffer still
    // in use is never given to a second read.
    void aPictureTakesTheMemoryOfOneGone()
    {
        QFETCH(QImage::Format, format);
        QSize const size(1024, 600);
        QImage const first = noise(size, format, 1);
        QImage const second = noise(size, format, 2);

        QImage read1 = read(stored(first));
        QCOMPARE(read1, first);
        // The address stays valid only as a number to compare against; it is never dereferenced
        // after read1 is dropped.
        uchar const* const memory = read1.constBits();
        // Dropping the only reference is what returns the buffer to PictureBuffers, so heldBytes()
        // rises above zero.
        read1 = QImage();
        QVERIFY(Model::PictureBuffers::heldBytes() > 0);

        QImage const read2 = read(stored(second));
        // Same address and equal to `second` means the pooled memory was reused and fully
        // rewritten, with nothing of `first` showing through.
        QCOMPARE(read2.constBits(), memory);
        QCOMPARE(read2, second);
        // In use, it is not handed out again.
        QImage const read3 = read(stored(first));
        QVERIFY(read3.constBits() != memory);
        QCOMPARE(read3, first);
        // Checking read2 again after read3 shows the third read did not write into read2's buffer.
        QCOMPARE(read2, second);
    }

    // Each row gives the picture, the reduction level, and whether readReduced is expected to
    // decode it straight. A 301 by 167 picture leaves a remainder at both levels used on it: 301 =
    // 2 × 150 + 1 = 3 × 100 + 1.
    void readStraightAtALevel_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("straight");
        QImage const opaque = painting(QSize(301, 167), QImage::Format_RGB32);
        QTest::newRow("opaque, halved, odd size") << opaque << 2 << true;
        QTest::newRow("opaque, a third") << opaque << 3 << true;
        QTest::newRow("opaque, an eighth") << painting(QSize(640, 360), QImage::Format_RGB32) << 8
                                           << true;
        QImage linear = opaque;
        linear.setColorSpace(QColorSpace::SRgbLinear);
        QTest::newRow("opaque, with a colour space") << linear << 2 << true;
        QTest::newRow("with alpha") << painting(QSize(64, 48), QImage::Format_ARGB32) << 2 << true;
        QTest::newRow("grey") << painting(QSize(64, 48), QImage::Format_Grayscale8) << 2 << true;
        // Forms decoded whole: the caller reduces those.
        QTest::newRow("indexed")
            << painting(QSize(64, 48), QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8)
            << 2 << false;
        QTest::newRow("16 bits") << painting(QSize(64, 48), QImage::Format_RGBX64) << 2 << false;
    }

    // For straight rows, the reduced read must match AreaReduction::reduce of the whole read
    // exactly, pixel for pixel. For the others, readReduced must give the null picture.
    void readStraightAtALevel()
    {
        QFETCH(QImage, picture);
        QFETCH(int, level);
        QFETCH(bool, straight);
        // Both paths decode these very bytes, so any difference can only come from the reading.
        QByteArray const bytes = storedPng(picture);
        QImage const reduced = Model::StreamedPicture::readReduced(bytes, picture.size(), level);
        QCOMPARE(!reduced.isNull(), straight);
        if (!straight)
            return;
        QImage const whole = read(bytes);
        QCOMPARE(reduced, Model::AreaReduction::reduce(whole, level));
    }

    void sixteenBitSamplesAreReadStraightIntoEightBits_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QImage::Format>("kept");
        QTest::newRow("with alpha") << QImage::Format_RGBA64 << QImage::Format_ARGB32_Premultiplied;
        QTest::newRow("opaque") << QImage::Format_RGBX64 << QImage::Format_RGB32;
        QTest::newRow("grey") << QImage::Format_Grayscale16 << QImage::Format_Grayscale8;
    }

    // The pixels of the picture of 16-bit samples as decoded whole and
    // brought to 8 bits; a stream of two keeps its second.
    void sixteenBitSamplesAreReadStraightIntoEightBits()
    {
        QFETCH(QImage::Format, format);
        QFETCH(QImage::Format, kept);
        QImage const picture = painting(QSize(301, 167), format);
        QImage const second = painting(QSize(20, 10), QImage::Format_RGB32);
        QByteArray const bytes = storedPng(picture);
        // Skipping the four marker bytes decodes the PNG alone. The depth check proves the PNG
        // really kept its 16-bit samples (64 for the RGBA and RGBX forms, 16 for grey), so the
        // 16-bit path is the one under test.
        QImage const whole = QImage::fromData(bytes.mid(4), "png");
        QCOMPARE(whole.depth(), format == QImage::Format_Grayscale16 ? 16 : 64);

        // A second stored picture follows the first in one stream. Reading it intact afterwards
        // shows the first read consumed exactly its own bytes.
        QDataStream in(bytes + stored(second));
        QImage image;
        QCOMPARE(Model::StreamedPicture::read(in, &image), Model::StreamedPicture::Read);
        QCOMPARE(image.format(), kept);
        // One step per sample is allowed for rounding when 16 bits become 8.
        QVERIFY(TestSupport::largestDifference(image, whole.convertToFormat(kept)) <= 1);
        QImage next;
        QCOMPARE(Model::StreamedPicture::read(in, &next), Model::StreamedPicture::Read);
        QCOMPARE(next, second);
    }

    void aDamagedOrMisclaimedPictureIsNotReadStraight()
    {
        QImage const picture = painting(QSize(200, 120), QImage::Format_RGB32);
        QByteArray const bytes = storedPng(picture);
        // The sound bytes must read straight first, so each null result below comes from the
        // damage and not from the picture.
        QVERIFY(!Model::StreamedPicture::readReduced(bytes, picture.size(), 2).isNull());
        // Cut short, a byte of its pixels changed, another size claimed,
        // the null picture.
        QVERIFY(Model::StreamedPicture::readReduced(bytes.left(bytes.size() / 2), picture.size(), 2)
                    .isNull());
        QByteArray changed = bytes;
        // XOR with 0x5a always changes the byte. Forty bytes from the end falls before PNG's
        // closing 12-byte IEND chunk.
        changed[changed.size() - 40] = char(changed.at(changed.size() - 40) ^ 0x5a);
        QVERIFY(Model::StreamedPicture::readReduced(changed, picture.size(), 2).isNull());
        // The claimed width is half the stored width of 200.
        QVERIFY(Model::StreamedPicture::readReduced(bytes, QSize(100, 120), 2).isNull());
        QVERIFY(Model::StreamedPicture::readReduced(QByteArray(4, '\0'), picture.size(), 2).isNull());
    }
};

QUILLMERE_TEST_MAIN(TestStreamedPicture)

#include "tst_streamedpicture.moc"
