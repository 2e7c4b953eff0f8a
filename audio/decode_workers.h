#pragma once
// Two worker threads that decode named sounds first in, first out. Results
// travel back through futures; nothing else is shared with the owner thread.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/ogg_decode.h"

namespace quarrion::audio {

struct AsyncDecodedAudio {
    DecodedAudio audio;
    std::string error;
    bool ok = false;
};

// read_ogg with every exception turned into an error text.
AsyncDecodedAudio decode_in_background(const std::filesystem::path& path);

class DecodeWorkers {
public:
    static constexpr std::size_t worker_count = 2;

    DecodeWorkers() = default;
    ~DecodeWorkers();
    DecodeWorkers(const DecodeWorkers&) = delete;
    DecodeWorkers& operator=(const DecodeWorkers&) = delete;

    // Queues the decode of `path`. Throws std::system_error when no worker
    // runs and none can be started; nothing is queued then.
    std::future<AsyncDecodedAudio> submit(std::filesystem::path path);

    // Drops queued decodes, waits for the running ones and joins the workers.
    // The pool can be used again afterwards.
    void shutdown();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<AsyncDecodedAudio()>> queue_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace quarrion::audio
