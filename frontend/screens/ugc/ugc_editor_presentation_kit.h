#pragma once
// What the map editor's menus (the lobby browser, the lobby and the in-editor
// settings panel) draw with: the frame context, the colours, textures and
// fonts, the asset list, and the helpers that append panels, buttons and the
// background to a draw list. Layers are in canvas units; only the background
// is in window pixels.
#include <cstdint>
#include <span>
#include <string_view>

#include "frontend/screens/menus/main_menu_model.h"
#include "frontend/screens/menus/main_menu_presentation.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

struct UgcEditorPresentationContext {
    std::int32_t width = 0;                   // drawable pixels, at least 1
    std::int32_t height = 0;                  // drawable pixels, at least 1
    std::uint16_t background_opacity = 1000;  // per mille, 0..1000
    std::string_view player_name;
};

namespace ugc_editor_assets {
inline constexpr std::string_view title_font = "fonts/Harrow.ttf";
inline constexpr std::string_view row_font = "fonts/D750-Sans-Medium.ttf";
inline constexpr std::string_view header_font = "fonts/Edo.ttf";
// What the editor screens draw and play, for preloading.
std::span<const MainMenuAsset> required();
}  // namespace ugc_editor_assets

namespace ugc_editor_kit {

inline constexpr ui::ColorRgba8 control_grey{83, 83, 83, 255};
inline constexpr ui::ColorRgba8 selected_green{146, 241, 141, 255};
inline constexpr ui::ColorRgba8 unavailable{146, 141, 111, 255};
inline constexpr ui::ColorRgba8 row_dark{24, 21, 14, 255};
inline constexpr ui::ColorRgba8 row_grey{57, 53, 44, 255};
inline constexpr ui::ColorRgba8 white{255, 255, 255, 255};
inline constexpr ui::ColorRgba8 text_color{244, 236, 187, 255};
inline constexpr ui::ColorRgba8 black{0, 0, 0, 255};
inline constexpr ui::ColorRgba8 status_gold{215, 189, 83, 255};  // the status box's edge

inline constexpr std::string_view collapse_minus = "png/ui/common_elements/collapse_minus.png";
inline constexpr std::string_view arrow_left =
    "png/ui/common_elements/scroll_bar/scroll_bar_arrow_left.png";
inline constexpr std::string_view arrow_right =
    "png/ui/common_elements/scroll_bar/scroll_bar_arrow_right.png";
inline constexpr std::string_view arrow_up =
    "png/ui/common_elements/scroll_bar/scroll_bar_arrow_up.png";
inline constexpr std::string_view arrow_down =
    "png/ui/common_elements/scroll_bar/scroll_bar_arrow_down.png";
inline constexpr std::string_view panel_frame = "png/ui/common_elements/panels/ui_panel_frame.png";
inline constexpr std::string_view large_frame = "png/ui/common_elements/frames/ui_frame_large.png";
inline constexpr std::string_view highlight_line =
    "png/ui/common_elements/buttons/highlight_line.png";
inline constexpr std::string_view highlight_glow =
    "png/ui/common_elements/buttons/highlight_glow.png";

// A sprite over the whole rectangle, smooth and white (panel frames).
ui::SpriteDrawCommand frame_sprite(std::string_view texture, ui::DrawRect rect);
// A point-sampled white sprite (highlights, button faces).
ui::SpriteDrawCommand button_sprite(std::string_view texture, ui::DrawRect rect);
void solid(ui::DrawList& list, ui::DrawRect rect, ui::ColorRgba8 color);
ui::TextDrawCommand text(std::string_view content, ui::DrawRect rect, double size,
                         ui::HorizontalTextAlignment alignment, ui::TextTransform transform,
                         std::string_view font, std::uint16_t colour_scale = 1000,
                         ui::ColorRgba8 color = text_color);
void append_panel(ui::DrawList& list, ui::DrawRect panel, ui::DrawRect header,
                  std::string_view title, bool centred, double header_text_width = 0);
void append_back(ui::DrawList& list, ui::DrawRect rect, std::string_view label,
                 WidgetVisualState state);
void append_button(ui::DrawList& list, ui::DrawRect rect, std::string_view label,
                   WidgetVisualState state, double text_size);
void append_square_button(ui::DrawList& list, ui::DrawRect rect, std::string_view icon,
                          bool enabled);
// The background cover picture under the layer, in `out`.
void prepend_background(ui::DrawList& out, ui::DrawList layer,
                        const UgcEditorPresentationContext& context);
// Throws std::invalid_argument "invalid UGC editor presentation context" for
// an extent below 1 x 1 or an opacity above 1000.
void check_context(const UgcEditorPresentationContext& context);

}  // namespace ugc_editor_kit
}  // namespace quarrion::frontend
