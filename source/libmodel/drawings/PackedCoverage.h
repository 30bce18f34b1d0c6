#pragma once

#include "images/RleImage.h"

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <functional>

namespace Model {

class Stroke;

// A stroke drawing's coverage kept in the run-length form a scene file
// stores it in, or nothing, and its edits over the rows of an edit's extent
// alone: a cut, a stamp or a stroke's landing unpacks those rows, changes
// them and packs them again, the rest of the stored form kept as it stands.
// Unpacked whole, a 4K drawing's 8 MB held each such edit on the GUI
// thread. The runs have the drawing's size.
class PackedCoverage
{
public:
    // Whether there is a packed form: the coverage is then the runs'.
    bool isHeld() const { return m_held; }
    RleImage const& runs() const { return m_runs; }
    // The coverage is now runs; nothing is held after drop().
    void hold(RleImage runs);
    void drop();

    // Blends coverage (of the drawing's size) over area, as blending it
    // into the whole buffer would; before gets the stored form of the rows
    // replaced, which putBack puts back. False, the runs as they were,
    // where that cannot be done.
    bool blend(QImage const& coverage, QRect const& area, bool pen, QByteArray* before);
    // Draws the stroke over area (inside the drawing), as drawing it into
    // the whole buffer there would, the area cleared first where anew.
    bool draw(Stroke const& stroke, QRect const& area, bool anew);
    // Puts back the stored form of count rows from top that blend replaced.
    bool putBack(int top, int count, QByteArray const& before);
    // Puts the pixels of area back as before has them (of area's size).
    bool putBackPixels(QRect const& area, QImage const& before);

private:
    // Hands the rows of area, unpacked, to edit with area placed in them,
    // and packs them again in place of what they were.
    bool editRows(QRect const& area, std::function<void(QImage& band, QRect const& inBand)> const& edit,
                  QByteArray* before);

    RleImage m_runs;
    bool m_held = false;
};

} // namespace Model
