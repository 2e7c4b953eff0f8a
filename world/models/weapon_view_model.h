#pragma once
// The first-person view model of the held tool (its pose, sight and muzzle
// flash) and the third-person muzzle point. Pure functions over the weapon
// catalogue and the placement table below; safe on any thread.
#include <array>
#include <cstdint>
#include <optional>

#include "world/models/retail_character_pose.h"

namespace quarrion::world {

// One part of the view model: position in view-model units, angles in degrees.
struct WeaponViewModelPartPose {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double pitch = 0.0;
    double yaw = 0.0;
    double roll = 0.0;
};

struct WeaponViewModelInput {
    std::uint8_t tool = 0;
    double seconds_since_primary = 1e9;
    std::uint64_t action_sequence = 0;  // weapon action count; alternates melee swings
    ViewModelVector offset;             // sway, bob and pull-out, carried through
    double mechanism_phase = 0.0;       // 0..1, turns the minigun barrel
};

// The three fixed tutorial tools: 0 block (tool 5), 1 spade (tool 2), 2 pistol
// (tool 17).
struct RetailViewModelInput {
    std::uint8_t kind = 0;
    double seconds_since_primary = 1e9;
    double offset_x = 0.0;
    double offset_y = 0.0;
    double offset_z = 0.0;
};

struct WeaponViewModelPose {
    double model_scale = 0.05;
    double arm_scale = 0.05;
    bool arms_visible = true;
    ViewModelVector hold_offset{-0.4, -0.55, 0.9};
    double model_yaw = 180.0;
    ViewModelVector motion_offset;
    ViewModelVector shoulder_offset{0.0, -0.35, 0.2};
    WeaponViewModelPartPose base_part;
    std::array<WeaponViewModelPartPose, 3> parts{};
    std::uint8_t part_count = 0;  // 0..3
    ViewModelVector arm_anchor{-0.1, -0.15, 0.45};
    double arm_pitch = 0.0;  // the pitch angle is arm_pitch * arm_pitch_factor
    double arm_pitch_factor = 1.0;
    std::array<RetailArmPartPose, 3> arm_parts{};
};

// A positive pull-out time lowers offset x and y by 5 per second left.
WeaponViewModelInput compose_weapon_view_model_input(
    std::uint8_t tool, double seconds_since_primary, std::uint64_t action_sequence,
    ViewModelVector offset, double pullout_remaining, double mechanism_phase);
WeaponViewModelPose evaluate_weapon_view_model(const WeaponViewModelInput& input);
WeaponViewModelPose evaluate_retail_view_model(const RetailViewModelInput& input);

// The sight model of a scoped tool: scale 0.05, yaw 180, the tool's sight
// offset as position; has_pin when the tool has a pin model.
struct RetailSightPose {
    float scale = 0.05f;
    std::array<float, 3> position{};
    float yaw = 180.0f;
    bool has_pin = false;
};
RetailSightPose evaluate_weapon_sight(std::uint8_t tool);

// First-person muzzle flash of a tool. Anchored flashes are drawn at the muzzle
// tip of the weapon mesh with the anchored size instead of at `offset`.
struct RetailViewMuzzleFlash {
    ViewModelVector offset;  // view-model units from the hold point
    double spread = 0.0;     // random scatter of the flash sprite, view-model units
    double scale = 1.0;
    bool anchored = false;
    double anchored_size = 0.0;
};
std::optional<RetailViewMuzzleFlash> retail_view_muzzle_flash(std::uint8_t tool);

struct ViewMuzzleFlashPose {
    double scale = 0.0;
    ViewModelVector position;
    double roll = 0.0;  // degrees
    double yaw = 0.0;   // degrees
    bool visible = false;
};
// Zoomed flashes sit on the view axis at a third of the size.
ViewMuzzleFlashPose evaluate_retail_view_muzzle_flash(std::uint8_t tool, bool zoomed,
                                                      ViewModelVector offset, double roll);
// The centre of an anchored flash: half its size beyond the tip along -y.
std::array<float, 3> anchored_view_muzzle_flash_centre(std::array<float, 3> tip, double size);

struct RetailThirdPersonMuzzleAttachment {
    std::array<float, 3> offset{};  // held-tool model units
    float size = 0.0f;
};
std::optional<RetailThirdPersonMuzzleAttachment> retail_third_person_muzzle_attachment(
    std::uint8_t tool);

}  // namespace quarrion::world
