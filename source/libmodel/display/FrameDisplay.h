#pragma once

#include "display/BacklightWait.h"
#include "display/BoundedAsk.h"
#include "display/FrameLanding.h"
#include "display/FramePicture.h"
#include "display/FrameRecipe.h"
#include "display/FrameStandIn.h"
#include "display/LevelComposite.h"
#include "display/LightTable.h"
#include "display/MadeNews.h"
#include "display/PlaybackPlan.h"
#include "display/ScrubWait.h"
#include "display/StepHold.h"
#include "display/StepThinning.h"
#include "display/StrokeBackdrop.h"
#include "display/StrokeLayerPicture.h"
#include "rendering/LayerPictureCache.h"
#include "scene/Scene.h"

#include <QObject>
#include <QRect>
#include <QTransform>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class QPainter;

namespace Model {

class PicturePopulator;
class StrokeLayer;
class VisualLayer;

// What one view shows of the scene: the active frame with the light table
// under it, or the frame a play or a scrub shows, composed from the layer
// pictures into pictures kept at the view's level (the frame at 1/level of
// its size) and copied from there. Each view has its own, so that views at
// two sizes never undo each other's pictures. The canvas's display also
// leads the read-ahead: it tells it each frame it showed and, during a
// play, shows a frame once the workers made it. Any other display asks the
// workers for its play frames, its scrubs', its steps' and an edited
// frame's in its own lane and keeps its last picture until they are made:
// it never makes layer pictures itself during a play, a scrub, a step, a
// stroke or an edit.
// Lives on the GUI thread.
class FrameDisplay : public QObject
{
    Q_OBJECT

public:
    // With readAhead, the display is the canvas's: it has the frames it
    // shows next made ahead of it.
    FrameDisplay(Scene const& scene, bool readAhead,
                 LayerPictureCache& cache = LayerPictureCache::shared(), QObject* parent = nullptr);
    ~FrameDisplay() override;

    Scene const& scene() const { return m_scene; }
    // The canvas's read-ahead; null for any other display.
    PicturePopulator* populator() const { return m_populator.get(); }

    // Paint the exposed part of the frame shown: with the light table under
    // it, without it, or the light table alone. Outside a stroke this copies
    // from the kept pictures.
    void draw(QPainter* painter, QRect const& exposed);
    void drawOnlyCurrentFrame(QPainter* painter, QRect const& exposed);
    void drawOnlyBackLight(QPainter* painter, QRect const& exposed);

    // While lassoing, the drawing to cut from stands out of the others.
    void setLassoLook(bool lassoing);

    // How many times a frame's picture has been composed: once for each
    // edit or step that is shown, however many cells an edit changes,
    // however many steps were taken before it was shown.
    int framesComposed() const { return m_framesComposed; }
    // The frame on screen: during a play the latest one whose pictures were
    // made, which may lag the scene's scrub frame; after a step, the frame
    // kept on screen while the workers make the one stepped to.
    int visibleFrame() const;
    // The active frame on screen stands in for its picture at the view's
    // level while the workers make it: a step's shown coarser, a zoom's at
    // the level before, the frame as it was before an edit (not a stroke's
    // landing at the view's level, shown as it is while they make it
    // whole), or, for the first frame the view shows, a coarser level of it
    // or the paper alone. During a play: the frame on screen is what the
    // cache kept of it at a coarser level than the play's. Scrubbed to
    // outside a play: the frame on screen is the one before, or what the
    // cache kept of it at a coarser level, while the workers make it; so
    // too a frame stepped to in a display other than the canvas's.
    bool showsCoarser() const;
    // The clock a step's hold is timed by (a steady one unless given).
    void setStepClock(std::function<qint64()> now) { m_stepHold.setClock(std::move(now)); }
    bool isPlaying() const { return m_playing; }

    // The level a painter shows the frame at, and the level of a view
    // showing scale device pixels a frame pixel.
    static int levelOf(QPainter const* painter);
    static int levelAt(double scale);

    // The current frame's picture at the level is made, or is not to be
    // made by the workers; else they are asked to make it before anything
    // else the display asked for, and it is not yet.
    bool currentMade(int level);

public slots:
    // A play runs while the plan is not null.
    void setPlan(Model::PlaybackPlan const& plan);

signals:
    // The pictures of a frame the display waited for are made: it shows
    // another frame when next drawn.
    void frameMade();
    // Another frame went on screen.
    void visibleFrameChanged(int frame);
    // During a play, the frame due before the one now due never went on
    // screen: it was held over or passed over.
    void frameLost();

private:
    using Composite = LevelComposite;
    void picturesChanged(bool currentFrame, bool backlight);
    // What a wait for the workers' frame (ScrubWait) has the display do.
    ScrubWait::View waitView();
    // The level's pictures, composed where stale.
    void composeStale(int level);
    // False when the view keeps the current-frame picture it has.
    bool composeCurrent(int level);
    // Asks the workers for the pictures before anything else the display
    // asked for.
    void askNow(QList<LayerPictureCache::Request> const& requests);
    void composeFrame(int level);
    // The picture of the scrub frame (what a play shows), every layer in
    // its place in the stack; false when there is none to show yet.
    bool composeScrub(int level);
    // The frame a display other than the canvas's shows during a play: the
    // one due once its pictures are kept, else the one it has.
    int frameToShow(int due, int level, int onScreen);
    // Clears the picture to the area (level pixels) and paints the parts of
    // the frame into it; returns the bytes of the layer pictures it painted
    // from. With keptOnly, only from pictures the cache keeps: -1 where one
    // is not.
    qint64 paintParts(FramePicture& picture, FrameRecipe::Parts const& parts, int frame, int level,
                      QRect const& area, bool keptOnly = false);
    // Paints the layer's part (frame pixels) of the frame into a picture of
    // the level at opacity times the layer's, in the light table's colours
    // when a backlight frame is given; returns the bytes of the layer
    // picture it painted from. With keptOnly, only a picture the cache
    // keeps: -1, painting nothing, where it does not.
    qint64 paintLayerPart(QPainter& painter, VisualLayer const& layer, int frame,
                          QRect const& part, int level, double opacity,
                          Scene::BacklightFrame const* backlight, bool keptOnly = false);
    // A layer picture the workers made for a step or the light table, held
    // since, or kept by the cache; null where neither.
    LayerPicture keptPicture(LayerPictureCache::Request const& request) const;
    // The active layer with the stroke in progress, painted live.
    void paintActiveStroke(QPainter* painter, QRect const& rect, bool anyLayerType);
    // What draw shows while a stroke is drawn: the light table, the other
    // layers and the active one with the stroke on top.
    void drawDuringStroke(QPainter* painter, QRect const& rect);
    // Paints the frame a play or a scrub shows, at the painter's level,
    // when there is one to show.
    bool paintScrub(QPainter* painter, QRect const& rect);
    // The workers make the frame stepped to while what the display shows
    // stands in for it (ScrubWait's step lane).
    bool awaitsStep(Composite const& composite) const;
    void noteVisible();
    void stopWaking();
    VisualLayer const* currentLayer() const;

    Scene const& m_scene;
    LayerPictureCache& m_cache;
    std::unique_ptr<PicturePopulator> m_populator;
    // By level. The view's level is composed as soon as something changes;
    // any other only when it is drawn.
    std::map<int, Composite> m_composites;
    int m_level = 1;
    int m_scrubLevel = 1; // the level of the frames a play or a scrub shows
    int m_framesComposed = 0;
    int m_visible = -1;
    // The active frame at the last change of the pictures: a change that
    // finds it again is one of that frame, not a step back to it.
    int m_changedAt = -1;
    bool m_lassoing = false;
    bool m_playing = false;
    // A display other than the canvas's: who it is to the cache, and who
    // hears of the pictures its workers make during a play.
    quint64 m_client = 0;
    // Who the stroke's backdrop is asked for as.
    quint64 m_strokeClient = 0;
    MadeNews m_playNews;
    int m_waiting = -1;
    // The frame and level currentMade asked the workers for, and who
    // wakes the GUI thread's event loop meanwhile for each picture made.
    std::pair<int, int> m_currentAsked{-1, 0};
    quint64 m_waker = 0;
    // The canvas's wait for a step's frame.
    StepHold m_stepHold;
    // The light table under the active frame.
    LightTable m_lightTable;
    // The lasso's look, awaited from the workers as the light table is,
    // and who it is asked for as.
    BacklightWait m_lassoWait;
    quint64 m_lassoClient = 0;
    // The wait for a frame scrubbed to outside a play, and for one stepped
    // to in a display other than the canvas's.
    ScrubWait m_scrubWait;
    ScrubWait m_stepWait;
    // What lies under a stroke in progress, kept until the frame it
    // landed on is shown.
    StrokeBackdrop m_strokeBackdrop;
    // How the canvas's steps thin out where the workers have yet to make
    // the frame, and how the current frame waits at another level.
    StepThinning m_stepThinning;
    // The layer drawn on as it was before the stroke, kept as long.
    StrokeLayerPicture m_strokeLayer;
    // The frame a stroke or an edit changed, shown at once.
    FrameLanding m_landing;
    // What stands in for the current frame while the workers make it.
    FrameStandIn m_standIn;
    // A stroke was painted since the frame was last drawn at rest.
    bool m_strokeDrawn = false;
};

} // namespace Model
