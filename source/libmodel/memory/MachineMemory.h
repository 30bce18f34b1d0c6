#pragma once

#include <QString>
#include <QtGlobal>

namespace Model {

// What the machine says of its memory: the physical memory and what of it
// is free to take (the kernel's own estimate, which counts the page cache it
// can drop), the memory limit of the control group the process runs in,
// which may be far below either, and what of that group's memory the kernel
// cannot take back. Figures not known are -1.
class MachineMemory
{
public:
    struct Figures
    {
        qint64 physical = -1;
        qint64 available = -1;
        // The smallest limit (hard or throttling) of the process's control
        // group and of the groups above it; -1 where there is none.
        qint64 limit = -1;
        // What the limiting group holds that the kernel cannot take back: its
        // anonymous memory and its shared memory (which lives in no file the
        // pages could go back to). Never a file's pages, mapped or only read:
        // a mapped file's clean pages are dropped at the limit as readily as
        // the page cache, and read again when touched. -1 unknown.
        qint64 used = -1;
        // The process's own anonymous memory; -1 unknown.
        qint64 own = -1;
        // How often the limiting group ran out of memory it could take back
        // (throttled at its high mark, or out of memory altogether) since it
        // was made; the count of reclaims at its limit is not among them, as
        // reading a file alone drives it.
        quint64 limitHits = 0;
    };

    // Read from the kernel's files under the given roots (other roots are
    // for tests). Cheap: a handful of small files, so it may be polled.
    static Figures read(QString const& procRoot = QStringLiteral("/proc"),
                        QString const& cgroupRoot = QStringLiteral("/sys/fs/cgroup"));
    // The process's own anonymous memory alone (Figures::own).
    static qint64 ownAnonymous(QString const& procRoot = QStringLiteral("/proc"));
};

} // namespace Model
