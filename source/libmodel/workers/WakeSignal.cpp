#include "workers/WakeSignal.h"

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Model {

namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t)
                  && std::atomic<std::uint32_t>::is_always_lock_free,
              "the system sleeps on the word itself");

long futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value)
{
    return ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op | FUTEX_PRIVATE_FLAG, value, nullptr,
                     nullptr, 0);
}

} // namespace

void WakeSignal::wait(std::unique_lock<std::mutex>& lock)
{
    // Counted before the word is read: a wake that finds no sleeper came
    // after this read in the one order of these operations, and changed
    // the word the sleep then finds changed.
    m_sleepers.fetch_add(1);
    std::uint32_t const seen = m_word.load();
    lock.unlock();
    futex(&m_word, FUTEX_WAIT, seen);
    m_sleepers.fetch_sub(1);
    lock.lock();
}

void WakeSignal::wakeOne()
{
    wake(1);
}

void WakeSignal::wakeAll()
{
    wake(INT_MAX);
}

void WakeSignal::wake(int count)
{
    m_word.fetch_add(1);
    if (m_sleepers.load() > 0)
        futex(&m_word, FUTEX_WAKE, std::uint32_t(count));
}

} // namespace Model
