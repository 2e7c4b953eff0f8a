/*
 * Exercises a queue with a fixed number of slots, where a reservation holds one slot and defer
 * hands its task to a worker thread. The reservation turns false at defer, yet the slot stays
 * taken until the task has run, so the tests hold tasks back with a promise and shared future to
 * look at the state in between. When no running queue stands behind the reservation, defer runs
 * the task on the calling thread instead.
 */
#include "core/deferred_cleanup_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quarrion::core {
namespace {

using Task = std::packaged_task<void()>;

TEST(DeferredCleanupQueue, SlotsAreHeldUntilReleasedOrTheTaskHasRun) {
    DeferredCleanupQueue queue(2);
    auto first = queue.try_reserve();
    auto second = queue.try_reserve();
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(queue.try_reserve());
    { auto dropped = std::move(first); }
    auto third = queue.try_reserve();
    ASSERT_TRUE(third);

    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::promise<void> ran;
    // The task blocks the worker until gate is set, so the slot is sure to be still held at the
    // two checks below.
    third.defer(Task([open, &ran] {
        open.wait();
        ran.set_value();
    }));
    EXPECT_FALSE(third);
    EXPECT_FALSE(queue.try_reserve()) << "a queued task still holds its slot";
    gate.set_value();
    ran.get_future().wait();
    // The worker releases the slot right after the task; wait for it.
    DeferredCleanupQueue::Reservation again;
    while (!(again = queue.try_reserve()))
        std::this_thread::yield();
    EXPECT_TRUE(again);
}

TEST(DeferredCleanupQueue, InlinePaths) {
    DeferredCleanupQueue queue(1);
    const std::thread::id caller = std::this_thread::get_id();

    DeferredCleanupQueue::Reservation empty;
    std::thread::id ran_on;
    empty.defer(Task([&] { ran_on = std::this_thread::get_id(); }));
    EXPECT_EQ(ran_on, caller) << "no reservation: the task runs before defer returns";

    auto held = queue.try_reserve();
    ASSERT_TRUE(held);
    // A Task without state throws std::future_error when called, so it must not reach the worker.
    // With one slot in all, the next try_reserve succeeds only if this one is already back.
    held.defer(Task());
    EXPECT_FALSE(held);
    EXPECT_TRUE(queue.try_reserve()) << "a task without state only releases the slot";
}

TEST(DeferredCleanupQueue, DestructorRunsEveryQueuedTaskAndRefusesNewSlots) {
    std::vector<int> order;
    // Starts as true, so the last check fails unless the third task really ran and was refused.
    std::atomic<bool> reserved_while_stopping{true};
    {
        auto queue = std::make_unique<DeferredCleanupQueue>(4);
        std::promise<void> gate;
        std::shared_future<void> open = gate.get_future().share();
        auto a = queue->try_reserve();
        auto b = queue->try_reserve();
        auto c = queue->try_reserve();
        // Blocks the worker so that the other two tasks are still queued when the destructor
        // begins. The packaged_task stores the exception in its shared state.
        a.defer(Task([open, &order] {
            open.wait();
            order.push_back(1);
            throw std::runtime_error("clean-up failed");
        }));
        b.defer(Task([&order] { order.push_back(2); }));
        // queue.reset() empties the unique_ptr before the destructor runs, so the tasks and the
        // thread need this raw copy.
        DeferredCleanupQueue* q = queue.get();
        c.defer(Task([q, &reserved_while_stopping] {
            reserved_while_stopping = static_cast<bool>(q->try_reserve());
        }));
        // The fourth slot is free, so a refusal means the destructor has begun;
        // only then may the first task finish.
        std::thread release([q, &gate] {
            // Each successful probe is a temporary that gives its slot back at once. q stays valid
            // because the destructor cannot finish while the first task waits for gate.
            while (q->try_reserve())
                std::this_thread::yield();
            gate.set_value();
        });
        queue.reset();
        release.join();
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2})) << "a throwing task does not stop the worker";
    EXPECT_FALSE(reserved_while_stopping);
}

TEST(DeferredCleanupQueue, ReservationOutlivingItsQueueIsSafe) {
    DeferredCleanupQueue::Reservation kept;
    {
        DeferredCleanupQueue queue(1);
        kept = queue.try_reserve();
        ASSERT_TRUE(kept);
    }
    bool ran = false;
    kept.defer(Task([&] { ran = true; }));
    EXPECT_TRUE(ran) << "a stopped queue runs the task inline";
    EXPECT_FALSE(kept);
}

TEST(DeferredCleanupQueue, WaitIdleReturnsOnceTheQueuedTasksHaveRun) {
    DeferredCleanupQueue queue(2);
    queue.wait_idle();  // nothing queued
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> ran{0};
    for (int i = 0; i < 2; ++i) {
        DeferredCleanupQueue::Reservation slot = queue.try_reserve();
        ASSERT_TRUE(slot);
        slot.defer(std::packaged_task<void()>([gate, &ran] {
            gate.wait();
            ++ran;
        }));
    }
    // The release comes from another thread because wait_idle blocks this one, and the tasks
    // cannot end before the gate opens.
    std::thread opener([&release] { release.set_value(); });
    queue.wait_idle();
    EXPECT_EQ(ran.load(), 2);
    opener.join();
}

}  // namespace
}  // namespace quarrion::core
