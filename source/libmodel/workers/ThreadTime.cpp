#include "workers/ThreadTime.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace Model {

qint64 ThreadTime::cpuNs()
{
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0;
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

ThreadTime::Share ThreadTime::share()
{
    Share share;
    // Three numbers the kernel writes; anything else is read as nothing.
    if (FILE* file = std::fopen("/proc/thread-self/schedstat", "re")) {
        long long ran = 0;
        long long waited = 0;
        if (std::fscanf(file, "%lld %lld", &ran, &waited) == 2 && ran >= 0 && waited >= 0) {
            share.ranNs = ran;
            share.waitedNs = waited;
        }
        std::fclose(file);
    }
    return share;
}

double ThreadTime::stretch(Share const& from, Share const& to)
{
    // A millisecond of running says little of the share a thread gets.
    constexpr qint64 leastRanNs = 1000000;
    qint64 const ran = to.ranNs - from.ranNs;
    qint64 const waited = to.waitedNs - from.waitedNs;
    if (ran < leastRanNs || waited < 0)
        return 1.0;
    return double(ran + waited) / double(ran);
}

} // namespace Model
