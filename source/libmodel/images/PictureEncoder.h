#pragma once

#include <QtGlobal>

#include <functional>

namespace Model {

// Encodes new pictures (imported ones) on the workers (WorkerService, as
// export encoding) into the form a scene file keeps them in, so that a long
// sequence costs the memory of its encoded pictures rather than of its
// decoded ones. An import waits for them, and a save would otherwise do the
// same work. After
// a large picture, or small ones as large together, the memory their
// decoded pixels left is handed back to the system (the allocator would
// otherwise keep it). Made on first use and
// never deleted; work still queued when the application object goes is
// dropped and the running work waited for.
class PictureEncoder
{
public:
    // Runs job on a worker thread; job must be safe on any thread. bytes:
    // the decoded picture it holds until done.
    static void start(std::function<void()> job, qint64 bytes);
    // Blocks until the pictures waiting for their work or in it hold no more
    // than bytes, for milliseconds at the most; false when they still do.
    static bool waitUntilPendingAtMost(qint64 bytes, int milliseconds);
    // Waits until no job is queued or running (for tests and benchmarks).
    static void waitForDone();
};

} // namespace Model
