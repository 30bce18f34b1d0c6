#pragma once

#include <QObject>
#include <QProcess>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <unordered_set>

class QSocketNotifier;

namespace Model {

// The import reader kept for the session: one process (quillmere-import,
// started as "session"), which has loaded its libraries once, and forks a
// fresh reader for each import, so that an import pays a fork rather than
// the reader's start. The session itself never reads a file: a reader it
// forked reads one import's files under the limits it sets itself before it
// reads a byte, and its crash or kill ends that reader alone. The session
// is told of each reader's end and passes it on here (ended()). A session
// that ends takes its readers with it; the next fork() starts another.
// Lives on the GUI thread; nothing here waits.
class ReaderSession : public QObject
{
    Q_OBJECT

public:
    // A reader forked for the caller: it reads its order from order (a
    // socket) and writes its reply to reply (a pipe), both ends the
    // caller's to close (reply not blocking).
    struct Forked
    {
        quint64 id = 0;
        int order = -1;
        int reply = -1;
    };

    // The program's session, made on first use and owned by the
    // application; null without an application.
    static ReaderSession* instance();

    // Starts the session's process unless it runs: what an import's dialog
    // does as it opens, and the program once it is up.
    void start();
    // A fresh reader; none when the session cannot be started or asked.
    std::optional<Forked> fork();
    // Ends the reader at once, unless it has ended; its end is not told.
    void kill(quint64 id);
    // Takes what the session told, and notices at once a session gone,
    // which the event loop's next turn would tell: its readers have ended.
    void notice();
    // The session's process number; 0 while none runs.
    qint64 processId() const;

    // What passes between the session and the program: in, a fork (with
    // the order's and the reply's ends) or a kill; out, a reader's end, with
    // its status as waitpid() gave it. Fixed records, one a message.
    struct Message
    {
        enum Kind : quint32 { Fork = 1, Kill = 2, Ended = 3 };
        quint32 kind = 0;
        qint32 status = 0;
        quint64 id = 0;
    };

signals:
    // The reader ended by itself, or by a limit, or was killed by other
    // than kill(): its exit code or its signal, as QProcess tells them.
    void ended(quint64 id, int exitCode, QProcess::ExitStatus status);

private:
    ReaderSession();
    ~ReaderSession() override;

    std::optional<Forked> forkOnce();
    void receive();
    void sessionEnded();

    std::unique_ptr<QProcess> m_process;
    int m_socket = -1; // the program's end, while the process runs
    std::unique_ptr<QSocketNotifier> m_told;
    quint64 m_nextId = 1;
    std::unordered_set<quint64> m_running;
};

} // namespace Model
