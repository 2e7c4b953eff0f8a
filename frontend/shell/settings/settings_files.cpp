// Settings as the frontend loads them at start, with the player's small files
// beside settings.toml, and applies, commits and reverts them on the running
// client.
#include "audio/openal_frontend_audio.h"
#include "frontend/localization/localization_catalog.h"
#include "frontend/settings/server_region_file.h"
#include "frontend/settings/settings_apply.h"
#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/settings/settings_room_impl.h"
#include "frontend/ui_text/frontend_text.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

// Reads the player's files and settles the saved language and graphics API against what this
// client supports before the session is made from the values. A part that falls short does not end
// the load: its reason joins load_notice, which stays until a save succeeds.
void SettingsRoomImpl::load_settings() {
    notice.clear();
    load_notice.clear();
    // What fell short, one part after another.
    const auto fell_short = [&](std::string_view part) {
        if (!load_notice.empty()) load_notice += "; ";
        load_notice += part;
    };
    const std::filesystem::path folder = services_.config.settings_file.parent_path();
    if (const std::optional<std::string> error =
            services_.inventory.load_skin_variant_preferences(folder / "skin-variants.json"))
        fell_short("Skin choices: " + *error);
    skin_variant_revision_seen = services_.inventory.skin_variant_revision();
    services_.loadout.open_class_loadouts(folder / "class_loadouts.json");
    if (!services_.config.settings_file.empty())
        if (const std::optional<std::uint8_t> region =
                read_server_region(folder / "server_region.txt")) {
            services_.browser.restore_server_region(*region);
        }
    // Mode titles in the active language, or the built-in English text.
    services_.browser.set_mode_title_lookup(
        [this](std::string_view key) { return services_.text.localized(key); });

    settings::SettingsLoadResult loaded = store.load();
    // A file that was found but refused is kept for the player: it is set
    // aside before the first save replaces it.
    settings_file_set_aside_pending = !loaded.loaded && loaded.file_existed;
    settings::ClientSettings values =
        loaded.loaded ? std::move(loaded.settings) : settings::retail_default_settings();
    if (!loaded.loaded) fell_short(loaded.error);
    // When the catalogue refuses the saved language, the values take the one in use, so the
    // session and the menu name the language really shown.
    if (!services_.localization.set_active_locale(values.main.language))
        values.main.language = std::string(services_.localization.active_locale());
    // True only for a display mode that came from a file. Otherwise the window's own state becomes
    // the setting and no mode is applied below: a window of 1280 by 720 gives a resolution of 1280
    // by 720.
    const bool saved_display = loaded.loaded && loaded.file_existed;
    if (!saved_display) {
        const platform::WindowExtent extent = services_.window.logical_extent();
        values.graphics.resolution = {extent.width, extent.height};
        values.main.fullscreen = services_.window.is_fullscreen();
    }
    const std::vector<render::GraphicsBackend> supported = render::supported_graphics_backends();
    if (std::find(supported.begin(), supported.end(),
                  static_cast<render::GraphicsBackend>(values.graphics.graphics_api)) ==
        supported.end()) {
        fell_short("graphics API '" +
                   std::string(settings::graphics_api_name(values.graphics.graphics_api)) +
                   "' is unavailable on this platform; using auto");
        // Changed before the session is made, so automatic becomes the committed choice too and
        // goes to the file with the next save.
        values.graphics.graphics_api = settings::GraphicsApi::automatic;
    }
    services_.session = settings::SettingsSession(values);
    services_.browser.load_favourite_servers();
    committed_snapshot = services_.session.committed();
    services_.applied = committed_snapshot;
    pending_revert_settings.reset();
    restart_notice_pending = false;
    // A refused mode changes only services_.applied, which then records the window as it is. The
    // session and the committed snapshot keep the saved resolution, so the player's choice is not
    // lost.
    if (saved_display && !services_.window.apply_display_mode(
                             {values.graphics.resolution.width, values.graphics.resolution.height},
                             values.main.fullscreen, fullscreen_kind_of(values))) {
        fell_short("saved display mode could not be applied");
        const platform::WindowExtent extent = services_.window.logical_extent();
        services_.applied.graphics.resolution = {extent.width, extent.height};
        services_.applied.main.fullscreen = services_.window.is_fullscreen();
    }
    // Last, because the menu is built from the session; opening the settings does nothing until a
    // menu exists.
    rebuild_settings_menu(SettingsMenuContext::main_menu);
}

void SettingsRoomImpl::apply_player_language() {
    services_.localization.set_active_locale(services_.applied.main.language);
}

// A refused settings file is set aside first, and only then is a new one written. If setting aside
// fails, nothing is saved and the flag stays up, so the next call tries again.
settings::SettingsSaveResult SettingsRoomImpl::save_settings(
    const settings::ClientSettings& values) {
    if (settings_file_set_aside_pending) {
        settings::SettingsSaveResult kept = store.set_aside();
        if (!kept.ok) return kept;
        settings_file_set_aside_pending = false;
    }
    settings::SettingsSaveResult saved = store.save(values);
    // The file now holds what the player chose.
    if (saved.ok) load_notice.clear();
    return saved;
}

// Asks the window only when its mode differs, since commits and reverts come through here even
// when just a volume changed. A refusal leaves its reason in notice.
bool SettingsRoomImpl::apply_display(const settings::ClientSettings& values) {
    if (display_mode_current(values, services_.window.is_fullscreen(),
                             services_.window.fullscreen_kind(), services_.window.logical_extent()))
        return true;
    if (services_.window.apply_display_mode(
            {values.graphics.resolution.width, values.graphics.resolution.height},
            values.main.fullscreen, fullscreen_kind_of(values)))
        return true;
    notice = "display mode change was rejected by SDL";
    return false;
}

// Brings the running client to `values` and records them in services_.applied only when nothing
// was refused. On false, the parts already accepted stay in force, so a caller goes back by
// applying the former settings, as revert_commit does.
bool SettingsRoomImpl::apply_runtime_settings(const settings::ClientSettings& values,
                                              bool with_display) {
    bool failed = false;
    const std::string locale_before(services_.localization.active_locale());
    // The language already in use needs nothing of the catalogue, which may
    // hold no languages at all.
    if (values.main.language == locale_before ||
        services_.localization.set_active_locale(values.main.language)) {
        // Only a real change of language releases the text textures; storing the generation marks
        // that change as already seen.
        if (services_.localization.active_locale() != locale_before) {
            services_.catalogue_generation_seen = services_.localization.generation();
            services_.text.release_text_textures();
        }
    } else {
        notice = "selected language pack is unavailable";
        failed = true;
    }
    // Without working audio the volumes count as accepted, so a client without sound can still
    // commit. Both are tried even when the first is refused.
    if (services_.audio && services_.audio_ready) {
        if (!services_.audio->set_master_volume(static_cast<float>(values.main.master_volume)))
            failed = true;
        if (!services_.audio->set_music_volume(static_cast<float>(values.main.music_volume)))
            failed = true;
    }
    if (services_.ui_renderer.is_initialized() &&
        !services_.ui_renderer.set_presentation_options(values.graphics.vsync,
                                                        values.graphics.antialiasing))
        failed = true;
    // With the display asked for, a failure above does not return yet: the window is still
    // changed, so a revert restores the display mode even when a volume is refused.
    if (failed && !with_display) return false;
    if (with_display && !apply_display(values)) return false;
    if (failed) return false;
    // Compared before services_.applied is overwritten below; afterwards the two values would be
    // equal and no change would show.
    if (values.main.show_skins != services_.applied.main.show_skins)
        services_.presentation.mark_first_person_models_stale();
    services_.applied = values;
    if (services_.world)
        services_.world->set_look_preferences(values.controls.mouse_sensitivity,
                                              values.main.invert_mouse);
    return true;
}

void SettingsRoomImpl::apply_live_preview(SettingsRowId row,
                                          const settings::ClientSettings& draft) {
    settings::MainSettings& applied = services_.applied.main;
    const auto preview_volume = [&](double wanted, double& applied_volume, bool music,
                                    const char* refusal) {
        if (services_.audio && services_.audio_ready &&
            !(music ? services_.audio->set_music_volume(static_cast<float>(wanted))
                    : services_.audio->set_master_volume(static_cast<float>(wanted)))) {
            notice = refusal;
            return;
        }
        applied_volume = wanted;
    };
    switch (row) {
        case SettingsRowId::language:
            // The language in use is kept even by a catalogue without
            // languages, as when applying settings.
            if (draft.main.language != services_.localization.active_locale() &&
                !services_.localization.set_active_locale(draft.main.language)) {
                notice = "selected language pack is unavailable";
                return;
            }
            services_.catalogue_generation_seen = services_.localization.generation();
            services_.text.release_text_textures();
            applied.language = draft.main.language;
            return;
        case SettingsRowId::master_volume:
            preview_volume(draft.main.master_volume, applied.master_volume, false,
                           "master volume preview was rejected by OpenAL");
            return;
        case SettingsRowId::music_volume:
            preview_volume(draft.main.music_volume, applied.music_volume, true,
                           "music volume preview was rejected by OpenAL");
            return;
        case SettingsRowId::fullscreen:
            // apply_display takes the draft's resolution along with the fullscreen flag, so both
            // are recorded.
            if (apply_display(draft)) {
                applied.fullscreen = draft.main.fullscreen;
                services_.applied.graphics.resolution = draft.graphics.resolution;
            } else {
                // The window stayed as it was, so the session gets the old flag back; the copy
                // keeps the other changed main settings.
                settings::MainSettings shown = draft.main;
                shown.fullscreen = applied.fullscreen;
                services_.session.set_main(std::move(shown));
            }
            return;
        // One branch copies all four values, whichever row changed. Only show_skins marks the
        // first-person models stale, and it is compared before its old value goes.
        case SettingsRowId::show_skins:
        case SettingsRowId::show_other_skins:
        case SettingsRowId::weapon_motion:
        case SettingsRowId::ability_hints:
            if (draft.main.show_skins != applied.show_skins)
                services_.presentation.mark_first_person_models_stale();
            applied.show_skins = draft.main.show_skins;
            applied.show_other_skins = draft.main.show_other_skins;
            applied.weapon_motion = draft.main.weapon_motion;
            applied.ability_hints = draft.main.ability_hints;
            return;
        case SettingsRowId::vsync:
            // Both options go in one call; passing the applied antialiasing keeps an uncommitted
            // change of it out of the vsync preview.
            if (services_.ui_renderer.is_initialized() &&
                !services_.ui_renderer.set_presentation_options(
                    draft.graphics.vsync, services_.applied.graphics.antialiasing)) {
                notice = "VSync preview was rejected by graphics device";
                return;
            }
            services_.applied.graphics.vsync = draft.graphics.vsync;
            return;
        default:
            return;  // the other rows take effect on commit
    }
}

void SettingsRoomImpl::restore_settings() {
    services_.session = settings::SettingsSession(committed_snapshot);
    apply_runtime_settings(committed_snapshot, true);
}

// Puts the former settings back after a failed commit and keeps the player on the settings screen.
// The flag makes consume_settings_effects pass over the next close command, which would otherwise
// leave the screen that shows the reason.
void SettingsRoomImpl::revert_commit(const settings::ClientSettings& previous,
                                     bool show_graphics_tab) {
    services_.session = settings::SettingsSession(previous);
    apply_runtime_settings(previous, true);
    if (show_graphics_tab) show_settings_graphics_tab();
    return_to_settings();
    settings_skip_next_close = true;
}

// With no change the screen just closes. A new resolution is applied but not saved, and
// handle_resolution_confirmation later keeps or reverts it. Other changes are applied, saved and
// then made the committed snapshot; a failure at either step goes back to the former settings.
void SettingsRoomImpl::commit_settings(const SettingsCommitCommand& command) {
    if (!command.changed) {
        close_settings(settings_from_pause);
        return;
    }
    if (command.resolution_changed) {
        // Set before applying, as the restart check compares against it. While it holds a value a
        // decision is open, and committed_snapshot stays at the old settings.
        pending_revert_settings = committed_snapshot;
        if (apply_runtime_settings(command.settings, true)) {
            restart_notice_pending = restart_notice_needed(
                command.restart_required, *pending_revert_settings, command.settings,
                services_.ui_renderer.multisample_restart_pending());
            resolution_confirmation.restart();
            services_.navigation.push(FrontendScreen::ResolutionConfirmation);
            return;
        }
        const settings::ClientSettings previous = std::move(*pending_revert_settings);
        pending_revert_settings.reset();
        revert_commit(previous, true);
        return;
    }
    // A copy, as committed_snapshot is overwritten below while the restart check still needs the
    // former settings.
    const settings::ClientSettings previous = committed_snapshot;
    if (!apply_runtime_settings(command.settings, true)) {
        revert_commit(previous, false);
        return;
    }
    const settings::SettingsSaveResult saved = save_settings(command.settings);
    if (!saved.ok) {
        notice = saved.error;
        revert_commit(previous, false);
        return;
    }
    notice.clear();
    committed_snapshot = command.settings;
    close_settings(settings_from_pause);
    // Comes after the close, because show_restart_notice picks its place by the screen then on
    // top.
    if (restart_notice_needed(command.restart_required, previous, command.settings,
                              services_.ui_renderer.multisample_restart_pending()))
        show_restart_notice();
}

void SettingsRoomImpl::show_restart_notice() {
    constexpr double hud_notice_seconds = 5.0;
    std::string text = services_.text.localized("CHANGE_MSAA_SETTINGS");
    // Over the HUD the text is a timed banner; elsewhere it goes to the screen on top, or to the
    // main menu when there is none.
    if (services_.navigation.active() == FrontendScreen::GameHud)
        services_.hud.show_banner(std::move(text), true, hud_notice_seconds);
    else
        services_.show_screen_notice(
            services_.navigation.active().value_or(FrontendScreen::MainMenu), std::move(text));
}

void SettingsRoomImpl::show_settings_graphics_tab() {
    if (settings_menu) settings_menu->set_active_tab(settings::SettingsTab::graphics);
}

// From the confirmation one pop uncovers the settings beneath. Any other screen is replaced by
// them, and when they are already on top nothing changes.
void SettingsRoomImpl::return_to_settings() {
    const std::optional<FrontendScreen> active = services_.navigation.active();
    if (active == FrontendScreen::ResolutionConfirmation) {
        services_.navigation.pop();
    } else if (active != FrontendScreen::Settings) {
        services_.navigation.replace(FrontendScreen::Settings, NavigationDirection::Back);
    }
}

// The pause origin is read and cleared first, so it holds for one close. Unless the settings are
// on top and came from the pause menu, navigation is reset to the main menu; a caller with the
// confirmation on top must pop that first.
void SettingsRoomImpl::close_settings(bool instant) {
    const bool from_pause = settings_from_pause;
    settings_from_pause = false;
    if (services_.navigation.active() != FrontendScreen::Settings || !from_pause) {
        services_.navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back);
        return;
    }
    // Opened from the pause menu, every way out (CANCEL, DONE, Escape) goes
    // back one screen, to the pause menu the player came from; the instant
    // close only skips the slide.
    if (!instant) {
        services_.navigation.pop();
        return;
    }
    services_.navigation.pop_instant();
}

// Ends the trial of a new resolution. With nothing pending there is nothing to decide, and only
// the screen is put right.
void SettingsRoomImpl::handle_resolution_confirmation(ResolutionConfirmationAction action) {
    if (!pending_revert_settings) {
        return_to_settings();
        return;
    }
    // Emptying pending_revert_settings makes a second action find nothing to undo.
    // committed_snapshot is set back together with the session, so both name the settings the
    // client returns to.
    const auto go_back = [&] {
        const settings::ClientSettings previous = std::move(*pending_revert_settings);
        pending_revert_settings.reset();
        restart_notice_pending = false;
        services_.session = settings::SettingsSession(previous);
        committed_snapshot = previous;
        apply_runtime_settings(previous, true);
        show_settings_graphics_tab();
        return_to_settings();
        if (services_.audio && services_.audio_ready) services_.audio->play_menu_back();
    };
    if (action == ResolutionConfirmationAction::revert) {
        go_back();
        return;
    }
    // The trial settings reach the file only here, so a client that ends during the countdown
    // starts again with the old resolution.
    const settings::ClientSettings kept = services_.session.committed();
    const settings::SettingsSaveResult saved = save_settings(kept);
    if (!saved.ok) {
        notice = saved.error;
        go_back();
        return;
    }
    notice.clear();
    committed_snapshot = kept;
    pending_revert_settings.reset();
    const bool restart = restart_notice_pending;
    restart_notice_pending = false;
    // The instant pop takes the confirmation away, so close_settings finds the settings on top and
    // slides back to the pause menu. Without it close_settings would reset to the main menu
    // instead.
    if (settings_from_pause) {
        services_.navigation.pop_instant();
        close_settings(false);
    } else {
        services_.navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back);
    }
    if (restart) show_restart_notice();
    if (services_.audio && services_.audio_ready) services_.audio->play_menu_confirm();
}

std::unique_ptr<SettingsRoom> SettingsRoom::make(SettingsServices services,
                                                 settings::TomlSettingsStore store) {
    return std::make_unique<SettingsRoomImpl>(std::move(services), std::move(store));
}

SettingsRoomImpl::SettingsRoomImpl(SettingsServices services, settings::TomlSettingsStore store)
    : services_(std::move(services)), store(std::move(store)) {}
SettingsRoomImpl::~SettingsRoomImpl() = default;

}  // namespace quarrion::frontend
