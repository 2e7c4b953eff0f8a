#pragma once
// Key names for help texts, the built-in tutorial and tool-help tables, and
// small retail input and geometry rules: the aim button, screenshot names,
// radar range and look-at angles.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "settings/client_settings.h"
#include "settings/retail_key_names.h"

namespace quarrion::frontend {

// The display names of the keys bound to the twenty actions that help texts
// name with a placeholder ("{key_jump}"). Defaults are the retail texts.
struct ControlKeyNames {
    std::string key_forward = "W";
    std::string key_backward = "S";
    std::string key_left = "A";
    std::string key_right = "D";
    std::string key_jump = "SPACE";
    std::string key_crouch = "CTRL";
    std::string key_change_class = "COMMA";
    std::string key_view_scores = "TAB";
    std::string key_palette_up = "UP";
    std::string key_palette_down = "DOWN";
    std::string key_palette_left = "Left";
    std::string key_palette_right = "Right";
    std::string key_weapon_custom = "E";
    std::string key_cancel_prefab_placement = "Q";
    std::string key_carve_prefab = "C";
    std::string key_tool_help = "H";
    std::string key_hover = "Z";
    std::string key_sprint = "SHIFT";
    std::string key_ugc_settings = "X";
    std::string key_menu = "ESCAPE";

    // The text of a placeholder name without braces, compared exactly; the
    // view lives as long as this table.
    std::optional<std::string_view> lookup(std::string_view name) const;
};

ControlKeyNames retail_control_key_names(const settings::ControlsSettings& controls,
                                         const settings::KeyTextLookup& lookup);
// Replaces each "{placeholder}" of the table by "[name]"; anything else,
// braces included, stays as written.
std::string resolve_control_placeholders(std::string_view text, const ControlKeyNames& names);

// The built-in English text of a tutorial key, else the key itself.
std::string_view tutorial_string(std::string_view key);
// The lookup's text when it has one, else tutorial_string.
std::string retail_help_string(std::string_view key, const settings::KeyTextLookup& lookup);
// The help text keys of a map-editor tool; empty for other tools.
std::span<const std::string_view> ugc_tool_help_ids(std::uint8_t tool_id, bool second_step);

bool retail_aim_mouse_button(const settings::ControlsSettings& controls, std::uint32_t button);
// folder / <name with unsafe bytes as '_'><number>.png. A long name is cut at
// a code-point boundary so that the file name fits in 255 bytes.
std::filesystem::path retail_screenshot_path(const std::filesystem::path& folder,
                                             std::string_view name, std::uint32_t number);
// Under 250 cells apart, strictly; false for non-finite input.
bool retail_radar_detects(double radar_x, double radar_y, double radar_z, double target_x,
                          double target_y, double target_z);
// (yaw, pitch) in degrees looking from one point at another; none for
// non-finite input or the same point.
std::optional<std::pair<double, double>> retail_look_at_angles(double from_x, double from_y,
                                                               double from_z, double to_x,
                                                               double to_y, double to_z);

}  // namespace quarrion::frontend
