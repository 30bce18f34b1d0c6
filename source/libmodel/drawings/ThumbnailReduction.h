#pragma once

#include <QImage>
#include <QList>
#include <QSize>

namespace Model {

// What a thumbnail is scaled from: the picture shrunk by a whole factor, each
// pixel the mean of its block, its rows read where they lie. Smooth-scaling
// a whole picture converts and copies it first (megabytes for a large
// frame, for a cell of a few thousand pixels); the blocks cost one pass over
// the rows and memory for a few rows at a time.
class ThumbnailReduction
{
public:
    // The factor a picture of pictureSize is shrunk by that leaves it no
    // smaller than it shows fitted into size; 1 when it is that small
    // already.
    static int level(QSize const& pictureSize, QSize const& size);

    // picture (any format; 8-bit bytes read through table, when given, as
    // colour indices) at 1/level of its size, premultiplied, over the whole
    // blocks it holds: the pixels past the last whole block, fewer than a
    // level, are left out rather than darken an edge of the thumbnail. The
    // picture converted whole at level 1; null without memory.
    static QImage reduce(QImage const& picture, int level, QList<QRgb> const& table = {});
};

} // namespace Model
