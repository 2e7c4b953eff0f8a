#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ui/screen_stack.h"

namespace quarrion::frontend {

// The frontend's screens; the values are their screen identifiers.
enum class FrontendScreen : std::uint32_t {
    MainMenu = 1,
    Settings = 2,
    ResolutionConfirmation = 3,
    JoinMatch = 4,
    ServerBrowser = 5,
    DirectConnect = 6,
    PublicMatch = 7,
    CustomMatch = 8,
    CreateMatch = 9,
    CreateMatchRules = 10,
    CreateMatchMaps = 11,
    CreateMatchLobby = 12,
    UgcSelect = 13,
    UgcPublish = 14,
    Leaderboard = 15,
    PlayerProfile = 16,
    StartupLoading = 17,
    GameLoading = 18,
    ClassSelection = 19,
    UgcEditorBrowser = 20,
    UgcEditorLobby = 21,
    GameHud = 22,
    PauseMenu = 23,
    ChangeTeam = 24,
    ParityDebug = 25,
    GameplayDebug = 26,
    Identity = 27,
    FriendsLobby = 28,
};

inline constexpr std::uint32_t frontend_screen_count = 28;

// The screen's key in the layout file and in traces; "unknown" outside 1 to 28.
std::string_view layout_screen_name(FrontendScreen screen);
// GameLoading, ClassSelection, GameHud and ChangeTeam.
bool is_in_match_screen(FrontendScreen screen);
// The screen of an identifier in 1 to 28.
std::optional<FrontendScreen> frontend_screen_of(ui::ScreenId id);

enum class NavigationDirection : std::uint32_t { Forward = 0, Back = 1 };

// The active screen, the one sliding out and the slide offset (a fraction of
// the window width, +1 one width to the right) easing to 0 by a tenth of the
// way each step of the game's tick. Knows nothing of a stack. Main thread
// only.
class FrontendShellModel {
public:
    bool start(ui::ScreenId id);
    bool navigate(ui::ScreenId id, NavigationDirection direction);
    bool navigate_immediate(ui::ScreenId id);
    // Eases the slide by `steps` ticks' worth (at least one): more than one
    // when the ticks come late, so that a screen slides in as fast on a
    // computer too busy to run every tick on time.
    void tick(double steps = 1.0);

    std::optional<ui::ScreenId> active() const { return active_screen; }
    std::optional<ui::ScreenId> previous() const { return previous_screen; }
    NavigationDirection direction() const { return slide_direction; }
    double active_offset() const { return offset; }
    double previous_offset() const;
    // Input goes to the active screen once it is less than half a width away.
    bool accepts_input() const;
    bool transitioning() const { return previous_screen.has_value(); }

private:
    std::optional<ui::ScreenId> active_screen;
    std::optional<ui::ScreenId> previous_screen;
    NavigationDirection slide_direction = NavigationDirection::Forward;
    double offset = 0.0;
};

// One screen stack and one shell kept in agreement: every operation changes the
// stack, then the shell, and undoes the stack change when the shell refuses,
// so the stack's top is always the shell's active screen. Operations other
// than the instant ones wait for the input gate. Main thread only.
class FrontendNavigationModel {
public:
    explicit FrontendNavigationModel(std::uint64_t max_depth);

    bool start(FrontendScreen screen);
    bool push(FrontendScreen screen);
    bool push_instant(FrontendScreen screen);
    bool pop();
    bool pop_instant();
    bool replace(FrontendScreen screen, NavigationDirection direction);
    bool return_to(FrontendScreen screen);
    bool reset(FrontendScreen screen, NavigationDirection direction);
    // Back to the screens below the first in-match screen; MainMenu when the
    // match is at the bottom. No slide, no input gate.
    bool leave_match_instant();
    void tick(double steps = 1.0) { shell_model.tick(steps); }

    std::optional<FrontendScreen> active() const;
    std::optional<FrontendScreen> previous() const;
    std::span<const ui::ScreenId> stack() const { return screens.screens(); }
    std::uint64_t depth() const { return screens.size(); }
    const FrontendShellModel& shell() const { return shell_model; }

private:
    bool push_with(FrontendScreen screen, bool instant);
    bool pop_with(bool instant);

    ui::ScreenStack screens;
    FrontendShellModel shell_model;
};

}  // namespace quarrion::frontend
