/*
 * Writes small QImages with Model::saveQImageAsExrFile and checks the result from outside: the
 * header through the exrheader tool, the pixels through tinyexr's LoadEXR wrapped in readBack.
 * Expected channels are the 8-bit value over 255, raised to the power 2.2, then multiplied by
 * straight alpha. They are compared within 1e-3 because the file holds half floats. Frame series
 * and packages exported through ExportFixture are held to the same rule, and a table of inputs the
 * writer must refuse checks that no file is left behind.
 */
#include "TestSupport.h"

#include "ExportFixture.h"

#include "export/ExrWriter.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <tinyexr.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// One image as LoadEXR hands it back: four floats per pixel in R, G, B, A order, row after row
// from the top. A failed read leaves width and height at 0 and rgba empty.
struct Pixels
{
    int width = 0;
    int height = 0;
    std::vector<float> rgba;

    // The offset is (y * width + x) * 4 + channel: in a 4-wide image, alpha of pixel (2, 1) is (4
    // + 2) * 4 + 3 = 27. There is no bounds check, so callers compare the size first; a failed
    // QCOMPARE returns before any call to at.
    float at(int x, int y, int channel) const { return rgba[(std::size_t(y) * width + x) * 4 + channel]; }
};

// Copies width * height * 4 floats out of tinyexr's buffer before freeing it with std::free. On
// failure the error message is released and an empty Pixels comes back, which the callers' size
// checks then reject.
Pixels readBack(QString const& path)
{
    Pixels pixels;
    float* data = nullptr;
    char const* error = nullptr;
    int const result = LoadEXR(&data, &pixels.width, &pixels.height, path.toUtf8().constData(),
                               &error);
    if (result != TINYEXR_SUCCESS) {
        if (error)
            FreeEXRErrorMessage(error);
        return pixels;
    }
    pixels.rgba.assign(data, data + std::size_t(pixels.width) * pixels.height * 4);
    std::free(data);
    return pixels;
}

} // namespace

class TestExrWriter : public QObject
{
    Q_OBJECT

private slots:
    void headerIsWhatCompositorsRead();
    void coloursBecomeLinearPremultipliedByAlpha_data();
    void coloursBecomeLinearPremultipliedByAlpha();
    void exportedImagesArePremultiplied_data();
    void exportedImagesArePremultiplied();
    void refusesWhatItCannotWrite_data();
    void refusesWhatItCannotWrite();

private:
    // Scratch folder for the writer tests, shared under distinct file names and deleted with the
    // test object; refusesWhatItCannotWrite also makes a "taken" subfolder in it.
    QTemporaryDir m_dir;
};

void TestExrWriter::headerIsWhatCompositorsRead()
{
    // A 5x3 image must show the data window (0 0) - (4 2): the box holds the last pixel's
    // coordinates, width - 1 and height - 1.
    QImage image(5, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QString const path = m_dir.filePath(QStringLiteral("header.exr"));
    QVERIFY(Model::saveQImageAsExrFile(image, path));

    QProcess tool;
    // exrheader is looked up on the PATH; if it cannot start, waitForFinished returns false and
    // the test fails instead of waiting out the 10 seconds.
    tool.start(QStringLiteral("exrheader"), {path});
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitCode(), 0);
    QString const header = QString::fromLocal8Bit(tool.readAllStandardOutput());
    // Exactly the four half-float channels, listed A, B, G, R in alphabetical order, followed by
    // the next attribute whose name begins in lower case.
    QVERIFY2(header.contains(QRegularExpression(
                 QStringLiteral("channels \\(type chlist\\):\\s*"
                                "A, 16-bit floating-point, sampling 1 1\\s*"
                                "B, 16-bit floating-point, sampling 1 1\\s*"
                                "G, 16-bit floating-point, sampling 1 1\\s*"
                                "R, 16-bit floating-point, sampling 1 1\\s*"
                                "[a-z]"))),
             qPrintable(header));
    QVERIFY2(header.contains(QStringLiteral("compression (type compression): none")),
             qPrintable(header));
    QVERIFY2(header.contains(QStringLiteral("lineOrder (type lineOrder): increasing y")),
             qPrintable(header));
    QVERIFY2(header.contains(QStringLiteral("dataWindow (type box2i): (0 0) - (4 2)")),
             qPrintable(header));
}

void TestExrWriter::coloursBecomeLinearPremultipliedByAlpha_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QRgb>("pixel"); // as stored in the image's own format
    QTest::addColumn<QList<double>>("rgba");

    double const half = std::pow(128 / 255.0, 2.2); // about 0.2195
    QTest::newRow("opaque white") << QImage::Format_ARGB32 << qRgba(255, 255, 255, 255)
                                  << QList<double>{1.0, 1.0, 1.0, 1.0};
    // qRgba(128, 0, 255, 255) reads back as half, 0, 1, 1. In the straight alpha row, blue 255
    // becomes 1.0 * 128/255 ≈ 0.502 and green 128 becomes 0.2195 * 0.502 ≈ 0.110. In the
    // premultiplied row, straight red 255 is linear 1.0, and times alpha 0.2 gives 0.2.
    QTest::newRow("one channel at 128") << QImage::Format_ARGB32 << qRgba(128, 0, 255, 255)
                                        << QList<double>{half, 0.0, 1.0, 1.0};
    // Made linear first, then scaled by alpha: not the linear value of the
    // 8-bit premultiplied colour.
    QTest::newRow("straight alpha")
        << QImage::Format_ARGB32 << qRgba(0, 128, 255, 128)
        << QList<double>{0.0, half * 128 / 255.0, 128 / 255.0, 128 / 255.0};
    // Stored red 51 under alpha 51 is straight red 255.
    QTest::newRow("premultiplied") << QImage::Format_ARGB32_Premultiplied << qRgba(51, 0, 0, 51)
                                   << QList<double>{51 / 255.0, 0.0, 0.0, 51 / 255.0};
}

void TestExrWriter::coloursBecomeLinearPremultipliedByAlpha()
{
    QFETCH(QImage::Format, format);
    QFETCH(QRgb, pixel);
    QFETCH(QList<double>, rgba);

    QImage image(4, 2, format);
    image.fill(Qt::transparent);
    // The pixel is poked into row 1, column 2 without conversion, so the writer sees it exactly as
    // stored in the image's format. The transparent rest must read back as zero in every channel,
    // which pixel (0, 0) checks.
    reinterpret_cast<QRgb*>(image.scanLine(1))[2] = pixel;
    QString const path = m_dir.filePath(QStringLiteral("%1.exr").arg(QTest::currentDataTag()));
    QVERIFY(Model::saveQImageAsExrFile(image, path));

    Pixels const back = readBack(path);
    QCOMPARE(back.width, 4);
    QCOMPARE(back.height, 2);
    for (int c = 0; c < 4; ++c) {
        // Half floats keep about three decimal digits.
        QVERIFY2(std::abs(back.at(2, 1, c) - rgba.at(c)) < 1e-3,
                 qPrintable(QStringLiteral("channel %1: %2, wanted %3")
                                .arg(c).arg(back.at(2, 1, c)).arg(rgba.at(c))));
        QCOMPARE(back.at(0, 0, c), 0.0f);
    }
}

// Frame series and packages alike: a half-transparent coloured picture.
void TestExrWriter::exportedImagesArePremultiplied_data()
{
    // written is layer A's first file, relative to the export folder; the two kinds lay it out
    // differently.
    QTest::addColumn<ExportFixture::Kind>("kind");
    QTest::addColumn<QString>("written");
    QTest::newRow("frame series") << ExportFixture::Kind::ExrFrames
                                  << QStringLiteral("shot.A.0001.exr");
    QTest::newRow("package") << ExportFixture::Kind::PackageOfExrs
                             << QStringLiteral("shot.oca/A/A_00000.exr");
}

void TestExrWriter::exportedImagesArePremultiplied()
{
    QFETCH(ExportFixture::Kind, kind);
    QFETCH(QString, written);

    ExportFixture::ExportScene s;
    auto const layer = s.add(QStringLiteral("A"), QStringLiteral("A"));
    QImage picture(ExportFixture::FrameSize, QImage::Format_ARGB32);
    picture.fill(QColor(200, 100, 50, 128));
    layer->layerItem(1)->drawing = std::make_shared<Model::ImageDrawing>(
        picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // The 8-bit colour the export holds, after its premultiplied canvas.
    QColor const held = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                            .convertToFormat(QImage::Format_ARGB32)
                            .pixelColor(0, 0);
    QTemporaryDir dir;
    ExportFixture::exportAs(kind, s.scene, dir.path(), QStringLiteral("shot"));

    Pixels const back = readBack(dir.filePath(written));
    QCOMPARE(QSize(back.width, back.height), ExportFixture::FrameSize);
    double const alpha = 128 / 255.0;
    // With alpha 128/255 ≈ 0.502, each held channel over 255 is raised to 2.2 and then scaled by
    // that alpha, the same order as the straight alpha row.
    QList<double> const wanted{std::pow(held.red() / 255.0, 2.2) * alpha,
                               std::pow(held.green() / 255.0, 2.2) * alpha,
                               std::pow(held.blue() / 255.0, 2.2) * alpha, alpha};
    for (int c = 0; c < 4; ++c)
        QVERIFY2(std::abs(back.at(3, 2, c) - wanted.at(c)) < 1e-3,
                 qPrintable(QStringLiteral("channel %1: %2, wanted %3")
                                .arg(c).arg(back.at(3, 2, c)).arg(wanted.at(c))));
}

void TestExrWriter::refusesWhatItCannotWrite_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QString>("where");

    QImage indexed(4, 4, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0)});
    indexed.fill(0);
    QImage fine(4, 4, QImage::Format_ARGB32);
    fine.fill(Qt::blue);
    QTest::newRow("null image") << QImage() << QStringLiteral("null.exr");
    QTest::newRow("indexed image") << indexed << QStringLiteral("indexed.exr");
    QTest::newRow("missing folder") << fine << QStringLiteral("no/such/folder/x.exr");
    QTest::newRow("a folder in the way") << fine << QStringLiteral("taken");
}

void TestExrWriter::refusesWhatItCannotWrite()
{
    QFETCH(QImage, image);
    QFETCH(QString, where);

    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("taken")));
    QString const path = m_dir.filePath(where);
    QVERIFY(!Model::saveQImageAsExrFile(image, path));
    // A refusal must leave no regular file at the path. In the last row, the test has made "taken"
    // a folder before the write, and a folder is not a file, so only the writer's refusal is in
    // question there.
    QVERIFY(!QFileInfo(path).isFile());
}

QUILLMERE_TEST_MAIN(TestExrWriter)

#include "tst_exrwriter.moc"
