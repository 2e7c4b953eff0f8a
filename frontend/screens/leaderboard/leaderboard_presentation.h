#pragma once
// The leaderboard screen's drawing and the two layouts that its pointer
// handling shares with it, so that hit tests and drawing agree. Canvas units
// (800 x 600) unless a comment says otherwise.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/screens/leaderboard/leaderboard_menu.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

// The width in canvas units of a text at a size; either may be empty.
using LeaderboardTextWidth = std::function<double(std::string_view text, double size)>;

struct LeaderboardPresentationContext {
    std::int32_t width = 0;  // window pixels
    std::int32_t height = 0;
    std::uint16_t opacity = 1000;            // the backdrop's, per mille
    LeaderboardTextWidth header_text_width;  // of a header key, translated
    LeaderboardTextWidth name_text_width;    // of a player name as it stands
};

struct LeaderboardClassicLayout {
    ui::DrawRect panel{2, 24, 796, 552};
    ui::DrawRect title{250, 20, 300, 80};
    ui::DrawRect type_dropdown{30, 110, 300, 20};
    ui::DrawRect scope_dropdown{340, 110, 200, 20};
    ui::DrawRect table{30, 150, 740, 350};  // where clicks reach the table
    ui::DrawRect back_button{30, 525, 100, 30};
};

struct LeaderboardVisibleColumn {
    std::uint64_t index = 0;  // in the type's definition
    ui::DrawRect rect;        // the header cell
};

struct LeaderboardGridLayout {
    double x = 40.0;
    double y = 150.0;
    double width = 720.0;
    double header_height = 25.0;  // body rows are as high
    ui::DrawRect vertical_scrollbar;
    ui::DrawRect horizontal_scrollbar;
    std::vector<LeaderboardVisibleColumn> columns;
    std::size_t visible_rows = 12;
    std::size_t visible_stat_columns = 0;
    bool has_vertical_scrollbar = false;
    bool has_horizontal_scrollbar = false;
};

namespace leaderboard_presentation_assets {
inline constexpr std::string_view backdrop = "png/ui/ugc_splash.png";
inline constexpr std::string_view frame = "png/ui/leaderboard_menu/ui_frame_leaderboard.png";
inline constexpr std::string_view header_left = "png/ui/common_elements/header/red_header_left.png";
inline constexpr std::string_view header_right =
    "png/ui/common_elements/header/red_header_right.png";
inline constexpr std::string_view filter_up = "png/ui/common_elements/filter_arrow_up.png";
inline constexpr std::string_view filter_down = "png/ui/common_elements/filter_arrow_down.png";
inline constexpr std::string_view filter_down_white =
    "png/ui/common_elements/filter_arrow_down_white.png";
inline constexpr std::string_view highlight_line =
    "png/ui/common_elements/buttons/highlight_line.png";
inline constexpr std::string_view highlight_glow =
    "png/ui/common_elements/buttons/highlight_glow.png";
inline constexpr std::string_view square_button =
    "png/ui/common_elements/buttons/button_square.png";
inline constexpr std::string_view arrow_up =
    "png/ui/common_elements/scroll_bar/scroll_bar_arrow_up.png";
inline constexpr std::string_view arrow_down =
    "png/ui/common_elements/scroll_bar/scroll_bar_arrow_down.png";
inline constexpr std::string_view arrow_left =
    "png/ui/common_elements/scroll_bar/scroll_bar_arrow_left.png";
inline constexpr std::string_view arrow_right =
    "png/ui/common_elements/scroll_bar/scroll_bar_arrow_right.png";
inline constexpr std::string_view thumb_top = "png/ui/common_elements/scroll_bar/scrollbar_top.png";
inline constexpr std::string_view thumb_mid = "png/ui/common_elements/scroll_bar/scrollbar_mid.png";
inline constexpr std::string_view thumb_bottom =
    "png/ui/common_elements/scroll_bar/scrollbar_bottom.png";
inline constexpr std::string_view thumb_left =
    "png/ui/common_elements/scroll_bar/scrollbar_left.png";
inline constexpr std::string_view thumb_hmid =
    "png/ui/common_elements/scroll_bar/scrollbar_hmid.png";
inline constexpr std::string_view thumb_right =
    "png/ui/common_elements/scroll_bar/scrollbar_right.png";
inline constexpr std::string_view back_icon = "png/ui/common_elements/nav_bar/back_icon.png";
}  // namespace leaderboard_presentation_assets

LeaderboardClassicLayout leaderboard_classic_layout();
LeaderboardGridLayout leaderboard_grid_layout(const LeaderboardMenuModel& model,
                                              const LeaderboardPresentationContext& context);
// A header's width when nothing measures it.
double fallback_header_width(std::string_view key);
// The name cut a code point at a time, with "...", until it measures 143 or
// less; unchanged without a measure.
std::string retail_fitted_player_name(std::string_view name,
                                      const LeaderboardPresentationContext& context);

class LeaderboardPresentation {
public:
    // Throws std::invalid_argument "invalid leaderboard presentation context"
    // for an empty window or an opacity above 1000.
    ui::DrawList build(const LeaderboardMenuModel& model,
                       const LeaderboardPresentationContext& context) const;
};

// The screen's drawing pieces.
namespace leaderboard_draw {
void solid(ui::DrawList& list, ui::DrawRect rect, ui::ColorRgba8 color);
void append_selection(ui::DrawList& list, ui::DrawRect rect);
void append_square_button(ui::DrawList& list, ui::DrawRect rect, std::string_view icon,
                          bool enabled);
void append_dropdown(ui::DrawList& list, ui::DrawRect rect, std::string_view label, bool enabled);
}  // namespace leaderboard_draw

}  // namespace quarrion::frontend
