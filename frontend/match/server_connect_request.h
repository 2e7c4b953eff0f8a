#pragma once
#include <cstdint>
#include <string>

namespace quarrion::frontend {

// A join the frontend is asked to carry out: where, and with which password
// (never logged).
struct ServerConnectRequest {
    std::string identifier;  // the endpoint identifier, "zhq://host:port"
    std::string host;
    std::uint16_t port = 0;
    std::string password;
    std::string display_name;
    std::uint64_t steam_host_id = 0;
    bool identity_ticket = false;
};

}  // namespace quarrion::frontend
