#pragma once
// The transforms of the first-person view model (parts, arms, sight and pin,
// the local muzzle flash), the first-person muzzle anchor and muzzle point,
// the third-person muzzle flash of a remote shot, and the sway and bob that
// move the view model. Row-vector matrices as presentation_matrix.h; angles
// in degrees.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "frontend/presentation/camera/presentation_matrix.h"
#include "world/map/voxel_types.h"
#include "world/models/weapon_view_model.h"

namespace quarrion::frontend {

// S(model scale) Rz(roll) Ry(yaw) Rx(pitch) T(part) T(hold + motion) Ry(model yaw).
Mat4 view_model_part_transform(const world::WeaponViewModelPartPose& part,
                               const world::WeaponViewModelPose& pose);
// S(arm scale) Ry(yaw) T(position) T(shoulder) Rx(arm pitch x factor)
// T(arm anchor + hold) Ry(model yaw).
Mat4 view_model_arm_transform(const world::RetailArmPartPose& arm,
                              const world::WeaponViewModelPose& pose);
// S(scale) T(position) Ry(yaw).
Mat4 sight_transform(const world::RetailSightPose& sight);
// Scale, translate, then turn about y: the sight pin's model.
Mat4 sight_pin_matrix(const world::RetailSightPose& sight);
// S(scale) Rz(roll) T(position) Ry(yaw).
Mat4 view_muzzle_flash_transform(const world::ViewMuzzleFlashPose& flash);
// An anchored flash at the chosen weapon part's muzzle tip.
Mat4 anchored_view_muzzle_flash_transform(const world::ViewMuzzleFlashPose& flash,
                                          const Mat4& part_transform, std::array<float, 3> tip,
                                          double anchored_size);

struct ViewMuzzleAnchor {
    Mat4 transform = mat_identity;  // of the weapon part as drawn
    std::array<float, 3> tip{};     // the muzzle tip in the part's mesh space
};
struct ChosenViewMuzzle {
    std::size_t index = 0;
    std::array<float, 3> point{};  // the tip in the view's axes
};
// The anchor whose tip lies furthest ahead (smallest z), the first among equals.
std::optional<ChosenViewMuzzle> choose_view_muzzle_anchor(
    std::span<const ViewMuzzleAnchor> anchors);
// The view-axis muzzle point of a zoomed tool.
std::array<float, 3> zoomed_view_muzzle_anchor(std::uint8_t tool);
// The local muzzle in world cells: the view anchor carried by the view's
// axes, or 0.72 cells along the look direction without one.
std::array<float, 3> local_muzzle_point(world::Vec3 eye, double yaw, double pitch,
                                        std::optional<std::array<float, 3>> view_anchor,
                                        world::Vec3 look_direction);

// A remote player's muzzle flash quad: rolled in its plane, scaled by the
// attachment's size with its depth flattened, at the muzzle in the held
// tool's frame, then the held tool's transform.
Mat4 remote_muzzle_flash_transform(const world::RetailThirdPersonMuzzleAttachment& attachment,
                                   const Mat4& held_tool, float roll_degrees);
std::array<float, 3> remote_muzzle_point(const world::RetailThirdPersonMuzzleAttachment& attachment,
                                         const Mat4& held_tool);

// The view model's sway follows the mouse a twentieth of the way per frame.
class FirstPersonSway {
public:
    // Advances with the mouse motion since the last frame and returns the sway.
    std::array<double, 2> advance(double dx, double dy, std::uint32_t width, std::uint32_t height);
    std::array<double, 2> current() const { return sway_; }

private:
    std::array<double, 2> sway_{};
};

// The walking bob: a triangle wave of period 1024 ms scaled by the speed.
double view_model_bob(std::uint64_t ticks_simulated, double horizontal_speed);

}  // namespace quarrion::frontend
