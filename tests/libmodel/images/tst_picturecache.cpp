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

QTEST_GUILESS_MAIN(TestPictureCache)
#include "tst_picturecache.moc"
