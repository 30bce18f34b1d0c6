#pragma once

#include <QtGlobal>

namespace Model {

// The calling thread's own time: how long it ran on a processor, and how
// long it was ready to run but waited for one. On a crowded machine every
// thread waits its turn, and what some work costs in time is its processor
// time stretched by that wait.
class ThreadTime
{
public:
    // Nanoseconds this thread ran.
    static qint64 cpuNs();

    struct Share
    {
        qint64 ranNs = 0;
        qint64 waitedNs = 0;
    };
    // From the kernel's scheduler statistics; both 0 where it keeps none.
    static Share share();
    // How many times longer than its processor time work took on this
    // thread between two shares: 1 when it never waited, or too little ran
    // to tell.
    static double stretch(Share const& from, Share const& to);
};

} // namespace Model
