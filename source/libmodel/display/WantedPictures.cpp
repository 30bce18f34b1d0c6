/*
 * Holds pictures that a view wants from the layer picture cache, including ones a worker made but
 * the cache did not keep. The state lives in a Shared block behind a mutex, and the cache's
 * listener lambdas hold it by shared_ptr, so worker threads fill it while the GUI thread reads it.
 * want swaps in a new set of requests and carries over what is already held. letGo removes the
 * listeners and gives back the bytes counted for unkept pictures, and the destructor calls it.
 */
#include "display/WantedPictures.h"

#include <QMutexLocker>

#include <algorithm>

namespace Model {

WantedPictures::WantedPictures(LayerPictureCache& cache, bool unkeptOnly)
    : m_cache(cache)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->cache = &cache;
    m_shared->unkeptOnly = unkeptOnly;
}

WantedPictures::~WantedPictures()
{
    letGo();
}

// Fills only the empty slots, leaving held pictures in place. With unkeptOnly set, only pictures
// passed through hold are ever held.
void WantedPictures::Shared::look()
{
    // Under the mutex, on whichever thread made a picture.
    if (unkeptOnly)
        return;
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (held[i].isNull())
            held[i] = cache->find(wanted[i]);
    }
}

void WantedPictures::Shared::hold(LayerPictureCache::Request const& request,
                                  LayerPicture const& picture)
{
    // Under the mutex, on the worker's thread.
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (held[i].isNull() && LayerPictureCache::samePicture(wanted[i], request)) {
            // A null picture from the worker is recorded as came-back-empty, and its slot stays
            // open.
            empty[i] = picture.isNull();
            if (empty[i])
                continue;
            held[i] = picture;
            unkept[i] = true;
            // Counts the bytes against the cache so that its budget accounts for pictures held
            // outside it.
            cache->holdUnkept(wanted[i], picture.sizeInBytes());
        }
    }
}

void WantedPictures::Shared::releaseUnkept()
{
    // Under the mutex.
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (unkept[i])
            cache->releaseUnkept(wanted[i]);
    }
}

void WantedPictures::want(Requests const& requests)
{
    // Wanting nothing is the same as letting everything go.
    if (requests.isEmpty()) {
        letGo();
        return;
    }
    {
        QMutexLocker lock(&m_shared->mutex);
        std::vector<LayerPictureCache::Request> wanted;
        std::vector<LayerPicture> held;
        std::vector<bool> unkept;
        std::vector<bool> empty;
        for (LayerPictureCache::Request const& request : requests) {
            if (request.isNull())
                continue;
            LayerPicture kept;
            bool keptUnkept = false;
            // Wanted again, what came back empty is known still.
            bool cameBackEmpty = false;
            // Stops at the first match that holds a picture. Earlier matches that held nothing can
            // still pass on their empty mark.
            for (size_t i = 0; i < m_shared->wanted.size() && kept.isNull(); ++i) {
                if (LayerPictureCache::samePicture(m_shared->wanted[i], request)) {
                    kept = m_shared->held[i];
                    keptUnkept = m_shared->unkept[i];
                    cameBackEmpty = cameBackEmpty || m_shared->empty[i];
                }
            }
            // Counted for the new wants before the old ones go, so that
            // the cache never makes room it has to give back.
            if (keptUnkept)
                m_cache.holdUnkept(request, kept.sizeInBytes());
            wanted.push_back(request);
            held.push_back(kept);
            unkept.push_back(keptUnkept);
            empty.push_back(cameBackEmpty);
        }
        // The old wants give back their counts only here, after the new ones were counted above.
        m_shared->releaseUnkept();
        m_shared->wanted = std::move(wanted);
        m_shared->held = std::move(held);
        m_shared->unkept = std::move(unkept);
        m_shared->empty = std::move(empty);
        // Picks up at once any wanted picture the cache already has, without waiting for a
        // listener.
        m_shared->look();
    }
    if (m_unkeptListener == 0) {
        m_unkeptListener = m_cache.addUnkeptListener(
            [shared = m_shared](LayerPictureCache::Request const& request, LayerPicture const& picture) {
                QMutexLocker lock(&shared->mutex);
                shared->hold(request, picture);
            });
    }
    if (m_listener != 0 || m_shared->unkeptOnly)
        return;
    // Told on a worker's thread right after it kept a picture, before the
    // others make more.
    m_listener = m_cache.addListener([shared = m_shared] {
        QMutexLocker lock(&shared->mutex);
        shared->look();
    });
}

LayerPicture WantedPictures::find(LayerPictureCache::Request const& request) const
{
    if (request.isNull())
        return LayerPicture();
    {
        QMutexLocker lock(&m_shared->mutex);
        for (size_t i = 0; i < m_shared->wanted.size(); ++i) {
            if (!m_shared->held[i].isNull()
                && LayerPictureCache::samePicture(m_shared->wanted[i], request))
                return m_shared->held[i];
        }
    }
    // The cache is searched only after the held pictures.
    return m_cache.find(request);
}

bool WantedPictures::foundAll(Requests const& requests) const
{
    // An empty list counts as all found. Each find takes the mutex on its own.
    return std::all_of(requests.cbegin(), requests.cend(),
                       [this](auto const& request) { return !find(request).isNull(); });
}

bool WantedPictures::cameBackEmpty(Requests const& requests) const
{
    QMutexLocker lock(&m_shared->mutex);
    for (size_t i = 0; i < m_shared->wanted.size(); ++i) {
        // An entry counts only where it came back empty, holds nothing and the cache still has no
        // picture for it.
        if (!m_shared->empty[i] || !m_shared->held[i].isNull()
            || !m_shared->cache->find(m_shared->wanted[i]).isNull())
            continue;
        if (std::any_of(requests.cbegin(), requests.cend(), [&](auto const& request) {
                return LayerPictureCache::samePicture(m_shared->wanted[i], request);
            }))
            return true;
    }
    return false;
}

void WantedPictures::letGo()
{
    // The listeners go first, so no worker can refill the vectors after they are cleared below.
    for (quint64* listener : {&m_listener, &m_unkeptListener}) {
        if (*listener != 0)
            m_cache.removeListener(*listener);
        *listener = 0;
    }
    QMutexLocker lock(&m_shared->mutex);
    m_shared->releaseUnkept();
    m_shared->wanted.clear();
    m_shared->held.clear();
    m_shared->unkept.clear();
    m_shared->empty.clear();
}

} // namespace Model
