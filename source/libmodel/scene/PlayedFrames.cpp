#include "scene/PlayedFrames.h"

#include "playback/FrameDisplayProxy.h"
#include "playback/FramePopulator.h"
#include "playback/FrameStore.h"
#include "rendering/FrameComposition.h"

#include <QMetaObject>

#include <cmath>

namespace Model {

// The frames at one level, as the cache holds and makes them; the client
// that asks for them, and the proxy of the views at this level.
class PlayedFrames::LevelStore : public FrameStore
{
public:
    LevelStore(PlayedFrames& frames, int level)
        : m_frames(frames)
        , m_level(level)
        , m_client(frames.m_cache.addClient([pending = frames.m_madePending,
                                             owner = frames.m_owner, &frames] {
            // One call waits on the owner's thread, whatever was made
            // meanwhile; the client goes before frames do.
            if (!pending->exchange(true)) {
                QMetaObject::invokeMethod(owner, [pending, &frames] {
                    pending->store(false);
                    frames.m_made();
                }, Qt::QueuedConnection);
            }
        }))
        , m_proxy(*this)
    {
    }
    ~LevelStore() override { m_frames.m_cache.removeClient(m_client); }

    qint64 now() const override { return LayerPictureCache::now(); }
    bool isReady(int frame) const override { return picture(frame).has_value(); }
    void ask(Lane lane, QList<Job> const& jobs) override
    {
        QList<LayerPictureCache::Job> asked;
        for (Job const& job : jobs) {
            // What a view waits for is worth reading a drawing for; a frame
            // ahead is left alone until the reader's helpers know it.
            if (std::optional<LayerPictureCache::Request> request =
                    m_frames.m_request(job.frame, m_level, lane != NeededNow))
                asked.append(LayerPictureCache::Job{std::move(*request), job.latest});
        }
        m_frames.m_cache.ask(m_client, LayerPictureCache::Lane(lane), asked);
    }
    qint64 frameCost() const override { return m_frames.m_cache.frameCost(); }
    int workers() const override { return m_frames.m_cache.workers(); }

    std::optional<LayerPicture> picture(int frame) const
    {
        std::optional<LayerPictureCache::Request> const request =
            m_frames.m_request(frame, m_level, true);
        if (!request)
            return std::nullopt;
        // A frame without ink is made of nothing, and never held.
        if (request->frame && request->frame->layers().isEmpty())
            return LayerPicture();
        LayerPicture found = m_frames.m_cache.find(*request);
        return found.isNull() ? std::nullopt : std::optional<LayerPicture>(std::move(found));
    }
    FrameDisplayProxy& proxy() { return m_proxy; }

private:
    PlayedFrames& m_frames;
    int m_level;
    quint64 m_client;
    FrameDisplayProxy m_proxy;
};

PlayedFrames::PlayedFrames(QObject* owner, FrameRequest request, std::function<void()> made,
                           LayerPictureCache& cache)
    : m_owner(owner)
    , m_request(std::move(request))
    , m_made(std::move(made))
    , m_cache(cache)
    , m_madePending(std::make_shared<std::atomic<bool>>(false))
{
}

PlayedFrames::~PlayedFrames()
{
    // The populator asks through a store: it goes first.
    m_populator.reset();
    m_levels.clear();
}

PlayedFrames::LevelStore& PlayedFrames::store(int level)
{
    std::unique_ptr<LevelStore>& held = m_levels[level];
    if (!held) {
        held = std::make_unique<LevelStore>(*this, level);
        held->proxy().setFramePeriod(m_plan.period());
        if (m_running) {
            held->proxy().reset(m_startFrame);
            if (m_shown > 0)
                held->proxy().frameDue(m_shown);
        }
    }
    return *held;
}

void PlayedFrames::start(int frameOnScreen)
{
    m_running = true;
    m_startFrame = frameOnScreen;
    // The run's first frame is on screen: what follows it is made from now.
    m_shown = frameOnScreen;
    for (auto const& [level, held] : m_levels)
        held->proxy().reset(frameOnScreen);
    setPopulatedLevel(m_populatedLevel);
}

void PlayedFrames::stop()
{
    m_running = false;
    m_shown = -1;
    m_populator.reset();
    // What was asked for and not started is of no use now.
    m_levels.clear();
}

void PlayedFrames::setPlan(PlaybackPlan const& plan)
{
    m_plan = plan;
    for (auto const& [level, held] : m_levels)
        held->proxy().setFramePeriod(m_plan.period());
    if (m_populator)
        m_populator->setPlan(plan);
}

void PlayedFrames::setPopulatedLevel(int level)
{
    if (m_populator && level == m_populatedLevel)
        return;
    if (m_populator) {
        m_populator->setPlan(PlaybackPlan());
        m_populator.reset();
    }
    m_populatedLevel = level;
    if (!m_running)
        return;
    m_populator = std::make_unique<FramePopulator>(store(level));
    m_populator->setReach(m_reach);
    m_populator->setPlan(m_plan);
    if (m_shown > 0)
        m_populator->frameShown(m_shown);
}

void PlayedFrames::setReach(int frames)
{
    m_reach = frames;
    if (m_populator)
        m_populator->setReach(frames);
}

void PlayedFrames::frameShown(int frame)
{
    if (!m_running)
        return;
    m_shown = frame;
    for (auto const& [level, held] : m_levels)
        held->proxy().frameDue(frame);
    if (m_populator)
        m_populator->frameShown(frame);
}

int PlayedFrames::frameOnScreen(int level)
{
    return store(level).proxy().frameOnScreen();
}

std::optional<LayerPicture> PlayedFrames::picture(int frame, int level) const
{
    auto const found = m_levels.find(level);
    return found == m_levels.end() ? std::nullopt : found->second->picture(frame);
}

bool PlayedFrames::canMake(int frame, int level) const
{
    std::optional<LayerPictureCache::Request> const request = m_request(frame, level, false);
    if (!request)
        return false;
    // A frame the cache would not hold could never be shown from it.
    QRect const area = request->frame->area();
    return qint64(area.width()) * area.height() * 4 <= m_cache.budget() / 2;
}

void PlayedFrames::sceneChanged()
{
    for (auto const& [level, held] : m_levels)
        held->proxy().reset(-1);
}

void PlayedFrames::composedHere(int frame, int level)
{
    FrameDisplayProxy& proxy = store(level).proxy();
    proxy.reset(frame);
    proxy.frameDue(frame);
}

bool PlayedFrames::refresh()
{
    bool changed = false;
    for (auto const& [level, held] : m_levels)
        changed = held->proxy().refresh() || changed;
    return changed;
}

} // namespace Model
