#include "display/PicturePopulator.h"

#include "display/FrameRecipe.h"
#include "rendering/FrameComposition.h"
#include "display/PlayLevel.h"
#include "memory/MemoryBudget.h"
#include "rendering/LayerPictureCache.h"
#include "scene/Scene.h"
#include "scene/VisualLayer.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

namespace Model {

namespace {

// The active layer, when it is one that shows drawings: what is known of
// its drawings counts in what the workers are asked for.
std::shared_ptr<VisualLayer const> activeVisualLayer(Scene const& scene)
{
    return std::dynamic_pointer_cast<VisualLayer const>(scene.layer(scene.activeLayerIdx()));
}

// What the parts' layer pictures hold at full size.
qint64 pictureBytes(FrameRecipe::Parts const& parts, int frame)
{
    qint64 bytes = 0;
    for (auto const& [layer, part] : parts) {
        std::optional<FrameComposition::Layer> const cached =
            FrameRecipe::cachedPart(*layer, frame, part, 1, 1.0, nullptr);
        if (cached && !cached->request.isNull())
            bytes += qint64(part.width()) * part.height() * 4;
    }
    return bytes;
}

} // namespace

PicturePopulator::PicturePopulator(Scene const& scene, LayerPictureCache& cache,
                                   MemoryBudget* budget, QObject* parent)
    : QObject(parent)
    , m_scene(scene)
    , m_cache(cache)
    , m_budget(budget)
    , m_awaited([this](int frame) { return picturesReady(frame, m_level); })
{
    // Told before the caches let go, and so heard before the room they
    // have again after it: what is asked for then is the rest's little.
    if (m_budget)
        m_rest = m_budget->addRestListener([this] {
            QMetaObject::invokeMethod(this, &PicturePopulator::rest, Qt::QueuedConnection);
        });
    // What a smaller budget let go of around the frame on screen is made
    // again once there is room: a step or a play after it finds its frames
    // ready. The call still on its way when this goes goes with it.
    m_room = cache.addRoomListener([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_shownFrame >= 1)
                    askAround(m_shownFrame, m_level, false);
            },
            Qt::QueuedConnection);
    });
}

PicturePopulator::~PicturePopulator()
{
    if (m_budget)
        m_budget->removeRestListener(m_rest);
    m_cache.removeListener(m_room);
    m_pace.stop();
    // What it asked to have made ahead is of no use to anyone else.
    if (m_client != 0)
        m_cache.removeClient(m_client);
}

void PicturePopulator::setPlan(PlaybackPlan const& plan)
{
    bool const was = isPlaying();
    m_plan = plan;
    if (was == isPlaying())
        return;
    // Steps after a play, or a play's own way, owe nothing to the frames
    // before it.
    m_stepFrom = -1;
    m_stepWay = 1;
    m_stepRun = 0;
    m_stepsOneWay = 0;
    m_stride = 1.0;
    m_awaited.clear();
    if (isPlaying()) {
        m_resting = false;
        // As many pictures a frame as the one on screen.
        int const frame = m_shownFrame >= 1 ? m_shownFrame : m_scene.activeFrame();
        m_playFrom = frame;
        m_dueSteps = m_spreadFrom = 0;
        m_sinceLastDue = 0;
        m_base = m_lastDue = frame >= m_plan.first() && frame <= m_plan.last() ? frame : -1;
        auto const current = activeVisualLayer(m_scene);
        FrameRecipe::Parts const parts = FrameRecipe(m_scene).shownLayerParts(frame, current.get(), true);
        int const pictures = int(FrameRecipe::requestsOf(parts, frame, m_level).size());
        m_pictures = std::max(1, pictures);
        // The frame's own layer pictures at full size and the frame a
        // worker blends of them, as the play keeps each frame ahead.
        m_playBytes = pictureBytes(parts, frame) + qint64(FrameRecipe::inkOf(parts).width())
                                                       * FrameRecipe::inkOf(parts).height() * 4;
        m_playView = 0;
        m_level = playLevel(m_level);
        m_pace.start(m_cache, periodMs(), pictures, this, [this] {
            int const frame = m_pace.waiting();
            if (frame >= 1 && picturesReady(frame, m_level))
                emit waitedForMade(frame);
        });
        // Workers too slow for the play, by what their pictures cost
        // lately, are asked from the start for frames spread as thinly as
        // that says: on a crowded machine, every frame asked for in a row
        // until the first three were made came after it was due, and the
        // play held its first frame for a second.
        double const frameMs = double(m_pace.pictureMs()) * m_pictures / std::max(1, m_cache.workers());
        m_rate.start(m_pace.now(), frameMs > double(periodMs()) ? frameMs : 0.0);
        notePlayMade();
        // The workers begin on the play's frames now, not a tick later: on
        // a crowded machine that tick is a large part of the first hold.
        if (m_shownFrame >= 1)
            askAround(m_shownFrame, m_level, false);
    } else {
        m_pace.stop();
    }
}

int PicturePopulator::playLevel(int view)
{
    if (!isPlaying())
        return view;
    if (view != m_playView) {
        m_playView = view;
        m_playLevel = PlayLevel::of(view, m_playBytes, m_cache.budget() / 2);
    }
    return m_playLevel;
}

bool PicturePopulator::picturesReady(int frame, int level) const
{
    // A play shows the frame a worker blended.
    FrameRecipe const recipe(m_scene);
    if (isPlaying()) {
        if (std::optional<LayerPictureCache::Request> const blended =
                recipe.scrubFrameRequest(frame, level))
            return !m_cache.find(*blended).isNull();
    }
    return recipe.scrubPicturesKept(m_cache, frame, level);
}

int PicturePopulator::keptLevel(int frame, int level, bool blendedOnly) const
{
    return FrameRecipe(m_scene).keptLevel(m_cache, frame, level, blendedOnly);
}

int PicturePopulator::frameToShow(int due, int level, int onScreen)
{
    m_level = level;
    m_shownLevel = level;
    if (!isPlaying())
        return due;
    // A play's frame goes on screen once the workers made its pictures, and
    // the screen keeps the frame it has meanwhile, however long they take:
    // made by the canvas, on a busy machine it held the GUI thread for a
    // quarter of a second and more, and every frame after it came late. A
    // frame just before it does when it is made: it is at most a few
    // frames old. A frame whose pictures come later than that is never
    // shown.
    // A play never shows a frame before the one on screen: a frame due
    // behind it (a run that ends cannot come round to it) leaves the
    // screen as it is until the run passes it.
    if (onScreen >= 1 && m_plan.stepsTo(onScreen, due) < 0 && m_plan.stepsTo(due, onScreen) > 0)
        return -1;
    if (m_base < 1) {
        m_base = m_lastDue = due;
    } else if (due != m_lastDue) {
        m_sinceLastDue = std::max(0, m_plan.stepsTo(m_lastDue, due));
        m_dueSteps += m_sinceLastDue;
        m_lastDue = due;
    }
    m_pace.comeDue(due);
    notePlayMade();
    if (picturesReady(due, level)) {
        m_pace.ready();
        m_pace.showing();
        return due;
    }
    // A frame the play never asked for is passed over, not late.
    if (isAsked(due))
        m_pace.behind();
    PlaybackPlan const back(m_plan.first(), m_plan.last(), !m_plan.backwards(), true,
                            m_plan.frameRate());
    // The newest frame after the one on screen whose pictures came a
    // little late still moves the play on, and keeps it near its sound: a
    // crowded machine's workers bring their frames so. Before a play frame
    // is on screen, the screen shows the frame the play began from: none
    // before it is shown, nor, when the play's way does not pass it, any
    // but the frame before the first due.
    bool const fromWithin = m_playFrom >= m_plan.first() && m_playFrom <= m_plan.last();
    int const from = onScreen >= 1 ? onScreen : fromWithin ? m_playFrom : -1;
    // Only frames after that one: the look-back stops short of it.
    int behind = 1;
    if (from >= 1) {
        int const steps = m_plan.stepsTo(from, due);
        behind = steps >= 0 ? std::min(lookBack(), steps - 1) : lookBack();
    }
    QList<int> candidates{due};
    for (int i = 1; i <= behind; ++i) {
        int const before = back.frameAfter(due, i);
        if (before < 1 || before == from)
            break;
        candidates.append(before);
    }
    for (int const frame : std::as_const(candidates)) {
        if (frame != due && picturesReady(frame, level)) {
            m_pace.showing();
            return frame;
        }
    }
    // Where the workers have yet to make any of them, what the cache keeps
    // of them stands in, the newest first: blended at another level (a
    // step's coarse frame, or the frames made around the one at rest
    // before a play at a coarser level), scaled as for a zoom, or blended
    // from layer pictures it keeps (of a frame a change to the scene
    // retired), rather than blended again here.
    for (bool const blendedOnly : {true, false}) {
        for (int const frame : std::as_const(candidates)) {
            if (int const kept = keptLevel(frame, level, blendedOnly); kept > 0) {
                m_shownLevel = kept;
                m_pace.showing();
                return frame;
            }
        }
    }
    m_pace.waitFor(due);
    askAround(due, level, true);
    return -1;
}

int PicturePopulator::lookBack() const
{
    // The frames due since the last look were never looked for while they
    // were due: on a crowded machine the ticks come frames apart. Thinned
    // out, the newest frame the workers made lies up to a stride before the
    // one due. Either shown is a frame of the workers' on screen in place of
    // a hold; the reach stays within half a second of frames.
    int const stride = m_stride >= 1.05 ? int(std::ceil(m_stride)) : 0;
    int const reach = std::max({PlayPace::latestBehind, m_sinceLastDue, stride});
    return std::min(reach, std::max(PlayPace::latestBehind, int(PlayPace::furthestBehindMs / periodMs())));
}

void PicturePopulator::notePlayMade()
{
    // Only the frames this play asked for count, not pictures the workers
    // made for anyone else. One made after the play passed it counts too:
    // it tells how fast they make them, and the spread asks for each as
    // far ahead as that takes. Counted only in time, workers slower than
    // the lead the cache has room for were never seen to make any, and the
    // play kept asking for frames they could only bring late.
    int const workers = std::max(1, m_cache.workers());
    m_rate.look(m_pace.now(), double(std::min(m_cache.pending(), workers)) / workers,
                m_awaited.madeSince(m_dueSteps - PlayPace::longestLead));
    // Workers that make fewer frames than the play shows are asked for as
    // many as they make, spread evenly over it: every one they make is
    // shown, and the holds between are all alike, rather than some frames
    // made for nothing, too late or pushed out of the cache before they
    // are due, and a long hold after them. The spread moves only when the
    // rate moved by a sixth, and from the frame of the old one the workers
    // are making: each move passes over frames under way.
    double const rate = m_rate.framesPerPeriod(periodMs());
    if (rate <= 0.0)
        return;
    double const stride = std::clamp(1.0 / rate, 1.0, double(PlayPace::longestLead));
    // Workers that keep up are asked for every frame, however little the
    // rate moved.
    if (std::abs(stride - m_stride) <= m_stride / 6 && (stride > 1.0 || m_stride < 1.05))
        return;
    if (m_stride >= 1.05) {
        QList<int> const next = spreadFrames(soonest(), 1);
        qint64 const k = std::max<qint64>(
            0, qint64(std::ceil(double(m_dueSteps + soonest() - m_spreadFrom) / m_stride)));
        m_spreadFrom = next.isEmpty() ? m_dueSteps : m_spreadFrom + std::llround(double(k) * m_stride);
    } else {
        m_spreadFrom = m_dueSteps;
    }
    m_stride = stride;
}

int PicturePopulator::soonest() const
{
    // As far ahead as the workers take to make one of the spread, making
    // as many at once as they make side by side: a frame each, its
    // pictures one after another. Thinned out far, that is further than
    // the lead of frames asked for in a row: a crowded machine's workers
    // take more than a second for a frame, and a spread begun nearer
    // brought each frame after it was due.
    double const together = std::max(1, m_cache.workers());
    return int(std::clamp(std::ceil(m_stride * together), 1.0, 2.0 * PlayPace::longestLead));
}

bool PicturePopulator::isAsked(int frame) const
{
    if (m_stride < 1.05 || frame != m_lastDue)
        return true;
    qint64 const steps = m_dueSteps - m_spreadFrom;
    qint64 const k = qint64(std::floor(double(steps) / m_stride));
    return std::llround(double(k) * m_stride) == steps
           || std::llround(double(k + 1) * m_stride) == steps;
}

QList<int> PicturePopulator::spreadFrames(int steps, int count, int within) const
{
    QList<int> frames;
    int const length = m_plan.last() - m_plan.first() + 1;
    qint64 const from = m_dueSteps + steps;
    qint64 k = std::max<qint64>(0, qint64(std::floor(double(from - m_spreadFrom) / m_stride)));
    for (; frames.size() < count; ++k) {
        qint64 const at = m_spreadFrom + std::llround(double(k) * m_stride);
        if (at < from)
            continue;
        if (at - from >= within)
            break;
        // No further than a lap: the frame due comes round again.
        if (at - m_dueSteps >= length)
            break;
        int const frame = m_plan.frameAfter(m_base, int(std::min<qint64>(at, 1 << 30)));
        if (frame < 1)
            break;
        frames.append(frame);
    }
    return frames;
}

void PicturePopulator::shown(int frame, int level, qint64 bytes)
{
    // Another frame on screen is the user's doing: the rest is over.
    if (frame != m_shownFrame)
        m_resting = false;
    m_shownFrame = frame;
    m_level = level;
    m_bytes = bytes;
    m_cache.setScreenful(bytes);
    // A frame shown a little late leaves the frames before the one due
    // behind: the workers are asked for those after it.
    int const due = m_pace.due();
    askAround(isPlaying() && due >= 1 ? due : frame, level, false);
}

void PicturePopulator::steppedTo(int frame, int level)
{
    m_level = level;
    m_resting = false;
    askAround(frame, level, false);
}

void PicturePopulator::rest()
{
    if (isPlaying())
        return;
    m_resting = true;
    // What was asked for beyond the rest's frames and is not made yet is
    // asked for no more.
    if (m_shownFrame >= 1)
        askAround(m_shownFrame, m_level, false);
}

QList<int> PicturePopulator::playFrames(int frame, int level, VisualLayer const* current,
                                        int fitting, bool withFrame, int& lead) const
{
    // The frames the lead passes over are still to be shown from the cache
    // when they were made: they count within what fits.
    int const ahead = std::min(playAhead + m_pace.lead(), fitting);
    lead = std::min(m_pace.lead(), ahead - 1);
    // A run that ends asks for nothing past its end.
    while (lead > 0 && m_plan.frameAfter(frame, lead) < 1)
        --lead;
    // Frames before the lead would come too late: they are skipped, but
    // for those the workers began, which they finish first: asked for from
    // the lead on at every frame, on a crowded machine they would begin
    // many and finish none. Only looked at, their pictures are not used:
    // kept the longer for it, they outlived the frames blended of them,
    // and those frames were blended again.
    QList<int> frames;
    FrameRecipe const recipe(m_scene);
    for (int i = 1; i < lead; ++i) {
        int const passed = m_plan.frameAfter(frame, i);
        if (passed < 1 || passed == frame)
            break;
        QList<LayerPictureCache::Request> const requests =
            FrameRecipe::requestsOf(recipe.shownLayerParts(passed, current, true), passed, level);
        qsizetype const kept = std::count_if(requests.begin(), requests.end(),
                                             [this](auto const& r) { return m_cache.keeps(r); });
        if (kept > 0 && kept < requests.size())
            frames.append(passed);
    }
    // Thinned out: the frames of the spread from as far ahead as the
    // workers take to make one, those whose making is to begin before the
    // play looks again, a stride and a frame on. Each is begun as late as
    // it can be made in time, one after another, so that the workers keep
    // making what comes due next, and what they made waits in the cache a
    // stride at most. Asked for all at once, as many as fit, they began
    // together, their pictures waited the whole way to their frames, and
    // in a cache smaller than the workers make at once those due first
    // were pushed out before they were shown.
    if (m_stride >= 1.05 && frame == m_lastDue && m_base >= 1) {
        int const within = int(std::ceil(m_stride)) + 1;
        return frames + spreadFrames(soonest(), std::max(1, fitting - 1), within);
    }
    int next = m_plan.frameAfter(frame, lead);
    if (next >= 1 && (withFrame || next != frame))
        frames.append(next);
    for (int i = lead; i < ahead && next >= 1; ++i) {
        next = m_plan.frameAfter(next, 1);
        if (next < 1 || next == frame)
            break;
        frames.append(next);
    }
    return frames + passedOver(frame, lead, frames, withFrame);
}

QList<int> PicturePopulator::passedOver(int frame, int lead, QList<int> const& asked,
                                        bool withFrame) const
{
    // The lead grew while the workers were slow and shrinks only as frames
    // come in time; workers fast again would make nothing the lead passes
    // over, and the play would show none of those frames. Idle workers make
    // them, nearest first, after the lead's: a frame of them made in time
    // is shown, one made late costs nothing that was waiting. The frame the
    // screen waits for comes first: the GUI thread no longer makes it once
    // the wait grew long, and a play whose frame due stays (its clock
    // stalled) would otherwise wait for good.
    QList<int> frames;
    if (m_cache.pending() > 0)
        return frames;
    if (withFrame && !asked.contains(frame))
        frames.append(frame);
    for (int i = 1; i < lead; ++i) {
        int const passed = m_plan.frameAfter(frame, i);
        if (passed < 1 || passed == frame)
            break;
        if (!asked.contains(passed))
            frames.append(passed);
    }
    return frames;
}

QList<int> PicturePopulator::stepFrames(int frame, int fitting)
{
    int const last = m_scene.maximumFrameNumber();
    if (m_stepFrom > 0 && frame != m_stepFrom) {
        // A jump of more than half the scene says nothing of the steps.
        if (std::abs(frame - m_stepFrom) <= last / 2) {
            int const way = frame > m_stepFrom ? 1 : -1;
            m_stepRun = std::abs(frame - m_stepFrom) == 1 && way == m_stepWay ? m_stepRun + 1 : 0;
            // Held steps the canvas thins out on a crowded machine come
            // frames apart, and are a run all the same.
            m_stepsOneWay = std::abs(frame - m_stepFrom) <= stepAhead && way == m_stepWay ? m_stepsOneWay + 1 : 0;
            m_stepWay = way;
        } else {
            m_stepRun = 0;
            m_stepsOneWay = 0;
        }
    }
    m_stepFrom = frame;
    // The frames a step reaches, more of them as steps follow each other
    // one way: a scene at rest keeps no more than its neighbours, and a
    // held key finds its frames made.
    int const reach = std::min({m_resting ? restAhead : stepAhead, std::max(1, fitting * 2 / 3),
                                2 + 2 * m_stepRun});
    QList<int> frames;
    for (int i = 1; i <= reach; ++i) {
        if (int const ahead = frame + m_stepWay * i; ahead >= 1 && ahead <= last)
            frames.append(ahead);
        if (int const behind = frame - m_stepWay * (i / 2);
            i % 2 == 0 && behind >= 1 && behind <= last)
            frames.append(behind);
    }
    return frames;
}

qint64 PicturePopulator::periodMs() const
{
    return qint64(1000.0 / std::max(m_plan.frameRate(), 1.0));
}

int PicturePopulator::framesFitting() const
{
    // No more frames than half the cache holds, as large as the one shown:
    // pictures made ahead must not push out those about to be shown.
    qint64 const room = m_cache.budget() / 2;
    return int(std::clamp<qint64>(room / std::max<qint64>(1, m_bytes), 1, 1000));
}

void PicturePopulator::askAround(int frame, int level, bool withFrame)
{
    if (frame < 1 || m_scene.maximumFrameNumber() < 1)
        return;
    int const fitting = framesFitting();
    bool const playing = isPlaying();
    auto const active = activeVisualLayer(m_scene);
    VisualLayer const* current = active.get();
    // Nearest first: ahead of a play only; around a step on both sides.
    int lead = 0;
    QList<int> const frames = playing ? playFrames(frame, level, current, fitting, withFrame, lead)
                                      : stepFrames(frame, fitting);
    int const head =
        playing ? std::max(0, int(frames.indexOf(m_plan.frameAfter(frame, lead)))) : -1;
    if (playing && m_lastDue >= 1) {
        for (int const ahead : frames)
            m_awaited.await(ahead, m_dueSteps + std::max(0, m_plan.stepsTo(m_lastDue, ahead)));
    }
    FrameRecipe const recipe(m_scene);
    QList<LayerPictureCache::Request> requests;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        int const ahead = frames[i];
        // The frame waited for is made whatever is known of its drawings.
        FrameRecipe::Parts const parts = i == head ? recipe.scrubLayerParts(ahead)
                                                   : recipe.shownLayerParts(ahead, current, true);
        // A play shows each frame in the stack's order as a worker blended
        // it; a step, with the layer worked on on top. A drawing whose
        // extent is not known yet is read by the worker that makes its
        // picture, not here.
        std::optional<LayerPictureCache::Request> const frameRequest =
            playing ? recipe.scrubFrameRequest(ahead, level, i != head)
                    : FrameRecipe::frameRequest(parts, ahead, level);
        if (!frameRequest) {
            // Its pictures at least, of the layers that have them.
            requests += FrameRecipe::requestsOf(parts, ahead, level);
            continue;
        }
        // A play's frame is one worker's job, its layers and their blend:
        // asked for apart, the blend's worker sat waiting for the layers
        // another was at, and the frame came no sooner. A step's layers
        // are made side by side, the frame stepped to being wanted at once.
        if (playing)
            requests.append(*frameRequest);
        else
            requests.append(FrameRecipe::withLayers(*frameRequest));
    }
    if (m_client == 0)
        m_client = m_cache.addClient();
    // A play's frames to come and a run of steps' next frames are all but
    // waited for: they keep the GUI thread's standing. Around a frame the
    // user is not moving from (at rest, after an open, after a jump back
    // or across the scene) they are made on the chance of a step, in the
    // background.
    bool const moving = playing || (m_stepsOneWay > 0 && !m_resting);
    m_cache.ask(m_client, LayerPictureCache::Ahead, requests,
                moving ? WorkerService::Wanted : WorkerService::Speculative);
}

} // namespace Model
