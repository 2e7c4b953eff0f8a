#pragma once
// The input room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through input_room.h, whose notes tell what each function does.
#include "frontend/shell/input/input_room.h"

namespace quarrion::frontend {

class InputRoomImpl final : public InputRoom {
public:
    explicit InputRoomImpl(InputServices services);
    InputRoomImpl(const InputRoomImpl&) = delete;
    InputRoomImpl& operator=(const InputRoomImpl&) = delete;
    ~InputRoomImpl() override;

    void route_window_events(std::span<const platform::WindowEvent> events) override;
    void handle_back_press() override;
    bool binding_matches(settings::ControlAction action, std::uint32_t scancode) const override;
    bool scoreboard_key_held() const override;
    void set_text_input(bool enabled) override;
    void enforce_developer_access() override;
    void show_developer_tools_message() override;
    bool developer_tools_blocked() const override;
    bool match_connected() const override;
    bool menu_input_blocked() const override;
    void play_menu_sound(std::uint8_t sound) override;  // 0 confirm, 1 back, 2 scroll
    void cancel_pointer_capture() override;
    void press_aim() override;
    void update_relative_mouse_mode() override;
    void release_mouse() override;
    void activate(MainMenuAction action) override;
    void open_create_match() override;
    void consume_pause_action(std::optional<PauseMenuAction> action) override;
    void open_selection_from_world(PauseMenuAction action) override;
    void refresh_pause_menu() override;

private:
    void route_window_event(const platform::WindowEvent& event);
    void route_window_state(const platform::WindowEvent& event);
    // Keys and text.
    void route_key_down(const platform::WindowEvent& event);
    // The HUD's keys before the screens' and the developer keys: the UGC
    // screenshot view's close, the UGC settings panel and the open chat;
    // true when the key went no further.
    bool route_hud_key(const platform::WindowEvent& event);
    // The in-match keys of a first press on the HUD; true when the key went
    // no further.
    bool route_match_key(const platform::WindowEvent& event);
    // A developer key's screen opened, or closed when it is on top, by its owner.
    void toggle_screen(FrontendScreen screen);
    // A menu action's screen opened over `from` by its owner; false when it
    // did not open.
    bool open_screen(FrontendScreen screen, FrontendScreen from);
    // The page the screen's owner shows of it, for a screen of several pages.
    std::optional<ui::ScreenId> page_of(FrontendScreen screen) const;
    void route_key_up(const platform::WindowEvent& event);
    void route_text(std::string_view text);
    void handle_input(ui::InputEvent event);
    // The view model's debug mode, one step on (0..7): a developer tool,
    // refused with the developer-tools message in a live or hosted match.
    void cycle_debug_view_mode();
    // Ctrl+Shift+F4 to F9 in an offline world: the weapon sandbox's loadout
    // and class, and the debug entities (the next kind, one of it ahead,
    // every kind, none), each saying what it did in the status line.
    void world_debug_key(std::uint32_t code);
    void route_pointer_event(const platform::WindowEvent& event);
    // The canvas subpixel under a window position, on the logical extent.
    std::optional<ui::Point> canvas_point(float x, float y) const;
    void pointer_press(std::optional<ui::Point> point);
    void pointer_move(std::optional<ui::Point> point);
    void pointer_release(std::optional<ui::Point> point, std::uint8_t clicks);
    // A pointer point moved back by the slide of the last presented frame, so
    // that the menus hit what the player saw under the pointer.
    std::optional<ui::Point> on_drawn_screen(std::optional<ui::Point> point) const;
    void mouse_wheel(ui::Point pixels, std::int32_t steps);
    void disconnect_from_pause_menu();
    // A UGC save asked from the pause menu; a refusal shows the save error,
    // whose RETRY asks for the same save again.
    void request_pause_menu_save(std::uint8_t origin);

    // The frontend's services, and the other rooms through their functions.
    InputServices services_;

    // Whether the window's mouse is in relative mode (the look on the HUD).
    bool relative_mouse = false;
    bool scoreboard_held = false;
    // The chat line was opened by the last key press of this tick's events:
    // a text that comes with that press is the key's own letter, not the
    // start of the line.
    bool chat_opening_text_pending = false;
    // The relative mouse movement handed to the look, summed.
    double look_delta_x = 0.0;
    double look_delta_y = 0.0;
};

}  // namespace quarrion::frontend
