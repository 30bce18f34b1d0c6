#include "display/StepThinning.h"

#include "display/PicturePopulator.h"
#include "display/PlayLevel.h"
#include "display/StepHold.h"
#include "scene/Scene.h"
#include "scene/VisualLayer.h"

#include <QTransform>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace Model {

namespace {

// How many times the workers are asked again for a step's frame that was
// not kept once they were done, where it does not fit the cache with room,
// before the view makes it itself.
constexpr int maximumCoarseAsks = 2;

} // namespace

StepThinning::StepThinning(Scene const& scene, LayerPictureCache& cache, QObject* context,
                           StepHold& hold, View view)
    : m_scene(scene)
    , m_cache(cache)
    , m_context(context)
    , m_hold(hold)
    , m_view(std::move(view))
    , m_levelWait(cache, context, m_view.askNow, maximumCoarseAsks)
    , m_held(cache)
{
}

StepThinning::Step StepThinning::step(LevelComposite& composite, int frame, int level,
                                      FrameRecipe::Parts const& parts,
                                      LayerPictureCache::Request const& request, Doing const& doing)
{
    // Where memory is short, a frame the workers do not bring in time is
    // shown coarser, not made here at the view's level: a 4K frame's
    // pictures held the GUI thread for a second. The light table's
    // pictures are the workers' too, at both levels.
    int const shown = coarseLevel(parts, level);
    QList<LayerPictureCache::Request> const backlight = m_view.backlightRequests(level);
    // Only a step to another frame of the canvas's keeps what is on screen:
    // an edit, a stroke or the lasso shows at once, and so does a frame off
    // the pegs elsewhere, which the canvas places as the active one.
    int const onScreen = composite.currentFrame;
    QTransform const placed = m_scene.offPegsTransform(frame, nullptr);
    if (!doing.populator || doing.playing || m_scene.hasActiveStroke()
        || onScreen < 1 || onScreen == frame
        || m_scene.offPegsTransform(onScreen, nullptr) != placed
        || (!m_held.find(request).isNull() && m_held.foundAll(backlight)))
        return Step::Compose;
    // The frames the steps passed on their way here, the latest first: one
    // the workers made meanwhile goes on screen, so that held steps thin
    // out rather than stop. Not with the light table, which is the active
    // frame's.
    m_hold.passing(frame);
    struct Between
    {
        int frame;
        FrameRecipe::Parts parts;
        LayerPictureCache::Request request;
    };
    std::vector<Between> between;
    if (!m_scene.backlightSettings().enabled) {
        FrameRecipe const recipe(m_scene);
        auto const* current =
            qobject_cast<VisualLayer const*>(m_scene.layer(m_scene.activeLayerIdx()).get());
        std::vector<int> const& passed = m_hold.passed();
        for (auto it = passed.rbegin(); it != passed.rend(); ++it) {
            if (*it == frame || *it == onScreen
                || m_scene.offPegsTransform(*it, nullptr) != placed)
                continue;
            FrameRecipe::Parts parts = recipe.shownLayerParts(*it, current);
            if (auto const on = FrameRecipe::frameRequest(parts, *it, level))
                between.push_back({*it, std::move(parts), *on});
        }
    }
    // The workers make the coarse frame first, which shows as soon as it
    // is kept with its light table, then the frame. The view keeps its
    // frame meanwhile, however long they take: a frame made here decodes
    // its pictures whole, and on a crowded machine that stopped the window
    // for seconds while a worker made the same frame beside it.
    std::optional<LayerPictureCache::Request> coarse;
    QList<LayerPictureCache::Request> coarseBacklight;
    if (shown > level) {
        coarse = FrameRecipe::frameRequest(parts, frame, shown);
        coarseBacklight = m_view.backlightRequests(shown);
    }
    // What is held once made: what the step shows, not the frames on the
    // way, which only may show.
    QList<LayerPictureCache::Request> held{request};
    if (coarse)
        held += QList<LayerPictureCache::Request>{*coarse} + coarseBacklight;
    m_held.want(held + backlight);
    // What a picture made may have brought within reach.
    m_looked = held;
    for (Between const& on : between)
        m_looked.append(on.request);
    auto const made = [this] {
        if (m_cache.pending() == 0
            || std::any_of(m_looked.cbegin(), m_looked.cend(),
                           [this](auto const& wanted) { return !m_held.find(wanted).isNull(); }))
            m_view.frameMade();
    };
    m_hold.mayHold(m_cache, m_context, made, [this] { m_view.frameMade(); });
    if (!m_hold.isAsked(frame, level)) {
        m_asked = FrameRecipe::withLayers(request) + FrameRecipe::withLayers(backlight);
        if (coarse)
            m_asked = FrameRecipe::withLayers(*coarse) + FrameRecipe::withLayers(coarseBacklight)
                      + m_asked;
        m_view.askNow(m_asked);
        m_hold.asked(frame, level);
        m_asksAgain = 0;
        doing.populator->steppedTo(frame, level);
    }
    if (coarse && !m_held.find(*coarse).isNull() && m_held.foundAll(coarseBacklight))
        return Step::Coarse;
    for (Between const& on : between) {
        LayerPicture const picture = m_held.find(on.request);
        if (picture.isNull())
            continue;
        composite.current.adopt(level, picture.frameArea(), picture.frameImage());
        composite.currentMadeOf = on.request;
        composite.currentInk = FrameRecipe::inkOf(on.parts);
        composite.currentFrame = on.frame;
        m_view.composed();
        m_hold.shownOnTheWay(on.frame);
        return Step::ShowBetween;
    }
    if (m_cache.pending() > 0)
        return Step::Hold;
    // The workers are done and nothing asked for is kept: the cache let it
    // go before the view took it, or never keeps it. Asked again, more
    // often where it fits the cache with room; past that the view makes
    // it, coarser where memory is short.
    int const most = BoundedAsk::keptBytes(m_asked) <= m_cache.budget() / 2
                         ? BoundedAsk::fittingAsksAgain
                         : maximumCoarseAsks;
    if (m_asksAgain < most) {
        ++m_asksAgain;
        m_view.askNow(m_asked);
        return Step::Hold;
    }
    // A picture that came back empty from a worker, there being no memory
    // for it, the view would make here as little, holding the GUI thread
    // as long as a worker: what stands in shows.
    if (m_held.cameBackEmpty(m_asked))
        return Step::StandIn;
    return coarse ? Step::Coarse : Step::Compose;
}

bool StepThinning::staysCoarse(LevelComposite& composite, int frame, int level,
                               FrameRecipe::Parts const& parts,
                               LayerPictureCache::Request const& request,
                               LayerPicture& kept)
{
    // Not once it was drawn on.
    if (!composite.currentCoarse || composite.currentFrame != frame || m_scene.hasActiveStroke())
        return false;
    bool const tight = coarseLevel(parts, level) > level;
    QList<LayerPictureCache::Request> const backlight =
        tight ? m_view.backlightRequests(level) : QList<LayerPictureCache::Request>();
    if (LayerPicture const found = this->found(request);
        !found.isNull() && m_held.foundAll(backlight)) {
        if (!tight)
            return false;
        // Taken later, a picture the workers' read-ahead pushed out
        // meanwhile would be made here.
        if (m_view.backlightFromKept(level)) {
            kept = found;
            return false;
        }
    }
    // The workers are done and the frame is not kept: the budget pushed it
    // out since, or it is too large to keep. Made here it would hold the
    // GUI thread as long as a step's full frame does: it is asked for
    // again. Asked again and still not kept, it is a frame larger than the
    // cache can hold, made here, once, as before: left coarse, the user
    // would take a blurred picture for the drawing itself.
    return m_levelWait.awaitsAgain(FrameRecipe::withLayers(request)
                                   + FrameRecipe::withLayers(backlight));
}

int StepThinning::coarseLevel(FrameRecipe::Parts const& parts, int level) const
{
    // The frame's layer pictures at full size and the frame blended from
    // them, as a step's read-ahead keeps it.
    qint64 bytes = 0;
    for (auto const& [layer, part] : parts)
        bytes += qint64(part.width()) * part.height() * 4;
    return PlayLevel::of(level, 2 * bytes, m_cache.budget() / 2);
}

void StepThinning::showCoarse(LevelComposite& composite, int frame, int level,
                              FrameRecipe::Parts const& parts)
{
    int const coarse = coarseLevel(parts, level);
    std::optional<LayerPictureCache::Request> const request =
        FrameRecipe::frameRequest(parts, frame, coarse);
    LayerPicture picture = request ? m_held.find(*request) : LayerPicture();
    if (request && picture.isNull())
        picture = m_cache.take(*request);
    composite.current.adopt(coarse, picture.frameArea(), picture.frameImage());
    composite.currentMadeOf = request ? *request : LayerPictureCache::Request();
    composite.currentInk = FrameRecipe::inkOf(parts);
    composite.currentFrame = frame;
    composite.currentCoarse = true;
    composite.coarseLevel = coarse;
    m_levelWait.restart();
    // The light table and the frame follow the picture's level.
    composite.frameStale = true;
    m_view.composed();
    // The hold begins again for the next step; this one ends as the
    // workers bring the frame.
    m_hold.shownOnTheWay(frame);
}

void StepThinning::awaitLevel(LayerPictureCache::Request const& request, int frame, int level)
{
    QList<LayerPictureCache::Request> const backlight = m_view.backlightRequests(level);
    m_held.want(QList<LayerPictureCache::Request>{request} + backlight);
    m_levelWait.ask(frame, level,
                    FrameRecipe::withLayers(request) + FrameRecipe::withLayers(backlight),
                    [this, wanted = request] {
                        if (m_held.find(wanted).isNull() && m_cache.pending() > 0)
                            return;
                        m_view.frameMade();
                    });
}

} // namespace Model
