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
    m_pictures = std::max(1, picturesPerFrame);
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
    m_fromActive = true;
    m_shownAt = m_now();
    m_dueAt = m_shownAt;
    m_news.start(cache, context, std::move(arrived));
}

void PlayPace::stop()
{
    m_news.stop();
    m_cache = nullptr;
    reset();
}

bool PlayPace::mayWait(int due, bool playFrameShown, qint64 periodMs, bool workersMayBring,
                       bool workersBring)
{
    qint64 const now = m_now();
    if (due != m_due) {
        // The first frame due after the start is a tick from the start.
        if (m_dueAt >= 0)
            m_tickGap = now - m_dueAt;
        m_due = due;
        m_dueAt = now;
    }
    noteShare();
    if (!playFrameShown && !m_fromActive)
        return false;
    // Held by time, not by frames: on a busy machine the ticks come late
    // and few, and a count of them would keep a frame for seconds. A
    // frame made at once then takes long too: the hold ends early enough
    // for it to be on screen in time.
    qint64 const held = now - m_shownAt + std::max(periodMs, m_tickGap);
    qint64 const madeHereMs = expectedMadeHereMs();
    // Before any frame was made here, all its pictures are: the frame would
    // stay on screen that long after the hold.
    qint64 const frameHereMs = m_madeHereMs >= 0 ? m_madeHereMs : madeHereMs * m_pictures;
    if (workersBring && workersMayBring && frameHereMs > longestHoldMs)
        return true;
    if (madeHereMs <= latestMadeHere * periodMs || !workersMayBring)
        return held + madeHereMs <= longestHoldMs;
    return held <= longestStallMs;
}

qint64 PlayPace::expectedMadeHereMs() const
{
    // None made at once yet: one makes at least one of its pictures here.
    // On a crowded machine the first frame made at once must not be the one
    // that stays on screen too long.
    return m_madeHereMs >= 0 ? m_madeHereMs : pictureMs();
}

int PlayPace::madeOnDemand() const
{
    return m_cache ? m_cache->madeOnDemand() + m_cache->framesMadeOnDemand() : 0;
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
    // makes, and a frame made at once spans several.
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

void PlayPace::showing(bool madeHere)
{
    m_waiting = -1;
    m_fromActive = false;
    m_madeHere = madeHere;
    m_onDemandBefore = madeOnDemand();
    m_showingSince = m_now();
}

void PlayPace::shown()
{
    m_shownAt = m_now();
    // Only a frame whose pictures were really made here tells what making
    // one costs: a worker may have brought them in the meantime, and the
    // next frame made at once would then be held as if it cost nothing.
    if (m_madeHere && m_showingSince >= 0 && madeOnDemand() != m_onDemandBefore)
        m_madeHereMs = m_shownAt - m_showingSince;
    m_madeHere = false;
    m_showingSince = -1;
}

void PlayPace::reset()
{
    m_lead = 0;
    m_readyRun = 0;
    m_counted = -1;
    m_waiting = -1;
    m_fromActive = false;
    m_due = -1;
    m_dueAt = -1;
    m_tickGap = 0;
    m_showingSince = -1;
    m_madeHere = false;
}

} // namespace Model
