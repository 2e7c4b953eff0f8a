#pragma once
// Tunables of the gameplay rules (weapon runtime, inventory, machine gun,
// footsteps and presentation helpers), kept together so a reader finds them at
// once. Times are seconds, distances map cells, angles degrees.
#include <cstdint>

namespace quarrion::world::gameplay_limits {

// Zoom levels that zoom_target_multiplier aims at, and how fast the level moves.
inline constexpr double zoom_level_sights = 0.5;
inline constexpr double zoom_level_scope = 1.0;
inline constexpr double zoom_rate_per_second = 4.0;
inline constexpr double zoom_rate_scope_per_second = 6.0;

// Crosshair: the radius scales with the viewport height against this height.
inline constexpr double crosshair_reference_height = 1080.0;
inline constexpr double crosshair_base_share = 0.2;  // share of the base radius
inline constexpr double crosshair_pixels_per_spread = 1000.0;
inline constexpr double crosshair_zoomed_factor = 0.5;
inline constexpr double crosshair_minimum_pixels = 1.0;

// Minigun barrel: defaults when the row has no spin constants.
inline constexpr double minigun_spin_up_seconds = 1.0;
inline constexpr double minigun_spin_down_seconds = 1.5;
inline constexpr double minigun_rotations_per_second = 4.0;

// Assault rifle bursts when the row has no burst constants.
inline constexpr std::uint32_t burst_shots = 3;
inline constexpr double burst_pause_seconds = 0.35;

// Thrown items reach full charge after this hold when the row has no constant.
inline constexpr double throw_charge_seconds = 1.0;

// Block sucker: spin-up before the first stage, time per further stage, the
// last stage, and the view shake amplitudes.
inline constexpr double block_sucker_spin_up_seconds = 0.5;
inline constexpr double block_sucker_stage_seconds = 0.5;
inline constexpr std::uint8_t block_sucker_last_stage = 2;
inline constexpr double block_sucker_shake_peak = 0.06;
inline constexpr double block_sucker_shake_hold = 0.02;

// Toolbar: weapon pull-out after a switch, toolbar display after a shown switch.
inline constexpr double pullout_seconds = 0.35;
inline constexpr double toolbar_visible_seconds = 2.5;

// Machine gun deployment.
inline constexpr double machine_gun_deploy_hold_seconds = 3.0;
inline constexpr double machine_gun_fold_hold_seconds = 0.75;
inline constexpr double machine_gun_yaw_limit = 60.0;
inline constexpr double machine_gun_pitch_limit = 30.0;
inline constexpr double machine_gun_reach = 1.0;  // cells in front of the player

// Footstep cadence.
inline constexpr double footstep_interval_seconds = 0.512;
inline constexpr double footstep_sprint_interval_seconds = 0.386;

// Entity presentation.
inline constexpr double intel_lift_per_second = 0.5;
inline constexpr double intel_lift_max = 0.7;
inline constexpr double intel_lift_depth = 238.0;
inline constexpr double turret_label_range_squared = 400.0;

// Launch memory for drawing a projectile from the muzzle.
inline constexpr double launcher_muzzle_memory_seconds = 0.5;
inline constexpr double launcher_muzzle_match_distance = 4.0;

}  // namespace quarrion::world::gameplay_limits
