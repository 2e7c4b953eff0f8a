/*
 * Finds the ground below a character or a health crate by walking down one map column to the first
 * solid cell. Both public functions share that search and differ in where it starts: at the feet
 * for a character, at the entity's own position for a crate. Only the character's result carries a
 * strength.
 */
#include "world/motion/spot_shadow.h"

#include <algorithm>
#include <cmath>

#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/local_entity.h"
#include "world/motion/player_movement.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

constexpr double fade_height = 10.0;
constexpr int search_cells = 10;

// The top of the first solid cell within the search depth at or below `top`.
std::optional<double> ground_row(const Vec3& p, double top, const VxlMap& map) {
    // Must come before the casts below, since converting a NaN or out-of-range double to an
    // integer is undefined.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(top)) return std::nullopt;
    if (p.x < 0.0 || p.y < 0.0 || p.x >= vxl_map_limits::width || p.y >= vxl_map_limits::length)
        return std::nullopt;
    const auto cx = static_cast<std::uint32_t>(p.x);
    const auto cy = static_cast<std::uint32_t>(p.y);
    // The search includes the row that holds `top`: 57.25 tries rows 57 to 67. A start above the
    // map begins at row 0.
    const double first = std::max(0.0, std::floor(top));
    for (int k = 0; k <= search_cells; ++k) {
        const double row = first + k;
        if (row >= vxl_map_limits::depth) break;
        if (map.solid(cx, cy, static_cast<std::uint32_t>(row))) return row;
    }
    return std::nullopt;
}

}  // namespace

std::optional<SpotShadow> character_spot_shadow(const Vec3& position, const VxlMap& map) {
    const double feet = position.z + player_contact_offset(false, false);
    const std::optional<double> row = ground_row(position, feet, map);
    if (!row) return std::nullopt;
    // Feet at 57.25 over row 62 are 4.75 up, giving strength 0.525. Feet slightly inside the row
    // count as height 0.
    const double height = std::max(0.0, *row - feet);
    return SpotShadow{{position.x, position.y, *row}, std::max(0.0, 1.0 - height / fade_height)};
}

std::optional<Vec3> health_crate_spot_shadow_position(const LocalEntity& entity,
                                                      const VxlMap& map) {
    if (!entity.active || entity.removed || entity.kind != entity_kind::health_crate)
        return std::nullopt;
    const std::optional<double> row = ground_row(entity.position, entity.position.z, map);
    if (!row) return std::nullopt;
    return Vec3{entity.position.x, entity.position.y, *row};
}

}  // namespace quarrion::world
