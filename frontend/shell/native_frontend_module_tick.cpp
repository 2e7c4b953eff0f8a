// One frontend tick, in its fixed order, and the calls the loop makes
// between ticks.
#include <algorithm>
#include <cstdio>

#include "audio/openal_frontend_audio.h"
#include "frontend/shell/frame_trace.h"
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

namespace {
constexpr std::int64_t tick_budget_us = 16'667;
}

void NativeFrontendModule::Impl::hot_reload() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_catalogue_check) return;
    next_catalogue_check = now + shell_limits::reload_interval;
    if (!localization.reload_if_changed()) {
        status_message = std::string(localization.last_error());
    } else if (localization.generation() != catalogue_generation_seen) {
        catalogue_generation_seen = localization.generation();
        // A reload of a single file resets the locale to the file's own; the
        // player's language comes back before any text is drawn again.
        apply_player_language();
        release_text_textures();
        if (settings_menu) settings_menu->set_languages(settings_language_options());
    }
    if (!layout_store.reload_if_changed()) status_message = std::string(layout_store.last_error());
}

void NativeFrontendModule::Impl::tick_audio(const core::TickContext& context) {
    if (!audio_ready || !audio) return;
    if (audio->tick(context) != 1) return;
    report_audio_failure();
    audio_ready = false;
    audio->stop();
}

void NativeFrontendModule::Impl::pump_identity_gate() {
    if (!identity_ready) return;
    pump_hosted_results();
    if (return_to_main_menu_pending && navigation.active() == FrontendScreen::Identity &&
        !navigation.shell().transitioning() &&
        navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Forward)) {
        return_to_main_menu_pending = false;
        if (audio_ready && audio) {
            audio->play_menu_confirm();
            if (!audio->start_menu_music())
                status_message = "menu music could not start: " + std::string(audio->last_error());
        }
    }
    // A connect request waits here until the main menu accepts input; the
    // match connection takes it from pending_connect_request.
    open_fixture_screen();
    open_inventory_fixture_screen();
}

void NativeFrontendModule::Impl::end_left_match() {
    if (!world_bootstrap && !world && !connection) return;
    // The loading screen keeps a match only while something is on its way.
    const bool loading =
        world_bootstrap || map || connection || local_host.start.valid() || local_host.server;
    for (const ui::ScreenId id : navigation.stack()) {
        const auto screen = static_cast<FrontendScreen>(id);
        if (screen == FrontendScreen::GameHud || screen == FrontendScreen::ChangeTeam ||
            screen == FrontendScreen::ClassSelection ||
            (screen == FrontendScreen::GameLoading && loading))
            return;
    }
    // A hosted match's server is released by the hosting pump once the
    // connection is gone.
    const bool had_world = world != nullptr;
    teardown_tutorial(false, false);
    if (!had_world || !audio_ready || !audio) return;
    audio->stop_ambience();
    if (!audio->start_menu_music())
        status_message = "menu music could not start: " + std::string(audio->last_error());
}

std::int32_t NativeFrontendModule::Impl::tick(const core::TickContext& context) {
    const PerformanceScope scope("frontend_tick", tick_budget_us);
    if (!started) {
        last_error = "native frontend ticked while stopped";
        return 1;
    }
    tick_record = {context.tick_index, context.paced, context.scheduled_start, context.period};
    hot_reload();
    trace_frontend_state();
    tick_audio(context);
    navigation.tick();
    // A screen's notice is about that screen's last click; it goes when the
    // player leaves the screen.
    if (!screen_notice.text.empty() && navigation.active() != screen_notice.screen)
        screen_notice.text.clear();
    pump_identity_operation();
    pump_social();
    pump_social_lobby_join();
    pump_ugc_save_deadline();
    pump_ugc_publish();
    pump_server_browser_refresh();
    pump_quick_play_refresh();
    pump_profile_request();
    pump_leaderboard_request();
    pump_inventory();
    pump_local_match_start();
    pump_steam_integration();
    pump_identity_gate();
    take_pending_connect_request();
    pump_match_identity();
    pump_join_ticket_refresh();
    pump_match_connection();
    enforce_developer_access();
    {
        const PerformanceScope audio_scope("audio_cues", 1000);
        update_listener_audio();
    }
    // The packets may build one remote player rig this tick; a slot freed by
    // a player who left is cleared only in a tick that built none.
    remote_rigs.begin_tick();
    pump_live_match_packets();
    release_remote_rig_slot();
    const double period_seconds = static_cast<double>(context.period) * 1e-9;
    {
        const PerformanceScope rigs_scope("remote_rigs", 2000);
        advance_remote_motion(period_seconds);
    }
    {
        const PerformanceScope audio_scope("audio_cues", 1000);
        tick_remote_character_sounds(period_seconds);
    }

    for (const platform::WindowEvent& event : window.events())
        route_window_event(event);
    tick_resolution_confirmation();
    end_left_match();
    sync_ugc_publish_preview();

    if (context.present) pump_tutorial_loading();
    if (context.present) pump_live_world_loading();
    {
        const PerformanceScope catchup_scope("terrain_catchup", 2000);
        pump_live_terrain_catchup(live_match_limits::catchup_packets_per_tick);
    }
    if (context.present) pump_live_chunk_remeshes(live_match_limits::remesh_chunks_per_tick, {});
    if (has_world_session() &&
        std::ranges::count(navigation.stack(),
                           static_cast<ui::ScreenId>(FrontendScreen::GameHud))) {
        const PerformanceScope world_scope("world_frame", 4000);
        switch (step_match_world(period_seconds, context.present)) {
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
        advance_connection_watchdog();
    }

    if (navigation.active() == FrontendScreen::GameLoading &&
        !(config.fixture_screen && config.fixture_screen->starts_with("loading/"))) {
        match_loading.tick(period_seconds);
        leave_timed_out_loading();
    }

    sync_view_model();
    if (death_camera.active()) hud.set_crosshair_visible(false);
    update_relative_mouse_mode();

    if (quit_requested) return 1;
    if (!context.present || window_minimized) return 0;
    return render_frame() ? 0 : 1;
}

void NativeFrontendModule::Impl::idle(std::chrono::steady_clock::time_point deadline) {
    if (started && !quit_requested && !live_match.live_map_loading)
        pump_live_chunk_remeshes(live_match_limits::remesh_chunks_per_tick, deadline);
}

}  // namespace quarrion::frontend
