#pragma once

#include "memory/MachineMemory.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <utility>

namespace Model {

// The one owner of the memory the program's caches may hold, sized from the
// machine: a part of its physical memory, less where free memory is short or
// a control group limits the process. Each cache enrols for a part of the
// whole (thousandths) and is told its share in bytes whenever that changes;
// the shares never add up to more than the whole. The whole follows the
// machine's figures as they are polled: down at once (the caches drop their
// least recently used entries then and there), up again only after a calm
// spell, so that a machine short of memory is not pushed straight back.
// Pressure is memory the kernel cannot take back nearing the limit, never
// the page cache it reclaims there. A cache may say what it needs at least
// (what one screenful shows): the whole stays large enough for that while
// the limit has room for it.
// Safe on any thread; shares are told outside the owner's lock, one change at
// a time, in order.
class MemoryBudget
{
public:
    // A cache's part of the whole: told its share, asked what it holds.
    using Apply = std::function<void(qint64 bytes)>;
    using Held = std::function<qint64()>;

    // The least the whole shrinks to, where no limit is lower than four
    // times it; under a lower limit, a quarter of the limit.
    static constexpr qint64 minimum = qint64(64) << 20;
    static constexpr qint64 maximum = qint64(4) << 30;
    // Left to the rest of the program under a control group's limit: the
    // windows, the document, the sound, the drawing being made; half of a
    // limit lower than twice it.
    static constexpr qint64 reserve = qint64(320) << 20;
    // Polls without pressure before the whole may grow again.
    static constexpr int calmPolls = 10;

    explicit MemoryBudget(qint64 total);
    ~MemoryBudget();
    MemoryBudget(MemoryBudget const&) = delete;
    MemoryBudget& operator=(MemoryBudget const&) = delete;

    // The program's budget, derived from the machine on first use.
    static MemoryBudget& shared();

    // What the caches may hold on a machine of these figures, when they hold
    // held bytes now (which free memory does not count, but is theirs) and
    // need least bytes at least (granted as far as the limit has room).
    static qint64 derive(MachineMemory::Figures const& figures, qint64 held, qint64 least = 0);

    // Enrols a cache for thousandths of the whole: apply is called at once
    // with its share, and again whenever the share changes. The number
    // returned is for leave(). The owner names what it holds in a count of
    // the program's memory.
    int enrol(int thousandths, Apply apply, Held held, QString owner = QString());
    void leave(int id);
    // The share the cache needs at least: the whole grows at once to give
    // it, where the machine's last reading has room for it, and shrinks no
    // further than that.
    void needAtLeast(int id, qint64 bytes);

    qint64 total() const;
    qint64 shareOf(int id) const;
    // What the enrolled caches hold together.
    qint64 held() const;
    // What they need at least together (needAtLeast).
    qint64 leastNeeded() const;
    // What each holds, by its owner's name, in the order they enrolled.
    QList<std::pair<QString, qint64>> heldByOwner() const;

    void setTotal(qint64 bytes);
    // The caches let their least recently used entries go until they hold
    // no more than bytes together; the whole stays as it is. After long
    // work through the caches (an export), what it left there goes.
    void keepAtMost(qint64 bytes);
    // The program is at rest: those who listen for it are told (on the
    // calling thread), then the caches keep at most bytes. Told first, one
    // who asks ahead asks for little when the caches have room again.
    void rest(qint64 bytes);
    quint64 addRestListener(std::function<void()> resting);
    // Once it returns, the listener is called no more.
    void removeRestListener(quint64 listener);
    // A new reading of the machine: the whole follows it.
    void follow(MachineMemory::Figures const& figures);
    // The machine is short of memory now: the caches give up half of the
    // whole at once.
    void relieve();

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace Model
