/*
 * Turns the player's plan and the frame now shown into jobs for two of the store's lanes: the
 * first frame worth making goes to NextDue, the rest to Ahead. Each ask replaces what that lane
 * held before. A null plan, whether set through setPlan or in place when frameShown runs, leaves
 * both lanes empty.
 */
#include "playback/FramePopulator.h"

#include "playback/FrameStore.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Model {

FramePopulator::FramePopulator(FrameStore& store)
    : m_store(store)
{
}

void FramePopulator::setPlan(PlaybackPlan const& plan)
{
    m_plan = plan;
    if (m_plan.isNull()) {
        m_store.ask(FrameStore::NextDue, {});
        m_store.ask(FrameStore::Ahead, {});
    }
}

void FramePopulator::setReach(int frames)
{
    // A reach below 1 is raised to 1, so frameShown looks at least one step on whenever the plan
    // has two frames or more.
    m_reach = std::max(1, frames);
}

void FramePopulator::frameShown(int frame)
{
    QList<FrameStore::Job> next;
    QList<FrameStore::Job> ahead;
    if (!m_plan.isNull()) {
        qint64 const now = m_store.now();
        double const period = m_plan.period();
        qint64 const cost = std::max<qint64>(0, m_store.frameCost());
        // When each worker is free again, were it given the frames asked
        // so far: a frame none can finish before it is due is passed over.
        std::vector<qint64> freeAt(size_t(std::max(1, m_store.workers())), now);
        // length - 1 keeps a looping plan from asking for the shown frame again: with 10 frames, k
        // runs to 9 at most.
        int const steps = std::min(m_reach, m_plan.length() - 1);
        for (int k = 1; k <= steps; ++k) {
            int const shown = m_plan.frameAfter(frame, k);
            if (shown < 0)
                break;
            if (m_store.isReady(shown))
                continue;
            // Frame k steps on is due k periods from now: at 24 fps the period is about 41.67 ms,
            // so k = 3 gives now + 125.
            qint64 const due = now + std::llround(k * period);
            // The worker free soonest takes the job. If even that worker would finish after the
            // due time, the frame is skipped and no time is booked, so a later frame may still
            // fit.
            auto const worker = std::min_element(freeAt.begin(), freeAt.end());
            if (*worker + cost > due)
                continue;
            *worker += cost;
            // A job stays of use until one period after it is due, when the frame after it takes
            // its place.
            FrameStore::Job const job{shown, due, due + std::llround(period)};
            (next.isEmpty() ? next : ahead).append(job);
        }
    }
    m_store.ask(FrameStore::NextDue, next);
    m_store.ask(FrameStore::Ahead, ahead);
}

} // namespace Model
