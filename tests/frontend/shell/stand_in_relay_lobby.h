#pragma once
// The relay lobby the online service grants a public match in the hosting
// tests: its listing's credentials and the test relay's allocation and host
// key, on the relay's port, under the lobby and server ids given.
#include <cstdint>
#include <string>
#include <utility>

#include "frontend/shell/steam/relay_lobby_service.h"

namespace quarrion::frontend {

inline RelayLobby stand_in_relay_lobby(std::uint16_t relay_port, std::string lobby_id,
                                       std::string server_id) {
    RelayLobby lobby;
    lobby.lobby_id = std::move(lobby_id);
    lobby.server_id = std::move(server_id);
    lobby.server_token = "lobbytoken-secret-write";
    lobby.master_url = "https://list.example/api/servers";
    // The test relay's allocation {0x00, 0x11, ..., 0xFF} and its all-zero key.
    lobby.allocation_id = "00112233-4455-6677-8899-AABBCCDDEEFF";
    lobby.host = "127.0.0.1";
    lobby.port = relay_port;
    lobby.host_key = std::string(43, 'A');
    return lobby;
}

}  // namespace quarrion::frontend
