#pragma once
// The join menu and connect-by-address screens, and the drawing pieces the
// server browser shares with them: the checked context, the covering
// backdrop, the back item and the large text button.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "frontend/screens/menus/main_menu_presentation.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

class JoinMatchMenuModel;
class DirectConnectMenuModel;

namespace join_match_assets {
inline constexpr std::string_view favourite_star_button =
    "png/ui/server select/favourite_star_button.png";
// The 38 assets the join screens and the server browser draw and play.
std::span<const MainMenuAsset> required();
}  // namespace join_match_assets

struct JoinMatchPresentationContext {
    ui::PixelExtent window;
    std::uint16_t background_opacity = 1000;  // per mille
};

namespace join_draw {

inline constexpr ui::ColorRgba8 navigation_text{232, 207, 78, 255};

// Throws std::invalid_argument for a window that is not at least 1 x 1 or an
// opacity above 1000.
void validate_context(ui::PixelExtent window, std::uint16_t opacity);
// A one-line text, its descent-to-ascent span centred in the rectangle,
// shrunk to fit; callers set alignment and case.
ui::TextDrawCommand label(std::string text, std::string_view font, double size, ui::DrawRect rect,
                          ui::ColorRgba8 color);
// A sprite of the texture with the sampling and hints its entry in `assets`
// gives (linear and no hints for a texture not listed).
ui::SpriteDrawCommand listed_sprite(std::span<const MainMenuAsset> assets, std::string_view texture,
                                    ui::DrawRect rect);
// The same over the join screens' own list.
ui::SpriteDrawCommand asset_sprite(std::string_view texture, ui::DrawRect rect);
// The caption "BACK" and its arrow, dimmed unless hovered or pressed.
void append_back_item(ui::DrawList& list, double left, double bottom, double height,
                      WidgetVisualState state);
// The large three-piece button with an optional icon and its centred label.
void append_text_button(ui::DrawList& list, ui::DrawRect rect, std::string_view label,
                        WidgetVisualState state, double size, bool wrap, std::string_view icon);
// The backdrop under a screen's layer.
ui::DrawList with_backdrop(const ui::PixelExtent& window, std::uint16_t opacity,
                           ui::DrawList layer);

}  // namespace join_draw

class JoinMatchPresentation {
public:
    ui::DrawList build(const JoinMatchMenuModel& model,
                       const JoinMatchPresentationContext& context) const;
    ui::DrawList build_layer(const JoinMatchMenuModel& model) const;
};

class DirectConnectPresentation {
public:
    ui::DrawList build(const DirectConnectMenuModel& model,
                       const JoinMatchPresentationContext& context) const;
    ui::DrawList build_layer(const DirectConnectMenuModel& model) const;
};

}  // namespace quarrion::frontend
