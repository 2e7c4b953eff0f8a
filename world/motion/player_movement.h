#pragma once
// Player movement physics: one deterministic step of a player's body against
// the voxel map and the other players. The local prediction, its replays and
// the dead reckoning of remote players all run the same step, so the same
// state, input, map and dt always give bit-identical results.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "world/motion/flight_profile.h"
#include "world/map/voxel_types.h"

namespace quarrion::world {

class VxlMap;

// The player's position is the top of the body (head); the feet are at
// z + player_contact_offset. Both a zero-filled and a default state are valid
// starts (a zero or non-finite multiplier counts as 1).
struct PlayerMovementState {
    Vec3 position;
    Vec3 velocity;              // cells per second; +z falls
    Vec3 orientation;           // look direction; its horizontal part steers the keys
    std::uint8_t airborne = 0;  // carried between steps
    std::uint8_t in_water = 0;  // carried between steps (wading in the bottom row)
    std::uint8_t crouched = 0;
    std::uint8_t pickup_burden = 0;             // carrying a heavy objective: slower, lower jump
    std::uint8_t jetpack_kind = 0;              // 0 none, 1-4 for jetpack tools 66-69
    std::uint8_t jetpack_thrust = 0;            // set by the jetpack rules of the caller
    std::uint8_t jetpack_thrust_secondary = 0;  // kind 2 only: the hover (forward flight) byte
    std::uint8_t parachute_equipped = 0;
    std::uint8_t parachute_open = 0;
    std::uint8_t parachute_deployed =
        0;  // canopy fully spread (after the deploy time; shown, not braking)
    std::uint8_t parachute_used = 0;    // opened during this fall; reopening waits for footing
    std::uint32_t parachute_ticks = 0;  // steps the parachute has been open
    double fall_distance = 0.0;         // cells fallen since the last footing or apex
    double landing_recovery = 0.0;      // seconds left of the slowdown after a hurtful landing
    double speed_multiplier = 1.0;      // horizontal speed factor of that slowdown
};

// Eight key bytes, the jetpack hover byte and the look direction. The step
// steers by the state's orientation; callers copy their look into it.
struct PlayerInputState {
    std::uint8_t forward = 0;
    std::uint8_t backward = 0;
    std::uint8_t left = 0;
    std::uint8_t right = 0;
    std::uint8_t jump = 0;
    std::uint8_t crouch = 0;
    std::uint8_t sneak = 0;
    std::uint8_t sprint = 0;
    std::uint8_t hover = 0;
    Vec3 look;
};

// Another player's body: position of its head, its height, its id.
struct PlayerCollisionBody {
    Vec3 position;
    double height = 0.0;
    std::uint8_t player_id = 0;
};

struct PlayerMovementBounds {
    Vec3 minimum;
    Vec3 maximum;
};

// A class's movement parameters (speeds in cells per second). The first three
// are scaled by the match's class speed scale.
struct MovementClassConfig {
    double walk_speed = 0.0;
    double sprint_speed = 0.0;
    double crouch_speed = 0.0;
    double class_jump_boost = 0.0;  // extra take-off speed; 0 when class abilities are off
    double sneak_speed = 0.0;
    double fall_damage_scale = 1.0;
    // Jetpack tuning per jetpack kind 0..4, from the flight profile.
    std::array<double, 5> burn_rates{};
    std::array<double, 5> refuel_rates{};
    std::uint8_t refuel_after_idle = 0;
    double idle_time_required = 0.0;
    double jetpack_air_control = 0.0;
    double parachute_air_control = 0.0;
};

// Jumped; left the ground without jumping; landed; landed hard enough to be
// heard (a landing sound needs both landing bytes).
struct MovementStepResult {
    std::array<std::uint8_t, 4> events{};
    std::int32_t fall_damage = 0;
};
namespace movement_event {
inline constexpr std::size_t jumped = 0;
inline constexpr std::size_t left_ground = 1;
inline constexpr std::size_t landed = 2;
inline constexpr std::size_t impact = 3;
}  // namespace movement_event

// Row 0 for ids above 17; scale counts as 1 unless finite and above 0;
// `class_abilities` false zeroes the class jump boost.
MovementClassConfig movement_config_for_class(std::uint8_t class_id, double scale,
                                              bool class_abilities);
void apply_flight_profile(MovementClassConfig& config, const FlightProfile& profile);

// Columns: 0 ignition delay (s), 1 fuel capacity, 2 ignition fuel cost,
// 3 climb acceleration, 4 top climb speed, 5 hover damping, 6 restart
// cooldown (s), 7 horizontal boost, 8 descent speed while hovering.
using JetpackProperties = std::array<double, 9>;
const std::array<JetpackProperties, 5>& retail_jetpack_properties();

// 1.35 when crouched and not in water, else 2.25.
double player_contact_offset(bool crouched, bool in_water);
// 1.8 when crouched and not low, else 2.7.
double player_body_height(bool crouched, bool low);

bool clip_at(const VxlMap* map, double x, double y, double z);
bool grounded(const VxlMap* map, const PlayerMovementState& state);

// One step of dt seconds (times `factor` when it lies in (0, 8]). Null map:
// nothing blocks inside the map. Bodies block the box; bounds clamp the result.
MovementStepResult step_player(PlayerMovementState& state, const PlayerInputState& input,
                               const VxlMap* map, double dt, const MovementClassConfig& config,
                               std::span<const PlayerCollisionBody> bodies, double factor,
                               const PlayerMovementBounds* bounds);

// Crouches or stands up when the space allows it. While `hover_crouch` is set
// (hovering with the builder's jetpack) the crouch key steers the hover down
// and does not crouch; a crouched player still stands up when asked.
void apply_crouch_request(PlayerMovementState& state, bool crouch, const VxlMap* map,
                          std::span<const PlayerCollisionBody> bodies, bool hover_crouch);

// Parachute rules for one tick: a toggle opens it in a fall with enough room
// below, or closes it; crouch cuts it away; not allowed closes it.
void advance_parachute_rules(PlayerMovementState& state, bool toggle, bool allowed, bool crouch,
                             const VxlMap* map, double dt);
// After a step: footing or water folds the parachute and ends its bookkeeping;
// an open parachute counts its ticks and spreads after the deploy time.
void settle_parachute_after_move(PlayerMovementState& state);
// Damage of a landing at `vertical_speed` (cells per second, +z falling).
std::int32_t parachute_landing_damage(double vertical_speed, bool parachute_open, double dt,
                                      double factor, const MovementClassConfig& config, double z);

// False (state untouched) unless every coordinate is finite and minimum is not
// above maximum; then clamps the position into the box.
bool constrain_player_to_bounds(PlayerMovementState& state, const PlayerMovementBounds& bounds);

}  // namespace quarrion::world
