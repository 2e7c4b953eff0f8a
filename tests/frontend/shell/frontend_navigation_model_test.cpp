/*
 * Drives screen changes through two layers. The shell knows the active and the previous screen and
 * eases the slide between them, tick by tick; the navigation model keeps the stack of screens and
 * moves its shell along with it. Both must be started once before they can move. Push, pop,
 * replace, return_to and reset are refused until a running slide has come far enough to take
 * input, while the instant forms pass that gate and leave no slide. Screen id 0 stands for no
 * screen and is refused.
 */
#include "frontend/shell/frontend_navigation_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarrion::frontend {
namespace {

using S = FrontendScreen;
using D = NavigationDirection;

std::vector<ui::ScreenId> ids(std::initializer_list<S> screens) {
    std::vector<ui::ScreenId> out;
    for (S s : screens)
        out.push_back(static_cast<ui::ScreenId>(s));
    return out;
}

// Copied into a vector so that the whole stack, bottom first, compares with ids() in one check.
std::vector<ui::ScreenId> stack_of(const FrontendNavigationModel& model) {
    return {model.stack().begin(), model.stack().end()};
}

TEST(FrontendScreenNames, LayoutNamesAndInMatchScreens) {
    EXPECT_EQ(layout_screen_name(S::MainMenu), "main_menu");
    EXPECT_EQ(layout_screen_name(S::ResolutionConfirmation), "resolution_confirmation");
    EXPECT_EQ(layout_screen_name(S::StartupLoading), "startup_loading");
    EXPECT_EQ(layout_screen_name(S::Identity), "identity");
    EXPECT_EQ(layout_screen_name(S::FriendsLobby), "friends_lobby");
    EXPECT_EQ(layout_screen_name(static_cast<S>(0)), "unknown");
    EXPECT_EQ(layout_screen_name(static_cast<S>(29)), "unknown");
    std::vector<S> in_match;
    for (std::uint32_t v = 1; v <= frontend_screen_count; ++v)
        if (is_in_match_screen(static_cast<S>(v))) in_match.push_back(static_cast<S>(v));
    // Every id up to the count is tried, so a screen wrongly classed as in-match fails here.
    // PauseMenu is not among them, although leaving a match removes it too.
    EXPECT_EQ(in_match,
              (std::vector<S>{S::GameLoading, S::ClassSelection, S::GameHud, S::ChangeTeam}));
}

// Each tick multiplies the offset by 0.9, and the expected ticks follow from that: the 7th power,
// 0.478, is the first under one half, the 51st the first under 0.005 and the 132nd the first under
// 0.000001. Input therefore opens long before the slide ends.
TEST(FrontendShellModel, SlideEasesOpensInputEndsAndRests) {
    FrontendShellModel shell;
    EXPECT_FALSE(shell.accepts_input());
    ASSERT_TRUE(shell.start(1));
    EXPECT_FALSE(shell.start(2));
    ASSERT_TRUE(shell.navigate(2, D::Forward));
    EXPECT_EQ(shell.active_offset(), 1.0);
    EXPECT_EQ(shell.previous_offset(), 0.0);
    // Zero means not seen yet, which works because the ticks are counted from 1.
    int first_input = 0, transition_over = 0, at_rest = 0;
    for (int tick = 1; tick <= 200 && at_rest == 0; ++tick) {
        shell.tick();
        if (!first_input && shell.accepts_input()) first_input = tick;
        if (!transition_over && !shell.transitioning()) transition_over = tick;
        if (shell.active_offset() == 0.0) at_rest = tick;
    }
    EXPECT_EQ(first_input, 7);
    EXPECT_EQ(transition_over, 51);
    EXPECT_EQ(at_rest, 132);

    ASSERT_TRUE(shell.navigate(3, D::Back));
    EXPECT_EQ(shell.active_offset(), -1.0);
    EXPECT_EQ(shell.previous_offset(), 0.0);
    // The screens stay one width apart: with the new one at -0.9, the old one is at 0.1.
    shell.tick();
    EXPECT_DOUBLE_EQ(shell.previous_offset(), -0.9 + 1.0)
        << "going back the old screen leaves right";
    // Navigating to the active screen succeeds without doing anything. The direction still being
    // Back shows that the running slide was not turned round or restarted.
    EXPECT_TRUE(shell.navigate(3, D::Forward)) << "the same screen changes nothing";
    EXPECT_EQ(shell.direction(), D::Back);
    ASSERT_TRUE(shell.navigate_immediate(4));
    EXPECT_FALSE(shell.transitioning());
    EXPECT_EQ(shell.active_offset(), 0.0);
    EXPECT_FALSE(shell.navigate(0, D::Forward));
    EXPECT_FALSE(shell.navigate_immediate(0));
}

// A tick that comes late eases the slide by the ticks it is late: the screen
// takes input and ends its slide after as many ticks' worth as on time.
TEST(FrontendShellModel, ALateTickEasesTheSlideByTheTicksItIsLate) {
    struct Case {
        double steps;
        int first_input, transition_over;
    };
    // The 7 and 51 ticks are divided by the steps and rounded up: 2.0 gives 4 and 26, 6.0 gives 2
    // and 9. A step of 0.5 gives the same as 1.0, so a tick never eases by less than one whole
    // step.
    for (const Case c : {Case{0.5, 7, 51}, Case{1.0, 7, 51}, Case{2.0, 4, 26}, Case{3.0, 3, 17},
                         Case{6.0, 2, 9}}) {
        FrontendShellModel shell;
        ASSERT_TRUE(shell.start(1));
        ASSERT_TRUE(shell.navigate(2, D::Forward));
        int first_input = 0, transition_over = 0;
        for (int tick = 1; tick <= 200 && transition_over == 0; ++tick) {
            shell.tick(c.steps);
            if (!first_input && shell.accepts_input()) first_input = tick;
            if (!shell.transitioning()) transition_over = tick;
        }
        EXPECT_EQ(first_input, c.first_input) << c.steps;
        EXPECT_EQ(transition_over, c.transition_over) << c.steps;
    }
    // Three ticks' worth at once lands where three ticks do.
    FrontendShellModel late;
    FrontendShellModel on_time;
    for (FrontendShellModel* shell : {&late, &on_time}) {
        ASSERT_TRUE(shell->start(1));
        ASSERT_TRUE(shell->navigate(2, D::Back));
    }
    late.tick(3.0);
    for (int i = 0; i < 3; ++i)
        on_time.tick();
    // Three steps of 0.9 give 0.729, negative because the slide goes back. The tolerance allows
    // for one step of three rounding differently from three single steps.
    EXPECT_NEAR(late.active_offset(), on_time.active_offset(), 1e-12);
    EXPECT_NEAR(late.active_offset(), -0.729, 1e-12);
}

TEST(FrontendNavigationModel, StackAndShellAgree) {
    // The argument is the deepest the stack may grow.
    FrontendNavigationModel model(16);
    EXPECT_FALSE(model.active());
    EXPECT_FALSE(model.pop_instant());
    ASSERT_TRUE(model.start(S::MainMenu));
    EXPECT_FALSE(model.start(S::Identity));
    EXPECT_FALSE(model.pop()) << "the last screen stays";

    ASSERT_TRUE(model.push(S::JoinMatch));
    EXPECT_EQ(model.previous(), S::MainMenu);
    // Refused until the shell has ticked seven times.
    for (int tick = 0; tick < 6; ++tick) {
        model.tick();
        EXPECT_FALSE(model.push(S::Settings)) << tick;
        EXPECT_FALSE(model.pop()) << tick;
        EXPECT_FALSE(model.replace(S::Settings, D::Forward)) << tick;
        EXPECT_FALSE(model.return_to(S::MainMenu)) << tick;
        EXPECT_FALSE(model.reset(S::Settings, D::Forward)) << tick;
    }
    model.tick();
    // Read in the middle of the slide, at about 0.478, so that a slide started afresh would show
    // as a jump back to 1.
    const double offset = model.shell().active_offset();
    ASSERT_TRUE(model.push(S::JoinMatch));
    EXPECT_EQ(stack_of(model), ids({S::MainMenu, S::JoinMatch, S::JoinMatch}));
    EXPECT_EQ(model.shell().active_offset(), offset) << "pushing the top again slides nothing";

    ASSERT_TRUE(model.push_instant(S::ServerBrowser)) << "instant forms skip the gate";
    // Replacing the top with itself is accepted but starts no slide, which the next line relies
    // on.
    ASSERT_TRUE(model.replace(S::ServerBrowser, D::Forward));
    EXPECT_FALSE(model.shell().transitioning());
    EXPECT_TRUE(model.return_to(S::ServerBrowser));
    EXPECT_FALSE(model.return_to(S::Settings));
    // The stack holds JoinMatch twice under ServerBrowser. The search runs from the top, so only
    // ServerBrowser goes and both entries stay.
    ASSERT_TRUE(model.return_to(S::JoinMatch));
    EXPECT_EQ(stack_of(model), ids({S::MainMenu, S::JoinMatch, S::JoinMatch}))
        << "back to the higher of two entries";
    EXPECT_EQ(model.active(), S::JoinMatch);
    // The slide runs out.
    for (int i = 0; i < 200; ++i)
        model.tick();
    // Reset is gated like push, hence the ticks before it. It drops the whole stack for one entry
    // and, going back, brings that in from -1.
    ASSERT_TRUE(model.reset(S::Settings, D::Back));
    EXPECT_EQ(stack_of(model), ids({S::Settings}));
    EXPECT_EQ(model.shell().active_offset(), -1.0);
}

TEST(FrontendNavigationModel, DepthLimitAndNoScreen) {
    FrontendNavigationModel model(16);
    ASSERT_TRUE(model.start(S::MainMenu));
    // Counted from 1 because start() already placed an entry: fifteen pushes fill the sixteen
    // places. Repeats of one screen each take a place.
    for (int i = 1; i < 16; ++i)
        ASSERT_TRUE(model.push_instant(S::Settings));
    EXPECT_FALSE(model.push_instant(S::JoinMatch));
    EXPECT_FALSE(model.push_instant(static_cast<S>(0)));
    EXPECT_EQ(model.depth(), 16u);
    EXPECT_EQ(model.active(), S::Settings);
    EXPECT_FALSE(FrontendNavigationModel(16).start(static_cast<S>(0)));
}

TEST(FrontendNavigationModel, LeaveMatchInstant) {
    // With nothing under the match the stack would end up empty, so the main menu is put in its
    // place.
    FrontendNavigationModel straight(16);
    ASSERT_TRUE(straight.start(S::GameHud));
    ASSERT_TRUE(straight.leave_match_instant());
    EXPECT_EQ(stack_of(straight), ids({S::MainMenu}));
    EXPECT_EQ(straight.active(), S::MainMenu);
    EXPECT_FALSE(straight.leave_match_instant()) << "no match on the stack";

    FrontendNavigationModel model(16);
    ASSERT_TRUE(model.start(S::MainMenu));
    for (S s : {S::JoinMatch, S::GameLoading, S::GameHud, S::PauseMenu})
        ASSERT_TRUE(model.push_instant(s));
    // Accepted at once, since the instant pushes before it left no slide running.
    ASSERT_TRUE(model.push(S::Settings));  // a slide that leaving cuts off
    ASSERT_TRUE(model.leave_match_instant());
    // The cut is made at the lowest in-match screen, GameLoading, and takes everything above it:
    // PauseMenu and Settings go too, though neither is an in-match screen. JoinMatch, just below
    // the cut, becomes active at rest.
    EXPECT_EQ(stack_of(model), ids({S::MainMenu, S::JoinMatch}));
    EXPECT_EQ(model.active(), S::JoinMatch);
    EXPECT_FALSE(model.shell().transitioning());
    EXPECT_EQ(model.shell().active_offset(), 0.0);
}

}  // namespace
}  // namespace quarrion::frontend
