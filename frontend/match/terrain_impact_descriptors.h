#pragma once
// Terrain impacts the match builds itself: the burst of an exploding corpse
// and the air burst after a jetpack death.
#include <array>
#include <optional>

#include "world/effects/terrain_impact_event.h"
#include "world/map/voxel_types.h"

namespace quarrion::network {
struct ExplodeCorpsePacket;
}

namespace quarrion::frontend {

// Only a packet with its flag set explodes; a position that is not finite
// gives nothing. The colour is the corpse's team colour.
std::optional<world::TerrainImpactEvent> make_corpse_explosion_impact(
    const network::ExplodeCorpsePacket& packet, std::array<float, 3> position,
    world::VxlColor color);
// Spawned with sound policy none: the match plays its own sound.
world::TerrainImpactEvent make_jetpack_death_airburst(std::array<float, 3> position);

}  // namespace quarrion::frontend
