// A view's bounded wait for the workers: the news of pictures made reaches
// the wait asked for last, and the workers are asked again only so often
// (more often for pictures that fit the cache with room) before the view is
// told to make the pictures itself, the news then stopped. A picture the
// cache never keeps is held for the wait, counted against the budget; one
// that came back empty is asked for again when the cache has room again.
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

// A wait over a cache of its own with one worker, its asks counted.
struct CountedWait
{
    CountedWait(qint64 budget, int maximumAsksAgain)
        : cache(budget, 1)
        , client(cache.addClient())
        , wait(
              cache, &context,
              [this](Model::BoundedAsk::Requests const& requests) {
                  ++asks;
                  cache.ask(client, Model::LayerPictureCache::NeededNow, requests);
                  if (madeAtOnce)
                      cache.waitForPrefetch();
              },
              maximumAsksAgain)
    {
    }
    ~CountedWait() { cache.removeClient(client); }

    Model::LayerPictureCache cache;
    quint64 const client;
    QObject context;
    int asks = 0;
    // The workers make what is asked before the ask returns.
    bool madeAtOnce = false;
    Model::BoundedAsk wait;
};

} // namespace

class TestBoundedAsk : public QObject
{
    Q_OBJECT

private slots:
    void aLaterAskHearsOfItsOwnPictures();
    void hearsOfPicturesMadeBeforeItsAskReturns();
    void givesUpOnceAskedAgainAsOftenAsItMay_data();
    void givesUpOnceAskedAgainAsOftenAsItMay();
    void holdsAPictureTheCacheNeverKeeps_data();
    void holdsAPictureTheCacheNeverKeeps();
    void asksOnceMoreEachTimeTheCacheHasRoomAgain();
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

// A worker quick to make what a view asks for tells of it before the ask
// is back: the view hears of it all the same, or waits for it for good.
void TestBoundedAsk::hearsOfPicturesMadeBeforeItsAskReturns()
{
    Model::Scene scene;
    addLayer(scene);
    CountedWait counted(qint64(16) << 20, 0);
    counted.madeAtOnce = true;
    int heard = 0;
    counted.wait.ask(1, 1, requestsAt(scene, 1), [&] { ++heard; });
    QVERIFY(TestSupport::deliverPostedEvents());
    QVERIFY(heard > 0);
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
    CountedWait counted(budget, asksAgain);
    Model::LayerPictureCache& cache = counted.cache;
    Model::BoundedAsk& wait = counted.wait;
    int const& asks = counted.asks;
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
    cache.ask(counted.client, Model::LayerPictureCache::NeededNow, requests);
    cache.waitForPrefetch();
    QVERIFY(TestSupport::deliverPostedEvents());
    QCOMPARE(heard, 0);
    QVERIFY(wait.isAsked(1, 1));
}

void TestBoundedAsk::holdsAPictureTheCacheNeverKeeps_data()
{
    // The cache's budget, in bytes a pixel of the frame: the frame's
    // picture takes four.
    QTest::addColumn<int>("budgetPerPixel");
    // Held for the wait rather than kept by the cache; the cache's own
    // pictures give way to it.
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("givesWay");
    QTest::newRow("fits with room: kept") << 100 << false << false;
    QTest::newRow("more than half the budget: held") << 7 << true << false;
    QTest::newRow("held, the cache's own giving way") << 4 << true << true;
}

// Where the picture asked for takes more than half the cache's budget, the
// cache never keeps it: once a worker made it the wait has it, the view
// making nothing, and it counts against the budget, pushing out what the
// cache keeps where the two do not fit, until the wait is forgotten.
void TestBoundedAsk::holdsAPictureTheCacheNeverKeeps()
{
    QFETCH(int, budgetPerPixel);
    QFETCH(bool, held);
    QFETCH(bool, givesWay);

    Model::Scene scene;
    addLayer(scene);
    qint64 const pixels = qint64(FrameSize.width()) * FrameSize.height();
    CountedWait counted(budgetPerPixel * pixels, 2);
    Model::LayerPictureCache& cache = counted.cache;
    Model::BoundedAsk& wait = counted.wait;
    // Another frame's picture at half the detail, which the cache keeps.
    Model::BoundedAsk::Requests const other =
        Model::FrameRecipe::requestsOf(Model::FrameRecipe(scene).scrubLayerParts(2), 2, 2);
    QVERIFY(!other.isEmpty() && !cache.take(other.first()).isNull());
    QVERIFY(!cache.find(other.first()).isNull());
    WorkerGate gate;
    cache.setMakeHookForTesting([&gate] { gate.pass(); });
    int heard = 0;
    Model::BoundedAsk::Requests const requests = requestsAt(scene, 1);
    wait.ask(1, 1, requests, [&] { ++heard; });
    gate.open();
    cache.waitForPrefetch();
    QVERIFY(TestSupport::deliverPostedEvents());
    QVERIFY(heard > 0);
    QVERIFY(wait.keptAll(requests));
    Model::LayerPicture const picture = wait.found(requests.first());
    QVERIFY(!picture.isNull());
    QCOMPARE(cache.find(requests.first()).isNull(), held);
    // Nothing to ask for again: the view takes it.
    QVERIFY(wait.awaitsAgain(requests));
    QCOMPARE(counted.asks, 1);
    QCOMPARE(gate.madeOnGuiThread.load(), 0);
    QCOMPARE(cache.find(other.first()).isNull(), givesWay);
    QVERIFY(cache.bytes() >= picture.sizeInBytes());
    wait.forget();
    QVERIFY(wait.found(requests.first()).isNull() || !held);
    QCOMPARE(cache.bytes() < picture.sizeInBytes(), held);
    cache.setMakeHookForTesting({});
}

// Pictures that came back empty once asked again as often as it may stand
// in: the workers are asked for them once more each time the cache has room
// again (a larger budget), however often it grew before the view looked,
// and not otherwise; nor once the wait is forgotten.
void TestBoundedAsk::asksOnceMoreEachTimeTheCacheHasRoomAgain()
{
    Model::Scene scene;
    addLayer(scene);
    qint64 const budget = qint64(16) << 20;
    CountedWait counted(budget, 0);
    Model::LayerPictureCache& cache = counted.cache;
    Model::BoundedAsk& wait = counted.wait;
    int const& asks = counted.asks;
    cache.setEmptyHookForTesting([](Model::LayerPictureCache::Request const&) { return true; });
    Model::BoundedAsk::Requests const requests = requestsAt(scene, 1);
    wait.ask(1, 1, requests, [] {});
    for (int again = 0; again <= Model::BoundedAsk::fittingAsksAgain; ++again) {
        cache.waitForPrefetch();
        QVERIFY(wait.awaitsAgain(requests));
    }
    QVERIFY(wait.cameBackEmpty(requests));
    int const spent = asks;
    QCOMPARE(spent, 1 + Model::BoundedAsk::fittingAsksAgain);

    const auto looked = [&] {
        cache.waitForPrefetch();
        TestSupport::deliverPostedEvents();
        return asks - spent;
    };
    QVERIFY(wait.awaitsAgain(requests));
    cache.setBudget(budget / 2);
    cache.setBudget(budget / 2);
    QCOMPARE(looked(), 0);
    cache.setBudget(budget);
    cache.setBudget(2 * budget);
    QCOMPARE(looked(), 1);
    QVERIFY(wait.awaitsAgain(requests));
    cache.setBudget(4 * budget);
    QCOMPARE(looked(), 2);
    wait.forget();
    cache.setBudget(8 * budget);
    QCOMPARE(looked(), 2);
    cache.setEmptyHookForTesting({});
}

QUILLMERE_TEST_MAIN(TestBoundedAsk)
#include "tst_boundedask.moc"
