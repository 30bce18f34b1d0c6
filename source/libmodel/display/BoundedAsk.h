#pragma once

#include "display/MadeNews.h"
#include "display/WantedPictures.h"
#include "rendering/LayerPictureCache.h"

#include <QList>

#include <functional>
#include <utility>

class QObject;

namespace Model {

// A view's wait for the workers to make pictures it would otherwise make on
// the GUI thread: asked for once for a frame and level, and again a bounded
// number of times where the workers are done and a picture is not kept (the
// cache let it go before the view took it). One the cache never keeps (more
// than half its budget) is held for the view once a worker made it, counted
// against the cache's budget, until the wait is asked anew or forgotten:
// made on the GUI thread once the asks were spent, a 4K frame in a small
// budget held the window for a second. What to ask for, and what the view
// does once the wait ends, are the view's own. Lives on the GUI thread.
class BoundedAsk
{
public:
    using Requests = QList<LayerPictureCache::Request>;
    // How many times at most the workers are asked again for pictures that
    // fit the cache with room, whatever the view's own bound: something
    // else made after them pushed them out. Past that something keeps them
    // from being kept (no memory to make them), and the view makes them.
    static constexpr int fittingAsksAgain = 8;

    // ask has the workers make pictures before anything else the view asked
    // for; the news of pictures made comes on context's thread.
    BoundedAsk(LayerPictureCache& cache, QObject* context, std::function<void(Requests const&)> ask,
               int maximumAsksAgain);
    BoundedAsk(BoundedAsk const&) = delete;
    BoundedAsk& operator=(BoundedAsk const&) = delete;

    bool isAsked(int frame, int level) const { return m_asked == std::make_pair(frame, level); }
    // Asks the workers for the pictures of the frame at the level, with
    // none of the asks again spent; made, when given, is called on
    // context's thread for the pictures made from then on, until the news
    // stops, in place of the news of an earlier ask.
    void ask(int frame, int level, Requests const& requests, std::function<void()> made = {});
    // The workers were asked by other means: none of the asks again is
    // spent.
    void restart() { m_asksAgain = 0; }
    // What was asked for is not kept: true while the workers are at work,
    // or once they are asked for the requests again; false, the news
    // stopped, once they were asked again as often as they may be (more
    // often where the pictures fit the cache with room). True still, past
    // that, where one came back empty from a worker, there being no memory
    // for it: the view shows what stands in rather than make it itself,
    // and the workers are asked for the requests once more each time the
    // cache has room again (a larger budget), until the wait is asked anew
    // or forgotten.
    bool awaitsAgain(Requests const& requests);
    // One of the requests came back empty from a worker since it was
    // asked for, and is not kept.
    bool cameBackEmpty(Requests const& requests) const
    {
        return m_unkept.cameBackEmpty(withoutLayersOfFrames(requests));
    }
    // Kept by the cache, or held by the wait, but the layers of a frame
    // asked for with it.
    bool keptAll(Requests const& requests) const
    {
        return m_unkept.foundAll(withoutLayersOfFrames(requests));
    }
    LayerPicture found(LayerPictureCache::Request const& request) const
    {
        return m_unkept.find(request);
    }
    static bool keptAll(LayerPictureCache const& cache, Requests const& requests);
    // At most what the pictures asked for take once made, but the layers of
    // a frame asked for with it, which need not stay kept.
    static qint64 keptBytes(Requests const& requests);
    // The requests but the layers of a frame asked for with it.
    static Requests withoutLayersOfFrames(Requests const& requests);
    void stopNews()
    {
        m_news.stop();
        m_room.stop();
    }
    // The next wait is asked for anew; what was held for this one goes.
    void forget()
    {
        m_asked = {-1, 0};
        m_room.stop();
        m_unkept.letGo();
    }

private:
    LayerPictureCache& m_cache;
    QObject* m_context;
    std::function<void(Requests const&)> m_ask;
    int m_maximumAsksAgain;
    std::pair<int, int> m_asked{-1, 0};
    int m_asksAgain = 0;
    MadeNews m_news;
    // While what came back empty stands in: the room the cache has again,
    // and what is asked for then.
    MadeNews m_room{MadeNews::Of::Room};
    Requests m_empty;
    WantedPictures m_unkept;
};

} // namespace Model
