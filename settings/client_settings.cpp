/*
 * Holds the rules for client settings: what counts as valid, how bad values are repaired, and how
 * key and mouse bindings are written as text. validate_settings and normalize_settings share the
 * small valid_ predicates, so a limit changed there moves both the check and the repair. Bindings
 * travel between text and kind-plus-code through binding_from_string and binding_to_string, which
 * use the same key and mouse name tables. The default bindings are stored as text in
 * action_entries and parsed on request, so they depend on those tables too. The functions keep no
 * mutable state of their own.
 */
#include "settings/client_settings.h"

#include <algorithm>
#include <cmath>

#include "core/ascii_case.h"
#include "settings/decimal_text.h"

namespace quarrion::settings {
namespace {

struct ActionEntry {
    std::string_view name;
    std::string_view default_binding;
};

// Indexed by the ControlAction value, so the rows must stay in enum order; a swapped pair would
// exchange both names and defaults. A missing row would still compile and leave an empty name.
// Each default must be text that binding_from_string accepts, otherwise the action silently starts
// unbound.
constexpr ActionEntry action_entries[control_action_count] = {
    {"forward", "keyboard:w"},
    {"backward", "keyboard:s"},
    {"left", "keyboard:a"},
    {"right", "keyboard:d"},
    {"sneak", "keyboard:v"},
    {"crouch", "keyboard:left_ctrl"},
    {"sprint", "keyboard:left_shift"},
    {"jump", "keyboard:space"},
    {"aim", "mouse:right"},
    {"reload", "keyboard:r"},
    {"team_chat", "keyboard:y"},
    {"global_chat", "keyboard:t"},
    {"show_map", "keyboard:m"},
    {"view_scores", "keyboard:tab"},
    {"change_team", "keyboard:period"},
    {"change_class", "keyboard:comma"},
    {"menu", "keyboard:escape"},
    {"weapon_custom", "keyboard:e"},
    {"map_vote_1", "keyboard:f1"},
    {"map_vote_2", "keyboard:f2"},
    {"map_vote_3", "keyboard:f3"},
    {"kick_player", "keyboard:k"},
    {"toggle_hud", "unbound"},
    {"ugc_settings", "keyboard:x"},
    {"tool_help", "keyboard:h"},
    {"palette_left", "keyboard:left"},
    {"palette_right", "keyboard:right"},
    {"palette_up", "keyboard:up"},
    {"palette_down", "keyboard:down"},
    {"cancel_prefab_placement", "keyboard:q"},
    {"carve_prefab", "keyboard:c"},
    {"hover", "keyboard:z"},
    {"quick_save", "keyboard:f10"},
};

struct KeyName {
    std::string_view name;
    std::uint32_t code;
};

// Written names are searched here first, then in the secondary table.
constexpr KeyName primary_keys[] = {
    {"escape", 41}, {"tab", 43},  {"space", 44}, {"comma", 54},      {"period", 55},
    {"f1", 58},     {"f2", 59},   {"f3", 60},    {"f10", 67},        {"right", 79},
    {"left", 80},   {"down", 81}, {"up", 82},    {"left_ctrl", 224}, {"left_shift", 225},
    {"a", 4},       {"c", 6},     {"d", 7},      {"e", 8},           {"h", 11},
    {"k", 14},      {"m", 16},
};

// Digits 2 to 9 are absent because key_code_for and key_name_for compute them. Only 1 and 0 sit at
// the ends of the run 30 to 39, where 0 follows 9.
constexpr KeyName secondary_keys[] = {
    {"q", 20}, {"r", 21}, {"s", 22}, {"t", 23}, {"v", 25}, {"w", 26},
    {"x", 27}, {"y", 28}, {"z", 29}, {"1", 30}, {"0", 39}, {"backquote", 53},
};

constexpr std::string_view keyboard_prefix = "keyboard:";
constexpr std::string_view mouse_prefix = "mouse:";
constexpr std::string_view scancode_prefix = "scancode-";
constexpr std::string_view button_prefix = "button-";

// Position plus one is the button code, so the order matters: "right" at index 2 is button 3.
constexpr std::string_view mouse_names[] = {"left", "middle", "right", "x1", "x2"};

constexpr std::uint32_t max_key_code = 511;
constexpr std::uint32_t max_mouse_button = 32;

// Expects lower-case text with the "keyboard:" prefix already removed. The result is not
// range-checked here, as "scancode-" accepts any 32-bit number; binding_from_string applies the
// limit.
std::optional<std::uint32_t> key_code_for(std::string_view name) {
    for (const KeyName& key : primary_keys)
        if (key.name == name) return key.code;
    for (const KeyName& key : secondary_keys)
        if (key.name == name) return key.code;
    // The character '2' is 50 and its scancode 31, a difference of 19; likewise '9' is 57 and
    // gives 38.
    if (name.size() == 1 && name[0] >= '2' && name[0] <= '9')
        return static_cast<std::uint32_t>(name[0] - 19);
    if (name.starts_with(scancode_prefix))
        return parse_unsigned_decimal(name.substr(scancode_prefix.size()));
    return std::nullopt;
}

// The inverse of key_code_for. A code with no name falls back to the scancode form, so code 100
// becomes "scancode-100", which reads back as 100.
std::string key_name_for(std::uint32_t code) {
    for (const KeyName& key : primary_keys)
        if (key.code == code) return std::string(key.name);
    for (const KeyName& key : secondary_keys)
        if (key.code == code) return std::string(key.name);
    // Reverses the digit arithmetic: code 31 gives '0' + 2, which is '2', and code 38 gives '9'.
    if (code >= 31 && code <= 38) return std::string(1, static_cast<char>('0' + code - 29));
    return std::string(scancode_prefix) + std::to_string(code);
}

// Also used for mouse sensitivity, which has the same 0 to 1 range.
bool valid_volume(double value) {
    return std::isfinite(value) && value >= 0.0 && value <= 1.0;
}

bool valid_language(const std::string& language) {
    if (language.empty() || language.size() > 32) return false;
    return std::all_of(language.begin(), language.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-';
    });
}

// An empty name passes. The cast to unsigned matters where char is signed: bytes of 0x80 and
// above, as in UTF-8 names, would otherwise be negative and be taken for control characters.
bool valid_audio_device(const std::string& device) {
    if (device.size() > 512) return false;
    return std::none_of(device.begin(), device.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

bool valid_resolution(Resolution resolution) {
    return resolution.width >= 320 && resolution.width <= 16384 && resolution.height >= 240 &&
           resolution.height <= 16384;
}

// The limit is the value of the last enumerator, metal, and must grow with the enum. valid_quality
// depends on high in the same way.
bool valid_api(GraphicsApi api) {
    return static_cast<std::uint8_t>(api) <= 5;
}
bool valid_antialiasing(std::uint8_t samples) {
    return samples == 0 || samples == 2 || samples == 4;
}
bool valid_quality(QualityLevel level) {
    return static_cast<std::uint8_t>(level) <= 2;
}
bool valid_draw_distance(std::uint16_t cells) {
    return cells == 90 || cells == 128 || cells == 192;
}
bool valid_max_frame_rate(std::uint16_t rate) {
    return rate == 0 || (rate >= 10 && rate <= 1000);
}
// Compared as a signed int because the accepted range starts at -1.
bool valid_shader(ShaderQuality quality) {
    const int value = static_cast<int>(quality);
    return value >= -1 && value <= 3;
}

// Tests the kind alone and ignores the code. A kind outside the enum counts as not bound.
bool bound(InputBinding binding) {
    return binding.kind == InputBindingKind::keyboard || binding.kind == InputBindingKind::mouse;
}

// Finite values move to the nearest end, so 1.7 becomes 1. NaN and both infinities take the
// fallback instead; infinity is not clamped to 1.
double repaired_unit(double value, double fallback) {
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : fallback;
}

}  // namespace

// Accepts digits only: no sign, space or empty text, though leading zeros pass, so "007" is 7.
std::optional<std::uint32_t> parse_unsigned_decimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Testing after each digit keeps the 64-bit sum from overflowing however long the text is.
        // 4294967295 passes and 4294967296 is refused.
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

InputBinding ControlsSettings::binding(ControlAction action) const {
    const auto index = static_cast<std::size_t>(action);
    return index < bindings.size() ? bindings[index] : InputBinding{};
}

// Stores the value as given, without checking its range, reserved keys or duplicates;
// validate_settings and normalize_settings do that for the whole array.
bool ControlsSettings::set_binding(ControlAction action, InputBinding value) {
    const auto index = static_cast<std::size_t>(action);
    if (index >= bindings.size()) return false;
    bindings[index] = value;
    return true;
}

// Fields are listed by hand, so a new settings field must be added here as well, or two settings
// that differ only in it compare equal.
bool operator==(const ClientSettings& a, const ClientSettings& b) {
    const MainSettings& am = a.main;
    const MainSettings& bm = b.main;
    const GraphicsSettings& ag = a.graphics;
    const GraphicsSettings& bg = b.graphics;
    return a.schema_version == b.schema_version && am.language == bm.language &&
           am.master_volume == bm.master_volume && am.music_volume == bm.music_volume &&
           am.fullscreen == bm.fullscreen && am.invert_mouse == bm.invert_mouse &&
           am.show_skins == bm.show_skins && am.show_other_skins == bm.show_other_skins &&
           am.weapon_motion == bm.weapon_motion && am.ability_hints == bm.ability_hints &&
           am.audio_device == bm.audio_device && ag.resolution == bg.resolution &&
           ag.graphics_api == bg.graphics_api && ag.antialiasing == bg.antialiasing &&
           ag.effect_quality == bg.effect_quality && ag.draw_distance == bg.draw_distance &&
           ag.shader_quality == bg.shader_quality && ag.texture_quality == bg.texture_quality &&
           ag.model_quality == bg.model_quality && ag.vsync == bg.vsync &&
           ag.fullscreen_mode == bg.fullscreen_mode &&
           ag.render_interpolation == bg.render_interpolation && ag.hud_scale == bg.hud_scale &&
           ag.max_frame_rate == bg.max_frame_rate &&
           a.controls.mouse_sensitivity == b.controls.mouse_sensitivity &&
           a.controls.bindings == b.controls.bindings;
}

// The struct initialisers supply everything except the bindings, which a plain ClientSettings
// leaves unbound. normalize_settings takes its fallback values from here.
ClientSettings retail_default_settings() {
    ClientSettings settings;
    for (std::size_t i = 0; i < control_action_count; ++i)
        settings.controls.bindings[i] = default_binding(static_cast<ControlAction>(i));
    return settings;
}

// The order of the tests decides which message is returned when several rules are broken. Bindings
// come last and are checked in action order.
ValidationResult validate_settings(const ClientSettings& settings) {
    const auto fail = [](const char* text) { return ValidationResult{false, text}; };
    const MainSettings& main = settings.main;
    const GraphicsSettings& graphics = settings.graphics;
    if (settings.schema_version != 1) return fail("unsupported settings schema version");
    if (!valid_volume(main.master_volume) || !valid_volume(main.music_volume))
        return fail("volume must be finite and between 0 and 1");
    if (!valid_language(main.language)) return fail("language must be a BCP-47-style locale tag");
    if (!valid_audio_device(main.audio_device))
        return fail("audio device must be at most 512 bytes with no control characters");
    if (!valid_resolution(graphics.resolution))
        return fail("resolution is outside the supported range");
    if (!valid_api(graphics.graphics_api) || !valid_antialiasing(graphics.antialiasing) ||
        !valid_quality(graphics.effect_quality) || !valid_draw_distance(graphics.draw_distance) ||
        !valid_shader(graphics.shader_quality) || !valid_quality(graphics.texture_quality) ||
        !valid_quality(graphics.model_quality))
        return fail("graphics option contains an unknown enum value");
    if (!valid_max_frame_rate(graphics.max_frame_rate))
        return fail("max frame rate must be 0 (no limit) or between 10 and 1000");
    if (!valid_volume(settings.controls.mouse_sensitivity))
        return fail("mouse sensitivity must be finite and between 0 and 1");
    const auto& bindings = settings.controls.bindings;
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const InputBinding binding = bindings[i];
        // Unbound entries skip the duplicate search, so any number of actions may have no binding.
        // An unbound entry with a leftover code is still refused.
        if (binding.kind == InputBindingKind::unbound) {
            if (binding.code != 0) return fail("control binding is malformed");
            continue;
        }
        if (!valid_binding(binding)) return fail("control binding is malformed");
        if (is_reserved_inventory_binding(binding))
            return fail("number keys 0-9 are reserved for inventory slots");
        // Searches only the entries before i, so the later action of a clashing pair is the one
        // that fails, and an entry never matches itself.
        if (std::find(bindings.begin(), bindings.begin() + static_cast<std::ptrdiff_t>(i),
                      binding) != bindings.begin() + static_cast<std::ptrdiff_t>(i))
            return fail("control binding conflicts with an earlier action");
    }
    return {};
}

// Works on a copy and leaves the argument alone. Continuous values are moved into range, while
// values from a fixed set go back to their default.
ClientSettings normalize_settings(const ClientSettings& settings) {
    const ClientSettings defaults = retail_default_settings();
    ClientSettings out = settings;
    // Overwrites the version whatever it was; no fields are converted from another version.
    out.schema_version = 1;
    MainSettings& main = out.main;
    main.master_volume = repaired_unit(main.master_volume, defaults.main.master_volume);
    main.music_volume = repaired_unit(main.music_volume, defaults.main.music_volume);
    if (!valid_language(main.language)) main.language = defaults.main.language;
    // An empty name is valid and selects the system default device.
    if (!valid_audio_device(main.audio_device)) main.audio_device.clear();

    GraphicsSettings& graphics = out.graphics;
    const GraphicsSettings& fallback = defaults.graphics;
    // Each side is clamped by itself, so 100 by 20000 becomes 320 by 16384 and the aspect ratio
    // may change.
    graphics.resolution.width =
        std::max<std::uint32_t>(std::min<std::uint32_t>(graphics.resolution.width, 16384), 320);
    graphics.resolution.height =
        std::max<std::uint32_t>(std::min<std::uint32_t>(graphics.resolution.height, 16384), 240);
    if (!valid_api(graphics.graphics_api)) graphics.graphics_api = fallback.graphics_api;
    if (!valid_antialiasing(graphics.antialiasing)) graphics.antialiasing = fallback.antialiasing;
    if (!valid_quality(graphics.effect_quality)) graphics.effect_quality = fallback.effect_quality;
    // No rounding to the nearest choice: 100 becomes the default 192, not 90. The frame rate
    // behaves the same way, so 5 becomes 0, which means no limit.
    if (!valid_draw_distance(graphics.draw_distance))
        graphics.draw_distance = fallback.draw_distance;
    if (!valid_shader(graphics.shader_quality)) graphics.shader_quality = fallback.shader_quality;
    if (!valid_quality(graphics.texture_quality))
        graphics.texture_quality = fallback.texture_quality;
    if (!valid_quality(graphics.model_quality)) graphics.model_quality = fallback.model_quality;
    if (!valid_max_frame_rate(graphics.max_frame_rate))
        graphics.max_frame_rate = fallback.max_frame_rate;

    out.controls.mouse_sensitivity =
        repaired_unit(out.controls.mouse_sensitivity, defaults.controls.mouse_sensitivity);
    auto& bindings = out.controls.bindings;
    // Runs in action order and compares each entry only with those already settled, so the earlier
    // action keeps a disputed key. Suppose forward and backward both hold w and sneak holds s:
    // forward keeps w, backward falls back to its default s, and sneak then finds s taken and gets
    // its own default v.
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const auto earlier_end = bindings.begin() + static_cast<std::ptrdiff_t>(i);
        const auto taken = [&](InputBinding b) {
            return std::find(bindings.begin(), earlier_end, b) != earlier_end;
        };
        const InputBinding binding = bindings[i];
        // An action left unbound on purpose stays so and is not given its default. Unbound with a
        // nonzero code does not match and goes on to the repair.
        if (binding == InputBinding{}) continue;
        if (usable_binding(binding) && !taken(binding)) continue;
        const InputBinding fallback_binding = defaults.controls.bindings[i];
        // The default needs the same test, since an earlier action may already hold that key; in
        // that case the action ends up unbound.
        bindings[i] = usable_binding(fallback_binding) && !taken(fallback_binding)
                          ? fallback_binding
                          : InputBinding{};
    }
    return out;
}

// The view points at a string literal in the table, so it stays valid for the life of the program.
std::string_view control_action_name(ControlAction action) {
    const auto index = static_cast<std::size_t>(action);
    return index < control_action_count ? action_entries[index].name : std::string_view{};
}

std::optional<ControlAction> control_action_from_name(std::string_view name) {
    for (std::size_t i = 0; i < control_action_count; ++i)
        if (action_entries[i].name == name) return static_cast<ControlAction>(i);
    return std::nullopt;
}

bool valid_binding(InputBinding binding) {
    switch (binding.kind) {
        case InputBindingKind::unbound:
            return binding.code == 0;
        case InputBindingKind::keyboard:
            return binding.code >= 1 && binding.code <= max_key_code;
        case InputBindingKind::mouse:
            return binding.code >= 1 && binding.code <= max_mouse_button;
    }
    // Reached only for a kind outside the enum, for instance one made by a cast.
    return false;
}

// Applies to keyboard codes only. binding_from_string still accepts such keys: "keyboard:6" parses
// to code 35, and it is validate_settings that refuses it.
bool is_reserved_inventory_binding(InputBinding binding) {
    return binding.kind == InputBindingKind::keyboard && binding.code >= 30 && binding.code <= 39;
}

bool usable_binding(InputBinding binding) {
    return valid_binding(binding) && bound(binding) && !is_reserved_inventory_binding(binding);
}

// An invalid binding is written as "unbound", so its code is lost. Reserved number keys are still
// written by name.
std::string binding_to_string(InputBinding binding) {
    if (!valid_binding(binding) || !bound(binding)) return "unbound";
    if (binding.kind == InputBindingKind::keyboard)
        return std::string(keyboard_prefix) + key_name_for(binding.code);
    // valid_binding has ruled out code 0, so the index cannot wrap. Buttons 1 to 5 have names;
    // button 6 becomes "mouse:button-6".
    if (binding.code <= std::size(mouse_names))
        return std::string(mouse_prefix) + std::string(mouse_names[binding.code - 1]);
    return std::string(mouse_prefix) + std::string(button_prefix) + std::to_string(binding.code);
}

// Returns nullopt for text it cannot read, which differs from the unbound binding that "unbound"
// yields. Running out of memory while folding the case also ends as nullopt.
std::optional<InputBinding> binding_from_string(std::string_view text) try {
    const std::string folded = core::ascii_lowered(text);
    // Only a view into folded, which has to live as long as the parsing does.
    const std::string_view lower = folded;
    if (lower == "unbound") return InputBinding{};
    if (lower.size() >= keyboard_prefix.size() && lower.starts_with(keyboard_prefix)) {
        const std::optional<std::uint32_t> code =
            key_code_for(lower.substr(keyboard_prefix.size()));
        // The range test is needed for the numeric form: "scancode-0" and "scancode-512" both
        // parse as numbers but are refused here.
        if (!code || *code < 1 || *code > max_key_code) return std::nullopt;
        return InputBinding{InputBindingKind::keyboard, *code};
    }
    if (lower.starts_with(mouse_prefix)) {
        const std::string_view name = lower.substr(mouse_prefix.size());
        for (std::size_t i = 0; i < std::size(mouse_names); ++i)
            if (name == mouse_names[i])
                return InputBinding{InputBindingKind::mouse, static_cast<std::uint32_t>(i + 1)};
        // The numeric form also covers the named buttons: "mouse:button-3" gives the same binding
        // as "mouse:right" and is written back under that name.
        if (!name.starts_with(button_prefix)) return std::nullopt;
        const std::optional<std::uint32_t> button =
            parse_unsigned_decimal(name.substr(button_prefix.size()));
        if (!button || *button < 1 || *button > max_mouse_button) return std::nullopt;
        return InputBinding{InputBindingKind::mouse, *button};
    }
    return std::nullopt;
} catch (const std::bad_alloc&) {
    return std::nullopt;
}

// Parses the table text on each call. An action past the last one, or text that fails to parse,
// gives the unbound binding.
InputBinding default_binding(ControlAction action) {
    const auto index = static_cast<std::size_t>(action);
    if (index >= control_action_count) return {};
    return binding_from_string(action_entries[index].default_binding).value_or(InputBinding{});
}

}  // namespace quarrion::settings
