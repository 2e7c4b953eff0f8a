// The Steam way into a match, pumped each tick: the overlay's hold on input,
// join requests from Steam, lobby invitations looked up off the main thread,
// the runtime's retries, and a join Steam handed over, which waits for the
// main menu and then goes through match entry; beside it the Workshop sync
// that brings the subscribed maps into create match.
#include <chrono>
#include <future>

#include "core/diagnostic.h"
#include "frontend/localization/english_text.h"
#include "frontend/match/live_match_rules.h"
#include "frontend/screens/menus/menu_draw.h"
#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/steam/steam_room_impl.h"
#include "network/discovery/server_endpoint.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {
constexpr auto runtime_retry_interval = std::chrono::seconds(30);
constexpr auto lobby_lookup_wait = std::chrono::seconds(8);
constexpr auto workshop_request_interval = std::chrono::seconds(15);

// The notice of a join waiting for the sign-in, along the top edge above the
// screen's title, and its CANCEL JOIN at the band's right end.
constexpr ui::DrawRect join_notice_band{60, 30, 680, 22};
constexpr ui::DrawRect join_notice_cancel{640, 30, 100, 22};

bool workshop_create_match_shown(std::optional<FrontendScreen> screen) {
    return screen >= FrontendScreen::CreateMatch && screen <= FrontendScreen::CreateMatchLobby;
}
}  // namespace

void SteamRoomImpl::pump_steam_integration() {
    // The overlay takes keys and pointer while it shows; a ready runtime
    // says when, and without one it never shows.
    const platform::SteamOverlayInputEvent overlay =
        steam.ready()
            ? steam_overlay_gate.observe(steam.overlay_active(), steam.overlay_activations())
            : steam_overlay_gate.reset();
    if (overlay == platform::SteamOverlayInputEvent::opened ||
        overlay == platform::SteamOverlayInputEvent::activated ||
        overlay == platform::SteamOverlayInputEvent::closed) {
        services_.input.cancel_pointer_capture();
        if (services_.client_world) services_.client_world->clear_input();
        services_.editor.release_ugc_prefab_inputs();
    }
    take_steam_join_requests();
    if (!steam.ready()) {
        // The start has tried once already; the next try is 30 s later.
        const auto now = services_.clock();
        if (steam_ways_in.next_runtime_retry == std::chrono::steady_clock::time_point{})
            steam_ways_in.next_runtime_retry = now + runtime_retry_interval;
        if (now >= steam_ways_in.next_runtime_retry) {
            steam_ways_in.next_runtime_retry = now + runtime_retry_interval;
            steam_runtime_start_attempted = false;
            steam_ways_in.unavailable = !ensure_steam_runtime(std::chrono::seconds(0));
        }
    }
    if (steam_lobby_lookup.valid() &&
        steam_lobby_lookup.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        const std::string connect = steam_lobby_lookup.get();
        std::optional<platform::SteamJoinTarget> target =
            platform::parse_steam_join_target(connect);
        if (target && target->kind != platform::SteamJoinTargetKind::lobby)
            queue_steam_join(std::move(target), lobby_source);
        else
            services_.say_on_active_screen("That Steam lobby no longer leads to a match.");
    }
    for (platform::SteamJoinLookup::Checked& checked : steam_join_lookup.take_checked())
        admit_steam_join(std::move(checked.check), checked.source);
    if (pending_steam_join && pending_steam_join->kind == platform::SteamJoinTargetKind::lobby &&
        !steam_lobby_lookup.valid() && steam.ready()) {
        const std::uint64_t lobby = pending_steam_join->steam_id;
        pending_steam_join.reset();
        steam_lobby_lookup = std::async(std::launch::async, [this, lobby] {
            return steam.resolve_lobby_connect(lobby, lobby_lookup_wait);
        });
    }
    pump_steam_host();
    pump_steam_transport();
    leave_match_of_lost_tunnel();
    consume_pending_steam_join();
    pump_workshop_sync();
}

void SteamRoomImpl::pump_workshop_sync() {
    WorkshopMaps& maps = workshop_maps;
    const bool shown = workshop_create_match_shown(services_.navigation.active());
    if (!maps.service) {
        if (!steam.ready()) return;
        maps.service = std::make_unique<platform::WorkshopSyncService>(steam, places.workshop_maps);
        // Create match opened before Steam was ready: its pass is due now.
        if (shown) request_workshop_sync();
    }
    // A copy under the service's lock; the worker never holds it for long.
    const platform::WorkshopSyncStatus status = maps.service->status();
    if (status.generation != maps.seen_generation) {
        maps.seen_generation = status.generation;
        if (shown) services_.create_match.rescan_create_match_custom_maps();
    }
    if (status.passes != maps.seen_passes) {
        maps.seen_passes = status.passes;
        if (shown && status.state == platform::WorkshopSyncState::failed)
            services_.say_on_active_screen(status.message);
    }
}

// Asked when create match opens; a pass at most every 15 s.
void SteamRoomImpl::request_workshop_sync() {
    WorkshopMaps& maps = workshop_maps;
    if (!maps.service) return;
    const std::chrono::steady_clock::time_point now = services_.clock();
    if (maps.last_request && now - *maps.last_request < workshop_request_interval) return;
    // Emplaced: assigning the local warns, wrongly, of a dangling pointer.
    maps.last_request.emplace(now);
    maps.service->request_sync();
}

void SteamRoomImpl::stop_workshop_sync() {
    workshop_maps.service.reset();
}

bool SteamRoomImpl::dismiss_pending_steam_join() {
    if (!pending_steam_join) return false;
    pending_steam_join.reset();
    core::diagnostic("steam", "the waiting join was cancelled");
    return true;
}

// A join waits on the sign-in screen until an account is ready; elsewhere
// the next tick takes it into the match flow.
std::optional<ui::DrawRect> SteamRoomImpl::pending_join_cancel_bounds(FrontendScreen screen) const {
    if (!pending_steam_join || screen != FrontendScreen::Identity) return std::nullopt;
    return join_notice_cancel;
}

void SteamRoomImpl::append_pending_join_notice(FrontendScreen screen, ui::DrawList& list) const {
    const std::optional<ui::DrawRect> cancel = pending_join_cancel_bounds(screen);
    if (!cancel) return;
    const platform::SteamJoinTarget& join = *pending_steam_join;
    const std::string what =
        join.kind == platform::SteamJoinTargetKind::endpoint ? "the match at " + join.endpoint
        : join.kind == platform::SteamJoinTargetKind::lobby  ? std::string("a Steam lobby's match")
                                                             : std::string("a friend's match");
    list.push(menu_draw::fill(join_notice_band, {16, 18, 22, 200}));
    // A lobby is looked up once Steam runs; any other join goes on once the
    // player has signed in.
    const bool waits_for_steam =
        join.kind == platform::SteamJoinTargetKind::lobby && !steam.ready();
    ui::TextDrawCommand line = menu_draw::text(
        literal_text("Steam asked to join " + what +
                     (waits_for_steam ? ": it waits for Steam to run." : ": sign in to play it.")),
        menu_draw::small_print_font, 13,
        {join_notice_band.x + 6, join_notice_band.y, cancel->x - join_notice_band.x - 12,
         join_notice_band.height},
        menu_draw::menu_color);
    list.push(std::move(line));
    ui::TextDrawCommand button = menu_draw::text(
        literal_text("CANCEL JOIN"), menu_draw::small_print_font, 13, *cancel, menu_draw::white);
    button.horizontal = ui::HorizontalTextAlignment::Center;
    list.push(std::move(button));
}

bool SteamRoomImpl::press_pending_join_notice(FrontendScreen screen, ui::Point point) {
    const std::optional<ui::DrawRect> cancel = pending_join_cancel_bounds(screen);
    if (!cancel || point.x < cancel->x || point.y < cancel->y ||
        point.x >= cancel->x + cancel->width || point.y >= cancel->y + cancel->height)
        return false;
    return dismiss_pending_steam_join();
}

void SteamRoomImpl::consume_pending_steam_join() {
    // A lobby join first needs its lobby looked up, which only a ready
    // runtime can do; it waits for one.
    if (!pending_steam_join || pending_steam_join->kind == platform::SteamJoinTargetKind::lobby ||
        !services_.identity.account_ready() || services_.navigation.shell().transitioning())
        return;
    const std::optional<FrontendScreen> active = services_.navigation.active();
    if (active == FrontendScreen::StartupLoading || active == FrontendScreen::Identity) return;
    if (active != FrontendScreen::MainMenu) {
        if (active && match_screen_id(static_cast<ui::ScreenId>(*active)))
            services_.cue.stop_all_sounds();
        services_.navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back);
        return;
    }
    if (services_.input.menu_input_blocked()) return;
    const platform::SteamJoinTarget join = std::move(*pending_steam_join);
    pending_steam_join.reset();
    ServerConnectRequest request;
    request.password = join.password;
    if (join.kind == platform::SteamJoinTargetKind::endpoint) {
        network::ServerEndpoint endpoint;
        std::string error;
        if (!network::parse_server_endpoint(join.endpoint, endpoint, error,
                                            shell_limits::default_server_port)) {
            services_.say_on_active_screen("Steam sent an invalid server address: " + error);
            return;
        }
        request.identifier = endpoint.identifier();
        request.host = endpoint.host;
        request.port = endpoint.port;
    } else {
        // A friend's match: the tunnel comes up while the loading screen shows.
        request.identifier = "steam:" + std::to_string(join.steam_id);
        request.steam_host_id = join.steam_id;
    }
    services_.live.begin_match_loading(request);
}

}  // namespace quarrion::frontend
