/*
 * Exercises FocusNavigator through three ways of changing focus: replacing the widget set,
 * changing a widget's state, and moving by tab order or by direction. A navigator keeps its set
 * and focus between calls, so the steps within a test build on each other and their order matters.
 * When the focused widget can no longer hold focus, the first focusable one takes over, or none if
 * there is none left.
 */
#include "ui/focus_navigator.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarrion::ui {
namespace {

Widget widget(WidgetId id, Rect bounds = {0, 0, 10, 10}) {
    return {id, bounds, {}};
}

// hidden and disabled clear one flag each, and either one is enough to keep a widget out of the
// tab order; none clears all three.
constexpr WidgetState hidden{false, true, true};
constexpr WidgetState disabled{true, false, true};
constexpr WidgetState none{false, false, false};

TEST(FocusNavigator, RefusesBadSetsAndKeepsThePrevious) {
    FocusNavigator nav;
    const std::vector<Widget> good{widget(1), widget(2)};
    ASSERT_TRUE(nav.set_widgets(good));
    nav.set_focused(2);
    // The three refusals are a repeated id, the id 0 and a negative height. Each must leave both
    // the old widgets and the focus on 2 untouched.
    const std::vector<std::vector<Widget>> bad{
        {widget(1), widget(2), widget(1)},
        {widget(0)},
        {widget(3, {0, 0, 10, -1})},
    };
    for (const auto& set : bad) {
        EXPECT_FALSE(nav.set_widgets(set));
        EXPECT_EQ(nav.widgets().size(), 2U);
        EXPECT_EQ(nav.focused(), 2U);
    }
    // A zero size is accepted, unlike a negative one.
    const std::vector<Widget> zero_width{widget(5, {0, 0, 0, 10})};
    EXPECT_TRUE(nav.set_widgets(zero_width));
    EXPECT_EQ(nav.focused(), 5U);  // repaired to the first focusable
    EXPECT_TRUE(nav.set_widgets({}));
    EXPECT_FALSE(nav.focused());
}

TEST(FocusNavigator, TabOrderWrapsAround) {
    FocusNavigator nav;
    const std::vector<Widget> set{widget(1), widget(2), widget(3)};
    ASSERT_TRUE(nav.set_widgets(set));
    nav.set_focused(3);
    // The argument true goes backwards: from 3 forward wraps to 1, then backwards wraps to 3 and
    // goes on to 2.
    EXPECT_EQ(nav.advance(false), 1U);
    EXPECT_EQ(nav.advance(true), 3U);
    EXPECT_EQ(nav.advance(true), 2U);

    ASSERT_TRUE(nav.set_widget_state(1, hidden));
    ASSERT_TRUE(nav.set_widget_state(2, disabled));
    nav.set_focused(3);
    EXPECT_EQ(nav.advance(false), 3U);  // the only focusable one
    ASSERT_TRUE(nav.set_widget_state(3, none));
    EXPECT_FALSE(nav.focused());
    EXPECT_FALSE(nav.advance(false));
    // An unknown id is reported as false.
    EXPECT_FALSE(nav.set_widget_state(9, none));
}

TEST(FocusNavigator, StateChangesRepairOnlyTheFocusedWidget) {
    FocusNavigator nav;
    const std::vector<Widget> set{widget(1), widget(2), widget(3)};
    ASSERT_TRUE(nav.set_widgets(set));
    nav.set_focused(3);
    ASSERT_TRUE(nav.set_widget_state(2, disabled));
    EXPECT_EQ(nav.focused(), 3U);
    ASSERT_TRUE(nav.set_widget_state(3, disabled));
    EXPECT_EQ(nav.focused(), 1U);
    nav.set_focused(2);  // disabled: ignored
    EXPECT_EQ(nav.focused(), 1U);
    nav.set_focused(42);
    EXPECT_EQ(nav.focused(), 1U);
}

TEST(FocusNavigator, SpatialMoves) {
    FocusNavigator nav;
    const std::vector<Widget> grid{widget(1, {0, 0, 10, 10}), widget(2, {20, 0, 10, 10}),
                                   widget(3, {0, 20, 10, 10}), widget(4, {20, 20, 10, 10})};
    ASSERT_TRUE(nav.set_widgets(grid));
    struct Case {
        WidgetId from;
        FocusDirection direction;
        WidgetId to;
    };
    // Moves are judged between centres. From 4 at (25, 25), widget 2 at (25, 5) is straight up and
    // widget 1 at (5, 5) is diagonal. With nothing on that side, or with the value 9, which is
    // none of the four directions, focus stays where it is.
    const Case cases[] = {
        {1, FocusDirection::Right, 2}, {1, FocusDirection::Down, 3},
        {4, FocusDirection::Up, 2},  // on-axis beats the diagonal
        {1, FocusDirection::Left, 1},  {1, FocusDirection::Up, 1},
        {4, FocusDirection::Left, 3},  {1, static_cast<FocusDirection>(9), 1},
    };
    for (const Case& c : cases) {
        nav.set_focused(c.from);
        EXPECT_EQ(nav.move(c.direction), c.to) << c.from << ' ' << int(c.direction);
    }
}

TEST(FocusNavigator, SpatialTiesAndCone) {
    FocusNavigator nav;
    // From 1: 2 and 3 tie on score and lateral, so the earlier one wins.
    const std::vector<Widget> ties{widget(1, {50, 50, 10, 10}), widget(2, {40, 20, 10, 10}),
                                   widget(3, {60, 20, 10, 10})};
    ASSERT_TRUE(nav.set_widgets(ties));
    // The start is 1 without a set_focused call, because set_widgets gave a fresh navigator its
    // first widget. In halves, 2 and 3 both lie 60 up and 20 sideways.
    EXPECT_EQ(nav.move(FocusDirection::Up), 2U);

    // Straight up far away (primary 100, lateral 0 in halves) beats a near
    // diagonal one outside the cone (primary 10, lateral 30).
    const std::vector<Widget> cone{widget(1, {100, 100, 0, 0}), widget(2, {115, 95, 0, 0}),
                                   widget(3, {100, 50, 0, 0})};
    ASSERT_TRUE(nav.set_widgets(cone));
    nav.set_focused(1);
    EXPECT_EQ(nav.move(FocusDirection::Up), 3U);

    // Same centre: never a candidate.
    const std::vector<Widget> same{widget(1, {0, 0, 10, 10}), widget(2, {0, 0, 10, 10})};
    ASSERT_TRUE(nav.set_widgets(same));
    nav.set_focused(1);
    for (auto d :
         {FocusDirection::Up, FocusDirection::Down, FocusDirection::Left, FocusDirection::Right})
        EXPECT_EQ(nav.move(d), 1U);

    // With no widgets there is no focus to start from, so a move returns nothing.
    FocusNavigator fresh;
    EXPECT_FALSE(fresh.move(FocusDirection::Up));
}

}  // namespace
}  // namespace quarrion::ui
