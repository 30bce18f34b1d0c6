// The import reader: reads the user's picture or sound files for the
// program (ImportReader) and writes what they hold to its standard output
// as ImportReply's records. Started as "session", it is the session's reader
// (ReaderSession), which forks a reader for each import, its libraries
// loaded once for all of them. A reader may be forked ahead of the files it
// is to read: it readies itself and then waits for its order on its
// standard input (ImportProcess::order()).
// Only once the order has come whole does it set its limits, before it
// opens a file: address space (what it maps then and the memory given),
// processor time (what it has spent and the seconds given), no core file.
// An allocation refused at the limit ends it at once with exitOutOfMemory,
// so that the program can say why, rather than have a reader take the
// failure for damage; a file cut short while it is mapped, with
// exitFileCut. The order may name a hook for tests instead of
// reading (spin, sleep, allocate, crash, or hoard: a reply of frames that
// would make the program hold gigabytes, or crumbs: one of millions of
// bands of a byte), or one that reads but stops for
// good before it sends a large record, a sound's (stall), or once it has
// sent its whole reply (linger), or one that cuts the file it reads to
// nothing before its first large record (truncate).
#include "imports/ImportProcess.h"
#include "imports/ImportReader.h"
#include "imports/ReaderSession.h"
#include "images/PictureLimit.h"
#include "media/FfmpegLibraries.h"
#include "memory/SpareMemory.h"

#include <QGuiApplication>
#include <QFile>
#include <QStringList>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <unordered_map>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define QUILLMERE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUILLMERE_SANITIZED 1
#endif

namespace {

[[noreturn]] void outOfMemory()
{
    _exit(Model::ImportProcess::exitOutOfMemory);
}

#ifndef QUILLMERE_SANITIZED
bool limited = false;
#endif

// The address space the process maps now.
qint64 mappedBytes()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    long long pages = 0;
    if (std::fscanf(statm, "%lld", &pages) != 1)
        pages = 0;
    std::fclose(statm);
    return qint64(pages) * sysconf(_SC_PAGESIZE);
}

// The processor time the process has spent so far, in whole seconds up.
qint64 spentSeconds()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    qint64 const micro = (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000
                         + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    return (micro + 999999) / 1000000;
}

// A reader's memory comes from the system a page at a time as it is first
// touched, which on a virtual machine costs tens of microseconds a page: a
// GIF of 40 frames of 640 x 480 spent a tenth of its reading on them. The
// reader takes the first megabytes of its heap at once while it waits for
// its order, and its allocator keeps what is freed (the program's threshold
// for blocks of their own, no trimming: the reader ends with its files).
// As much as such a GIF's reading takes of it: it took under 4 MB, and the
// 16 MB taken before cost as many faults again as the whole reading, where
// the system had no large pages to give.
// The bytes taken, which its limit then counts as the files'.
qint64 warmHeap()
{
#ifdef QUILLMERE_SANITIZED
    return 0;
#else
    constexpr qint64 block = qint64(1) << 20;
    constexpr int blocks = 4;
    static_assert(block < Model::SpareMemory::largeBlock);
    Model::SpareMemory::returnLargeBlocks();
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    long const page = sysconf(_SC_PAGESIZE);
    std::vector<char*> taken;
    for (int i = 0; i < blocks; ++i) {
        auto* bytes = static_cast<char*>(malloc(size_t(block)));
        if (!bytes)
            break;
        // Its pages made at once where the system can, touched otherwise.
        auto const first = (quintptr(bytes) + quintptr(page) - 1) & ~quintptr(page - 1);
        auto const end = (quintptr(bytes) + quintptr(block)) & ~quintptr(page - 1);
        if (end <= first || madvise(reinterpret_cast<void*>(first), size_t(end - first), MADV_POPULATE_WRITE) != 0)
            std::memset(bytes, 0, size_t(block));
        taken.push_back(bytes);
    }
    for (char* bytes : taken)
        free(bytes);
    return qint64(taken.size()) * block;
#endif
}

void setLimits(qint64 memory, qint64 seconds, qint64 warmed)
{
    // The time its start took was not the file's: the limit counts from now.
    qint64 const from = spentSeconds();
    // Past the soft limit the process is told (SIGXCPU, which ends it); a
    // second later it is killed.
    rlimit const processor{rlim_t(from + seconds), rlim_t(from + seconds + 1)};
    setrlimit(RLIMIT_CPU, &processor);
#ifndef QUILLMERE_SANITIZED
    rlim_t const space = rlim_t(std::max<qint64>(mappedBytes() - warmed, 0) + memory);
    rlimit const address{space, space};
    setrlimit(RLIMIT_AS, &address);
    limited = true;
#else
    // The sanitizer's shadow memory takes terabytes of address space.
    Q_UNUSED(memory);
    Q_UNUSED(warmed);
#endif
}

// The reader's threads share the first arena, and Qt's pool of threads,
// which converts large pictures in parts, has its one thread made before
// the limits are set, kept for the reader's life: a thread the pool failed
// to make at the address space's limit lost its part of a conversion, which
// then waited for good, and the stacks of the threads it made, one a core,
// counted against the files, 8 MB each. Its parts then run one after the
// other, as they would on the thread that waits for them.
void startThreads()
{
#ifndef QUILLMERE_SANITIZED
    // A thread's own arena would reserve 64 MB of address space of its own.
    mallopt(M_ARENA_MAX, 1);
#endif
    QThreadPool* const pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(1);
    pool->start([] {});
}

// What a test asks the reader to do instead of reading.
void runHook(QByteArray const& hook)
{
    if (hook == "spin") {
        for (volatile quint64 i = 0;; i = i + 1) {
        }
    } else if (hook == "sleep") {
        for (;;)
            pause();
    } else if (hook == "allocate") {
        std::vector<char*> held;
        for (;;) {
            char* block = new char[1 << 20];
            std::memset(block, 1, 1 << 20);
            held.push_back(block);
        }
    } else if (hook == "crash") {
        std::abort();
    }
}

// What a reader taken over by what it reads could send, as a test asks: for
// each file, frames that each name as many groups as a frame may, each
// frame's list unlike the one before it, some 256 MB held for 64 MB sent.
bool writeHoard(QIODevice& out, int files)
{
    using Reply = Model::ImportReply;
    QSize const size(16, 1024);
    qint64 const rows = qint64(size.height()) * (1 + 4 * qint64(size.width()));
    constexpr int groups = Reply::mostGroupsInAFrame;
    Model::BandedPicture::Band small;
    small.deflated = QByteArray(1, '\3');
    small.rawSize = 1;
    Model::BandedPicture::Band rest = small;
    rest.rawSize = rows - (groups - 1);
    if (out.write(Reply::header()) < 0)
        return false;
    for (int file = 0; file < files; ++file) {
        if (out.write(Reply::band(file, small) + Reply::band(file, rest) + Reply::group(file, {0})
                      + Reply::group(file, {1}))
            < 0)
            return false;
        for (int frame = 0; frame < 256; ++frame) {
            std::vector<quint32> named(groups, 0);
            named[size_t(frame % groups)] = 1;
            if (out.write(Reply::frame(file, size, named)) < 0)
                return false;
        }
        if (out.write(Reply::fileEnd(file)) < 0)
            return false;
    }
    return true;
}

// What a reader taken over by what it reads could send, as a test asks: for
// each file, a million bands of a byte, each costing the program its
// bookkeeping, some 200 MB held for 33 MB sent.
bool writeCrumbs(QIODevice& out, int files)
{
    using Reply = Model::ImportReply;
    Model::BandedPicture::Band crumb;
    crumb.deflated = QByteArray(1, '\3');
    crumb.rawSize = 1;
    constexpr int bands = 1 << 20;
    constexpr int perWrite = 1 << 12;
    if (out.write(Reply::header()) < 0)
        return false;
    for (int file = 0; file < files; ++file) {
        QByteArray const one = Reply::band(file, crumb);
        QByteArray const many = one.repeated(perWrite);
        for (int sent = 0; sent < bands; sent += perWrite)
            if (out.write(many) < 0)
                return false;
        if (out.write(Reply::fileEnd(file)) < 0)
            return false;
    }
    return true;
}

// The reply as written, with what a test asks done before its first write
// of at least the size given: a reader caught in the middle of a file, or a
// file cut short while the reader has it.
class HookedOutput : public QIODevice
{
public:
    HookedOutput(QIODevice& out, qint64 large, std::function<void()> before)
        : m_out(out)
        , m_large(large)
        , m_before(std::move(before))
    {
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(char const* data, qint64 size) override
    {
        if (size >= m_large && m_before)
            std::exchange(m_before, {})();
        return m_out.write(data, size);
    }

private:
    QIODevice& m_out;
    qint64 m_large;
    std::function<void()> m_before;
};

// A file that shrinks while its bytes are mapped ends the reader at the
// first page of them gone: it says so rather than be taken for a crash.
void fileCut(int)
{
    _exit(Model::ImportProcess::exitFileCut);
}

} // namespace

#ifndef QUILLMERE_SANITIZED
// Allocations refused at the address space's limit end the reader as out of
// memory, whatever library asked.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t size)
{
    void* p = __libc_malloc(size);
    if (!p && size && limited)
        outOfMemory();
    return p;
}

void* calloc(size_t count, size_t size)
{
    void* p = __libc_calloc(count, size);
    if (!p && count && size && limited)
        outOfMemory();
    return p;
}

void* realloc(void* old, size_t size)
{
    void* p = __libc_realloc(old, size);
    if (!p && size && limited)
        outOfMemory();
    return p;
}

void* memalign(size_t alignment, size_t size)
{
    void* p = __libc_memalign(alignment, size);
    if (!p && size && limited)
        outOfMemory();
    return p;
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = memalign(alignment, size);
    if (!p && size)
        return ENOMEM;
    *out = p;
    return 0;
}
}
#endif

namespace {

// The order on the standard input, read to its end; none when it is not
// one the program writes.
std::optional<Model::ImportProcess::Order> readOrder()
{
    QByteArray order;
    for (;;) {
        if (order.size() >= Model::ImportProcess::mostOrderBytes)
            return std::nullopt;
        qsizetype const size = order.size();
        order.resize(std::min<qsizetype>(size + (qsizetype(1) << 16), Model::ImportProcess::mostOrderBytes));
        ssize_t const got = read(STDIN_FILENO, order.data() + size, size_t(order.size() - size));
        if (got < 0 && errno == EINTR) {
            order.resize(size);
            continue;
        }
        order.resize(size + qsizetype(std::max<ssize_t>(got, 0)));
        if (got <= 0)
            break;
    }
    return Model::ImportProcess::readOrder(order);
}

// Reads the files its order on the standard input names, its reply to the
// standard output; the process's exit code.
int readFiles()
{
    // Larger pieces of a large reply: fewer turns of the program's loop.
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    startThreads();
    qint64 const warmed = warmHeap();

    std::optional<Model::ImportProcess::Order> const order = readOrder();
    if (!order)
        return 2;
    setLimits(order->limits.memoryBytes, order->limits.processorSeconds, warmed);
    runHook(order->hook);
    bool const sound = order->kind == Model::ImportProcess::Kind::Sound;
    // Loading the sound decoder's libraries goes on while the file is read.
    if (sound)
        FfmpegLibraries::loadInBackground();

    struct sigaction onCut{};
    onCut.sa_handler = fileCut;
    sigaction(SIGBUS, &onCut, nullptr);

    QFile file;
    if (!file.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 2;
    std::optional<HookedOutput> hooked;
    if (order->hook == "stall") {
        hooked.emplace(file, qint64(1) << 20, [] {
            for (;;)
                pause();
        });
    } else if (order->hook == "truncate") {
        QByteArray const path = QFile::encodeName(order->files.first());
        hooked.emplace(file, qint64(1) << 16, [path] { truncate(path.constData(), 0); });
    }
    QIODevice* out = &file;
    if (hooked && hooked->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        out = &*hooked;
    if (order->hook == "hoard")
        return writeHoard(*out, int(order->files.size())) ? 0 : 2;
    if (order->hook == "crumbs")
        return writeCrumbs(*out, int(order->files.size())) ? 0 : 2;
    bool const written = sound ? Model::ImportReader::readSound(order->files.first(), *out)
                               : Model::ImportReader::readPictures(order->files, *out, order->threads,
                                                                   order->limits.memoryBytes);
    // Everything it wrote went straight out: nothing is left to take down.
    std::fflush(nullptr);
    if (order->hook == "linger") {
        for (;;)
            pause();
    }
    return written ? 0 : 2;
}

using Message = Model::ReaderSession::Message;

bool tell(int socket, Message const& message)
{
    for (;;) {
        if (send(socket, &message, sizeof(message), MSG_NOSIGNAL) == ssize_t(sizeof(message)))
            return true;
        if (errno != EINTR)
            return false;
    }
}

// The next message from the program, with the ends it passes; none once
// the program is gone. A message it never sends is passed over.
std::optional<Message> nextMessage(int socket, std::vector<int>* ends)
{
    for (;;) {
        Message message;
        char room[CMSG_SPACE(2 * sizeof(int))] = {};
        iovec part{&message, sizeof(message)};
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = room;
        header.msg_controllen = sizeof(room);
        ssize_t const got = recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        ends->clear();
        for (cmsghdr* given = CMSG_FIRSTHDR(&header); given; given = CMSG_NXTHDR(&header, given)) {
            if (given->cmsg_level != SOL_SOCKET || given->cmsg_type != SCM_RIGHTS)
                continue;
            size_t const count = (given->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int end;
                std::memcpy(&end, CMSG_DATA(given) + i * sizeof(int), sizeof(int));
                ends->push_back(end);
            }
        }
        bool const whole = got == ssize_t(sizeof(message)) && !(header.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
        if (whole && (message.kind == Message::Kill || (message.kind == Message::Fork && ends->size() == 2)))
            return message;
        for (int end : *ends)
            close(end);
    }
}

// The session: forks a reader for each fork the program asks for on its
// standard input (a socket), kills one when asked, and tells of each
// reader's end. It reads no file itself, and its only thread forks: a
// reader starts as the session is, its libraries loaded. It ends, its
// readers with it, once the program is gone.
int serveSession()
{
    // The sound decoder's libraries, loaded once here on this thread: a
    // reader of a sound finds them loaded.
    FfmpegLibraries::load();
    int const socket = STDIN_FILENO;
    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &children, &before);
    int const ended = signalfd(-1, &children, SFD_NONBLOCK | SFD_CLOEXEC);
    if (ended < 0)
        return 2;
    pid_t const session = getpid();
    std::unordered_map<pid_t, quint64> readers;
    std::vector<int> ends;
    for (;;) {
        pollfd watched[2] = {{socket, POLLIN, 0}, {ended, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watched[1].revents) {
            signalfd_siginfo told;
            while (read(ended, &told, sizeof(told)) == ssize_t(sizeof(told))) {
            }
            int status = 0;
            for (pid_t reader; (reader = waitpid(-1, &status, WNOHANG)) > 0;) {
                auto const found = readers.find(reader);
                if (found == readers.end())
                    continue;
                tell(socket, Message{Message::Ended, status, found->second});
                readers.erase(found);
            }
        }
        if (!watched[0].revents)
            continue;
        std::optional<Message> const message = nextMessage(socket, &ends);
        if (!message)
            break;
        if (message->kind == Message::Kill) {
            for (auto const& [reader, id] : readers)
                if (id == message->id)
                    kill(reader, SIGKILL);
            continue;
        }
        pid_t const reader = fork();
        if (reader == 0) {
            // The reader: dies with the session, reads its order from the
            // first end and writes its reply to the second.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != session)
                _exit(2);
            sigprocmask(SIG_SETMASK, &before, nullptr);
            close(ended);
            if (dup2(ends[0], STDIN_FILENO) < 0 || dup2(ends[1], STDOUT_FILENO) < 0)
                _exit(2);
            close(ends[0]);
            close(ends[1]);
            _exit(readFiles());
        }
        close(ends[0]);
        close(ends[1]);
        if (reader < 0)
            tell(socket, Message{Message::Ended, W_EXITCODE(2, 0), message->id});
        else
            readers.emplace(reader, message->id);
    }
    for (auto const& entry : readers)
        kill(entry.first, SIGKILL);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    rlimit const core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    std::set_new_handler(outOfMemory);

    // A picture whose file gives no resolution takes the screen's, as in the
    // program; the reader shows nothing.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    Model::PictureLimit::setReaderLimit();
    if (argc > 1 && std::strcmp(argv[1], "session") == 0)
        _exit(serveSession());
    _exit(readFiles());
}
