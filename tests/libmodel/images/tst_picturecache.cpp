// Decoded pictures shared by the GUI thread and the workers below it: the
// GUI thread never stands still behind a worker that decodes what it needs.
#include "images/BudgetCache.h"
#include "images/PictureCache.h"
#include "rendering/WorkerWait.h"

#include <QImage>
#include <QTest>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// A make() that stands still until let go: a worker stuck on a picture. It
// lets itself go after a long while so that a faulty wait fails the test
// instead of hanging it.
class StuckMaker
{
public:
    QImage make(QImage const& result)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_started = true;
        m_changed.notify_all();
        m_letGo = m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_release; });
        return result;
    }
    void waitUntilStarted()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started; });
    }
    void release()
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        m_release = true;
        m_changed.notify_all();
    }
    // Whether the test let it go, rather than the long while.
    bool wasLetGo() const
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        return m_letGo;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_release = false;
    bool m_letGo = false;
};

QImage filled(QColor const& colour)
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

} // namespace

class TestPictureCache : public QObject
{
    Q_OBJECT

private slots:
    void guiThreadDecodesWhatAStuckWorkerHolds();
    void removedWhileTwoMakeKeepsNeither();
    void aValueBeingMadeTakesItsRoomFromThoseHeld();
    void aSecondMakingNeedsRoomBesideTheFirst_data();
    void aSecondMakingNeedsRoomBesideTheFirst();
};

// A worker may not run for seconds on a busy machine: the GUI thread decodes
// the picture itself and goes on, while the worker is still at it.
void TestPictureCache::guiThreadDecodesWhatAStuckWorkerHolds()
{
    quint64 const key = 0x5eed0001;
    StuckMaker stuck;
    QImage const decoded = filled(Qt::red);
    std::unique_ptr<QThread> const worker(QThread::create([&] {
        Model::WorkerWait::markWorkerThread();
        Model::PictureCache::obtain(key, [&] { return stuck.make(decoded); });
    }));
    worker->start();
    stuck.waitUntilStarted();

    bool decodedHere = false;
    QImage const shown = Model::PictureCache::obtain(key, [&] {
        decodedHere = true;
        return decoded;
    });
    bool const workerStillStuck = !worker->isFinished();
    stuck.release();
    QVERIFY(worker->wait());

    QVERIFY(decodedHere);
    QCOMPARE(shown, decoded);
    QVERIFY(workerStillStuck);
    QVERIFY(stuck.wasLetGo());
    QCOMPARE(Model::PictureCache::find(key), decoded);
}

// A value two threads make at once, removed meanwhile (its drawing went
// away), is kept by neither, whichever finishes first.
void TestPictureCache::removedWhileTwoMakeKeepsNeither()
{
    Model::BudgetCache<QImage> cache(1 << 20, [](QImage const& image) {
        return qint64(image.sizeInBytes());
    });
    quint64 const key = 7;
    StuckMaker stuck;
    std::unique_ptr<QThread> const worker(QThread::create([&] {
        cache.obtain(key, [&] { return stuck.make(filled(Qt::blue)); });
    }));
    worker->start();
    stuck.waitUntilStarted();

    cache.obtain(key, [&] {
        cache.remove(key);
        return filled(Qt::green);
    }, std::chrono::milliseconds(0));
    QVERIFY(cache.find(key).isNull());
    stuck.release();
    QVERIFY(worker->wait());

    QVERIFY(stuck.wasLetGo());
    QVERIFY(cache.find(key).isNull());
    QCOMPARE(cache.heldBytes(), 0);
}

// The memory a value takes is taken as it is made: the least recently used
// value held goes then, not once the new one is kept.
void TestPictureCache::aValueBeingMadeTakesItsRoomFromThoseHeld()
{
    qint64 const bytes = filled(Qt::red).sizeInBytes();
    Model::BudgetCache<QImage> cache(bytes * 5 / 2, [](QImage const& image) { return qint64(image.sizeInBytes()); });
    cache.insert(1, filled(Qt::red));
    cache.insert(2, filled(Qt::green));
    StuckMaker stuck;
    std::unique_ptr<QThread> const worker(QThread::create([&] {
        cache.obtain(3, [&] { return stuck.make(filled(Qt::blue)); }, std::chrono::milliseconds::max(), bytes);
    }));
    worker->start();
    stuck.waitUntilStarted();
    bool const oldestHeld = !cache.find(1).isNull();
    bool const newerHeld = !cache.find(2).isNull();
    stuck.release();
    QVERIFY(worker->wait());

    QVERIFY(!oldestHeld);
    QVERIFY(newerHeld);
    QCOMPARE(cache.find(3), filled(Qt::blue));
    QCOMPARE(cache.heldBytes(), 2 * bytes);
}

// An asker that will not wait long makes its own copy of a value another
// thread is making only where the budget has room for both and the copy is
// small beside it; otherwise the first is all it gets, however long that
// takes. Made twice, both get the copy kept first.
void TestPictureCache::aSecondMakingNeedsRoomBesideTheFirst_data()
{
    QTest::addColumn<int>("copiesOfRoom");
    QTest::addColumn<bool>("copied");
    QTest::newRow("room for many") << 40 << true;
    QTest::newRow("room for one") << 1 << false;
    QTest::newRow("room for four") << 4 << false;
}

void TestPictureCache::aSecondMakingNeedsRoomBesideTheFirst()
{
    QFETCH(int, copiesOfRoom);
    QFETCH(bool, copied);
    qint64 const bytes = filled(Qt::red).sizeInBytes();
    Model::BudgetCache<QImage> cache(bytes * copiesOfRoom + bytes / 2,
                                     [](QImage const& image) { return qint64(image.sizeInBytes()); });
    quint64 const key = 9;
    StuckMaker stuck;
    QImage workerGot;
    std::unique_ptr<QThread> const worker(QThread::create([&] {
        workerGot = cache.obtain(key, [&] { return stuck.make(filled(Qt::blue)); },
                                 std::chrono::milliseconds::max(), bytes);
    }));
    worker->start();
    stuck.waitUntilStarted();
    // Lets the first go beside the asker, for an asker that waits for it:
    // before or after the asker came, the asker gets the same.
    std::unique_ptr<QThread> const releaser(QThread::create([&] { stuck.release(); }));
    if (!copied)
        releaser->start();

    bool madeHere = false;
    QImage const got = cache.obtain(key, [&] {
        madeHere = true;
        return filled(Qt::green);
    }, std::chrono::milliseconds(0), bytes);
    if (copied)
        releaser->start();
    QVERIFY(releaser->wait());
    QVERIFY(worker->wait());

    QCOMPARE(madeHere, copied);
    QImage const first = filled(copied ? Qt::green : Qt::blue);
    QCOMPARE(got, first);
    QCOMPARE(workerGot, first);
    QCOMPARE(cache.find(key), first);
    QVERIFY(stuck.wasLetGo());
}

QTEST_GUILESS_MAIN(TestPictureCache)
#include "tst_picturecache.moc"
