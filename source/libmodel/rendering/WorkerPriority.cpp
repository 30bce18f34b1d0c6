#include "rendering/WorkerPriority.h"

#if defined(Q_OS_LINUX) || defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace Model {

namespace {

// Below the others, to give way to them whenever they can run, yet not so
// far that a machine whose every core is busy starves the workers: a step
// then waits on pictures that never come (at 10 a held key showed half its
// steps on such a machine, at 4 all of them).
constexpr int workerNiceness = 4;

thread_local bool lowered = false;

} // namespace

void WorkerPriority::lowerCurrentThread()
{
#if defined(Q_OS_LINUX) || defined(__linux__)
    // On Linux a thread's niceness is its own; the scheduling policies
    // QThread::setPriority knows leave an ordinary thread as it was.
    if (lowered)
        return;
    lowered = true;
    auto const thread = id_t(syscall(SYS_gettid));
    int const now = getpriority(PRIO_PROCESS, thread);
    if (now < workerNiceness)
        setpriority(PRIO_PROCESS, thread, workerNiceness);
#else
    lowered = true;
#endif
}

std::chrono::milliseconds WorkerPriority::longestWait()
{
    return lowered ? std::chrono::milliseconds::max() : std::chrono::milliseconds(longestWaitMs);
}

} // namespace Model
