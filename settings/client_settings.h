#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/shader_quality.h"

namespace quarrion::settings {

// The 33 actions a player can bind, numbered as the bindings array is indexed
// and as the settings file lists them.
enum class ControlAction : std::uint8_t {
    forward,
    backward,
    left,
    right,
    sneak,
    crouch,
    sprint,
    jump,
    aim,
    reload,
    team_chat,
    global_chat,
    show_map,
    view_scores,
    change_team,
    change_class,
    menu,
    weapon_custom,
    map_vote_1,
    map_vote_2,
    map_vote_3,
    kick_player,
    toggle_hud,
    ugc_settings,
    tool_help,
    palette_left,
    palette_right,
    palette_up,
    palette_down,
    cancel_prefab_placement,
    carve_prefab,
    hover,
    quick_save,
};

inline constexpr std::size_t control_action_count = 33;

enum class InputBindingKind : std::uint8_t { unbound, keyboard, mouse };

// A keyboard key (by scancode, 4 = A, 44 = space) or a mouse button (1 left,
// 2 middle, 3 right, 4 and 5 the side buttons, up to 32); unbound has code 0.
struct InputBinding {
    InputBindingKind kind = InputBindingKind::unbound;
    std::uint32_t code = 0;

    friend bool operator==(const InputBinding&, const InputBinding&) = default;
};

enum class GraphicsApi : std::uint8_t { automatic, direct3d11, direct3d12, vulkan, opengl, metal };
enum class QualityLevel : std::uint8_t { low, medium, high };
enum class SettingsTab : std::uint8_t { main, graphics, controls };

struct Resolution {
    std::uint32_t width = 800;
    std::uint32_t height = 600;

    friend bool operator==(const Resolution&, const Resolution&) = default;
};

// Each field is named after its key in settings.toml.
struct MainSettings {
    std::string language = "en";  // locale tag: 1 to 32 ASCII letters, digits or '-'
    double master_volume = 1.0;   // 0 to 1
    double music_volume = 1.0;    // 0 to 1
    bool fullscreen = true;
    bool invert_mouse = false;
    bool show_skins = true;        // the player's own cosmetic skins
    bool show_other_skins = true;  // other players' cosmetic skins
    bool weapon_motion = true;     // first-person weapon sway
    bool ability_hints = false;
    std::string audio_device;  // empty: the system default; at most 512 printable bytes
};

struct GraphicsSettings {
    Resolution resolution;  // 320 to 16384 by 240 to 16384
    GraphicsApi graphics_api = GraphicsApi::automatic;
    std::uint8_t antialiasing = 0;  // multisample count: 0, 2 or 4
    QualityLevel effect_quality = QualityLevel::medium;
    std::uint16_t draw_distance = 192;  // 90, 128 or 192
    ShaderQuality shader_quality = ShaderQuality::medium;
    QualityLevel texture_quality = QualityLevel::medium;
    QualityLevel model_quality = QualityLevel::high;
    bool vsync = false;
    bool fullscreen_mode = true;  // true: borderless desktop, false: exclusive mode switch
    bool render_interpolation = true;
    // The most frames drawn a second: 0 = no limit (vsync alone paces them),
    // else 10 to 1000. The game keeps its 60 ticks a second either way.
    std::uint16_t max_frame_rate = 0;
    // HUD magnification: 0 = floor(window height / 1080), else 1 to 4. Only the
    // file reader and the store enforce the range.
    double hud_scale = 1.0;
};

struct ControlsSettings {
    double mouse_sensitivity = 0.1;  // 0 to 1
    std::array<InputBinding, control_action_count> bindings{};

    // Unbound for an action past the last one.
    InputBinding binding(ControlAction action) const;
    // False, storing nothing, for an action past the last one.
    bool set_binding(ControlAction action, InputBinding value);
};

struct ClientSettings {
    std::uint32_t schema_version = 1;
    MainSettings main;
    GraphicsSettings graphics;
    ControlsSettings controls;
};

// Member-wise; doubles compare as IEEE values (NaN unequal, 0 equals -0).
bool operator==(const ClientSettings& a, const ClientSettings& b);

struct ValidationResult {
    bool ok = true;
    std::string error;  // empty when ok
};

// The built-in settings, default bindings included.
ClientSettings retail_default_settings();

// The strict check the store runs on what it reads and before it writes;
// reports the first failing rule.
ValidationResult validate_settings(const ClientSettings& settings);

// A repaired copy that passes validate_settings (hud_scale is carried through
// unchanged): clamps numbers, restores defaults of unknown values, and gives
// malformed, reserved or duplicate bindings their default or no binding.
ClientSettings normalize_settings(const ClientSettings& settings);

// The action's name in the settings file ("forward" ... "quick_save"); empty
// past the last action.
std::string_view control_action_name(ControlAction action);
// The action of an exact, case-sensitive name.
std::optional<ControlAction> control_action_from_name(std::string_view name);

// Unbound with code 0, keyboard 1 to 511 or mouse 1 to 32.
bool valid_binding(InputBinding binding);
// The number-row keys 1 to 9 and 0 (scancodes 30 to 39), kept for the
// inventory slots.
bool is_reserved_inventory_binding(InputBinding binding);
// Valid, bound and not reserved.
bool usable_binding(InputBinding binding);

// The text form of the settings file: "unbound", "keyboard:<name>" or
// "mouse:<button>", always lower case.
std::string binding_to_string(InputBinding binding);
// Reads the text form, ASCII letter case ignored, nothing trimmed.
std::optional<InputBinding> binding_from_string(std::string_view text);

// The default binding of each action.
InputBinding default_binding(ControlAction action);

}  // namespace quarrion::settings
