#pragma once
// Tunables of the player movement physics, chosen for a 60 Hz step: a walk of
// four to five cells a second, a jump of a little over one cell, fall damage
// only from about twice a storey. Speeds are cells per second, accelerations
// cells per second squared; +z falls.
#include <array>
#include <cstdint>

namespace quarrion::world::player_movement_tuning {

// Body geometry.
inline constexpr double half_width = 0.45;
inline constexpr double head_clearance = 0.45;   // body top above the position
inline constexpr double standing_offset = 2.25;  // feet below the position
inline constexpr double crouched_offset = 1.35;
inline constexpr double crouch_drop = standing_offset - crouched_offset;
inline constexpr double grounded_probe = 0.00875;  // footing tolerance under the feet
inline constexpr double standing_body_height = 2.7;
inline constexpr double crouched_body_height = 1.8;

// The bottom row is water: feet below its top by more than this are wading.
inline constexpr double water_surface_z = 239.0;
inline constexpr double wading_depth = 0.25;
inline constexpr double water_speed_factor = 0.55;
inline constexpr double water_drag = 3.0;  // vertical, per second
inline constexpr double water_jump_speed = 7.0;

inline constexpr double gravity = 32.0;
inline constexpr double terminal_speed = 60.0;
inline constexpr double jump_speed = 9.2;  // apex about 1.3 cells above take-off
inline constexpr double burdened_jump_factor = 0.8;
inline constexpr double burdened_speed_factor = 0.8;
inline constexpr double ground_acceleration = 14.0;  // velocity approach rate on footing
inline constexpr double air_acceleration = 1.5;      // steering in the air
inline constexpr double step_height = 1.0;           // ledges a walking player climbs
// Substeps keep any axis move under half a cell so fast bodies cannot tunnel.
inline constexpr double max_substep_travel = 0.45;
inline constexpr int max_substeps = 16;
inline constexpr double max_factor = 8.0;

// Falls: a landing faster than this hurts (a fall of about six cells).
inline constexpr double safe_landing_speed = 19.6;
inline constexpr double damage_per_speed = 4.0;  // health per cell/s above the safe speed
inline constexpr std::int32_t max_fall_damage = 255;
inline constexpr double impact_fall_distance =
    1.1;  // a landing this far down is heard, a step is not
inline constexpr double landing_recovery_s = 0.6;
inline constexpr double landing_slowdown = 0.5;  // speed multiplier right after a hurtful landing

// Jetpack flight: the per-kind columns are in retail_jetpack_properties.

// Parachute.
inline constexpr double parachute_fall_speed = 3.5;
inline constexpr double parachute_brake =
    48.0;  // deceleration of a spread canopy, gravity included
inline constexpr double parachute_min_height = 3.0;  // room below the feet needed to open
inline constexpr std::uint32_t parachute_search_depth = 12;
inline constexpr std::uint32_t parachute_deploy_ticks = 12;
inline constexpr double parachute_landing_safe_speed = 6.0;
inline constexpr double parachute_damage_per_speed = 3.0;

// One row of the class movement table: walk, sprint, crouch (scaled by the
// match), class jump boost, sneak, fall damage scale.
struct ClassMovementRow {
    double walk;
    double sprint;
    double crouch;
    double jump_boost;
    double sneak;
    double fall_damage_scale;
};
inline constexpr std::array<ClassMovementRow, 18> class_rows = {{
    {4.5, 7.0, 2.2, 0.0, 1.8, 1.0},   // 0 soldier
    {5.0, 7.8, 2.4, 0.0, 2.0, 1.0},   // 1 scout
    {4.3, 6.6, 2.1, 0.0, 1.8, 1.0},   // 2 rocketeer
    {4.2, 6.5, 2.1, 0.0, 1.7, 1.0},   // 3 miner
    {4.8, 7.2, 2.2, 0.0, 1.8, 0.5},   // 4 zombie
    {4.5, 6.0, 2.2, 0.0, 1.8, 1.0},   // 5 classic soldier
    {4.5, 7.0, 2.2, 0.0, 1.8, 1.0},   // 6 gangster 1
    {4.5, 7.0, 2.2, 0.0, 1.8, 1.0},   // 7 gangster 2
    {4.5, 7.0, 2.2, 0.0, 1.8, 1.0},   // 8 gangster 3
    {4.5, 7.0, 2.2, 0.0, 1.8, 1.0},   // 9 gangster 4
    {4.0, 6.2, 2.0, 0.0, 1.6, 1.0},   // 10 gangster VIP 1
    {4.0, 6.2, 2.0, 0.0, 1.6, 1.0},   // 11 gangster VIP 2
    {4.4, 6.8, 2.2, 0.0, 1.8, 1.0},   // 12 engineer
    {5.5, 9.0, 2.6, 0.0, 2.2, 0.0},   // 13 map builder: never hurt by falls
    {5.6, 8.6, 2.4, 0.0, 2.0, 0.5},   // 14 fast zombie
    {4.8, 7.2, 2.2, 5.0, 1.8, 0.25},  // 15 jump zombie
    {4.6, 7.1, 2.2, 0.0, 1.8, 1.0},   // 16 specialist
    {4.6, 7.1, 2.2, 0.0, 1.8, 1.0},   // 17 medic
}};

// Class air control before any flight profile applies.
inline constexpr double default_jetpack_air_control = 0.1;
inline constexpr double default_parachute_air_control = 0.05;

}  // namespace quarrion::world::player_movement_tuning
