// The social client's lanes: construction and bounds, queuing, the sync
// cadence's tick, the two workers with their retries, the trace lines, the
// status and shutdown.
#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "core/diagnostic.h"
#include "core/utf8.h"
#include "network/online/emberline_social_client_impl.h"

namespace quarrion::network {

namespace {

using Kind = EmberlineSocialRequestKind;

// Numbers every generated id of the process, so two ids drawn in the same
// nanosecond from a weak random source still differ.
std::atomic<std::uint64_t> social_id_counter{0};

// A bound of 0 would make a queue refuse everything or leave no place for a result. The backoff
// ceiling may not lie below the idle interval, and the retry step may be 0, which repeats without
// a pause.
bool valid_config(const EmberlineSocialClientConfig& c) {
    return c.max_read_queue != 0 && c.max_write_queue != 0 && c.max_results != 0 &&
           c.idle_sync_interval.count() > 0 && c.lobby_sync_interval.count() > 0 &&
           c.max_sync_backoff >= c.idle_sync_interval && c.foreground_sync_interval.count() > 0 &&
           c.sync_stall_limit.count() > 0 && c.max_retries <= social_client_limits::max_retries &&
           c.retry_step.count() >= 0;
}

// These kinds go to the write lane whatever the caller set. For other kinds the caller's own write
// flag decides.
bool is_write_kind(Kind kind) {
    return kind == Kind::friend_action || kind == Kind::create_lobby || kind == Kind::lobby_action;
}

// An exception leaving a worker's thread function would end the program, so each one becomes a
// failed result. The request is copied into it, so the receiver can still match the result to its
// operation. The message is never left empty, as an empty one would read as success.
EmberlineSocialResult call_transport(const EmberlineSocialTransport& transport,
                                     const EmberlineSocialRequest& request, std::stop_token stop) {
    try {
        return transport(request, std::move(stop));
    } catch (const std::exception& failure) {
        EmberlineSocialResult result;
        result.request = request;
        result.error = "worker_exception";
        result.message = core::utf8_code_point_prefix(
            failure.what(), social_client_limits::traced_message_code_points);
        if (result.message.empty()) result.message = "Social worker failed with an exception.";
        return result;
    } catch (...) {
        EmberlineSocialResult result;
        result.request = request;
        result.error = "worker_exception";
        result.message = "Social worker failed with an unknown exception.";
        return result;
    }
}

}  // namespace

// Builds text in the form of a random UUID, version 4, from four random words mixed with the clock
// and the process counter.
std::string new_emberline_social_id() {
    std::random_device random("default");
    const auto t =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
    const std::uint64_t n = social_id_counter.fetch_add(1);
    std::uint32_t w[4];
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Even words take the low 32 bits of the time and the counter, odd words the high 32. The
        // first word is printed whole, so it carries the counter's low bits unmasked.
        const unsigned shift = i % 2 == 1 ? 32 : 0;
        w[i] = static_cast<std::uint32_t>(random()) ^ (i * 0x9E3779B9u) ^
               static_cast<std::uint32_t>(t >> shift) ^ static_cast<std::uint32_t>(n >> shift);
    }
    char text[37];
    // The masks set the version digit to 4 and the variant digit to 8, 9, a or b. For example,
    // w[1] = 0x12345678 prints as "1234-4678", and w[2] = 0xFEDCBA98 as "bedc-ba98".
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%04x%08x", w[0], w[1] >> 16,
                  (w[1] & 0x0FFFu) | 0x4000u, ((w[2] >> 16) & 0x3FFFu) | 0x8000u, w[2] & 0xFFFFu,
                  w[3]);
    return std::string(text, 36);
}

// Says whether repeating might help, not whether it is allowed; the worker also asks
// emberline_social_write_is_idempotent. The statuses are checked as well because the service's own
// code can have replaced "service_unavailable". A 500 with a code of its own is therefore not
// transient.
bool emberline_social_failure_is_transient(const EmberlineSocialResult& result) {
    if (result.message.empty() || result.error == "cancelled") return false;
    if (result.error == "network_error" || result.error == "service_unavailable") return true;
    return result.http_status == 502 || result.http_status == 503 || result.http_status == 504;
}

// Decides whether a request may be sent twice, for instance after an answer was lost. Kinds that
// fall to the default, such as create_lobby and presence_offline, go out once, and so does a lobby
// action not listed here.
bool emberline_social_write_is_idempotent(const EmberlineSocialRequest& request) {
    switch (request.kind) {
        case Kind::find_friends:
        case Kind::friend_action:
        case Kind::list_lobbies:
            return true;
        case Kind::lobby_action:
            break;
        default:
            return false;
    }
    static constexpr std::string_view repeatable[] = {
        "join",        "leave",         "invite",  "decline_invite", "kick",
        "assign_team", "member_update", "in_game", "publish",        "close"};
    if (std::find(std::begin(repeatable), std::end(repeatable), request.action) !=
        std::end(repeatable))
        return true;
    if (request.action == "start" || request.action == "start_failed") {
        // A start is repeatable only under the identifier that makes the
        // service answer a repeat with the first outcome.
        const auto start_id =
            request.payload.is_object() ? request.payload.find("start_id") : request.payload.end();
        return request.payload.is_object() && start_id != request.payload.end() &&
               start_id->is_string();
    }
    return false;
}

// The instance id is drawn once and goes out with each sync and with the offline notice, so the
// service sees the same instance throughout.
EmberlineSocialClient::Impl::Impl(EmberlineSocialTransport transport,
                                  EmberlineSocialClientConfig config)
    : transport(std::move(transport)),
      config(config),
      client_instance_id(new_emberline_social_id()),
      sync_interval(config.idle_sync_interval) {}

// Bad bounds throw before a thread exists. The workers start only when the state is complete, and
// they hold a reference to it, so it must outlive them.
EmberlineSocialClient::EmberlineSocialClient(EmberlineSocialTransport transport,
                                             EmberlineSocialClientConfig config) {
    if (!transport || !valid_config(config))
        throw std::invalid_argument("invalid Emberline social client bounds");
    impl = std::make_unique<Impl>(std::move(transport), config);
    Impl& state = *impl;
    state.read_lane.worker =
        std::jthread([&state](std::stop_token stop) { state.run(state.read_lane, stop); });
    state.write_lane.worker =
        std::jthread([&state](std::stop_token stop) { state.run(state.write_lane, stop); });
}

// A zero budget skips the offline notice. If shutdown ran earlier the call returns at once, so the
// stop requests are repeated here; a second one does no harm.
EmberlineSocialClient::~EmberlineSocialClient() {
    impl->shutdown(std::chrono::milliseconds(0));
    // Joined here, before the members the workers touch are destroyed.
    for (Impl::Lane* lane : {&impl->read_lane, &impl->write_lane}) {
        lane->worker.request_stop();
        if (lane->worker.joinable()) lane->worker.join();
    }
}

// Hands a request to its lane and returns at once; the answer comes later through drain. False
// means it was not queued: the client has stopped, the operation id is 0 or the lane is full.
bool EmberlineSocialClient::enqueue(EmberlineSocialRequest request) {
    const std::lock_guard lock(impl->mutex);
    if (impl->stopped || request.operation_id == 0) return false;
    if (is_write_kind(request.kind)) request.write = true;
    Impl::Lane& lane = request.write ? impl->write_lane : impl->read_lane;
    const std::uint64_t capacity =
        request.write ? impl->config.max_write_queue : impl->config.max_read_queue;
    // A newer request replaces waiting ones with the same key in its lane, and those produce no
    // result. One already running has left the queue and is not affected. This comes before the
    // capacity test, so a replacement fits even when the lane was full.
    if (!request.dedupe_key.empty())
        std::erase_if(lane.queue, [&](const EmberlineSocialRequest& waiting) {
            return waiting.dedupe_key == request.dedupe_key;
        });
    if (lane.queue.size() >= capacity) return false;
    // Numbers are given out under the lock and shared by both lanes and the syncs, so they follow
    // the order of acceptance. A refused request uses none.
    request.sequence = impl->next_sequence++;
    if (request.write) impl->last_write_sequence = request.sequence;
    lane.queue.push_back(std::move(request));
    impl->work_signal.notify_all();
    return true;
}

void EmberlineSocialClient::tick(std::chrono::steady_clock::time_point now) {
    impl->tick(now);
}

// Queues at most one sync when one is due. It does no network work itself; the read worker sends
// the request. Calling it often is harmless, because a sync that is running, waiting or undrained
// holds back the next.
void EmberlineSocialClient::Impl::tick(Clock::time_point now) {
    const std::lock_guard lock(mutex);
    // A default start time means there is no sync to measure from, so it does not count as
    // stalled.
    const bool stalled =
        sync_started_at != Clock::time_point{} && now - sync_started_at >= config.sync_stall_limit;
    if (!available || stopped || now < next_sync_at || read_lane.busy) return;
    // A sync answered but not yet drained has not moved the cursor or the
    // next due time: another now would only repeat it.
    const bool sync_waiting =
        std::any_of(read_lane.queue.begin(), read_lane.queue.end(),
                    [](const EmberlineSocialRequest& r) { return r.kind == Kind::sync; }) ||
        std::any_of(results.begin(), results.end(),
                    [](const EmberlineSocialResult& r) { return r.request.kind == Kind::sync; });
    if (sync_waiting) return;
    // Pending actions hold the sync back, but never past the stall limit.
    if (!(!write_lane.busy && write_lane.queue.empty()) && !stalled) return;
    sync_started_at = now;
    EmberlineSocialRequest sync;
    sync.operation_id = next_operation_id++;
    sync.sequence = next_sequence++;
    sync.kind = Kind::sync;
    sync.dedupe_key = "social-sync";
    // The cursor and presence are copied at this moment, so a later set_presence does not change a
    // sync already queued; it makes a new one due.
    sync.cursor = snapshot.cursor;
    sync.client_instance_id = client_instance_id;
    sync.presence_status = presence_status;
    sync.payload = presence_metadata;
    if (read_lane.queue.size() < config.max_read_queue) {
        read_lane.queue.push_back(std::move(sync));
        work_signal.notify_all();
    }
}

// Each lane has one worker, so its requests run one at a time and in queue order. The lock is held
// while taking a request and while storing its result, but not during the transport call or a
// retry's wait.
void EmberlineSocialClient::Impl::run(Lane& lane, std::stop_token stop) {
    while (!stop.stop_requested()) {
        EmberlineSocialRequest request;
        {
            std::unique_lock lock(mutex);
            // This wait returns whether the queue has work, not whether a stop came. Shutdown
            // empties the queues before it requests the stop, so a waiting worker then leaves
            // here.
            if (!work_signal.wait(lock, stop, [&] { return !lane.queue.empty(); })) return;
            request = std::move(lane.queue.front());
            lane.queue.pop_front();
            lane.busy = true;
        }
        const Clock::time_point start = Clock::now();
        // A sync is not repeated here; the cadence of tick brings the next one.
        const bool retryable =
            request.kind != Kind::sync && emberline_social_write_is_idempotent(request);
        EmberlineSocialResult result;
        // max_retries counts the repeats, so a value of 2 allows three calls. With a step of 500
        // ms the waits are 500 and then 1000 ms. The lane stays busy throughout, so later requests
        // in it wait.
        for (std::uint64_t attempt = 0;; ++attempt) {
            result = call_transport(transport, request, stop);
            if (!retryable || attempt >= config.max_retries || stop.stop_requested() ||
                result.message.empty() || !emberline_social_failure_is_transient(result))
                break;
            // Failed attempts are traced as they happen, with the time since the first one began,
            // earlier waits included.
            trace_result(result, Clock::now() - start);
            if (!interruptible_sleep(config.retry_step * static_cast<std::int64_t>(attempt + 1),
                                     stop))
                break;
        }
        trace_result(result, Clock::now() - start);
        const std::lock_guard lock(mutex);
        // Clearing busy and storing the result share one lock. Otherwise tick could see an idle
        // lane and no result, and queue the same sync again.
        lane.busy = false;
        if (!stop.stop_requested()) push_result_locked(std::move(result));
        // Sent even when the result was discarded, because shutdown may be waiting for the lane to
        // become idle.
        done_signal.notify_all();
    }
}

// Returns true only if the full time passed with no stop. Waiting on the signal releases the
// mutex, so other calls proceed in the meantime.
bool EmberlineSocialClient::Impl::interruptible_sleep(std::chrono::milliseconds duration,
                                                      std::stop_token stop) {
    std::unique_lock lock(mutex);
    // Only a stop ends the wait early; queue notifications do not.
    work_signal.wait_until(lock, stop, Clock::now() + duration, [&] { return stopped; });
    return !stop.stop_requested() && !stopped;
}

// The caller must hold the mutex. The bounds check guarantees room for at least one result, so a
// full queue has a front element to drop.
void EmberlineSocialClient::Impl::push_result_locked(EmberlineSocialResult result) {
    if (results.size() >= config.max_results) {
        // A waiting sync goes first, since it answers no action of the player's. Failing that the
        // oldest reply is dropped, and only this loss is written to the log.
        const auto sync = std::find_if(results.begin(), results.end(),
                                       [](const auto& r) { return r.request.kind == Kind::sync; });
        if (sync != results.end()) {
            results.erase(sync);
        } else {
            core::diagnostic("social",
                             "result queue full: dropped an undelivered " +
                                 std::string(request_kind_name(results.front().request.kind)) +
                                 " reply");
            results.pop_front();
        }
    }
    results.push_back(std::move(result));
}

std::string_view EmberlineSocialClient::Impl::request_kind_name(EmberlineSocialRequestKind kind) {
    return emberline_social_request_kind_name(kind);
}

// Both workers call this without the lock. It reads only its arguments and the atomic sync flag.
void EmberlineSocialClient::Impl::trace_result(const EmberlineSocialResult& result,
                                               Clock::duration elapsed) {
    const bool failed = !result.message.empty();
    const bool sync = result.request.kind == Kind::sync;
    // Syncs trace only the turns between failing and working.
    if (sync && last_sync_failed.exchange(failed) == failed) return;
    std::string line(request_kind_name(result.request.kind));
    if (!result.request.action.empty()) line += "/" + result.request.action;
    if (!result.request.lobby_id.empty()) line += " lobby=" + result.request.lobby_id;
    line += " http=" + std::to_string(result.http_status) + " " +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) +
            "ms";
    if (failed) {
        line += " FAILED code=" + (result.error.empty() ? std::string("-") : result.error) +
                " error=" +
                core::utf8_code_point_prefix(result.message,
                                             social_client_limits::traced_message_code_points);
    } else if (sync) {
        line += " recovered";
    }
    if (const auto& lobby = result.snapshot.active_lobby)
        line += " state=" + lobby->state + " rev=" + lobby->revision +
                " members=" + std::to_string(lobby->members.size());
    core::diagnostic("social", line);
}

std::vector<EmberlineSocialResult> EmberlineSocialClient::drain(
    std::chrono::steady_clock::time_point now) {
    return impl->drain(now);
}

// Copies under the lock, so the caller's snapshot stays consistent while later results are
// applied.
EmberlineSocialSnapshot EmberlineSocialClient::snapshot() const {
    const std::lock_guard lock(impl->mutex);
    return impl->snapshot;
}

const EmberlineSocialSnapshot& EmberlineSocialClient::held_snapshot() const {
    return impl->snapshot;
}

// Lets a caller compare one number before paying for a copy of the whole snapshot.
std::uint64_t EmberlineSocialClient::snapshot_revision() const {
    const std::lock_guard lock(impl->mutex);
    return impl->snapshot_revision;
}

EmberlineSocialStatus EmberlineSocialClient::status(
    std::chrono::steady_clock::time_point now) const {
    EmberlineSocialStatus status;
    // The local variable hides the method's name, so the call needs "this".
    this->status(now, status);
    return status;
}

// Writes into the caller's object, so one that asks often can reuse its text buffer. The fields
// are read under a single lock and belong to the same moment.
void EmberlineSocialClient::status(std::chrono::steady_clock::time_point now,
                                   EmberlineSocialStatus& into) const {
    const std::lock_guard lock(impl->mutex);
    into.connected = impl->available && impl->online;
    into.enabled = impl->available && !impl->stopped;
    into.stopped = impl->stopped;
    into.read_busy = impl->read_lane.busy;
    into.write_busy = impl->write_lane.busy;
    into.queued_reads = impl->read_lane.queue.size();
    into.queued_writes = impl->write_lane.queue.size();
    // A due time in the past, or the default one that means "sync now", shows as 0 and not as a
    // negative wait.
    into.next_sync_in =
        impl->next_sync_at > now
            ? std::chrono::duration_cast<std::chrono::milliseconds>(impl->next_sync_at - now)
            : std::chrono::milliseconds(0);
    into.status_text = impl->status_text;
}

// Turning availability on makes a sync due at the next tick and drops any backoff the interval had
// grown to. Turning it off removes waiting syncs, but leaves other queued requests and a running
// one in place.
void EmberlineSocialClient::set_available(bool available) {
    const std::lock_guard lock(impl->mutex);
    impl->available = impl->online = available;
    if (available) {
        impl->next_sync_at = {};
        impl->sync_interval = impl->config.idle_sync_interval;
        impl->status_text.clear();
    } else {
        std::erase_if(impl->read_lane.queue,
                      [](const EmberlineSocialRequest& r) { return r.kind == Kind::sync; });
        impl->status_text = "Social features require an online account.";
    }
}

// Repeating the same value does nothing. Coming to the front while online makes a sync due at
// once; going to the background leaves the planned time alone.
void EmberlineSocialClient::set_foreground(bool foreground) {
    const std::lock_guard lock(impl->mutex);
    if (impl->foreground == foreground) return;
    impl->foreground = foreground;
    if (foreground && impl->online) impl->next_sync_at = {};
}

// Sends nothing itself: the values go out with the sync that the next suitable tick queues. The
// status is cut by code points, so a character is not split, and an empty one becomes "online".
void EmberlineSocialClient::set_presence(std::string status, nlohmann::json metadata) {
    const std::lock_guard lock(impl->mutex);
    impl->presence_status =
        core::utf8_code_point_prefix(status, social_client_limits::presence_code_points);
    if (impl->presence_status.empty()) impl->presence_status = "online";
    // Metadata that is not an object is replaced by an empty object.
    impl->presence_metadata = metadata.is_object() ? std::move(metadata) : nlohmann::json::object();
    impl->next_sync_at = {};
}

void EmberlineSocialClient::shutdown(std::chrono::milliseconds budget) {
    impl->shutdown(budget);
}

// Stops new work, may spend the budget on telling the service that the player has left, then drops
// what is still queued and cancels what is running. It does not join the workers; the destructor
// does. A second call returns at once.
void EmberlineSocialClient::Impl::shutdown(std::chrono::milliseconds budget) {
    {
        std::unique_lock lock(mutex);
        if (stopped) return;
        // Set before any waiting, so that enqueue and tick add nothing while the lanes empty.
        stopped = true;
        if (available && budget.count() > 0 && !client_instance_id.empty() &&
            write_lane.queue.size() < config.max_write_queue) {
            EmberlineSocialRequest offline;
            offline.operation_id = next_operation_id++;
            offline.sequence = next_sequence++;
            offline.kind = Kind::presence_offline;
            offline.write = true;
            offline.client_instance_id = client_instance_id;
            // Placed at the front so that the notice goes before older writes. The notify below
            // also wakes a worker waiting between retries; seeing stopped, it gives up and frees
            // its lane for this request.
            write_lane.queue.push_front(std::move(offline));
            work_signal.notify_all();
            // The wait releases the mutex, so the worker can take the notice. It ends when the
            // write lane has finished everything queued or when the budget runs out, whichever
            // comes first.
            done_signal.wait_until(lock, Clock::now() + budget,
                                   [&] { return !write_lane.busy && write_lane.queue.empty(); });
        }
        // What the budget did not cover is discarded without a result. The queues must be empty
        // before the stop requests below, or a waiting worker could still pick up one more
        // request.
        read_lane.queue.clear();
        write_lane.queue.clear();
    }
    // A request still running is cancelled through its stop token; its
    // result is not kept.
    read_lane.worker.request_stop();
    write_lane.worker.request_stop();
    const std::lock_guard lock(mutex);
    work_signal.notify_all();
}

}  // namespace quarrion::network
