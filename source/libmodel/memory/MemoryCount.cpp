#include "memory/MemoryCount.h"

#include "memory/MachineMemory.h"
#include "memory/MemoryBudget.h"

#include <QStringList>

#include <algorithm>

// Before the test below: the C library names itself in a header of its own.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Model {

namespace {

QString const otherAllocations = QStringLiteral("other allocations");
QString const allocatorFree = QStringLiteral("allocator's free memory");

} // namespace

qint64 MemoryCount::Figures::counted() const
{
    qint64 bytes = 0;
    for (Owner const& owner : owners)
        bytes += std::max<qint64>(0, owner.bytes);
    return bytes;
}

qint64 MemoryCount::Figures::outside() const
{
    return anonymous < 0 ? -1 : anonymous - counted();
}

QString MemoryCount::Figures::describe() const
{
    QStringList lines;
    auto const mb = [](qint64 bytes) { return QString::number(bytes / 1048576.0, 'f', 1); };
    for (Owner const& owner : owners)
        lines << QStringLiteral("%1 MB %2").arg(mb(owner.bytes), owner.name);
    lines << QStringLiteral("%1 MB counted, %2 MB anonymous, %3 MB outside the allocator")
                 .arg(mb(counted()), mb(anonymous), mb(outside()));
    return lines.join(QLatin1Char('\n'));
}

MemoryCount::Figures MemoryCount::take(MemoryBudget& budget, QString const& procRoot)
{
    Figures figures;
    qint64 cached = 0;
    for (auto const& [name, bytes] : budget.heldByOwner()) {
        figures.owners.append({name.isEmpty() ? QStringLiteral("a cache") : name, bytes});
        cached += bytes;
    }
#if defined(__GLIBC__)
    // Taken in the allocator's heaps and in blocks mapped for themselves;
    // the caches' pictures are among them.
    struct mallinfo2 const heaps = mallinfo2();
    qint64 const taken = qint64(heaps.uordblks) + qint64(heaps.hblkhd);
    figures.owners.append({otherAllocations, std::max<qint64>(0, taken - cached)});
    figures.owners.append({allocatorFree, qint64(heaps.fordblks)});
#else
    figures.owners.append({otherAllocations, -1});
    figures.owners.append({allocatorFree, -1});
#endif
    figures.anonymous = MachineMemory::ownAnonymous(procRoot);
    return figures;
}

} // namespace Model
