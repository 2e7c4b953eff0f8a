#pragma once
// Gravity, ground contact and the parachute drop of world entities (crates,
// pickups, deployables) against the voxel map. Main thread, like the session
// that owns the entities.
#include <cstdint>

namespace quarrion::world {

class VxlMap;
struct EntityDefinition;
struct LocalEntity;

struct EntityTerrainStep {
    bool landed = false;  // came to rest on terrain, or bounced off it, this step
    bool bounced = false;
    double landing_speed = 0.0;  // cells per second at the contact
    std::uint8_t dropped = 0;    // a dropping crate's parachute opened this step
};

// An entity sits on the top face of the cell its position's floor names
// (deployables are placed at the corner of the cell they stand on). Entities
// whose definition has no terrain gravity, inactive and removed ones are left
// alone. A dropping crate falls with its parachute drill: free fall down to 10
// cells above the ground, braked down to 2 cells, then free again.
EntityTerrainStep step_entity_terrain_physics(LocalEntity& entity,
                                              const EntityDefinition& definition, const VxlMap& map,
                                              double dt);

namespace entity_terrain_tuning {
inline constexpr double gravity = 30.0;
inline constexpr double max_speed = 511.98999;
inline constexpr double bounce_speed = 10.0;    // a contact faster than this bounces
inline constexpr double bounce_keep = 0.35;     // of the vertical speed
inline constexpr double bounce_friction = 0.6;  // of the horizontal speed
inline constexpr double wall_keep = 0.3;        // of a horizontal speed reversed by a wall
inline constexpr double max_substep_travel = 0.45;
inline constexpr int max_substeps = 64;
}  // namespace entity_terrain_tuning

}  // namespace quarrion::world
