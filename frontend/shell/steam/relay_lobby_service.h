#pragma once
// What a public match needs of the online service: a relay lobby that lists
// the hosted match and lends it a slot on the public relay, and the close of
// that lobby when the match ends. The host start reaches the service only
// through RelayLobbyService, whose functions run on the start's task and on
// the clean-up worker, so they must be callable from any thread.
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "network/online/emberline_identity_service.h"

namespace quarrion::frontend {

// What a relay lobby is asked for, and the lobby the service published (its
// server token and host key are secrets: never logged or shown).
using RelayLobbyRequest = network::EmberlineRelayLobbyRequest;
using RelayLobby = network::EmberlineRelayLobby;

struct RelayLobbyGrant {
    std::optional<RelayLobby> lobby;  // none when refused
    std::string message;              // the refusal for the player
    std::string results_directory;    // where the server writes match results; may be empty
    std::string account_id;           // the signed-in account's; empty when none
};

// True when the lobby is gone.
using RelayLobbyClose = std::function<bool(const RelayLobby&, std::stop_token)>;

struct RelayLobbyService {
    std::function<RelayLobbyGrant(const RelayLobbyRequest&, std::stop_token)> open;
    RelayLobbyClose close;
};

inline constexpr const char* relay_lobbies_unavailable =
    "public hosting needs the online service, which is not available in this build";

// The service of a build without the online service: every open is refused.
RelayLobbyService unavailable_relay_lobbies();

// The identity service's relay lobbies: the signed-in account's, closed with
// the lobby's own credential.
RelayLobbyService identity_relay_lobbies(
    std::shared_ptr<network::EmberlineIdentityService> service);

// Why a lobby was refused when the service said nothing.
inline constexpr const char* relay_lobby_refused =
    "Tindervale could not allocate a public match relay.";

// Overwrites the lobby's secrets before it is dropped.
void wipe_relay_lobby_secrets(RelayLobby& lobby);

}  // namespace quarrion::frontend
