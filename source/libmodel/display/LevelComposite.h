#pragma once

#include "display/FramePicture.h"
#include "rendering/LayerPictureCache.h"

#include <QRect>
#include <QSize>

namespace Model {

// The pictures a view keeps at one level: the light table, the current
// frame, the two together as the view shows them, and a play's or scrub's
// frame. A stale one is composed again before it is shown.
struct LevelComposite
{
    // The most a composite is shrunk for a small view.
    static constexpr int maximumLevel = 8;

    FramePicture frame;
    FramePicture current;
    FramePicture backlight;
    FramePicture scrub;
    int scrubFrame = -1; // the frame the scrub picture shows; -1: none
    // The scrubbed frame the workers make while the scrub picture (or the
    // current frame's, where there is none) stands in for it; -1: none.
    int scrubAwaited = -1;
    int currentFrame = -1; // the frame the current-frame picture shows; -1: none
    // The frame stepped to that the workers make while the current-frame
    // picture (the frame of before, or this one at another level) stands in
    // for it, in a view without read-ahead; -1: none.
    int currentAwaited = -1;
    QRect currentInk;    // where the current-frame picture may have ink (frame pixels)
    // What the workers blended the current-frame picture from, at its own
    // level; null where it was painted here. A step back to the frame it
    // shows keeps it while the frame is still made of the same.
    LayerPictureCache::Request currentMadeOf;
    QSize backlightFrameSize; // the frame size the light table was composed for
    bool currentStale = true;
    // The current-frame picture is a step's, coarser than the level,
    // until the workers make the level's; the light table and the frame
    // are then made at its level too.
    bool currentCoarse = false;
    int coarseLevel = 1;
    bool backlightStale = true;
    bool frameStale = true;
    // The frame shows the current-frame picture (no lasso): it is painted
    // from there rather than copied.
    bool frameIsCurrent = false;
    // The frame shows its picture (the current frame's or the lasso's
    // look) over the light table: the two are painted one over the other
    // rather than copied together, which cost a whole frame's blend on
    // every step.
    bool frameIsLayered = false;

    FramePicture const& shownFrame() const { return frameIsCurrent ? current : frame; }
    // The level the pictures are made at: the view's, or a coarse
    // step's.
    int picturesLevel(int level) const { return currentCoarse ? coarseLevel : level; }
};

} // namespace Model
