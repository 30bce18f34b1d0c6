#pragma once

#include "memory/MemoryBudget.h"

#include <QtGlobal>

namespace Model {

// The memory an export's frames in flight take while it runs, as a member of
// the program's budget (MemoryBudget) beside the caches: it asks for room
// for a frame on each of the threads it would use, and no more: the whole
// grows to give it where a limit has room for it, and the caches give way
// that much meanwhile: on a roomy machine, a little of their share.
// Where the limit has not, fewer frames are in flight, one at the least: a
// large frame under a small limit is exported more slowly rather than
// pushing the program to the limit. On a roomy machine every thread has its
// frame.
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

    // The frames of frameBytes that fit in bytes, within 1 and most.
    static int framesFor(qint64 bytes, qint64 frameBytes, int most);

private:
    MemoryBudget& m_budget;
    qint64 m_frameBytes;
    int m_most;
    int m_member = 0;
};

} // namespace Model
