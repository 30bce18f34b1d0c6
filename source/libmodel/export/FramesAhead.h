#pragma once

#include "workers/WorkerService.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace Model {

// The frames of an export taken one after another by one thread (a movie
// encoder's), made ahead of it on the workers (WorkerService, as export
// encoding): while it takes one frame on, the next ones are composited at
// once. A movie of pictures spends most of its making in decoding them,
// which one thread alone would do frame after frame while the encoder's
// threads wait. At most `ahead` frames are under way or waiting; the taking
// thread makes the frame it wants itself when no worker has started it (a
// busy machine, or none to spare). Frames come out in order.
class FramesAhead
{
public:
    // The frame's making, to be run on any thread.
    using Making = std::function<QImage()>;
    // Called on the taking thread, in order, for each frame to be made
    // ahead; an empty making means there is none left.
    using Prepare = std::function<Making()>;

    FramesAhead(Prepare prepare, int ahead, WorkerService& service = WorkerService::shared());
    // Frames no worker started are dropped; waits for those under way.
    ~FramesAhead();
    FramesAhead(FramesAhead const&) = delete;
    FramesAhead& operator=(FramesAhead const&) = delete;

    // The next frame, once made; null past the last (or when its making
    // gave none).
    QImage next();

    // Safe on any thread: from now on at most that many frames (one at the
    // least) are under way or waiting; those under way are done first.
    void setAhead(int ahead);
    int ahead() const { return m_ahead; }

private:
    struct Slot
    {
        std::atomic<bool> started{false};
        bool made = false;
        QImage image;
    };

    void fill();

    Prepare m_prepare;
    std::atomic<int> m_ahead;
    bool m_ended = false;
    std::deque<std::shared_ptr<Slot>> m_slots;
    // Guards every slot's fields; told when one is made.
    std::shared_ptr<std::mutex> m_mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::condition_variable> m_made = std::make_shared<std::condition_variable>();
    // Last: goes first, dropping its jobs and waiting for those running.
    WorkerService::Client m_client;
};

} // namespace Model
