#include "display/BacklightWait.h"

#include <algorithm>

namespace Model {

BacklightWait::BacklightWait(LayerPictureCache& cache, QObject* context,
                             std::function<void(Requests const&)> ask, std::function<void()> looked)
    : m_cache(cache)
    , m_context(context)
    , m_ask(std::move(ask))
    , m_looked(std::move(looked))
{
}

bool BacklightWait::keptAll(Requests const& requests) const
{
    return std::all_of(requests.cbegin(), requests.cend(),
                       [this](auto const& request) { return !m_cache.find(request).isNull(); });
}

BacklightWait::Turn BacklightWait::look(int frame, int level, Requests const& requests,
                                        std::function<bool()> const& fromKept)
{
    if (keptAll(requests) && fromKept()) {
        m_news.stop();
        return Turn::Painted;
    }
    if (m_asked != std::make_pair(frame, level)) {
        m_asked = {frame, level};
        m_asks = 0;
        m_ask(requests);
        m_news.start(m_cache, m_context, [this, requests] {
            if (m_cache.pending() == 0 || keptAll(requests))
                m_looked();
        });
        return Turn::Awaited;
    }
    if (m_cache.pending() > 0)
        return Turn::Awaited;
    // The workers are done and a picture is not kept: pushed out since, or
    // more than the cache holds at once, which is then made here.
    if (m_asks < maximumAsksAgain) {
        ++m_asks;
        m_ask(requests);
        return Turn::Awaited;
    }
    m_news.stop();
    return Turn::MakeHere;
}

} // namespace Model
