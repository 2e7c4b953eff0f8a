// The Steam way into a match, pumped each tick: the overlay's hold on input,
// the runtime's retries, and a join Steam handed over, which waits for the
// main menu and then goes through match entry. This build has no Steam
// library: the runtime never becomes ready, so a friend's match cannot be
// reached through Steam and says so.
#include <chrono>

#include "core/diagnostic.h"
#include "frontend/match/live_match_rules.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {
constexpr auto runtime_retry_interval = std::chrono::seconds(30);
constexpr const char* friend_unreachable = "Could not reach that friend's match through Steam.";
}  // namespace

void NativeFrontendModule::Impl::pump_steam_integration() {
    // Without a ready runtime the overlay is never shown over the game.
    if (!steam.ready() && steam_overlay_gate.open()) {
        steam_overlay_gate.set_overlay_shown(false);
        cancel_pointer_capture();
        if (world) world->clear_input();
        ugc_prefab_control.clear_inputs();
    }
    if (!steam.ready()) {
        // The start has tried once already; the next try is 30 s later.
        const auto now = std::chrono::steady_clock::now();
        if (steam_ways_in.next_runtime_retry == std::chrono::steady_clock::time_point{})
            steam_ways_in.next_runtime_retry = now + runtime_retry_interval;
        if (now >= steam_ways_in.next_runtime_retry) {
            steam_ways_in.next_runtime_retry = now + runtime_retry_interval;
            steam_runtime_start_attempted = false;
            steam_ways_in.unavailable = !ensure_steam_runtime(std::chrono::seconds(0));
        }
    }
    consume_pending_steam_join();
}

void NativeFrontendModule::Impl::consume_pending_steam_join() {
    // A lobby join first needs its lobby looked up, which only a ready
    // runtime can do; it waits for one.
    if (!pending_steam_join || pending_steam_join->lobby || !identity_ready ||
        navigation.shell().transitioning())
        return;
    const std::optional<FrontendScreen> active = navigation.active();
    if (active == FrontendScreen::StartupLoading || active == FrontendScreen::Identity) return;
    if (active != FrontendScreen::MainMenu) {
        if (active && match_screen_id(static_cast<ui::ScreenId>(*active))) stop_all_sounds();
        navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back);
        return;
    }
    if (menu_input_blocked()) return;
    const PendingSteamJoin join = std::move(*pending_steam_join);
    pending_steam_join.reset();
    // A host join goes through the peer-to-peer client tunnel, which needs
    // the Steam runtime.
    core::diagnostic("steam", "joining " + std::to_string(join.steam_id) +
                                  " failed: the Steam peer-to-peer client is not available");
    status_message = friend_unreachable;
}

}  // namespace quarrion::frontend
