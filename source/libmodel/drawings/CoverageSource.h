#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace Model {

// A stroke drawing's coverage as it stood when the source was taken, for work
// away from the GUI thread (composing, scaling, exporting) while the drawing
// itself goes on changing there. The source never changes; copies are cheap
// and share what they read, and any thread may read them at once.
//
// owner() and version() are the drawing's numbers in the caches of coloured
// coverage: a source of the same owner and version has the same coverage.
class CoverageSource
{
public:
    // A source without coverage.
    CoverageSource();

    // Over a coverage buffer (Format_Alpha8 of the drawing's size), which the
    // source shares: the drawing detaches its own on its next change.
    static CoverageSource fromBuffer(QImage const& buffer, QRect const& inkBounds, quint64 owner,
                                     quint64 version);
    // Over coverage made when it is read, on whichever thread reads it: make
    // gives the coverage of a part of the drawing (Format_Alpha8 of the
    // part's size), must be safe to call on any thread, and holds its own
    // copy of what it reads.
    // With reduce, the coverage of a part at a level is made straight from
    // what the maker reads, as AreaReduction::reduce would shrink make's.
    static CoverageSource fromMaker(QSize const& size, QRect const& inkBounds, quint64 owner,
                                    quint64 version, std::function<QImage(QRect const&)> make,
                                    std::function<QImage(QRect const&, int)> reduce = {});

    bool isNull() const;
    QSize size() const;
    // The smallest rectangle that holds all of the coverage; empty when there
    // is none.
    QRect inkBounds() const;
    quint64 owner() const;
    quint64 version() const;

    // The coverage inside area (clipped to the drawing) as a Format_Alpha8
    // image of that part's size; null when there is none or no memory for it.
    QImage coverage(QRect const& area) const;
    // That coverage at 1/level of its size (area's top left on the level's
    // grid), as AreaReduction::reduce shrinks it, made without the part at
    // full size where the source can.
    QImage reducedCoverage(QRect const& area, int level) const;

private:
    struct Data;
    std::shared_ptr<Data const> d;
};

} // namespace Model
