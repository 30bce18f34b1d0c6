/*
 * Keeps coloured ink in one process-wide list ordered by use, guarded by one mutex, with a hash
 * index from key to list position. find moves a hit to the front, insert puts new ink at the
 * front, and trim drops entries from the back until the held bytes fit the budget. The budget is
 * set by MemoryBudget, which the cache enrols with on its first use through cache(), giving it
 * callbacks that take the same lock. Keys hold only a hash of the table, so each hit also compares
 * the whole table.
 */
#include "drawings/ColouredInkCache.h"

#include "memory/MemoryBudget.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <list>

namespace Model {

namespace {

struct Key
{
    quint64 owner = 0;
    quint64 version = 0;
    // A hash of the table's bytes; two different tables can share it, which is why Entry keeps the
    // table itself.
    size_t table = 0;
    bool premultiplied = true;

    bool operator==(Key const& other) const
    {
        return owner == other.owner && version == other.version && table == other.table
               && premultiplied == other.premultiplied;
    }
};

size_t qHash(Key const& key, size_t seed = 0)
{
    return qHashMulti(seed, key.owner, key.version, key.table, key.premultiplied);
}

struct Entry
{
    Key key;
    ColouredInkCache::Table table; // compared on a hit: hashes may collide
    ColouredInk ink;
};

struct Cache
{
    QMutex mutex;
    std::list<Entry> entries; // most recently used first
    QHash<Key, std::list<Entry>::iterator> index;
    qint64 bytes = 0;
    qint64 budget = 0;

    void erase(std::list<Entry>::iterator it)
    {
        // Subtracts the same size insert added, so bytes keeps matching the entries held.
        bytes -= it->ink.sizeInBytes();
        index.remove(it->key);
        entries.erase(it);
    }

    // Under the lock.
    void trim()
    {
        // Drops from the back, the least recently used; a budget of zero empties the cache.
        while (bytes > budget && !entries.empty())
            erase(std::prev(entries.end()));
    }
};

void setBudgetOf(Cache& c, qint64 bytes)
{
    QMutexLocker lock(&c.mutex);
    // A negative budget counts as zero.
    c.budget = std::max<qint64>(0, bytes);
    c.trim();
}

qint64 heldBytesOf(Cache& c)
{
    QMutexLocker lock(&c.mutex);
    return c.bytes;
}

Cache& cache()
{
    static Cache instance;
    // Enrolled once, on the first call of any of the cache's methods.
    static int const share = MemoryBudget::shared().enrol(
        ColouredInkCache::budgetPart, [](qint64 bytes) { setBudgetOf(instance, bytes); },
        [] { return heldBytesOf(instance); }, QStringLiteral("coloured ink"));
    Q_UNUSED(share);
    return instance;
}

Key keyOf(quint64 owner, quint64 version, ColouredInkCache::Table const& table, bool premultiplied)
{
    return {owner, version, qHashBits(table.data(), sizeof(table)), premultiplied};
}

} // namespace

quint64 ColouredInkCache::newNumber()
{
    static std::atomic<quint64> next{1};
    return next++;
}

ColouredInk ColouredInkCache::find(quint64 owner, quint64 version, Table const& table,
                                   bool premultiplied)
{
    Cache& c = cache();
    QMutexLocker lock(&c.mutex);
    auto const found = c.index.constFind(keyOf(owner, version, table, premultiplied));
    // Same hash but a different table is a miss.
    if (found == c.index.constEnd() || found.value()->table != table)
        return ColouredInk();
    // Splicing moves the node without invalidating iterators, so the index stays valid.
    c.entries.splice(c.entries.begin(), c.entries, found.value());
    return c.entries.front().ink;
}

void ColouredInkCache::insert(quint64 owner, quint64 version, Table const& table,
                              bool premultiplied, ColouredInk const& ink)
{
    if (ink.isNull())
        return;
    Cache& c = cache();
    QMutexLocker lock(&c.mutex);
    // Ink larger than a quarter of the budget is not kept: with 400 MB, ink over 100 MB is
    // refused, and with a budget of zero all ink is refused.
    if (ink.sizeInBytes() > c.budget / 4)
        return;
    Key const key = keyOf(owner, version, table, premultiplied);
    if (auto const found = c.index.constFind(key); found != c.index.constEnd())
        c.erase(found.value());
    c.entries.push_front({key, table, ink});
    c.index.insert(key, c.entries.begin());
    c.bytes += ink.sizeInBytes();
    c.trim();
}

void ColouredInkCache::remove(quint64 owner)
{
    Cache& c = cache();
    QMutexLocker lock(&c.mutex);
    for (auto it = c.entries.begin(); it != c.entries.end();) {
        // Taken before erase, which invalidates it.
        auto const next = std::next(it);
        if (it->key.owner == owner)
            c.erase(it);
        it = next;
    }
}

qint64 ColouredInkCache::budget()
{
    Cache& c = cache();
    QMutexLocker lock(&c.mutex);
    return c.budget;
}

void ColouredInkCache::setBudget(qint64 bytes)
{
    setBudgetOf(cache(), bytes);
}

qint64 ColouredInkCache::heldBytes()
{
    return heldBytesOf(cache());
}

} // namespace Model
