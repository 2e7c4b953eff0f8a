/*
 * Holds the HUD's texture paths as compile-time tables of string views over literals, so reading
 * them allocates nothing and the views stay valid for the whole run. Each array states its length,
 * which has to change together with its entries: one path too many fails to compile, while one too
 * few leaves an empty path at the end. A path may stand in more than one table, as
 * vip_icon_256x256.png does, so a renamed texture has to be looked for in all of them.
 */
#pragma once
#include <array>
#include <string_view>

namespace quarrion::frontend {

namespace game_hud_assets {
// Replaced at start by a one-pixel runtime texture; no file is read for it.
inline constexpr std::string_view white_pixel = "png/high/white.png";
// Seven letters, the last three entries repeat the seventh.
inline constexpr std::array<std::string_view, 10> territory_letters = {
    "png/ui/modes/tc_text_a.png", "png/ui/modes/tc_text_b.png", "png/ui/modes/tc_text_c.png",
    "png/ui/modes/tc_text_d.png", "png/ui/modes/tc_text_e.png", "png/ui/modes/tc_text_f.png",
    "png/ui/modes/tc_text_g.png", "png/ui/modes/tc_text_g.png", "png/ui/modes/tc_text_g.png",
    "png/ui/modes/tc_text_g.png"};
}  // namespace game_hud_assets

// The seven lettered billboards sit together in order at indices 7 to 13, so letter n, counted
// from 0, is at 7 + n: the c entry is at index 9. Anything inserted before them shifts that run.
// Some names here use capitals, such as MultiHill.png, while the minimap's counterpart is all
// lower case; the difference matters on file systems that distinguish case.
inline constexpr std::array<std::string_view, 15> objective_billboard_assets = {
    "png/ui/pointer_icon.png",     "png/ui/base_icon.png",       "png/ui/MultiHill.png",
    "png/ui/OccupationTarget.png", "png/ui/diamond_dropoff.png", "png/ui/vip_icon.png",
    "png/ui/vip_icon_256x256.png", "png/ui/tc_billboard_a.png",  "png/ui/tc_billboard_b.png",
    "png/ui/tc_billboard_c.png",   "png/ui/tc_billboard_d.png",  "png/ui/tc_billboard_e.png",
    "png/ui/tc_billboard_f.png",   "png/ui/tc_billboard_g.png",  "png/ui/spawn_icon.png"};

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
