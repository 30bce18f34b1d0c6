#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Model {

// A condition to wait for under a mutex, as std::condition_variable, whose
// wake never waits. The system's condition variable can hold the waking
// thread until a waiter it woke earlier has run: the GUI thread posting a
// second job waited for a worker in the background to get a core, which
// on a crowded machine took hundreds of milliseconds. Here a wake bumps a
// word and asks the system to wake those asleep on it, and that is all.
class WakeSignal
{
public:
    WakeSignal() = default;
    WakeSignal(WakeSignal const&) = delete;
    WakeSignal& operator=(WakeSignal const&) = delete;

    // With lock held: lets go of it until a wake after the call (or for no
    // reason, as a condition variable may), then takes it again.
    void wait(std::unique_lock<std::mutex>& lock);

    template <typename Done>
    void wait(std::unique_lock<std::mutex>& lock, Done done)
    {
        while (!done())
            wait(lock);
    }

    // After what the waiters look at changed under their mutex, held or not.
    void wakeOne();
    void wakeAll();

private:
    void wake(int count);

    std::atomic<std::uint32_t> m_word{0};
    std::atomic<int> m_sleepers{0};
};

} // namespace Model
