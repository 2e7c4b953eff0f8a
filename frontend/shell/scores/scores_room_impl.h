#pragma once
// The scores room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through scores_room.h, whose notes tell what each function does.
#include "frontend/shell/scores/scores_room.h"

namespace quarrion::frontend {

class ScoresRoomImpl final : public ScoresRoom {
public:
    ScoresRoomImpl(ScoresServices services, LeaderboardFetcher leaderboard_fetcher,
                   ProfileScoreRequest profile_score_request);
    ScoresRoomImpl(const ScoresRoomImpl&) = delete;
    ScoresRoomImpl& operator=(const ScoresRoomImpl&) = delete;
    ~ScoresRoomImpl() override;

    ScoresRoomView view() const override;
    // The profile and the leaderboard screens; Back steps to the screen below.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) const override;
    void screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                std::uint8_t clicks) override;
    void screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) override;
    bool screen_input(FrontendScreen screen, ui::InputEvent event) override;
    void screen_pointer_cancel(std::chrono::steady_clock::time_point now) override;
    bool screen_open(FrontendScreen screen, FrontendScreen from) override;
    std::vector<LeaderboardPersona> social_leaderboard_personas() const override;
    void open_leaderboard() override;
    void launch_leaderboard_request(LeaderboardRequest request) override;
    void dispatch_leaderboard_request() override;
    void pump_leaderboard_request() override;
    void load_parity_leaderboard_fixture() override;
    bool select_leaderboard_type(LeaderboardType type) override;
    bool select_leaderboard_scope(LeaderboardScope scope) override;
    bool show_leaderboard_rows(std::vector<LeaderboardRow> rows) override;
    void handle_leaderboard_click(ui::Point point) override;
    void cancel_pointers() override;
    LeaderboardPresentationContext leaderboard_context(std::int32_t width, std::int32_t height,
                                                       bool with_names) const override;
    std::uint64_t own_score_account_id() const override;
    void set_score_account_id(std::uint64_t account_id) override;
    void open_player_profile() override;
    void open_other_player_profile(std::uint64_t account_id, std::string name) override;
    void show_player_profile(
        std::uint64_t account_id) override;  // reloads, loads, pushes the screen
    void launch_profile_request(PlayerProfileRequest request) override;
    void pump_profile_request() override;
    void load_parity_profile_fixture() override;
    bool show_profile(std::uint64_t account_id, PlayerProfileData data) override;
    PlayerProfileTab profile_tab() const override;
    bool select_profile_tab(PlayerProfileTab tab) override;
    bool scroll_profile_rows(std::int32_t rows) override;
    bool toggle_profile_filter() override;
    bool select_profile_filter(std::uint64_t index) override;
    void handle_profile_click(ui::Point point) override;
    void update_profile_control_states(std::optional<ui::Point> point) override;
    ui::DrawList player_profile_draw_list(ui::PixelExtent extent) const override;
    void begin_score_drag(double grip) override;
    bool end_score_drag() override;
    std::optional<double> score_drag_grip() const override;  // while a drag is on

private:
    // The screens' own steps, which the screen routes above take: the
    // leaderboard's hover in subpixels, its wheel and draw list, the
    // profile's press and release in canvas pixels (a release over the press
    // is the profile's click).
    void update_leaderboard_hover(std::optional<ui::Point> subpixels);
    void leaderboard_wheel(std::int32_t steps);
    ui::DrawList leaderboard_draw_list(ui::PixelExtent extent) const;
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
