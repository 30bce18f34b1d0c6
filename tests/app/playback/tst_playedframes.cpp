// A play from the player to the canvas's picture on a machine too slow for
// it: the controller on a hand-driven clock, the scene's layer pictures made
// by the workers in a time of that clock (each waits at a gate until its
// picture's cost has passed), and the scene drawn as the canvas draws it,
// several times a period. Skip, never late: a frame goes on screen while it
// is due or the frame after it is, the GUI thread makes no picture, and as
// many frames are shown as the workers can make.
#include "HandClock.h"
#include "TestSupport.h"

#include "drawings/ImageDrawing.h"
#include "playback/PlaybackController.h"
#include "rendering/LayerPictureCache.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "scene/Scene.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

QSize const FrameSize(32, 24);
constexpr int Frames = 40;
constexpr double Rate = 10.0;
constexpr qint64 Period = 100;

// Where the workers' time stands: a picture started at t is made once the
// gate's time reached t + cost. A picture made on the GUI thread passes at
// once and is counted.
class Gate
{
public:
    explicit Gate(qint64 cost)
        : m_cost(cost)
    {
    }

    void pass()
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++madeOnGuiThread;
            return;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        qint64 const until = m_now + m_cost;
        m_waits.push_back(until);
        ++m_waiting;
        m_moved.wait(lock, [&] { return m_open || m_now >= until; });
        --m_waiting;
    }

    int waiting()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting;
    }

    // Moves the time on; the pictures made by then since the gate closed.
    int moveTo(qint64 now)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_now = now;
        m_moved.notify_all();
        return passedBy();
    }

    void setOpen(bool open)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = open;
        m_waits.clear();
        m_moved.notify_all();
    }

    std::atomic<int> madeOnGuiThread{0};

private:
    // Under the lock.
    int passedBy() const
    {
        int passed = 0;
        for (qint64 const until : m_waits)
            passed += until <= m_now ? 1 : 0;
        return passed;
    }

    std::mutex m_mutex;
    std::condition_variable m_moved;
    qint64 const m_cost;
    qint64 m_now = 0;
    bool m_open = true;
    int m_waiting = 0;
    std::vector<qint64> m_waits;
};

std::shared_ptr<Model::LayerItem> picture(int frame)
{
    QImage image(FrameSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(frame * 6, 255 - frame * 6, 0));
    return std::make_shared<Model::LayerItem>(Model::LayerItem::Original, QUuid::createUuid(),
                                              std::make_shared<Model::ImageDrawing>(image));
}

void paint(Model::Scene const& scene)
{
    QImage image(FrameSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    scene.draw(&painter, QRect(QPoint(), FrameSize));
}

} // namespace

class TestPlayedFrames : public QObject
{
    Q_OBJECT

private slots:
    void noFrameIsLateNorMadeOnTheGuiThread_data();
    void noFrameIsLateNorMadeOnTheGuiThread();
};

void TestPlayedFrames::noFrameIsLateNorMadeOnTheGuiThread_data()
{
    QTest::addColumn<double>("costInPeriods");

    QTest::newRow("half a period") << 0.5;
    QTest::newRow("a period") << 1.0;
    QTest::newRow("three periods") << 3.0;
}

void TestPlayedFrames::noFrameIsLateNorMadeOnTheGuiThread()
{
    QFETCH(double, costInPeriods);

    Model::Scene scene;
    scene.setFrameSize(FrameSize, KW::FitMode::FitModeKeepAspect, nullptr);
    auto reference = std::make_shared<Model::ReferenceLayer>(FrameSize, nullptr);
    reference->frames().clear();
    for (int frame = 1; frame <= Frames; ++frame)
        reference->frames().append(picture(frame));
    scene.addLayer(reference, 0);
    scene.setFrameRange(1, Frames, 1, 0);

    Model::LayerPictureCache& cache = Model::LayerPictureCache::shared();
    Gate gate(qint64(costInPeriods * Period));
    std::atomic<int> made{0};
    quint64 const listener = cache.addListener([&made] { ++made; });
    cache.setMakeHookForTesting([&gate] { gate.pass(); });
    auto const restore = qScopeGuard([&] {
        gate.setOpen(true);
        cache.waitForPrefetch();
        cache.setMakeHookForTesting({});
        cache.removeListener(listener);
    });

    auto* clock = new HandClock;
    PlaybackController controller(nullptr, clock);
    controller.setFrameRate(Rate);
    controller.setFrameRange(1, Frames);
    controller.setActiveFrame(1);
    controller.setPlaybackModes(PlaybackController::Loop);
    connect(&controller, &PlaybackController::showFrame, &scene, &Model::Scene::setScrubFrame);
    connect(&controller, &PlaybackController::playbackChanged, &scene, &Model::Scene::setPlaying);

    // The active frame is on screen before the play, its neighbours made.
    paint(scene);
    cache.waitForPrefetch();
    gate.setOpen(false);
    made = 0;
    gate.madeOnGuiThread = 0;

    controller.startPlayback();
    QVERIFY(controller.isPlaying());
    paint(scene);
    QCOMPARE(scene.frameOnCanvas(), 1);

    // Ticks of the hand clock, and between them the workers' time moving
    // on in steps, the pictures they finished told to the scene and the
    // scene drawn: the frame due then is the one of the last tick. The time
    // moves on only once every picture asked for that a worker can start
    // is under way.
    constexpr int Ticks = Frames - 5;
    constexpr int Steps = 4;
    int due = 1;
    int shown = 1;
    int newFrames = 0;
    auto const look = [&](qint64 now) {
        int const passed = gate.moveTo(now);
        QTRY_VERIFY_WITH_TIMEOUT(made >= passed, 30000);
        QCoreApplication::processEvents();
        paint(scene);
        QTRY_VERIFY_WITH_TIMEOUT(gate.waiting() == std::min(cache.workers(), cache.pending()), 30000);
        int const onCanvas = scene.frameOnCanvas();
        if (onCanvas != shown) {
            QVERIFY2(onCanvas <= due && onCanvas >= due - 1,
                     qPrintable(QStringLiteral("frame %1 went on screen while %2 was due")
                                    .arg(onCanvas)
                                    .arg(due)));
            QVERIFY2(onCanvas > shown, qPrintable(QStringLiteral("frame %1 after %2")
                                                      .arg(onCanvas)
                                                      .arg(shown)));
            shown = onCanvas;
            ++newFrames;
        }
    };
    for (int tick = 1; tick <= Ticks; ++tick) {
        for (int step = 1; step < Steps; ++step) {
            look((tick - 1) * Period + step * Period / Steps);
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(clock->tick());
        due = tick + 1;
        look(tick * Period);
        if (QTest::currentTestFailed())
            return;
    }
    controller.stopPlayback();

    QCOMPARE(gate.madeOnGuiThread.load(), 0);
    // As many as the workers can make, give or take the frames it takes a
    // play to find how far ahead they must be asked for.
    double const canMake = std::min(1.0, cache.workers() / costInPeriods);
    QVERIFY2(newFrames >= int(Ticks * canMake / 2),
             qPrintable(QStringLiteral("%1 of %2 frames shown").arg(newFrames).arg(Ticks)));
}

QUILLMERE_TEST_MAIN(TestPlayedFrames)
#include "tst_playedframes.moc"
