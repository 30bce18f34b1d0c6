/*
 * Queues encoding jobs on the export-encoding workers and keeps, under one mutex, how many jobs
 * and decoded bytes are still queued or running, so that callers can throttle on the byte total or
 * wait for no jobs at all. Each finished job also adds its bytes to a running total that triggers
 * giving memory back. The shared state is made on first use and never deleted.
 */
#include "images/PictureEncoder.h"

#include "memory/SpareMemory.h"
#include "workers/WorkerService.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Model {

namespace {

struct Workers
{
    WorkerService::Client client;
    std::mutex mutex;
    std::condition_variable changed;
    qint64 pendingBytes = 0;
    int pendingJobs = 0;
    // What the jobs handled since memory was last given back.
    qint64 handledBytes = 0;
};

Workers& workers()
{
    static Workers* const made = [] {
        auto* created = new Workers();
        // At application teardown, queued jobs are cancelled and running ones awaited.
        qAddPostRoutine([] {
            workers().client.cancel();
            workers().client.wait();
        });
        return created;
    }();
    return *made;
}

} // namespace

void PictureEncoder::start(std::function<void()> job, qint64 bytes)
{
    Workers& all = workers();
    {
        std::lock_guard<std::mutex> const lock(all.mutex);
        all.pendingBytes += bytes;
        ++all.pendingJobs;
    }
    all.client.post(WorkerService::ExportEncoding, [job = std::move(job), bytes] {
        job();
        Workers& all = workers();
        // Giving back costs every thread of the process a while: after a
        // large picture, or after small ones as large together, not after
        // every one of thousands.
        bool giveBack = false;
        {
            std::lock_guard<std::mutex> const lock(all.mutex);
            all.handledBytes += bytes;
            // Three jobs of a third of largeBlock each: the third reaches it, gives back, and the
            // total restarts at zero.
            giveBack = all.handledBytes >= SpareMemory::largeBlock;
            if (giveBack)
                all.handledBytes = 0;
        }
        // Outside the lock, so other jobs and waiters are not held up meanwhile.
        if (giveBack)
            SpareMemory::giveBack();
        {
            // Counted done only after giving back, so a waiter sees the memory returned.
            std::lock_guard<std::mutex> const lock(all.mutex);
            all.pendingBytes -= bytes;
            --all.pendingJobs;
        }
        all.changed.notify_all();
    });
}

bool PictureEncoder::waitUntilPendingAtMost(qint64 bytes, int milliseconds)
{
    Workers& all = workers();
    std::unique_lock<std::mutex> lock(all.mutex);
    // At timeout, the predicate's last value is returned.
    return all.changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                [&all, bytes] { return all.pendingBytes <= bytes; });
}

void PictureEncoder::waitForDone()
{
    Workers& all = workers();
    std::unique_lock<std::mutex> lock(all.mutex);
    all.changed.wait(lock, [&all] { return all.pendingJobs == 0; });
}

} // namespace Model
