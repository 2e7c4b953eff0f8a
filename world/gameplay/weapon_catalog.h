#pragma once
// The weapon and tool catalogue: 65 constant rows, tool ids 0..64, the row at
// index i having id i. The rows are compiled into the program
// (weapon_catalog.generated.cpp); every lookup is pure and safe on any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "world/sound/retail_cue.h"

namespace quarrion::world {

// What a tool is; the weapon runtime picks its trigger rules by it.
namespace weapon_category {
inline constexpr std::uint8_t none = 0;
inline constexpr std::uint8_t melee = 1;
inline constexpr std::uint8_t semi_automatic = 2;
inline constexpr std::uint8_t automatic = 3;
inline constexpr std::uint8_t assault_rifle = 4;
inline constexpr std::uint8_t minigun = 5;
inline constexpr std::uint8_t shotgun = 6;
inline constexpr std::uint8_t automatic_shotgun = 7;
inline constexpr std::uint8_t machine_gun = 8;
inline constexpr std::uint8_t block = 9;
inline constexpr std::uint8_t flare_block = 10;
inline constexpr std::uint8_t prefab = 11;
inline constexpr std::uint8_t ugc_prefab = 12;
inline constexpr std::uint8_t grenade = 13;
inline constexpr std::uint8_t thrown = 14;
inline constexpr std::uint8_t launcher = 15;
inline constexpr std::uint8_t deployable = 16;
inline constexpr std::uint8_t c4 = 17;
inline constexpr std::uint8_t carried_objective = 18;
inline constexpr std::uint8_t ugc_tool = 19;
inline constexpr std::uint8_t paintbrush = 20;
inline constexpr std::uint8_t block_sucker = 21;
inline constexpr std::uint8_t disguise = 22;
}  // namespace weapon_category

// Crosshair modes carried by the "CROSSHAIR_MODE" constant of a row.
namespace crosshair_mode {
inline constexpr std::uint8_t never = 0;           // NEVER_CROSSHAIR
inline constexpr std::uint8_t zoomed_only = 1;     // shown only while zoomed
inline constexpr std::uint8_t unzoomed = 2;        // UNZOOMED_CROSSHAIR
inline constexpr std::uint8_t always = 3;          // ALWAYS_CROSSHAIR
inline constexpr std::uint8_t has_ammunition = 4;  // HAS_AMMO_CROSSHAIR
}  // namespace crosshair_mode

// Tool ids that other code compares with.
namespace tool_id {
inline constexpr std::uint8_t pickaxe = 0;
inline constexpr std::uint8_t spade = 2;
inline constexpr std::uint8_t block = 5;
inline constexpr std::uint8_t minigun = 8;
inline constexpr std::uint8_t grenade = 11;
inline constexpr std::uint8_t machine_gun = 15;
inline constexpr std::uint8_t rocket_turret = 16;
inline constexpr std::uint8_t pistol = 17;
inline constexpr std::uint8_t sniper = 18;
inline constexpr std::uint8_t sniper2 = 19;
inline constexpr std::uint8_t landmine = 20;
inline constexpr std::uint8_t dynamite = 21;
inline constexpr std::uint8_t flare_block = 22;
inline constexpr std::uint8_t prefab = 23;
inline constexpr std::uint8_t zombie_hand = 24;
inline constexpr std::uint8_t bomb = 25;
inline constexpr std::uint8_t diamond = 26;
inline constexpr std::uint8_t snowblower = 29;
inline constexpr std::uint8_t intel = 30;
inline constexpr std::uint8_t ugc = 41;
inline constexpr std::uint8_t ugc_prefab = 42;
inline constexpr std::uint8_t paintbrush = 43;
inline constexpr std::uint8_t ugc_snowblower = 48;
inline constexpr std::uint8_t medpack = 51;
inline constexpr std::uint8_t radar_station = 56;
inline constexpr std::uint8_t c4 = 59;
inline constexpr std::uint8_t block_sucker = 63;
inline constexpr std::uint8_t disguise = 64;
inline constexpr std::uint8_t last = 64;
// Loadout items beyond the catalogue: the four jetpacks.
inline constexpr std::uint8_t first_jetpack = 66;
inline constexpr std::uint8_t last_jetpack = 69;
}  // namespace tool_id

inline constexpr std::size_t weapon_catalog_size = 65;

// One named tuning value of a row.
struct RetailWeaponConstant {
    std::string_view name;
    double value = 0.0;
    bool has_value = false;
};

// One catalogue row. Distances are map cells, times seconds, spreads the
// sideways deviation per cell of travel.
struct WeaponDefinition {
    std::uint8_t id = 0;
    std::string_view name;        // upper-case catalogue name, also its name key
    std::string_view class_name;  // the tool's class ("...Weapon" for firearms)
    std::uint8_t category = weapon_category::none;
    std::uint8_t toolbar = 0;  // toolbar group: 0 melee, 1 firearm, 2 explosive, 3 build, 4 special

    double range = 0.0;  // 0 or less: no hitscan
    std::uint8_t pellets = 1;
    bool melee = false;
    bool projectile = false;
    bool oriented_item = false;  // launched or placed along the aim (UseOrientedItem)

    double accuracy = 0.0;  // base spread
    std::optional<double> hitscan_spread;
    std::optional<double> scoped_spread;
    std::optional<double> spread_min_bloom;
    std::optional<double> spread_max_bloom;
    std::optional<double> bloom_min;
    std::optional<double> bloom_max;
    std::optional<double> bloom_per_shot;
    std::optional<double> bloom_decay_per_second;
    bool has_bloom = false;
    std::optional<double> zoomed_accuracy;
    std::optional<double> zoomed_look_factor;
    std::optional<double> recoil_up;    // degrees per shot; negative lifts the view
    std::optional<double> recoil_side;  // degrees per millisecond of the saw wave

    bool uses_ammunition = false;
    std::uint16_t clip_size = 0;
    std::uint16_t reserve = 0;  // reserve capacity
    bool has_alternative_clip = false;
    std::uint16_t alternative_clip_size = 0;
    bool shows_reserve = false;
    bool has_sight_crosshair = false;
    std::uint16_t sight_crosshair_kind = 0;
    bool dynamic_crosshair = false;
    std::optional<std::uint8_t> crosshair_mode;

    double use_interval = 0.0;
    double reload_time = 0.0;
    double block_damage = 0.0;
    std::optional<double> block_damage_override;
    double blast_radius = 0.0;
    double fuse = 0.0;
    std::optional<double> fuse_override;
    double projectile_speed = 0.0;

    std::uint8_t tracer = 0;  // non-zero: draws tracers with tracer_model
    std::string_view tracer_model;
    bool tinted = false;  // handed to retail_tool_color_path
    bool has_view_model_scale = false;
    double view_model_scale = 1.0;

    std::string_view hud_icon;          // "png/ui/weapons/<icon>.png" or empty
    std::string_view projectile_model;  // relative to the asset root, or empty
    // Toolbar, toolbar selected, class card, large picture, ammunition icon.
    std::array<std::string_view, 5> ui_images{};

    RetailCue shoot_sound;
    RetailCue reload_sound;
    RetailCue reload_done_sound;
    std::array<std::string_view, world::weapon_cue_count> cue_sounds{};

    std::span<const RetailWeaponConstant> constants;
};

std::span<const WeaponDefinition> weapon_catalog();
const WeaponDefinition* find_weapon_definition(std::uint8_t tool);
std::optional<RetailWeaponConstant> find_retail_weapon_constant(const WeaponDefinition& definition,
                                                                std::string_view name);

// Localisation keys of a tool's name and description; empty above 64.
std::string_view tool_name_key(std::uint16_t tool);
std::string_view tool_description_key(std::uint16_t tool);

// What the secondary trigger does: 1 zoom, 2 zoom into a magnified scope,
// 3 block line, 4 detonation, 5 alternative use; 0 nothing.
std::uint8_t weapon_secondary_behavior(const WeaponDefinition& definition);

// The zoom level a tool aims at (0 when not zoomed or the tool cannot zoom) and
// one step of the zoom level towards it.
double zoom_target_multiplier(std::uint8_t tool, bool zoomed);
double advance_zoom_level(double level, double target, std::uint8_t tool, double dt);

// Tint rule of a held tool: 1 build colour, 3 opposing team, 2 team colour (flag
// set), 0 untinted.
std::uint8_t retail_tool_color_path(std::uint8_t tool, bool flag);

// Whether a tool may be used while sprinting: rows with a non-zero "SPRINT_USE"
// constant (the melee tools) always may, and `sprint_fire_allowed` lets every
// other tool too.
bool can_use_while_sprinting(const WeaponDefinition& definition, bool sprint_fire_allowed);

}  // namespace quarrion::world
