// The program's own memory through a long session in the real main window:
// a generated scene of more pictures than the caches may hold (two picture
// layers of distinct 1920 x 1080 pictures on every frame, two stroke layers
// on twos, 96 frames), saved and opened as a user opens a file, then worked
// through in rounds until the time is up: a play of a few seconds, steps
// with Right, the same steps with the light table on, jumps to frames here
// and there, the view zoomed in and out
// (each zoom makes pictures at another level), a stroke drawn, and a save
// every third round.
//
// Prints, every round, the anonymous memory (RssAnon: not the file's mapped
// pages), the budget the caches follow, the frames shown of those due
// while playing and the longest the event loop went without a turn through
// the play and the steps (and how many such gaps passed a quarter second),
// and through the steps with the light table apart, and through the round's
// stroke with the GUI thread's processor time for it; at the end, for each
// phase (a play's first half second, the light table turned on apart), the
// longest the GUI thread worked between two turns of its event loop, a
// stroke's press and moves (its start) apart from its release;
// at the end its peak beside the budget plus the program's
// own memory once the scene is open with nothing kept (the caches emptied,
// measured in the same run): what the peak may not outgrow however long the
// session lasts. Then a PNG export of the scene, with the anonymous memory
// before and after it.
//   bench/bench_longsession [minutes=N] [limit=MB] [size=4k] [frames=N]
//                           [reader=MB] [export=no|only] [--busy N]
// minutes: how long the session lasts (default 5). limit: the memory
// figures the caches follow are read as if the process ran in a control
// group of that limit, as a user's container or session slice may have it
// (run it in a real group instead to have the kernel hold it to one:
// longsession-limit.sh). size: frames of 3840 x 2160. frames: the scene's
// length (default 96). reader: a thread beside the session reads a file of
// that many MB over and over, filling the page cache as a copy or a backup
// running beside the program does. export=no: the session ends without
// the export; export=only: the export alone, from the scene just opened,
// with its time, its anonymous memory's peak and the longest event-loop gap
// through it.
#include "mainwindow/MainWindow.h"

#include "BenchProcess.h"
#include "BenchRendering.h"
#include "BenchWindow.h"
#include "BusyLoad.h"
#include "LoopGaps.h"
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
#include "settings/BacklightSettings.h"
#include "settings/ExportFramesSettings.h"
#include "tools/PenTool.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QFile>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QUndoStack>
#include <QTemporaryDir>

#include <malloc.h>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using BenchWindow::runEventLoopFor;

QSize FrameSize(1920, 1080);
constexpr double Fps = 24.0;
int Frames = 96;
constexpr int PictureLayers = 2;
constexpr int StrokeLayers = 2;
constexpr int PoolPerLayer = 12;
constexpr double MB = 1024.0 * 1024.0;

std::unique_ptr<Model::KWScene> generateScene()
{
    auto bundle = std::make_unique<Model::KWScene>(nullptr);
    Model::Scene* scene = bundle->scene();
    scene->setFrameSize(FrameSize, KW::FitMode::FitModeIgnore, nullptr);
    scene->setFrameRate(Fps);
    for (int l = 0; l < PictureLayers; ++l) {
        scene->addLayer(BenchRendering::picturesOnEveryFrame(scene, FrameSize, QStringLiteral("Pictures %1").arg(l + 1),
                                                             l == 0 ? 1.0 : 0.5, Frames, l * Frames),
                        0);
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

// Each gap over half a second in the order felt: where the session was, how
// much of it the GUI thread worked and how long it waited for a core, and
// when it ended on the monotonic clock (perf record -k CLOCK_MONOTONIC takes
// its samples on it).
void printLongGaps(LoopGaps const& gaps)
{
    QList<LoopGaps::Felt> inOrder = gaps.allFelt();
    std::stable_sort(inOrder.begin(), inOrder.end(),
                     [](auto const& a, auto const& b) { return a.monotonicS < b.monotonicS; });
    for (LoopGaps::Felt const& g : inOrder)
        if (g.ms > 500.0)
            std::printf("  gap in %s: %.0f ms, the GUI thread working %.0f ms, waiting for a core %.0f ms; "
                        "ended at %.3f s of the monotonic clock\n",
                        g.phase, g.ms, g.cpuMs, g.waitMs, g.monotonicS);
    // Each stretch of over 50 ms of the GUI thread's own work, however
    // short its gap: the work to find among a profiler's samples.
    QList<LoopGaps::Felt> worked = gaps.allWorked();
    std::stable_sort(worked.begin(), worked.end(),
                     [](auto const& a, auto const& b) { return a.monotonicS < b.monotonicS; });
    for (LoopGaps::Felt const& g : worked)
        std::printf("  worked in %s: %.0f ms of its own in a gap of %.0f ms; ended at %.3f s of the "
                    "monotonic clock\n",
                    g.phase, g.cpuMs, g.ms, g.monotonicS);
}

// A stroke across the canvas with the mouse, as a user draws one: the press
// and the moves in the phase "stroke start" (what the canvas makes for the
// stroke), the release in "stroke" (its landing).
void drawStroke(QWidget* canvas, int round, LoopGaps& gaps)
{
    gaps.setPhase("stroke start");
    auto const send = [canvas](QEvent::Type type, QPointF const& at, Qt::MouseButton button,
                               Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    };
    QPointF const from(canvas->width() * 0.3, canvas->height() * (0.3 + 0.05 * (round % 8)));
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 30; ++i) {
        send(QEvent::MouseMove, from + QPointF(i * canvas->width() * 0.013, i % 5 * 3.0), Qt::NoButton,
             Qt::LeftButton);
        runEventLoopFor(5);
    }
    gaps.setPhase("stroke");
    send(QEvent::MouseButtonRelease, from + QPointF(30 * canvas->width() * 0.013, 0.0), Qt::LeftButton,
         Qt::NoButton);
}

// Reads a file over and over on a thread of its own, as fast as it can.
class FileReader
{
public:
    FileReader(QString const& path, qint64 bytes)
        : m_path(QFile::encodeName(path))
    {
        int const out = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char> block(size_t(8) << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char(i * 2654435761u >> 24);
        for (qint64 written = 0; out >= 0 && written < bytes; written += qint64(block.size())) {
            if (::write(out, block.data(), block.size()) != ssize_t(block.size()))
                break;
        }
        if (out >= 0) {
            ::fsync(out);
            ::close(out);
        }
        m_thread = std::thread([this] {
            std::vector<char> buffer(size_t(8) << 20);
            while (!m_stop) {
                int const in = ::open(m_path.constData(), O_RDONLY);
                if (in < 0)
                    return;
                while (!m_stop && ::read(in, buffer.data(), buffer.size()) > 0)
                    m_read += qint64(buffer.size());
                ::close(in);
            }
        });
    }
    ~FileReader()
    {
        m_stop = true;
        m_thread.join();
        ::unlink(m_path.constData());
    }
    qint64 read() const { return m_read; }

private:
    QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_read{0};
    std::thread m_thread;
};

} // namespace

int main(int argc, char** argv)
{
    int const busy = BusyLoad::requested(argc, argv);
    BenchWindow::choosePlatform();
    QApplication app(argc, argv);
    double minutes = 5.0;
    qint64 limit = -1;
    qint64 reading = 0;
    bool exporting = true;
    bool exportOnly = false;
    for (QString const& argument : QCoreApplication::arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("minutes=")))
            minutes = std::clamp(argument.mid(8).toDouble(), 0.1, 600.0);
        else if (argument.startsWith(QLatin1String("limit=")))
            limit = qint64(argument.mid(6).toDouble() * MB);
        else if (argument == QLatin1String("size=4k"))
            FrameSize = QSize(3840, 2160);
        else if (argument.startsWith(QLatin1String("frames=")))
            Frames = std::clamp(argument.mid(7).toInt(), 8, 4000);
        else if (argument.startsWith(QLatin1String("reader=")))
            reading = qint64(argument.mid(7).toDouble() * MB);
        else if (argument == QLatin1String("export=no"))
            exporting = false;
        else if (argument == QLatin1String("export=only"))
            exportOnly = true;
    }
    if (!BenchWindow::start(FrameSize))
        return 1;

    // As the program follows the machine, or a group of the limit asked for
    // whose only member is this process.
    Model::MemoryWatch const watch(Model::MemoryBudget::shared(), ProcessMemory::figuresWithin(limit));

    QTemporaryDir folder;
    QString path = QDir(folder.path()).filePath(QStringLiteral("session.kw"));
    QString const saved = QDir(folder.path()).filePath(QStringLiteral("saved.kw"));
    // scene=PATH: the scene generated there before (by a run outside the
    // limit: the generator holds every picture at once), or generated now
    // and the run ends.
    QString given;
    for (QString const& argument : QCoreApplication::arguments().mid(1))
        if (argument.startsWith(QLatin1String("scene=")))
            given = argument.mid(6);
    if (!given.isEmpty() && QFile::exists(given)) {
        path = given;
    } else {
        std::printf("generating %d frames of %dx%d, %d picture layers and %d stroke layers...\n", Frames,
                    FrameSize.width(), FrameSize.height(), PictureLayers, StrokeLayers);
        std::fflush(stdout);
        {
            std::unique_ptr<Model::KWScene> generated = generateScene();
            Model::SceneWriter(generated->scene(), nullptr).writeFile(given.isEmpty() ? path : given);
        }
        if (!given.isEmpty())
            return 0;
    }
    // The generated pictures' memory goes back to the system, so that what
    // follows counts the program with the file open, not the generator.
    malloc_trim(0);

    MainWindow window;
    window.resize(1600, 1000);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the window was not shown\n");
    {
        // The open, until its checks end: the scene read, the first frame
        // and the sheet's thumbnails made.
        LoopGaps opening;
        opening.setPhase("open");
        if (!BenchWindow::openAndAwaitChecks(window, path))
            return 1;
        std::printf("through the open: the longest event-loop gap %.0f ms, %d gaps over 0.25 s; the GUI thread's "
                    "longest stretch of its own time %.0f ms\n",
                    opening.longestMs(), opening.felt(), opening.longestCpuMs("open"));
        printLongGaps(opening);
        std::fflush(stdout);
    }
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
    std::unique_ptr<FileReader> reader;
    if (reading > 0) {
        std::printf("a file of %.0f MB read over and over beside the session\n", reading / MB);
        std::fflush(stdout);
        reader = std::make_unique<FileReader>(QDir(folder.path()).filePath(QStringLiteral("read.bin")),
                                              reading);
    }
    BenchWindow::PaintCounter counter(canvas);
    ProcessMemory::AnonymousPeak peak;
    qint64 lowestBudget = budget.total();
    qint64 highestBudget = budget.total();
    QElapsedTimer session;
    session.start();
    QRandomGenerator random(80);
    double const zooms[] = {0.5, 1.0, 0.25, 0.75};
    int round = 0;
    LoopGaps gaps;
    double longestGap = 0.0;
    int feltGaps = 0;
    double longestStrokeGap = 0.0;
    int feltStrokeGaps = 0;
    double strokeCpu = 0.0;
    double longestLitGap = 0.0;
    int feltLitGaps = 0;
    int shownSum = 0;
    int strokes = 0;
    double firstStrokeStart = 0.0;
    double dueSum = 0.0;
    while (!exportOnly && session.elapsed() < minutes * 60000.0) {
        gaps.setPhase("zoom");
        canvas->setZoomLevel(zooms[round % 4]);
        show(scene, 1);
        runEventLoopFor(200);
        counter.reset();
        gaps.restart();
        QElapsedTimer played;
        played.start();
        gaps.setPhase("play start");
        controller->startPlayback();
        runEventLoopFor(500);
        gaps.setPhase("play");
        runEventLoopFor(4500);
        controller->stopPlayback();
        double const playGap = gaps.longestMs();
        int const playFelt = gaps.felt();
        gaps.restart();
        double const due = played.elapsed() * Fps / 1000.0;
        int const shown = counter.shown;
        shownSum += shown;
        dueSum += due;
        window.activateWindow();
        gaps.setPhase("steps");
        auto const stepOn = [&window] {
            for (int i = 0; i < 24; ++i) {
                QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
                QTest::keyClick(target, Qt::Key_Right);
                runEventLoopFor(40);
            }
        };
        stepOn();
        double const stepGap = gaps.longestMs();
        int const stepFelt = gaps.felt();
        longestGap = std::max({longestGap, playGap, stepGap});
        feltGaps += playFelt + stepFelt;
        // The same steps with the light table on: each one shows the
        // neighbours' drawings under the frame too.
        Model::BacklightSettings const unlit = scene->backlightSettings();
        Model::BacklightSettings lit = unlit;
        lit.enabled = true;
        gaps.setPhase("light table");
        scene->setBacklightSettings(lit);
        runEventLoopFor(200);
        gaps.setPhase("lit steps");
        gaps.restart();
        stepOn();
        double const litGap = gaps.longestMs();
        int const litFelt = gaps.felt();
        longestLitGap = std::max(longestLitGap, litGap);
        feltLitGaps += litFelt;
        scene->setBacklightSettings(unlit);
        gaps.setPhase("jumps");
        for (int i = 0; i < 12; ++i) {
            show(scene, 1 + int(random.bounded(Frames)));
            runEventLoopFor(100);
        }
        QUndoStack* undo = scene->undoStack();
        QUndoCommand const* before = undo->index() > 0 ? undo->command(undo->index() - 1) : nullptr;
        gaps.restart();
        double const strokeStart = BenchProcess::threadCpuSeconds();
        drawStroke(canvas, round, gaps);
        if (round == 0)
            firstStrokeStart = gaps.longestCpuMs("stroke start");
        runEventLoopFor(100);
        double const strokeMs = (BenchProcess::threadCpuSeconds() - strokeStart) * 1000.0;
        double const strokeGap = gaps.longestMs();
        int const strokeFelt = gaps.felt();
        longestStrokeGap = std::max(longestStrokeGap, strokeGap);
        feltStrokeGaps += strokeFelt;
        strokeCpu += strokeMs;
        strokes += undo->index() > 0 && undo->command(undo->index() - 1) != before ? 1 : 0;
        gaps.setPhase("save");
        if (round % 3 == 2 && !window.saveScene(scene, saved))
            std::fprintf(stderr, "the save failed\n");
        gaps.setPhase("between");
        lowestBudget = std::min(lowestBudget, budget.total());
        highestBudget = std::max(highestBudget, budget.total());
        // What the allocator hands out against what it keeps from the
        // system: the gap is memory freed but not given back.
        struct mallinfo2 const allocator = mallinfo2();
        std::printf("  round %d at %.0f s: anonymous %.0f MB (peak %.0f MB; allocated %.0f MB, free in the "
                    "allocator %.0f MB), budget %.0f MB, held %.0f MB; "
                    "play showed %d of %.0f frames due (%.2f); the longest event-loop gap through the play "
                    "%.0f ms (%d over 0.25 s), through the steps %.0f ms (%d over 0.25 s), with the light "
                    "table %.0f ms (%d over 0.25 s), through the stroke %.0f ms (%d over 0.25 s; the GUI "
                    "thread %.0f ms)%s\n",
                    round, session.elapsed() / 1000.0, ProcessMemory::anonymous() / MB, peak.peak() / MB,
                    (allocator.uordblks + allocator.hblkhd) / MB, allocator.fordblks / MB,
                    budget.total() / MB, budget.held() / MB, shown, due, shown / std::max(1.0, due),
                    playGap, playFelt, stepGap, stepFelt, litGap, litFelt, strokeGap, strokeFelt, strokeMs, reader ? qPrintable(QStringLiteral("; %1 MB read beside").arg(reader->read() / MB, 0, 'f', 0)) : "");
        std::fflush(stdout);
        ++round;
    }
    // A PNG export of every frame, as the user exports at the end of the
    // work: the memory it used goes back afterwards.
    if (exporting) {
        runEventLoopFor(1000);
        qint64 const before = ProcessMemory::anonymous();
        // exports=DIR: the files stay there, to be compared with those of
        // another run.
        QString kept;
        for (QString const& argument : QCoreApplication::arguments().mid(1))
            if (argument.startsWith(QLatin1String("exports=")))
                kept = argument.mid(8);
        QTemporaryDir exports;
        Model::ExportFramesSettings frames;
        frames.name = QStringLiteral("f");
        frames.exportDir = kept.isEmpty() ? exports.path() : kept;
        frames.combineLayers = true;
        peak.reset();
        gaps.restart();
        QElapsedTimer exportClock;
        exportClock.start();
        {
            QProgressDialog progress(&window);
            progress.setMinimumDuration(1000);
            scene->exportFrames(frames, progress);
        }
        double const exportSeconds = exportClock.elapsed() / 1000.0;
        double const exportGap = gaps.longestMs();
        int const exportFelt = gaps.felt();
        qint64 const exportPeak = peak.peak();
        runEventLoopFor(1000);
        qint64 const after = ProcessMemory::anonymous();
        int const files = QDir(frames.exportDir).entryList({QStringLiteral("f.*.png")}, QDir::Files).size();
        std::printf("a PNG export of %d frames: anonymous memory %.0f MB before, %.0f MB after (%.2f)\n",
                    scene->maximumFrameNumber(), before / MB, after / MB, after / double(std::max<qint64>(1, before)));
        std::printf("the export took %.1f s, wrote %d files; anonymous memory peak %.0f MB through it; the "
                    "longest event-loop gap through it %.0f ms (%d over 0.25 s)\n",
                    exportSeconds, files, exportPeak / MB, exportGap, exportFelt);
        std::fflush(stdout);
    }
    double const allowed = double(overhead + highestBudget);
    std::printf("%d rounds in %.1f min: anonymous memory peak %.0f MB; the program with nothing kept "
                "%.0f MB + the budget (%.0f-%.0f MB) = %.0f MB; peak / that %.2f\n",
                round, session.elapsed() / 60000.0, peak.peak() / MB, overhead / MB, lowestBudget / MB,
                highestBudget / MB, allowed / MB, peak.peak() / allowed);
    std::printf("plays showed %d of %.0f frames due (%.2f); strokes drawn %d of %d\n", shownSum, dueSum,
                shownSum / std::max(1.0, dueSum), strokes, round);
    std::printf("through the plays and steps: the longest event-loop gap %.0f ms, %d gaps over 0.25 s\n",
                longestGap, feltGaps);
    std::printf("through the steps with the light table: the longest event-loop gap %.0f ms, %d gaps "
                "over 0.25 s\n",
                longestLitGap, feltLitGaps);
    std::printf("through the strokes: the longest event-loop gap %.0f ms, %d gaps over 0.25 s; the GUI "
                "thread %.0f ms a stroke\n",
                longestStrokeGap, feltStrokeGaps, strokeCpu / std::max(1, round));
    // Every gap felt through the whole session (the jumps, strokes and saves
    // too), by the phase it fell in, with the GUI thread's own processor
    // time in it: a gap of little of its own is the thread waiting for a
    // core.
    QList<LoopGaps::Felt> felt = gaps.allFelt();
    std::sort(felt.begin(), felt.end(), [](auto const& a, auto const& b) { return a.ms > b.ms; });
    int const overHalf = int(std::count_if(felt.begin(), felt.end(), [](auto const& g) { return g.ms > 500.0; }));
    std::printf("through the whole session: the longest event-loop gap %.0f ms, %d gaps over 0.25 s, %d over 0.5 s\n",
                felt.isEmpty() ? 0.0 : felt.first().ms, int(felt.size()), overHalf);
    for (char const* phase : {"play start", "play", "steps", "light table", "lit steps", "jumps", "stroke start", "stroke", "save", "zoom",
                              "between"}) {
        auto const in = [phase](LoopGaps::Felt const& g) { return std::strcmp(g.phase, phase) == 0; };
        auto const longest = std::find_if(felt.begin(), felt.end(), in);
        if (longest == felt.end())
            continue;
        std::printf("  in %s: %d gaps over 0.25 s, %d over 0.5 s; the longest %.0f ms, the GUI thread working %.0f ms of it\n",
                    phase, int(std::count_if(felt.begin(), felt.end(), in)),
                    int(std::count_if(felt.begin(), felt.end(), [&](auto const& g) { return in(g) && g.ms > 500.0; })),
                    longest->ms, longest->cpuMs);
    }
    printLongGaps(gaps);
    // The zoom changes apart: each one shows the frame at another level.
    auto const zoomed = [](LoopGaps::Felt const& g) { return std::strcmp(g.phase, "zoom") == 0; };
    auto const longestZoom = std::find_if(felt.begin(), felt.end(), zoomed);
    std::printf("through the zoom changes: the longest event-loop gap %.0f ms, %d gaps over 0.25 s, %d over 0.5 s\n",
                longestZoom == felt.end() ? 0.0 : longestZoom->ms,
                int(std::count_if(felt.begin(), felt.end(), zoomed)),
                int(std::count_if(felt.begin(), felt.end(), [&](auto const& g) { return zoomed(g) && g.ms > 500.0; })));
    std::printf("the GUI thread's longest stretch of its own time between two turns of the event loop:");
    for (char const* phase : {"play start", "play", "steps", "light table", "lit steps", "jumps", "stroke start", "stroke", "zoom"})
        std::printf(" %s %.0f ms;", phase, gaps.longestCpuMs(phase));
    std::printf("\n");
    std::printf("at the strokes' start: the GUI thread's longest stretch of its own time %.0f ms (the first "
                "stroke's %.0f ms)\n",
                gaps.longestCpuMs("stroke start"), firstStrokeStart);
    std::printf("load: %s\n", qPrintable(BenchProcess::load()));
    std::fflush(stdout);
    window.close();
    Model::shutdown();
    UI::shutdown();
    return 0;
}
