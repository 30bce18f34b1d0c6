// The processor time the workers spend on the pictures of a frame of the
// reference scene (three 1920 x 1080 picture layers, each picture its own),
// made at a level as a play makes them, beside decoding the frame's pictures
// whole with the generic decoder (QImage::fromData, a plain decoder's cost):
//   straight   the pictures only stored, decoded straight at the level;
//   whole      decoded whole (as the open's checks and a read-ahead at full
//              size do), then made at the level from that picture;
//   cached     made at the level from whole pictures already decoded;
//   full size  level 1: the pictures decoded whole by the program.
// On as many threads as the workers run, all threads' processor time per
// frame; opaque pictures as the reference scene has, and the same with an
// alpha channel. Uses only what earlier versions have, so that a baseline's
// tree can build it too (framepictures-beside.sh).
//   bench_framepictures [--busy N] [rounds=3] [level=2] [frames=12]
#include "BenchPictures.h"
#include "BenchProcess.h"
#include "BusyLoad.h"

#include "drawings/ImageDrawing.h"
#include "drawings/PictureSource.h"
#include "files/PayloadText.h"
#include "rendering/LayerPicture.h"

#include <QDataStream>
#include <QGuiApplication>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

QSize const FrameSize(1920, 1080);
constexpr int Layers = 3;

QByteArray stored(QImage const& image)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << image;
    return bytes;
}

QImage picture(int seed, bool alpha)
{
    QImage image = BenchPictures::flatShapes(FrameSize, seed);
    if (!alpha)
        return image;
    image.convertTo(QImage::Format_ARGB32);
    // A soft edge and a hole, as a cut-out reference has.
    for (int y = 0; y < image.height(); ++y) {
        auto* const line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            int const a = std::clamp((x + y + seed * 13) % 900 - 100, 0, 255);
            line[x] = (line[x] & 0x00ffffffu) | (quint32(a) << 24);
        }
    }
    return image;
}

struct Frame
{
    std::vector<QByteArray> png; // what the generic decoder reads
    std::vector<std::shared_ptr<Model::ImageDrawing>> drawings;
    std::vector<Model::PictureSource> whole;
};

enum class Way { Generic, Straight, Whole, Cached, FullSize };

// Processor seconds per frame, all threads together.
double run(std::vector<Frame> const& frames, int threads, int perThread, int level, Way way)
{
    std::atomic<int> failed{0};
    double const start = BenchProcess::cpuSeconds();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                Frame const& frame = frames[size_t((t * perThread + i) % frames.size())];
                for (int l = 0; l < Layers; ++l) {
                    bool made = true;
                    switch (way) {
                    case Way::Generic:
                        made = !QImage::fromData(frame.png[size_t(l)], "png").isNull();
                        break;
                    case Way::Straight:
                        made = !Model::LayerPicture::ofPicture(frame.drawings[size_t(l)]->pictureSource(),
                                                               FrameSize, level)
                                    .isNull();
                        break;
                    case Way::Whole: {
                        // Decoded for this use alone, as a picture the cache
                        // lets go before it comes round again.
                        Model::PictureSource const source = frame.drawings[size_t(l)]->pictureSource();
                        QImage const decoded = source.forOneUse(true).picture();
                        made = !Model::LayerPicture::ofPicture(
                                    Model::PictureSource::fromImage(decoded, source.key()), FrameSize, level)
                                    .isNull();
                        break;
                    }
                    case Way::Cached:
                        made = !Model::LayerPicture::ofPicture(frame.whole[size_t(l)], FrameSize, level)
                                    .isNull();
                        break;
                    case Way::FullSize:
                        made = !frame.drawings[size_t(l)]->pictureSource().forOneUse(true).picture().isNull();
                        break;
                    }
                    if (!made)
                        ++failed;
                }
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    if (failed > 0)
        std::fprintf(stderr, "%d pictures were not made\n", int(failed));
    return (BenchProcess::cpuSeconds() - start) / (threads * perThread);
}

} // namespace

int main(int argc, char** argv)
{
    BusyLoad::Loops const busy(BusyLoad::requested(argc, argv));
    int rounds = 3, level = 2, frameCount = 12;
    for (int i = 1; i < argc; ++i) {
        QByteArray const arg(argv[i]);
        if (arg.startsWith("rounds="))
            rounds = std::max(1, arg.mid(7).toInt());
        else if (arg.startsWith("level="))
            level = std::clamp(arg.mid(6).toInt(), 2, 16);
        else if (arg.startsWith("frames="))
            frameCount = std::max(1, arg.mid(7).toInt());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int const threads = std::max(1, QThread::idealThreadCount() - 1);
    int const perThread = 8;
    std::printf("pictures of a frame of %d %dx%d layers at level %d, on %d threads, %d busy loops "
                "beside; load %s\n",
                Layers, FrameSize.width(), FrameSize.height(), level, threads, busy.count(),
                qPrintable(BenchProcess::load()));
    for (bool const alpha : {false, true}) {
        std::vector<Frame> frames(static_cast<size_t>(frameCount));
        for (int f = 0; f < frameCount; ++f) {
            for (int l = 0; l < Layers; ++l) {
                QByteArray const bytes = stored(picture(l * 1000 + f, alpha));
                frames[size_t(f)].png.push_back(bytes.mid(4));
                auto drawing = std::make_shared<Model::ImageDrawing>(Model::PayloadText(bytes));
                // The open's checks, which leave nothing decoded.
                if (drawing->size() != FrameSize)
                    std::fprintf(stderr, "a picture did not check\n");
                frames[size_t(f)].whole.push_back(Model::PictureSource::fromImage(
                    drawing->pictureSource().forOneUse(true).picture(), quint64(f * Layers + l + 1)));
                frames[size_t(f)].drawings.push_back(std::move(drawing));
            }
        }
        std::printf("%s pictures, ms of processor per frame (x the generic decoder's whole):\n",
                    alpha ? "with alpha" : "opaque");
        for (int round = 0; round < rounds; ++round) {
            double const generic = run(frames, threads, perThread, level, Way::Generic);
            double const straight = run(frames, threads, perThread, level, Way::Straight);
            double const whole = run(frames, threads, perThread, level, Way::Whole);
            double const cached = run(frames, threads, perThread, level, Way::Cached);
            double const full = run(frames, threads, perThread, level, Way::FullSize);
            std::printf("  round %d: generic whole %.1f; straight %.1f (%.2f x), whole %.1f (%.2f x), "
                        "cached %.1f (%.2f x), full size %.1f (%.2f x); load %s\n",
                        round, generic * 1e3, straight * 1e3, straight / generic, whole * 1e3,
                        whole / generic, cached * 1e3, cached / generic, full * 1e3, full / generic,
                        qPrintable(BenchProcess::load()));
        }
    }
    return 0;
}
