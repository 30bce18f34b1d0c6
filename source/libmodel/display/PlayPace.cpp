#include "display/PlayPace.h"

#include "display/SteadyClock.h"
#include "rendering/LayerPictureCache.h"
#include "workers/ThreadTime.h"

#include <algorithm>
#include <utility>

namespace Model {

PlayPace::PlayPace()
{
    setClock({});
    setThreadShare({});
}

void PlayPace::setClock(std::function<qint64()> now)
{
    m_now = steadyClockOr(std::move(now));
}

void PlayPace::setThreadShare(std::function<ThreadTime::Share()> share)
{
    m_shareNow = share ? std::move(share) : [] { return ThreadTime::share(); };
    m_share = m_shareNow();
    m_recent = ThreadTime::Share();
    m_stretch = 1.0;
}

PlayPace::~PlayPace()
{
    stop();
}

void PlayPace::start(LayerPictureCache& cache, qint64 periodMs, int picturesPerFrame,
                     QObject* context, std::function<void()> arrived)
{
    reset();
    m_cache = &cache;
    noteShare();
    // Workers too slow for the play, all of them at it, are asked from the
    // start for frames as far ahead as they take to make one: on a crowded
    // machine the frames asked for nearer would all come too late, and the
    // play would hold its first frame while the lead grew a frame a tick.
    // Workers that keep up make the frames next due, as at rest.
    qint64 const making = pictureMs();
    periodMs = std::max<qint64>(1, periodMs);
    if (making * std::max(1, picturesPerFrame) > periodMs * std::max(1, cache.workers()))
        m_lead = int(std::min<qint64>((making + periodMs - 1) / periodMs, longestLead));
    m_news.start(cache, context, std::move(arrived));
}

void PlayPace::stop()
{
    m_news.stop();
    m_cache = nullptr;
    reset();
}

void PlayPace::comeDue(int due)
{
    m_due = due;
    noteShare();
}

qint64 PlayPace::pictureMs() const
{
    // The processor time the workers take for one, stretched as this thread
    // waits to run.
    if (m_cache == nullptr)
        return 0;
    return qint64(double(m_cache->pictureCpuMs()) * std::min(m_stretch, 100.0));
}

void PlayPace::noteShare()
{
    // Over spans long enough to tell, and over several of them, the newer
    // counting more: one span alone swings with each wait the scheduler
    // makes, and a long paint spans several.
    ThreadTime::Share const now = m_shareNow();
    if (now.ranNs - m_share.ranNs < 5000000)
        return;
    m_recent.ranNs = m_recent.ranNs * 3 / 4 + (now.ranNs - m_share.ranNs);
    m_recent.waitedNs = m_recent.waitedNs * 3 / 4 + std::max<qint64>(0, now.waitedNs - m_share.waitedNs);
    m_stretch = ThreadTime::stretch(ThreadTime::Share(), m_recent);
    m_share = now;
}

void PlayPace::ready()
{
    if (std::exchange(m_counted, m_due) == m_due)
        return;
    // The workers keep ahead: they are asked for frames nearer by.
    if (++m_readyRun >= readyToNear && m_lead > 0) {
        --m_lead;
        m_readyRun = 0;
    }
}

void PlayPace::behind()
{
    // A frame looked for at every paint of a hold is one frame late, not
    // one for each paint.
    if (std::exchange(m_counted, m_due) == m_due)
        return;
    // From now on they are asked for frames further ahead, those they can
    // make before they are due: half as far again, so that a lead a frame
    // short is found within a few frames, before the hold grows long.
    m_lead = std::min(std::max(m_lead + 1, m_lead * 3 / 2), longestLead);
    m_readyRun = 0;
}

void PlayPace::waitFor(int frame)
{
    m_waiting = frame;
}

void PlayPace::reset()
{
    m_lead = 0;
    m_readyRun = 0;
    m_counted = -1;
    m_waiting = -1;
    m_due = -1;
}

} // namespace Model
