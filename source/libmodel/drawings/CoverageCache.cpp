/*
 * Wraps one process-wide BudgetCache of run-length coverage keyed by number. Every method goes
 * through coverageCache(), so the cache is enrolled with MemoryBudget before any use, and
 * MemoryBudget then sets its budget and reads its held bytes.
 */
#include "drawings/CoverageCache.h"

#include "images/BudgetCache.h"
#include "images/RleImage.h"
#include "memory/MemoryBudget.h"
#include "rendering/WorkerWait.h"

namespace Model {

namespace {

BudgetCache<std::shared_ptr<RleImage const>>& coverageCache()
{
    static BudgetCache<std::shared_ptr<RleImage const>> cache(
        0, [](std::shared_ptr<RleImage const> const& runs) {
            // Each entry is charged its stored bytes plus 64; a null one costs nothing.
            return runs ? qint64(runs->storedBytes()) + 64 : 0;
        });
    static int const share = MemoryBudget::shared().enrol(
        CoverageCache::budgetPart, [](qint64 bytes) { cache.setBudget(bytes); },
        [] { return cache.heldBytes(); }, QStringLiteral("stroke coverage"));
    Q_UNUSED(share);
    return cache;
}

} // namespace

std::shared_ptr<RleImage const>
CoverageCache::obtain(quint64 key, std::function<std::shared_ptr<RleImage const>()> const& make)
{
    // The GUI thread makes it itself rather than stand still behind a worker.
    return coverageCache().obtain(key, make, WorkerWait::longestWait());
}

void CoverageCache::remove(quint64 key)
{
    coverageCache().remove(key);
}

qint64 CoverageCache::budget()
{
    return coverageCache().budget();
}

void CoverageCache::setBudget(qint64 bytes)
{
    coverageCache().setBudget(bytes);
}

qint64 CoverageCache::heldBytes()
{
    return coverageCache().heldBytes();
}

} // namespace Model
