#include "display/PlayPace.h"

#include "display/SteadyClock.h"
#include "rendering/LayerPictureCache.h"

#include <algorithm>

namespace Model {

PlayPace::PlayPace()
{
    setClock({});
}

void PlayPace::setClock(std::function<qint64()> now)
{
    m_now = steadyClockOr(std::move(now));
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
    m_news.start(cache, context, std::move(arrived));
}

void PlayPace::stop()
{
    m_news.stop();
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
