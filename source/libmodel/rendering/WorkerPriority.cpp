/*
 * A per-thread flag, set by markWorkerThread, makes longestWait unbounded for that thread and
 * longestWaitMs for every other.
 */
#include "rendering/WorkerPriority.h"

namespace Model {

namespace {

// Each thread starts unmarked, so it waits only briefly until it marks itself.
thread_local bool worker = false;

} // namespace

void WorkerPriority::markWorkerThread()
{
    worker = true;
}

std::chrono::milliseconds WorkerPriority::longestWait()
{
    return worker ? std::chrono::milliseconds::max() : std::chrono::milliseconds(longestWaitMs);
}

} // namespace Model
