/*
 * Draws the debug lab as one list of sprites, fills and texts, rebuilt from the lab's current
 * state on each call. build checks the window, lays down the background, frame, title and status
 * bar, then lets three helpers append the state lines, the particle view and the key panel. Each
 * helper starts with append_lab_panel and writes its words through lab_text. Nothing is kept
 * between calls and the lab is only read; positions are fixed menu coordinates, and just the
 * background depends on the window's size.
 */
#include "frontend/screens/debug_lab/gameplay_debug_presentation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/localization/english_text.h"
#include "frontend/screens/debug_lab/gameplay_debug_keys.h"
#include "frontend/screens/menus/main_menu_presentation.h"
#include "frontend/screens/menus/menu_draw.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/gameplay_debug_lab.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::frontend {

namespace {

constexpr ui::ColorRgba8 lab_cream{244, 236, 187, 255};
constexpr ui::ColorRgba8 lab_gold{232, 207, 78, 255};
constexpr ui::ColorRgba8 lab_row_dark{24, 21, 14, 255};
constexpr ui::ColorRgba8 lab_row_grey{57, 53, 44, 255};
constexpr ui::ColorRgba8 lab_view_ground{12, 12, 16, 255};

constexpr ui::DrawRect lab_status_bar{56, 78, 688, 36};
// The left column stacks two panels: this one ends at 120 + 262 = 382, the effect view starts at
// 386 and ends at 566, where the keys panel on the right ends too.
constexpr ui::DrawRect lab_state_panel{56, 120, 340, 262};
constexpr ui::DrawRect lab_view_panel{56, 386, 340, 180};
constexpr ui::DrawRect lab_keys_panel{401, 120, 340, 446};
constexpr double lab_header_height = 36;
// The twelve state lines take 12 * 18 = 216, from 162 to 378, which leaves 4 before the panel's
// lower edge at 382. Another line needs a smaller row or a taller panel.
constexpr double lab_state_row = 18;
// The key table folds to 25 lines and two mouse lines follow, so 27 * 12.5 = 337.5 runs from 162
// to 499.5, inside the panel's end at 566.
constexpr double lab_key_row = 12.5;
// At this scale the 320 by 130 view spans about 11.4 world units across and 4.6 down.
constexpr double lab_pixels_per_unit = 28;

ui::TextDrawCommand lab_text(std::string text, ui::DrawRect rect, double size, ui::ColorRgba8 color,
                             ui::HorizontalTextAlignment horizontal,
                             std::string_view font = menu_draw::small_print_font) {
    // The lab's words are its own, never catalogue keys.
    ui::TextDrawCommand command = menu_draw::text(literal_text(text), font, size, rect, color);
    command.horizontal = horizontal;
    command.vertical = ui::VerticalTextAlignment::LineCenter;
    command.fit = ui::TextFit::Shrink;
    return command;
}

void append_lab_panel(ui::DrawList& list, ui::DrawRect panel, std::string title) {
    list.push(menu_draw::sprite("png/ui/common_elements/panels/ui_panel_frame.png", panel));
    // The header strip sits 10 in from each side and 6 down, and ends at panel.y +
    // lab_header_height, the line from which callers measure their content. For the state panel
    // that is {66, 126, 320, 30}.
    const ui::DrawRect header{panel.x + 10, panel.y + 6, panel.width - 20, lab_header_height - 6};
    list.push(menu_draw::sprite("png/ui/settings/settings_common/settings_matchsettings_frame.png",
                                header));
    list.push(lab_text(std::move(title),
                       {header.x + 14, header.y, header.width - 28, header.height}, 16, lab_cream,
                       ui::HorizontalTextAlignment::Left, menu_draw::edo_font));
}

std::string lab_class_name(std::uint8_t id) {
    const world::ClassDefinition* definition = world::find_class_definition(id);
    // An id the catalogue does not know still gets a readable label, such as "CLASS 200", so the
    // panel never has to fail on it.
    return definition ? std::string(definition->name) : "CLASS " + std::to_string(id);
}

std::string lab_tool_name(std::uint8_t id) {
    const world::WeaponDefinition* definition = world::find_weapon_definition(id);
    return definition ? std::string(definition->name) : "TOOL " + std::to_string(id);
}

std::string lab_decimal(double value, int places) {
    std::array<char, 32> text{};
    // snprintf cuts a number too long for the 32 bytes and still ends it with a zero, so the
    // returned text is bounded. A value of 1.25 with 2 places reads "1.25".
    std::snprintf(text.data(), text.size(), "%.*f", places, value);
    return text.data();
}

std::string_view lab_mode_name(std::uint8_t mode) {
    static constexpr std::array<std::string_view, 4> names{"ONE CLASS", "MODELS KEPT",
                                                           "ALL CLASSES", "EFFECTS"};
    return mode < names.size() ? names[mode] : "UNKNOWN";
}

std::string_view lab_effect_name(world::DebugVfxKind kind) {
    // Indexed by the enum's numeric value, so these names must follow the order of DebugVfxKind; a
    // value past the fourth reads "NONE".
    static constexpr std::array<std::string_view, 4> names{"PLAYER DEATH", "GRAVE DISPLAY",
                                                           "GRENADE IMPACT", "ROCKET IMPACT"};
    const auto index = static_cast<std::size_t>(kind);
    return index < names.size() ? names[index] : "NONE";
}

struct LabStateLine {
    std::string label;
    std::string value;
};

// Builds the label and value pairs from top to bottom. append_lab_state relies on COLOUR being the
// sixth line, because it places the colour swatch by that position.
std::vector<LabStateLine> lab_state_lines(const world::GameplayDebugLab& lab) {
    static constexpr std::array<std::string_view, 3> channels{"RED", "GREEN", "BLUE"};
    const std::array<std::uint8_t, 4>& rgb = lab.team_color;
    std::string models;
    for (const std::uint8_t id : lab.spawned_classes())
        models += (models.empty() ? "" : ", ") + lab_class_name(id);
    // The dash stays when the inventory has no selected tool or keeps no ammunition record for it.
    // The counts belong to the inventory's tool, while the name beside them comes from
    // lab.selected_tool_id().
    std::string ammo = "-";
    if (const std::optional<std::uint8_t> tool = lab.inventory.selected_tool())
        if (const world::WeaponAmmo* held = lab.inventory.ammo(*tool))
            ammo = std::to_string(held->clip) + " / " + std::to_string(held->reserve);
    // The pool also holds slots whose particle is dead, so its size would overstate what is in
    // flight; only entries with alive set are counted.
    const std::size_t live = static_cast<std::size_t>(
        std::count_if(lab.particles.particles().begin(), lab.particles.particles().end(),
                      [](const world::Particle& p) { return p.alive != 0; }));
    return {
        {"CLASS", lab_class_name(lab.selected_class_id())},
        {"TOOL", lab_tool_name(lab.selected_tool_id()) + "  (AMMO " + ammo + ")"},
        {"BLOCKS", std::to_string(lab.inventory.blocks())},
        {"UI SKIN", std::string(lab.skin_id())},
        {"TEAM", lab.team == 2 ? std::string("CUSTOM") : std::to_string(lab.team)},
        {"COLOUR", std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " +
                       std::to_string(rgb[2]) + "  (" +
                       std::string(channels[std::min<std::size_t>(lab.color_channel, 2)]) + ")"},
        {"PREVIEW", "YAW " + lab_decimal(lab.preview_yaw_degrees, 0) + "  ZOOM " +
                        lab_decimal(lab.preview_zoom, 2)},
        {"MODE", std::string(lab_mode_name(lab.inspection_mode))},
        {"MODELS", models.empty() ? std::string("NONE") : models},
        {"EFFECT", std::string(lab_effect_name(lab.vfx_kind)) + "  (PLAYED " +
                       std::to_string(lab.vfx_trigger_count) + ")"},
        {"PARTICLES", std::to_string(live)},
        {"ACTIONS", std::to_string(lab.action_count)},
    };
}

void append_lab_state(ui::DrawList& list, const world::GameplayDebugLab& lab) {
    append_lab_panel(list, lab_state_panel, "LAB");
    const std::vector<LabStateLine> lines = lab_state_lines(lab);
    // Even rows are grey and odd rows dark, and each row's ground is pushed before its label and
    // value.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double y =
            lab_state_panel.y + lab_header_height + 6 + lab_state_row * static_cast<double>(i);
        list.push(
            menu_draw::fill({66, y, 320, lab_state_row}, i % 2 == 0 ? lab_row_grey : lab_row_dark));
        list.push(lab_text(lines[i].label, {74, y, 80, lab_state_row}, 10, lab_gold,
                           ui::HorizontalTextAlignment::Left));
        list.push(lab_text(lines[i].value, {156, y, 222, lab_state_row}, 10, lab_cream,
                           ui::HorizontalTextAlignment::Left));
    }
    // The shown team colour beside its channels.
    const double colour_y = lab_state_panel.y + lab_header_height + 6 + lab_state_row * 5;
    list.push(menu_draw::fill({356, colour_y + 3, 24, lab_state_row - 6},
                              {lab.team_color[0], lab.team_color[1], lab.team_color[2], 255}));
}

// The particles seen from the side: x to the right, z (downwards in the
// world) down the screen, centred on where the lab plays its effects.
void append_lab_effect_view(ui::DrawList& list, const world::GameplayDebugLab& lab) {
    append_lab_panel(list, lab_view_panel, "EFFECT VIEW");
    // The drawing area is {66, 426, 320, 130}, which puts its centre, and so the lab's effect
    // origin, at (226, 491).
    const ui::DrawRect view{66, lab_view_panel.y + lab_header_height + 4, 320,
                            lab_view_panel.height - lab_header_height - 14};
    list.push(menu_draw::fill(view, lab_view_ground));
    const double cx = view.x + view.width / 2, cy = view.y + view.height / 2;
    // Two bars, 13 long and 1 thick, cross at the centre to mark the origin; both start 6 before
    // it, so the centre is their middle pixel.
    list.push(menu_draw::fill({cx - 6, cy, 13, 1}, lab_row_grey));
    list.push(menu_draw::fill({cx, cy - 6, 1, 13}, lab_row_grey));
    for (const world::Particle& p : lab.particles.particles()) {
        if (p.alive == 0) continue;
        // A particle one unit to the right and half a unit above the origin, z being smaller
        // upwards, lands at 226 + 28 = 254 and 491 - 14 = 477.
        const double x = cx + (p.position[0] - lab.vfx_origin[0]) * lab_pixels_per_unit;
        const double y = cy + (p.position[2] - lab.vfx_origin[2]) * lab_pixels_per_unit;
        // Drops a dot unless its whole 2 by 2 square lies in the view, since nothing here clips
        // the fills. The view's edges are whole numbers, so the floor below cannot push a kept dot
        // out.
        if (x < view.x || y < view.y || x + 2 > view.x + view.width || y + 2 > view.y + view.height)
            continue;
        // Clamping comes first because converting a float outside the byte's range is undefined.
        // The fraction is cut, so 0.5 becomes 127.
        const auto channel = [](float c) {
            return static_cast<std::uint8_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f);
        };
        list.push(
            menu_draw::fill({std::floor(x), std::floor(y), 2, 2},
                            {channel(p.color[0]), channel(p.color[1]), channel(p.color[2]), 255}));
    }
}

// Keys that do the same thing share a line: "LEFT / RIGHT  CLASS".
void append_lab_keys(ui::DrawList& list) {
    append_lab_panel(list, lab_keys_panel, "KEYS");
    struct Line {
        std::string keys;
        std::string_view help;
    };
    std::vector<Line> lines;
    for (const GameplayDebugKey& key : gameplay_debug_keys()) {
        // Compares with the last line alone, so equal words further apart stay on separate lines.
        // Q and E, being neighbours, become "Q / E" with ROTATE.
        if (!lines.empty() && lines.back().help == key.help)
            lines.back().keys += " / " + std::string(key.key);
        else
            lines.push_back({std::string(key.key), key.help});
    }
    // The mouse has no scancodes and so no rows in the key table; its two lines are added by hand
    // after the folding, which keeps WHEEL apart from the UP / DOWN line.
    lines.push_back({"WHEEL", "TOOL"});
    lines.push_back({"MOUSE BUTTONS", "PRIMARY / SECONDARY"});
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double y =
            lab_keys_panel.y + lab_header_height + 6 + lab_key_row * static_cast<double>(i);
        list.push(lab_text(lines[i].keys, {419, y, 110, lab_key_row}, 9, lab_gold,
                           ui::HorizontalTextAlignment::Left));
        list.push(lab_text(std::string(lines[i].help), {533, y, 198, lab_key_row}, 9, lab_cream,
                           ui::HorizontalTextAlignment::Left));
    }
}

}  // namespace

ui::DrawList GameplayDebugPresentation::build(const world::GameplayDebugLab& lab,
                                              const GameplayDebugPresentationContext& context) {
    // A window without area is refused before any sizing of the background is attempted.
    if (context.extent.width < 1 || context.extent.height < 1)
        throw std::invalid_argument("invalid gameplay debug presentation context");
    ui::DrawList list;
    // Without particles the list holds 108 commands: 5 here, 40 for the state, 6 for the view and
    // 57 for the keys. That leaves room for 148 dots before the list has to grow.
    list.reserve(256);
    list.push(cover_background_sprite(main_menu_assets::background, context.extent, 1000));
    list.push(
        menu_draw::sprite("png/ui/common_elements/frames/ui_frame_large.png", {25, 5, 750, 589}));
    list.push(lab_text("GAMEPLAY DEBUG LAB", {120, 22, 560, 50}, 36, lab_cream,
                       ui::HorizontalTextAlignment::Center, menu_draw::harrow_font));
    list.push(menu_draw::fill(lab_status_bar, lab_row_dark));
    list.push(lab_text(
        lab.status,
        {lab_status_bar.x + 12, lab_status_bar.y, lab_status_bar.width - 24, lab_status_bar.height},
        18, lab_gold, ui::HorizontalTextAlignment::Center, menu_draw::harrow_font));
    append_lab_state(list, lab);
    append_lab_effect_view(list, lab);
    append_lab_keys(list);
    return list;
}

}  // namespace quarrion::frontend
