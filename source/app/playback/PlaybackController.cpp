#include "playback/PlaybackController.h"

#include "playback/SteadyPlaybackClock.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

double const MinimumFrameRate = 0.1;
double const MaximumFrameRate = 60.0;

// A sound heard a little before it was asked for is the rounding of the
// output's answers; one heard long before is a report on another sound.
qint64 const EarliestSoundUs = -20000;
// How early a tick may come and still show the frame it was aimed at: the
// boundaries it is aimed at are whole ms, up to half a ms before a period's
// exact start, and the elapsed clock counts whole ms.
qint64 const BoundarySlackMs = 2;

int intervalFor(double fps)
{
    return int(std::lround(1000.0 / fps));
}

} // namespace

struct PlaybackController::Data
{
    double frameRate = 12.0;
    PlaybackClock* clock = nullptr;
    int rangeLower = -1;
    int rangeUpper = -1;
    int activeFrame = -1;
    int startFrame = -1;
    int flipCount = -1;
    int returnBase = -1;
    int shownFrame = -1;
    PlaybackModes modes = Loop;
    State state = Stopped;
    bool paused = false;
    bool switchAllowed = false;
    int returnDirection = 0; // 0 forwards, 1 backwards
    qint64 lastElapsed = 0;
    int lastFrameCount = 0;
    int interval = intervalFor(12.0);
    // Where the frame counts of a run are measured from. They equal the
    // start frame (or the range end) when the run starts and move to the
    // frame on screen when the rate changes, so the run goes on from there.
    int origin = -1;
    int onceOffset = 0;
    // How far the run's time was moved back to wait for its sound, in ms.
    qint64 soundDelay = 0;
    Model::PlaybackPlan announced;
};

PlaybackController::PlaybackController(QObject* parent, PlaybackClock* clock)
    : QObject(parent)
    , d(std::make_unique<Data>())
{
    setClock(clock ? clock : new SteadyPlaybackClock(this));
}

PlaybackController::~PlaybackController() = default;

void PlaybackController::setClock(PlaybackClock* clock)
{
    if (!clock || clock == d->clock)
        return;
    if (d->clock) {
        if (isPlaying())
            stop();
        delete d->clock;
    }
    d->clock = clock;
    d->clock->setParent(this);
    d->clock->setInterval(d->interval);
    connect(d->clock, &PlaybackClock::timeout, this, &PlaybackController::showNextFrame);
}

bool PlaybackController::isPlaying() const
{
    return d->clock->isTicking() || d->paused;
}

double PlaybackController::frameRate() const
{
    return d->frameRate;
}

PlaybackController::PlaybackModes PlaybackController::playbackModes() const
{
    return d->modes;
}

PlaybackController::State PlaybackController::state() const
{
    return d->state;
}

Model::PlaybackPlan PlaybackController::plan() const
{
    if ((d->state != PlayingLoop && d->state != PlayingOnce) || !isPlaying())
        return Model::PlaybackPlan();
    return Model::PlaybackPlan(d->rangeLower, d->rangeUpper, d->modes.testFlag(Backwards),
                               d->state == PlayingLoop, d->frameRate);
}

void PlaybackController::announcePlan()
{
    Model::PlaybackPlan const now = plan();
    if (now == d->announced)
        return;
    d->announced = now;
    emit planChanged(now);
}

void PlaybackController::setFrameRange(int lower, int upper)
{
    if (lower == d->rangeLower && upper == d->rangeUpper)
        return;
    d->rangeLower = lower;
    d->rangeUpper = upper;
    // A looping sound repeats the range it was started with.
    if (isSounding() && lower < upper)
        continueFromShownFrame();
    announcePlan();
}

void PlaybackController::setActiveFrame(int frameId)
{
    d->activeFrame = frameId;
}

void PlaybackController::setFrameRate(double fps)
{
    fps = std::isnan(fps) ? MinimumFrameRate : std::clamp(fps, MinimumFrameRate, MaximumFrameRate);
    if (qFuzzyCompare(fps, d->frameRate))
        return;
    d->frameRate = fps;
    d->interval = intervalFor(fps);
    if (!d->clock->isTicking()) {
        d->clock->setInterval(d->interval);
        announcePlan();
        return;
    }
    continueFromShownFrame();
    announcePlan();
}

void PlaybackController::setPlaybackModes(PlaybackModes modes)
{
    d->modes = modes;
    announcePlan();
}

void PlaybackController::setPlaybackMode(PlaybackMode mode, bool on)
{
    d->modes.setFlag(mode, on);
    announcePlan();
}

void PlaybackController::startPlayback()
{
    d->state = d->modes.testFlag(Loop) ? PlayingLoop : PlayingOnce;
    startRun();
}

void PlaybackController::stopPlayback()
{
    stop();
}

void PlaybackController::togglePlayback()
{
    if (isPlaying())
        stop();
    else
        startPlayback();
}

bool PlaybackController::pausePlayback()
{
    if (!d->clock->isTicking())
        return false;
    emit audioPlaybackChanged(false, d->shownFrame, false);
    d->clock->stopTicking();
    d->paused = true;
    return true;
}

bool PlaybackController::unPausePlayback(int frameId)
{
    if (!d->paused)
        return false;
    d->startFrame = d->shownFrame = frameId;
    rebaseOnShownFrame();
    restartClock();
    if (!d->modes.testFlag(Backwards))
        startSound(frameId);
    return true;
}

void PlaybackController::flipBackAndReturn(int numFrames)
{
    d->flipCount = numFrames;
    d->state = FlippingBackAndReturn;
    startRun();
}

void PlaybackController::startFlipBack()
{
    d->state = FlippingBack;
    startRun();
}

void PlaybackController::startReturnFlip()
{
    if (!isPlaying())
        return;
    d->switchAllowed = false;
    if (d->returnDirection == 0 && d->shownFrame >= d->startFrame)
        d->returnDirection = 1;
    else if (d->returnDirection == 1 && d->shownFrame <= d->startFrame)
        d->returnDirection = 0;
    d->state = ReturnFlipping;
    d->returnBase = d->shownFrame;
    startRun();
}

void PlaybackController::allowSwitchFlipDirection()
{
    d->switchAllowed = true;
}

void PlaybackController::startRun()
{
    // A range of one frame has nothing to play.
    if (d->rangeLower >= d->rangeUpper) {
        stop();
        return;
    }
    d->startFrame = d->activeFrame;
    d->origin = d->startFrame;
    d->onceOffset = 0;
    restartClock();
    announcePlan();
    emit playbackChanged(isPlaying());
    if (d->state != PlayingLoop && d->state != PlayingOnce)
        return;
    // The run's first frame is on screen, and sounds, from the start: a loop
    // starts from the active frame, a once run from the range's end it
    // starts from.
    int const lower = d->rangeLower;
    int const upper = d->rangeUpper;
    bool const backwards = d->modes.testFlag(Backwards);
    int const first = d->state == PlayingLoop ? std::clamp(d->origin, lower, upper)
                      : backwards            ? upper
                                             : lower;
    d->shownFrame = first;
    if (!backwards)
        startSound(first);
    if (first != d->activeFrame)
        emit showFrame(first);
}

void PlaybackController::restartClock()
{
    // The first tick is one frame away: what the last run left in the
    // interval is only the rest of its own frame.
    d->interval = intervalFor(d->frameRate);
    d->lastElapsed = 0;
    d->lastFrameCount = 0;
    d->soundDelay = 0;
    d->paused = false;
    d->clock->startTicking(d->interval);
    d->clock->restartElapsed();
}

bool PlaybackController::isSounding() const
{
    return (d->state == PlayingLoop || d->state == PlayingOnce) && !d->modes.testFlag(Backwards)
           && d->clock->isTicking();
}

void PlaybackController::startSound(int frame)
{
    emit audioPlaybackChanged(true, frame, d->state == PlayingLoop);
}

void PlaybackController::continueFromShownFrame()
{
    bool const sounding = isSounding();
    d->clock->stopTicking();
    rebaseOnShownFrame();
    restartClock();
    if (!sounding || d->shownFrame < 0)
        return;
    startSound(d->state == PlayingLoop
                   ? std::clamp(d->shownFrame, d->rangeLower, std::max(d->rangeLower, d->rangeUpper))
                   : d->shownFrame);
}

void PlaybackController::soundHeardAfter(qint64 delayUs)
{
    if (!isSounding() || delayUs < EarliestSoundUs)
        return;
    qint64 const delay = std::max<qint64>(0, (delayUs + 500) / 1000);
    d->clock->shiftElapsed(delay - d->soundDelay);
    d->soundDelay = delay;
    // The picture never goes back for its sound, however late it started:
    // a picture ahead of it keeps its frame on screen until the sound
    // reaches the next (a frame on screen and heard again is what the eye
    // forgives; one shown twice with others between is not). One behind it
    // catches up at the next tick.
    qint64 const t = d->clock->elapsed();
    // The next frame is due when its sound is heard.
    qint64 const boundary = std::lround((d->lastFrameCount + 1) * 1000.0 / d->frameRate);
    d->interval = int(std::max<qint64>(boundary - t, 0));
    d->clock->setInterval(d->interval);
}

void PlaybackController::stop()
{
    d->clock->stopTicking();
    d->paused = false;
    State const old = d->state;
    d->state = Stopped;
    bool const stays = (old == PlayingLoop || old == PlayingOnce)
                       && d->modes.testFlag(StopAndStay);
    emit updateActiveFrame(stays ? d->shownFrame : d->activeFrame);
    d->shownFrame = -1;
    announcePlan();
    emit audioPlaybackChanged(false, -1, false);
    emit playbackChanged(isPlaying());
}

void PlaybackController::rebaseOnShownFrame()
{
    int const shown = d->shownFrame;
    if (shown < 0)
        return;
    switch (d->state) {
    case PlayingLoop:
        d->origin = shown;
        break;
    case PlayingOnce:
        d->onceOffset = d->modes.testFlag(Backwards) ? d->rangeUpper - shown
                                                     : shown - d->rangeLower;
        break;
    case FlippingBack:
        d->origin = shown + 1;
        break;
    case FlippingBackAndReturn:
        // The frames already flipped count towards the turn.
        d->flipCount -= d->origin - 1 - shown;
        d->origin = shown + 1;
        break;
    case ReturnFlipping:
        d->returnBase = shown;
        break;
    case Stopped:
        break;
    }
}

void PlaybackController::showNextFrame()
{
    double const fps = d->frameRate;
    qint64 const t = d->clock->elapsed();
    // The frame whose period has begun: a tick is aimed at the start of its
    // frame's period, and one that comes late by less than a period still
    // shows its own frame. Rounding to the nearest frame would pass a frame
    // over whenever a tick came half a period late, as ticks often do on a
    // busy machine, and show the next one early.
    // While the run waits for its sound the time may lie before its start,
    // and a later sound may move it back: the frame on screen stays.
    int const n = std::max(int(std::floor(double(t + BoundarySlackMs) * fps / 1000.0)),
                           d->lastFrameCount);

    if (n - d->lastFrameCount >= 2 && t - d->lastElapsed > d->interval)
        emit skippedFrame();

    qint64 const boundary = std::lround((n + 1) * 1000.0 / fps);
    d->lastFrameCount = n;
    d->lastElapsed = t;
    d->interval = int(std::max<qint64>(boundary - t, 0));
    d->clock->setInterval(d->interval);

    int const lower = d->rangeLower;
    int const upper = d->rangeUpper;
    bool const backwards = d->modes.testFlag(Backwards);
    int frame = -1;
    switch (d->state) {
    case Stopped:
        return;
    case PlayingLoop: {
        int const base = std::clamp(d->origin, lower, std::max(lower, upper));
        int const length = upper - lower + 1;
        int k = (base - lower + (backwards ? -n : n)) % length;
        if (k < 0)
            k += length;
        frame = lower + k;
        break;
    }
    case PlayingOnce:
        frame = backwards ? upper - d->onceOffset - n : lower + d->onceOffset + n;
        if (frame < lower || frame > upper) {
            stop();
            return;
        }
        break;
    case FlippingBack:
        frame = std::max(lower, d->origin - n - 1);
        break;
    case ReturnFlipping:
        if (d->returnDirection == 0) {
            frame = d->returnBase + n;
            int const limit = d->switchAllowed ? upper : d->startFrame;
            if (frame >= limit) {
                d->returnDirection = d->switchAllowed ? 1 : 0;
                stop();
                return;
            }
        } else {
            frame = d->returnBase - n;
            int const limit = d->switchAllowed ? lower : d->startFrame;
            if (frame <= limit) {
                d->returnDirection = 0;
                stop();
                return;
            }
        }
        break;
    case FlippingBackAndReturn:
        frame = d->origin - n - 1;
        if (n >= d->flipCount - 1 || frame <= lower) {
            frame = std::max(frame, lower);
            d->returnBase = d->shownFrame - n - 1;
            d->state = ReturnFlipping;
            d->returnDirection = 0;
        }
        break;
    }

    d->shownFrame = frame;
    if (isPlaying())
        emit showFrame(frame);
}
