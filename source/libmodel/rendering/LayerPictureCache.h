#pragma once

#include "drawings/ColouredInk.h"
#include "drawings/CoverageSource.h"
#include "drawings/PictureSource.h"
#include "rendering/LayerPicture.h"

#include <QList>
#include <QSize>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace Model {

class FrameComposition;

// The pictures composites are blended from (LayerPicture), kept for the next
// frame that shows them and made ahead of the playhead by worker threads, so
// that showing a frame only blends. A picture is named by what it is made of
// (the coverage's owner and version or the picture's key, the colours, the
// frame size and the level): an edited drawing or a new colour simply
// misses. The least recently used pictures go once the cache holds more
// than its budget. Any thread may use it; workers get sources only, never
// the drawings.
class LayerPictureCache
{
public:
    // What to make: a stroke drawing's coverage through a table, a
    // picture fitted into a frame, or a whole frame blended from such
    // pictures, at a level.
    struct Request
    {
        CoverageSource coverage;
        ColouredInk::Table table{};
        PictureSource picture;
        QSize frameSize;
        std::shared_ptr<FrameComposition const> frame;
        int level = 1;

        bool isNull() const { return coverage.isNull() && picture.isNull() && !frame; }
    };

    static constexpr qint64 defaultBudget = qint64(512) << 20;
    // Thousandths of the program's memory budget the shared cache takes.
    static constexpr int budgetPart = 400;

    explicit LayerPictureCache(qint64 budget = defaultBudget, int workers = 0);
    ~LayerPictureCache();
    LayerPictureCache(LayerPictureCache const&) = delete;
    LayerPictureCache& operator=(LayerPictureCache const&) = delete;

    // The cache the canvas composites share, within its share of the
    // program's memory budget (MemoryBudget).
    static LayerPictureCache& shared();

    // Bytes the cache may hold; a smaller budget lets pictures go at once.
    void setBudget(qint64 bytes);
    qint64 budget() const;
    qint64 bytes() const;

    // The order workers take jobs in, whoever asked: what a view waits for,
    // the frame a play shows next, then what lies ahead.
    enum Lane { NeededNow, NextDue, Ahead, LaneCount };

    // Something the workers make: a job of no use after latest (a time of
    // now(); 0: none) is dropped rather than started when it cannot be
    // made by then.
    struct Job
    {
        Request request;
        qint64 latest = 0;
    };

    // The picture: kept, made by a worker (waited for), or made now.
    LayerPicture take(Request const& request);
    // The picture when it is kept; makes nothing and waits for nothing.
    LayerPicture find(Request const& request) const;
    // Has the workers make these, first things first, instead of whatever
    // earlier requests they have not started.
    void prefetch(QList<Request> const& requests);

    // One who asks the workers for pictures, apart from others: made is
    // called on a worker thread after each whole frame a worker made, for
    // whoever asked. After removeClient returns it is called no more and the
    // client's jobs are gone.
    quint64 addClient(std::function<void()> made);
    void removeClient(quint64 client);
    // In place of the client's jobs in the lane that no worker started.
    void ask(quint64 client, Lane lane, QList<Job> const& jobs);
    // The milliseconds of the steady clock jobs' limits count in.
    static qint64 now();
    // How long a worker took to make a whole frame lately, in ms; 0 before
    // it made one.
    qint64 frameCost() const;
    int workers() const;
    // Returns once the workers have nothing left to do.
    void waitForPrefetch();
    void clear();

    // Pictures take() had to make itself: none while the workers keep
    // ahead of what is shown. Frames count apart.
    int madeOnDemand() const;
    int framesMadeOnDemand() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace Model
