// The import reader: reads the user's picture or sound files for the
// program (ImportReader) and writes what they hold to its standard output
// as ImportReply's records. It may be started ahead of the files it is to
// read, so that its own start is not on an import's path: it readies itself
// and then waits for its order on its standard input (ImportProcess::order()).
// Only once the order has come whole does it set its limits, before it
// opens a file: address space (what it maps then and the memory given),
// processor time (what it has spent and the seconds given), no core file.
// An allocation refused at the limit ends it at once with exitOutOfMemory,
// so that the program can say why, rather than have a reader take the
// failure for damage; a file cut short while it is mapped, with
// exitFileCut. The order may name a hook for tests instead of
// reading (spin, sleep, allocate, crash), or one that reads but stops for
// good before it sends a large record, a sound's (stall), or once it has
// sent its whole reply (linger), or one that cuts the file it reads to
// nothing before its first large record (truncate).
#include "imports/ImportProcess.h"
#include "imports/ImportReader.h"
#include "images/PictureLimit.h"
#include "media/FfmpegLibraries.h"
#include "memory/SpareMemory.h"

#include <QGuiApplication>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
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
// The bytes taken, which its limit then counts as the files'.
qint64 warmHeap()
{
#ifdef QUILLMERE_SANITIZED
    return 0;
#else
    constexpr qint64 block = qint64(1) << 20;
    constexpr int blocks = 16;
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
    // Each thread's own arena would reserve address space of its own.
    mallopt(M_ARENA_MAX, 2);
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
    // Larger pieces of a large reply: fewer turns of the program's loop.
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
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
    bool const written = sound ? Model::ImportReader::readSound(order->files.first(), *out)
                               : Model::ImportReader::readPictures(order->files, *out);
    // Everything it wrote went straight out: nothing is left to take down.
    std::fflush(nullptr);
    if (order->hook == "linger") {
        for (;;)
            pause();
    }
    _exit(written ? 0 : 2);
}
