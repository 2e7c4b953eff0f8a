/*
 * Runs a countdown beside a two-button choice, either of which can end in an action for the caller
 * to carry out. Time enters through tick, which reports revert when it runs out; pointer positions
 * go through hit_test into hovered and pressed. Expiry clears pressed, so a click half done at
 * that moment reports nothing on release.
 */
#include "frontend/settings/resolution_confirmation_model.h"

namespace quarrion::frontend {

namespace {

// Both buttons in canvas subpixels, edges included; the x gap between them
// hits nothing.
constexpr std::int32_t buttons_top = 3449;
constexpr std::int32_t buttons_bottom = 3935;
constexpr std::int32_t keep_left = 1289;
constexpr std::int32_t keep_right = 3175;
// With inclusive edges, x 3175 still hits keep, 3176 to 3216 hit nothing and 3217 hits revert.
constexpr std::int32_t revert_left = 3217;
constexpr std::int32_t revert_right = 5103;

}  // namespace

void ResolutionConfirmationModel::restart() {
    *this = ResolutionConfirmationModel{};
}

std::optional<ResolutionConfirmationAction> ResolutionConfirmationModel::tick(
    std::chrono::nanoseconds dt) {
    if (has_expired) return std::nullopt;
    // A zero or negative step takes nothing off and adds nothing, so a clock stepping back cannot
    // lengthen the countdown.
    if (dt > std::chrono::nanoseconds::zero()) {
        // A step equal to the time left expires at once: with 1 s left, a 1 s tick reverts. Longer
        // steps stop at zero, so remaining is never negative.
        if (dt < remaining) {
            remaining -= dt;
            return std::nullopt;
        }
        remaining = std::chrono::nanoseconds::zero();
    } else if (remaining != std::chrono::nanoseconds::zero()) {
        return std::nullopt;
    }
    pressed = ResolutionConfirmationButton::none;
    has_expired = true;
    return ResolutionConfirmationAction::revert;
}

ResolutionConfirmationButton ResolutionConfirmationModel::hit_test(
    std::optional<ui::Point> subpixel) {
    if (!subpixel || subpixel->y < buttons_top || subpixel->y > buttons_bottom)
        return ResolutionConfirmationButton::none;
    if (subpixel->x >= keep_left && subpixel->x <= keep_right)
        return ResolutionConfirmationButton::keep;
    if (subpixel->x >= revert_left && subpixel->x <= revert_right)
        return ResolutionConfirmationButton::revert;
    return ResolutionConfirmationButton::none;
}

void ResolutionConfirmationModel::pointer_move(std::optional<ui::Point> subpixel) {
    hovered = hit_test(subpixel);
}

void ResolutionConfirmationModel::pointer_press(std::optional<ui::Point> subpixel) {
    hovered = pressed = hit_test(subpixel);
}

std::optional<ResolutionConfirmationAction> ResolutionConfirmationModel::pointer_release(
    std::optional<ui::Point> subpixel) {
    const auto hit = hit_test(subpixel);
    // Saved because pressed is cleared even when the release misses.
    const auto was_pressed = pressed;
    hovered = hit;
    pressed = ResolutionConfirmationButton::none;
    if (hit == ResolutionConfirmationButton::none || hit != was_pressed) return std::nullopt;
    return hit == ResolutionConfirmationButton::keep ? ResolutionConfirmationAction::keep
                                                     : ResolutionConfirmationAction::revert;
}

void ResolutionConfirmationModel::cancel_pointer_capture() {
    // Forgetting the press makes the next release report nothing.
    hovered = pressed = ResolutionConfirmationButton::none;
}

unsigned ResolutionConfirmationModel::seconds_remaining() const {
    if (remaining <= std::chrono::nanoseconds::zero()) return 0;
    // 14.9 s reads as 14, and the last second reads as 0 before expiry.
    return static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::seconds>(remaining).count());
}

bool ResolutionConfirmationModel::keep_pressed() const {
    // Sliding off the button lifts it and sliding back presses it again, since pressed lasts until
    // release.
    return hovered == ResolutionConfirmationButton::keep &&
           pressed == ResolutionConfirmationButton::keep;
}

bool ResolutionConfirmationModel::revert_pressed() const {
    return hovered == ResolutionConfirmationButton::revert &&
           pressed == ResolutionConfirmationButton::revert;
}

}  // namespace quarrion::frontend
