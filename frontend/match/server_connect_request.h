#pragma once
#include <cstdint>
#include <string>

namespace quarrion::frontend {

// A join the frontend is asked to carry out, from whichever way in: where, on
// which map and mode as the way in knows them, whether the server wants a
// join ticket, and with which password (never logged). Valid with a host and
// a port, or with a Steam host.
struct ServerConnectRequest {
    std::string identifier;  // the way in's key: "zhq://host:port", "steam:<id>", ...
    std::string host;
    std::uint16_t port = 0;
    std::string map;
    std::string mode;
    std::string ui_skin;
    bool classic = false;
    std::string server_id;  // the identity a join ticket is asked for
    bool identity_required = false;
    std::uint64_t steam_host_id = 0;
    std::string password;
};

inline bool valid_connect_request(const ServerConnectRequest& request) {
    return (!request.host.empty() && request.port != 0) || request.steam_host_id != 0;
}

}  // namespace quarrion::frontend
