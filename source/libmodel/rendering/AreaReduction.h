#pragma once

#include <QImage>
#include <QRect>

#include <functional>
#include <vector>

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

    // image (its top left corner on the grid) at 1/level of its size,
    // rounded up; blocks that reach past its edge count the pixels beyond as
    // blank. Format_Alpha8 stays coverage; any other format gives
    // Format_ARGB32_Premultiplied, the pixels it would have once converted
    // whole, though they are read in place and converted a few rows at a
    // time (a picture from a cache is never copied). Null when there is no
    // memory, and for a level above 256.
    static QImage reduce(QImage const& image, int level);

    // Coverage of size handed over run by run, rows downwards, by walk (as
    // RleImage::walkRuns does; false: damage), reduced as reduce() reduces
    // the whole: with no picture at full size. Null on damage or when there
    // is no memory.
    using Run = std::function<void(int row, int x, uchar const* bytes, int count)>;
    static QImage reduceRuns(QSize const& size, int level,
                             std::function<bool(Run const&)> const& walk);

    // The rounded mean of a block's sum, by a multiplication: a division per
    // channel of every block cost as much as decoding the picture. Exact for
    // every sum a block of bytes can have (below 2^24, by areas up to 2^16).
    class Mean
    {
    public:
        explicit Mean(int level);
        quint32 operator()(quint32 sum) const
        {
            return quint32((quint64(sum + m_half) * m_reciprocal) >> 40);
        }

    private:
        quint32 m_half;
        quint64 m_reciprocal;
    };

    // Reduces coverage (bytes) as it comes, run by run and row by row, to
    // the rows of blocks reduce() makes of the whole: for a stored form
    // decoded straight to the level, with no picture at full size.
    class CoverageBlocks
    {
    public:
        CoverageBlocks(int width, int level);
        // Adds count bytes at x of a row of the row of blocks under way.
        void add(int x, uchar const* bytes, int count);
        // The row of blocks under way into out (blocks(width) bytes); the
        // rows it lacks count as blank. The next row of blocks starts.
        void put(uchar* out);

    private:
        int m_width;
        int m_level;
        Mean m_mean;
        std::vector<quint16> m_columns;
    };

    // Reduces 32-bit rows (premultiplied, or opaque whatever their alpha
    // byte) as they come, a decoder's rows among them, to the rows reduce()
    // makes of the whole picture.
    class Rows
    {
    public:
        Rows(int width, int level, bool opaque);
        // The next row; true when it completed a row of blocks, then in out
        // (blocks(width) pixels).
        bool add(quint32 const* row, quint32* out);
        // The rows of blocks past the picture's last row count them as
        // blank: true when one was under way, then in out.
        bool finish(quint32* out);

    private:
        // Adds a row's pixels to the sums of blocks [from, to).
        void sum(quint32 const* row, int from, int to);
        void put(quint32* out, int fromBlock);

        int m_width;
        int m_level;
        int m_blocks;
        // Blocks of the halving path (level 2), whole within the width.
        int m_whole;
        quint32 m_alpha;
        Mean m_mean;
        int m_row = 0;
        std::vector<quint32> m_sums;
        std::vector<quint32> m_first;
    };
};

} // namespace Model
