#pragma once

#include "rendering/LayerPictureCache.h"

#include <QList>
#include <QMutex>

#include <memory>
#include <vector>

namespace Model {

// The pictures a view waits for, held from the moment a worker made them
// until the view lets them go: on a crowded machine the GUI thread may look
// only after the workers made the cache's worth of others ahead of it, which
// pushed them out before it took them, and it then made them itself. A
// picture is held only while wanted. Lives on the GUI thread; the workers
// add what they made.
class WantedPictures
{
public:
    using Requests = QList<LayerPictureCache::Request>;

    explicit WantedPictures(LayerPictureCache& cache);
    ~WantedPictures();
    WantedPictures(WantedPictures const&) = delete;
    WantedPictures& operator=(WantedPictures const&) = delete;

    // What is wanted from now on, in place of what was: those held of it
    // stay held, the others go.
    void want(Requests const& requests);
    // The picture when it is held or kept; makes nothing and waits for
    // nothing.
    LayerPicture find(LayerPictureCache::Request const& request) const;
    bool foundAll(Requests const& requests) const;
    // Nothing is wanted or held any more.
    void letGo();

private:
    struct Shared
    {
        LayerPictureCache* cache = nullptr;
        mutable QMutex mutex;
        std::vector<LayerPictureCache::Request> wanted;
        std::vector<LayerPicture> held; // beside wanted, null where not yet made
        void look();
    };

    LayerPictureCache& m_cache;
    std::shared_ptr<Shared> m_shared;
    quint64 m_listener = 0;
};

} // namespace Model
