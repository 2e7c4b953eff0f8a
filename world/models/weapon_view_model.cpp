/*
 * Computes where the first-person weapon, arms, sight and muzzle flash are drawn. It keeps no
 * state: results follow from the arguments, the weapon catalogue and the constant tables below.
 * Callers compose an input, which folds the pullout drop into the offset, and then evaluate it
 * into a pose; the simpler retail input is mapped onto the same evaluation. The flash functions
 * share one table row per weapon category, for first and third person alike.
 */
#include "world/models/weapon_view_model.h"

#include <algorithm>
#include <cmath>

#include "world/finite_checks.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::world {

namespace {

// Placement of the view model and its flashes, kept together. The flash rows
// are chosen by the tool's catalogue category: every firearm flashes, the
// automatic ones at the muzzle tip of their mesh.
namespace view_model_tuning {
// Distance lowered per second of pullout still to run, so 0.2 s left gives a drop of 1.0.
inline constexpr double pullout_drop_per_second = 5.0;
inline constexpr double recoil_seconds = 0.12;
inline constexpr double recoil_pitch_degrees = 6.0;
inline constexpr double recoil_push_back = 0.08;
inline constexpr double melee_swing_seconds = 0.25;
inline constexpr double melee_swing_degrees = 50.0;
inline constexpr std::uint8_t hidden_arms_tool_a = 24;  // the zombie hand draws its own arm
inline constexpr std::uint8_t hidden_arms_tool_b = 28;
inline constexpr std::array<float, 3> sight_offset{0.0f, -0.12f, 0.35f};
inline constexpr double zoomed_flash_scale = 1.0 / 3.0;
inline constexpr double flash_yaw = 180.0;
}  // namespace view_model_tuning

// First-person and third-person data sit in one row, so a category has both flashes or neither.
struct FlashRow {
    std::uint8_t category;
    RetailViewMuzzleFlash flash;
    RetailThirdPersonMuzzleAttachment third_person;
};

// A category without a row has no flash. Keep the array size equal to the number of rows, since
// spare elements would be zero-filled and could match a category of 0.
constexpr std::array<FlashRow, 7> flash_rows = {{
    {weapon_category::semi_automatic,
     {{0.0, 0.1, 1.2}, 0.02, 0.8, false, 0.0},
     {{0.0f, -12.0f, 1.0f}, 0.6f}},
    {weapon_category::automatic,
     {{0.0, 0.1, 1.3}, 0.03, 0.9, true, 0.9},
     {{0.0f, -14.0f, 1.0f}, 0.7f}},
    {weapon_category::assault_rifle,
     {{0.0, 0.1, 1.5}, 0.03, 1.0, true, 1.0},
     {{0.0f, -18.0f, 1.0f}, 0.8f}},
    {weapon_category::minigun,
     {{0.0, 0.05, 1.6}, 0.05, 1.2, true, 1.2},
     {{0.0f, -20.0f, 2.0f}, 1.0f}},
    {weapon_category::shotgun,
     {{0.0, 0.1, 1.4}, 0.04, 1.2, false, 0.0},
     {{0.0f, -16.0f, 1.0f}, 0.9f}},
    {weapon_category::automatic_shotgun,
     {{0.0, 0.1, 1.4}, 0.04, 1.2, true, 1.1},
     {{0.0f, -16.0f, 1.0f}, 0.9f}},
    {weapon_category::machine_gun,
     {{0.0, 0.1, 1.6}, 0.04, 1.1, true, 1.1},
     {{0.0f, -22.0f, 2.0f}, 1.0f}},
}};

// Null means no flash, either because the tool is unknown or because its category has no row.
// Callers must test for it.
const FlashRow* find_flash_row(std::uint8_t tool) {
    const WeaponDefinition* definition = find_weapon_definition(tool);
    if (!definition) return nullptr;
    for (const FlashRow& row : flash_rows)
        if (row.category == definition->category) return &row;
    return nullptr;
}

}  // namespace

WeaponViewModelInput compose_weapon_view_model_input(
    std::uint8_t tool, double seconds_since_primary, std::uint64_t action_sequence,
    ViewModelVector offset, double pullout_remaining, double mechanism_phase) {
    WeaponViewModelInput input;
    input.tool = tool;
    input.seconds_since_primary = seconds_since_primary;
    input.action_sequence = action_sequence;
    input.offset = offset;
    input.mechanism_phase = mechanism_phase;
    // The drop shrinks to nothing as the remaining time runs out, bringing the weapon up into
    // place. A non-finite time is ignored, as it would otherwise spread into the offset.
    if (std::isfinite(pullout_remaining) && pullout_remaining > 0.0) {
        const double drop = view_model_tuning::pullout_drop_per_second * pullout_remaining;
        input.offset.x -= drop;
        input.offset.y -= drop;
    }
    return input;
}

WeaponViewModelPose evaluate_weapon_view_model(const WeaponViewModelInput& input) {
    namespace t = view_model_tuning;
    WeaponViewModelPose pose;
    // May be null for an unknown tool, which then keeps the default scale and is treated as a
    // non-melee weapon.
    const WeaponDefinition* definition = find_weapon_definition(input.tool);
    if (definition && definition->has_view_model_scale)
        pose.model_scale = definition->view_model_scale;
    pose.arms_visible = input.tool != t::hidden_arms_tool_a && input.tool != t::hidden_arms_tool_b;
    pose.motion_offset = input.offset;

    const double since = input.seconds_since_primary;
    const bool melee = definition && definition->melee;
    // A negative or non-finite time means no recent action, so the weapon stays at rest.
    if (std::isfinite(since) && since >= 0.0) {
        if (melee && since < t::melee_swing_seconds) {
            // Half a sine wave: 0 at the start, 1 at 0.125 s and back to 0 at 0.25 s, so the swing
            // begins and ends at rest. At the peak the pitch is -50 degrees and the yaw 15 to one
            // side.
            const double k = std::sin(since / t::melee_swing_seconds * 3.14159265358979323846);
            // The lowest bit picks the side, so swings numbered 3 and 4 go opposite ways.
            const double side = (input.action_sequence & 1) ? -1.0 : 1.0;
            pose.base_part.pitch = -t::melee_swing_degrees * k;
            pose.base_part.yaw = side * 0.3 * t::melee_swing_degrees * k;
        } else if (!melee && since < t::recoil_seconds) {
            // The kick is strongest at once and fades linearly: at 0.03 s k is 0.75, giving a
            // pitch of -4.5 degrees and a push back of 0.06.
            const double k = 1.0 - since / t::recoil_seconds;
            pose.base_part.pitch = -t::recoil_pitch_degrees * k;
            pose.base_part.z = -t::recoil_push_back * k;
        }
    }
    if (input.tool == tool_id::minigun) {
        pose.part_count = 1;
        // One unit of phase is a full turn and only its fraction counts: 2.25 gives 90 degrees,
        // and -0.25 gives 270 because floor rounds down.
        const double phase = finite_or_zero(input.mechanism_phase);
        pose.parts[0].roll = (phase - std::floor(phase)) * 360.0;
    }
    // Must follow the swing and recoil above, so that the arms tilt with the weapon.
    pose.arm_pitch = pose.base_part.pitch;
    pose.arm_pitch_factor = 1.0;
    pose.arm_parts[0] = {{0.0, 0.0, 0.0}, 0.0};
    pose.arm_parts[1] = {{0.0, -0.2, 0.35}, 15.0};
    pose.arm_parts[2] = {{-0.25, -0.1, 0.6}, -20.0};
    return pose;
}

WeaponViewModelPose evaluate_retail_view_model(const RetailViewModelInput& input) {
    static constexpr std::array<std::uint8_t, 3> kind_tools = {tool_id::block, tool_id::spade,
                                                               tool_id::pistol};
    // Clamps the index, so kinds past the end of the table are posed as the pistol.
    const std::uint8_t tool = kind_tools[std::min<std::size_t>(input.kind, kind_tools.size() - 1)];
    WeaponViewModelInput composed;
    composed.tool = tool;
    composed.seconds_since_primary = input.seconds_since_primary;
    composed.offset = {input.offset_x, input.offset_y, input.offset_z};
    return evaluate_weapon_view_model(composed);
}

// The offset depends on the catalogue's scoped spread flag, but the pin on the tool id, so a new
// tool with a pin must be added here.
RetailSightPose evaluate_weapon_sight(std::uint8_t tool) {
    RetailSightPose pose;
    const WeaponDefinition* definition = find_weapon_definition(tool);
    if (definition && definition->scoped_spread) pose.position = view_model_tuning::sight_offset;
    pose.has_pin = tool == tool_id::sniper || tool == tool_id::sniper2;
    return pose;
}

std::optional<RetailViewMuzzleFlash> retail_view_muzzle_flash(std::uint8_t tool) {
    const FlashRow* row = find_flash_row(tool);
    if (!row) return std::nullopt;
    return row->flash;
}

// Without a flash row the default pose is returned untouched. Non-finite offsets and roll count as
// 0.
ViewMuzzleFlashPose evaluate_retail_view_muzzle_flash(std::uint8_t tool, bool zoomed,
                                                      ViewModelVector offset, double roll) {
    ViewMuzzleFlashPose pose;
    const FlashRow* row = find_flash_row(tool);
    if (!row) return pose;
    pose.visible = true;
    pose.roll = finite_or_zero(roll);
    pose.yaw = view_model_tuning::flash_yaw;
    // Zooming cuts the size to a third, so a scale of 0.9 becomes 0.3.
    pose.scale = row->flash.scale * (zoomed ? view_model_tuning::zoomed_flash_scale : 1.0);
    pose.position = {row->flash.offset.x + finite_or_zero(offset.x),
                     row->flash.offset.y + finite_or_zero(offset.y),
                     row->flash.offset.z + finite_or_zero(offset.z)};
    // Comes after the sum above so that it also discards the caller's sideways offset, centring
    // the flash while zoomed.
    if (zoomed) pose.position.x = 0.0;
    return pose;
}

// Moves the centre down by half the size: a tip at y 1.0 with size 0.4 gives 0.8. A negative or
// non-finite size leaves the tip as it is.
std::array<float, 3> anchored_view_muzzle_flash_centre(std::array<float, 3> tip, double size) {
    const double half = std::isfinite(size) ? std::max(0.0, size) * 0.5 : 0.0;
    return {tip[0], static_cast<float>(tip[1] - half), tip[2]};
}

std::optional<RetailThirdPersonMuzzleAttachment> retail_third_person_muzzle_attachment(
    std::uint8_t tool) {
    const FlashRow* row = find_flash_row(tool);
    if (!row) return std::nullopt;
    return row->third_person;
}

}  // namespace quarrion::world
