#include "display/PlayPace.h"

#include "rendering/LayerPictureCache.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <chrono>

namespace Model {

PlayPace::PlayPace()
{
    setClock({});
}

void PlayPace::setClock(std::function<qint64()> now)
{
    if (now) {
        m_now = std::move(now);
        return;
    }
    m_now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}

PlayPace::~PlayPace()
{
    stop();
}

void PlayPace::start(LayerPictureCache& cache, QObject* context, std::function<void()> arrived)
{
    reset();
    m_fromActive = true;
    m_shownAt = m_now();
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

bool PlayPace::mayWait(bool playFrameShown, qint64 periodMs) const
{
    // Held by time, not by frames: on a busy machine the ticks come late
    // and few, and a count of them would keep a frame for seconds.
    return (playFrameShown || m_fromActive) && m_now() - m_shownAt + periodMs <= longestHoldMs;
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
    m_waiting = frame;
}

void PlayPace::shown()
{
    m_waiting = -1;
    m_fromActive = false;
    m_shownAt = m_now();
}

void PlayPace::reset()
{
    m_lead = 0;
    m_readyRun = 0;
    m_waiting = -1;
    m_fromActive = false;
}

} // namespace Model
