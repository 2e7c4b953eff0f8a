/*
 * Gives the create-match sources one palette, shared texture paths and the helpers that draw with
 * them. draw_rect turns a ui::Rect into the ui::DrawRect that sprite, solid and text take, while
 * callers that need offsets build a ui::DrawRect from doubles themselves. The lobby panel edits
 * the last command of the list right after calling text, so text has to leave its own command
 * there.
 */
#pragma once
// The create-match screen's small drawing operations and named colours,
// shared by its sources; not for other screens.
#include <string>
#include <string_view>

#include "ui/draw_list.h"

namespace quarrion::frontend::create_match_draw {

// The colours down to settings_panel are opaque, with an alpha of 255.
inline constexpr ui::ColorRgba8 disabled_grey{104, 104, 104, 255};
inline constexpr ui::ColorRgba8 control_hover{111, 105, 76, 255};
inline constexpr ui::ColorRgba8 control_grey{83, 83, 83, 255};
inline constexpr ui::ColorRgba8 row_dark{24, 21, 14, 255};
inline constexpr ui::ColorRgba8 row_grey{57, 53, 44, 255};
inline constexpr ui::ColorRgba8 cream{244, 236, 187, 255};
inline constexpr ui::ColorRgba8 white{255, 255, 255, 255};
inline constexpr ui::ColorRgba8 black{0, 0, 0, 255};
inline constexpr ui::ColorRgba8 settings_panel{27, 30, 1, 255};

// These views refer to string literals, so they stay valid for the whole program.
inline constexpr std::string_view white_texture = "png/high/white.png";
inline constexpr std::string_view panel_frame = "png/ui/common_elements/panels/ui_panel_frame.png";
inline constexpr std::string_view header_frame =
    "png/ui/settings/settings_common/settings_matchsettings_frame.png";

ui::DrawRect draw_rect(ui::Rect rect);
void sprite(ui::DrawList& list, std::string_view texture, ui::DrawRect rect,
            ui::ColorRgba8 tint = white, std::uint16_t brightness = 1000);
void solid(ui::DrawList& list, ui::DrawRect rect, ui::ColorRgba8 colour,
           std::uint16_t brightness = 1000);
// One line, centred vertically, shrunk to fit; the row font unless given.
void text(ui::DrawList& list, std::string content, ui::DrawRect rect, double size,
          ui::ColorRgba8 colour, ui::HorizontalTextAlignment alignment,
          ui::TextTransform transform = ui::TextTransform::None, std::string_view font = {},
          std::uint16_t brightness = 1000);

}  // namespace quarrion::frontend::create_match_draw
