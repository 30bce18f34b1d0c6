// A stroke's landing on the canvas over picture layers as a scene file keeps
// them, where memory is short: the frame shows the stroke at once without
// the GUI thread making a layer's or a frame's picture, at rest it shows
// what a fresh render does, and undone the frame as it was.
#include "TestSupport.h"

#include "StrokeCanvas.h"

#include "display/FrameDisplay.h"
#include "display/FrameRecipe.h"
#include "images/PictureCache.h"
#include "rendering/OffscreenRenderer.h"
#include "scene/StrokeLayer.h"
#include "startup/Init.h"
#include "tools/DrawingTool.h"
#include "tools/ToolManager.h"

#include <QScopeGuard>
#include <QUndoStack>

#include <optional>

using namespace StrokeCanvas;
using PaperFixture::near;

class TestStrokeLanding : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void aLandingMakesNoPictureOnTheGuiThread_data();
    void aLandingMakesNoPictureOnTheGuiThread();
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
    QTest::newRow("a pen") << 1.0 << false << 100.0 << 1;
    QTest::newRow("an eraser, a third") << 1.0 / 3.0 << true << 100.0 << 1;
    QTest::newRow("a half-transparent pen, a third") << 1.0 / 3.0 << false << 50.0 << 1;
    QTest::newRow("strokes after strokes") << 1.0 << false << 100.0 << 12;
    QTest::newRow("erasing after erasing, a third") << 1.0 / 3.0 << true << 100.0 << 12;
}

void TestStrokeLanding::aLandingMakesNoPictureOnTheGuiThread()
{
    QFETCH(double, zoom);
    QFETCH(bool, eraser);
    QFETCH(double, opacity);
    QFETCH(int, strokes);
    const QSize size(300, 200);
    // Ink of the layer drawn on under part of the strokes, two pictures
    // under it.
    Canvas canvas(size, {QRect(20, 30, 110, 140)}, QColor(220, 30, 30), QSize(700, 500));
    Model::Scene* scene = canvas.scene();
    const auto restore = overTwoPictures(canvas, size);
    canvas.paper.setZoomLevel(zoom);
    const QImage atRest = canvas.paper.grab().toImage();
    Model::PictureCache::setBudget(0);

    const auto broad = broadPen();
    auto* drawing =
        qobject_cast<Model::DrawingTool*>(Model::ToolManager::instance()->tool(Model::Tool::Draw));
    drawing->setOpacityRangePercent(opacity, opacity);
    if (eraser)
        Model::ToolManager::instance()->setCurrentTool(Model::Tool::Erase, Model::Tool::Usable);
    PaperFixture::Clock clock;
    PaperFixture::Pointer pen{&canvas.paper, clock};
    Model::FrameDisplay const* display = canvas.paper.frameDisplay();
    Model::LayerPictureCache& shared = Model::LayerPictureCache::shared();

    // The first stroke's start has the workers make the pictures under it,
    // which the cache keeps; from then on they are held, the frame the
    // strokes land on never made whole.
    const auto across = [&](int stroke) {
        QList<QPointF> path;
        // Within a part of the frame: pieces over most of it make the frame
        // whole at once.
        const int y = 70 + stroke * 5 % 50;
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
        QVERIFY(!display->showsCoarser());
    }
    QCOMPARE(Model::PictureCache::decodes() - decodes, 0);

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
    QVERIFY(differing(fresh, atRest, canvas, size) != QRect());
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

QUILLMERE_TEST_MAIN(TestStrokeLanding)
#include "tst_strokelanding.moc"
