#pragma once

#include <chrono>

namespace Model {

// How long a thread waits for a worker that is making a picture it needs,
// rather than make the picture itself. A worker waits as long as it takes,
// which saves making the picture twice; any other thread (the GUI's) waits
// briefly, for on a machine whose cores are all busy the worker may not run
// for a while.
class WorkerWait
{
public:
    // Marks the calling thread as a worker for as long as it runs.
    static void markWorkerThread();
    // The longest a thread that is no worker waits: well under a frame.
    static constexpr int longestWaitMs = 8;
    // How long the calling thread may wait: a worker as long as it takes,
    // any other thread longestWaitMs.
    static std::chrono::milliseconds longestWait();
};

} // namespace Model
