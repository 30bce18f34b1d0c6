#include "display/ScrubWait.h"

#include "display/PicturePopulator.h"
#include "rendering/AreaReduction.h"
#include "scene/Scene.h"

#include <optional>
#include <utility>

namespace Model {

namespace {

// How many times the workers are asked again for a frame scrubbed to that
// they made and the cache did not keep, where it does not fit the cache
// with room, before the view makes it itself.
constexpr int maximumAsks = 2;

} // namespace

ScrubWait::ScrubWait(Scene const& scene, LayerPictureCache& cache, QObject* context,
                     std::map<int, LevelComposite>& composites, View view)
    : m_scene(scene)
    , m_cache(cache)
    , m_composites(composites)
    , m_view(std::move(view))
    , m_ask(cache, context, m_view.askNow, maximumAsks)
{
}

bool ScrubWait::look(int due, int level, PicturePopulator* populator)
{
    if (due < 1)
        return false;
    LevelComposite& composite = m_composites[level];
    if (composite.scrubFrame == due && composite.scrubAwaited != due)
        return true;
    FrameRecipe::Parts const parts = FrameRecipe(m_scene).scrubLayerParts(due);
    std::optional<LayerPictureCache::Request> const request =
        FrameRecipe::frameRequest(parts, due, level);
    QList<LayerPictureCache::Request> const layers = FrameRecipe::requestsOf(parts, due, level);
    QList<LayerPictureCache::Request> const asked = request ? FrameRecipe::withLayers(*request) : layers;
    QRect area;
    for (auto const& [layer, part] : parts)
        area |= AreaReduction::levelRect(part, level);
    // What stands in is shown once, not blended again at each look.
    bool const standsIn = composite.scrubAwaited == due;
    auto const show = [&](int shownLevel, qint64 bytes) {
        composite.scrubFrame = due;
        composite.scrubAwaited = shownLevel == level ? -1 : due;
        m_view.composed();
        if (shownLevel == level) {
            end();
            if (populator)
                populator->shown(due, level, bytes);
        }
    };
    // Blended by a worker around the frame at rest, as a rule, or since it
    // was asked for.
    LayerPicture picture = request ? m_cache.find(*request) : LayerPicture();
    if (request && picture.isNull())
        picture = m_ask.found(*request);
    if (!picture.isNull()) {
        composite.scrub.adopt(level, picture.frameArea(), picture.frameImage());
        show(level, picture.sizeInBytes() + picture.layerBytes());
        return true;
    }
    // Its layer pictures kept at the level are blended here: that reads
    // nothing, and costs one frame of the level.
    if (BoundedAsk::keptAll(m_cache, layers)) {
        FramePicture aside;
        if (qint64 const bytes = m_view.paintKept(aside, parts, due, level, area); bytes >= 0) {
            composite.scrub = std::move(aside);
            show(level, bytes + composite.scrub.sizeInBytes());
            return true;
        }
    }
    if (standsIn) {
        // The workers are done and it is not kept: asked again, or, past
        // that, a frame larger than the cache holds, made here once.
        if (m_ask.awaitsAgain(asked))
            return true;
        composite.scrubAwaited = -1;
        composite.scrubFrame = -1;
        return false;
    }
    // Meanwhile what the cache keeps of it at another level, blended there
    // or its layer pictures, scaled as for a zoom; else the frame on screen.
    composite.scrubAwaited = due;
    for (bool const blendedOnly : {true, false}) {
        int const kept = FrameRecipe(m_scene).keptLevel(m_cache, due, level, blendedOnly);
        if (kept < 1 || kept == level)
            continue;
        FramePicture aside;
        if (blendedOnly) {
            std::optional<LayerPictureCache::Request> const at =
                FrameRecipe::frameRequest(parts, due, kept);
            LayerPicture const coarse = at ? m_cache.find(*at) : LayerPicture();
            if (coarse.isNull())
                continue;
            aside.adopt(kept, coarse.frameArea(), coarse.frameImage());
        } else {
            QRect keptArea;
            for (auto const& [layer, part] : parts)
                keptArea |= AreaReduction::levelRect(part, kept);
            if (m_view.paintKept(aside, parts, due, kept, keptArea) < 0)
                continue;
        }
        composite.scrub = std::move(aside);
        show(kept, 0);
        break;
    }
    m_waiting = true;
    m_ask.ask(due, level, asked, [this, asked] {
        if (m_cache.pending() == 0 || m_ask.keptAll(asked))
            m_view.frameMade();
    });
    if (populator)
        populator->steppedTo(due, level);
    return true;
}

void ScrubWait::end()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    m_ask.stopNews();
    m_ask.forget();
    for (auto& [level, composite] : m_composites) {
        // What stood in for the frame at another level is not the frame: a
        // scrub to it later waits for it anew.
        if (composite.scrubAwaited >= 1 && composite.scrubFrame == composite.scrubAwaited)
            composite.scrubFrame = -1;
        composite.scrubAwaited = -1;
    }
}

} // namespace Model
