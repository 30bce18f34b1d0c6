#include "files/PayloadChecker.h"

#include <QThread>

#include <system_error>

namespace Model {

namespace {

// Below this much payload starting threads costs more than it saves.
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
    // A core is left to the GUI thread, which paints meanwhile.
    int const helpers = std::max(1, QThread::idealThreadCount() - 1);
    if (!onHelpersOnly && (m_total < parallelFrom || QThread::idealThreadCount() < 2 || m_jobs.size() < 2)) {
        work();
        return;
    }
    m_helpers.reserve(size_t(helpers));
    try {
        for (int i = 0; i < helpers; ++i)
            m_helpers.emplace_back([this] { work(); });
    } catch (std::system_error const&) {
        // Fewer helpers; with none, the work is done here.
        if (m_helpers.empty())
            work();
    }
}

void PayloadChecker::work()
{
    ++m_running;
    for (size_t i = m_next++; i < m_jobs.size() && !m_cancelled.load(); i = m_next++) {
        m_jobs[i].run();
        m_done += m_jobs[i].weight;
    }
    --m_running;
}

bool PayloadChecker::isFinished() const
{
    return m_running.load() == 0 && (m_cancelled.load() || m_next.load() >= m_jobs.size());
}

qsizetype PayloadChecker::doneWeight() const
{
    return m_done.load();
}

void PayloadChecker::cancel()
{
    m_cancelled = true;
    for (std::thread& helper : m_helpers)
        helper.join();
    m_helpers.clear();
}

} // namespace Model
