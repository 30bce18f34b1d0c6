#include "TestSupport.h"

#include "RunningChildren.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUILLMERE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLMERE_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef QUILLMERE_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>

#endif

#ifdef QUILLMERE_ADDRESS_SANITIZER
// Under the address sanitizer no library is ever unloaded. Closing a window
// unloads the OpenGL driver and destroying the application object unloads
// plugins; the leak check that comes later would then find what such a
// library keeps for itself unreachable, with no library to name it by. The
// executable's definition comes first for every library, loaded now or later.
extern "C" int dlclose(void*)
{
    return 0;
}
#endif

namespace TestSupport {

namespace {

// A "Vm...:   123 kB" line of the process status, in bytes; -1 without it.
qint64 statusBytes(QByteArray const& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray const& line : status.readAll().split('\n')) {
        if (!line.startsWith(key))
            continue;
        QList<QByteArray> const fields = line.mid(key.size()).simplified().split(' ');
        bool ok = false;
        qint64 const kilobytes = fields.value(0).toLongLong(&ok);
        return ok ? kilobytes * 1024 : -1;
    }
    return -1;
}

} // namespace

double processorSeconds()
{
    // The import reader's session forks and reaps the readers: their time
    // counts in its own while it runs.
    double seconds = runningChildrenSeconds(getpid(), true);
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        seconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                   + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return seconds;
}

QList<ChildProcess> childProcesses(QByteArray const& name, qint64 parent)
{
    QList<ChildProcess> found;
    QByteArray const self = QByteArray::number(parent > 0 ? parent : qint64(getpid()));
    long const ticks = sysconf(_SC_CLK_TCK);
    for (QString const& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        QByteArray const line = stat.readAll();
        // pid (name) state parent ... utime stime, the 14th and 15th.
        qsizetype const close = line.lastIndexOf(')');
        QList<QByteArray> const after = line.mid(close + 2).split(' ');
        if (close > 0 && after.size() > 12 && line.mid(line.indexOf('(') + 1).startsWith(name.left(15))
            && after.at(1) == self)
            found << ChildProcess{entry.toLongLong(),
                                  double(after.at(11).toLongLong() + after.at(12).toLongLong()) / double(ticks)};
    }
    return found;
}

PeakMemory::PeakMemory()
{
#ifdef QUILLMERE_ADDRESS_SANITIZER
    // The address sanitizer keeps freed memory aside and adds its shadow:
    // the resident size then tells little of the program's own needs.
#else
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    // "5" restarts the high-water mark at the present resident size.
    if (reset.open(QIODevice::WriteOnly) && reset.write("5") == 1 && reset.flush())
        m_start = statusBytes("VmRSS:");
#endif
}

double workSlowdown()
{
#ifdef QUILLMERE_ADDRESS_SANITIZER
    return 10.0;
#else
    return 1.0;
#endif
}

qint64 PeakMemory::rise() const
{
    qint64 const peak = statusBytes("VmHWM:");
    return m_start < 0 || peak < 0 ? -1 : std::max<qint64>(0, peak - m_start);
}

struct Watchdog::Data
{
    std::mutex guard;
    std::condition_variable changed;
    bool ended = false;
    std::thread thread;
};

Watchdog::Watchdog(int seconds, char const* what)
    : d(std::make_unique<Data>())
{
    d->thread = std::thread([data = d.get(), seconds, what] {
        std::unique_lock<std::mutex> lock(data->guard);
        if (!data->changed.wait_for(lock, std::chrono::seconds(seconds), [data] { return data->ended; }))
            qFatal("%s (after %d s)", what, seconds);
    });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> const lock(d->guard);
        d->ended = true;
    }
    d->changed.notify_all();
    d->thread.join();
}

void isolateSettings()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quillmere.org"));
}

void clearSettings()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

QByteArray fileContents(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double residentShare(QString const& path, qint64 from, qint64 to)
{
    struct statfs system = {};
    if (::statfs(QFile::encodeName(path).constData(), &system) != 0 || system.f_type == TMPFS_MAGIC
        || system.f_type == RAMFS_MAGIC)
        return -1.0;
    int const handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return -1.0;
    qint64 const page = ::sysconf(_SC_PAGESIZE);
    qint64 const begin = from / page * page;
    size_t const length = size_t(to - begin);
    void* const mapped = length > 0 ? ::mmap(nullptr, length, PROT_READ, MAP_SHARED, handle, off_t(begin)) : MAP_FAILED;
    ::close(handle);
    if (mapped == MAP_FAILED)
        return -1.0;
    std::vector<unsigned char> pages((length + size_t(page) - 1) / size_t(page));
    double share = -1.0;
    if (::mincore(mapped, length, pages.data()) == 0)
        share = double(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; }))
                / double(std::max<size_t>(1, pages.size()));
    ::munmap(mapped, length);
    return share;
}

int largestDifference(QImage const& a, QImage const& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            QRgb const p = a.pixel(x, y);
            QRgb const q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

QImage noise(QSize const& size, quint32 seed)
{
    QImage image(size, QImage::Format_ARGB32);
    quint32 state = seed;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            line[x] = state;
        }
    }
    return image;
}

bool deliverPostedEvents(int timeoutMs)
{
    // Posted events are delivered in the order they were posted; the flag
    // outlives a wait that gives up.
    auto const delivered = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        qApp, [delivered] { *delivered = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([delivered] { return *delivered; }, timeoutMs);
}

void checkLeaks()
{
#ifdef QUILLMERE_ADDRESS_SANITIZER
    __lsan_do_leak_check();
#endif
}

LeaksIgnored::LeaksIgnored()
{
#ifdef QUILLMERE_ADDRESS_SANITIZER
    __lsan_disable();
#endif
}

LeaksIgnored::~LeaksIgnored()
{
#ifdef QUILLMERE_ADDRESS_SANITIZER
    __lsan_enable();
#endif
}

} // namespace TestSupport
