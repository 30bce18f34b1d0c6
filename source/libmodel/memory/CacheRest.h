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
// What the read-ahead keeps around the frame on screen it makes again
// (PicturePopulator), and no more: on the reference scene 790 MB after a
// play and its steps came back to 260 MB.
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
