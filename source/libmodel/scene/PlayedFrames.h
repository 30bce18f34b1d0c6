#pragma once

#include "playback/PlaybackPlan.h"
#include "rendering/LayerPictureCache.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Model {

class FramePopulator;

// The frames of a play run as the scene's views show them: whole frames
// made by the workers of the layer picture cache, one proxy per level a view
// shows (its door to them) and one populator, driven by the player, filling
// the level of the canvas ahead of the run. Nothing here composes on the
// GUI thread: a frame is shown once a worker made it, and the views hear of
// it (made) as soon as one did.
class PlayedFrames
{
public:
    // The whole-frame request of a frame at a level, if the cache can make
    // it; knownOnly refuses where a drawing would first have to be read.
    using FrameRequest =
        std::function<std::optional<LayerPictureCache::Request>(int frame, int level,
                                                                bool knownOnly)>;

    // made is called on owner's thread, once for any number of frames made
    // since the last call.
    PlayedFrames(QObject* owner, FrameRequest request, std::function<void()> made,
                 LayerPictureCache& cache = LayerPictureCache::shared());
    ~PlayedFrames();
    PlayedFrames(PlayedFrames const&) = delete;
    PlayedFrames& operator=(PlayedFrames const&) = delete;

    // A run starts with frame on screen, or ends; the run's plan.
    void start(int frameOnScreen);
    void stop();
    bool isRunning() const { return m_running; }
    void setPlan(PlaybackPlan const& plan);
    // The level the populator fills: the canvas's.
    void setPopulatedLevel(int level);
    // How many frames the populator may ask for ahead.
    void setReach(int frames);

    // The player shows frame from now on.
    void frameShown(int frame);
    // The frame on screen for a view at level, and its picture if the cache
    // holds it (a null picture for a frame without ink).
    int frameOnScreen(int level);
    std::optional<LayerPicture> picture(int frame, int level) const;
    // Whether workers can make the frame for the cache to hold: not where a
    // layer paints itself, nor where the frame is too large for its budget.
    bool canMake(int frame, int level) const;
    // After frames were made: whether any view's frame on screen changed.
    bool refresh();
    // The scene changed: no view has its frame on screen (frameOnScreen
    // below 1) until the frame is composed anew.
    void sceneChanged();
    // A view at level composed frame itself, which is on screen now.
    void composedHere(int frame, int level);

private:
    class LevelStore;
    LevelStore& store(int level);

    QObject* m_owner;
    FrameRequest m_request;
    std::function<void()> m_made;
    LayerPictureCache& m_cache;
    std::shared_ptr<std::atomic<bool>> m_madePending;
    std::map<int, std::unique_ptr<LevelStore>> m_levels;
    std::unique_ptr<FramePopulator> m_populator;
    int m_populatedLevel = 1;
    int m_reach = 24;
    PlaybackPlan m_plan;
    int m_shown = -1;
    int m_startFrame = -1;
    bool m_running = false;
};

} // namespace Model
