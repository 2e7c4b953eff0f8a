/*
 * Decides which objective zones concern a player, whether standing in one tints the view, and how
 * its billboard looks, grows and lands on the window. Projection and drawing are separate steps:
 * project_objective_indicator yields a position, size and mode, and append_objective_indicator
 * turns them into sprites. The mode is either an icon over the target or, for a target away from
 * the view axis, a pointer on a circle around the window's centre. Bad numeric input leads to an
 * invisible projection, which draws nothing.
 */
#include "frontend/hud/objective_indicator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "frontend/hud/game_hud_assets.h"
#include "frontend/hud/player_name_projection.h"

namespace quarrion::frontend {

namespace {

bool finite_zone(const ObjectiveZoneVolume& zone) {
    return finite_point(world::Vec3{zone.first_x, zone.first_y, zone.first_z}) &&
           finite_point(world::Vec3{zone.second_x, zone.second_y, zone.second_z});
}

struct NamedBillboard {
    std::string_view key;
    std::string_view asset;
};

// Searched before a path is built from the key. The built path would be the same for each row
// except "vip", which has to lead to vip_icon.png.
constexpr std::array<NamedBillboard, 15> named_billboards{{
    {"base_icon", "png/ui/base_icon.png"},
    {"MultiHill", "png/ui/MultiHill.png"},
    {"OccupationTarget", "png/ui/OccupationTarget.png"},
    {"diamond_dropoff", "png/ui/diamond_dropoff.png"},
    {"vip", "png/ui/vip_icon.png"},
    {"vip_icon", "png/ui/vip_icon.png"},
    {"vip_icon_256x256", "png/ui/vip_icon_256x256.png"},
    {"tc_billboard_a", "png/ui/tc_billboard_a.png"},
    {"tc_billboard_b", "png/ui/tc_billboard_b.png"},
    {"tc_billboard_c", "png/ui/tc_billboard_c.png"},
    {"tc_billboard_d", "png/ui/tc_billboard_d.png"},
    {"tc_billboard_e", "png/ui/tc_billboard_e.png"},
    {"tc_billboard_f", "png/ui/tc_billboard_f.png"},
    {"tc_billboard_g", "png/ui/tc_billboard_g.png"},
    {"spawn_icon", "png/ui/spawn_icon.png"},
}};

constexpr std::size_t max_billboard_key_bytes = 64;

// Dots, slashes and spaces are refused, so a key can only name a file directly in the icon folder.
bool file_name_key_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// Zones of team 0 or 1 belong to everyone, and a viewer of team 0 sees all zones.
bool objective_visible_to_team(std::uint8_t zone_team, std::uint8_t local_team) {
    return local_team == 0 || zone_team == local_team || zone_team <= 1;
}

bool player_inside_objective_zone(const ObjectiveZoneVolume& zone, world::Vec3 position,
                                  bool crouched) {
    if (!finite_zone(zone) || !finite_point(position)) return false;
    // The two corners may come in any order, so each axis is sorted first.
    const double min_x = std::min(zone.first_x, zone.second_x);
    const double max_x = std::max(zone.first_x, zone.second_x);
    const double min_y = std::min(zone.first_y, zone.second_y);
    const double max_y = std::max(zone.first_y, zone.second_y);
    const double min_z = std::min(zone.first_z, zone.second_z);
    const double max_z = std::max(zone.first_z, zone.second_z);
    // The body reaches from position.z to position.z plus this height. The box is widened by 0.3
    // on the sides and by 0.1 at the larger z: standing at z 10, the zone must start at 10 or less
    // and reach at least 12.15.
    const double height = crouched ? 1.35 : 2.25;
    return position.x >= min_x - 0.3 && position.x <= max_x + 0.3 && position.y >= min_y - 0.3 &&
           position.y <= max_y + 0.3 && min_z <= position.z && max_z >= position.z + height - 0.1;
}

std::optional<ui::ColorRgba8> objective_zone_player_tint(const ObjectiveZoneVolume& zone,
                                                         world::Vec3 position, bool crouched,
                                                         std::uint8_t local_team) {
    // The same team rule as objective_visible_to_team, repeated so that the answer holds for
    // callers that did not filter the zones.
    if (local_team != 0 && local_team != zone.team && zone.team > 1) return std::nullopt;
    if (!player_inside_objective_zone(zone, position, crouched)) return std::nullopt;
    // A pure white zone counts as having no tint.
    if (zone.red == 255 && zone.green == 255 && zone.blue == 255) return std::nullopt;
    return ui::ColorRgba8{zone.red, zone.green, zone.blue, 150};
}

void ObjectiveZoneAnimation::tick(double seconds) {
    // A zone that is gone stays gone here; something else has to set the state to appearing before
    // ticks have an effect again.
    if (!std::isfinite(seconds) || seconds < 0.0 || state == gone) return;
    if (state == shown) {
        progress = 1.0;
        scale = 1.0;
        return;
    }
    // A full run takes half a second in either direction. Leaving counts down from the current
    // progress, so a zone turned round midway needs less time.
    progress += seconds * (state == appearing ? 2.0 : -2.0);
    if (progress > 1.0) {
        state = shown;
        progress = 1.0;
        scale = 1.0;
    } else if (progress < 0.0) {
        state = gone;
        progress = 0.0;
        scale = 0.0;
    } else {
        // The sine runs to 126 degrees and is divided by its value there, so the scale ends at
        // exactly full size after overshooting: about 1.10 at progress 0.5 and a peak near 1.24
        // around 0.71.
        scale = std::sin(progress * 2.199114857512855) / 0.8090169943749475;
    }
}

std::optional<ObjectiveBillboardStyle> objective_zone_billboard_style(std::uint8_t icon_kind) {
    static constexpr std::array<std::string_view, 6> territory{
        "png/ui/tc_billboard_a.png", "png/ui/tc_billboard_b.png", "png/ui/tc_billboard_c.png",
        "png/ui/tc_billboard_d.png", "png/ui/tc_billboard_e.png", "png/ui/tc_billboard_f.png"};
    switch (icon_kind) {
        case 1:
        case 6:
            return ObjectiveBillboardStyle{"png/ui/base_icon.png"};
        case 2:
            return ObjectiveBillboardStyle{"png/ui/MultiHill.png"};
        case 3:
            return ObjectiveBillboardStyle{"png/ui/OccupationTarget.png"};
        case 4:
            return ObjectiveBillboardStyle{"png/ui/diamond_dropoff.png"};
        case 5:
            return ObjectiveBillboardStyle{"png/ui/vip_icon_256x256.png"};
        case 17:
            return ObjectiveBillboardStyle{"png/ui/spawn_icon.png"};
        default:
            break;
    }
    if (icon_kind >= 7 && icon_kind <= 12) return ObjectiveBillboardStyle{territory[icon_kind - 7]};
    if (icon_kind >= 13 && icon_kind <= 16)
        return ObjectiveBillboardStyle{"png/ui/tc_billboard_g.png"};
    return std::nullopt;
}

std::optional<std::string> objective_packet_billboard_asset(std::string_view key) {
    for (const NamedBillboard& row : named_billboards)
        if (row.key == key) return std::string(row.asset);
    // A key missing from the table must be 1 to 64 letters, digits or underscores; "flag_2" then
    // becomes png/ui/flag_2.png.
    if (key.empty() || key.size() > max_billboard_key_bytes ||
        !std::all_of(key.begin(), key.end(), file_name_key_byte))
        return std::nullopt;
    std::string asset = "png/ui/";
    asset += key;
    asset += ".png";
    return asset;
}

ObjectiveIndicatorProjection project_objective_indicator(world::Vec3 eye, world::Vec3 target,
                                                         double yaw_degrees, double pitch_degrees,
                                                         double fov_degrees, std::uint32_t width,
                                                         std::uint32_t height, double size_factor,
                                                         double near_scale) {
    ObjectiveIndicatorProjection out;
    // A field of view near 0 or 180 degrees would make the tangent below vanish or explode, and a
    // zero window size would break the aspect ratio.
    if (!finite_point(eye) || !finite_point(target) || !std::isfinite(yaw_degrees) ||
        !std::isfinite(pitch_degrees) || !std::isfinite(fov_degrees) ||
        !std::isfinite(size_factor) || !std::isfinite(near_scale) || width == 0 || height == 0 ||
        !(fov_degrees > 1.0 && fov_degrees < 179.0) || !(size_factor > 0.0) || !(near_scale > 0.0))
        return out;
    const world::Vec3 d{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const double distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // So close to the eye the direction to the target means nothing, so the indicator stays
    // hidden.
    if (!std::isfinite(distance) || distance <= 0.05) return out;
    out.distance = distance;
    const ViewOffset axes = view_offset(d, yaw_degrees, pitch_degrees);
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    // Dividing by 360 converts to radians and halves the angle in one step. With 90 degrees and a
    // height of 600, t is 1 and the focal length 300 pixels.
    const double t = std::tan(fov_degrees * std::numbers::pi / 360.0);
    const double focal = h / (2.0 * t);
    const double half_width = w / 2.0;
    const double half_height = h / 2.0;
    double s = near_scale;
    // Up to 20 units the full near_scale applies, from 100 on it is 0.6, and between them it
    // changes linearly: a near_scale of 1 gives 0.8 at 60 units.
    if (distance >= 100.0) {
        s = 0.6;
    } else if (distance > 20.0) {
        s = (distance - 100.0) * (near_scale - 0.6) / -80.0 + 0.6;
    }
    const double world_size = std::max(0.02, size_factor * 0.02 * s);
    const double lift = world_size / near_scale;
    // The factor is the cosine of 30 degrees, so the icon sits on the target only within a 30
    // degree cone around the view axis. The first test keeps the divisions by the forward distance
    // from blowing up.
    if (axes.forward > 0.05 && axes.forward / distance >= 0.8660254037844387) {
        // Inside the cone k runs from 0.25 on the axis down to about 0.2165 at its rim. That is
        // the constant the pointer uses, so the size does not jump when the mode changes.
        const double k = 0.25 * axes.forward / distance;
        const double x = (axes.right / ((w / h) * t * axes.forward) * 0.5 + 0.5) * w;
        const double y = (0.5 - axes.up / (t * axes.forward) * 0.5) * h - lift * focal / k;
        if (std::isfinite(x) && std::isfinite(y)) {
            out.x = x;
            out.y = y;
            out.size = 2.0 * world_size * focal / k;
            out.visible = true;
            return out;
        }
    }
    constexpr double pointer_k = 0.21650635094610968;
    // Window y grows downwards, so the upward offset changes sign.
    double v = -axes.up;
    // A target straight behind has no sideways direction; pointing down avoids dividing zero by
    // zero.
    if (std::fabs(axes.right) < 1e-9 && std::fabs(axes.up) < 1e-9) v = 1.0;
    const double length = std::hypot(axes.right, v);
    // The first term is the radius at which the 30 degree cone meets the window. It is cut so the
    // centre of the circle's points stays 42 pixels from the edges, but is at least 1. At 800 by
    // 600 and 90 degrees it is about 173.
    const double radius =
        std::min(std::min(focal * 0.5773502691896257, std::max(1.0, half_width - 42.0)),
                 std::max(1.0, half_height - 42.0));
    out.x = axes.right / length * radius + half_width;
    out.y = v / length * radius + half_height - lift * focal / pointer_k;
    out.size = 2.0 * world_size * focal / pointer_k;
    // Straight down gives 0 and right gives -90, so the pointer image is unrotated when it points
    // down.
    out.rotation_degrees = std::atan2(v, axes.right) * 180.0 / std::numbers::pi - 90.0;
    out.pointer = true;
    out.visible =
        std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.rotation_degrees);
    return out;
}

// Returns true only when the icon was placed on the target itself. A pointer returns false
// although its two sprites were added, so false does not mean that the list is unchanged.
bool append_objective_indicator(ui::DrawList& list, const ObjectiveIndicatorProjection& projection,
                                std::string_view asset, ui::ColorRgba8 color) {
    if (!projection.visible) return false;
    const auto square = [&](std::string_view image, double rotation) {
        ui::SpriteDrawCommand sprite;
        sprite.asset = std::string(image);
        sprite.rect = {projection.x - projection.size * 0.5, projection.y - projection.size * 0.5,
                       projection.size, projection.size};
        sprite.space = ui::CoordinateSpace::Window;
        sprite.color = color;
        sprite.opacity_permille = 900;
        sprite.rotation_degrees = rotation;
        return sprite;
    };
    if (projection.pointer) {
        // The pointer turns towards the target, while the icon pushed after it at the same spot
        // stays upright.
        list.push(square(objective_billboard_assets[0], projection.rotation_degrees));
        list.push(square(asset, 0.0));
        return false;
    }
    list.push(square(asset, 0.0));
    return true;
}

}  // namespace quarrion::frontend
