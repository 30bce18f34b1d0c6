#include "memory/MemoryBudget.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace Model {

namespace {

// Where the machine's memory is not known.
constexpr qint64 unknownMachine = qint64(1) << 30;

struct Member
{
    int thousandths = 0;
    MemoryBudget::Apply apply;
    MemoryBudget::Held held;
    qint64 told = -1;
};

} // namespace

struct MemoryBudget::Data
{
    // Held while caches are told or asked, so that one that leaves is not
    // called afterwards and changes arrive in order; taken before mutex.
    std::mutex calls;
    mutable std::mutex mutex;
    qint64 total = 0;
    std::map<int, Member> members;
    int nextId = 1;
    int calm = 0;
    quint64 limitHits = 0;
    bool readBefore = false;

    // Under mutex.
    qint64 shareLocked(Member const& member) const
    {
        int parts = 0;
        for (auto const& [id, other] : members)
            parts += other.thousandths;
        return total * member.thousandths / std::max(1000, parts);
    }

    // Under calls: tells every cache whose share changed.
    void tell()
    {
        std::vector<std::pair<Apply, qint64>> changes;
        {
            std::lock_guard<std::mutex> const lock(mutex);
            for (auto& [id, member] : members) {
                qint64 const share = shareLocked(member);
                if (share != member.told) {
                    member.told = share;
                    changes.emplace_back(member.apply, share);
                }
            }
        }
        for (auto const& [apply, share] : changes)
            apply(share);
    }

    // Under calls.
    qint64 held() const
    {
        std::vector<Held> helds;
        {
            std::lock_guard<std::mutex> const lock(mutex);
            for (auto const& [id, member] : members)
                helds.push_back(member.held);
        }
        qint64 bytes = 0;
        for (Held const& held : helds)
            bytes += held ? std::max<qint64>(0, held()) : 0;
        return bytes;
    }

    // Under calls.
    void setTotal(qint64 bytes)
    {
        {
            std::lock_guard<std::mutex> const lock(mutex);
            total = std::max<qint64>(0, bytes);
        }
        tell();
    }
};

MemoryBudget::MemoryBudget(qint64 total)
    : d(std::make_unique<Data>())
{
    d->total = std::max<qint64>(0, total);
}

MemoryBudget::~MemoryBudget() = default;

MemoryBudget& MemoryBudget::shared()
{
    // Never destroyed: the caches it serves are themselves shared and their
    // workers may still ask it for their shares while the program exits.
    static MemoryBudget* const budget = new MemoryBudget(derive(MachineMemory::read(), 0));
    return *budget;
}

qint64 MemoryBudget::derive(MachineMemory::Figures const& figures, qint64 held)
{
    held = std::max<qint64>(0, held);
    // Other programs need the machine too, and a cache beyond this buys
    // little: what is shown next is made ahead in any case.
    qint64 budget = figures.physical > 0 ? figures.physical / 8 : unknownMachine;
    if (figures.limit > 0) {
        budget = std::min(budget, (figures.limit - reserve) / 2);
        // Half of what the rest of the program leaves in the group, so
        // that it may grow without reaching the limit.
        if (figures.used >= 0)
            budget = std::min(budget, (figures.limit - std::max<qint64>(0, figures.used - held)) / 2);
    }
    // Free memory does not count what the caches hold: they could give it.
    if (figures.available >= 0)
        budget = std::min(budget, (figures.available + held) / 2);
    return std::clamp(budget, minimum, maximum);
}

int MemoryBudget::enrol(int thousandths, Apply apply, Held held)
{
    std::lock_guard<std::mutex> const calls(d->calls);
    int id = 0;
    {
        std::lock_guard<std::mutex> const lock(d->mutex);
        id = d->nextId++;
        d->members.emplace(id, Member{std::clamp(thousandths, 0, 1000), std::move(apply),
                                      std::move(held)});
    }
    d->tell();
    return id;
}

void MemoryBudget::leave(int id)
{
    std::lock_guard<std::mutex> const calls(d->calls);
    {
        std::lock_guard<std::mutex> const lock(d->mutex);
        d->members.erase(id);
    }
    d->tell();
}

qint64 MemoryBudget::total() const
{
    std::lock_guard<std::mutex> const lock(d->mutex);
    return d->total;
}

qint64 MemoryBudget::shareOf(int id) const
{
    std::lock_guard<std::mutex> const lock(d->mutex);
    auto const found = d->members.find(id);
    return found == d->members.end() ? 0 : d->shareLocked(found->second);
}

qint64 MemoryBudget::held() const
{
    std::lock_guard<std::mutex> const calls(d->calls);
    return d->held();
}

void MemoryBudget::setTotal(qint64 bytes)
{
    std::lock_guard<std::mutex> const calls(d->calls);
    d->setTotal(bytes);
}

void MemoryBudget::follow(MachineMemory::Figures const& figures)
{
    std::lock_guard<std::mutex> const calls(d->calls);
    qint64 const derived = derive(figures, d->held());
    qint64 target = 0;
    {
        std::lock_guard<std::mutex> const lock(d->mutex);
        // The group hit its limits since the last reading: the kernel is
        // already reclaiming or throttling.
        bool const hit = d->readBefore && figures.limitHits > d->limitHits;
        d->limitHits = figures.limitHits;
        d->readBefore = true;
        target = d->total;
        if (hit) {
            target = std::min({derived, d->total, std::max(minimum, d->total / 2)});
            d->calm = calmPolls;
        } else if (derived < d->total - d->total / 20) {
            target = derived;
            d->calm = calmPolls;
        } else if (d->calm > 0) {
            --d->calm;
        } else if (derived > d->total + d->total / 10) {
            target = derived;
        }
        if (target == d->total)
            return;
    }
    d->setTotal(target);
}

void MemoryBudget::relieve()
{
    std::lock_guard<std::mutex> const calls(d->calls);
    qint64 target = 0;
    {
        std::lock_guard<std::mutex> const lock(d->mutex);
        target = std::min(d->total, std::max(minimum, d->total / 2));
        d->calm = calmPolls;
    }
    d->setTotal(target);
}

} // namespace Model
