#pragma once

#include "memory/MachineMemory.h"

#include <functional>
#include <memory>

namespace Model {

class MemoryBudget;

// Keeps a budget following the machine: reads its memory figures on a
// thread of its own every so often (a handful of small kernel files) and
// hands them to the budget, which shrinks the caches when memory runs
// short; caches that stood still a while go back to what the screen needs
// (CacheRest). Stops when it goes; the GUI thread never waits on a reading.
class MemoryWatch
{
public:
    using Read = std::function<MachineMemory::Figures()>;

    static constexpr int defaultIntervalMs = 1000;

    explicit MemoryWatch(MemoryBudget& budget, Read read = [] { return MachineMemory::read(); },
                         int intervalMs = defaultIntervalMs);
    ~MemoryWatch();
    MemoryWatch(MemoryWatch const&) = delete;
    MemoryWatch& operator=(MemoryWatch const&) = delete;

    // Readings handed to the budget so far.
    int readings() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace Model
