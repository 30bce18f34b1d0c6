// The lasso on a large frame in the real main window, where memory is short:
// a generated 4K scene (two picture layers of distinct pictures on every
// frame, two stroke layers of drawings as a user makes them, on twos),
// saved and opened as a user opens a file, its caches following a memory
// group of the limit asked for. Each round, on a frame of its own: the lasso
// chosen (the frame shown with the drawing to lasso standing out), a piece
// lassoed and picked up, dragged, stamped, the cutter chosen and a piece
// cut out, stamped, and the round's edits undone.
//
// Prints, for each of those, the most processor time the GUI thread spent
// between two turns of its event loop over all rounds (its longest stretch
// of work of its own, what a crowded machine makes a freeze of), and the
// load.
//   bench/bench_lasso [limit=MB] [rounds=N] [--busy N]
// limit: the memory figures the caches follow are read as if the process
// ran in a control group of that limit (default 800). rounds: default 4.
#include "mainwindow/MainWindow.h"

#include "BenchProcess.h"
#include "BenchRendering.h"
#include "BenchWindow.h"
#include "BusyLoad.h"
#include "LoopGaps.h"
#include "PaintCounter.h"
#include "ProcessMemory.h"

#include "actions/ActionManager.h"
#include "canvas/Paper.h"
#include "drawings/ImageDrawing.h"
#include "files/SceneWriter.h"
#include "memory/MachineMemory.h"
#include "memory/MemoryBudget.h"
#include "memory/MemoryWatch.h"
#include "scene/KWScene.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "scene/Scene.h"
#include "scene/StrokeLayer.h"
#include "tools/PenTool.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using BenchWindow::runEventLoopFor;

QSize const FrameSize(3840, 2160);
constexpr int Frames = 8;
constexpr double MB = 1024.0 * 1024.0;

std::unique_ptr<Model::KWScene> generateScene()
{
    auto bundle = std::make_unique<Model::KWScene>(nullptr);
    Model::Scene* scene = bundle->scene();
    scene->setFrameSize(FrameSize, KW::FitMode::FitModeIgnore, nullptr);
    for (int l = 0; l < 2; ++l) {
        scene->addLayer(BenchRendering::picturesOnEveryFrame(scene, FrameSize, QStringLiteral("Pictures %1").arg(l + 1),
                                                             l == 0 ? 1.0 : 0.5, Frames, l * Frames),
                        0);
    }
    static QObject owner;
    auto* pen = new Model::PenTool(Model::Tool::Pencil, &owner);
    pen->setSizeRangePercent(5.0, 15.0);
    for (int l = 0; l < 2; ++l)
        scene->addLayer(BenchRendering::layerOnTwos(scene, pen, FrameSize, QColor::fromHsv(l * 120, 200, 140),
                                                    QStringLiteral("Ink %1").arg(l + 1), Frames, 4,
                                                    quint32(l * 100 + 1)),
                        0);
    scene->setFrameRange(1, Frames, 1, 0);
    scene->setActiveFrameAndLayer(1, 0, Model::Scene::KeepWithinDrawnFrames);
    return bundle;
}

QAction* action(KW::Action id)
{
    return Model::ActionManager::instance()->action(id);
}

void send(QWidget* canvas, QEvent::Type type, QPointF const& at, Qt::MouseButton button,
          Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
}

// A drag along the points, the loop turning between the moves.
void drag(QWidget* canvas, QList<QPointF> const& points)
{
    send(canvas, QEvent::MouseButtonPress, points.first(), Qt::LeftButton, Qt::LeftButton);
    for (qsizetype i = 1; i < points.size(); ++i) {
        send(canvas, QEvent::MouseMove, points.at(i), Qt::NoButton, Qt::LeftButton);
        runEventLoopFor(5);
    }
    send(canvas, QEvent::MouseButtonRelease, points.last(), Qt::LeftButton, Qt::NoButton);
}

// A square lasso of the side about the centre, in widget pixels, drawn in
// small steps.
QList<QPointF> square(QPointF const& centre, double side)
{
    QPointF const corners[] = {centre + QPointF(-side, -side) / 2, centre + QPointF(side, -side) / 2,
                               centre + QPointF(side, side) / 2, centre + QPointF(-side, side) / 2,
                               centre + QPointF(-side, -side) / 2};
    QList<QPointF> points;
    for (int i = 1; i < 5; ++i)
        for (int k = 0; k < 8; ++k)
            points << corners[i - 1] + (corners[i] - corners[i - 1]) * (k / 8.0);
    points << corners[4];
    return points;
}

} // namespace

int main(int argc, char** argv)
{
    int const busy = BusyLoad::requested(argc, argv);
    BenchWindow::choosePlatform();
    QApplication app(argc, argv);
    qint64 limit = qint64(800 * MB);
    int rounds = 4;
    for (QString const& argument : QCoreApplication::arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("limit=")))
            limit = qint64(argument.mid(6).toDouble() * MB);
        else if (argument.startsWith(QLatin1String("rounds=")))
            rounds = std::clamp(argument.mid(7).toInt(), 1, 100);
    }
    if (!BenchWindow::start(FrameSize))
        return 1;
    Model::MemoryWatch const watch(Model::MemoryBudget::shared(), ProcessMemory::figuresWithin(limit));

    QTemporaryDir folder;
    QString const path = QDir(folder.path()).filePath(QStringLiteral("lasso.kw"));
    {
        std::unique_ptr<Model::KWScene> generated = generateScene();
        Model::SceneWriter(generated->scene(), nullptr).writeFile(path);
    }
    malloc_trim(0);

    MainWindow window;
    window.resize(1600, 1000);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the window was not shown\n");
    if (!BenchWindow::openAndAwaitChecks(window, path))
        return 1;
    Model::Scene* scene = window.quillmereScene();
    auto* canvas = window.findChild<UI::Paper*>();
    QUndoStack* undo = scene->undoStack();
    std::printf("opened: the caches' budget %.0f MB (a group limit of %.0f MB)\n",
                Model::MemoryBudget::shared().total() / MB, limit / MB);
    std::fflush(stdout);

    BusyLoad::Loops const loops(busy);
    char const* const phases[] = {"lasso chosen", "lasso", "move", "stamp", "cutter chosen", "cut", "undo"};
    LoopGaps gaps;
    int lifted = 0;
    for (int round = 0; round < rounds; ++round) {
        // A frame of its own, the ink layer on top active.
        gaps.setPhase("between");
        scene->setActiveFrameAndLayer(1 + (2 * round) % Frames, 0, Model::Scene::KeepWithinDrawnFrames);
        runEventLoopFor(1500);
        int const steps = undo->index();
        QPointF const centre(canvas->width() * (0.4 + 0.05 * (round % 4)), canvas->height() * 0.5);
        double const side = canvas->height() * 0.2;

        gaps.setPhase("lasso chosen");
        action(KW::Action::Lasso)->trigger();
        runEventLoopFor(300);
        gaps.setPhase("lasso");
        drag(canvas, square(centre, side));
        runEventLoopFor(300);
        lifted += undo->index() > steps;
        gaps.setPhase("move");
        drag(canvas, {centre, centre + QPointF(side * 0.25, 0), centre + QPointF(side * 0.5, side * 0.1)});
        runEventLoopFor(300);
        gaps.setPhase("stamp");
        action(KW::Action::StampFloatingSelection)->trigger();
        runEventLoopFor(300);

        gaps.setPhase("cutter chosen");
        action(KW::Action::Cutter)->trigger();
        runEventLoopFor(300);
        gaps.setPhase("cut");
        drag(canvas, square(centre - QPointF(side, 0), side));
        runEventLoopFor(300);
        action(KW::Action::StampFloatingSelection)->trigger();
        runEventLoopFor(300);

        gaps.setPhase("undo");
        while (undo->index() > steps) {
            undo->undo();
            runEventLoopFor(100);
        }
        gaps.setPhase("between");
        action(KW::Action::Draw)->trigger();
        runEventLoopFor(300);
    }
    std::printf("%d rounds, %d pieces lifted; the GUI thread's longest stretch of its own time between two "
                "turns of the event loop:",
                rounds, lifted);
    for (char const* phase : phases)
        std::printf(" %s %.0f ms;", phase, gaps.longestCpuMs(phase));
    std::printf("\n");
    // Each stretch of over 50 ms of the GUI thread's own work, with when it
    // ended on the monotonic clock (perf record -k CLOCK_MONOTONIC takes its
    // samples on it).
    for (LoopGaps::Felt const& g : gaps.allWorked())
        std::printf("  worked in %s: %.0f ms of its own in a gap of %.0f ms; ended at %.3f s of the "
                    "monotonic clock\n",
                    g.phase, g.cpuMs, g.ms, g.monotonicS);
    std::printf("load: %s\n", qPrintable(BenchProcess::load()));
    std::fflush(stdout);
    window.close();
    Model::shutdown();
    UI::shutdown();
    return 0;
}
