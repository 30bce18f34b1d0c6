#pragma once

#include "memory/MemoryBudget.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>

namespace Model {

// The memory an export's frames in flight take while it runs, as a member of
// the program's budget (MemoryBudget) beside the caches: it asks for room
// for a frame on each of the threads it would use, and no more: the whole
// grows to give it where a limit has room for it, and the caches give way
// that much meanwhile: on a roomy machine, a little of their share.
// Where the limit has not, fewer frames are in flight, one at the least: a
// large frame under a small limit is exported more slowly rather than
// pushing the program to the limit. On a roomy machine every thread has its
// frame. The frames follow the budget while the export runs: when memory
// grows short (another program takes memory inside the same limit), fewer
// frames are in flight from the end of those under way.
class ExportMemory
{
public:
    // frameBytes: what one frame in flight holds at most (its image, its
    // encoder's working copies); most: the frames the export would have in
    // flight at once.
    ExportMemory(qint64 frameBytes, int most, MemoryBudget& budget = MemoryBudget::shared());
    ~ExportMemory();
    ExportMemory(ExportMemory const&) = delete;
    ExportMemory& operator=(ExportMemory const&) = delete;

    // The export's share of the whole now, and the frames it may have in
    // flight for it.
    qint64 bytes() const;
    int frames() const;

    // told is called with frames() now, and again whenever they change, on
    // the thread that changed the budget (the memory watch's); none: told
    // no more once this returns.
    void follow(std::function<void(int frames)> told);

    // Memory for what an export keeps beside its frames in flight (images
    // waiting, images kept to find repeats, coloured ink): a part
    // (1/divisor) of the budget the rest of the program has beside the
    // export, no more than most. The export's own share is left out: under
    // a limit its request enlarges the whole.
    qint64 allowance(qint64 most, int divisor) const;

    // The frames of frameBytes that fit in bytes, within 1 and most.
    static int framesFor(qint64 bytes, qint64 frameBytes, int most);

private:
    // Shared with the budget's calls, which may come on another thread.
    struct Follower
    {
        std::mutex mutex;
        std::function<void(int)> told;
        int frames = 0;
    };

    MemoryBudget& m_budget;
    qint64 m_frameBytes;
    int m_most;
    std::shared_ptr<Follower> m_follower = std::make_shared<Follower>();
    int m_member = 0;
};

} // namespace Model
