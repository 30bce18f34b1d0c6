// Strokes drawn while the stroke renderer is still starting: the pointer
// moving over the canvas begins the start, the GUI thread never waits for it,
// and every stroke begun meanwhile is drawn whole, in order, once it stands.
// When the user turns to something else (whose undo or save must find them)
// they are edits at once, their ink following once it stands. The start is
// held on its worker by the test until the strokes are in.
#include "HeldRendererStart.h"
#include "TestSupport.h"

#include "PaperInputFixture.h"
#include "StrokeCanvas.h"
#include "WorkerGate.h"

#include "drawings/StrokeDrawing.h"
#include "rendering/OffscreenRenderer.h"
#include "startup/Init.h"
#include "tools/ToolManager.h"

#include <QCloseEvent>
#include <QFileOpenEvent>
#include <QLineEdit>
#include <QDataStream>
#include <QUndoStack>

using PaperFixture::Canvas;
using PaperFixture::Clock;
using PaperFixture::Pointer;
using PaperFixture::wave;

namespace {

// The guide points of a path that show no ink within a few pixels.
int unInked(const QImage& shown, const QList<QPointF>& path)
{
    int missing = 0;
    for (const QPointF& point : path) {
        int darkest = 255;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                darkest = std::min(darkest, qGray(shown.pixel(point.toPoint() + QPoint(dx, dy))));
        missing += darkest >= 220;
    }
    return missing;
}

// A canvas and a pen over it, the renderer's start held.
struct HeldCanvas
{
    explicit HeldCanvas(const QList<QRect>& blocks = {QRect()})
        : canvas(QSize(400, 300), blocks)
    {
        QTRY_VERIFY_WITH_TIMEOUT(canvas.showsItsFrame(), 30000);
    }

    HeldRendererStart start;
    Canvas canvas;
    Clock clock;
    Pointer pen{&canvas.paper, clock};
    QUndoStack* undo = canvas.scene()->undoStack();
};

} // namespace

class TestStrokeBeforeRenderer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void strokesBegunBeforeTheRendererStandsAreDrawnWholeOnceItStands_data();
    void strokesBegunBeforeTheRendererStandsAreDrawnWholeOnceItStands();
    void turningAwayFromTheCanvasLandsTheHeldStrokesAtOnce_data();
    void turningAwayFromTheCanvasLandsTheHeldStrokesAtOnce();
    void strokesInkedAfterTheirEditsEndAsThoseDrawnAfterTheStart_data();
    void strokesInkedAfterTheirEditsEndAsThoseDrawnAfterTheStart();
};

void TestStrokeBeforeRenderer::initTestCase()
{
    Model::init();
}

void TestStrokeBeforeRenderer::init()
{
    Model::Tool::m_enabled = true;
    Model::ToolManager::instance()->setCurrentTool(Model::Tool::Draw, Model::Tool::Usable);
}

void TestStrokeBeforeRenderer::strokesBegunBeforeTheRendererStandsAreDrawnWholeOnceItStands_data()
{
    QTest::addColumn<bool>("overStoredInk");
    QTest::newRow("on a blank drawing") << false;
    QTest::newRow("over ink as a scene file keeps it") << true;
}

void TestStrokeBeforeRenderer::strokesBegunBeforeTheRendererStandsAreDrawnWholeOnceItStands()
{
    QFETCH(bool, overStoredInk);
    // What a worker reads of the drawing for the strokes' landing is held:
    // they land first, the strokes neither read nor the drawing unpacked
    // on the GUI thread.
    StrokeCanvas::HeldUnpacks heldUnpacks;
    WorkerGate& unpacks = heldUnpacks.gate;
    Model::OffscreenRenderer* renderer = Model::OffscreenRenderer::instance();
    // Ink under the second stroke, clear of the first.
    HeldCanvas held(overStoredInk ? QList<QRect>{QRect(60, 170, 140, 70)} : QList<QRect>{QRect()});
    auto& [start, canvas, clock, pen, undo] = held;
    if (overStoredInk)
        StrokeCanvas::keepStored(canvas, *canvas.layer->strokeDrawing(0));
    const QList<QPointF> first = wave(canvas.onWidget(QPointF(40, 80)));
    const QList<QPointF> second = wave(canvas.onWidget(QPointF(40, 200)));
    // The pen nearing the canvas begins the start.
    QVERIFY(!start.begun);
    pen.hover(first.first() - QPointF(10, 0));
    QTRY_VERIFY(start.begun);
    QVERIFY(renderer->wouldWait());
    // The first stroke is finished and the second under way, the loop
    // turning (and the canvas repainting) between the pen's events.
    pen.drag(first, 5);
    pen.press(second.first());
    for (qsizetype i = 1; i < second.size(); ++i) {
        pen.move(second.at(i));
        QCoreApplication::processEvents();
        canvas.paper.repaint();
    }
    QVERIFY(renderer->wouldWait());
    QCOMPARE(undo->count(), 0);
    QVERIFY(!start.heldTooLong);

    start.open();
    QTRY_COMPARE_WITH_TIMEOUT(undo->count(), 1, 60000);
    QCOMPARE(unpacks.madeOnGuiThread.load(), 0);
    unpacks.open();
    QVERIFY(!start.heldTooLong);
    QVERIFY(!renderer->wouldWait());
    QCOMPARE(undo->text(0), QStringLiteral("Draw"));
    const int strokesBefore = overStoredInk ? 1 : 0;
    QCOMPARE(canvas.layer->strokeDrawing(0)->numTotalStrokes(), strokesBefore + 1);
    const int read = unpacks.madeOnGuiThread.load();
    pen.release(second.last());
    QCOMPARE(undo->count(), 2);
    QCOMPARE(unpacks.madeOnGuiThread.load(), read);
    QCOMPARE(canvas.layer->strokeDrawing(0)->numTotalStrokes(), strokesBefore + 2);

    const QImage shown = canvas.paper.grab().toImage();
    QCOMPARE(unInked(shown, first), 0);
    QCOMPARE(unInked(shown, second), 0);
    // Undone, the first stroke is gone from the canvas (once the workers
    // made the frame again, where it has ink): it landed as an edit of its
    // own, under the second.
    undo->undo();
    undo->undo();
    QTRY_COMPARE(unInked(canvas.paper.grab().toImage(), first), int(first.size()));
}

void TestStrokeBeforeRenderer::turningAwayFromTheCanvasLandsTheHeldStrokesAtOnce_data()
{
    QTest::addColumn<QString>("turn");
    QTest::newRow("a key") << "key";
    QTest::newRow("a click elsewhere") << "click";
    // Neither goes through a press in the program, and either can close the
    // scene unasked when it has nothing unsaved.
    QTest::newRow("a window closed") << "close";
    QTest::newRow("a file opened from outside") << "open";
}

void TestStrokeBeforeRenderer::turningAwayFromTheCanvasLandsTheHeldStrokesAtOnce()
{
    QFETCH(QString, turn);
    HeldCanvas held;
    auto& [start, canvas, clock, pen, undo] = held;
    QLineEdit elsewhere;
    const QList<QPointF> path = wave(canvas.onWidget(QPointF(40, 120)));
    pen.drag(path, 5);
    QTRY_VERIFY(start.begun);
    QCOMPARE(undo->count(), 0);

    // The start still held, the user turns away: the stroke is the scene's
    // edit then and there, without waiting for the start.
    if (turn == "key") {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
        QApplication::sendEvent(&elsewhere, &press);
    } else if (turn == "click") {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&elsewhere, &press);
    } else if (turn == "close") {
        QCloseEvent close;
        QApplication::sendEvent(canvas.paper.window(), &close);
    } else {
        QFileOpenEvent open(QStringLiteral("/tmp/another.kw"));
        QApplication::sendEvent(qApp, &open);
    }
    QCOMPARE(undo->count(), 1);
    QCOMPARE(undo->text(0), QStringLiteral("Draw"));
    QVERIFY(!start.isOpen);
    QVERIFY(!start.heldTooLong);
    QCOMPARE(canvas.layer->strokeDrawing(0)->numTotalStrokes(), 1);
    // Its ink follows once the renderer stands.
    QVERIFY(canvas.paper.holdsStrokes());
    start.open();
    QTRY_VERIFY_WITH_TIMEOUT(!canvas.paper.holdsStrokes(), 60000);
    QVERIFY(!start.heldTooLong);
    QTRY_COMPARE(unInked(canvas.paper.grab().toImage(), path), 0);
}

void TestStrokeBeforeRenderer::strokesInkedAfterTheirEditsEndAsThoseDrawnAfterTheStart_data()
{
    QTest::addColumn<bool>("eraserOver");
    QTest::addColumn<QString>("undone");
    QTest::addColumn<bool>("overStoredInk");
    QTest::newRow("a pen stroke") << false << "" << false;
    QTest::newRow("an eraser over it") << true << "" << false;
    QTest::newRow("over ink as a scene file keeps it") << true << "" << true;
    QTest::newRow("undone and redone before the start") << true << "both before" << false;
    QTest::newRow("undone before the start, redone after") << true << "undone before" << false;
    QTest::newRow("undone before, on stored ink") << true << "undone before" << true;
}

void TestStrokeBeforeRenderer::strokesInkedAfterTheirEditsEndAsThoseDrawnAfterTheStart()
{
    QFETCH(bool, eraserOver);
    QFETCH(QString, undone);
    QFETCH(bool, overStoredInk);
    const QList<QRect> blocks{overStoredInk ? QRect(60, 90, 140, 70) : QRect()};
    // A pen stroke, then an eraser across it: landed in another order, or
    // one over the other's coverage twice, the drawing differs.
    const auto draw = [eraserOver](Canvas& canvas, Clock& clock, QWidget& elsewhere) {
        const QList<QPointF> across = wave(canvas.onWidget(QPointF(40, 120)));
        QList<QPointF> down;
        for (int i = 0; i < 20; ++i)
            down << canvas.onWidget(QPointF(90 + 2 * i, 60 + 6 * i));
        Pointer pen{&canvas.paper, clock};
        pen.drag(across);
        // Each turned to another widget the moment it ended.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QApplication::sendEvent(&elsewhere, &press);
        if (!eraserOver)
            return;
        Model::ToolManager::instance()->setCurrentTool(Model::Tool::Erase, Model::Tool::Usable);
        Pointer eraser{&canvas.paper, clock,
                       PaperFixture::tabletDevice(QPointingDevice::PointerType::Eraser)};
        eraser.drag(down);
        QApplication::sendEvent(&elsewhere, &press);
        Model::ToolManager::instance()->setCurrentTool(Model::Tool::Draw, Model::Tool::Usable);
    };
    struct Drawn
    {
        QImage coverage;
        QByteArray saved;
        int strokes = 0;
    };
    const auto drawn = [](Canvas& canvas) {
        Model::StrokeDrawing const& drawing = *canvas.layer->strokeDrawing(0);
        Drawn result;
        result.coverage = drawing.buffer();
        QDataStream out(&result.saved, QIODevice::WriteOnly);
        out.setFloatingPointPrecision(QDataStream::SinglePrecision);
        out << drawing;
        result.strokes = drawing.numTotalStrokes();
        return result;
    };
    const int edits = eraserOver ? 2 : 1;

    Drawn late;
    {
        HeldCanvas held(blocks);
        auto& [start, canvas, clock, pen, undo] = held;
        if (overStoredInk)
            StrokeCanvas::keepStored(canvas, *canvas.layer->strokeDrawing(0));
        QLineEdit elsewhere;
        draw(canvas, clock, elsewhere);
        QTRY_VERIFY(start.begun);
        QCOMPARE(undo->count(), edits);
        if (!undone.isEmpty())
            undo->undo();
        if (undone == "both before")
            undo->redo();
        QVERIFY(!start.isOpen);
        start.open();
        QTRY_VERIFY_WITH_TIMEOUT(!canvas.paper.holdsStrokes(), 60000);
        QVERIFY(!start.heldTooLong);
        if (undone == "undone before")
            undo->redo();
        QCOMPARE(undo->count(), edits);
        late = drawn(canvas);
    }

    // The same strokes with the renderer standing.
    QVERIFY(Model::OffscreenRenderer::instance()->isInitialized());
    Canvas canvas(QSize(400, 300), blocks);
    if (overStoredInk)
        StrokeCanvas::keepStored(canvas, *canvas.layer->strokeDrawing(0));
    Clock clock;
    QLineEdit elsewhere;
    draw(canvas, clock, elsewhere);
    QCOMPARE(canvas.scene()->undoStack()->count(), edits);
    const Drawn atOnce = drawn(canvas);
    QCOMPARE(late.strokes, atOnce.strokes);
    QVERIFY(!atOnce.coverage.isNull());
    QCOMPARE(late.coverage, atOnce.coverage);
    QCOMPARE(late.saved, atOnce.saved);
}

QUILLMERE_TEST_MAIN(TestStrokeBeforeRenderer)

#include "tst_strokebeforerenderer.moc"
