#include "memory/CacheRest.h"

#include "memory/MemoryBudget.h"
#include "memory/SpareMemory.h"

#include <algorithm>

namespace Model {

CacheRest::CacheRest(MemoryBudget& budget)
    : m_budget(budget)
{
}

bool CacheRest::poll()
{
    qint64 const held = m_budget.held();
    if (held != m_held) {
        m_held = held;
        m_still = 0;
        m_rested = false;
        return false;
    }
    if (m_rested || ++m_still < stillPolls)
        return false;
    m_rested = true;
    m_budget.rest(std::max(m_budget.leastNeeded(), keptAtLeast));
    SpareMemory::giveBack();
    // What the caches let go of now is no sign of work.
    m_held = m_budget.held();
    return true;
}

} // namespace Model
