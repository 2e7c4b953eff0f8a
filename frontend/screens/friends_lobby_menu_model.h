#pragma once
// The friends-and-lobby screen's state as the create-match glue uses it:
// entered before the screen is shown, left when it closes. The screen's
// friends list and lobby arrive with the lobby menus.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quarrion::frontend {

// A request of the friends-and-lobby screen to the social service.
struct FriendsLobbyIntent {
    std::uint8_t kind = 0;  // 6 create a lobby, 14 join the lobby's match server
    std::string text;
    std::string second_text;
};

class FriendsLobbyMenuModel {
public:
    void enter(std::chrono::steady_clock::time_point now) { entered_at = now; }
    void leave() { entered_at.reset(); }
    bool entered() const { return entered_at.has_value(); }

private:
    std::optional<std::chrono::steady_clock::time_point> entered_at;
};

}  // namespace quarrion::frontend
