#include "display/ScrubWait.h"

#include "display/PicturePopulator.h"
#include "rendering/AreaReduction.h"
#include "scene/Scene.h"
#include "scene/VisualLayer.h"

#include <algorithm>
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
                     std::map<int, LevelComposite>& composites, View view, Lane lane)
    : m_scene(scene)
    , m_cache(cache)
    , m_composites(composites)
    , m_view(std::move(view))
    , m_lane(lane)
    , m_ask(cache, context, m_view.askNow, maximumAsks)
{
}

FramePicture& ScrubWait::picture(LevelComposite& composite) const
{
    return m_lane == Lane::Scrub ? composite.scrub : composite.current;
}

int& ScrubWait::shown(LevelComposite& composite) const
{
    return m_lane == Lane::Scrub ? composite.scrubFrame : composite.currentFrame;
}

int& ScrubWait::awaited(LevelComposite& composite) const
{
    return m_lane == Lane::Scrub ? composite.scrubAwaited : composite.currentAwaited;
}

void ScrubWait::currentShown(LevelComposite& composite, FrameRecipe::Parts const& parts,
                             LayerPictureCache::Request const& madeOf, bool atLevel)
{
    composite.currentMadeOf = madeOf;
    composite.currentInk = FrameRecipe::inkOf(parts);
    composite.currentCoarse = false;
    // Looked at again until the workers made it.
    composite.currentStale = !atLevel;
    composite.frameStale = true;
}

bool ScrubWait::look(int due, int level, PicturePopulator* populator)
{
    if (due < 1)
        return false;
    LevelComposite& composite = m_composites[level];
    if (awaited(composite) != due && shown(composite) == due) {
        if (m_lane == Lane::Scrub)
            return true;
        // Back at the frame on screen: the wait for another is over.
        end();
        return false;
    }
    // A view that shows a frame at another level (a zoom) makes it here; the
    // first frame a view shows is the workers', the paper meanwhile.
    if (m_lane == Lane::Step && awaited(composite) != due && shown(composite) < 1
        && std::any_of(m_composites.begin(), m_composites.end(),
                       [this](auto& other) { return shown(other.second) >= 1; }))
        return false;
    FrameRecipe const recipe(m_scene);
    FrameRecipe::Parts const parts =
        m_lane == Lane::Scrub
            ? recipe.scrubLayerParts(due)
            : recipe.shownLayerParts(due, qobject_cast<VisualLayer const*>(
                                              m_scene.layer(m_scene.activeLayerIdx()).get()));
    std::optional<LayerPictureCache::Request> const request =
        FrameRecipe::frameRequest(parts, due, level);
    QList<LayerPictureCache::Request> const layers = FrameRecipe::requestsOf(parts, due, level);
    QList<LayerPictureCache::Request> const asked = request ? FrameRecipe::withLayers(*request) : layers;
    QRect area;
    for (auto const& [layer, part] : parts)
        area |= AreaReduction::levelRect(part, level);
    // What stands in is shown once, not blended again at each look.
    bool const standsIn = awaited(composite) == due;
    // The frame is shown made, or what stands in for it.
    auto const show = [&](bool made, qint64 bytes, LayerPictureCache::Request const& madeOf) {
        shown(composite) = due;
        awaited(composite) = made ? -1 : due;
        if (m_lane == Lane::Step)
            currentShown(composite, parts, madeOf, made);
        m_view.composed();
        if (made) {
            end();
            if (populator)
                populator->shown(due, level, bytes);
        }
    };
    // Blended by a worker around the frame at rest, as a rule, or since it
    // was asked for.
    LayerPicture made = request ? m_cache.find(*request) : LayerPicture();
    if (request && made.isNull())
        made = m_ask.found(*request);
    if (!made.isNull()) {
        picture(composite).adopt(level, made.frameArea(), made.frameImage());
        show(true, made.sizeInBytes() + made.layerBytes(), *request);
        return true;
    }
    // Its layer pictures kept at the level are blended here: that reads
    // nothing, and costs one frame of the level.
    if (BoundedAsk::keptAll(m_cache, layers)) {
        FramePicture aside;
        if (qint64 const bytes = m_view.paintKept(aside, parts, due, level, area); bytes >= 0) {
            qint64 const blended = aside.sizeInBytes();
            picture(composite) = std::move(aside);
            show(true, bytes + blended, {});
            return true;
        }
    }
    if (standsIn) {
        // The workers are done and it is not kept: asked again, or, past
        // that, a frame larger than the cache holds, made here once.
        if (m_ask.awaitsAgain(asked))
            return true;
        awaited(composite) = -1;
        shown(composite) = -1;
        return false;
    }
    // Meanwhile what the cache keeps of it at another level, blended there
    // or its layer pictures, scaled as for a zoom; else the frame on screen.
    awaited(composite) = due;
    for (bool const blendedOnly : {true, false}) {
        int const kept = FrameRecipe::keptLevel(m_cache, parts, due, level, blendedOnly);
        if (kept < 1 || kept == level)
            continue;
        FramePicture aside;
        std::optional<LayerPictureCache::Request> at;
        if (blendedOnly) {
            at = FrameRecipe::frameRequest(parts, due, kept);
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
        picture(composite) = std::move(aside);
        show(false, 0, at.value_or(LayerPictureCache::Request()));
        break;
    }
    if (m_lane == Lane::Step && shown(composite) < 1) {
        picture(composite).reset(level, QRect());
        show(false, 0, {});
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
        if (awaited(composite) >= 1 && shown(composite) == awaited(composite))
            shown(composite) = -1;
        awaited(composite) = -1;
    }
}

} // namespace Model
