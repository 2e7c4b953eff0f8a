#pragma once
// The social room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through social_room.h, whose notes tell what each function does.
#include "frontend/shell/social/social_room.h"

namespace quarrion::frontend {

class SocialRoomImpl final : public SocialRoom {
public:
    SocialRoomImpl(SocialServices services, std::function<SocialTransport()> transport_factory);
    SocialRoomImpl(const SocialRoomImpl&) = delete;
    SocialRoomImpl& operator=(const SocialRoomImpl&) = delete;
    ~SocialRoomImpl() override;

    SocialRoomView view() const override;
    // The friends lobby; its Back is the lobby's own.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) const override;
    void screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                std::uint8_t clicks) override;
    void screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) override;
    bool screen_input(FrontendScreen screen, ui::InputEvent event) override;
    void screen_text(FrontendScreen screen, std::string_view text) override;
    ScreenKey screen_key_down(FrontendScreen screen, const platform::WindowEvent& event) override;
    void screen_pointer_cancel(std::chrono::steady_clock::time_point now) override;
    bool screen_open(FrontendScreen screen, FrontendScreen from) override;
    void initialize_social_client() override;
    void ensure_social_client() override;
    bool has_social_client() const override { return social_client && social_client_running; }
    std::optional<network::EmberlineSocialSnapshot> social_snapshot() const override;
    bool social_connected(std::chrono::steady_clock::time_point now) const override;
    void sign_in_social(std::string account_id, bool online) override;
    void sign_out_social() override;
    void show_match_presence(std::string_view server_id) override;
    void shut_down_social() override;
    std::uint64_t take_frontend_social_request_id() override;
    std::uint64_t upcoming_social_request_id() const override;
    void mark_social_request_id_taken(std::uint64_t id) override;
    void enter_friends_lobby(std::chrono::steady_clock::time_point now) override;
    void open_friends_lobby(std::chrono::steady_clock::time_point now) override;
    bool open_friends_fixture_screen() override;
    void show_friends_preview(FriendsLobbySnapshot snapshot,
                              std::optional<FriendsLobbyTab> tab = std::nullopt) override;
    void submit_social_intent(FriendsLobbyIntent intent) override;
    void cancel_friends_pointer(std::chrono::steady_clock::time_point now) override;
    void erase_friends_search_character() override;
    bool handle_friends_lobby_input(ui::InputEvent event) override;
    bool lobby_request_running() const override { return lobby_request_in_flight; }
    bool leaving_after_lobby_request() const override { return leave_after_lobby_request; }
    void queue_leave_after_lobby_request() override;
    void cancel_leave_after_lobby_request() override;
    void begin_lobby_request() override;
    void end_lobby_request() override;
    bool on_create_match_screen() const override;
    void open_social_match_lobby(const network::EmberlineSocialSnapshot& snapshot) override;
    void open_active_match_lobby() override;
    void open_or_create_match_lobby() override;
    void sync_social_match_lobby(const network::EmberlineSocialSnapshot& snapshot,
                                 bool apply_configuration) override;
    void apply_social_lobby_events(const network::EmberlineSocialSnapshot& snapshot) override;
    bool send_active_lobby_chat(std::string_view text) override;
    bool send_lobby_member_action(const CreateMatchMemberEffect& effect) override;
    void queue_social_settings(const CreateMatchConfiguration& configuration) override;
    bool leave_active_social_lobby() override;
    bool without_online_account() const override { return friends_lobby_menu.account_required(); }
    void pump_social() override;
    void dispatch_social_result(const network::EmberlineSocialResult& result,
                                SocialLobbyState::TimePoint now) override;
    bool lobby_match_start_running() const override { return lobby_match_starting; }
    bool start_active_social_lobby(const CreateMatchConfiguration& configuration,
                                   bool retry) override;
    bool hosting_for_lobby() const override;
    void forget_hosted_lobby_server() override;
    void hold_social_connect_request(ServerConnectRequest request) override;
    void fail_social_host_start(std::string message) override;
    void queue_social_start_failed(const std::string& message) override;
    std::vector<std::pair<std::string, std::string>> custom_match_rules() const override;
    void pump_social_lobby_join() override;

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
