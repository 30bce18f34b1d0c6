#include "display/BoundedAsk.h"

#include <algorithm>

namespace Model {

BoundedAsk::BoundedAsk(LayerPictureCache& cache, QObject* context,
                       std::function<void(Requests const&)> ask, int maximumAsksAgain)
    : m_cache(cache)
    , m_context(context)
    , m_ask(std::move(ask))
    , m_maximumAsksAgain(maximumAsksAgain)
{
}

void BoundedAsk::ask(int frame, int level, Requests const& requests, std::function<void()> made)
{
    m_asked = {frame, level};
    m_asksAgain = 0;
    m_ask(requests);
    if (!made)
        return;
    // Told of the pictures of the frame asked for before, a view that
    // stepped on looked again for nothing, or not once its own were made.
    m_news.stop();
    m_news.start(m_cache, m_context, std::move(made));
}

bool BoundedAsk::awaitsAgain(Requests const& requests)
{
    if (m_cache.pending() > 0)
        return true;
    // The workers are done and a picture is not kept: pushed out since, or
    // more than the cache holds at once, which is then the view's to make.
    if (m_asksAgain < m_maximumAsksAgain) {
        ++m_asksAgain;
        m_ask(requests);
        return true;
    }
    m_news.stop();
    return false;
}

bool BoundedAsk::keptAll(LayerPictureCache const& cache, Requests const& requests)
{
    return std::all_of(requests.cbegin(), requests.cend(),
                       [&cache](auto const& request) { return !cache.find(request).isNull(); });
}

} // namespace Model
