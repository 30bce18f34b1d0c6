// A large picture's stored form written in bands at once reads back, by the
// program's reader and by the generic one, as the generic writer's form
// does (samples, format and resolution), passes the check of a scene's
// payload, and takes about the generic writer's size; pictures of a kind it
// does not write are left to the generic writer.
#include "drawings/ImageDrawing.h"
#include "images/ParallelPng.h"
#include "images/StreamedPicture.h"
#include "imports/ImportReply.h"

#include <QColorSpace>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>

class TestParallelPng : public QObject
{
    Q_OBJECT

private slots:
    void readsBackAsTheGenericWritersForm_data();
    void readsBackAsTheGenericWritersForm();
};

namespace {

// A picture of smooth runs and noise, in the format.
QImage picture(QSize const& size, QImage::Format format, quint32 seed)
{
    QImage image(size, QImage::Format_ARGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            bool const noisy = (x / 37 + y / 23) % 3 == 0;
            image.setPixel(x, y, noisy ? random.generate()
                                       : qRgba(x * 255 / size.width(), y * 255 / size.height(), (x + y) % 256,
                                               255 - (x % 64)));
        }
    return image.convertToFormat(format);
}

} // namespace

void TestParallelPng::readsBackAsTheGenericWritersForm_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("bands");
    QTest::addColumn<bool>("written");

    QTest::newRow("alpha, three bands") << picture(QSize(640, 360), QImage::Format_ARGB32, 1) << 3 << true;
    QTest::newRow("premultiplied, translucent") << picture(QSize(500, 300), QImage::Format_ARGB32_Premultiplied, 2)
                                                << 3 << true;
    QTest::newRow("RGB, two bands") << picture(QSize(333, 251), QImage::Format_RGB32, 3) << 2 << true;
    QTest::newRow("grey, one band") << picture(QSize(300, 200), QImage::Format_Grayscale8, 4) << 1 << true;
    // Rows far narrower than deflate's window: a band's dictionary spans
    // many rows, and some bands none.
    QTest::newRow("narrow rows") << picture(QSize(5, 4000), QImage::Format_ARGB32, 5) << 3 << true;
    QTest::newRow("more bands than rows") << picture(QSize(400, 3), QImage::Format_RGB32, 6) << 8 << true;
    QImage resolved = picture(QSize(200, 150), QImage::Format_RGB32, 7);
    resolved.setDotsPerMeterX(11811);
    resolved.setDotsPerMeterY(5906);
    QTest::newRow("a resolution of its own") << resolved << 3 << true;

    QImage spaced = picture(QSize(200, 150), QImage::Format_ARGB32, 8);
    spaced.setColorSpace(QColorSpace::SRgb);
    QTest::newRow("a colour space") << spaced << 3 << false;
    QTest::newRow("16-bit samples") << picture(QSize(200, 150), QImage::Format_RGBA64, 9) << 3 << false;
    QTest::newRow("a palette") << picture(QSize(200, 150), QImage::Format_Indexed8, 10) << 3 << false;
}

void TestParallelPng::readsBackAsTheGenericWritersForm()
{
    QFETCH(QImage, image);
    QFETCH(int, bands);
    QFETCH(bool, written);

    QByteArray const form = Model::ParallelPng::streamed(image, bands);
    QCOMPARE(!form.isEmpty(), written);
    if (!written)
        return;
    QByteArray const generic = Model::ImageDrawing::storedForm(image);
    QImage expected;
    QCOMPARE(Model::StreamedPicture::read(generic, &expected), Model::StreamedPicture::Read);

    QImage read;
    QCOMPARE(Model::StreamedPicture::read(form, &read), Model::StreamedPicture::Read);
    QCOMPARE(read, expected);
    QCOMPARE(read.dotsPerMeterX(), expected.dotsPerMeterX());
    QCOMPARE(read.dotsPerMeterY(), expected.dotsPerMeterY());
    QImage const byGenericReader = QImage::fromData(form.mid(4), "PNG");
    QCOMPARE(byGenericReader.convertToFormat(expected.format()), expected);
    QVERIFY(Model::ImportReply::checkPicture(form));
    QVERIFY2(form.size() <= generic.size() * 11 / 10 + 256,
             qPrintable(QStringLiteral("%1 bytes against %2").arg(form.size()).arg(generic.size())));
}

QTEST_GUILESS_MAIN(TestParallelPng)
#include "tst_parallelpng.moc"
