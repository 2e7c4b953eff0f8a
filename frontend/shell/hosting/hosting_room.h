#pragma once
// The hosting room: matches hosted on this computer. It owns the local
// server's start (the create-match screen's local match, a lobby's match and
// the map creator's), the hosted server with its relay tunnel and relay lobby
// when the match is public, the room secrets and the hosting player's room
// admin claim, and the flags create match reads while a start or a clean-up
// runs. It has no screen of its own: a start shows the loading screen.
//
// Thread: the frontend thread runs every function here except
// run_local_host_start, the start worker (std::async, local_host.start): it
// opens the relay lobby, starts the server and its relay tunnel and waits for
// the server to be ready, reading only what it was handed. A retired server,
// tunnel and lobby go to the local-host clean-up queue (its reservation),
// whose worker stops and closes them off the frontend thread.
//
// Services (HostingServices): the config, the navigation, what the room says
// on the screen the player is on, the match's UI skin, the live match (the
// running request and ClientData sequence the claim waits for) and the
// local-host clean-up queue.
//
// Other rooms: live_room (begin_loading_screen, show_loading_status,
// begin_match_loading, fail_match_loading, has_connection), steam_room
// (steam_ready, steam_id, start_steam_host, stop_steam_host), social_room
// (hold_social_connect_request, fail_social_host_start,
// queue_social_start_failed and its lobby's hosted-match records),
// world_room (teardown_tutorial), identity_room (its identity service for the
// relay lobbies and the hosted results' next upload), create_match_room (its
// menu), projects_room (the map-creator maps folder).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/deferred_cleanup_queue.h"
#include "frontend/match/server_connect_request.h"
#include "frontend/screens/create_match/create_match_configuration.h"
#include "frontend/shell/room_result.h"
#include "frontend/shell/steam/relay_lobby_service.h"
#include "platform/hosting/local_server_launch_config.h"
#include "platform/hosting/local_server_process.h"
#include "platform/hosting/relay_host_tunnel.h"

namespace quarrion::frontend {

class CreateMatchRoom;
class FrontendNavigationModel;
class IdentityRoom;
class LiveMatchRoom;
class ProjectsRoom;
class SocialRoom;
class SteamRoom;
class WorldRoom;
struct HostingRoomView;
struct LiveMatchState;
struct NativeFrontendConfig;

// What the room uses of the frontend, valid while the room is.
struct HostingServices {
    const NativeFrontendConfig& config;
    FrontendNavigationModel& navigation;
    // What a start, a stop or a failure says, on the screen the player is on.
    std::function<void(std::string)> say_on_active_screen;
    // The skin the loading screen and the match draw with; a start sets it.
    std::string& match_ui_skin;
    const LiveMatchState& live_match;
    // Where a retired server, tunnel and lobby are stopped and closed.
    core::DeferredCleanupQueue& local_host_cleanup;
    CreateMatchRoom& create_match;
    IdentityRoom& identity;
    LiveMatchRoom& live;
    WorldRoom& world;
    // The slots of the rooms made after this one, which name it; filled
    // before any call.
    const std::unique_ptr<ProjectsRoom>& projects;
    const std::unique_ptr<SteamRoom>& steam;
    const std::unique_ptr<SocialRoom>& social;
};

// The bundle a new client-owned server starts from, or why none may start.
struct HostableServerBundle {
    std::optional<std::filesystem::path> folder;  // present when a server may start
    std::string error;                            // else the refusal
};

class HostingRoom {
public:
    HostingRoom(const HostingRoom&) = delete;
    HostingRoom& operator=(const HostingRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (hosting_room_impl.h, which only its sources include).
    static std::unique_ptr<HostingRoom> make(HostingServices services,
                                             RelayLobbyService relay_lobbies);
    virtual ~HostingRoom() = default;

    virtual HostingRoomView view() const = 0;

    // The configured match's server started, or why it was refused, for the
    // caller to say on its screen.
    virtual RoomResult start_local_match(const CreateMatchConfiguration& configuration,
                                         bool publish) = 0;
    // No folder while a server runs or starts already (`busy_message`) or
    // while the hosting gate refuses.
    virtual HostableServerBundle hostable_local_server_bundle(std::string_view busy_message) = 0;
    // With a relay lobby request the match is public: listed by the online
    // service and reachable through its relay. A start refused at once comes
    // back for the caller to say.
    virtual RoomResult begin_owned_local_server(
        platform::LocalServerLaunchConfig launch, const std::string& title, bool classic,
        const std::string& skin, std::optional<RelayLobbyRequest> request = std::nullopt) = 0;
    // Once a tick: the start worker's answer taken, a hosted server that
    // stopped or was left released, a start left on its loading screen
    // canceled.
    virtual void pump_local_match_start() = 0;
    virtual void show_host_start_failure(const std::string& message) = 0;

    // What create match and the lobby read of the hosting state: whether a
    // start runs, whether its start worker runs, and whether the previous
    // server's clean-up holds its slot (or a start the player canceled still
    // winds down on its worker).
    virtual bool match_starting() const = 0;
    virtual bool server_launching() const = 0;
    virtual bool server_cleanup_pending() const = 0;
    // Whether a start is current: from begin_owned_local_server until its
    // worker's answer is taken or the host is released.
    virtual bool has_local_host_start() const = 0;
    // Whether a start worker runs or a hosted server is held.
    virtual bool local_host_in_use() const = 0;
    virtual bool holds_local_server() const = 0;
    virtual bool local_server_running() const = 0;
    // The relay lobby of the hosted public match.
    virtual const std::optional<RelayLobby>& hosted_relay_lobby() const = 0;

    // Ending a hosted match.
    virtual void release_owned_local_match_host() = 0;

    // The room admin claim.
    // Called when a match goes live: on the client's own local server the
    // room admin claim is armed for 120 state packets later.
    virtual void arm_room_admin_claim() = 0;
    // Disarms and answers true once the claim is armed and `sequence` has
    // reached the one it waits for.
    virtual bool take_due_room_admin_claim(std::int32_t sequence) = 0;
    // The chat line that claims the room: it carries a room secret and goes
    // to the server and nowhere else. Empty without one.
    virtual std::string room_admin_command() const = 0;
    virtual void mark_host_claimed() = 0;

    // What the start worker is handed, and what it hands back.
    struct LocalHostStart {
        std::uint64_t generation = 0;
        platform::LocalServerLaunchConfig launch;
        std::string title;
        bool classic = false;
        std::string skin;
        std::optional<RelayLobbyRequest> request;
        RelayLobbyService relay_lobbies;
        std::shared_ptr<std::atomic<bool>> cancel;
        std::stop_token stop;
    };
    struct LocalHostOutcome {
        std::uint64_t generation = 0;
        std::unique_ptr<platform::LocalServerProcess> server;  // may be empty
        std::unique_ptr<platform::RelayHostTunnel> tunnel;     // a public match's
        std::optional<RelayLobby> lobby;                       // a public match's
        RelayLobbyClose close_lobby;                           // of the service that opened it
        ServerConnectRequest request;                          // joins the ready server
        std::string error;                                     // empty on success
        core::DeferredCleanupQueue::Reservation reservation;
    };
    // Local hosting: the start worker and its generations, the hosted server
    // with its clean-up slot, the room secrets and the count of retired
    // servers still closing.
    struct LocalHostState {
        std::future<LocalHostOutcome> start;
        std::uint64_t next_generation = 1;
        std::uint64_t generation = 0;  // the current start's; 0 when none
        std::shared_ptr<std::atomic<bool>> cancel;
        bool loading_shown = false;
        std::unique_ptr<platform::LocalServerProcess> server;
        std::unique_ptr<platform::RelayHostTunnel> tunnel;  // a public match's
        std::optional<RelayLobby> lobby;                    // a public match's
        RelayLobbyClose close_lobby;                        // the lobby's service's
        std::stop_source start_stop;                        // the running start's
        core::DeferredCleanupQueue::Reservation reservation;
        std::string admin_password;  // never logged
        std::string creator_token;   // never logged
        bool host_claimed = false;
        std::shared_ptr<std::atomic<int>> closing = std::make_shared<std::atomic<int>>(0);
    };
    // The room admin claim (arm_room_admin_claim arms it, the live room sends
    // it): whether it waits and the ClientData sequence it waits for. The
    // secrets and the already-claimed mark are local_host's.
    struct RoomAdminClaim {
        bool armed = false;
        std::int32_t due_sequence = 0;
    };

protected:
    HostingRoom() = default;
};

// What the room shows the other rooms and the tests: the local host (the
// start worker's future, the hosted server with its tunnel and relay lobby,
// the room secrets and the already-claimed mark) and the room admin claim,
// read-only, valid while the room is.
struct HostingRoomView {
    const HostingRoom::LocalHostState& local_host;
    const HostingRoom::RoomAdminClaim& room_admin_claim;
};

}  // namespace quarrion::frontend
