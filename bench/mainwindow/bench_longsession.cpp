// The program's own memory through a long session in the real main window:
// a generated scene of more pictures than the caches may hold (two picture
// layers of distinct 1920 x 1080 pictures on every frame, two stroke layers
// on twos, 96 frames), saved and opened as a user opens a file, then worked
// through in rounds until the time is up: a play of a few seconds, steps
// with Right, jumps to frames here and there, the view zoomed in and out
// (each zoom makes pictures at another level), and a save every third round.
//
// Prints, every round, the anonymous memory (RssAnon: not the file's mapped
// pages) and the budget the caches follow; at the end its peak beside the
// budget plus the program's own memory once the scene is open with nothing
// kept (the caches emptied, measured in the same run): what the peak may
// not outgrow however long the session lasts.
//   bench/bench_longsession [minutes=N] [limit=MB] [--busy N]
// minutes: how long the session lasts (default 5). limit: the memory
// figures the caches follow are read as if the process ran in a control
// group of that limit, as a user's container or session slice may have it.
#include "mainwindow/MainWindow.h"

#include "BenchProcess.h"
#include "BenchRendering.h"
#include "BenchWindow.h"
#include "BusyLoad.h"
#include "PaintCounter.h"
#include "ProcessMemory.h"
#include "playback/PlaybackController.h"

#include "canvas/Paper.h"
#include "drawings/ImageDrawing.h"
#include "files/SceneWriter.h"
#include "memory/MachineMemory.h"
#include "memory/MemoryBudget.h"
#include "memory/MemoryWatch.h"
#include "scene/AnnotationLayer.h"
#include "scene/KWScene.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "scene/Scene.h"
#include "scene/StrokeLayer.h"
#include "tools/PenTool.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <malloc.h>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using BenchWindow::runEventLoopFor;

QSize const FrameSize(1920, 1080);
constexpr double Fps = 24.0;
constexpr int Frames = 96;
constexpr int PictureLayers = 2;
constexpr int StrokeLayers = 2;
constexpr int PoolPerLayer = 12;
constexpr double MB = 1024.0 * 1024.0;

QImage picture(int seed)
{
    QImage image(FrameSize, QImage::Format_RGB32);
    for (int y = 0; y < FrameSize.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < FrameSize.width(); ++x)
            line[x] = qRgb((x * 255 / FrameSize.width() + seed * 7) & 255,
                           (y * 255 / FrameSize.height() + seed * 3) & 255, ((x ^ y ^ seed) >> 2) & 255);
    }
    return image;
}

std::unique_ptr<Model::KWScene> generateScene()
{
    auto bundle = std::make_unique<Model::KWScene>(nullptr);
    Model::Scene* scene = bundle->scene();
    scene->setFrameSize(FrameSize, KW::FitMode::FitModeIgnore, nullptr);
    scene->setFrameRate(Fps);
    for (int l = 0; l < PictureLayers; ++l) {
        auto layer = std::make_shared<Model::ReferenceLayer>(FrameSize, scene);
        layer->setName(QStringLiteral("Pictures %1").arg(l + 1));
        layer->setOpacity(l == 0 ? 1.0 : 0.5);
        layer->frames().clear();
        for (int f = 0; f < Frames; ++f)
            layer->frames().append(std::make_shared<Model::LayerItem>(
                Model::LayerItem::Original, QUuid::createUuid(),
                std::make_shared<Model::ImageDrawing>(picture(l * Frames + f))));
        scene->addLayer(layer, 0);
    }
    static QObject owner;
    auto* pen = new Model::PenTool(Model::Tool::Pencil, &owner);
    pen->setSizeRangePercent(5.0, 15.0);
    for (int l = 0; l < StrokeLayers; ++l) {
        auto const layer = BenchRendering::layerOnTwos(scene, pen, FrameSize, QColor::fromHsv(l * 120, 200, 140), QStringLiteral("Ink %1").arg(l + 1), Frames,
                                                       PoolPerLayer, quint32(l * 100 + 1));
        scene->addLayer(layer, 0);
    }
    scene->addLayer(std::make_shared<Model::AnnotationLayer>(scene), scene->numLayers());
    scene->setFrameRange(1, Frames, 1, 0);
    scene->setActiveFrameAndLayer(1, 0, Model::Scene::KeepWithinDrawnFrames);
    return bundle;
}

void show(Model::Scene* scene, int frame)
{
    scene->setActiveFrameAndLayer(frame, scene->activeLayerIdx(), Model::Scene::KeepWithinDrawnFrames);
}

} // namespace

int main(int argc, char** argv)
{
    int const busy = BusyLoad::requested(argc, argv);
    BenchWindow::choosePlatform();
    QApplication app(argc, argv);
    if (!BenchWindow::start(FrameSize))
        return 1;
    double minutes = 5.0;
    qint64 limit = -1;
    for (QString const& argument : QCoreApplication::arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("minutes=")))
            minutes = std::clamp(argument.mid(8).toDouble(), 0.1, 600.0);
        else if (argument.startsWith(QLatin1String("limit=")))
            limit = qint64(argument.mid(6).toDouble() * MB);
    }

    // As the program follows the machine, or a group of the limit asked for
    // whose only member is this process.
    Model::MemoryWatch const watch(Model::MemoryBudget::shared(), [limit] {
        Model::MachineMemory::Figures figures = Model::MachineMemory::read();
        if (limit > 0) {
            figures.limit = limit;
            figures.used = ProcessMemory::anonymous();
        }
        return figures;
    });

    QTemporaryDir folder;
    QString const path = QDir(folder.path()).filePath(QStringLiteral("session.kw"));
    QString const saved = QDir(folder.path()).filePath(QStringLiteral("saved.kw"));
    std::printf("generating %d frames of %d picture layers and %d stroke layers...\n", Frames,
                PictureLayers, StrokeLayers);
    std::fflush(stdout);
    {
        std::unique_ptr<Model::KWScene> generated = generateScene();
        Model::SceneWriter(generated->scene(), nullptr).writeFile(path);
    }
    // The generated pictures' memory goes back to the system, so that what
    // follows counts the program with the file open, not the generator.
    malloc_trim(0);

    MainWindow window;
    window.resize(1600, 1000);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the window was not shown\n");
    if (!window.openFile(path)) {
        std::fprintf(stderr, "the generated scene does not open\n");
        return 1;
    }
    runEventLoopFor(1000);
    Model::Scene* scene = window.quillmereScene();
    auto* controller = window.findChild<PlaybackController*>();
    auto* canvas = window.findChild<UI::Paper*>();

    // The program with the scene open and nothing kept.
    Model::MemoryBudget& budget = Model::MemoryBudget::shared();
    qint64 const total = budget.total();
    budget.setTotal(0);
    runEventLoopFor(500);
    qint64 const overhead = ProcessMemory::anonymous();
    budget.setTotal(total);
    std::printf("opened: %.0f MB of anonymous memory with nothing kept; the caches' budget %.0f MB%s\n",
                overhead / MB, total / MB,
                limit > 0 ? qPrintable(QStringLiteral(" (a group limit of %1 MB)").arg(limit / MB)) : "");
    std::fflush(stdout);

    BusyLoad::Loops const loops(busy);
    ProcessMemory::AnonymousPeak peak;
    qint64 lowestBudget = budget.total();
    qint64 highestBudget = budget.total();
    QElapsedTimer session;
    session.start();
    QRandomGenerator random(80);
    double const zooms[] = {0.5, 1.0, 0.25, 0.75};
    int round = 0;
    while (session.elapsed() < minutes * 60000.0) {
        canvas->setZoomLevel(zooms[round % 4]);
        show(scene, 1);
        runEventLoopFor(200);
        controller->startPlayback();
        runEventLoopFor(5000);
        controller->stopPlayback();
        window.activateWindow();
        for (int i = 0; i < 24; ++i) {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
            QTest::keyClick(target, Qt::Key_Right);
            runEventLoopFor(40);
        }
        for (int i = 0; i < 12; ++i) {
            show(scene, 1 + int(random.bounded(Frames)));
            runEventLoopFor(100);
        }
        if (round % 3 == 2 && !window.saveScene(scene, saved))
            std::fprintf(stderr, "the save failed\n");
        lowestBudget = std::min(lowestBudget, budget.total());
        highestBudget = std::max(highestBudget, budget.total());
        std::printf("  round %d at %.0f s: anonymous %.0f MB (peak %.0f MB), budget %.0f MB, held %.0f MB\n",
                    round, session.elapsed() / 1000.0, ProcessMemory::anonymous() / MB, peak.peak() / MB,
                    budget.total() / MB, budget.held() / MB);
        std::fflush(stdout);
        ++round;
    }
    double const allowed = double(overhead + highestBudget);
    std::printf("%d rounds in %.1f min: anonymous memory peak %.0f MB; the program with nothing kept "
                "%.0f MB + the budget (%.0f-%.0f MB) = %.0f MB; peak / that %.2f\n",
                round, session.elapsed() / 60000.0, peak.peak() / MB, overhead / MB, lowestBudget / MB,
                highestBudget / MB, allowed / MB, peak.peak() / allowed);
    std::printf("load: %s\n", qPrintable(BenchProcess::load()));
    std::fflush(stdout);
    window.close();
    Model::shutdown();
    UI::shutdown();
    return 0;
}
