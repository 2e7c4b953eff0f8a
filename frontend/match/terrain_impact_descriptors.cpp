/*
 * Fills in terrain impact events from a position: a shared helper derives the map cell and the
 * neutral fields, then each maker sets its own colour, radius and destroyed flag. The corpse maker
 * can decline and return nothing, while the airburst maker always returns an event.
 */
#include "frontend/match/terrain_impact_descriptors.h"

#include <cmath>

#include "network/protocol168/packets/runtime.h"

namespace quarrion::frontend {
namespace {

// Rounded half away from zero and clamped into the map before the
// conversion, so that any value converts (NaN to 0).
std::uint32_t map_coordinate(float value, std::uint32_t last) {
    const float rounded = std::round(value);
    // The negated comparison also catches NaN, which must not reach the cast below.
    if (!(rounded > 0.0f)) return 0;
    if (rounded >= static_cast<float>(last)) return last;
    return static_cast<std::uint32_t>(rounded);
}

world::TerrainImpactEvent impact_at(std::uint8_t kind, std::array<float, 3> position) {
    world::TerrainImpactEvent event;
    event.kind = kind;
    // The last cells of a 512 by 512 by 240 map: 511.7 rounds to 512 and is held at 511. The exact
    // position is kept beside the clamped cell.
    event.cell = {map_coordinate(position[0], 511), map_coordinate(position[1], 511),
                  map_coordinate(position[2], 239)};
    event.face_normal = {0, 0, 0};
    event.tool = 0;
    event.position = position;
    event.has_position = true;
    return event;
}

}  // namespace

std::optional<world::TerrainImpactEvent> make_corpse_explosion_impact(
    const network::ExplodeCorpsePacket& packet, std::array<float, 3> position,
    world::VxlColor color) {
    if (!packet.flag) return std::nullopt;
    if (!std::isfinite(position[0]) || !std::isfinite(position[1]) || !std::isfinite(position[2]))
        return std::nullopt;
    world::TerrainImpactEvent event =
        impact_at(world::terrain_impact_kind::corpse_explosion, position);
    event.color = color;
    event.destroyed = true;
    event.radius = 3.0f;
    return event;
}

world::TerrainImpactEvent make_jetpack_death_airburst(std::array<float, 3> position) {
    world::TerrainImpactEvent event = impact_at(world::terrain_impact_kind::explosion, position);
    event.color = {255, 166, 58, 255};
    event.destroyed = false;
    event.radius = 5.5f;
    return event;
}

}  // namespace quarrion::frontend
