// Quick play on the running client: its server searches as background tasks
// over the public list, taken by the tick, which offers every listed server
// to the playlists, and the direct start of a server the screen chose.
#include "frontend/match/loading_screen.h"
#include "frontend/screens/menus/menu_draw.h"
#include "frontend/screens/menus/quick_play_presentation.h"
#include "frontend/shell/browser/browser_room_impl.h"
#include "frontend/shell/finished_task.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/shell_types.h"
#include "network/discovery/server_endpoint.h"
#include "platform/steam/steam_connect.h"

namespace quarrion::frontend {

namespace {

// One listed server as quick play files it; the list's answers are checked
// by the filing, which refuses what no server could be.
QuickPlayServerResponse quick_play_response(const network::DiscoveredServer& server) {
    QuickPlayServerResponse response;
    response.name = server.name;
    response.host = server.endpoint.host;
    response.port = server.endpoint.port;
    // A query port of 0 means none was given, so the game port stands in: port 7000 with query
    // port 0 is filed with query port 7000.
    response.query_port = server.query_port != 0 ? server.query_port : server.endpoint.port;
    // Milliseconds become seconds; the floating divisor keeps the fraction, so a ping of 45 is
    // filed as 0.045 and not as 0.
    response.latency = server.ping_ms / 1000.0;
    response.map = server.map;
    // The mode "cctf" counts as classic even when the server's own flag is off. This is settled
    // before the title key, which is resolved from the finished flag.
    response.classic = server.classic || server.mode == "cctf";
    response.mode_title_key = resolve_server_mode(server.mode, response.classic).title_key;
    response.mode = server.mode;
    response.players = server.players;
    response.max_players = server.max_players;
    response.texture_skin = server.texture_skin;
    response.server_id = server.identifier;
    response.identity_required = server.identity_ticket;
    return response;
}

}  // namespace

void BrowserRoomImpl::begin_quick_play_refresh(const QuickPlaySearchIntent& intent) {
    // A newer search outdates a running one: it is asked to stop and its
    // answer is dropped.
    quick_play_search = intent;
    // The future stays valid until the pump takes it, so a search that has ended but is not yet
    // taken also makes the new one wait. Launching here would overwrite the future and the stop
    // source of the running search. Only the newest intent is kept: of several asked for
    // meanwhile, just the last one starts.
    if (quick_play_refresh.valid()) {
        quick_play_refresh_stop.request_stop();
        return;  // started once the running one is taken
    }
    launch_quick_play_refresh();
}

void BrowserRoomImpl::launch_quick_play_refresh() {
    if (!quick_play_search) return;
    ServerBrowserRefreshRequest request;
    request.generation = quick_play_search->generation;
    request.source = ServerBrowserSource::internet;
    // The intent is copied because quick_play_search may be replaced or cleared while the thread
    // runs; the pump compares the two to tell whether the answer is still wanted.
    quick_play_refresh_for = *quick_play_search;
    // A stop once requested cannot be withdrawn, so each search gets a new source. With the old
    // one, a search launched after a stop would receive a token that already says stop.
    quick_play_refresh_stop = std::stop_source();
    quick_play_refresh =
        start_browser_refresh(refresh_job(request, quick_play_refresh_stop.get_token()));
}

void BrowserRoomImpl::pump_quick_play_refresh() {
    // Quick play's notice is not shown on another screen.
    if (services_.navigation.active() != FrontendScreen::PublicMatch) quick_play_notice.clear();
    // The zero wait only polls, so the tick never blocks on the network. The validity test comes
    // first, as waiting on a future without a state is undefined.
    if (!quick_play_refresh.valid() ||
        quick_play_refresh.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    std::string failure;
    std::optional<BrowserRefreshOutcome> outcome = take_finished_task(quick_play_refresh, failure);
    const QuickPlaySearchIntent ran = quick_play_refresh_for;
    // The answer counts only if the search wanted now is the one that ran. A newer intent, or none
    // after leaving the screen, fails the test and the servers are dropped.
    if (quick_play_search && *quick_play_search == ran) {
        // Cleared before the answer is filed; otherwise the test at the end would launch the same
        // search again.
        quick_play_search.reset();
        // An error fails the search only when no server came with it: an error with three servers
        // still files the three. An empty list without an error is a finished search, not a failed
        // one.
        if (!outcome || (!outcome->error.empty() && outcome->servers.empty())) {
            quick_play_menu.fail_search(ran);
        } else {
            // In list order: the draws among equal servers follow it.
            for (const network::DiscoveredServer& server : outcome->servers)
                quick_play_menu.accept_public_server(ran, quick_play_response(server));
            quick_play_menu.finish_search(ran);
        }
    }
    // A search asked for while this one ran starts now.
    if (quick_play_search) launch_quick_play_refresh();
}

void BrowserRoomImpl::explain_quick_play_start() {
    std::string why;
    switch (quick_play_menu.search_state()) {
        case QuickPlaySearchState::searching:
            why = "The server search is still running; START GAME waits for a server.";
            break;
        case QuickPlaySearchState::failed:
            why =
                "There is no server to start: the server search failed. Press REFRESH to "
                "search again.";
            break;
        case QuickPlaySearchState::unavailable:
            why = "There is no server to start: the network is unavailable.";
            break;
        default:
            // The remaining states are told apart by the network flag: a reached list that holds
            // nothing for this playlist, or a list not reached so far.
            why = quick_play_menu.network_available()
                      ? "There is no server to start for this playlist. Choose another "
                        "playlist or press REFRESH."
                      : "There is no server to start: the server list has not been reached.";
            break;
    }
    show_notice(quick_play_notice, std::move(why));
}

// Turns the chosen server into a connect request, by Steam host or by address, and starts loading
// the match. An address that cannot be parsed ends in a notice, with no loading begun.
void BrowserRoomImpl::consume_quick_play_intent(const QuickPlayDirectStartIntent& intent) {
    ServerConnectRequest request;
    request.identifier = intent.identifier;
    // Zero means the identifier is no Steam host address, and it is then read as a network
    // endpoint. For a Steam host the identifier stays as the intent gave it, and host and port are
    // not set.
    if (const std::uint64_t steam_host = platform::parse_steam_host_address(intent.identifier)) {
        request.steam_host_id = steam_host;
    } else {
        network::ServerEndpoint endpoint;
        std::string error;
        if (!network::parse_server_endpoint(intent.identifier, endpoint, error,
                                            shell_limits::default_server_port)) {
            show_notice(quick_play_notice,
                        "Quick play could not join " + intent.identifier + ": " + error);
            return;
        }
        // Taken from the parsed endpoint and not from the intent's text, so that identifier, host
        // and port agree.
        request.identifier = endpoint.identifier();
        request.host = endpoint.host;
        request.port = endpoint.port;
    }
    request.map = intent.map;
    request.mode = intent.mode;
    request.ui_skin = intent.texture_skin;
    request.classic = intent.classic;
    request.server_id = intent.server_id;
    request.identity_required = intent.identity_required;
    services_.live.begin_match_loading(request);
}

ui::DrawList BrowserRoomImpl::quick_play_draw_list(ui::PixelExtent extent) const {
    ui::DrawList list =
        QuickPlayPresentation::build(quick_play_menu, {extent.width, extent.height, 1000});
    menu_draw::append_notice(list, quick_play_notice);
    return list;
}

// The point is tested before it is read, so a release without a position is never refused. A
// hidden button or one that can start gives false as well.
bool BrowserRoomImpl::quick_play_start_refused_at(std::optional<ui::Point> point) const {
    return quick_play_menu.control_visible(QuickPlayFixedControl::primary) &&
           !quick_play_menu.primary_enabled() && point &&
           QuickPlayMenuModel::control_hit_test(*point) == QuickPlayFixedControl::primary;
}

// The menu may have no search to give; then nothing is launched and a running search is left
// alone.
void BrowserRoomImpl::search_quick_play_playlist() {
    if (const std::optional<QuickPlaySearchIntent> next = quick_play_menu.begin_search())
        begin_quick_play_refresh(*next);
}

// Only sends the request and returns without waiting for the thread; the future is still taken by
// the pump.
void BrowserRoomImpl::stop_quick_play_refresh() {
    quick_play_refresh_stop.request_stop();
}

void BrowserRoomImpl::leave_quick_play() {
    stop_quick_play_refresh();
    // With no search wanted, the pump drops the stopped search's answer and launches nothing after
    // it.
    quick_play_search.reset();
    quick_play_menu.set_network_available(false);
}

}  // namespace quarrion::frontend
