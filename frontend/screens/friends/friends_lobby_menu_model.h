#pragma once
// The friends-and-lobby menu: the friends with their presence, the friend
// requests both ways, lobby invitations, a player search and the player's
// lobby, with one primary and one secondary action for the selection and the
// one operation that may be in flight. The social glue applies snapshots and
// carries out the intents; the model never talks to a service. Geometry is
// in canvas subpixels (8 a unit) and hit tests are strict on every side.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/draw_list.h"

namespace quarrion::frontend {

struct FriendsLobbyFriend {
    std::string account_id;  // the row key
    std::string display_name;
    std::string presence = "offline";
    // "accepted", "pending", "search" (found, no friend), "none", "steam" (a
    // Steam friend, keyed "steam:" + id, whose current_server_id is the
    // Steam connect text of his match) or another.
    std::string friendship_status = "accepted";
    std::string direction;  // a pending request's "incoming" or "outgoing"
    std::string current_lobby_id;
    std::string current_server_id;
    // A Steam friend whose connect text names this player's own match (his
    // presence outlived a match of this player's): JOIN GAME cannot act.
    bool in_own_match = false;
};

struct FriendsLobbyInvitation {
    std::string id;  // the row key
    std::string lobby_id;
    std::string lobby_name;
    std::string inviter_name;
};

struct FriendsLobbyMember {
    std::string account_id;  // the row key
    std::string display_name;
    std::string presence = "online";
    bool in_game = false;
};

struct FriendsLobby {
    std::string id;
    std::string owner_id;
    std::string name;
    std::string state = "idle";  // "waiting", "starting", "ready", "in_game", ...
    std::string server_id;       // the running match's server
    std::uint64_t max_members = 24;
    std::vector<FriendsLobbyMember> members;
};

struct FriendsLobbySnapshot {
    std::string cursor = "0";  // carried along, never read
    std::vector<FriendsLobbyFriend> friends;
    std::vector<FriendsLobbyInvitation> invitations;
    std::optional<FriendsLobby> lobby;
};

enum class FriendsLobbyActionKind : std::uint8_t {
    back = 0,
    search = 1,
    send_friend_request = 2,
    accept_friend_request = 3,
    decline_friend_request = 4,
    remove_friend = 5,
    create_lobby = 6,
    open_lobby = 7,
    accept_invitation = 8,
    decline_invitation = 9,
    join_lobby = 10,
    invite_to_lobby = 11,
    leave_lobby = 12,
    start_match = 13,
    join_game = 14,
    view_profile = 15,  // the friend or found player's profile; no operation
    // A Steam friend's row (friendship "steam"): his match joined by its
    // Steam connect text, or the Steam overlay's invite opened. Steam carries
    // them, so they need no social service and start no operation.
    join_steam_match = 16,
    invite_steam_friends = 17
};

struct FriendsLobbyIntent {
    FriendsLobbyActionKind kind = FriendsLobbyActionKind::back;
    std::string target;  // an account, invitation, lobby or server id
    std::string text;    // a search's query
    friend bool operator==(const FriendsLobbyIntent&, const FriendsLobbyIntent&) = default;
};

struct FriendsLobbyOperation {
    std::uint64_t id = 0;
    FriendsLobbyActionKind kind = FriendsLobbyActionKind::back;
    std::string target;
    std::string text;
    std::chrono::steady_clock::time_point deadline;
    std::string lobby_id;  // the lobby the operation concerns
};

struct FriendsLobbyButton {
    std::string_view label;                    // a static literal
    std::optional<FriendsLobbyIntent> intent;  // absent: the button is disabled
    std::string_view reason;                   // a static literal: why a disabled button cannot act
};

namespace friends_lobby_reasons {
inline constexpr std::string_view busy = "Wait for the current action to finish.";
inline constexpr std::string_view offline = "Wait until Tindervale is connected.";
// Waiting does not help a player without an online account.
inline constexpr std::string_view no_account = "Sign in with an online account first.";
inline constexpr std::string_view own_match = "The match this friend names is your own.";
}  // namespace friends_lobby_reasons

enum class FriendsLobbyTab : std::uint8_t { friends = 0, requests = 1, invites = 2 };

enum class FriendsLobbyPhase : std::uint8_t {
    idle = 0,
    starting = 1,
    waiting_for_host = 2,
    joining = 3,
    reconnecting = 4,
    failed = 5
};

enum class FriendsLobbyControl : std::uint8_t { search = 0, primary = 1, secondary = 2, back = 3 };

// The screen's fixed rectangles in subpixels.
struct FriendsLobbyLayout {
    ui::Rect panel{200, 40, 6000, 4712};
    ui::Rect title{960, 200, 4480, 400};
    ui::Rect tabs{448, 768, 2720, 272};
    ui::Rect search_field{448, 1104, 2032, 272};
    ui::Rect search_button{2512, 1104, 656, 272};
    ui::Rect friend_list{448, 1456, 2720, 2160};
    ui::Rect side_panel{3232, 768, 2704, 2848};
    ui::Rect primary_button{3232, 3712, 1296, 384};
    ui::Rect secondary_button{4640, 3712, 1296, 384};
    ui::Rect back_button{432, 4328, 1520, 256};
};

namespace friends_lobby_limits {
inline constexpr std::size_t max_rows = 512;
inline constexpr std::size_t friend_page = 9;
inline constexpr std::size_t invitation_page = 7;
inline constexpr std::size_t search_code_points = 64;
inline constexpr std::size_t identity_code_points = 64;
inline constexpr std::size_t status_code_points = 128;
inline constexpr std::size_t error_code_points = 160;
inline constexpr std::uint64_t min_members = 1;
inline constexpr std::uint64_t max_members = 64;
}  // namespace friends_lobby_limits

class FriendsLobbyMenuModel {
public:
    using Clock = std::chrono::steady_clock;

    enum class HitKind : std::uint8_t {
        none = 0,
        friends_tab = 1,
        requests_tab = 2,
        invites_tab = 3,
        search_field = 4,
        search_button = 5,
        friend_row = 6,
        invitation_row = 7,
        primary_button = 8,
        secondary_button = 9,
        back_button = 10
    };
    struct Hit {
        HitKind kind = HitKind::none;
        std::uint64_t index = 0;
        friend bool operator==(const Hit&, const Hit&) = default;
    };

    // Data side.
    FriendsLobbyTab tab() const { return current_tab; }
    FriendsLobbyPhase phase() const { return current_phase; }
    std::string_view local_account_id() const { return local_account; }
    std::string_view search_text() const { return search; }
    std::string_view selected_friend_id() const { return selected_friend; }
    std::string_view selected_invitation_id() const { return selected_invitation; }
    std::string_view error() const { return error_text; }
    std::string_view service_status() const { return status_text; }
    bool service_available() const { return available; }
    // The service is out of reach because the player has no online account
    // (signed out, or a guest played offline): nothing is reconnecting.
    bool account_required() const { return needs_account; }
    // Why a control that needs the service cannot act while it is away.
    std::string_view unavailable_reason() const {
        return needs_account ? friends_lobby_reasons::no_account : friends_lobby_reasons::offline;
    }
    void set_account_required(bool required) { needs_account = required; }
    bool connected() const { return is_connected; }
    bool search_focused() const { return search_focus; }
    bool busy() const { return current_operation.has_value(); }
    // Whether a click now acts: not in the moment after the screen is entered
    // or an action has ended, while its result is still settling in.
    bool takes_clicks(Clock::time_point now) const { return now >= input_ready_at; }
    bool entered() const { return active; }
    const FriendsLobbySnapshot& snapshot() const { return shown; }
    const FriendsLobbyLayout& layout() const { return screen_layout; }
    std::span<const std::size_t> visible_friend_indices() const { return visible_friends; }
    std::span<const std::size_t> visible_invitation_indices() const { return visible_invitations; }
    std::size_t first_visible_friend_row() const { return first_friend_row; }
    std::size_t first_visible_invitation_row() const { return first_invitation_row; }
    std::optional<FriendsLobbyOperation> operation() const { return current_operation; }
    std::size_t incoming_request_count() const;
    FriendsLobbyButton primary_button() const;
    FriendsLobbyButton secondary_button() const;
    static std::chrono::milliseconds timeout_for(FriendsLobbyActionKind kind);

    void enter(Clock::time_point now);
    void leave();
    void set_identity(std::string account_id);
    void set_service_status(bool available, std::string status);
    void set_connected(bool connected) { is_connected = connected; }
    void apply_snapshot(FriendsLobbySnapshot incoming, Clock::time_point now);
    // Whether the service's snapshot, unchanged since the last one applied,
    // would still change the screen: after a new identity emptied it, while
    // an operation waits for its confirmation, and while an error shows.
    bool wants_snapshot() const {
        return snapshot_wanted || current_operation.has_value() || !error_text.empty();
    }
    bool append_search_text(std::string_view text);
    bool erase_search_code_point();
    void set_search_results(std::vector<FriendsLobbyFriend> rows);
    bool apply_search_results(std::uint64_t request_id, std::string_view query,
                              std::vector<FriendsLobbyFriend> rows, Clock::time_point now);
    std::optional<FriendsLobbyOperation> begin(FriendsLobbyIntent intent, Clock::time_point now);
    bool complete(std::uint64_t id, bool success, std::string message, Clock::time_point now);
    void tick(Clock::time_point now);

    // Input side, points in subpixels.
    Hit hit_test(ui::Point point) const;
    std::optional<FriendsLobbyIntent> intent_for(Hit hit, Clock::time_point now) const;
    void pointer_move(std::optional<ui::Point> point);
    void pointer_press(std::optional<ui::Point> point, Clock::time_point now);
    std::optional<FriendsLobbyIntent> pointer_release(std::optional<ui::Point> point,
                                                      Clock::time_point now);
    bool control_hovered(FriendsLobbyControl control) const;
    bool control_pressed(FriendsLobbyControl control) const;
    void set_tab(FriendsLobbyTab tab);
    bool cycle_tab(int delta);
    bool scroll_rows(int delta);
    bool scroll_list(int delta, bool invitations);
    bool scroll_rows_at(int delta, std::optional<ui::Point> point);
    bool move_selection(int delta);

private:
    void rebuild_visible_rows();
    void stabilize_selection();
    void merge_search_results();
    void search_edited();
    void update_phase_from_lobby();
    bool confirms_operation(const FriendsLobbySnapshot& incoming) const;
    void end_operation_with_error(std::string message, Clock::time_point now);
    const FriendsLobbyFriend* selected_friend_row() const;
    const FriendsLobbyInvitation* selected_invitation_row() const;
    void drop_pointer_state();

    FriendsLobbySnapshot shown;
    std::vector<FriendsLobbyFriend> service_friends;
    std::vector<FriendsLobbyFriend> search_results;
    FriendsLobbyLayout screen_layout;
    std::vector<std::size_t> visible_friends;
    std::vector<std::size_t> visible_invitations;
    std::string local_account;
    std::string search;
    std::string selected_friend;
    // The row last clicked and when, for a double click.
    std::optional<std::pair<std::string, Clock::time_point>> last_row_click;
    std::string selected_invitation;
    std::string error_text;
    std::string status_text;
    bool needs_account = false;
    FriendsLobbyTab current_tab = FriendsLobbyTab::friends;
    FriendsLobbyPhase current_phase = FriendsLobbyPhase::idle;
    std::optional<FriendsLobbyOperation> current_operation;
    bool snapshot_wanted = true;
    std::optional<Hit> hovered;
    std::optional<Hit> pressed;
    std::optional<FriendsLobbyIntent> pressed_intent;
    std::uint64_t next_operation_id = 1;
    std::size_t first_friend_row = 0;
    std::size_t first_invitation_row = 0;
    Clock::time_point input_ready_at{};
    Clock::time_point error_until{};
    bool available = false;
    bool is_connected = true;
    bool search_focus = false;
    bool active = false;
};

}  // namespace quarrion::frontend
