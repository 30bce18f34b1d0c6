// Frames made ahead on the workers come out in the order they were asked
// for, however their makings finish, and the taking thread makes them
// itself when no worker is free; frames not started when it goes are never
// made.
#include "TestSupport.h"

#include "export/FramesAhead.h"
#include "workers/WorkerService.h"

#include <QImage>
#include <QList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using Model::FramesAhead;
using Model::WorkerService;

namespace {

// A frame's number, as the colour of a one-pixel image.
QImage numbered(int number)
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, QRgb(0xff000000u | unsigned(number)));
    return image;
}

int numberOf(QImage const& image)
{
    return image.isNull() ? -1 : int(image.pixel(0, 0) & 0xffffffu);
}

// What the makings did: which finished in what order, and on what thread.
struct Record
{
    std::mutex mutex;
    std::condition_variable changed;
    QList<int> finished;
    QList<std::thread::id> threads;
    bool open = false;

    void made(int number)
    {
        {
            std::lock_guard<std::mutex> const lock(mutex);
            finished << number;
            threads << std::this_thread::get_id();
        }
        changed.notify_all();
    }
    // Waits until the makings of those numbers finished, or the gate opened.
    bool awaitFinished(int from, int to)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [this, from, to] {
            for (int number = from; number <= to; ++number) {
                if (!open && !finished.contains(number))
                    return false;
            }
            return true;
        });
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> const lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

} // namespace

class TestFramesAhead : public QObject
{
    Q_OBJECT

private slots:
    void framesComeOutInOrder_data();
    void framesComeOutInOrder();
    void theTakerMakesWhatNoWorkerStarted();
    void fewerAheadOnceTheBudgetShrinks();
};

void TestFramesAhead::framesComeOutInOrder_data()
{
    QTest::addColumn<int>("ahead");
    QTest::newRow("one ahead") << 1;
    QTest::newRow("as many as the workers") << 4;
    QTest::newRow("more than the workers") << 7;
}

void TestFramesAhead::framesComeOutInOrder()
{
    QFETCH(int, ahead);
    WorkerService service(4);
    int const frames = 30;
    Record record;
    int next = 0;
    // Every fifth frame made by a worker finishes only once the next ones
    // under way with it have (as many as the workers take at once), so
    // that makings finish out of order. The taking thread, which makes
    // frames too, never waits so: the next ones are asked for from it.
    auto const prepare = [&]() -> FramesAhead::Making {
        if (next >= frames)
            return {};
        int const number = next++;
        int const waitFor = number % 5 == 0 ? std::min({ahead, 4, frames - number}) - 1 : 0;
        return [&record, &service, number, waitFor] {
            if (waitFor > 0 && service.isWorkerThread())
                record.awaitFinished(number + 1, number + waitFor);
            record.made(number);
            return numbered(number);
        };
    };
    QList<int> taken;
    {
        FramesAhead made(prepare, ahead, service);
        for (QImage image = made.next(); !image.isNull(); image = made.next())
            taken << numberOf(image);
    }
    QList<int> expected;
    for (int i = 0; i < frames; ++i)
        expected << i;
    QCOMPARE(taken, expected);
    QCOMPARE(record.finished.size(), frames);
}

void TestFramesAhead::theTakerMakesWhatNoWorkerStarted()
{
    WorkerService service(1);
    // The one worker is held by another's job.
    Record holder;
    WorkerService::Client other(service);
    other.post(WorkerService::FrameDue, [&holder] {
        holder.made(0);
        holder.awaitFinished(1, 1);
    });
    QVERIFY(holder.awaitFinished(0, 0));

    Record record;
    int prepared = 0;
    auto const prepare = [&]() -> FramesAhead::Making {
        int const number = prepared++;
        return [&record, number] {
            record.made(number);
            return numbered(number);
        };
    };
    {
        FramesAhead made(prepare, 3, service);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(numberOf(made.next()), i);
        // Made here, none by the held worker.
        for (std::thread::id const& id : std::as_const(record.threads))
            QCOMPARE(id, std::this_thread::get_id());
        QCOMPARE(record.finished.size(), 5);
    }
    // The frames asked for ahead and never taken go with it, unmade, even
    // once the worker is free again.
    holder.release();
    other.wait();
    QCOMPARE(prepared, 8);
    QCOMPARE(record.finished.size(), 5);
}

// Memory grew short: the frames under way or waiting are taken as they
// come, and no more than one is asked for ahead from then on.
void TestFramesAhead::fewerAheadOnceTheBudgetShrinks()
{
    WorkerService service(4);
    int const frames = 12;
    int prepared = 0;
    auto const prepare = [&]() -> FramesAhead::Making {
        if (prepared >= frames)
            return {};
        int const number = prepared++;
        return [number] { return numbered(number); };
    };
    FramesAhead made(prepare, 4, service);
    QCOMPARE(numberOf(made.next()), 0);
    QCOMPARE(numberOf(made.next()), 1);
    QCOMPARE(prepared - 2, 4);
    made.setAhead(1);
    QList<int> ahead;
    for (int taken = 2; taken < frames; ++taken) {
        QCOMPARE(numberOf(made.next()), taken);
        ahead << prepared - (taken + 1);
    }
    QCOMPARE(made.next(), QImage());
    QCOMPARE(ahead, (QList<int>{3, 2, 1, 1, 1, 1, 1, 1, 1, 0}));
}

QTEST_GUILESS_MAIN(TestFramesAhead)
#include "tst_framesahead.moc"
