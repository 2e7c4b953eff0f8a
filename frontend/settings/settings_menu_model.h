#pragma once
// The settings screen's state machine: three tabs of rows editing the draft of
// a settings session, with focus, hover, press, scrolling, the resolution
// dropdown, typing into the sensitivity box and key capture. Everything it
// wants done elsewhere (sounds, live previews, commit, close) is queued as an
// effect for the frontend to drain. Geometry is in whole units of the 800 x
// 600 design canvas. Its members are defined by concern: the rows, layout and
// focus in settings_menu_model.cpp, the commands, typing and capture in
// settings_menu_commands.cpp, keys and pointer in settings_menu_input.cpp and
// presentation() in settings_menu_presentation.cpp.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "frontend/settings/settings_menu_presentation.h"
#include "frontend/settings/settings_menu_types.h"
#include "settings/client_settings.h"
#include "settings/retail_key_names.h"
#include "settings/settings_session.h"
#include "ui/draw_list.h"
#include "ui/input_event.h"

namespace quarrion::frontend {

enum class SettingsSound : std::uint8_t { confirm, back, scroll };

struct SettingsSoundEffect {
    SettingsSound sound = SettingsSound::confirm;
    friend bool operator==(const SettingsSoundEffect&, const SettingsSoundEffect&) = default;
};

// A row of the draft changed; settings is the draft when it was queued.
struct SettingsPreviewEffect {
    SettingsRowId row = SettingsRowId::language;
    settings::ClientSettings settings;
    friend bool operator==(const SettingsPreviewEffect&, const SettingsPreviewEffect&) = default;
};

struct SettingsDefaultsCommand {
    settings::SettingsTab tab = settings::SettingsTab::main;
    settings::ClientSettings settings;  // the draft after the reset
    friend bool operator==(const SettingsDefaultsCommand&,
                           const SettingsDefaultsCommand&) = default;
};

struct SettingsCommitCommand {
    settings::ClientSettings settings;  // the committed settings after the commit
    bool changed = false;
    bool resolution_changed = false;
    bool restart_required = false;
    friend bool operator==(const SettingsCommitCommand&, const SettingsCommitCommand&) = default;
};

struct SettingsRestoreCommand {
    settings::ClientSettings settings;  // the committed settings
    friend bool operator==(const SettingsRestoreCommand&, const SettingsRestoreCommand&) = default;
};

// Add (true) or remove the connected server from the favourites.
struct SettingsFavoriteServerCommand {
    bool favorite = false;
    friend bool operator==(const SettingsFavoriteServerCommand&,
                           const SettingsFavoriteServerCommand&) = default;
};

struct SettingsCloseCommand {
    bool committed = false;  // after DONE
    bool instant = false;    // without the slide
    friend bool operator==(const SettingsCloseCommand&, const SettingsCloseCommand&) = default;
};

struct SettingsBindingRejectedEffect {
    settings::ControlAction action = settings::ControlAction::forward;
    settings::BindingAssignResult result;
};
bool operator==(const SettingsBindingRejectedEffect& a, const SettingsBindingRejectedEffect& b);

// The alternatives keep this order: the frontend's drain dispatches on it.
using SettingsMenuEffect =
    std::variant<SettingsSoundEffect, SettingsPreviewEffect, SettingsDefaultsCommand,
                 SettingsCommitCommand, SettingsRestoreCommand, SettingsFavoriteServerCommand,
                 SettingsCloseCommand, SettingsBindingRejectedEffect>;

enum class SettingsScrollbarPart : std::uint8_t { none, up_arrow, down_arrow, thumb, track };

// The sensitivity slider inside a row's control rectangle.
struct SettingsSliderGeometry {
    double track_x = 0.0;
    double track_width = 0.0;
    ui::Rect value_box;
};

// The row catalogue.
std::string_view settings_row_name(SettingsRowId row);
std::string_view label_for(SettingsRowId row);
SettingsRowKind settings_row_kind(SettingsRowId row);
std::optional<settings::ControlAction> settings_row_control_action(SettingsRowId row);
// The first controls row that binds the action.
std::optional<SettingsRowId> settings_row_for_action(settings::ControlAction action);
// The label key of the controls row that binds the action; empty for none.
std::string_view settings_control_action_label(settings::ControlAction action);
// DEFAULTS, CANCEL or DONE in the layout of the context.
ui::Rect settings_button_bounds(SettingsMenuTargetKind button, SettingsMenuContext context);

// The control area of a row rectangle; all zero for an empty or negative row.
ui::Rect control_bounds_for(ui::Rect row);
SettingsSliderGeometry slider_geometry(ui::Rect control);
// One place toward the direction, clamped to the list, never wrapping.
std::uint64_t shifted_index(std::uint64_t index, std::uint64_t count, int direction);

class SettingsMenuModel {
public:
    // The session is edited in place and must outlive the model.
    SettingsMenuModel(settings::SettingsSession& session, SettingsMenuEnvironment environment);

    // The same menu state over another session: the texture manifest walks the
    // tabs on such a copy so that the live menu keeps its focus, capture,
    // typing and queue.
    SettingsMenuModel rebound(settings::SettingsSession& other) const;

    // Rows, layout and focus.
    void set_languages(std::vector<SettingsLanguageOption> languages);
    settings::SettingsTab active_tab() const { return tab; }
    std::optional<SettingsMenuTarget> focused() const { return focus; }
    bool category_expanded(SettingsRowId row) const;
    std::vector<SettingsRowId> inventory(settings::SettingsTab of) const;
    std::vector<SettingsRowId> expanded_rows(settings::SettingsTab of) const;
    bool target_enabled(SettingsMenuTarget target) const;
    std::uint64_t maximum_scroll_index(settings::SettingsTab of) const;
    void clamp_scroll(settings::SettingsTab of);
    std::uint64_t visible_row_count(settings::SettingsTab of) const;
    bool set_scroll_index(std::uint64_t index, bool with_sound);
    bool scroll_from_track_pointer(ui::Point point, bool with_sound);
    std::optional<ui::Rect> visible_row_bounds(SettingsRowId row) const;
    ui::Rect scrollbar_thumb_bounds() const;
    SettingsScrollbarPart scrollbar_hit_test(ui::Point point) const;
    ui::Rect dropdown_panel_bounds() const;
    std::optional<std::uint64_t> dropdown_option_at(ui::Point point) const;
    void open_resolution_dropdown();
    void close_resolution_dropdown();
    std::optional<SettingsMenuTarget> hit_test(ui::Point point) const;
    bool set_focus(SettingsMenuTarget target);
    void reveal_focused_row();
    void repair_focus();
    bool set_category_expanded(SettingsRowId row, bool expanded);

    // Commands, typing and binding capture.
    std::vector<SettingsMenuEffect> take_effects();
    void emit_preview(SettingsRowId row);
    void activate_defaults();
    void activate_cancel();
    void activate_done();
    void activate_menu_key();
    void set_active_tab(settings::SettingsTab next);
    bool text_editing() const { return text_edit.has_value(); }
    bool text_input(std::string_view text);
    void text_erase(bool forward);
    void commit_text_edit();
    void begin_binding_capture(SettingsRowId row);
    void cancel_binding_capture();
    settings::BindingAssignResult capture_scancode(unsigned scancode);
    settings::BindingAssignResult capture_mouse_button(unsigned button);

    // Keys, pointer and stepping.
    bool handle(ui::InputEvent event);
    bool activate(SettingsMenuTarget target);
    bool adjust_row(SettingsRowId row, int direction);
    bool step_volume(SettingsRowId row, int direction);
    bool set_slider_from_pointer(SettingsRowId row, ui::Point point, bool with_sound);
    void pointer_press(ui::Point point);
    void pointer_drag(ui::Point point);
    void pointer_release(ui::Point point);
    void pointer_move(std::optional<ui::Point> point);
    void cancel_pointer_capture();
    // Positive notches scroll toward the top.
    bool mouse_wheel(ui::Point point, int notches);

    SettingsMenuPresentation presentation() const;

    // Translates key identifiers for the binding texts; the frontend installs it.
    void set_key_text_lookup(settings::KeyTextLookup lookup) {
        key_text_lookup = std::move(lookup);
    }
    const SettingsMenuEnvironment& environment() const { return env; }
    const settings::SettingsSession& session() const { return *edited; }

private:
    struct PlacedRow {
        SettingsRowId id;
        ui::Rect bounds;
    };
    std::vector<PlacedRow> placed_rows(settings::SettingsTab of) const;
    std::uint64_t content_height(const std::vector<SettingsRowId>& rows, std::size_t from) const;
    std::vector<SettingsMenuTarget> focus_order() const;
    void move_focus(int direction);
    void refresh_hover();
    void common_clear_up();
    void queue_sound(SettingsSound sound);
    void cancel_steps(bool always_back_sound, bool instant);
    settings::BindingAssignResult capture(settings::InputBinding binding);
    void end_slider_drag() { slider_dragging = false; }

    settings::SettingsSession* edited;
    SettingsMenuEnvironment env;
    settings::SettingsTab tab = settings::SettingsTab::main;
    std::array<std::uint64_t, 3> scroll_index{};
    bool main_controls_expanded = true;
    bool ugc_controls_expanded = true;
    bool favorite = false;
    bool favorite_committed = false;
    settings::ShaderQuality remembered_shader_quality = settings::ShaderQuality::medium;
    std::optional<SettingsMenuTarget> focus;
    std::optional<SettingsMenuTarget> hover;
    std::optional<SettingsMenuTarget> pressed;
    std::optional<ui::Point> pointer;
    SettingsRowId slider_row = SettingsRowId::master_volume;
    bool slider_dragging = false;
    int step_direction = 0;
    std::optional<std::string> text_edit;
    bool dropdown_open = false;
    std::uint64_t dropdown_first = 0;
    std::optional<std::uint64_t> dropdown_pressed_option;
    SettingsScrollbarPart scrollbar_pressed = SettingsScrollbarPart::none;
    std::optional<settings::ControlAction> capture_action;
    std::optional<settings::BindingAssignResult> last_refusal;
    std::optional<settings::InputBinding> rejected_binding;
    settings::KeyTextLookup key_text_lookup;
    std::vector<SettingsMenuEffect> effects;
};

}  // namespace quarrion::frontend
