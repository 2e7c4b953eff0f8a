#pragma once
// What a public match needs of the online service: a relay lobby that lists
// the hosted match and lends it a slot on the public relay, and the close of
// that lobby when the match ends. The host start reaches the service only
// through RelayLobbyService, whose functions run on the start's task and on
// the clean-up worker, so they must be callable from any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace quarrion::frontend {

// What a relay lobby is asked for.
struct RelayLobbyRequest {
    std::string name;
    std::string map;
    std::string game_mode;
    std::string mode_tla;
    std::uint16_t max_players = 0;
    std::uint16_t playlist_id = 0;
    std::string texture_skin;
    bool classic = false;
    std::string steam_host_id;  // empty without Steam
};

// A relay lobby the service published.
struct RelayLobby {
    std::string lobby_id;
    std::string server_id;
    std::string server_token;  // secret: never logged or shown
    std::string master_url;
    std::string allocation_id;
    std::string host;
    std::uint16_t port = 0;
    std::string host_key;  // secret: never logged or shown
    std::uint16_t keepalive_seconds = 10;
};

struct RelayLobbyGrant {
    std::optional<RelayLobby> lobby;  // none when refused
    std::string message;              // the refusal for the player
    std::string results_directory;    // where the server writes match results; may be empty
    std::string account_id;           // the signed-in account's; empty when none
};

struct RelayLobbyService {
    std::function<RelayLobbyGrant(const RelayLobbyRequest&, std::stop_token)> open;
    // True when the lobby is gone.
    std::function<bool(const RelayLobby&, std::stop_token)> close;
};

inline constexpr const char* relay_lobbies_unavailable =
    "public hosting needs the online service, which is not available in this build";

// The service of a build without the online service: every open is refused.
RelayLobbyService unavailable_relay_lobbies();

// Overwrites the lobby's secrets before it is dropped.
void wipe_relay_lobby_secrets(RelayLobby& lobby);

}  // namespace quarrion::frontend
