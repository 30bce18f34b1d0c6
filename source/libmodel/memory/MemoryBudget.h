#pragma once

#include "memory/MachineMemory.h"

#include <QtGlobal>

#include <functional>
#include <memory>

namespace Model {

// The one owner of the memory the program's caches may hold, sized from the
// machine: a part of its physical memory, less where free memory is short or
// a control group limits the process. Each cache enrols for a part of the
// whole (thousandths) and is told its share in bytes whenever that changes;
// the shares never add up to more than the whole. The whole follows the
// machine's figures as they are polled: down at once (the caches drop their
// least recently used entries then and there), up again only after a calm
// spell, so that a machine short of memory is not pushed straight back.
// Safe on any thread; shares are told outside the owner's lock, one change at
// a time, in order.
class MemoryBudget
{
public:
    // A cache's part of the whole: told its share, asked what it holds.
    using Apply = std::function<void(qint64 bytes)>;
    using Held = std::function<qint64()>;

    static constexpr qint64 minimum = qint64(64) << 20;
    static constexpr qint64 maximum = qint64(4) << 30;
    // Left to the rest of the program under a control group's limit: the
    // windows, the document, the sound, the drawing being made.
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
    // held bytes now (which free memory does not count, but is theirs).
    static qint64 derive(MachineMemory::Figures const& figures, qint64 held);

    // Enrols a cache for thousandths of the whole: apply is called at once
    // with its share, and again whenever the share changes. The number
    // returned is for leave().
    int enrol(int thousandths, Apply apply, Held held);
    void leave(int id);

    qint64 total() const;
    qint64 shareOf(int id) const;
    // What the enrolled caches hold together.
    qint64 held() const;

    void setTotal(qint64 bytes);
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
