// One frontend tick, in its fixed order, and the calls the loop makes
// between ticks.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "audio/openal_frontend_audio.h"
#include "core/diagnostic.h"
#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/debug_lab/debug_lab_room.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/frame_trace.h"
#include "frontend/shell/hosting/hosting_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/scores/scores_room.h"
#include "frontend/shell/settings/settings_room.h"
#include "frontend/shell/social/social_room.h"
#include "frontend/shell/steam/steam_room.h"
#include "frontend/shell/world/world_room.h"
#include "network/online/emberline_social_records.h"

namespace quarrion::frontend {

namespace {
constexpr std::int64_t tick_budget_us = 16'667;

// The four pages of the create-match screens.
bool is_create_match_screen(FrontendScreen screen) {
    return screen >= FrontendScreen::CreateMatch && screen <= FrontendScreen::CreateMatchLobby;
}
}  // namespace

void NativeFrontendModule::Impl::hot_reload() {
    const auto now = frontend_clock();
    if (now < next_catalogue_check) return;
    next_catalogue_check = now + shell_limits::reload_interval;
    // A file that no longer reads is said on the screen the player is on;
    // what was read before stays in use.
    const bool catalogue_read = localization.reload_if_changed();
    note_file_read(catalogue_read, localization.last_error(), catalogue_failure);
    if (catalogue_read && localization.generation() != catalogue_generation_seen) {
        catalogue_generation_seen = localization.generation();
        // A reload of a single file resets the locale to the file's own; the
        // player's language comes back before any text is drawn again.
        settings_room->apply_player_language();
        release_text_textures();
        settings_room->refresh_settings_languages();
    }
    note_file_read(layout_store.reload_if_changed(), layout_store.last_error(), layout_failure);
}

void NativeFrontendModule::Impl::note_file_read(bool read, std::string_view error,
                                                std::string& failure) {
    if (read) {
        // The notice of a file fixed since goes with it; a banner runs out.
        if (!failure.empty() && screen_notice.text == failure) screen_notice.text.clear();
        failure.clear();
        return;
    }
    // A broken file is looked at again every second and fails the same way.
    if (error == failure) return;
    failure = std::string(error);
    say_on_active_screen(failure);
}

void NativeFrontendModule::Impl::tick_audio(const core::TickContext& context) {
    if (!audio_ready || !audio) return;
    if (audio->tick(context) != 1) return;
    cue_room->report_audio_failure();
    audio_ready = false;
    audio->stop();
}

void NativeFrontendModule::Impl::pump_identity_gate() {
    if (!identity_room->account_ready()) return;
    identity_room->pump_hosted_results();
    if (identity_room->main_menu_due() && navigation.active() == FrontendScreen::Identity &&
        !navigation.shell().transitioning() &&
        navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Forward)) {
        identity_room->main_menu_reached();
        if (audio_ready && audio) {
            audio->play_menu_confirm();
            if (!audio->start_menu_music())
                core::diagnostic("audio",
                                 "menu music could not start: " + std::string(audio->last_error()));
        }
    }
    // A connect request waits here until the main menu accepts input; the
    // match connection takes it from pending_connect_request.
    loadout_room->open_fixture_screen();
    inventory_room->open_inventory_fixture_screen();
    if (!fixture_screen_opened && !boot_preload_active)
        fixture_screen_opened = social_room->open_friends_fixture_screen();
    open_start_fixture_screen();
}

void NativeFrontendModule::Impl::end_left_match() {
    if (!world_room->has_world_bootstrap() && !world && !live_room->has_connection()) return;
    // The loading screen keeps a match only while something is on its way.
    const bool loading = world_room->has_world_bootstrap() || map || live_room->has_connection() ||
                         hosting_room->local_host_in_use();
    bool lobby_screen = false;
    for (const ui::ScreenId id : navigation.stack()) {
        const auto screen = static_cast<FrontendScreen>(id);
        if (screen == FrontendScreen::GameHud || screen == FrontendScreen::ChangeTeam ||
            screen == FrontendScreen::ClassSelection ||
            (screen == FrontendScreen::GameLoading && loading))
            return;
        lobby_screen = lobby_screen || is_create_match_screen(screen) ||
                       screen == FrontendScreen::UgcEditorLobby ||
                       screen == FrontendScreen::FriendsLobby;
    }
    const bool live = live_room->live_match_running();
    const bool had_world = world != nullptr;
    const bool hosting = hosting_room->local_host_in_use();
    const bool hosting_for_lobby = social_room->hosting_for_lobby();
    world_room->teardown_tutorial(false, false);
    // A lobby whose match this was is told the match is over (only its
    // owner's started match is); the lobby itself stays.
    social_room->queue_social_start_failed(live ? "The host left the match."
                                                : "The host canceled the match startup.");
    hosting_room->release_owned_local_match_host();
    // The lobby the create-match screens opened for a match of this computer
    // alone belongs to those screens: a player who left the match for a menu
    // outside them has left it too, and the next lobby (the map editor's)
    // must not find it still open.
    if (hosting && !hosting_for_lobby && !lobby_screen) {
        const std::optional<network::EmberlineSocialSnapshot> snapshot =
            social_room->social_snapshot();
        if (snapshot && snapshot->active_lobby && snapshot->active_lobby->lobby_type != "ugc")
            social_room->leave_active_social_lobby();
    }
    const std::optional<FrontendScreen> active = navigation.active();
    if (hosting && active &&
        (is_create_match_screen(*active) || *active == FrontendScreen::UgcEditorLobby))
        say_on_active_screen(
            live ? "The hosted match has ended. You can start another match."
                 : "Match startup canceled. You can change settings or start again.");
    if (!had_world || !audio_ready || !audio) return;
    audio->stop_ambience();
    if (!audio->start_menu_music())
        core::diagnostic("audio",
                         "menu music could not start: " + std::string(audio->last_error()));
}

// A screen slides in by a tenth of the way a tick; on a computer too busy to
// run the ticks on time (a slow laptop, a debug build beside other programs)
// it would take several times its 0.8 s, and the player waits on it before
// the screen takes a click. A late tick eases it by the ticks it is late, up
// to six (a tenth of a second), so that a long stall does not end it at once.
double NativeFrontendModule::Impl::slide_steps() {
    const std::chrono::steady_clock::time_point at = now();
    const std::chrono::steady_clock::time_point last = std::exchange(last_slide_tick, at);
    if (tick_record.period <= 0 || last == std::chrono::steady_clock::time_point{}) return 1.0;
    const double late = std::chrono::duration<double, std::nano>(at - last).count() /
                        static_cast<double>(tick_record.period);
    return std::clamp(late, 1.0, 6.0);
}

std::int32_t NativeFrontendModule::Impl::tick(const core::TickContext& context) {
    const PerformanceScope scope("frontend_tick", tick_budget_us);
    const std::chrono::steady_clock::time_point tick_start = std::chrono::steady_clock::now();
    if (!started) {
        last_error = "native frontend ticked while stopped";
        return 1;
    }
    tick_record = {context.tick_index, context.paced, context.scheduled_start, context.period};
    hot_reload();
    trace_frontend_state();
    tick_audio(context);
    navigation.tick(slide_steps());
    // A click on a screen still sliding in hits it where it was drawn, and
    // the friends screen drops the clicks of the moment after an action has
    // ended: the menus count as taking input for a script once the screen is
    // at rest and takes clicks.
    window.note_menus_take_input(!input_room->menu_input_blocked() &&
                                 !navigation.shell().transitioning() &&
                                 (navigation.active() != FrontendScreen::FriendsLobby ||
                                  social_room->view().friends_lobby.takes_clicks(now())));
    // A screen's notice is about that screen's last click; it goes when the
    // player leaves the screen.
    if (!screen_notice.text.empty() && navigation.active() != screen_notice.screen)
        screen_notice.text.clear();
    identity_room->pump_identity_operation();
    social_room->pump_social();
    social_room->pump_social_lobby_join();
    editor_room->pump_ugc_save_deadline();
    projects_room->pump_ugc_publish();
    browser_room->pump_server_browser_refresh();
    browser_room->pump_quick_play_refresh();
    scores_room->pump_profile_request();
    scores_room->pump_leaderboard_request();
    inventory_room->pump_inventory();
    hosting_room->pump_local_match_start();
    steam_room->pump_steam_integration();
    pump_identity_gate();
    live_room->take_pending_connect_request();
    live_room->pump_match_identity();
    overlays_room->pump_join_ticket_refresh();
    live_room->pump_match_connection();
    input_room->enforce_developer_access();
    {
        const PerformanceScope audio_scope("audio_cues", 1000);
        cue_room->update_listener_audio();
    }
    // The packets may build one remote player rig this tick; a slot freed by
    // a player who left is cleared only in a tick that built none.
    presentation_room->open_rig_build_budget();
    live_room->pump_live_match_packets();
    presentation_room->release_remote_rig_slot();
    const double period_seconds = static_cast<double>(context.period) * 1e-9;
    {
        const PerformanceScope rigs_scope("remote_rigs", 2000);
        presentation_room->advance_remote_motion(period_seconds);
    }
    {
        const PerformanceScope audio_scope("audio_cues", 1000);
        cue_room->tick_remote_character_sounds(period_seconds);
    }

    input_room->route_window_events(window.events());
    settings_room->tick_resolution_confirmation();
    end_left_match();
    projects_room->sync_ugc_publish_preview();

    if (context.present) world_room->pump_tutorial_loading();
    if (context.present) live_room->pump_live_world_loading();
    {
        const PerformanceScope catchup_scope("terrain_catchup", 2000);
        live_room->pump_live_terrain_catchup(live_match_limits::catchup_packets_per_tick);
    }
    if (context.present) live_room->pump_tick_remeshes(tick_start);
    if (world_room->has_world_session() &&
        std::ranges::count(navigation.stack(),
                           static_cast<ui::ScreenId>(FrontendScreen::GameHud))) {
        const PerformanceScope world_scope("world_frame", 4000);
        switch (presentation_room->step_match_world(period_seconds, context.present)) {
            case WorldStepResult::proceed:
                break;
            case WorldStepResult::tutorial_finished:
                return 0;
            case WorldStepResult::mesh_sync_failed:
                return 1;
        }
    } else {
        // The world step keeps the silent-server watchdog while a world is
        // on screen; before that the match is watched here.
        live_room->advance_connection_watchdog();
    }

    live_room->advance_loading_looks();
    if (navigation.active() == FrontendScreen::GameLoading &&
        !(config.fixture_screen && config.fixture_screen->starts_with("loading/"))) {
        live_room->tick_loading_screen(period_seconds);
        live_room->leave_timed_out_loading();
    }
    debug_lab_room->pump(period_seconds);

    presentation_room->sync_view_model();
    if (presentation_room->death_camera_active()) hud_room->hide_crosshair();
    cue_room->advance_selection_music();
    overlays_room->advance_ugc_help(period_seconds);
    overlays_room->note_select_ready();
    browser_room->note_drawn_choice();
    projects_room->note_start_ready();
    input_room->update_relative_mouse_mode();

    if (quit_requested) return 1;
    if (!context.present || window_minimized) return 0;
    // The boot screen draws every tick: its frames pump the preload.
    if (!boot_preload_active && !frame_rate_cap.draws(context.elapsed, context.period,
                                                      applied_settings.graphics.max_frame_rate))
        return 0;
    return render_frame() ? 0 : 1;
}

void NativeFrontendModule::Impl::idle(std::chrono::steady_clock::time_point deadline) {
    if (started && !quit_requested) live_room->pump_idle_remeshes(deadline);
}

}  // namespace quarrion::frontend
