#pragma once

#include <QtGlobal>

namespace Model {

// The level a play shows its frames at: the view's, or a coarser one where
// the layer pictures' cache could not keep a few frames made ahead at the
// view's level. Under a small memory limit a 4K frame's pictures fill the
// cache alone; the workers then make each frame just as it is due, the play
// waits on them and the window with it. At a coarser level each frame costs
// a quarter (or less) of the memory and of the making, and the play shows
// every frame, less sharp, instead of a few, sharp.
class PlayLevel
{
public:
    // Frames whose pictures a play needs made ahead to keep the workers
    // ahead of it.
    static constexpr int framesAhead = 6;
    static constexpr int maximum = 8;

    // view: the level the view shows frames at; frameBytes: what one frame's
    // layer pictures hold at full size (level 1); room: what the cache may
    // keep of pictures made ahead. Unknown figures (not above 0) leave the
    // view's level.
    static int of(int view, qint64 frameBytes, qint64 room);
};

} // namespace Model
