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
    // What the user is told of a file whose pictures take that many bytes,
    // decoded or as kept, where the file's size allows the budget.
    static QString decodedTooLargeMessage(qint64 bytes, qint64 fileBytes, qint64 budget);

    // Lets the image readers allocate every picture admitted here, in the
    // widest form they decode one into (64-bit pixels of 16-bit samples).
    // Part of the model library's start-up.
    static void setReaderLimit();
};

} // namespace Model
