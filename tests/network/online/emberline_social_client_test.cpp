// The social client's lanes and cadence over a scripted transport, with the
// client's time driven by the test: retries, queue bounds, sync backoff,
// stale syncs, the event filter, lobby revisions and shutdown.
#include "network/online/emberline_social_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace quarrion::network {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = EmberlineSocialRequestKind;
using Answer = std::function<EmberlineSocialResult(const EmberlineSocialRequest&)>;

// Records every call with its time; answers through the script; holds the
// calls of held kinds until released or stopped.
class ScriptedSocialService {
public:
    explicit ScriptedSocialService(Answer answer) : answer(std::move(answer)) {}

    EmberlineSocialTransport transport() {
        // The returned function keeps a pointer to this service, so the service must outlive the
        // client. The tests declare it before the client, which is therefore destroyed first.
        return [this](const EmberlineSocialRequest& request, std::stop_token stop) {
            std::unique_lock lock(mutex);
            calls.push_back({request, Clock::now(), false});
            // The call is remembered by index, not by reference: the wait below releases the
            // mutex, and a call from the other lane may then grow the vector and move its
            // elements.
            const std::size_t index = calls.size() - 1;
            changed.notify_all();
            // Wakes when the kind is released or when a stop is requested. A kind that is not held
            // passes straight through.
            changed.wait(lock, stop, [&] { return !held.contains(request.kind); });
            // The stop token is looked at after the wait whatever ended it, so a request to stop
            // wins over a release that comes at the same time.
            if (stop.stop_requested()) {
                calls[index].stopped = true;
                changed.notify_all();
                return EmberlineSocialResult{request, {},          {},
                                             {},      "cancelled", "Social request was cancelled."};
            }
            // The script runs without the mutex, so a call in one lane does not block the other.
            // Scripts that share changing state with the test therefore bring their own lock.
            lock.unlock();
            return answer(request);
        };
    }
    void hold(Kind kind) {
        const std::lock_guard lock(mutex);
        // Nobody needs waking here, since holding a kind can only make callers wait. Calls already
        // past the wait are not caught, so a test holds a kind before it enqueues the request.
        held.insert(kind);
    }
    void release(Kind kind) {
        const std::lock_guard lock(mutex);
        held.erase(kind);
        changed.notify_all();
    }
    // Counts calls of every kind, each retry included, and counts a held call from the moment it
    // arrives. A false return means that 30 seconds of real time went by.
    bool wait_for_calls(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return calls.size() >= count; });
    }
    bool wait_for_stopped_call() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, [&] {
            return std::any_of(calls.begin(), calls.end(), [](const Call& c) { return c.stopped; });
        });
    }
    std::size_t count(Kind kind) {
        const std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count_if(
            calls.begin(), calls.end(), [&](const Call& c) { return c.request.kind == kind; }));
    }

    // The time is taken on arrival, before any holding, so the gaps between entries show the
    // client's own waits.
    struct Call {
        EmberlineSocialRequest request;
        Clock::time_point at;
        bool stopped = false;
    };
    // Returns a copy, so a test can look through it while the workers go on adding calls.
    std::vector<Call> calls_copy() {
        const std::lock_guard lock(mutex);
        return calls;
    }

private:
    Answer answer;
    std::mutex mutex;
    // The plain condition variable has no wait that takes a stop token; this one does, and needs
    // it to wake a held call at shutdown.
    std::condition_variable_any changed;
    std::vector<Call> calls;
    std::set<Kind> held;
};

EmberlineSocialResult succeed(const EmberlineSocialRequest& request) {
    EmberlineSocialResult result;
    result.request = request;
    result.http_status = 200;
    return result;
}

// The request goes back inside the result, as in the successful case, because the tests recognise
// an answer by its operation id and kind. Status 0 stands for a failure without an HTTP answer.
EmberlineSocialResult fail_with(const EmberlineSocialRequest& request, std::string error,
                                std::int64_t status) {
    EmberlineSocialResult result;
    result.request = request;
    result.error = std::move(error);
    result.message = "scripted failure";
    result.http_status = status;
    return result;
}

// Drains until count results came (the workers finish on their own time).
std::vector<EmberlineSocialResult> drain_results(EmberlineSocialClient& client,
                                                 Clock::time_point now, std::size_t count) {
    std::vector<EmberlineSocialResult> got;
    // The deadline runs on the real clock, while the time given to the client stays at the
    // caller's value. On a time-out fewer results come back than asked for, so callers check the
    // size before they index.
    const auto deadline = Clock::now() + 30s;
    while (got.size() < count && Clock::now() < deadline) {
        for (EmberlineSocialResult& r : client.drain(now))
            got.push_back(std::move(r));
        std::this_thread::yield();
    }
    return got;
}

// Builds a request with just the fields that the lanes look at. The key is empty unless given, and
// tests that need more fields set them afterwards.
EmberlineSocialRequest action(std::uint64_t id, Kind kind = Kind::friend_action,
                              std::string key = {}) {
    EmberlineSocialRequest request;
    request.operation_id = id;
    request.kind = kind;
    request.dedupe_key = std::move(key);
    request.action = "request";
    return request;
}

// The client is told the time on every call, so the tests start at a fixed instant and step over
// whole seconds without sleeping.
const Clock::time_point start_time = Clock::time_point{} + 1h;

TEST(EmberlineSocialClient, BrokenBoundsAreRefusedBeforeAnyThreadStarts) {
    const EmberlineSocialTransport transport = [](const EmberlineSocialRequest& r,
                                                  std::stop_token) { return succeed(r); };
    // Each entry breaks one bound of an otherwise default configuration. The backoff limit is tied
    // to another field: it may not be shorter than the idle interval, so one millisecond below it
    // is already refused.
    const std::function<void(EmberlineSocialClientConfig&)> breaks[] = {
        [](auto& c) { c.max_retries = 9; },
        [](auto& c) { c.retry_step = -1ms; },
        [](auto& c) { c.max_sync_backoff = c.idle_sync_interval - 1ms; },
        [](auto& c) { c.max_write_queue = 0; },
        [](auto& c) { c.sync_stall_limit = 0ms; },
    };
    for (const auto& broken : breaks) {
        EmberlineSocialClientConfig config;
        broken(config);
        EXPECT_THROW(EmberlineSocialClient(transport, config), std::invalid_argument);
    }
    // A client without a transport is refused in the same way, even with a valid configuration.
    EXPECT_THROW(EmberlineSocialClient({}, {}), std::invalid_argument);
    EmberlineSocialClientConfig edge;
    // The outermost values still allowed: 8 retries pass where 9 were refused, and a step of zero
    // passes where a negative one was refused.
    edge.max_retries = 8;
    edge.retry_step = 0ms;
    EXPECT_NO_THROW(EmberlineSocialClient(transport, edge));
}

// A failure is sent again only if it may pass by itself, as with status 503 or a missing answer,
// and only if repeating the request does no harm. Three sends are the first one and two retries.
TEST(EmberlineSocialClient, OnlyTransientFailuresOfRepeatableRequestsAreRetried) {
    struct Case {
        const char* name;
        Kind kind;
        std::string error;
        std::int64_t status;
        std::size_t sends;
    };
    const Case cases[] = {
        {"503", Kind::friend_action, "service_unavailable", 503, 3},
        {"no answer", Kind::list_lobbies, "network_error", 0, 3},
        {"404", Kind::friend_action, "http_error", 404, 1},
        {"cancelled", Kind::friend_action, "cancelled", 0, 1},
        {"create is not repeatable", Kind::create_lobby, "service_unavailable", 503, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSocialService service(
            [&](const EmberlineSocialRequest& r) { return fail_with(r, c.error, c.status); });
        EmberlineSocialClient client(service.transport(), {});
        ASSERT_TRUE(client.enqueue(action(7, c.kind)));
        const auto results = drain_results(client, start_time, 1);
        // Retries stay inside the worker: however often the request was sent, the caller gets one
        // result, that of the last attempt.
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].request.operation_id, 7u);
        EXPECT_EQ(results[0].error, c.error);
        const auto calls = service.calls_copy();
        ASSERT_EQ(calls.size(), c.sends);
        if (c.sends == 3) {
            // The wait doubles from 400 to 800 ms. It passes in real time, since the time given to
            // the client stands still here, so these two cases need at least 1.2 seconds each.
            EXPECT_GE(calls[1].at - calls[0].at, 400ms);
            EXPECT_GE(calls[2].at - calls[1].at, 800ms);
        }
    }
}

// Repeating a write is harmless only if the service can recognise it. Starting a lobby becomes
// repeatable once it carries a start id as text; the number 5 does not count.
TEST(EmberlineSocialClient, RetryRulesFollowTheRequest) {
    EmberlineSocialRequest start = action(1, Kind::lobby_action);
    start.action = "start";
    EXPECT_FALSE(emberline_social_write_is_idempotent(start));
    start.payload = {{"start_id", 5}};
    EXPECT_FALSE(emberline_social_write_is_idempotent(start));
    start.payload = {{"start_id", new_emberline_social_id()}};
    EXPECT_TRUE(emberline_social_write_is_idempotent(start));
    EmberlineSocialRequest chat = action(1, Kind::lobby_action);
    chat.action = "chat";
    EXPECT_FALSE(emberline_social_write_is_idempotent(chat));
    EXPECT_FALSE(emberline_social_write_is_idempotent(action(1, Kind::sync)));
    const std::string id = new_emberline_social_id();
    ASSERT_EQ(id.size(), 36u);
    // In the 36 characters of a UUID, index 14 begins the third group and holds the version, 4 for
    // random ones. Index 19 begins the fourth group, where 8, 9, a or b marks the standard
    // variant.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    EXPECT_NE(id, new_emberline_social_id());
}

TEST(EmberlineSocialClient, SyncsAreNeverRetriedAndBackOffWhenFailing) {
    // The worker reads this flag through the script while the test changes it, hence the mutex.
    // Both are declared before the service and the client so that they outlive the threads using
    // them.
    bool failing = true;
    std::mutex script_mutex;
    ScriptedSocialService service([&](const EmberlineSocialRequest& r) {
        const std::lock_guard lock(script_mutex);
        return failing ? fail_with(r, "service_unavailable", 503) : succeed(r);
    });
    EmberlineSocialClient client(service.transport(), {});
    client.tick(start_time);
    EXPECT_EQ(client.status(start_time).queued_reads, 0u) << "not available: no sync";
    client.set_available(true);
    // Becoming available counts as connected before any sync has been answered, and the first sync
    // is due at once.
    EXPECT_TRUE(client.status(start_time).connected);
    EXPECT_EQ(client.status(start_time).next_sync_in, 0ms);

    Clock::time_point now = start_time;
    // The wait starts at the idle interval, doubles with each failure and stops at the limit:
    // 3000, then 6000, then 10000 instead of 12000, and it stays there.
    for (const auto wait : {3000ms, 6000ms, 10000ms, 10000ms}) {
        client.tick(now);
        ASSERT_EQ(drain_results(client, now, 1).size(), 1u);
        const EmberlineSocialStatus status = client.status(now);
        EXPECT_EQ(status.next_sync_in, wait);
        EXPECT_FALSE(status.connected);
        EXPECT_EQ(status.status_text, "scripted failure");
        // One millisecond early, a tick must neither queue a sync nor start one. The sum covers
        // both places where it could be.
        client.tick(now + wait - 1ms);
        EXPECT_EQ(client.status(now).queued_reads + client.status(now).read_busy, 0u);
        // Moves exactly to the due time, at which the next tick has to send.
        now += wait;
    }
    // Status 503 is retried for a repeatable write, but four failed syncs make four sends: the
    // next due time takes the place of a retry.
    EXPECT_EQ(service.count(Kind::sync), 4u) << "one send per sync";
    {
        const std::lock_guard lock(script_mutex);
        failing = false;
    }
    client.tick(now);
    ASSERT_EQ(drain_results(client, now, 1).size(), 1u);
    EXPECT_EQ(client.status(now).next_sync_in, 3000ms) << "back to the idle cadence";
    EXPECT_TRUE(client.status(now).connected);
}

TEST(EmberlineSocialClient, ASyncAnsweredButNotYetDrainedIsNotSentAgain) {
    ScriptedSocialService service(succeed);
    EmberlineSocialClient client(service.transport(), {});
    client.set_available(true);
    client.tick(start_time);
    ASSERT_TRUE(service.wait_for_calls(1));
    // The frame after: the answer waits to be drained, the sync is still due.
    const auto deadline = Clock::now() + 30s;
    // Waits until the sync is neither queued nor running, without draining. Its answer then lies
    // ready while the client has not yet worked out a new due time, the state in which a second
    // tick could send again.
    while (Clock::now() < deadline &&
           (client.status(start_time).read_busy || client.status(start_time).queued_reads != 0))
        std::this_thread::yield();
    client.tick(start_time + 16ms);
    EXPECT_EQ(client.status(start_time).queued_reads, 0u);
    ASSERT_EQ(drain_results(client, start_time + 16ms, 1).size(), 1u);
    // After the drain the next sync is due 3000 ms later, so this tick must send nothing either.
    client.tick(start_time + 32ms);
    EXPECT_EQ(service.count(Kind::sync), 1u) << "one sync per due time";
    EXPECT_EQ(client.status(start_time + 16ms).next_sync_in, 3000ms);
}

TEST(EmberlineSocialClient, TheWriteLaneRefusesTheThirtyThirdWaitingWrite) {
    ScriptedSocialService service(succeed);
    // With friend actions held, the first write blocks the lane's worker and everything enqueued
    // after it has to wait.
    service.hold(Kind::friend_action);
    EmberlineSocialClient client(service.transport(), {});
    ASSERT_TRUE(client.enqueue(action(1)));
    ASSERT_TRUE(service.wait_for_calls(1));  // executing, no longer waiting
    // Ids 2 to 33 are 32 writes, as many as may wait. Each has its own key, or a later one would
    // replace an earlier one and the queue would not fill.
    for (std::uint64_t id = 2; id <= 33; ++id)
        ASSERT_TRUE(client.enqueue(action(id, Kind::friend_action, "k" + std::to_string(id))));
    EXPECT_EQ(client.status(start_time).queued_writes, 32u);
    EXPECT_FALSE(client.enqueue(action(34, Kind::friend_action, "other")));
    EXPECT_FALSE(client.enqueue(action(0))) << "operation id 0";
    // The write takes the place of id 20, so it is accepted although the queue is full, and the
    // count stays at 32.
    EXPECT_TRUE(client.enqueue(action(35, Kind::friend_action, "k20")))
        << "replaces the waiting one of its key";
    EXPECT_EQ(client.status(start_time).queued_writes, 32u);
    // The key of a waiting write lets this one into the full queue as well. The kind decides the
    // lane: the cleared write flag does not move it to the reads.
    EmberlineSocialRequest lobby = action(36, Kind::lobby_action, "k21");
    lobby.write = false;
    EXPECT_TRUE(client.enqueue(lobby)) << "a lobby action goes to the write lane regardless";
    EXPECT_EQ(client.status(start_time).queued_reads, 0u);
    // The first write is still held and nothing releases it, so it ends only through its stop
    // token. A budget of zero does not wait for it first.
    client.shutdown(0ms);
}

EmberlineSocialEvent social_event(std::string id) {
    EmberlineSocialEvent event;
    event.id = std::move(id);
    event.type = "chat";
    return event;
}

// A sync that set out before a write may describe the state from before it, and applying it would
// undo what the player just did. The test holds a sync, sends a write past it and then lets the
// old answer in.
TEST(EmberlineSocialClient, ASyncQueuedBeforeAWriteIsStale) {
    ScriptedSocialService service([](const EmberlineSocialRequest& r) {
        EmberlineSocialResult result = succeed(r);
        if (r.kind == Kind::sync) {
            result.has_friends = true;
            EmberlineSocialFriend old_friend;
            old_friend.legacy_id = "9";
            old_friend.nickname = "Old";
            result.snapshot.friends.push_back(old_friend);
            result.snapshot.events.push_back(social_event("e1"));
            result.snapshot.cursor = "55";
        }
        return result;
    });
    service.hold(Kind::sync);
    EmberlineSocialClient client(service.transport(), {});
    client.set_available(true);
    client.tick(start_time);
    ASSERT_TRUE(service.wait_for_calls(1));
    EmberlineSocialRequest update = action(5, Kind::lobby_action);
    update.lobby_id = "l1";
    update.action = "update";
    ASSERT_TRUE(client.enqueue(update));
    // The second call arrives while the sync is still held, which shows that reads and writes have
    // separate workers.
    ASSERT_TRUE(service.wait_for_calls(2));
    service.release(Kind::sync);
    const auto results = drain_results(client, start_time, 2);
    ASSERT_EQ(results.size(), 2u);
    // The two lanes finish in either order, so the sync is picked out by its kind.
    const EmberlineSocialResult& sync =
        results[0].request.kind == Kind::sync ? results[0] : results[1];
    ASSERT_EQ(sync.snapshot.events.size(), 1u) << "its events are delivered";
    EXPECT_TRUE(sync.snapshot.friends.empty()) << "it shows the client's snapshot";
    EXPECT_TRUE(client.snapshot().friends.empty());
    // The cursor stays at its starting value instead of moving to 55, so the stale answer leaves
    // no trace in the snapshot.
    EXPECT_EQ(client.snapshot().cursor, "0");
    // A discarded answer does not start the usual interval; a replacement is due immediately, and
    // the next tick at the same time sends it.
    EXPECT_EQ(client.status(start_time).next_sync_in, 0ms);
    client.tick(start_time);
    ASSERT_TRUE(service.wait_for_calls(3));
    ASSERT_EQ(drain_results(client, start_time, 1).size(), 1u);
    EXPECT_EQ(client.snapshot().friends.size(), 1u) << "the fresh sync is applied";
    EXPECT_EQ(client.snapshot().cursor, "55");
}

// The client remembers the ids of delivered events. In the second round e0 is dropped and only e1
// comes through; the 1024 new ids of the third push e0 out of the memory, so in the fourth it is
// delivered again.
TEST(EmberlineSocialClient, AnEventIsDeliveredOnceUntilManyNewerIdsPass) {
    std::vector<std::vector<std::string>> answers = {{"e0"}, {"e0", "e1"}, {}, {"e0"}};
    for (int i = 0; i < 1024; ++i)
        answers[2].push_back("n" + std::to_string(i));
    // Advances with each request, so every round of the loop gets the answer of the same number.
    // An extra send would shift the following answers and the expected counts would no longer fit.
    std::size_t sent = 0;
    ScriptedSocialService service([&](const EmberlineSocialRequest& r) {
        EmberlineSocialResult result = succeed(r);
        for (const std::string& id : answers.at(sent))
            result.snapshot.events.push_back(social_event(id));
        ++sent;
        return result;
    });
    EmberlineSocialClient client(service.transport(), {});
    client.set_available(true);
    const std::size_t expected[] = {1, 1, 1024, 1};
    Clock::time_point now = start_time;
    for (const std::size_t count : expected) {
        client.tick(now);
        const auto results = drain_results(client, now, 1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].snapshot.events.size(), count);
        // Ten seconds exceed the idle interval, so a sync is due in each round.
        now += 10s;
    }
}

TEST(EmberlineSocialClient, OlderLobbyAnswersKeepTheNewerLobby) {
    std::string revision;
    bool with_lobby = true;
    std::mutex script_mutex;
    ScriptedSocialService service([&](const EmberlineSocialRequest& r) {
        const std::lock_guard lock(script_mutex);
        EmberlineSocialResult result = succeed(r);
        // Two different cases are told apart here: without the flag the answer says nothing about
        // a lobby, while the flag with no lobby set says that there is none.
        result.has_lobby = with_lobby;
        if (with_lobby && !revision.empty()) {
            result.snapshot.active_lobby.emplace();
            result.snapshot.active_lobby->id = "L";
            result.snapshot.active_lobby->revision = revision;
        }
        return result;
    });
    EmberlineSocialClient client(service.transport(), {});
    client.set_available(true);
    struct Step {
        std::string revision;
        bool with_lobby;
        std::optional<std::string> kept;  // the client's lobby revision after it
    };
    // Digits are compared as numbers of any length: as text "9" would beat "0012", but 9 is less
    // than 12 and the older answer loses. The steps build on one another, since each starts from
    // the lobby that the previous one left.
    const Step steps[] = {
        {"0012", true, "0012"},
        {"9", true, "0012"},                                             // smaller: kept
        {"100000000000000000000000", true, "100000000000000000000000"},  // beyond 64 bits
        {"x1", true, "x1"},                                              // not digits: taken
        {"", false, "x1"},                                               // no "lobby" member: kept
        {"", true, std::nullopt},                                        // "lobby": null ends it
    };
    Clock::time_point now = start_time;
    for (const Step& step : steps) {
        {
            // The lock ends with this block. If it were kept during the drain, the script could
            // not answer and the drain would run into its deadline.
            const std::lock_guard lock(script_mutex);
            revision = step.revision;
            with_lobby = step.with_lobby;
        }
        client.tick(now);
        ASSERT_EQ(drain_results(client, now, 1).size(), 1u);
        const auto lobby = client.snapshot().active_lobby;
        ASSERT_EQ(lobby.has_value(), step.kept.has_value()) << step.revision;
        if (lobby) {
            EXPECT_EQ(lobby->revision, *step.kept);
        }
        // With a lobby in the snapshot the client syncs every second, otherwise every three. A
        // kept lobby counts too, even if the latest answer did not mention it.
        EXPECT_EQ(client.status(now).next_sync_in, lobby ? 1000ms : 3000ms);
        now += 10s;
    }
}

TEST(EmberlineSocialClient, ShutdownCancelsAHeldWriteAndRefusesAfterwards) {
    ScriptedSocialService service(succeed);
    service.hold(Kind::friend_action);
    // Held by pointer so that the test can destroy the client before its last check, when no
    // worker can send any more.
    auto client =
        std::make_unique<EmberlineSocialClient>(service.transport(), EmberlineSocialClientConfig{});
    client->set_available(true);
    ASSERT_TRUE(client->enqueue(action(1)));
    ASSERT_TRUE(service.wait_for_calls(1));
    // The held write does not finish within the 50 ms, so the client has to cancel it.
    client->shutdown(50ms);
    ASSERT_TRUE(service.wait_for_stopped_call()) << "the held write saw its stop token";
    EXPECT_TRUE(client->status(start_time).stopped);
    EXPECT_FALSE(client->status(start_time).enabled);
    EXPECT_FALSE(client->enqueue(action(2)));
    client->shutdown(50ms);  // a second one does nothing
    client.reset();          // joins both workers
    EXPECT_EQ(service.count(Kind::presence_offline), 0u)
        << "the offline notice waited behind the held write and was dropped";
}

TEST(EmberlineSocialClient, ShutdownSendsTheOfflineNoticeWithinItsBudget) {
    ScriptedSocialService service(succeed);
    EmberlineSocialClient client(service.transport(), {});
    client.set_available(true);
    client.shutdown(5s);
    // Checked without waiting, so shutdown must not return before the notice has reached the
    // service. The five seconds are an upper limit, not a pause.
    ASSERT_EQ(service.count(Kind::presence_offline), 1u);
    // No tick has run, so no sync was sent and the notice is the first call. It carries an
    // instance id as long as the generated ones.
    EXPECT_EQ(service.calls_copy()[0].request.client_instance_id.size(), 36u);
}

TEST(EmberlineSocialClient, AThrowingTransportIsAFailedResult) {
    // The return type has to be spelled out: a body that only throws would be taken to return
    // void, which does not fit the script's type.
    ScriptedSocialService service([](const EmberlineSocialRequest&) -> EmberlineSocialResult {
        throw std::runtime_error("transport broke");
    });
    EmberlineSocialClient client(service.transport(), {});
    ASSERT_TRUE(client.enqueue(action(3, Kind::find_friends)));
    const auto results = drain_results(client, start_time, 1);
    ASSERT_EQ(results.size(), 1u);
    // The exception stops at the worker and becomes an ordinary result, with a fixed error code
    // and the exception's own text as the message.
    EXPECT_EQ(results[0].error, "worker_exception");
    EXPECT_EQ(results[0].message, "transport broke");
    ASSERT_TRUE(client.enqueue(action(4, Kind::find_friends)));
    EXPECT_EQ(drain_results(client, start_time, 1).size(), 1u) << "the worker lives on";
}

}  // namespace
}  // namespace quarrion::network
