// The lasso on the canvas over picture layers as a scene file keeps them,
// where memory is short: choosing it, lifting, cutting and stamping a piece
// make no layer's or frame's picture on the GUI thread, nor read or unpack
// the drawing there, and what they did shows once the workers made it.
#include "TestSupport.h"

#include "StrokeCanvas.h"

#include "commands/ChangeToolType.h"
#include "commands/CutPath.h"
#include "commands/FloatingSelectionNew.h"
#include "commands/Stroke.h"
#include "images/PictureCache.h"
#include "scene/KWScene.h"
#include "strokes/FloatingSelection.h"

#include <QUndoStack>

#include <optional>

using namespace StrokeCanvas;
using PaperFixture::near;

namespace {

enum class Operation { ChooseLasso, Lift, Cut, Stamp };

const QRgb Ink = QColor(220, 30, 30).rgb();

// The main window's part: a lasso lifts a floating selection, a cutter's
// cuts it out too, and the floating selection's tool follows.
void wireLikeTheMainWindow(Canvas& canvas)
{
    Model::KWScene* kws = &canvas.kwscene;
    QObject::connect(&canvas.paper, &UI::Paper::lassoingCompleted, kws, [kws](QPainterPath path, bool cut) {
        auto selection = kws->scene()->createNewFloatingSelection(path);
        if (!selection)
            return;
        auto* lift = new QUndoCommand(QStringLiteral("New Floating Selection"));
        const QModelIndex current = kws->currentIndex();
        new Commands::FloatingSelectionNew(kws, std::move(selection), lift);
        if (cut)
            new Commands::CutPath(kws, current, path, lift);
        new Commands::ChangeToolType(kws, Model::Tool::FloatingSelection, lift);
        kws->scene()->undoStack()->push(lift);
    });
}

} // namespace

class TestLassoEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { startStrokes(); }
    void init() { penDraws(); }

    void aLassoMakesNoPictureOnTheGuiThread_data();
    void aLassoMakesNoPictureOnTheGuiThread();
    void aLassoReleasedBeforeTheStrokesAreReadWaitsForThem_data();
    void aLassoReleasedBeforeTheStrokesAreReadWaitsForThem();
};

void TestLassoEdit::aLassoMakesNoPictureOnTheGuiThread_data()
{
    QTest::addColumn<int>("operation");
    // Once done and shown, undone (1), or undone and redone (2) while the
    // workers are held again.
    QTest::addColumn<int>("walked");
    QTest::newRow("the lasso chosen") << int(Operation::ChooseLasso) << 0;
    QTest::newRow("a piece lifted") << int(Operation::Lift) << 0;
    QTest::newRow("a piece cut out") << int(Operation::Cut) << 0;
    QTest::newRow("a piece cut out, moved and stamped") << int(Operation::Stamp) << 0;
    QTest::newRow("a cut undone") << int(Operation::Cut) << 1;
    QTest::newRow("a cut undone and redone") << int(Operation::Cut) << 2;
    QTest::newRow("a stamp undone") << int(Operation::Stamp) << 1;
    QTest::newRow("a stamp undone and redone") << int(Operation::Stamp) << 2;
}

void TestLassoEdit::aLassoMakesNoPictureOnTheGuiThread()
{
    QFETCH(int, operation);
    QFETCH(int, walked);
    const auto op = Operation(operation);
    const QSize size(300, 200);
    // Ink over x 20 to 130, the pictures alone beyond.
    Canvas canvas(size, {QRect(20, 30, 110, 140)}, QColor(Ink), QSize(700, 500));
    const auto restore = overTwoPictures(canvas, size);
    keepStored(canvas, *canvas.layer->strokeDrawing(0));
    wireLikeTheMainWindow(canvas);
    Model::Scene* scene = canvas.scene();
    Model::LayerPictureCache& shared = Model::LayerPictureCache::shared();
    QTRY_VERIFY_WITH_TIMEOUT(canvas.showsItsFrame(), 30000);
    const QImage atRest = canvas.paper.grab().toImage();
    const auto shown = [&](const QImage& image, QPointF framePoint) {
        return image.pixel(canvas.onWidget(framePoint).toPoint());
    };
    const QPointF inked(70, 100);
    const QPointF picturesOnly(220, 100);
    QVERIFY(near(shown(atRest, inked), Ink, 3));
    Model::PictureCache::setBudget(0);
    // What the workers make for the GUI thread is what a settled canvas
    // shows.
    const auto settle = [&] {
        QTRY_VERIFY_WITH_TIMEOUT((shared.waitForPrefetch(), TestSupport::deliverPostedEvents(),
                                  canvas.paper.repaint(), shared.pending() == 0 && canvas.showsItsFrame()),
                                 30000);
    };

    StrokeCanvas::HeldUnpacks unpacks;
    std::optional<GatedCache> held;
    if (op != Operation::ChooseLasso) {
        // The lasso's look came; the workers that read the drawing go on.
        Model::ToolManager::instance()->setCurrentTool(op == Operation::Lift ? Model::Tool::Lasso : Model::Tool::Cutter,
                                                       Model::Tool::Usable);
        unpacks.gate.open();
        settle();
    }
    held.emplace(twoFrames(size, 3));
    WorkerGate& gate = held->gate;
    const qint64 decodes = Model::PictureCache::decodes();
    PaperFixture::Clock clock;
    PaperFixture::Pointer pen{&canvas.paper, clock};
    Model::StrokeDrawing* drawing = canvas.layer->strokeDrawing(0);
    // Around the ink's middle, and the pictures beside it.
    const QRectF lassoed(40, 60, 140, 80);
    const QList<QPointF> lasso{lassoed.topLeft(), lassoed.topRight(), lassoed.bottomRight(),
                               lassoed.bottomLeft(), lassoed.topLeft() + QPointF(0, 1)};
    // Onto the pictures alone.
    const QPointF moved(150, 0);

    switch (op) {
    case Operation::ChooseLasso:
        Model::ToolManager::instance()->setCurrentTool(Model::Tool::Lasso, Model::Tool::Usable);
        canvas.paper.repaint();
        // Meanwhile the frame as it was.
        QVERIFY(StrokeCanvas::differing(canvas.paper.grab().toImage(), atRest, canvas, size).isEmpty());
        break;
    case Operation::Lift:
    case Operation::Cut:
    case Operation::Stamp: {
        const int steps = scene->undoStack()->count();
        pen.press(canvas.onWidget(lasso.first()));
        for (const QPointF& at : lasso.mid(1)) {
            pen.move(canvas.onWidget(at));
            canvas.paper.repaint();
        }
        // The drawing's strokes are read while the lasso is drawn.
        QTRY_VERIFY(drawing->isReadyForEdit());
        pen.release(canvas.onWidget(lasso.last()));
        QCOMPARE(scene->undoStack()->count(), steps + 1);
        QVERIFY(canvas.kwscene.floatingSelection());
        canvas.paper.repaint();
        // The drawing shown plainly, without the floating piece, as the
        // edit left it, before the workers made the frame; the stamp alone
        // on top of the undo stack.
        std::unique_ptr<Model::Stroke> stamp;
        if (op == Operation::Stamp) {
            Model::FloatingSelection* selection = canvas.kwscene.floatingSelection();
            Model::FloatingSelection::Transform transform = selection->transform();
            transform.third = QTransform::fromTranslate(-moved.x(), -moved.y());
            selection->setTransform(transform);
            stamp = selection->getTransformedStroke(nullptr);
        }
        scene->undoStack()->push(new Commands::ChangeToolType(&canvas.kwscene, Model::Tool::Draw));
        if (stamp)
            scene->undoStack()->push(
                new Commands::Stroke(&canvas.kwscene, canvas.kwscene.currentIndex(), std::move(stamp)));
        canvas.paper.repaint();
        const QImage meanwhile = canvas.paper.grab().toImage();
        QCOMPARE(near(shown(meanwhile, inked), Ink, 40), op == Operation::Lift);
        QCOMPARE(near(shown(meanwhile, picturesOnly), Ink, 3), op == Operation::Stamp);
        QVERIFY(near(shown(meanwhile, QPointF(70, 45)), Ink, 3));
        break;
    }
    }
    QCOMPARE(gate.madeOnGuiThread.load(), 0);
    QCOMPARE(unpacks.gate.madeOnGuiThread.load(), 0);
    QCOMPARE(Model::PictureCache::decodes() - decodes, 0);

    held.reset();
    settle();
    const QImage done = canvas.paper.grab().toImage();
    // The ink lassoed gone where cut, the pictures showing there, and the
    // piece where stamped; the rest as it was.
    const auto showsEdit = [&](const QImage& image, bool cut, bool stamped) {
        QCOMPARE(near(shown(image, inked), Ink, 40), !cut);
        QCOMPARE(near(shown(image, inked + moved), Ink, 3), stamped);
        QVERIFY(near(shown(image, QPointF(70, 45)), Ink, 3));
        QVERIFY(near(shown(image, QPointF(70, 155)), Ink, 3));
    };
    switch (op) {
    case Operation::ChooseLasso:
        // The drawing lassoed from as it is, the pictures faded.
        QVERIFY(near(shown(done, inked), Ink, 3));
        QVERIFY(!near(shown(done, picturesOnly), shown(atRest, picturesOnly), 40));
        break;
    case Operation::Lift:
        QVERIFY(StrokeCanvas::differing(done, atRest, canvas, size).isEmpty());
        break;
    case Operation::Cut:
    case Operation::Stamp:
        showsEdit(done, true, op == Operation::Stamp);
        break;
    }
    if (QTest::currentTestFailed())
        return;

    // The edit undone, and redone, shows at once over its extent as it did
    // itself, while the workers make the frame: the cut's undo back to
    // before the lift (the cutter chosen again), the stamp's alone.
    const int steps = op == Operation::Cut ? 2 : 1;
    for (int step = 1; step <= walked; ++step) {
        const bool back = step == 1;
        held.emplace(twoFrames(size, 3));
        const qint64 decodesBefore = Model::PictureCache::decodes();
        for (int i = 0; i < steps; ++i) {
            if (back)
                scene->undoStack()->undo();
            else
                scene->undoStack()->redo();
            canvas.paper.repaint();
        }
        const QImage meanwhile = canvas.paper.grab().toImage();
        const bool cut = !(back && op == Operation::Cut);
        const bool stamped = !back && op == Operation::Stamp;
        showsEdit(meanwhile, cut, stamped);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(held->gate.madeOnGuiThread.load(), 0);
        QCOMPARE(unpacks.gate.madeOnGuiThread.load(), 0);
        QCOMPARE(Model::PictureCache::decodes() - decodesBefore, 0);
        held.reset();
        settle();
        showsEdit(canvas.paper.grab().toImage(), cut, stamped);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestLassoEdit::aLassoReleasedBeforeTheStrokesAreReadWaitsForThem_data()
{
    QTest::addColumn<bool>("cut");
    // The canvas pressed again before the read is done.
    QTest::addColumn<bool>("pressedAgain");
    QTest::newRow("a piece lifted") << false << false;
    QTest::newRow("a piece cut out") << true << false;
    QTest::newRow("a piece lifted, the canvas pressed again") << false << true;
}

// A lasso released while the worker still reads the strokes of the drawing
// it was drawn on: its edit waits for the read rather than read them on the
// GUI thread, and is made once the read is done; a press on the canvas
// meanwhile comes after it.
void TestLassoEdit::aLassoReleasedBeforeTheStrokesAreReadWaitsForThem()
{
    QFETCH(bool, cut);
    QFETCH(bool, pressedAgain);
    const QSize size(300, 200);
    Canvas canvas(size, {QRect(20, 30, 110, 140)}, QColor(Ink), QSize(700, 500));
    Model::StrokeDrawing* drawing = canvas.layer->strokeDrawing(0);
    keepStored(canvas, *drawing);
    wireLikeTheMainWindow(canvas);
    Model::Scene* scene = canvas.scene();
    Model::ToolManager::instance()->setCurrentTool(cut ? Model::Tool::Cutter : Model::Tool::Lasso,
                                                   Model::Tool::Usable);
    QTRY_VERIFY_WITH_TIMEOUT(canvas.showsItsFrame(), 30000);

    StrokeCanvas::HeldUnpacks unpacks;
    PaperFixture::Clock clock;
    PaperFixture::Pointer pen{&canvas.paper, clock};
    const QRectF lassoed(40, 60, 140, 80);
    const QList<QPointF> lasso{lassoed.topLeft(), lassoed.topRight(), lassoed.bottomRight(),
                               lassoed.bottomLeft(), lassoed.topLeft() + QPointF(0, 1)};
    const int steps = scene->undoStack()->count();
    pen.press(canvas.onWidget(lasso.first()));
    for (const QPointF& at : lasso.mid(1)) {
        pen.move(canvas.onWidget(at));
        canvas.paper.repaint();
    }
    // The worker at the read.
    QTRY_COMPARE(unpacks.gate.waiting(), 1);
    pen.release(canvas.onWidget(lasso.last()));
    canvas.paper.repaint();
    QCOMPARE(scene->undoStack()->count(), steps);
    QVERIFY(!canvas.kwscene.floatingSelection());
    QCOMPARE(unpacks.gate.madeOnGuiThread.load(), 0);
    if (pressedAgain) {
        // The edit at once, the strokes read here.
        pen.press(canvas.onWidget(QPointF(250, 20)));
        QCOMPARE(scene->undoStack()->count(), steps + 1);
        QCOMPARE(unpacks.gate.madeOnGuiThread.load(), 1);
        pen.release(canvas.onWidget(QPointF(250, 20)));
        return;
    }
    unpacks.gate.open();
    QTRY_COMPARE_WITH_TIMEOUT(scene->undoStack()->count(), steps + 1, 30000);
    QVERIFY(canvas.kwscene.floatingSelection());
    QCOMPARE(unpacks.gate.madeOnGuiThread.load(), 0);
    // The ink lassoed cut away, or there still.
    QCOMPARE(drawing->buffer().constScanLine(100)[70] == 0, cut);
}

QUILLMERE_TEST_MAIN(TestLassoEdit)
#include "tst_lassoedit.moc"
