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

class DebugLabRoom final : public ScreenRoom {
public:
    explicit DebugLabRoom(DebugLabServices services);
    DebugLabRoom(const DebugLabRoom&) = delete;
    DebugLabRoom& operator=(const DebugLabRoom&) = delete;
    ~DebugLabRoom();

    DebugLabRoomView view() const;

    // The lab's screen; its keys and buttons come raw from the input room.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) override;

    // Start-up: the navigation begins on the lab, set to play the effect the
    // text names ("corpse", "grave", "grenade", anything else the rocket);
    // the first tick after the boot's preload plays it once. False when the
    // navigation refuses the screen.
    bool start_on_effect(std::string_view effect);
    // Ctrl+Shift+F10: opens the lab, or closes it while it is shown.
    void toggle();
    // Releases the triggers, cancels the pointer capture and pops the lab
    // with the back sound.
    void close();
    // The lab's triggers released: the screen was left or the developer
    // tools were switched off.
    void release_triggers();
    // Once per tick: the start-up effect, and the lab's step while shown.
    void pump(double period_seconds);
    // A first key press on the lab's screen; keys it does not use do nothing.
    void key_press(std::uint32_t scancode);
    // The left button holds the primary trigger and the right one the
    // secondary; in effect mode a left press replays the effect instead.
    void pointer_button(bool left, bool pressed);
    // Wheel steps away from the player step the tool back.
    void wheel(std::int32_t steps);
    void set_grave_model(const world::Kv6Model& model);

private:
    DebugLabServices services_;
    std::unique_ptr<world::GameplayDebugLab> gameplay_debug_lab;
    // The start-up effect waits for the boot's preload to play once.
    bool start_effect_pending = false;
};

}  // namespace quarrion::frontend
