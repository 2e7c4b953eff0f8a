/*
 * Names image and font files by path, so drawing code and the start-up loading can refer to the
 * same files. Single images have a name each, while the arrays serve indexed lookup or loading as
 * a group. The load lists spell their paths out again instead of using the names, so a renamed
 * file must be changed in both places. The array sizes are written by hand: an entry too many does
 * not compile, but one too few leaves an empty path at the end.
 */
#pragma once
// Texture paths of the HUD and of the objective billboards.
#include <array>
#include <string_view>

namespace quarrion::frontend {

namespace game_hud_assets {

// The views refer to whole string literals, so they stay valid for the life of the program and
// their data() ends in a null character.
inline constexpr std::string_view intel_blue = "png/ui/icons/intel_blue_90.png";
inline constexpr std::string_view intel_green = "png/ui/icons/intel_green_90.png";
// The file numbers run opposite to the team numbers: team1 takes the files ending in 2 and team2
// those ending in 1. Face and tint must be swapped together, or a tint would lie over the other
// head.
inline constexpr std::string_view head_count_team1_face = "png/ui/icons/deuce_head_2.png";
inline constexpr std::string_view head_count_team1_tint = "png/ui/icons/deuce_head_colour_2.png";
inline constexpr std::string_view head_count_team2_face = "png/ui/icons/deuce_head_1.png";
inline constexpr std::string_view head_count_team2_tint = "png/ui/icons/deuce_head_colour_1.png";
inline constexpr std::string_view white_pixel = "png/high/white.png";

inline constexpr std::string_view zone_tint = "png/high/alpha_block_inside_zone.png";
// The crosshair is four corner images and a separate centre, matching a model in which the spread
// and the centre dot are set independently.
inline constexpr std::string_view target_top_left = "png/ui/target_top_left.png";
inline constexpr std::string_view target_top_right = "png/ui/target_top_right.png";
inline constexpr std::string_view target_bottom_left = "png/ui/target_bottom_left.png";
inline constexpr std::string_view target_bottom_right = "png/ui/target_bottom_right.png";
inline constexpr std::string_view target_centre = "png/ui/target_centre.png";
// Frame and bar are separate images, here and for the jetpack, so a bar can be drawn at part of
// its length inside an unchanged frame.
inline constexpr std::string_view health_bar_frame = "png/ui/health_bar/health_bar_frame.png";
inline constexpr std::string_view health_bar = "png/ui/health_bar/health_bar.png";
inline constexpr std::string_view ammo_frame = "png/ui/ammo/ammo_frame.png";
inline constexpr std::string_view jetpack_frame = "png/ui/jetpack_fuel/jetpack_fuel_frame.png";
inline constexpr std::string_view jetpack_bar = "png/ui/jetpack_fuel/jetpack_fuel_bar.png";
inline constexpr std::string_view disguise = "png/ui/weapons/disguise.png";
inline constexpr std::string_view parachute = "png/ui/weapons/parachute.png";
inline constexpr std::string_view head_count_frame = "png/ui/head_count/hc_frame_long.png";
// This image and the next are minimap files that also stand in in_match_hud_textures; replacing
// either picture changes both uses.
inline constexpr std::string_view progress_diamond = "png/ui/minimap_diamond.png";
inline constexpr std::string_view progress_base = "png/ui/minimap_base.png";
// Backplate and frame are shared by the territory slots, and only the letter differs.
// territory_letters has ten entries to match GameHudModel::territory_base_count, so a valid base
// index fits it directly; the two sizes must change together.
inline constexpr std::string_view territory_backplate = "png/ui/modes/tc_backplate.png";
inline constexpr std::string_view territory_frame = "png/ui/modes/tc_frame.png";
inline constexpr std::string_view timer_frame = "png/ui/timer/timer_frame.png";
inline constexpr std::string_view timer = "png/ui/timer/timer.png";
inline constexpr std::string_view score_frame = "png/ui/score/score_frame.png";

inline constexpr std::string_view damage_indicator = "png/ui/indicator.png";
inline constexpr std::string_view minimap_frame = "png/ui/mini_map/minimap_frame.png";
inline constexpr std::string_view map_frame = "png/ui/map/map_frame.png";
inline constexpr std::string_view big_text_frame = "png/ui/in_game_menus/big_text_frame.png";
// The plain and the selected frame are two files, so a change to the look of a slot has to be made
// in both.
inline constexpr std::string_view weapon_frame = "png/ui/weapon_select/weapon_frame.png";
inline constexpr std::string_view weapon_frame_selected =
    "png/ui/weapon_select/weapon_frame_selected.png";
inline constexpr std::string_view blueprint = "png/ui/in_game_menus/prefab_selection/blueprint.png";
inline constexpr std::string_view debris_block = "png/high/block128.png";

// The letter images of the territory slots; slots 7 to 9 reuse "g".
inline constexpr std::array<std::string_view, 10> territory_letters{
    "png/ui/modes/tc_text_a.png", "png/ui/modes/tc_text_b.png", "png/ui/modes/tc_text_c.png",
    "png/ui/modes/tc_text_d.png", "png/ui/modes/tc_text_e.png", "png/ui/modes/tc_text_f.png",
    "png/ui/modes/tc_text_g.png", "png/ui/modes/tc_text_g.png", "png/ui/modes/tc_text_g.png",
    "png/ui/modes/tc_text_g.png",
};

// These three are font files and not textures, so they do not belong in the texture lists below.
inline constexpr std::string_view hud_font = "fonts/Harrow.ttf";
inline constexpr std::string_view feed_font = "fonts/D750-Sans-Medium.ttf";
inline constexpr std::string_view message_font = "fonts/Edo.ttf";

}  // namespace game_hud_assets

// The in-world objective images: the edge pointer, then the billboards.
inline constexpr std::array<std::string_view, 15> objective_billboard_assets{
    "png/ui/pointer_icon.png",     "png/ui/base_icon.png",       "png/ui/MultiHill.png",
    "png/ui/OccupationTarget.png", "png/ui/diamond_dropoff.png", "png/ui/vip_icon.png",
    "png/ui/vip_icon_256x256.png", "png/ui/tc_billboard_a.png",  "png/ui/tc_billboard_b.png",
    "png/ui/tc_billboard_c.png",   "png/ui/tc_billboard_d.png",  "png/ui/tc_billboard_e.png",
    "png/ui/tc_billboard_f.png",   "png/ui/tc_billboard_g.png",  "png/ui/spawn_icon.png",
};

// The in-match HUD's textures, loaded at start-up.
inline constexpr std::array<std::string_view, 42> in_match_hud_textures = {
    "png/ui/weapon_select/weapon_frame.png",
    "png/ui/weapon_select/weapon_frame_selected.png",
    "png/ui/in_game_menus/prefab_selection/blueprint.png",
    "png/ui/ammo/ammo_frame.png",
    "png/ui/score/score_frame.png",
    "png/ui/indicator.png",
    "png/high/alpha_block_inside_zone.png",
    "png/ui/mini_map/minimap_frame.png",
    "png/ui/map/map_frame.png",
    "png/ui/map_player_16.png",
    "png/ui/map_view_cone.png",
    "png/ui/map_vip_player_16.png",
    "png/ui/heart_icon_256x256.png",
    "png/ui/map_base_16.png",
    "png/ui/map_grave_16.png",
    "png/ui/marker_turret_16.png",
    "png/ui/marker_land_mine_16.png",
    "png/ui/marker_dynamite_16.png",
    "png/ui/marker_medpack_16.png",
    "png/ui/marker_radar_station_16.png",
    "png/ui/marker_c4_16.png",
    "png/ui/minimap_bomb.png",
    "png/ui/minimap_diamond.png",
    "png/ui/minimap_intel.png",
    "png/ui/minimap_height_indicator.png",
    "png/ui/minimap_base.png",
    "png/ui/minimap_multihill.png",
    "png/ui/minimap_occupation_target.png",
    "png/ui/minimap_diamond_dropoff.png",
    "png/ui/vip_icon_256x256.png",
    "png/ui/minimap_spawn.png",
    "png/ui/tc_minimap_a.png",
    "png/ui/tc_minimap_b.png",
    "png/ui/tc_minimap_c.png",
    "png/ui/tc_minimap_d.png",
    "png/ui/tc_minimap_e.png",
    "png/ui/tc_minimap_f.png",
    "png/ui/tc_minimap_g.png",
    "png/ui/modes/tc_backplate.png",
    "png/ui/modes/tc_frame.png",
    "png/ui/icons/intel_blue_90.png",
    "png/ui/icons/intel_green_90.png"};

}  // namespace quarrion::frontend
