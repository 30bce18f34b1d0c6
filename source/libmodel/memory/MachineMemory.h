#pragma once

#include <QString>
#include <QtGlobal>

namespace Model {

// What the machine says of its memory: the physical memory and what of it
// is free to take (the kernel's own estimate, which counts the page cache it
// can drop), and the memory limit of the control group the process runs in,
// which may be far below either. Figures not known are -1.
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
        // What the group holds that the kernel cannot simply drop (its usage
        // less the page cache not recently used); -1 unknown.
        qint64 used = -1;
        // How often the group has hit its limits since it was made: a count
        // that grows is memory pressure.
        quint64 limitHits = 0;
    };

    // Read from the kernel's files under the given roots (other roots are
    // for tests). Cheap: a handful of small files, so it may be polled.
    static Figures read(QString const& procRoot = QStringLiteral("/proc"),
                        QString const& cgroupRoot = QStringLiteral("/sys/fs/cgroup"));
};

} // namespace Model
