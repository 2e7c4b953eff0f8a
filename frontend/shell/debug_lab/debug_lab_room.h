#pragma once
// The gameplay debug lab: the developer screen "gameplay_debug" over the
// frontend's one lab, which lives as long as the frontend. It opens past the
// developer gate, or at start-up on the effect the development override
// names; its keys, mouse buttons and wheel drive the lab, and leaving the
// screen releases the lab's triggers.
//
// The room's state is its own: the shell's routing, the world room and the
// screen's drawing change it through the named functions below and read it
// through view(). What the lab says of the last key (its status line) is
// the lab's own and drawn on the lab's screen.
//
// Thread: the frontend thread; the room starts no task or thread.
//
// Services (DebugLabServices, handed in at its making): the navigation,
// whether the boot's preload still runs, and the input room's developer
// gate, pointer capture and menu sounds.
#include <cstdint>
#include <memory>
#include <string_view>

#include "frontend/shell/screen_room.h"
#include "ui/draw_list.h"

namespace quarrion::world {
class GameplayDebugLab;
class Kv6Model;
}  // namespace quarrion::world

namespace quarrion::frontend {

class InputRoom;

// What the lab uses of the frontend, by reference; each outlives the room.
struct DebugLabServices {
    FrontendNavigationModel& navigation;
    InputRoom& input;  // developer gate, pointer capture, menu sounds
    const bool& boot_preload_active;
};

// What the lab's screen draws from and the tests read: the room's state,
// read-only, valid while the room is.
struct DebugLabRoomView {
    const world::GameplayDebugLab& lab;
};

class DebugLabRoom : public ScreenRoom {
public:
    DebugLabRoom(const DebugLabRoom&) = delete;
    DebugLabRoom& operator=(const DebugLabRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (debug_lab_room_impl.h, which only its sources include).
    static std::unique_ptr<DebugLabRoom> make(DebugLabServices services);
    virtual ~DebugLabRoom() = default;

    virtual DebugLabRoomView view() const = 0;

    // Start-up: the navigation begins on the lab, set to play the effect the
    // text names ("corpse", "grave", "grenade", anything else the rocket);
    // the first tick after the boot's preload plays it once. False when the
    // navigation refuses the screen.
    virtual bool start_on_effect(std::string_view effect) = 0;
    // Ctrl+Shift+F10: opens the lab, or closes it while it is shown.
    virtual void toggle() = 0;
    // Releases the triggers, cancels the pointer capture and pops the lab
    // with the back sound.
    virtual void close() = 0;
    // The lab's triggers released: the screen was left or the developer
    // tools were switched off.
    virtual void release_triggers() = 0;
    // Once per tick: the start-up effect, and the lab's step while shown.
    virtual void pump(double period_seconds) = 0;
    // A first key press on the lab's screen; keys it does not use do nothing.
    virtual void key_press(std::uint32_t scancode) = 0;
    // The left button holds the primary trigger and the right one the
    // secondary; in effect mode a left press replays the effect instead.
    virtual void pointer_button(bool left, bool pressed) = 0;
    // Wheel steps away from the player step the tool back.
    virtual void wheel(std::int32_t steps) = 0;
    virtual void set_grave_model(const world::Kv6Model& model) = 0;

protected:
    DebugLabRoom() = default;
};

}  // namespace quarrion::frontend
