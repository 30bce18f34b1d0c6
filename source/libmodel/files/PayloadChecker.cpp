/*
 * Runs a scene document's payload checks and counts their progress in atomics that workers update.
 * Jobs are added first; start() then either runs them here or posts one task per job to the
 * workers, and isFinished(), doneWeight() and runWaiting() are polled after that. cancel(), which
 * the destructor also runs, stops unstarted jobs and waits for running ones.
 */
#include "files/PayloadChecker.h"

namespace Model {

namespace {

// Below this much payload handing jobs to the workers costs more than it
// saves.
constexpr qsizetype parallelFrom = 4 * 1024 * 1024;

} // namespace

PayloadChecker::PayloadChecker() = default;

PayloadChecker::~PayloadChecker()
{
    cancel();
}

void PayloadChecker::add(std::function<void()> job, qsizetype weight)
{
    m_jobs.push_back(Job{std::move(job), weight});
    m_total += weight;
}

void PayloadChecker::start(bool onHelpersOnly)
{
    if (m_jobs.empty())
        return;
    // For example, three jobs of 1 MiB come to 3 MiB, below the 4 MiB threshold, so they run here
    // one after another.
    if (!onHelpersOnly && (m_total < parallelFrom || m_jobs.size() < 2)) {
        for (Job const& job : m_jobs) {
            if (m_cancelled.load())
                break;
            job.run();
            m_done += job.weight;
            ++m_ended;
        }
        return;
    }
    for (Job const& job : m_jobs) {
        // Each task refers to its entry in m_jobs, so no job may be added once start() has posted
        // them.
        m_workers.post(WorkerService::OpenChecks, [this, &job] {
            if (!m_cancelled.load()) {
                job.run();
                m_done += job.weight;
            }
            // A task skipped after a cancel still counts as ended, so isFinished() can become
            // true.
            ++m_ended;
        });
    }
}

bool PayloadChecker::isFinished() const
{
    return m_ended.load() >= m_jobs.size() || (m_cancelled.load() && m_workers.pending() == 0);
}

qsizetype PayloadChecker::doneWeight() const
{
    return m_done.load();
}

bool PayloadChecker::runWaiting()
{
    return m_workers.runOne();
}

void PayloadChecker::cancel()
{
    m_cancelled = true;
    m_workers.cancel();
    m_workers.wait();
}

} // namespace Model
