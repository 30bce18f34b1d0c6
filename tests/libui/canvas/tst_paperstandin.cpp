// What the canvas shows while the workers make the picture of a frame it
// already shows otherwise: an edit of the frame on screen and a zoom keep
// the picture of before on screen, and none of them has the GUI thread make
// a picture; once the workers are done, the canvas shows what a render of
// the frame from nothing shows.
#include "TestSupport.h"
#include "WorkerGate.h"

#include "StrokeCanvas.h"
#include "PaperFixture.h"

#include "display/BoundedAsk.h"
#include "display/FrameDisplay.h"
#include "images/PictureCache.h"
#include "rendering/LayerPictureCache.h"
#include "scene/Scene.h"
#include "startup/Init.h"

#include <QScopeGuard>
#include <QTest>

using PaperFixture::Canvas;
using namespace StrokeCanvas;

namespace {

// The frame's picture made by the workers, shown and no longer standing in.
bool settled(Canvas& canvas, Model::LayerPictureCache& cache)
{
    cache.waitForPrefetch();
    TestSupport::deliverPostedEvents();
    canvas.paper.repaint();
    return cache.pending() == 0 && !canvas.paper.frameDisplay()->showsCoarser();
}

} // namespace

class TestPaperStandIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Model::init(); }
    void anEditAndAZoomWaitForTheWorkers_data();
    void anEditAndAZoomWaitForTheWorkers();
};

void TestPaperStandIn::anEditAndAZoomWaitForTheWorkers_data()
{
    // A picture hidden or the view zoomed out to a third, in a cache with
    // room for two frames or for all.
    QTest::addColumn<bool>("zoom");
    QTest::addColumn<bool>("room");
    QTest::newRow("a layer hidden") << false << false;
    QTest::newRow("a layer hidden, with room") << false << true;
    QTest::newRow("a zoom") << true << false;
    QTest::newRow("a zoom, with room") << true << true;
}

void TestPaperStandIn::anEditAndAZoomWaitForTheWorkers()
{
    // Two pictures as a scene file keeps them under a stroke layer, their
    // pictures let go before the change: the workers are held until the
    // view has looked twice.
    QFETCH(bool, zoom);
    QFETCH(bool, room);
    const QSize size(300, 200);
    Canvas canvas(size, {QRect(20, 20, 60, 40), QRect(200, 120, 60, 40)}, QColor(220, 30, 30),
                  QSize(700, 500));
    Model::Scene* scene = canvas.scene();
    const int picture = scene->addLayer(pictureLayer(size, 30), scene->numLayers());
    scene->addLayer(pictureLayer(size, 90), scene->numLayers());
    const int strokes = int(scene->layers().indexOf(canvas.layer));
    scene->setActiveFrameAndLayer(1, strokes, Model::Scene::KeepWithinDrawnFrames);
    QTRY_VERIFY_WITH_TIMEOUT(canvas.showsItsFrame(), 30000);
    const QImage atRest = canvas.paper.grab().toImage();
    const qint64 pictures = Model::PictureCache::budget();
    Model::PictureCache::setBudget(0);
    const auto restore = qScopeGuard([pictures] { Model::PictureCache::setBudget(pictures); });
    GatedCache held(room ? qint64(64) << 20 : twoFrames(size, 3));
    WorkerGate& gate = held.gate;
    const Model::FrameDisplay* display = canvas.paper.frameDisplay();

    if (zoom)
        canvas.paper.setZoomLevel(canvas.paper.zoomLevel() / 3.0);
    else
        QVERIFY(scene->setLayerVisible(picture, false));
    canvas.paper.repaint();
    QCoreApplication::processEvents();
    canvas.paper.repaint();
    QCOMPARE(gate.madeOnGuiThread.load(), 0);
    QCOMPARE(display->visibleFrame(), 1);
    QVERIFY(display->showsCoarser());
    if (!zoom) {
        // The frame as it was, the hidden picture still in it.
        const QRect differs = differing(canvas.paper.grab().toImage(), atRest, canvas, size);
        QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("waiting, pixels differ in %1").arg(describe(differs))));
    }

    // Each picture the workers make is pushed out before the GUI thread
    // looks, more times than the view asks them again, where they fit.
    gate.open();
    for (int push = 0; push <= Model::BoundedAsk::fittingAsksAgain && !room; ++push) {
        held.cache.waitForPrefetch();
        held.cache.clear();
        TestSupport::deliverPostedEvents();
        canvas.paper.repaint();
    }
    QTRY_VERIFY_WITH_TIMEOUT(settled(canvas, held.cache), 30000);
    QCOMPARE(gate.madeOnGuiThread.load(), 0);
    QCOMPARE(display->visibleFrame(), 1);
    const QImage shown = canvas.paper.grab().toImage();

    // A render from nothing kept, with room for all.
    held.cache.setBudget(qint64(64) << 20);
    held.cache.clear();
    scene->updateCachedFramePixmap(true);
    QTRY_VERIFY_WITH_TIMEOUT(settled(canvas, held.cache), 30000);
    const QImage fresh = canvas.paper.grab().toImage();
    const QRect differs = differing(shown, fresh, canvas, size);
    QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("made, pixels differ in %1").arg(describe(differs))));
    if (!zoom) {
        // The picture shown is gone: the one under it shows.
        QVERIFY(!differing(fresh, atRest, canvas, size).isEmpty());
    }
}

QUILLMERE_TEST_MAIN(TestPaperStandIn)
#include "tst_paperstandin.moc"
