#include "imports/ReaderSession.h"

#include "imports/ImportProcess.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Model {

namespace {

QPointer<ReaderSession>& made()
{
    static QPointer<ReaderSession> session;
    return session;
}

void closeBoth(int ends[2])
{
    ::close(ends[0]);
    ::close(ends[1]);
}

} // namespace

ReaderSession* ReaderSession::instance()
{
    if (!made() && QCoreApplication::instance()) {
        made() = new ReaderSession;
        made()->setParent(QCoreApplication::instance());
    }
    return made();
}

ReaderSession::ReaderSession() = default;

ReaderSession::~ReaderSession()
{
    m_told.reset();
    if (m_socket >= 0)
        ::close(m_socket);
    if (m_process) {
        m_process->disconnect(this);
        // Its readers end with it.
        m_process->kill();
        m_process->waitForFinished(-1);
    }
}

void ReaderSession::start()
{
    if (m_process)
        return;
    QString const reader = ImportProcess::readerPath();
    if (reader.isEmpty())
        return;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    auto process = std::make_unique<QProcess>();
    // What the readers warn of is the program's to log; the session's input
    // is its end of the socket.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    int const theirs = ends[1];
    process->setChildProcessModifier([theirs] { ::dup2(theirs, STDIN_FILENO); });
    // A reader's memory is mostly a few large blocks touched once: in pages
    // of megabytes, a sound of 100 MB costs a fault per 2 MB rather than
    // per 4 KB, which took most of its time.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString tunables = environment.value(QStringLiteral("GLIBC_TUNABLES"));
    if (!tunables.isEmpty())
        tunables += QLatin1Char(':');
    environment.insert(QStringLiteral("GLIBC_TUNABLES"), tunables + QStringLiteral("glibc.malloc.hugetlb=1"));
    process->setProcessEnvironment(environment);
    connect(process.get(), &QProcess::finished, this, &ReaderSession::sessionEnded);
    connect(process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            sessionEnded();
    });
    process->start(reader, {QStringLiteral("session")});
    ::close(theirs);
    if (process->state() == QProcess::NotRunning) {
        ::close(ends[0]);
        return;
    }
    m_process = std::move(process);
    m_socket = ends[0];
    m_told = std::make_unique<QSocketNotifier>(m_socket, QSocketNotifier::Read);
    connect(m_told.get(), &QSocketNotifier::activated, this, &ReaderSession::receive);
}

std::optional<ReaderSession::Forked> ReaderSession::fork()
{
    std::optional<Forked> forked = forkOnce();
    // A session that ended unnoticed yet is let go of, and another asked.
    if (!forked && m_process) {
        m_process->kill();
        sessionEnded();
        forked = forkOnce();
    }
    return forked;
}

std::optional<ReaderSession::Forked> ReaderSession::forkOnce()
{
    start();
    if (m_socket < 0)
        return std::nullopt;
    // The order through a socket: written to a reader gone, it fails
    // rather than raise SIGPIPE.
    int order[2];
    int reply[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, order) != 0)
        return std::nullopt;
    if (pipe2(reply, O_CLOEXEC) != 0) {
        closeBoth(order);
        return std::nullopt;
    }
    Message const message{Message::Fork, 0, m_nextId++};
    int const given[2] = {order[0], reply[1]};
    char room[CMSG_SPACE(sizeof(given))] = {};
    iovec part{const_cast<Message*>(&message), sizeof(message)};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = room;
    header.msg_controllen = sizeof(room);
    cmsghdr* const rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(given));
    std::memcpy(CMSG_DATA(rights), given, sizeof(given));
    ssize_t sent;
    do
        sent = ::sendmsg(m_socket, &header, MSG_DONTWAIT | MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    // The session's copies are its own now.
    ::close(order[0]);
    ::close(reply[1]);
    if (sent != ssize_t(sizeof(message))) {
        ::close(order[1]);
        ::close(reply[0]);
        return std::nullopt;
    }
    fcntl(reply[0], F_SETFL, fcntl(reply[0], F_GETFL) | O_NONBLOCK);
    m_running.insert(message.id);
    return Forked{message.id, order[1], reply[0]};
}

void ReaderSession::kill(quint64 id)
{
    if (m_running.erase(id) == 0 || m_socket < 0)
        return;
    Message const message{Message::Kill, 0, id};
    while (::send(m_socket, &message, sizeof(message), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

qint64 ReaderSession::processId() const
{
    return m_process ? m_process->processId() : 0;
}

void ReaderSession::receive()
{
    while (m_socket >= 0) {
        Message message;
        ssize_t const got = ::recv(m_socket, &message, sizeof(message), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return;
        if (got != ssize_t(sizeof(message)) || message.kind != Message::Ended) {
            // Gone, or saying what it never says: its readers go with it.
            if (m_process) {
                m_process->kill();
                sessionEnded();
            }
            return;
        }
        if (m_running.erase(message.id) == 0)
            continue;
        int const status = message.status;
        if (WIFSIGNALED(status))
            emit ended(message.id, WTERMSIG(status), QProcess::CrashExit);
        else
            emit ended(message.id, WIFEXITED(status) ? WEXITSTATUS(status) : 2, QProcess::NormalExit);
    }
}

void ReaderSession::notice()
{
    receive();
}

void ReaderSession::sessionEnded()
{
    if (!m_process)
        return;
    std::unique_ptr<QProcess> process = std::move(m_process);
    // The ends it told of before its own.
    receive();
    // Killed, it ends at once, yet its end may not have been told: it is
    // let go of once it has been, reaped through the event loop, since a
    // process let go of while it runs is waited for where it is let go of.
    process->disconnect(this);
    QProcess* const ending = process.release();
    ending->setParent(this);
    if (ending->state() == QProcess::NotRunning) {
        ending->deleteLater();
    } else {
        connect(ending, &QProcess::finished, ending, &QObject::deleteLater);
        connect(ending, &QProcess::errorOccurred, ending, [ending](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                ending->deleteLater();
        });
        ending->kill();
    }
    m_told.reset();
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    // Its readers were killed with it.
    std::unordered_set<quint64> const running = std::exchange(m_running, {});
    for (quint64 id : running)
        emit ended(id, SIGKILL, QProcess::CrashExit);
}

} // namespace Model
