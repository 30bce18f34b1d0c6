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
    m_member = m_budget.enrol(budgetPart, [](qint64) {}, MemoryBudget::Held(),
                              QStringLiteral("export frames in flight"));
    m_budget.needAtLeast(m_member, m_frameBytes * m_most);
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

int ExportMemory::framesFor(qint64 bytes, qint64 frameBytes, int most)
{
    most = std::max(1, most);
    // The budget's shares are rounded down, by a byte or so each.
    return int(std::clamp<qint64>((bytes + most) / std::max<qint64>(1, frameBytes), 1, most));
}

} // namespace Model
