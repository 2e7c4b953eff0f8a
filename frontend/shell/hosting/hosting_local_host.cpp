// Matches hosted on this computer: the create-match screen's local match
// starts the dedicated-server program from its bundle on a worker, which
// waits until the server's status file or its answer to the local network
// query says it is ready; the tick polls the start and joins it, and a hosted
// server that stops, is left or is replaced goes to the local-host clean-up
// queue, whose worker stops it off the main thread. A public match first
// opens a relay lobby at the online service, hands its listing to the server
// and carries the relay's traffic to the server through a relay tunnel; the
// clean-up worker stops the tunnel and closes the lobby with the server. A
// match that goes live on the own server arms the hosting player's room
// admin claim.
#include <string.h>
#include <memory>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <limits>
#include <thread>

#include "core/diagnostic.h"
#include "core/environment_lock.h"
#include "core/utf8.h"
#include "frontend/match/live_match_rules.h"
#include "frontend/match/live_match_state.h"
#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/hosting/hosting_room_impl.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/social/social_room.h"
#include "frontend/shell/steam/steam_room.h"
#include "frontend/shell/world/world_room.h"
#include "frontend/ui_text/sprite_texture_cache.h"
#include "network/discovery/lan_discovery.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "platform/hosting/hosting_gate.h"
#include "platform/hosting/local_room_secrets.h"
#include "platform/hosting/local_server_bundle.h"
#include "platform/hosting/local_server_process.h"
#include "platform/hosting/relay_host_tunnel.h"

namespace quarrion::frontend {

namespace {

using Clock = std::chrono::steady_clock;

// The limit applies to each port attempt afresh, not to the whole start. The time-out message in
// run_local_host_start spells out 20 seconds in words, so the two must change together.
constexpr auto ready_limit = std::chrono::seconds(20);
constexpr auto ready_poll = std::chrono::milliseconds(25);
constexpr int port_attempts = 5;
// A server that writes no status is asked over the local network query.
constexpr auto first_probe_delay = std::chrono::milliseconds(500);
constexpr auto probe_interval = std::chrono::milliseconds(250);
// The probe blocks the worker for up to this long, and during that time a cancel goes unnoticed.
constexpr auto probe_timeout = std::chrono::milliseconds(150);
constexpr std::size_t log_tail_bytes = 4'096;
constexpr std::size_t status_line_max = 300;
// How many state packets after going live the room admin claim goes out.
constexpr std::int32_t room_admin_claim_delay = 120;

void log_hosting(const std::string& message) {
    core::diagnostic("hosting", message);
}

// The end of the server's log, control characters other than tab and line
// ends made blanks.
std::string log_tail(const std::filesystem::path& path) {
    // Opening at the end makes tellg return the file's size. A log of 10,000 bytes is then read
    // from offset 5,904, which can fall in the middle of a line. A log that cannot be opened gives
    // an empty tail.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    const std::streamoff start =
        size > static_cast<std::streamoff>(log_tail_bytes) ? size - log_tail_bytes : 0;
    in.seekg(start);
    std::string text(static_cast<std::size_t>(size - start), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Keeps just the bytes really read, in case the read came up short of the size measured
    // before.
    text.resize(static_cast<std::size_t>(in.gcount()));
    for (char& c : text) {
        // Without the unsigned cast, bytes of 0x80 and above could be negative as char, pass the
        // test for control characters and turn UTF-8 text into blanks.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F) c = ' ';
    }
    return text;
}

// The room's secrets blanked wherever a server's output repeats them.
void hide_room_secrets(std::string& text, const platform::LocalServerLaunchConfig& launch) {
    constexpr std::string_view hidden = "[secret]";
    for (const std::string* secret : {&launch.admin_password, &launch.creator_token}) {
        // An empty string is found at every position, so searching for one would insert the marker
        // without end. The search also resumes after the inserted marker, so a secret that happens
        // to occur within the marker cannot loop either.
        if (secret->empty()) continue;
        for (std::size_t at = text.find(*secret); at != std::string::npos;
             at = text.find(*secret, at + hidden.size()))
            text.replace(at, secret->size(), hidden);
    }
}

// The last line of a log with words on it, trimmed, without the time stamp
// it may open with ("2026-12-18T07:22:50Z ...").
std::string_view last_logged_words(std::string_view log) {
    constexpr std::string_view blank = " \t\r\n";
    const auto trimmed = [&](std::string_view text) {
        // For a blank text find_first_not_of returns npos, which the min turns into the full size,
        // leaving an empty view. In the next step npos + 1 wraps to 0, so the result is again
        // empty.
        text.remove_prefix(std::min(text.find_first_not_of(blank), text.size()));
        return text.substr(0, text.find_last_not_of(blank) + 1);
    };
    std::string_view line;
    // Walks back from the end one line at a time. For "ready", "map missing" and two line ends it
    // first cuts off two empty lines, then stops at "map missing". A log of blanks alone ends with
    // an empty line.
    while (line.empty() && !log.empty()) {
        const std::size_t start = log.find_last_of("\r\n");
        const std::size_t cut = start == std::string_view::npos ? 0 : start;
        line = trimmed(log.substr(start == std::string_view::npos ? 0 : start + 1));
        log = log.substr(0, cut);
    }
    // The first word is taken for a time stamp when it starts with a digit and holds nothing but
    // the characters of one. It is removed only if more text follows, so a line made of a single
    // word is kept whole.
    const std::string_view first = line.substr(0, line.find(' '));
    if (first.size() < line.size() && !first.empty() && first[0] >= '0' && first[0] <= '9' &&
        first.find_first_not_of("0123456789-:.TZ+") == std::string_view::npos)
        line = trimmed(line.substr(first.size()));
    return line;
}

// The status line of a failed host start: its sentence and, when the
// server's log came with it (on the lines after the first), the log's last
// words, where a server says what stopped it (a map it cannot read, say).
std::string host_start_failure_status(std::string_view message) {
    // run_local_host_start puts the log's tail after a line end, so the first line is the sentence
    // and the rest is the log. "The local server could not finish starting. Check its startup
    // log." followed by "map missing" becomes "The local server could not finish starting: map
    // missing".
    const std::size_t end = message.find_first_of("\r\n");
    std::string_view sentence = message.substr(0, end);
    // The check for npos is needed because substr throws when its start lies past the end of the
    // view.
    const std::string_view said =
        end == std::string_view::npos ? std::string_view{} : last_logged_words(message.substr(end));
    if (said.empty()) return core::utf8_code_point_prefix(sentence, status_line_max);
    // What the server said takes the place of the advice to read its log;
    // it goes early in the line, where a one-line status box still shows it.
    if (const std::size_t stop = sentence.find(". "); stop != std::string_view::npos)
        sentence = sentence.substr(0, stop);
    if (sentence.ends_with('.')) sentence.remove_suffix(1);
    return core::utf8_code_point_prefix(std::string(sentence) + ": " + std::string(said),
                                        status_line_max);
}

void wipe(std::string& secret) {
    // Clearing a string just sets its length and leaves the characters in memory. They are
    // overwritten first, with explicit_bzero because the compiler may drop an ordinary memset
    // whose result is not read again.
    if (!secret.empty()) ::explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

// The server's listing at the online service, from its relay lobby.
void list_through(const RelayLobby& lobby, const RelayLobbyGrant& grant,
                  platform::LocalServerLaunchConfig& launch) {
    const std::string port = std::to_string(lobby.port);
    // This assignment replaces whatever environment the launch held, so the optional entries must
    // be added after it. One relay port serves as both the game port and the query port.
    launch.environment = {
        {"ZHQ_MASTER_URL", lobby.master_url},  {"ZHQ_MASTER_WRITE_TOKEN", lobby.server_token},
        {"ZHQ_PUBLIC_HOST", lobby.host},       {"ZHQ_PUBLIC_PORT", port},
        {"ZHQ_PUBLIC_QUERY_PORT", port},       {"ZHQ_SERVER_ID", lobby.server_id},
        {"ZHQ_RELAY_LOBBY_ID", lobby.lobby_id}};
    if (!grant.results_directory.empty())
        launch.environment["ZHQ_MATCH_RESULTS_DIRECTORY"] = grant.results_directory;
    // A map creator start without an account identifier has been refused by run_local_host_start
    // before this point, so the owner entry is not empty.
    if (launch.kind == platform::LocalServerLaunchKind::map_creator)
        launch.environment["ZHQ_UGC_OWNER_ID"] = grant.account_id;
}

platform::RelayHostTunnelConfig tunnel_for(const RelayLobby& lobby, std::uint16_t local_port,
                                           std::uint16_t max_players) {
    platform::RelayHostTunnelConfig config;
    // The host and port here are the relay's, whereas local_port is the one the server process
    // really got, which can differ from the preferred port after a retry.
    config.allocation_id = lobby.allocation_id;
    config.host = lobby.host;
    config.port = lobby.port;
    config.host_key = lobby.host_key;
    config.keepalive_seconds = lobby.keepalive_seconds;
    config.local_port = local_port;
    config.max_clients = max_players;
    return config;
}

}  // namespace

// Run after the lobby has been closed, since the close callback is handed the whole lobby. The
// other fields are left as they are.
void wipe_relay_lobby_secrets(RelayLobby& lobby) {
    wipe(lobby.server_token);
    wipe(lobby.host_key);
}

RelayLobbyService unavailable_relay_lobbies() {
    RelayLobbyService service;
    // The open callback is set even though it grants nothing: hosting_relay_lobbies takes a
    // service without one as not supplied. A grant without a lobby is how a refusal is told, with
    // the message as its reason.
    service.open = [](const RelayLobbyRequest&, std::stop_token) {
        RelayLobbyGrant grant;
        grant.message = relay_lobbies_unavailable;
        return grant;
    };
    service.close = [](const RelayLobby&, std::stop_token) { return false; };
    return service;
}

RelayLobbyService identity_relay_lobbies(
    std::shared_ptr<network::EmberlineIdentityService> service) {
    RelayLobbyService lobbies;
    // The lambdas hold the identity service by shared pointer, so it stays alive while a start
    // worker or the clean-up queue still has a callback to run.
    lobbies.open = [service](const RelayLobbyRequest& request, std::stop_token stop) {
        RelayLobbyGrant grant;
        network::EmberlineRelayLobbyResult created =
            service->create_relay_lobby(request, std::move(stop));
        if (!created.lobby) {
            // A refusal without words gets the general one, so that the failed start has something
            // to show.
            grant.message = created.message.empty() ? relay_lobby_refused : created.message;
            return grant;
        }
        grant.lobby = std::move(created.lobby);
        grant.results_directory = service->hosted_results_directory().string();
        // With no cached account the identifier stays empty. That stops a map creator start, but
        // an ordinary match goes on without it.
        if (const std::optional<network::EmberlineAccount> account = service->cached_account())
            grant.account_id = account->public_id;
        return grant;
    };
    lobbies.close = [service](const RelayLobby& lobby, std::stop_token stop) {
        return service->close_relay_lobby(lobby, std::move(stop));
    };
    return lobbies;
}

HostingRoomView HostingRoomImpl::view() const {
    return {local_host, room_admin_claim};
}

RelayLobbyService HostingRoomImpl::hosting_relay_lobbies() const {
    // A service handed in at construction wins over the identity service. With neither, the
    // callbacks that refuse are returned, so a public start fails with a message and does not call
    // an empty function.
    if (relay_lobbies.open) return relay_lobbies;
    if (services_.identity.service()) return identity_relay_lobbies(services_.identity.service());
    return unavailable_relay_lobbies();
}

std::optional<std::filesystem::path> HostingRoomImpl::resolve_local_server_bundle() const {
    // The folders are tried in order: the configured one, the one from the environment, then the
    // server folder beside the executable. A folder without a bundle does not end the search; the
    // next one is tried.
    std::vector<std::filesystem::path> candidates;
    if (!services_.config.local_server_bundle.empty())
        candidates.push_back(services_.config.local_server_bundle);
    if (const std::optional<std::string> folder = core::environment_value("ZHQ_QUARRION_SERVER");
        folder && !folder->empty())
        candidates.emplace_back(*folder);
    candidates.push_back(services_.config.executable_dir / "server");
    for (const std::filesystem::path& candidate : candidates)
        if (std::optional<std::filesystem::path> bundle =
                platform::find_local_server_bundle(candidate))
            return bundle;
    return std::nullopt;
}

std::vector<std::filesystem::path> HostingRoomImpl::custom_map_files(
    const CreateMatchConfiguration& configuration) const {
    const std::filesystem::path folder = configuration.custom_map_subscribed
                                             ? services_.config.retail_asset_root / "ugc" / "maps"
                                             : services_.projects->ugc_maps_root();
    std::vector<std::filesystem::path> files;
    // The extension is appended to the map's name rather than replacing one, so a name with a dot
    // in it stays whole. Files that do not exist are left out here, and start_local_match has the
    // resulting set validated before it launches.
    for (const char* extension : {".vxl", ".txt", ".ugc", ".png"}) {
        std::filesystem::path file = folder / (configuration.map + extension);
        // With an error code passed in, is_regular_file reports a path it cannot examine as false
        // and does not throw.
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) files.push_back(std::move(file));
    }
    return files;
}

HostableServerBundle HostingRoomImpl::hostable_local_server_bundle(std::string_view busy_message) {
    pump_local_host_flags();
    // A canceled start still counts as busy until pump_local_match_start has collected its worker.
    // A server that has stopped does not; begin_owned_local_server releases that one.
    if (local_host.start.valid() || (local_host.server && local_host.server->running()))
        return {std::nullopt, std::string(busy_message)};
    std::optional<std::filesystem::path> bundle = resolve_local_server_bundle();
    const platform::HostingGateResult gate =
        platform::check_hosting_gate(services_.config.executable_dir, bundle.has_value());
    if (!gate.allowed) return {std::nullopt, gate.message};
    return {std::move(bundle), {}};
}

RoomResult HostingRoomImpl::start_local_match(const CreateMatchConfiguration& requested,
                                              bool publish) {
    HostableServerBundle bundle =
        hostable_local_server_bundle("A client-owned local match is already active");
    if (!bundle.folder) return {std::move(bundle.error)};
    // Works on a copy, because the custom map lookup below may fill in fields the caller left
    // unset.
    CreateMatchConfiguration configuration = requested;
    const CreateMatchModeDefinition& mode = create_match_mode_or_tdm(configuration.mode_id);
    const std::string title(mode.title_key);
    const std::string ruleset =
        mode.ruleset == CreateMatchRuleset::corvella ? "corvella" : "classic";
    const bool classic = mode.ruleset == CreateMatchRuleset::classic;

    platform::LocalServerLaunchConfig launch;
    launch.bundle_directory = *bundle.folder;
    launch.session_root = services_.config.executable_dir / "local-server-sessions";
    // With an empty lobby name the launch keeps the name it was constructed with.
    if (!services_.create_match.view().menu.lobby_name().empty())
        launch.name = services_.create_match.view().menu.lobby_name();
    launch.mode = std::string(mode.token);
    launch.map = configuration.map;
    launch.game_rules = {configuration.rules.begin(), configuration.rules.end()};
    // A port of 0 in the request means none was chosen, so the configured default applies. Either
    // way it is just a preference: the start may move on to a later port.
    launch.preferred_port = configuration.server_port != 0 ? configuration.server_port
                                                           : services_.config.local_host_port;
    launch.max_players = configuration.max_players;
    launch.match_length_minutes = configuration.match_length;
    launch.bot_count = configuration.bot_count;
    launch.difficulty = configuration.bot_difficulty;

    // A map the mode does not list is one of the create-match screen's
    // custom maps, whose files the server is handed.
    if (!configuration.custom_map && !mode_lists_map(mode, configuration.map)) {
        for (const CreateMatchCustomMap& listed : services_.create_match.view().menu.custom_maps())
            if (listed.name == configuration.map) {
                configuration.custom_map = true;
                configuration.custom_map_subscribed = listed.subscribed;
                configuration.custom_map_title = listed.title;
                break;
            }
    }
    // The title is for the public listing. The server is still given configuration.map, the name
    // its files are found under.
    std::string map_title = configuration.map;
    if (configuration.custom_map) {
        launch.custom_map_files = custom_map_files(configuration);
        // An empty string means the files were accepted. The check comes before any lobby or
        // process exists, so a refusal has nothing to undo.
        const std::string refusal =
            platform::validate_custom_map_files(configuration.map, launch.custom_map_files);
        if (!refusal.empty()) return {"The selected custom map cannot be hosted: " + refusal};
        if (!configuration.custom_map_title.empty()) map_title = configuration.custom_map_title;
    }

    // A lobby's match is public: the online service lists it and lends it a
    // relay slot.
    std::optional<RelayLobbyRequest> request;
    // An unset request is what marks a private match from here on: the worker then opens no relay
    // lobby and starts no tunnel.
    if (publish) {
        request.emplace();
        request->name = launch.name;
        request->map = map_title;
        request->game_mode = title;
        request->mode_tla = launch.mode;
        request->max_players = launch.max_players;
        request->playlist_id = mode.id;
        request->texture_skin = ruleset;
        request->classic = classic;
        if (services_.steam->steam_ready())
            request->steam_host_id = std::to_string(services_.steam->steam_id());
    }
    return begin_owned_local_server(std::move(launch), title, classic, ruleset, std::move(request));
}

RoomResult HostingRoomImpl::begin_owned_local_server(platform::LocalServerLaunchConfig launch,
                                                     const std::string& title, bool classic,
                                                     const std::string& skin,
                                                     std::optional<RelayLobbyRequest> request) {
    services_.live.name_match_presence(presence_label(launch.map, title));
    // Dropping the request turns the start into one without a relay lobby; the local server itself
    // is launched as before.
    if (request && services_.config.steam_only_hosting) {
        core::diagnostic("steam", "--steam-only: no Tindervale relay lobby will be published");
        request.reset();
    }
    // A server that died is released before the new secrets are made, because the release wipes
    // the password, the token and the claim. Done later, it would erase those of the new match.
    if (local_host.server && !local_host.server->running()) release_owned_local_match_host();
    // The clean-up slot is taken before anything is launched, so a server that starts already has
    // its place in the queue for when it must be stopped. While no slot is free, the start is
    // refused.
    core::DeferredCleanupQueue::Reservation reservation =
        services_.local_host_cleanup.try_reserve();
    if (!reservation)
        return {"The previous hosted sessions are still closing. Please try again shortly."};
    local_host.admin_password = platform::generate_local_room_admin_password();
    local_host.creator_token = platform::generate_local_room_creator_token();
    // The two generators report failure with an empty string. Returning here drops the reservation
    // without any work queued on it.
    if (local_host.admin_password.empty() || local_host.creator_token.empty())
        return {"The room secrets for the local server could not be generated."};
    launch.admin_password = local_host.admin_password;
    launch.creator_token = local_host.creator_token;
    local_host.host_claimed = false;
    room_admin_claim = {};

    services_.match_ui_skin = supported_ui_skin(skin);
    services_.live.begin_loading_screen(launch.map, title, classic, services_.match_ui_skin);
    if (services_.navigation.active() != FrontendScreen::GameLoading)
        services_.navigation.push(FrontendScreen::GameLoading);
    // The push can be refused while another screen is still sliding in, so the result is read back
    // from the navigation. Without this flag, pump_local_match_start would take the absent loading
    // screen for a player who canceled.
    local_host.loading_shown = services_.navigation.active() == FrontendScreen::GameLoading;
    std::string starting = launch.kind == platform::LocalServerLaunchKind::map_creator
                               ? "Starting the private Quarrion Map Creator"
                           : request ? "Allocating and starting the public community match"
                                     : "Starting a private local Quarrion server";
    services_.live.show_loading_status(starting);
    services_.say_on_active_screen(std::move(starting));
    log_hosting("bundle=" + launch.bundle_directory.string() + " mode=" + launch.mode +
                " map=" + launch.map);

    // The number ties the worker's outcome to this start, and 0 is kept to mean that no start is
    // under way. An outcome with another number belongs to a canceled start.
    local_host.generation = local_host.next_generation++;
    // The flag and the stop source are made anew, because a stop once requested cannot be
    // withdrawn and an earlier worker may still hold the old flag.
    local_host.cancel = std::make_shared<std::atomic<bool>>(false);
    local_host.start_stop = std::stop_source();
    LocalHostStart start;
    start.generation = local_host.generation;
    start.launch = std::move(launch);
    start.title = title;
    start.classic = classic;
    start.skin = skin;
    start.request = std::move(request);
    // Chosen here on the calling thread and passed along by value. The worker function has no room
    // object to reach into, so everything it needs has to travel in start.
    start.relay_lobbies = hosting_relay_lobbies();
    start.cancel = local_host.cancel;
    start.stop = local_host.start_stop.get_token();
    // The launch policy matters: a deferred task would run only when its result is fetched, and
    // the tick, which fetches it once it reports ready, would wait forever.
    local_host.start = std::async(std::launch::async, run_local_host_start, std::move(start),
                                  std::move(reservation));
    pump_local_host_flags();
    return {};
}

HostingRoomImpl::LocalHostOutcome HostingRoomImpl::run_local_host_start(
    LocalHostStart start, core::DeferredCleanupQueue::Reservation reservation) {
    // An empty error in the outcome means the server is ready to join. The reservation travels
    // through the worker and back with it, so whoever ends up holding the server also holds its
    // clean-up slot.
    LocalHostOutcome outcome;
    outcome.generation = start.generation;
    outcome.reservation = std::move(reservation);
    outcome.close_lobby = start.relay_lobbies.close;
    platform::LocalServerLaunchConfig& launch = start.launch;
    // A failed start takes down what it made: the tunnel, the server and the
    // relay lobby.
    const auto give_up = [&] {
        if (outcome.tunnel) outcome.tunnel->stop();
        if (outcome.server) outcome.server->stop();
        if (outcome.lobby) {
            // The empty stop token cannot be triggered, so closing the lobby is not cut short by
            // the same cancel that led here.
            if (outcome.close_lobby) outcome.close_lobby(*outcome.lobby, {});
            wipe_relay_lobby_secrets(*outcome.lobby);
            outcome.lobby.reset();
        }
    };
    try {
        if (start.cancel->load()) {
            outcome.error = "Local server startup was cancelled";
            return outcome;
        }
        if (start.request) {
            // The lobby is opened before the server is launched, because the server receives its
            // listing through its environment at start. The stop token lets a cancel reach this
            // request while it is under way.
            RelayLobbyGrant grant = start.relay_lobbies.open(*start.request, start.stop);
            if (!grant.lobby) {
                outcome.error = grant.message.empty() ? relay_lobby_refused : grant.message;
                return outcome;
            }
            outcome.lobby = std::move(grant.lobby);
            if (launch.kind == platform::LocalServerLaunchKind::map_creator &&
                grant.account_id.empty()) {
                outcome.error = "Editor owner identity is unavailable.";
                give_up();
                return outcome;
            }
            list_through(*outcome.lobby, grant, launch);
            // Asked again since opening the lobby can take a while. From here on a cancel has
            // something to undo, so it goes through give_up.
            if (start.cancel->load()) {
                outcome.error = "Local server startup was cancelled";
                give_up();
                return outcome;
            }
        }
        // Another program may take the allocated port before the server binds
        // it (a second client hosting on this machine): the start moves on to
        // the next port, a few times.
        bool ready = false;
        const char* ready_via = "native bridge";
        // A further round happens only after a lost port; success, an error or a failed launch
        // leaves the loop.
        for (int attempt = 1; !ready && outcome.error.empty(); ++attempt) {
            // The process from the previous round is stopped before its object is replaced.
            if (outcome.server) outcome.server->stop();
            outcome.server = std::make_unique<platform::LocalServerProcess>();
            if (!outcome.server->start(launch, outcome.error)) break;
            const std::uint16_t port = outcome.server->port();
            log_hosting("process started on UDP " + std::to_string(port));
            // The clock starts anew for each process, so time spent on a port that was lost does
            // not shorten the next attempt.
            const auto deadline = Clock::now() + ready_limit;
            auto next_probe = Clock::now() + first_probe_delay;
            bool lost = false;
            while (!ready && !lost && outcome.error.empty()) {
                if (start.cancel->load()) {
                    outcome.error = "Local server startup was cancelled";
                } else if (outcome.server->lost_port()) {
                    // Tested before the check for an exit, so a server that ended because it lost
                    // its port leads to another port and not to a failed start.
                    lost = true;
                } else if (!outcome.server->running()) {
                    outcome.error = "The local Quarrion server exited during startup";
                } else {
                    switch (outcome.server->status()) {
                        case platform::LocalServerStatus::ready:
                            ready = true;
                            break;
                        case platform::LocalServerStatus::stopping:
                        case platform::LocalServerStatus::stopped:
                        case platform::LocalServerStatus::failed:
                            outcome.error =
                                "The local server could not finish starting. Check its startup "
                                "log.";
                            break;
                        case platform::LocalServerStatus::unknown:
                            // Only the server's own socket may answer for it.
                            if (Clock::now() >= next_probe && outcome.server->holds_port()) {
                                const network::DiscoveryResult probe = network::probe_lan_server(
                                    network::ServerEndpoint{"127.0.0.1", port}, probe_timeout);
                                if (probe.error.empty() && !probe.servers.empty()) {
                                    // An answer proves a server is up, and the mode shows that it
                                    // runs the requested match. A different mode ends the start
                                    // with an error and is not probed again.
                                    if (probe.servers.front().mode == launch.mode) {
                                        ready = true;
                                        ready_via = "LAN probe";
                                    } else {
                                        outcome.error =
                                            "The local server started with the wrong game mode.";
                                    }
                                    // Leaves the switch without the wait below; the loop's
                                    // condition then sees either ready or the error.
                                    break;
                                }
                                // Counted from the end of the probe, so a probe that used its
                                // whole time-out is still followed by a full pause.
                                next_probe = Clock::now() + probe_interval;
                            }
                            // A server without a status and without an answer waits like one that
                            // says it is starting, under the same deadline.
                            [[fallthrough]];
                        case platform::LocalServerStatus::starting:
                            if (Clock::now() >= deadline)
                                outcome.error =
                                    "The local Quarrion server did not become ready in 20 seconds";
                            else
                                std::this_thread::sleep_for(ready_poll);
                            break;
                    }
                }
            }
            if (!lost) break;
            log_hosting("another program took UDP " + std::to_string(port));
            // The fifth lost port ends the start. Port 5,000 taken on the first attempt would mean
            // trying up to 5,004 if the server gets the ports it prefers.
            if (attempt == port_attempts) {
                outcome.error = "The local server found no free UDP port in " +
                                std::to_string(port_attempts) + " tries.";
                break;
            }
            // Adding one to 65,535 would give 0 in 16 bits, which names no port, so the search
            // goes on from 1.
            launch.preferred_port = port == 65'535 ? 1 : static_cast<std::uint16_t>(port + 1);
        }
        // The server's copy of the listing credential is in its environment.
        for (auto& [name, value] : launch.environment)
            wipe(value);
        if (outcome.error.empty() && outcome.lobby) {
            // The tunnel comes last because it needs the port the ready server is bound to. If it
            // fails, the error goes back without the server's log, since the server itself did
            // start.
            outcome.tunnel = std::make_unique<platform::RelayHostTunnel>();
            if (!outcome.tunnel->start(
                    tunnel_for(*outcome.lobby, outcome.server->port(), launch.max_players),
                    outcome.error)) {
                give_up();
                return outcome;
            }
            // The tunnel keeps the key; the lobby keeps only what closes it.
            wipe(outcome.lobby->host_key);
        }
        if (!outcome.error.empty()) {
            // The loop above ran at least once to get here with an error, so outcome.server is
            // set. The secrets are blanked before the tail joins the error, which goes on to the
            // log and the status line.
            std::string tail = log_tail(outcome.server->log_path());
            hide_room_secrets(tail, launch);
            if (!tail.empty()) outcome.error += "\n" + tail;
            give_up();
            return outcome;
        }
        log_hosting(std::string("local server ready via ") + ready_via);
        const std::uint16_t port = outcome.server->port();
        ServerConnectRequest& request = outcome.request;
        // The hosting player joins over the loopback address even when the match is public; the
        // relay carries the others. arm_room_admin_claim relies on this same address to recognise
        // the own server.
        request.host = "127.0.0.1";
        request.port = port;
        request.identifier = network::ServerEndpoint{request.host, port}.identifier();
        request.map = launch.map;
        request.mode = std::move(start.title);
        request.ui_skin = std::move(start.skin);
        request.classic = start.classic;
    } catch (const std::exception& error) {
        // Caught here because an exception that left the worker would be rethrown by the future's
        // get on the main thread, with the server and the lobby still up.
        outcome.error = std::string("Local server startup failed: ") + error.what();
        give_up();
    } catch (...) {
        outcome.error = "Local server startup failed unexpectedly.";
        give_up();
    }
    return outcome;
}

void HostingRoomImpl::pump_local_match_start() {
    // Runs in three steps whose order matters: first the server already held, then a start the
    // player walked away from, then the worker's result. A cancel in the second step clears the
    // generation, so a worker that finished in the same tick is treated as stale in the third.
    const bool tunnel_stopped = local_host.tunnel && !local_host.tunnel->running();
    if (local_host.server && (!local_host.server->running() || tunnel_stopped)) {
        std::string message = "The hosted server stopped unexpectedly.";
        // A server that still runs means it was the tunnel that stopped, so the tunnel is present
        // and its own error explains the end best.
        if (local_host.server->running()) {
            message = local_host.tunnel->last_error();
            if (message.empty()) message = "The public relay tunnel of the hosted match stopped.";
        }
        log_hosting(message);
        services_.social->queue_social_start_failed("The client-owned local server stopped");
        services_.world.teardown_tutorial(false, false);
        services_.navigation.leave_match_instant();
        release_owned_local_match_host();
        services_.say_on_active_screen(std::move(message));
    } else if (local_host.server && !services_.live.has_connection() &&
               !services_.live.view().map_transition_pending &&
               std::ranges::none_of(services_.navigation.stack(),
                                    [](ui::ScreenId id) { return match_screen_id(id); })) {
        // The player left the hosted match; its lobby hears that it is over.
        if (services_.social->hosting_for_lobby())
            services_.social->queue_social_start_failed("The host left the match.");
        // Reached when there is no connection, no map change pending and no match screen on the
        // stack. A pending map change thus does not cost the host its server.
        release_owned_local_match_host();
    }

    // Leaving the loading screen while the server starts cancels the start.
    if (local_host.generation != 0 && local_host.loading_shown &&
        std::ranges::none_of(services_.navigation.stack(), [](ui::ScreenId id) {
            return static_cast<FrontendScreen>(id) == FrontendScreen::GameLoading;
        })) {
        // Depends on loading_shown, so a start whose loading screen was not put up is not mistaken
        // for a canceled one.
        log_hosting("the host canceled the match startup");
        if (services_.social->hosting_for_lobby())
            services_.social->queue_social_start_failed("The host canceled the match startup.");
        release_owned_local_match_host();
        services_.say_on_active_screen("The match startup was canceled.");
    }

    if (local_host.start.valid() &&
        local_host.start.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        // The zero wait above just polls, so the tick does not block on the worker. Taking the
        // result also empties the future, which is what lets the next start pass the busy check.
        LocalHostOutcome outcome = local_host.start.get();
        log_hosting("startup worker completed");
        if (outcome.generation != local_host.generation) {
            // The start was canceled meanwhile, so nothing is shown; whatever the worker brought
            // up goes straight to the clean-up queue.
            retire_local_host(std::move(outcome));
        } else {
            // Cleared whichever way the start went: the start is over, and the check for a missing
            // loading screen must no longer apply to it.
            local_host.generation = 0;
            local_host.cancel.reset();
            // The server can also stop between the worker's last look and this tick. The error is
            // then empty and the branch below supplies its own message.
            if (outcome.error.empty() && outcome.server && outcome.server->running()) {
                const std::uint16_t port = outcome.server->port();
                local_host.server = std::move(outcome.server);
                local_host.tunnel = std::move(outcome.tunnel);
                local_host.lobby = std::move(outcome.lobby);
                local_host.close_lobby = std::move(outcome.close_lobby);
                // The slot stays with the server for as long as it is held, and
                // release_owned_local_match_host passes both on together.
                local_host.reservation = std::move(outcome.reservation);
                // Steam players reach the match through the host tunnel once
                // the relays are up; the status names it then.
                services_.steam->start_steam_host(
                    port, local_host.lobby ? local_host.lobby->server_id : "");
                services_.say_on_active_screen("Local server ready on UDP " + std::to_string(port));
                // A social lobby's server is published to the lobby first;
                // its members and the owner connect once it is.
                if (services_.social->hosting_for_lobby() && local_host.lobby)
                    services_.social->hold_social_connect_request(outcome.request);
                else
                    services_.live.begin_match_loading(outcome.request);
            } else {
                const std::string message =
                    outcome.error.empty() ? std::string("The client-owned local server stopped")
                                          : outcome.error;
                if (services_.social->hosting_for_lobby())
                    services_.social->fail_social_host_start(message);
                else
                    show_host_start_failure(message);
                services_.projects->forget_session_project();
                retire_local_host(std::move(outcome));
            }
        }
    }
    pump_local_host_flags();
}

void HostingRoomImpl::show_host_start_failure(const std::string& message) {
    services_.live.fail_match_loading(live_match_messages::connection_failed_key);
    // The log gets the whole message with the server's log tail, while the screen gets the single
    // line made from it.
    log_hosting(message);
    // Said where the player lands, the screen the match was started from.
    services_.navigation.leave_match_instant();
    services_.say_on_active_screen(host_start_failure_status(message));
}

void HostingRoomImpl::retire_local_host(LocalHostOutcome outcome) {
    // Nothing was brought up, so no task is queued and the reservation is given back unused. After
    // give_up the lobby is already gone from the outcome, so it is not closed a second time; the
    // stopped server and tunnel still go to the queue to be destroyed.
    if (!outcome.server && !outcome.tunnel && !outcome.lobby) return;
    retire_local_server(std::move(outcome.server), std::move(outcome.tunnel),
                        std::move(outcome.lobby), std::move(outcome.close_lobby),
                        std::move(outcome.reservation));
}

void HostingRoomImpl::retire_local_server(std::unique_ptr<platform::LocalServerProcess> server,
                                          std::unique_ptr<platform::RelayHostTunnel> tunnel,
                                          std::optional<RelayLobby> lobby, RelayLobbyClose close,
                                          core::DeferredCleanupQueue::Reservation reservation) {
    // Counted on this thread before the task is queued, so the next flag update already reports
    // the clean-up as pending. The task counts down as its last step.
    local_host.closing->fetch_add(1);
    // The results the server writes as it stops go up soon after.
    services_.identity.hurry_hosted_results();
    // A packaged_task accepts a callable that can be moved but not copied, as the captured unique
    // pointers make this one. The lambda is mutable because it resets what it captured.
    std::packaged_task<void()> task(
        [retired_tunnel = std::move(tunnel), retired = std::move(server), lobby = std::move(lobby),
         close = std::move(close), closing = local_host.closing]() mutable {
            retired_tunnel.reset();  // sends the relay its close
            retired.reset();         // stops the server and deletes its session folder
            if (lobby) {
                // The close is handed the lobby as it stands, so the secrets are wiped after the
                // call and not before.
                if (close) close(*lobby, {});
                wipe_relay_lobby_secrets(*lobby);
            }
            closing->fetch_sub(1);
        });
    reservation.defer(std::move(task));
}

void HostingRoomImpl::release_owned_local_match_host() {
    services_.steam->stop_steam_host();
    services_.projects->forget_session_project();
    services_.social->forget_hosted_lobby_server();
    // A start still on its worker is told in two ways: the flag is polled between steps and in the
    // waiting loop, and the stop request reaches the relay lobby call. The worker keeps its own
    // pointer to the flag, so dropping this one changes nothing for it.
    if (local_host.cancel) local_host.cancel->store(true);
    local_host.start_stop.request_stop();
    local_host.cancel.reset();
    // From here the worker's outcome no longer matches, so pump_local_match_start retires it when
    // it arrives.
    local_host.generation = 0;
    local_host.loading_shown = false;
    wipe(local_host.admin_password);
    wipe(local_host.creator_token);
    local_host.host_claimed = false;
    room_admin_claim = {};
    if (local_host.server || local_host.tunnel || local_host.lobby)
        retire_local_server(std::move(local_host.server), std::move(local_host.tunnel),
                            std::move(local_host.lobby), std::move(local_host.close_lobby),
                            std::move(local_host.reservation));
    // Moving from an optional leaves it engaged with a moved-from value, so it must be emptied by
    // hand, or the next release would see a lobby that is no longer there.
    local_host.lobby.reset();
    local_host.close_lobby = {};
    local_host.reservation = {};
    pump_local_host_flags();
}

void HostingRoomImpl::arm_room_admin_claim() {
    const LiveMatchState& live = services_.live_match;
    // Any earlier claim is dropped first, so a match on someone else's server leaves none armed.
    // Address and port must both be those of the held server.
    room_admin_claim = {};
    if (!local_host.server || !live.active_request || live.active_request->host != "127.0.0.1" ||
        live.active_request->port != local_host.server->port())
        return;
    // The already-claimed mark stays: after a map change the claim is the
    // admin password's.
    const std::int64_t due = std::int64_t{live.client_data_sequence} + room_admin_claim_delay;
    room_admin_claim.armed = true;
    room_admin_claim.due_sequence = static_cast<std::int32_t>(
        std::min<std::int64_t>(due, std::numeric_limits<std::int32_t>::max()));
}

void HostingRoomImpl::pump_local_host_flags() {
    // While a start runs, starting and launching are both true. After a cancel the future is still
    // valid but the generation is 0, so both turn false and clean-up is pending until the worker
    // is collected.
    local_match_starting = local_host.generation != 0;
    // A start the player canceled winds down on its worker: that is the
    // previous server's clean-up, not a start in progress.
    const bool canceled_start_running = local_host.start.valid() && local_host.generation == 0;
    local_server_launching = local_host.start.valid() && !canceled_start_running;
    local_server_cleanup_pending = local_host.closing->load() > 0 || canceled_start_running;
}

bool HostingRoomImpl::match_starting() const {
    return local_match_starting;
}

bool HostingRoomImpl::server_launching() const {
    return local_server_launching;
}

bool HostingRoomImpl::server_cleanup_pending() const {
    return local_server_cleanup_pending;
}

bool HostingRoomImpl::has_local_host_start() const {
    return local_host.generation != 0;
}

bool HostingRoomImpl::local_host_in_use() const {
    // Unlike has_local_host_start, this stays true while a canceled start winds down on its
    // worker, and also while a server is held that has already stopped.
    return local_host.start.valid() || local_host.server;
}

bool HostingRoomImpl::holds_local_server() const {
    return local_host.server != nullptr;
}

bool HostingRoomImpl::local_server_running() const {
    return local_host.server && local_host.server->running();
}

const std::optional<RelayLobby>& HostingRoomImpl::hosted_relay_lobby() const {
    return local_host.lobby;
}

bool HostingRoomImpl::take_due_room_admin_claim(std::int32_t sequence) {
    // Compares with less-than, so a jump past the due sequence still triggers the claim. Disarming
    // it makes the claim go out once per arming.
    if (!room_admin_claim.armed || sequence < room_admin_claim.due_sequence) return false;
    room_admin_claim.armed = false;
    return true;
}

std::string HostingRoomImpl::room_admin_command() const {
    return platform::local_room_admin_command(local_host.creator_token, local_host.admin_password,
                                              local_host.host_claimed);
}

void HostingRoomImpl::mark_host_claimed() {
    local_host.host_claimed = true;
}

std::unique_ptr<HostingRoom> HostingRoom::make(HostingServices services,
                                               RelayLobbyService relay_lobbies) {
    return std::make_unique<HostingRoomImpl>(std::move(services), std::move(relay_lobbies));
}

HostingRoomImpl::HostingRoomImpl(HostingServices services, RelayLobbyService relay_lobbies)
    : services_(std::move(services)), relay_lobbies(std::move(relay_lobbies)) {}
// The future comes from std::async, so destroying it waits for a start worker that is still
// running.
HostingRoomImpl::~HostingRoomImpl() = default;

}  // namespace quarrion::frontend
