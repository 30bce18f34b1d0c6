// Decoding stored pictures and halving them, as the workers of a play at
// 50 % do, on as many threads as they run, in processor time per picture:
// decoded straight at half size (StreamedPicture::readReduced), beside
// decoding the whole picture and halving it, in the memory of pictures gone
// (PictureBuffers) and in fresh memory; alternating in one process.
//   bench_picturedecode [--busy N] [rounds=3]
#include "BenchPictures.h"
#include "BenchProcess.h"
#include "BusyLoad.h"

#include "images/PictureBuffers.h"
#include "images/StreamedPicture.h"
#include "rendering/AreaReduction.h"

#include <QDataStream>
#include <QGuiApplication>
#include <QThread>

#include <atomic>
#include <sys/resource.h>
#include <cstdio>
#include <deque>
#include <thread>
#include <vector>

namespace {

QSize const FrameSize(1920, 1080);
constexpr int Pictures = 21;
constexpr int PerThread = 60;
// Pictures a thread holds on to, as the cache does, before it lets one go.
constexpr int Held = 4;

// As a scene's references hold them.
QByteArray storedPicture(int seed)
{
    QImage const image = BenchPictures::flatShapes(FrameSize, seed);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << image;
    return bytes;
}

long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

struct Cost
{
    double seconds = 0; // processor, all threads together
    double faults = 0;
};

enum class Way { Whole, Straight };

// Per picture.
Cost run(std::vector<QByteArray> const& stored, int threads, Way way)
{
    std::atomic<int> failed{0};
    long const faults = pageFaults();
    double const start = BenchProcess::cpuSeconds();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            std::deque<QImage> held;
            for (int i = 0; i < PerThread; ++i) {
                QByteArray const& bytes = stored[size_t((t * PerThread + i) % stored.size())];
                while (held.size() >= 2 * Held)
                    held.pop_front();
                if (way == Way::Straight) {
                    held.push_back(Model::StreamedPicture::readReduced(bytes, FrameSize, 2));
                    if (held.back().isNull())
                        ++failed;
                    continue;
                }
                QDataStream in(bytes);
                QImage picture;
                if (Model::StreamedPicture::read(in, &picture) != Model::StreamedPicture::Read)
                    ++failed;
                held.push_back(Model::AreaReduction::reduce(picture, 2));
                held.push_back(picture);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    if (failed > 0)
        std::fprintf(stderr, "%d pictures did not decode\n", int(failed));
    int const pictures = threads * PerThread;
    return {(BenchProcess::cpuSeconds() - start) / pictures, double(pageFaults() - faults) / pictures};
}

} // namespace

int main(int argc, char** argv)
{
    BusyLoad::Loops const busy(BusyLoad::requested(argc, argv));
    int rounds = 3;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith("rounds="))
            rounds = std::max(1, QByteArray(argv[i]).mid(7).toInt());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::vector<QByteArray> stored;
    for (int i = 0; i < Pictures; ++i)
        stored.push_back(storedPicture(i));
    int const threads = std::max(1, QThread::idealThreadCount() - 1);
    qint64 const share = Model::PictureBuffers::budget();
    std::printf("decoding and halving %dx%d pictures on %d threads, %d busy loops beside; load %s\n",
                FrameSize.width(), FrameSize.height(), threads, busy.count(),
                qPrintable(BenchProcess::load()));
    for (int round = 0; round < rounds; ++round) {
        Model::PictureBuffers::setBudget(0);
        Cost const fresh = run(stored, threads, Way::Whole);
        Model::PictureBuffers::setBudget(share);
        Cost const kept = run(stored, threads, Way::Whole);
        Cost const straight = run(stored, threads, Way::Straight);
        std::printf("  round %d: straight %.1f ms per picture, whole in kept memory %.1f ms, in fresh "
                    "memory %.1f ms: %.2f x and %.2f x the whole in fresh memory; page faults per "
                    "picture %.0f, %.0f, %.0f\n",
                    round, straight.seconds * 1e3, kept.seconds * 1e3, fresh.seconds * 1e3,
                    straight.seconds / fresh.seconds, kept.seconds / fresh.seconds, straight.faults,
                    kept.faults, fresh.faults);
    }
    return 0;
}
