// How long a first stroke holds the GUI thread, the stroke renderer's start
// begun a given time before the stroke (as when the pointer enters the
// canvas and the pen goes down that much later), beside a start begun long
// before (as when it began with the window's first idle moment): a stroke
// that keeps its points until the renderer stands (as the program's does)
// beside one that waits for the renderer (as the program's did), and when
// the keeping stroke is drawn. Each run is a process of its own, so that
// every start loads the OpenGL driver's libraries afresh, as the program's
// first start does; the runs alternate between the leads and the kinds of
// stroke, and the medians are printed with the machine's load.
//   DISPLAY=:91 LIBGL_ALWAYS_SOFTWARE=1 bench/bench_rendererstart [rounds]
#include "BenchProcess.h"
#include "BenchRendering.h"

#include "rendering/OffscreenRenderer.h"
#include "strokes/Blending.h"
#include "strokes/SingleStroke.h"
#include "tools/PenTool.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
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

int runChild(int argc, char** argv, int lead, bool waits)
{
    QApplication app(argc, argv);
    QSize const frameSize(1920, 1080);
    Model::Blending::initLookupTables();
    Model::OffscreenRenderer* const renderer = Model::OffscreenRenderer::instance();
    renderer->deferInitialization(frameSize);
    renderer->startDeferredInBackground();
    QEventLoop loop;
    QTimer::singleShot(lead, &loop, &QEventLoop::quit);
    loop.exec();
    Model::PenTool pen(Model::Tool::Pencil);
    QElapsedTimer sinceStroke;
    sinceStroke.start();
    // The waiting stroke's first call into the renderer joins its start.
    if (waits && !renderer->isInitialized())
        return 1;
    std::unique_ptr<Model::Stroke> const stroke =
        BenchRendering::figureStroke(&pen, frameSize, QPointF(960, 540), 1);
    double held = sinceStroke.nsecsElapsed() / 1e6;
    if (renderer->wouldWait()) {
        QEventLoop standing;
        QObject::connect(renderer, &Model::OffscreenRenderer::ready, &standing, &QEventLoop::quit);
        standing.exec();
    }
    QElapsedTimer catchingUp;
    catchingUp.start();
    auto const& single = static_cast<Model::SingleStroke const&>(*stroke);
    single.rasterisePendingSegments();
    held = std::max(held, catchingUp.nsecsElapsed() / 1e6);
    std::printf("held_ms %.1f drawn_ms %.1f\n", held, sinceStroke.nsecsElapsed() / 1e6);
    std::fflush(stdout);
    return renderer->isInitialized() && !single.hasPendingSegments() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, std::atoi(argv[2]), std::strcmp(argv[3], "waits") == 0);
    QCoreApplication app(argc, argv);
    int const rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir home;
    QProcessEnvironment const environment = BenchProcess::childEnvironment(home);
    std::printf("load before: %s\n", qPrintable(BenchProcess::load()));
    // By kind ("keeps", "waits") and lead: the GUI thread's longest hold and
    // the time to the stroke drawn, from the pen's going down.
    std::map<QString, std::map<int, std::vector<double>>> held;
    std::map<QString, std::map<int, std::vector<double>>> drawn;
    QStringList const kinds{QStringLiteral("waits"), QStringLiteral("keeps")};
    for (int round = 0; round < rounds; ++round) {
        for (int lead : Leads) {
            for (QString const& kind : kinds) {
                QProcess child;
                child.setProcessEnvironment(environment);
                child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                child.start(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--child"), QString::number(lead), kind});
                if (!child.waitForFinished(60000) || child.exitCode() != 0) {
                    std::fprintf(stderr, "a run did not draw its stroke\n");
                    return 1;
                }
                QList<QByteArray> const out = child.readAllStandardOutput().simplified().split(' ');
                if (out.size() < 4)
                    return 1;
                held[kind][lead].push_back(out.at(1).toDouble());
                drawn[kind][lead].push_back(out.at(3).toDouble());
            }
        }
    }
    auto worst = [](std::vector<double> const& all) { return *std::max_element(all.begin(), all.end()); };
    for (int lead : Leads) {
        std::vector<double> const& waiting = held[QStringLiteral("waits")][lead];
        std::vector<double> const& keeping = held[QStringLiteral("keeps")][lead];
        double const before = BenchProcess::median(waiting);
        double const now = BenchProcess::median(keeping);
        std::printf("the stroke %4d ms after the start: GUI thread held %.1f ms (worst %.1f) "
                    "keeping its points, %.1f ms (worst %.1f) waiting, ratio %.3f; drawn after "
                    "%.1f ms against %.1f (medians of %d)\n",
                    lead, now, worst(keeping), before, worst(waiting), before > 0 ? now / before : 0.0,
                    BenchProcess::median(drawn[QStringLiteral("keeps")][lead]),
                    BenchProcess::median(drawn[QStringLiteral("waits")][lead]), rounds);
    }
    std::printf("load after: %s\n", qPrintable(BenchProcess::load()));
    return 0;
}
