#include "display/BacklightWait.h"

namespace Model {

BacklightWait::BacklightWait(LayerPictureCache& cache, QObject* context,
                             std::function<void(Requests const&)> ask, std::function<void()> looked)
    : m_cache(cache)
    , m_looked(std::move(looked))
    , m_wait(cache, context, std::move(ask), maximumAsksAgain)
{
}

BacklightWait::Turn BacklightWait::look(int frame, int level, Requests const& requests,
                                        std::function<bool()> const& fromKept)
{
    if (m_wait.keptAll(requests) && fromKept()) {
        m_wait.stopNews();
        return Turn::Painted;
    }
    if (!m_wait.isAsked(frame, level)) {
        m_wait.ask(frame, level, requests, [this, requests] {
            if (m_cache.pending() == 0 || m_wait.keptAll(requests))
                m_looked();
        });
        return Turn::Awaited;
    }
    return m_wait.awaitsAgain(requests) ? Turn::Awaited : Turn::MakeHere;
}

} // namespace Model
