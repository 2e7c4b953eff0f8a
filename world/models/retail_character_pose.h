#pragma once
// Poses of the game's characters as other players see them: the body yaw, the
// walk cycle, the arms and held tool, and the remote minigun's barrel spin.
// Pure functions over plain values; safe on any thread.
#include <array>
#include <cstdint>
#include <optional>

#include "world/map/voxel_types.h"

namespace quarrion::world {

// A vector in view-model axes: x right, y up, z forward.
struct ViewModelVector {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    friend bool operator==(const ViewModelVector&, const ViewModelVector&) = default;
};

// View-model axes to display axes (the world's, z growing downwards): (x, -z, y).
ViewModelVector retail_display_vector(ViewModelVector v);

// The body yaw of a facing vector is retail_character_root_yaw_degrees
// (world/models/retail_presentation.h).

struct RetailLegPose {
    double first = 0.0;   // upper leg swing, degrees
    double second = 0.0;  // lower leg bend, degrees
};

// The two legs: the second the negation of the first, both zero without
// horizontal motion. The swing follows the clock (animation milliseconds) and
// grows with the horizontal speed up to a cap; walking backwards swings the
// other way and crouching halves the swing.
std::array<RetailLegPose, 2> evaluate_retail_walk_pose(std::uint64_t clock_ms, Vec3 velocity,
                                                       Vec3 facing, bool crouched);

struct RetailArmPartPose {
    ViewModelVector position;
    double yaw = 0.0;  // degrees
};

// One arm segment of a third-person figure: where it hangs and where it points,
// then pitch (clamped to the held tool's range), yaw, roll, elbow bend and twist.
struct RetailThirdPersonArmPose {
    ViewModelVector shoulder;
    ViewModelVector offset;
    double pitch = 0.0;
    double yaw = 0.0;
    double roll = 0.0;
    double bend = 0.0;
    double twist = 0.0;
};

struct RetailToolPartPose {
    ViewModelVector position;
    double a = 0.0;  // degrees about x, y and z
    double b = 0.0;
    double c = 0.0;
};

// Where the held tool sits relative to the figure's arms.
struct RetailHeldToolTransform {
    double tool_scale = 0.065;
    std::array<double, 3> tool_angles{};  // degrees
    ViewModelVector tool_offset;
    double arm_pitch = 0.0;
    ViewModelVector grip_offset{0.0, 0.0, 0.5};
};

struct RetailThirdPersonPose {
    double arm_pitch = 0.0;  // the head pitch clamped to the tool's range, degrees
    double arm_scale = 0.05;
    bool arms_visible = true;
    // 0 and 2 upper arms, 1 and 3 lower arms.
    std::array<RetailThirdPersonArmPose, 4> arms{};
    double tool_scale = 0.065;
    ViewModelVector tool_origin;
    std::array<RetailToolPartPose, 3> tool_parts{};
    std::uint64_t tool_part_count = 0;                 // at most 3; 0 unless use_tool_pitch
    std::optional<RetailHeldToolTransform> held_tool;  // absent for tools held without a transform
};

// `part_count` is the rig's tool part count, `seconds_since_use` the time since
// the tool changed or was last used (a short recoil kick follows), `selector`
// alternates the swing of melee tools, `pitch` the head pitch in degrees and
// `phase` the tool's mechanism phase (0..1, turns the minigun's barrel part).
RetailThirdPersonPose evaluate_retail_third_person_pose(std::uint8_t tool, std::uint64_t part_count,
                                                        double seconds_since_use,
                                                        std::uint64_t selector, double pitch,
                                                        bool use_tool_pitch, double phase);

// The remote minigun's barrel: spin 0..1 (rises over the catalogue's spin-up
// time while firing, falls over its spin-down time otherwise) and the barrel
// angle in degrees (0..360, 1080 degrees per second at full spin).
struct RetailRemoteMinigunSpin {
    double spin = 0.0;
    double angle = 0.0;
};
RetailRemoteMinigunSpin advance_retail_remote_minigun_spin(RetailRemoteMinigunSpin spin,
                                                           double seconds, bool firing);

// Height of the disguise block's centre above the player position (model units
// of the character rig, up positive).
float disguise_ground_offset(bool crouched);

}  // namespace quarrion::world
