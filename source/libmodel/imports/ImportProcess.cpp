#include "imports/ImportProcess.h"

#include "imports/ReaderSession.h"

#include "audio/AudioLayer.h"
#include "images/PictureLimit.h"
#include "memory/MachineMemory.h"
#include "workers/WorkerService.h"

#include "prompts/NestedLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Model {

namespace {

std::optional<ImportProcess::Limits>& limitsForTesting()
{
    static std::optional<ImportProcess::Limits> limits;
    return limits;
}

QByteArray& hookForTesting()
{
    static QByteArray hook;
    return hook;
}

// What an honest file costs to read at most, conservatively: the slowest
// honest pictures (a many-paged TIFF, a GIF of frames that change
// throughout) take under a quarter of a second a megabyte, and a large one
// under half a second to decode and store whatever its file's size; an MP3
// decodes at well over ten megabytes a second, a WAV faster still. A file
// counts up to the largest the reader takes, whatever it claims.
constexpr double honestSecondsAFile = 0.5;
constexpr double honestPictureSecondsAMegabyte = 0.25;
constexpr double honestSoundSecondsAMegabyte = 0.1;
#ifdef __SANITIZE_ADDRESS__
// Under the address sanitizer, the reader too, every step costs a few
// times more.
constexpr int leastSeconds = 40;
constexpr double slower = 4.0;
#else
constexpr int leastSeconds = 10;
constexpr double slower = 1.0;
#endif
constexpr qint64 mostMemory = qint64(1) << 30;

QString signalName(int number)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    if (char const* abbreviation = sigabbrev_np(number))
        return QStringLiteral("signal SIG%1").arg(QString::fromLatin1(abbreviation));
#endif
    return QStringLiteral("signal %1").arg(number);
}

// The files' sizes as the program finds them, to which what their reader
// sends back is held.
std::vector<qint64> fileSizes(QStringList const& files)
{
    std::vector<qint64> sizes;
    sizes.reserve(size_t(files.size()));
    for (QString const& file : files)
        sizes.push_back(std::max<qint64>(0, QFileInfo(file).size()));
    return sizes;
}

} // namespace

ImportProcess::Limits ImportProcess::limitsFor(Kind kind, QStringList const& files)
{
    if (limitsForTesting())
        return *limitsForTesting();
    bool const sound = kind == Kind::Sound;
    qint64 const largest = sound ? AudioLayer::maximumFileBytes : PictureLimit::maximumFileBytes();
    double const perMegabyte = sound ? honestSoundSecondsAMegabyte : honestPictureSecondsAMegabyte;
    double honest = 0.0;
    for (QString const& file : files) {
        qint64 const bytes = std::clamp<qint64>(QFileInfo(file).size(), 0, largest);
        honest += slower * (honestSecondsAFile + perMegabyte * double(bytes) / double(1 << 20));
    }
    Limits limits;
    limits.processorSeconds = int(std::ceil(std::min(std::max(double(leastSeconds), 4.0 * honest), 1e6)));
    limits.clockSeconds = 2 * limits.processorSeconds + 10;
    limits.memoryBytes = mostMemory;
    MachineMemory::Figures const machine = MachineMemory::read();
    if (machine.limit > 0)
        limits.memoryBytes = std::min(limits.memoryBytes, (machine.limit - qMax<qint64>(0, machine.used)) / 2);
    if (machine.available > 0)
        limits.memoryBytes = std::min(limits.memoryBytes, machine.available / 2);
    limits.memoryBytes = std::max(limits.memoryBytes, leastMemoryBytes);
    return limits;
}

int ImportProcess::threadsForReader()
{
    // An import is the user's own wait, as the frame on screen is: its
    // dialog holds them until it ends, and nothing else they asked for runs
    // meanwhile but the checks of what it brings. It goes by rank, then,
    // as the frame due does, not with a share of the workers as an open's
    // checks or an export do beside what the user does next.
    return WorkerService::threadsFor(WorkerService::FrameDue, WorkerService::machine());
}

void ImportProcess::setLimitsForTesting(std::optional<Limits> limits)
{
    limitsForTesting() = limits;
}

void ImportProcess::setHookForTesting(QByteArray hook)
{
    hookForTesting() = std::move(hook);
}

QString ImportProcess::readerPath()
{
    QString const name = QStringLiteral("quillmere-import");
    QStringList places;
    if (QCoreApplication::instance())
        places << QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    places << QStringLiteral(QUILLMERE_IMPORT_READER);
    for (QString const& place : places) {
        QFileInfo const info(place);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return QString();
}

namespace {

QString kindArgument(ImportProcess::Kind kind)
{
    return kind == ImportProcess::Kind::Sound ? QStringLiteral("sound") : QStringLiteral("pictures");
}

} // namespace

// A reader the session forked for an import: the socket its order goes
// through, written as the socket takes it, and the pipe its reply comes
// through, which is read here straight into place. Its end, as the session
// tells it, goes to whoever listens.
class ImportProcess::Reader
{
public:
    static std::unique_ptr<Reader> fork()
    {
        ReaderSession* const session = ReaderSession::instance();
        std::optional<ReaderSession::Forked> forked = session ? session->fork() : std::nullopt;
        if (!forked)
            return nullptr;
        return std::unique_ptr<Reader>(new Reader(session, *forked));
    }

    ~Reader()
    {
        QObject::disconnect(m_told);
        m_writable.reset();
        kill();
        if (m_forked.order >= 0)
            ::close(m_forked.order);
        ::close(m_forked.reply);
    }

    int reply() const { return m_forked.reply; }
    bool isRunning() const { return m_running; }

    // What is called once it ended by itself or by a limit, not by kill().
    void onEnd(std::function<void(int, QProcess::ExitStatus)> ended) { m_ended = std::move(ended); }

    // Ends it at once; its end is not told.
    void kill()
    {
        if (m_running && m_session)
            m_session->kill(m_forked.id);
        m_running = false;
    }

    // Sends the order: what the socket does not take now goes as the event
    // loop turns (a list of thousands of files), and the socket is closed
    // behind it.
    void order(QByteArray bytes)
    {
        m_unsent = std::move(bytes);
        if (writeOrder())
            return;
        m_writable = std::make_unique<QSocketNotifier>(m_forked.order, QSocketNotifier::Write);
        QObject::connect(m_writable.get(), &QSocketNotifier::activated, m_writable.get(), [this] {
            if (writeOrder())
                m_writable->setEnabled(false);
        });
    }

private:
    Reader(ReaderSession* session, ReaderSession::Forked forked)
        : m_session(session)
        , m_forked(forked)
    {
        m_told = QObject::connect(session, &ReaderSession::ended, session,
                                  [this](quint64 id, int exitCode, QProcess::ExitStatus status) {
                                      if (id != m_forked.id || !m_running)
                                          return;
                                      m_running = false;
                                      if (m_ended)
                                          m_ended(exitCode, status);
                                  });
    }

    // Whether the whole order went, or no more of it can.
    bool writeOrder()
    {
        while (!m_unsent.isEmpty()) {
            ssize_t const written = ::send(m_forked.order, m_unsent.constData(), size_t(m_unsent.size()),
                                           MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0 && errno == EAGAIN)
                return false;
            if (written <= 0)
                break;
            m_unsent.remove(0, qsizetype(written));
        }
        m_unsent.clear();
        ::close(m_forked.order);
        m_forked.order = -1;
        return true;
    }

    QPointer<ReaderSession> m_session;
    ReaderSession::Forked m_forked;
    bool m_running = true;
    QMetaObject::Connection m_told;
    std::function<void(int, QProcess::ExitStatus)> m_ended;
    QByteArray m_unsent;
    std::unique_ptr<QSocketNotifier> m_writable;
};

// Never let go at the program's end: the session's end takes it.
ImportProcess::Reader*& ImportProcess::spare()
{
    static Reader* waiting = nullptr;
    return waiting;
}

std::unique_ptr<ImportProcess::Reader> ImportProcess::takeSpare()
{
    if (ReaderSession* const session = ReaderSession::instance())
        session->notice();
    std::unique_ptr<Reader> reader(std::exchange(spare(), nullptr));
    if (reader && !reader->isRunning())
        return nullptr;
    return reader;
}

void ImportProcess::startSession()
{
    if (ReaderSession* const session = ReaderSession::instance())
        session->start();
}

void ImportProcess::startAhead()
{
    if (spare() && spare()->isRunning())
        return;
    delete std::exchange(spare(), nullptr);
    spare() = Reader::fork().release();
}

QByteArray ImportProcess::order(Order const& order)
{
    QList<QByteArray> fields{QByteArray::number(order.limits.memoryBytes),
                             QByteArray::number(order.limits.processorSeconds),
                             QByteArray::number(order.threads), kindArgument(order.kind).toLatin1(), order.hook};
    for (QString const& file : order.files)
        fields << QFile::encodeName(file);
    QByteArray out;
    for (QByteArray const& field : std::as_const(fields))
        out += field + '\0';
    return out;
}

std::optional<ImportProcess::Order> ImportProcess::readOrder(QByteArray const& bytes)
{
    if (bytes.size() > mostOrderBytes || !bytes.endsWith('\0'))
        return std::nullopt;
    QList<QByteArray> const fields = bytes.left(bytes.size() - 1).split('\0');
    if (fields.size() < 6)
        return std::nullopt;
    Order out;
    bool memoryRead = false;
    bool secondsRead = false;
    bool threadsRead = false;
    out.limits.memoryBytes = fields.at(0).toLongLong(&memoryRead);
    out.limits.processorSeconds = fields.at(1).toInt(&secondsRead);
    out.threads = fields.at(2).toInt(&threadsRead);
    if (!memoryRead || !secondsRead || !threadsRead || out.limits.memoryBytes <= 0
        || out.limits.processorSeconds <= 0 || out.threads <= 0)
        return std::nullopt;
    if (fields.at(3) == "sound")
        out.kind = Kind::Sound;
    else if (fields.at(3) != "pictures")
        return std::nullopt;
    out.hook = fields.at(4);
    for (qsizetype i = 5; i < fields.size(); ++i) {
        if (fields.at(i).isEmpty())
            return std::nullopt;
        out.files << QFile::decodeName(fields.at(i));
    }
    if (out.kind == Kind::Sound && out.files.size() != 1)
        return std::nullopt;
    return out;
}

ImportProcess::ImportProcess(Kind kind, QStringList files, QObject* parent)
    : QObject(parent)
    , m_kind(kind)
    , m_files(std::move(files))
    , m_limits(limitsFor(kind, m_files))
    , m_reply(fileSizes(m_files))
{
    m_clock.setSingleShot(true);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        stop(tookTooLongMessage(m_limits.clockSeconds));
    });
}

ImportProcess::~ImportProcess()
{
    m_replyReady.reset();
    // Killed if it still runs; the session reaps it.
    m_reader.reset();
}

void ImportProcess::start()
{
    std::unique_ptr<Reader> reader = takeSpare();
    if (!reader)
        reader = Reader::fork();
    if (!reader) {
        stop(stoppedMessage(readerPath().isEmpty() ? QStringLiteral("quillmere-import not found")
                                                   : QStringLiteral("no reader could be started")));
        return;
    }
    m_reader = std::move(reader);
    m_replyPipe = m_reader->reply();
    m_replyReady = std::make_unique<QSocketNotifier>(m_replyPipe, QSocketNotifier::Read);
    connect(m_replyReady.get(), &QSocketNotifier::activated, this, &ImportProcess::receive);
    m_reader->onEnd([this](int exitCode, QProcess::ExitStatus status) { ended(exitCode, status); });
    m_clock.start(m_limits.clockSeconds * 1000);
    // A reader forked ahead takes its order now: the socket has room for
    // any but a list of thousands of files, whose rest goes as the loop
    // turns.
    m_reader->order(order(Order{m_limits, m_kind, hookForTesting(), m_files, threadsForReader()}));
}

bool ImportProcess::readReply()
{
    if (m_replyPipe < 0 || !m_replyOpen)
        return false;
    // The event loop's turn is not held for long: a large reply is read a
    // few megabytes at a time, the rest at its next turns.
    qint64 left = qint64(4) << 20;
    bool read = false;
    m_reply.feed([this, &read, &left](char* into, qint64 room) -> qint64 {
        for (;;) {
            if (left <= 0)
                return 0;
            ssize_t const got = ::read(m_replyPipe, into, size_t(std::min(room, left)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0) {
                m_replyOpen = false;
                if (m_replyReady)
                    m_replyReady->setEnabled(false);
            }
            read = read || got > 0;
            left -= qMax<qint64>(got, 0);
            return got;
        }
    });
    return read;
}

void ImportProcess::cancel()
{
    if (m_finished)
        return;
    m_cancelled = true;
    stop(QString());
}

std::optional<ImportReply::Record> ImportProcess::next()
{
    for (;;) {
        std::optional<ImportReply::Record> record = m_reply.next();
        // What is left in the pipe of a reader that ended is read here.
        if (!record && m_finished && !m_reply.isMalformed() && readReply())
            continue;
        if (record && record->kind == ImportReply::Record::Progress) {
            m_progress = {record->done, record->total};
            continue;
        }
        if (record && record->kind == ImportReply::Record::Sound)
            m_soundTaken = true;
        if (record && record->kind == ImportReply::Record::FileEnd) {
            m_progress = {};
            m_soundTaken = false;
        }
        if (!record && m_reply.isMalformed() && !m_finished)
            stop(malformedMessage());
        // A reply taken whole is the reading's end: the reader's own exit,
        // told through the event loop, is not waited for.
        if (!record && m_reply.isComplete() && !m_finished)
            stop(QString());
        return record;
    }
}

double ImportProcess::progress() const
{
    double const told = m_progress.second > 0 ? double(m_progress.first) / double(m_progress.second) : 0.0;
    if (m_kind != Kind::Sound)
        return told;
    if (m_soundTaken)
        return 1.0;
    // The reader's decoding, then the file's bytes and its samples arriving,
    // a third each.
    std::pair<qint64, qint64> const arriving = m_reply.arriving();
    double const part = arriving.second > 0 ? double(arriving.first) / double(arriving.second) : 0.0;
    return (told + (m_reply.hasSoundFile() ? 1.0 + part : part)) / 3.0;
}

bool ImportProcess::hasEnded() const
{
    return m_finished;
}

QString ImportProcess::failure() const
{
    // A reader that ended by itself sent a whole reply, or a malformed one.
    if (!m_failure.isEmpty() || m_cancelled || m_reply.isComplete())
        return m_failure;
    return malformedMessage();
}

int ImportProcess::currentFile() const
{
    return m_reply.currentFile();
}

void ImportProcess::receive()
{
    if (m_finished)
        return;
    readReply();
    // Nothing is said until a record has come whole, or a large one, which
    // comes in many pieces, has come a step further for the progress.
    std::pair<qint64, qint64> const arriving = m_reply.arriving();
    bool const step = arriving.second > 0 && arriving.first - m_arrivingTold >= arriving.second / 64;
    if (step || arriving.first < m_arrivingTold)
        m_arrivingTold = arriving.first;
    if (m_reply.hasNext() || step)
        emit changed();
}

void ImportProcess::ended(int exitCode, QProcess::ExitStatus status)
{
    if (m_finished)
        return;
    readReply();
    QString failure;
    if (status == QProcess::CrashExit)
        failure = exitCode == SIGXCPU ? tookTooLongMessage(m_limits.processorSeconds)
                                      : stoppedMessage(signalName(exitCode));
    else if (exitCode == exitOutOfMemory)
        failure = tookTooMuchMessage(m_limits.memoryBytes);
    else if (exitCode == exitFileCut)
        failure = fileCutMessage();
    else if (exitCode != 0)
        failure = stoppedMessage(QStringLiteral("exit code %1").arg(exitCode));
    // The records that came whole before the end are still taken.
    stop(failure);
}

void ImportProcess::stop(QString failure)
{
    if (m_finished)
        return;
    m_finished = true;
    m_clock.stop();
    m_failure = m_cancelled ? QString() : std::move(failure);
    if (m_reader && m_reader->isRunning()) {
        m_reader->kill();
        // What it sent after this is not the program's to read.
        m_replyOpen = false;
    }
    if (m_replyReady)
        m_replyReady->setEnabled(false);
    emit changed();
}

QString ImportProcess::tookTooLongMessage(int seconds)
{
    return QCoreApplication::translate("Model::ImportProcess", "Reading it took more than %1 s").arg(seconds);
}

QString ImportProcess::tookTooMuchMessage(qint64 bytes)
{
    return QCoreApplication::translate("Model::ImportProcess", "Reading it took more than %1 MB")
        .arg(bytes >> 20);
}

QString ImportProcess::fileCutMessage()
{
    return QCoreApplication::translate("Model::ImportProcess", "The file was cut short while it was read");
}

QString ImportProcess::stoppedMessage(QString const& how)
{
    return QCoreApplication::translate("Model::ImportProcess", "The reader stopped (%1)").arg(how);
}

QString ImportProcess::malformedMessage()
{
    return QCoreApplication::translate("Model::ImportProcess", "The reader's reply cannot be read");
}

void ImportProcess::awaitChange(QProgressDialog const& progress)
{
    NestedLoop const waiting;
    QEventLoop loop;
    QObject::connect(this, &ImportProcess::changed, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace Model
