#pragma once
#include <cstdint>

namespace quarrion::frontend {

// The join menu's choices.
enum class JoinMatchRoute : std::uint8_t {
    ServerBrowser = 0,
    DirectConnect = 1,
    FriendsLobby = 2,
    PublicMatch = 3,
    Back = 4,
};

}  // namespace quarrion::frontend
