// A play from the player to the canvas's picture: the controller on a
// hand-driven clock, the scene's layer pictures made by the workers in a time
// of that clock (each waits at a gate until its picture's cost has passed),
// and the scene drawn as the canvas draws it, several times a period. Skip,
// never late: a frame goes on screen while it is due or the frame before it
// in the play's way is, the GUI thread makes no picture, however far behind
// the workers are, and as many frames are shown as the workers can make,
// however few the cache holds.
#include "HandClock.h"
#include "TestSupport.h"

#include "display/FrameDisplay.h"
#include "display/PicturePopulator.h"
#include "display/PlayPace.h"
#include "drawings/ImageDrawing.h"
#include "rendering/LayerPicture.h"
#include "playback/PlaybackController.h"
#include "rendering/LayerPictureCache.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "scene/Scene.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPainter>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

QSize const FrameSize(32, 24);
constexpr int Frames = 40;
// What the cache holds of one frame's one picture.
constexpr qint64 PictureBytes = 32 * 24 * 4 + qint64(sizeof(Model::LayerPicture));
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

    // From now on pictures cost this much.
    void setCost(qint64 cost)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cost = cost;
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
    qint64 m_cost;
    qint64 m_now = 0;
    bool m_open = true;
    int m_waiting = 0;
    std::vector<qint64> m_waits;
};

// Whether what the workers do alone comes to hold within half a minute:
// looked at every fraction of a millisecond, since a play's test waits for
// them thousands of times, and it needs no event.
bool workersReach(std::function<bool()> const& holds)
{
    QDeadlineTimer const deadline(30000);
    while (!holds()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

std::shared_ptr<Model::LayerItem> picture(int frame)
{
    QImage image(FrameSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(frame * 6, 255 - frame * 6, 0));
    return std::make_shared<Model::LayerItem>(Model::LayerItem::Original, QUuid::createUuid(),
                                              std::make_shared<Model::ImageDrawing>(image));
}

void paint(Model::FrameDisplay& display)
{
    QImage image(FrameSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    display.draw(&painter, QRect(QPoint(), FrameSize));
}

// A scene of a picture a frame, played in a loop over a range from the
// active frame, its frames shown as the canvas shows them. The layer
// picture cache holds what the budget given says, and no more.
class Play
{
public:
    // workers: a cache of its own with that many; 0, the shared one. The
    // workers' time goes on a period of the rate a tick.
    Play(int first, int last, qint64 cost, qint64 cacheBytes = -1, int workers = 0, double rate = Rate)
        : m_ownCache(workers > 0 ? std::make_unique<Model::LayerPictureCache>(
                                       Model::LayerPictureCache::defaultBudget, workers)
                                 : nullptr)
        , m_display(m_scene, true, m_ownCache ? *m_ownCache : Model::LayerPictureCache::shared())
        , m_cache(m_ownCache ? *m_ownCache : Model::LayerPictureCache::shared())
        , m_gate(cost)
        , m_period(qint64(1000.0 / rate))
        , m_mostCost(cost)
        , m_first(first)
        , m_last(last)
        , m_budget(m_cache.budget())
    {
        m_scene.setFrameSize(FrameSize, KW::FitMode::FitModeKeepAspect, nullptr);
        auto reference = std::make_shared<Model::ReferenceLayer>(FrameSize, nullptr);
        reference->frames().clear();
        for (int frame = 1; frame <= Frames; ++frame)
            reference->frames().append(picture(frame));
        m_scene.addLayer(reference, 0);
        m_scene.setFrameRange(first, last, first, 0);
        m_cache.clear();
        if (cacheBytes >= 0)
            m_cache.setBudget(cacheBytes);

        m_listener = m_cache.addListener([this] { ++m_made; });
        m_cache.setMakeHookForTesting([this] { m_gate.pass(); });

        m_controller.setFrameRate(rate);
        m_controller.setFrameRange(first, last);
        m_controller.setActiveFrame(first);
        m_controller.setPlaybackModes(PlaybackController::Loop);
        QObject::connect(&m_controller, &PlaybackController::showFrame, &m_scene,
                         &Model::Scene::setScrubFrame);
        QObject::connect(&m_controller, &PlaybackController::planChanged, &m_display,
                         &Model::FrameDisplay::setPlan);
        // A play's holds are timed by the workers' time.
        m_display.populator()->setClock([this] { return m_now; });

        // The active frame is on screen before the play, as the workers made
        // it, its neighbours made.
        QDeadlineTimer const deadline(30000);
        do {
            m_cache.waitForPrefetch();
            TestSupport::deliverPostedEvents();
            paint(m_display);
        } while (m_display.showsCoarser() && !deadline.hasExpired());
        m_cache.waitForPrefetch();
        m_gate.setOpen(false);
        m_made = 0;
        m_gate.madeOnGuiThread = 0;
    }

    ~Play()
    {
        m_controller.stopPlayback();
        m_gate.setOpen(true);
        m_cache.waitForPrefetch();
        m_cache.setMakeHookForTesting({});
        m_cache.removeListener(m_listener);
        m_cache.setBudget(m_budget);
    }

    Model::Scene& scene() { return m_scene; }
    Gate& gate() { return m_gate; }
    // From now on pictures cost the workers this much.
    void setCost(qint64 cost)
    {
        m_gate.setCost(cost);
        m_mostCost = std::max(m_mostCost, cost);
    }
    Model::LayerPictureCache& cache() { return m_cache; }
    int due() const { return m_due; }
    int shown() const { return m_shown; }
    // Frames that went on screen after the first.
    int newFrames() const { return m_newFrames; }
    // The longest time a frame stayed on screen.
    qint64 longestOnScreen() const { return m_longestOnScreen; }
    // Pictures the workers made since the play started.
    int made() const { return m_made; }
    // The holds so far count no more.
    void forgetHolds() { m_longestOnScreen = 0; }
    void stop()
    {
        // The views return to the active frame, as the program has them.
        m_controller.stopPlayback();
        m_scene.unsetScrubFrame();
        m_longestOnScreen = 0;
    }

    bool start()
    {
        m_controller.startPlayback();
        m_tickedAt = m_shownAt = m_now;
        paint(m_display);
        m_due = m_shown = m_display.visibleFrame();
        return m_controller.isPlaying() && m_shown == m_first;
    }

    // The frames from one to another the way the play goes, round its range.
    int stepsFrom(int from, int to) const
    {
        int const length = m_last - m_first + 1;
        return ((to - from) % length + length) % length;
    }

    // One tick of the hand clock and the workers' time moving on to it in
    // steps; between them the pictures they finished told to the scene and
    // the scene drawn. The time moves on only once every picture asked for
    // that a worker can start is under way. Checks where each new frame on
    // the canvas lies: the frame due, or the one before it.
    void tick(int tick)
    {
        constexpr int Steps = 4;
        for (int step = 1; step < Steps; ++step) {
            look((tick - 1) * m_period + step * m_period / Steps);
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(m_clock->tick());
        m_due = m_first + stepsFrom(m_first, m_due + 1);
        m_dueSinceLook = 1;
        look(tick * m_period);
    }

    // The timer fires gap after it last did, or once the GUI thread is free
    // when that is later; the canvas is drawn only then, as on a machine too
    // busy to draw it between the ticks.
    void lateTick(qint64 gap)
    {
        qint64 const at = std::max(m_tickedAt + gap, m_now);
        QVERIFY(m_clock->tick(at - m_tickedAt - m_period));
        m_tickedAt = at;
        int const due = m_scene.scrubFrame();
        m_dueSinceLook = stepsFrom(m_due, due);
        m_due = due;
        look(at);
    }

private:
    // How far behind the frame due a frame may go on screen: two frames,
    // or as many as came due since the canvas was drawn last, or, where the
    // workers are too few to make every frame, as many as the play steps
    // over between two frames they can make; never more than half a
    // second's worth.
    int behindAllowed() const
    {
        qint64 const workers = std::max(1, m_cache.workers());
        int const stride = int((m_mostCost + workers * m_period - 1) / (workers * m_period));
        int const halfSecond = int(500 / m_period);
        return std::min(std::max({2, m_dueSinceLook, stride}), std::max(2, halfSecond));
    }

    void look(qint64 now)
    {
        m_now = now;
        int const passed = m_gate.moveTo(now);
        QVERIFY(workersReach([&] { return m_made >= passed; }));
        QCoreApplication::processEvents();
        paint(m_display);
        QCOMPARE(m_gate.madeOnGuiThread.load(), 0);
        QVERIFY(workersReach([&] { return m_gate.waiting() == std::min(m_cache.workers(), m_cache.pending()); }));
        int const onCanvas = m_display.visibleFrame();
        m_longestOnScreen = std::max(m_longestOnScreen, now - m_shownAt);
        if (onCanvas == m_shown)
            return;
        m_shownAt = now;
        QVERIFY2(stepsFrom(onCanvas, m_due) <= behindAllowed(),
                 qPrintable(QStringLiteral("frame %1 went on screen while %2 was due")
                                .arg(onCanvas)
                                .arg(m_due)));
        QVERIFY2(stepsFrom(m_shown, onCanvas) <= stepsFrom(m_shown, m_due),
                 qPrintable(QStringLiteral("frame %1 after %2").arg(onCanvas).arg(m_shown)));
        m_shown = onCanvas;
        ++m_newFrames;
    }

    Model::Scene m_scene;
    std::unique_ptr<Model::LayerPictureCache> m_ownCache;
    Model::FrameDisplay m_display;
    Model::LayerPictureCache& m_cache;
    Gate m_gate;
    qint64 const m_period;
    qint64 m_mostCost;
    int m_dueSinceLook = 0;
    HandClock* m_clock = new HandClock;
    PlaybackController m_controller{nullptr, m_clock};
    int const m_first;
    int const m_last;
    qint64 const m_budget;
    quint64 m_listener = 0;
    std::atomic<int> m_made{0};
    int m_due = 0;
    int m_shown = 0;
    int m_newFrames = 0;
    qint64 m_now = 0;
    qint64 m_tickedAt = 0;
    qint64 m_shownAt = 0;
    qint64 m_longestOnScreen = 0;
};

// The longest a frame may stay on screen in a play whose pictures cost the
// workers so much: half a second, or while they make the frame after it.
qint64 longestHold(Play& play, qint64 cost)
{
    return std::max(Model::PlayPace::furthestBehindMs, 2 * cost / std::max(1, play.cache().workers()));
}

} // namespace

class TestPlayedFrames : public QObject
{
    Q_OBJECT

private slots:
    void noFrameIsLateNorMadeOnTheGuiThread_data();
    void noFrameIsLateNorMadeOnTheGuiThread();
    void aSmallCacheShowsTheFramesDue_data();
    void aSmallCacheShowsTheFramesDue();
    void aLoopShowsWhatItsWorkersMake_data();
    void aLoopShowsWhatItsWorkersMake();
    void manySlowWorkersShowWhatTheyMakeEvenly_data();
    void manySlowWorkersShowWhatTheyMakeEvenly();
    void aShortLoopKeepsItsWayAtTheWrap();
    void aPlayFarBehindItsWorkersShowsWhatTheyBring_data();
    void aPlayFarBehindItsWorkersShowsWhatTheyBring();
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

    Play play(1, Frames, qint64(costInPeriods * Period));
    QVERIFY(play.start());
    constexpr int Ticks = Frames - 5;
    for (int tick = 1; tick <= Ticks; ++tick) {
        play.tick(tick);
        if (QTest::currentTestFailed())
            return;
    }

    // Workers too few for the play (one, on a single core) hold a frame
    // on screen as long as they take for the next.
    double const canMake = std::min(1.0, play.cache().workers() / costInPeriods);
    QVERIFY2(play.longestOnScreen() <= longestHold(play, qint64(costInPeriods * Period)),
             qPrintable(QStringLiteral("a frame stayed %1 ms").arg(play.longestOnScreen())));
    // As many as the workers can make, give or take the frames it takes a
    // play to find how far ahead they must be asked for.
    QVERIFY2(play.newFrames() >= int(Ticks * canMake / 2),
             qPrintable(QStringLiteral("%1 of %2 frames shown").arg(play.newFrames()).arg(Ticks)));
}

void TestPlayedFrames::aSmallCacheShowsTheFramesDue_data()
{
    QTest::addColumn<int>("pictures");

    QTest::newRow("6 pictures") << 6;
    QTest::newRow("10 pictures") << 10;
    QTest::newRow("18 pictures") << 18;
}

void TestPlayedFrames::aSmallCacheShowsTheFramesDue()
{
    QFETCH(int, pictures);

    // Fast workers, after a moment in which the machine kept them from
    // making the frames in time, so that the play asked further ahead.
    Play play(1, Frames, 3 * Period, pictures * PictureBytes);
    QVERIFY(play.start());
    constexpr int Slow = 6;
    constexpr int Ticks = 4 * Frames;
    int shownBefore = 0;
    for (int tick = 1; tick <= Ticks; ++tick) {
        if (tick == Slow + 1) {
            play.setCost(0);
            shownBefore = play.newFrames();
        }
        play.tick(tick);
        if (QTest::currentTestFailed())
            return;
    }
    int const shown = play.newFrames() - shownBefore;
    QVERIFY2(shown >= (Ticks - Slow) * 95 / 100,
             qPrintable(QStringLiteral("%1 of %2 frames shown").arg(shown).arg(Ticks - Slow)));
}

void TestPlayedFrames::aLoopShowsWhatItsWorkersMake_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<double>("costInPeriods");

    for (int const pictures : {6, 12, 18, 48}) {
        for (double const cost : {0.5, 1.5, 3.0})
            QTest::addRow("%d pictures, %.1f periods", pictures, cost) << pictures << cost;
    }
}

// Whatever the cache holds and the workers take, a loop shows most of what
// they can make, spread over the play: the frames asked for are those the
// cache keeps until they are due, so that little of what they make is made
// for nothing, and enough of them to keep every worker at work. No frame
// steps back (Play checks each), and once the play learnt their pace none
// stays half a second, or longer than they take for the next.
void TestPlayedFrames::aLoopShowsWhatItsWorkersMake()
{
    QFETCH(int, pictures);
    QFETCH(double, costInPeriods);

    Play play(1, Frames, qint64(costInPeriods * Period), pictures * PictureBytes);
    QVERIFY(play.start());
    // The play learns the workers' pace first.
    constexpr int Learning = 20;
    constexpr int Ticks = 3 * Frames;
    int shownBefore = 0;
    int madeBefore = 0;
    for (int tick = 1; tick <= Ticks; ++tick) {
        if (tick == Learning + 1) {
            shownBefore = play.newFrames();
            madeBefore = play.made();
            play.forgetHolds();
        }
        play.tick(tick);
        if (QTest::currentTestFailed())
            return;
    }
    int const shown = play.newFrames() - shownBefore;
    int const made = play.made() - madeBefore;
    double const canMake = (Ticks - Learning) * std::min(1.0, play.cache().workers() / costInPeriods);
    QString const figures = QStringLiteral("%1 frames shown of %2 the workers can make; %3 made; "
                                           "a frame stayed %4 ms")
                                .arg(shown)
                                .arg(canMake)
                                .arg(made)
                                .arg(play.longestOnScreen());
    qInfo("%s", qPrintable(figures));
    QVERIFY2(shown >= 0.9 * canMake, qPrintable(figures));
    QVERIFY2(play.longestOnScreen() <= longestHold(play, qint64(costInPeriods * Period)),
             qPrintable(figures));
}

void TestPlayedFrames::manySlowWorkersShowWhatTheyMakeEvenly_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<double>("rate");

    for (double const rate : {30.0, 60.0}) {
        for (int const pictures : {6, 12, 18})
            QTest::addRow("%d pictures at %.0f fps", pictures, rate) << pictures << rate;
    }
}

// A crowded machine: many workers, each of them slow (a small share of a
// core each), and a cache that holds fewer pictures than they make at
// once. The play is thinned out to what they make, and shows most of it:
// what they make is what comes due next, each picture in time for its
// frame, not pictures pushed out of the cache or passed over before they
// are due. The frames shown are spread evenly, never back (Play checks
// each).
void TestPlayedFrames::manySlowWorkersShowWhatTheyMakeEvenly()
{
    QFETCH(int, pictures);
    QFETCH(double, rate);

    constexpr int Workers = 7;
    constexpr qint64 CostInPeriods = 10;
    qint64 const period = qint64(1000.0 / rate);
    Play play(1, Frames, CostInPeriods * period, pictures * PictureBytes, Workers, rate);
    QVERIFY(play.start());
    constexpr int Learning = 40;
    constexpr int Ticks = 240;
    int shownBefore = 0;
    int madeBefore = 0;
    for (int tick = 1; tick <= Learning + Ticks; ++tick) {
        if (tick == Learning + 1) {
            shownBefore = play.newFrames();
            madeBefore = play.made();
            play.forgetHolds();
        }
        play.tick(tick);
        if (QTest::currentTestFailed())
            return;
    }
    int const shown = play.newFrames() - shownBefore;
    int const made = play.made() - madeBefore;
    double const perPeriod = double(Workers) / CostInPeriods;
    double const canMake = Ticks * perPeriod;
    QString const figures = QStringLiteral("%1 frames shown of %2 the workers can make; %3 made; "
                                           "a frame stayed %4 ms")
                                .arg(shown)
                                .arg(canMake)
                                .arg(made)
                                .arg(play.longestOnScreen());
    qInfo("%s", qPrintable(figures));
    QVERIFY2(shown >= 0.8 * canMake, qPrintable(figures));
    // Little made for nothing: what is under way as the count begins and
    // ends aside, at most a tenth of what was made is never shown.
    QVERIFY2(made - shown <= made / 10 + Workers, qPrintable(figures));
    // Evenly: no frame stays much longer than the workers take for one.
    qint64 const evenly = 2 * qint64(std::ceil(1.0 / perPeriod)) * period;
    QVERIFY2(play.longestOnScreen() <= evenly, qPrintable(figures));
}

void TestPlayedFrames::aShortLoopKeepsItsWayAtTheWrap()
{
    // A loop over four frames of forty whose frames come late, in a cache
    // too small to keep them all: where the frame due is not made, the one
    // before it in the play's way stays, never the one after it (Play
    // checks each frame shown).
    Play play(30, 33, Period * 3 / 2, 3 * PictureBytes);
    QVERIFY(play.start());
    constexpr int Ticks = 6 * 4;
    for (int tick = 1; tick <= Ticks; ++tick) {
        play.tick(tick);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY2(play.newFrames() >= Ticks / 4,
             qPrintable(QStringLiteral("%1 of %2 frames shown").arg(play.newFrames()).arg(Ticks)));
}

void TestPlayedFrames::aPlayFarBehindItsWorkersShowsWhatTheyBring_data()
{
    QTest::addColumn<int>("workers");
    QTest::addColumn<qint64>("cost");
    QTest::addColumn<qint64>("gap");

    // 0 workers: as many as the machine has.
    QTest::newRow("workers far too slow") << 0 << 30 * Period << Period;
    QTest::newRow("ticks three periods apart") << 0 << 30 * Period << 3 * Period;
    QTest::newRow("one worker, a frame a second, ticks late") << 1 << 12 * Period << 5 * Period / 2;
    QTest::newRow("one worker, a frame a second") << 1 << 12 * Period << Period;
}

// A crowded machine: workers far too slow for the play, and the timer's
// ticks maybe late, the canvas drawn only at them. The canvas keeps its
// frame while they make the next, however long that is, and makes none
// itself (Play checks that at every look): each frame they bring in time
// goes on screen. A second play, which starts from what the first learnt
// of their pace and asks as far ahead from the start, keeps no frame
// longer than they take for one.
void TestPlayedFrames::aPlayFarBehindItsWorkersShowsWhatTheyBring()
{
    QFETCH(int, workers);
    QFETCH(qint64, cost);
    QFETCH(qint64, gap);

    Play play(1, Frames, cost, -1, workers);
    constexpr int Ticks = 3 * Frames;
    for (int round = 1; round <= 2; ++round) {
        QVERIFY(play.start());
        int const shownBefore = play.newFrames();
        for (int tick = 1; tick <= Ticks; ++tick) {
            play.lateTick(gap);
            if (QTest::currentTestFailed())
                return;
        }
        qint64 const took = std::max(gap, cost / play.cache().workers());
        QString const figures = QStringLiteral("play %1: %2 frames shown over %3 ticks, a frame stayed %4 ms")
                                    .arg(round)
                                    .arg(play.newFrames() - shownBefore)
                                    .arg(Ticks)
                                    .arg(play.longestOnScreen());
        qInfo("%s", qPrintable(figures));
        QVERIFY2(play.newFrames() - shownBefore >= int(0.6 * Ticks * gap / took), qPrintable(figures));
        if (round == 2)
            QVERIFY2(play.longestOnScreen() <= cost + gap, qPrintable(figures));
        play.stop();
    }
}

QUILLMERE_TEST_MAIN(TestPlayedFrames)
#include "tst_playedframes.moc"
