#include "imports/StoredForms.h"

#include "drawings/ImageDrawing.h"
#include "images/ParallelPng.h"

#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace Model {

namespace {

// Encoding goes no deeper than the PNG writer's calls: the threads reserve
// little of the reader's bounded address space.
constexpr uint stackBytes = 2u << 20;

struct Job
{
    QImage image;
    QByteArray form;
    bool started = false;
    bool done = false;
};

} // namespace

struct StoredForms::Data
{
    int most = 1;
    int bands = 1;
    qint64 heldBytes = 0;
    mutable std::mutex guard;
    std::condition_variable changed;
    // The pictures handed over, in order, from the first whose form was
    // not taken; those before the first not started are started or done.
    std::deque<Job> jobs;
    qsizetype firstWaiting = 0;
    qint64 held = 0;
    bool stopping = false;
    std::vector<std::unique_ptr<QThread>> threads;

    void work();
    // Encodes the next picture waiting, the lock given held and held again
    // at the end.
    void encodeNext(std::unique_lock<std::mutex>& lock);
};

void StoredForms::Data::encodeNext(std::unique_lock<std::mutex>& lock)
{
    // Its place stays: forms are taken from the front only once made.
    Job& job = jobs[size_t(firstWaiting++)];
    job.started = true;
    QImage image = std::move(job.image);
    qint64 const bytes = image.sizeInBytes();
    lock.unlock();
    QByteArray form = ParallelPng::streamed(image, bands);
    if (form.isEmpty())
        form = ImageDrawing::storedForm(std::move(image));
    lock.lock();
    // A form made behind a first still in work holds its bytes until taken:
    // pictures of noise encode to their own size, and a large first page
    // let every page after it pile up encoded.
    held += form.size() - bytes;
    job.form = std::move(form);
    job.done = true;
    changed.notify_all();
}

void StoredForms::Data::work()
{
    std::unique_lock<std::mutex> lock(guard);
    for (;;) {
        changed.wait(lock, [this] { return stopping || firstWaiting < qsizetype(jobs.size()); });
        if (stopping)
            return;
        encodeNext(lock);
    }
}

StoredForms::StoredForms(int threads, int bands, qint64 heldBytes)
    : d(std::make_unique<Data>())
{
    d->most = std::max(0, threads);
    d->bands = std::max(1, bands);
    d->heldBytes = heldBytes;
}

StoredForms::~StoredForms()
{
    {
        std::lock_guard<std::mutex> const lock(d->guard);
        d->stopping = true;
    }
    d->changed.notify_all();
    for (auto const& thread : d->threads)
        thread->wait();
}

bool StoredForms::takes(qint64 bytes) const
{
    return bytes <= d->heldBytes;
}

void StoredForms::add(QImage image)
{
    qint64 const bytes = image.sizeInBytes();
    std::unique_lock<std::mutex> lock(d->guard);
    // The forms the caller may take make room as it takes them, at the
    // latest after this picture: room taken by them is not waited for.
    while (d->held > 0 && d->held + bytes > d->heldBytes && !d->jobs.front().done) {
        if (d->threads.empty())
            d->encodeNext(lock);
        else
            d->changed.wait(lock);
    }
    d->held += bytes;
    d->jobs.push_back(Job{std::move(image), {}, false, false});
    if (d->most == 0) {
        while (d->firstWaiting < qsizetype(d->jobs.size()))
            d->encodeNext(lock);
        return;
    }
    // A thread more while the pictures waiting outnumber those idle.
    qsizetype const waiting = qsizetype(d->jobs.size()) - d->firstWaiting;
    qsizetype busy = 0;
    for (Job const& job : d->jobs)
        busy += job.started && !job.done;
    if (qsizetype(d->threads.size()) < d->most && waiting > qsizetype(d->threads.size()) - busy) {
        std::unique_ptr<QThread> thread(QThread::create([data = d.get()] { data->work(); }));
        thread->setStackSize(stackBytes);
        thread->start();
        // Where no thread can be had, the pictures are encoded as they are
        // waited for.
        if (thread->isRunning())
            d->threads.push_back(std::move(thread));
        else
            d->most = int(d->threads.size());
    }
    lock.unlock();
    d->changed.notify_all();
}

int StoredForms::pending() const
{
    std::lock_guard<std::mutex> const lock(d->guard);
    return int(d->jobs.size());
}

std::optional<QByteArray> StoredForms::take(bool wait)
{
    std::unique_lock<std::mutex> lock(d->guard);
    if (d->jobs.empty())
        return std::nullopt;
    if (wait && d->threads.empty() && !d->jobs.front().started)
        d->encodeNext(lock);
    if (wait)
        d->changed.wait(lock, [this] { return d->jobs.front().done; });
    if (!d->jobs.front().done)
        return std::nullopt;
    QByteArray form = std::move(d->jobs.front().form);
    d->jobs.pop_front();
    --d->firstWaiting;
    d->held -= form.size();
    lock.unlock();
    d->changed.notify_all();
    return form;
}

} // namespace Model
