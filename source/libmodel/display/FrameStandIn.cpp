#include "display/FrameStandIn.h"

#include "display/PicturePopulator.h"
#include "display/StepHold.h"
#include "display/StepThinning.h"
#include "rendering/AreaReduction.h"
#include "scene/Scene.h"

#include <QTransform>

#include <cstdlib>
#include <optional>

namespace Model {

FrameStandIn::FrameStandIn(Scene const& scene, LayerPictureCache& cache, StepHold& hold,
                           StepThinning& thinning)
    : m_scene(scene)
    , m_cache(cache)
    , m_hold(hold)
    , m_thinning(thinning)
{
}

int FrameStandIn::levelShown(LevelComposite const& composite, int frame,
                             FrameRecipe::Parts const& parts)
{
    if (composite.currentFrame != frame || composite.currentMadeOf.isNull()
        || !composite.current.isMade())
        return 0;
    int const shown = composite.current.level();
    std::optional<LayerPictureCache::Request> const now = FrameRecipe::frameRequest(parts, frame, shown);
    return now && LayerPictureCache::samePicture(*now, composite.currentMadeOf) ? shown : 0;
}

bool FrameStandIn::frameBefore(LevelComposite& composite, int frame, int level,
                               LayerPictureCache::Request const& request, Doing const& doing)
{
    // A stroke's frame shows its ink at once, whatever it costs.
    if (doing.playing || m_scene.hasActiveStroke() || doing.strokeDrawn
        || composite.currentFrame != frame || !composite.current.isMade()
        || !m_thinning.found(request).isNull() || !m_cache.find(request).isNull())
        return false;
    awaitWorkers(composite, request, frame, level, composite.current.level());
    return true;
}

void FrameStandIn::awaitWorkers(LevelComposite& composite, LayerPictureCache::Request const& request,
                                int frame, int level, int shownLevel)
{
    composite.currentCoarse = true;
    composite.coarseLevel = shownLevel;
    m_hold.end();
    m_thinning.awaitLevel(request, frame, level);
}

bool FrameStandIn::firstMeanwhile(LevelComposite& composite, int frame, int level,
                                  FrameRecipe::Parts const& parts,
                                  LayerPictureCache::Request const& request, Doing const& doing)
{
    // A frame the canvas places elsewhere off the pegs than the one on
    // screen has nothing on screen to stand in for it either: made here,
    // each such step decoded the frame's pictures on the GUI thread.
    bool const placedElsewhere =
        composite.currentFrame >= 1 && composite.currentFrame != frame
        && m_scene.offPegsTransform(composite.currentFrame, nullptr)
               != m_scene.offPegsTransform(frame, nullptr);
    if (!doing.populator || doing.playing || m_scene.hasActiveStroke()
        || (composite.currentFrame >= 1 && !placedElsewhere) || !m_cache.find(request).isNull()
        || !m_thinning.found(request).isNull())
        return false;
    showMeanwhile(composite, frame, level, parts, request, *doing.populator);
    return true;
}

void FrameStandIn::showMeanwhile(LevelComposite& composite, int frame, int level,
                                 FrameRecipe::Parts const& parts,
                                 LayerPictureCache::Request const& request, PicturePopulator& populator)
{
    // The frame at a coarser level, where one is kept (the finest of
    // them), else the paper.
    int shown = level;
    LayerPicture coarse;
    LayerPictureCache::Request coarseRequest;
    for (int other = level + 1; other <= LevelComposite::maximumLevel && coarse.isNull(); ++other) {
        if (std::optional<LayerPictureCache::Request> const at =
                FrameRecipe::frameRequest(parts, frame, other)) {
            coarse = m_cache.find(*at);
            shown = other;
            coarseRequest = *at;
        }
    }
    if (coarse.isNull()) {
        shown = level;
        coarseRequest = {};
        composite.current.reset(level, QRect());
    } else {
        composite.current.adopt(shown, coarse.frameArea(), coarse.frameImage());
    }
    composite.currentMadeOf = coarseRequest;
    composite.currentInk = FrameRecipe::inkOf(parts);
    composite.currentFrame = frame;
    composite.frameStale = true;
    awaitWorkers(composite, request, frame, level, shown);
    // The read-ahead, and a play begun before the frame is made, go from
    // it, at the view's level: told of no frame on screen, a play asked
    // the workers for nothing and waited for them for good.
    QRect const area = AreaReduction::levelRect(composite.currentInk, level);
    populator.shown(frame, level, qint64(area.width()) * area.height() * 4);
}

bool FrameStandIn::otherLevel(std::map<int, LevelComposite>& composites, int frame, int level,
                              LayerPictureCache::Request const& request, Doing const& doing)
{
    LevelComposite& composite = composites[level];
    // Made here, the frame at the new level decoded its pictures at that
    // level on the GUI thread, where memory is short and with room alike.
    if (!doing.populator || doing.playing || composite.currentFrame >= 1
        || !m_cache.find(request).isNull())
        return false;
    // The nearest level with a frame on screen: the one the view was at,
    // as a rule.
    auto nearest = composites.end();
    for (auto it = composites.begin(); it != composites.end(); ++it) {
        if (it->first == level || it->second.currentFrame < 1)
            continue;
        if (nearest == composites.end()
            || std::abs(it->first - level) < std::abs(nearest->first - level))
            nearest = it;
    }
    if (nearest == composites.end())
        return false;
    // Its pictures, shared rather than copied, stay on screen at the new
    // zoom.
    LevelComposite const& other = nearest->second;
    composite.current = other.current;
    composite.currentMadeOf = other.currentMadeOf;
    composite.currentInk = other.currentInk;
    composite.currentFrame = other.currentFrame;
    composite.backlight = other.backlight;
    composite.backlightFrameSize = other.backlightFrameSize;
    composite.backlightStale = other.backlightStale;
    composite.frame = other.frame;
    composite.frameIsCurrent = other.frameIsCurrent;
    composite.frameIsLayered = other.frameIsLayered;
    composite.frameStale = other.frameStale;
    composite.currentCoarse = true;
    composite.coarseLevel = other.current.level();
    return other.currentFrame == frame && !other.currentStale;
}

} // namespace Model
