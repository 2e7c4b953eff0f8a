/*
 * Carries a remote player's motion forward between server samples by running the ordinary movement
 * step on the last known inputs. remote_motion_sample() flattens a replica into a sample, push()
 * checks it and seeds the movement state through reset(), and tick() advances that state and
 * copies position and velocity back into current. The flags and orientation in current stay as the
 * server sent them until the next push, so they act as held keys. seconds_since_sample bounds how
 * long this guessing may go on.
 */
#include "network/protocol168/replicas/remote_motion_interpolator.h"

#include <algorithm>
#include <cmath>

#include "network/protocol168/limits.h"
#include "network/protocol168/packets/roster.h"
#include "world/models/retail_presentation.h"

namespace quarrion::network {

namespace {

constexpr std::uint8_t first_jetpack_id = 66;
constexpr std::uint8_t last_jetpack_id = 69;
constexpr std::uint8_t parachute_tool_id = 72;
constexpr std::uint8_t builder_jetpack_kind = 2;
constexpr double min_orientation_length = 1e-9;

bool finite(const world::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Length scaled by the largest component, so neither overflow nor underflow
// can turn a usable direction into (1, 0, 0).
world::Vec3 normalised(world::Vec3 v) {
    // With (3e200, 4e200, 0) the plain squares would overflow; divided by 4e200 the parts are 0.75
    // and 1, their length is 1.25, and the result is (0.6, 0.8, 0). A NaN component fails one of
    // the comparisons below and ends in the fallback direction, as a zero or infinite vector does.
    const double largest = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    if (largest > 0.0 && std::isfinite(largest)) {
        const double sx = v.x / largest;
        const double sy = v.y / largest;
        const double sz = v.z / largest;
        const double length = largest * std::sqrt(sx * sx + sy * sy + sz * sz);
        if (length > min_orientation_length) return {v.x / length, v.y / length, v.z / length};
    }
    return {1.0, 0.0, 0.0};
}

}  // namespace

// Copies the vectors unchecked; push() is where samples that are not finite are turned away.
RemoteMotionSample remote_motion_sample(const RemotePlayerReplica& replica, double movement_scale) {
    RemoteMotionSample sample;
    sample.position = replica.position;
    sample.orientation = replica.orientation;
    sample.velocity = replica.velocity;
    sample.movement_flags = replica.movement_flags;
    sample.dead = replica.dead;
    sample.class_id = replica.class_id;
    sample.action_flag_7 = (replica.action_flags & 0x80) != 0;
    sample.action_flag_2 = (replica.action_flags & 0x04) != 0;
    sample.state_flag_0 = (replica.state_flags & 0x01) != 0;
    sample.spare_flag = false;
    const auto jetpack = world::retail_jetpack_id(replica.loadout, replica.items);
    // Ids 66 to 69 become kinds 1 to 4, so id 67 gives 67 - 65 = 2, the builder kind. No jetpack,
    // or an id outside the range, leaves the kind at 0.
    if (jetpack && *jetpack >= first_jetpack_id && *jetpack <= last_jetpack_id)
        sample.jetpack_kind = static_cast<std::uint8_t>(*jetpack - (first_jetpack_id - 1));
    sample.has_tool_72 = std::find(replica.loadout.begin(), replica.loadout.end(),
                                   parachute_tool_id) != replica.loadout.end();
    // A zero, negative or non-finite scale would stall or corrupt the movement step, so it falls
    // back to 1.
    sample.movement_scale =
        std::isfinite(movement_scale) && movement_scale > 0.0 ? movement_scale : 1.0;
    return sample;
}

// The sample is taken by value, which lets tick() pass `current` itself although this method
// overwrites it.
void RemoteMotionInterpolator::reset(RemoteMotionSample sample) {
    sample.orientation = normalised(sample.orientation);
    current = sample;
    // Starting from a fresh state returns the fields not set below to their defaults, so nothing
    // from an earlier step lingers.
    state = world::PlayerMovementState{};
    state.position = sample.position;
    state.velocity = sample.velocity;
    state.orientation = sample.orientation;
    state.airborne = 0;
    state.in_water = 0;
    state.crouched = (sample.movement_flags >> 5) & 1;
    state.pickup_burden = sample.spare_flag ? 1 : 0;
    state.jetpack_kind = sample.jetpack_kind;
    state.jetpack_thrust = sample.action_flag_2 ? 1 : 0;
    // The second thrust flag is raised only for the builder kind, and only while action flag 2 is
    // set.
    state.jetpack_thrust_secondary =
        sample.action_flag_2 && sample.jetpack_kind == builder_jetpack_kind ? 1 : 0;
    state.parachute_equipped = sample.has_tool_72 ? 1 : 0;
    state.parachute_open = sample.state_flag_0 ? 1 : 0;
    state.fall_distance = 0.0;
    state.landing_recovery = 0.0;
    state.speed_multiplier = 1.0;
    initialized = true;
    seconds_since_sample = 0.0;
}

void RemoteMotionInterpolator::push(RemoteMotionSample sample, double /*interval*/) {
    // A bad sample is dropped whole: the previous one stays in force and the silence clock keeps
    // running.
    if (!finite(sample.position) || !finite(sample.orientation) || !finite(sample.velocity)) return;
    if (!initialized) {
        reset(sample);
        return;
    }
    // These five values come from the simulation and not from the sample. reset() would put them
    // back to their starting values, so without this save and restore each packet would cut a fall
    // short and put the player back on the ground.
    const std::uint8_t airborne = state.airborne;
    const std::uint8_t in_water = state.in_water;
    const double fall_distance = state.fall_distance;
    const double landing_recovery = state.landing_recovery;
    const double speed_multiplier = state.speed_multiplier;
    reset(sample);
    state.airborne = airborne;
    state.in_water = in_water;
    state.fall_distance = fall_distance;
    state.landing_recovery = landing_recovery;
    state.speed_multiplier = speed_multiplier;
}

void RemoteMotionInterpolator::tick(double dt, const world::VxlMap* map, double factor) {
    if (!initialized || !std::isfinite(dt) || dt <= 0.0 || current.dead) return;
    // The limit is tested before dt is added, so the step that crosses it still runs in full.
    if (seconds_since_sample >= protocol168_limits::remote_motion_extrapolation_limit_seconds)
        return;  // silent for too long: hold the last position
    seconds_since_sample += dt;
    state.orientation = current.orientation;
    world::PlayerInputState input;
    const std::uint8_t flags = current.movement_flags;
    // One bit per key, from bit 0 for forward to bit 7 for sprint: 0x81 means forward and sprint
    // together.
    input.forward = flags & 1;
    input.backward = (flags >> 1) & 1;
    input.left = (flags >> 2) & 1;
    input.right = (flags >> 3) & 1;
    input.jump = (flags >> 4) & 1;
    input.crouch = (flags >> 5) & 1;
    input.sneak = (flags >> 6) & 1;
    input.sprint = (flags >> 7) & 1;
    input.hover = current.action_flag_7 ? 1 : 0;
    const world::MovementClassConfig config =
        world::movement_config_for_class(current.class_id, current.movement_scale, true);
    world::step_player(state, input, map, dt, config, {}, factor, nullptr);
    if (finite(state.position)) {
        current.position = state.position;
        current.velocity = state.velocity;
    } else {
        // current still holds the last finite position, since it is only overwritten after the
        // test above, so the state is rebuilt from it. The elapsed time is put back because
        // reset() clears it, and repeated failures could otherwise extend the extrapolation
        // without end.
        const double elapsed = seconds_since_sample;
        reset(current);
        seconds_since_sample = elapsed;
    }
}

}  // namespace quarrion::network
