/*
 * Runs a thread that, until the watch is destroyed, reads the machine's memory figures, passes
 * them to the budget, trims the allocator when the budget's total fell, polls a CacheRest, then
 * sleeps for the interval. The thread and the watch share Data. The fields stopping and readings
 * change only under its mutex. The destructor sets stopping, wakes the wait and joins the thread,
 * so the thread ends before its Data goes.
 */
#include "memory/MemoryWatch.h"

#include "memory/CacheRest.h"
#include "memory/MemoryBudget.h"
#include "memory/SpareMemory.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Model {

struct MemoryWatch::Data
{
    MemoryBudget* budget = nullptr;
    Read read;
    std::chrono::milliseconds interval;
    mutable std::mutex mutex;
    std::condition_variable stop;
    bool stopping = false;
    int readings = 0;
    std::thread thread;

    void run()
    {
        CacheRest rest(*budget);
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            // The lock is dropped around the reading and the budget's work, so readings() and the
            // destructor are never held up by them.
            lock.unlock();
            qint64 const before = budget->total();
            budget->follow(read());
            // What the caches let go of goes back to the system, not to
            // the allocator's free lists, when the machine is short.
            if (budget->total() < before)
                SpareMemory::giveBack();
            rest.poll();
            lock.lock();
            ++readings;
            // The predicate ends the wait at once when stopping was set before the wait began, and
            // ends it early when it is set during the wait.
            stop.wait_for(lock, interval, [this] { return stopping; });
        }
    }
};

MemoryWatch::MemoryWatch(MemoryBudget& budget, Read read, int intervalMs)
    : d(std::make_unique<Data>())
{
    d->budget = &budget;
    d->read = std::move(read);
    d->interval = std::chrono::milliseconds(std::max(1, intervalMs));
    d->thread = std::thread([data = d.get()] { data->run(); });
}

MemoryWatch::~MemoryWatch()
{
    {
        std::lock_guard<std::mutex> const lock(d->mutex);
        d->stopping = true;
    }
    d->stop.notify_all();
    d->thread.join();
}

int MemoryWatch::readings() const
{
    std::lock_guard<std::mutex> const lock(d->mutex);
    return d->readings;
}

} // namespace Model
