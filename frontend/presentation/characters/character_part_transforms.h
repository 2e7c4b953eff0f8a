#pragma once
// Where each separately meshed part of a third-person character sits: the base
// frame of the body, head, legs and simple arms, attachments (jetpack, corpse,
// carried intel), the held tool's parts, the arms of the full rig, the idle
// shake of the block sucker, and the arm parts of the sandbox view model.
// Row-vector matrices as presentation_matrix.h; angles in degrees.
#include <array>
#include <cstdint>
#include <vector>

#include "frontend/presentation/camera/presentation_matrix.h"
#include "render/world/world_draw_requests.h"
#include "world/map/voxel_types.h"
#include "world/models/retail_character_pose.h"
#include "world/models/retail_presentation.h"
#include "world/models/weapon_view_model.h"

namespace quarrion::frontend {

// Rz(yaw) T(position).
Mat4 character_base_frame(double yaw, world::Vec3 position);
// A running jetpack death: Rz(yaw + offset) Rx(tumble x) Ry(tumble y) T(position).
Mat4 jetpack_death_base_frame(double yaw, world::Vec3 position,
                              const world::JetpackDeathState& death);

// The head pitch of a facing vector: asin of its z clamped to -1..1, degrees;
// 0 for a non-finite one.
double character_head_pitch(world::Vec3 facing);

// T(0, 0, -0.3) Rx(pitch) T(0, 0, 0.3) B: the same pivot standing and crouched.
Mat4 head_transform(double pitch, const Mat4& base);
// T(0, 0, -0.25) Rx(pitch) T(0, u, w) B; (u, w) (0, 0.25) standing, (-0.3, 0.35) crouched.
Mat4 simple_arms_transform(double pitch, bool crouched, const Mat4& base);

// The legs' pivot: its second and third coordinates.
struct LegPivot {
    float y = 0.0f;
    float z = 0.0f;
};
LegPivot leg_pivot(bool crouched);
// T(-x, -y, -z) Rx(first) Ry(second) T(x, y, z) B; x 0.25 for the first leg,
// -0.25 for the second.
Mat4 leg_part_transform(float x, LegPivot pivot, const world::RetailLegPose& pose,
                        const Mat4& base);

// S(scale) T(D(0, a, b)) Rx(-90) B: scaled, tipped about x and moved by (0, a, b)
// in the character's frame.
Mat4 attachment_transform(const world::RetailJetpackAttachment& attachment, const Mat4& base);
inline constexpr world::RetailJetpackAttachment jetpack_attachment{6, 0.075, -0.6, 0.8};
inline constexpr world::RetailJetpackAttachment corpse_attachment{6, 0.05, 0.0, 2.0};

// S(0.12) Rx(-90) Rz(yaw) T(position).
Mat4 parachute_transform(double yaw, world::Vec3 position);
// T(position + (0, 0, disguise ground offset)), no rotation.
Mat4 disguise_block_transform(world::Vec3 position, bool crouched);

// Shake state and its start as the rig keeps them for the block sucker.
struct BlockSuckerShake {
    std::uint8_t state = 0;  // 0 still, 1 spinning up, other values steady
    double seconds = 0.0;    // since the state began
};
// The shake offset k in display axes: zero unless the held tool is the block
// sucker (63) and its state is not 0.
std::array<float, 3> block_sucker_shake(std::uint8_t tool, BlockSuckerShake shake,
                                        std::uint8_t player_id);

// The frame the full rig's tool parts and arms hang from:
// Rx(-90) T(k) Rz(yaw) T(position).
Mat4 rig_hang_frame(std::array<float, 3> shake, double yaw, world::Vec3 position);
// S(s) Rz(c) Ry(b) Rx(a) T(q) Rx(P) T(D(o)) hang.
Mat4 tool_part_transform(const world::RetailToolPartPose& part,
                         const world::RetailThirdPersonPose& pose, const Mat4& hang);
// Rz(a5) Ry(a4) T(D(w2)) S(s) Ry(a2) Rx(a1) Rz(a3) T(D(w1)) hang: the scale
// applies to what comes before it only.
Mat4 arm_part_transform(const world::RetailThirdPersonArmPose& arm, double arm_scale,
                        const Mat4& hang);
void arm_part_draw(std::uint32_t slot, const world::RetailThirdPersonArmPose& arm,
                   const world::RetailThirdPersonPose& pose, const Mat4& hang,
                   std::vector<render::WorldModelDraw>& out);

// One arm part of the first-person sandbox view model, unlit flag clear.
void sandbox_arm_part_draw(std::uint32_t slot, const world::RetailArmPartPose& arm,
                           const world::WeaponViewModelPose& view_model,
                           std::vector<render::ViewModelDraw>& out);

}  // namespace quarrion::frontend
