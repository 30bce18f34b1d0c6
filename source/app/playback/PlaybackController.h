#pragma once

#include "display/PlaybackPlan.h"

#include <QFlags>
#include <QObject>

#include <memory>

class PlaybackClock;

// The clock that flips and plays the animation. It knows nothing of the
// scene: it is told the frame range, the active frame and the frame rate,
// and on each tick it emits the frame to show. Besides playing once or in a
// loop, forwards or backwards, it runs the animator's flipping gestures:
// flipping back from the current drawing, returning to it, and flipping back
// a few frames and returning by itself.
//
// The frame shown follows the time elapsed since the run started: the n'th
// after the first once n frame periods have begun, n = floor(t · fps / 1000),
// and every tick re-aims the timer at the next frame boundary. A tick late by
// less than a period shows its frame late; a later one skips frames
// (skippedFrame) rather than slowing the animation down, and the clock does
// not drift.
//
// A forwards play asks for its sound as it starts, from its first frame,
// which is on screen from the start; a looping run's sound loops by itself,
// so a wrap asks for none. The sound output holds some sound ahead of what
// is heard; told how long after the request the sound is heard
// (soundHeardAfter), the run's time waits for it, so that every frame is
// shown when its sound is heard. A sound that starts late, however late,
// or whose time the output corrects, moves the run's time, never the
// picture back: the frame on screen stays until the sound reaches the next.
// Without a word from the output the run keeps its own time.
//
// What a play run will show is its plan (planChanged): those who make frames
// ready make them ahead in its order, rather than guess it from the frames
// shown so far.
class PlaybackController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double frameRate READ frameRate WRITE setFrameRate)
    Q_PROPERTY(PlaybackModes playbackModes READ playbackModes WRITE setPlaybackModes)

public:
    enum PlaybackMode {
        Loop = 1,        // play loops; without it a run plays once and stops
        Backwards = 2,   // frames count down; no sound is started
        StopAndStay = 4  // a stopped play run leaves the last shown frame active
    };
    Q_DECLARE_FLAGS(PlaybackModes, PlaybackMode)
    Q_FLAG(PlaybackModes)

    enum State {
        Stopped = 0,
        PlayingLoop = 1,
        PlayingOnce = 2,
        FlippingBack = 3,
        ReturnFlipping = 4,
        FlippingBackAndReturn = 5
    };
    Q_ENUM(State)

    // Takes the clock, or uses a real one without it.
    explicit PlaybackController(QObject* parent = nullptr, PlaybackClock* clock = nullptr);
    ~PlaybackController() override;

    // Takes another clock in place of the current one, which goes; a run in
    // progress stops first. For tests of a window that made its controller
    // with the real clock.
    void setClock(PlaybackClock* clock);

    // The timer is active or the run is paused.
    bool isPlaying() const;
    double frameRate() const;
    PlaybackModes playbackModes() const;
    State state() const;
    // The frames the run shows from here on, as far as they are known ahead:
    // a play run's range, way and rate; null while nothing plays or a flip
    // runs, whose turns follow the keys.
    Model::PlaybackPlan plan() const;

public slots:
    // Read by a running clock on its next tick.
    void setFrameRange(int lower, int upper);
    void setActiveFrame(int frameId);
    // Clamped to [0.1, 60]. A running clock goes on at the new rate from the
    // frame on screen.
    void setFrameRate(double fps);
    void setPlaybackModes(PlaybackController::PlaybackModes modes);
    void setPlaybackMode(PlaybackController::PlaybackMode mode, bool on);
    void startPlayback();
    void stopPlayback();
    void togglePlayback();
    // True when a running timer was paused.
    bool pausePlayback();
    // Resumes a paused run from the frame; true when it was paused.
    bool unPausePlayback(int frameId);
    void flipBackAndReturn(int numFrames);
    void startFlipBack();
    void startReturnFlip();
    void allowSwitchFlipDirection();
    // The sound that the run asked for last is heard delayUs after it asked.
    // Ignored when no sound plays, and well before the request.
    void soundHeardAfter(qint64 delayUs);

signals:
    void showFrame(int frameId);
    // A run stopped: the frame that is to become the scene's active frame.
    void updateActiveFrame(int frameId);
    void playbackChanged(bool playing);
    // Sound is to start at the frame (true) or stop (false). A looping
    // sound goes on after the range's end from the range's start, again and
    // again, until it is stopped.
    void audioPlaybackChanged(bool playing, int frameIdStart, bool loop);
    void skippedFrame();
    // At every start, stop and change of range, way or rate of a play run.
    void planChanged(Model::PlaybackPlan const& plan);

private slots:
    void showNextFrame();

private:
    void startRun();
    // A forwards play run, ticking: it has sound.
    bool isSounding() const;
    // The run asks for its sound from the frame, heard from now on.
    void startSound(int frame);
    // The run goes on from the frame on screen after a change of rate or
    // range, its sound too.
    void continueFromShownFrame();
    // The run counts its time and frames from now, at the current interval.
    void restartClock();
    void stop();
    // The next tick shows the frame after the one on screen, whatever the
    // state: the run's reference frames move to where it stands.
    void rebaseOnShownFrame();
    // Tells of the plan when it changed.
    void announcePlan();

    struct Data;
    std::unique_ptr<Data> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PlaybackController::PlaybackModes)
