#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/runtime_module.h"

namespace quarrion::platform {

// A size in window coordinates (the logical extent) or in pixels (the
// drawable extent); the two differ on high-density displays.
struct WindowExtent {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const WindowExtent&, const WindowExtent&) = default;
};

enum class NativeWindowKind : std::uint8_t { none = 0, win32 = 1, cocoa = 2, x11 = 3, wayland = 4 };

// What a graphics device needs to render into the window.
struct NativeWindowHandle {
    NativeWindowKind kind = NativeWindowKind::none;
    // win32: HWND; cocoa: the window object; x11: the window number;
    // wayland: the wl_surface pointer; 0 for none.
    std::uint64_t window = 0;
    // x11: the Display connection; wayland: the wl_display; null otherwise.
    void* display = nullptr;
    // The window system object of the window module itself, opaque to every
    // caller but the graphics device layer, which makes its OpenGL context
    // from it and swaps through it. Null when no window exists.
    void* platform_window = nullptr;
};

enum class MouseButton : std::uint8_t { none = 0, left = 1, middle = 2, right = 3, x1 = 4, x2 = 5 };

// Bit n-1 of buttons is set while mouse button n is held; only buttons 1-5.
struct MouseState {
    float x = 0.0F;
    float y = 0.0F;
    std::uint32_t buttons = 0;
};

enum class FullscreenKind : std::uint8_t { exclusive = 0, borderless = 1 };

struct DisplayMode {
    std::uint32_t width = 0;               // pixels
    std::uint32_t height = 0;              // pixels
    std::uint32_t refresh_millihertz = 0;  // 0 when the display reports no rate

    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

enum class WindowEventType : std::uint8_t {
    close_requested = 0,
    resized = 1,
    pixel_size_changed = 2,
    minimized = 3,
    restored = 4,
    maximized = 5,
    focus_gained = 6,
    focus_lost = 7,
    mouse_entered = 8,
    mouse_left = 9,
    key_down = 10,
    key_up = 11,
    text_input = 12,
    mouse_motion = 13,
    mouse_button_down = 14,
    mouse_button_up = 15,
    mouse_wheel = 16,
};

// One event of the current tick. Fields a kind does not use stay zero.
struct WindowEvent {
    WindowEventType type = WindowEventType::close_requested;
    std::uint64_t timestamp_ns = 0;  // 0 for replayed script steps
    WindowExtent logical_extent{};   // window-state kinds and replayed steps
    WindowExtent drawable_extent{};  // window-state kinds and replayed steps
    std::uint32_t scancode = 0;      // key kinds: the physical key
    std::uint32_t keycode = 0;       // key kinds: the layout key; 0 when replayed
    std::uint16_t modifiers = 0;     // key kinds
    bool repeat = false;             // key kinds
    std::string text;                // text_input: committed UTF-8 text
    float x = 0.0F;                  // pointer kinds, window coordinates
    float y = 0.0F;
    float delta_x = 0.0F;  // motion: relative move; wheel: amounts
    float delta_y = 0.0F;
    MouseButton button = MouseButton::none;  // button kinds
    std::uint8_t clicks = 0;                 // button kinds: 1 single, 2 double, ...

    friend bool operator==(const WindowEvent&, const WindowEvent&) = default;
};

// The client's one window as the frontend sees it. Every operation belongs to
// the thread that started the module; the getters return values stored by the
// last tick or display change and never query the window system.
class WindowPort : public core::RuntimeModule {
public:
    virtual WindowExtent logical_extent() const = 0;
    virtual WindowExtent drawable_extent() const = 0;
    virtual NativeWindowHandle native_handle() const = 0;
    virtual MouseState mouse_state() const = 0;
    // The current tick's events in arrival order; valid until the next tick.
    virtual std::span<const WindowEvent> events() const = 0;
    virtual std::span<const DisplayMode> display_modes() const = 0;
    virtual bool is_fullscreen() const = 0;
    virtual FullscreenKind fullscreen_kind() const = 0;
    virtual std::uint32_t current_refresh_rate_millihertz() const = 0;
    virtual bool apply_display_mode(WindowExtent extent, bool fullscreen, FullscreenKind kind) = 0;

    // The four defaulted operations do nothing and return false, so callers
    // may treat a port that keeps them as an immediate refusal.
    virtual bool set_image_cursor(const std::filesystem::path& image, std::uint32_t hot_x,
                                  std::uint32_t hot_y) {
        (void)image;
        (void)hot_x;
        (void)hot_y;
        return false;
    }
    virtual bool open_external_url(std::string_view url) {
        (void)url;
        return false;
    }
    virtual bool set_relative_mouse_mode(bool enabled) {
        (void)enabled;
        return false;
    }
    virtual bool relative_mouse_mode() const = 0;
    // Told after every fixed step the world simulated, with its length, so
    // that a replayed input script can count its delays in play time.
    virtual void note_simulated_step(double seconds) { (void)seconds; }
    // Told every tick whether the menus take input now, for a replayed input
    // script's "wait menus".
    virtual void note_menus_take_input(bool taking) { (void)taking; }
    virtual bool set_text_input_enabled(bool enabled) {
        (void)enabled;
        return false;
    }
    virtual std::string clipboard_text() = 0;
};

}  // namespace quarrion::platform
