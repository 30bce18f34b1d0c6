#pragma once

// What the benchmarks that time the program as processes of their own share:
// the children's environment, medians and the machine's load.
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <map>
#include <unistd.h>
#include <vector>

namespace BenchProcess {

// The environment of a child: settings, data and caches of its own in home,
// on an X display unless another platform is asked for.
inline QProcessEnvironment childEnvironment(QTemporaryDir const& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (char const* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        QString const folder = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        environment.insert(QString::fromLatin1(name), folder);
    }
    if (environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The processor time all of this process's threads used so far, in seconds.
inline double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// The calling thread's alone.
inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

inline QString load()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll().trimmed());
}

// Processor seconds used so far by this process's threads, summed by thread
// name, so a run can say where its time went (the GUI thread, the workers,
// the renderer's threads).
inline std::map<QString, double> cpuSecondsByThreadName()
{
    std::map<QString, double> seconds;
    double const tick = double(sysconf(_SC_CLK_TCK));
    for (QString const& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        QByteArray const line = stat.readAll();
        int const open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        QString name = QString::fromLocal8Bit(line.mid(open + 1, close - open - 1));
        name.remove(QRegularExpression(QStringLiteral("[-_ ]?[0-9]+$")));
        QList<QByteArray> const fields = line.mid(close + 2).split(' ');
        if (fields.size() > 12)
            seconds[name] += (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    return seconds;
}

// What each name used between two readings, largest first, as "name 1.2 s, ...".
inline QString cpuSecondsSpent(std::map<QString, double> const& before, std::map<QString, double> const& after)
{
    std::vector<std::pair<double, QString>> spent;
    for (auto const& [name, seconds] : after) {
        auto const earlier = before.find(name);
        spent.emplace_back(seconds - (earlier == before.end() ? 0.0 : earlier->second), name);
    }
    std::sort(spent.rbegin(), spent.rend());
    QStringList parts;
    for (auto const& [seconds, name] : spent)
        if (seconds >= 0.05)
            parts << QStringLiteral("%1 %2 s").arg(name).arg(seconds, 0, 'f', 1);
    return parts.join(QStringLiteral(", "));
}

} // namespace BenchProcess
