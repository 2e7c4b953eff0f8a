/*
 * Moves between screens by pairing a stack of screen identifiers with a shell model that knows
 * just the active screen, the one sliding out and the slide's offset. A sliding operation first
 * asks the shell whether input is accepted, then changes the stack, then has the shell show the
 * new screen. Start and the instant operations skip that gate. The tick shrinks the offset towards
 * 0, which first reopens the gate, later drops the outgoing screen and at last ends the slide.
 */
#include "frontend/shell/frontend_navigation_model.h"

#include <array>
#include <cmath>
#include <vector>

namespace quarrion::frontend {

namespace {

// Indexed by the enum's value, with slot 0 for unknown screens, so the order must follow
// FrontendScreen. A new screen needs its name here and a higher frontend_screen_count; with the
// count raised alone, the last slot would hold an empty name.
constexpr std::array<std::string_view, frontend_screen_count + 1> layout_names{
    "unknown",
    "main_menu",
    "settings",
    "resolution_confirmation",
    "join_match",
    "server_browser",
    "direct_connect",
    "public_match",
    "custom_match",
    "create_match",
    "create_match_rules",
    "create_match_maps",
    "create_match_lobby",
    "ugc_select",
    "ugc_publish",
    "leaderboard",
    "player_profile",
    "startup_loading",
    "game_loading",
    "class_selection",
    "ugc_editor_browser",
    "ugc_editor_lobby",
    "game_hud",
    "pause_menu",
    "change_team",
    "parity_debug",
    "gameplay_debug",
    "identity",
    "friends_lobby",
};

// With one step per tick a slide that starts at 1.0 falls below the input gate on tick 7 (0.9^7 =
// 0.478), drops the previous screen on tick 51 (0.9^51 = 0.0046) and comes to rest on tick 132.
constexpr double slide_easing = 10.0;        // the offset moves a tenth of the way per tick
constexpr double slide_over = 0.005;         // the previous screen is no longer drawn
constexpr double offset_at_rest = 0.000001;  // snapped to exactly 0
constexpr double input_gate = 0.5;           // input waits while further away

ui::ScreenId id_of(FrontendScreen screen) {
    return static_cast<ui::ScreenId>(screen);
}

}  // namespace

std::string_view layout_screen_name(FrontendScreen screen) {
    const auto value = static_cast<std::uint32_t>(screen);
    return value <= frontend_screen_count ? layout_names[value] : layout_names[0];
}

bool is_in_match_screen(FrontendScreen screen) {
    return screen == FrontendScreen::GameLoading || screen == FrontendScreen::ClassSelection ||
           screen == FrontendScreen::GameHud || screen == FrontendScreen::ChangeTeam;
}

std::optional<FrontendScreen> frontend_screen_of(ui::ScreenId id) {
    if (id < 1 || id > frontend_screen_count) return std::nullopt;
    return static_cast<FrontendScreen>(id);
}

// Works once: it refuses when a screen is already active, and identifier 0 stands for no screen.
bool FrontendShellModel::start(ui::ScreenId id) {
    if (id == 0 || active_screen) return false;
    active_screen = id;
    return true;
}

bool FrontendShellModel::navigate(ui::ScreenId id, NavigationDirection direction) {
    if (id == 0) return false;
    if (!active_screen) {
        active_screen = id;
        return true;
    }
    // Going to the screen already shown succeeds without a new slide and leaves a running one as
    // it is.
    if (*active_screen == id) return true;
    // If a slide is still running, its outgoing screen is forgotten here, since just one previous
    // screen is kept.
    previous_screen = active_screen;
    active_screen = id;
    slide_direction = direction;
    // A forward screen enters from the right edge and a back one from the left. This full width
    // also closes the input gate until the slide has passed half way.
    offset = direction == NavigationDirection::Back ? -1.0 : 1.0;
    return true;
}

bool FrontendShellModel::navigate_immediate(ui::ScreenId id) {
    if (id == 0) return false;
    active_screen = id;
    previous_screen.reset();
    slide_direction = NavigationDirection::Forward;
    offset = 0.0;
    return true;
}

void FrontendShellModel::tick(double steps) {
    if (!active_screen || offset == 0.0) return;
    // Late ticks are compounded: steps of 3 multiplies the offset by 0.9^3 = 0.729, the same as
    // three single ticks. Values below 1 count as one whole step.
    if (steps <= 1.0)
        offset += (0.0 - offset) / slide_easing;
    else
        offset *= std::pow(1.0 - 1.0 / slide_easing, steps);
    // While the previous screen is drawn the offset is not snapped; once it is dropped, the active
    // screen eases on alone to its rest.
    if (previous_screen) {
        if (std::abs(offset) >= slide_over) return;
        previous_screen.reset();
    }
    if (std::abs(offset) < offset_at_rest) offset = 0.0;
}

double FrontendShellModel::previous_offset() const {
    if (!previous_screen) return 0.0;
    // Keeps the two screens one width apart: at an offset of 0.3 the previous screen is at -0.7
    // going forward, and at -0.3 it is at 0.7 going back.
    return slide_direction == NavigationDirection::Back ? offset + 1.0 : offset - 1.0;
}

bool FrontendShellModel::accepts_input() const {
    return active_screen.has_value() && std::abs(offset) < input_gate;
}

FrontendNavigationModel::FrontendNavigationModel(std::uint64_t max_depth) : screens(max_depth) {}

bool FrontendNavigationModel::start(FrontendScreen screen) {
    // Start cannot use the input gate, which stays closed until a screen is active, so the empty
    // stack is its condition instead.
    if (!screens.empty()) return false;
    if (!screens.apply(ui::ScreenCommand::reset(id_of(screen)))) return false;
    if (shell_model.start(id_of(screen))) return true;
    screens.apply(ui::ScreenCommand::pop());
    return false;
}

bool FrontendNavigationModel::push_with(FrontendScreen screen, bool instant) {
    if (!screens.apply(ui::ScreenCommand::push(id_of(screen)))) return false;
    const bool shown = instant ? shell_model.navigate_immediate(id_of(screen))
                               : shell_model.navigate(id_of(screen), NavigationDirection::Forward);
    if (shown) return true;
    screens.apply(ui::ScreenCommand::pop());
    return false;
}

bool FrontendNavigationModel::push(FrontendScreen screen) {
    return shell_model.accepts_input() && push_with(screen, false);
}

bool FrontendNavigationModel::push_instant(FrontendScreen screen) {
    return push_with(screen, true);
}

bool FrontendNavigationModel::pop_with(bool instant) {
    // The bottom screen cannot be popped, so the stack keeps something to show.
    if (screens.size() < 2) return false;
    const auto stacked = screens.screens();
    // Both identifiers are copied before the pop, because the span is a view and does not own what
    // it shows.
    const ui::ScreenId below = stacked[stacked.size() - 2];
    const ui::ScreenId old_top = stacked.back();
    screens.apply(ui::ScreenCommand::pop());
    const bool shown = instant ? shell_model.navigate_immediate(below)
                               : shell_model.navigate(below, NavigationDirection::Back);
    if (shown) return true;
    screens.apply(ui::ScreenCommand::push(old_top));
    return false;
}

bool FrontendNavigationModel::pop() {
    return shell_model.accepts_input() && pop_with(false);
}

bool FrontendNavigationModel::pop_instant() {
    return pop_with(true);
}

bool FrontendNavigationModel::replace(FrontendScreen screen, NavigationDirection direction) {
    if (!shell_model.accepts_input()) return false;
    const std::optional<ui::ScreenId> old_top = screens.top();
    if (!screens.apply(ui::ScreenCommand::replace(id_of(screen)))) return false;
    if (shell_model.navigate(id_of(screen), direction)) return true;
    screens.apply(old_top ? ui::ScreenCommand::replace(*old_top) : ui::ScreenCommand::pop());
    return false;
}

bool FrontendNavigationModel::return_to(FrontendScreen screen) {
    if (!shell_model.accepts_input()) return false;
    const auto stacked = screens.screens();
    std::size_t above = 0;
    // Searches from the top, so the nearest match wins. With MainMenu, JoinMatch, ServerBrowser
    // and DirectConnect stacked, returning to JoinMatch counts two screens above it and pops those
    // two. A screen already on top succeeds without a slide.
    for (auto it = stacked.rbegin(); it != stacked.rend(); ++it, ++above) {
        if (*it != id_of(screen)) continue;
        if (above == 0) return true;
        const std::vector<ui::ScreenCommand> pops(above, ui::ScreenCommand::pop());
        if (!screens.apply(pops)) return false;
        return shell_model.navigate(id_of(screen), NavigationDirection::Back);
    }
    return false;
}

bool FrontendNavigationModel::reset(FrontendScreen screen, NavigationDirection direction) {
    if (!shell_model.accepts_input()) return false;
    const auto stacked = screens.screens();
    // An owned copy, because the reset discards the old stack and a refusal by the shell must be
    // able to rebuild it from the bottom up.
    const std::vector<ui::ScreenId> old(stacked.begin(), stacked.end());
    if (!screens.apply(ui::ScreenCommand::reset(id_of(screen)))) return false;
    if (shell_model.navigate(id_of(screen), direction)) return true;
    if (old.empty()) {
        screens.apply(ui::ScreenCommand::pop());
        return false;
    }
    screens.apply(ui::ScreenCommand::reset(old.front()));
    for (std::size_t i = 1; i < old.size(); ++i)
        screens.apply(ui::ScreenCommand::push(old[i]));
    return false;
}

bool FrontendNavigationModel::leave_match_instant() {
    const auto stacked = screens.screens();
    // The stack's size serves as the mark for no match screen found. With MainMenu, CreateMatch,
    // GameLoading and GameHud stacked, first becomes 2 and two pops leave CreateMatch on top.
    std::size_t first = stacked.size();
    for (std::size_t i = 0; i < stacked.size(); ++i) {
        const std::optional<FrontendScreen> screen = frontend_screen_of(stacked[i]);
        if (screen && is_in_match_screen(*screen)) {
            first = i;
            break;
        }
    }
    if (first == stacked.size()) return false;
    if (first == 0) {
        screens.apply(ui::ScreenCommand::reset(id_of(FrontendScreen::MainMenu)));
        return shell_model.navigate_immediate(id_of(FrontendScreen::MainMenu));
    }
    // Here first is at least 1, so a screen remains after each pop and reading the top is valid.
    // Showing the new top each time keeps stack and shell in step even if the loop ends early.
    while (screens.size() > first) {
        const ui::ScreenId popped = *screens.top();
        screens.apply(ui::ScreenCommand::pop());
        if (!shell_model.navigate_immediate(*screens.top())) {
            screens.apply(ui::ScreenCommand::push(popped));
            return false;
        }
    }
    return true;
}

std::optional<FrontendScreen> FrontendNavigationModel::active() const {
    return shell_model.active() ? frontend_screen_of(*shell_model.active()) : std::nullopt;
}

std::optional<FrontendScreen> FrontendNavigationModel::previous() const {
    return shell_model.previous() ? frontend_screen_of(*shell_model.previous()) : std::nullopt;
}

}  // namespace quarrion::frontend
