// Cost of one scroll step of the exposure sheet: the view moves down by one
// row and its whole viewport is painted again, as after a wheel step that
// Qt could not scroll in place. The sheet shows twelve stroke layers, an
// original every eight frames and holds between them, once 200 frames long
// (the baseline) and once 2,000 frames long. A step only touches the rows in
// view, so the two must cost the same; a line prints their ratio. Last, the
// layer header painted with names a little too long for a column and with
// names as long as the rename field takes, which must cost the same too.
// And one frame step of a play beside a paint of the whole sheet: a step
// repaints the two rows it leaves and reaches, a small part of the sheet.
//
// Thumbnails are made once per drawing and size and then kept by the
// drawings: every position is visited once before timing, so that the
// figures are those of a user scrolling back and forth.
//
// With "--reference" (and "--busy N" for busy loops beside it), only the
// GUI thread's longest stretch while the sheet shows a scene of large
// pictures already decoded into the picture cache, as after an open: 240
// frames of three reference layers of 1920 x 1080 pictures (each cell its
// own drawing; the pixels of a pool of pictures shared), first shown and
// then paged through to the end, each until every thumbnail in view is
// painted; with the load. bench/xsheet/reference-beside.sh runs it beside a
// baseline build.
#include "BenchPictures.h"
#include "BenchProcess.h"
#include "BusyLoad.h"
#include "LoopGaps.h"

#include "drawings/ImageDrawing.h"
#include "drawings/StrokeDrawing.h"
#include "drawings/ThumbnailMaker.h"
#include "files/PayloadText.h"
#include "images/PictureCache.h"
#include "models/FrameRangeModel.h"
#include "models/SceneModel.h"
#include "scene/KWScene.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "scene/Scene.h"
#include "scene/StrokeLayer.h"
#include "startup/Init.h"
#include "strokes/BitmapStroke.h"
#include "xsheet/XSheet.h"
#include "xsheet/XSheetHeader.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QScrollBar>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace {

const QSize FrameSize(192, 108);
constexpr int LayerCount = 12;
constexpr int HoldRun = 8;
constexpr int ShortScene = 200;
constexpr int LongScene = 2000;

std::shared_ptr<Model::LayerItem> original(int seed)
{
    auto drawing = std::make_shared<Model::StrokeDrawing>(FrameSize);
    QImage block(QSize(40 + seed % 50, 30 + seed % 40), QImage::Format_Alpha8);
    block.fill(200);
    drawing->appendStroke(std::make_unique<Model::BitmapStroke>(
        block, QRect(QPoint(seed % 100, seed % 60), block.size())));
    return std::make_shared<Model::LayerItem>(Model::LayerItem::Original, QUuid::createUuid(), drawing);
}

struct Sheet
{
    explicit Sheet(int frames)
    {
        Model::KWScene::setCurrentKWScene(&bundle);
        Model::Scene* const scene = bundle.scene();
        scene->setFrameSize(FrameSize, KW::FitMode::FitModeKeepAspect, nullptr);
        for (int l = 0; l < LayerCount; ++l) {
            auto layer = std::make_shared<Model::StrokeLayer>(QColor::fromHsv(l * 30, 200, 120), FrameSize,
                                                              nullptr);
            auto& cells = layer->frames();
            cells.clear();
            for (int f = 0; f < frames; ++f) {
                if (f % HoldRun == 0)
                    cells.append(original(l * 7919 + f));
                else
                    cells.append(std::make_shared<Model::LayerItem>(cells.last()->drawing));
            }
            scene->addLayer(layer, scene->numLayers());
        }
        scene->setFrameRange(1, frames, 1, 0);
        view.setEnableVerticalScrollAnimation(false);
        view.setModel(bundle.frameRangeModel());
        view.setSelectionModel(bundle.selectionModel());
        view.resize(12 * 60 + 20, 900);
        view.show();
        QApplication::processEvents();
        canvas = QImage(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        // Visit every position once so that every thumbnail is made.
        for (int row = 0; row < frames; row += 20)
            step(row);
        QScrollBar* const bar = view.verticalScrollBar();
        bar->setValue(0);
    }

    ~Sheet() { Model::KWScene::setCurrentKWScene(nullptr); }

    // Scrolls to the row and paints the whole viewport.
    void step(int row)
    {
        view.verticalScrollBar()->setValue(row * view.rowHeight());
        view.viewport()->render(&canvas);
    }

    Model::KWScene bundle;
    UI::XSheet view;
    QImage canvas;
};

// Emptied by main before the application object goes.
std::map<int, std::unique_ptr<Sheet>> sheets;

Sheet& sheet(int frames)
{
    std::unique_ptr<Sheet>& entry = sheets[frames];
    if (!entry)
        entry = std::make_unique<Sheet>(frames);
    Model::KWScene::setCurrentKWScene(&entry->bundle);
    return *entry;
}

void BM_ScrollStep(benchmark::State& state)
{
    int const frames = int(state.range(0));
    Sheet& s = sheet(frames);
    int row = 0;
    for (auto _ : state) {
        s.step(row);
        row = (row + 1) % (frames - 10);
    }
    state.counters["rows"] = frames;
}

BENCHMARK(BM_ScrollStep)->Arg(ShortScene)->Arg(LongScene)->Unit(benchmark::kMicrosecond);

// Mean time of one step over the whole length of the scene.
double meanStepMicroseconds(int frames, int steps)
{
    Sheet& s = sheet(frames);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < steps; ++i)
        s.step((i * 37) % (frames - 10));
    return double(timer.nsecsElapsed()) / 1000.0 / steps;
}

// The pixels the paint events of a widget were given.
class PaintedArea : public QObject
{
public:
    explicit PaintedArea(QWidget* widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == m_widget && event->type() == QEvent::Paint) {
            for (QRect const& rect : static_cast<QPaintEvent*>(event)->region())
                pixels += qint64(rect.width()) * rect.height();
        }
        return false;
    }
    qint64 pixels = 0;

private:
    QWidget* m_widget;
};

// The thread's own processor time: other work on a busy machine does not
// count.
double threadMicroseconds()
{
    return BenchProcess::threadCpuSeconds() * 1e6;
}

// Processor time of one frame step of a play, as the window paints it: the
// played frame moves on and the window repaints what that asked for, header
// and footer included; beside it, the whole sheet painted once, as after a
// scroll. A step repaints the rows it leaves and reaches, so it costs a
// small part of a whole paint.
std::pair<double, double> playStepAndWholePaintMicroseconds(int steps)
{
    Sheet& s = sheet(ShortScene);
    PaintedArea area(s.view.viewport());
    Model::SceneModel* const played = s.bundle.sceneModel();
    // The frames played stand in view.
    s.view.verticalScrollBar()->setValue(0);
    played->setPlayedFrame(1);
    QApplication::processEvents();
    double start = threadMicroseconds();
    for (int i = 0; i < steps; ++i) {
        played->setPlayedFrame(2 + i % 20);
        QApplication::processEvents();
    }
    double const step = (threadMicroseconds() - start) / steps;
    double const viewportArea = double(s.view.viewport()->width()) * s.view.viewport()->height();
    std::printf("play step: %.1f%% of the sheet's viewport painted\n", 100.0 * area.pixels / steps / viewportArea);
    played->setPlayedFrame(-1);
    QApplication::processEvents();
    area.pixels = 0;
    start = threadMicroseconds();
    for (int i = 0; i < steps; ++i) {
        s.view.viewport()->update();
        QApplication::processEvents();
    }
    double const whole = (threadMicroseconds() - start) / steps;
    std::printf("whole paint: %.1f%% of the sheet's viewport painted\n", 100.0 * area.pixels / steps / viewportArea);
    return {step, whole};
}

// Mean time of painting the layer header once with every layer given the
// name, in processor time.
double meanHeaderPaintMicroseconds(QString const& name, int paints)
{
    Sheet& s = sheet(ShortScene);
    Model::Scene* const scene = s.bundle.scene();
    for (int l = 0; l < scene->numLayers(); ++l)
        scene->layer(l)->setName(name);
    QApplication::processEvents();
    QWidget* const header = s.view.header();
    QImage image(header->size(), QImage::Format_ARGB32_Premultiplied);
    header->render(&image);
    double const start = threadMicroseconds();
    for (int i = 0; i < paints; ++i)
        header->render(&image);
    return (threadMicroseconds() - start) / paints;
}

// The reference scene's sheet: each cell of three picture layers its own
// drawing, its pixels in the picture cache.
struct ReferenceSheet
{
    static constexpr int Frames = 240;
    static constexpr int Layers = 3;
    static constexpr int Pool = 12;

    ReferenceSheet()
    {
        QSize const frameSize(1920, 1080);
        Model::KWScene::setCurrentKWScene(&bundle);
        Model::Scene* const scene = bundle.scene();
        scene->setFrameSize(frameSize, KW::FitMode::FitModeKeepAspect, nullptr);
        // Every picture is kept, as those in view after an open are.
        Model::PictureCache::setBudget(qint64(Frames) * Layers * frameSize.width() * frameSize.height() * 4 * 2);
        // The pictures in the form the decoder gives them, as an open keeps
        // them: every other one has an alpha channel, as a picture cut out
        // or drawn on transparency has.
        std::vector<std::pair<QImage, QByteArray>> pool;
        for (int i = 0; i < Pool; ++i) {
            QImage picture = BenchPictures::flatShapes(frameSize, i);
            if (i % 2)
                picture = picture.convertToFormat(QImage::Format_ARGB32);
            QByteArray stored;
            {
                QDataStream out(&stored, QIODevice::WriteOnly);
                out << picture;
            }
            QImage const decoded = Model::ImageDrawing(Model::PayloadText(stored)).image();
            pool.emplace_back(decoded, std::move(stored));
        }
        formats = {pool[0].first.format(), pool[1].first.format()};
        for (int l = 0; l < Layers; ++l) {
            auto layer = std::make_shared<Model::ReferenceLayer>(frameSize, nullptr);
            auto& cells = layer->frames();
            cells.clear();
            for (int f = 0; f < Frames; ++f) {
                auto const& [picture, stored] = pool[size_t((l * 5 + f) % Pool)];
                cells.append(std::make_shared<Model::LayerItem>(
                    Model::LayerItem::Original, QUuid::createUuid(),
                    std::make_shared<Model::ImageDrawing>(picture, Model::PayloadText(stored))));
            }
            scene->addLayer(layer, scene->numLayers());
        }
        scene->setFrameRange(1, Frames, 1, 0);
        view.setEnableVerticalScrollAnimation(false);
        view.setModel(bundle.frameRangeModel());
        view.setSelectionModel(bundle.selectionModel());
        view.resize(3 * 120 + 20, 900);
    }

    ~ReferenceSheet() { Model::KWScene::setCurrentKWScene(nullptr); }

    // Turns the loop until every thumbnail asked for is painted, or a
    // minute went by; the milliseconds that took.
    static double untilShown()
    {
        QElapsedTimer timer;
        timer.start();
        Model::ThumbnailMaker const* const maker = Model::ThumbnailMaker::instance();
        // Waits for events (the watcher's ticks come every few
        // milliseconds) rather than spin, which would count as the GUI
        // thread's own work.
        do {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } while ((!maker->isIdle() || maker->hasResultsWaiting()) && timer.elapsed() < 60000);
        // The paint that takes the last ones.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        return timer.nsecsElapsed() / 1e6;
    }

    Model::KWScene bundle;
    UI::XSheet view;
    std::pair<QImage::Format, QImage::Format> formats;
};

void printStretch(char const* phase, LoopGaps const& gaps, double shownMs, double guiMs)
{
    double longestCpu = 0.0;
    for (LoopGaps::Felt const& felt : gaps.allFelt())
        if (std::strcmp(felt.phase, phase) == 0)
            longestCpu = std::max(longestCpu, felt.cpuMs);
    std::printf("reference sheet %s: longest GUI stretch %.1f ms, %d over 0.25 s (the most GUI processor in "
                "one: %.1f ms), all shown in %.0f ms, GUI processor %.0f ms\n",
                phase, gaps.longestMs(), gaps.felt(), longestCpu, shownMs, guiMs);
}

// The reference scene's sheet shown, then paged through.
void referenceStretches()
{
    ReferenceSheet s;
    LoopGaps gaps;
    std::printf("  pictures of formats %d and %d; load: %s\n", int(s.formats.first), int(s.formats.second),
                qPrintable(BenchProcess::load()));
    gaps.setPhase("shown");
    gaps.restart();
    double gui = threadMicroseconds();
    s.view.show();
    double const shown = ReferenceSheet::untilShown();
    printStretch("shown", gaps, shown, (threadMicroseconds() - gui) / 1000.0);

    gaps.setPhase("paged");
    gaps.restart();
    gui = threadMicroseconds();
    QElapsedTimer timer;
    timer.start();
    QScrollBar* const bar = s.view.verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        ReferenceSheet::untilShown();
    }
    printStretch("paged", gaps, timer.nsecsElapsed() / 1e6, (threadMicroseconds() - gui) / 1000.0);
    std::printf("  load: %s\n", qPrintable(BenchProcess::load()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    Model::init();

    BusyLoad::Loops const busy(BusyLoad::requested(argc, argv));
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reference") == 0) {
            referenceStretches();
            return 0;
        }
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    int const steps = 400;
    double const baseline = meanStepMicroseconds(ShortScene, steps);
    double const longScene = meanStepMicroseconds(LongScene, steps);
    std::printf("scroll step, %d frames: %.1f us; %d frames: %.1f us; ratio %.2f\n", ShortScene,
                baseline, LongScene, longScene, longScene / baseline);
    auto const [playStep, wholePaint] = playStepAndWholePaintMicroseconds(steps);
    std::printf("play step, %d layers: %.1f us of processor; the whole sheet painted: %.1f us; ratio %.3f\n",
                LayerCount, playStep, wholePaint, playStep / wholePaint);
    // Names as long as the rename field takes cost what names a little too
    // long for a column do.
    double const shortNames = meanHeaderPaintMicroseconds(QString(100, QLatin1Char('n')), 1000);
    double const longNames = meanHeaderPaintMicroseconds(QString(32767, QLatin1Char('n')), 1000);
    std::printf("header paint, names of 100 characters: %.1f us; of 32767: %.1f us; ratio %.2f\n",
                shortNames, longNames, longNames / shortNames);
    std::fflush(stdout);
    sheets.clear();
    return 0;
}
