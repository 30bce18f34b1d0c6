#pragma once

#include <chrono>

namespace Model {

// Work made ahead on other threads (layer pictures for the frames to come)
// must never take a core from the GUI thread or from the sound's output: on
// a busy machine the scheduler would otherwise share the cores evenly among
// all of them, and a step or a buffer of sound would wait behind work that
// is not yet needed.
class WorkerPriority
{
public:
    // Lowers the calling thread below the program's other threads, for as
    // long as it runs; does nothing where the system cannot.
    static void lowerCurrentThread();
    // The longest a thread that was not lowered waits for a worker making
    // what it needs before it makes it itself: well under a frame, since a worker below
    // its priority may not run for a while on a busy machine.
    static constexpr int longestWaitMs = 8;
    // How long the calling thread may wait for a worker making what it
    // needs: a worker as long as it takes (that saves making it twice), any
    // other thread longestWaitMs.
    static std::chrono::milliseconds longestWait();
};

} // namespace Model
