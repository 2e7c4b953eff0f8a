/*
 * Requests wait in a lane's queue for that lane's worker, and finished results from both lanes
 * gather in one shared queue. On the frame thread, drain folds those results into the snapshot,
 * the online state and the time of the next sync. Sequence numbers tie the lanes together: a sync
 * numbered below last_write_sequence is stale, and its data must not replace the snapshot. Methods
 * ending in _locked expect the mutex to be held already; it is not recursive, so they must not
 * lock it again.
 */
#pragma once
// The social client's private state, shared by its worker and lane code
// (emberline_social_client.cpp) and its result folding
// (emberline_social_client_drain.cpp). The client mutex guards every member
// but last_sync_failed; signals are notified with it held.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "network/online/emberline_social_client.h"

namespace quarrion::network {

struct EmberlineSocialClient::Impl {
    using Clock = std::chrono::steady_clock;

    struct Lane {
        std::deque<EmberlineSocialRequest> queue;
        bool busy = false;
        std::jthread worker;
    };

    Impl(EmberlineSocialTransport transport, EmberlineSocialClientConfig config);

    void run(Lane& lane, std::stop_token stop);
    void tick(Clock::time_point now);
    std::vector<EmberlineSocialResult> drain(Clock::time_point now);
    void shutdown(std::chrono::milliseconds budget);
    void push_result_locked(EmberlineSocialResult result);
    void trace_result(const EmberlineSocialResult& result, Clock::duration elapsed);
    bool interruptible_sleep(std::chrono::milliseconds duration, std::stop_token stop);
    bool older_lobby(const std::optional<EmberlineSocialLobby>& candidate) const;
    static std::string_view request_kind_name(EmberlineSocialRequestKind kind);
    void filter_new_events_locked(EmberlineSocialSnapshot& snapshot);

    // drain's steps for one result.
    void fold_failure_locked(EmberlineSocialResult& result, Clock::time_point now);
    void fold_success_locked(EmberlineSocialResult& result, Clock::time_point now);
    void fold_stale_sync_locked(EmberlineSocialResult& result, Clock::time_point now);

    EmberlineSocialTransport transport;
    EmberlineSocialClientConfig config;
    mutable std::mutex mutex;
    // The _any form can wait with a stop_token, so a stop request can end a wait without a
    // separate notify.
    std::condition_variable_any work_signal;
    std::condition_variable_any done_signal;
    // Members are destroyed in reverse order, so the state declared below goes before these
    // threads would join themselves. Both workers must therefore have ended before Impl is
    // destroyed.
    Lane read_lane;
    Lane write_lane;
    std::deque<EmberlineSocialResult> results;
    EmberlineSocialSnapshot snapshot;
    std::uint64_t snapshot_revision = 0;
    // Holds the same ids as seen_event_order: this one for lookup, the other for age.
    std::set<std::string> seen_event_ids;
    std::deque<std::string> seen_event_order;
    std::atomic<bool> last_sync_failed{false};
    std::string client_instance_id;
    std::string presence_status = "online";
    nlohmann::json presence_metadata = nlohmann::json::object();
    std::string status_text;
    Clock::time_point sync_started_at{};  // the epoch: never
    bool foreground = false;
    std::uint64_t next_operation_id = 1;
    std::uint64_t next_sequence = 1;
    std::uint64_t last_write_sequence = 0;
    bool available = false;
    bool online = false;
    bool stopped = false;
    Clock::time_point next_sync_at{};  // the epoch: due at once
    // Doubles after each failed current sync up to max_sync_backoff, and is set afresh by the next
    // successful one.
    std::chrono::milliseconds sync_interval;
};

namespace social_client_limits {
inline constexpr std::size_t remembered_event_ids = 1024;
inline constexpr std::uint64_t max_retries = 8;
inline constexpr std::uint64_t traced_message_code_points = 160;
inline constexpr std::uint64_t presence_code_points = 24;
}  // namespace social_client_limits

}  // namespace quarrion::network
