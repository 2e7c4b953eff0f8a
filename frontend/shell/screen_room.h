#pragma once
// What a room that owns screens gives the shell: each of its screens' draw
// list, and the keys, the pointer, the wheel, the menu input and the typed
// text while one of them is on top, and the opening of one from a menu or a
// developer key. The shell keeps one owner per screen (filled when the rooms
// are made) and asks it, instead of naming the room's functions screen by
// screen. Every screen has one owner.
//
// The window's raw keys reach the screen on top in two phases around the
// shell's developer keys; what no phase takes the input room turns into the
// menu input a screen takes here.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "frontend/shell/frontend_navigation_model.h"
#include "platform/window_port.h"
#include "ui/draw_list.h"
#include "ui/input_event.h"
#include "ui/screen_stack.h"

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

// What a screen did with a key pressed while it is on top: left it to the
// shell's next step, took it, or took it as the menu press of the key's
// meaning (a first press only, never a repeat).
enum class ScreenKey : std::uint8_t { onward, taken, menu_press };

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

    // A key pressed or repeated while the screen is on top, before the
    // developer keys (Ctrl+Shift+F10, F12) and the match's keys.
    virtual ScreenKey screen_key_down(FrontendScreen, const platform::WindowEvent&) {
        return ScreenKey::onward;
    }
    // The same key past the developer keys, before it becomes a menu input;
    // true when it went no further.
    virtual bool screen_key_down_late(FrontendScreen, const platform::WindowEvent&) {
        return false;
    }
    // A key released while the screen is on top; true when it went no further.
    virtual bool screen_key_up(FrontendScreen, const platform::WindowEvent&) { return false; }
    // A window button or wheel event while the screen is on top, before it
    // becomes a press of a canvas point; `pixels` is the canvas pixel under
    // it as the window has it (not moved back by the slide). True when it
    // went no further.
    virtual bool screen_pointer_button(FrontendScreen, const platform::WindowEvent&,
                                       std::optional<ui::Point>) {
        return false;
    }
    // Every capture, press and hover of the room's screens let go, whichever
    // is on top: the pointer left, the window went away or the screen changed.
    virtual void screen_pointer_cancel(std::chrono::steady_clock::time_point) {}
    // The screen came on top by a window event, or its page changed.
    virtual void screen_entered(FrontendScreen) {}
    // Whether typed text is on from the screen's entry until it is left.
    virtual bool screen_types_on_entry(FrontendScreen) const { return false; }
    // The pointer moved over the canvas after its move went to the screen on
    // top; `pixels` as the window has it (not moved back by the slide).
    virtual void screen_pointer_drag(FrontendScreen, ui::Point) {}
    // Whether the screen takes input now (its page may be sliding in).
    virtual bool screen_accepts_input(FrontendScreen) const { return true; }
    // The page shown of a screen of several pages; a new page is an entry.
    virtual std::optional<ui::ScreenId> screen_page(FrontendScreen) const { return std::nullopt; }
    // Every window event done, with the screen then on top: what the room
    // holds only while one of its screens is on top ends.
    virtual void screen_event_done(std::optional<FrontendScreen>) {}
    // A menu's action asks for the screen over `from` (the main menu or the
    // pause menu); false when it did not open.
    virtual bool screen_open(FrontendScreen, FrontendScreen) { return false; }
    // A developer key asks for the screen from wherever the player is, or
    // to close it when it is on top.
    virtual void screen_toggle(FrontendScreen) {}
    // The screen is shut from outside (the developer tools switched off in a
    // match): it lets go of what it holds, on top or not.
    virtual void screen_shut(FrontendScreen) {}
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
