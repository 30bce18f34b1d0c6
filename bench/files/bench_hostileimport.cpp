// Files made to cost far more than the pictures they give, imported as the
// program imports a file (a new reference layer), each beside an honest file
// of about the same size of the same kind imported the same way:
// - GIFs whose frames each change a pixel of the largest canvas (8192 x
//   8192): 2,000 frames (some 30 KB), and the frames given as the first
//   argument (120,000 by default, some 1.8 MB), which the frame budget
//   refuses part way;
// - a GIF of eight frames as large as that canvas that draw nothing and go
//   back to what they covered; one of 36 such frames drawing nothing over a
//   picture with no band of one colour, padded to 10 MB; one of 108,000
//   frames of no pixels on that canvas;
// - a JPEG whose first segment after its start says it is shorter than its
//   own length field, then 100,000 empty comments; the same start before a
//   progressive JPEG of 2,000 scans; a progressive JPEG of 8192 x 8192 with
//   100 scans;
// - BigTIFFs of 2,000, 4,000 and 10,000 pages ending in a directory that
//   claims 65,536 entries; a TIFF of 100,000 pages of a pixel, all alike,
//   and one whose every page differs from the one before.
// The honest files: GIFs of 640 x 480 pictures whose every frame changes all
// of them, JPEGs and TIFFs of a picture of noise. For each: the processor
// time (the program's and its import reader's) and the rise of the program's
// resident memory's high-water mark, the outcome,
// and the processor time as a multiple of the honest file's. An import is
// held to max(10 s, 4 x the honest file) and 1 GB. Cases whose names contain
// the second argument run alone. Run under X, e.g.
// DISPLAY=:84 LIBGL_ALWAYS_SOFTWARE=1 bench/bench_hostileimport [frames] [case]
#include "../../tests/libmodel/commands/PictureFileFixtures.h"
#include "BenchGif.h"
#include "TestSupport.h"

#include "commands/ImportNewReferenceLayer.h"
#include "images/PictureEncoder.h"
#include "media/GifWriter.h"
#include "scene/Scene.h"
#include "startup/Init.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <malloc.h>

namespace {

double const MB = 1024.0 * 1024.0;


bool writeFile(QString const& path, QByteArray const& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Frames of one pixel each, every one kept under the next, down the
// diagonal of a canvas of 8192 x 8192 of two colours.
QByteArray dots(int frames)
{
    QByteArray bytes("GIF89a");
    auto const word = [&bytes](int value) { bytes.append(char(value & 0xff)).append(char(value >> 8)); };
    word(8192);
    word(8192);
    bytes.append(char(0x80)).append('\0').append('\0');
    bytes.append("\xff\0\0\0\xff\0", 6);
    for (int i = 0; i < frames; ++i) {
        // Kept, colour 0 transparent; then the one pixel, of colour 1.
        bytes.append("\x21\xf9\x04\x05\x0a\x00\x00\x00", 8);
        bytes.append('\x2c');
        word(i % 8192);
        word(i / 8 % 8192);
        word(1);
        word(1);
        bytes.append('\0');
        // Clear, colour 1, end, in codes of three bits.
        bytes.append("\x02\x02\x4c\x01\x00", 5);
    }
    return bytes.append('\x3b');
}

// A GIF of pictures of 640 x 480 that change throughout, at least bytes
// long.
QByteArray honest(qint64 bytes)
{
    QSize const size(640, 480);
    for (int frames = 1;; frames *= 2) {
        QByteArray const made = BenchPictures::movingGif(frames, size);
        if (made.size() >= bytes || made.isEmpty())
            return made;
    }
}

// A picture of noise of about that many pixels, which no compression packs
// much.
QImage noise(qint64 pixels)
{
    int const side = std::max(8, int(std::sqrt(double(pixels))));
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        auto* const row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            row[x] = random.generate() | 0xff000000u;
    }
    return image;
}

QByteArray saved(QImage const& image, char const* kind)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, kind);
    writer.write(image);
    return bytes;
}

// A JPEG or TIFF of noise at least bytes long.
QByteArray honestPicture(char const* kind, qint64 bytes)
{
    for (qint64 pixels = 4096;; pixels = pixels * 3 / 2) {
        QByteArray const made = saved(noise(pixels), kind);
        if (made.size() >= bytes || made.isEmpty())
            return made;
    }
}

// The JPEG, its last scan repeated until it has that many.
QByteArray withScans(QByteArray const& jpeg, int scans)
{
    return PictureFiles::jpegWithMore(jpeg, 0, std::max(0, scans - int(jpeg.count("\xff\xda"))));
}

// A picture of soft colours of that size, which compresses well.
QImage gradient(QSize const& size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* const row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = qRgb(x * 255 / size.width(), y * 255 / size.height(), (x ^ y) & 0x3f);
    }
    return image;
}

// A segment after the start that says it is shorter than its own length.
QByteArray shortSegmentFirst(QByteArray const& jpeg)
{
    return jpeg.left(2) + QByteArray("\xff\xfe\0\0", 4) + jpeg.mid(2);
}

enum { R, G, B, W };

// Frames as large as the largest canvas that draw nothing: no pixel after
// the clear code.
QList<PictureFiles::GifFrame> drawingNothing(int count, int disposal)
{
    PictureFiles::GifFrame frame(disposal, W, QRect(0, 0, 8192, 8192), QByteArray());
    frame.data = QByteArray("\2\1\x2c\0", 4); // clear, end
    return QList<PictureFiles::GifFrame>(count, frame);
}

// A GIF whose frames draw a picture with no band of one colour (red, and a
// green column) and then draw nothing over it, padded with a comment to at
// least bytes.
QByteArray overNoPlainBand(int frames, qint64 bytes)
{
    PictureFiles::GifFrame ground(1, -1, QRect(0, 0, 8192, 8192), QByteArray());
    ground.data = PictureFiles::lzwBomb(qint64(8192) * 8192);
    QList<PictureFiles::GifFrame> all{ground, PictureFiles::GifFrame(1, -1, QRect(4000, 0, 1, 8192),
                                                                   QByteArray(8192, char(G)))};
    all << drawingNothing(frames, 1);
    QByteArray gif = PictureFiles::gif(QSize(8192, 8192), R, all);
    QByteArray comment("\x21\xfe", 2);
    QByteArray const block = char(255) + QByteArray(255, 'x');
    while (gif.size() + comment.size() < bytes)
        comment += block;
    gif.insert(gif.size() - 1, comment + '\0');
    return gif;
}

// A BigTIFF of pages of a pixel, all of one strip of a byte, the last
// directory claiming 65,536 entries it does not hold.
QByteArray claimingBigTiff(int pages)
{
    QList<QList<PictureFiles::TiffEntry>> directories(pages, PictureFiles::greyPage(QSize(1, 1), 1));
    return PictureFiles::bigTiffOf(directories, QByteArray(1, '\0'), 65536);
}

struct Cost
{
    double seconds = 0.0;
    qint64 peak = 0;
    QString refusal;
};

Cost import(QString const& path)
{
    Model::Scene scene;
    malloc_trim(0);
    Cost cost;
    TestSupport::PeakMemory const memory;
    double const start = TestSupport::processorSeconds();
    Commands::ImportNewReferenceLayer command(&scene, {path}, nullptr);
    // Put into the scene, as the undo stack does with an import.
    if (command.outcome() == Commands::ImportNewReferenceLayer::Outcome::Imported)
        command.redo();
    // The workers storing the pictures are part of the cost.
    Model::PictureEncoder::waitForDone();
    cost.seconds = TestSupport::processorSeconds() - start;
    cost.peak = memory.isAvailable() ? memory.rise() : -1;
    if (!command.refusals().isEmpty())
        cost.refusal = command.refusals().first().reason;
    return cost;
}

QString g_only;

// The crafted file and its honest file of about its size are made only
// for a case that runs: some take seconds and hundreds of megabytes.
void compare(char const* what, QString const& folder, QString const& name,
             std::function<QByteArray()> const& craft, std::function<QByteArray(qint64)> const& plainOfSize)
{
    if (!g_only.isEmpty() && !QString::fromLatin1(what).contains(g_only))
        return;
    QByteArray const crafted = craft();
    QByteArray const plain = plainOfSize(crafted.size());
    QString const suffix = name.section(QLatin1Char('.'), -1);
    QString const craftedPath = folder + QStringLiteral("/crafted.") + suffix;
    QString const plainPath = folder + QStringLiteral("/honest.") + suffix;
    if (!writeFile(craftedPath, crafted) || !writeFile(plainPath, plain)) {
        std::fprintf(stderr, "files not written\n");
        return;
    }
    // In turn, the honest file first.
    Cost const baseline = import(plainPath);
    Cost const cost = import(craftedPath);
    double const bound = std::max(10.0, 4 * baseline.seconds);
    std::printf("%s: %.2f MB; honest file %.2f MB\n", what, crafted.size() / MB, plain.size() / MB);
    std::printf("  honest   %7.2f s processor  %7.1f MB peak rise%s\n", baseline.seconds, baseline.peak / MB,
                baseline.refusal.isEmpty() ? "" : qPrintable(QStringLiteral("  refused: ") + baseline.refusal));
    std::printf("  crafted  %7.2f s processor  %7.1f MB peak rise  = %5.2f x honest (bound %.1f s, 1024 MB)\n",
                cost.seconds, cost.peak / MB, cost.seconds / std::max(baseline.seconds, 1e-3), bound);
    std::printf("  crafted  %s\n", cost.refusal.isEmpty() ? "imported"
                                                          : qPrintable(QStringLiteral("refused: ") + cost.refusal));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Model::init();
    int const many = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 120000;
    g_only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QTemporaryDir temporary;
    if (!temporary.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    QString const folder = temporary.path();
    auto const gif = [](qint64 bytes) { return honest(bytes); };
    auto const jpeg = [](qint64 bytes) { return honestPicture("jpeg", bytes); };
    auto const tiff = [](qint64 bytes) { return honestPicture("tiff", bytes); };
    for (int frames : {2000, many}) {
        QByteArray const what = "GIF, " + QByteArray::number(frames) + " frames of a pixel on 8192 x 8192";
        compare(what.constData(), folder, QStringLiteral("dots.gif"), [frames] { return dots(frames); }, gif);
    }
    compare("GIF, 8 frames of 8192 x 8192 drawing nothing, back to what they covered", folder,
            QStringLiteral("previous.gif"),
            [] { return PictureFiles::gif(QSize(8192, 8192), R, drawingNothing(8, 3)); }, gif);
    compare("GIF, 36 frames drawing nothing over no plain band, padded to 10 MB", folder,
            QStringLiteral("padded.gif"), [] { return overNoPlainBand(36, qint64(10) << 20); }, gif);
    compare("GIF, 108000 frames of no pixels on 8192 x 8192", folder, QStringLiteral("empty.gif"),
            [] {
                PictureFiles::GifFrame none(1, -1, QRect(0, 0, 0, 0), QByteArray());
                none.data = QByteArray("\2\0", 2);
                return PictureFiles::gif(QSize(8192, 8192), R, QList<PictureFiles::GifFrame>(108000, none));
            },
            gif);
    compare("JPEG, a segment shorter than its length, then 100000 empty comments", folder,
            QStringLiteral("comments.jpg"),
            [] {
                QByteArray crafted = shortSegmentFirst(honestPicture("jpeg", 60 << 10));
                return crafted.insert(6, QByteArray("\xff\xfe\0\x02", 4).repeated(100000));
            },
            jpeg);
    compare("JPEG, a segment shorter than its length before 2000 scans", folder, QStringLiteral("scans.jpg"),
            [] { return shortSegmentFirst(withScans(PictureFiles::progressiveJpeg(), 2000)); }, jpeg);
    compare("JPEG, 100 progressive scans of 8192 x 8192", folder, QStringLiteral("progressive.jpg"),
            [] { return withScans(PictureFiles::progressiveJpeg(gradient(QSize(8192, 8192))), 100); }, jpeg);
    for (int pages : {2000, 4000, 10000}) {
        QByteArray const what = "BigTIFF, " + QByteArray::number(pages) + " pages, then a directory of 65536 entries";
        compare(what.constData(), folder, QStringLiteral("claiming.tif"), [pages] { return claimingBigTiff(pages); },
                tiff);
    }
    compare("TIFF, 100000 pages of a pixel", folder, QStringLiteral("pages.tif"),
            [] { return PictureFiles::tiff(QList<QImage>(100000, QImage(1, 1, QImage::Format_ARGB32))); }, tiff);
    compare("TIFF, 100000 pages of a pixel, each another", folder, QStringLiteral("distinct.tif"),
            [] {
                // No page as the one before it: none shares another's picture.
                QList<QImage> pages;
                pages.reserve(100000);
                for (int i = 0; i < 100000; ++i) {
                    QImage page(1, 1, QImage::Format_ARGB32);
                    page.fill(0xff000000u | uint(i));
                    pages.append(page);
                }
                return PictureFiles::tiff(pages);
            },
            tiff);
    return 0;
}
