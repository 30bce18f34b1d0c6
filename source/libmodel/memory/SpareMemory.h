#pragma once

#include <functional>

namespace Model {

// The allocator's free memory, given back to the system. Pictures of
// megabytes made on one thread and let go on another leave it holding free
// memory in the middle of its heaps (a heap of its own for each thread that
// allocated), which it returns only when asked: after long work on many
// threads (an export), the program would otherwise keep its peak.
class SpareMemory
{
public:
    // Blocks of this size or more come straight from the system and go back
    // to it when freed.
    static constexpr long largeBlock = 4L << 20;

    // Called once at the start, before the workers run: from then on the
    // allocator keeps no picture-sized block it was given back.
    static void returnLargeBlocks();
    static void giveBack();
    // Runs long work through the caches (an export), then has the caches
    // hold no more than they held before it and gives the spare memory
    // back: the view needs none of the pictures made for the work.
    static void giveBackAfter(std::function<void()> const& work);
};

} // namespace Model
