// A stroke's landing on the canvas over picture layers as a scene file keeps
// them, where memory is short: the frame shows the stroke at once without
// the GUI thread making a layer's or a frame's picture, at rest it shows
// what a fresh render does, and undone the frame as it was.
#include "TestSupport.h"

#include "StrokeCanvas.h"

#include "display/FrameDisplay.h"
#include "display/FrameRecipe.h"
#include "drawings/StrokeDrawing.h"
#include "images/PictureCache.h"
#include "rendering/OffscreenRenderer.h"
#include "scene/StrokeLayer.h"
#include "startup/Init.h"
#include "tools/DrawingTool.h"
#include "tools/ToolManager.h"

#include <QScopeGuard>
#include <QUndoStack>

#include <algorithm>
#include <optional>

using namespace StrokeCanvas;
using PaperFixture::near;

namespace {

// A canvas at the zoom, the ink of the layer drawn on under part of the
// strokes and two pictures under it, as a scene file keeps them (the
// drawing too where stored); the pen or the eraser of the opacity (percent)
// in hand, until it goes.
struct Drawn
{
    Drawn(double zoom, bool eraser, double opacity, bool stored = false)
    {
        if (stored)
            keepStored(canvas, *canvas.layer->strokeDrawing(0));
        canvas.paper.setZoomLevel(zoom);
        QTRY_VERIFY_WITH_TIMEOUT(canvas.showsItsFrame(), 30000);
        atRest = canvas.paper.grab().toImage();
        Model::PictureCache::setBudget(0);
        auto* drawing = qobject_cast<Model::DrawingTool*>(
            Model::ToolManager::instance()->tool(Model::Tool::Draw));
        drawing->setOpacityRangePercent(opacity, opacity);
        if (eraser)
            Model::ToolManager::instance()->setCurrentTool(Model::Tool::Erase, Model::Tool::Usable);
    }

    const QSize size{300, 200};
    Canvas canvas{size, {QRect(20, 30, 110, 140)}, QColor(220, 30, 30), QSize(700, 500)};
    decltype(overTwoPictures(std::declval<Canvas&>(), QSize())) restore = overTwoPictures(canvas, size);
    decltype(broadPen()) broad = broadPen();
    QImage atRest;
    PaperFixture::Clock clock;
    PaperFixture::Pointer pen{&canvas.paper, clock};
};

} // namespace

class TestStrokeLanding : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void aLandingMakesNoPictureOnTheGuiThread_data();
    void aLandingMakesNoPictureOnTheGuiThread();
    void aStrokeBeforeItsBackdropShowsTheFrameAsItLands_data();
    void aStrokeBeforeItsBackdropShowsTheFrameAsItLands();
    void aStrokeOnAFrameNotYetMadeMakesNoPictureOnTheGuiThread_data();
    void aStrokeOnAFrameNotYetMadeMakesNoPictureOnTheGuiThread();
    void aStrokeEndsWithoutWaitingForTheRenderer_data();
    void aStrokeEndsWithoutWaitingForTheRenderer();
};

void TestStrokeLanding::initTestCase()
{
    startStrokes();
}

void TestStrokeLanding::init()
{
    penDraws();
}

void TestStrokeLanding::aLandingMakesNoPictureOnTheGuiThread_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("eraser");
    // The pen's opacity, in percent.
    QTest::addColumn<double>("opacity");
    // Strokes landed one after another while the workers are held: more
    // than the frame keeps apart, some over others.
    QTest::addColumn<int>("strokes");
    // The drawing as a scene file keeps it, its strokes not read yet.
    QTest::addColumn<bool>("stored");
    // The strokes go beside the paper, off the frame, which they leave as
    // it was.
    QTest::addColumn<bool>("off");
    QTest::newRow("a pen") << 1.0 << false << 100.0 << 1 << false << false;
    QTest::newRow("an eraser, a third") << 1.0 / 3.0 << true << 100.0 << 1 << false << false;
    QTest::newRow("a half-transparent pen, a third") << 1.0 / 3.0 << false << 50.0 << 1 << false << false;
    QTest::newRow("strokes after strokes") << 1.0 << false << 100.0 << 12 << false << false;
    QTest::newRow("erasing after erasing, a third") << 1.0 / 3.0 << true << 100.0 << 12 << false << false;
    QTest::newRow("a pen, stored") << 1.0 << false << 100.0 << 1 << true << false;
    QTest::newRow("strokes after strokes, stored") << 1.0 << false << 100.0 << 12 << true << false;
    QTest::newRow("erasing after erasing, a third, stored") << 1.0 / 3.0 << true << 100.0 << 12 << true << false;
    QTest::newRow("a pen off the frame") << 1.0 << false << 100.0 << 1 << false << true;
}

void TestStrokeLanding::aLandingMakesNoPictureOnTheGuiThread()
{
    QFETCH(double, zoom);
    QFETCH(bool, eraser);
    QFETCH(double, opacity);
    QFETCH(int, strokes);
    QFETCH(bool, stored);
    QFETCH(bool, off);
    // What a worker unpacks for a stroke's landing is held: the landings
    // come first, and neither read the strokes nor unpack the drawing on
    // the GUI thread.
    StrokeCanvas::HeldUnpacks heldUnpacks;
    WorkerGate& unpacks = heldUnpacks.gate;
    Drawn drawn(zoom, eraser, opacity, stored);
    const QSize size = drawn.size;
    Canvas& canvas = drawn.canvas;
    Model::Scene* scene = canvas.scene();
    const QImage& atRest = drawn.atRest;
    PaperFixture::Pointer& pen = drawn.pen;
    Model::FrameDisplay const* display = canvas.paper.frameDisplay();
    Model::LayerPictureCache& shared = Model::LayerPictureCache::shared();

    // The first stroke's start has the workers make the pictures under it,
    // which the cache keeps; from then on they are held, the frame the
    // strokes land on never made whole.
    const auto across = [&](int stroke) {
        QList<QPointF> path;
        // Within a part of the frame: pieces over most of it make the frame
        // whole at once.
        const int y = (off ? 240 : 70) + stroke * 5 % 50;
        const int from = 50 + stroke * 7 % 50;
        for (int x = from; x <= from + 100; x += 10)
            path << canvas.onWidget(QPointF(x, y));
        return path;
    };
    QList<QPointF> path = across(0);
    pressAndMove(pen, canvas, path);
    const auto backdrop = backdropOf(canvas, zoom);
    QVERIFY(backdrop);
    QTRY_VERIFY_WITH_TIMEOUT((shared.waitForPrefetch(), TestSupport::deliverPostedEvents(),
                              canvas.paper.repaint(), !shared.find(*backdrop).isNull()),
                             30000);
    std::optional<GatedCache> held;
    held.emplace(twoFrames(size, 3), false);
    WorkerGate& gate = held->gate;
    const qint64 decodes = Model::PictureCache::decodes();
    QImage landed;
    for (int stroke = 0; stroke < strokes; ++stroke) {
        if (stroke > 0) {
            path = across(stroke);
            pressAndMove(pen, canvas, path);
        }
        pen.release(path.last());
        QTRY_COMPARE(scene->undoStack()->count(), stroke + 1);
        canvas.paper.repaint();
        landed = canvas.paper.grab().toImage();
        QCOMPARE(gate.madeOnGuiThread.load(), 0);
        QCOMPARE(unpacks.madeOnGuiThread.load(), 0);
        // Off the frame, the frame as it was stands in, the stroke having
        // changed none of it.
        QVERIFY(off || !display->showsCoarser());
    }
    QCOMPARE(Model::PictureCache::decodes() - decodes, 0);
    unpacks.open();

    // At rest, what a fresh render of the frame shows; as landed too, but
    // for a step of a channel where a view scaled by a fraction of a pixel
    // blends the pieces laid over the frame.
    held.reset();
    QTRY_VERIFY_WITH_TIMEOUT((shared.waitForPrefetch(), TestSupport::deliverPostedEvents(),
                              canvas.paper.repaint(), shared.pending() == 0),
                             30000);
    const QImage settled = canvas.paper.grab().toImage();
    shared.clear();
    scene->updateCachedFramePixmap(true);
    const QImage fresh = canvas.paper.grab().toImage();
    QCOMPARE(differing(fresh, atRest, canvas, size).isEmpty(), off);
    QRect differs = differing(settled, fresh, canvas, size);
    QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("at rest, pixels differ in %1").arg(describe(differs))));
    differs = differing(landed, fresh, canvas, size, {}, 1);
    QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("landed, pixels differ in %1").arg(describe(differs))));

    // Undone, the frame as it was.
    for (int stroke = 0; stroke < strokes; ++stroke)
        scene->undoStack()->undo();
    QTRY_VERIFY_WITH_TIMEOUT((shared.waitForPrefetch(), TestSupport::deliverPostedEvents(),
                              canvas.paper.repaint(),
                              shared.pending() == 0 && !display->showsCoarser()),
                             30000);
    differs = differing(canvas.paper.grab().toImage(), atRest, canvas, size);
    QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("undone, pixels differ in %1").arg(describe(differs))));
}

void TestStrokeLanding::aStrokeBeforeItsBackdropShowsTheFrameAsItLands_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("eraser");
    // The pen's opacity, in percent.
    QTest::addColumn<double>("opacity");
    QTest::newRow("an eraser") << 1.0 << true << 100.0;
    QTest::newRow("a half-transparent pen") << 1.0 << false << 50.0;
    QTest::newRow("a half-transparent pen, a third") << 1.0 / 3.0 << false << 50.0;
}

// While the workers have yet to make the layers under the stroke, the frame
// as shown before it stands in for them, holding the layer drawn on as it
// was: under the stroke, and once it landed, the canvas shows the layer as
// the stroke changes it, as a render of the frame from nothing does, and
// the GUI thread makes no picture meanwhile.
void TestStrokeLanding::aStrokeBeforeItsBackdropShowsTheFrameAsItLands()
{
    QFETCH(double, zoom);
    QFETCH(bool, eraser);
    QFETCH(double, opacity);
    Drawn drawn(zoom, eraser, opacity);
    Canvas& canvas = drawn.canvas;
    Model::LayerPictureCache& shared = Model::LayerPictureCache::shared();

    // Nothing kept but the frame on screen, the workers held: the stroke
    // begins and lands before they make anything.
    std::optional<GatedCache> held;
    held.emplace(twoFrames(drawn.size, 3));
    const QList<QPointF> path = acrossAt100(canvas, 60, 160);
    pressAndMove(drawn.pen, canvas, path);
    const QImage midStroke = canvas.paper.grab().toImage();
    drawn.pen.release(path.last());
    QTRY_COMPARE(canvas.scene()->undoStack()->count(), 1);
    canvas.paper.repaint();
    const QImage landed = canvas.paper.grab().toImage();
    QCOMPARE(held->gate.madeOnGuiThread.load(), 0);

    held.reset();
    QTRY_VERIFY_WITH_TIMEOUT((shared.waitForPrefetch(), TestSupport::deliverPostedEvents(),
                              canvas.paper.repaint(),
                              shared.pending() == 0 && !canvas.paper.frameDisplay()->showsCoarser()),
                             30000);
    shared.clear();
    canvas.scene()->updateCachedFramePixmap(true);
    const QImage fresh = canvas.paper.grab().toImage();
    QVERIFY(differing(fresh, drawn.atRest, canvas, drawn.size) != QRect());
    // A step of a channel or two where the layer taken out of the frame
    // and put in again rounds otherwise; at a coarser level, where the
    // stroke's edge blends the level's pixels otherwise, a little more.
    const int tolerance = zoom < 1.0 ? 12 : 3;
    // Where the stroke erased ink that hid the pictures, what lay under it
    // comes with the workers: meanwhile the mark shows, the ink gone.
    const QRgb ink = QColor(220, 30, 30).rgb();
    const auto erasedInk = [&](const QPoint& at) {
        return eraser && drawn.atRest.pixel(at) == ink && !near(fresh.pixel(at), ink, tolerance);
    };
    const auto check = [&](const QImage& shown, const std::function<bool(const QPoint&)>& leftOut) {
        QRect differs = differing(shown, fresh, canvas, drawn.size,
                                  [&](const QPoint& at) { return erasedInk(at) || (leftOut && leftOut(at)); },
                                  tolerance);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (erasedInk(QPoint(x, y)) && !(leftOut && leftOut(QPoint(x, y)))
                    && near(shown.pixel(x, y), ink, tolerance))
                    differs |= QRect(x, y, 1, 1);
        return differs;
    };
    QRect differs = check(landed, {});
    QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("landed, pixels differ in %1").arg(describe(differs))));
    // The stroke's end, which the release draws, is not there yet.
    differs = check(midStroke, [&](const QPoint& at) { return QLineF(path.last(), at).length() <= 32; });
    QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("mid-stroke, pixels differ in %1").arg(describe(differs))));
    // The eraser's row erases ink over the pictures.
    if (eraser)
        QVERIFY(differing(fresh, drawn.atRest, canvas, drawn.size, [&](const QPoint& at) { return !erasedInk(at); })
                != QRect());
}

void TestStrokeLanding::aStrokeOnAFrameNotYetMadeMakesNoPictureOnTheGuiThread_data()
{
    QTest::addColumn<double>("zoom");
    // The stroke's extent covers most of the frame, which its pieces would
    // cost as much as the frame made whole.
    QTest::addColumn<bool>("most");
    // A cache too small to keep any of the frame's pictures: each is held
    // for the one who waits for it once a worker made it.
    QTest::addColumn<bool>("unkept");
    QTest::newRow("across") << 1.0 << false << false;
    QTest::newRow("over most of the frame") << 1.0 << true << false;
    QTest::newRow("over most of the frame, a third") << 1.0 / 3.0 << true << false;
    QTest::newRow("across, none kept") << 1.0 << false << true;
    QTest::newRow("over most of the frame, none kept") << 1.0 << true << true;
}

// A stroke drawn on a frame stepped to while the workers have yet to make
// it, the frame before still on screen: the GUI thread makes none of its
// pictures while the stroke is drawn or as it lands. Once the workers made
// what lies under the stroke (held for the stroke where the cache keeps
// none of it), the stroke goes on over it; at rest the canvas shows what a
// fresh render does.
void TestStrokeLanding::aStrokeOnAFrameNotYetMadeMakesNoPictureOnTheGuiThread()
{
    QFETCH(double, zoom);
    QFETCH(bool, most);
    QFETCH(bool, unkept);
    const QSize size(300, 200);
    Canvas canvas(size, {QRect(20, 30, 110, 140), QRect(150, 40, 100, 120)}, QColor(220, 30, 30),
                  QSize(700, 500));
    Model::Scene* scene = canvas.scene();
    const auto restore = overTwoPictures(canvas, size);
    const auto broad = broadPen();
    canvas.paper.setZoomLevel(zoom);
    const int layer = int(scene->layers().indexOf(canvas.layer));
    // The second frame as shown before the stroke; then the first.
    scene->setActiveFrameAndLayer(2, layer, Model::Scene::KeepWithinDrawnFrames);
    QTRY_VERIFY_WITH_TIMEOUT(canvas.showsItsFrame(), 30000);
    const QImage second = canvas.paper.grab().toImage();
    scene->setActiveFrameAndLayer(1, layer, Model::Scene::KeepWithinDrawnFrames);
    QTRY_VERIFY_WITH_TIMEOUT(canvas.showsItsFrame(), 30000);
    Model::PictureCache::setBudget(0);
    Model::LayerPictureCache& shared = Model::LayerPictureCache::shared();
    std::optional<GatedCache> held;
    held.emplace(unkept ? qint64(size.width()) * size.height() * 4 : twoFrames(size, 3));
    WorkerGate& gate = held->gate;
    scene->setActiveFrameAndLayer(2, layer, Model::Scene::KeepWithinDrawnFrames);
    canvas.paper.repaint();

    QList<QPointF> path;
    if (most) {
        // A zigzag down and up the frame, a point every few pixels.
        for (int x = 20; x <= 280; x += 2) {
            const int leg = (x - 20) % 40;
            path << canvas.onWidget(QPointF(x, 20 + 8 * (leg < 20 ? leg : 40 - leg)));
        }
    } else {
        path = acrossAt100(canvas, 60, 160);
    }
    PaperFixture::Clock clock;
    PaperFixture::Pointer pen{&canvas.paper, clock};
    pressAndMove(pen, canvas, path);
    QCOMPARE(gate.madeOnGuiThread.load(), 0);
    const auto nearPath = [&](const QPoint& at) {
        return std::any_of(path.cbegin(), path.cend(),
                           [&](const QPointF& point) { return QLineF(point, at).length() <= 32; });
    };
    if (unkept) {
        // The workers make what the stroke waits for, one picture after
        // another, none of it kept.
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT((shared.waitForPrefetch(), TestSupport::deliverPostedEvents(),
                                  shared.pending() == 0),
                                 30000);
        pen.move(path.last() + QPointF(1, 1));
        QCoreApplication::processEvents();
        canvas.paper.repaint();
        QCOMPARE(gate.madeOnGuiThread.load(), 0);
        const QRect differs =
            differing(canvas.paper.grab().toImage(), second, canvas, size, nearPath);
        QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("mid-stroke, pixels differ in %1").arg(describe(differs))));
    }
    pen.release(path.last() + QPointF(1, 1));
    QTRY_COMPARE(scene->undoStack()->count(), 1);
    canvas.paper.repaint();
    QCOMPARE(gate.madeOnGuiThread.load(), 0);

    held.reset();
    Model::FrameDisplay const* display = canvas.paper.frameDisplay();
    QTRY_VERIFY_WITH_TIMEOUT((shared.waitForPrefetch(), TestSupport::deliverPostedEvents(),
                              canvas.paper.repaint(), shared.pending() == 0 && !display->showsCoarser()),
                             30000);
    const QImage settled = canvas.paper.grab().toImage();
    shared.clear();
    scene->updateCachedFramePixmap(true);
    QTRY_VERIFY_WITH_TIMEOUT((shared.waitForPrefetch(), TestSupport::deliverPostedEvents(),
                              canvas.paper.repaint(), shared.pending() == 0 && !display->showsCoarser()),
                             30000);
    const QImage fresh = canvas.paper.grab().toImage();
    QVERIFY(differing(fresh, second, canvas, size) != QRect());
    const QRect differs = differing(settled, fresh, canvas, size);
    QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("at rest, pixels differ in %1").arg(describe(differs))));
}

void TestStrokeLanding::aStrokeEndsWithoutWaitingForTheRenderer_data()
{
    // The pen pressed again while the renderer still draws the stroke's
    // end: the stroke lands first, whole.
    QTest::addColumn<bool>("pressedAgain");
    QTest::newRow("released") << false;
    QTest::newRow("pressed again meanwhile") << true;
}

// The renderer drawing the stroke's segments in the background, held as on
// a machine too busy to draw them: neither the pen's moves nor its release
// wait to read anything back. The stroke stays in progress, shown as far as
// drawn, and lands once the renderer drew the rest, its coverage as its
// segments drawn at once; the canvas shows it without the GUI thread making
// a picture, the workers held once they made what lies under it.
void TestStrokeLanding::aStrokeEndsWithoutWaitingForTheRenderer()
{
    QFETCH(bool, pressedAgain);
    Drawn drawn(1.0, false, 100.0);
    Canvas& canvas = drawn.canvas;
    Model::Scene* scene = canvas.scene();
    Model::OffscreenRenderer* renderer = Model::OffscreenRenderer::instance();
    const Model::OffscreenRenderer::TestHooks before = renderer->testHooks();
    const auto unhook = qScopeGuard([&] { renderer->setTestHooks(before); });
    Model::OffscreenRenderer::TestHooks hooks = before;
    bool held = true;
    int waited = 0;
    hooks.drawingHeld = [&held] { return held; };
    hooks.readBackWaited = [&waited] { ++waited; };
    renderer->setTestHooks(hooks);

    const QList<QPointF> path = acrossAt100(canvas, 60, 200);
    pressAndMove(drawn.pen, canvas, path);
    Model::LayerPictureCache& shared = Model::LayerPictureCache::shared();
    const auto backdrop = backdropOf(canvas, 1.0);
    QVERIFY(backdrop);
    QTRY_VERIFY_WITH_TIMEOUT((shared.waitForPrefetch(), TestSupport::deliverPostedEvents(),
                              canvas.paper.repaint(), !shared.find(*backdrop).isNull()),
                             30000);
    GatedCache workers(twoFrames(drawn.size, 3), false);
    drawn.pen.release(path.last());
    TestSupport::deliverPostedEvents();
    canvas.paper.repaint();
    QCOMPARE(waited, 0);
    QCOMPARE(scene->undoStack()->count(), 0);
    QVERIFY(scene->hasActiveStroke());
    QVERIFY(canvas.paper.holdsStrokes());

    if (pressedAgain) {
        const QList<QPointF> next = acrossAt100(canvas, 60, 100);
        drawn.pen.press(next.first() + QPointF(0, 40));
        QCOMPARE(scene->undoStack()->count(), 1);
        QVERIFY(scene->hasActiveStroke());
        drawn.pen.release(next.first() + QPointF(0, 40));
        held = false;
        QTRY_COMPARE(scene->undoStack()->count(), 2);
    } else {
        held = false;
        QTRY_COMPARE(scene->undoStack()->count(), 1);
        QCOMPARE(waited, 0);
    }
    QTRY_VERIFY(!canvas.paper.holdsStrokes());
    QVERIFY(!scene->hasActiveStroke());
    canvas.paper.repaint();
    QCOMPARE(workers.gate.madeOnGuiThread.load(), 0);
    const QPoint onPath = canvas.onWidget(QPointF(150, 100)).toPoint();
    QVERIFY(!PaperFixture::near(canvas.paper.grab().toImage().pixel(onPath), drawn.atRest.pixel(onPath), 40));

    // The drawing's coverage as its strokes drawn again from their segments.
    Model::StrokeDrawing* drawing = canvas.layer->strokeDrawing(0);
    const QImage landed = drawing->buffer().copy();
    drawing->updateDrawbuffer();
    const QImage redrawn = drawing->buffer();
    QCOMPARE(landed.size(), redrawn.size());
    int differing = 0;
    for (int y = 0; y < landed.height(); ++y)
        for (int x = 0; x < landed.width(); ++x)
            differing += std::abs(landed.constScanLine(y)[x] - redrawn.constScanLine(y)[x]) > 2;
    QCOMPARE(differing, 0);
    // Its end too, which the renderer drew last.
    QVERIFY(landed.constScanLine(100)[196] > 0);
}

QUILLMERE_TEST_MAIN(TestStrokeLanding)
#include "tst_strokelanding.moc"
