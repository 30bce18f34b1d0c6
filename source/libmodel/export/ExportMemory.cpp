#include "export/ExportMemory.h"

#include <QString>

#include <algorithm>

namespace Model {

ExportMemory::ExportMemory(qint64 frameBytes, int most, MemoryBudget& budget)
    : m_budget(budget)
    , m_frameBytes(std::max<qint64>(1, frameBytes))
    , m_most(std::max(1, most))
{
    // It tells nothing of what it holds: its frames count as the rest of the
    // program's memory, and as they grow, the whole shrinks below what it
    // asked for and the caches give way further, never the other way round.
    m_member = m_budget.enrol(
        0,
        [follower = m_follower, frameBytes = m_frameBytes, most = m_most](qint64 bytes) {
            int const frames = framesFor(bytes, frameBytes, most);
            std::lock_guard<std::mutex> const lock(follower->mutex);
            if (frames == follower->frames)
                return;
            follower->frames = frames;
            if (follower->told)
                follower->told(frames);
        },
        MemoryBudget::Held(), QStringLiteral("export frames in flight"));
    qint64 const wanted = m_frameBytes * m_most;
    m_budget.needAtLeast(m_member, wanted);
    // Where the whole could not grow to every cache's least beside it, it
    // asks only for what is left once they have theirs: the frames on
    // screen stay, and are not made again on the GUI thread meanwhile.
    qint64 const others = m_budget.leastNeeded() - wanted;
    if (others + wanted > m_budget.total())
        m_budget.needAtLeast(m_member, std::max<qint64>(0, m_budget.total() - others));
}

ExportMemory::~ExportMemory()
{
    m_budget.leave(m_member);
}

qint64 ExportMemory::bytes() const
{
    return m_budget.shareOf(m_member);
}

int ExportMemory::frames() const
{
    return framesFor(bytes(), m_frameBytes, m_most);
}

void ExportMemory::follow(std::function<void(int frames)> told)
{
    std::lock_guard<std::mutex> const lock(m_follower->mutex);
    m_follower->told = std::move(told);
    if (m_follower->told)
        m_follower->told(m_follower->frames);
}

qint64 ExportMemory::allowance(qint64 most, int divisor) const
{
    return std::min(most, std::max<qint64>(0, m_budget.total() - bytes()) / std::max(1, divisor));
}

int ExportMemory::framesFor(qint64 bytes, qint64 frameBytes, int most)
{
    most = std::max(1, most);
    // The budget's shares are rounded down, by a byte or so each.
    return int(std::clamp<qint64>((bytes + most) / std::max<qint64>(1, frameBytes), 1, most));
}

} // namespace Model
