#include "memory/MachineMemory.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

#include <algorithm>

namespace Model {

namespace {

// The kernel's files are a few lines each; anything longer is not one.
constexpr qint64 longestFile = 64 * 1024;
// A limit this high is the kernel's way of saying there is none.
constexpr qint64 noLimit = qint64(1) << 60;

QByteArray readSmall(QString const& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(longestFile);
}

// A byte count, or -1 for anything else (a word such as "max", a negative
// number, one too large to be memory).
qint64 bytesOf(QByteArray const& text, qint64 unit = 1)
{
    bool ok = false;
    qint64 const value = text.trimmed().toLongLong(&ok);
    if (!ok || value < 0 || value >= noLimit / unit)
        return -1;
    return value * unit;
}

// The value of key in a file of "key value" lines (meminfo's have a colon
// and a unit after them).
QByteArray valueOf(QByteArray const& lines, QByteArray const& key)
{
    for (QByteArray const& line : lines.split('\n')) {
        QList<QByteArray> const words = line.simplified().split(' ');
        if (words.size() >= 2 && words.front() == key)
            return words.at(1);
    }
    return QByteArray();
}

qint64 fileBytes(QString const& path)
{
    return bytesOf(readSmall(path));
}

// The group's folder and those above it up to the root, own first. A path
// that leads outside the root (as seen from another namespace) stops at it.
QList<QString> groupFolders(QString const& root, QByteArray const& path)
{
    QString relative = QDir::cleanPath(QString::fromUtf8(path));
    if (relative.contains(QStringLiteral("..")))
        relative.clear();
    QList<QString> folders;
    for (;;) {
        while (relative.startsWith(QLatin1Char('/')))
            relative.remove(0, 1);
        folders.append(relative.isEmpty() ? root : root + QLatin1Char('/') + relative);
        if (relative.isEmpty())
            return folders;
        qsizetype const slash = relative.lastIndexOf(QLatin1Char('/'));
        relative = slash < 0 ? QString() : relative.left(slash);
    }
}

struct Group
{
    qint64 limit = -1;
    QString folder;
};

// The smallest of the limits named in the folders, and where it is.
Group tightest(QList<QString> const& folders, std::initializer_list<char const*> files)
{
    Group group;
    for (QString const& folder : folders) {
        for (char const* name : files) {
            qint64 const limit = fileBytes(folder + QLatin1Char('/') + QLatin1String(name));
            if (limit > 0 && (group.limit < 0 || limit < group.limit))
                group = {limit, folder};
        }
    }
    return group;
}

// The sum of the named figures of a stat file; -1 where the first is not
// there (the others may be missing: a kernel without them).
qint64 heldOf(QByteArray const& stat, std::initializer_list<char const*> keys)
{
    qint64 sum = -1;
    for (char const* key : keys) {
        qint64 const value = bytesOf(valueOf(stat, key));
        if (value < 0 && sum < 0)
            return -1;
        sum = std::max<qint64>(0, sum) + std::max<qint64>(0, value);
    }
    return sum;
}

quint64 countOf(QByteArray const& lines, char const* key)
{
    return quint64(std::max<qint64>(0, bytesOf(valueOf(lines, key))));
}

void readUnified(MachineMemory::Figures& figures, QString const& root, QByteArray const& path)
{
    Group const group = tightest(groupFolders(root, path), {"memory.max", "memory.high"});
    if (group.limit < 0)
        return;
    figures.limit = group.limit;
    figures.used = heldOf(readSmall(group.folder + QStringLiteral("/memory.stat")), {"anon", "shmem"});
    // Reclaims at the hard limit ("max") and below the protection ("low")
    // happen whenever the page cache fills the group.
    QByteArray const events = readSmall(group.folder + QStringLiteral("/memory.events"));
    figures.limitHits = countOf(events, "high") + countOf(events, "oom");
}

void readSeparate(MachineMemory::Figures& figures, QString const& root, QByteArray const& path)
{
    Group const group = tightest(groupFolders(root, path), {"memory.limit_in_bytes"});
    if (group.limit < 0)
        return;
    figures.limit = group.limit;
    // The group's and its children's together where the kernel sums them.
    QByteArray const stat = readSmall(group.folder + QStringLiteral("/memory.stat"));
    figures.used = heldOf(stat, {"total_rss", "total_shmem"});
    if (figures.used < 0)
        figures.used = heldOf(stat, {"rss", "shmem"});
    // Its failure count grows with every page of cache the kernel takes
    // back at the limit: only the group running out of memory counts.
    figures.limitHits = countOf(readSmall(group.folder + QStringLiteral("/memory.oom_control")), "oom_kill");
}

} // namespace

qint64 MachineMemory::ownAnonymous(QString const& procRoot)
{
    return bytesOf(valueOf(readSmall(procRoot + QStringLiteral("/self/status")), "RssAnon:"), 1024);
}

MachineMemory::Figures MachineMemory::read(QString const& procRoot, QString const& cgroupRoot)
{
    Figures figures;
    QByteArray const meminfo = readSmall(procRoot + QStringLiteral("/meminfo"));
    figures.physical = bytesOf(valueOf(meminfo, "MemTotal:"), 1024);
    figures.available = bytesOf(valueOf(meminfo, "MemAvailable:"), 1024);
    figures.own = ownAnonymous(procRoot);

    // "number:controllers:path" a line: the unified hierarchy has number 0
    // and no controllers; the memory controller of the older one is named.
    QByteArray const groups = readSmall(procRoot + QStringLiteral("/self/cgroup"));
    for (QByteArray const& line : groups.split('\n')) {
        qsizetype const first = line.indexOf(':');
        qsizetype const second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0)
            continue;
        QByteArray const controllers = line.mid(first + 1, second - first - 1);
        QByteArray const path = line.mid(second + 1);
        if (line.left(first) == "0" && controllers.isEmpty()) {
            // Alone, or beside the older hierarchy under "unified".
            QString const root = QFile::exists(cgroupRoot + QStringLiteral("/cgroup.controllers"))
                                     ? cgroupRoot
                                     : cgroupRoot + QStringLiteral("/unified");
            readUnified(figures, root, path);
        } else if (controllers.split(',').contains("memory") && figures.limit < 0) {
            readSeparate(figures, cgroupRoot + QStringLiteral("/memory"), path);
        }
        if (figures.limit > 0)
            break;
    }
    return figures;
}

} // namespace Model
