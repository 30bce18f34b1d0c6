#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

class QObject;

namespace Model {

class LayerPictureCache;

// Word of the pictures a cache's workers make, or of the room it has again,
// brought to a context's thread: one call there for all those told before it
// runs, so that a burst of pictures costs the thread one look, not one per
// picture.
class MadeNews
{
public:
    // What is told: a picture made, or a larger budget for the cache
    // (LayerPictureCache::addRoomListener).
    enum class Of { Made, Room };

    explicit MadeNews(Of what = Of::Made)
        : m_of(what)
    {
    }
    ~MadeNews();
    MadeNews(MadeNews const&) = delete;
    MadeNews& operator=(MadeNews const&) = delete;

    // arrived is called on context's thread; a call still on its way when
    // the context goes, or the news stops, is never made.
    void start(LayerPictureCache& cache, QObject* context, std::function<void()> arrived);
    void stop();
    bool isStarted() const { return m_listener != 0; }

private:
    Of m_of;
    LayerPictureCache* m_cache = nullptr;
    quint64 m_listener = 0;
    struct Post
    {
        std::atomic<bool> posted{false};
        std::atomic<bool> stopped{false};
    };
    std::shared_ptr<Post> m_post;
};

} // namespace Model
