#pragma once
// The friends-and-lobby screen's drawing: a stateless builder of the draw
// list from the menu model.
#include <cstdint>
#include <string_view>

#include "ui/draw_list.h"

namespace quarrion::frontend {

class FriendsLobbyMenuModel;

namespace friends_lobby_assets {
inline constexpr std::string_view title_font = "fonts/Harrow.ttf";
inline constexpr std::string_view body_font = "fonts/D750-Sans-Medium.ttf";
}  // namespace friends_lobby_assets

struct FriendsLobbyPresentationContext {
    std::int32_t width = 0;  // window pixels
    std::int32_t height = 0;
    std::uint16_t opacity = 1000;  // the backdrop's, per mille
};

class FriendsLobbyPresentation {
public:
    // Throws std::invalid_argument, drawing nothing, for a window below one
    // pixel or an opacity above 1000.
    ui::DrawList build(const FriendsLobbyMenuModel& model,
                       const FriendsLobbyPresentationContext& context) const;
};

}  // namespace quarrion::frontend
