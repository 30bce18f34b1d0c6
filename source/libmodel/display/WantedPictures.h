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
// pushed them out before it took them, and it then made them itself. One the
// cache never keeps (more than half its budget) is held too, counted against
// the cache's budget meanwhile: the view made it itself once the workers were
// done. A picture is held only while wanted. Lives on the GUI thread; the
// workers add what they made.
class WantedPictures
{
public:
    using Requests = QList<LayerPictureCache::Request>;

    // unkeptOnly: only those the cache never keeps are held; the others are
    // found where it keeps them.
    explicit WantedPictures(LayerPictureCache& cache, bool unkeptOnly = false);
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
    // One of the requests wanted came back empty from a worker, there being
    // no memory for it, and is neither held nor kept since.
    bool cameBackEmpty(Requests const& requests) const;
    // Nothing is wanted or held any more.
    void letGo();

private:
    struct Shared
    {
        LayerPictureCache* cache = nullptr;
        bool unkeptOnly = false;
        mutable QMutex mutex;
        std::vector<LayerPictureCache::Request> wanted;
        std::vector<LayerPicture> held; // beside wanted, null where not yet made
        // Beside wanted: held where the cache does not keep it, and counted
        // against its budget.
        std::vector<bool> unkept;
        // Beside wanted: a worker's came back empty.
        std::vector<bool> empty;
        void look();
        // A picture made that the cache does not keep; null where it came
        // back empty.
        void hold(LayerPictureCache::Request const& request, LayerPicture const& picture);
        // What is counted of the unkept goes.
        void releaseUnkept();
    };

    LayerPictureCache& m_cache;
    std::shared_ptr<Shared> m_shared;
    quint64 m_listener = 0;
    quint64 m_unkeptListener = 0;
};

} // namespace Model
