// SettingsMenuModel::presentation and the snapshot the settings presentation
// draws.
#include "frontend/settings/settings_menu_presentation.h"

#include <algorithm>
#include <cmath>

#include "frontend/settings/settings_menu_layout.h"
#include "frontend/settings/settings_menu_model.h"
#include "render/quality_profile.h"

namespace quarrion::frontend {

namespace {

using settings::SettingsTab;

// Turns the menu's live state into plain values for drawing, in two passes. presentation() reads
// the draft, the environment, the scroll position and the focus, hover and press targets, and
// builds one entry per row of the active tab's inventory, whether or not the row is scrolled into
// view. presentation_snapshot() then works from that result alone: it drops rows under collapsed
// categories, clamps numbers, and reduces states and kinds to those that are drawn. Neither pass
// changes the model, so a new state shows up when both are run again. The small helpers above them
// fix the option order and texts that both passes rely on.
constexpr std::string_view tab_labels[3] = {"MAIN", "GRAPHICS", "CONTROLS"};
using settings_menu_layout::tab_bounds;

// Values outside the listed ones read as AUTO. The views point at string literals, so they stay
// valid after the call.
std::string_view api_name(settings::GraphicsApi api) {
    switch (api) {
        case settings::GraphicsApi::direct3d11:
            return "DIRECT3D 11";
        case settings::GraphicsApi::direct3d12:
            return "DIRECT3D 12";
        case settings::GraphicsApi::vulkan:
            return "VULKAN";
        case settings::GraphicsApi::opengl:
            return "OPENGL";
        case settings::GraphicsApi::metal:
            return "METAL";
        default:
            return "AUTO";
    }
}

// Any level other than medium or high counts as index 0, LOW.
std::uint64_t quality_index(settings::QualityLevel level) {
    if (level == settings::QualityLevel::medium) return 1;
    if (level == settings::QualityLevel::high) return 2;
    return 0;
}

// OFF has to stay at index 0 and ON at index 1: presentation() tests selected != 0 for the toggle
// hover, and presentation_snapshot() derives the drawn on flag the same way.
void set_toggle(SettingsRowPresentation& row, bool on) {
    row.options = {"OFF", "ON"};
    row.selected = on ? 1 : 0;
    row.value = on ? "ON" : "OFF";
}

// The options must keep the order quality_text() uses, or the value would disagree with the
// highlighted option. Callers pass 0 to 2.
void set_quality(SettingsRowPresentation& row, std::uint64_t selected) {
    row.options = {"LOW", "MEDIUM", "HIGH"};
    row.selected = selected;
    row.value = quality_text(selected);
}

// Rounds before the cast because a cast truncates: 0.29 * 100 is slightly below 29 in binary
// floating point and would otherwise read 28%. The input is not clamped here, so 1.5 gives 150%.
std::string percent_text(double scalar) {
    return std::to_string(static_cast<long long>(std::round(scalar * 100.0))) + "%";
}

// Hover and keyboard focus are drawn alike, so both collapse into highlighted here; anything
// unlisted is drawn as normal.
SettingsPresentationVisualState mapped(SettingsMenuVisualState state) {
    switch (state) {
        case SettingsMenuVisualState::hovered:
        case SettingsMenuVisualState::focused:
            return SettingsPresentationVisualState::highlighted;
        case SettingsMenuVisualState::pressed:
            return SettingsPresentationVisualState::pressed;
        case SettingsMenuVisualState::disabled:
            return SettingsPresentationVisualState::disabled;
        default:
            return SettingsPresentationVisualState::normal;
    }
}

// The favourite row is picked by id before its kind is looked at, so it keeps its own drawing
// whatever kind the catalogue gives it. Fixed and rebindable controls share one drawn kind.
SettingsPresentationRowKind drawn_kind(const SettingsRowPresentation& row) {
    if (row.id == SettingsRowId::favorite_server) return SettingsPresentationRowKind::favorite;
    switch (row.kind) {
        case SettingsRowKind::category:
            return SettingsPresentationRowKind::category;
        case SettingsRowKind::sensitivity:
            return SettingsPresentationRowKind::slider;
        case SettingsRowKind::volume:
            return SettingsPresentationRowKind::volume;
        case SettingsRowKind::toggle:
            return SettingsPresentationRowKind::toggle;
        case SettingsRowKind::choice:
            // Resolution is the one choice row drawn as a dropdown, so this must agree with the
            // dropdown fields that presentation() fills for that id alone.
            return row.id == SettingsRowId::resolution ? SettingsPresentationRowKind::dropdown
                                                       : SettingsPresentationRowKind::choice;
        case SettingsRowKind::binding:
        case SettingsRowKind::fixed_binding:
            return SettingsPresentationRowKind::binding;
        default:
            return SettingsPresentationRowKind::choice;
    }
}

}  // namespace

// Index 2 and everything above it read as HIGH, so an index past the end still yields a text.
std::string_view quality_text(std::uint64_t index) {
    if (index == 0) return "LOW";
    if (index == 1) return "MEDIUM";
    return "HIGH";
}

std::string resolution_text(settings::Resolution resolution) {
    return std::to_string(resolution.width) + "x" + std::to_string(resolution.height);
}

// Shows at most two decimals, within 0.0 to 1.0, and drops a trailing zero but keeps at least one
// decimal. 0.25 becomes 25 hundredths and reads 0.25; 0.5 becomes 50, whose last digit is zero,
// and reads 0.5; 1.0 becomes 100 and reads 1.0.
std::string sensitivity_text(double sensitivity) {
    const double rounded = std::round(sensitivity * 100.0);
    // The negated comparison also catches NaN, which fails every ordered comparison. It has to run
    // before the cast to int below, which is undefined for NaN.
    if (!(rounded >= 0.0)) return "0.0";
    // Caps large input, infinity included, before the cast to int; 1.2 reads 1.0.
    if (rounded > 100.0) return "1.0";
    const auto n = static_cast<int>(rounded);
    const int whole = n / 100;
    const int rest = n % 100;
    if (rest % 10 == 0) return std::to_string(whole) + "." + std::to_string(rest / 10);
    // Single-digit hundredths need the padding zero: 0.05 gives a rest of 5 and must read 0.05,
    // not 0.5.
    return std::to_string(whole) + "." + (rest < 10 ? "0" : "") + std::to_string(rest);
}

// The form of the result depends on whether a lookup is installed. A binding named W gives W
// without a lookup and LITERAL|W with one. An unbound input returns NONE without the prefix in
// both cases, and a binding with no name gets a fallback word instead of an empty text.
std::string settings_binding_text(settings::InputBinding binding,
                                  const settings::KeyTextLookup& lookup) {
    if (binding.kind == settings::InputBindingKind::unbound) return "NONE";
    const std::string name = settings::retail_binding_name(binding, lookup);
    if (!lookup) return name.empty() ? "NONE" : name;
    return "LITERAL|" + (name.empty() ? std::string("None") : name);
}

// The order of the tests is the priority: disabled, pressed, hovered, focused, normal. A focused
// target that the pointer is also over therefore reports hovered. An empty optional compares
// unequal to any target, so absent focus, hover or press simply doesn't match.
SettingsMenuVisualState visual_state_for(SettingsMenuTarget target, bool enabled,
                                         std::optional<SettingsMenuTarget> focused,
                                         std::optional<SettingsMenuTarget> hovered,
                                         std::optional<SettingsMenuTarget> pressed) {
    if (!enabled) return SettingsMenuVisualState::disabled;
    if (pressed == target) return SettingsMenuVisualState::pressed;
    if (hovered == target) return SettingsMenuVisualState::hovered;
    if (focused == target) return SettingsMenuVisualState::focused;
    return SettingsMenuVisualState::normal;
}

SettingsMenuPresentation SettingsMenuModel::presentation() const {
    const settings::ClientSettings& draft = edited->draft();
    SettingsMenuPresentation out;
    out.active_tab = tab;
    // The counter is both the array index and the numeric value of SettingsTab, so tab_labels and
    // tab_bounds must follow the order of that enum. Tabs are passed as enabled in every state.
    for (int t = 0; t < 3; ++t) {
        const auto which = static_cast<SettingsTab>(t);
        out.tabs[t] = {
            which, tab_labels[t], tab_bounds[t], which == tab,
            visual_state_for(SettingsMenuTarget::of_tab(which), true, focus, hover, pressed)};
    }
    out.first_visible_row = scroll_index[static_cast<std::size_t>(tab)];
    out.maximum_scroll_index = maximum_scroll_index(tab);
    out.in_game = env.context == SettingsMenuContext::pause_menu;
    // The favourite flag lives in the model and not in the session's draft, so the session's own
    // dirty check can't see it change and it is compared separately.
    out.dirty = edited->dirty() || favorite != favorite_committed;
    out.focused = focus;
    out.hovered = hover;

    const auto& main = draft.main;
    const auto& graphics = draft.graphics;
    // The inventory decides which rows are reported, and placed_rows() supplies rectangles for
    // those laid out on screen. A row without a rectangle still gets its value and state, but
    // isn't marked visible below.
    const auto rows = inventory(tab);
    const auto placed = placed_rows(tab);
    out.rows.reserve(rows.size());
    for (SettingsRowId id : rows) {
        SettingsRowPresentation row;
        row.id = id;
        row.kind = settings_row_kind(id);
        row.label = label_for(id);
        row.action = settings_row_control_action(id);
        row.expanded = category_expanded(id);
        for (const PlacedRow& shown : placed) {
            if (shown.id != id) continue;
            row.bounds = shown.bounds;
            row.control_bounds = control_bounds_for(shown.bounds);
            row.visible = true;
        }
        const SettingsMenuTarget target = SettingsMenuTarget::of_row(id);
        // Set before the switch and used after it: the visual state and the toggle hover both
        // depend on it.
        row.enabled = target_enabled(target);
        switch (id) {
            case SettingsRowId::language: {
                for (const auto& language : env.languages)
                    row.options.push_back(language.native_name);
                for (std::size_t i = 0; i < env.languages.size(); ++i)
                    if (env.languages[i].code == main.language) {
                        row.selected = i;
                        break;
                    }
                // With no languages supplied there is nothing to index, so the raw code from the
                // draft is shown instead.
                row.value = row.options.empty() ? main.language : row.options[row.selected];
                break;
            }
            case SettingsRowId::master_volume:
            case SettingsRowId::music_volume:
                row.scalar =
                    id == SettingsRowId::master_volume ? main.master_volume : main.music_volume;
                row.value = percent_text(row.scalar);
                break;
            case SettingsRowId::fullscreen:
                set_toggle(row, main.fullscreen);
                break;
            case SettingsRowId::invert_mouse:
                row.options = {"FALSE", "TRUE"};
                row.selected = main.invert_mouse ? 1 : 0;
                row.value = main.invert_mouse ? "TRUE" : "FALSE";
                break;
            case SettingsRowId::favorite_server:
                set_toggle(row, favorite);
                // The server text wins when there is one. Otherwise the detail is empty in a game
                // and the only-in-play notice outside it. presentation_snapshot() later shows this
                // detail in place of ON or OFF.
                row.detail = !env.server_text.empty() ? env.server_text
                             : out.in_game            ? std::string()
                                                      : std::string("OPTION_ONLY_IN_PLAY");
                break;
            case SettingsRowId::show_skins:
                set_toggle(row, main.show_skins);
                break;
            case SettingsRowId::show_other_skins:
                set_toggle(row, main.show_other_skins);
                break;
            case SettingsRowId::weapon_motion:
                set_toggle(row, main.weapon_motion);
                break;
            case SettingsRowId::ability_hints:
                set_toggle(row, main.ability_hints);
                break;
            case SettingsRowId::resolution: {
                for (std::size_t i = 0; i < env.resolutions.size(); ++i) {
                    row.options.push_back(resolution_text(env.resolutions[i]));
                    if (env.resolutions[i] == graphics.resolution && row.selected == 0)
                        row.selected = i;
                }
                // Taken from the draft and not from the option list, so a resolution the
                // environment doesn't list is still shown correctly.
                row.value = resolution_text(graphics.resolution);
                row.detail = main.fullscreen ? "FULLSCREEN" : "WINDOWED";
                row.dropdown_open = dropdown_open;
                row.dropdown_first = dropdown_first;
                const std::uint64_t count = row.options.size();
                // The open list shows at most 10 options. With 14 options and a first of 6 the
                // count is min(8, 10) = 8. The comparison comes first because the subtraction is
                // unsigned and would wrap to a huge number if the first option lay past the end.
                row.dropdown_count = dropdown_first < count
                                         ? std::min<std::uint64_t>(count - dropdown_first, 10)
                                         : 0;
                break;
            }
            case SettingsRowId::graphics_api:
                for (std::size_t i = 0; i < env.graphics_apis.size(); ++i) {
                    row.options.emplace_back(api_name(env.graphics_apis[i]));
                    if (env.graphics_apis[i] == graphics.graphics_api && row.selected == 0)
                        row.selected = i;
                }
                // The empty check keeps the index off an empty list; AUTO stands in when the
                // environment offers no API.
                row.value = row.options.empty() ? std::string("AUTO") : row.options[row.selected];
                row.detail = "RESTART_REQUIRED";
                break;
            case SettingsRowId::antialiasing:
                row.options = {"OFF", "2", "4"};
                // Sample counts 2 and 4 map to indexes 1 and 2, and any other count is shown as
                // OFF. The value reverses the mapping by doubling the index, which works only
                // while the options are exactly OFF, 2 and 4.
                row.selected = graphics.antialiasing == 2 ? 1 : graphics.antialiasing == 4 ? 2 : 0;
                row.value = row.selected == 0 ? "OFF" : std::to_string(row.selected * 2);
                // The restart notice is left out when the environment can apply antialiasing while
                // running.
                if (!env.antialiasing_live) row.detail = "RESTART_REQUIRED";
                break;
            case SettingsRowId::effect_quality:
                set_quality(row, quality_index(graphics.effect_quality));
                break;
            case SettingsRowId::draw_distance:
                // The draft holds a distance, not a level: 128 selects MEDIUM, 192 selects HIGH,
                // and any other distance is shown as LOW.
                set_quality(row, graphics.draw_distance == 128   ? 1
                                 : graphics.draw_distance == 192 ? 2
                                                                 : 0);
                break;
            case SettingsRowId::shader_quality: {
                row.options = {"LOW", "MEDIUM", "HIGH", "ULTRA"};
                const int tier = static_cast<int>(graphics.shader_quality);
                // Tiers -1 and 0 both select LOW, 1 to 3 select the option of the same index, and
                // tiers above 3 select MEDIUM. The value below comes from the quality profile's
                // name and not from this list, so the two texts are independent.
                row.selected = tier <= 0 && tier >= -1 ? 0
                               : tier <= 3             ? static_cast<std::uint64_t>(tier)
                                                       : 1;
                row.value = render::quality_profile_name(graphics.shader_quality);
                break;
            }
            case SettingsRowId::texture_quality:
                set_quality(row, quality_index(graphics.texture_quality));
                row.detail = "RESTART_REQUIRED";
                break;
            case SettingsRowId::model_quality:
                set_quality(row, quality_index(graphics.model_quality));
                row.detail = "RESTART_REQUIRED";
                break;
            case SettingsRowId::vsync:
                set_toggle(row, graphics.vsync);
                break;
            case SettingsRowId::compatibility_shader:
                // This toggle has no field of its own. It reads the same shader_quality as the
                // shader quality row, so a change to that field can alter both rows.
                set_toggle(row, graphics.shader_quality == settings::ShaderQuality::compatibility);
                break;
            case SettingsRowId::main_controls_category:
            case SettingsRowId::ugc_controls_category:
                row.value = row.expanded ? "EXPANDED" : "COLLAPSED";
                break;
            case SettingsRowId::mouse_sensitivity:
                row.scalar = draft.controls.mouse_sensitivity;
                row.editing = text_edit.has_value();
                // While typing, the value is the unfinished text with an underscore after it, so
                // 0.3 shows as LITERAL|0.3_. The scalar above still comes from the draft, so the
                // slider position doesn't follow the text until the draft itself changes.
                row.value =
                    text_edit ? "LITERAL|" + *text_edit + "_" : sensitivity_text(row.scalar);
                break;
            case SettingsRowId::fire_use:
                row.value = "LMB";
                break;
            case SettingsRowId::cycle_next_weapon:
                row.value = "MOUSE_WHEEL";
                break;
            case SettingsRowId::inventory_slots:
                row.value = "1-9";
                break;
            default:
                // Reached by the rebindable control rows. The fixed controls have their own cases
                // above because their texts don't come from the draft; a row with no action keeps
                // its value unset.
                if (row.action)
                    row.value =
                        settings_binding_text(draft.controls.binding(*row.action), key_text_lookup);
                break;
        }
        // Has to follow the switch, which fills the options. presentation_snapshot() uses the
        // count to decide whether a row can still be increased.
        row.option_count = row.options.size();
        row.visual_state = row.enabled ? visual_state_for(target, true, focus, hover, pressed)
                                       : SettingsMenuVisualState::disabled;
        // Marks a toggle when the pointer is over the half that isn't selected. A control 104 wide
        // gives halves of 50, so OFF covers 0 to 50 and ON covers 54 to 104 from its left edge,
        // and the 4 units between them count for neither. The row must be visible because the
        // rectangle is filled in only for placed rows, and pointer must hold a value before it is
        // read.
        if (row.enabled && row.kind == SettingsRowKind::toggle &&
            id != SettingsRowId::favorite_server && row.visible && pointer) {
            const ui::Rect c = row.control_bounds;
            const double half = c.width * 0.5 - 2;
            const bool on = row.selected != 0;
            if (pointer->y >= c.y && pointer->y <= c.y + c.height) {
                const bool over_off = pointer->x >= c.x && pointer->x <= c.x + half;
                const bool over_on =
                    pointer->x >= c.x + c.width - half && pointer->x <= c.x + c.width;
                row.toggle_hover = (over_off && on) || (over_on && !on);
            }
        }
        out.rows.push_back(std::move(row));
    }

    // Paired by index with button_labels below, so both arrays must be reordered together.
    constexpr SettingsMenuTargetKind buttons[3] = {SettingsMenuTargetKind::defaults,
                                                   SettingsMenuTargetKind::cancel,
                                                   SettingsMenuTargetKind::done};
    constexpr std::string_view button_labels[3] = {"DEFAULTS", "CANCEL", "DONE"};
    for (int b = 0; b < 3; ++b)
        out.buttons[b] = {buttons[b], button_labels[b],
                          settings_button_bounds(buttons[b], env.context), true,
                          visual_state_for(SettingsMenuTarget::of_button(buttons[b]), true, focus,
                                           hover, pressed)};
    if (capture_action) {
        out.capture = SettingsBindingCapture{*capture_action, last_refusal, std::nullopt};
        // The rejected binding is passed on only together with a refusal; without one the capture
        // reports that nothing has been rejected.
        if (last_refusal) out.capture->rejected_binding = rejected_binding;
    }
    return out;
}

// Needs nothing but the presentation it is given. Labels and the hint are copied into owned
// strings, so the snapshot doesn't depend on the views it was built from.
SettingsPresentationSnapshot presentation_snapshot(const SettingsMenuPresentation& presentation) {
    SettingsPresentationSnapshot snapshot;
    // Any tab value other than graphics or controls is drawn as the main tab.
    snapshot.tab = presentation.active_tab == SettingsTab::graphics ||
                           presentation.active_tab == SettingsTab::controls
                       ? presentation.active_tab
                       : SettingsTab::main;
    snapshot.in_game = presentation.in_game;
    snapshot.show_background = !presentation.in_game;
    snapshot.hint = std::string(presentation.hint);
    snapshot.first_visible_row = presentation.first_visible_row;
    snapshot.rows.reserve(presentation.rows.size());
    const bool controls = presentation.active_tab == SettingsTab::controls;
    // Holds whether the current category is open, and relies on rows following their category in
    // the inventory. It starts true so that rows ahead of the first category are kept. With the
    // first category collapsed and the second expanded, the result is the first heading, the
    // second heading and the second one's rows.
    bool shown = true;
    for (const SettingsRowPresentation& row : presentation.rows) {
        const bool category = row.id == SettingsRowId::main_controls_category ||
                              row.id == SettingsRowId::ugc_controls_category;
        if (controls && category) shown = row.expanded;
        // Category headings are exempt, otherwise a collapsed category would have no row left to
        // expand it from.
        if (controls && !category && !shown) continue;

        SettingsPresentationRow out;
        out.kind = drawn_kind(row);
        out.label = std::string(row.label);
        out.value = row.value;
        out.detail = row.detail;
        out.visual_state = mapped(row.visual_state);
        // NaN is handled separately because std::clamp would hand it back unchanged.
        out.scalar = std::isnan(row.scalar) ? 0.0 : std::clamp(row.scalar, 0.0, 1.0);
        out.on = row.selected != 0;
        out.expanded = row.expanded;
        out.dropdown_open = row.dropdown_open;
        out.toggle_hover = row.toggle_hover;
        // A volume row has no options, so its arrows depend on the scalar reaching 0 or 1. The
        // other rows step through an option index.
        if (row.kind == SettingsRowKind::volume) {
            out.can_decrease = row.enabled && row.scalar > 0.0;
            out.can_increase = row.enabled && row.scalar < 1.0;
        } else {
            out.can_decrease = row.enabled && row.selected != 0;
            // Adding one to the index avoids computing option_count - 1, which would wrap for a
            // row without options. Such a row, like the sensitivity slider, comes out as unable to
            // increase.
            out.can_increase = row.enabled && row.selected + 1 < row.option_count;
        }
        out.selection_visible = true;
        if (row.id == SettingsRowId::favorite_server) {
            // The server text or notice replaces ON or OFF as the value. The state itself isn't
            // lost, since the on flag was already taken from selected.
            out.value = row.detail;
            out.detail.clear();
        }
        if (row.id == SettingsRowId::resolution) {
            std::erase(out.value, ' ');
            out.detail = row.detail == "FULLSCREEN" ? "(fullscreen)" : "(windowed)";
            const std::uint64_t count = row.options.size();
            // The window is clamped again against the actual options so that the iterators below
            // stay in range even if the presentation's window doesn't fit them. First is limited
            // before it is subtracted, which keeps the unsigned difference from wrapping.
            const std::uint64_t first = std::min(row.dropdown_first, count);
            const std::uint64_t shown_count = std::min(row.dropdown_count, count - first);
            out.options.assign(
                row.options.begin() + static_cast<std::ptrdiff_t>(first),
                row.options.begin() + static_cast<std::ptrdiff_t>(first + shown_count));
            // selected_option counts from the top of the window, not of the full list. With a
            // window of 8 options starting at 6, selection 9 becomes 3, while selection 2 lies
            // outside, so it is marked not visible and the index is set to 0.
            out.selection_visible = row.selected >= first && row.selected < first + shown_count;
            out.selected_option = out.selection_visible ? row.selected - first : 0;
        }
        // The row being captured shows the prompt instead of its current binding. A refusal adds
        // the error message for the whole screen, but only from here, so a captured row skipped
        // under a collapsed category produces neither.
        if (presentation.capture && row.action && *row.action == presentation.capture->action) {
            out.value = "PRESS_KEY";
            if (presentation.capture->refusal) {
                snapshot.message = "A959";
                snapshot.message_is_error = true;
            }
        }
        snapshot.rows.push_back(std::move(out));
    }
    for (const SettingsButtonPresentation& button : presentation.buttons) {
        SettingsPresentationButton out{std::string(button.label), mapped(button.visual_state)};
        // Buttons are assigned by target and not by position, so the order of the presentation's
        // array doesn't matter here.
        switch (button.target) {
            case SettingsMenuTargetKind::defaults:
                snapshot.defaults = std::move(out);
                break;
            case SettingsMenuTargetKind::cancel:
                snapshot.cancel = std::move(out);
                break;
            case SettingsMenuTargetKind::done:
                snapshot.done = std::move(out);
                break;
            default:
                break;
        }
    }
    return snapshot;
}

}  // namespace quarrion::frontend
