/*
 * Keeps two copies of the settings, the committed one and a draft that the edits work on. Setters,
 * assign_binding and reset_tab touch the draft alone; commit copies it over the committed settings
 * and cancel copies the other way.
 */
#include "settings/settings_session.h"

#include <utility>

namespace quarrion::settings {

// The draft copies the committed member, which works because committed_settings is declared first
// in the class and so is initialised first.
SettingsSession::SettingsSession(const ClientSettings& loaded)
    : committed_settings(normalize_settings(loaded)), draft_settings(committed_settings) {}

// Compares values, so a draft edited back to its starting point is clean again.
bool SettingsSession::dirty() const {
    return !(draft_settings == committed_settings);
}

void SettingsSession::set_main(MainSettings main) {
    ClientSettings copy = draft_settings;
    copy.main = std::move(main);
    draft_settings = normalize_settings(copy);
}

void SettingsSession::set_graphics(GraphicsSettings graphics) {
    ClientSettings copy = draft_settings;
    copy.graphics = graphics;
    draft_settings = normalize_settings(copy);
}

void SettingsSession::set_controls(ControlsSettings controls) {
    ClientSettings copy = draft_settings;
    copy.controls = controls;
    draft_settings = normalize_settings(copy);
}

BindingAssignResult SettingsSession::assign_binding(ControlAction action, InputBinding binding) {
    const auto index = static_cast<std::size_t>(action);
    // Must come before the index is used on the bindings below.
    if (index >= control_action_count) return {BindingAssignStatus::invalid_action, std::nullopt};
    if (!valid_binding(binding)) return {BindingAssignStatus::malformed, std::nullopt};
    if (is_reserved_inventory_binding(binding))
        return {BindingAssignStatus::reserved, std::nullopt};
    // Any number of actions may be unbound, so unbound skips the search. The action's own slot is
    // skipped as well, which lets it be given the binding it already has.
    if (binding.kind != InputBindingKind::unbound) {
        const auto& bindings = draft_settings.controls.bindings;
        for (std::size_t other = 0; other < bindings.size(); ++other)
            if (other != index && bindings[other] == binding)
                return {BindingAssignStatus::conflict, static_cast<ControlAction>(other)};
    }
    draft_settings.controls.bindings[index] = binding;
    return {};
}

void SettingsSession::reset_tab(SettingsTab tab) {
    const ClientSettings defaults = retail_default_settings();
    switch (tab) {
        case SettingsTab::main: {
            // Copied field by field so that the others, such as language and audio_device, keep
            // the player's choice.
            MainSettings& main = draft_settings.main;
            main.master_volume = defaults.main.master_volume;
            main.music_volume = defaults.main.music_volume;
            main.fullscreen = defaults.main.fullscreen;
            main.invert_mouse = defaults.main.invert_mouse;
            break;
        }
        case SettingsTab::graphics: {
            GraphicsSettings& graphics = draft_settings.graphics;
            // The whole block is overwritten next, so the four fields this reset leaves alone are
            // put back from this copy.
            GraphicsSettings kept = graphics;
            graphics = defaults.graphics;
            graphics.fullscreen_mode = kept.fullscreen_mode;
            graphics.render_interpolation = kept.render_interpolation;
            graphics.hud_scale = kept.hud_scale;
            graphics.max_frame_rate = kept.max_frame_rate;
            break;
        }
        case SettingsTab::controls:
            draft_settings.controls = defaults.controls;
            break;
    }
}

bool SettingsSession::commit() {
    draft_settings = normalize_settings(draft_settings);
    // Must be worked out before the assignment below, after which both sides are equal.
    const bool changed = !(draft_settings == committed_settings);
    committed_settings = draft_settings;
    return changed;
}

void SettingsSession::cancel() {
    draft_settings = committed_settings;
}

}  // namespace quarrion::settings
