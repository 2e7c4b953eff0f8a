/*
 * Tests the countdown that puts the old resolution back unless the player keeps the new one. Time
 * enters through tick and the pointer through press, move and release, and both routes answer with
 * the same keep or revert action, or with nothing. The model has no clock of its own, so the cases
 * choose the exact time that passes. Expiry is reported once, and restart starts the countdown
 * again.
 */
#include "frontend/settings/resolution_confirmation_model.h"

#include <gtest/gtest.h>

namespace {

using namespace quarrion;
using frontend::ResolutionConfirmationAction;
using frontend::ResolutionConfirmationButton;
using frontend::ResolutionConfirmationModel;
using namespace std::chrono_literals;

TEST(ResolutionConfirmation, CountsDownInWholeSeconds) {
    ResolutionConfirmationModel model;
    EXPECT_EQ(model.seconds_remaining(), 15u);
    // One frame at 60 Hz leaves about 14.98 seconds. Whole seconds are cut off, not rounded, so
    // the display drops to 14 at once.
    EXPECT_FALSE(model.tick(std::chrono::nanoseconds(16'666'667)));
    EXPECT_EQ(model.seconds_remaining(), 14u);
    EXPECT_FALSE(model.tick(0ns));  // time left: nothing
}

TEST(ResolutionConfirmation, ExpiresOnceOnTheFifteenthSecond) {
    ResolutionConfirmationModel model;
    // Presses keep first, so the expiry has both a press to clear and a hover to leave alone.
    model.pointer_press(ui::Point{2000, 3500});
    for (int second = 1; second < 15; ++second)
        EXPECT_FALSE(model.tick(1s)) << second;
    EXPECT_EQ(model.tick(1s), ResolutionConfirmationAction::revert);
    EXPECT_TRUE(model.expired());
    EXPECT_FALSE(model.keep_pressed());
    EXPECT_TRUE(model.keep_hovered());  // hover survives the expiry
    // Once expired, more time gives no second revert, so the caller doesn't undo the mode twice.
    EXPECT_FALSE(model.tick(1s));
    EXPECT_FALSE(model.tick(0ns));
    model.restart();
    EXPECT_EQ(model.seconds_remaining(), 15u);
    EXPECT_FALSE(model.keep_hovered());
}

TEST(ResolutionConfirmation, ZeroTickAtZeroRemainingReverts) {
    ResolutionConfirmationModel model;
    // Exactly the countdown leaves zero without expiring on the comparison.
    EXPECT_EQ(model.tick(15s), ResolutionConfirmationAction::revert);
    model.restart();
    // One nanosecond is left: the display already reads 0, but the countdown has not expired. A
    // zero tick doesn't change that, and the last nanosecond does.
    EXPECT_FALSE(model.tick(15s - 1ns));
    EXPECT_EQ(model.seconds_remaining(), 0u);
    EXPECT_FALSE(model.tick(0ns));
    EXPECT_EQ(model.tick(1ns), ResolutionConfirmationAction::revert);
}

TEST(ResolutionConfirmation, HitTestEdgesInSubpixels) {
    struct Case {
        std::int32_t x, y;
        ResolutionConfirmationButton hit;
    };
    // The two buttons share the rows 3449 to 3935. Keep starts at x 1289 and revert runs from 3217
    // to 5103, and the cases step one unit outside several of these edges.
    const Case cases[] = {
        {1289, 3449, ResolutionConfirmationButton::keep},
        {1288, 3500, ResolutionConfirmationButton::none},  // just left of keep
        {3175, 3935, ResolutionConfirmationButton::keep},  // far edges included
        {3200, 3500, ResolutionConfirmationButton::none},  // the gap
        {3217, 3449, ResolutionConfirmationButton::revert},
        {5103, 3935, ResolutionConfirmationButton::revert},
        {5104, 3500, ResolutionConfirmationButton::none},
        {2000, 3448, ResolutionConfirmationButton::none},
        {2000, 3936, ResolutionConfirmationButton::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolutionConfirmationModel::hit_test(ui::Point{c.x, c.y}), c.hit)
            << c.x << ',' << c.y;
    // No pointer position means no button.
    EXPECT_EQ(ResolutionConfirmationModel::hit_test(std::nullopt),
              ResolutionConfirmationButton::none);
}

TEST(ResolutionConfirmation, ActsOnlyWhenPressAndReleaseLandOnTheButton) {
    ResolutionConfirmationModel model;
    const ui::Point keep{2000, 3500};
    const ui::Point revert{4000, 3500};
    model.pointer_press(keep);
    EXPECT_TRUE(model.keep_pressed());
    // Releasing on the other button chooses neither. The hover moves to where the pointer now is,
    // and the press is dropped.
    EXPECT_FALSE(model.pointer_release(revert));
    EXPECT_TRUE(model.revert_hovered());
    EXPECT_FALSE(model.revert_pressed());

    model.pointer_press(keep);
    EXPECT_EQ(model.pointer_release(keep), ResolutionConfirmationAction::keep);
    model.pointer_press(revert);
    EXPECT_EQ(model.pointer_release(revert), ResolutionConfirmationAction::revert);

    model.pointer_press(keep);
    // Losing the capture forgets the press, so the release that follows on the same button doesn't
    // count as a click.
    model.cancel_pointer_capture();
    EXPECT_FALSE(model.keep_hovered());
    EXPECT_FALSE(model.pointer_release(keep));
    model.pointer_move(revert);
    EXPECT_TRUE(model.revert_hovered());
    // A pointer that has left the window clears the hover.
    model.pointer_move(std::nullopt);
    EXPECT_FALSE(model.revert_hovered());
}

}  // namespace
