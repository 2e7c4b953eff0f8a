/*
 * Turns "steam:" host addresses into numeric ids and refuses to start the Steam runtime, keeping
 * the reason for last_error().
 */
#include "platform/steam_networking_runtime.h"

namespace quarrion::platform {

std::uint64_t parse_steam_host_address(std::string_view text) {
    constexpr std::string_view prefix = "steam:";
    if (!text.starts_with(prefix)) return 0;
    const std::string_view digits = text.substr(prefix.size());
    if (digits.empty() || digits.size() > 20) return 0;
    std::uint64_t id = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, because 20 digits can pass 64 bits: 18446744073709551615 is
        // accepted, and 18446744073709551616 gives 0.
        if (id > (UINT64_MAX - digit) / 10) return 0;
        id = id * 10 + digit;
    }
    return id;
}

bool SteamNetworkingRuntime::start(std::chrono::duration<double>) {
    error = "the Steam runtime is unavailable: this build has no Steam library";
    return false;
}

}  // namespace quarrion::platform
