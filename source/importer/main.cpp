// The import reader: reads the user's picture or sound files for the
// program (ImportReader) and writes what they hold to its standard output
// as ImportReply's records. It runs under limits it sets on itself before it
// opens a file: address space (its own at start and the memory given),
// processor time, no core file. An allocation refused at the limit ends it
// at once with exitOutOfMemory, so that the program can say why, rather
// than have a reader take the failure for damage. Arguments:
//   quillmere-import MEMORY_BYTES PROCESSOR_SECONDS pictures|sound FILE...
// A hook for tests may come first: --hook=spin|sleep|allocate|crash.
#include "imports/ImportProcess.h"
#include "imports/ImportReader.h"
#include "images/PictureLimit.h"
#include "media/FfmpegLibraries.h"

#include <QGuiApplication>
#include <QFile>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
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

void setLimits(qint64 memory, qint64 seconds)
{
    rlimit const core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    // Past the soft limit the process is told (SIGXCPU, which ends it); a
    // second later it is killed.
    rlimit const processor{rlim_t(seconds), rlim_t(seconds + 1)};
    setrlimit(RLIMIT_CPU, &processor);
#ifndef QUILLMERE_SANITIZED
    // Each thread's own arena would reserve address space of its own.
    mallopt(M_ARENA_MAX, 2);
    rlim_t const space = rlim_t(mappedBytes() + memory);
    rlimit const address{space, space};
    setrlimit(RLIMIT_AS, &address);
    limited = true;
#else
    // The sanitizer's shadow memory takes terabytes of address space.
    Q_UNUSED(memory);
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

int main(int argc, char** argv)
{
    std::vector<char*> args(argv + 1, argv + argc);
    QByteArray hook;
    if (!args.empty() && std::strncmp(args.front(), "--hook=", 7) == 0) {
        hook = args.front() + 7;
        args.erase(args.begin());
    }
    if (args.size() < 4)
        return 2;
    qint64 const memory = std::atoll(args[0]);
    qint64 const seconds = std::atoll(args[1]);
    if (memory <= 0 || seconds <= 0)
        return 2;
    setLimits(memory, seconds);
    std::set_new_handler(outOfMemory);

    // A picture whose file gives no resolution takes the screen's, as in the
    // program; the reader shows nothing.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    Model::PictureLimit::setReaderLimit();
    runHook(hook);

    bool const sound = std::strcmp(args[2], "sound") == 0;
    // Loading the sound decoder's libraries goes on while the file is read.
    if (sound)
        FfmpegLibraries::loadInBackground();
    QStringList files;
    for (size_t i = 3; i < args.size(); ++i)
        files << QString::fromLocal8Bit(args[i]);
    // Larger pieces of a large reply: fewer turns of the program's loop.
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    QFile out;
    if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 2;
    bool const written = sound ? Model::ImportReader::readSound(files.first(), out)
                               : Model::ImportReader::readPictures(files, out);
    // Everything it wrote went straight out: nothing is left to take down.
    std::fflush(nullptr);
    _exit(written ? 0 : 2);
}
