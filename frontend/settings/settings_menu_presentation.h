#pragma once
// What the settings menu model shows for one frame, and the plainer snapshot
// the settings presentation draws. Texts are localisation keys unless they
// begin with "LITERAL|".
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/settings/settings_menu_types.h"
#include "settings/retail_key_names.h"
#include "settings/settings_session.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

// The model's view of a control.
enum class SettingsMenuVisualState : std::uint8_t { normal, hovered, pressed, focused, disabled };

// What the presentation draws.
enum class SettingsPresentationVisualState : std::uint8_t {
    normal,
    highlighted,
    pressed,
    disabled
};

enum class SettingsPresentationRowKind : std::uint8_t {
    volume,
    choice,
    toggle,
    favorite,
    dropdown,
    category,
    binding,
    slider
};

struct SettingsTabPresentation {
    settings::SettingsTab tab = settings::SettingsTab::main;
    std::string_view label;
    ui::Rect bounds;
    bool active = false;
    SettingsMenuVisualState visual_state = SettingsMenuVisualState::normal;
};

struct SettingsButtonPresentation {
    SettingsMenuTargetKind target = SettingsMenuTargetKind::defaults;
    std::string_view label;
    ui::Rect bounds;
    bool enabled = true;
    SettingsMenuVisualState visual_state = SettingsMenuVisualState::normal;
};

struct SettingsRowPresentation {
    SettingsRowId id = SettingsRowId::language;
    SettingsRowKind kind = SettingsRowKind::choice;
    std::string_view label;
    std::string value;
    std::string detail;
    std::vector<std::string> options;
    ui::Rect bounds;
    ui::Rect control_bounds;
    bool visible = false;
    bool enabled = false;
    bool expanded = false;
    double scalar = 0.0;
    std::uint64_t selected = 0;
    std::uint64_t option_count = 0;
    bool dropdown_open = false;
    std::uint64_t dropdown_first = 0;
    std::uint64_t dropdown_count = 0;
    std::optional<settings::ControlAction> action;
    SettingsMenuVisualState visual_state = SettingsMenuVisualState::normal;
    bool toggle_hover = false;  // the pointer is over the half that is not selected
    bool editing = false;       // the sensitivity is being typed
};

struct SettingsBindingCapture {
    settings::ControlAction action = settings::ControlAction::forward;
    std::optional<settings::BindingAssignResult> refusal;
    std::optional<settings::InputBinding> rejected_binding;  // only with a refusal
};

struct SettingsMenuPresentation {
    settings::SettingsTab active_tab = settings::SettingsTab::main;
    std::array<SettingsTabPresentation, 3> tabs;
    std::vector<SettingsRowPresentation> rows;  // the active tab's inventory, hidden rows too
    std::array<SettingsButtonPresentation, 3> buttons;  // DEFAULTS, CANCEL, DONE
    ui::Rect list_bounds{152, 133, 494, 293};
    ui::Rect viewport_bounds{162, 143, 474, 273};
    std::uint64_t first_visible_row = 0;
    std::uint64_t maximum_scroll_index = 0;
    bool in_game = false;
    bool dirty = false;
    std::string_view hint = "SETTINGS_MESSAGE";
    std::optional<SettingsMenuTarget> focused;
    std::optional<SettingsMenuTarget> hovered;
    std::optional<SettingsBindingCapture> capture;
};

struct SettingsPresentationButton {
    std::string label;
    SettingsPresentationVisualState visual_state = SettingsPresentationVisualState::normal;
};

struct SettingsPresentationRow {
    SettingsPresentationRowKind kind = SettingsPresentationRowKind::choice;
    std::string label;
    std::string value;
    std::string detail;
    SettingsPresentationVisualState visual_state = SettingsPresentationVisualState::normal;
    double scalar = 0.0;
    bool on = false;
    bool expanded = false;
    bool can_decrease = false;
    bool can_increase = false;
    bool dropdown_open = false;
    std::vector<std::string> options;
    std::uint64_t selected_option = 0;
    bool selection_visible = false;
    bool toggle_hover = false;
};

// What the settings and resolution confirmation screens draw.
struct SettingsPresentationSnapshot {
    std::uint8_t mode = 0;  // 0 settings, 1 resolution confirmation
    settings::SettingsTab tab = settings::SettingsTab::main;
    bool in_game = false;
    bool show_background = true;
    std::vector<SettingsPresentationRow> rows;
    std::uint64_t first_visible_row = 0;
    std::string hint = "SETTINGS_MESSAGE";
    bool message_is_error = false;
    std::string message;  // replaces the hint when not empty
    SettingsPresentationButton defaults{"DEFAULTS"};
    SettingsPresentationButton cancel{"CANCEL"};
    SettingsPresentationButton done{"DONE"};
    double countdown_seconds = 15.0;
};

// The frontend's conversion of a menu presentation into what is drawn: the
// rows of collapsed categories dropped, states reduced, texts finished.
SettingsPresentationSnapshot presentation_snapshot(const SettingsMenuPresentation& presentation);

// "LOW", "MEDIUM", "HIGH" (larger indices too).
std::string_view quality_text(std::uint64_t index);
// "1920x1080".
std::string resolution_text(settings::Resolution resolution);
// Hundredths without trailing zeros past the tenths: "0.1", "0.05", "1.0".
std::string sensitivity_text(double sensitivity);
// "NONE" for unbound; with a lookup, the translated key name as a literal.
std::string settings_binding_text(settings::InputBinding binding,
                                  const settings::KeyTextLookup& lookup);
SettingsMenuVisualState visual_state_for(SettingsMenuTarget target, bool enabled,
                                         std::optional<SettingsMenuTarget> focused,
                                         std::optional<SettingsMenuTarget> hovered,
                                         std::optional<SettingsMenuTarget> pressed);

}  // namespace quarrion::frontend
