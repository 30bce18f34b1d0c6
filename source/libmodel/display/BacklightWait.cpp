/*
 * Each look decides whether the light table paints from kept pictures, waits on the workers or is
 * made by the view. Pictures are held in m_held as workers make them, asked for once per frame and
 * level through m_wait, and asked again while awaitsAgain allows.
 */
#include "display/BacklightWait.h"

namespace Model {

BacklightWait::BacklightWait(LayerPictureCache& cache, QObject* context,
                             std::function<void(Requests const&)> ask, std::function<void()> looked)
    : m_cache(cache)
    , m_looked(std::move(looked))
    , m_wait(cache, context, std::move(ask), maximumAsksAgain)
    , m_held(cache)
{
}

BacklightWait::Turn BacklightWait::look(int frame, int level, Requests const& requests,
                                        std::function<bool()> const& fromKept)
{
    m_held.want(requests);
    // What the view paints from may have been held for it elsewhere too.
    if (fromKept()) {
        m_wait.stopNews();
        m_wait.forget();
        m_held.letGo();
        return Turn::Painted;
    }
    if (!m_wait.isAsked(frame, level)) {
        m_wait.ask(frame, level, requests, [this, requests] {
            // Wakes the view only once nothing is pending or every request is held, when the next
            // look can end the wait.
            if (m_cache.pending() == 0 || m_held.foundAll(requests))
                m_looked();
        });
        return Turn::Awaited;
    }
    if (m_held.foundAll(requests) || m_wait.awaitsAgain(requests))
        return Turn::Awaited;
    // Nothing more will come, so what was held goes before the view makes it.
    m_held.letGo();
    return Turn::MakeHere;
}

} // namespace Model
