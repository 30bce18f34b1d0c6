#pragma once

#include <QByteArrayView>
#include <QList>
#include <QSize>

class QIODevice;

namespace Model {

// A TIFF's chain of directories, one for each page, walked once from the
// start: where each lies, the size of its picture, and whether the strips or
// tiles it points to lie within the file. A directory names its arrays of
// offsets and counts by where they lie, and a few kilobytes may name one
// array thousands of times, or thousands of directories one array, or a
// directory the same entry over and over: the walk reads each array at most
// once, and counts what a decoder reads again for every page, refusing a
// file whose directories ask for far more reading than its bytes can hold.
class TiffDirectories
{
public:
    enum class Verdict {
        Whole,
        // The file ends before a page's data does.
        Cut,
        // Its directories ask for more reading than its size can honestly
        // need, or one holds more entries than any writer puts in one.
        Excessive,
        // It names no directory at all: a reader decides.
        Unknown,
    };

    struct Page
    {
        qint64 directory = 0;
        // Invalid when the directory gives none.
        QSize size;
    };

    // Whether the first bytes are those of a TIFF (classic or BigTIFF).
    static bool isTiff(QByteArrayView start);
    // The device's directories, a file from its start; leaves it at its
    // start. A next directory past the end of the file, or one met again,
    // ends the chain as a decoder ends it.
    static TiffDirectories walk(QIODevice& device);

    Verdict verdict = Verdict::Unknown;
    QList<Page> pages;
    // Whether the offsets of directories are 8 bytes wide (BigTIFF).
    bool big = false;
    bool little = true;
};

} // namespace Model
