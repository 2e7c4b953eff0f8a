#pragma once
// Pure placement of the in-match HUD. Every function takes the HUD canvas
// extent and works bottom-up: x grows to the right from the left edge, y grows
// upwards from the bottom edge, and a rectangle's (x, y) is its lower-left
// corner. Draw commands are top-down, so callers convert with to_top_left_y.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/draw_list.h"

namespace quarrion::frontend::hud_layout {

struct RectF {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    friend bool operator==(const RectF&, const RectF&) = default;
};

// The side a HUD element belongs to; any other value is coloured as neutral.
enum class Team : std::uint8_t { blue = 0, green = 1, white = 2, neutral = 3 };

enum class TimerPlacement : std::uint8_t { centre = 0, top_right = 1 };

inline constexpr ui::ColorRgba8 enough_ammo_color{255, 228, 0, 255};
inline constexpr ui::ColorRgba8 not_enough_ammo_color{204, 28, 24, 255};

struct HeadCountLayout {
    double bar_x = 0.0;
    double left_text_x = 0.0;
    double right_text_x = 0.0;
    double y = 0.0;
    double text_width = 0.0;
};

struct TeamProgressLayout {
    RectF frame;
    RectF icon;
    double text_x = 0.0;
    double text_y = 0.0;
};

struct TerritoryBaseLayout {
    RectF backplate;
    RectF fill;
    RectF frame;
    RectF letter;
    double anchor_x = 0.0;
    double anchor_y = 0.0;
    double scale = 0.0;
};

struct TimerMetrics {
    RectF frame;
    double shadow_x = 0.0;
    double shadow_y = 0.0;
    double text_x = 0.0;
    double text_y = 0.0;
    double icon_centre_x = 0.0;
    double icon_centre_y = 0.0;
    double icon_width = 0.0;
    double icon_height = 0.0;
    bool top_right = false;
};

// Three text anchors (width and height 0) in drawing order.
struct HealthNumberDrawPasses {
    RectF first;
    RectF second;
    RectF third;
};

ui::ColorRgba8 team_color(Team team);
ui::ColorRgba8 block_count_color(int count);
double to_top_left_y(double y, double height, const ui::PixelExtent& extent);
ui::Rect to_layout_rect(const RectF& rect, const ui::PixelExtent& extent);
// "MM:SS" of the whole seconds, hours dropped; zero, negative, NaN and values
// too large for a 64-bit count are handled without undefined conversions.
std::string format_clock(double seconds);
double loaded_image_pixels(double size);

RectF health_bar_frame(const ui::PixelExtent& extent);
RectF health_bar_fill(const ui::PixelExtent& extent, double fraction);
HealthNumberDrawPasses health_number_draw_passes(const ui::PixelExtent& extent);
RectF class_portrait(const ui::PixelExtent& extent, bool large);

double ammo_anchor_x(const ui::PixelExtent& extent);
RectF ammo_panel(const ui::PixelExtent& extent);
RectF blocks_panel(const ui::PixelExtent& extent);
double ammo_icon_x(const ui::PixelExtent& extent);
RectF jetpack_gauge(const ui::PixelExtent& extent);
RectF jetpack_fill(const ui::PixelExtent& extent, double fraction);
double jetpack_tool_icon_y(const ui::PixelExtent& extent);
RectF active_equipment_icon(const ui::PixelExtent& extent);

RectF score_box(const ui::PixelExtent& extent);
double score_text_x(const ui::PixelExtent& extent);
double head_count_text_width(bool has_max, int max);
double head_count_bar_width(bool has_max, int max);
HeadCountLayout head_count(const ui::PixelExtent& extent, double bar_width);
TeamProgressLayout team_progress(const ui::PixelExtent& extent, Team team, bool below_head_count);
TimerMetrics timer_metrics(const ui::PixelExtent& extent, TimerPlacement placement,
                           bool below_minimap);
TerritoryBaseLayout territory_base(const ui::PixelExtent& extent, std::size_t base_count,
                                   std::uint8_t slot, double progress, bool highlighted);

}  // namespace quarrion::frontend::hud_layout
