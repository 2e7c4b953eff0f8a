/*
 * Builds the matrices that place character parts, as chains in which the leftmost factor acts
 * first. The head, legs, simple arms and attachments end in a base frame made from yaw and
 * position. The full rig's tool and arm parts end in a hang frame instead, which also carries the
 * block sucker's shake. Nothing is kept between calls, so the caller computes the frame first and
 * passes the same one to each part of a character.
 */
#include "frontend/presentation/characters/character_part_transforms.h"

#include <algorithm>
#include <cmath>

#include "frontend/presentation/view_model/view_model_transforms.h"

namespace quarrion::frontend {
namespace {

constexpr std::uint8_t block_sucker_tool = 63;
constexpr double shake_peak_amplitude = 0.06;
constexpr double shake_steady_amplitude = 0.02;

Mat4 translate_position(world::Vec3 v) {
    return mat_translate(to_float(v.x), to_float(v.y), to_float(v.z));
}

// For offsets given in the pose data's axes, which need converting to display axes first; world
// positions go through translate_position unchanged.
Mat4 translate_display(const world::ViewModelVector& v) {
    const world::ViewModelVector d = world::retail_display_vector(v);
    return mat_translate(to_float(d.x), to_float(d.y), to_float(d.z));
}

}  // namespace

// Yaw comes before the translation, so the character turns about its own origin and not the
// world's.
Mat4 character_base_frame(double yaw, world::Vec3 position) {
    return mat_mul(mat_rotate_z(to_float(yaw)), translate_position(position));
}

// With zero offset and tumble this reduces to character_base_frame. The tumble follows the yaw, so
// it turns about the world's x and y directions through the character's origin.
Mat4 jetpack_death_base_frame(double yaw, world::Vec3 position,
                              const world::JetpackDeathState& death) {
    return mat_chain({mat_rotate_z(to_float(yaw + death.yaw_offset)),
                      mat_rotate_x(to_float(death.tumble_x)),
                      mat_rotate_y(to_float(death.tumble_y)), translate_position(position)});
}

double character_head_pitch(world::Vec3 facing) {
    if (!std::isfinite(facing.z)) return 0.0;
    constexpr double degrees_per_radian = 180.0 / 3.14159265358979323846;
    // Rounding can leave a unit vector's z slightly beyond 1, where asin would return NaN; the
    // clamp prevents that. A z of 0.5 gives 30 degrees.
    return std::asin(std::clamp(static_cast<double>(facing.z), -1.0, 1.0)) * degrees_per_radian;
}

// Moving the pivot to the origin, rotating and moving back leaves the point (0, 0, 0.3) fixed at
// any pitch.
Mat4 head_transform(double pitch, const Mat4& base) {
    return mat_chain({mat_translate(0, 0, -0.3f), mat_rotate_x(to_float(pitch)),
                      mat_translate(0, 0, 0.3f), base});
}

// The arms' pivot (0, 0, 0.25) lands on (0, u, w) whatever the pitch. Standing, that is where it
// began; crouched, it moves to (0, -0.3, 0.35).
Mat4 simple_arms_transform(double pitch, bool crouched, const Mat4& base) {
    const float u = crouched ? -0.3f : 0.0f;
    const float w = crouched ? 0.35f : 0.25f;
    return mat_chain(
        {mat_translate(0, 0, -0.25f), mat_rotate_x(to_float(pitch)), mat_translate(0, u, w), base});
}

LegPivot leg_pivot(bool crouched) {
    return crouched ? LegPivot{-0.3f, 0.7f} : LegPivot{0.0f, 1.1f};
}

// The leg swings about (x, pivot.y, pivot.z), so that point stays put in the base frame: (0.25, 0,
// 1.1) for the first leg standing. Both translations must use the same pivot or the leg would
// drift as it swings.
Mat4 leg_part_transform(float x, LegPivot pivot, const world::RetailLegPose& pose,
                        const Mat4& base) {
    return mat_chain({mat_translate(-x, -pivot.y, -pivot.z), mat_rotate_x(to_float(pose.first)),
                      mat_rotate_y(to_float(pose.second)), mat_translate(x, pivot.y, pivot.z),
                      base});
}

// Scaling first leaves the attachment's offset unscaled.
Mat4 attachment_transform(const world::RetailJetpackAttachment& attachment, const Mat4& base) {
    return mat_chain({mat_scale(to_float(attachment.scale)),
                      translate_display({0.0, attachment.a, attachment.b}), mat_rotate_x(-90.0f),
                      base});
}

Mat4 parachute_transform(double yaw, world::Vec3 position) {
    return mat_chain({mat_scale(0.12f), mat_rotate_x(-90.0f), mat_rotate_z(to_float(yaw)),
                      translate_position(position)});
}

Mat4 disguise_block_transform(world::Vec3 position, bool crouched) {
    return mat_translate(to_float(position.x), to_float(position.y),
                         to_float(position.z) + world::disguise_ground_offset(crouched));
}

// In state 1 the amplitude climbs from 0 to 0.06 over half a second, then falls to 0.02 by one
// second: 0.03 at 0.25 s and 0.04 at 0.75 s. Other nonzero states hold 0.02.
std::array<float, 3> block_sucker_shake(std::uint8_t tool, BlockSuckerShake shake,
                                        std::uint8_t player_id) {
    if (tool != block_sucker_tool || shake.state == 0) return {};
    const double t = shake.seconds;
    double amplitude = shake_steady_amplitude;
    double p1 = 0.0;
    double p2 = 0.0;
    if (shake.state == 1) {
        if (t <= 0.0) {
            amplitude = 0.0;
        } else if (t < 0.5) {
            amplitude = 2.0 * t * shake_peak_amplitude;
        } else {
            const double u = 2.0 * (t - 0.5);
            // The literal is what 0.06 - 0.04 yields in double precision, so the amplitude doesn't
            // step when u passes 1.
            amplitude = u > 1.0 ? 0.019999999999999997 : shake_peak_amplitude - 0.04 * u;
        }
    }
    if (t > 0.0) {
        p1 = 20.0 * t;
        p2 = 27.5 * t;
    }
    // The player id shifts both phases, so players holding the tool don't shake in unison. The two
    // axes run at different rates, 20 and 27.5 radians per second, so the motion isn't a straight
    // line.
    const double id = player_id;
    const world::ViewModelVector d = world::retail_display_vector(
        {amplitude * std::sin(p1 + id), amplitude * std::sin(0.7 * id + p2), 0.0});
    return {to_float(d.x), to_float(d.y), to_float(d.z)};
}

// The shake is applied before the yaw, so it turns with the character.
Mat4 rig_hang_frame(std::array<float, 3> shake, double yaw, world::Vec3 position) {
    return mat_chain({mat_rotate_x(-90.0f), mat_translate(shake[0], shake[1], shake[2]),
                      mat_rotate_z(to_float(yaw)), translate_position(position)});
}

// Each part is scaled, turned and set at its own place first. The arm pitch then swings all parts
// together about the tool origin, which keeps the tool rigid.
Mat4 tool_part_transform(const world::RetailToolPartPose& part,
                         const world::RetailThirdPersonPose& pose, const Mat4& hang) {
    return mat_chain({mat_scale(to_float(pose.tool_scale)), mat_rotate_z(to_float(part.c)),
                      mat_rotate_y(to_float(part.b)), mat_rotate_x(to_float(part.a)),
                      translate_display(part.position), mat_rotate_x(to_float(pose.arm_pitch)),
                      translate_display(pose.tool_origin), hang});
}

// Twist and bend act about the part's own origin; yaw, pitch and roll act about the shoulder. The
// offset precedes the scale and shrinks with it, while the shoulder stays unscaled.
Mat4 arm_part_transform(const world::RetailThirdPersonArmPose& arm, double arm_scale,
                        const Mat4& hang) {
    return mat_chain({mat_rotate_z(to_float(arm.twist)), mat_rotate_y(to_float(arm.bend)),
                      translate_display(arm.offset), mat_scale(to_float(arm_scale)),
                      mat_rotate_y(to_float(arm.yaw)), mat_rotate_x(to_float(arm.pitch)),
                      mat_rotate_z(to_float(arm.roll)), translate_display(arm.shoulder), hang});
}

void arm_part_draw(std::uint32_t slot, const world::RetailThirdPersonArmPose& arm,
                   const world::RetailThirdPersonPose& pose, const Mat4& hang,
                   std::vector<render::WorldModelDraw>& out) {
    render::WorldModelDraw draw;
    draw.slot = slot;
    draw.transform = arm_part_transform(arm, pose.arm_scale, hang);
    out.push_back(draw);
}

void sandbox_arm_part_draw(std::uint32_t slot, const world::RetailArmPartPose& arm,
                           const world::WeaponViewModelPose& view_model,
                           std::vector<render::ViewModelDraw>& out) {
    // The sandbox arms hang exactly as the first-person arms do.
    out.push_back({slot, view_model_arm_transform(arm, view_model), false});
}

}  // namespace quarrion::frontend
