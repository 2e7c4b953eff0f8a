#pragma once
// The Steam room: the Steam runtime, the two Steam tunnels of a match (the
// client tunnel a friend's match is joined through, the host tunnel in front
// of the client's own local server), the hosted match's rich presence and
// lobby, the joins Steam hands over (invites, Join Game, the launch command
// line) and the Workshop sync that brings subscribed maps into create match.
//
// The room's state is its own: the other rooms, the shell's routing and the
// screens' drawing change it through the named functions below and read it
// through view(). A join Steam handed over that waits for the sign-in is
// the room's own notice on the sign-in screen, with the CANCEL JOIN that
// drops it; what the room says of a join or a hosted match elsewhere is said
// on the screen the player is on.
//
// Thread: the frontend thread runs every function here. Two tasks run off it
// (std::async): steam_lobby_lookup resolves an invited lobby to its connect
// text, steam_lobby_creation creates the hosted match's lobby; both only call
// the runtime, whose calls are safe from any thread. steam_join_lookup's
// worker looks up the server names that joins give. The runtime keeps its own
// dispatch thread and the Workshop sync service its own worker.
//
// It is made with its places (the runtime's library directory, the Workshop
// maps folder: SteamPlaces) and the services it uses (SteamServices): the
// screens' stack, the frontend's clock (the host's wait for the relays, the
// join window and tasks, the runtime's retries, the Workshop pass interval),
// what it says on the screen the player is on, the client world (its input
// cleared when the overlay opens), and the rooms it calls: live
// (begin_match_loading, start_match_transport, fail_match_loading,
// fail_match_entry, the presence label), hosting (holds_local_server), create match (its custom
// maps refreshed after a Workshop pass), identity (account_ready, the native
// Steam client), input (cancel_pointer_capture, menu_input_blocked), cue
// (stop_all_sounds), editor (its prefab control's inputs cleared when the
// overlay opens) and projects (the user-made maps menu told the app Steam
// attached the client as).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/match/server_connect_request.h"
#include "frontend/match/steam_join_task.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/room_result.h"
#include "platform/steam/steam_connect.h"
#include "platform/steam/steam_networking.h"
#include "platform/steam/steam_overlay_input_gate.h"
#include "platform/steam/steam_workshop.h"
#include "ui/draw_list.h"

namespace quarrion::world {
class TutorialWorldSession;
}  // namespace quarrion::world

namespace quarrion::frontend {

class CreateMatchRoom;
class CueRoom;
class EditorRoom;
class HostingRoom;
class InputRoom;
class LiveMatchRoom;
class ProjectsRoom;
class IdentityRoom;

// What the room uses of the frontend, valid while the room is.
struct SteamServices {
    FrontendNavigationModel& navigation;
    const std::function<std::chrono::steady_clock::time_point()>& clock;
    // What the room says of a join or a hosted match off the sign-in
    // screen, on the screen the player is on.
    std::function<void(std::string)> say_on_active_screen;
    // The client world (none between matches).
    const std::unique_ptr<world::TutorialWorldSession>& client_world;
    LiveMatchRoom& live;
    HostingRoom& hosting;
    CreateMatchRoom& create_match;
    IdentityRoom& identity;
    InputRoom& input;
    CueRoom& cue;
    EditorRoom& editor;
    ProjectsRoom& projects;
};

// What the room shows its readers: the runtime and the two tunnels, read
// only, the join waiting for the match flow or for its tunnel, and the
// hosted match's Steam id, lobby and the lobby's creation; valid while the
// room is.
struct SteamRoomView {
    const platform::SteamNetworkingRuntime& runtime;
    const platform::SteamP2PClient& client_tunnel;
    const platform::SteamP2PHost& host_tunnel;
    // Why the runtime's last start failed (empty once it started).
    const std::string& unavailable_reason;
    // A join Steam handed over, waiting for the match flow.
    const std::optional<platform::SteamJoinTarget>& pending_join;
    // The step of the join waiting for its tunnel; none without one.
    std::optional<SteamJoinStep> tunnel_join_step;
    // The host waiting for the relays; the Steam id a running host is hosted
    // under (0 when none), its lobby (0 when none), the lobby's creation in
    // flight and whether it is left as soon as it exists.
    bool host_waiting;
    std::uint64_t hosted_steam_id;
    std::uint64_t hosted_lobby;
    bool lobby_creation_running;
    bool leave_lobby_when_created;
    // The Workshop sync service runs (made once the runtime is ready).
    bool workshop_sync_running;
    // While the Steam overlay shows it has the keys, the text and the pointer.
    bool overlay_open;
};

// Where the room finds the Steamworks library (beside the program) and keeps
// the subscribed Workshop maps.
struct SteamPlaces {
    std::filesystem::path library_directory;
    std::filesystem::path workshop_maps;
};

class SteamRoom {
public:
    SteamRoom(const SteamRoom&) = delete;
    SteamRoom& operator=(const SteamRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (steam_room_impl.h, which only its sources include).
    static std::unique_ptr<SteamRoom> make(SteamServices services, SteamPlaces places);
    virtual ~SteamRoom() = default;

    virtual SteamRoomView view() const = 0;

    // The runtime, found beside the program.
    // The start's one try, without waiting: when it fails, the ways in try
    // again later.
    virtual void try_steam_runtime_at_start() = 0;
    virtual bool steam_ready() const = 0;
    virtual std::uint64_t steam_id() const = 0;
    virtual std::string steam_persona_name() const = 0;
    virtual std::vector<platform::SteamFriendMatch> steam_friend_matches() const = 0;
    // Every Steam friend, with his match's connect text when he is in one.
    virtual std::vector<platform::SteamFriendMatch> steam_friends() const = 0;
    // The launch parameters Steam started the client with.
    virtual std::string steam_launch_command_line() const = 0;
    // While the Steam overlay shows it has the keys, the text and the pointer.
    virtual bool steam_overlay_open() const = 0;
    // Ends Steam hosting, the client tunnel and the lobby tasks, then the
    // runtime; the Workshop sync is stopped before it.
    virtual void stop_steam() = 0;

    // The Steam way in, each tick: the overlay's hold on input, the joins
    // Steam hands over, the runtime's retries, the hosted match, the join
    // waiting for its tunnel and the Workshop sync.
    virtual void pump_steam_integration() = 0;
    // Keeps a join for the match flow unless it is unreadable (logged), the
    // own hosted match, or repeated within 5 s; a server named rather than
    // given by its address is looked up first, off this thread.
    virtual void queue_steam_join(std::optional<platform::SteamJoinTarget> target,
                                  std::string_view source) = 0;
    // The joins Steam handed over since the last take, queued.
    virtual void take_steam_join_requests() = 0;
    // The player's CANCEL on the notice of a join waiting for the match
    // flow: the join is dropped (true when one waited).
    virtual bool dismiss_pending_steam_join() = 0;
    // The notice of a join waiting for the match flow, with its CANCEL, on
    // the screens it waits on; a press on that CANCEL (true: taken).
    virtual void append_pending_join_notice(FrontendScreen screen, ui::DrawList& list) const = 0;
    virtual bool press_pending_join_notice(FrontendScreen screen, ui::Point point) = 0;

    // The Workshop maps: a pass asked when create match opens, at most every
    // 15 s; the service goes before the runtime stops.
    virtual void request_workshop_sync() = 0;
    virtual void stop_workshop_sync() = 0;

    // Joining a friend's match through the client tunnel.
    // Whether the request points at the local end of the running client tunnel.
    virtual bool request_uses_steam_tunnel(const ServerConnectRequest& request) const = 0;
    virtual bool targets_running_steam_tunnel(const ServerConnectRequest& request) const = 0;
    // Starts the join over the relay network (or, without Steam, over the
    // request's direct endpoint); its failure goes back to the entry step.
    virtual RoomResult begin_steam_transport(const ServerConnectRequest& request,
                                             std::uint32_t timeout_ms, std::string player_name) = 0;
    // The client tunnel's loopback port, which the match connection talks to.
    virtual std::uint16_t client_tunnel_port() const = 0;
    // The next connection through the client tunnel takes it over from the
    // one retired.
    virtual void expect_tunnel_game_connection() = 0;
    virtual void stop_steam_client_tunnel() = 0;
    virtual void publish_match_presence(const ServerConnectRequest& request) = 0;

    // Hosting over Steam.
    // Opens the hosted match on `port` to Steam players. It never waits: the
    // relays are awaited by pump_steam_host, tick by tick, and
    // hosted_steam_id is set once the host runs. False when Steam cannot host.
    virtual bool start_steam_host(std::uint16_t port, std::string server_identity) = 0;
    // Ends Steam hosting: the waiting or running host, its presence and its
    // lobby (left once created when its creation still runs).
    virtual void stop_steam_host() = 0;
    // The Steam overlay's invite dialog for the match hosted over Steam;
    // false without a ready runtime, without a hosted match or when the
    // dialog does not open.
    virtual bool invite_to_hosted_match() = 0;
    // For a player without an online account, whose friends come through
    // Steam: the invite dialog for the match hosted over Steam, or, before
    // it runs, for the match this player's START GAME hosts (its connect
    // text is the player's Steam id). False when the overlay cannot open it.
    virtual bool invite_steam_friends() = 0;

protected:
    SteamRoom() = default;
};

}  // namespace quarrion::frontend
