#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <unistd.h>

namespace TestSupport {

// The processes whose parent is the one given, as the system lists them by
// the thread that started them: far cheaper than reading every process's
// state. Header only: a benchmark built against an earlier version's tree
// takes it from here.
inline QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> found;
    QString const tasks = QStringLiteral("/proc/%1/task").arg(parent);
    for (QString const& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks + QLatin1Char('/') + task + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (QByteArray const& child : children.readAll().simplified().split(' '))
            if (!child.isEmpty())
                found << child.toLongLong();
    }
    return found;
}

// The processor time of the processes running now (or not yet reaped)
// whose parent is the one given: their own, and with children, also that of
// the children they reaped and of those they run (the import readers'
// session forks and reaps the readers).
inline double runningChildrenSeconds(qint64 parent, bool withChildren)
{
    double seconds = 0.0;
    double const ticks = double(sysconf(_SC_CLK_TCK));
    for (qint64 const child : childrenOf(parent)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        QByteArray const line = stat.readAll();
        // pid (name) state parent ... utime stime cutime cstime, the 14th to
        // the 17th.
        QList<QByteArray> const after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() <= 14)
            continue;
        qint64 taken = after.at(11).toLongLong() + after.at(12).toLongLong();
        if (withChildren)
            taken += after.at(13).toLongLong() + after.at(14).toLongLong();
        seconds += double(taken) / ticks;
        if (withChildren)
            seconds += runningChildrenSeconds(child, false);
    }
    return seconds;
}

} // namespace TestSupport
