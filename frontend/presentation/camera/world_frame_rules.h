#pragma once
// The rules a world frame of a session is composed by that stand apart from
// the frontend: the field of view, the eye clamp of external cameras, the key
// of per-tick previews, the interpolation factor of a present, the view
// model's skylight, the light volumes of burning and goo-covered blocks, the
// once-per-600-frames dropped-draw report, the local parachute and the
// projectile models.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "frontend/presentation/camera/presentation_matrix.h"
#include "render/world/world_draw_requests.h"
#include "world/map/voxel_types.h"

namespace quarrion::world {
class VxlMap;
struct LocalEntity;
}  // namespace quarrion::world

namespace quarrion::frontend {

inline constexpr double default_field_of_view = 75.0;

// 75 for external views and the death or jetpack-death camera, else narrowed
// by the zoom level (37.5 at zoom 1).
double world_field_of_view(bool external_view, bool death_camera, double zoom_level);

// Keeps a camera eye inside the map: x and y in [0.05, 511.95], z in [0.05, 239.95].
world::Vec3 clamp_camera_eye(world::Vec3 eye);

// Placement previews never pair across ticks: their key is the tick's.
constexpr std::uint32_t per_tick_interpolation_key(std::uint64_t tick) {
    return 0x08000000u | static_cast<std::uint32_t>(tick & 0xFFFFFF);
}

struct PresentTiming {
    bool interpolates = false;
    double factor = 1.0;
};
// A present interpolates when the shell gives a sub-frame period; its factor
// is the part of the tick period that has passed, capped at 0.999, or 0 when
// the tick is not paced or has not started.
PresentTiming present_timing(std::chrono::nanoseconds sub_frame_period, bool paced,
                             std::chrono::nanoseconds scheduled_start,
                             std::chrono::nanoseconds tick_period, std::chrono::nanoseconds now);

// 1 above the skylight horizon, 0.45 more than 6 cells under it, smooth between.
float view_model_skylight(double eye_z, std::uint8_t horizon);
// The skylight column of an eye coordinate: truncated and clamped to 0..511.
std::uint32_t skylight_column(double coordinate);

// Light boxes of the active burning (kind 28) and goo-covered (kind 31) block
// entities; burning blocks are left out under the compatibility shaders.
void append_entity_light_volumes(std::span<const world::LocalEntity> entities,
                                 const world::VxlMap* map, bool compatibility_shaders,
                                 double status_clock, std::vector<render::ZoneVolumeDraw>& zones);

// The UI renderer's dropped-draw line, at most once per 600 frames.
class DroppedDrawReport {
public:
    // Whether to print for a frame that dropped `dropped` draws; remembers it.
    bool should_report(std::uint64_t frame_counter, std::size_t dropped);

private:
    std::uint64_t last_report_ = 0;  // 0: never
};

// The local player's open parachute: scale 0.12, up along -z, 1.5 above the eye.
Mat4 local_parachute_transform(double yaw_degrees, world::Vec3 eye);

// The KV6 file (in the asset root's "kv6" folder) of a local projectile's tool.
std::string_view projectile_model_file(std::uint8_t tool);

// The window width in design-canvas units; 800 without a valid scale.
double transition_design_width(std::uint32_t width, std::optional<double> viewport_scale);

}  // namespace quarrion::frontend
