// The reference window showing the frame the canvas edits, over picture
// layers as a scene file keeps them, where memory is short: a stroke, a cut
// or a layer hidden has the workers make the window's frame again, not the
// GUI thread; the window shows the frame as it was, or as the edit left it,
// meanwhile, and at rest what a render of the frame from nothing shows.
#include "TestSupport.h"

#include "StrokeCanvas.h"

#include "canvas/ReferenceDisplay.h"
#include "commands/CutPath.h"
#include "display/FrameDisplay.h"
#include "images/PictureCache.h"
#include "scene/KWScene.h"

#include <QPainterPath>
#include <QUndoStack>

#include <optional>

using namespace StrokeCanvas;

namespace {

enum class Edit { Stroke, Cut, HideLayer };

} // namespace

class TestReferenceEdits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { startStrokes(); }
    void init() { penDraws(); }

    void anEditOfItsFrameIsTheWorkers_data();
    void anEditOfItsFrameIsTheWorkers();
};

void TestReferenceEdits::anEditOfItsFrameIsTheWorkers_data()
{
    QTest::addColumn<int>("edit");
    // The window's side over the frame's: the canvas's level, or a third.
    QTest::addColumn<double>("scale");
    QTest::newRow("a stroke") << int(Edit::Stroke) << 1.0;
    QTest::newRow("a stroke, the window at a third") << int(Edit::Stroke) << 1.0 / 3.0;
    QTest::newRow("a cut") << int(Edit::Cut) << 1.0;
    QTest::newRow("a layer hidden") << int(Edit::HideLayer) << 1.0;
    QTest::newRow("a layer hidden, the window at a third") << int(Edit::HideLayer) << 1.0 / 3.0;
}

void TestReferenceEdits::anEditOfItsFrameIsTheWorkers()
{
    QFETCH(int, edit);
    QFETCH(double, scale);
    const QSize size(300, 200);
    Canvas canvas(size, {QRect(20, 30, 110, 140)}, QColor(220, 30, 30), QSize(700, 500));
    const auto restore = overTwoPictures(canvas, size);
    const auto broad = broadPen();
    Model::Scene* scene = canvas.scene();
    UI::ReferenceDisplay window(nullptr);
    window.resize((QSizeF(size) * scale).toSize());
    window.setCurrentScene(&canvas.kwscene);
    const Model::FrameDisplay* view = window.frameDisplay();
    QVERIFY(view);
    Model::LayerPictureCache& shared = Model::LayerPictureCache::shared();
    // Both views show what the workers made for them.
    const auto settle = [&] {
        QTRY_VERIFY_WITH_TIMEOUT((shared.waitForPrefetch(), TestSupport::deliverPostedEvents(),
                                  window.grab(),
                                  canvas.showsItsFrame() && shared.pending() == 0
                                      && !view->showsCoarser()),
                                 30000);
    };
    settle();
    const QImage atRest = window.grab().toImage();
    Model::PictureCache::setBudget(0);

    std::optional<GatedCache> held;
    held.emplace(twoFrames(size, 3));
    PaperFixture::Clock clock;
    PaperFixture::Pointer pen{&canvas.paper, clock};
    // Across the ink and the pictures beside it.
    const QList<QPointF> path = acrossAt100(canvas, 60, 240);
    const int steps = scene->undoStack()->count();
    switch (Edit(edit)) {
    case Edit::Stroke:
        // The window repaints as the stroke goes, as the scene tells it.
        pen.press(path.first());
        for (qsizetype i = 1; i < path.size(); ++i) {
            pen.move(path.at(i));
            QCoreApplication::processEvents();
            canvas.paper.repaint();
            window.grab();
        }
        pen.release(path.last());
        QTRY_COMPARE(scene->undoStack()->count(), steps + 1);
        break;
    case Edit::Cut: {
        QPainterPath lassoed;
        lassoed.addRect(QRectF(40, 60, 140, 80));
        scene->undoStack()->push(
            new Commands::CutPath(&canvas.kwscene, canvas.kwscene.currentIndex(), lassoed));
        break;
    }
    case Edit::HideLayer:
        // The upper picture, over the whole frame.
        QVERIFY(scene->setLayerVisible(scene->numLayers() - 2, false));
        break;
    }
    canvas.paper.repaint();
    QCoreApplication::processEvents();
    const QImage meanwhile = window.grab().toImage();
    QCOMPARE(held->gate.madeOnGuiThread.load(), 0);
    QCOMPARE(view->visibleFrame(), 1);
    // Where a frame point shows in the window.
    const auto pixel = [scale](const QImage& image, QPointF framePoint) {
        return image.pixel((framePoint * scale).toPoint());
    };
    // Away from the edit the frame as it was.
    const QPointF away(150, 20);
    QVERIFY(PaperFixture::near(pixel(meanwhile, away), pixel(atRest, away), 3));
    if (Edit(edit) == Edit::HideLayer) {
        // The hidden picture still in it.
        QCOMPARE(meanwhile, atRest);
        QVERIFY(view->showsCoarser());
    }

    held.reset();
    settle();
    const QImage shown = window.grab().toImage();
    // A stroke showed at once as it does now, over the pictures.
    const QPointF stroked(200, 100);
    if (Edit(edit) == Edit::Stroke) {
        QVERIFY(!PaperFixture::near(pixel(shown, stroked), pixel(atRest, stroked), 3));
        QVERIFY(PaperFixture::near(pixel(meanwhile, stroked), pixel(shown, stroked), 3));
    }
    // A render from nothing kept.
    shared.clear();
    scene->updateCachedFramePixmap(true);
    settle();
    const QImage fresh = window.grab().toImage();
    QCOMPARE(shown, fresh);
    QVERIFY(fresh != atRest);
}

QUILLMERE_TEST_MAIN(TestReferenceEdits)
#include "tst_referenceedits.moc"
