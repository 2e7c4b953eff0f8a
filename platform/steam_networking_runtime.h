#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarrion::platform {

// The Steam id of a "steam:" address (1 to 20 digits), or 0 when the text is
// not one.
std::uint64_t parse_steam_host_address(std::string_view text);

// The Steam runtime (lobbies, presence, overlay). Without a Steam library it
// never becomes ready; start() says why.
class SteamNetworkingRuntime {
public:
    bool start(std::chrono::duration<double> budget);
    bool ready() const { return false; }
    std::string_view launch_command_line() const { return {}; }
    void leave_lobby(std::uint64_t lobby_id) { (void)lobby_id; }
    std::string_view last_error() const { return error; }

private:
    std::string error;
};

}  // namespace quarrion::platform
