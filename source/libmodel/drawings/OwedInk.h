#pragma once

#include <QRect>

#include <functional>
#include <vector>

namespace Model {

class SingleStroke;

// The ink of a drawing's topmost strokes that were appended while the
// stroke renderer was still starting, their segments not yet drawn: the
// strokes are in the drawing at once, their ink drawn in, in order, once
// the renderer stands. The GUI thread never waits for the start to make an
// edit of them. Counts those strokes; the drawing keeps them, and blends
// what each lands into its coverage.
class OwedInk
{
public:
    // Whether any ink is owed.
    bool any() const;
    // How many of the topmost strokes owe their ink.
    int strokes() const;
    // A single stroke about to be appended to a drawing (usable: one of a
    // size that has coverage): its segments are drawn where the renderer
    // stands, and true where its ink is owed all the same, the renderer
    // still starting or ink owed under it, whose order it keeps.
    bool owes(SingleStroke const& single, bool usable);
    // The topmost stroke was taken off: whether its ink was owed, leaving
    // the coverage as it is.
    bool removeTop();
    // Nothing is owed any more: the drawing's content was replaced.
    void clear();

    // Whether the ink owed lands now: the renderer stands.
    bool landable() const;
    // Lands the ink of owed (the strokes that owe it, bottom first, where
    // landable()): each drawn whole and handed to blend, in order. Nothing
    // is owed then. The strokes' rectangle.
    QRect land(std::vector<SingleStroke*> const& owed, std::function<void(SingleStroke*)> const& blend);
    // Whether a read of the drawing lands the ink first: where some is
    // owed, on the GUI thread alone, which draws with the renderer.
    bool landsOnRead() const;
    // Waits for the rest of the renderer's start where ink is owed: for
    // what needs the whole coverage (an edit that redraws it, a save that
    // got here without waiting for the ink).
    void awaitRenderer() const;

private:
    int m_strokes = 0;
};

} // namespace Model
