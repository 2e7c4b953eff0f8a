// The frontend's stop: sessions and workers first, then the renderers'
// resources, the UI renderer (the device) last. Safe before any start and
// when repeated.
#include <chrono>

#include "audio/openal_frontend_audio.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/online/emberline_social_client.h"

namespace quarrion::frontend {

void NativeFrontendModule::Impl::stop() {
    if (social_client) social_client->shutdown(std::chrono::milliseconds(250));
    social_lobby_join.thread.request_stop();
    if (steam_client) steam_client->stop();
    stop_browser_refresh();
    quick_play_refresh_stop.request_stop();
    ugc_publish_stop.request_stop();
    hosted_results.worker.request_stop();
    if (hosted_results.worker.joinable()) hosted_results.worker.join();
    teardown_tutorial(false, false);
    release_owned_local_match_host();
    // The Workshop worker and the tunnels go before the runtime they run on.
    workshop_maps.service.reset();
    stop_steam();

    local_host_cleanup.wait_idle();
    connection_cleanup.wait_idle();
    bootstrap_cleanup.wait_idle();

    if (relative_mouse) {
        window.set_relative_mouse_mode(false);
        relative_mouse = false;
    }
    // The document screen gives its textures back while the renderer runs.
    inventory_view.reset();
    world_renderer.shutdown();
    texture_preloader.stop();
    sound_port.reset();
    if (audio) {
        audio->stop();
        audio.reset();
    }
    audio_ready = false;
    // Textures go back while the device is up; the renderer refuses none of
    // these outside a frame.
    text.release_text_textures();
    if (cosmetic_icons) cosmetic_icons->clear(ui_renderer);
    cosmetic_icons.reset();  // a later start makes a new one
    sprites.clear();
    ugc_publish_preview_shown = false;
    ugc_publish_preview_path.clear();
    screen_draw_lists.clear();
    screen_draw_lists.shrink_to_fit();
    preload_cursor = 0;
    for (std::size_t i = 0; i < font_slot_count; ++i) {
        text.set_font(i, nullptr);
        fonts[i].reset();
    }
    settings_menu.reset();
    settings_store.reset();
    class_loadouts.reset();
    skin_variant_preferences.reset();
    ui_renderer.shutdown();

    quit_requested = false;
    window_minimized = false;
    started = false;
    settings_skip_next_close = false;
    boot_preload_active = true;
    boot_preload_frames = shell_limits::boot_preload_min_frames;
    window_extent = {};
}

}  // namespace quarrion::frontend
