/*
 * Runs the unpack an edit needs on a shared worker and hands its result back to the drawing's
 * thread. The constructor posts a job holding its own share of State, so State outlives the
 * StrokeUnpack while the job still runs. The job runs make unless the owner is gone, stores the
 * content under the mutex, then sets done. take returns nothing until then.
 */
#include "drawings/StrokeUnpack.h"

#include "workers/WorkerService.h"

#include <QCoreApplication>

#include <atomic>
#include <mutex>
#include <new>

namespace Model {

namespace {

// Never deleted, as the thumbnails' maker: work still queued when the
// application object goes is dropped and the running work waited for.
WorkerService::Client& workers()
{
    static WorkerService::Client* const client = [] {
        auto* made = new WorkerService::Client();
        qAddPostRoutine([] {
            client->cancel();
            client->wait();
        });
        return made;
    }();
    return *client;
}

} // namespace

struct StrokeUnpack::State
{
    std::function<Content()> make;
    std::atomic<bool> wanted{true};
    std::atomic<bool> done{false};
    std::mutex mutex;
    Content content;
};

StrokeUnpack::StrokeUnpack(quint64 version, std::function<Content()> make)
    : m_state(std::make_shared<State>())
    , m_version(version)
{
    m_state->make = std::move(make);
    workers().post(
        WorkerService::FrameDue,
        [state = m_state] {
            // The destructor clears wanted, so a job reached after it skips make; a job already
            // inside make still finishes into its own State.
            if (state->wanted.load()) {
                Content made;
                try {
                    made = state->make();
                } catch (std::bad_alloc const&) {
                    made = Content();
                }
                std::lock_guard<std::mutex> const lock(state->mutex);
                state->content = std::move(made);
            }
            // What it read goes with the job, on the worker.
            state->make = {};
            // Release pairs with the acquire in isDone, so a caller that sees done also sees the
            // stored content.
            state->done.store(true, std::memory_order_release);
        },
        true);
}

StrokeUnpack::~StrokeUnpack()
{
    // Stops only a job that has not yet passed the wanted check; nothing waits for a running one.
    m_state->wanted.store(false);
}

bool StrokeUnpack::isDone() const
{
    return m_state->done.load(std::memory_order_acquire);
}

StrokeUnpack::Content StrokeUnpack::take()
{
    if (!isDone())
        return Content();
    std::lock_guard<std::mutex> const lock(m_state->mutex);
    return std::move(m_state->content);
}

} // namespace Model
