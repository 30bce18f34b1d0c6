#pragma once

#include <QByteArray>
#include <QImage>

namespace Model {

// The stored form of a large picture (a marker, then PNG) written by the
// import reader with its rows cut in bands, each band filtered and
// deflated on a thread of its own, the deflated bands one stream: the
// generic writer takes some 80 ms for a page of 1920 x 1080 on one thread,
// and the last page of a file waited for it whole. Each row takes the
// filter the generic writer's heuristic takes (the least sum of its bytes
// as signed), each band is deflated at the generic writer's level with the
// rows before it as its dictionary: the form is the size of the generic
// writer's, and reads back as exactly the same picture (the same samples
// and resolution).
class ParallelPng
{
public:
    // The stored form of a picture of grey, RGB or ARGB 8-bit samples (one
    // premultiplied turned back as the generic writer turns it), with
    // nothing the generic writer keeps besides its resolution (a colour
    // space, text, an offset), in at most that many bands; empty for any
    // other.
    static QByteArray streamed(QImage const& image, int bands);
};

} // namespace Model
