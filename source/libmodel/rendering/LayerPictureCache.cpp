#include "rendering/LayerPictureCache.h"

#include "rendering/WorkerPriority.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <deque>
#include <list>

namespace Model {

namespace {

struct Key
{
    quint64 owner = 0;
    quint64 version = 0;
    size_t table = 0;
    QSize frameSize;
    int level = 1;
    bool picture = false;

    bool operator==(Key const& other) const
    {
        return owner == other.owner && version == other.version && table == other.table
               && frameSize == other.frameSize && level == other.level
               && picture == other.picture;
    }
};

size_t qHash(Key const& key, size_t seed = 0)
{
    return qHashMulti(seed, key.owner, key.version, key.table, key.frameSize.width(),
                      key.frameSize.height(), key.level, key.picture);
}

Key keyOf(LayerPictureCache::Request const& request)
{
    Key key;
    key.level = std::max(1, request.level);
    if (!request.coverage.isNull()) {
        key.owner = request.coverage.owner();
        key.version = request.coverage.version();
        key.table = qHashBits(request.table.data(), sizeof(request.table));
    } else {
        key.picture = true;
        key.owner = request.picture.key();
        key.frameSize = request.frameSize;
    }
    return key;
}

LayerPicture make(LayerPictureCache::Request const& request)
{
    if (!request.coverage.isNull())
        return LayerPicture::ofCoverage(request.coverage, request.table, request.level);
    return LayerPicture::ofPicture(request.picture, request.frameSize, request.level);
}

struct Entry
{
    Key key;
    ColouredInk::Table table; // compared on a hit: hashes may collide
    LayerPicture picture;
};

} // namespace

struct LayerPictureCache::Data
{
    mutable QMutex mutex;
    QWaitCondition done; // a picture under way was made
    QWaitCondition idle; // the workers ran out of work
    std::list<Entry> entries; // most recently used first
    QHash<Key, std::list<Entry>::iterator> index;
    qint64 bytes = 0;
    qint64 budget = defaultBudget;
    std::deque<Request> queue;
    QSet<Key> queued;
    QSet<Key> underWay;
    int running = 0;
    int workers = 1;
    int made = 0;
    bool stopping = false;
    QThreadPool pool;

    void erase(std::list<Entry>::iterator it)
    {
        bytes -= it->picture.sizeInBytes();
        index.remove(it->key);
        entries.erase(it);
    }

    void trim()
    {
        while (bytes > budget && !entries.empty())
            erase(std::prev(entries.end()));
    }

    // Under the lock.
    LayerPicture find(Key const& key, Request const& request)
    {
        auto const found = index.constFind(key);
        if (found == index.constEnd())
            return LayerPicture();
        if (!request.coverage.isNull() && found.value()->table != request.table)
            return LayerPicture();
        entries.splice(entries.begin(), entries, found.value());
        return entries.front().picture;
    }

    // Under the lock.
    void insert(Key const& key, Request const& request, LayerPicture const& picture)
    {
        if (picture.isNull() || picture.sizeInBytes() > budget / 2)
            return;
        if (auto const found = index.constFind(key); found != index.constEnd())
            erase(found.value());
        entries.push_front({key, request.table, picture});
        index.insert(key, entries.begin());
        bytes += picture.sizeInBytes();
        trim();
    }

    void work()
    {
        WorkerPriority::lowerCurrentThread();
        QMutexLocker lock(&mutex);
        while (!stopping && !queue.empty()) {
            Request const request = queue.front();
            queue.pop_front();
            Key const key = keyOf(request);
            queued.remove(key);
            if (index.contains(key) || underWay.contains(key))
                continue;
            underWay.insert(key);
            lock.unlock();
            LayerPicture const picture = make(request);
            lock.relock();
            underWay.remove(key);
            insert(key, request, picture);
            done.wakeAll();
        }
        if (--running == 0)
            idle.wakeAll();
    }

    // Under the lock: enough workers for the queue.
    void startWorkers()
    {
        while (running < workers && running < int(queue.size())) {
            ++running;
            pool.start([this] { work(); });
        }
    }
};

LayerPictureCache::LayerPictureCache(qint64 budget, int workers)
    : d(std::make_unique<Data>())
{
    d->budget = budget;
    // The GUI thread needs a core of its own while the workers fill the
    // cache ahead of a play or a held key.
    d->workers = workers > 0 ? workers : std::max(1, QThread::idealThreadCount() - 1);
    d->pool.setMaxThreadCount(d->workers);
}

LayerPictureCache::~LayerPictureCache()
{
    {
        QMutexLocker lock(&d->mutex);
        d->stopping = true;
        d->queue.clear();
        d->queued.clear();
    }
    d->pool.waitForDone();
}

LayerPictureCache& LayerPictureCache::shared()
{
    static LayerPictureCache cache;
    return cache;
}

void LayerPictureCache::setBudget(qint64 bytes)
{
    QMutexLocker lock(&d->mutex);
    d->budget = std::max<qint64>(0, bytes);
    d->trim();
}

qint64 LayerPictureCache::budget() const
{
    QMutexLocker lock(&d->mutex);
    return d->budget;
}

qint64 LayerPictureCache::bytes() const
{
    QMutexLocker lock(&d->mutex);
    return d->bytes;
}

LayerPicture LayerPictureCache::take(Request const& request)
{
    if (request.isNull())
        return LayerPicture();
    Key const key = keyOf(request);
    QMutexLocker lock(&d->mutex);
    for (;;) {
        LayerPicture const found = d->find(key, request);
        if (!found.isNull())
            return found;
        if (!d->underWay.contains(key))
            break;
        // A worker is at it: waiting costs less than making it twice.
        d->done.wait(&d->mutex);
    }
    // Taken from the queue, so that no worker starts it meanwhile.
    if (d->queued.remove(key)) {
        for (auto it = d->queue.begin(); it != d->queue.end(); ++it) {
            if (keyOf(*it) == key) {
                d->queue.erase(it);
                break;
            }
        }
    }
    d->underWay.insert(key);
    lock.unlock();
    LayerPicture const picture = make(request);
    lock.relock();
    d->underWay.remove(key);
    ++d->made;
    d->insert(key, request, picture);
    d->done.wakeAll();
    return picture;
}

void LayerPictureCache::prefetch(QList<Request> const& requests)
{
    QMutexLocker lock(&d->mutex);
    if (d->stopping)
        return;
    d->queue.clear();
    d->queued.clear();
    for (Request const& request : requests) {
        if (request.isNull())
            continue;
        Key const key = keyOf(request);
        if (d->index.contains(key) || d->underWay.contains(key) || d->queued.contains(key))
            continue;
        d->queue.push_back(request);
        d->queued.insert(key);
    }
    d->startWorkers();
}

void LayerPictureCache::waitForPrefetch()
{
    QMutexLocker lock(&d->mutex);
    while (d->running > 0)
        d->idle.wait(&d->mutex);
}

void LayerPictureCache::clear()
{
    QMutexLocker lock(&d->mutex);
    d->queue.clear();
    d->queued.clear();
    d->entries.clear();
    d->index.clear();
    d->bytes = 0;
}

int LayerPictureCache::madeOnDemand() const
{
    QMutexLocker lock(&d->mutex);
    return d->made;
}

} // namespace Model
