#pragma once
// What the frontend benchmarks share: a window of fixed size with no events,
// whose device only records, and the frontend configuration over a fixture
// tree written into a program folder.
#include <filesystem>

#include <string>
#include <utility>

#include "frontend/shell/native_frontend_config.h"
#include "platform/sdl_window_module.h"
#include "platform/window_port.h"

namespace quarrion::bench {

class FixedPort final : public platform::WindowPort {
public:
    std::string_view name() const override { return "bench"; }
    bool start() override { return true; }
    std::int32_t tick(const core::TickContext&) override { return 0; }
    void stop() override {}
    platform::WindowExtent logical_extent() const override { return {1280, 720}; }
    platform::WindowExtent drawable_extent() const override { return {1280, 720}; }
    platform::NativeWindowHandle native_handle() const override {
        return {platform::NativeWindowKind::x11, 1, reinterpret_cast<void*>(0x1), nullptr};
    }
    platform::MouseState mouse_state() const override { return {}; }
    std::span<const platform::WindowEvent> events() const override { return {}; }
    std::span<const platform::DisplayMode> display_modes() const override { return {}; }
    bool is_fullscreen() const override { return false; }
    platform::FullscreenKind fullscreen_kind() const override {
        return platform::FullscreenKind::exclusive;
    }
    std::uint32_t current_refresh_rate_millihertz() const override { return 60'000; }
    bool apply_display_mode(platform::WindowExtent, bool, platform::FullscreenKind) override {
        return false;
    }
    bool set_image_cursor(const std::filesystem::path&, std::uint32_t, std::uint32_t) override {
        return true;
    }
    bool relative_mouse_mode() const override { return false; }
    std::string clipboard_text() override { return {}; }
};

// The frontend over the fixture tree in `folder`, without sound.
inline frontend::NativeFrontendConfig fixture_frontend_config(const std::filesystem::path& folder,
                                                              bool record_only) {
    frontend::NativeFrontendConfig config =
        frontend::program_folder_config(folder, QUARRION_BENCH_SHADER_ROOT);
    config.audio_enabled = false;
    config.record_only_graphics = record_only;
    return config;
}

// The real window of the OpenGL runs: 1280 x 800, as the budgets assume.
inline platform::SdlWindowConfig opengl_window_config(std::string title) {
    platform::SdlWindowConfig config;
    config.title = std::move(title);
    config.width = 1280;
    config.height = 800;
    config.minimum_width = 1;
    config.minimum_height = 1;
    config.max_events_per_tick = 64;
    config.require_native_handle = true;
    config.opengl = true;
    return config;
}

}  // namespace quarrion::bench
