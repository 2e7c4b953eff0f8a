#pragma once
// The values a social request and its answer travel in between the frontend,
// the social client and the identity service, and the reader that turns an
// answer body into bounded, cleaned records.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::network {

enum class EmberlineSocialRequestKind : std::uint8_t {
    sync,
    presence_offline,
    find_friends,
    friend_action,
    list_lobbies,
    create_lobby,
    lobby_action,
};

// The kind's name in log lines and messages; "unknown" for other values.
std::string_view emberline_social_request_kind_name(EmberlineSocialRequestKind kind);

struct EmberlineSocialRequest {
    std::uint64_t operation_id = 0;  // the caller's; 0 is refused by the client
    std::uint64_t sequence = 0;      // set by the client when queued
    EmberlineSocialRequestKind kind = EmberlineSocialRequestKind::sync;
    bool write = false;      // forced for friend_action, create_lobby and lobby_action
    std::string dedupe_key;  // a newer request with the same key replaces a waiting one
    std::string cursor = "0";
    std::string client_instance_id;
    std::string presence_status = "online";
    std::string query;
    std::string lobby_id;
    std::string action;
    std::string target;
    nlohmann::json payload = nlohmann::json::object();
};

struct EmberlineSocialFriend {
    std::string legacy_id;
    std::string public_id;
    std::string nickname;
    std::string username;
    std::string presence = "offline";
    std::string friendship_status;  // "accepted" for a friend
    std::string direction;
    std::string current_lobby_id;
    std::string current_server_id;  // the server the friend plays on, or empty
};

struct EmberlineSocialInvitation {
    std::string id;
    std::string lobby_id;
    std::string lobby_name;
    std::string inviter_legacy_id;
    std::string inviter_nickname;
};

struct EmberlineSocialLobbyMember {
    std::string legacy_id;
    std::string nickname;
    std::string presence = "online";
    bool in_game = false;
    nlohmann::json member_data = nlohmann::json::object();
};

struct EmberlineSocialLobby {
    std::string id;
    std::string owner_id;
    std::string name;
    std::string privacy = "invite";
    std::string lobby_type = "normal";
    std::uint64_t member_count = 0;
    std::string state = "idle";
    std::string revision;  // a decimal counter; compared as a number
    std::string server_id;
    std::string start_id;
    std::uint64_t max_members = 24;
    nlohmann::json settings = nlohmann::json::object();
    std::vector<EmberlineSocialLobbyMember> members;
};

struct EmberlineSocialEvent {
    std::string id;
    std::string type;
    std::string lobby_id;
    std::string actor_id;
    nlohmann::json payload = nlohmann::json::object();
};

// In the client the state last known; in a result what that answer carried.
struct EmberlineSocialSnapshot {
    std::string cursor = "0";
    std::vector<EmberlineSocialFriend> friends;
    std::vector<EmberlineSocialInvitation> invitations;
    std::vector<EmberlineSocialLobby> lobbies;
    std::optional<EmberlineSocialLobby> active_lobby;  // the lobby the player is in
    std::vector<EmberlineSocialEvent> events;
};

// Failed exactly when message is not empty.
struct EmberlineSocialResult {
    EmberlineSocialRequest request;
    EmberlineSocialSnapshot snapshot;
    std::vector<EmberlineSocialFriend> players;  // search results
    std::optional<EmberlineSocialFriend> player;
    std::string error;
    std::string message;
    std::int64_t http_status = 0;  // 0 when no answer was involved
    // No byte of the request left this computer (no name, no connection, no
    // secure channel): the service cannot have acted on it.
    bool never_sent = false;
    bool has_friends = false;      // the answer carried a "friends" array
    bool has_lobby = false;        // the answer carried "lobby", null included
    bool has_invitations = false;  // the answer carried an "invitations" array
};

struct EmberlineSocialBounds {
    std::uint64_t max_friends = 512;
    std::uint64_t max_invitations = 128;
    std::uint64_t max_lobbies = 128;
    std::uint64_t max_members = 64;
    std::uint64_t max_events = 256;
};

namespace social_limits {
// What the transport asks of the request core and the parser.
inline constexpr std::uint64_t max_response_bytes = 2 * 1024 * 1024;
inline constexpr EmberlineSocialBounds bounds{};
// A lobby id goes into a path only when it is 1 to this many visible ASCII
// bytes.
inline constexpr std::size_t max_lobby_id_bytes = 64;
}  // namespace social_limits

// Never throws: a broken body is a failed result naming what was wrong.
EmberlineSocialResult parse_emberline_social_response(EmberlineSocialRequest request,
                                                      std::string_view body,
                                                      EmberlineSocialBounds bounds);

// True when the id may go into a request path (one segment, percent-encoded).
bool valid_emberline_lobby_id(std::string_view id);

}  // namespace quarrion::network
