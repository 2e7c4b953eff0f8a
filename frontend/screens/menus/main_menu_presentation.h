#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "frontend/screens/menus/main_menu_model.h"
#include "platform/window_port.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

// One entry of a screen's constant asset list.
struct MainMenuAsset {
    std::string_view path;    // relative to the asset root
    std::uint8_t kind = 0;    // 0 texture, 1 font, 2 music, 3 sound
    std::uint8_t filter = 1;  // textures: 2 asks for nearest sampling
    // Carried to the sprites drawn from the texture: hint_class - 1 as their
    // hint mode, and the scale; 0 for what is not a texture.
    std::uint8_t hint_class = 0;
    double hint_scale = 1.0;
};

namespace main_menu_assets {
inline constexpr std::string_view welcome_font = "fonts/D750-Sans-Medium.ttf";
inline constexpr std::string_view button_font = "fonts/Harrow.ttf";
inline constexpr std::string_view back_sound = "sounds/menu_backA.ogg";
inline constexpr std::string_view background = "png/ui/ugc_splash.png";
// The 26 assets the main menu draws and plays.
std::span<const MainMenuAsset> required();
}  // namespace main_menu_assets

struct MainMenuPresentationContext {
    platform::WindowExtent extent;
    std::string player_name;
    std::uint16_t background_opacity = 1000;  // per mille
};

// Stateless: background, frame, name plate, the four tiles, the four wide
// buttons with their labels, the two navigation items and the logo; each
// control in the look of its visual state.
class MainMenuPresentation {
public:
    // Throws std::invalid_argument for an empty extent or an opacity above
    // 1000; the frontend never passes either.
    static ui::DrawList build(const MainMenuModel& model,
                              const MainMenuPresentationContext& context);
};

// The menus' cover rule: a 768 x 576 picture scaled to cover the window,
// centred and cropped, in window pixels.
ui::SpriteDrawCommand cover_background_sprite(std::string_view asset, platform::WindowExtent extent,
                                              std::uint16_t opacity_permille);

// That picture under a screen's own layer (canvas units), for a window the
// caller has checked is at least 1 x 1.
ui::DrawList with_cover_background(std::string_view asset, std::int32_t width, std::int32_t height,
                                   std::uint16_t opacity_permille, ui::DrawList layer);

}  // namespace quarrion::frontend
