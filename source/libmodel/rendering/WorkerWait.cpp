/*
 * A per-thread flag, set by markWorkerThread, makes longestWait unbounded for that thread and
 * longestWaitMs for every other.
 */
#include "rendering/WorkerWait.h"

namespace Model {

namespace {

// This flag is separate: a thread marked through WorkerPriority stays unmarked here.
thread_local bool worker = false;

} // namespace

void WorkerWait::markWorkerThread()
{
    worker = true;
}

std::chrono::milliseconds WorkerWait::longestWait()
{
    return worker ? std::chrono::milliseconds::max() : std::chrono::milliseconds(longestWaitMs);
}

} // namespace Model
