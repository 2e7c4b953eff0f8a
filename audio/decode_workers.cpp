/*
 * Decodes sound files on a small pool of threads that starts on demand. Submitting wraps the
 * decode in a task, queues it under the mutex and wakes a worker, and the caller's future receives
 * the result, with decode failures as text. Shutdown empties the queue, joins the threads and
 * leaves the pool ready for use.
 */
#include "audio/decode_workers.h"

#include <exception>
#include <system_error>

namespace quarrion::audio {

AsyncDecodedAudio decode_in_background(const std::filesystem::path& path) {
    AsyncDecodedAudio result;
    try {
        result.ok = read_ogg(path, result.audio, result.error);
    } catch (const std::exception& e) {
        result.ok = false;
        result.error = std::string("audio decode worker failed: ") + e.what();
    } catch (...) {
        result.ok = false;
        result.error = "audio decode worker failed with an unknown exception";
    }
    return result;
}

DecodeWorkers::~DecodeWorkers() {
    shutdown();
}

std::future<AsyncDecodedAudio> DecodeWorkers::submit(std::filesystem::path path) {
    std::packaged_task<AsyncDecodedAudio()> task(
        [file = std::move(path)] { return decode_in_background(file); });
    std::future<AsyncDecodedAudio> result = task.get_future();
    std::unique_lock lock(mutex_);
    if (threads_.size() < worker_count) {
        try {
            threads_.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
            // One running worker is enough to serve the queue, so a failed start of the second is
            // ignored.
            if (threads_.empty()) throw;
        }
    }
    queue_.push_back(std::move(task));
    lock.unlock();
    wake_.notify_one();
    return result;
}

void DecodeWorkers::shutdown() {
    std::deque<std::packaged_task<AsyncDecodedAudio()>> dropped;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Tasks dropped unrun leave their futures with a broken_promise error once this list is
        // destroyed.
        dropped.swap(queue_);
        threads.swap(threads_);
    }
    wake_.notify_all();
    // Joined without the mutex, which each worker needs to see the stop flag and return.
    for (std::thread& t : threads)
        t.join();
    std::lock_guard lock(mutex_);
    stopping_ = false;
}

void DecodeWorkers::run() {
    for (;;) {
        std::packaged_task<AsyncDecodedAudio()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

}  // namespace quarrion::audio
