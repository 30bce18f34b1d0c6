#pragma once

#include <QtGlobal>

namespace Model {

class MemoryBudget;

// Lets the caches go back to what the screen needs once they have stood
// still a while. A play or a run of steps fills them with the pictures made
// for it, as far as the budget goes, and there they stayed while the screen
// showed one frame: hundreds of megabytes for a program at rest. Still means
// that what the caches hold has not changed over stillPolls polls in a row:
// nothing was made and nothing let go. They then keep what they need at
// least (MemoryBudget::needAtLeast), no less than keptAtLeast, and the
// allocator gives its free memory back; once, until the caches change again.
// Those who listen for the rest are told first (MemoryBudget::rest): the
// read-ahead makes again only the few frames a step reaches first
// (PicturePopulator::restAhead), not all it had made around the frame on
// screen, until the next step or play.
// Polled on the memory watch's thread, so nothing wakes for it.
class CacheRest
{
public:
    static constexpr int stillPolls = 15;
    static constexpr qint64 keptAtLeast = qint64(32) << 20;

    explicit CacheRest(MemoryBudget& budget);

    // One poll; true when the caches were let go now.
    bool poll();

private:
    MemoryBudget& m_budget;
    qint64 m_held = -1;
    int m_still = 0;
    bool m_rested = false;
};

} // namespace Model
