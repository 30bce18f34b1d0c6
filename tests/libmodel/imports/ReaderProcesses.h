#pragma once

// The import readers of this test process as the system shows them: the
// session's process, the readers it forked, and what they are doing.
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QList>

#include <cerrno>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ReaderProcesses {

// The import readers' sessions this process runs, those ended and not yet
// reaped among them.
inline QList<qint64> sessions()
{
    QList<qint64> found;
    for (TestSupport::ChildProcess const& child : TestSupport::childProcesses("quillmere-import"))
        found << child.pid;
    return found;
}

// The import readers the sessions run now (forked ahead or reading), those
// let go and reaped are no longer there.
inline QList<qint64> runningReaders()
{
    QList<qint64> found;
    for (qint64 session : sessions())
        for (TestSupport::ChildProcess const& child : TestSupport::childProcesses("quillmere-import", session))
            found << child.pid;
    return found;
}

// Whether the process of that number has ended and is not reaped yet.
inline bool isZombie(qint64 process)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    QByteArray const line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// Whether the reader of that process number waits for its order: blocked
// reading its standard input.
inline bool waitsForItsOrder(qint64 reader)
{
    QFile call(QStringLiteral("/proc/%1/syscall").arg(reader));
    if (!call.open(QIODevice::ReadOnly))
        return false;
    // The call's number, then its arguments.
    QList<QByteArray> const fields = call.readAll().trimmed().split(' ');
    return fields.size() > 1 && fields.at(0).toLongLong() == SYS_read && fields.at(1) == "0x0";
}

// Sleeps until the child of that number has ended, leaving it unreaped and
// the event loop unturned, so that nothing of the program has heard of its
// end; false when it has not ended within the time.
inline bool waitForEnd(qint64 child, int timeoutMs)
{
    int const handle = int(::syscall(SYS_pidfd_open, pid_t(child), 0));
    if (handle < 0) {
        // A kernel without process handles: a wait without a bound.
        siginfo_t info{};
        int ended;
        do
            ended = ::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT);
        while (ended < 0 && errno == EINTR);
        return ended == 0;
    }
    QDeadlineTimer const deadline(timeoutMs);
    int ready;
    do {
        pollfd watched{handle, POLLIN, 0};
        ready = ::poll(&watched, 1, int(deadline.remainingTime()));
    } while (ready < 0 && errno == EINTR);
    ::close(handle);
    return ready > 0;
}

} // namespace ReaderProcesses
