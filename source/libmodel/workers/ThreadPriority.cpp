#include "workers/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace Model {

namespace {

struct Standing
{
    bool read = false;
    bool background = false;
    int own = 0; // the thread's nice value as it began
};

thread_local Standing standing;

id_t threadId()
{
    return id_t(::syscall(SYS_gettid));
}

// The calling thread's nice value; its own standing, read once.
Standing& ownStanding()
{
    if (!standing.read) {
        errno = 0;
        int const nice = ::getpriority(PRIO_PROCESS, threadId());
        standing.own = errno == 0 ? nice : 0;
        standing.read = true;
    }
    return standing;
}

} // namespace

bool ThreadPriority::mayReturn()
{
    // On a thread of its own: the one that tried must not be left lowered.
    static bool const may = [] {
        bool returned = false;
        std::thread probe([&returned] {
            Standing& own = ownStanding();
            if (::setpriority(PRIO_PROCESS, threadId(), own.own + 1) == 0)
                returned = ::setpriority(PRIO_PROCESS, threadId(), own.own) == 0;
        });
        probe.join();
        return returned;
    }();
    return may;
}

bool ThreadPriority::setBackground(bool background)
{
    Standing& own = ownStanding();
    if (background == own.background)
        return own.background;
    int const nice = background ? own.own + backgroundNice : own.own;
    if (::setpriority(PRIO_PROCESS, threadId(), nice) == 0)
        own.background = background;
    return own.background;
}

bool ThreadPriority::isBackground()
{
    return standing.background;
}

} // namespace Model
