/*
 * Looks up help and tutorial texts, puts the names of the bound keys into them, and settles small
 * matters of input, file naming and geometry. A help text takes two separate steps:
 * retail_help_string fetches it by key with its placeholders still in, and
 * resolve_control_placeholders then swaps those for the names that retail_control_key_names
 * gathered from the bindings. Constant tables hold the placeholder names, the built-in texts and
 * the help keys of the editor tools, and are searched from the top. No state is kept here between
 * calls.
 */
#include "frontend/hud/retail_input_rules.h"

#include <array>
#include <cmath>

namespace quarrion::frontend {

namespace {

using settings::ControlAction;

// Ties one placeholder name to the field that stores its key text and to the action whose binding
// fills that field. The member pointer lets lookup and retail_control_key_names share one table
// instead of naming the fields twice.
struct PlaceholderRow {
    std::string_view name;
    std::string ControlKeyNames::*field;
    ControlAction action;
};

// The size must equal the number of rows: a row left out at the end would be value-initialised,
// with an empty name and a null member pointer that the loops below would follow. A new field in
// ControlKeyNames needs a row here, or it keeps its default text and is not found as a
// placeholder.
constexpr std::array<PlaceholderRow, 20> placeholder_rows{{
    {"key_forward", &ControlKeyNames::key_forward, ControlAction::forward},
    {"key_backward", &ControlKeyNames::key_backward, ControlAction::backward},
    {"key_left", &ControlKeyNames::key_left, ControlAction::left},
    {"key_right", &ControlKeyNames::key_right, ControlAction::right},
    {"key_jump", &ControlKeyNames::key_jump, ControlAction::jump},
    {"key_crouch", &ControlKeyNames::key_crouch, ControlAction::crouch},
    {"key_change_class", &ControlKeyNames::key_change_class, ControlAction::change_class},
    {"key_view_scores", &ControlKeyNames::key_view_scores, ControlAction::view_scores},
    {"key_palette_up", &ControlKeyNames::key_palette_up, ControlAction::palette_up},
    {"key_palette_down", &ControlKeyNames::key_palette_down, ControlAction::palette_down},
    {"key_palette_left", &ControlKeyNames::key_palette_left, ControlAction::palette_left},
    {"key_palette_right", &ControlKeyNames::key_palette_right, ControlAction::palette_right},
    {"key_weapon_custom", &ControlKeyNames::key_weapon_custom, ControlAction::weapon_custom},
    {"key_cancel_prefab_placement", &ControlKeyNames::key_cancel_prefab_placement,
     ControlAction::cancel_prefab_placement},
    {"key_carve_prefab", &ControlKeyNames::key_carve_prefab, ControlAction::carve_prefab},
    {"key_tool_help", &ControlKeyNames::key_tool_help, ControlAction::tool_help},
    {"key_hover", &ControlKeyNames::key_hover, ControlAction::hover},
    {"key_sprint", &ControlKeyNames::key_sprint, ControlAction::sprint},
    {"key_ugc_settings", &ControlKeyNames::key_ugc_settings, ControlAction::ugc_settings},
    {"key_menu", &ControlKeyNames::key_menu, ControlAction::menu},
}};

struct TutorialRow {
    std::string_view key;
    std::string_view text;
};

// Texts may hold two kinds of token. "{key_jump}" and its like are filled by
// resolve_control_placeholders; "{0}" has no row in placeholder_rows, so that function leaves it
// as written, in the form format_retail_template fills.
constexpr std::array<TutorialRow, 32> tutorial_rows{{
    {"TUTORIAL_INTRO", "Welcome to the Harrowdeep training level."},
    {"TUTORIAL_BASIC_CONTROLS_1",
     "Use {key_forward}, {key_left}, {key_backward} and {key_right} to move."},
    {"TUTORIAL_BASIC_CONTROLS_2", "Use the mouse to look around."},
    {"TUTORIAL_BASIC_CONTROLS_3", "Head along the corridor!"},
    {"TUTORIAL_JUMP_1", "Use {key_jump} to jump."},
    {"TUTORIAL_JUMP_2", "Jump and move forward to climb the ledge."},
    {"TUTORIAL_CROUCH_1", "Hold {key_crouch} to crouch."},
    {"TUTORIAL_CROUCH_2", "Head to the shooting gallery!"},
    {"TUTORIAL_SHOOTING_1", "You now have a pistol!"},
    {"TUTORIAL_SHOOTING_2", "Use Left Mouse to fire at the targets."},
    {"TUTORIAL_SHOOTING_3", "Use Right Mouse to enter Iron Sights for higher accuracy."},
    {"TUTORIAL_CLIMB1",
     "You now have the block tool and spade! Dig and build your way to the top of the tower!"},
    {"TUTORIAL_CLIMB2", "Use Mouse Wheel or number keys to cycle weapons."},
    {"TUTORIAL_CLIMB3", "Hold Left Mouse Button to draw lines of blocks."},
    {"TUTORIAL_COMPLETE_1", "You have completed the Harrowdeep boot camp!"},
    {"TUTORIAL_COMPLETE_2", "You are now ready to build and destroy the battlefield!"},
    {"TUTORIAL_COMPLETE_3", "Training will exit when the timer reaches zero."},
    {"TUTORIAL_DESTROY_TARGET", "Target destroyed. {0} left."},
    {"TOOL_HELP_PANEL_CLOSE", "{key_tool_help} Close"},
    {"TUTORIAL_MODE_TITLE", "Tutorial"},
    // The map editor's help panel: its welcome, then each tool's.
    {"UGC_HELP_WELCOME",
     "Welcome to the Map Creator. Build with the tools on your toolbar; {key_ugc_settings} opens "
     "the map settings."},
    {"UGC_HELP_HOVER", "Hold {key_hover} to hover above the ground while you build."},
    {"UGC_HELP_BLOCKTOOL",
     "Left Mouse places a block; hold it to draw a line of blocks. {key_palette_left}, "
     "{key_palette_right}, {key_palette_up} and {key_palette_down} choose the colour."},
    {"UGC_HELP_GAMEDATATOOL",
     "Left Mouse places the selected marker on the ground, or takes away the one you aim at. "
     "Right Mouse changes its size."},
    {"UGC_HELP_CONSTRUCTTOOL_STEP1",
     "Aim where the construct should stand, then press Right Mouse to take hold of it."},
    {"UGC_HELP_CONSTRUCTTOOL_STEP2",
     "Steer the construct with the movement keys and the mouse wheel; Left Mouse builds it. "
     "{key_carve_prefab} carves it out of the map, {key_cancel_prefab_placement} lets it go."},
    {"UGC_HELP_PAINTBRUSH",
     "Left Mouse paints the block you aim at in the chosen colour; Right Mouse paints the blocks "
     "around it too."},
    {"UGC_HELP_PICKAXE", "Left Mouse breaks the block you aim at."},
    {"UGC_HELP_SPADEDUELUSE", "Left Mouse digs blocks away; Right Mouse digs more at once."},
    {"UGC_HELP_ROCKETLAUNCHER", "Left Mouse fires a rocket that blasts a crater into the map."},
    {"UGC_HELP_DRILLGUN", "Left Mouse fires a drill that bores a tunnel through the map."},
    {"UGC_HELP_BLOCKCANNON",
     "Left Mouse fires blocks in the chosen colour; they stay where they land."},
}};

struct ToolHelpRow {
    std::uint8_t tool;
    // Tells the two rows of tool 42 apart; for the other tools ugc_tool_help_ids ignores it.
    bool second_step;
    std::array<std::string_view, 1> keys;
};

constexpr std::array<ToolHelpRow, 10> tool_help_rows{{
    {5, false, {"UGC_HELP_BLOCKTOOL"}},
    {41, false, {"UGC_HELP_GAMEDATATOOL"}},
    {42, false, {"UGC_HELP_CONSTRUCTTOOL_STEP1"}},
    {42, true, {"UGC_HELP_CONSTRUCTTOOL_STEP2"}},
    {43, false, {"UGC_HELP_PAINTBRUSH"}},
    {44, false, {"UGC_HELP_PICKAXE"}},
    {45, false, {"UGC_HELP_SPADEDUELUSE"}},
    {46, false, {"UGC_HELP_ROCKETLAUNCHER"}},
    {47, false, {"UGC_HELP_DRILLGUN"}},
    {48, false, {"UGC_HELP_BLOCKCANNON"}},
}};

constexpr std::size_t max_file_name_bytes = 255;

// Takes an unsigned byte on purpose: with a signed char the bytes from 0x80 up would be negative,
// count as below 32 and be replaced, which would break up UTF-8 letters. The listed characters are
// those Windows refuses in file names.
bool unsafe_file_name_byte(unsigned char byte) {
    if (byte < 32) return true;
    switch (byte) {
        case '"':
        case '*':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '\\':
        case '|':
            return true;
        default:
            return false;
    }
}

// UTF-8 bytes after the first of a code point have the form 10xxxxxx. In the pair C3 A9 the mask
// gives 0xC0 for the first byte, so it is a start, and 0x80 for the second, so it is a
// continuation.
bool continuation_byte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

// A known name whose key text is empty still counts as found, so its placeholder becomes "[]"
// rather than staying in the text.
std::optional<std::string_view> ControlKeyNames::lookup(std::string_view name) const {
    for (const PlaceholderRow& row : placeholder_rows)
        if (row.name == name) return std::string_view(this->*row.field);
    return std::nullopt;
}

ControlKeyNames retail_control_key_names(const settings::ControlsSettings& controls,
                                         const settings::KeyTextLookup& lookup) {
    ControlKeyNames names;
    // The table covers each field of the struct, so none of the default texts survives this loop;
    // what retail_binding_name returns is stored as it comes.
    for (const PlaceholderRow& row : placeholder_rows)
        names.*row.field = settings::retail_binding_name(controls.binding(row.action), lookup);
    return names;
}

std::string resolve_control_placeholders(std::string_view text, const ControlKeyNames& names) {
    std::string result;
    result.reserve(text.size() + 8);
    std::size_t at = 0;
    while (true) {
        const std::size_t open = text.find('{', at);
        if (open == std::string_view::npos) {
            result.append(text.substr(at));
            return result;
        }
        result.append(text.substr(at, open - at));
        at = open + 1;
        // An opening brace at the very end has nothing after it to look up, so it is written out
        // and the work is done.
        if (at == text.size()) {
            result += '{';
            return result;
        }
        const std::size_t close = text.find('}', at);
        if (close != std::string_view::npos) {
            // The name runs to the nearest closing brace and must match a row exactly. "Use
            // {key_jump}" with the default names becomes "Use [SPACE]", and the inserted name is
            // not searched again because `at` moves past the brace.
            if (const auto name = names.lookup(text.substr(at, close - at))) {
                result += '[';
                result.append(*name);
                result += ']';
                at = close + 1;
                continue;
            }
        }
        // Only the brace itself is used up here, so the text after it is searched again. In
        // "{{key_jump}" the first try looks for "{key_jump" and fails, the second finds
        // "key_jump", and the result is "{[SPACE]".
        result += '{';
    }
}

std::string_view tutorial_string(std::string_view key) {
    for (const TutorialRow& row : tutorial_rows)
        if (row.key == key) return row.text;
    // An unknown key comes back as a view of the caller's own characters, so the result may live
    // no longer than the string passed in.
    return key;
}

std::string retail_help_string(std::string_view key, const settings::KeyTextLookup& lookup) {
    // An unset lookup is passed over rather than called. A text the lookup does return wins even
    // when it is empty, and placeholders are left in on both ways out.
    if (lookup)
        if (std::optional<std::string> text = lookup(key)) return std::move(*text);
    return std::string(tutorial_string(key));
}

std::span<const std::string_view> ugc_tool_help_ids(std::uint8_t tool_id, bool second_step) {
    const bool staged = tool_id == 42;
    for (const ToolHelpRow& row : tool_help_rows) {
        // The step matters for tool 42 alone: (42, true) gives the STEP2 key, while (5, true)
        // still gives the block tool's single key. The span points into the constant table, so it
        // stays valid for the whole run.
        if (row.tool == tool_id && (!staged || row.second_step == second_step)) return row.keys;
    }
    return {};
}

bool retail_aim_mouse_button(const settings::ControlsSettings& controls, std::uint32_t button) {
    // Button 3 aims whatever the binding says; the bound button comes in addition to it.
    if (button == 3) return true;
    const settings::InputBinding aim = controls.binding(ControlAction::aim);
    // The kind has to be tested too, since codes of different kinds share the same numbers: an aim
    // key with code 1 must not turn mouse button 1 into an aim button.
    return aim.kind == settings::InputBindingKind::mouse && aim.code == button;
}

std::filesystem::path retail_screenshot_path(const std::filesystem::path& folder,
                                             std::string_view name, std::uint32_t number) {
    const std::string suffix = std::to_string(number) + ".png";
    // The number and extension are kept whole and the name gives way. Number 7 makes the five-byte
    // suffix "7.png" and leaves 250 bytes; the longest suffix has 14 bytes, so the subtraction
    // cannot go below zero.
    std::size_t length = std::min(name.size(), max_file_name_bytes - suffix.size());
    // If the first byte cut off is a continuation byte, the cut lies inside a code point, so it
    // moves back until the cut-off part begins with a whole one. An uncut name skips this, as
    // name[length] would lie past its end.
    if (length < name.size())
        while (length > 0 && continuation_byte(name[length]))
            --length;
    std::string file;
    file.reserve(length + suffix.size());
    // One byte replaces one byte, so the length worked out above still holds. With separators and
    // colons gone the name is a single path component, and joining it cannot replace the folder.
    for (const char c : name.substr(0, length))
        file += unsafe_file_name_byte(static_cast<unsigned char>(c)) ? '_' : c;
    file += suffix;
    return folder / file;
}

bool retail_radar_detects(double radar_x, double radar_y, double radar_z, double target_x,
                          double target_y, double target_z) {
    const double dx = target_x - radar_x;
    const double dy = target_y - radar_y;
    const double dz = target_z - radar_z;
    const double squared = dx * dx + dy * dy + dz * dz;
    // 62500 is 250 squared, which saves a square root. Offsets of 150, 200 and 0 give 22500 +
    // 40000 = 62500 and are just out of range. Squares that overflow to infinity also answer
    // false.
    return std::isfinite(squared) && squared < 62500.0;
}

std::optional<std::pair<double, double>> retail_look_at_angles(double from_x, double from_y,
                                                               double from_z, double to_x,
                                                               double to_y, double to_z) {
    const double dx = to_x - from_x;
    const double dy = to_y - from_y;
    const double dz = to_z - from_z;
    const double h = std::hypot(dx, dy);
    if (!std::isfinite(h) || !std::isfinite(std::fabs(dz))) return std::nullopt;
    // With both distances near zero there is no direction to give. A target straight above or
    // below passes, because only the horizontal distance vanishes, and gets a pitch of 90 or -90.
    if (h < 1e-9 && std::fabs(dz) < 1e-9) return std::nullopt;
    constexpr double degrees = 57.29577951308232;
    // Both horizontal differences are negated, so yaw 0 looks along negative x, and pitch grows
    // with z. Offsets of -1, 0 and 1 give yaw 0 and pitch 45.
    return std::pair{std::atan2(-dy, -dx) * degrees, std::atan2(dz, h) * degrees};
}

}  // namespace quarrion::frontend
