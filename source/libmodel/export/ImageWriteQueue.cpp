#include "export/ImageWriteQueue.h"

#include "export/ExportMemory.h"
#include "export/RepeatedImages.h"
#include "files/FileSystem.h"
#include "files/FileWriter.h"
#include "memory/MemoryBudget.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <limits>
#include <cerrno>
#include <new>
#include <vector>

namespace Model {

namespace {

// Of the memory below, no more than a part of the caches' budget, which
// follows the machine: under a memory limit, an export's frames in flight
// at 4K were enough to have the program killed. An export's own share is
// left out (ExportMemory::allowance): under a limit, its request enlarges
// the whole.
qint64 budgetPart(ExportMemory const* memory, qint64 most, int divisor)
{
    return memory ? memory->allowance(most, divisor)
                  : std::min(most, MemoryBudget::shared().total() / divisor);
}

// Memory for images waiting in the queue, and for the encoders' own working
// copies while they run.
qint64 waitingBudget(ExportMemory const* memory)
{
    return budgetPart(memory, qint64(256) << 20, 4);
}

qint64 encodingBudget()
{
    return budgetPart(nullptr, qint64(1024) << 20, 2);
}

// Memory for the images kept to find repeats among the next ones: a few
// cycles' worth of frames at the common sizes.
qint64 repeatsBudget(ExportMemory const* memory)
{
    return budgetPart(memory, qint64(256) << 20, 4);
}

// Files that copy an earlier file's bytes, besides those that make images.
constexpr int CopiesPerImage = 4;

qint64 pixelsOf(QSize const& size)
{
    return std::max<qint64>(1, qint64(std::max(size.width(), 1)) * std::max(size.height(), 1));
}

// Bytes an encoder holds per pixel besides its image: the PNG encoder
// little more than its output; the OpenEXR encoder a straight copy, four
// float planes and its output.
qint64 encodingBytesPerPixel(ExportImage::Format format)
{
    return format == ExportImage::OpenEXR ? 4 + 16 + 8 : 4;
}

// How many images may be under way at once, on as many threads, for images
// of the size: as many as the cores allow, within a memory budget that
// large frames would otherwise exceed; an export's frames in flight, when
// it has them.
int threadsFor(ExportImage::Format format, QSize const& imageSize, ExportMemory const* memory)
{
    if (memory)
        return std::clamp(memory->frames(), 1, WorkerService::shared().workers());
    return int(std::clamp<qint64>(encodingBudget() / ImageWriteQueue::bytesInFlight(format, imageSize),
                                  1, WorkerService::shared().workers()));
}

int waitingRoomFor(QSize const& imageSize, ExportMemory const* memory)
{
    return int(std::min<qint64>(std::numeric_limits<int>::max(),
                                std::max<qint64>(2, waitingBudget(memory) / (pixelsOf(imageSize) * 4))));
}

} // namespace

qint64 ImageWriteQueue::bytesInFlight(ExportImage::Format format, QSize const& imageSize)
{
    return pixelsOf(imageSize) * (4 + encodingBytesPerPixel(format));
}

ImageWriteQueue::ImageWriteQueue(ExportImage::Format format, QSize const& imageSize,
                                 Committed committed, ExportMemory const* memory)
    : m_format(format)
    , m_committed(std::move(committed))
    , m_threads(threadsFor(format, imageSize, memory))
    , m_waitingRoom(waitingRoomFor(imageSize, memory))
    , m_repeats(std::make_shared<RepeatedImages>(repeatsBudget(memory)))
    , m_encoded(std::make_shared<std::atomic<int>>(0))
    , m_wake(std::make_shared<Wake>())
    , m_placer(std::make_shared<Placer>(m_wake))
{
    m_workers.setMostRunning(m_threads);
    m_placing.setMaxThreadCount(1);
}

void ImageWriteQueue::setThreads(int threads)
{
    threads = std::clamp(threads, 1, WorkerService::shared().workers());
    m_threads = threads;
    m_workers.setMostRunning(threads);
}

ImageWriteQueue::~ImageWriteQueue()
{
    setWake({});
    stop();
}

// Tells the caller, once until it looks, that there is something to take in.
class ImageWriteQueue::Wake
{
public:
    void operator()()
    {
        if (m_told.exchange(true))
            return;
        QMutexLocker const lock(&m_mutex);
        if (m_wake)
            m_wake();
    }

    // The caller looks now: what happens from here on is told again.
    void looked() { m_told = false; }

    void set(std::function<void()> wake)
    {
        QMutexLocker const lock(&m_mutex);
        m_wake = std::move(wake);
        m_told = false;
    }

private:
    QMutex m_mutex;
    std::function<void()> m_wake;
    std::atomic<bool> m_told{false};
};

// Puts the files handed on in place, in order, on the placing thread: it
// takes all that wait at once, renames them one after another and syncs
// their folder once for them all.
class ImageWriteQueue::Placer
{
public:
    struct Entry
    {
        std::shared_ptr<FileWriter> file;
        bool written = false;
        std::promise<Outcome> outcome;
    };

    explicit Placer(std::shared_ptr<Wake> wake)
        : m_wake(std::move(wake))
    {
    }

    void hand(std::vector<Entry> entries, QThreadPool& thread, std::shared_ptr<Placer> const& self)
    {
        QMutexLocker lock(&m_mutex);
        for (Entry& entry : entries)
            m_waiting.push_back(std::move(entry));
        if (m_draining)
            return;
        m_draining = true;
        lock.unlock();
        thread.start([self] { self->drain(); });
    }

    // Files handed on from now on, and those waiting, are dropped.
    void drop() { m_dropping = true; }

private:
    void drain()
    {
        for (;;) {
            QMutexLocker lock(&m_mutex);
            if (m_waiting.empty()) {
                m_draining = false;
                return;
            }
            std::vector<Entry> batch = std::move(m_waiting);
            m_waiting.clear();
            lock.unlock();
            place(batch);
            (*m_wake)();
        }
    }

    void place(std::vector<Entry>& batch)
    {
        std::vector<Outcome> outcomes(batch.size());
        // The folders of the files renamed, each synced once after them all.
        QStringList folders;
        std::vector<int> folderOf(batch.size(), -1);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            FileWriter& file = *batch[i].file;
            // The work stopped, or a file before this one failed: no file
            // after it takes its name.
            if (m_dropping || m_failed) {
                file.discard();
                continue;
            }
            if (batch[i].written && file.commit(FileWriter::FolderSync::ByCaller)) {
                QString const folder = file.folder();
                int index = int(folders.indexOf(folder));
                if (index < 0) {
                    index = int(folders.size());
                    folders << folder;
                }
                folderOf[i] = index;
                outcomes[i].placed = Placed::InPlace;
                continue;
            }
            file.discard();
            m_failed = true;
            outcomes[i] = {Placed::Failed, file.errorString()};
        }
        std::vector<int> folderErrors;
        for (QString const& folder : folders)
            folderErrors.push_back(FileSystem::syncFolder(folder));
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (folderOf[i] >= 0 && folderErrors[folderOf[i]] != 0)
                outcomes[i] = {Placed::InPlaceUnsynced,
                               FileWriter::systemReason(folderErrors[folderOf[i]])};
            batch[i].outcome.set_value(outcomes[i]);
        }
    }

    std::shared_ptr<Wake> m_wake;
    QMutex m_mutex;
    std::vector<Entry> m_waiting;
    bool m_draining = false;
    std::atomic<bool> m_dropping{false};
    // On the placing thread only.
    bool m_failed = false;
};

void ImageWriteQueue::setWake(std::function<void()> wake)
{
    m_wake->set(std::move(wake));
}

bool ImageWriteQueue::add(QImage const& image, QString const& path, int step)
{
    return queue([image] { return image; }, path, step, nullptr, Bytes(), true);
}

// A file's bytes once it is written, and the work of the files waiting for
// them: those start only then, so that none of them holds a thread while it
// waits.
class ImageWriteQueue::Written
{
public:
    // Runs start(bytes) once the bytes are known, at once if they are.
    void then(std::function<void(QByteArray const&)> start)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_done) {
            m_waiting.push_back(std::move(start));
            return;
        }
        lock.unlock();
        start(m_bytes);
    }

    void finish(QByteArray const& bytes)
    {
        QMutexLocker lock(&m_mutex);
        m_bytes = bytes;
        m_done = true;
        std::vector<std::function<void(QByteArray const&)>> const waiting = std::move(m_waiting);
        m_waiting.clear();
        lock.unlock();
        for (auto const& start : waiting)
            start(m_bytes);
    }

private:
    QMutex m_mutex;
    bool m_done = false;
    QByteArray m_bytes;
    std::vector<std::function<void(QByteArray const&)>> m_waiting;
};

// One file's work on the workers, from its image to its bytes written.
struct ImageWriteQueue::FileWork : std::enable_shared_from_this<FileWork>
{
    std::shared_ptr<FileWriter> file;
    std::function<QImage()> make;
    ExportImage::Format format = ExportImage::PNG;
    Encode encode;
    Bytes written;
    std::shared_ptr<RepeatedImages> repeats;
    std::shared_ptr<std::atomic<int>> encoded;
    WorkerService::Client* workers = nullptr;
    std::shared_ptr<Wake> wake;
    std::promise<bool> done;

    // Runs again on a worker with the bytes of the same image.
    void after(QByteArray const& same)
    {
        workers->post(WorkerService::ExportEncoding, [self = shared_from_this(), same] { self->run(same, false); });
    }

    // Given the bytes of the same image when another file has them.
    void run(QByteArray const& same, bool mayRepeat)
    {
        // An encoder that runs out of memory fails its file as one that met
        // a full disk does: the file is dropped, the reason told.
        QByteArray bytes = same;
        bool ok = false;
        try {
            QImage image;
            if (bytes.isEmpty()) {
                image = make();
                // An image that repeats one queued before takes that one's
                // bytes, which the encoder working on it gives sooner than a
                // second encoding would; they are none when its file failed,
                // and this image is made and encoded after all. Meanwhile the
                // worker is free for other files.
                if (Bytes const earlier = image.isNull() || !mayRepeat ? Bytes() : repeats->claim(image, written)) {
                    image = QImage();
                    earlier->then([self = shared_from_this()](QByteArray const& same) { self->after(same); });
                    return;
                }
            }
            if (!bytes.isEmpty()) {
                ok = file->open() && file->write(bytes) && file->flush();
            } else if (image.isNull()) {
                ok = file->fail(FileWriter::systemReason(ENOMEM));
            } else {
                ++*encoded;
                if (encode) {
                    ok = file->open() && encode(image, format, *file) && file->flush();
                } else {
                    bytes = ExportImage::encoded(image, format);
                    ok = file->open()
                         // An image that would not encode fails as it always
                         // did.
                         && (bytes.isEmpty() ? ExportImage::encode(image, format, *file) : file->write(bytes))
                         && file->flush();
                }
            }
        } catch (std::bad_alloc const&) {
            ok = file->fail(FileWriter::systemReason(ENOMEM));
        } catch (...) {
            // Told to whoever puts the file in place.
            written->finish(QByteArray());
            done.set_exception(std::current_exception());
            (*wake)();
            return;
        }
        written->finish(ok ? bytes : QByteArray());
        done.set_value(ok);
        (*wake)();
    }
};

bool ImageWriteQueue::add(std::function<QImage()> make, QString const& path, int step,
                          Bytes* bytes, Bytes const& sameAs)
{
    return queue(std::move(make), path, step, bytes, sameAs, false);
}

bool ImageWriteQueue::queue(std::function<QImage()> make, QString const& path, int step,
                            Bytes* bytes, Bytes const& sameAs, bool holdsImage)
{
    if (m_stopped)
        return false;
    while (isFull())
        if (!commitOldest())
            return false;

    Job job;
    job.path = path;
    job.step = step;
    job.file = std::make_shared<FileWriter>(path);
    job.makesImage = !sameAs;
    job.holdsImage = holdsImage;
    auto const written = std::make_shared<Written>();
    if (bytes)
        *bytes = written;
    auto const work = std::make_shared<FileWork>();
    work->file = job.file;
    work->make = std::move(make);
    work->format = m_format;
    work->encode = m_encode;
    work->written = written;
    work->repeats = m_repeats;
    work->encoded = m_encoded;
    work->workers = &m_workers;
    work->wake = m_wake;
    job.written = work->done.get_future();
    m_making += job.makesImage ? 1 : 0;
    m_holding += job.holdsImage ? 1 : 0;
    m_jobs.push_back(std::move(job));
    if (!sameAs) {
        m_workers.post(WorkerService::ExportEncoding, [work] { work->run(QByteArray(), true); });
        return true;
    }
    // The file of the same image was queued first: its bytes come sooner
    // than this image made and encoded again. Should it be dropped unwritten
    // (a cancel), this one is dropped with it.
    sameAs->then([work](QByteArray const& same) { work->after(same); });
    return true;
}

bool ImageWriteQueue::hasRoom() const
{
    return !m_stopped && !isFull();
}

bool ImageWriteQueue::isFull() const
{
    // A file that copies the bytes of an earlier one holds no image of its
    // own, only a share of those bytes: many of them may wait while the
    // images are encoded.
    // Images made on the workers are made only once a worker starts on
    // them: until then they take no memory, and more of them keep the
    // workers busy while the files before them are still being encoded.
    // Twice the threads of images waiting made keeps each of them busy
    // while the caller composites.
    int const threads = m_threads;
    int const making = 4 * threads;
    return m_making >= making || m_holding >= std::min(2 * threads, m_waitingRoom)
           || int(m_jobs.size()) >= CopiesPerImage * making;
}

bool ImageWriteQueue::isEmpty() const
{
    return m_jobs.empty();
}

namespace {

template <typename T>
bool isReady(std::future<T> const& future)
{
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

bool ImageWriteQueue::commitReady()
{
    m_wake->looked();
    if (m_stopped)
        return false;
    handOn();
    while (!m_stopped && !m_jobs.empty()) {
        Job& job = m_jobs.front();
        if (!job.placed.valid() || !isReady(job.placed))
            break;
        if (!takePlaced())
            return false;
    }
    return !m_stopped;
}

void ImageWriteQueue::cancel()
{
    m_stopped = true;
    m_placer->drop();
    m_workers.cancel();
}

bool ImageWriteQueue::busy() const
{
    return m_workers.pending() > 0 || m_placing.activeThreadCount() > 0;
}

bool ImageWriteQueue::finish()
{
    while (!m_jobs.empty())
        if (!commitOldest())
            return false;
    return !m_stopped;
}

bool ImageWriteQueue::commitOldest()
{
    if (m_stopped)
        return false;
    Job& job = m_jobs.front();
    if (!job.placed.valid()) {
        job.written.wait();
        handOn();
    }
    job.placed.wait();
    if (takePlaced())
        return true;
    // A caller that waits anyway finds nothing of the dropped files left
    // once add() or finish() returns.
    m_workers.wait();
    m_placing.waitForDone();
    return false;
}

void ImageWriteQueue::handOn()
{
    std::vector<Placer::Entry> batch;
    for (; m_handedOn < m_jobs.size(); ++m_handedOn) {
        Job& job = m_jobs[m_handedOn];
        if (!isReady(job.written))
            break;
        Placer::Entry entry;
        entry.file = job.file;
        try {
            entry.written = job.written.get();
        } catch (std::bad_alloc const&) {
            // Out of memory again while the task told of the first time.
            job.file->fail(FileWriter::systemReason(ENOMEM));
        }
        job.placed = entry.outcome.get_future();
        batch.push_back(std::move(entry));
    }
    if (!batch.empty())
        m_placer->hand(std::move(batch), m_placing, m_placer);
}

bool ImageWriteQueue::takePlaced()
{
    Job& job = m_jobs.front();
    Outcome const outcome = job.placed.get();
    if (outcome.placed == Placed::Dropped) {
        stop();
        return false;
    }
    if (outcome.placed == Placed::Failed) {
        m_failedPath = job.path;
        m_error = outcome.reason;
        stop();
        return false;
    }
    ++m_inPlace;
    if (outcome.placed == Placed::InPlaceUnsynced && m_unsynced++ == 0) {
        m_unsyncedPath = job.path;
        m_unsyncedReason = outcome.reason;
    }
    int const step = job.step;
    m_making -= job.makesImage ? 1 : 0;
    m_holding -= job.holdsImage ? 1 : 0;
    m_jobs.pop_front();
    --m_handedOn;
    // The files under way are dropped once their workers are done, at the
    // latest when the queue goes; a cancel waits for none of them.
    if (m_committed && !m_committed(step)) {
        cancel();
        return false;
    }
    return true;
}

void ImageWriteQueue::stop()
{
    // Work not yet started is dropped; files under way go once their
    // workers let go of them, at the latest when the queue goes.
    cancel();
    m_jobs.clear();
    m_handedOn = 0;
    m_making = 0;
    m_holding = 0;
}

} // namespace Model
