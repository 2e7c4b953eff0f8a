// One frontend tick, in its fixed order, and the calls the loop makes
// between ticks.
#include <cstdio>

#include "audio/openal_frontend_audio.h"
#include "frontend/shell/frame_trace.h"
#include "frontend/shell/intermediate_frames.h"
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
    }
    if (!layout_store.reload_if_changed()) status_message = std::string(layout_store.last_error());
}

void NativeFrontendModule::Impl::tick_audio(const core::TickContext& context) {
    if (!audio_ready || !audio) return;
    if (audio->tick(context) != 1) return;
    status_message = std::string(audio->last_error());
    std::fprintf(stderr, "[audio] %s\n", status_message.c_str());
    audio_ready = false;
    audio->stop();
}

void NativeFrontendModule::Impl::pump_identity_gate() {
    if (!identity_ready) return;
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
    pump_identity_operation();
    pump_server_browser_refresh();
    pump_inventory();
    pump_identity_gate();

    for (const platform::WindowEvent& event : window.events())
        route_window_event(event);

    if (quit_requested) return 1;
    if (!context.present || window_minimized) return 0;
    return render_frame() ? 0 : 1;
}

std::int64_t NativeFrontendModule::Impl::intermediate_frame_period() const {
    // Intermediate frames interpolate the world view; the menus draw once a
    // tick.
    if (window_minimized || !has_world_session() || !world_renderer.is_initialized()) return 0;
    if (navigation.active() != FrontendScreen::GameHud) return 0;
    return intermediate_frame_period_for(window.current_refresh_rate_millihertz(),
                                         tick_record.period, applied_settings.graphics.vsync,
                                         applied_settings.graphics.render_interpolation);
}

std::int32_t NativeFrontendModule::Impl::present_intermediate(double) {
    // Draws the world view again from the last frame's camera; with no world
    // view drawn there is nothing to draw.
    return 0;
}

void NativeFrontendModule::Impl::idle(std::chrono::steady_clock::time_point) {}

}  // namespace quarrion::frontend
