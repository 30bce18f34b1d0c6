// Honest files imported as the program imports them, through the import
// reader (a process of its own), beside the same files read in this process
// by the same readers and kept as a scene keeps them (each picture's stored
// form made on this thread, a sound decoded): the work the program did
// itself before imports were read apart.
// - a GIF of 40 frames of 640 x 480 that change throughout;
// - a TIFF of 3 pages of 1920 x 1080;
// - a WAV of about 100 MB.
// The import is measured twice: with a reader forked as the import starts,
// and with one forked ahead, as the program does when an import's dialog
// opens, both by the readers' session, started first as the program starts
// it once its window is up. A machine's load
// changes the time on the clock from one run to the next, so the three run
// in turn, round by round (5 rounds, or as many as the second argument
// says), and each is given by its median: the time on the clock, the
// processor time of this process and of the readers it ran (that of a
// reader started ahead without what its start took, read before it is
// handed the files), and the median of each round's import over that
// round's reading here, on the clock and in processor time. Processor time
// is the figure a crowded machine changes least: with the program's own
// reading on one thread, the import's costs more only for what both
// processes do more. Files whose names contain the first argument (GIF,
// TIFF, WAV) run alone. Run under X, e.g.
// DISPLAY=:84 LIBGL_ALWAYS_SOFTWARE=1 bench/bench_importreader [file [rounds]]
// or as a 2-core machine beside busy programs, e.g.
// taskset -c 0,1 bench/bench_importreader GIF 9 (with loops on cores 0, 1).
// With "write FOLDER", it writes the three files there (moving.gif,
// pages.tif, long.wav) and ends, for other builds to import the same bytes.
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

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Cost
{
    double clock = 0.0;
    double program = 0.0; // this process's processor time
    double reader = 0.0;  // the readers' it ran
    bool done = false;

    double processor() const { return program + reader; }
};

double processorSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The work, after what it needs first (not measured); a reader started
// then has what it spent so far left out.
Cost measure(std::function<bool()> const& work, std::function<void()> const& first = {})
{
    if (first)
        first();
    QElapsedTimer clock;
    clock.start();
    double const program = processorSeconds(RUSAGE_SELF);
    // The readers' session forks and reaps them: theirs counts in its own.
    // A reader running now, forked ahead, counts what it spent so far here.
    double const all = TestSupport::processorSeconds();
    Cost cost;
    cost.done = work();
    cost.clock = double(clock.nsecsElapsed()) / 1e9;
    cost.program = processorSeconds(RUSAGE_SELF) - program;
    cost.reader = TestSupport::processorSeconds() - all - cost.program;
    return cost;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values.at(values.size() / 2);
}

// Each way's runs, round by round.
struct Runs
{
    QList<Cost> costs;
    bool done = true;

    Cost medians() const
    {
        QList<double> clock, program, reader;
        for (Cost const& cost : costs) {
            clock << cost.clock;
            program << cost.program;
            reader << cost.reader;
        }
        return Cost{median(clock), median(program), median(reader), done};
    }
    // The median of each round's cost over the baseline's of that round.
    std::pair<double, double> over(Runs const& baseline) const
    {
        QList<double> clock, processor;
        for (qsizetype i = 0; i < costs.size() && i < baseline.costs.size(); ++i) {
            clock << costs.at(i).clock / std::max(baseline.costs.at(i).clock, 1e-3);
            processor << costs.at(i).processor() / std::max(baseline.costs.at(i).processor(), 1e-3);
        }
        return {median(clock), median(processor)};
    }
};

// The ways in turn, round by round: on a busy machine one run measures its
// neighbours as much as itself, and the rounds share their moments.
QList<Runs> inTurn(int rounds, QList<std::pair<std::function<bool()>, std::function<void()>>> const& ways)
{
    QList<Runs> runs(ways.size());
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype i = 0; i < ways.size(); ++i) {
            Cost const cost = measure(ways.at(i).first, ways.at(i).second);
            runs[i].costs << cost;
            runs[i].done = runs[i].done && cost.done;
        }
    }
    return runs;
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

void report(char const* what, double megabytes, int rounds, QList<Runs> const& runs)
{
    std::printf("%s (%.1f MB), load %.1f, medians of %d rounds\n", what, megabytes, BenchSound::loadAverage(),
                rounds);
    Cost const here = runs.at(0).medians();
    std::printf("  read here         %6.2f s clock  %6.2f s processor  %s\n", here.clock, here.program,
                here.done ? "" : "FAILED");
    for (auto const& [name, which] : {std::pair{"imported        ", 1}, std::pair{"imported, ahead ", 2}}) {
        Cost const cost = runs.at(which).medians();
        auto const [clock, processor] = runs.at(which).over(runs.at(0));
        std::printf("  %s  %6.2f s clock  %6.2f s processor (%.2f program, %.2f reader)  %s"
                    "= %.2f x clock, %.2f x processor\n",
                    name, cost.clock, cost.processor(), cost.program, cost.reader, cost.done ? "" : "FAILED ",
                    clock, processor);
    }
}

struct Picture
{
    char const* what;
    QString name;
    QByteArray bytes;
};

} // namespace

int main(int argc, char** argv)
{
    QByteArray const only = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    int const rounds = std::clamp(argc > 2 ? QByteArray(argv[2]).toInt() : 5, 1, 99);
    QApplication app(argc, argv);
    Model::init();
    QList<Picture> const pictures{
        {"GIF, 40 frames of 640 x 480", QStringLiteral("moving.gif"), BenchPictures::movingGif(40, QSize(640, 480))},
        {"TIFF, 3 pages of 1920 x 1080", QStringLiteral("pages.tif"), pagedTiff(3, QSize(1920, 1080))}};
    QByteArray const sound = longWav(qint64(100) << 20);
    QString const soundName = QStringLiteral("long.wav");
    if (only == "write") {
        QString const folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
        bool written = !folder.isEmpty() && writeFile(folder + '/' + soundName, sound);
        for (Picture const& picture : pictures)
            written = written && writeFile(folder + '/' + picture.name, picture.bytes);
        return written ? 0 : 1;
    }
    // As the program starts it once its window is up: its start is no
    // import's.
    Model::ImportProcess::startSession();
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    for (Picture const& picture : pictures) {
        if (!QByteArray(picture.what).contains(only))
            continue;
        QString const path = folder.filePath(picture.name);
        if (picture.bytes.isEmpty() || !writeFile(path, picture.bytes))
            return 1;
        auto const here = [&path] { return readPicturesHere(path); };
        auto const import = [&path] {
            Model::Scene scene;
            Commands::ImportNewReferenceLayer command(&scene, {path}, nullptr);
            return command.outcome() == Commands::ImportNewReferenceLayer::Outcome::Imported;
        };
        report(picture.what, picture.bytes.size() / 1048576.0, rounds,
               inTurn(rounds, {{here, {}}, {import, {}}, {import, startReaderAhead}}));
    }
    if (!QByteArray("WAV").contains(only))
        return 0;
    QString const wav = folder.filePath(soundName);
    if (!writeFile(wav, sound))
        return 1;
    auto const here = [&wav] {
        Model::AudioLayer layer;
        return layer.loadFile(wav, nullptr);
    };
    auto const import = [&wav] {
        Model::Scene scene;
        scene.addLayer(std::make_shared<Model::AudioLayer>(&scene), 0);
        Commands::ImportNewAudioLayer command(&scene, wav, nullptr);
        return command.outcome() == Commands::ImportNewAudioLayer::Outcome::Imported;
    };
    report("WAV, 16-bit stereo at 48 kHz", sound.size() / 1048576.0, rounds,
           inTurn(rounds, {{here, {}}, {import, {}}, {import, startReaderAhead}}));
    return 0;
}
