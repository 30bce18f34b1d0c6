#include "files/DocumentStore.h"

#include "files/MappedDocument.h"

#include <QBuffer>
#include <QFile>
#include <QFileDevice>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Model {

struct DocumentStore::Data
{
    QByteArray bytes;
    QString fileName;
    // A handle of its own on the file, so that the mapping outlives the
    // caller's device.
    QFile file;
    std::unique_ptr<MappedDocument> mapped;
    mutable std::mutex linksGuard;
    std::vector<std::weak_ptr<PayloadLink>> links;
    // How many links were alive when those gone were last dropped.
    size_t linksAlive = 0;
};

namespace {

// The bytes of a device that cannot be mapped or shared, as a read in binary
// mode gives them.
QByteArray wholeInput(QIODevice* device)
{
    bool const text = device->isTextModeEnabled();
    device->setTextModeEnabled(false);
    QByteArray bytes = device->readAll();
    device->setTextModeEnabled(text);
    return bytes;
}

} // namespace

DocumentStore::DocumentStore()
    : d(std::make_unique<Data>())
{
}

namespace {

// Lets go of mapped files on a thread of its own, one after another. The
// unmapping of a large file, and the last handle on one that a save
// replaced (the system then frees its blocks), wait for the disk: as long as
// a second on a busy one, which the thread that drops a store must not.
class Releaser
{
public:
    static Releaser& instance()
    {
        static Releaser releaser;
        return releaser;
    }

    void release(std::function<void()> work)
    {
        {
            std::lock_guard<std::mutex> const lock(m_mutex);
            m_work.push_back(std::move(work));
        }
        m_queued.notify_one();
    }

private:
    Releaser()
        : m_thread([this] { run(); })
    {
    }

    // What is queued is still let go of before the program ends.
    ~Releaser()
    {
        {
            std::lock_guard<std::mutex> const lock(m_mutex);
            m_stop = true;
        }
        m_queued.notify_one();
        m_thread.join();
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            m_queued.wait(lock, [this] { return m_stop || !m_work.empty(); });
            if (m_work.empty())
                return;
            std::function<void()> work = std::move(m_work.front());
            m_work.pop_front();
            lock.unlock();
            work();
            work = nullptr;
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<std::function<void()>> m_work;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace

DocumentStore::~DocumentStore()
{
    if (!d->mapped)
        return;
    std::shared_ptr<Data> const released(std::move(d));
    Releaser::instance().release([released] {
        // The mapping goes before the handle it was made through.
        released->mapped.reset();
        released->file.close();
    });
}

std::shared_ptr<DocumentStore> DocumentStore::fromBytes(QByteArray bytes)
{
    std::shared_ptr<DocumentStore> store(new DocumentStore);
    store->d->bytes = std::move(bytes);
    return store;
}

std::shared_ptr<DocumentStore> DocumentStore::open(QIODevice* device)
{
    auto* const file = qobject_cast<QFileDevice*>(device);
    if (file && !file->isSequential() && file->pos() == 0 && file->handle() >= 0) {
        std::shared_ptr<DocumentStore> store(new DocumentStore);
        int const handle = ::fcntl(file->handle(), F_DUPFD_CLOEXEC, 0);
        if (handle >= 0
            && store->d->file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            store->d->mapped = std::make_unique<MappedDocument>(&store->d->file);
            if (store->d->mapped->isMapped()) {
                // A file opened from a handle has no name of Qt's; the
                // system still knows the one it was opened under.
                store->d->fileName = file->fileName().isEmpty()
                                         ? QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(handle))
                                         : file->fileName();
                return store;
            }
            store->d->mapped.reset();
            store->d->file.close();
        } else if (handle >= 0) {
            ::close(handle);
        }
    }
    auto* const buffer = qobject_cast<QBuffer*>(device);
    if (buffer && buffer->pos() == 0)
        return fromBytes(buffer->data());
    return fromBytes(wholeInput(device));
}

QByteArrayView DocumentStore::bytes() const
{
    if (d->mapped)
        return d->mapped->bytes();
    return d->bytes;
}

bool DocumentStore::isMapped() const
{
    return d->mapped != nullptr;
}

bool DocumentStore::changed() const
{
    return d->mapped && d->mapped->changed();
}

QString const& DocumentStore::fileName() const
{
    return d->fileName;
}

bool DocumentStore::isReplaced() const
{
    if (!d->mapped || d->fileName.isEmpty())
        return false;
    struct stat read = {};
    struct stat named = {};
    if (::fstat(d->file.handle(), &read) != 0)
        return false;
    return ::stat(QFile::encodeName(d->fileName).constData(), &named) != 0 || named.st_dev != read.st_dev
           || named.st_ino != read.st_ino;
}

bool DocumentStore::resized() const
{
    return d->mapped && d->mapped->resized();
}

int DocumentStore::copy(qsizetype begin, char* data, qsizetype size) const
{
    if (!d->mapped) {
        std::memcpy(data, d->bytes.constData() + begin, size_t(size));
        return 0;
    }
    while (size > 0) {
        ssize_t const got = ::pread(d->file.handle(), data, size_t(size), off_t(begin));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0) {
            std::memset(data, 0, size_t(size));
            return 0;
        }
        data += got;
        begin += got;
        size -= got;
    }
    return 0;
}

void DocumentStore::readOnlyWhatIsTouched(bool only) const
{
    if (d->mapped)
        d->mapped->readOnlyWhatIsTouched(only);
}

void DocumentStore::adopt(std::weak_ptr<PayloadLink> link) const
{
    std::lock_guard<std::mutex> const lock(d->linksGuard);
    // Those gone are dropped whenever the list has doubled since, so that it
    // stays within twice the links alive.
    if (d->links.size() >= 2 * d->linksAlive + 64) {
        d->links.erase(std::remove_if(d->links.begin(), d->links.end(),
                                      [](std::weak_ptr<PayloadLink> const& held) { return held.expired(); }),
                       d->links.end());
        d->linksAlive = d->links.size();
    }
    d->links.push_back(std::move(link));
}

std::vector<std::shared_ptr<PayloadLink>> DocumentStore::links() const
{
    std::lock_guard<std::mutex> const lock(d->linksGuard);
    std::vector<std::shared_ptr<PayloadLink>> alive;
    for (std::weak_ptr<PayloadLink> const& held : d->links) {
        if (std::shared_ptr<PayloadLink> link = held.lock())
            alive.push_back(std::move(link));
    }
    return alive;
}

void DocumentStore::readAhead(qsizetype begin, qsizetype size) const
{
    if (!d->mapped)
        return;
    // The system reads no more than its read-ahead window (a few megabytes)
    // for one request, and drops the rest of it: a longer range is asked for
    // in pieces.
    constexpr qsizetype piece = qsizetype(2) << 20;
    for (qsizetype at = begin; at < begin + size; at += piece)
        ::posix_fadvise(d->file.handle(), off_t(at), off_t(std::min(piece, begin + size - at)), POSIX_FADV_WILLNEED);
}

void DocumentStore::forget(qsizetype begin, qsizetype size) const
{
    if (d->mapped && size > 0)
        ::posix_fadvise(d->file.handle(), off_t(begin), off_t(size), POSIX_FADV_DONTNEED);
}

} // namespace Model
