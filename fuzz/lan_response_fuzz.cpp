// Feeds arbitrary bytes to the reader of a local network server's answer and
// checks what an accepted answer promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "network/discovery/lan_discovery.h"

// Parses the input as if it came from one fixed sender, then checks the single server or the error
// that results.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quarrion::network::ServerEndpoint sender{"192.168.1.20", 27015};
    const quarrion::network::DiscoveryResult result = quarrion::network::parse_lan_server_response(
        std::string_view(reinterpret_cast<const char*>(data), size), sender, 5);
    // Exactly one server without an error, or an error with any count but one.
    if (result.error.empty() != (result.servers.size() == 1)) std::abort();
    if (!result.error.empty()) return 0;
    const quarrion::network::DiscoveredServer& server = result.servers.front();
    if (server.name.size() > 255 || server.map.size() > 255 || server.mode.size() > 255)
        std::abort();
    for (const char c : server.mode)
        if (c >= 'A' && c <= 'Z') std::abort();
    // The endpoint must be the sender's, whatever the answer says, and classic must follow from
    // the mode alone.
    if (server.endpoint != sender || !server.lan || server.classic != (server.mode == "cctf"))
        std::abort();
    return 0;
}
