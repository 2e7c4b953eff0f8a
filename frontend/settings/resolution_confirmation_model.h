#pragma once
#include <chrono>
#include <cstdint>
#include <optional>

#include "ui/draw_list.h"

namespace quarrion::frontend {

enum class ResolutionConfirmationAction : std::uint8_t { keep, revert };

enum class ResolutionConfirmationButton : std::uint8_t { none, keep, revert };

// The keep/revert screen shown after a resolution change, with its 15 second
// countdown to the automatic revert. Unlike the other menu models it takes
// pointer positions in canvas subpixels (8 per design-canvas unit), as the
// frontend keeps them. What keep and revert do is the frontend's.
class ResolutionConfirmationModel {
public:
    static constexpr std::chrono::nanoseconds countdown{std::chrono::seconds(15)};

    ResolutionConfirmationModel() = default;

    // A full countdown with no hover or press.
    void restart();

    // Counts down; reports revert once when the time runs out, then nothing
    // until restart().
    std::optional<ResolutionConfirmationAction> tick(std::chrono::nanoseconds dt);

    static ResolutionConfirmationButton hit_test(std::optional<ui::Point> subpixel);
    void pointer_move(std::optional<ui::Point> subpixel);
    void pointer_press(std::optional<ui::Point> subpixel);
    // A button acts only when both the press and the release landed on it.
    std::optional<ResolutionConfirmationAction> pointer_release(std::optional<ui::Point> subpixel);
    void cancel_pointer_capture();

    // Whole seconds left, truncated toward zero.
    unsigned seconds_remaining() const;
    bool expired() const { return has_expired; }
    bool keep_hovered() const { return hovered == ResolutionConfirmationButton::keep; }
    bool revert_hovered() const { return hovered == ResolutionConfirmationButton::revert; }
    bool keep_pressed() const;
    bool revert_pressed() const;

private:
    std::chrono::nanoseconds remaining = countdown;
    ResolutionConfirmationButton hovered = ResolutionConfirmationButton::none;
    ResolutionConfirmationButton pressed = ResolutionConfirmationButton::none;
    bool has_expired = false;
};

}  // namespace quarrion::frontend
