// The settings menu on the running client: the environment it is built
// with, the effects it queues, its two screens and the key names of the
// bindings in force.
#include <type_traits>
#include <variant>

#include "audio/openal_frontend_audio.h"
#include "frontend/settings/settings_apply.h"
#include "frontend/settings/settings_screen.h"
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

std::vector<SettingsLanguageOption> NativeFrontendModule::Impl::settings_language_options() const {
    std::vector<SettingsLanguageOption> options;
    for (const LanguageInfo& language : localization.languages())
        options.push_back({language.code, language.native_name});
    return options;
}

// Favourite and server name are looked up only for the pause menu. A server that can be kept gives
// its label and its present state; one that cannot still shows its name, without the favourite row
// being made available. With neither, the server text stays as it was built.
SettingsMenuEnvironment NativeFrontendModule::Impl::make_settings_environment(
    SettingsMenuContext context, settings::Resolution resolution) const {
    SettingsMenuSources sources;
    sources.context = context;
    sources.active_backend = ui_renderer.active_backend();
    if (context == SettingsMenuContext::pause_menu) {
        if (const std::optional<LiveFavourite> favourite = live_favourite()) {
            sources.favorite_available = true;
            sources.favorite_initial = is_favorite_server(favourite->identifier);
            sources.server_text = "LITERAL|" + favourite->label;
        } else if (const std::string name = live_server_name(); !name.empty()) {
            sources.server_text = "LITERAL|" + name;
        }
    }
    sources.languages = settings_language_options();
    sources.display_modes = window.display_modes();
    sources.current = resolution;
    sources.backends = render::supported_graphics_backends();
    return settings_menu_environment(std::move(sources));
}

// Replaces the model, so pointers and references into the old one end here. The session must
// already hold the wanted draft, because its resolution goes into the environment. The key text
// lookup is set again since it belongs to the model that was replaced.
void NativeFrontendModule::Impl::rebuild_settings_menu(SettingsMenuContext context) {
    settings_menu = std::make_unique<SettingsMenuModel>(
        settings, make_settings_environment(context, settings.draft().graphics.resolution));
    settings_menu->set_key_text_lookup(retail_string_lookup());
}

void NativeFrontendModule::Impl::prepare_settings_menu(SettingsMenuContext context) {
    // The session is made anew from the committed snapshot, which drops uncommitted edits. It has
    // to come before the rebuild, which reads the draft.
    settings = settings::SettingsSession(committed_snapshot);
    rebuild_settings_menu(context);
    settings_menu->cancel_pointer_capture();
    settings_menu->cancel_binding_capture();
    settings_menu->set_active_tab(settings::SettingsTab::main);
    // settings_draw_list shows a leftover status message as an error, so one from another screen
    // must not survive into this one.
    status_message.clear();
}

// The flag records that the settings menu switched text input on. consume_settings_effects relies
// on it to switch off only what was switched on through here.
void NativeFrontendModule::Impl::set_settings_text_input(bool enabled) {
    settings_text_input = enabled;
    window.set_text_input_enabled(enabled);
}

void NativeFrontendModule::Impl::apply_settings_defaults(const SettingsDefaultsCommand& command) {
    // Defaults reach the running client as previews of the tab's live rows,
    // each refusal with its own message; the music volume is still tried
    // after a refused master volume.
    constexpr SettingsRowId main_rows[] = {SettingsRowId::show_skins, SettingsRowId::language,
                                           SettingsRowId::master_volume,
                                           SettingsRowId::music_volume, SettingsRowId::fullscreen};
    // Only the main and graphics tabs have rows to preview; defaults on another tab change nothing
    // here.
    if (command.tab == settings::SettingsTab::main) {
        for (const SettingsRowId row : main_rows)
            apply_live_preview(row, command.settings);
    } else if (command.tab == settings::SettingsTab::graphics) {
        apply_live_preview(SettingsRowId::vsync, command.settings);
    }
}

void NativeFrontendModule::Impl::consume_settings_effects() {
    if (!settings_menu) return;
    // The batch is taken whole: a handler may rebuild or drop the menu.
    for (const SettingsMenuEffect& effect : settings_menu->take_effects()) {
        std::visit(
            [&](const auto& value) {
                using Effect = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Effect, SettingsSoundEffect>) {
                    // This return leaves only the visitor. The remaining effects of the batch are
                    // still handled.
                    if (!audio || !audio_ready) return;
                    switch (value.sound) {
                        case SettingsSound::confirm:
                            audio->play_menu_confirm();
                            break;
                        case SettingsSound::back:
                            audio->play_menu_back();
                            break;
                        case SettingsSound::scroll:
                            audio->play_menu_scroll();
                            break;
                    }
                } else if constexpr (std::is_same_v<Effect, SettingsPreviewEffect>) {
                    apply_live_preview(value.row, value.settings);
                } else if constexpr (std::is_same_v<Effect, SettingsDefaultsCommand>) {
                    apply_settings_defaults(value);
                } else if constexpr (std::is_same_v<Effect, SettingsCommitCommand>) {
                    commit_settings(value);
                } else if constexpr (std::is_same_v<Effect, SettingsRestoreCommand>) {
                    restore_settings();
                } else if constexpr (std::is_same_v<Effect, SettingsFavoriteServerCommand>) {
                    set_live_favourite(value.favorite);
                } else if constexpr (std::is_same_v<Effect, SettingsCloseCommand>) {
                    // The flag swallows exactly one close and is cleared by it. Any other close
                    // counts only while Settings is the active screen, so a late one cannot close
                    // a screen that has replaced it.
                    if (settings_skip_next_close) {
                        settings_skip_next_close = false;
                    } else if (navigation.active() == FrontendScreen::Settings) {
                        close_settings(value.instant);
                    }
                } else {
                    // This branch takes every effect type not named above. A type newly added to
                    // the variant would land here and show this message until it gets a branch of
                    // its own.
                    status_message = "key binding was rejected";
                }
            },
            effect);
    }
    // Checked after the whole batch, because a handler may have dropped the menu, ended the
    // editing or changed the screen. Any one of these is enough to switch text input off.
    if (settings_text_input && (!settings_menu || !settings_menu->text_editing() ||
                                navigation.active() != FrontendScreen::Settings))
        set_settings_text_input(false);
}

// Time is passed on only while the confirmation is the active screen, so its count stands still
// otherwise. The tick's period is taken as nanoseconds, and an outcome is handled in the same
// tick.
void NativeFrontendModule::Impl::tick_resolution_confirmation() {
    if (navigation.active() != FrontendScreen::ResolutionConfirmation) return;
    if (const std::optional<ResolutionConfirmationAction> outcome =
            resolution_confirmation.tick(std::chrono::nanoseconds(tick_record.period)))
        handle_resolution_confirmation(*outcome);
}

void NativeFrontendModule::Impl::apply_binding_conflict_text(
    SettingsPresentationSnapshot& snapshot) const {
    if (!settings_menu) return;
    // The namespace is needed: inside the class the plain name finds this member, which hides the
    // free function.
    frontend::apply_binding_conflict_text(
        settings_menu->presentation(), snapshot,
        [this](std::string_view key) { return localized_text(key); }, retail_string_lookup());
}

ui::DrawList NativeFrontendModule::Impl::settings_draw_list(platform::WindowExtent extent) {
    if (!settings_menu) return {};
    SettingsPresentationSnapshot snapshot = presentation_snapshot(settings_menu->presentation());
    // Runs before the fallbacks below, so a message it puts into the snapshot takes precedence
    // over them.
    apply_binding_conflict_text(snapshot);
    // One message is shown at most: the menu's own, then the status message, then the last audio
    // error. Both fallbacks appear as errors, even if the status text was only informative.
    if (snapshot.message.empty() && !status_message.empty()) {
        snapshot.message = status_message;
        snapshot.message_is_error = true;
    } else if (snapshot.message.empty() && config.audio_enabled && audio &&
               !audio->last_error().empty()) {
        snapshot.message = std::string(audio->last_error());
        snapshot.message_is_error = true;
    }
    return build_settings_screen(snapshot, {extent, 1000});
}

ui::DrawList NativeFrontendModule::Impl::resolution_confirmation_draw_list(
    platform::WindowExtent extent) {
    return build_settings_screen(confirmation_snapshot(resolution_confirmation), {extent, 1000});
}

// The returned function holds a pointer to this object and must not outlive it. It copies the text
// into a string of its own, and gives nothing for an unknown key, so a caller can tell a missing
// text from an empty one.
settings::KeyTextLookup NativeFrontendModule::Impl::retail_string_lookup() const {
    return [this](std::string_view key) -> std::optional<std::string> {
        if (const std::optional<std::string_view> text = localization.lookup(key))
            return std::string(*text);
        return std::nullopt;
    };
}

// Read from the applied settings, not the draft, so a binding being edited does not show until it
// is applied.
std::string NativeFrontendModule::Impl::retail_key_name_for(settings::ControlAction action) const {
    return settings::retail_binding_name(applied_settings.controls.binding(action),
                                         retail_string_lookup());
}

ControlKeyNames NativeFrontendModule::Impl::control_key_names() const {
    return retail_control_key_names(applied_settings.controls, retail_string_lookup());
}

}  // namespace quarrion::frontend
