#include "memory/SpareMemory.h"

#include "memory/MemoryBudget.h"

// Before the test below: the C library names itself in a header of its own.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Model {

void SpareMemory::returnLargeBlocks()
{
#if defined(__GLIBC__)
    // The allocator raises its own threshold to the size of each large
    // block let go (up to 32 MB), after which pictures of a few megabytes
    // are carved from its heaps: freed in any order by other threads, they
    // leave holes it keeps, and under a memory limit that free memory was
    // as large as the caches' whole budget. A fixed threshold keeps them
    // out of the heaps; the heaps' top is given back past twice that.
    mallopt(M_MMAP_THRESHOLD, int(largeBlock));
    mallopt(M_TRIM_THRESHOLD, int(2 * largeBlock));
#endif
}

void SpareMemory::giveBack()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void SpareMemory::giveBackAfter(std::function<void()> const& work)
{
    MemoryBudget& budget = MemoryBudget::shared();
    qint64 const held = budget.held();
    work();
    budget.keepAtMost(held);
    giveBack();
}

} // namespace Model
