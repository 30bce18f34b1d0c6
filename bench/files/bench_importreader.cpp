// Honest files imported as the program imports them, through the import
// reader (a process of its own), beside the same files read in this process
// by the same readers and kept as a scene keeps them (each picture's stored
// form made on this thread, a sound decoded): the work the program did
// itself before imports were read apart.
// - a GIF of 40 frames of 640 x 480 that change throughout;
// - a TIFF of 3 pages of 1920 x 1080;
// - a WAV of about 100 MB.
// For each: the time on the clock and the processor time (this process's
// and the readers' it ran) of both, the import's as a multiple of the
// baseline's, and the load average; each the least of three runs. The
// import is measured twice: with a reader started as the import starts, and
// with one started ahead, as the program does when an import's dialog opens
// (its start is then not on the import's path). Files whose names contain
// the first argument (GIF, TIFF, WAV) run alone. Run under X, e.g.
// DISPLAY=:84 LIBGL_ALWAYS_SOFTWARE=1 bench/bench_importreader [file]
#include "BenchGif.h"
#include "BenchSound.h"
#include "TestSupport.h"

#include "PictureFileFixtures.h"

#include "audio/AudioLayer.h"
#include "commands/ImportNewAudioLayer.h"
#include "commands/ImportNewReferenceLayer.h"
#include "drawings/ImageDrawing.h"
#include "images/BandedPicture.h"
#include "images/PictureFile.h"
#include "imports/ImportProcess.h"
#include "media/GifWriter.h"
#include "scene/Scene.h"
#include "startup/Init.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <cstdio>
#include <functional>
#include <utility>

namespace {

struct Cost
{
    double clock = 0.0;
    double processor = 0.0;
    bool done = false;
};

Cost measure(std::function<bool()> const& work)
{
    QElapsedTimer clock;
    clock.start();
    double const start = TestSupport::processorSeconds();
    Cost cost;
    cost.done = work();
    cost.processor = TestSupport::processorSeconds() - start;
    cost.clock = double(clock.nsecsElapsed()) / 1e9;
    return cost;
}

// The least of a few runs, each after what it needs first: on a busy machine
// one run measures its neighbours as much as itself.
Cost leastOf(std::function<bool()> const& work, std::function<void()> const& first = {})
{
    Cost least;
    for (int run = 0; run < 3; ++run) {
        if (first)
            first();
        Cost const cost = measure(work);
        if (!cost.done)
            return cost;
        if (run == 0 || cost.clock < least.clock)
            least = cost;
    }
    return least;
}

bool writeFile(QString const& path, QByteArray const& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray pagedTiff(int pages, QSize const& size)
{
    QList<QImage> images;
    for (int i = 0; i < pages; ++i)
        images << BenchPictures::flatShapes(size, i).convertToFormat(QImage::Format_ARGB32);
    return PictureFiles::tiff(images);
}

QByteArray longWav(qint64 bytes)
{
    int const rate = 48000;
    qint64 const frames = (bytes - 44) / 4;
    QByteArray out("RIFF");
    auto const word = [&out](quint32 value) {
        char b[4];
        qToLittleEndian(value, b);
        out.append(b, 4);
    };
    auto const half = [&out](quint16 value) {
        char b[2];
        qToLittleEndian(value, b);
        out.append(b, 2);
    };
    word(quint32(36 + frames * 4));
    out.append("WAVEfmt ");
    word(16);
    half(1);
    half(2);
    word(rate);
    word(rate * 4);
    half(4);
    half(16);
    out.append("data");
    word(quint32(frames * 4));
    qsizetype const start = out.size();
    out.resize(start + frames * 4);
    auto* samples = reinterpret_cast<qint16*>(out.data() + start);
    for (qint64 i = 0; i < frames * 2; ++i)
        samples[i] = qint16((i * 37) % 20000 - 10000);
    return out;
}

// The pictures as the readers give them here, each kept in its stored form.
bool readPicturesHere(QString const& path)
{
    Model::PictureFile picture(path);
    int pictures = 0;
    for (QImage image = picture.read(); !image.isNull(); image = picture.read(), ++pictures) {
        if (picture.bandedForm())
            continue;
        if (picture.storedForm().isEmpty() && Model::ImageDrawing::storedForm(image).isEmpty())
            return false;
    }
    return pictures > 0 && picture.refusal().isEmpty();
}

// A reader started ahead and given the time a user takes to choose a file.
void startReaderAhead()
{
    Model::ImportProcess::startAhead();
    QEventLoop loop;
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
}

void report(char const* what, double megabytes, Cost const& here, Cost const& imported, Cost const& ahead)
{
    std::printf("%s (%.1f MB), load %.1f\n", what, megabytes, BenchSound::loadAverage());
    std::printf("  read here         %6.2f s clock  %6.2f s processor  %s\n", here.clock, here.processor,
                here.done ? "" : "FAILED");
    for (auto const& [name, cost] : {std::pair{"imported        ", imported}, std::pair{"imported, ahead ", ahead}})
        std::printf("  %s  %6.2f s clock  %6.2f s processor  %s = %.2f x clock, %.2f x processor\n", name,
                    cost.clock, cost.processor, cost.done ? "" : "FAILED", cost.clock / std::max(here.clock, 1e-3),
                    cost.processor / std::max(here.processor, 1e-3));
}

} // namespace

int main(int argc, char** argv)
{
    QByteArray const only = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    QApplication app(argc, argv);
    Model::init();
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    struct Picture
    {
        char const* what;
        QString name;
        QByteArray bytes;
    };
    QList<Picture> const pictures{
        {"GIF, 40 frames of 640 x 480", QStringLiteral("moving.gif"), BenchPictures::movingGif(40, QSize(640, 480))},
        {"TIFF, 3 pages of 1920 x 1080", QStringLiteral("pages.tif"), pagedTiff(3, QSize(1920, 1080))}};
    for (Picture const& picture : pictures) {
        if (!QByteArray(picture.what).contains(only))
            continue;
        QString const path = folder.filePath(picture.name);
        if (picture.bytes.isEmpty() || !writeFile(path, picture.bytes))
            return 1;
        Cost const here = leastOf([&path] { return readPicturesHere(path); });
        auto const import = [&path] {
            Model::Scene scene;
            Commands::ImportNewReferenceLayer command(&scene, {path}, nullptr);
            return command.outcome() == Commands::ImportNewReferenceLayer::Outcome::Imported;
        };
        Cost const imported = leastOf(import);
        Cost const ahead = leastOf(import, startReaderAhead);
        report(picture.what, picture.bytes.size() / 1048576.0, here, imported, ahead);
    }
    if (!QByteArray("WAV").contains(only))
        return 0;
    QString const wav = folder.filePath(QStringLiteral("long.wav"));
    QByteArray const sound = longWav(qint64(100) << 20);
    if (!writeFile(wav, sound))
        return 1;
    Cost const here = leastOf([&wav] {
        Model::AudioLayer layer;
        return layer.loadFile(wav, nullptr);
    });
    auto const import = [&wav] {
        Model::Scene scene;
        scene.addLayer(std::make_shared<Model::AudioLayer>(&scene), 0);
        Commands::ImportNewAudioLayer command(&scene, wav, nullptr);
        return command.outcome() == Commands::ImportNewAudioLayer::Outcome::Imported;
    };
    Cost const imported = leastOf(import);
    Cost const ahead = leastOf(import, startReaderAhead);
    report("WAV, 16-bit stereo at 48 kHz", sound.size() / 1048576.0, here, imported, ahead);
    return 0;
}
