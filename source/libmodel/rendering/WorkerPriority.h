#pragma once

#include <chrono>

namespace Model {

// Who waits for whom among the threads that make pictures. Workers make
// what the views will show next, so they run at the priority of the GUI
// thread: on a machine whose cores are all busy, workers below it were
// starved by the other programs, and the frames of a play came too late to
// be shown. The GUI thread keeps a core of its own by there being one
// worker fewer than cores, and never waits on a worker for long.
class WorkerPriority
{
public:
    // Marks the calling thread as a worker for as long as it runs.
    static void markWorkerThread();
    // The longest a thread that is no worker waits for a worker making what
    // it needs before it makes it itself: well under a frame.
    static constexpr int longestWaitMs = 8;
    // How long the calling thread may wait for a worker making what it
    // needs: a worker as long as it takes (that saves making it twice), any
    // other thread longestWaitMs.
    static std::chrono::milliseconds longestWait();
};

} // namespace Model
