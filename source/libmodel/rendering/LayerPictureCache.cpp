#include "rendering/LayerPictureCache.h"

#include "memory/MemoryBudget.h"
#include "rendering/FrameComposition.h"
#include "rendering/WorkerWait.h"
#include "workers/ThreadTime.h"
#include "workers/WorkerService.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QWaitCondition>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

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
    bool frame = false;

    bool operator==(Key const& other) const
    {
        return owner == other.owner && version == other.version && table == other.table
               && frameSize == other.frameSize && level == other.level
               && picture == other.picture && frame == other.frame;
    }
};

size_t qHash(Key const& key, size_t seed = 0)
{
    return qHashMulti(seed, key.owner, key.version, key.table, key.frameSize.width(),
                      key.frameSize.height(), key.level, key.picture, key.frame);
}

Key keyOf(LayerPictureCache::Request const& request)
{
    Key key;
    key.level = std::max(1, request.level);
    if (request.frame) {
        key.frame = true;
        key.level = request.frame->level();
        size_t hash = 0;
        for (FrameComposition::Layer const& layer : request.frame->layers()) {
            QRect const& part = layer.part;
            hash = qHashMulti(hash, qHash(keyOf(layer.request)), part.x(), part.y(), part.width(),
                              part.height(), layer.opacity);
        }
        key.owner = hash;
    } else if (!request.coverage.isNull()) {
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

// What tells two requests of the same key apart, since hashes may collide:
// no sources, which would keep what they read alive beyond the budget.
struct Identity
{
    struct Part
    {
        Key key;
        ColouredInk::Table table{};
        QRect part;
        double opacity = 1.0;

        bool operator==(Part const& other) const
        {
            return key == other.key && table == other.table && part == other.part
                   && opacity == other.opacity;
        }
    };

    ColouredInk::Table table{};
    QList<Part> parts;

    bool operator==(Identity const& other) const
    {
        return table == other.table && parts == other.parts;
    }
};

Identity identityOf(LayerPictureCache::Request const& request)
{
    Identity identity;
    identity.table = request.table;
    if (request.frame) {
        for (FrameComposition::Layer const& layer : request.frame->layers())
            identity.parts.append({keyOf(layer.request), layer.request.table, layer.part, layer.opacity});
    }
    return identity;
}

struct Entry
{
    Key key;
    Identity identity;
    LayerPicture picture;
};

// What one client asked for, lane by lane, in order, and the jobs it has
// waiting with the workers: each takes the client's most urgent request, so
// that there are as many in a lane of the workers as requests for it.
struct Asker
{
    std::array<std::deque<LayerPictureCache::Request>, LayerPictureCache::LaneCount> lanes;
    std::unique_ptr<WorkerService::Client> workers;
    std::array<int, 2> waiting{};
    // What is asked for ahead, and what the jobs waiting for it were
    // posted as.
    WorkerService::Need ahead = WorkerService::Wanted;
    WorkerService::Need posted = WorkerService::Wanted;
};

// Needed now and next due are both a frame due to the workers; what a view
// waits for goes before all else in that lane.
WorkerService::Lane workerLane(LayerPictureCache::Lane lane)
{
    return lane == LayerPictureCache::Ahead ? WorkerService::ReadAhead : WorkerService::FrameDue;
}

// The client whose jobs are the layers of frames take() makes, handed to
// idle workers.
constexpr quint64 taking = 0;

} // namespace

struct LayerPictureCache::Data
{
    mutable QMutex mutex;
    QWaitCondition done;   // a picture under way was made
    QWaitCondition idle;   // the workers ran out of work
    std::list<Entry> entries; // most recently used first
    QHash<Key, std::list<Entry>::iterator> index;
    qint64 bytes = 0;
    qint64 budget = defaultBudget;
    WorkerService* service = nullptr;
    std::unique_ptr<WorkerService> ownService;
    std::map<quint64, Asker> asked; // by client
    quint64 nextClient = taking + 1;
    QHash<Key, int> queued; // how many jobs there are of each key
    int jobs = 0;
    QSet<Key> underWay;
    int busy = 0; // workers making a picture
    int telling = 0; // workers telling the listeners of one made
    int made = 0;
    int framesMade = 0;
    // The processor time a layer picture took lately, in microseconds: a
    // moving mean, so that no one picture counts alone.
    qint64 pictureMicros = 0;
    bool stopping = false;
    // Apart from the rest, so that a listener's going waits only for a call
    // under way, never for a picture.
    QMutex listenersMutex;
    std::map<quint64, std::function<void()>> listeners;
    std::map<quint64, std::function<void()>> roomListeners;
    std::map<quint64, UnkeptMade> unkeptListeners;
    quint64 nextListener = 1;
    // The pictures not kept that are held for their waiters, by key: what
    // one takes, and by how many it is held.
    QHash<Key, std::pair<qint64, int>> unkept;
    qint64 unkeptBytes = 0;
    std::function<void()> makeHook;
    std::function<bool(Request const&)> emptyHook;
    // The shared cache's place in the memory budget, and the screenful it
    // last told it of (under the lock).
    int budgetMember = 0;
    qint64 screenful = 0;

    void tellListeners() { tell(listeners); }

    void tellUnkept(Request const& request, LayerPicture const& picture)
    {
        QMutexLocker lock(&listenersMutex);
        for (auto const& [id, call] : unkeptListeners)
            call(request, picture);
    }

    void tell(std::map<quint64, std::function<void()>> const& whom)
    {
        QMutexLocker lock(&listenersMutex);
        for (auto const& [id, call] : whom)
            call();
    }

    quint64 listen(std::map<quint64, std::function<void()>>& whom, std::function<void()> call)
    {
        QMutexLocker lock(&listenersMutex);
        quint64 const id = nextListener++;
        whom.emplace(id, std::move(call));
        return id;
    }

    // Under the lock, after jobs went: wakes whoever waits for the
    // workers to run out of work once they have.
    void settle()
    {
        if (isIdle())
            idle.wakeAll();
    }

    bool isIdle() const { return busy == 0 && jobs == 0 && telling == 0; }

    // Under the lock.
    void enqueue(std::deque<Request>& lane, Request const& request, bool first)
    {
        if (first)
            lane.push_front(request);
        else
            lane.push_back(request);
        ++queued[keyOf(request)];
        ++jobs;
    }

    // Under the lock: the job is out of its lane.
    void forget(Request const& request)
    {
        auto const found = queued.find(keyOf(request));
        if (found != queued.end() && --found.value() == 0)
            queued.erase(found);
        --jobs;
    }

    // Under the lock.
    void clearLane(std::deque<Request>& lane)
    {
        for (Request const& request : lane)
            forget(request);
        lane.clear();
    }

    // Under the lock: every job of the key, whoever asked.
    void unqueue(Key const& key)
    {
        for (auto& [client, asker] : asked) {
            for (std::deque<Request>& lane : asker.lanes) {
                for (auto it = lane.begin(); it != lane.end();) {
                    if (keyOf(*it) == key) {
                        forget(*it);
                        it = lane.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
        }
    }

    // Under the lock: the client's first request of its most urgent lane
    // that has any.
    bool takeNext(Asker& asker, Request& request)
    {
        for (std::deque<Request>& waiting : asker.lanes) {
            if (waiting.empty())
                continue;
            request = std::move(waiting.front());
            waiting.pop_front();
            forget(request);
            return true;
        }
        return false;
    }

    // Under the lock: as many jobs with the workers in each of their lanes
    // as the client has requests for it. Jobs beyond that are dropped, so
    // that a replaced ask leaves none behind.
    void hand(quint64 client, Asker& asker)
    {
        for (WorkerService::Lane const lane : {WorkerService::FrameDue, WorkerService::ReadAhead}) {
            int wanted = 0;
            bool now = false;
            for (int own = 0; own < LaneCount; ++own) {
                if (workerLane(Lane(own)) == lane)
                    wanted += int(asker.lanes[size_t(own)].size());
                now = now || (own == NeededNow && !asker.lanes[size_t(own)].empty());
            }
            int& waiting = asker.waiting[size_t(lane)];
            // Jobs posted as another need go with the rest, and as many
            // are posted again as this one.
            WorkerService::Need const need = lane == WorkerService::ReadAhead ? asker.ahead : WorkerService::Wanted;
            bool const needChanged = lane == WorkerService::ReadAhead && need != std::exchange(asker.posted, need);
            if (waiting > wanted || needChanged) {
                asker.workers->cancel(lane);
                waiting = 0;
            }
            for (; waiting < wanted; ++waiting)
                asker.workers->post(lane, [this, client, lane] { work(client, lane); }, now, need);
        }
    }

    // Under the lock: a client and its jobs, ready to go once the lock is
    // let go of (its going waits for a job under way, which may wait for the
    // lock).
    std::unique_ptr<WorkerService::Client> remove(quint64 client)
    {
        auto const found = asked.find(client);
        if (found == asked.end())
            return nullptr;
        for (std::deque<Request>& lane : found->second.lanes)
            clearLane(lane);
        std::unique_ptr<WorkerService::Client> workers = std::move(found->second.workers);
        asked.erase(found);
        settle();
        return workers;
    }

    // Under the lock.
    Asker& addAsker(quint64 client)
    {
        Asker& asker = asked[client];
        asker.workers = std::make_unique<WorkerService::Client>(*service);
        return asker;
    }

    void erase(std::list<Entry>::iterator it)
    {
        bytes -= it->picture.sizeInBytes();
        index.remove(it->key);
        entries.erase(it);
    }

    void trim()
    {
        while (bytes + unkeptBytes > budget && !entries.empty())
            erase(std::prev(entries.end()));
    }

    // Under the lock.
    LayerPicture find(Key const& key, Request const& request)
    {
        auto const found = index.constFind(key);
        if (found == index.constEnd() || !(found.value()->identity == identityOf(request)))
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
        entries.push_front({key, identityOf(request), picture});
        index.insert(key, entries.begin());
        bytes += picture.sizeInBytes();
        trim();
    }

    // Under the lock, which it lets go of while it makes the picture.
    // The pictures a frame is blended from count as made on demand when the
    // frame does.
    LayerPicture make(Key const& key, Request const& request, QMutexLocker<QMutex>& lock,
                      bool onDemand, bool announced = true)
    {
        if (announced)
            underWay.insert(key);
        std::function<void()> const hook = request.frame ? std::function<void()>() : makeHook;
        std::function<bool(Request const&)> const empty = emptyHook;
        lock.unlock();
        qint64 const ranBefore = ThreadTime::cpuNs();
        if (hook)
            hook();
        LayerPicture picture;
        if (empty && empty(request)) {
            // Nothing made, as where there is no memory for it.
        } else if (request.frame) {
            QList<LayerPicture> layers;
            {
                QMutexLocker inner(&mutex);
                layers = obtainLayers(*request.frame, inner, onDemand);
            }
            picture = request.frame->compose(layers);
        } else if (!request.coverage.isNull()) {
            picture = LayerPicture::ofCoverage(request.coverage, request.table, request.level);
        } else {
            picture = LayerPicture::ofPicture(request.picture, request.frameSize, request.level);
        }
        lock.relock();
        if (!request.frame) {
            qint64 const micros = (ThreadTime::cpuNs() - ranBefore) / 1000;
            pictureMicros = pictureMicros == 0 ? micros : (3 * pictureMicros + micros) / 4;
        }
        if (announced)
            underWay.remove(key);
        insert(key, request, picture);
        done.wakeAll();
        return picture;
    }

    // Under the lock: the pictures a frame is blended from, in its layers'
    // order. A frame made on demand (a step's, the first of a scene) has
    // the workers make the layers no one is at yet, before whatever they
    // were asked for ahead, while this thread makes the others: one after
    // another on one thread, the layers of a frame of many take several
    // times as long. Layers a worker is at are taken last.
    QList<LayerPicture> obtainLayers(FrameComposition const& frame, QMutexLocker<QMutex>& lock, bool onDemand)
    {
        QList<FrameComposition::Layer> const& layers = frame.layers();
        if (onDemand && !stopping) {
            // The first layer missing is this thread's own.
            bool own = true;
            std::vector<Request> shared;
            for (FrameComposition::Layer const& layer : layers) {
                Key const key = keyOf(layer.request);
                if (layer.request.isNull() || index.contains(key) || underWay.contains(key)
                    || queued.contains(key))
                    continue;
                if (!std::exchange(own, false))
                    shared.push_back(layer.request);
            }
            Asker& asker = asked.at(taking);
            std::deque<Request>& now = asker.lanes[NeededNow];
            for (auto it = shared.crbegin(); it != shared.crend(); ++it)
                enqueue(now, *it, true);
            if (!shared.empty())
                hand(taking, asker);
        }
        QList<LayerPicture> pictures(layers.size());
        std::vector<bool> obtained(size_t(layers.size()), false);
        for (qsizetype i = 0; i < layers.size(); ++i) {
            Request const& layer = layers.at(i).request;
            if (layer.isNull() || underWay.contains(keyOf(layer)))
                continue;
            pictures[i] = obtain(layer, lock, onDemand);
            obtained[size_t(i)] = true;
        }
        for (qsizetype i = 0; i < layers.size(); ++i) {
            if (!obtained[size_t(i)] && !layers.at(i).request.isNull())
                pictures[i] = obtain(layers.at(i).request, lock, onDemand);
        }
        return pictures;
    }

    // Under the lock: the picture kept, made by a worker (waited for), or
    // made now.
    LayerPicture obtain(Request const& request, QMutexLocker<QMutex>& lock, bool onDemand)
    {
        Key const key = keyOf(request);
        // A worker is at it: waiting costs less than making it twice, but
        // not for long where it is shown, since on a busy machine the
        // worker may not run for a while.
        QDeadlineTimer const deadline = onDemand ? QDeadlineTimer(WorkerWait::longestWaitMs)
                                                 : QDeadlineTimer(QDeadlineTimer::Forever);
        for (;;) {
            LayerPicture const found = find(key, request);
            if (!found.isNull())
                return found;
            if (!underWay.contains(key))
                break;
            if (!done.wait(&mutex, deadline)) {
                ++(request.frame ? framesMade : made);
                return make(key, request, lock, onDemand, false);
            }
        }
        // Taken from the queues, so that no worker starts it meanwhile.
        if (queued.contains(key)) {
            unqueue(key);
            settle();
        }
        if (onDemand)
            ++(request.frame ? framesMade : made);
        return make(key, request, lock, onDemand);
    }

    // On a worker: one job of the client's, the most urgent it has.
    void work(quint64 client, WorkerService::Lane lane)
    {
        QMutexLocker lock(&mutex);
        auto const found = asked.find(client);
        if (found == asked.end())
            return;
        --found->second.waiting[size_t(lane)];
        Request request;
        if (!stopping && takeNext(found->second, request)) {
            Key const key = keyOf(request);
            if (!index.contains(key) && !underWay.contains(key)) {
                ++busy;
                LayerPicture const picture = make(key, request, lock, false);
                // Still under way for pending(): whoever waits for it
                // holds it, or hears it came back empty, before any news of
                // it.
                if (!index.contains(key)) {
                    lock.unlock();
                    tellUnkept(request, picture);
                    lock.relock();
                }
                --busy;
                // Done with the picture, which the listeners' checks of
                // pending() see, but not idle until they are told of it.
                ++telling;
                lock.unlock();
                tellListeners();
                lock.relock();
                --telling;
            }
        }
        settle();
    }
};

LayerPictureCache::LayerPictureCache(qint64 budget, int workers)
    : d(std::make_unique<Data>())
{
    d->budget = budget;
    if (workers > 0)
        d->ownService = std::make_unique<WorkerService>(workers);
    d->service = d->ownService ? d->ownService.get() : &WorkerService::shared();
    QMutexLocker lock(&d->mutex);
    d->addAsker(taking);
}

LayerPictureCache::~LayerPictureCache()
{
    std::vector<std::unique_ptr<WorkerService::Client>> going;
    {
        QMutexLocker lock(&d->mutex);
        d->stopping = true;
        while (!d->asked.empty())
            going.push_back(d->remove(d->asked.begin()->first));
    }
    going.clear();
}

LayerPictureCache& LayerPictureCache::shared()
{
    static LayerPictureCache cache(0);
    static int const share = [] {
        int const member = MemoryBudget::shared().enrol(
            budgetPart, [](qint64 bytes) { cache.setBudget(bytes); }, [] { return cache.ownBytes(); },
            QStringLiteral("layer pictures and composed frames"));
        QMutexLocker lock(&cache.d->mutex);
        cache.d->budgetMember = member;
        return member;
    }();
    Q_UNUSED(share);
    return cache;
}

void LayerPictureCache::setBudget(qint64 bytes)
{
    bool grew = false;
    {
        QMutexLocker lock(&d->mutex);
        grew = bytes > d->budget;
        d->budget = std::max<qint64>(0, bytes);
        d->trim();
    }
    if (grew)
        d->tell(d->roomListeners);
}

void LayerPictureCache::setScreenful(qint64 bytes)
{
    // An empty frame says nothing of what the others take.
    if (bytes <= 0)
        return;
    qint64 const needed = 2 * bytes;
    int member = 0;
    {
        QMutexLocker lock(&d->mutex);
        // Frames of a scene differ a little: the budget hears of changes
        // that matter only.
        if (std::abs(needed - d->screenful) <= d->screenful / 8 || d->budgetMember == 0)
            return;
        d->screenful = needed;
        member = d->budgetMember;
    }
    // Outside the lock: the budget tells the cache its share at once.
    MemoryBudget::shared().needAtLeast(member, needed);
}

qint64 LayerPictureCache::budget() const
{
    QMutexLocker lock(&d->mutex);
    return d->budget;
}

qint64 LayerPictureCache::bytes() const
{
    QMutexLocker lock(&d->mutex);
    return d->bytes + d->unkeptBytes;
}

qint64 LayerPictureCache::ownBytes() const
{
    QMutexLocker lock(&d->mutex);
    qint64 own = d->unkeptBytes;
    for (Entry const& entry : d->entries)
        own += entry.picture.ownBytes();
    return own;
}

LayerPicture LayerPictureCache::take(Request const& request)
{
    if (request.isNull())
        return LayerPicture();
    QMutexLocker lock(&d->mutex);
    return d->obtain(request, lock, true);
}

LayerPicture LayerPictureCache::find(Request const& request) const
{
    if (request.isNull())
        return LayerPicture();
    QMutexLocker lock(&d->mutex);
    return d->find(keyOf(request), request);
}

bool LayerPictureCache::keeps(Request const& request) const
{
    if (request.isNull())
        return false;
    QMutexLocker lock(&d->mutex);
    auto const found = d->index.constFind(keyOf(request));
    return found != d->index.constEnd() && found.value()->identity == identityOf(request);
}

bool LayerPictureCache::samePicture(Request const& a, Request const& b)
{
    return keyOf(a) == keyOf(b) && identityOf(a) == identityOf(b);
}

quint64 LayerPictureCache::addListener(std::function<void()> made)
{
    return d->listen(d->listeners, std::move(made));
}

quint64 LayerPictureCache::addRoomListener(std::function<void()> roomMade)
{
    return d->listen(d->roomListeners, std::move(roomMade));
}

quint64 LayerPictureCache::addUnkeptListener(UnkeptMade made)
{
    QMutexLocker lock(&d->listenersMutex);
    quint64 const id = d->nextListener++;
    d->unkeptListeners.emplace(id, std::move(made));
    return id;
}

void LayerPictureCache::removeListener(quint64 listener)
{
    QMutexLocker lock(&d->listenersMutex);
    d->listeners.erase(listener);
    d->roomListeners.erase(listener);
    d->unkeptListeners.erase(listener);
}

void LayerPictureCache::holdUnkept(Request const& request, qint64 bytes)
{
    QMutexLocker lock(&d->mutex);
    auto& [held, holders] = d->unkept[keyOf(request)];
    if (holders++ == 0) {
        held = bytes;
        d->unkeptBytes += bytes;
        d->trim();
    }
}

void LayerPictureCache::releaseUnkept(Request const& request)
{
    QMutexLocker lock(&d->mutex);
    auto const found = d->unkept.find(keyOf(request));
    if (found == d->unkept.end() || --found.value().second > 0)
        return;
    d->unkeptBytes -= found.value().first;
    d->unkept.erase(found);
}

void LayerPictureCache::setMakeHookForTesting(std::function<void()> hook)
{
    QMutexLocker lock(&d->mutex);
    d->makeHook = std::move(hook);
}

void LayerPictureCache::setEmptyHookForTesting(std::function<bool(Request const&)> hook)
{
    QMutexLocker lock(&d->mutex);
    d->emptyHook = std::move(hook);
}

int LayerPictureCache::pending() const
{
    QMutexLocker lock(&d->mutex);
    return d->jobs + d->busy;
}

int LayerPictureCache::workers() const
{
    return d->service->workers();
}

quint64 LayerPictureCache::addClient()
{
    QMutexLocker lock(&d->mutex);
    quint64 const client = d->nextClient++;
    d->addAsker(client);
    return client;
}

void LayerPictureCache::removeClient(quint64 client)
{
    std::unique_ptr<WorkerService::Client> going;
    QMutexLocker lock(&d->mutex);
    if (client == taking)
        return;
    going = d->remove(client);
    lock.unlock();
}

void LayerPictureCache::ask(quint64 client, Lane lane, QList<Request> const& requests,
                            WorkerService::Need need)
{
    QMutexLocker lock(&d->mutex);
    auto const found = d->asked.find(client);
    if (d->stopping || client == taking || found == d->asked.end()
        || size_t(lane) >= size_t(LaneCount))
        return;
    std::deque<Request>& queue = found->second.lanes[size_t(lane)];
    if (lane == Ahead)
        found->second.ahead = need;
    d->clearLane(queue);
    QSet<Key> asked;
    for (Request const& request : requests) {
        if (request.isNull())
            continue;
        Key const key = keyOf(request);
        if (d->index.contains(key) || d->underWay.contains(key) || asked.contains(key))
            continue;
        asked.insert(key);
        d->enqueue(queue, request, false);
    }
    d->hand(client, found->second);
    d->settle();
}

void LayerPictureCache::waitForPrefetch()
{
    QMutexLocker lock(&d->mutex);
    while (!d->isIdle())
        d->idle.wait(&d->mutex);
}

void LayerPictureCache::clear()
{
    QMutexLocker lock(&d->mutex);
    for (auto& [client, asker] : d->asked) {
        for (std::deque<Request>& lane : asker.lanes)
            lane.clear();
        d->hand(client, asker);
    }
    d->queued.clear();
    d->jobs = 0;
    d->entries.clear();
    d->index.clear();
    d->bytes = 0;
    d->settle();
}

int LayerPictureCache::madeOnDemand() const
{
    QMutexLocker lock(&d->mutex);
    return d->made;
}

int LayerPictureCache::framesMadeOnDemand() const
{
    QMutexLocker lock(&d->mutex);
    return d->framesMade;
}

qint64 LayerPictureCache::pictureCpuMs() const
{
    QMutexLocker lock(&d->mutex);
    return d->pictureMicros / 1000;
}

} // namespace Model
