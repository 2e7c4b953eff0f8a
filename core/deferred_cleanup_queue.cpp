/*
 * A single worker thread takes packaged tasks from a deque in a State that the queue object and
 * its reservations share, guarded by one mutex. try_reserve counts a slot, defer turns that slot
 * into a queued task, and the worker gives it back once the task has run. One condition variable
 * serves both the worker and wait_idle, so wake-ups use notify_all. Reservations co-own the State,
 * so one that outlives the queue can still release its slot.
 */
#include "core/deferred_cleanup_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace quarrion::core {

struct DeferredCleanupQueue::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::packaged_task<void()>> tasks;
    std::uint64_t reserved = 0;  // live reservations, queued tasks and the running one
    bool running = false;
    bool stopping = false;
};

namespace {

void run_worker(const std::shared_ptr<DeferredCleanupQueue::State>& state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        if (state->tasks.empty()) {
            // Checked only when the deque is empty, so tasks queued before shutdown still run.
            if (state->stopping) return;
            state->wake.wait(lock);
            continue;
        }
        std::packaged_task<void()> task = std::move(state->tasks.front());
        state->tasks.pop_front();
        state->running = true;
        // Unlocked while it runs, so a task may itself reserve or defer on this queue without
        // deadlock.
        lock.unlock();
        task();  // a throwing task keeps its exception in its own result
        // Drops the task before relocking, so captured objects freed here die outside the lock and
        // before the slot returns.
        task = {};
        lock.lock();
        --state->reserved;
        state->running = false;
        state->wake.notify_all();
    }
}

}  // namespace

DeferredCleanupQueue::Reservation::Reservation(std::shared_ptr<State> state)
    : state(std::move(state)) {}

DeferredCleanupQueue::Reservation::~Reservation() {
    release();
}

DeferredCleanupQueue::Reservation& DeferredCleanupQueue::Reservation::operator=(
    Reservation&& other) noexcept {
    if (this != &other) {
        release();
        state = std::move(other.state);
    }
    return *this;
}

void DeferredCleanupQueue::Reservation::release() {
    if (!state) return;
    const std::shared_ptr<State> held = std::move(state);
    state.reset();
    std::lock_guard lock(held->mutex);
    --held->reserved;
    held->wake.notify_all();
}

void DeferredCleanupQueue::Reservation::defer(std::packaged_task<void()> task) {
    if (!task.valid()) {
        release();
        return;
    }
    if (!state) {
        task();
        return;
    }
    std::unique_lock lock(state->mutex);
    if (state->stopping) {
        // Unlocked first for the same reason as in the worker; the slot stays taken until the task
        // has finished.
        lock.unlock();
        task();
        release();
        return;
    }
    state->tasks.push_back(std::move(task));
    state->wake.notify_all();
    lock.unlock();
    state.reset();  // the queued task holds the slot now
}

DeferredCleanupQueue::DeferredCleanupQueue(std::uint64_t capacity)
    : state(std::make_shared<State>()), slots(capacity) {
    worker = std::thread([shared = state] { run_worker(shared); });
}

DeferredCleanupQueue::~DeferredCleanupQueue() {
    {
        std::lock_guard lock(state->mutex);
        state->stopping = true;
    }
    state->wake.notify_all();
    if (worker.joinable()) worker.join();
}

void DeferredCleanupQueue::wait_idle() {
    std::unique_lock lock(state->mutex);
    state->wake.wait(lock, [&] { return state->tasks.empty() && !state->running; });
}

DeferredCleanupQueue::Reservation DeferredCleanupQueue::try_reserve() {
    std::lock_guard lock(state->mutex);
    if (state->stopping || state->reserved >= slots) return {};
    ++state->reserved;
    return Reservation(state);
}

}  // namespace quarrion::core
