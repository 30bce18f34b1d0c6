#include "display/WantedPictures.h"

#include <QMutexLocker>

#include <algorithm>

namespace Model {

WantedPictures::WantedPictures(LayerPictureCache& cache)
    : m_cache(cache)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->cache = &cache;
}

WantedPictures::~WantedPictures()
{
    letGo();
}

void WantedPictures::Shared::look()
{
    // Under the mutex, on whichever thread made a picture.
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (held[i].isNull())
            held[i] = cache->find(wanted[i]);
    }
}

void WantedPictures::want(Requests const& requests)
{
    if (requests.isEmpty()) {
        letGo();
        return;
    }
    {
        QMutexLocker lock(&m_shared->mutex);
        std::vector<LayerPictureCache::Request> wanted;
        std::vector<LayerPicture> held;
        for (LayerPictureCache::Request const& request : requests) {
            if (request.isNull())
                continue;
            LayerPicture kept;
            for (size_t i = 0; i < m_shared->wanted.size() && kept.isNull(); ++i) {
                if (LayerPictureCache::samePicture(m_shared->wanted[i], request))
                    kept = m_shared->held[i];
            }
            wanted.push_back(request);
            held.push_back(kept);
        }
        m_shared->wanted = std::move(wanted);
        m_shared->held = std::move(held);
        m_shared->look();
    }
    if (m_listener != 0)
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
    return m_cache.find(request);
}

bool WantedPictures::foundAll(Requests const& requests) const
{
    return std::all_of(requests.cbegin(), requests.cend(),
                       [this](auto const& request) { return !find(request).isNull(); });
}

void WantedPictures::letGo()
{
    if (m_listener != 0)
        m_cache.removeListener(m_listener);
    m_listener = 0;
    QMutexLocker lock(&m_shared->mutex);
    m_shared->wanted.clear();
    m_shared->held.clear();
}

} // namespace Model
