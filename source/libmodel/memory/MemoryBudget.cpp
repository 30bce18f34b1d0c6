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
    QString owner;
    qint64 told = -1;
    qint64 least = 0;
};

// What a reading of the machine allows: the whole, the least it may shrink
// to, and how large the caches' least needs may make it.
struct Bounds
{
    qint64 budget = 0;
    qint64 lowest = 0;
};

Bounds boundsOf(MachineMemory::Figures const& figures, qint64 held, qint64 least)
{
    held = std::max<qint64>(0, held);
    // Other programs need the machine too, and a cache beyond this buys
    // little: what is shown next is made ahead in any case.
    qint64 budget = figures.physical > 0 ? figures.physical / 8 : unknownMachine;
    qint64 floor = MemoryBudget::minimum;
    qint64 room = MemoryBudget::maximum;
    if (figures.limit > 0) {
        qint64 const left = std::min(MemoryBudget::reserve, figures.limit / 2);
        floor = std::min(floor, (figures.limit - left) / 2);
        budget = std::min(budget, (figures.limit - left) / 2);
        room = figures.limit - left;
        // Half of what the rest of the program leaves in the group, so that
        // it may grow without reaching the limit; what the kernel can take
        // back (the page cache) is no one's.
        if (qint64 const taken = std::max(figures.used, figures.own); taken >= 0) {
            qint64 const rest = std::max<qint64>(0, taken - held);
            budget = std::min(budget, (figures.limit - rest) / 2);
            room = std::min(room, figures.limit - rest - left / 2);
        }
    }
    // Free memory does not count what the caches hold: they could give it.
    if (figures.available >= 0) {
        budget = std::min(budget, (figures.available + held) / 2);
        room = std::min(room, (figures.available + held) / 4 * 3);
    }
    Bounds bounds;
    bounds.lowest = std::clamp(std::min(least, room), floor, MemoryBudget::maximum);
    bounds.budget = std::clamp(budget, bounds.lowest, MemoryBudget::maximum);
    return bounds;
}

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
    MachineMemory::Figures last;
    // Apart from the rest, so that a listener's going waits only for a call
    // to it.
    std::mutex restMutex;
    std::map<quint64, std::function<void()>> restListeners;
    quint64 nextListener = 1;

    // Under mutex: what the caches need at least together.
    qint64 leastLocked() const
    {
        qint64 least = 0;
        for (auto const& [id, member] : members)
            least += member.least;
        return least;
    }

    // Under mutex. A cache that needs more than its part gets what it needs
    // (as far as the whole goes); the others give it up in proportion.
    qint64 shareLocked(Member const& member) const
    {
        int parts = 0;
        for (auto const& [id, other] : members)
            parts += other.thousandths;
        parts = std::max(1000, parts);
        auto const partOf = [&](Member const& of) { return total * of.thousandths / parts; };
        qint64 wanted = 0;
        qint64 given = 0;
        for (auto const& [id, other] : members) {
            qint64 const part = partOf(other);
            if (other.least > part)
                wanted += std::min(other.least, total) - part;
            else
                given += part;
        }
        qint64 const part = partOf(member);
        if (wanted == 0)
            return part;
        qint64 const taken = std::min(wanted, given);
        if (member.least > part)
            return part + (std::min(member.least, total) - part) * taken / wanted;
        return given > 0 ? part - (taken * part + given - 1) / given : part;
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

    // Under calls. The caches are asked outside the lock.
    QList<std::pair<QString, qint64>> heldByOwner() const
    {
        std::vector<std::pair<QString, Held>> helds;
        {
            std::lock_guard<std::mutex> const lock(mutex);
            for (auto const& [id, member] : members)
                helds.emplace_back(member.owner, member.held);
        }
        QList<std::pair<QString, qint64>> owners;
        for (auto const& [owner, held] : helds)
            owners.append({owner, held ? std::max<qint64>(0, held()) : 0});
        return owners;
    }

    // Under calls.
    qint64 held() const
    {
        qint64 bytes = 0;
        for (auto const& [owner, held] : heldByOwner())
            bytes += held;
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

qint64 MemoryBudget::derive(MachineMemory::Figures const& figures, qint64 held, qint64 least)
{
    return boundsOf(figures, held, least).budget;
}

int MemoryBudget::enrol(int thousandths, Apply apply, Held held, QString owner)
{
    std::lock_guard<std::mutex> const calls(d->calls);
    int id = 0;
    {
        std::lock_guard<std::mutex> const lock(d->mutex);
        id = d->nextId++;
        d->members.emplace(id, Member{std::clamp(thousandths, 0, 1000), std::move(apply),
                                      std::move(held), std::move(owner)});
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

qint64 MemoryBudget::leastNeeded() const
{
    std::lock_guard<std::mutex> const lock(d->mutex);
    return d->leastLocked();
}

QList<std::pair<QString, qint64>> MemoryBudget::heldByOwner() const
{
    std::lock_guard<std::mutex> const calls(d->calls);
    return d->heldByOwner();
}

void MemoryBudget::setTotal(qint64 bytes)
{
    std::lock_guard<std::mutex> const calls(d->calls);
    d->setTotal(bytes);
}

void MemoryBudget::keepAtMost(qint64 bytes)
{
    std::lock_guard<std::mutex> const calls(d->calls);
    if (d->held() <= bytes)
        return;
    qint64 whole = 0;
    {
        std::lock_guard<std::mutex> const lock(d->mutex);
        whole = d->total;
    }
    // Each cache trims itself to its share of bytes, then has its share of
    // the whole back, to fill again as it is used.
    d->setTotal(bytes);
    d->setTotal(whole);
}

void MemoryBudget::rest(qint64 bytes)
{
    {
        std::lock_guard<std::mutex> const lock(d->restMutex);
        for (auto const& [id, resting] : d->restListeners)
            resting();
    }
    keepAtMost(bytes);
}

quint64 MemoryBudget::addRestListener(std::function<void()> resting)
{
    std::lock_guard<std::mutex> const lock(d->restMutex);
    quint64 const id = d->nextListener++;
    d->restListeners.emplace(id, std::move(resting));
    return id;
}

void MemoryBudget::removeRestListener(quint64 listener)
{
    std::lock_guard<std::mutex> const lock(d->restMutex);
    d->restListeners.erase(listener);
}

void MemoryBudget::needAtLeast(int id, qint64 bytes)
{
    std::lock_guard<std::mutex> const calls(d->calls);
    qint64 const held = d->held();
    {
        std::lock_guard<std::mutex> const lock(d->mutex);
        auto const found = d->members.find(id);
        if (found == d->members.end())
            return;
        found->second.least = std::max<qint64>(0, bytes);
        // Granted at once where the last reading has room for it.
        qint64 const least = d->leastLocked();
        d->total = std::max(d->total, std::min(least, boundsOf(d->last, held, least).lowest));
    }
    d->tell();
}

void MemoryBudget::follow(MachineMemory::Figures const& figures)
{
    std::lock_guard<std::mutex> const calls(d->calls);
    qint64 const held = d->held();
    qint64 target = 0;
    {
        std::lock_guard<std::mutex> const lock(d->mutex);
        Bounds const bounds = boundsOf(figures, held, d->leastLocked());
        // The group ran out of memory it could take back since the last
        // reading, while what it cannot is a good part of its limit: the
        // kernel is throttling or killing. (Its high mark may be passed by
        // the page cache alone.)
        qint64 const taken = std::max(figures.used, figures.own);
        bool const hit = d->readBefore && figures.limitHits > d->limitHits
                         && (taken < 0 || figures.limit <= 0 || taken >= figures.limit / 2);
        d->limitHits = figures.limitHits;
        d->readBefore = true;
        d->last = figures;
        target = d->total;
        if (hit) {
            target = std::min({bounds.budget, d->total, std::max(bounds.lowest, d->total / 2)});
            d->calm = calmPolls;
        } else if (d->total < bounds.lowest) {
            target = bounds.lowest;
        } else if (bounds.budget < d->total - d->total / 20) {
            target = bounds.budget;
            d->calm = calmPolls;
        } else if (d->calm > 0) {
            --d->calm;
        } else if (bounds.budget > d->total + d->total / 10) {
            target = bounds.budget;
        }
        if (target == d->total)
            return;
    }
    d->setTotal(target);
}

void MemoryBudget::relieve()
{
    std::lock_guard<std::mutex> const calls(d->calls);
    qint64 const held = d->held();
    qint64 target = 0;
    {
        std::lock_guard<std::mutex> const lock(d->mutex);
        qint64 const lowest = boundsOf(d->last, held, d->leastLocked()).lowest;
        target = std::min(d->total, std::max(lowest, d->total / 2));
        d->calm = calmPolls;
    }
    d->setTotal(target);
}

} // namespace Model
