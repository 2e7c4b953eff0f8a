#pragma once
// The social client: friends, presence, invitations and lobbies kept up to
// date in the background, and the player's social actions carried out,
// without ever blocking the frame. Two worker threads, one per lane: the
// read lane runs syncs and other reads in order, the write lane runs actions
// in order, so an action never waits behind a slow sync. The client speaks no
// HTTP: it calls the transport it was given.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "network/online/emberline_social_records.h"

namespace quarrion::network {

using EmberlineSocialTransport =
    std::function<EmberlineSocialResult(const EmberlineSocialRequest&, std::stop_token)>;

// The defaults are the frontend's bounds.
struct EmberlineSocialClientConfig {
    std::uint64_t max_read_queue = 64;                         // not 0
    std::uint64_t max_write_queue = 32;                        // not 0
    std::uint64_t max_results = 128;                           // undelivered results; not 0
    std::chrono::milliseconds idle_sync_interval{3000};        // also the first backoff step
    std::chrono::milliseconds lobby_sync_interval{1000};       // while a lobby is active
    std::chrono::milliseconds max_sync_backoff{10000};         // not below the idle interval
    std::chrono::milliseconds foreground_sync_interval{1500};  // social screens in front
    std::chrono::milliseconds sync_stall_limit{8000};  // pending actions hold a sync this long
    std::uint64_t max_retries = 2;                     // at most 8
    std::chrono::milliseconds retry_step{400};         // the n-th retry waits n times this
};

struct EmberlineSocialStatus {
    bool connected = false;  // available and online
    bool enabled = false;    // available and not stopped
    bool stopped = false;    // shut down; the frontend makes a new client
    bool read_busy = false;
    bool write_busy = false;
    std::uint64_t queued_reads = 0;
    std::uint64_t queued_writes = 0;
    std::chrono::milliseconds next_sync_in{0};  // 0 when due
    std::string status_text;                    // the last problem; empty when none
};

// Every member is called from the frame thread; none waits for the network
// except shutdown, within its budget.
class EmberlineSocialClient {
public:
    // Throws std::invalid_argument "invalid Emberline social client bounds"
    // for an empty transport or a broken bound, before any thread starts.
    EmberlineSocialClient(EmberlineSocialTransport transport, EmberlineSocialClientConfig config);
    // shutdown(0), then waits for both workers.
    ~EmberlineSocialClient();
    EmberlineSocialClient(const EmberlineSocialClient&) = delete;
    EmberlineSocialClient& operator=(const EmberlineSocialClient&) = delete;

    // False when stopped, for operation id 0, or when the lane is full
    // (after a waiting request with the same dedupe_key was dropped).
    bool enqueue(EmberlineSocialRequest request);
    // Queues the periodic sync when it is due.
    void tick(std::chrono::steady_clock::time_point now);
    // Every finished result, oldest first, each folded into the client's
    // state before it is handed out.
    std::vector<EmberlineSocialResult> drain(std::chrono::steady_clock::time_point now);
    EmberlineSocialSnapshot snapshot() const;
    // The snapshot itself, without a copy: only drain, on the frame thread,
    // changes it, so it holds until the next drain.
    const EmberlineSocialSnapshot& held_snapshot() const;
    // Counts the results folded into the snapshot: a caller that holds a copy
    // takes a new one only when this has moved.
    std::uint64_t snapshot_revision() const;
    EmberlineSocialStatus status(std::chrono::steady_clock::time_point now) const;
    // The status written over `into`, whose text keeps its storage.
    void status(std::chrono::steady_clock::time_point now, EmberlineSocialStatus& into) const;
    void set_available(bool available);
    void set_foreground(bool foreground);
    void set_presence(std::string status, nlohmann::json metadata);
    // Stops for good. With a budget, while available, it first sends the
    // offline notice and waits up to the budget for the write lane.
    void shutdown(std::chrono::milliseconds budget);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

// A failure worth another attempt: no answer, or the service briefly away.
bool emberline_social_failure_is_transient(const EmberlineSocialResult& result);
// Whether sending the request twice does no more than sending it once.
bool emberline_social_write_is_idempotent(const EmberlineSocialRequest& request);
// A fresh random id in the version-4 UUID layout (36 characters).
std::string new_emberline_social_id();

}  // namespace quarrion::network
