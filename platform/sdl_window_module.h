#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/window_port.h"

namespace quarrion::platform {

struct SdlWindowConfig {
    std::string title;
    std::uint32_t width = 0;                // window coordinates
    std::uint32_t height = 0;               // window coordinates
    std::uint64_t max_events_per_tick = 0;  // taken from the window system's queue per tick
    bool resizable = false;
    bool high_pixel_density = false;
    bool hidden = false;
    // Starting fails unless a handle a renderer can use is found.
    bool require_native_handle = false;
    std::uint32_t minimum_width = 0;
    std::uint32_t minimum_height = 0;
    // Create the window ready for an OpenGL 3.3 core context (attributes set
    // before the window exists); the graphics device makes the context.
    bool opengl = false;
};

bool valid_sdl_window_config(const SdlWindowConfig& config);

// The window system's current error text when it has one, else fallback.
std::string sdl_error_or(std::string_view fallback);

// The client's one window, as a runtime module. Registered before the
// frontend, so its tick gathers the events the frontend reads in the same
// tick. Every changing operation belongs to the thread that called start()
// and refuses others; the getters return stored values.
class SdlWindowModule final : public WindowPort {
public:
    explicit SdlWindowModule(SdlWindowConfig config);
    ~SdlWindowModule() override;
    SdlWindowModule(const SdlWindowModule&) = delete;
    SdlWindowModule& operator=(const SdlWindowModule&) = delete;

    std::string_view name() const override;
    bool start() override;
    std::int32_t tick(const core::TickContext& context) override;
    void stop() override;

    WindowExtent logical_extent() const override;
    WindowExtent drawable_extent() const override;
    NativeWindowHandle native_handle() const override;
    MouseState mouse_state() const override;
    std::span<const WindowEvent> events() const override;
    std::span<const DisplayMode> display_modes() const override;
    bool is_fullscreen() const override;
    FullscreenKind fullscreen_kind() const override;
    std::uint32_t current_refresh_rate_millihertz() const override;
    bool apply_display_mode(WindowExtent extent, bool fullscreen, FullscreenKind kind) override;
    bool set_image_cursor(const std::filesystem::path& image, std::uint32_t hot_x,
                          std::uint32_t hot_y) override;
    bool open_external_url(std::string_view url) override;
    bool set_relative_mouse_mode(bool enabled) override;
    bool relative_mouse_mode() const override;
    void note_simulated_step(double seconds) override;
    void note_menus_take_input(bool taking) override;
    bool set_text_input_enabled(bool enabled) override;
    std::string clipboard_text() override;

    std::string_view last_error() const;
    std::uint32_t platform_window_id() const;
    // True when the last tick ended the run because it failed (not started,
    // wrong thread, an extent refresh), as opposed to a close request; the
    // reason is in last_error(). Cleared by start().
    bool tick_failed() const;
    // True when the last start() of a stopped module could not open the
    // window; the reason is in last_error(). A successful start() clears it;
    // a start() refused as already started leaves it alone.
    bool start_failed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace quarrion::platform
