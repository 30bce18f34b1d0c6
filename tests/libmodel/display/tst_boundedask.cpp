// A view's bounded wait for the workers: the news of pictures made reaches
// the wait asked for last, and the workers are asked again only so often
// (more often for pictures that fit the cache with room) before the view is
// told to make the pictures itself, the news then stopped.
#include "TestSupport.h"
#include "WorkerGate.h"

#include "display/BoundedAsk.h"
#include "display/FrameRecipe.h"
#include "drawings/ImageDrawing.h"
#include "rendering/LayerPictureCache.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "scene/Scene.h"

#include <QObject>
#include <QUuid>

namespace {

QSize const FrameSize(16, 12);
constexpr int Frames = 3;

// A picture layer with a picture of its own at every frame.
void addLayer(Model::Scene& scene)
{
    scene.setFrameSize(FrameSize, KW::FitMode::FitModeKeepAspect, nullptr);
    auto reference = std::make_shared<Model::ReferenceLayer>(FrameSize, nullptr);
    reference->frames().clear();
    for (int frame = 1; frame <= Frames; ++frame) {
        QImage image(FrameSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(frame * 60, 40, 40));
        reference->frames().append(std::make_shared<Model::LayerItem>(
            Model::LayerItem::Original, QUuid::createUuid(),
            std::make_shared<Model::ImageDrawing>(image)));
    }
    scene.addLayer(reference, 0);
    scene.setFrameRange(1, Frames, 1, 0);
}

Model::BoundedAsk::Requests requestsAt(Model::Scene const& scene, int frame)
{
    return Model::FrameRecipe::requestsOf(Model::FrameRecipe(scene).scrubLayerParts(frame), frame, 1);
}

} // namespace

class TestBoundedAsk : public QObject
{
    Q_OBJECT

private slots:
    void aLaterAskHearsOfItsOwnPictures();
    void givesUpOnceAskedAgainAsOftenAsItMay_data();
    void givesUpOnceAskedAgainAsOftenAsItMay();
};

void TestBoundedAsk::aLaterAskHearsOfItsOwnPictures()
{
    Model::Scene scene;
    addLayer(scene);
    Model::LayerPictureCache cache(qint64(16) << 20, 1);
    quint64 const client = cache.addClient();
    QObject context;
    Model::BoundedAsk wait(
        cache, &context,
        [&](Model::BoundedAsk::Requests const& requests) {
            cache.ask(client, Model::LayerPictureCache::NeededNow, requests);
        },
        2);
    WorkerGate gate;
    cache.setMakeHookForTesting([&gate] { gate.pass(); });
    int firstHeard = 0;
    int laterHeard = 0;
    Model::BoundedAsk::Requests const first = requestsAt(scene, 1);
    Model::BoundedAsk::Requests const later = requestsAt(scene, 2);
    QVERIFY(!first.isEmpty() && !later.isEmpty());
    wait.ask(1, 1, first, [&] { ++firstHeard; });
    QVERIFY(wait.isAsked(1, 1));
    // The view stepped on before the workers made anything: its wait is
    // for the later frame's pictures, which replace the first's asks.
    wait.ask(2, 1, later, [&] { ++laterHeard; });
    QVERIFY(wait.isAsked(2, 1) && !wait.isAsked(1, 1));
    gate.open();
    QTRY_VERIFY_WITH_TIMEOUT(wait.keptAll(later), 30000);
    cache.waitForPrefetch();
    QVERIFY(TestSupport::deliverPostedEvents());
    QVERIFY(laterHeard > 0);
    QCOMPARE(firstHeard, 0);
    cache.setMakeHookForTesting({});
    cache.removeClient(client);
}

void TestBoundedAsk::givesUpOnceAskedAgainAsOftenAsItMay_data()
{
    QTest::addColumn<int>("asksAgain");
    // The cache's budget: one the picture fits with room to spare, or one
    // it takes more than half of.
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<int>("mostAsksAgain");
    QTest::newRow("never asked again") << 0 << qint64(4096) << 0;
    QTest::newRow("asked again twice") << 2 << qint64(4096) << 2;
    QTest::newRow("never asked again, room to spare")
        << 0 << (qint64(16) << 20) << Model::BoundedAsk::fittingAsksAgain;
}

void TestBoundedAsk::givesUpOnceAskedAgainAsOftenAsItMay()
{
    QFETCH(int, asksAgain);
    QFETCH(qint64, budget);
    QFETCH(int, mostAsksAgain);

    Model::Scene scene;
    addLayer(scene);
    Model::LayerPictureCache cache(budget, 1);
    quint64 const client = cache.addClient();
    QObject context;
    int asks = 0;
    Model::BoundedAsk wait(
        cache, &context,
        [&](Model::BoundedAsk::Requests const& requests) {
            ++asks;
            cache.ask(client, Model::LayerPictureCache::NeededNow, requests);
        },
        asksAgain);
    int heard = 0;
    Model::BoundedAsk::Requests const requests = requestsAt(scene, 1);
    wait.ask(1, 1, requests, [&] { ++heard; });
    QCOMPARE(asks, 1);
    // Each time the workers are done and the cache let the pictures go
    // before the view took them.
    for (int again = 0; again <= mostAsksAgain; ++again) {
        cache.waitForPrefetch();
        QVERIFY(TestSupport::deliverPostedEvents());
        QVERIFY(heard > 0);
        cache.clear();
        QCOMPARE(wait.awaitsAgain(requests), again < mostAsksAgain);
        QCOMPARE(asks, 1 + std::min(again + 1, mostAsksAgain));
        heard = 0;
    }
    // Given up: the pictures the workers make from now on are no news.
    cache.ask(client, Model::LayerPictureCache::NeededNow, requests);
    cache.waitForPrefetch();
    QVERIFY(TestSupport::deliverPostedEvents());
    QCOMPARE(heard, 0);
    QVERIFY(wait.isAsked(1, 1));
    cache.removeClient(client);
}

QUILLMERE_TEST_MAIN(TestBoundedAsk)
#include "tst_boundedask.moc"
