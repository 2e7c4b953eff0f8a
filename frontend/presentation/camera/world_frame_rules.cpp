/*
 * Stateless rules for composing a world frame, plus one small piece of state that limits how often
 * dropped draws are reported. Camera values go in as doubles and come out as a field of view, a
 * clamped eye, a skylight factor or a matrix. Timing arrives as nanoseconds and leaves as an
 * interpolation factor. Several checks are written as negated comparisons so that NaN takes the
 * fallback branch instead of reaching a cast or a division. Light volumes are appended to the
 * caller's list, so what it already holds stays in place.
 */
#include "frontend/presentation/camera/world_frame_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "world/effects/retail_effects.h"
#include "world/gameplay/local_entity.h"

namespace quarrion::frontend {
namespace {

constexpr std::uint8_t block_fire_kind = 28;
constexpr std::uint8_t block_goo_kind = 31;
constexpr float light_volume_intensity = 0.55f;

}  // namespace

// A non-finite zoom falls back to the default, so it can't spread into the projection. The
// narrowing is linear: zoom 0.5 gives 75 - 18.75 = 56.25.
double world_field_of_view(bool external_view, bool death_camera, double zoom_level) {
    if (external_view || death_camera || !std::isfinite(zoom_level)) return default_field_of_view;
    return default_field_of_view - 37.5 * zoom_level;
}

world::Vec3 clamp_camera_eye(world::Vec3 eye) {
    return {std::clamp(eye.x, 0.05, 511.95), std::clamp(eye.y, 0.05, 511.95),
            std::clamp(eye.z, 0.05, 239.95)};
}

// Without a sub-frame period the result is {false, 1.0}, which stands for the tick's final state.
// The second check also keeps the division sound: the elapsed time is positive and the tick period
// is not zero. With a 20 ms tick, 5 ms elapsed gives 0.25, while 30 ms gives 1.5 and is capped at
// 0.999, so an interpolated present stays short of the tick's end.
PresentTiming present_timing(std::chrono::nanoseconds sub_frame_period, bool paced,
                             std::chrono::nanoseconds scheduled_start,
                             std::chrono::nanoseconds tick_period, std::chrono::nanoseconds now) {
    if (sub_frame_period.count() <= 0) return {false, 1.0};
    if (!paced || !(scheduled_start < now) || tick_period.count() <= 0) return {true, 0.0};
    const double factor = std::chrono::duration<double>(now - scheduled_start).count() /
                          std::chrono::duration<double>(tick_period).count();
    return {true, std::min(factor, 0.999)};
}

float view_model_skylight(double eye_z, std::uint8_t horizon) {
    // z grows downwards, so a is the depth under the horizon in units of 6 cells. With horizon 60
    // and eye z 63, a is 0.5, the smoothstep a * a * (3 - 2a) is 0.5 and the result is 1 - 0.275 =
    // 0.725. At a = 1 the curve gives 0.45, so it meets the constant branch without a jump.
    const double a = (eye_z - horizon) / 6.0;
    if (!(a >= 0.0)) return 1.0f;  // above the horizon (or not finite)
    if (a > 1.0) return 0.45f;
    return static_cast<float>(1.0 - a * a * (3.0 - 2.0 * a) * 0.55);
}

std::uint32_t skylight_column(double coordinate) {
    // Zero, negative and NaN coordinates share column 0. Capping before the cast matters because
    // converting a double outside the integer's range is undefined behaviour.
    if (!(coordinate > 0.0)) return 0;
    return static_cast<std::uint32_t>(std::min(coordinate, 511.0));
}

void append_entity_light_volumes(std::span<const world::LocalEntity> entities,
                                 const world::VxlMap* map, bool compatibility_shaders,
                                 double status_clock, std::vector<render::ZoneVolumeDraw>& zones) {
    for (const world::LocalEntity& entity : entities) {
        if (!entity.active) continue;
        const bool fire = entity.kind == block_fire_kind;
        if (!fire && entity.kind != block_goo_kind) continue;
        if (fire && compatibility_shaders) continue;
        const world::Vec3& p = entity.position;
        // The position is checked before it is used for the voxel lookup or becomes box corners.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        render::ZoneVolumeDraw zone;
        zone.color =
            fire ? world::block_fire_colour(entity.fuse) : world::block_goo_colour(entity.fuse);
        // Without a map, or when no voxel is found, the light becomes a flat box around the
        // entity's position, 1 by 1 and 0.2 high.
        const auto voxel = map ? world::surface_patch_voxel(*map, p) : std::nullopt;
        if (voxel) {
            for (int a = 0; a < 3; ++a) {
                // The box reaches 0.02 past the voxel on both sides, so its faces don't coincide
                // with the block's own. Voxel coordinate 10 gives 9.98 to 11.02.
                zone.corner_a[a] = static_cast<float>((*voxel)[a]) - 0.02f;
                zone.corner_b[a] = static_cast<float>((*voxel)[a]) + 1.02f;
            }
        } else {
            const auto fx = static_cast<float>(p.x), fy = static_cast<float>(p.y),
                       fz = static_cast<float>(p.z);
            zone.corner_a = {fx - 0.5f, fy - 0.5f, fz - 0.1f};
            zone.corner_b = {fx + 0.5f, fy + 0.5f, fz + 0.1f};
        }
        zone.alpha = light_volume_intensity;
        if (fire) {
            // The factor swings between 0.70 and 1.0, so the alpha runs from 0.385 to 0.55. The id
            // shifts the phase, which keeps neighbouring fires from pulsing together; ids 97 apart
            // share a phase.
            const double flicker =
                std::sin(static_cast<double>(entity.id % 97) + 23.0 * status_clock) * 0.15 + 0.85;
            zone.alpha = static_cast<float>(flicker * light_volume_intensity);
        }
        zone.solid = 0;
        zones.push_back(zone);
    }
}

bool DroppedDrawReport::should_report(std::uint64_t frame_counter, std::size_t dropped) {
    if (dropped == 0) return false;
    // After a report at frame 1000 the next can come at frame 1600. The subtraction is unsigned,
    // so a counter that restarts below the last report wraps to a large difference and reports at
    // once.
    if (last_report_ != 0 && frame_counter - last_report_ <= 599) return false;
    last_report_ = frame_counter;
    return true;
}

// Equals a scale by 0.12, a tip of -90 degrees about x, the yaw about z and then the translation,
// written out as one matrix. The second row sends the model's y axis to -z. Since z grows
// downwards, subtracting 1.5 raises the canopy above the eye.
Mat4 local_parachute_transform(double yaw_degrees, world::Vec3 eye) {
    const double radians = yaw_degrees * std::numbers::pi / 180.0;
    const float c = static_cast<float>(std::cos(radians)) * 0.12f;
    const float s = static_cast<float>(std::sin(radians)) * 0.12f;
    return {c,
            s,
            0,
            0,
            0,
            0,
            -0.12f,
            0,
            -s,
            c,
            0,
            0,
            static_cast<float>(eye.x),
            static_cast<float>(eye.y),
            static_cast<float>(eye.z - 1.5),
            1};
}

// Tools without a case of their own, unknown ids included, get the plain grenade, so the result is
// a usable file name for any id.
std::string_view projectile_model_file(std::uint8_t tool) {
    switch (tool) {
        case 12:
            return "rocket.kv6";
        case 13:
        case 46:
            return "rocket2.kv6";
        case 14:
        case 47:
            return "drill.kv6";
        case 29:
        case 48:
            return "snowball.kv6";
        case 32:
            return "grenade2.kv6";
        case 33:
            return "Weapon_Molotov.kv6";
        case 54:
            return "chemicalbomb.kv6";
        case 57:
            return "stickygrenade.kv6";
        case 58:
            return "projectilemine.kv6";
        default:
            return "grenade.kv6";
    }
}

double transition_design_width(std::uint32_t width, std::optional<double> viewport_scale) {
    // The negated test also catches a NaN scale and prevents a division by zero. A 1600 wide
    // window at scale 2 gives 800.
    if (!viewport_scale || !(*viewport_scale > 0.0)) return 800.0;
    return width / *viewport_scale;
}

}  // namespace quarrion::frontend
