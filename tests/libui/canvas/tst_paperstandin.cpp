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

#include <QPainter>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <optional>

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
    void aFrameThatComesBackEmptyIsNotMadeHere_data();
    void aFrameThatComesBackEmptyIsNotMadeHere();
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

void TestPaperStandIn::aFrameThatComesBackEmptyIsNotMadeHere_data()
{
    // The frame stepped to, or scrubbed to outside a play; by the canvas or
    // by a view without read-ahead; and whether the memory comes back after
    // that (the cache's budget grows again).
    QTest::addColumn<bool>("scrub");
    QTest::addColumn<bool>("other");
    QTest::addColumn<bool>("room");
    QTest::newRow("a step") << false << false << false;
    QTest::newRow("a scrub") << true << false << false;
    QTest::newRow("a step, then room") << false << false << true;
    QTest::newRow("another view's step, then room") << false << true << true;
}

// Every picture a worker makes comes back empty, as where there is no memory
// for it: the view asks again as often as it may, then shows what stands in
// for the frame, and the GUI thread makes none of its pictures. Once the
// cache has room again the workers make the frame, which the view shows as
// a render from nothing does.
void TestPaperStandIn::aFrameThatComesBackEmptyIsNotMadeHere()
{
    QFETCH(bool, scrub);
    QFETCH(bool, other);
    QFETCH(bool, room);
    const QSize size(300, 200);
    Canvas canvas(size, {QRect(20, 20, 60, 40), QRect(200, 120, 60, 40), QRect(120, 60, 40, 90)},
                  QColor(220, 30, 30), QSize(700, 500));
    Model::Scene* scene = canvas.scene();
    const int strokes = overTwoPicturesAtTheSecond(canvas, size);
    QTRY_VERIFY_WITH_TIMEOUT(canvas.showsItsFrame(), 30000);
    // A view other than the canvas (the reference window's), with the
    // frame on screen.
    std::optional<Model::FrameDisplay> view;
    QImage viewed(size, QImage::Format_ARGB32_Premultiplied);
    const auto look = [&] {
        canvas.paper.repaint();
        if (!view)
            return;
        viewed.fill(Qt::transparent);
        QPainter painter(&viewed);
        view->draw(&painter, viewed.rect());
    };
    if (other) {
        view.emplace(*scene, false);
        Model::LayerPictureCache& shared = Model::LayerPictureCache::shared();
        QTRY_VERIFY_WITH_TIMEOUT((shared.waitForPrefetch(), TestSupport::deliverPostedEvents(), look(),
                                  shared.pending() == 0 && !view->showsCoarser()),
                                 30000);
    }
    const qint64 pictures = Model::PictureCache::budget();
    Model::PictureCache::setBudget(0);
    const auto restore = qScopeGuard([pictures] { Model::PictureCache::setBudget(pictures); });
    GatedCache held(twoFrames(size, 3));
    WorkerGate& gate = held.gate;
    QThread* const gui = QThread::currentThread();
    held.cache.setEmptyHookForTesting(
        [gui](const Model::LayerPictureCache::Request&) { return QThread::currentThread() != gui; });
    const auto filled = qScopeGuard([&held] { held.cache.setEmptyHookForTesting({}); });
    const int framesMade = held.cache.framesMadeOnDemand();
    const Model::FrameDisplay* display = view ? &*view : canvas.paper.frameDisplay();

    if (scrub) {
        scene->startScrubbing();
        scene->setScrubFrame(3);
    } else {
        scene->setActiveFrameAndLayer(3, strokes, Model::Scene::KeepWithinDrawnFrames);
    }
    look();
    gate.open();
    // Asked again and again, the workers' pictures come back empty each
    // time, the view's asks again spent twice over.
    for (int again = 0; again <= 3 * Model::BoundedAsk::fittingAsksAgain; ++again) {
        held.cache.waitForPrefetch();
        TestSupport::deliverPostedEvents();
        look();
    }
    QCOMPARE(held.cache.pending(), 0);
    QCOMPARE(gate.madeOnGuiThread.load(), 0);
    QCOMPARE(held.cache.framesMadeOnDemand() - framesMade, 0);
    QCOMPARE(display->visibleFrame(), scrub || other ? 2 : 3);
    QVERIFY(display->showsCoarser());

    if (room) {
        // The memory is there again, and the cache hears of it: nothing
        // else happens.
        const auto madeAndShown = [&] {
            held.cache.waitForPrefetch();
            TestSupport::deliverPostedEvents();
            look();
            return held.cache.pending() == 0 && !display->showsCoarser();
        };
        const auto shownNow = [&] { return view ? viewed : canvas.paper.grab().toImage(); };
        held.cache.setEmptyHookForTesting({});
        held.cache.setBudget(2 * held.cache.budget());
        QTRY_VERIFY_WITH_TIMEOUT(madeAndShown(), 30000);
        QCOMPARE(gate.madeOnGuiThread.load(), 0);
        QCOMPARE(held.cache.framesMadeOnDemand() - framesMade, 0);
        QCOMPARE(display->visibleFrame(), 3);
        const QImage shown = shownNow();

        // A render from nothing.
        held.cache.clear();
        scene->updateCachedFramePixmap(true);
        QTRY_VERIFY_WITH_TIMEOUT(madeAndShown(), 30000);
        QCOMPARE(display->visibleFrame(), 3);
        const QRect differs = view ? (shown == shownNow() ? QRect() : viewed.rect())
                                   : differing(shown, shownNow(), canvas, size);
        QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("pixels differ in %1").arg(describe(differs))));
    }
    if (scrub)
        scene->stopScrubbing();
}

QUILLMERE_TEST_MAIN(TestPaperStandIn)
#include "tst_paperstandin.moc"
