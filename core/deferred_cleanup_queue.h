#pragma once
#include <cstdint>
#include <future>
#include <memory>
#include <thread>

namespace quarrion::core {

// Runs slow destructions (objects that join threads or wait on services) on one
// worker thread, oldest first. Slots are reserved before the object to retire
// is created, so at most `capacity` such objects are alive, queued or being
// destroyed at once. Called from the main thread; the destructor runs every
// queued task before it returns.
class DeferredCleanupQueue {
public:
    struct State;

    // One reserved slot; empty when the queue had none free or was stopping.
    class Reservation {
    public:
        Reservation() = default;
        explicit Reservation(std::shared_ptr<State> state);
        ~Reservation();
        Reservation(Reservation&& other) noexcept = default;
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;

        bool held() const { return state != nullptr; }
        explicit operator bool() const { return held(); }

        // Hands the task over, using up the reservation. A task without state
        // only releases the slot; without a slot, or on a stopping queue, the
        // task runs here, on the calling thread.
        void defer(std::packaged_task<void()> task);

    private:
        void release();
        std::shared_ptr<State> state;
    };

    explicit DeferredCleanupQueue(std::uint64_t capacity);
    ~DeferredCleanupQueue();
    DeferredCleanupQueue(const DeferredCleanupQueue&) = delete;
    DeferredCleanupQueue& operator=(const DeferredCleanupQueue&) = delete;

    Reservation try_reserve();
    std::uint64_t capacity() const { return slots; }
    // Blocks until no task is queued or running. Reservations not yet used
    // do not count.
    void wait_idle();

private:
    std::shared_ptr<State> state;
    std::uint64_t slots = 0;
    std::thread worker;
};

}  // namespace quarrion::core
