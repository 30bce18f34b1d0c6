#pragma once

#include <QList>
#include <QtGlobal>

namespace Model {

// Whole frames at one view's level, made by workers, as the player and the
// views see them: ready or not, and asked for by lane. Times are
// milliseconds of one steady clock, the store's own.
class FrameStore
{
public:
    // The order the workers take jobs in: what a view waits for, then the
    // frame the player shows next, then the frames after it.
    enum Lane { NeededNow, NextDue, Ahead, LaneCount };

    struct Job
    {
        int frame = 0;
        // When it is due, and the latest it is of use: a job that cannot be
        // made by then is dropped, since it would never be shown (0: no
        // limit).
        qint64 due = 0;
        qint64 latest = 0;
    };

    virtual ~FrameStore() = default;

    virtual qint64 now() const = 0;
    // Whether the frame is made and held.
    virtual bool isReady(int frame) const = 0;
    // In place of what was asked in the lane before, the jobs in order.
    virtual void ask(Lane lane, QList<Job> const& jobs) = 0;
    // How long a worker took to make a frame lately, in ms; 0 while unknown.
    virtual qint64 frameCost() const = 0;
    virtual int workers() const = 0;
};

} // namespace Model
