#pragma once

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Model {

// Checks the payloads of a scene document on all cores while the window goes
// on: every drawing and picture is read once when a file is opened, so that
// damage is refused before the user works on the scene, but nothing of what
// is read is kept. Jobs run in the order given; each job must be safe to run
// on any thread, and once (a job run elsewhere meanwhile is cheap again).
// Work of a few megabytes runs on the caller's thread alone, in run().
class PayloadChecker
{
public:
    PayloadChecker();
    PayloadChecker(PayloadChecker const&) = delete;
    PayloadChecker& operator=(PayloadChecker const&) = delete;
    // Stops the helpers after the jobs they are running.
    ~PayloadChecker();

    // weight: the payload's bytes, for the progress and the choice of
    // threads.
    void add(std::function<void()> job, qsizetype weight);
    // Starts the helpers (or runs every job here, for little work, unless
    // the jobs must not run on the caller's thread).
    void start(bool onHelpersOnly = false);
    // No job left to run or running.
    bool isFinished() const;
    // The weight of the jobs done, of all added.
    qsizetype doneWeight() const;
    qsizetype totalWeight() const { return m_total; }
    // No job starts any more; waits for those running.
    void cancel();

    // For tests: the number of helper threads (0: all on the caller's).
    int helperCount() const { return int(m_helpers.size()); }

private:
    void work();

    struct Job
    {
        std::function<void()> run;
        qsizetype weight;
    };
    std::vector<Job> m_jobs;
    qsizetype m_total = 0;
    std::atomic<size_t> m_next{0};
    std::atomic<qsizetype> m_done{0};
    std::atomic<int> m_running{0};
    std::atomic<bool> m_cancelled{false};
    std::vector<std::thread> m_helpers;
};

} // namespace Model
