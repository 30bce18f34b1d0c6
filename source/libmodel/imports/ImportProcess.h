#pragma once

#include "imports/ImportReply.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class QProgressDialog;
class QSocketNotifier;

namespace Model {

// The import reader run for the program: a process of its own (the
// quillmere-import executable) that reads the user's picture or sound files
// and sends back their cells as a scene stores them (ImportReply). A file
// that is not what it seems then costs at most the reader's limits, set
// before it reads a byte: address space from the memory budget, processor
// time by what honest files of those sizes cost, and a time on the clock
// kept here. A reader killed by a limit, crashing, or sending what it never
// writes ends with a failure in the user's words, charged to the file it was
// reading. Readers are forked by the session's reader (ReaderSession), so
// that an import pays a fork rather than a reader's start; one may be
// forked ahead (startAhead()), as an import's dialog opens: it waits for
// its order and sets its limits when the files are handed over. Everything
// runs through the event loop: nothing here waits.
class ImportProcess : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Pictures, Sound };

    struct Limits
    {
        qint64 memoryBytes = 0;
        int processorSeconds = 0;
        int clockSeconds = 0;
    };

    // The reader's exit code for an allocation refused at its limit, and
    // for a file that ended sooner than when it was opened (cut short while
    // the reader had it mapped).
    static constexpr int exitOutOfMemory = 3;
    static constexpr int exitFileCut = 4;

    // What a reader is handed: its limits, the kind and the files, a
    // test's hook (empty for none), and the threads it may keep busy at
    // once, its reading thread among them.
    struct Order
    {
        Limits limits;
        Kind kind = Kind::Pictures;
        QByteArray hook;
        QStringList files;
        int threads = 1;
    };
    // The order as the program writes it to the reader, and as the reader
    // takes it back: none for bytes the program never writes.
    static QByteArray order(Order const& order);
    static std::optional<Order> readOrder(QByteArray const& bytes);
    // The longest order read, far above the longest list of files a dialog
    // gives.
    static constexpr qsizetype mostOrderBytes = qsizetype(64) << 20;

    // Starts the session's reader (ReaderSession), which forks a fresh
    // reader for each import: what the program does once it is up, so that
    // no import pays for the reader's start.
    static void startSession();
    // Forks a reader that waits for its order, for the next import to take,
    // unless one waits already. It is kept for the session if no import
    // takes it.
    static void startAhead();

    // The limits for reading these files: max(10 s, four times what honest
    // files of their kind and sizes cost) of processor time, twice that and
    // ten seconds on the clock, and at most 1 GB of memory, less where the
    // machine's memory limit or its free memory leaves less room.
    static Limits limitsFor(Kind kind, QStringList const& files);
    // The least memory a reader is given, however little the machine has.
    static constexpr qint64 leastMemoryBytes = qint64(128) << 20;
    // The threads a reader may keep busy at once, as the worker service
    // grants them to the import's lane.
    static int threadsForReader();
    // For tests: these limits instead; none restores the derived ones.
    static void setLimitsForTesting(std::optional<Limits> limits);
    // For tests: a hook the reader runs instead of reading (spin, sleep,
    // allocate, crash), or one that has it stop for good before it sends a
    // sound (stall) or once it has sent its whole reply (linger), or cut the
    // file it reads to nothing before it sends its first large record
    // (truncate); empty for none.
    static void setHookForTesting(QByteArray hook);
    // The reader's executable: next to the program's own, or where the
    // build tree puts it. Empty when neither holds it.
    static QString readerPath();

    ImportProcess(Kind kind, QStringList files, QObject* parent = nullptr);
    // Kills a reader still running.
    ~ImportProcess() override;

    void start();
    // Kills the reader; it ends without a failure.
    void cancel();
    // Returns once the reader says more or ends, progress is cancelled, or
    // a moment has passed for the user to answer progress; a nested loop
    // that lets no user input through but a modal dialog's.
    void awaitChange(QProgressDialog const& progress);
    // The next record received; none until more comes. The reader's
    // progress is taken here (progress()), not handed on.
    std::optional<ImportReply::Record> next();
    // How far the reading of the file the reader is at has got, from 0 to
    // 1: as the reader tells, and for a sound, a third for the reader's
    // decoding and a third each for the file's bytes and its samples
    // arriving here.
    double progress() const;
    // The reader has ended and every record it sent has been taken.
    bool hasEnded() const;
    // Once ended: why the reading stopped short, in the user's words; empty
    // when the reply came whole or the reading was cancelled.
    QString failure() const;
    // The file the reader was at (of those given, from 0): those before it
    // ended.
    int currentFile() const;
    Limits limits() const { return m_limits; }

    // What the user is told of a reading stopped at a limit of time or of
    // memory, of a file cut short while it was read, of a reader that
    // stopped by itself, and of a reply that cannot be read.
    static QString tookTooLongMessage(int seconds);
    static QString tookTooMuchMessage(qint64 bytes);
    static QString fileCutMessage();
    static QString stoppedMessage(QString const& how);
    static QString malformedMessage();

signals:
    // More records may be taken, or the reader ended.
    void changed();

private:
    void receive();
    // Reads what the reply's pipe has now; whether anything came.
    bool readReply();
    void ended(int exitCode, QProcess::ExitStatus status);
    void stop(QString failure);

    Kind m_kind;
    QStringList m_files;
    Limits m_limits;
    class Reader;
    static Reader*& spare();
    static std::unique_ptr<Reader> takeSpare();

    std::unique_ptr<Reader> m_reader;
    int m_replyPipe = -1; // the process's, read while open
    bool m_replyOpen = true;
    std::unique_ptr<QSocketNotifier> m_replyReady;
    QTimer m_clock;
    ImportReply m_reply;
    std::pair<qint64, qint64> m_progress; // of the file now, as told
    bool m_soundTaken = false;
    qint64 m_arrivingTold = 0; // of a large record, when changed() was last emitted
    bool m_finished = false;
    bool m_cancelled = false;
    QString m_failure;
};

} // namespace Model
