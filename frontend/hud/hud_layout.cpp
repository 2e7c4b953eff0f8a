/*
 * Computes positions, sizes, colours and clock text for the in-match HUD from its arguments alone,
 * keeping no state between calls. Elements hang at fixed offsets from the centre line or a canvas
 * edge, so a larger canvas moves them apart without scaling them. Results stay fractional until a
 * caller converts them with to_top_left_y, or with to_layout_rect, which also rounds. Fill
 * fractions go through one clamp, so a bar cannot outgrow its frame.
 */
#include "frontend/hud/hud_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quarrion::frontend::hud_layout {

namespace {

double width_of(const ui::PixelExtent& extent) {
    return static_cast<double>(extent.width);
}

double height_of(const ui::PixelExtent& extent) {
    return static_cast<double>(extent.height);
}

double centre_of(const ui::PixelExtent& extent) {
    // Halved as a double, so an odd width keeps its half pixel: 1281 gives 640.5.
    return width_of(extent) * 0.5;
}

// NaN counts as empty.
double clamp_fraction(double fraction) {
    if (!(fraction > 0.0)) return 0.0;
    return fraction > 1.0 ? 1.0 : fraction;
}

std::int32_t round_to_int32(double value) {
    if (!std::isfinite(value)) return 0;
    const double rounded = std::round(value);
    // The limits are tested before the cast, since converting an out-of-range double is undefined.
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (rounded <= -2147483648.0) return INT32_MIN;
    if (rounded >= 2147483647.0) return INT32_MAX;
    return static_cast<std::int32_t>(rounded);
}

}  // namespace

ui::ColorRgba8 team_color(Team team) {
    switch (team) {
        case Team::blue:
            return {44, 117, 179, 255};
        case Team::green:
            return {137, 179, 44, 255};
        case Team::white:
            return {255, 255, 255, 255};
        default:
            return {128, 128, 128, 255};
    }
}

ui::ColorRgba8 block_count_color(int count) {
    return count > 0 ? enough_ammo_color : not_enough_ammo_color;
}

double to_top_left_y(double y, double height, const ui::PixelExtent& extent) {
    // The height is subtracted too, because y names the lower edge and the result names the upper
    // one. On a canvas 720 high, a bar at 13 that is 34 high starts at 673.
    return height_of(extent) - y - height;
}

ui::Rect to_layout_rect(const RectF& rect, const ui::PixelExtent& extent) {
    // Position and size are rounded separately, so the far edge can differ by a pixel from the
    // rounded sum: x 0.5 and width 0.5 become 1 and 1, ending at 2 rather than 1.
    return {round_to_int32(rect.x), round_to_int32(height_of(extent) - rect.y - rect.height),
            round_to_int32(rect.width), round_to_int32(rect.height)};
}

std::string format_clock(double seconds) {
    long long minutes = 0;
    long long rest = 0;
    if (seconds > 0.0) {
        // Clamped to the largest double below 2^63 before the conversion; only
        // the remainders matter.
        const double whole = std::min(std::trunc(seconds), 9223372036854774784.0);
        const auto total = static_cast<long long>(whole);
        // The second remainder drops the hours: 3725 seconds are 62 minutes and 5 seconds and read
        // 02:05, the same as 125 seconds.
        minutes = (total / 60) % 60;
        rest = total % 60;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", minutes, rest);
    return text;
}

double loaded_image_pixels(double size) {
    const double scaled = size * 0.64;
    // From 2^52 upwards a double has no fractional part left to cut. NaN fails the test as well
    // and is returned unchanged. Ordinary sizes lose their fraction: 33 gives 21.12 and then 21.
    if (!(std::fabs(scaled) < 4503599627370496.0)) return scaled;
    return std::trunc(scaled);
}

RectF health_bar_frame(const ui::PixelExtent& extent) {
    return {centre_of(extent) - 119.5, 13.0, 239.0, 34.0};
}

RectF health_bar_fill(const ui::PixelExtent& extent, double fraction) {
    const double f = clamp_fraction(fraction);
    // The left edge moves as the bar shrinks, so the bar scales about a point 35 from its full
    // left end. At half health it starts 17.5 further right and is 119.5 wide.
    return {centre_of(extent) - 119.5 + 35.0 - 35.0 * f, 13.0, 239.0 * f, 34.0};
}

HealthNumberDrawPasses health_number_draw_passes(const ui::PixelExtent& extent) {
    const double x0 = centre_of(extent) + 54.97 + 35.0;
    // The later passes are shifted right and down from the first, by 2.2 and by 0.2, so the
    // drawing order decides which copy ends up on top.
    return {{x0, 35.0, 0.0, 0.0}, {x0 + 2.2, 32.8, 0.0, 0.0}, {x0 + 0.2, 34.8, 0.0, 0.0}};
}

RectF class_portrait(const ui::PixelExtent& extent, bool large) {
    const double left = centre_of(extent) - 119.5 + 6.4;
    // Both sizes share one centre, at x = left and y = 36.6, so switching between them does not
    // move the portrait. The large one reaches slightly below the canvas.
    if (large) return {left - 40.131, -3.531, 80.262, 80.262};
    return {left - 29.4, 7.2, 58.8, 58.8};
}

double ammo_anchor_x(const ui::PixelExtent& extent) {
    return width_of(extent) - 80.0;
}

RectF ammo_panel(const ui::PixelExtent& extent) {
    // Same x and size as blocks_panel, which ends at 52, leaving a gap of 8 below this panel.
    // Change the two together to keep them aligned.
    return {width_of(extent) - 80.0 - 57.5 - 19.0, 60.0, 149.5, 40.0};
}

RectF blocks_panel(const ui::PixelExtent& extent) {
    return {width_of(extent) - 80.0 - 57.5 - 19.0, 12.0, 149.5, 40.0};
}

double ammo_icon_x(const ui::PixelExtent& extent) {
    return width_of(extent) - 80.0 - 57.5 - 19.0 - 50.0;
}

RectF jetpack_gauge(const ui::PixelExtent& extent) {
    return {width_of(extent) - 50.0 - 16.5, 196.0, 33.0, 130.0};
}

RectF jetpack_fill(const ui::PixelExtent& extent, double fraction) {
    // Since y is the lower edge, changing the height alone fills the gauge from the bottom up; a
    // fraction of 0.5 gives 65.
    return {width_of(extent) - 50.0 - 16.5, 196.0, 33.0, 130.0 * clamp_fraction(fraction)};
}

double jetpack_tool_icon_y(const ui::PixelExtent&) {
    return 130.0;
}

RectF active_equipment_icon(const ui::PixelExtent& extent) {
    // Centred 50 from the right edge, in line with the jetpack gauge above it.
    return {width_of(extent) - 50.0 - 24.75, 110.25, 49.5, 49.5};
}

RectF score_box(const ui::PixelExtent& extent) {
    return {12.0, height_of(extent) - 48.0, 200.0, 40.0};
}

double score_text_x(const ui::PixelExtent&) {
    return 22.0;
}

double head_count_text_width(bool has_max, int max) {
    if (!has_max) return 80.0;
    // Goes by the number of characters: 99 gives 90 and 100 gives 110.
    return std::to_string(max).size() > 2 ? 110.0 : 90.0;
}

double head_count_bar_width(bool has_max, int max) {
    if (!has_max) return 280.0;
    // Two text widths plus 120 for the middle: a maximum of 10 gives 300 and 100 gives 340. The
    // 280 used without a maximum fits the same sum with a text width of 80.
    return 2.0 * head_count_text_width(true, max) + 120.0;
}

HeadCountLayout head_count(const ui::PixelExtent& extent, double bar_width) {
    const double c = centre_of(extent);
    // Only the bar follows bar_width; the text anchors keep fixed distances from the centre.
    return {c - bar_width * 0.5, c - 60.0 - 23.0 - 80.0, c + 60.0 + 23.0 - 4.0,
            height_of(extent) - 48.0, 80.0};
}

TeamProgressLayout team_progress(const ui::PixelExtent& extent, Team team, bool below_head_count) {
    const double c = centre_of(extent);
    double b = height_of(extent) - 40.0;
    // Moves everything down by exactly one frame height: at 720 high the frame drops from 670 to
    // 630.
    if (below_head_count) b -= 40.0;
    TeamProgressLayout layout;
    layout.frame = {c - 140.0, b - 10.0, 280.0, 40.0};
    layout.text_y = b + 14.0;
    if (team == Team::blue) {
        layout.icon = {c - 48.0 - 28.0, b - 5.0, 32.0, 32.0};
        layout.text_x = c - 84.0 - 4.0;
    } else {
        // Blue sits left of the centre and the other teams right of it; neutral is pulled back by
        // 50, which puts its icon at c - 2.
        const double g = team == Team::neutral ? -50.0 : 0.0;
        layout.icon = {c + 48.0 + g, b - 5.0, 32.0, 32.0};
        layout.text_x = c + 84.0 + g;
    }
    return layout;
}

TimerMetrics timer_metrics(const ui::PixelExtent& extent, TimerPlacement placement,
                           bool below_minimap) {
    const double h = height_of(extent);
    double x0 = 0.0;
    double y = 0.0;
    if (placement == TimerPlacement::top_right) {
        x0 = width_of(extent) - 78.0;
        // below_minimap counts in this corner only; the centred timer ignores it.
        y = below_minimap ? h - 190.0 : h - 40.0;
    } else {
        x0 = centre_of(extent) + 2.0;
        y = h - 48.0;
    }
    // The remaining positions derive from x and y, so the timer moves as one piece. At 1280 wide
    // the corner frame runs from 1145 to 1260.
    const double x = x0 - 57.0;
    TimerMetrics metrics;
    metrics.frame = {x, y, 115.0, 40.0};
    metrics.shadow_x = x + 42.0;
    metrics.shadow_y = y - 12.0;
    metrics.text_x = x + 40.0;
    metrics.text_y = y - 10.0;
    metrics.icon_centre_x = x + 24.0;
    metrics.icon_centre_y = y;
    metrics.icon_width = 25.6;
    metrics.icon_height = 25.6;
    metrics.top_right = placement == TimerPlacement::top_right;
    return metrics;
}

TerritoryBaseLayout territory_base(const ui::PixelExtent& extent, std::size_t, std::uint8_t slot,
                                   double progress, bool highlighted) {
    const double ax = width_of(extent) - 70.0;
    // Each slot sits 32 below the one before: at 720 high, slot 0 is at 506 and slot 2 at 442.
    const double ay = height_of(extent) - 214.0 - 32.0 * slot;
    // Progress arrives as a percentage: 40 becomes 0.4 and fills 40.96 of the normal 102.4.
    const double p = clamp_fraction(progress / 100.0);
    struct Row {
        double bar_x, bar_y, bar_width, bar_height;
        double letter_x, letter_y, letter_width, letter_height;
        double scale;
    };
    static constexpr Row normal{-51.2, -12.8, 102.4, 25.6, -83.2, -14.72, 20.8, 25.28, 0.8};
    // Bar values and scale are 1.2 times the normal row and the letter's size is 1.44 times, so a
    // change to one row needs a matching change here. Both bars stay centred on the anchor.
    static constexpr Row large{-61.44,   -15.36, 122.88,  30.72, -107.52,
                               -18.1248, 29.952, 36.4032, 0.96};
    const Row& row = highlighted ? large : normal;
    TerritoryBaseLayout layout;
    layout.backplate = {ax + row.bar_x, ay + row.bar_y, row.bar_width, row.bar_height};
    layout.fill = {ax + row.bar_x, ay + row.bar_y, row.bar_width * p, row.bar_height};
    layout.frame = layout.backplate;
    layout.letter = {ax + row.letter_x, ay + row.letter_y, row.letter_width, row.letter_height};
    layout.anchor_x = ax;
    layout.anchor_y = ay;
    layout.scale = row.scale;
    return layout;
}

}  // namespace quarrion::frontend::hud_layout
