// How long a first stroke waits on the GUI thread for the stroke renderer,
// the renderer's start begun a given time before the stroke (as when the
// pointer enters the canvas and the pen goes down that much later), beside
// a start begun long before (as when it began with the window's first idle
// moment). Each run is a process of its own, so that every start loads the
// OpenGL driver's libraries afresh, as the program's first start does; the
// runs alternate between the leads, and the medians are printed with the
// machine's load.
//   DISPLAY=:91 LIBGL_ALWAYS_SOFTWARE=1 bench/bench_rendererstart [rounds]
#include "BenchProcess.h"

#include "rendering/OffscreenRenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

// The stroke's lead over the start, in milliseconds; the last is the baseline.
constexpr int Leads[] = {0, 150, 300, 600, 3000};

int runChild(int argc, char** argv, int lead)
{
    QApplication app(argc, argv);
    Model::OffscreenRenderer* const renderer = Model::OffscreenRenderer::instance();
    renderer->deferInitialization(QSize(1920, 1080));
    renderer->startDeferredInBackground();
    QEventLoop loop;
    QTimer::singleShot(lead, &loop, &QEventLoop::quit);
    loop.exec();
    QElapsedTimer waited;
    waited.start();
    bool const made = renderer->isInitialized();
    std::printf("waited_ms %.1f\n", waited.nsecsElapsed() / 1e6);
    std::fflush(stdout);
    return made ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, std::atoi(argv[2]));
    QCoreApplication app(argc, argv);
    int const rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir home;
    QProcessEnvironment const environment = BenchProcess::childEnvironment(home);
    std::printf("load before: %s\n", qPrintable(BenchProcess::load()));
    std::map<int, std::vector<double>> waits;
    for (int round = 0; round < rounds; ++round) {
        for (int lead : Leads) {
            QProcess child;
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::number(lead)});
            if (!child.waitForFinished(60000) || child.exitCode() != 0) {
                std::fprintf(stderr, "a run did not make its renderer\n");
                return 1;
            }
            QByteArray const out = child.readAllStandardOutput();
            waits[lead].push_back(out.mid(out.indexOf(' ') + 1).trimmed().toDouble());
        }
    }
    double const baseline = BenchProcess::median(waits[Leads[std::size(Leads) - 1]]);
    for (int lead : Leads) {
        std::vector<double> const& all = waits[lead];
        std::printf("the stroke %4d ms after the start: waited %.1f ms (median of %d, worst %.1f); "
                    "started long before: %.1f ms\n",
                    lead, BenchProcess::median(all), rounds, *std::max_element(all.begin(), all.end()), baseline);
    }
    std::printf("load after: %s\n", qPrintable(BenchProcess::load()));
    return 0;
}
