#include "display/BoundedAsk.h"

#include "rendering/AreaReduction.h"
#include "rendering/FrameComposition.h"

#include <algorithm>

namespace {

// What a picture takes beside its pixels, at most.
constexpr qint64 pictureOverhead = 1024;

} // namespace

namespace Model {

BoundedAsk::BoundedAsk(LayerPictureCache& cache, QObject* context,
                       std::function<void(Requests const&)> ask, int maximumAsksAgain)
    : m_cache(cache)
    , m_context(context)
    , m_ask(std::move(ask))
    , m_maximumAsksAgain(maximumAsksAgain)
    , m_unkept(cache, true)
{
}

void BoundedAsk::ask(int frame, int level, Requests const& requests, std::function<void()> made)
{
    m_asked = {frame, level};
    m_asksAgain = 0;
    m_room.stop();
    // Held from before the ask, so that none made is missed; not the
    // layers a frame is blended from.
    m_unkept.want(withoutLayersOfFrames(requests));
    if (made) {
        // Told of the pictures of the frame asked for before, a view that
        // stepped on looked again for nothing, or not once its own were
        // made. Listening from before the ask too: a worker quick to make
        // them told no one, and the view waited for news that had gone.
        m_news.stop();
        m_news.start(m_cache, m_context, std::move(made));
    }
    m_ask(requests);
}

bool BoundedAsk::awaitsAgain(Requests const& requests)
{
    // Held here, the view takes them at its next look.
    if (m_cache.pending() > 0 || keptAll(requests))
        return true;
    // The workers are done and a picture is not kept: pushed out since, or
    // more than the cache holds at once, which is then the view's to make.
    // Pictures that fit it with room were pushed out by others made after
    // them, and are asked for again longer: made on the GUI thread, a 4K
    // frame held it for a second on a crowded machine.
    int const most = keptBytes(requests) <= m_cache.budget() / 2
                         ? std::max(m_maximumAsksAgain, fittingAsksAgain)
                         : m_maximumAsksAgain;
    if (m_asksAgain < most) {
        ++m_asksAgain;
        m_ask(requests);
        return true;
    }
    // Made here, it would take the memory the workers found none of, and
    // hold the GUI thread for as long as a worker would have taken. Once
    // the cache has room again the workers try once more: else what stands
    // in stayed until the user did something.
    if (cameBackEmpty(requests)) {
        m_empty = requests;
        m_room.start(m_cache, m_context, [this] { m_ask(m_empty); });
        return true;
    }
    m_news.stop();
    m_room.stop();
    return false;
}

BoundedAsk::Requests BoundedAsk::withoutLayersOfFrames(Requests const& requests)
{
    auto const layerOfFrame = [&requests](LayerPictureCache::Request const& request) {
        return std::any_of(requests.cbegin(), requests.cend(), [&request](auto const& frame) {
            return frame.frame
                   && std::any_of(frame.frame->layers().cbegin(), frame.frame->layers().cend(),
                                  [&request](auto const& layer) {
                                      return LayerPictureCache::samePicture(layer.request, request);
                                  });
        });
    };
    Requests pictures;
    for (LayerPictureCache::Request const& request : requests) {
        if (request.frame || !layerOfFrame(request))
            pictures.append(request);
    }
    return pictures;
}

qint64 BoundedAsk::keptBytes(Requests const& requests)
{
    // A frame is one picture of four bytes a pixel over its area; a layer's
    // is counted at twice that over its whole extent.
    qint64 bytes = 0;
    for (LayerPictureCache::Request const& request : withoutLayersOfFrames(requests)) {
        QRect area;
        qint64 perPixel = 8;
        if (request.frame) {
            area = request.frame->area();
            perPixel = 4;
        } else if (!request.coverage.isNull()) {
            area = AreaReduction::levelRect(request.coverage.inkBounds(), request.level);
        } else {
            area = AreaReduction::levelRect(QRect(QPoint(0, 0), request.frameSize), request.level);
        }
        bytes += qint64(area.width()) * area.height() * perPixel + pictureOverhead;
    }
    return bytes;
}

bool BoundedAsk::keptAll(LayerPictureCache const& cache, Requests const& requests)
{
    return std::all_of(requests.cbegin(), requests.cend(),
                       [&cache](auto const& request) { return !cache.find(request).isNull(); });
}

} // namespace Model
