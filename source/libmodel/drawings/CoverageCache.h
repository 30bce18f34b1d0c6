#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace Model {

class RleImage;

// Process-wide cache of stored coverage: the run-length form of drawings
// kept in their files, decoded out of the payload text, within a budget.
class CoverageCache
{
public:
    static std::shared_ptr<RleImage const> obtain(quint64 key,
                                                  std::function<std::shared_ptr<RleImage const>()> const& make);
    static void remove(quint64 key);
    // Its share of the program's memory budget (MemoryBudget).
    static qint64 budget();
    // For tests: a smaller budget makes coverage be decoded again.
    static void setBudget(qint64 bytes);
    static qint64 heldBytes();

    // Thousandths of the program's memory budget the coverage takes.
    static constexpr int budgetPart = 100;
};

} // namespace Model
