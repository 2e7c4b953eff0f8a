#pragma once
// What a room that owns screens gives the shell: each of its screens' draw
// list, and the pointer, the wheel, the menu input and the typed text while
// one of them is on top. The shell keeps one owner per screen (filled when
// the rooms are made) and asks it, instead of naming the room's functions
// screen by screen. Every screen has one owner.
//
// The window's raw keys still go through the input room first, which turns
// them into the menu input a screen takes here.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "frontend/shell/frontend_navigation_model.h"
#include "platform/window_port.h"
#include "ui/draw_list.h"
#include "ui/input_event.h"

namespace quarrion::frontend {

// The pointer where the player saw it: canvas subpixels on the screen as it
// was drawn (moved back by the slide), and the same in whole canvas pixels;
// both absent off the canvas.
struct ScreenPointer {
    std::optional<ui::Point> point;
    std::optional<ui::Point> pixels;
};

// The window extent a screen's presentation is built for, of the pixel
// extent its draw list is asked for; a negative side is empty.
inline platform::WindowExtent window_extent_of(ui::PixelExtent extent) {
    return {static_cast<std::uint32_t>(extent.width > 0 ? extent.width : 0),
            static_cast<std::uint32_t>(extent.height > 0 ? extent.height : 0)};
}

class ScreenRoom {
public:
    // The screens the room draws and routes; each has one owner.
    virtual std::span<const FrontendScreen> owned_screens() const = 0;
    // The screen's draw list for the window's extent in pixels. Drawing
    // changes nothing: what moves on screen moves in the room's tick.
    virtual ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) const = 0;

    virtual void screen_pointer_press(FrontendScreen, const ScreenPointer&) {}
    virtual void screen_pointer_move(FrontendScreen, const ScreenPointer&) {}
    // `clicks` counts the presses of a double click.
    virtual void screen_pointer_release(FrontendScreen, const ScreenPointer&, std::uint8_t) {}
    // Positive steps are the wheel turned away from the player; `pixels` is
    // where the pointer is.
    virtual void screen_wheel(FrontendScreen, ui::Point, std::int32_t) {}
    // A menu input while the screen is on top. False leaves it to the shell,
    // which takes a Back press not taken as a step back to the screen below.
    virtual bool screen_input(FrontendScreen, ui::InputEvent) { return false; }
    // Text typed while the screen is on top.
    virtual void screen_text(FrontendScreen, std::string_view) {}
    // Says `text` on the screen's notice line, which the room draws under
    // it; false for a screen without a line of its own.
    virtual bool say_on_screen(FrontendScreen, std::string_view) { return false; }

protected:
    ScreenRoom() = default;
    ScreenRoom(const ScreenRoom&) = default;
    ScreenRoom& operator=(const ScreenRoom&) = default;
    ~ScreenRoom() = default;
};

}  // namespace quarrion::frontend
