/*
 * Decides whether a player's name can be seen, where its label lands on the screen and how large
 * it is, and builds the draw commands for such labels. World positions are in cells with z growing
 * downwards. The sight test and the crosshair test both march a unit ray through the voxels, while
 * the projection turns the offset from the eye into view axes and then into pixels. The projection
 * does not look at the map, so cover has to be tested separately. No state is kept between calls.
 */
#include "frontend/hud/player_name_projection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "frontend/hud/game_hud_assets.h"
#include "frontend/hud/game_hud_presentation_parts.h"
#include "frontend/hud/hud_layout.h"
#include "world/map/vxl_map.h"
#include "world/map/vxl_map_limits.h"

namespace quarrion::frontend {

namespace {

constexpr double sample_start = 0.25;
// A solid cell can go unnoticed where the ray cuts less than this length through it, as at a
// clipped corner.
constexpr double sample_step = 0.125;

// The sight test and the projection share this point, so cover is tested for the place where the
// label is drawn.
world::Vec3 label_point(world::Vec3 player) {
    return {player.x, player.y, player.z - 1.0};
}

double length_of(world::Vec3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Whether a solid sample lies on the ray from start before `end`. Samples
// eight to a cell mostly fall in the cell before them, whose answer stands.
bool blocked(const world::VxlMap& map, world::Vec3 eye, world::Vec3 unit, double end) {
    // NaN equals nothing, so the first sample always looks its cell up; a plain 0 would match a
    // ray starting in cell 0, 0, 0 and take that cell for empty.
    double cell[3] = {std::nan(""), 0.0, 0.0};
    bool cell_solid = false;
    for (int i = 0;; ++i) {
        const double t = sample_start + sample_step * i;
        // An end at or below 0.25 admits no sample, so a very near target counts as unblocked.
        if (!(t < end)) return false;
        const world::Vec3 point{eye.x + t * unit.x, eye.y + t * unit.y, eye.z + t * unit.z};
        const double x = std::floor(point.x);
        const double y = std::floor(point.y);
        const double z = std::floor(point.z);
        if (!(x == cell[0] && y == cell[1] && z == cell[2])) {
            // Outside the map counts as solid, so a ray that leaves the map is blocked there.
            cell_solid = solid(map, point);
            cell[0] = x;
            cell[1] = y;
            cell[2] = z;
        }
        if (cell_solid) return true;
    }
}

}  // namespace

// Projects the offset onto three perpendicular unit axes. At yaw 0 and pitch 0 the camera looks
// along negative x: an offset of (-10, 0, 0) gives forward 10, and (0, 0, -2) gives up 2. A
// positive pitch tilts the view downwards, towards growing z.
ViewOffset view_offset(world::Vec3 d, double yaw_degrees, double pitch_degrees) {
    const double y = yaw_degrees * std::numbers::pi / 180.0;
    const double p = pitch_degrees * std::numbers::pi / 180.0;
    const double cy = std::cos(y);
    const double sy = std::sin(y);
    const double cp = std::cos(p);
    const double sp = std::sin(p);
    return {d.x * (-cy * cp) + d.y * (-sy * cp) + d.z * sp, d.x * sy + d.y * (-cy),
            d.x * (-sp * cy) + d.y * (-sp * sy) + d.z * (-cp)};
}

bool solid(const world::VxlMap& map, world::Vec3 point) {
    // These checks must come before the casts: converting a double beyond the unsigned range is
    // undefined, and -0.5 would truncate to cell 0 and pass as inside the map.
    if (!finite_point(point) || point.x < 0.0 || point.y < 0.0 || point.z < 0.0) return true;
    if (point.x >= world::vxl_map_limits::width || point.y >= world::vxl_map_limits::length ||
        point.z >= world::vxl_map_limits::depth)
        return true;
    return map.solid(static_cast<std::uint32_t>(point.x), static_cast<std::uint32_t>(point.y),
                     static_cast<std::uint32_t>(point.z));
}

bool retail_player_name_has_line_of_sight(const world::VxlMap& map, world::Vec3 eye,
                                          world::Vec3 player) {
    if (!finite_point(eye) || !finite_point(player)) return false;
    const world::Vec3 target = label_point(player);
    const world::Vec3 d{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const double length = length_of(d);
    // The lower bound also keeps the division below away from zero.
    if (!(length > 0.05 && length < 80.0)) return false;
    const world::Vec3 unit{d.x / length, d.y / length, d.z / length};
    // Stopping 0.55 short keeps solid voxels close around the label point from hiding it. With the
    // label 10 cells away the samples run from 0.25 to 9.375, the last one under 9.45; nearer than
    // 0.8 none is taken and the label counts as seen.
    return !blocked(map, eye, unit, length - 0.55);
}

// Clips the ray against the box one axis at a time: start and end bound the stretch of the ray
// that lies between the faces handled so far, and the box is missed once that stretch is empty.
// The direction need not be a unit vector, as it is normalised first so that distances come out in
// cells.
std::optional<double> retail_player_name_crosshair_hit(const world::VxlMap& map, world::Vec3 eye,
                                                       world::Vec3 direction, world::Vec3 player,
                                                       bool crouched) {
    if (!finite_point(eye) || !finite_point(direction) || !finite_point(player))
        return std::nullopt;
    const double length = length_of(direction);
    if (!(length > 1e-12)) return std::nullopt;
    const world::Vec3 unit{direction.x / length, direction.y / length, direction.z / length};
    const double height = crouched ? 1.35 : 2.25;
    // With z growing downwards, the box reaches 0.45 above the position and the height below it:
    // 2.7 cells in all when standing, 1.8 when crouched.
    const double lows[3] = {player.x - 0.45, player.y - 0.45, player.z - 0.45};
    const double highs[3] = {player.x + 0.45, player.y + 0.45, player.z + height};
    const double origin[3] = {eye.x, eye.y, eye.z};
    const double dir[3] = {unit.x, unit.y, unit.z};
    double start = 0.0;
    double end = 100.0;
    for (int axis = 0; axis < 3; ++axis) {
        // A ray parallel to these two faces lies between them all along or misses the box;
        // dividing by a component near 0 could give infinities or NaN.
        if (std::fabs(dir[axis]) <= 1e-12) {
            if (origin[axis] < lows[axis] || origin[axis] > highs[axis]) return std::nullopt;
            continue;
        }
        double enter = (lows[axis] - origin[axis]) / dir[axis];
        double leave = (highs[axis] - origin[axis]) / dir[axis];
        // A ray running towards lower coordinates meets the high face first.
        if (enter > leave) std::swap(enter, leave);
        start = std::max(start, enter);
        end = std::min(end, leave);
        if (start > end) return std::nullopt;
    }
    if (end < 0.0 || start > 100.0) return std::nullopt;
    const double distance = std::max(start, 0.0);
    // An eye inside the box leaves start at 0 and so reports no hit.
    if (distance <= 0.05) return std::nullopt;
    // From 10 cells away straight along x the box is entered at 9.55, and the voxels are checked
    // up to 9.5.
    if (blocked(map, eye, unit, distance - 0.05)) return std::nullopt;
    return distance;
}

RetailPlayerNameProjection project_retail_player_name(world::Vec3 eye, world::Vec3 player,
                                                      double yaw_degrees, double pitch_degrees,
                                                      double fov_degrees, std::uint32_t width,
                                                      std::uint32_t height) {
    RetailPlayerNameProjection out;
    if (!finite_point(eye) || !finite_point(player) || !std::isfinite(yaw_degrees) ||
        !std::isfinite(pitch_degrees) || !std::isfinite(fov_degrees) || width == 0 || height == 0 ||
        !(fov_degrees > 1.0 && fov_degrees < 179.0))
        return out;
    const world::Vec3 target = label_point(player);
    const world::Vec3 d{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const double distance = length_of(d);
    if (!(distance > 0.05 && distance < 80.0)) return out;
    const auto [forward, right, up] = view_offset(d, yaw_degrees, pitch_degrees);
    // Points behind the eye must go before the divisions by forward, which would mirror them onto
    // the screen.
    if (!(forward > 0.05)) return out;
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    // Dividing by 360 halves the angle while converting it to radians. The field of view is the
    // vertical one; the horizontal extent follows from the aspect ratio.
    const double t = std::tan(fov_degrees * std::numbers::pi / 360.0);
    const double u = right / ((w / h) * forward * t);
    const double v = up / (forward * t);
    if (std::fabs(u) > 1.0 || std::fabs(v) > 1.0) return out;
    // u and v run from -1 to 1 across the view, and v is flipped because pixels grow downwards. At
    // 1600 x 900 with a 90 degree field, 10 forward and 4 right give u = 0.225 and x = 980.
    out.x = (u * 0.5 + 0.5) * w;
    out.y = (0.5 - v * 0.5) * h;
    out.distance = distance;
    // The power of 0.7 makes the text shrink more slowly than true perspective. Straight ahead, at
    // height 900 and 90 degrees, 50 cells give about 20.9, while 10 cells give about 33.8 and are
    // held at 30.
    out.font_size =
        std::clamp((h / (2.0 * t)) * (std::pow(distance, 0.7) * 0.15) / forward, 8.0, 30.0);
    out.visible = true;
    return out;
}

RetailWorldLabelBox retail_world_label_box(double size) {
    // Written as a negation so that NaN, which fails the comparison, lands in the smallest box.
    if (!(size >= 4.0)) return {4.0, 16.0, 6.0};
    if (size > 96.0) return {96.0, 384.0, 144.0};
    return {size, 4.0 * size, 1.5 * size};
}

ui::ColorRgba8 death_camera_name_color(std::uint8_t team) {
    if (team == 2) return hud_layout::team_color(hud_layout::Team::blue);
    if (team == 3) return hud_layout::team_color(hud_layout::Team::green);
    return {255, 255, 255, 255};
}

ui::ColorRgba8 crosshair_name_color(std::optional<std::uint8_t> local_team,
                                    std::uint8_t player_team) {
    const auto playing = [](std::uint8_t team) { return team == 2 || team == 3; };
    // Local team 2 sees team 3 in red, but a local team other than 2 and 3 sees both in white.
    if (local_team && playing(*local_team) && playing(player_team) && *local_team != player_team)
        return {255, 64, 54, 255};
    return {255, 255, 255, 255};
}

namespace {

// The three label builders below share this helper, so a change to the alignment or fit affects
// them together.
ui::TextDrawCommand centred_label(std::string_view words, std::string_view font, double size,
                                  ui::DrawRect rect, ui::ColorRgba8 color) {
    ui::TextDrawCommand command =
        hud_draw::text(words, font, size, rect, ui::VerticalTextAlignment::LineCenter, color);
    command.horizontal = ui::HorizontalTextAlignment::Center;
    command.fit = ui::TextFit::Shrink;
    return command;
}

}  // namespace

ui::TextDrawCommand death_camera_name_label(std::string_view name,
                                            const RetailPlayerNameProjection& projection,
                                            ui::ColorRgba8 color) {
    const double size = projection.font_size;
    // Half the width and half the height are taken off to centre the box on the point: a size of
    // 20 gives a box 27 high that starts 13.5 above it.
    return centred_label(name, game_hud_assets::feed_font, size,
                         {projection.x - 180.0, projection.y - 0.675 * size, 360.0, 1.35 * size},
                         color);
}

ui::TextDrawCommand crosshair_name_label(std::string_view name, std::uint32_t width,
                                         std::uint32_t height, ui::ColorRgba8 color) {
    // Dividing by 2.0 keeps the half pixel of an odd size: a width of 1365 puts the left edge at
    // 502.5.
    return centred_label(name, game_hud_assets::feed_font, 14.0,
                         {width / 2.0 - 180.0, height / 2.0 + 13.0, 360.0, 20.0}, color);
}

ui::TextDrawCommand world_number_label(std::string_view digits, std::string_view font, double x,
                                       double y, const RetailWorldLabelBox& box,
                                       ui::ColorRgba8 color) {
    return centred_label(digits, font, box.size,
                         {x - box.width * 0.5, y - box.height * 0.5, box.width, box.height}, color);
}

}  // namespace quarrion::frontend
