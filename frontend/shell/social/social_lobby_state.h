#pragma once
// What the social lobby glue remembers between ticks: the lobby request and
// view in progress, what the create-match screen last showed of the lobby
// and its chat, the owner's start, settings and publication, the leave, and
// the lobby match a member follows. The presence flag of the pending lobby
// request, the deferred leave and the start-in-progress flag stay on the
// social room (`lobby_request_in_flight`, `leave_after_lobby_request`,
// `lobby_match_starting`), which the map editor's lobby reads as well.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "frontend/match/server_connect_request.h"
#include "frontend/screens/create_match/create_match_configuration.h"
#include "network/discovery/server_endpoint.h"

namespace quarrion::frontend {

// A lobby's published match: ids compare exactly, byte for byte.
struct SocialLobbyMatch {
    std::string lobby_id;
    std::string start_id;
    std::string server_id;
    friend bool operator==(const SocialLobbyMatch&, const SocialLobbyMatch&) = default;
};

// A lobby join's answer, handed from its thread to the frame thread.
struct SocialJoinOutcome {
    std::uint64_t operation_id = 0;
    std::string server_id;
    std::vector<network::DiscoveredServer> servers;
    std::string error;     // the server list's; empty when it was fetched
    std::string lobby_id;  // the lobby expected to still publish the server; empty: none
    std::string start_id;
};

struct SocialLobbyState {
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::size_t remembered_chat_events = 512;

    // The friends-and-lobby operation creating, accepting or joining a lobby
    // and the lobby it aims at (empty for a new lobby); present while
    // `lobby_request_in_flight` is set.
    std::uint64_t pending_lobby_operation = 0;
    std::string pending_lobby_target;
    std::optional<std::string> pending_lobby_view;
    // The lobby match the player walked away from: not followed again.
    std::optional<SocialLobbyMatch> abandoned_lobby_match;

    // The lobby view of the create-match screen and its chat.
    std::string synced_lobby_id;
    std::string synced_owner_id;
    std::string lobby_chat_lobby_id;
    std::set<std::string, std::less<>> seen_chat_event_ids;
    std::deque<std::string> seen_chat_event_order;
    std::string last_lobby_trace;

    // Leaving.
    std::uint64_t leave_request_id = 0;
    bool leave_pending = false;

    // The owner's start.
    std::uint64_t start_request_id = 0;
    bool start_pending = false;
    TimePoint start_deadline{};
    std::optional<CreateMatchConfiguration> start_configuration;
    std::string started_lobby_id;
    std::string pending_start_id;
    std::optional<CreateMatchConfiguration> deferred_start_configuration;
    std::uint32_t start_conflict_retries = 0;

    // The owner's settings.
    std::optional<CreateMatchConfiguration> pending_lobby_settings;
    std::optional<CreateMatchConfiguration> sent_lobby_settings;
    std::uint64_t settings_request_id = 0;
    bool settings_in_flight = false;
    bool lobby_settings_resync = false;

    // The hosted server's publication to the lobby.
    std::uint64_t publish_request_id = 0;
    bool publish_pending = false;
    std::optional<ServerConnectRequest> held_connect_request;
    TimePoint publish_deadline{};
    TimePoint publish_retry_at{};
    std::uint32_t publish_attempts = 0;
    // The lobby and start the client-owned server was started for.
    std::string hosted_lobby_id;
    std::string hosted_start_id;

    // The lobby match a member is joining or playing, and when the next
    // automatic join may start.
    SocialLobbyMatch followed_lobby_match;
    TimePoint lobby_join_retry_at{};

    // The lobby last synchronised and its owner's settings pipeline, gone
    // with a lobby the player left or that disappeared.
    void forget_synced_lobby() {
        synced_lobby_id.clear();
        synced_owner_id.clear();
        pending_lobby_settings.reset();
        sent_lobby_settings.reset();
        settings_in_flight = false;
        lobby_settings_resync = false;
    }

    // What a new social client forgets; the lobby view's ids and trace stay.
    void forget_account() {
        pending_lobby_operation = 0;
        pending_lobby_target.clear();
        pending_lobby_view.reset();
        abandoned_lobby_match.reset();
        lobby_chat_lobby_id.clear();
        seen_chat_event_ids.clear();
        seen_chat_event_order.clear();
    }
};

// The lobby join's thread and its hand-over. The thread is declared last so
// that it is joined before the rest goes.
struct SocialLobbyJoin {
    std::atomic<bool> in_flight{false};
    std::mutex mutex;
    std::optional<SocialJoinOutcome> outcome;  // guarded by mutex
    std::jthread thread;
};

}  // namespace quarrion::frontend
