#pragma once

#include "workers/WorkerService.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <vector>

namespace Model {

// Checks the payloads of a scene document on the workers (WorkerService,
// as open checks) while the window goes on: every drawing and picture is
// read once when a file is opened, so that damage is refused before the user
// works on the scene, but nothing of what is read is kept. Jobs start in the
// order given; each job must be safe to run on any thread, and once (a job
// run elsewhere meanwhile is cheap again). Work of a few megabytes runs on
// the caller's thread alone, in start().
class PayloadChecker
{
public:
    PayloadChecker();
    PayloadChecker(PayloadChecker const&) = delete;
    PayloadChecker& operator=(PayloadChecker const&) = delete;
    // Drops the jobs no worker started and waits for those running.
    ~PayloadChecker();

    // weight: the payload's bytes, for the progress and the choice of
    // threads.
    void add(std::function<void()> job, qsizetype weight);
    // Hands the jobs to the workers (or runs every job here, for little
    // work, unless the jobs must not run on the caller's thread).
    void start(bool onHelpersOnly = false);
    // No job left to run or running.
    bool isFinished() const;
    // The weight of the jobs done, of all added.
    qsizetype doneWeight() const;
    qsizetype totalWeight() const { return m_total; }
    // No job starts any more; waits for those running.
    void cancel();
    // Runs the first job no worker started yet on the calling thread, for
    // one who would otherwise wait for it; false when none waits.
    bool runWaiting();

private:
    struct Job
    {
        std::function<void()> run;
        qsizetype weight;
    };
    std::vector<Job> m_jobs;
    qsizetype m_total = 0;
    std::atomic<qsizetype> m_done{0};
    std::atomic<size_t> m_ended{0};
    std::atomic<bool> m_cancelled{false};
    WorkerService::Client m_workers;
};

} // namespace Model
