// What the canvas paints, checked on grabbed pixels: the paper where the
// view puts it, the light table beside the current drawing, the grid, the
// transparency pattern, the off-pegs overlay, and repaints confined to what
// changed, and a stroke in progress over the other layers.
#include "TestSupport.h"
#include "FramePicture.h"
#include "WorkerGate.h"

#include "PaperInputFixture.h"
#include "StrokeCanvas.h"

#include "commands/ClearDrawingMakingBlank.h"
#include "display/BoundedAsk.h"
#include "display/FrameDisplay.h"
#include "display/FrameRecipe.h"
#include "drawings/ImageDrawing.h"
#include "drawings/StoredStrokes.h"
#include "drawings/StrokeDrawing.h"
#include "files/PayloadText.h"
#include "files/SceneReader.h"
#include "images/PictureCache.h"
#include "models/SceneModel.h"
#include "rendering/AreaReduction.h"
#include "rendering/LayerPictureCache.h"
#include "rendering/OffscreenRenderer.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "scene/StrokeLayer.h"
#include "settings/BacklightSettings.h"
#include "strokes/SingleStroke.h"
#include "startup/Init.h"
#include "tools/DrawingTool.h"
#include "tools/ToolManager.h"

#include <QBuffer>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QPaintEngine>
#include <QPainter>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QThread>
#include <QScopeGuard>
#include <QUndoStack>

#include <atomic>
#include <functional>
#include <optional>

using PaperFixture::Canvas;
using PaperFixture::near;
using namespace StrokeCanvas;

namespace {

const QRgb White = qRgb(255, 255, 255);

// Collects the regions of the paint events a widget receives.
class PaintWatcher : public QObject
{
public:
    explicit PaintWatcher(QWidget* widget) { widget->installEventFilter(this); }
    QRegion painted;
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++count;
        }
        return false;
    }
};

// How far the pixels around a point stray from white: a thin antialiased
// line may fall between two pixels.
int inkAround(const QImage& image, const QPoint& at)
{
    int most = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QRgb p = image.pixel(at + QPoint(dx, dy));
            most = std::max({most, 255 - qRed(p), 255 - qGreen(p), 255 - qBlue(p)});
        }
    return most;
}

// The zooms a view is checked at: the frame's own pixels, and a third,
// whose composites are kept at a coarser level.
void addZooms()
{
    QTest::addColumn<double>("zoom");
    QTest::newRow("full size") << 1.0;
    QTest::newRow("a third") << 1.0 / 3.0;
}

// A paint device that paints nothing and counts the pixels of the pictures
// painted on it: what a paint costs, whatever the machine's speed.
class PixelCount : public QPaintDevice
{
public:
    explicit PixelCount(const QSize& size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    qint64 pixels() const { return m_engine.pixels; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 96;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // Pictures reach it as painted, unscaled.
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF& source) override
        {
            pixels += qint64(source.width() * source.height());
        }
        void drawImage(const QRectF&, const QImage&, const QRectF& source,
                       Qt::ImageConversionFlags) override
        {
            pixels += qint64(source.width() * source.height());
        }
        Type type() const override { return User; }
        qint64 pixels = 0;
    };
    QSize m_size;
    mutable Engine m_engine;
};

// What the canvas shows once the workers made what it asked for: the frame
// itself (the first after an open is theirs too), and the light table, say,
// which it shows without meanwhile.
QImage grabOnceMade(UI::Paper& paper, Model::LayerPictureCache& cache)
{
    QDeadlineTimer const deadline(30000);
    paper.repaint();
    while (paper.frameDisplay()->showsCoarser() && !deadline.hasExpired()) {
        cache.waitForPrefetch();
        TestSupport::deliverPostedEvents();
        paper.repaint();
    }
    cache.waitForPrefetch();
    TestSupport::deliverPostedEvents();
    return paper.grab().toImage();
}

} // namespace

class TestPaperPainting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void paperSitsWhereTheViewPutsIt();
    void smallViewShowsTheFullCompositeShrunk();
    void stepsShowWhatTheyShowComposedOnTheSpot_data();
    void stepsShowWhatTheyShowComposedOnTheSpot();
    void aStrokeShowsOverTheOtherLayersWithoutDecodingThemAgain_data();
    void aStrokeShowsOverTheOtherLayersWithoutDecodingThemAgain();
    void aStrokeInASmallCacheBeginsOverTheFrameAsShown_data();
    void aStrokeInASmallCacheBeginsOverTheFrameAsShown();
    void aStrokeLandsOverItsBackdropWithoutMakingTheOtherLayersAgain_data();
    void aStrokeLandsOverItsBackdropWithoutMakingTheOtherLayersAgain();
    void aRepaintDuringAStrokePaintsTheLayerLiveOnlyAroundTheStroke();
    void stepsAndTheLightTableInASmallCacheWaitForTheWorkers_data();
    void stepsAndTheLightTableInASmallCacheWaitForTheWorkers();
    void backlightDrawingsBesideTheCurrentFrame();
    void oneGridOverThePaper();
    void checkeredTransparency();
    void offPegsOverlay();
    void offPegsNumbersFromAFile_data();
    void offPegsNumbersFromAFile();
    void virtualLastFrameShowsAnEmptySheet();
    void changedPaperRepaintsOnlyItsArea();
    void withoutASceneTheDeskFillsTheCanvas();
};

void TestPaperPainting::initTestCase()
{
    startStrokes();
}

void TestPaperPainting::init()
{
    penDraws();
}

void TestPaperPainting::paperSitsWhereTheViewPutsIt()
{
    Canvas canvas(QSize(400, 300), {QRect(100, 100, 50, 40)});
    UI::Paper& paper = canvas.paper;
    paper.setZoomLevel(0.5);
    QTRY_VERIFY_WITH_TIMEOUT(canvas.showsItsFrame(), 30000);
    const QImage image = paper.grab().toImage();
    // Frame 400 x 300 at zoom 0.5 around the view centre (399, 299).
    const QPointF topLeft = canvas.onWidget(QPointF(0, 0));
    QVERIFY(std::abs(topLeft.x() - 299.5) < 1.0 && std::abs(topLeft.y() - 224.5) < 1.0);
    QVERIFY(near(image.pixel(topLeft.toPoint() + QPoint(3, 3)), White));
    const QRgb desk = image.pixel(topLeft.toPoint() - QPoint(3, 3));
    QVERIFY(!near(desk, White, 60));
    // The block at (100, 100) of the frame, black, at half size.
    QVERIFY(near(image.pixel(canvas.onWidget(QPointF(125, 120)).toPoint()), qRgb(0, 0, 0)));
    QVERIFY(near(image.pixel(canvas.onWidget(QPointF(160, 120)).toPoint()), White));

    // Turned a quarter, the block lands elsewhere on the widget.
    paper.rotatePaperTo(90.0);
    const QImage turned = paper.grab().toImage();
    QVERIFY(near(turned.pixel(canvas.onWidget(QPointF(125, 120)).toPoint()), qRgb(0, 0, 0)));
}

void TestPaperPainting::smallViewShowsTheFullCompositeShrunk()
{
    // Lines a pixel wide off the quarter grid, a line that fades, and two
    // colours side by side.
    Canvas canvas(QSize(400, 296), {QRect(101, 20, 1, 200)}, QColor(180, 30, 60));
    canvas.layer->appendStroke(1, PaperFixture::block(QRect(150, 33, 140, 1)));
    QImage fading(QSize(90, 50), QImage::Format_Alpha8);
    for (int y = 0; y < fading.height(); ++y)
        for (int x = 0; x < fading.width(); ++x)
            fading.scanLine(y)[x] = uchar(x * 255 / (fading.width() - 1));
    canvas.layer->appendStroke(1, std::make_unique<Model::BitmapStroke>(
                                      fading, QRect(QPoint(207, 123), fading.size())));
    auto other = std::make_shared<Model::StrokeLayer>(QColor(20, 90, 200), QSize(400, 296), nullptr);
    other->appendStroke(1, PaperFixture::block(QRect(30, 250, 333, 3)));
    canvas.scene()->addLayer(other, 0);
    canvas.scene()->updateCachedFramePixmap(true);

    UI::Paper& paper = canvas.paper;
    paper.setZoomLevel(0.25);
    // The frame's pixels on whole widget pixels, as a view may put them.
    QPointF topLeft = canvas.onWidget(QPointF(0, 0));
    for (int tries = 0; tries < 3; ++tries) {
        const QPointF off(topLeft.x() - std::floor(topLeft.x()), topLeft.y() - std::floor(topLeft.y()));
        if (off.isNull())
            break;
        paper.resize(paper.size() + QSize(off.x() > 0 ? 1 : 0, off.y() > 0 ? 1 : 0));
        topLeft = canvas.onWidget(QPointF(0, 0));
    }
    QCOMPARE(topLeft, QPointF(std::floor(topLeft.x()), std::floor(topLeft.y())));
    QCOMPARE(canvas.onWidget(QPointF(400, 296)) - topLeft, QPointF(100, 74));
    QTRY_VERIFY_WITH_TIMEOUT(canvas.showsItsFrame(), 30000);
    const QImage shown = paper.grab().toImage().convertToFormat(QImage::Format_RGB32);

    // The frame whole, as a view at full size shows it once the workers
    // made it.
    QImage full(QSize(400, 296), QImage::Format_ARGB32_Premultiplied);
    Model::FrameDisplay& display = TestSupport::displayOf(*canvas.scene());
    TestSupport::drawOnceMade(display, Model::LayerPictureCache::shared(), [&] {
        full.fill(Qt::transparent);
        QPainter painter(&full);
        display.draw(&painter, full.rect());
    });
    const QImage shrunk = Model::AreaReduction::reduce(full, 4);
    QCOMPARE(shrunk.size(), QSize(100, 74));
    int largest = 0;
    QPoint worst;
    for (int y = 0; y < shrunk.height(); ++y)
        for (int x = 0; x < shrunk.width(); ++x) {
            // The shrunk frame over the white paper.
            const QRgb ink = shrunk.pixel(x, y);
            const int rest = 255 - qAlpha(ink);
            const QRgb expected = qRgb(qRed(ink) + rest, qGreen(ink) + rest, qBlue(ink) + rest);
            const QRgb seen = shown.pixel(topLeft.toPoint() + QPoint(x, y));
            const int difference = std::max({std::abs(qRed(seen) - qRed(expected)),
                                             std::abs(qGreen(seen) - qGreen(expected)),
                                             std::abs(qBlue(seen) - qBlue(expected))});
            if (difference > largest) {
                largest = difference;
                worst = QPoint(x, y);
            }
        }
    QVERIFY2(largest <= 3, qPrintable(QStringLiteral("%1 at %2, %3")
                                          .arg(largest)
                                          .arg(worst.x())
                                          .arg(worst.y())));
}

void TestPaperPainting::stepsShowWhatTheyShowComposedOnTheSpot_data()
{
    addZooms();
}

void TestPaperPainting::stepsShowWhatTheyShowComposedOnTheSpot()
{
    // A picture at half opacity under two stroke layers, one of them at
    // 0.6, each frame's ink in its own place.
    QFETCH(double, zoom);
    constexpr int Frames = 4;
    const QSize size(300, 200);
    QList<QRect> blocks;
    for (int frame = 1; frame <= Frames; ++frame)
        blocks << QRect(20 + 40 * frame, 30, 30, 50 + 10 * frame);
    Canvas canvas(size, blocks, QColor(200, 40, 30), QSize(700, 500));
    Model::Scene* scene = canvas.scene();
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), 90));
    auto pictures = std::make_shared<Model::ReferenceLayer>(size, nullptr);
    pictures->frames().first()->drawing = std::make_shared<Model::ImageDrawing>(picture);
    pictures->setOpacity(0.5);
    scene->addLayer(pictures, scene->numLayers());
    auto tone = std::make_shared<Model::StrokeLayer>(QColor(30, 60, 220), size, nullptr);
    tone->setOpacity(0.6);
    for (int frame = 2; frame <= Frames; ++frame)
        tone->insertBlankFrameAfter(frame - 1);
    for (int frame = 1; frame <= Frames; ++frame)
        tone->appendStroke(frame, PaperFixture::block(QRect(40, 60 + 25 * frame, 200, 20)));
    scene->addLayer(tone, 0);
    canvas.paper.setZoomLevel(zoom);

    Model::LayerPictureCache& cache = Model::LayerPictureCache::shared();
    const int layerColumn =
        int(scene->layers().indexOf(std::static_pointer_cast<Model::Layer>(canvas.layer)));
    int blendedOnTheSpot = 0;
    const auto show = [&](int frame) {
        const int blended = cache.framesMadeOnDemand();
        scene->setActiveFrameAndLayer(frame, scene->activeLayerIdx(),
                                      Model::Scene::KeepWithinDrawnFrames);
        // The canvas keeps the frame it had while the workers make the one
        // stepped to; it may go on screen in a paint of its own meanwhile.
        QSignalSpy made(canvas.paper.frameDisplay(), &Model::FrameDisplay::frameMade);
        const QDeadlineTimer deadline(30000);
        canvas.paper.grab();
        while (canvas.paper.frameDisplay()->visibleFrame() != frame && !deadline.hasExpired()) {
            if (made.isEmpty())
                made.wait(20);
            made.clear();
            canvas.paper.grab();
        }
        const QImage shown = canvas.paper.grab().toImage();
        blendedOnTheSpot = cache.framesMadeOnDemand() - blended;
        // What the frame shows composed on the spot, from nothing kept.
        cache.waitForPrefetch();
        cache.clear();
        const qint64 budget = cache.budget();
        cache.setBudget(0);
        scene->updateCachedFramePixmap(true);
        const QImage fresh = canvas.paper.grab().toImage();
        cache.setBudget(budget);
        scene->updateCachedFramePixmap(true);
        // The neighbours made ready again, as a held key finds them: the
        // frame shown asks for them when it is painted.
        canvas.paper.grab();
        cache.waitForPrefetch();
        return std::make_pair(shown, fresh);
    };
    const auto check = [&](int frame, const char* when) {
        const auto [shown, fresh] = show(frame);
        const QRect differs = differing(shown, fresh, canvas, size);
        QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("frame %1 %2: pixels differ in %3")
                                                   .arg(frame)
                                                   .arg(when)
                                                   .arg(describe(differs))));
    };

    show(1);
    for (int frame = 2; frame <= Frames; ++frame) {
        check(frame, "stepping forwards");
        // Blended ahead of the step, which only shows it.
        QCOMPARE(blendedOnTheSpot, 0);
    }
    // The cell ahead cleared while its frame is ready, then stepped onto;
    // undone, stepped onto again.
    scene->setActiveFrameAndLayer(2, scene->activeLayerIdx(), Model::Scene::KeepWithinDrawnFrames);
    cache.waitForPrefetch();
    const QModelIndex cell = canvas.kwscene.sceneModel()->index(2, layerColumn);
    scene->undoStack()->push(new Commands::ClearDrawingMakingBlank(&canvas.kwscene, cell));
    check(3, "after its cell was cleared");
    check(2, "stepping back");
    scene->undoStack()->undo();
    check(3, "after the clearing was undone");
    // A layer's opacity changed while the frames beside are ready.
    tone->setOpacity(0.3);
    check(4, "after an opacity changed");
    check(3, "stepping back");
}

void TestPaperPainting::aStrokeShowsOverTheOtherLayersWithoutDecodingThemAgain_data()
{
    addZooms();
}

void TestPaperPainting::aStrokeShowsOverTheOtherLayersWithoutDecodingThemAgain()
{
    // Pictures as a scene file keeps them (stored, decoded when shown) under
    // and over a blank stroke layer: a full one under it, an opaque band
    // across the stroke's path over it. None stays decoded, as under a
    // small memory budget.
    QFETCH(double, zoom);
    const QSize size(300, 200);
    Canvas canvas(size, {QRect()}, QColor(220, 30, 30), QSize(700, 500));
    Model::Scene* scene = canvas.scene();
    QImage over(size, QImage::Format_ARGB32);
    over.fill(Qt::transparent);
    const QRect band(140, 0, 40, size.height());
    QPainter(&over).fillRect(band, QColor(20, 200, 40));
    auto below = pictureLayer(size, 30);
    auto above = std::make_shared<Model::ReferenceLayer>(size, nullptr);
    above->frames().first()->drawing = storedPicture(over);
    above->setOpacity(1.0);
    scene->addLayer(below, scene->numLayers());
    scene->addLayer(above, scene->numLayers());
    const auto indexOf = [scene](const std::shared_ptr<Model::Layer>& layer) {
        return int(scene->layers().indexOf(layer));
    };
    const int strokes = indexOf(canvas.layer);
    QVERIFY(scene->setLayerOrder({indexOf(above), strokes, indexOf(below)}));
    scene->setActiveFrameAndLayer(1, strokes, Model::Scene::KeepWithinDrawnFrames);
    canvas.paper.setZoomLevel(zoom);
    const qint64 budget = Model::PictureCache::budget();
    Model::PictureCache::setBudget(0);
    const auto restore = qScopeGuard([budget] { Model::PictureCache::setBudget(budget); });
    QTRY_VERIFY_WITH_TIMEOUT(canvas.showsItsFrame(), 30000);
    const QImage atRest = canvas.paper.grab().toImage();

    // A broad, opaque pen across the band, the loop turning and the canvas
    // repainting between its moves.
    const auto broad = broadPen();
    PaperFixture::Clock clock;
    PaperFixture::Pointer pen{&canvas.paper, clock};
    const QList<QPointF> path = acrossAt100(canvas, 60, 260);
    pen.press(path.first());
    qint64 decoded = 0;
    for (qsizetype i = 1; i < path.size(); ++i) {
        // The pictures under the stroke are made once, by the workers the
        // stroke's first repaint asks.
        if (i == 2) {
            Model::LayerPictureCache::shared().waitForPrefetch();
            TestSupport::deliverPostedEvents();
        }
        const qint64 before = Model::PictureCache::decodes();
        pen.move(path.at(i));
        QCoreApplication::processEvents();
        canvas.paper.repaint();
        if (i > 1)
            decoded += Model::PictureCache::decodes() - before;
    }
    const QImage midStroke = canvas.paper.grab().toImage();
    QCOMPARE(decoded, 0);

    // Ink shows at a point where some pixel near it is not as at rest.
    const auto inked = [&atRest](const QImage& shown, const QPointF& at) {
        int most = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QPoint p = at.toPoint() + QPoint(dx, dy);
                const QRgb a = shown.pixel(p);
                const QRgb b = atRest.pixel(p);
                most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                 std::abs(qBlue(a) - qBlue(b))});
            }
        return most > 40;
    };
    const auto nearPath = [&](const QPoint& at, double reach) {
        return std::any_of(path.cbegin(), path.cend(), [&](const QPointF& point) {
            return QLineF(point, at).length() <= reach;
        });
    };
    // Off the stroke, every layer shows as at rest; on it, the stroke shows
    // over the picture above its layer, as drawing shows it.
    const QRect differs = differing(midStroke, atRest, canvas, size,
                                    [&](const QPoint& at) { return nearPath(at, 32); });
    QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("pixels differ in %1").arg(describe(differs))));
    const QPointF onBand = canvas.onWidget(QPointF(band.center().x(), 100));
    QVERIFY(inked(midStroke, onBand));

    // Landed, the frame shows as before with the stroke: the layer drawn
    // on stays on top.
    pen.release(path.last());
    QTRY_COMPARE(scene->undoStack()->count(), 1);
    const QImage landed = canvas.paper.grab().toImage();
    const QRect changed = differing(landed, atRest, canvas, size,
                                    [&](const QPoint& at) { return nearPath(at, 32); });
    QVERIFY2(changed.isEmpty(), qPrintable(QStringLiteral("pixels differ in %1").arg(describe(changed))));
    QVERIFY(inked(landed, onBand));
    QVERIFY(inked(landed, canvas.onWidget(QPointF(100, 100))));
}

// In a cache too small to keep a few frames, with the workers held, a
// stroke begins over the frame as it was shown, and goes on over the other
// layers once the workers made them: the GUI thread makes none of the
// pictures under the stroke, the layer drawn on or the light table just
// turned on. Landed and at rest, the canvas shows what a fresh render does.
void TestPaperPainting::aStrokeInASmallCacheBeginsOverTheFrameAsShown_data()
{
    QTest::addColumn<double>("zoom");
    // Ink of the layer drawn on, away from the stroke.
    QTest::addColumn<QRect>("ink");
    QTest::addColumn<bool>("lightTable");
    // The drawing drawn on as its file keeps it: a worker unpacks it for the
    // stroke, whose landing takes it.
    QTest::addColumn<bool>("stored");
    // A cache too small to keep any of the frame's pictures: each is held
    // for the view that waits for it once a worker made it.
    QTest::addColumn<bool>("unkept");
    QTest::newRow("a blank layer") << 1.0 << QRect() << false << false << false;
    QTest::newRow("an inked layer, a third") << 1.0 / 3.0 << QRect(20, 150, 260, 40) << false << false << false;
    QTest::newRow("the light table turned on") << 1.0 << QRect(20, 150, 260, 40) << true << false << false;
    QTest::newRow("an inked layer as its file keeps it") << 1.0 << QRect(20, 90, 260, 40) << false << true << false;
    QTest::newRow("an inked layer, none of the pictures kept") << 1.0 << QRect(20, 150, 260, 40) << false << false << true;
}

void TestPaperPainting::aStrokeInASmallCacheBeginsOverTheFrameAsShown()
{
    QFETCH(double, zoom);
    QFETCH(QRect, ink);
    QFETCH(bool, lightTable);
    QFETCH(bool, stored);
    QFETCH(bool, unkept);
    const QSize size(300, 200);
    // With the light table, a drawing before the one drawn on shows through.
    QList<QRect> blocks{ink};
    if (lightTable)
        blocks.prepend(QRect(20, 20, 60, 40));
    Canvas canvas(size, blocks, QColor(220, 30, 30), QSize(700, 500));
    Model::Scene* scene = canvas.scene();
    Model::StrokeDrawing* const drawnOn = canvas.layer->strokeDrawing(int(blocks.size()) - 1);
    if (stored)
        keepStored(canvas, *drawnOn);
    scene->addLayer(pictureLayer(size, 30), scene->numLayers());
    scene->addLayer(pictureLayer(size, 90), scene->numLayers());
    scene->setActiveFrameAndLayer(int(blocks.size()), int(scene->layers().indexOf(canvas.layer)),
                                  Model::Scene::KeepWithinDrawnFrames);
    canvas.paper.setZoomLevel(zoom);
    QTRY_VERIFY_WITH_TIMEOUT(canvas.showsItsFrame(), 30000);
    const QImage atRest = canvas.paper.grab().toImage();
    GatedCache held(unkept ? qint64(size.width()) * size.height() * 4 : twoFrames(size, 3));
    WorkerGate& gate = held.gate;
    // The drawing drawn on unpacked whole by the GUI thread.
    std::atomic<int> unpackedHere{0};
    Model::StrokeDrawing::setUnpackHookForTesting([&unpackedHere] {
        unpackedHere += QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    const auto unhook = qScopeGuard([] { Model::StrokeDrawing::setUnpackHookForTesting({}); });
    if (lightTable) {
        Model::BacklightSettings light;
        light.resetSettingA();
        light.enabled = true;
        scene->setBacklightSettings(light);
        canvas.paper.repaint();
    }

    const auto broad = broadPen();
    PaperFixture::Clock clock;
    PaperFixture::Pointer pen{&canvas.paper, clock};
    QList<QPointF> path;
    const auto drawTo = [&](int x) {
        path << canvas.onWidget(QPointF(x, 100));
        pen.move(path.last());
        QCoreApplication::processEvents();
        canvas.paper.repaint();
    };
    const auto offStroke = [&](const QImage& shown, const QImage& expected) {
        return differing(shown, expected, canvas, size, [&](const QPoint& at) {
            return std::any_of(path.cbegin(), path.cend(),
                               [&](const QPointF& point) { return QLineF(point, at).length() <= 32; });
        });
    };
    path << canvas.onWidget(QPointF(60, 100));
    QCOMPARE(drawnOn->stored() != nullptr, stored);
    pen.press(path.first());
    for (int x = 70; x <= 150; x += 10)
        drawTo(x);
    QCOMPARE(gate.madeOnGuiThread.load(), 0);
    QCOMPARE(unpackedHere.load(), 0);
    QRect differs = offStroke(canvas.paper.grab().toImage(), atRest);
    QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("waiting, pixels differ in %1").arg(describe(differs))));

    gate.open();
    QTRY_VERIFY_WITH_TIMEOUT((held.cache.waitForPrefetch(), TestSupport::deliverPostedEvents(),
                              held.cache.pending() == 0),
                             30000);
    for (int x = 160; x <= 250; x += 10)
        drawTo(x);
    QCOMPARE(gate.madeOnGuiThread.load(), 0);
    const QImage midStroke = canvas.paper.grab().toImage();
    QTRY_VERIFY(drawnOn->isReadyForEdit());
    pen.release(path.last());
    QTRY_COMPARE(scene->undoStack()->count(), 1);
    QCOMPARE(unpackedHere.load(), 0);
    Model::FrameDisplay const* display = canvas.paper.frameDisplay();
    QTRY_VERIFY_WITH_TIMEOUT((held.cache.waitForPrefetch(), TestSupport::deliverPostedEvents(),
                              canvas.paper.repaint(),
                              held.cache.pending() == 0 && !display->showsCoarser()),
                             30000);
    const QImage settled = canvas.paper.grab().toImage();

    // A fresh render, from a cache with room for all.
    held.cache.setBudget(qint64(64) << 20);
    held.cache.clear();
    scene->updateCachedFramePixmap(true);
    const QImage fresh = grabOnceMade(canvas.paper, held.cache);
    const QPoint underLightTable = canvas.onWidget(QPointF(50, 40)).toPoint();
    QCOMPARE(near(fresh.pixel(underLightTable), atRest.pixel(underLightTable), 10), !lightTable);
    differs = differing(settled, fresh, canvas, size);
    QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("at rest, pixels differ in %1").arg(describe(differs))));
    differs = offStroke(midStroke, fresh);
    QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("made, pixels differ in %1").arg(describe(differs))));
}

void TestPaperPainting::aStrokeLandsOverItsBackdropWithoutMakingTheOtherLayersAgain_data()
{
    QTest::addColumn<double>("zoom");
    // A cache too small for a few frames, the workers held until the
    // stroke lands: the frame as shown before it stands in for its
    // backdrop, the frame awaited from the workers.
    QTest::addColumn<bool>("small");
    // Strokes landed before it, the workers held: the pieces of their
    // landings pile up on the frame shown.
    QTest::addColumn<int>("earlier");
    QTest::newRow("full size") << 1.0 << false << 0;
    QTest::newRow("a third") << 1.0 / 3.0 << false << 0;
    QTest::newRow("small cache") << 1.0 << true << 0;
    QTest::newRow("small cache, after strokes landed") << 1.0 << true << 9;
}

void TestPaperPainting::aStrokeLandsOverItsBackdropWithoutMakingTheOtherLayersAgain()
{
    // Two pictures as a scene file keeps them under a blank stroke layer,
    // none of them kept decoded, the workers held once they made the
    // stroke's backdrop (in the small cache, from the stroke's start, so
    // that there is none), and the layer pictures let go while the stroke
    // was drawn, as a small memory budget lets them go: the frame the
    // stroke lands on shows the stroke at every look, the GUI thread making
    // no picture, and ends as a fresh render.
    QFETCH(double, zoom);
    QFETCH(bool, small);
    QFETCH(int, earlier);
    const QSize size(300, 200);
    Canvas canvas(size, {QRect()}, QColor(220, 30, 30), QSize(700, 500));
    Model::Scene* scene = canvas.scene();
    const auto restore = overTwoPictures(canvas, size);
    canvas.paper.setZoomLevel(zoom);
    QTRY_VERIFY_WITH_TIMEOUT(canvas.showsItsFrame(), 30000);
    const QImage atRest = canvas.paper.grab().toImage();
    Model::PictureCache::setBudget(0);
    // Held from the stroke's start in the small cache, else once the
    // workers made the backdrop.
    std::optional<GatedCache> held;
    if (small)
        held.emplace(twoFrames(size, 3));

    const auto broad = broadPen();
    PaperFixture::Clock clock;
    PaperFixture::Pointer pen{&canvas.paper, clock};
    // Short strokes above and below the one looked at, each landed.
    for (int i = 0; i < earlier; ++i) {
        const int x = 20 + 25 * i;
        const qreal y = i % 2 ? 170 : 30;
        const QList<QPointF> dash{canvas.onWidget(QPointF(x, y)), canvas.onWidget(QPointF(x + 10, y)),
                                  canvas.onWidget(QPointF(x + 20, y))};
        pressAndMove(pen, canvas, dash);
        pen.release(dash.last());
        QTRY_COMPARE(scene->undoStack()->count(), i + 1);
    }
    if (small)
        QCOMPARE(held->gate.madeOnGuiThread.load(), 0);
    const QList<QPointF> path = acrossAt100(canvas, 60, 240);
    pressAndMove(pen, canvas, path);
    if (!small) {
        // The two pictures under the stroke, blended at the view's level.
        const auto backdrop = backdropOf(canvas, zoom);
        QVERIFY(backdrop);
        Model::LayerPictureCache& shared = Model::LayerPictureCache::shared();
        QTRY_VERIFY_WITH_TIMEOUT((shared.waitForPrefetch(), TestSupport::deliverPostedEvents(),
                                  canvas.paper.repaint(), !shared.find(*backdrop).isNull()),
                                 30000);
        held.emplace();
    }
    Model::LayerPictureCache& cache = held->cache;
    WorkerGate& gate = held->gate;
    cache.clear();
    const qint64 decodes = Model::PictureCache::decodes();
    const int made = gate.madeOnGuiThread.load();
    const QPoint onPath = canvas.onWidget(QPointF(150, 100)).toPoint();
    // Each look at the canvas from the pen's release on shows the stroke.
    int vanished = 0;
    const auto look = [&] {
        const QImage shown = canvas.paper.grab().toImage();
        vanished += near(shown.pixel(onPath), atRest.pixel(onPath), 40);
        return shown;
    };
    pen.release(path.last());
    QTRY_VERIFY((look(), scene->undoStack()->count() == earlier + 1));
    canvas.paper.repaint();
    const QImage landed = look();
    QCOMPARE(Model::PictureCache::decodes() - decodes, 0);
    // The layer drawn on is made only over the stroke's extent, as no
    // layer picture, whether the backdrop came or not.
    QCOMPARE(gate.madeOnGuiThread.load() - made, 0);
    Model::FrameDisplay const* display = canvas.paper.frameDisplay();

    // At rest, what a fresh render of the frame shows.
    gate.open();
    QTRY_VERIFY_WITH_TIMEOUT((look(), cache.pending() == 0 && !display->showsCoarser()), 30000);
    QCOMPARE(vanished, 0);
    const QImage settled = canvas.paper.grab().toImage();
    cache.clear();
    scene->updateCachedFramePixmap(true);
    const QImage fresh = canvas.paper.grab().toImage();
    const QRect differs = differing(settled, fresh, canvas, size);
    QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("pixels differ in %1").arg(describe(differs))));
    if (!small) {
        // Shown as the frame before it with the stroke's extent laid over
        // it, which a view scaled by a fraction of a pixel blends a step
        // apart from the whole picture here and there.
        const QRect moved = differing(landed, fresh, canvas, size, {}, 1);
        QVERIFY2(moved.isEmpty(), qPrintable(QStringLiteral("landed, pixels differ in %1").arg(describe(moved))));
    }
}

void TestPaperPainting::aRepaintDuringAStrokePaintsTheLayerLiveOnlyAroundTheStroke()
{
    // A drawing inked all over, shown at a third of its size: painted live
    // whole, each repaint during a stroke would colour nine times the
    // pixels on screen at the drawing's own size.
    const QSize size(1800, 1200);
    Canvas canvas(size, {QRect(QPoint(0, 0), size)}, QColor(30, 30, 200), QSize(700, 500));
    canvas.paper.setZoomLevel(1.0 / 3.0);
    QTRY_VERIFY_WITH_TIMEOUT(canvas.showsItsFrame(), 30000);
    Model::FrameDisplay* display = canvas.paper.frameDisplay();
    const QRect frame(QPoint(0, 0), size);
    const auto pixelsOfAWholePaint = [&] {
        PixelCount device(size / 3);
        QPainter painter(&device);
        painter.scale(1.0 / 3.0, 1.0 / 3.0);
        display->draw(&painter, frame);
        return device.pixels();
    };
    const QImage atRest = canvas.paper.grab().toImage();
    const qint64 restPixels = pixelsOfAWholePaint();
    QVERIFY(restPixels > 0);

    // A short eraser stroke, the whole canvas repainted midway.
    Model::ToolManager::instance()->setCurrentTool(Model::Tool::Erase, Model::Tool::Usable);
    const auto drawAgain = qScopeGuard([] {
        Model::ToolManager::instance()->setCurrentTool(Model::Tool::Draw, Model::Tool::Usable);
    });
    PaperFixture::Clock clock;
    PaperFixture::Pointer pen{&canvas.paper, clock};
    const QList<QPointF> path = acrossAt100(canvas, 600, 900);
    pressAndMove(pen, canvas, path);
    const qint64 strokePixels = pixelsOfAWholePaint();
    const QImage midStroke = canvas.paper.grab().toImage();
    // The stroke's extent at the drawing's size, its layer and the other
    // layers' (none here) as kept pictures at the view's.
    const QRect live = canvas.scene()->activeStroke()->boundingRect() & frame;
    QVERIFY2(strokePixels <= 2 * restPixels + qint64(live.width()) * live.height(),
             qPrintable(QStringLiteral("%1 pixels painted, %2 at rest, the stroke's %3")
                            .arg(strokePixels).arg(restPixels).arg(describe(live))));

    // What shows is what the drawing shows once the stroke landed: as at
    // rest away from it, erased along it.
    const auto nearPath = [&](const QPoint& at) {
        return std::any_of(path.cbegin(), path.cend(),
                           [&](const QPointF& point) { return QLineF(point, at).length() <= 40; });
    };
    QRect differs = differing(midStroke, atRest, canvas, size, nearPath);
    QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("pixels differ in %1").arg(describe(differs))));
    QVERIFY(midStroke.pixel(path.at(3).toPoint()) != atRest.pixel(path.at(3).toPoint()));
    pen.release(path.last());
    QTRY_COMPARE(canvas.scene()->undoStack()->count(), 1);
    const QImage landed = canvas.paper.grab().toImage();
    differs = differing(landed, atRest, canvas, size, nearPath);
    QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("pixels differ in %1").arg(describe(differs))));
    // Along it, painted live at the drawing's size then, from the picture
    // at the view's level now: as good as the same.
    const QRgb during = midStroke.pixel(path.at(3).toPoint());
    const QRgb after = landed.pixel(path.at(3).toPoint());
    QVERIFY(after != atRest.pixel(path.at(3).toPoint()));
    QVERIFY2(std::abs(qRed(during) - qRed(after)) + std::abs(qGreen(during) - qGreen(after))
                     + std::abs(qBlue(during) - qBlue(after))
                 <= 12,
             qPrintable(QStringLiteral("%1 then, %2 once landed").arg(during, 0, 16).arg(after, 0, 16)));
}

void TestPaperPainting::stepsAndTheLightTableInASmallCacheWaitForTheWorkers_data()
{
    // What changes with the workers held: the frame (the light table off or
    // on through the step), or the light table turned on; or a step and one
    // back to the frame on screen, which the view still shows.
    QTest::addColumn<bool>("step");
    QTest::addColumn<bool>("lightTable");
    QTest::addColumn<bool>("back");
    QTest::newRow("a step") << true << false << false;
    QTest::newRow("a step with the light table") << true << true << false;
    QTest::newRow("the light table turned on") << false << true << false;
    QTest::newRow("a step and back") << true << false << true;
    QTest::newRow("a step and back with the light table") << true << true << true;
}

void TestPaperPainting::stepsAndTheLightTableInASmallCacheWaitForTheWorkers()
{
    // Two pictures as a scene file keeps them under a stroke layer, in a
    // cache of room for two frames, on a crowded machine: the workers get
    // through all they were asked before the GUI thread looks. The view
    // keeps what it showed meanwhile, makes no picture itself, and ends as
    // a fresh render.
    QFETCH(bool, step);
    QFETCH(bool, lightTable);
    QFETCH(bool, back);
    const QSize size(300, 200);
    Canvas canvas(size, {QRect(20, 20, 60, 40), QRect(200, 120, 60, 40), QRect(120, 60, 40, 90)},
                  QColor(220, 30, 30), QSize(700, 500));
    Model::Scene* scene = canvas.scene();
    const int layer = overTwoPicturesAtTheSecond(canvas, size);
    Model::BacklightSettings light;
    light.resetSettingA();
    light.enabled = true;
    if (step && lightTable)
        scene->setBacklightSettings(light);
    const QImage atRest = grabOnceMade(canvas.paper, Model::LayerPictureCache::shared());
    const qint64 pictures = Model::PictureCache::budget();
    Model::PictureCache::setBudget(0);
    const auto restore = qScopeGuard([pictures] { Model::PictureCache::setBudget(pictures); });
    GatedCache held(twoFrames(size, 3));
    WorkerGate& gate = held.gate;
    Model::FrameDisplay const* display = canvas.paper.frameDisplay();

    if (step)
        scene->setActiveFrameAndLayer(3, layer, Model::Scene::KeepWithinDrawnFrames);
    else
        scene->setBacklightSettings(light);
    if (back) {
        canvas.paper.repaint();
        QCoreApplication::processEvents();
        scene->setActiveFrameAndLayer(2, layer, Model::Scene::KeepWithinDrawnFrames);
    }
    canvas.paper.repaint();
    QCoreApplication::processEvents();
    canvas.paper.repaint();
    QCOMPARE(gate.madeOnGuiThread.load(), 0);
    QCOMPARE(display->visibleFrame(), 2);
    QRect differs = differing(canvas.paper.grab().toImage(), atRest, canvas, size);
    QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("waiting, pixels differ in %1").arg(describe(differs))));

    // Each picture the workers make is pushed out before the GUI thread
    // looks, as what they make after it pushes it out on a crowded
    // machine, more times than the view asks them again.
    gate.open();
    for (int push = 0; push <= Model::BoundedAsk::fittingAsksAgain; ++push) {
        held.cache.waitForPrefetch();
        held.cache.clear();
        TestSupport::deliverPostedEvents();
        canvas.paper.repaint();
    }
    const int wanted = step && !back ? 3 : 2;
    QTRY_VERIFY_WITH_TIMEOUT((held.cache.waitForPrefetch(), TestSupport::deliverPostedEvents(),
                              canvas.paper.repaint(),
                              held.cache.pending() == 0 && display->visibleFrame() == wanted
                                  && !display->showsCoarser()),
                             30000);
    QCOMPARE(gate.madeOnGuiThread.load(), 0);
    const QImage settled = canvas.paper.grab().toImage();

    // A fresh render, from a cache with room for all.
    held.cache.setBudget(qint64(64) << 20);
    held.cache.clear();
    scene->updateCachedFramePixmap(true);
    const QImage fresh = grabOnceMade(canvas.paper, held.cache);
    // The block of the frame stepped to, or the one before under the light
    // table.
    const QPoint changed = canvas.onWidget(step ? QPointF(140, 100) : QPointF(50, 40)).toPoint();
    QCOMPARE(!near(fresh.pixel(changed), atRest.pixel(changed), 10), !back);
    differs = differing(settled, fresh, canvas, size);
    QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("made, pixels differ in %1").arg(describe(differs))));
}

void TestPaperPainting::backlightDrawingsBesideTheCurrentFrame()
{
    Canvas canvas(QSize(400, 300), {QRect(20, 20, 60, 60), QRect(300, 200, 60, 60)},
                  QColor(0, 0, 255));
    Model::BacklightSettings light;
    light.enabled = true;
    light.settingA.opacityLevelsBefore = {0.5};
    light.settingA.opacityLevelsAfter = {0.5};
    light.settingA.hueShift = Model::BacklightSetting::NoHueShift;
    canvas.scene()->setBacklightSettings(light);
    canvas.scene()->setActiveFrameAndLayer(2, 0, Model::Scene::KeepWithinDrawnFrames);
    const QImage image = grabOnceMade(canvas.paper, Model::LayerPictureCache::shared());
    const QRgb current = image.pixel(canvas.onWidget(QPointF(330, 230)).toPoint());
    const QRgb before = image.pixel(canvas.onWidget(QPointF(50, 50)).toPoint());
    QVERIFY(near(current, qRgb(0, 0, 255)));
    // The drawing before shows through, faded toward the paper.
    QVERIFY2(qBlue(before) > 200 && qRed(before) > 60 && qRed(before) < 200,
             qPrintable(QColor(before).name()));
}

void TestPaperPainting::oneGridOverThePaper()
{
    Canvas canvas;
    UI::Paper& paper = canvas.paper;
    paper.setGridType(KW::GridType::Thirds);
    QCOMPARE(paper.gridStatus(), KW::GridStatus::GridOff);
    const QPoint onLine = canvas.onWidget(QPointF(400.0 / 3, 50)).toPoint();
    const QPoint offLine = canvas.onWidget(QPointF(200, 150)).toPoint();
    QCOMPARE(inkAround(paper.grab().toImage(), onLine), 0);

    paper.setGridStatus(KW::GridStatus::GridOn);
    QImage image = paper.grab().toImage();
    QVERIFY(inkAround(image, onLine) > 15);
    QCOMPARE(inkAround(image, offLine), 0);

    // The grid follows the view.
    paper.rotatePaperTo(90.0);
    image = paper.grab().toImage();
    QVERIFY(inkAround(image, canvas.onWidget(QPointF(400.0 / 3, 50)).toPoint()) > 15);
    QCOMPARE(inkAround(image, canvas.onWidget(QPointF(200, 150)).toPoint()), 0);
}

void TestPaperPainting::checkeredTransparency()
{
    Canvas canvas;
    UI::Paper& paper = canvas.paper;
    paper.setTransparencyType(KW::TransparencyType::TransparencySmallCheckersLight);
    const QImage image = paper.grab().toImage();
    const QPoint a = canvas.onWidget(QPointF(200, 150)).toPoint();
    const QRgb light = QColor(Qt::lightGray).lighter(105).rgb();
    const QRgb dark = QColor(Qt::lightGray).darker(105).rgb();
    const QRgb p = image.pixel(a);
    const QRgb q = image.pixel(a + QPoint(5, 0));
    QVERIFY(near(p, light, 1) || near(p, dark, 1));
    QVERIFY(near(q, light, 1) || near(q, dark, 1));
    QVERIFY(p != q);
    QCOMPARE(image.pixel(a + QPoint(10, 0)), p);
    QCOMPARE(image.pixel(a + QPoint(5, 5)), p);
}

void TestPaperPainting::offPegsOverlay()
{
    Canvas canvas;
    UI::Paper& paper = canvas.paper;
    const QImage onPegs = paper.grab().toImage();
    canvas.scene()->setOffPegsTransform(1, 0, QTransform::fromTranslate(-100, 0));
    const QImage image = paper.grab().toImage();
    // The place the drawing left on the pegs, and the moved paper.
    QVERIFY(near(image.pixel(canvas.onWidget(QPointF(40, 150)).toPoint()), qRgb(232, 232, 232), 1));
    QVERIFY(near(image.pixel(canvas.onWidget(QPointF(440, 180)).toPoint()), White));
    // A green glow along the border of the view.
    const QRgb glow = image.pixel(1, 300);
    const QRgb plain = onPegs.pixel(1, 300);
    QVERIFY(qGreen(glow) - qRed(glow) > qGreen(plain) - qRed(plain) + 10);
    // The moved frame's diagonals cross at its centre.
    const QPoint centre = canvas.onWidget(QPointF(300, 150)).toPoint();
    QVERIFY(!near(image.pixel(centre), White, 5));
}

void TestPaperPainting::offPegsNumbersFromAFile_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("accepted");
    // Whether the moved paper still covers the middle of the pegged frame.
    QTest::addColumn<bool>("centreCovered");

    QTest::newRow("a small move and turn")
        << "xOffset=\"12.5\" yOffset=\"-3\" rotationDeg=\"30\"" << true << true;
    QTest::newRow("as far as a file may move it")
        << "xOffset=\"10000000\" yOffset=\"-10000000\" rotationDeg=\"-360\"" << true << false;
    QTest::newRow("tiny numbers") << "xOffset=\"1e-300\" yOffset=\"-4.9e-324\" rotationDeg=\"1e-300\""
                                  << true << true;
    QTest::newRow("beyond the double range")
        << "xOffset=\"1e308\" yOffset=\"-1e308\" rotationDeg=\"1e308\"" << false << false;
    QTest::newRow("a pixel too far") << "yOffset=\"10000001\"" << false << false;
    QTest::newRow("turned a million times") << "rotationDeg=\"360000000\"" << false << false;
    QTest::newRow("not a number") << "xOffset=\"nan\"" << false << false;
}

// What a scene file says about a drawing's place off the pegs either is
// refused by the reader or paints.
void TestPaperPainting::offPegsNumbersFromAFile()
{
    QFETCH(QString, attributes);
    QFETCH(bool, accepted);
    QFETCH(bool, centreCovered);

    QByteArray file = QStringLiteral("<kw version=\"0.4\"><scene frameWidth=\"400\" frameHeight=\"300\">"
                                     "<layers><layer type=\"stroke\"><drawing type=\"original\" %1/>"
                                     "</layer></layers></scene></kw>")
                          .arg(attributes)
                          .toUtf8();
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    Model::Scene read;
    Model::SceneReader reader(&read, nullptr);
    QCOMPARE(reader.read(&buffer) == 0, accepted);
    if (!accepted) {
        QVERIFY(reader.errorString().startsWith(QStringLiteral("Invalid ")));
        return;
    }

    Canvas canvas;
    canvas.scene()->setOffPegsTransform(1, 0, read.offPegsTransform(1, 0));
    const QImage image = canvas.paper.grab().toImage();
    const QRgb centre = image.pixel(canvas.onWidget(QPointF(200, 150)).toPoint());
    if (centreCovered)
        QVERIFY(near(centre, White));
    else
        QVERIFY(near(centre, qRgb(232, 232, 232), 1));
}

void TestPaperPainting::virtualLastFrameShowsAnEmptySheet()
{
    Canvas canvas;
    canvas.scene()->setActiveFrameAndLayer(2, 0, Model::Scene::AcceptVirtualLastFrame);
    QVERIFY(canvas.scene()->isVirtualLastFrame());
    canvas.paper.setTransparencyType(KW::TransparencyType::TransparencyBlack);
    const QImage image = canvas.paper.grab().toImage();
    QVERIFY(near(image.pixel(canvas.onWidget(QPointF(200, 150)).toPoint()), qRgb(221, 216, 213), 1));
}

void TestPaperPainting::changedPaperRepaintsOnlyItsArea()
{
    Canvas canvas;
    UI::Paper& paper = canvas.paper;
    paper.setZoomLevel(2.0);
    paper.rotatePaperTo(30.0);
    // What the zoom and the turn left to paint is painted before the watch.
    paper.repaint();
    PaintWatcher watcher(&paper);
    const QRect changed(190, 140, 20, 10);
    canvas.scene()->internalRectChanged(changed);
    QTRY_VERIFY(watcher.count > 0);
    const QRect bounds = watcher.painted.boundingRect();
    const QRect shown = paper.fullTransform().inverted().mapRect(QRectF(changed)).toAlignedRect();
    QVERIFY(bounds.contains(shown.adjusted(1, 1, -1, -1)));
    // The paper turned by 30 degrees: the region follows the rotated
    // rectangle, far less than the widget.
    QVERIFY(bounds.width() < 100 && bounds.height() < 100);
}

void TestPaperPainting::withoutASceneTheDeskFillsTheCanvas()
{
    UI::Paper paper;
    paper.resize(300, 200);
    paper.setGridStatus(KW::GridStatus::GridOn);
    const QImage image = paper.grab().toImage();
    QVERIFY(!near(image.pixel(150, 100), White, 60));
    QVERIFY(!near(image.pixel(5, 5), White, 60));
}

QUILLMERE_TEST_MAIN(TestPaperPainting)
#include "tst_paperpainting.moc"
