#pragma once

// The process's own memory figures, from /proc/self.
#include "memory/MachineMemory.h"

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace ProcessMemory {

// A figure of /proc/self/status in bytes: "VmRSS:" is the resident memory,
// "VmHWM:" its peak since the start or the last resetPeak().
inline qint64 statusBytes(QByteArray const& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray const& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

inline qint64 resident()
{
    return statusBytes("VmRSS:");
}

// Anonymous resident memory: what the process made itself, not the files
// it has mapped.
inline qint64 anonymous()
{
    return statusBytes("RssAnon:");
}

inline qint64 peak()
{
    return statusBytes("VmHWM:");
}

// Starts the peak again from the present resident memory.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Samples the anonymous memory every 10 ms on a thread of its own.
class AnonymousPeak
{
public:
    AnonymousPeak()
        : m_thread([this] {
            while (!m_stop.load()) {
                qint64 const now = anonymous();
                qint64 seen = m_peak.load();
                while (now > seen && !m_peak.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        })
    {
    }
    ~AnonymousPeak()
    {
        m_stop = true;
        m_thread.join();
    }
    qint64 peak() const { return m_peak.load(); }
    // Starts again from the present.
    void reset() { m_peak = anonymous(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_peak{0};
    std::thread m_thread;
};

// The memory figures the program follows, as the machine gives them, or
// read as if the process were the only member of a control group of limit
// bytes (where positive).
inline std::function<Model::MachineMemory::Figures()> figuresWithin(qint64 limit)
{
    return [limit] {
        Model::MachineMemory::Figures figures = Model::MachineMemory::read();
        if (limit > 0) {
            figures.limit = limit;
            figures.used = anonymous();
        }
        return figures;
    };
}

} // namespace ProcessMemory
