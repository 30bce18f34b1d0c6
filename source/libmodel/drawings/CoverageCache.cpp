#include "drawings/CoverageCache.h"

#include "images/BudgetCache.h"
#include "images/RleImage.h"

namespace Model {

namespace {

BudgetCache<std::shared_ptr<RleImage const>>& coverageCache()
{
    static BudgetCache<std::shared_ptr<RleImage const>> cache(
        CoverageCache::defaultBudget, [](std::shared_ptr<RleImage const> const& runs) {
            return runs ? qint64(runs->storedBytes()) + 64 : 0;
        });
    return cache;
}

} // namespace

std::shared_ptr<RleImage const>
CoverageCache::obtain(quint64 key, std::function<std::shared_ptr<RleImage const>()> const& make)
{
    return coverageCache().obtain(key, make);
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
