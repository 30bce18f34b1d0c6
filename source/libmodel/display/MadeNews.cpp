#include "display/MadeNews.h"

#include "rendering/LayerPictureCache.h"

#include <QMetaObject>
#include <QObject>

namespace Model {

MadeNews::~MadeNews()
{
    stop();
}

void MadeNews::start(LayerPictureCache& cache, QObject* context, std::function<void()> arrived)
{
    if (m_listener != 0)
        return;
    m_cache = &cache;
    m_post = std::make_shared<Post>();
    // Told on a worker's thread, or on the one that gave the cache room;
    // the listener goes before this does.
    auto tell = [context, post = m_post, arrived = std::move(arrived)] {
        if (post->posted.exchange(true))
            return;
        QMetaObject::invokeMethod(
            context,
            [post, arrived] {
                post->posted.store(false);
                if (!post->stopped.load())
                    arrived();
            },
            Qt::QueuedConnection);
    };
    m_listener = m_of == Of::Room ? cache.addRoomListener(std::move(tell))
                                  : cache.addListener(std::move(tell));
}

void MadeNews::stop()
{
    if (m_listener == 0)
        return;
    m_cache->removeListener(m_listener);
    m_listener = 0;
    m_post->stopped.store(true);
}

} // namespace Model
