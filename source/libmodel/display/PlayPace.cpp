#include "display/PlayPace.h"

#include "rendering/LayerPictureCache.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>

namespace Model {

PlayPace::~PlayPace()
{
    stop();
}

void PlayPace::start(LayerPictureCache& cache, QObject* context, std::function<void()> arrived)
{
    reset();
    m_fromActive = true;
    if (m_listener != 0)
        return;
    // Told on a worker's thread; removed before this goes, and the posted
    // call goes with the context.
    m_cache = &cache;
    m_listener = cache.addListener(
        [this, context, arrived = std::move(arrived)] {
            if (m_posted.exchange(true))
                return;
            QMetaObject::invokeMethod(
                context,
                [this, arrived] {
                    m_posted = false;
                    arrived();
                },
                Qt::QueuedConnection);
        });
}

void PlayPace::stop()
{
    if (m_listener != 0) {
        m_cache->removeListener(m_listener);
        m_listener = 0;
    }
    reset();
}

bool PlayPace::mayWait(bool playFrameShown) const
{
    return (playFrameShown || m_fromActive) && m_held < longestHold;
}

void PlayPace::ready()
{
    // The workers keep ahead: they are asked for frames nearer by.
    if (++m_readyRun >= readyToNear && m_lead > 0) {
        --m_lead;
        m_readyRun = 0;
    }
}

void PlayPace::behind()
{
    // From now on they are asked for frames further ahead, those they can
    // make before they are due.
    m_lead = std::min(m_lead + 1, longestLead);
    m_readyRun = 0;
}

void PlayPace::waitFor(int frame)
{
    if (m_waiting != frame)
        ++m_held;
    m_waiting = frame;
}

void PlayPace::shown()
{
    m_waiting = -1;
    m_held = 0;
    m_fromActive = false;
}

void PlayPace::reset()
{
    m_lead = 0;
    m_readyRun = 0;
    m_held = 0;
    m_waiting = -1;
    m_fromActive = false;
}

} // namespace Model
