#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "world/map/voxel_types.h"

// The one-shot records the world session hands to the frontend each tick,
// and its thrown and launched objects.
namespace quarrion::world {

struct TutorialAttackEvents {
    bool pistol_fired = false;
    bool pistol_dry_fired = false;
    bool pistol_reload_started = false;
    bool spade_swung = false;
    bool spade_hit_terrain = false;
    bool block_placed = false;
    std::uint32_t voxels_set_falling = 0;  // summed since the last take
    std::uint32_t targets_destroyed = 0;   // one per destroyed tutorial target
    bool unzoomed = false;
};

struct TutorialMovementEvents {
    // The movement-event bytes of the steps, each at its first non-zero value
    // since the last take (indexes of world::movement_event).
    std::array<std::uint8_t, 4> events{};
    std::int32_t fall_damage = 0;
};

struct EntityEvent {
    std::uint8_t kind = 0;
    std::uint64_t entity_id = 0;
    std::uint8_t entity_kind = 0;
    Vec3 position;
    double value = 0.0;
    std::uint8_t in_water = 0;
};

struct TutorialProjectile {
    std::uint64_t id = 0;
    std::uint8_t tool_id = 0;
    Vec3 position;
    Vec3 launch_position;
    Vec3 velocity;
    double age = 0.0;
    std::uint8_t turret_fired = 0;
    std::uint8_t presented_tool = 0;  // reported in the blast instead of tool_id; 0 none
    double fuse = 0.0;
    double bite_timer = 0.0;
    double gravity_multiplier = 1.0;
    std::uint8_t motion_kind = 1;  // 0 bouncing, 1 on contact, 2 sticky, 3 mine, 4 drill
    double block_damage = 0.0;
    std::uint8_t blast_cell_radius = 1;
    std::uint8_t stuck = 0;
    double spin = 0.0;
    std::optional<std::uint8_t> owner_player;
};

struct ProjectileBounceEvent {
    std::uint64_t projectile_id = 0;
    std::uint8_t tool_id = 0;
    Vec3 position;
    double largest_velocity = 0.0;  // largest absolute velocity component at the bounce
};

using FallingComponent = std::vector<FallingVoxel>;

}  // namespace quarrion::world
