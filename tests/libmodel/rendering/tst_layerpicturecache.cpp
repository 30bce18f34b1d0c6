// The layer pictures composites are blended from, checked against composites
// made afresh: the layers' own drawing at full size, the same scene drawn
// from an empty cache at a smaller size, and the full composite shrunk.
#include "TestSupport.h"

#include "display/FrameDisplay.h"
#include "display/FrameRecipe.h"
#include "drawings/ImageDrawing.h"
#include "drawings/PictureSource.h"
#include "rendering/AreaReduction.h"
#include "rendering/LayerPictureCache.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "scene/Scene.h"
#include "scene/StrokeLayer.h"
#include "scene/VisualLayer.h"
#include "startup/Init.h"
#include "strokes/BitmapStroke.h"

#include <QPainter>
#include <QSignalSpy>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

QSize const FrameSize(240, 150);
constexpr int Frames = 6;

// Coverage that fades across the block, so that rounding shows.
std::unique_ptr<Model::BitmapStroke> fadingBlock(QRect const& rect)
{
    QImage coverage(rect.size(), QImage::Format_Alpha8);
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x)
            coverage.scanLine(y)[x] = uchar(255 * (x + 1) / rect.width());
    return std::make_unique<Model::BitmapStroke>(coverage, rect);
}

QImage gradient()
{
    QImage image(FrameSize, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x, y, 128));
    return image;
}

// A reference picture under three stroke layers, each frame's ink in its own
// place: a layer's lines never share a block with another's, so that the
// shrunk composite is the composite of the shrunk layers.
struct PictureScene
{
    PictureScene()
    {
        scene.setFrameSize(FrameSize, KW::FitMode::FitModeIgnore, nullptr);
        auto reference = std::make_shared<Model::ReferenceLayer>(FrameSize, nullptr);
        reference->frames().first()->drawing = std::make_shared<Model::ImageDrawing>(gradient());
        scene.addLayer(reference, 0);
        QList<QColor> const colours{QColor(200, 20, 20), QColor(20, 160, 40), QColor(30, 30, 220)};
        for (int l = 0; l < 3; ++l) {
            auto layer = std::make_shared<Model::StrokeLayer>(colours.at(l), FrameSize, nullptr);
            layer->setOpacity(1.0 - 0.25 * l);
            for (int frame = 2; frame <= Frames; ++frame)
                layer->insertBlankFrameAfter(frame - 1);
            for (int frame = 1; frame <= Frames; ++frame)
                layer->appendStroke(frame, fadingBlock(QRect(7 + 25 * frame, 5 + 48 * l,
                                                             31 + 4 * frame, 29 + l)));
            scene.addLayer(layer, 0);
            strokes.append(layer.get());
        }
        scene.setFrameRange(1, Frames, 1, 0);
    }

    // Once a step's frame is on screen as the workers made it: the canvas
    // keeps the frame it had meanwhile, or shows the step's coarser where
    // the budget is small.
    QImage draw(int level)
    {
        QSignalSpy made(&display, &Model::FrameDisplay::frameMade);
        QImage image = paint(level);
        while (!scene.isScrubFrameShown()
               && (display.visibleFrame() != scene.shownFrame() || display.showsCoarser())) {
            if (made.isEmpty() && !made.wait(30000))
                break;
            made.clear();
            image = paint(level);
        }
        return image;
    }

    QImage paint(int level) { return paint(display, level); }

    static QImage paint(Model::FrameDisplay& view, int level)
    {
        QImage image((FrameSize.width() + level - 1) / level,
                     (FrameSize.height() + level - 1) / level, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(1.0 / level, 1.0 / level);
        view.draw(&painter, QRect(QPoint(0, 0), FrameSize));
        return image;
    }

    // The frame as the layers draw themselves, bottom first.
    QImage drawnByTheLayers(int frame)
    {
        QImage image(FrameSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QList<int> const order = scene.getLogicalLayerIndices();
        int const active = scene.activeLayerIdx();
        for (auto it = order.crbegin(); it != order.crend(); ++it)
            if (*it != active)
                qobject_cast<Model::VisualLayer*>(scene.layer(*it).get())
                    ->draw(frame, &painter, image.rect());
        qobject_cast<Model::VisualLayer*>(scene.layer(active).get())
            ->draw(frame, &painter, image.rect());
        return image;
    }

    void show(int frame)
    {
        scene.setActiveFrameAndLayer(frame, scene.activeLayerIdx(),
                                     Model::Scene::KeepWithinDrawnFrames);
    }

    Model::Scene scene;
    // The canvas's: it has the frames it shows next made ahead.
    Model::FrameDisplay display{scene, true};
    QList<Model::StrokeLayer*> strokes;
};

// The largest difference of two pictures' channels, and where.
QString largestDifference(QImage const& a, QImage const& b, int* largest)
{
    *largest = 0;
    QString where;
    for (int y = 0; y < a.height(); ++y) {
        auto const* p = reinterpret_cast<QRgb const*>(a.constScanLine(y));
        auto const* q = reinterpret_cast<QRgb const*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            for (int shift : {0, 8, 16, 24}) {
                int const difference =
                    std::abs(int((p[x] >> shift) & 0xff) - int((q[x] >> shift) & 0xff));
                if (difference > *largest) {
                    *largest = difference;
                    where = QStringLiteral("%1 at %2, %3: %4 and %5")
                                .arg(difference)
                                .arg(x)
                                .arg(y)
                                .arg(p[x], 8, 16)
                                .arg(q[x], 8, 16);
                }
            }
    }
    return where;
}

} // namespace

class TestLayerPictureCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Model::init(); }
    void cleanup()
    {
        Model::LayerPictureCache::shared().waitForPrefetch();
        Model::LayerPictureCache::shared().setBudget(Model::LayerPictureCache::defaultBudget);
        Model::LayerPictureCache::shared().clear();
    }

    void cachedPicturesEqualFreshComposites_data();
    void cachedPicturesEqualFreshComposites();
    void stepsFindTheirNeighboursReady();
    void aFrameMadeOnDemandHasTheWorkersMakeItsLayers();
    void clientsKeepTheirOwnAsks();
    void theWorkersAreIdleOnceTheirListenersAreTold();
};

void TestLayerPictureCache::cachedPicturesEqualFreshComposites_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("full size") << 1;
    QTest::newRow("a third") << 3;
}

void TestLayerPictureCache::cachedPicturesEqualFreshComposites()
{
    QFETCH(int, level);
    PictureScene s;
    Model::LayerPictureCache& cache = Model::LayerPictureCache::shared();

    QList<QImage> fresh;
    for (int frame = 1; frame <= Frames; ++frame) {
        cache.waitForPrefetch();
        cache.clear();
        s.show(frame);
        fresh << s.draw(level);
        QImage const layers = s.drawnByTheLayers(frame);
        // At full size exactly the layers' own picture; smaller, that
        // picture shrunk, within rounding.
        if (level == 1)
            QCOMPARE(fresh.last(), layers);
        QImage const shrunk = Model::AreaReduction::reduce(layers, level);
        QCOMPARE(fresh.last().size(), shrunk.size());
        int largest = 0;
        QString const where =
            largestDifference(fresh.last(), shrunk, &largest);
        if (level > 1)
            QVERIFY2(largest <= 2, qPrintable(where));
    }

    // From the cache, with room for all, then for a few pictures, then for
    // none: forwards and back, every frame as it was made afresh.
    for (qint64 const budget : {Model::LayerPictureCache::defaultBudget, qint64(40000), qint64(0)}) {
        cache.setBudget(budget);
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < Frames; ++i) {
                int const frame = pass == 0 ? i + 1 : Frames - i;
                s.show(frame);
                QCOMPARE(s.draw(level), fresh.at(frame - 1));
                QVERIFY(cache.bytes() <= budget);
            }
        }
    }
}

void TestLayerPictureCache::stepsFindTheirNeighboursReady()
{
    PictureScene s;
    Model::LayerPictureCache& cache = Model::LayerPictureCache::shared();
    // A step either way finds what it shows made and blended ahead, and
    // shows what a composite made afresh shows.
    for (int const frame : {4, 2}) {
        s.show(3);
        s.draw(3);
        cache.waitForPrefetch();
        int const made = cache.madeOnDemand();
        int const blended = cache.framesMadeOnDemand();
        s.show(frame);
        QImage const shown = s.draw(3);
        QCOMPARE(cache.madeOnDemand(), made);
        // Blended ahead too: the step only shows it.
        QCOMPARE(cache.framesMadeOnDemand(), blended);
        cache.waitForPrefetch();
        cache.clear();
        s.scene.updateCachedFramePixmap(true);
        // Made afresh by the workers, the frame of before shown meanwhile.
        QCOMPARE(s.draw(3), shown);
        QVERIFY(cache.bytes() > 0);
    }
    // A play has the frames after the one shown made.
    s.display.setPlan(Model::PlaybackPlan(1, Frames, false, true, 24.0));
    s.scene.setScrubFrame(1);
    s.draw(3);
    cache.waitForPrefetch();
    int const played = cache.madeOnDemand();
    for (int frame = 2; frame <= Frames; ++frame) {
        s.scene.setScrubFrame(frame);
        s.draw(3);
    }
    QCOMPARE(cache.madeOnDemand(), played);
}

// A frame nothing of which is made yet, taken at once by the thread that
// shows it (as a view does once the workers gave it up; every view leaves
// even its first frame to them): that thread makes one layer while the
// workers make the others, and the frame is the one the layers draw.
void TestLayerPictureCache::aFrameMadeOnDemandHasTheWorkersMakeItsLayers()
{
    PictureScene s;
    Model::LayerPictureCache& cache = Model::LayerPictureCache::shared();
    s.show(2);
    cache.waitForPrefetch();
    cache.clear();
    auto const* current =
        qobject_cast<Model::VisualLayer const*>(s.scene.layer(s.scene.activeLayerIdx()).get());
    std::optional<Model::LayerPictureCache::Request> const request = Model::FrameRecipe::frameRequest(
        Model::FrameRecipe(s.scene).shownLayerParts(2, current), 2, 1);
    QVERIFY(request);

    // The showing thread's own layer is made once a worker made another:
    // nothing else is asked of the workers before the frame is made.
    struct Made
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool byWorker = false;
        int ownLayers = 0;
        bool waitedInVain = false;
    };
    auto made = std::make_shared<Made>();
    quint64 const listener = cache.addListener([made] {
        {
            std::lock_guard<std::mutex> const lock(made->mutex);
            made->byWorker = true;
        }
        made->changed.notify_all();
    });
    QThread* const shower = QThread::currentThread();
    cache.setMakeHookForTesting([made, shower] {
        if (QThread::currentThread() != shower)
            return;
        std::unique_lock<std::mutex> lock(made->mutex);
        ++made->ownLayers;
        if (!made->changed.wait_for(lock, std::chrono::seconds(20), [&made] { return made->byWorker; }))
            made->waitedInVain = true;
    });
    QImage shown(FrameSize, QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    {
        QPainter painter(&shown);
        cache.take(*request).paint(&painter, shown.rect());
    }
    cache.setMakeHookForTesting({});
    cache.removeListener(listener);

    QVERIFY(made->ownLayers >= 1);
    QVERIFY(!made->waitedInVain);
    QCOMPARE(shown, s.drawnByTheLayers(2));
}

// Two views ask for pictures at their own levels: what one asks for again
// replaces its own earlier asks only, the workers take the two views' jobs
// in turn, and the jobs of a view that goes go with it.
void TestLayerPictureCache::clientsKeepTheirOwnAsks()
{
    Model::LayerPictureCache cache(Model::LayerPictureCache::defaultBudget, 1);
    auto const request = [](int key, int level) {
        QImage image(FrameSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromRgb(key, 40, 90));
        Model::LayerPictureCache::Request made;
        made.picture = Model::PictureSource::fromImage(image, quint64(key));
        made.frameSize = FrameSize;
        made.level = level;
        return made;
    };
    QList<std::pair<QString, Model::LayerPictureCache::Request>> const named{
        {"canvas 1", request(11, 1)},    {"canvas 2", request(12, 1)},
        {"canvas 3", request(13, 1)},    {"canvas 4", request(14, 1)},
        {"reference 1", request(21, 3)}, {"reference 2", request(22, 3)},
        {"reference 3", request(23, 3)}};
    auto const asked = [&named](QStringList const& names) {
        QList<Model::LayerPictureCache::Request> requests;
        for (QString const& name : names) {
            for (auto const& [known, request] : named) {
                if (known == name)
                    requests.append(request);
            }
        }
        return requests;
    };

    // The one worker holds at the first picture until the asks are in; each
    // picture made is named as it is made.
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
        QStringList made;
    };
    auto gate = std::make_shared<Gate>();
    cache.setMakeHookForTesting([gate] {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->entered = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&gate] { return gate->open; });
    });
    cache.addListener([gate, &cache, &named] {
        std::lock_guard<std::mutex> const lock(gate->mutex);
        for (auto const& [name, request] : named) {
            if (!gate->made.contains(name) && !cache.find(request).isNull())
                gate->made.append(name);
        }
    });

    quint64 const canvas = cache.addClient();
    quint64 const reference = cache.addClient();
    quint64 const gone = cache.addClient();
    cache.ask(canvas, Model::LayerPictureCache::NeededNow, asked({"canvas 1"}));
    {
        std::unique_lock<std::mutex> lock(gate->mutex);
        QVERIFY(gate->changed.wait_for(lock, std::chrono::seconds(30),
                                       [&gate] { return gate->entered; }));
    }
    cache.ask(canvas, Model::LayerPictureCache::Ahead, asked({"canvas 2", "canvas 3"}));
    cache.ask(reference, Model::LayerPictureCache::Ahead, asked({"reference 1", "reference 2"}));
    cache.ask(gone, Model::LayerPictureCache::Ahead, asked({"reference 3"}));
    cache.ask(canvas, Model::LayerPictureCache::Ahead, asked({"canvas 4", "canvas 3"}));
    cache.removeClient(gone);
    QCOMPARE(cache.pending(), 5);
    {
        std::lock_guard<std::mutex> const lock(gate->mutex);
        gate->open = true;
    }
    gate->changed.notify_all();
    cache.waitForPrefetch();

    std::lock_guard<std::mutex> const lock(gate->mutex);
    QCOMPARE(gate->made, (QStringList{"canvas 1", "reference 1", "canvas 4", "reference 2",
                                      "canvas 3"}));
}

// A test waits for the workers and then for the news they posted: the
// wait must not end while a worker has yet to tell its listeners of the
// last picture, or the news comes after whatever the test posts next.
void TestLayerPictureCache::theWorkersAreIdleOnceTheirListenersAreTold()
{
    Model::LayerPictureCache cache(Model::LayerPictureCache::defaultBudget, 1);
    quint64 const client = cache.addClient();
    QImage image(FrameSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 60, 90));
    Model::LayerPictureCache::Request request;
    request.picture = Model::PictureSource::fromImage(image, 7);
    request.frameSize = FrameSize;

    // The listener holds its worker until the wait ended, or for long
    // enough that a wait that does not end without it is seen to.
    struct Told
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool waited = false;
        bool told = false;
    };
    auto told = std::make_shared<Told>();
    quint64 const listener = cache.addListener([told] {
        std::unique_lock<std::mutex> lock(told->mutex);
        told->entered = true;
        told->changed.notify_all();
        told->changed.wait_for(lock, std::chrono::milliseconds(500), [&told] { return told->waited; });
        told->told = true;
    });
    cache.ask(client, Model::LayerPictureCache::NeededNow, {request});
    {
        std::unique_lock<std::mutex> lock(told->mutex);
        QVERIFY(told->changed.wait_for(lock, std::chrono::seconds(30),
                                       [&told] { return told->entered; }));
    }
    cache.waitForPrefetch();
    bool toldFirst = false;
    {
        std::lock_guard<std::mutex> const lock(told->mutex);
        toldFirst = told->told;
        told->waited = true;
    }
    told->changed.notify_all();
    cache.removeListener(listener);
    cache.removeClient(client);
    QVERIFY(!cache.find(request).isNull());
    QVERIFY(toldFirst);
}

QUILLMERE_TEST_MAIN(TestLayerPictureCache)

#include "tst_layerpicturecache.moc"
