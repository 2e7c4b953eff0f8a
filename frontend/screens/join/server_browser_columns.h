#pragma once
// The server browser's table declared once: its columns (key, header, place,
// order, cell text and fit) and its geometry (header band, rows, scroll
// arrows and thumb), with the one hit test that the browser's clicks and its
// drawing both use. A new column is a row of the table and an enumerator.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frontend/screens/join/server_browser_model.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

struct ServerBrowserColumn {
    ServerSortColumn key = ServerSortColumn::name;
    std::string_view header;  // a text key
    std::int32_t left = 0;    // design units
    std::int32_t width = 0;
    ui::TextFit fit = ui::TextFit::ScaleToWidth;
    std::string (*cell_text)(const ServerBrowserEntry&) = nullptr;
    // True when `a` comes before `b` in the ascending order; the model gives
    // a mode title as the player's language reads it.
    bool (*before)(const ServerBrowserEntry& a, const ServerBrowserEntry& b,
                   const ServerBrowserModel& model) = nullptr;
};

// The columns from left to right, one per ServerSortColumn in its order.
std::span<const ServerBrowserColumn> server_browser_columns();
// The column of the key; the ping column for a value outside the enumeration.
const ServerBrowserColumn& server_browser_column(ServerSortColumn key);

// The table's geometry in design units; ranges are inclusive.
namespace server_table {
inline constexpr std::int32_t header_top = 164;
inline constexpr std::int32_t header_bottom = 190;
inline constexpr std::int32_t left = 69;
inline constexpr std::int32_t right = 516;
inline constexpr std::int32_t top = 191;
inline constexpr std::int32_t bottom = 460;
inline constexpr std::int32_t row_height = 18;
// The rows the list's drawn height holds whole.
inline constexpr std::size_t row_capacity = (bottom - top + 1) / row_height;
// The arrows above and below the bar, and the bar between them, where the
// thumb travels from thumb_top down by thumb_travel.
inline constexpr ui::Rect scroll_up{512, 163, 20, 20};
inline constexpr ui::Rect scroll_down{512, 445, 20, 20};
inline constexpr ui::Rect scroll_track{512, 184, 20, 260};
inline constexpr double thumb_top = 182.0;
inline constexpr double thumb_travel = 204.0;
inline constexpr double thumb_height = 60.0;
inline constexpr double thumb_left = 516.0;
inline constexpr double thumb_width = 12.0;

// The thumb's top edge for a list scrolled to `first` of `last` (0 < last).
double thumb_y(std::size_t first, std::size_t last);
}  // namespace server_table

// The screen's other controls in design units, which the clicks and the
// hover of the drawing share.
namespace server_browser_controls {
inline constexpr ui::Rect back{45, 532, 135, 45};
inline constexpr ui::Rect previous_source{140, 88, 28, 36};
inline constexpr ui::Rect next_source{273, 88, 28, 36};
inline constexpr ui::Rect empty_filter{530, 88, 38, 34};
inline constexpr ui::Rect full_filter{706, 88, 38, 34};
inline constexpr ui::Rect refresh{288, 470, 120, 30};
inline constexpr ui::Rect favourite{417, 470, 113, 30};
inline constexpr ui::Rect connect{543, 447, 190, 54};
inline constexpr std::size_t region_tab_count = 4;
// The tab of the region at `index`, its label's place.
constexpr ui::Rect region_tab(std::size_t index) {
    return {61 + 120 * static_cast<std::int32_t>(index), 125, 110, 25};
}
}  // namespace server_browser_controls

struct ServerTableHit {
    enum class Part : std::uint8_t { header, row, scroll_up, scroll_down, scroll_track };
    Part part = Part::header;
    ServerSortColumn column = ServerSortColumn::name;  // a header's column
    std::size_t row = 0;                               // a row's place below the first one shown
    double fraction = 0.0;  // the bar: where the thumb's middle comes, not clamped
};

// What of the table lies under a point; nothing outside it.
std::optional<ServerTableHit> hit_server_table(ui::Point point);

}  // namespace quarrion::frontend
