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
    figures.anonymous = MachineMemory::ownAnonymous(procRoot);
#if defined(__GLIBC__)
    // Taken in the allocator's heaps and in blocks mapped for themselves;
    // the caches' pictures are among them.
    struct mallinfo2 const heaps = mallinfo2();
    qint64 const taken = qint64(heaps.uordblks) + qint64(heaps.hblkhd);
    figures.owners.append({otherAllocations, std::max<qint64>(0, taken - cached)});
    // Its free memory still counts once its pages went back to the system
    // (SpareMemory::giveBack): no more of it is resident than the
    // anonymous memory the others leave.
    qint64 free = qint64(heaps.fordblks);
    if (figures.anonymous >= 0)
        free = std::clamp<qint64>(figures.anonymous - std::max(cached, taken), 0, free);
    figures.owners.append({allocatorFree, free});
#else
    figures.owners.append({otherAllocations, -1});
    figures.owners.append({allocatorFree, -1});
#endif
    return figures;
}

} // namespace Model
