#pragma once
// The player's scores: the leaderboard screen and the player profile screen
// (the player's own or another's), the score account they load by, and the
// loading screen's score-list thumb drag.
//
// Runs on the frontend thread. The leaderboard's load and the profile's load
// each run one task at a time on a std::async thread of their own
// (leaderboard_fetcher, by default fetch_leaderboard_page, against the score
// service; profile_score_request, by default run_profile_query, against the
// identity or the score service), over the query's copies only;
// pump_leaderboard_request and pump_profile_request take the answers here,
// and the newest request asked for meanwhile waits.
//
// The room's state is its own: the other rooms and the screens' drawing
// change it through the named functions below and read it through view().
// Why the last load failed is the room's own notice (view().load_failure).
//
// Services (ScoresServices, handed in at its making): the configuration (the
// score service's addresses, the player's name and id), the navigation, the
// window (the achievements page), the texts, the frontend's clock and the
// module's last error (the achievements page that could not be opened, which
// the program reads through the module).
// Other rooms: the input room (play_menu_sound), the identity room (service,
// has_online_session), the inventory room for the profile's inventory tab
// (inventory_revealing, inventory_received, has_inventory_view,
// handle_inventory_click, dispatch_inventory_action, inventory_wheel,
// handle_inventory_input, its view) and the social room (its client's
// friends).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/screens/leaderboard/leaderboard_menu.h"
#include "frontend/screens/leaderboard/leaderboard_presentation.h"
#include "frontend/screens/profile/player_profile_menu_model.h"
#include "frontend/screens/profile/player_profile_presentation.h"
#include "frontend/shell/scores/score_queries.h"
#include "frontend/shell/screen_room.h"
#include "network/online/emberline_identity_service.h"
#include "network/online/tindervale_scores.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

class FrontendText;
class IdentityRoom;
class InputRoom;
class InventoryRoom;
struct NativeFrontendConfig;
class SocialRoom;

// What the scores room uses of the frontend, by reference; each outlives the
// room.
struct ScoresServices {
    const NativeFrontendConfig& config;
    FrontendNavigationModel& navigation;
    platform::WindowPort& window;
    FrontendText& text;
    const std::function<std::chrono::steady_clock::time_point()>& clock;
    std::string& last_error;
    InputRoom& input;
    IdentityRoom& identity;
    InventoryRoom& inventory;
    SocialRoom& social;
};

// What the score screens draw from and the other rooms read: the room's
// state, read-only, valid while the room is.
struct ScoresRoomView {
    const PlayerProfileMenuModel& profile;
    const LeaderboardMenuModel& leaderboard;
    // The profile's load: the running task, the request it runs and the
    // newest one waiting.
    const std::future<ProfileOutcome>& profile_task;
    const PlayerProfileRequest& profile_task_request;
    const std::optional<PlayerProfileRequest>& queued_profile_request;
    // The leaderboard's load: the running task and the newest request waiting.
    const std::future<LeaderboardOutcome>& leaderboard_task;
    const std::optional<LeaderboardRequest>& queued_leaderboard_request;
    std::uint64_t score_account_id;  // found by a name search
    // The profile screen's own status line: why the load failed, or that the
    // achievements page could not be opened; emptied when the screen opens.
    const std::string& profile_notice;
    // Why the last leaderboard or profile load failed, as its task said it.
    const std::string& load_failure;
    bool score_drag;  // the loading screen's score-list thumb is held
};

class ScoresRoom : public ScreenRoom {
public:
    ScoresRoom(const ScoresRoom&) = delete;
    ScoresRoom& operator=(const ScoresRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (scores_room_impl.h, which only its sources include).
    static std::unique_ptr<ScoresRoom> make(ScoresServices services,
                                            LeaderboardFetcher leaderboard_fetcher,
                                            ProfileScoreRequest profile_score_request);
    virtual ~ScoresRoom() = default;

    virtual ScoresRoomView view() const = 0;

    // The leaderboard's load, one task at a time with the newest request
    // waiting.
    using LeaderboardQuery = frontend::LeaderboardQuery;
    using LeaderboardOutcome = frontend::LeaderboardOutcome;
    using LeaderboardFetcher = frontend::LeaderboardFetcher;
    static LeaderboardOutcome fetch_leaderboard_page(const LeaderboardQuery& query);
    virtual std::vector<LeaderboardPersona> social_leaderboard_personas() const = 0;
    virtual void open_leaderboard() = 0;
    virtual void launch_leaderboard_request(LeaderboardRequest request) = 0;
    virtual void dispatch_leaderboard_request() = 0;
    virtual void pump_leaderboard_request() = 0;
    virtual void load_parity_leaderboard_fixture() = 0;
    // The board and the scope shown; a change asks for the board.
    virtual bool select_leaderboard_type(LeaderboardType type) = 0;
    virtual bool select_leaderboard_scope(LeaderboardScope scope) = 0;
    // Rows answered without the service (the design preview's) for the
    // request waiting; false when the board refuses them. With no request
    // waiting nothing changes.
    virtual bool show_leaderboard_rows(std::vector<LeaderboardRow> rows) = 0;

    // A click on the leaderboard screen in canvas units.
    virtual void handle_leaderboard_click(ui::Point point) = 0;
    // Lets go of the leaderboard's hover and the profile's press.
    virtual void cancel_pointers() = 0;

    // The leaderboard screen's draw list. The window's size with the
    // frontend's measures; hit tests use 800 x 600 without the name measure.
    virtual LeaderboardPresentationContext leaderboard_context(std::int32_t width,
                                                               std::int32_t height,
                                                               bool with_names) const = 0;

    // The profile screen's load, one task at a time with one request waiting.
    using ProfileQuery = frontend::ProfileQuery;
    using ProfileOutcome = frontend::ProfileOutcome;
    using ProfileScoreRequest = frontend::ProfileScoreRequest;
    static ProfileOutcome run_profile_query(const ProfileQuery& query);
    // The local player's score account: the signed-in account's, else the
    // one a name search found for the name played under; 0 when unknown.
    virtual std::uint64_t own_score_account_id() const = 0;
    // The score account the signed-in account gives; 0 for none.
    virtual void set_score_account_id(std::uint64_t account_id) = 0;
    virtual void open_player_profile() = 0;
    // Another player's profile, by their score account id or, with none
    // known (0), by the name they play under; the own id opens the own.
    virtual void open_other_player_profile(std::uint64_t account_id, std::string name) = 0;
    virtual void show_player_profile(
        std::uint64_t account_id) = 0;  // reloads, loads, pushes the screen
    virtual void launch_profile_request(PlayerProfileRequest request) = 0;
    virtual void pump_profile_request() = 0;
    // The design preview's profile: fixed sample rows for a sample account.
    virtual void load_parity_profile_fixture() = 0;
    // A profile answered without the service (the design preview's): the
    // account's reload completed with `data`; false when the screen refuses
    // it.
    virtual bool show_profile(std::uint64_t account_id, PlayerProfileData data) = 0;

    // The profile screen's tabs, pointer and wheel.
    virtual PlayerProfileTab profile_tab() const = 0;
    virtual bool select_profile_tab(PlayerProfileTab tab) = 0;
    virtual bool scroll_profile_rows(std::int32_t rows) = 0;
    // The filter drop-down: opened or closed, and an entry taken.
    virtual bool toggle_profile_filter() = 0;
    virtual bool select_profile_filter(std::uint64_t index) = 0;
    virtual void handle_profile_click(ui::Point point) = 0;
    virtual void update_profile_control_states(std::optional<ui::Point> point) = 0;
    virtual ui::DrawList player_profile_draw_list(ui::PixelExtent extent) const = 0;

    // The loading screen's score-list thumb: a drag holds it at grip, the
    // press's y minus the thumb's top in pixels, until the release.
    virtual void begin_score_drag(double grip) = 0;
    // Ends a drag; true when one was on (its release is not also a click).
    virtual bool end_score_drag() = 0;
    virtual std::optional<double> score_drag_grip() const = 0;  // while a drag is on

protected:
    ScoresRoom() = default;
};

}  // namespace quarrion::frontend
