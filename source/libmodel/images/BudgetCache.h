#pragma once

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace Model {

// What is costly to make and cheap to keep for a while: values by a number,
// the least recently used dropped once the values held take more bytes than
// the budget. Safe on any thread; a value being made for one thread is waited
// for by others that ask for it, rather than made twice, but only as long as
// each asker can afford: the maker may run below the asker's priority on a
// busy machine. Values must be cheap to copy (implicitly shared).
//
// A value whose size is known before it is made counts against the budget
// while it is made: those held give way to it first, and a second making of
// a value already being made goes ahead only where the budget has room for
// it beside all that is held and being made and it is small beside the
// budget, the asker waiting for the first otherwise; made twice, the copy
// kept first is handed to both. Memory is taken as a value is made, not when it is kept: values
// made at once, the same one twice above all, would otherwise take the
// budget's worth held and as much again.
template <typename Value>
class BudgetCache
{
public:
    using Size = std::function<qint64(Value const&)>;

    BudgetCache(qint64 budget, Size size)
        : m_budget(budget)
        , m_size(std::move(size))
    {
    }

    // The value of key, made by make (outside the lock) when it is not held;
    // a value of no bytes is handed on but not kept. A value another thread
    // is making is waited for up to longestWait, then made here as well
    // where the budget has room for it. bytes: what the value will take,
    // where that is known before it is made (0 where not, or where it takes
    // no new memory).
    Value obtain(quint64 key, std::function<Value()> const& make,
                 std::chrono::milliseconds longestWait = std::chrono::milliseconds::max(), qint64 bytes = 0)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        bool const bounded = longestWait != std::chrono::milliseconds::max();
        auto const deadline = std::chrono::steady_clock::now()
                              + (bounded ? longestWait : std::chrono::milliseconds(0));
        bool waitedLongest = false;
        for (;;) {
            auto const found = m_index.find(key);
            if (found != m_index.end()) {
                m_entries.splice(m_entries.begin(), m_entries, found->second);
                return found->second->value;
            }
            if (m_making.count(key) == 0) {
                makeRoomLocked(bytes);
                break;
            }
            if (!bounded) {
                m_made.wait(lock);
            } else if (!waitedLongest) {
                waitedLongest = m_made.wait_until(lock, deadline) == std::cv_status::timeout;
            } else if (bytes == 0 || (bytes <= m_budget / largestCopyPart && m_bytes + m_makingBytes + bytes <= m_budget)) {
                break;
            } else {
                // No room for a copy, or one as costly as a good part of
                // the budget: the one being made comes first.
                m_made.wait(lock);
            }
        }
        ++m_making[key];
        m_makingBytes += bytes;
        lock.unlock();
        Value value;
        try {
            value = make();
        } catch (...) {
            lock.lock();
            doneMakingLocked(key, bytes);
            throw;
        }
        lock.lock();
        bool const keep = doneMakingLocked(key, bytes);
        // Made twice: the copy kept first is the one handed on, so that the
        // other goes as soon as its maker lets it go.
        if (auto const found = m_index.find(key); keep && found != m_index.end())
            return found->second->value;
        if (keep)
            insertLocked(key, value);
        return value;
    }

    // A value held for key, or a default one; not counted as a use.
    Value find(quint64 key) const
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        auto const found = m_index.find(key);
        return found == m_index.end() ? Value() : found->second->value;
    }

    void insert(quint64 key, Value const& value)
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        insertLocked(key, value);
    }

    // Drops key's value; one being made meanwhile is not kept.
    void remove(quint64 key)
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        if (m_making.count(key))
            m_forgotten.insert(key);
        auto const found = m_index.find(key);
        if (found != m_index.end())
            eraseLocked(found->second);
    }

    void setBudget(qint64 budget)
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        m_budget = budget;
        trimLocked();
        // A larger budget may have room for a copy waited for.
        m_made.notify_all();
    }
    qint64 budget() const
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        return m_budget;
    }
    qint64 heldBytes() const
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        return m_bytes;
    }

private:
    // A second making of a value being made takes at most this part of the
    // budget: beyond, the copy costs as much memory as a good part of all
    // that is kept, and as long to make as the wait it spares.
    static constexpr qint64 largestCopyPart = 16;

    struct Entry
    {
        quint64 key;
        Value value;
        qint64 bytes;
    };
    using Iterator = typename std::list<Entry>::iterator;

    void insertLocked(quint64 key, Value const& value)
    {
        auto const found = m_index.find(key);
        if (found != m_index.end())
            eraseLocked(found->second);
        qint64 const bytes = m_size(value);
        if (bytes <= 0 || bytes > m_budget)
            return;
        m_entries.push_front(Entry{key, value, bytes});
        m_index.emplace(key, m_entries.begin());
        m_bytes += bytes;
        trimLocked();
    }

    // Whether the value just made may be kept: not when the key was removed
    // while it was made, by this thread or by another making it too.
    bool doneMakingLocked(quint64 key, qint64 bytes)
    {
        m_makingBytes -= bytes;
        auto const making = m_making.find(key);
        bool const keep = m_forgotten.count(key) == 0;
        if (--making->second == 0) {
            m_making.erase(making);
            m_forgotten.erase(key);
        }
        m_made.notify_all();
        return keep;
    }

    void eraseLocked(Iterator it)
    {
        m_bytes -= it->bytes;
        m_index.erase(it->key);
        m_entries.erase(it);
    }

    void trimLocked()
    {
        while (m_bytes > m_budget && !m_entries.empty())
            eraseLocked(std::prev(m_entries.end()));
    }

    // Lets the least recently used values go until a value of bytes fits
    // beside those held and those being made, or none is held.
    void makeRoomLocked(qint64 bytes)
    {
        while (bytes > 0 && m_bytes + m_makingBytes + bytes > m_budget && !m_entries.empty())
            eraseLocked(std::prev(m_entries.end()));
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_made;
    qint64 m_budget;
    Size m_size;
    std::list<Entry> m_entries; // most recently used first
    std::unordered_map<quint64, Iterator> m_index;
    std::unordered_map<quint64, int> m_making; // key, threads making it
    std::unordered_set<quint64> m_forgotten;
    qint64 m_bytes = 0;
    // What the values being made will take, where known.
    qint64 m_makingBytes = 0;
};

} // namespace Model
