// Feeds arbitrary text to the Steam join text parser: it must never read
// outside the text, and whatever it accepts must hold together.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/steam/steam_connect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quarrion::platform::SteamJoinTargetKind;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto target = quarrion::platform::parse_steam_join_target(text);
    if (!target) return 0;
    if (size > quarrion::platform::steam_join_text_limit) std::abort();
    if (target->password.size() > 64) std::abort();
    switch (target->kind) {
        case SteamJoinTargetKind::host:
        case SteamJoinTargetKind::lobby:
            if (target->steam_id == 0 || !target->endpoint.empty()) std::abort();
            break;
        case SteamJoinTargetKind::endpoint:
            if (target->steam_id != 0 || text.find(target->endpoint) == std::string_view::npos)
                std::abort();
            break;
    }
    if (target->kind == SteamJoinTargetKind::lobby && !target->password.empty()) std::abort();
    return 0;
}
