/*
 * Composes the row-vector matrices and points that place the held weapon, its arms, the sight and
 * muzzle flashes. Factors given to mat_chain apply from left to right, so whatever stands before a
 * translation turns or scales in place, and a rotation after it swings the translated result about
 * the origin. The view-space muzzle points from choose_view_muzzle_anchor and
 * zoomed_view_muzzle_anchor have the form that local_muzzle_point takes as its anchor. Apart from
 * FirstPersonSway, which carries its sway from call to call, nothing here keeps state.
 */
#include "frontend/presentation/view_model/view_model_transforms.h"

#include <cmath>
#include <numbers>

namespace quarrion::frontend {
namespace {

Mat4 translate(const world::ViewModelVector& v) {
    return mat_translate(to_float(v.x), to_float(v.y), to_float(v.z));
}

}  // namespace

Mat4 view_model_part_transform(const world::WeaponViewModelPartPose& p,
                               const world::WeaponViewModelPose& r) {
    const world::ViewModelVector hold{r.hold_offset.x + r.motion_offset.x,
                                      r.hold_offset.y + r.motion_offset.y,
                                      r.hold_offset.z + r.motion_offset.z};
    // Scaling comes before the part's translation, so the offset is not scaled: at model_scale 0.5
    // a part at x = 2 still sits 2 units out. The model yaw comes last and turns the hold and
    // motion offsets too.
    return mat_chain({mat_scale(to_float(r.model_scale)), mat_rotate_z(to_float(p.roll)),
                      mat_rotate_y(to_float(p.yaw)), mat_rotate_x(to_float(p.pitch)),
                      mat_translate(to_float(p.x), to_float(p.y), to_float(p.z)), translate(hold),
                      mat_rotate_y(to_float(r.model_yaw))});
}

Mat4 view_model_arm_transform(const world::RetailArmPartPose& a,
                              const world::WeaponViewModelPose& r) {
    // Unlike the weapon parts, the arms take no motion_offset here.
    const world::ViewModelVector anchor{r.arm_anchor.x + r.hold_offset.x,
                                        r.arm_anchor.y + r.hold_offset.y,
                                        r.arm_anchor.z + r.hold_offset.z};
    // The position and shoulder offset precede the pitch, so the arm swings about the shoulder's
    // pivot; the anchor follows it and is not tilted.
    return mat_chain({mat_scale(to_float(r.arm_scale)), mat_rotate_y(to_float(a.yaw)),
                      translate(a.position), translate(r.shoulder_offset),
                      mat_rotate_x(to_float(r.arm_pitch * r.arm_pitch_factor)), translate(anchor),
                      mat_rotate_y(to_float(r.model_yaw))});
}

Mat4 sight_transform(const world::RetailSightPose& q) {
    return mat_chain({mat_scale(q.scale),
                      mat_translate(q.position[0], q.position[1], q.position[2]),
                      mat_rotate_y(q.yaw)});
}

Mat4 sight_pin_matrix(const world::RetailSightPose& q) {
    const float radians = q.yaw * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians), k = q.scale;
    const auto [x, y, z] = q.position;
    // The product of scale, translation and yaw written out. The scale k touches the three axis
    // rows but not the position: at yaw 90 the position (1, 0, 0) lands at about (0, 0, -1).
    return {k * c,         0, -k * s,         0, 0, k, 0, 0, k * s, 0, k * c, 0,
            x * c + z * s, y, -x * s + z * c, 1};
}

Mat4 view_muzzle_flash_transform(const world::ViewMuzzleFlashPose& flash) {
    return mat_chain({mat_scale(to_float(flash.scale)), mat_rotate_z(to_float(flash.roll)),
                      translate(flash.position), mat_rotate_y(to_float(flash.yaw))});
}

Mat4 anchored_view_muzzle_flash_transform(const world::ViewMuzzleFlashPose& flash,
                                          const Mat4& part_transform, std::array<float, 3> tip,
                                          double anchored_size) {
    // The centre is found in the part's mesh space and part_transform then carries it into the
    // view, so the part's own scale also applies to anchored_size. Of the flash pose only the roll
    // is used.
    const auto centre = world::anchored_view_muzzle_flash_centre(tip, anchored_size);
    return mat_chain({mat_scale(to_float(anchored_size)), mat_rotate_z(to_float(flash.roll)),
                      mat_translate(centre[0], centre[1], centre[2]), part_transform});
}

std::optional<ChosenViewMuzzle> choose_view_muzzle_anchor(
    std::span<const ViewMuzzleAnchor> anchors) {
    // Stays empty when there are no anchors, so callers must test the result. The index refers to
    // the span passed in.
    std::optional<ChosenViewMuzzle> best;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        const auto point = mat_transform_point(anchors[i].transform, anchors[i].tip);
        if (!best || point[2] < best->point[2]) best = ChosenViewMuzzle{i, point};
    }
    return best;
}

std::array<float, 3> zoomed_view_muzzle_anchor(std::uint8_t tool) {
    const auto flash = world::evaluate_retail_view_muzzle_flash(tool, true, {}, 0.0);
    // The evaluated flash has positive z ahead while the view looks down negative z, hence the two
    // sign changes: (0.1, -0.2, 1) becomes (-0.1, -0.2, -1). A hidden flash, or one nearer than
    // 0.5, gets the fixed point below.
    if (flash.visible && flash.position.z >= 0.5)
        return {to_float(-flash.position.x), to_float(flash.position.y),
                to_float(-flash.position.z)};
    return {0.0f, -0.1f, -1.5f};
}

std::array<float, 3> local_muzzle_point(world::Vec3 eye, double yaw, double pitch,
                                        std::optional<std::array<float, 3>> anchor,
                                        world::Vec3 look) {
    // Yaw and pitch play no part here. The look vector is not normalised, so the distance is 0.72
    // only for a unit vector.
    if (!anchor) {
        return {to_float(eye.x + 0.72 * look.x), to_float(eye.y + 0.72 * look.y),
                to_float(eye.z + 0.72 * look.z)};
    }
    const double to_radians = std::numbers::pi / 180.0;
    const double cy = std::cos(yaw * to_radians), sy = std::sin(yaw * to_radians);
    const double cp = std::cos(pitch * to_radians), sp = std::sin(pitch * to_radians);
    const double x = (*anchor)[0], y = (*anchor)[1], z = (*anchor)[2];
    // Each column of factors is one view axis in world space. At yaw 0 and pitch 0 the anchor (0,
    // -0.1, -1.5) adds (-1.5, 0, 0.1) to the eye.
    return {to_float(eye.x + x * sy + y * (-cy * sp) + z * (cp * cy)),
            to_float(eye.y + x * (-cy) + y * (-sy * sp) + z * (cp * sy)),
            to_float(eye.z + y * (-cp) + z * (-sp))};
}

Mat4 remote_muzzle_flash_transform(const world::RetailThirdPersonMuzzleAttachment& attachment,
                                   const Mat4& held_tool, float roll_degrees) {
    const world::ViewModelVector d = world::retail_display_vector(
        {attachment.offset[0], attachment.offset[1], attachment.offset[2]});
    const float t = attachment.size;
    const float radians = roll_degrees * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians);
    // The zero third row flattens the quad, which also leaves the matrix without an inverse. The
    // last row scales the offset by the size, as remote_muzzle_point does, so the quad's origin
    // and that point coincide; change both together.
    const Mat4 local{t * c,
                     t * s,
                     0,
                     0,
                     -t * s,
                     t * c,
                     0,
                     0,
                     0,
                     0,
                     0,
                     0,
                     t * to_float(d.x),
                     t * to_float(d.y),
                     t * to_float(d.z),
                     1};
    return mat_mul(local, held_tool);
}

std::array<float, 3> remote_muzzle_point(const world::RetailThirdPersonMuzzleAttachment& attachment,
                                         const Mat4& held_tool) {
    const world::ViewModelVector d = world::retail_display_vector(
        {attachment.offset[0], attachment.offset[1], attachment.offset[2]});
    const float t = attachment.size;
    return mat_transform_point(held_tool,
                               {t * to_float(d.x), t * to_float(d.y), t * to_float(d.z)});
}

std::array<double, 2> FirstPersonSway::advance(double dx, double dy, std::uint32_t width,
                                               std::uint32_t height) {
    // A height of 0 or 1 divides by 1, which avoids a division by zero.
    const double aspect = static_cast<double>(width) / (height <= 1 ? 1.0 : height);
    const double target_x = dx * 0.00005 * aspect, target_y = -dy * 0.00005 * aspect;
    // A non-finite target would stay in sway_ through all later calls, so such a frame leaves the
    // sway unchanged.
    if (std::isfinite(target_x) && std::isfinite(target_y)) {
        sway_[0] += (target_x - sway_[0]) / 20.0;
        sway_[1] += (target_y - sway_[1]) / 20.0;
    }
    return sway_;
}

double view_model_bob(std::uint64_t ticks_simulated, double horizontal_speed) {
    // Multiplying first keeps the fraction of a second: 1 tick gives 16 ms, where dividing first
    // would give 0.
    const std::uint64_t ms = ticks_simulated * 1000 / 60;
    // Bit 512 flips the slope every 512 ms, turning the ramp into a triangle. At 60 ticks ms is
    // 1000, the bit is set and the result is (488 - 255) / 1000 = 0.233 times the speed.
    const double divisor = (ms & 512) ? 1000.0 : -1000.0;
    return (static_cast<double>(ms % 512) - 255.0) * horizontal_speed / divisor;
}

}  // namespace quarrion::frontend
