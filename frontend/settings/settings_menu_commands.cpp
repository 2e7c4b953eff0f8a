// The settings menu's buttons and back key, tab switching, typing a mouse
// sensitivity and capturing a binding, and the effect queue.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "frontend/settings/settings_menu_model.h"
#include "settings/graphics_apply_plan.h"

namespace quarrion::frontend {

namespace {

// The point counts too: "0.1234" fills the limit.
constexpr std::size_t max_typed_bytes = 6;

// Clamps to 0 through 1 and rounds to two decimals: 0.256 becomes 0.26 and 7 becomes 1.
double hundredths(double value) {
    if (value < 0.0) return 0.0;
    if (value > 1.0) return 1.0;
    return std::round(value * 100.0) / 100.0;
}

}  // namespace

bool operator==(const SettingsBindingRejectedEffect& a, const SettingsBindingRejectedEffect& b) {
    return a.action == b.action && a.result.status == b.result.status &&
           a.result.conflicting_action == b.result.conflicting_action;
}

std::vector<SettingsMenuEffect> SettingsMenuModel::take_effects() {
    // Leaves the queue empty, so each effect is handed out once.
    return std::exchange(effects, {});
}

// Carries the draft as it stands now, so call it after the edit.
void SettingsMenuModel::emit_preview(SettingsRowId row) {
    effects.emplace_back(SettingsPreviewEffect{row, edited->draft()});
}

// Leaves text_edit alone, because callers differ: defaults and cancel drop the typed text, while
// done and a tab change commit it.
void SettingsMenuModel::common_clear_up() {
    close_resolution_dropdown();
    capture_action.reset();
    last_refusal.reset();
}

void SettingsMenuModel::activate_defaults() {
    common_clear_up();
    text_edit.reset();
    // The reset comes first, since the command and the preview below both carry the draft.
    edited->reset_tab(tab);
    queue_sound(SettingsSound::confirm);
    effects.emplace_back(SettingsDefaultsCommand{tab, edited->draft()});
    const auto rows = inventory(tab);
    // One preview, named after the tab's first row, serves the whole reset because it carries the
    // full draft.
    if (!rows.empty()) emit_preview(rows.front());
}

void SettingsMenuModel::cancel_steps(bool always_back_sound, bool instant) {
    common_clear_up();
    text_edit.reset();
    edited->cancel();
    favorite = favorite_committed;
    if (always_back_sound || env.context == SettingsMenuContext::main_menu)
        queue_sound(SettingsSound::back);
    // Queued ahead of the close, so a consumer working in order restores the committed settings
    // first.
    effects.emplace_back(SettingsRestoreCommand{edited->committed()});
    effects.emplace_back(SettingsCloseCommand{false, instant});
}

void SettingsMenuModel::activate_cancel() {
    cancel_steps(false, false);
}

// In the main menu the key equals Cancel. In the pause menu it sounds and closes instantly, where
// the Cancel button there is silent and not instant.
void SettingsMenuModel::activate_menu_key() {
    if (env.context == SettingsMenuContext::main_menu)
        activate_cancel();
    else
        cancel_steps(true, true);
}

void SettingsMenuModel::activate_done() {
    common_clear_up();
    // Must run before the draft is read, or a number still being typed would miss the commit.
    commit_text_edit();
    // Copied before commit() changes the committed settings; the comparisons below need the old
    // values.
    const settings::ClientSettings before = edited->committed();
    const settings::ClientSettings after = edited->draft();
    const bool resolution_changed = !(before.graphics.resolution == after.graphics.resolution);
    const bool restart_required =
        settings::plan_graphics_apply(before, after, true).restart_required;
    const bool changed = edited->commit();
    const bool in_game = env.context == SettingsMenuContext::pause_menu;
    queue_sound(SettingsSound::confirm);
    effects.emplace_back(
        SettingsCommitCommand{edited->committed(), changed, resolution_changed, restart_required});
    if (in_game && env.favorite_available && favorite != favorite_committed) {
        effects.emplace_back(SettingsFavoriteServerCommand{favorite});
        // Remembered as committed, so a second Done does not send the same choice again.
        favorite_committed = favorite;
    }
    effects.emplace_back(SettingsCloseCommand{true, in_game});
}

void SettingsMenuModel::set_active_tab(settings::SettingsTab next) {
    // An out-of-range tab or the current one is ignored without a sound.
    if (static_cast<int>(next) > 2 || next == tab) return;
    if (text_editing()) commit_text_edit();
    tab = next;
    common_clear_up();
    // The press, slider drag and scrollbar hold belong to the old tab's layout and must not carry
    // over.
    pressed.reset();
    slider_dragging = false;
    scrollbar_pressed = SettingsScrollbarPart::none;
    clamp_scroll(tab);
    focus = SettingsMenuTarget::of_tab(tab);
    // Comes after the tab and scroll are settled, as both decide what lies under the pointer.
    refresh_hover();
    queue_sound(SettingsSound::confirm);
}

bool SettingsMenuModel::text_input(std::string_view text) {
    if (!text_edit) return false;
    // Unfit characters are skipped one by one: "1a.2.5" leaves "1.25". The result is still true,
    // meaning an edit was open to take the text.
    for (char c : text) {
        const bool room = text_edit->size() < max_typed_bytes;
        if (c >= '0' && c <= '9' && room)
            text_edit->push_back(c);
        else if (c == '.' && room && text_edit->find('.') == std::string::npos)
            text_edit->push_back(c);
    }
    return true;
}

void SettingsMenuModel::text_erase(bool forward) {
    // Erasing works from the end of the text, so a forward erase has nothing to remove.
    if (text_edit && !forward && !text_edit->empty()) text_edit->pop_back();
}

void SettingsMenuModel::commit_text_edit() {
    if (!text_edit) return;
    std::string typed;
    // Takes the text and ends the edit first, so editing is over even if the parse below gives up.
    typed.swap(*text_edit);
    text_edit.reset();
    double value = 0.0;
    // Empty text or a lone point commits 0, while ".5" is read as "0.5".
    const bool only_point = typed.size() == 1 && typed.front() == '.';
    if (!typed.empty() && !only_point) {
        // Only digits and one point reach here; a leading point is a number too.
        const std::string number = typed.front() == '.' ? "0" + typed : typed;
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), value);
        if (error != std::errc{} || end == number.data()) return;
    }
    settings::ControlsSettings controls = edited->draft().controls;
    const settings::ClientSettings before = edited->draft();
    controls.mouse_sensitivity = hundredths(value);
    edited->set_controls(controls);
    // Typing the value already set queues no preview.
    if (!(edited->draft() == before)) emit_preview(SettingsRowId::mouse_sensitivity);
}

void SettingsMenuModel::begin_binding_capture(SettingsRowId row) {
    const auto action = settings_row_control_action(row);
    // A row without a control action, or a disabled one, leaves any running capture as it was.
    if (!action || !target_enabled(SettingsMenuTarget::of_row(row))) return;
    capture_action = action;
    last_refusal.reset();
    focus = SettingsMenuTarget::of_row(row);
}

void SettingsMenuModel::cancel_binding_capture() {
    capture_action.reset();
    last_refusal.reset();
}

settings::BindingAssignResult SettingsMenuModel::capture(settings::InputBinding binding) {
    if (!capture_action) return {settings::BindingAssignStatus::invalid_action, std::nullopt};
    // Copied because cancel_binding_capture empties capture_action before the row lookup needs it.
    const settings::ControlAction action = *capture_action;
    const settings::BindingAssignResult result = edited->assign_binding(action, binding);
    if (result.status == settings::BindingAssignStatus::accepted) {
        cancel_binding_capture();
        queue_sound(SettingsSound::scroll);
        if (const auto row = settings_row_for_action(action)) emit_preview(*row);
        return result;
    }
    // A refusal leaves capture_action set, so the player can try another key or button at once.
    last_refusal = result;
    rejected_binding = binding;
    effects.emplace_back(SettingsBindingRejectedEffect{action, result});
    return result;
}

settings::BindingAssignResult SettingsMenuModel::capture_scancode(unsigned scancode) {
    return capture({settings::InputBindingKind::keyboard, scancode});
}

settings::BindingAssignResult SettingsMenuModel::capture_mouse_button(unsigned button) {
    return capture({settings::InputBindingKind::mouse, button});
}

}  // namespace quarrion::frontend
