#pragma once

#include "display/AwaitedFrames.h"
#include "display/PlayPace.h"
#include "display/PlaybackPlan.h"
#include "display/WorkerRate.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <memory>

namespace Model {

class LayerPictureCache;
class MemoryBudget;
class Scene;
class VisualLayer;

// Has the workers make the layer pictures of the frames the canvas shows
// next, before it shows them: ahead of a play, in the order its plan shows
// them, and at rest around the frame on screen, more of them the way steps
// go. It hears of the play from the player (setPlan) and of each frame the
// canvas put on screen from the canvas (shown), and keeps the play's pace
// with the workers: a frame due goes on screen once they made its pictures
// (frameToShow). Workers that cannot make every frame are asked for as many
// as they make, spread evenly over the play, as far ahead as they take to
// make one and no more than the cache keeps until they are due. Lives on
// the GUI thread.
class PicturePopulator : public QObject
{
    Q_OBJECT

public:
    // How many frames' layer pictures are made ahead of a play, and ahead
    // of a step (half as many behind it).
    static constexpr int playAhead = 24;
    static constexpr int stepAhead = 16;
    // At rest, until the next step or play: the two frames a step reaches
    // next the way steps went and the one before, all a step there needs to
    // show at once, and that step asks for the full read-ahead again. The
    // read-ahead a run of steps built up (on the reference scene 24 frames,
    // some 190 MB) is not made again after the caches let it go.
    static constexpr int restAhead = 2;

    // budget: the one whose rest (MemoryBudget::rest) the read-ahead follows;
    // none, when it is told only through rest().
    PicturePopulator(Scene const& scene, LayerPictureCache& cache, MemoryBudget* budget = nullptr,
                     QObject* parent = nullptr);
    ~PicturePopulator() override;

    // A play runs: its plan is not null. A flip has none; its frames follow
    // the keys, and are made as steps are.
    bool isPlaying() const { return !m_plan.isNull(); }
    PlaybackPlan const& plan() const { return m_plan; }

    // The frame the canvas is to put on screen at the level while due is
    // due and onScreen is there (-1: the frame active before the play):
    // due, or during a play, when due's pictures are not made, the newest
    // frame from it back to the one on screen, at most lookBack() before
    // it, whose pictures are, or of which the cache keeps something at
    // another level (shownLevel); or -1, when the screen is to keep its
    // frame while the workers make due's pictures first.
    int frameToShow(int due, int level, int onScreen);
    // How many frames before the one due a play may show in its place:
    // PlayPace::latestBehind, or as many as were due since the frame due
    // before, or the spread's stride when the play is thinned out; at most
    // half a second's worth.
    int lookBack() const;
    // The level at which the frame frameToShow gave last is shown: the one
    // asked for, or where the workers have yet to make it there, the level
    // of what the cache keeps of it (keptLevel).
    int shownLevel() const { return m_shownLevel; }
    // The level nearest the given one at which the cache keeps the frame
    // blended; or else without blendedOnly, the level, or the nearest
    // coarser one, at which it keeps every one of the frame's layer
    // pictures; 0 where none.
    int keptLevel(int frame, int level, bool blendedOnly) const;
    // The canvas showed frame at the level, blended from layer pictures of
    // bytes in all: the frames it shows next are asked for, as many of them
    // as half of the cache holds of frames that large.
    void shown(int frame, int level, qint64 bytes);
    // A step took the canvas to frame, which it shows once the workers made
    // it: the frames around it are asked for meanwhile.
    void steppedTo(int frame, int level);
    // The program is at rest: only the frames around the one on screen a
    // step reaches first are kept asked for, until a step or a play.
    void rest();
    bool isResting() const { return m_resting; }
    // The clock a play's holds are timed by (a steady one unless given).
    void setClock(std::function<qint64()> now) { m_pace.setClock(std::move(now)); }
    // Where the GUI thread's share of a processor is read (PlayPace).
    void setThreadShare(std::function<ThreadTime::Share()> share) { m_pace.setThreadShare(std::move(share)); }
    // The cache keeps every layer picture of the frame a play shows.
    bool picturesReady(int frame, int level) const;
    // The level the play shows frames at in a view of the given level: the
    // view's, or coarser where the cache would not keep a few frames ahead
    // (PlayLevel). Chosen once a play for a view, from the frame on screen
    // as it began: the level does not change under a running play.
    int playLevel(int view);

public slots:
    void setPlan(Model::PlaybackPlan const& plan);

signals:
    // The pictures of the frame the screen waits for are made.
    void waitedForMade(int frame);

private:
    // Asks for the pictures of the frames after frame in the play's way
    // (around it at rest); with withFrame, of the frame itself first.
    void askAround(int frame, int level, bool withFrame);
    // How many frames as large as the one shown half of the cache holds.
    int framesFitting() const;
    qint64 periodMs() const;
    // lead: how far ahead of frame the frames of the play's way begin.
    QList<int> playFrames(int frame, int level, VisualLayer const* current, int fitting,
                          bool withFrame, int& lead) const;
    // The frames between frame and the lead (withFrame, frame too), for
    // workers with nothing else to make; none while they have.
    QList<int> passedOver(int frame, int lead, QList<int> const& asked, bool withFrame) const;
    QList<int> stepFrames(int frame, int fitting);
    // Counts the frames the workers made since the last look, and from
    // their rate how thinly the play asks.
    void notePlayMade();
    // Whether the play asks for the frame due: every frame while the
    // workers keep up, else those of the spread.
    bool isAsked(int frame) const;
    // The frames of the spread from steps after the frame due on, so many
    // at most, within so many steps of the first.
    QList<int> spreadFrames(int steps, int count, int within = 1 << 30) const;
    // How many steps ahead of the frame due the spread is asked for.
    int soonest() const;

    Scene const& m_scene;
    LayerPictureCache& m_cache;
    PlaybackPlan m_plan;
    PlayPace m_pace;
    int m_level = 1;       // the canvas's
    int m_shownFrame = -1; // the frame the canvas showed last
    int m_playFrom = -1;   // the frame on screen as the play began
    quint64 m_room = 0;    // who hears of a larger budget
    MemoryBudget* m_budget = nullptr;
    quint64 m_rest = 0;    // who hears of the program's rest
    bool m_resting = false;
    qint64 m_bytes = 0;    // the layer pictures of the frame the canvas showed last
    qint64 m_playBytes = 0; // of the frame on screen as the play began, at full size
    int m_playView = 0;    // the view's level the play's level was chosen for
    int m_playLevel = 1;
    int m_shownLevel = 1;  // of the frame frameToShow gave last
    int m_stepFrom = -1;   // the frame at rest before the last one
    int m_stepWay = 1;     // 1: steps go forwards, -1 backwards
    int m_stepRun = 0;     // steps of one frame in a row the same way
    int m_stepsOneWay = 0; // steps of a few frames at most in a row the same way
    quint64 m_client = 0;  // who this is to the cache; 0 until it asked
    // During a play: the frames asked for and not made yet, how fast the
    // workers make them, and every how many frames (on average) one is
    // asked for.
    AwaitedFrames m_awaited;
    WorkerRate m_rate;
    double m_stride = 1.0;
    // The play's frames counted the way it goes from the one it began on:
    // that frame, the step the frame due is at, and the step the spread
    // begins at; the frame due last.
    int m_base = -1;
    qint64 m_dueSteps = 0;
    qint64 m_spreadFrom = 0;
    int m_lastDue = -1;
    int m_sinceLastDue = 0; // steps from the frame due before it
    int m_pictures = 1; // a frame's
};

} // namespace Model
