/*
 * Turns plain movement and tool inputs into the angles and offsets used to draw other players. The
 * walk pose derives both legs from one clock-driven sine, and the third-person pose builds four
 * arm segments plus an optional held-tool transform from the clamped pitch and a short kick after
 * use. Neither keeps state between calls. The minigun spin works as a step function: the caller
 * passes in the previous spin and angle and must store the returned value for the next step.
 * Non-finite times, pitches and vectors are mostly replaced by a neutral value so that they do not
 * spread into the pose.
 */
#include "world/models/retail_character_pose.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "world/finite_checks.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::world {

namespace {

// Tunables of the character poses, together so they can be found at once.
namespace pose_tuning {
// One full stride takes 2 * pi / 0.012, about 524 ms.
inline constexpr double walk_radians_per_ms = 0.012;
// With the 45 degree cap below, the swing stops growing at a horizontal speed of 0.5.
inline constexpr double walk_degrees_per_speed = 90.0;
inline constexpr double walk_max_degrees = 45.0;
inline constexpr double lower_leg_share = 0.5;
inline constexpr double arm_pitch_min = -80.0;
inline constexpr double arm_pitch_max = 80.0;
inline constexpr double melee_pitch_min = -60.0;
inline constexpr double melee_pitch_max = 60.0;
inline constexpr double recoil_seconds = 0.15;
inline constexpr double recoil_degrees = 10.0;
inline constexpr double melee_swing_degrees = 40.0;
inline constexpr double barrel_degrees_per_second = 1080.0;
inline constexpr double default_spin_up_seconds = 1.0;
inline constexpr double default_spin_down_seconds = 1.5;
inline constexpr float disguise_standing_offset = 1.5f;
inline constexpr float disguise_crouched_offset = 0.6f;
}  // namespace pose_tuning

// The fallback covers an unknown tool, a missing constant, one without a value and one that is not
// above zero. The spin code divides by the result, so it must stay positive.
double weapon_constant(std::uint8_t tool, const char* name, double fallback) {
    const WeaponDefinition* definition = find_weapon_definition(tool);
    if (!definition) return fallback;
    const auto constant = find_retail_weapon_constant(*definition, name);
    return constant && constant->has_value && constant->value > 0.0 ? constant->value : fallback;
}

}  // namespace

ViewModelVector retail_display_vector(ViewModelVector v) {
    return {v.x, -v.z, v.y};
}

std::array<RetailLegPose, 2> evaluate_retail_walk_pose(std::uint64_t clock_ms, Vec3 velocity,
                                                       Vec3 facing, bool crouched) {
    namespace t = pose_tuning;
    std::array<RetailLegPose, 2> legs{};
    if (!all_finite(velocity)) return legs;
    const double speed = std::hypot(velocity.x, velocity.y);
    // Standing still returns straight legs whatever the clock says, so an idle figure does not
    // march.
    if (speed <= 1e-6) return legs;
    double amplitude = std::min(t::walk_max_degrees, speed * t::walk_degrees_per_speed);
    // Halving comes after the cap, so a crouched swing peaks at 22.5 degrees.
    if (crouched) amplitude *= 0.5;
    // Only a negative dot product counts as backwards; pure strafing gives 0 and keeps the forward
    // swing.
    if (all_finite(facing) && velocity.x * facing.x + velocity.y * facing.y < 0.0)
        amplitude = -amplitude;
    // Reduce the clock first so the phase keeps its precision over long runs.
    const double period_ms = 2.0 * std::numbers::pi / t::walk_radians_per_ms;
    const double phase =
        std::fmod(static_cast<double>(clock_ms), period_ms) * t::walk_radians_per_ms;
    const double swing = std::sin(phase) * amplitude;
    // At speed 0.3 the amplitude is 27 degrees; at the sine's peak this leg gets 27 and -13.5, the
    // other -27 and 13.5.
    legs[0] = {swing, -std::fabs(swing) * t::lower_leg_share};
    legs[1] = {-legs[0].first, -legs[0].second};
    return legs;
}

RetailThirdPersonPose evaluate_retail_third_person_pose(std::uint8_t tool, std::uint64_t part_count,
                                                        double seconds_since_use,
                                                        std::uint64_t selector, double pitch,
                                                        bool use_tool_pitch, double phase) {
    namespace t = pose_tuning;
    RetailThirdPersonPose pose;
    const WeaponDefinition* definition = find_weapon_definition(tool);
    const bool melee = definition && definition->melee;
    const double lo = melee ? t::melee_pitch_min : t::arm_pitch_min;
    const double hi = melee ? t::melee_pitch_max : t::arm_pitch_max;
    // std::clamp would pass NaN through, so a non-finite pitch becomes level instead.
    pose.arm_pitch = std::isfinite(pitch) ? std::clamp(pitch, lo, hi) : 0.0;

    // The kick is 1 at the moment of use and fades linearly to 0 at 0.15 s. After 0.03 s it is
    // 0.8, which gives 8 degrees of lift, or 32 degrees of swing for a melee tool.
    double kick = 0.0;
    if (std::isfinite(seconds_since_use) && seconds_since_use >= 0.0 &&
        seconds_since_use < t::recoil_seconds)
        kick = 1.0 - seconds_since_use / t::recoil_seconds;
    // Odd selectors swing towards negative yaw. Melee tools get only swing and other tools only
    // lift, so one of the two is zero.
    const double swing =
        melee ? kick * t::melee_swing_degrees * ((selector & 1) ? -1.0 : 1.0) : 0.0;
    const double lift = melee ? 0.0 : kick * t::recoil_degrees;

    // Right arm (0, 1) holds the grip, left arm (2, 3) the fore-end.
    const std::array<ViewModelVector, 2> shoulders = {ViewModelVector{0.35, 0.0, 0.0},
                                                      ViewModelVector{-0.35, 0.0, 0.0}};
    for (int side = 0; side < 2; ++side) {
        RetailThirdPersonArmPose& upper = pose.arms[static_cast<std::size_t>(side * 2)];
        RetailThirdPersonArmPose& lower = pose.arms[static_cast<std::size_t>(side * 2 + 1)];
        upper.shoulder = shoulders[static_cast<std::size_t>(side)];
        upper.offset = {0.0, -0.3, 0.0};
        upper.pitch = pose.arm_pitch;
        upper.yaw = (side == 0 ? -15.0 : 25.0) + swing;
        // The 0.3 drop equals the upper arm's offset, so the lower arm starts at the height where
        // the upper one ends.
        lower.shoulder = {upper.shoulder.x, upper.shoulder.y - 0.3, upper.shoulder.z + 0.1};
        lower.offset = {0.0, -0.3, 0.0};
        lower.pitch = pose.arm_pitch;
        lower.yaw = upper.yaw;
        // The recoil kick bends the elbows; the pitch stays the clamped view pitch.
        lower.bend = (side == 0 ? 30.0 : 50.0) + lift;
    }

    pose.tool_origin = {0.25, -0.45, 0.55};
    if (use_tool_pitch) {
        // tool_parts holds three entries, so the cap also keeps the loop below inside the array.
        pose.tool_part_count = std::min<std::uint64_t>(part_count, 3);
        // Only the fraction of the phase matters: 0.25 and 1.25 both give 90 degrees.
        const double turn = std::isfinite(phase) ? std::fmod(phase, 1.0) * 360.0 : 0.0;
        for (std::uint64_t i = 0; i < pose.tool_part_count; ++i) {
            RetailToolPartPose& part = pose.tool_parts[i];
            part.a = pose.arm_pitch + lift;
            // The minigun's second part is its barrel cluster.
            if (tool == tool_id::minigun && i == 1) part.c = turn;
        }
        RetailHeldToolTransform held;
        held.tool_scale = pose.tool_scale;
        held.tool_angles = {pose.arm_pitch + lift, swing, 0.0};
        held.tool_offset = pose.tool_origin;
        held.arm_pitch = pose.arm_pitch;
        pose.held_tool = held;
    }
    return pose;
}

RetailRemoteMinigunSpin advance_retail_remote_minigun_spin(RetailRemoteMinigunSpin spin,
                                                           double seconds, bool firing) {
    namespace t = pose_tuning;
    // A zero, negative or non-finite step returns the state untouched, before the repairs below.
    if (!std::isfinite(seconds) || seconds <= 0.0) return spin;
    if (!std::isfinite(spin.spin)) spin.spin = 0.0;
    if (!std::isfinite(spin.angle)) spin.angle = 0.0;
    const double up =
        weapon_constant(tool_id::minigun, "MINIGUN_SPIN_UP_TIME", t::default_spin_up_seconds);
    const double down =
        weapon_constant(tool_id::minigun, "MINIGUN_SPIN_DOWN_TIME", t::default_spin_down_seconds);
    const double before = spin.spin;
    spin.spin =
        std::clamp(firing ? spin.spin + seconds / up : spin.spin - seconds / down, 0.0, 1.0);
    // Averaging the spin before and after the step follows the ramp. From 0.2, firing for 0.5 s
    // with a 1 s spin-up reaches 0.7; the mean 0.45 turns the barrel 0.45 * 1080 * 0.5 = 243
    // degrees.
    const double mean = (before + spin.spin) * 0.5;
    spin.angle = std::fmod(spin.angle + mean * t::barrel_degrees_per_second * seconds, 360.0);
    // std::fmod keeps the sign of its input, so a negative angle needs this to return to 0..360.
    if (spin.angle < 0.0) spin.angle += 360.0;
    return spin;
}

float disguise_ground_offset(bool crouched) {
    return crouched ? pose_tuning::disguise_crouched_offset : pose_tuning::disguise_standing_offset;
}

}  // namespace quarrion::world
