#pragma once
// Small stateless rules that give the effects their exact timing and look:
// block colour ramps, the voxel under a surface patch, health feedback,
// status tints and edges, the water test, tracers, muzzle flashes and the
// fall of a supply crate. Main thread.
#include <array>
#include <cstdint>
#include <optional>

#include "world/map/voxel_types.h"

namespace quarrion::world {

class VxlMap;

// One flying bullet tracer.
struct TracerState {
    std::array<float, 3> position{};
    std::array<float, 3> direction{};  // unit length
    float remaining = 0.0f;            // distance still to fly
    std::uint8_t tool = 0;
    std::uint32_t id = 0;  // 0 from make_tracer; the owner numbers its tracers
};

// A supply crate's parachute drill, owned by the entity that drops.
struct CrateDropState {
    bool braking = false;         // the canopy is open
    bool final_approach = false;  // the last 2 units above the ground
    bool falling = false;         // the crate is dropping
};

struct CrateDropStep {
    double landing_speed = 0.0;
    bool braking_started = false;
    bool final_approach_started = false;
    bool landed = false;
};

struct StatusTints {
    std::optional<std::array<std::uint8_t, 4>> red;
    std::optional<std::array<std::uint8_t, 4>> colored;
};

struct StatusEdges {
    bool first_started = false;
    bool first_ended = false;
    bool second_started = false;
    bool second_ended = false;
};

struct TracerLaunch {
    std::array<float, 3> start{};
    std::array<float, 3> end{};
};

// Colour of a burning block with t seconds into its ramp: red to yellow over
// 2 s, then to white; (1, 0, 0) for a negative or non-finite t.
std::array<float, 3> block_fire_colour(double t);
// The same ramp for goo: green to pale green, then white; (0, 1, 0) before.
std::array<float, 3> block_goo_colour(double t);
// The solid voxel a surface patch at the point sits on, probing the point and
// 0.05 around it.
std::optional<std::array<std::int32_t, 3>> surface_patch_voxel(const VxlMap& map, Vec3 point);
std::uint8_t set_hp_feedback(std::uint8_t kind, std::int32_t previous_health,
                             std::int32_t new_health);
StatusTints status_tints(double red_seconds, double colour_seconds,
                         std::array<std::uint8_t, 3> colour);
StatusEdges character_status_edges(bool was_first, bool is_first, bool was_second, bool is_second);
bool character_in_water(const Vec3& position);

// Tracers fly at 200 units per second and end exactly at their end point.
std::optional<TracerState> make_tracer(std::array<float, 3> start, std::array<float, 3> end,
                                       std::uint8_t tool);
bool advance_tracer(TracerState& state, float dt_seconds);
std::optional<TracerLaunch> plan_tracer_launch(bool ignore_muzzle, std::array<float, 3> eye,
                                               std::array<float, 3> direction,
                                               std::optional<std::array<float, 3>> muzzle,
                                               std::array<float, 3> end);

float muzzle_flash_duration_for(std::uint8_t tool);
// Column-major, translation in the fourth column.
std::array<float, 16> muzzle_flash_world_transform(std::array<float, 3> position,
                                                   std::array<float, 3> direction,
                                                   float roll_degrees, float scale);
float muzzle_flash_roll_degrees(std::uint32_t seed);

// One 1/60 s step of a dropping crate: free fall to 10 units above the ground,
// braked by 0.75 a step to 2 units above it, then free again until it lands.
CrateDropStep step_crate_drop(double& z, double& speed, double ground_z, CrateDropState& state);

}  // namespace quarrion::world
