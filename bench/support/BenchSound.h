#pragma once

// What the benchmarks of sound share: waiting with the event loop running,
// and the machine's load.
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace BenchSound {

inline void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The load average of the last minute; -1 where the system does not say.
inline double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1.0;
    return file.readAll().split(' ').value(0).toDouble();
}

} // namespace BenchSound
