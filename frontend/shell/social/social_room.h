#pragma once
// The social room: friends, invitations and the player's lobby.
//
// Owns the friends-and-lobby screen (FrontendScreen::FriendsLobby, its
// model and its draw list with its notice), the one social client (made
// fresh for each account), the lobby glue's state between ticks
// (SocialLobbyState: the lobby request, the create-match screen's view of
// the lobby and its chat, the owner's settings, start and publication, the
// leave and the lobby match a member follows), the lobby join, the lobby
// flags the map editor's lobby reads too and the frontend-wide social
// request counter. The create-match screens are the view of the player's
// lobby: this room fills them through the create-match room.
//
// The room's state is its own: the other rooms, the shell's routing and the
// screen's drawing change it through the named functions below and read it
// through view(). What it says of the player's friends and lobby goes on the
// screen the player is on (say): on the friends screen, that screen's own
// notice, drawn by the room and gone when the player leaves the screen;
// elsewhere the notice line of the screen on top (the create-match pages and
// the map editor's lobby draw theirs, the shell every other screen's), or
// the HUD's banner in a match.
//
// Threads: the frontend thread runs every function here (pump_social and
// pump_social_lobby_join once a tick). The social client runs two worker
// threads of its own, its read lane (syncs and reads) and its write lane
// (actions), each calling the transport: the identity service's social
// request, or the one handed in at the room's making (the configuration's
// stand-in). A lobby join starts the join's thread, which fetches the public
// server list and hands the outcome back under the join's mutex; leaving
// the lobby or its screen, and the frontend's stop, ask it to stop.
//
// It is made with the services it uses (SocialServices): the navigation
// (the lobby screens, back out of a closed lobby, leave_match_instant), the
// frontend's clock, the configuration (player_name, fixture_screen for the
// design preview, server_list_url and ca_file for the join), the match state
// (the match the player is in), what it says off the friends screen (on the
// screen the player is on), and the identity service a client's transport
// holds, and the rooms it calls:
// - create_match: view() (its model's configuration and chat lines),
//   show_lobby_players, show_lobby_chat, show_lobby_host_authority,
//   show_lobby_match_join, enable_lobby_member_management, show_lobby_name,
//   apply_lobby_configuration, restart_create_match_pages;
// - hosting: start_local_match, release_owned_local_match_host,
//   show_host_start_failure and the local host's server and relay lobby;
// - live: begin_match_loading and the loading screen's custom rules;
//   it sets the presence (show_match_presence) as a match goes live and ends;
// - projects: the map editor's lobby (sync_ugc_social_lobby,
//   begin_ugc_editor_loading, pump_ugc_social_settings, its pending start,
//   lobby id, requests and deadlines, and the social hooks
//   initialize_social_client installs);
// - input: set_text_input, play_menu_sound;
// - scores: open_other_player_profile;
// - steam: the Steam friends, their joins and the invite dialog;
// - world: teardown_tutorial.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/match/server_connect_request.h"
#include "frontend/screens/create_match/create_match_configuration.h"
#include "frontend/screens/create_match/create_match_menu_model.h"
#include "frontend/screens/friends/friends_lobby_menu_model.h"
#include "frontend/shell/screen_room.h"
#include "frontend/shell/shell_types.h"
#include "frontend/shell/social/social_lobby_state.h"
#include "frontend/shell/social/social_transport.h"
#include "frontend/ugc/ugc_editor_social.h"
#include "network/online/emberline_identity_service.h"
#include "ui/draw_list.h"
#include "ui/input_event.h"

namespace quarrion::network {
class EmberlineSocialClient;
struct EmberlineSocialFriend;
struct EmberlineSocialLobby;
struct EmberlineSocialSnapshot;
struct EmberlineSocialStatus;
}  // namespace quarrion::network

namespace quarrion::frontend {

class CreateMatchRoom;
class FrontendNavigationModel;
class HostingRoom;
class InputRoom;
class LiveMatchRoom;
class ProjectsRoom;
class ScoresRoom;
class SteamRoom;
class WorldRoom;
struct LiveMatchState;
struct NativeFrontendConfig;

// What the room uses of the frontend, valid while the room is.
struct SocialServices {
    FrontendNavigationModel& navigation;
    const std::function<std::chrono::steady_clock::time_point()>& clock;
    const NativeFrontendConfig& config;
    const LiveMatchState& live_match;  // the match the player is in
    // What the room says off the friends screen, on the screen the player
    // is on (the create-match and map-editor lobbies draw it).
    std::function<void(std::string)> say_on_active_screen;
    CreateMatchRoom& create_match;
    HostingRoom& hosting;
    // The identity service a client's transport holds; null without one.
    std::function<std::shared_ptr<network::EmberlineIdentityService>()> identity_service;
    InputRoom& input;
    LiveMatchRoom& live;
    ProjectsRoom& projects;
    // The scores room's slot: that room names this one and is made after
    // it; filled before any call.
    const std::unique_ptr<ScoresRoom>& scores;
    SteamRoom& steam;
    WorldRoom& world;
};

// What the social screens draw from and the other rooms and the tests read:
// the room's state, read-only, valid while the room is.
struct SocialRoomView {
    const FriendsLobbyMenuModel& friends_lobby;
    // The one social client (null before the first is made): its snapshot
    // and status.
    const network::EmberlineSocialClient* client;
    // The lobby glue's state between ticks and the lobby join.
    const SocialLobbyState& lobby;
    const SocialLobbyJoin& lobby_join;
    // The lobby request in flight (a lobby created, accepted or joined), the
    // leave queued behind it and the owner's start until its server is
    // published.
    bool lobby_request_in_flight;
    bool leave_after_lobby_request;
    bool lobby_match_starting;
    // What the friends screen says of the player's last action there (an
    // invitation sent, Steam's invite dialog); emptied when the screen is
    // entered.
    const std::string& friends_notice;
};

class SocialRoom : public ScreenRoom {
public:
    using SocialTransport = frontend::SocialTransport;
    SocialRoom(const SocialRoom&) = delete;
    SocialRoom& operator=(const SocialRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (social_room_impl.h, which only its sources include).
    static std::unique_ptr<SocialRoom> make(SocialServices services,
                                            std::function<SocialTransport()> transport_factory);
    virtual ~SocialRoom() = default;

    virtual SocialRoomView view() const = 0;

    // The one social client, made fresh for each account.
    virtual void initialize_social_client() = 0;
    // A client made when there is none or the last one stopped.
    virtual void ensure_social_client() = 0;
    // Whether a client runs: none between a sign-out and the next sign-in.
    virtual bool has_social_client() const = 0;
    // The client's snapshot; nothing without a client.
    virtual std::optional<network::EmberlineSocialSnapshot> social_snapshot() const = 0;
    virtual bool social_connected(std::chrono::steady_clock::time_point now) const = 0;
    // The account signed in (online: it may sync with the social service)
    // or signed out; the friends screen says which.
    virtual void sign_in_social(std::string account_id, bool online) = 0;
    virtual void sign_out_social() = 0;
    // The presence friends see: in a match on that server, or (empty)
    // online and in none.
    virtual void show_match_presence(std::string_view server_id) = 0;
    // The client and the lobby join stopped as the frontend stops.
    virtual void shut_down_social() = 0;

    // The frontend-wide social request counter: the next id taken; the id
    // the next take gives, without taking it; an id taken by a request
    // queued with it (the counter goes on from there).
    virtual std::uint64_t take_frontend_social_request_id() = 0;
    virtual std::uint64_t upcoming_social_request_id() const = 0;
    virtual void mark_social_request_id_taken(std::uint64_t id) = 0;

    // The friends-and-lobby screen: entered (and shown, with text input,
    // unless the navigation refuses).
    virtual void enter_friends_lobby(std::chrono::steady_clock::time_point now) = 0;
    virtual void open_friends_lobby(std::chrono::steady_clock::time_point now) = 0;
    // QUARRION_FIXTURE_SCREEN's "friends" and "friends/...": the friends
    // screen over the settled main menu, with the design preview's friends
    // and, by the text, its invitations, lobby, tab, a refused service or an
    // operation in flight. The shell asks once the start-up preload is done
    // and no start-up screen was opened; true: this one was (even when the
    // navigation then refused it, as once is all it is tried).
    virtual bool open_friends_fixture_screen() = 0;
    // The design preview's friends: the screen shows `snapshot` as if the
    // service had answered it, on `tab` when one is given.
    virtual void show_friends_preview(FriendsLobbySnapshot snapshot,
                                      std::optional<FriendsLobbyTab> tab = std::nullopt) = 0;
    // The screen's intents carried out.
    virtual void submit_social_intent(FriendsLobbyIntent intent) = 0;
    // The screen's input past its routes: a cancel drops the press, the
    // search field's erase, and the menu keys (true: the selection or the tab
    // moved).
    virtual void cancel_friends_pointer(std::chrono::steady_clock::time_point now) = 0;
    virtual void erase_friends_search_character() = 0;
    virtual bool handle_friends_lobby_input(ui::InputEvent event) = 0;

    // The lobby request in flight (a lobby created, accepted or joined) and
    // the leave queued behind it. begin_ and end_lobby_request set only the
    // flag (the map editor's lobby keeps its own request).
    virtual bool lobby_request_running() const = 0;
    virtual bool leaving_after_lobby_request() const = 0;
    virtual void queue_leave_after_lobby_request() = 0;
    virtual void cancel_leave_after_lobby_request() = 0;
    virtual void begin_lobby_request() = 0;
    virtual void end_lobby_request() = 0;

    // The create-match screens as the view of the player's lobby: shown
    // for the snapshot's lobby (or the client's active one; or a new lobby
    // asked for when there is none), kept in step with it, its chat and
    // member actions sent (true: queued), its settings queued, and the
    // lobby left.
    virtual bool on_create_match_screen() const = 0;
    virtual void open_social_match_lobby(const network::EmberlineSocialSnapshot& snapshot) = 0;
    virtual void open_active_match_lobby() = 0;
    virtual void open_or_create_match_lobby() = 0;
    virtual void sync_social_match_lobby(const network::EmberlineSocialSnapshot& snapshot,
                                         bool apply_configuration) = 0;
    virtual void apply_social_lobby_events(const network::EmberlineSocialSnapshot& snapshot) = 0;
    virtual bool send_active_lobby_chat(std::string_view text) = 0;
    virtual bool send_lobby_member_action(const CreateMatchMemberEffect& effect) = 0;
    virtual void queue_social_settings(const CreateMatchConfiguration& configuration) = 0;
    virtual bool leave_active_social_lobby() = 0;
    // Whether the player has no online account (the friends screen then
    // lists his Steam friends and says what only an online account gives).
    virtual bool without_online_account() const = 0;

    // The pump each tick: results, lobby changes, the automatic join; and
    // one result as the pump takes it.
    virtual void pump_social() = 0;
    virtual void dispatch_social_result(const network::EmberlineSocialResult& result,
                                        SocialLobbyState::TimePoint now) = 0;

    // The owner's start (retry: a deferred start sent again with its first
    // start id).
    virtual bool lobby_match_start_running() const = 0;
    virtual bool start_active_social_lobby(const CreateMatchConfiguration& configuration,
                                           bool retry) = 0;
    // The client-owned server was started for a social lobby; forgotten,
    // with its start and its publication, when hosting lets it go.
    virtual bool hosting_for_lobby() const = 0;
    virtual void forget_hosted_lobby_server() = 0;
    // The ready lobby server's connect request waits for its publication.
    virtual void hold_social_connect_request(ServerConnectRequest request) = 0;
    virtual void fail_social_host_start(std::string message) = 0;
    virtual void queue_social_start_failed(const std::string& message) = 0;
    // The rules of the lobby match this client hosts or follows.
    virtual std::vector<std::pair<std::string, std::string>> custom_match_rules() const = 0;

    // The lobby join's answer taken, once a tick.
    virtual void pump_social_lobby_join() = 0;

protected:
    SocialRoom() = default;
};

}  // namespace quarrion::frontend
