#pragma once
// One entity of the client's world (crates, deployables, objectives,
// projectiles, markers), as the world session simulates and presents it.
#include <cstdint>
#include <optional>

#include "world/effects/retail_effects.h"
#include "world/map/voxel_types.h"

namespace quarrion::world {

inline constexpr std::uint8_t no_owner_player = 255;  // 128 and above: no player

struct LocalEntity {
    std::uint64_t id = 0;
    std::uint8_t kind = 0;    // entity catalogue index
    Vec3 position;            // cells, z downwards
    Vec3 velocity;            // cells per second; positive z falls
    Vec3 home;                // where a carried objective returns to
    double target_yaw = 0.0;  // turret aim target, degrees
    double target_pitch = 0.0;
    double aim_yaw = 0.0;  // turret aim, degrees
    double aim_pitch = 0.0;
    std::uint8_t team = 0;
    std::uint8_t owner = no_owner_player;
    std::uint8_t color_r = 0;
    std::uint8_t color_g = 0;
    std::uint8_t color_b = 0;
    std::uint8_t has_color = 0;
    std::uint8_t face = 4;  // block face it sits on (entity_face_from_normal numbering)
    double health = 0.0;
    double fuse = 0.0;  // seconds; above 0 while a fuse burns
    double arming_time = 0.0;
    double lifetime = 0.0;
    double age = 0.0;
    double cooldown = 0.0;
    double respawn_countdown = 0.0;
    std::uint16_t ammunition = 0;  // also the turret's shown count
    std::uint16_t uses = 0;
    std::uint8_t ugc_variant = 0;  // map-editor item id of a marker
    double reload_cooldown = 0.0;
    std::uint8_t turret_tracking = 0;
    bool active = true;
    bool removed = false;
    bool anchored = false;  // held in place while it rests against terrain
    bool resting = false;
    bool armed = false;
    bool detonation_requested = false;
    double block_fire_timer = 0.0;         // player damage
    double block_fire_spread_timer = 0.0;  // burn of the cell below
    double block_fire_age = 0.0;           // burn age
    double spin = 0.0;                     // degrees
    std::uint8_t own_launch = 0;
    double presentation_lift = 0.0;  // raised presentation, subtracted from z
    double drill_contact = 0.0;      // seconds left of a server-reported drill contact
    CrateDropState crate_drop;       // a crate dropped from the sky
    std::uint8_t state = 0;
    double state_timer = 0.0;
    double state_timer_2 = 0.0;
    std::uint8_t flag = 0;
    double value = 0.0;  // the number a label shows (countdown, count)
    // Set only by the server's replication.
    std::uint8_t target_player = 0;
    std::uint8_t has_target = 0;
    std::optional<std::int32_t> snapshot_stamp;  // newest world update applied
    std::optional<std::int32_t> aim_stamp;       // newest turret aim applied
    bool server_fuse = false;                    // the server set this fuse
};

}  // namespace quarrion::world
