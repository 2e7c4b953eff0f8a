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
// the map editor's lobby draw theirs), or the logged shared line for a
// screen without one.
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

class SocialRoom final : public ScreenRoom {
public:
    using SocialTransport = frontend::SocialTransport;
    // Each social client's transport is made by `transport_factory`; empty,
    // it is the identity service's social request.
    SocialRoom(SocialServices services, std::function<SocialTransport()> transport_factory);
    SocialRoom(const SocialRoom&) = delete;
    SocialRoom& operator=(const SocialRoom&) = delete;
    ~SocialRoom();

    SocialRoomView view() const;

    // The friends lobby; its Back is the lobby's own.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) override;
    void screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                std::uint8_t clicks) override;
    void screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) override;
    bool screen_input(FrontendScreen screen, ui::InputEvent event) override;
    void screen_text(FrontendScreen screen, std::string_view text) override;

    // The one social client, made fresh for each account.
    void initialize_social_client();
    // A client made when there is none or the last one stopped.
    void ensure_social_client();
    // Whether a client runs: none between a sign-out and the next sign-in.
    bool has_social_client() const { return social_client && social_client_running; }
    // The client's snapshot; nothing without a client.
    std::optional<network::EmberlineSocialSnapshot> social_snapshot() const;
    bool social_connected(std::chrono::steady_clock::time_point now) const;
    // The account signed in (online: it may sync with the social service)
    // or signed out; the friends screen says which.
    void sign_in_social(std::string account_id, bool online);
    void sign_out_social();
    // The presence friends see: in a match on that server, or (empty)
    // online and in none.
    void show_match_presence(std::string_view server_id);
    // The client and the lobby join stopped as the frontend stops.
    void shut_down_social();

    // The frontend-wide social request counter: the next id taken; the id
    // the next take gives, without taking it; an id taken by a request
    // queued with it (the counter goes on from there).
    std::uint64_t take_frontend_social_request_id();
    std::uint64_t upcoming_social_request_id() const;
    void mark_social_request_id_taken(std::uint64_t id);

    // The friends-and-lobby screen: entered (and shown, with text input,
    // unless the navigation refuses).
    void enter_friends_lobby(std::chrono::steady_clock::time_point now);
    void open_friends_lobby(std::chrono::steady_clock::time_point now);
    // QUARRION_FIXTURE_SCREEN's "friends" and "friends/...": the friends
    // screen over the settled main menu, with the design preview's friends
    // and, by the text, its invitations, lobby, tab, a refused service or an
    // operation in flight. The shell asks once the start-up preload is done
    // and no start-up screen was opened; true: this one was (even when the
    // navigation then refused it, as once is all it is tried).
    bool open_friends_fixture_screen();
    // The design preview's friends: the screen shows `snapshot` as if the
    // service had answered it, on `tab` when one is given.
    void show_friends_preview(FriendsLobbySnapshot snapshot,
                              std::optional<FriendsLobbyTab> tab = std::nullopt);
    // The screen's intents carried out.
    void submit_social_intent(FriendsLobbyIntent intent);
    // The screen's input past its routes: a cancel drops the press, the
    // search field's erase, and the menu keys (true: the selection or the tab
    // moved).
    void cancel_friends_pointer(std::chrono::steady_clock::time_point now);
    void erase_friends_search_character();
    bool handle_friends_lobby_input(ui::InputEvent event);

    // The lobby request in flight (a lobby created, accepted or joined) and
    // the leave queued behind it. begin_ and end_lobby_request set only the
    // flag (the map editor's lobby keeps its own request).
    bool lobby_request_running() const { return lobby_request_in_flight; }
    bool leaving_after_lobby_request() const { return leave_after_lobby_request; }
    void queue_leave_after_lobby_request();
    void cancel_leave_after_lobby_request();
    void begin_lobby_request();
    void end_lobby_request();

    // The create-match screens as the view of the player's lobby: shown
    // for the snapshot's lobby (or the client's active one; or a new lobby
    // asked for when there is none), kept in step with it, its chat and
    // member actions sent (true: queued), its settings queued, and the
    // lobby left.
    bool on_create_match_screen() const;
    void open_social_match_lobby(const network::EmberlineSocialSnapshot& snapshot);
    void open_active_match_lobby();
    void open_or_create_match_lobby();
    void sync_social_match_lobby(const network::EmberlineSocialSnapshot& snapshot,
                                 bool apply_configuration);
    void apply_social_lobby_events(const network::EmberlineSocialSnapshot& snapshot);
    bool send_active_lobby_chat(std::string_view text);
    bool send_lobby_member_action(const CreateMatchMemberEffect& effect);
    void queue_social_settings(const CreateMatchConfiguration& configuration);
    bool leave_active_social_lobby();
    // Whether the player has no online account (the friends screen then
    // lists his Steam friends and says what only an online account gives).
    bool without_online_account() const { return friends_lobby_menu.account_required(); }

    // The pump each tick: results, lobby changes, the automatic join; and
    // one result as the pump takes it.
    void pump_social();
    void dispatch_social_result(const network::EmberlineSocialResult& result,
                                SocialLobbyState::TimePoint now);

    // The owner's start (retry: a deferred start sent again with its first
    // start id).
    bool lobby_match_start_running() const { return lobby_match_starting; }
    bool start_active_social_lobby(const CreateMatchConfiguration& configuration, bool retry);
    // The client-owned server was started for a social lobby; forgotten,
    // with its start and its publication, when hosting lets it go.
    bool hosting_for_lobby() const;
    void forget_hosted_lobby_server();
    // The ready lobby server's connect request waits for its publication.
    void hold_social_connect_request(ServerConnectRequest request);
    void fail_social_host_start(std::string message);
    void queue_social_start_failed(const std::string& message);
    // The rules of the lobby match this client hosts or follows.
    std::vector<std::pair<std::string, std::string>> custom_match_rules() const;

    // The lobby join's answer taken, once a tick.
    void pump_social_lobby_join();

private:
    // The friends lobby's own steps, which the screen routes above take: its
    // draw list with its notice, the pointer (a release's intent is carried
    // out), the rows scrolled under the pointer, the search field typed into.
    ui::DrawList friends_lobby_draw_list(ui::PixelExtent extent) const;
    void press_friends_pointer(std::optional<ui::Point> point,
                               std::chrono::steady_clock::time_point now);
    void move_friends_pointer(std::optional<ui::Point> point);
    void release_friends_pointer(std::optional<ui::Point> point,
                                 std::chrono::steady_clock::time_point now);
    bool scroll_friends_rows_at(int delta, std::optional<ui::Point> point);
    void type_friends_search(std::string_view text);
    SocialTransport make_social_transport() const;
    // The map editor's lobby on the social client: the active lobby as the
    // editor reads it, and its requests queued (false: refused).
    std::optional<UgcSocialLobbyView> social_client_ugc_lobby() const;
    bool enqueue_ugc_social_request(const UgcSocialRequest& request);

    void leave_friends_lobby_screen();
    bool friends_design_preview() const;
    static FriendsLobbySnapshot adapt_social_snapshot(
        const network::EmberlineSocialSnapshot& snapshot);
    static FriendsLobbyFriend adapt_social_friend(const network::EmberlineSocialFriend& row);
    void open_friend_profile(std::string_view account);  // a row of the friends screen
    // The invitation's lobby id and its own id, from the screen's snapshot.
    std::optional<std::pair<std::string, std::string>> invitation_target(
        std::string_view invitation_id) const;
    // Also forgets the screen's operation.
    void drop_pending_lobby_request();

    void trace_social_lobby(const network::EmberlineSocialLobby& lobby);
    bool social_lobby_owned(const network::EmberlineSocialLobby& lobby) const;
    bool social_join_busy() const;
    void pump_social_settings_update();
    void complete_social_leave();

    // The friends screen says that the friend's invitation went out; and
    // what it says of an action there, until the player leaves it.
    void confirm_invitation_sent(std::string_view account);
    void show_friends_notice(std::string text);
    // What the room says of the player's friends and lobby (empty: nothing
    // more): on the friends screen, that screen's notice, which the room
    // draws; on any other screen, said on the screen the player is on.
    void say(std::string text);
    void check_social_lobby_changes(const network::EmberlineSocialSnapshot& snapshot);
    void check_editor_lobby_changes(const network::EmberlineSocialSnapshot& snapshot);
    // The editor lobby's own results: its settings update and the list.
    bool dispatch_editor_social_result(const network::EmberlineSocialResult& result,
                                       SocialLobbyState::TimePoint now);
    void follow_social_lobby_match(const network::EmberlineSocialSnapshot& snapshot,
                                   SocialLobbyState::TimePoint now);

    // The owner's start confirmed, its result, its launch and the hosted
    // server's publication to the lobby.
    bool social_start_confirmed(const network::EmberlineSocialLobby& lobby) const;
    void confirm_social_start();
    void handle_social_start_result(const network::EmberlineSocialResult& result);
    void launch_social_session(const CreateMatchConfiguration& configuration);
    bool queue_social_publish();
    void handle_social_publish_result(const network::EmberlineSocialResult& result,
                                      SocialLobbyState::TimePoint now);

    // A lobby's match joined by its server id (false while the previous join
    // still runs).
    bool begin_social_lobby_join(std::uint64_t operation_id, std::string server_id);

    // Reads the Steam friends again when due; true when the rows changed.
    bool read_steam_friends(std::chrono::steady_clock::time_point now);
    // Steam's side of a Steam friend's row: his match joined, or the invite
    // dialog opened.
    void submit_steam_friend_intent(const FriendsLobbyIntent& intent);

    SocialServices services_;

    // The transport of every client made; empty, the identity service's.
    std::function<SocialTransport()> social_transport_factory;
    FriendsLobbyMenuModel friends_lobby_menu;
    std::string friends_notice;
    std::unique_ptr<network::EmberlineSocialClient> social_client;
    bool social_client_running = false;  // not shut down since it was made
    // The lobby request in flight, the leave queued behind it and the lobby
    // match starting (the owner's start until its server is published).
    bool lobby_request_in_flight = false;
    bool leave_after_lobby_request = false;
    bool lobby_match_starting = false;
    std::uint64_t next_social_request_id = first_social_request_counter;
    // The lobby glue's state and its lobby join; the join's thread goes
    // first.
    SocialLobbyState social_lobby;
    SocialLobbyJoin social_lobby_join;
    std::vector<FriendsLobbyFriend> steam_friend_rows;
    std::chrono::steady_clock::time_point next_steam_friends_read{};
    // The social client's snapshot revision the screen last took, and its
    // status, written over each tick.
    std::uint64_t social_revision_shown = 0;
    std::unique_ptr<network::EmberlineSocialStatus> social_status;
};

}  // namespace quarrion::frontend
