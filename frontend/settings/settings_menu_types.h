#pragma once
// The values the settings menu model, its presentation and the frontend share.
#include <cstdint>
#include <string>
#include <vector>

#include "settings/client_settings.h"

namespace quarrion::frontend {

enum class SettingsMenuContext : std::uint8_t { main_menu, pause_menu };

// The 59 rows of the settings screen, numbered as the row catalogue lists them.
enum class SettingsRowId : std::uint8_t {
    language,
    master_volume,
    music_volume,
    fullscreen,
    invert_mouse,
    favorite_server,
    show_skins,
    show_other_skins,
    weapon_motion,
    ability_hints,
    resolution,
    graphics_api,
    antialiasing,
    effect_quality,
    draw_distance,
    shader_quality,
    texture_quality,
    model_quality,
    vsync,
    compatibility_shader,
    main_controls_category,
    mouse_sensitivity,
    forward,
    backward,
    move_left,
    move_right,
    sneak,
    crouch,
    sprint,
    jump,
    fire_use,
    aim,
    reload,
    cycle_next_weapon,
    inventory_slots,
    team_chat,
    global_chat,
    show_map,
    view_scores,
    change_team,
    change_class,
    in_game_menu,
    pick_colour,
    map_vote_1,
    map_vote_2,
    map_vote_3,
    kick_player,
    toggle_hud,
    ugc_controls_category,
    ugc_settings,
    tool_help,
    palette_left,
    palette_right,
    palette_up,
    palette_down,
    cancel_prefab_placement,
    carve_prefab,
    jetpack_hover,
    quick_save,
};

inline constexpr std::size_t settings_row_count = 59;

enum class SettingsRowKind : std::uint8_t {
    category,
    sensitivity,
    volume,
    toggle,
    choice,
    binding,
    fixed_binding
};

enum class SettingsMenuTargetKind : std::uint8_t { tab, row, defaults, cancel, done };

// A focusable place: a tab {tab, t, master_volume}, a row {row, main, r} or a
// button {kind, main, master_volume}, so equal targets are the same place.
struct SettingsMenuTarget {
    SettingsMenuTargetKind kind = SettingsMenuTargetKind::tab;
    settings::SettingsTab tab = settings::SettingsTab::main;
    SettingsRowId row = SettingsRowId::master_volume;

    static SettingsMenuTarget of_tab(settings::SettingsTab t) {
        return {SettingsMenuTargetKind::tab, t, SettingsRowId::master_volume};
    }
    static SettingsMenuTarget of_row(SettingsRowId r) {
        return {SettingsMenuTargetKind::row, settings::SettingsTab::main, r};
    }
    static SettingsMenuTarget of_button(SettingsMenuTargetKind button) {
        return {button, settings::SettingsTab::main, SettingsRowId::master_volume};
    }
    friend bool operator==(const SettingsMenuTarget&, const SettingsMenuTarget&) = default;
};

struct SettingsLanguageOption {
    std::string code;         // stored in the settings' language
    std::string native_name;  // the language's own name
    friend bool operator==(const SettingsLanguageOption&, const SettingsLanguageOption&) = default;
};

// What the frontend offers a new settings menu.
struct SettingsMenuEnvironment {
    SettingsMenuContext context = SettingsMenuContext::main_menu;
    bool show_antialiasing = true;
    bool antialiasing_live = false;  // applied without a restart
    bool show_shader_quality = true;
    bool favorite_available = false;  // connected to a server that can be a favourite
    bool favorite_initial = false;
    std::string server_text;  // "LITERAL|" and the server's name, or empty
    std::vector<SettingsLanguageOption> languages;
    std::vector<settings::Resolution> resolutions;
    std::vector<settings::GraphicsApi> graphics_apis;
};

}  // namespace quarrion::frontend
