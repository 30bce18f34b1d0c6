#include "rendering/WorkerPriority.h"

#if defined(Q_OS_LINUX) || defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace Model {

namespace {

// Far enough below the others to give way to them whenever they can run,
// yet still run on a machine whose every core is busy.
constexpr int workerNiceness = 10;

} // namespace

void WorkerPriority::lowerCurrentThread()
{
#if defined(Q_OS_LINUX) || defined(__linux__)
    // On Linux a thread's niceness is its own; the scheduling policies
    // QThread::setPriority knows leave an ordinary thread as it was.
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    auto const thread = id_t(syscall(SYS_gettid));
    int const now = getpriority(PRIO_PROCESS, thread);
    if (now < workerNiceness)
        setpriority(PRIO_PROCESS, thread, workerNiceness);
#endif
}

} // namespace Model
