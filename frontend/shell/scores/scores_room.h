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

class ScoresRoom final : public ScreenRoom {
public:
    // The boards are fetched by `leaderboard_fetcher`, the profiles by
    // `profile_score_request`.
    ScoresRoom(ScoresServices services, LeaderboardFetcher leaderboard_fetcher,
               ProfileScoreRequest profile_score_request);
    ScoresRoom(const ScoresRoom&) = delete;
    ScoresRoom& operator=(const ScoresRoom&) = delete;
    ~ScoresRoom();

    ScoresRoomView view() const;

    // The profile and the leaderboard screens; Back steps to the screen below.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) override;
    void screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                std::uint8_t clicks) override;
    void screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) override;
    bool screen_input(FrontendScreen screen, ui::InputEvent event) override;

    // The leaderboard's load, one task at a time with the newest request
    // waiting.
    using LeaderboardQuery = frontend::LeaderboardQuery;
    using LeaderboardOutcome = frontend::LeaderboardOutcome;
    using LeaderboardFetcher = frontend::LeaderboardFetcher;
    static LeaderboardOutcome fetch_leaderboard_page(const LeaderboardQuery& query);
    std::vector<LeaderboardPersona> social_leaderboard_personas() const;
    void open_leaderboard();
    void launch_leaderboard_request(LeaderboardRequest request);
    void dispatch_leaderboard_request();
    void pump_leaderboard_request();
    void load_parity_leaderboard_fixture();
    // The board and the scope shown; a change asks for the board.
    bool select_leaderboard_type(LeaderboardType type);
    bool select_leaderboard_scope(LeaderboardScope scope);
    // Rows answered without the service (the design preview's) for the
    // request waiting; false when the board refuses them. With no request
    // waiting nothing changes.
    bool show_leaderboard_rows(std::vector<LeaderboardRow> rows);

    // A click on the leaderboard screen in canvas units.
    void handle_leaderboard_click(ui::Point point);
    // Lets go of the leaderboard's hover and the profile's press.
    void cancel_pointers();

    // The leaderboard screen's draw list. The window's size with the
    // frontend's measures; hit tests use 800 x 600 without the name measure.
    LeaderboardPresentationContext leaderboard_context(std::int32_t width, std::int32_t height,
                                                       bool with_names);

    // The profile screen's load, one task at a time with one request waiting.
    using ProfileQuery = frontend::ProfileQuery;
    using ProfileOutcome = frontend::ProfileOutcome;
    using ProfileScoreRequest = frontend::ProfileScoreRequest;
    static ProfileOutcome run_profile_query(const ProfileQuery& query);
    // The local player's score account: the signed-in account's, else the
    // one a name search found for the name played under; 0 when unknown.
    std::uint64_t own_score_account_id() const;
    // The score account the signed-in account gives; 0 for none.
    void set_score_account_id(std::uint64_t account_id);
    void open_player_profile();
    // Another player's profile, by their score account id or, with none
    // known (0), by the name they play under; the own id opens the own.
    void open_other_player_profile(std::uint64_t account_id, std::string name);
    void show_player_profile(std::uint64_t account_id);  // reloads, loads, pushes the screen
    void launch_profile_request(PlayerProfileRequest request);
    void pump_profile_request();
    // The design preview's profile: fixed sample rows for a sample account.
    void load_parity_profile_fixture();
    // A profile answered without the service (the design preview's): the
    // account's reload completed with `data`; false when the screen refuses
    // it.
    bool show_profile(std::uint64_t account_id, PlayerProfileData data);

    // The profile screen's tabs, pointer and wheel.
    PlayerProfileTab profile_tab() const;
    bool select_profile_tab(PlayerProfileTab tab);
    bool scroll_profile_rows(std::int32_t rows);
    // The filter drop-down: opened or closed, and an entry taken.
    bool toggle_profile_filter();
    bool select_profile_filter(std::uint64_t index);
    void handle_profile_click(ui::Point point);
    void update_profile_control_states(std::optional<ui::Point> point);
    ui::DrawList player_profile_draw_list(ui::PixelExtent extent);

    // The loading screen's score-list thumb: a drag holds it at grip, the
    // press's y minus the thumb's top in pixels, until the release.
    void begin_score_drag(double grip);
    // Ends a drag; true when one was on (its release is not also a click).
    bool end_score_drag();
    std::optional<double> score_drag_grip() const;  // while a drag is on

private:
    // The screens' own steps, which the screen routes above take: the
    // leaderboard's hover in subpixels, its wheel and draw list, the
    // profile's press and release in canvas pixels (a release over the press
    // is the profile's click).
    void update_leaderboard_hover(std::optional<ui::Point> subpixels);
    void leaderboard_wheel(std::int32_t steps);
    ui::DrawList leaderboard_draw_list(ui::PixelExtent extent);
    void press_profile_pointer(std::optional<ui::Point> pixels);
    void release_profile_pointer(std::optional<ui::Point> pixels);
    // The frontend's services, and the other rooms through their functions.
    ScoresServices services_;

    PlayerProfileMenuModel profile_menu;
    bool profile_pointer_held = false;
    ProfileScoreRequest profile_score_request;
    std::future<ProfileOutcome> profile_task;
    PlayerProfileRequest profile_task_request;  // the running task's
    std::string profile_task_player_name;       // the name the running task searches for
    // Whose profile the screen shows: absent for the player's own.
    struct ProfileSubject {
        std::uint64_t account_id = 0;  // 0: found by the name
        std::string name;
    };
    std::optional<ProfileSubject> profile_subject;
    bool profile_task_own = true;  // the running task loads the player's own profile
    // The profile screen's own status line: why the load failed, or that the
    // achievements page could not be opened; emptied when the screen opens.
    std::string profile_notice;
    std::string load_failure;  // why the last load failed
    std::optional<PlayerProfileRequest> queued_profile_request;
    std::uint64_t score_account_id = 0;  // found by a name search for score_account_name
    std::string score_account_name;
    LeaderboardMenuModel leaderboard_menu;
    // The board's row last clicked and when, for a double click.
    std::optional<std::pair<std::size_t, std::chrono::steady_clock::time_point>>
        leaderboard_row_click;
    LeaderboardFetcher leaderboard_fetcher;
    std::future<LeaderboardOutcome> leaderboard_task;
    LeaderboardRequest leaderboard_task_request;  // the running task's
    std::string leaderboard_task_player_name;     // the name the running task searches for
    std::string leaderboard_failure;              // why the board shown failed, for its screen
    std::optional<LeaderboardRequest> queued_leaderboard_request;
    PlayerProfilePresentationContext::ControlState profile_back_state{};
    PlayerProfilePresentationContext::ControlState profile_achievements_state{};
    PlayerProfilePresentationContext::ControlState profile_filter_state{};
    bool score_drag = false;
    double score_drag_offset = 0.0;  // the press's y minus the thumb's top, pixels
};

}  // namespace quarrion::frontend
