#include "world/lighting/map_spawn.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "world/map/vxl_map.h"
#include "world/motion/player_movement.h"

namespace quarrion::world {
namespace {

constexpr std::int64_t max_ring = 64;
constexpr std::int64_t first_spawn_column = 2;
constexpr std::int64_t last_spawn_column = 510;
constexpr double half_body = 0.45;

// A player standing at p has room for the body and ground under the feet.
bool standable(const VxlMap& map, const Vec3& p) {
    const double z_first = std::floor(p.z - 0.6);
    const double z_end = std::floor(p.z + player_contact_offset(false, false));
    for (const double ox : {-half_body, half_body})
        for (const double oy : {-half_body, half_body})
            for (double z = z_first; z < z_end; z += 1.0)
                if (clip_at(&map, p.x + ox, p.y + oy, z)) return false;
    PlayerMovementState state;
    state.position = p;
    return grounded(&map, state);
}

std::optional<Vec3> search(const VxlMap& map, std::uint32_t x, std::uint32_t y,
                           std::uint16_t deepest_surface) {
    for (std::int64_t r = 0; r <= max_ring; ++r) {
        for (std::int64_t dy = -r; dy <= r; ++dy) {
            for (std::int64_t dx = -r; dx <= r; ++dx) {
                if (std::abs(dx) != r && std::abs(dy) != r) continue;
                // Signed 64-bit, so a column near 0 with a negative offset
                // clamps to the low edge instead of wrapping to the high one.
                const auto cx = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
                    std::int64_t{x} + dx, first_spawn_column, last_spawn_column));
                const auto cy = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
                    std::int64_t{y} + dy, first_spawn_column, last_spawn_column));
                const std::uint16_t s = map.surface_z(cx, cy);
                if (s < 2 || s > deepest_surface) continue;
                const Vec3 p{cx + 0.5, cy + 0.5, s - player_contact_offset(false, false)};
                if (standable(map, p)) return p;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

MapSpawn resolve_map_spawn(const VxlMap& map, std::uint32_t x, std::uint32_t y) {
    // Strict first: the two bottom layers are the water level.
    for (const std::uint16_t deepest : {std::uint16_t{237}, std::uint16_t{239}}) {
        if (const std::optional<Vec3> p = search(map, x, y, deepest)) return {*p, {-1, 0, 0}, true};
    }
    return {{x + 0.5, y + 0.5, 0.0}, {-1, 0, 0}, false};
}

}  // namespace quarrion::world
