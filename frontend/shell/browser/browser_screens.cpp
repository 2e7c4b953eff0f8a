// The server browser on the running client: refreshes as background tasks
// whose outcomes the tick takes by generation, the join menu's routes, and
// the browser screen's clicks.
#include <algorithm>
#include <cstdio>
#include <exception>

#include "core/diagnostic.h"
#include "frontend/hud/retail_template.h"
#include "frontend/match/loading_screen.h"
#include "frontend/match/server_password_prompt.h"
#include "frontend/screens/join/join_match_presentation.h"
#include "frontend/screens/join/server_browser_columns.h"
#include "frontend/screens/join/server_browser_presentation.h"
#include "frontend/screens/menus/menu_draw.h"
#include "frontend/shell/browser/browser_room_impl.h"
#include "frontend/shell/finished_task.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/shell_types.h"
#include "frontend/shell/social/social_room.h"
#include "frontend/shell/steam/steam_room.h"
#include "frontend/ui_text/frontend_text.h"
#include "network/discovery/server_discovery.h"
#include "network/online/emberline_social_client.h"
#include "platform/steam/steam_connect.h"
#include "updater/file_util.h"

namespace quarrion::frontend {

namespace {

// Passed to the ping measurement after a public list arrives; the local network branch of the
// refresh does not use it.
constexpr std::chrono::milliseconds ping_wait{500};

// Both names are joined to places.folder. The notice in change_favourite_server spells the
// favourites file's name out again, so a rename here has to be made there too.
constexpr std::string_view favourites_file = "server_favorites.txt";
constexpr std::string_view region_file = "server_region.txt";

namespace controls = server_browser_controls;

// The identifiers of the friends now playing on a server.
std::vector<std::string> friend_servers(
    const std::optional<network::EmberlineSocialSnapshot>& social) {
    // Two friends on one server give its identifier twice. The caller removes the repeats, because
    // it adds the Steam friends' servers to the same list first.
    std::vector<std::string> servers;
    if (!social) return servers;
    for (const network::EmberlineSocialFriend& person : social->friends) {
        // A friendship still waiting for an answer does not count, and a friend who is on no
        // server has an empty identifier, which would name nothing on the list.
        if (person.friendship_status == "accepted" && !person.current_server_id.empty())
            servers.push_back(person.current_server_id);
    }
    return servers;
}

// The listed server a Steam friend's connect text names by its address, as
// the list's identifiers spell it; nothing for a match reached through Steam.
std::optional<std::string> named_server(const platform::SteamFriendMatch& match) {
    // The connect text passes two tests: it must parse as a join target of the endpoint kind, and
    // its endpoint must parse as a server address. Failing either gives nothing, and the caller
    // then treats the match as one reached through Steam.
    const std::optional<platform::SteamJoinTarget> target =
        platform::parse_steam_join_target(match.connect);
    if (!target || target->kind != platform::SteamJoinTargetKind::endpoint) return std::nullopt;
    network::ServerEndpoint endpoint;
    std::string error;
    // The last argument is 0 here, where the direct connect screen passes the shell's default
    // server port. The parser's error text is dropped, since a friend's unreadable address is no
    // failure of the refresh.
    if (!network::parse_server_endpoint(target->endpoint, endpoint, error, 0)) return std::nullopt;
    return endpoint.identifier();
}

// std::unique drops equal neighbours only, so the sort has to come first: b, a, b becomes a, b, b
// and then a, b.
void sort_unique(std::vector<std::string>& identifiers) {
    std::sort(identifiers.begin(), identifiers.end());
    identifiers.erase(std::unique(identifiers.begin(), identifiers.end()), identifiers.end());
}

}  // namespace

// The async policy matters: a deferred task would report itself as deferred to the pump's
// zero-second wait and never as ready, so its outcome would never be taken. The job is moved into
// the closure, so the thread works on data of its own.
std::future<BrowserRoomImpl::BrowserRefreshOutcome> BrowserRoom::start_browser_refresh_thread(
    BrowserRefreshJob job) {
    return std::async(std::launch::async,
                      [job = std::move(job)] { return run_browser_refresh(job); });
}

// Runs on the background thread and reads nothing but the job, so it needs no lock against the
// room. Whatever the search needs from the room has to be copied into the job before the start.
BrowserRoomImpl::BrowserRefreshOutcome BrowserRoom::run_browser_refresh(
    const BrowserRefreshJob& job) {
    network::DiscoveryResult found;
    if (job.request.source == ServerBrowserSource::local_network) {
        network::LanDiscoveryConfig lan;
        lan.ports = job.lan_ports;
        lan.broadcast = job.lan_broadcast;
        found = network::discover_lan_servers(lan);
    } else {
        network::PublicDiscoveryConfig list;
        list.url = job.server_list_url;
        list.ca_file = job.ca_file;
        // The stop token goes to the public search alone. A local network search that is stopped
        // runs to its end, and the pump then drops its outcome.
        found = network::discover_public_servers(list, job.stop);
        // The list is narrowed to the friends' servers before the pings are measured, so no time
        // is spent on servers that will not be shown.
        if (job.request.source == ServerBrowserSource::friends)
            found = network::select_discovered_servers(std::move(found), job.friend_servers);
        // A list without pings has each server asked for one.
        if (!job.stop.stop_requested()) network::measure_unknown_pings(found.servers, ping_wait);
    }
    // The request travels back with the answer, so that the pump can hold its generation against
    // the one the model is waiting for.
    return {job.request, std::move(found.servers), std::move(found.error)};
}

// One refresh runs at a time. The model hands out the new request at once, which makes an older
// answer outdated, but the search itself may have to wait until the pump has taken the running
// task.
void BrowserRoomImpl::begin_server_browser_refresh() {
    const ServerBrowserRefreshRequest request = server_browser.begin_refresh();
    browser_status = request.source == ServerBrowserSource::local_network ? "QUERYING_LOCAL_SERVERS"
                                                                          : "GETTING_SERVER_LIST";
    // The future stays valid until the pump takes its outcome, so a task that has finished but was
    // not yet collected still counts as running here.
    if (!browser_refresh.valid()) {
        launch_browser_refresh(request);
    } else {
        // The running refresh is outdated: it stops, and its answer is dropped.
        browser_refresh_stop.request_stop();
        // There is room for one waiting request, and a newer one replaces it. If the player
        // changes the source three times during one search, just the third change is searched for
        // afterwards.
        queued_browser_refresh = request;
    }
}

// Callers must make sure that no refresh is still held in browser_refresh: assigning over a
// std::async future waits for its task and would stall the tick. The request is taken by value
// because the pump passes the contents of queued_browser_refresh, which the first line empties.
void BrowserRoomImpl::launch_browser_refresh(ServerBrowserRefreshRequest request) {
    queued_browser_refresh.reset();
    // A stop source cannot be taken back once it was asked to stop, so each launch makes a fresh
    // one. The job's token must come from this new source, hence the order of the two lines.
    browser_refresh_stop = std::stop_source();
    BrowserRefreshJob job = refresh_job(request, browser_refresh_stop.get_token());
    // The Steam friends' own matches join the list once the Steam runtime
    // reports them; without it a friends refresh has the social friends only.
    steam_friend_matches.clear();
    if (request.source == ServerBrowserSource::friends) {
        job.friend_servers = friend_servers(services_.social.social_snapshot());
        if (services_.steam.steam_ready())
            steam_friend_matches = services_.steam.steam_friend_matches();
        // A Steam friend on a listed server is found on the list like a
        // social friend.
        for (const platform::SteamFriendMatch& match : steam_friend_matches)
            if (std::optional<std::string> listed = named_server(match))
                job.friend_servers.push_back(std::move(*listed));
        // A social friend and a Steam friend may be on the same server, and several friends may
        // share one, so repeats are removed after both groups are in.
        sort_unique(job.friend_servers);
    }
    // Kept outside the task because a refresh that throws returns no outcome. The pump then builds
    // a failed one from this request, with the right generation.
    browser_refresh_request = request;
    browser_refresh = start_browser_refresh(std::move(job));
}

BrowserRoomImpl::BrowserRefreshJob BrowserRoomImpl::refresh_job(ServerBrowserRefreshRequest request,
                                                                std::stop_token stop) const {
    // The values fill the job by position, so their order must match its declaration. The empty
    // braces are the friends' servers, which launch_browser_refresh fills in for a friends
    // refresh.
    return {request, places.server_list_url, places.ca_file, places.lan_ports, places.lan_broadcast,
            {},      std::move(stop)};
}

// Writes the source and the selected server to the log when they change, not on each call. Off the
// browser screen both memories are cleared, so coming back logs the current source and selection
// again.
void BrowserRoomImpl::note_drawn_choice() {
    const ServerBrowserEntry* chosen = server_browser.selected();
    if (services_.navigation.active() != FrontendScreen::ServerBrowser) {
        source_said.reset();
        selection_said.clear();
        return;
    }
    if (source_said != server_browser.source()) {
        source_said = server_browser.source();
        core::diagnostic("browser", "source " + std::string(localization_key(*source_said)));
    }
    // The comparison is by name, so moving between two servers with the same name logs one line.
    // With nothing selected the last name is kept, and selecting that server again stays silent.
    if (chosen && chosen->name != selection_said) {
        selection_said = chosen->name;
        core::diagnostic("browser", "selected " + selection_said);
    }
}

// Meant to be called again and again: it returns at once while a search runs. When one has ended,
// it takes the outcome, accepts or drops it, and starts the waiting request, in that order.
void BrowserRoomImpl::pump_server_browser_refresh() {
    // Leaving the browser, by any way out, ends its search; its notice is
    // not shown on another screen.
    const bool shown = services_.navigation.active() == FrontendScreen::ServerBrowser;
    // This acts on the one pass where the screen changes from shown to not shown. A refresh begun
    // later, while the browser is still closed, is not stopped by it.
    if (browser_shown && !shown) stop_browser_refresh();
    if (!shown) browser_notice.clear();
    browser_shown = shown;

    // Waiting zero seconds only asks for the state, so the tick does not block on the network.
    if (!browser_refresh.valid() ||
        browser_refresh.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    std::string failure;
    std::optional<BrowserRefreshOutcome> outcome = take_finished_task(browser_refresh, failure);
    if (!outcome) {
        // A refresh that threw found nothing; its reason is shown like any
        // other failure of the search.
        if (failure.empty()) failure = "the server list refresh failed without a reason";
        outcome = BrowserRefreshOutcome{browser_refresh_request, {}, std::move(failure)};
    }
    // A stopped refresh ends as cancelled: what it says is not the answer.
    if (!browser_refresh_stop.stop_requested() &&
        server_browser.finish_refresh(outcome->request.generation)) {
        accept_browser_outcome(*outcome);
    }
    // This must come after the outcome is dealt with: the launch clears the Steam matches that
    // accept_browser_outcome reads and replaces the stop source tested above. A waiting request
    // starts whether the old outcome was accepted or dropped.
    if (queued_browser_refresh) launch_browser_refresh(*queued_browser_refresh);
}

// Asks the task to stop but does not wait for it. The future stays in place until the pump
// collects it, and with the queue emptied no further search follows by itself.
void BrowserRoomImpl::stop_browser_refresh() {
    browser_refresh_stop.request_stop();
    queued_browser_refresh.reset();
}

// Builds the rows in two passes, first the servers found and then the Steam matches that no found
// server stands for, and hands them to the model in one call. The status line is settled last,
// from what the model then holds.
void BrowserRoomImpl::accept_browser_outcome(const BrowserRefreshOutcome& outcome) {
    // The refresh's answer comes whole and replaces the list shown.
    std::vector<ServerBrowserEntry> rows;
    // The most rows there can be: 40 servers and 3 Steam matches reserve 43, and if one of those
    // matches is on a listed server, 42 are used.
    rows.reserve(outcome.servers.size() + steam_friend_matches.size());
    const bool from_friends = outcome.request.source == ServerBrowserSource::friends;
    for (const network::DiscoveredServer& server : outcome.servers) {
        ServerBrowserEntry entry;
        entry.name = server.name;
        entry.host = server.endpoint.host;
        entry.port = server.endpoint.port;
        // A query port of 0 means that none was given, and the game port is used: port 7000 with
        // query port 0 is queried at 7000.
        entry.query_port = server.query_port != 0 ? server.query_port : server.endpoint.port;
        entry.ping_ms = server.ping_ms;
        entry.map = server.map;
        const ServerModePresentation mode = resolve_server_mode(server.mode, server.classic);
        entry.mode_title = mode.title_key;
        entry.mode = mode.mode;
        entry.mode_description = mode.description_key;
        entry.classic = mode.classic;
        entry.region = server.region;
        entry.texture_skin = server.texture_skin;
        entry.players = server.players;
        entry.max_players = server.max_players;
        entry.official = server.official;
        entry.lan = server.lan;
        entry.server_identifier = server.identifier;
        entry.identity_ticket = server.identity_ticket;
        entry.steam_host_id = server.steam_host_id;
        entry.human_players = server.human_players;
        entry.password_required = server.password_required;
        // Favourites and history are looked up by the entry's own identifier, so whatever adds to
        // those sets has to use the same spelling.
        const std::string identifier = entry.identifier();
        entry.favourite = favorite_server_ids.contains(identifier);
        entry.history = joined_servers.contains(identifier);
        // For the friends source the task has already cut the list down to the friends' servers,
        // so each server row left belongs to a friend.
        entry.friend_server = from_friends;
        rows.push_back(std::move(entry));
    }
    // A Steam friend's match is reached through Steam, by its host's id,
    // unless its connect text names a server the list holds: that server's
    // row above is the friend's match, with its players, map and address.
    for (const platform::SteamFriendMatch& match : std::exchange(steam_friend_matches, {})) {
        if (const std::optional<std::string> listed = named_server(match);
            listed && network::find_discovered_server(outcome.servers, *listed))
            continue;
        // The host named in the connect text comes first, since the friend may be a guest in
        // someone else's match. Without one the friend's own id is taken as the host's, and if
        // that is 0 as well there is nobody to connect to and no row is made.
        std::uint64_t host_id = platform::parse_steam_host_address(match.connect);
        if (host_id == 0) host_id = match.steam_id;
        if (host_id == 0) continue;
        ServerBrowserEntry entry;
        entry.name = match.persona_name.empty() ? match.connect : match.persona_name;
        entry.server_identifier = match.connect;
        entry.mode_title = "TDM_TITLE";
        entry.mode = "tdm";
        entry.region = "steam";
        entry.steam_host_id = host_id;
        entry.friend_server = true;
        rows.push_back(std::move(entry));
    }
    // The list is replaced before the error is looked at, so a failed search does not leave old
    // rows standing. Steam matches may still be listed under the failure status.
    server_browser.replace_servers(std::move(rows));
    // An error counts as a failed search when no server came with it. If some servers were found
    // all the same, they are shown and counted as usual.
    if (!outcome.error.empty() && outcome.servers.empty()) {
        core::diagnostic("browser", "server list error: " + outcome.error);
        browser_status = "SERVER_SEARCH_FAILED";
        return;
    }
    // The rows were moved into the model, so the count is asked of the model. One server takes the
    // singular text; 0 and 2 both take the other, with the number filled in.
    const std::size_t found = server_browser.servers().size();
    const std::string count = std::to_string(found);
    browser_status = format_retail_template(
        services_.text.localized(found == 1 ? "RECEIVED_ONE_SERVER" : "RECEIVED_N_SERVERS"),
        {&count, 1});
}

// Routes that open a screen leave the switch by break and share the confirm sound at the end.
// Going back plays its own sound, and a route not handled here stays silent; both return early.
void BrowserRoomImpl::open_join_route(JoinMatchRoute route) {
    switch (route) {
        case JoinMatchRoute::server_browser:
            // The table shows the rows its drawn height holds whole.
            server_browser.set_visible_row_capacity(server_table::row_capacity);
            server_browser.set_source(ServerBrowserSource::internet);
            begin_server_browser_refresh();
            services_.navigation.push(FrontendScreen::ServerBrowser);
            break;
        case JoinMatchRoute::direct_connect:
            // A fresh screen: no address and no line left from a visit before.
            direct_connect_menu.clear();
            direct_connect_menu.focus_input();
            services_.input.set_text_input(true);
            services_.navigation.push(FrontendScreen::DirectConnect);
            break;
        case JoinMatchRoute::friends_lobby:
            services_.social.enter_friends_lobby(services_.clock());
            services_.input.set_text_input(true);
            services_.navigation.push(FrontendScreen::FriendsLobby);
            break;
        case JoinMatchRoute::public_match:
            quick_play_menu.set_network_available(false);
            quick_play_menu.set_network_available(true);
            services_.navigation.push(FrontendScreen::PublicMatch);
            // The screen opens in either case. A search starts only if the menu hands out an
            // intent.
            if (const std::optional<QuickPlaySearchIntent> search = quick_play_menu.begin_search())
                begin_quick_play_refresh(*search);
            break;
        case JoinMatchRoute::back:
            services_.navigation.pop();
            services_.input.play_menu_sound(menu_sound::back);
            return;
        default:
            return;
    }
    services_.input.play_menu_sound(menu_sound::confirm);
}

// An address is tried as a Steam host first and as a network endpoint second. Both ways end in
// begin_match_loading or in a line shown on the menu, so the caller has no result to check.
void BrowserRoomImpl::consume_direct_connect(std::optional<DirectConnectAction> action) {
    if (!action) return;
    if (action->kind == DirectConnectActionKind::back) {
        if (services_.navigation.pop()) services_.input.play_menu_sound(menu_sound::back);
        return;
    }
    // The password is split off before any parsing, so that it does not reach the address parsers.
    // It goes into the connect request and is not part of a saved favourite.
    const EndpointPassword typed = split_endpoint_password(action->endpoint);
    if (const std::uint64_t steam_host = platform::parse_steam_host_address(typed.endpoint)) {
        if (action->kind == DirectConnectActionKind::favourite) {
            direct_connect_menu.set_error("Steam matches cannot be saved as favorites");
            return;
        }
        // The tunnel to the host comes up while the loading screen shows.
        ServerConnectRequest request;
        // A Steam request carries the host's id and no host or port: host id 42 gives the
        // identifier steam:42.
        request.identifier = "steam:" + std::to_string(steam_host);
        request.steam_host_id = steam_host;
        request.password = typed.password;
        services_.live.begin_match_loading(request);
        return;
    }
    network::ServerEndpoint endpoint;
    std::string error;
    if (!network::parse_server_endpoint(typed.endpoint, endpoint, error,
                                        shell_limits::default_server_port)) {
        direct_connect_menu.set_error(std::move(error));
        return;
    }
    // Each way through this block returns, so what follows it is reached by a connect action
    // alone.
    if (action->kind == DirectConnectActionKind::favourite) {
        const std::string identifier = endpoint.identifier();
        if (!FavoriteServerStore::valid_identifier(identifier)) {
            direct_connect_menu.set_error("This address cannot be kept as a favourite.");
            return;
        }
        // An address that is already kept is no error and gets a notice without a sound. The
        // remaining results are failures, and change_favourite_server has just put their text into
        // favourite_notice.
        switch (change_favourite_server(identifier, true)) {
            case FavoriteChange::saved:
                direct_connect_menu.set_notice("Added to your favourites.");
                services_.input.play_menu_sound(menu_sound::confirm);
                return;
            case FavoriteChange::unchanged:
                direct_connect_menu.set_notice("Already in your favourites.");
                return;
            default:
                direct_connect_menu.set_error(favourite_notice);
                return;
        }
    }
    ServerConnectRequest request;
    request.identifier = endpoint.identifier();
    request.host = endpoint.host;
    request.port = endpoint.port;
    request.password = typed.password;
    services_.live.begin_match_loading(request);
}

// The areas are tried in turn and the first that holds the point takes the click, so the order
// decides wherever two areas overlap.
void BrowserRoomImpl::handle_server_browser_click(ui::Point point, std::uint32_t clicks) {
    const auto cue = [this](std::uint8_t sound) { services_.input.play_menu_sound(sound); };
    if (controls::back.contains(point)) {
        services_.navigation.pop();
        cue(menu_sound::back);
        return;
    }
    if (controls::previous_source.contains(point) || controls::next_source.contains(point)) {
        server_browser.cycle_source(controls::previous_source.contains(point) ? -1 : +1);
        begin_server_browser_refresh();
        cue(menu_sound::scroll);
        return;
    }
    if (server_browser.region_tabs_visible()) {
        // The tab's index is used directly as the region's value, so the tabs must be laid out in
        // the order of ServerBrowserRegion.
        for (std::size_t i = 0; i < controls::region_tab_count; ++i) {
            if (!controls::region_tab(i).contains(point)) continue;
            server_browser.set_region(static_cast<ServerBrowserRegion>(i));
            server_region_taken();
            return;
        }
    }
    if (controls::empty_filter.contains(point)) {
        server_browser.set_show_empty_servers(!server_browser.show_empty_servers());
        cue(menu_sound::scroll);
        return;
    }
    if (controls::full_filter.contains(point)) {
        server_browser.set_show_full_servers(!server_browser.show_full_servers());
        cue(menu_sound::scroll);
        return;
    }
    if (const std::optional<ServerTableHit> hit = hit_server_table(point)) {
        switch (hit->part) {
            case ServerTableHit::Part::header:
                server_browser.select_sort_column(hit->column);
                cue(menu_sound::scroll);
                return;
            case ServerTableHit::Part::row: {
                // The selection from before is kept so that the sound can be tied to a real
                // change: clicking the row that is already selected stays silent.
                const std::optional<std::uint64_t> before = server_browser.selected_visible_row();
                // The hit counts rows from the top of the drawn table, while the model counts from
                // the start of the list: with 20 rows scrolled away, a hit on row 3 means row 23.
                const std::size_t row = server_browser.first_visible_row() + hit->row;
                if (const std::optional<ServerConnectRequest> request =
                        server_browser.activate_visible_row(
                            row, static_cast<std::uint8_t>(std::min<std::uint32_t>(clicks, 255)))) {
                    services_.live.begin_match_loading(*request);
                } else if (server_browser.selected_visible_row() != before) {
                    cue(menu_sound::scroll);
                }
                return;
            }
            case ServerTableHit::Part::scroll_up:
            case ServerTableHit::Part::scroll_down:
                server_browser.scroll_rows(hit->part == ServerTableHit::Part::scroll_up ? -1 : +1);
                cue(menu_sound::scroll);
                return;
            case ServerTableHit::Part::scroll_track: {
                // The thumb's middle comes to the click.
                const double before = server_browser.scroll_fraction();
                server_browser.scroll_to_fraction(hit->fraction);
                // A click that leaves the list where it was, as at the end of the track, makes no
                // sound.
                if (server_browser.scroll_fraction() != before) cue(menu_sound::scroll);
                return;
            }
        }
    }
    if (controls::refresh.contains(point)) {
        begin_server_browser_refresh();
        cue(menu_sound::confirm);
        return;
    }
    if (controls::favourite.contains(point)) {
        toggle_browser_favourite();
        return;
    }
    if (controls::connect.contains(point)) {
        // Without a request, for example when nothing can be connected to, the click does nothing.
        if (const std::optional<ServerConnectRequest> request = server_browser.connect_request())
            services_.live.begin_match_loading(*request);
    }
}

// Left and right step through the regions on press and on any other phase but release, so one key
// press does not move twice. Where the tabs are hidden the keys do nothing.
void BrowserRoomImpl::handle_server_browser_input(ui::InputEvent event) {
    const bool step =
        event.kind == ui::InputEventKind::Left || event.kind == ui::InputEventKind::Right;
    if (!step || event.phase == ui::InputPhase::Release || !server_browser.region_tabs_visible())
        return;
    server_browser.cycle_region(event.kind == ui::InputEventKind::Left ? -1 : +1);
    server_region_taken();
}

// The caller sets the new region in the model first, because both the saved file and the new
// search take it from there. A failed save does not hold back the refresh.
void BrowserRoomImpl::server_region_taken() {
    save_server_region();
    begin_server_browser_refresh();
    services_.input.play_menu_sound(menu_sound::scroll);
}

void BrowserRoomImpl::toggle_browser_favourite() {
    // The set is saved first: a star the file did not take stays as it was.
    const ServerBrowserEntry* selected = server_browser.selected();
    if (!selected) return;
    const std::string identifier = selected->identifier();
    const FavoriteChange change = change_favourite_server(identifier, !selected->favourite);
    // An unchanged result counts as success: the saved set already says what the player asked for,
    // and the toggle below brings the row's star into line with it.
    if (change != FavoriteChange::saved && change != FavoriteChange::unchanged) {
        show_notice(browser_notice, favourite_notice);
        return;
    }
    server_browser.toggle_selected_favourite();
    services_.input.play_menu_sound(menu_sound::confirm);
}

// Every favourite change goes through here. The notice is cleared each time and filled again on
// failure, so callers read it right after a failed result. When the file cannot be written, the
// store's full reason goes to the log and the player sees the shorter text.
FavoriteChange BrowserRoomImpl::change_favourite_server(std::string_view identifier,
                                                        bool favourite) {
    // The store has to be fetched before the change, as its first use loads favorite_server_ids
    // and would overwrite anything put there earlier.
    FavoriteServerStore& store = ensure_favorite_servers();
    const FavoriteChange change = store.change(favorite_server_ids, identifier, favourite);
    favourite_notice.clear();
    if (change == FavoriteChange::not_saved) {
        core::diagnostic("browser", store.last_error());
        favourite_notice = "could not persist server_favorites.txt";
    } else if (change == FavoriteChange::full || change == FavoriteChange::invalid) {
        favourite_notice = store.last_error();
    }
    return change;
}

// Creates the store and reads the file on first use. Later calls return the same store, which the
// room owns, and do not load again, so changes made in memory are kept.
FavoriteServerStore& BrowserRoomImpl::ensure_favorite_servers() {
    if (!favorite_servers) {
        favorite_servers = std::make_unique<FavoriteServerStore>(places.folder / favourites_file);
        favorite_server_ids = favorite_servers->load();
    }
    return *favorite_servers;
}

void BrowserRoomImpl::save_server_region() {
    const std::filesystem::path file = places.folder / region_file;
    std::string error;
    // Written whole or not at all, so that a failed write never leaves the
    // start-up reader half a word.
    if (updater::write_file_atomic(
            file, std::string(server_region_name(server_browser.region())) + "\n", error))
        return;
    std::fputs("[browser] could not save the server region\n", stderr);
    // The refresh the click begins takes the status line: the notice says it.
    show_notice(browser_notice, "The server region could not be saved: " + error);
}

void BrowserRoomImpl::show_notice(std::string& notice, std::string text) {
    // The text is logged before it is moved into the notice; the other way round the log could get
    // an empty line.
    core::diagnostic("browser", text);
    notice = std::move(text);
}

// accept_browser_outcome reads the favourites without loading them, so this has to run before the
// first answer is taken if its rows are to show their stars.
void BrowserRoomImpl::load_favourite_servers() {
    ensure_favorite_servers();
}

ui::DrawList BrowserRoomImpl::join_match_draw_list(ui::PixelExtent extent) const {
    return JoinMatchPresentation().build(join_match_menu, {extent, 1000});
}

ui::DrawList BrowserRoomImpl::direct_connect_draw_list(ui::PixelExtent extent) const {
    return DirectConnectPresentation().build(direct_connect_menu, {extent, 1000});
}

ui::DrawList BrowserRoomImpl::server_browser_draw_list(ui::PixelExtent extent) const {
    ServerBrowserPresentationContext context;
    context.window = extent;
    // An empty status during a refresh is shown as the list being fetched, so the line is not
    // blank while a search runs.
    context.status_text = browser_status.empty() && server_browser.refreshing()
                              ? std::string("GETTING_SERVER_LIST")
                              : browser_status;
    // The selected server's map picture; the placeholder stands in for a map
    // without one.
    if (const ServerBrowserEntry* chosen = server_browser.selected())
        context.map_preview = resolve_server_map_preview_asset(chosen->map);
    context.first_visible_row = server_browser.first_visible_row();
    context.visible_row_capacity = server_browser.visible_row_capacity();
    context.pointer = server_browser_pointer;
    context.pointer_down = server_browser_pressed;
    ui::DrawList list = ServerBrowserPresentation().build(server_browser, context);
    menu_draw::append_notice(list, browser_notice);
    return list;
}

// The values are matched to the view's fields by position, so a new field has to be added at the
// same place in both.
BrowserRoomView BrowserRoomImpl::view() const {
    return {join_match_menu,     direct_connect_menu, quick_play_menu, server_browser,
            custom_match_menu,   browser_status,      browser_notice,  quick_play_notice,
            favorite_server_ids, favourite_notice,    server_region,   joined_servers,
            browser_refresh,     quick_play_refresh};
}

// Puts back a saved region without writing the file or starting a search, which
// server_region_taken does for a region the player picks.
void BrowserRoomImpl::restore_server_region(std::uint8_t region) {
    server_region = region;
    server_browser.set_region(static_cast<ServerBrowserRegion>(region));
}

void BrowserRoomImpl::set_mode_title_lookup(ServerBrowserModel::ModeTitleLookup lookup) {
    server_browser.set_mode_title_lookup(std::move(lookup));
}

// A server joined twice is kept once. Rows get their history mark when a refresh is accepted, so a
// list already shown does not change until the next one.
void BrowserRoomImpl::remember_joined_server(std::string identifier) {
    joined_servers.insert(std::move(identifier));
}

void BrowserRoomImpl::focus_direct_connect_input() {
    direct_connect_menu.focus_input();
}

bool BrowserRoomImpl::direct_connect_input_focused() const {
    return direct_connect_menu.input_focused();
}

// The length is counted in bytes: the letter a is one and is typed as a character, while an
// accented letter in UTF-8 takes two or more and goes in as text.
void BrowserRoomImpl::type_direct_connect_text(std::string_view text) {
    // A key types one character; a longer run (an input method's composed
    // text) goes in whole or not at all.
    if (text.size() == 1)
        direct_connect_menu.append_character(text.front());
    else
        direct_connect_menu.append_text(text);
}

void BrowserRoomImpl::paste_direct_connect_text(std::string_view text) {
    direct_connect_menu.paste_text(text);
}

void BrowserRoomImpl::erase_direct_connect_character() {
    direct_connect_menu.erase_character();
}

// The menu may return no action, and consume_direct_connect then does nothing, so a submit needs
// no check beforehand.
void BrowserRoomImpl::submit_direct_connect() {
    consume_direct_connect(direct_connect_menu.submit());
}

void BrowserRoomImpl::show_direct_connect_error(std::string text) {
    direct_connect_menu.set_error(std::move(text));
}

void BrowserRoomImpl::cancel_pointers() {
    // No hover, no press, and a release that hits nothing.
    const auto let_go = [](auto& menu) {
        menu.pointer_move(std::nullopt);
        menu.pointer_press(std::nullopt);
        menu.pointer_release(std::nullopt);
    };
    let_go(join_match_menu);
    let_go(direct_connect_menu);
    let_go(quick_play_menu);
    let_go(custom_match_menu);
}

}  // namespace quarrion::frontend
