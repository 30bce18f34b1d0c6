#pragma once

#include <QImage>
#include <QRect>

namespace Model {

// Shrinks pictures by a whole factor, the level, each pixel of the result
// being the mean of the level x level block of pixels it stands for: what a
// view showing the frame at 1/level of its size can show at best, and what
// shrinking a composite gives, since means of premultiplied pixels and of
// coverage are taken before the layers are blended. Blocks on a grid of the
// whole frame: a part that starts on the grid shrinks to exactly the pixels
// a shrunk frame has there.
class AreaReduction
{
public:
    // The part of the frame at level, in the level's pixels, that holds
    // every block touching rect (frame pixels).
    static QRect levelRect(QRect const& rect, int level);
    // The frame pixels of the blocks of a level rectangle.
    static QRect frameRect(QRect const& levelRect, int level);

    // image (Format_Alpha8, Format_ARGB32_Premultiplied or Format_RGB32, its
    // top left corner on the grid) at 1/level of its size, rounded up; blocks
    // that reach past its edge count the pixels beyond as blank. The same
    // format, premultiplied for RGB32; null when there is no memory, and for
    // a level above 256.
    static QImage reduce(QImage const& image, int level);
};

} // namespace Model
