#pragma once

#include <QSize>
#include <QString>
#include <QtGlobal>

namespace Model {

// The largest picture the program takes, from a file the user imports as from
// a scene it reads: as many pixels as the largest frame. A few kilobytes of a
// picture file may describe gigabytes of pixels, so sizes are checked before
// anything is decoded; the image readers' own allocation limit, which Qt
// shares across the whole process, is set once at start-up so that it never
// refuses a picture taken here.
class PictureLimit
{
public:
    // Bytes a picture takes at most with 8-bit samples (32-bit pixels).
    static qint64 maximumBytes();
    // Whether a picture of that size, at that many bytes a pixel, fits, and
    // each of its sides in the stored form a scene keeps it in.
    static bool admits(QSize const& size, int bytesPerPixel = 4);
    // What the user is told of a picture of that size refused as too large.
    static QString tooLargeMessage(QSize const& size);
    // The largest file read whole to be checked before it is decoded: a
    // picture of the largest size with what its format adds around the
    // pixels.
    static qint64 maximumFileBytes();
    // What the user is told of a file larger than that.
    static QString fileTooLargeMessage(qint64 bytes);

    // The most bytes the pictures of one file may take decoded, all of them
    // together: what a file of that size may honestly give (no usual
    // compression packs pixels tighter than a thousand to one), and never
    // less than a few of the largest pictures.
    static qint64 decodedBudget(qint64 fileBytes);
    // The most bytes a GIF's frames may take kept, all of them together:
    // each is kept as the bands of rows it changed, their groups and a table
    // of the groups (BandedPng), and a few bytes of a frame may change a
    // pixel of the largest picture. Frames that change all of a picture take
    // about as much as the file.
    static qint64 storedBudget(qint64 fileBytes);
    // What the program holds for a GIF's frame besides its bands' bytes, and
    // the most all the frames of a file may take so: the frames of a pixel
    // of the largest picture cost a few bytes of the file each, and
    // thousands of times that held (the tables of their groups, their own
    // picture's table and their cell), and frames that draw nothing cost a
    // cell each. Frames that change a part of a picture in earnest take
    // about as much of the file as that. The reader holds a file's frames
    // to it as it makes them, and the program again as it receives them.
    static qint64 recordBudget(qint64 fileBytes);
    // What bands of frames cost the program besides their deflated bytes:
    // each band, its shared ownership, its bytes' header and end, its place
    // in the file's list and its check until that is made. Counted with the
    // frames' tables and cells by the reader for each band it makes and by
    // the program for each it receives, so that millions of bands of a byte
    // are refused as what they make the program hold.
    static constexpr qint64 bandsHeldBytes(qint64 bands) { return bands * 224; }
    // A cell that holds the one before, and its places in lists.
    static constexpr qint64 heldCellBytes = 160;
    // A cell of its own picture, besides the picture's table.
    static constexpr qint64 pictureCellBytes = 768;
    // What the user is told of a file whose pictures take that many bytes,
    // decoded or as kept, where the file's size allows the budget.
    static QString decodedTooLargeMessage(qint64 bytes, qint64 fileBytes, qint64 budget);

    // Lets the image readers allocate every picture admitted here, in the
    // widest form they decode one into (64-bit pixels of 16-bit samples).
    // Part of the model library's start-up.
    static void setReaderLimit();
};

} // namespace Model
