#pragma once

#include "display/BoundedAsk.h"
#include "display/WantedPictures.h"
#include "rendering/LayerPictureCache.h"

#include <functional>

class QObject;

namespace Model {

// How the canvas waits for the workers to make its light table's pictures
// where memory is short, rather than make them on the GUI thread: asked for
// once for a frame and level, and again a few times where the cache let a
// picture go before the view took them all; those it never keeps together
// are then the view's to make. Lives on the GUI thread.
class BacklightWait
{
public:
    using Requests = BoundedAsk::Requests;
    static constexpr int maximumAsksAgain = 2;

    // ask asks the workers for pictures; looked is called on context's
    // thread once a picture made may end the wait.
    BacklightWait(LayerPictureCache& cache, QObject* context, std::function<void(Requests const&)> ask,
                  std::function<void()> looked);
    BacklightWait(BacklightWait const&) = delete;
    BacklightWait& operator=(BacklightWait const&) = delete;

    enum class Turn { Painted, Awaited, MakeHere };
    // What the view does with the light table of the frame at the level,
    // whose pictures are requests: paints it from what the cache keeps
    // (fromKept, false where a picture went meanwhile), waits while the
    // workers make them, or makes it itself.
    Turn look(int frame, int level, Requests const& requests, std::function<bool()> const& fromKept);
    // The light table changed: the next look asks anew, and what was held
    // for it goes.
    void forget()
    {
        m_wait.forget();
        m_held.letGo();
    }
    // A picture of the light table awaited, made since it was asked for, or
    // kept by the cache: what fromKept paints from.
    LayerPicture found(LayerPictureCache::Request const& request) const
    {
        LayerPicture const held = m_held.find(request);
        return held.isNull() ? m_wait.found(request) : held;
    }

private:
    LayerPictureCache& m_cache;
    std::function<void()> m_looked;
    BoundedAsk m_wait;
    // Held as the workers make them, so that those made first are not
    // pushed out by the others before the view takes them all.
    WantedPictures m_held;
};

} // namespace Model
