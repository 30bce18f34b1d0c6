#pragma once

#include "drawings/ColouredInk.h"
#include "drawings/CoverageSource.h"
#include "drawings/PictureSource.h"
#include "rendering/LayerPicture.h"
#include "workers/WorkerService.h"

#include <QList>
#include <QSize>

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

    // workers: that many threads of its own; none, the process's
    // WorkerService.
    explicit LayerPictureCache(qint64 budget = defaultBudget, int workers = 0);
    ~LayerPictureCache();
    LayerPictureCache(LayerPictureCache const&) = delete;
    LayerPictureCache& operator=(LayerPictureCache const&) = delete;

    // The cache the canvas composites share, within its share of the
    // program's memory budget (MemoryBudget).
    static LayerPictureCache& shared();

    // Bytes the cache may hold; a smaller budget lets pictures go at once.
    void setBudget(qint64 bytes);
    // What the frame on screen takes in pictures: the shared cache's share
    // of the program's memory budget stays large enough for it and the next
    // one while the machine has room for them.
    void setScreenful(qint64 bytes);
    qint64 budget() const;
    // What its pictures and those held for it take, which its budget
    // bounds; and what of that no
    // one else holds too (LayerPicture::ownBytes), which it tells the
    // program's memory budget, so that a picture shared with the decoded
    // pictures' cache is counted once.
    qint64 bytes() const;
    qint64 ownBytes() const;

    // How soon what is asked for is wanted: a view waits for it, a play
    // shows it next, or it lies ahead. Workers take the jobs of one lane
    // before any of the next, those of the clients in a lane in turn.
    enum Lane { NeededNow, NextDue, Ahead, LaneCount };

    // The picture: kept, made by a worker (waited for), or made now.
    LayerPicture take(Request const& request);
    // The picture when it is kept; makes nothing and waits for nothing.
    LayerPicture find(Request const& request) const;
    // Whether the picture is kept, without counting as a use of it: a look
    // that shows nothing keeps nothing longer.
    bool keeps(Request const& request) const;
    // The two requests make the same picture (the cache keeps one for both).
    static bool samePicture(Request const& a, Request const& b);
    // One who asks the workers for pictures (a view): what it asks for
    // replaces only its own earlier asks, never another's. Once
    // removeClient returns, its jobs that no worker started are gone.
    quint64 addClient();
    void removeClient(quint64 client);
    // Has the workers make these, first things first, in place of what the
    // client asked for in the lane earlier and no worker started. What lies
    // ahead may be made on the chance that it is shown (around a frame at
    // rest), in the background, or be waited for (a play's frames to come).
    void ask(quint64 client, Lane lane, QList<Request> const& requests,
             WorkerService::Need need = WorkerService::Wanted);
    // Called on a worker's thread after each picture it made, for one who
    // waits for what the workers make without waiting on them. Once
    // removeListener returns it is called no more.
    quint64 addListener(std::function<void()> made);
    // Called on the thread that gave the cache a larger budget, for one who
    // asks ahead: what the smaller one let go may be asked for again.
    quint64 addRoomListener(std::function<void()> roomMade);
    // Called on a worker's thread with each picture it made that the cache
    // does not keep (more than half its budget, or pushed out by those held
    // so), before the news of it: one who waits for it holds it
    // (holdUnkept), which it would otherwise make itself. A null picture:
    // the worker's came back empty, there being no memory for it, which the
    // one who waits could make as little.
    using UnkeptMade = std::function<void(Request const& request, LayerPicture const& picture)>;
    quint64 addUnkeptListener(UnkeptMade made);
    void removeListener(quint64 listener);
    // A picture the cache does not keep, held by one who waits for it, is
    // counted against the budget until it is let go of, once however many
    // hold it: what the cache keeps gives way to it.
    void holdUnkept(Request const& request, qint64 bytes);
    void releaseUnkept(Request const& request);
    // For tests: called before each layer picture is made, on the thread
    // that makes it; an empty one restores none.
    void setMakeHookForTesting(std::function<void()> hook);
    // For tests: called before each picture is made, frames too, on the
    // thread that makes it; true has it come back empty, as where there is
    // no memory for it. An empty one restores none.
    void setEmptyHookForTesting(std::function<bool(Request const&)> hook);
    int workers() const;
    // Pictures asked for and not yet made.
    int pending() const;
    // Returns once the workers have nothing left to do, the listeners told
    // of every picture made.
    void waitForPrefetch();
    void clear();

    // Pictures take() had to make itself: none while the workers keep
    // ahead of what is shown. Frames count apart.
    int madeOnDemand() const;
    int framesMadeOnDemand() const;
    // The processor time making a layer picture took lately, on whichever
    // thread made it, in milliseconds; 0 before the first.
    qint64 pictureCpuMs() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace Model
