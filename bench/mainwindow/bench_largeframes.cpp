// Large frames in the real main window: a generated scene at HD and at 4K
// (a few seconds of a short on twos: a picture layer whose background
// changes every second, four stroke layers of drawings as a user makes
// them, the sound and note layers a new scene has), saved and opened as a
// user opens a file, in a window of 1600 x 1000 whose canvas, fitted to the
// frame, shows the 4K frame at about a third of its size.
//
// Prints, for each size:
// - frames shown / due while playing at 25 fps, how many frames the one
//   shown lay behind the one due when it was painted (the sound's place:
//   median and worst), and the processor time of all the program's threads
//   per frame shown, beside what making one frame from nothing costs on one
//   thread (FrameCost) in the same run;
// - what the parts of showing a frame cost at full size on one thread
//   (processor time, median over frames): making its layer pictures, of
//   which colouring the coverage; blending them into the frame kept on
//   screen, as a play does; composing them into a new frame, as a step
//   does, while the frames composed before are kept, as the cache keeps
//   them (only when "parts" is asked for);
// - steps shown / pressed while Right is held (auto-repeat at 25 a second),
//   how long after the key's release the last step showed, and the
//   processor time per step shown;
// - the longest the window went without an answer (a gap between two ticks
//   of a 2 ms timer on its thread) while opening, saving, autosaving,
//   exporting the frames as PNG and clearing the drawings of every cell of
//   a layer;
// - the longest gap while a package of the first PackageFrames frames (an
//   image per exposure of each layer, as PNG) is exported over an earlier
//   one, beside the longest time painting one layer's exposure on the GUI
//   thread takes, the first time and again (what an export that paints
//   there would cost);
// - the frame exports' times (PNG and OpenEXR) / the MP4 export's time of
//   the same frames.
//   bench/bench_largeframes [--busy N] [hd|4k [parts|play|step|save|export|package|edit[,...]]]
// (a size alone, or some parts of the run after the open, to look at them
// alone; with --busy, N busy loops at normal priority run beside the plays
// and steps, as on a machine with other work). QUILLMERE_BENCH_KEEP=<folder> keeps the exported files there, in a
// folder per size, to compare them with another build's.
#include "mainwindow/MainWindow.h"

#include "BenchProcess.h"
#include "BenchRendering.h"
#include "BenchWindow.h"
#include "BusyLoad.h"
#include "FrameCost.h"
#include "HeldKeySteps.h"
#include "LoopGaps.h"
#include "PaintCounter.h"
#include "playback/PlaybackController.h"
#include "rendering/FrameComposition.h"
#include "rendering/LayerPictureCache.h"

#include "canvas/Paper.h"
#include "commands/ClearDrawingMakingBlank.h"
#include "display/FrameRecipe.h"
#include "drawings/ImageDrawing.h"
#include "files/SceneWriter.h"
#include "models/SceneModel.h"
#include "scene/AnnotationLayer.h"
#include "scene/KWScene.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "scene/Scene.h"
#include "scene/VisualLayer.h"
#include "audio/AudioLayer.h"
#include "export/ExportImage.h"
#include "settings/ExportExposureSheetSettings.h"
#include "settings/ExportFramesSettings.h"
#include "settings/ExportVideoSettings.h"
#include "tools/PenTool.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

using BenchWindow::PaintCounter;
using BenchWindow::runEventLoopFor;

constexpr double Fps = 25.0;
constexpr int Frames = 100;
constexpr int StrokeLayers = 4;
constexpr int PoolPerLayer = 6;
constexpr int PlaySeconds = 8;
constexpr int StepCount = 75;
// A few frames: on twos, an exposure of each stroke layer every other frame.
constexpr int PackageFrames = 12;

QImage background(QSize const& size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 255 / size.width() + seed * 40) & 255, (y * 255 / size.height()) & 255,
                           ((x ^ y) >> 3) & 255);
    }
    return image;
}

std::unique_ptr<Model::KWScene> generateScene(QSize const& size)
{
    auto bundle = std::make_unique<Model::KWScene>(nullptr);
    Model::Scene* scene = bundle->scene();
    scene->setFrameSize(size, KW::FitMode::FitModeIgnore, nullptr);
    scene->setFrameRate(Fps);

    auto pictures = std::make_shared<Model::ReferenceLayer>(size, scene);
    pictures->setName(QStringLiteral("Background"));
    pictures->frames().clear();
    for (int f = 0; f < Frames; ++f) {
        if (f % int(Fps) == 0)
            pictures->frames().append(std::make_shared<Model::LayerItem>(
                Model::LayerItem::Original, QUuid::createUuid(),
                std::make_shared<Model::ImageDrawing>(background(size, f))));
        else
            pictures->frames().append(std::make_shared<Model::LayerItem>(pictures->frames().last()->drawing));
    }
    scene->addLayer(pictures, 0);

    static QObject owner;
    auto* pen = new Model::PenTool(Model::Tool::Pencil, &owner);
    pen->setSizeRangePercent(5.0, 15.0);
    QStringList const names{"Tone", "Colour", "Clean-up", "Rough"};
    for (int l = 0; l < StrokeLayers; ++l) {
        auto const layer = BenchRendering::layerOnTwos(scene, pen, size, QColor::fromHsv(l * 80, 200, 140), names.at(l), Frames,
                                                       PoolPerLayer, quint32(l * 100 + 1));
        scene->addLayer(layer, 0);
    }
    scene->addLayer(std::make_shared<Model::AudioLayer>(scene), scene->numLayers());
    scene->addLayer(std::make_shared<Model::AnnotationLayer>(scene), scene->numLayers());
    scene->setFrameRange(1, Frames, 1, 0);
    scene->setActiveFrameAndLayer(1, 0, Model::Scene::KeepWithinDrawnFrames);
    return bundle;
}

double play(MainWindow& window, Model::Scene* scene, PaintCounter& counter, double frameCost)
{
    auto* controller = window.findChild<PlaybackController*>();
    scene->setActiveFrameAndLayer(1, 0, Model::Scene::KeepWithinDrawnFrames);
    runEventLoopFor(500);
    counter.reset();
    int const madeBefore = Model::LayerPictureCache::shared().madeOnDemand();
    QElapsedTimer wall;
    wall.start();
    double const cpu0 = BenchProcess::cpuSeconds();
    counter.startTimeline(1, Fps, 1, Frames);
    QMetaObject::Connection const dues = QObject::connect(
        controller, &PlaybackController::showFrame, &counter, [&counter](int frame) { counter.noteDue(frame); });
    controller->startPlayback();
    runEventLoopFor(PlaySeconds * 1000);
    double const cpu = BenchProcess::cpuSeconds() - cpu0;
    int const due = std::min(Frames, int(wall.elapsed() * Fps / 1000.0) + 1);
    int const shown = std::min(counter.shown, due);
    // The figures as the play stops: the canvas going back to the first
    // frame after it is not part of the play.
    int const medianLag = counter.medianLag();
    int const worstLag = counter.worstLag();
    int const medianSoundLag = counter.medianSoundLag();
    int const worstSoundLag = counter.worstSoundLag();
    BenchWindow::PaintCounter::Lag const worstSoundLagAt = counter.worstSoundLagAt;
    int const madeWhileShowing = Model::LayerPictureCache::shared().madeOnDemand() - madeBefore;
    controller->stopPlayback();
    QObject::disconnect(dues);
    runEventLoopFor(500);
    double const perFrame = cpu / std::max(1, shown);
    std::printf("  playing at %.0f fps: frames shown / due %d / %d = %.3f, behind the sound by %d "
                "frames (median; worst %d); processor %.3f s per frame shown = %.1f x making one "
                "(%.3f s) (layer pictures made while showing: %d); behind the player's frame due, "
                "which follows the sound heard, by %d (median; worst %d, %.0f ms into the play, on frame %d)\n",
                Fps, shown, due, double(shown) / std::max(1, due), medianLag, worstLag, perFrame,
                perFrame / std::max(1e-9, frameCost), frameCost, madeWhileShowing, medianSoundLag,
                worstSoundLag, worstSoundLagAt.atMs, worstSoundLagAt.frame);
    return double(shown) / std::max(1, due);
}

void frameParts(Model::Scene const& scene, QList<int> const& frames)
{
    std::vector<double> making, colouring, blending, composing;
    QImage shown(scene.frameSize(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    std::vector<Model::LayerPicture> composed;
    for (int const frame : frames) {
        std::optional<Model::LayerPictureCache::Request> const request = Model::FrameRecipe::frameRequest(
            Model::FrameRecipe(scene).scrubLayerParts(frame), frame, 1);
        if (!request)
            continue;
        Model::FrameComposition const* composition = request->frame.get();
        QList<Model::LayerPicture> pictures;
        double made = 0.0;
        double coloured = 0.0;
        for (Model::FrameComposition::Layer const& layer : composition->layers()) {
            Model::LayerPictureCache::Request const& request = layer.request;
            double const start = BenchProcess::threadCpuSeconds();
            pictures.append(request.coverage.isNull()
                                ? Model::LayerPicture::ofPicture(request.picture, request.frameSize, 1)
                                : Model::LayerPicture::ofCoverage(request.coverage, request.table, 1));
            made += BenchProcess::threadCpuSeconds() - start;
            if (request.coverage.isNull())
                continue;
            QImage const coverage = request.coverage.coverage(request.coverage.inkBounds());
            double const colourStart = BenchProcess::threadCpuSeconds();
            Model::ColouredInk const ink = Model::ColouredInk::make(coverage, coverage.rect(), request.table, true);
            coloured += BenchProcess::threadCpuSeconds() - colourStart;
        }
        making.push_back(made);
        colouring.push_back(coloured);

        double const blendStart = BenchProcess::threadCpuSeconds();
        shown.fill(Qt::transparent);
        {
            QPainter painter(&shown);
            for (qsizetype i = 0; i < pictures.size(); ++i) {
                Model::FrameComposition::Layer const& layer = composition->layers().at(i);
                painter.setOpacity(layer.request.picture.isNull() ? 1.0 : layer.opacity);
                pictures.at(i).paint(&painter, layer.part);
            }
        }
        blending.push_back(BenchProcess::threadCpuSeconds() - blendStart);

        double const composeStart = BenchProcess::threadCpuSeconds();
        composed.push_back(composition->compose(pictures));
        composing.push_back(BenchProcess::threadCpuSeconds() - composeStart);
    }
    std::printf("  one frame at full size on one thread (median of %d): layer pictures made in %.1f ms "
                "(colouring %.1f ms), blended into the frame shown in %.1f ms, composed into a new "
                "frame in %.1f ms\n",
                int(making.size()), BenchProcess::median(making) * 1e3, BenchProcess::median(colouring) * 1e3,
                BenchProcess::median(blending) * 1e3, BenchProcess::median(composing) * 1e3);
}

// Right held down: the key's auto-repeat at 25 presses a second, sent as due
// by the wall clock, then its release.
void step(MainWindow& window, Model::Scene* scene, PaintCounter& counter, double frameCost)
{
    int const madeBefore = Model::LayerPictureCache::shared().madeOnDemand();
    int const framesBefore = Model::LayerPictureCache::shared().framesMadeOnDemand();
    double const cpu0 = BenchProcess::cpuSeconds();
    HeldKeySteps::Figures const steps = HeldKeySteps::run(window, *scene, counter, StepCount, Fps);
    double const perStep = (BenchProcess::cpuSeconds() - cpu0) / std::max(1, steps.shown);
    std::printf("  stepping, Right held at 25/s: steps shown / pressed %d / %d = %.3f, last step "
                "shown %.0f ms after the release; processor %.3f s per step shown = %.1f x making "
                "one frame (active frame %d; presses sent late with another: %d; "
                "layer pictures made while showing: %d; frames blended while showing: %d)\n",
                steps.shown, steps.pressed, double(steps.shown) / std::max(1, steps.pressed),
                steps.lastAfterReleaseMs, perStep, perStep / std::max(1e-9, frameCost), steps.lastFrame,
                steps.together, Model::LayerPictureCache::shared().madeOnDemand() - madeBefore,
                Model::LayerPictureCache::shared().framesMadeOnDemand() - framesBefore);
}

void exports(Model::Scene* scene, MainWindow& window, LoopGaps& meter, QString const& folder)
{
    QDir(folder).mkpath(QStringLiteral("frames"));
    QDir(folder).mkpath(QStringLiteral("movie"));
    Model::ExportFramesSettings frames;
    frames.name = QStringLiteral("f");
    frames.exportDir = QDir(folder).filePath(QStringLiteral("frames"));
    frames.combineLayers = true;
    frames.clones = Model::ExportFramesSettings::IncludeClonesSimpleSequence;
    // Each export as the window runs it: under a modal progress dialog.
    auto const timed = [&](auto&& work, double* seconds) {
        return meter.measure([&] {
            QProgressDialog progress(&window);
            progress.setWindowModality(Qt::WindowModal);
            progress.setMinimumDuration(1000);
            QElapsedTimer timer;
            timer.start();
            work(progress);
            *seconds = timer.nsecsElapsed() / 1e9;
        });
    };
    Model::ExportVideoSettings movie;
    movie.name = QStringLiteral("m.mp4");
    movie.exportDir = QDir(folder).filePath(QStringLiteral("movie"));
    movie.videoFormat = Model::ExportVideoSettings::MP4;
    // Untimed first: the drawings' strokes are read and rasterised the
    // first time a frame shows them, and whichever export came first would
    // pay for that alone.
    {
        QProgressDialog progress(&window);
        scene->exportVideo(movie, progress);
    }
    double framesSeconds = 0.0;
    double const framesGap =
        timed([&](QProgressDialog& progress) { scene->exportFrames(frames, progress); }, &framesSeconds);
    double movieSeconds = 0.0;
    double const movieGap =
        timed([&](QProgressDialog& progress) { scene->exportVideo(movie, progress); }, &movieSeconds);
    QDir(folder).mkpath(QStringLiteral("exr"));
    frames.exportDir = QDir(folder).filePath(QStringLiteral("exr"));
    frames.imageFormat = Model::ExportFramesSettings::OpenEXR;
    double exrSeconds = 0.0;
    double const exrGap =
        timed([&](QProgressDialog& progress) { scene->exportFrames(frames, progress); }, &exrSeconds);
    frames.exportDir = QDir(folder).filePath(QStringLiteral("frames"));
    int const written = int(QDir(frames.exportDir).entryList(QDir::Files).size());
    std::printf("  frame export (PNG): %d files in %.2f s, longest gap %.0f ms; MP4 export %.2f s "
                "(longest gap %.0f ms); frame export / MP4 export %.2f\n",
                written, framesSeconds, framesGap, movieSeconds, movieGap,
                framesSeconds / std::max(1e-9, movieSeconds));
    std::printf("  frame export (OpenEXR): %.2f s, longest gap %.0f ms; / MP4 export %.2f\n", exrSeconds,
                exrGap, exrSeconds / std::max(1e-9, movieSeconds));
}

// The longest one layer's exposure takes to paint at full size, as an
// export painting on the GUI thread paints it: the first time (again, when
// an earlier export painted it so) and the second time.
std::pair<double, double> longestLayerPaintMs(Model::Scene const& scene)
{
    std::pair<double, double> longest;
    for (int index = 0; index < scene.numLayers(); ++index) {
        auto const* layer = qobject_cast<Model::VisualLayer const*>(scene.layer(index).get());
        if (!layer)
            continue;
        for (int frame = 1; frame <= PackageFrames; frame += 2) {
            for (double* pass : {&longest.first, &longest.second}) {
                QElapsedTimer timer;
                timer.start();
                QImage image = Model::ExportImage::canvas(scene.frameSize(), true);
                QPainter painter(&image);
                Model::ExportImage::paintLayer(painter, *layer, frame, image.rect(), 1.0, false);
                painter.end();
                *pass = std::max(*pass, timer.nsecsElapsed() / 1e6);
            }
        }
    }
    return longest;
}

void packageExport(Model::Scene* scene, MainWindow& window, LoopGaps& meter, QString const& folder)
{
    Model::ExportExposureSheetSettings settings;
    settings.name = QStringLiteral("p.oca");
    settings.exportDir = folder;
    settings.frames = Model::ExportSettings::RangeOnly;
    scene->setFrameRange(1, PackageFrames, scene->activeFrame(), scene->activeLayerIdx());
    // Untimed first: the drawings' strokes are read and rasterised the first
    // time a frame shows them. The timed export then replaces this package.
    {
        QProgressDialog progress(&window);
        scene->exportExposureSheet(settings, progress);
    }
    std::pair<double, double> const paintMs = longestLayerPaintMs(*scene);
    double seconds = 0.0;
    double const gap = meter.measure([&] {
        QProgressDialog progress(&window);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(1000);
        QElapsedTimer timer;
        timer.start();
        scene->exportExposureSheet(settings, progress);
        seconds = timer.nsecsElapsed() / 1e9;
    });
    int files = 0;
    for (QString const& layer : QDir(QDir(folder).filePath(settings.name)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        files += int(QDir(QDir(folder).filePath(settings.name + QLatin1Char('/') + layer)).entryList(QDir::Files).size());
    std::printf("  package export (PNG) of frames 1-%d: %d images in %.2f s, longest gap %.0f ms; one "
                "layer's exposure painted in at most %.0f ms, again in %.0f ms\n",
                PackageFrames, files, seconds, gap, paintMs.first, paintMs.second);
    scene->setFrameRange(1, Frames, scene->activeFrame(), scene->activeLayerIdx());
}

void run(QSize const& size, char const* name, QString const& part, int busy)
{
    auto const doing = [&part](char const* what) {
        return part.isEmpty() || part.split(QLatin1Char(',')).contains(QLatin1String(what));
    };
    std::printf("%s (%dx%d), %d frames, %d stroke layers and a picture layer:\n", name, size.width(),
                size.height(), Frames, StrokeLayers);
    std::fflush(stdout);
    QTemporaryDir folder;
    QString const path = QDir(folder.path()).filePath(QStringLiteral("generated.kw"));
    {
        std::unique_ptr<Model::KWScene> generated = generateScene(size);
        Model::SceneWriter(generated->scene(), nullptr).writeFile(path);
    }
    Model::OffscreenRenderer::instance()->initialize(size);

    MainWindow window;
    window.resize(1600, 1000);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the window was not shown\n");
    runEventLoopFor(300);
    auto* canvas = window.findChild<UI::Paper*>();
    LoopGaps meter;

    QElapsedTimer opening;
    opening.start();
    bool opened = false;
    double const openGap = meter.measure([&] { opened = window.openFile(path); });
    if (!opened) {
        std::fprintf(stderr, "the generated scene does not open\n");
        return;
    }
    // Fitted into the window, as a user looks at the whole frame.
    if (canvas)
        canvas->fitToView();
    runEventLoopFor(1000);
    Model::Scene* scene = window.quillmereScene();
    std::printf("  opened in %.0f ms, longest gap %.0f ms; the canvas shows it at %.2f of its size\n",
                double(opening.elapsed()), openGap, canvas ? canvas->zoomLevel() : 0.0);
    std::fflush(stdout);

    // Asked for alone: the pictures it makes would be ready for the plays.
    if (part.split(QLatin1Char(',')).contains(QLatin1String("parts"))) {
        QList<int> frames;
        for (int frame = 1; frame <= Frames; frame += 8)
            frames.append(frame);
        frameParts(*scene, frames);
        std::fflush(stdout);
    }

    PaintCounter counter(canvas);
    double const frameCost =
        doing("play") || doing("step") ? FrameCost::makingSeconds(*scene, {1, 26, 51, 76}) : 0.0;
    {
        BusyLoad::Loops const loops(doing("play") || doing("step") ? busy : 0);
        if (doing("play"))
            play(window, scene, counter, frameCost);
        std::fflush(stdout);
        if (doing("step"))
            step(window, scene, counter, frameCost);
        std::printf("  load: %s\n", qPrintable(BenchProcess::load()));
        std::fflush(stdout);
    }

    if (doing("save")) {
        QString const saved = QDir(folder.path()).filePath(QStringLiteral("saved.kw"));
        double const saveGap = meter.measure([&] { window.saveScene(scene, saved); });
        scene->undoStack()->push(new QUndoCommand(QStringLiteral("edit")));
        double const autosaveGap = meter.measure([&] { window.autosaveScene(); });
        std::printf("  save: longest gap %.0f ms; autosave: longest gap %.0f ms\n", saveGap, autosaveGap);
        std::fflush(stdout);
    }

    if (doing("export")) {
        QString const keep = qEnvironmentVariable("QUILLMERE_BENCH_KEEP");
        QString const into = keep.isEmpty() ? folder.path() : QDir(keep).filePath(QString::fromLatin1(name));
        QDir().mkpath(into);
        exports(scene, window, meter, into);
    }
    if (doing("package")) {
        QString const into = QDir(folder.path()).filePath(QStringLiteral("package"));
        QDir().mkpath(into);
        packageExport(scene, window, meter, into);
    }
    std::fflush(stdout);
    if (!doing("edit")) {
        window.close();
        return;
    }

    // Clear Drawing over every cell of the layer on top.
    Model::KWScene* kwscene = Model::KWScene::currentKWScene();
    QList<QModelIndex> cells;
    for (int frame = 1; frame <= Frames; ++frame)
        cells << kwscene->sceneModel()->index(frame - 1, 0);
    double const editGap = meter.measure([&] {
        scene->undoStack()->push(new Commands::ClearDrawingMakingBlank(kwscene, cells));
        QApplication::processEvents();
    });
    std::printf("  Clear Drawing over %d cells: longest gap %.0f ms\n", int(cells.size()), editGap);
    std::fflush(stdout);
    window.close();
    runEventLoopFor(200);
}

} // namespace

int main(int argc, char** argv)
{
    int const busy = BusyLoad::requested(argc, argv);
    BenchWindow::choosePlatform();
    QApplication app(argc, argv);
    if (!BenchWindow::start(QSize(3840, 2160)))
        return 1;
    QString const only = argc > 1 ? QString::fromLatin1(argv[1]).toLower() : QString();
    QString const part = argc > 2 ? QString::fromLatin1(argv[2]).toLower() : QString();
    if (only.isEmpty() || only == QLatin1String("hd"))
        run(QSize(1920, 1080), "HD", part, busy);
    if (only.isEmpty() || only == QLatin1String("4k"))
        run(QSize(3840, 2160), "4K", part, busy);
    Model::shutdown();
    UI::shutdown();
    return 0;
}
