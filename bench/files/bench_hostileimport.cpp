// GIFs whose frames each change a pixel of the largest canvas (8192 x 8192),
// imported as the program imports a file (a new reference layer), each
// beside an honest GIF of about the same size (pictures of 640 x 480 whose
// every frame changes all of them) imported the same way:
// - 2,000 frames (some 30 KB);
// - the frames given as the first argument (120,000 by default, some
//   1.8 MB), which the frame budget refuses part way.
// For each: the processor time (the program's and its import reader's) and
// the rise of the program's resident memory's high-water mark, the outcome,
// and the processor time as a multiple of the honest file's. An import is held to max(10 s, 4 x the honest file) and
// 1 GB. Run under X, e.g.
// DISPLAY=:84 LIBGL_ALWAYS_SOFTWARE=1 bench/bench_hostileimport [frames]
#include "BenchPictures.h"
#include "TestSupport.h"

#include "commands/ImportNewReferenceLayer.h"
#include "images/PictureEncoder.h"
#include "media/GifWriter.h"
#include "scene/Scene.h"
#include "startup/Init.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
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
        MsfGifHandle handle{};
        msf_gif_bgra_flag = 1;
        if (!msf_gif_begin(&handle, size.width(), size.height()))
            return QByteArray();
        for (int i = 0; i < frames; ++i) {
            QImage image = BenchPictures::flatShapes(size, i).convertToFormat(QImage::Format_ARGB32);
            if (!msf_gif_frame(&handle, image.bits(), 4, 16, int(image.bytesPerLine())))
                return QByteArray();
        }
        MsfGifOutput const output = msf_gif_end(&handle);
        QByteArray made(static_cast<char const*>(output.data), qsizetype(output.dataSize));
        msf_gif_free(output);
        if (made.size() >= bytes || made.isEmpty())
            return made;
    }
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
    // The workers storing the pictures are part of the cost.
    Model::PictureEncoder::waitForDone();
    cost.seconds = TestSupport::processorSeconds() - start;
    cost.peak = memory.isAvailable() ? memory.rise() : -1;
    if (!command.refusals().isEmpty())
        cost.refusal = command.refusals().first().reason;
    return cost;
}

void measure(char const* what, QString const& folder, int frames)
{
    QByteArray const crafted = dots(frames);
    QByteArray const plain = honest(crafted.size());
    QString const craftedPath = folder + QStringLiteral("/crafted.gif");
    QString const plainPath = folder + QStringLiteral("/honest.gif");
    if (!writeFile(craftedPath, crafted) || !writeFile(plainPath, plain)) {
        std::fprintf(stderr, "files not written\n");
        return;
    }
    // In turn, the honest file first.
    Cost const baseline = import(plainPath);
    Cost const cost = import(craftedPath);
    double const bound = std::max(10.0, 4 * baseline.seconds);
    std::printf("%s: %d frames, %.2f MB; honest file %.2f MB\n", what, frames, crafted.size() / MB,
                plain.size() / MB);
    std::printf("  honest   %7.2f s processor  %7.1f MB peak rise\n", baseline.seconds, baseline.peak / MB);
    std::printf("  crafted  %7.2f s processor  %7.1f MB peak rise  = %5.2f x honest (bound %.1f s, 1024 MB)\n",
                cost.seconds, cost.peak / MB, cost.seconds / std::max(baseline.seconds, 1e-3), bound);
    std::printf("  crafted  %s\n", cost.refusal.isEmpty() ? "imported"
                                                          : qPrintable(QStringLiteral("refused: ") + cost.refusal));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Model::init();
    int const many = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 120000;
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    measure("pixels on 8192 x 8192", folder.path(), 2000);
    measure("pixels on 8192 x 8192", folder.path(), many);
    return 0;
}
