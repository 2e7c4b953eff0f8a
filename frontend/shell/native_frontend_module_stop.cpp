// The frontend's stop: sessions and workers first, then the renderers'
// resources, the UI renderer (the device) last. Safe before any start and
// when repeated.
#include <chrono>

#include "audio/openal_frontend_audio.h"
#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/hosting/hosting_room.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/settings/settings_room.h"
#include "frontend/shell/social/social_room.h"
#include "frontend/shell/steam/steam_room.h"
#include "frontend/shell/world/world_room.h"
#include "network/online/emberline_social_client.h"

namespace quarrion::frontend {

void NativeFrontendModule::Impl::stop() {
    social_room->shut_down_social();
    identity_room->stop_steam_client();
    browser_room->stop_browser_refresh();
    browser_room->stop_quick_play_refresh();
    projects_room->stop_ugc_publish();
    identity_room->stop_hosted_results_upload();
    world_room->teardown_tutorial(false, false);
    hosting_room->release_owned_local_match_host();
    // The Workshop worker and the tunnels go before the runtime they run on.
    steam_room->stop_workshop_sync();
    steam_room->stop_steam();

    local_host_cleanup.wait_idle();
    connection_cleanup.wait_idle();
    bootstrap_cleanup.wait_idle();

    input_room->release_mouse();
    // The document screen gives its textures back while the renderer runs.
    inventory_room->drop_inventory_view();
    world_renderer.shutdown();
    texture_preloader.stop();
    cue_room->release_sound_port();
    if (audio) {
        audio->stop();
        audio.reset();
    }
    audio_ready = false;
    // Textures go back while the device is up; the renderer refuses none of
    // these outside a frame.
    text.release_text_textures();
    inventory_room->release_cosmetic_icons();  // a later start makes a new cache
    sprites.clear();
    projects_room->forget_ugc_publish_preview();
    screen_draw_lists.clear();
    screen_draw_lists.shrink_to_fit();
    preload_cursor = 0;
    for (std::size_t i = 0; i < font_slot_count; ++i) {
        text.set_font(i, nullptr);
        fonts[i].reset();
    }
    settings_room->drop_settings_menu();
    loadout_room->close_class_loadouts();
    inventory_room->drop_skin_variant_preferences();
    ui_renderer.shutdown();

    quit_requested = false;
    window_minimized = false;
    started = false;
    settings_room->cancel_skipped_close();
    boot_preload_active = true;
    boot_preload_frames = shell_limits::boot_preload_min_frames;
    window_extent = {};
}

}  // namespace quarrion::frontend
