// The frontend shell on the fixture tree with the recording graphics device:
// the main menu's frame against its 8 ms budget, the whole tick against
// 16.667 ms, and the boot preload's frames and time against decoding the same
// PNGs in a loop on one thread.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "apps/fixture_assets/fixture_tree.h"
#include "bench/best_of.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "platform/sdl_window_module.h"
#include "platform/window_port.h"
#include "render/decoded_ui_texture.h"
#include "render/texture_quality.h"

using namespace quarrion;

namespace {

namespace fs = std::filesystem;

// A window of fixed size with no events; the device only records.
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
    bool set_image_cursor(const fs::path&, std::uint32_t, std::uint32_t) override { return true; }
    bool relative_mouse_mode() const override { return false; }
    std::string clipboard_text() override { return {}; }
};

core::TickContext tick_context(std::uint64_t index) {
    core::TickContext context;
    context.tick_index = index;
    context.period = 16'666'667;
    return context;
}

// Boots the frontend over the window, then times the main menu's frames and
// ticks; false when the frontend could not run.
bool measure(const char* label, platform::WindowPort& port, const fs::path& folder,
             bool record_only) {
    frontend::NativeFrontendConfig config;
    config.executable_dir = folder;
    config.retail_asset_root = folder / "assets" / "original";
    config.client_asset_root = folder / "assets" / "client";
    config.shader_root = QUARRION_BENCH_SHADER_ROOT;
    config.settings_file = folder / "settings.toml";
    config.localization_dir = folder / "localization";
    config.ui_layout_file = folder / "ui-layout.json";
    config.audio_enabled = false;
    config.record_only_graphics = record_only;

    frontend::NativeFrontendModule frontend(port, std::move(config));
    const auto boot_start = bench::Clock::now();
    if (!frontend.start()) {
        std::fprintf(stderr, "frontend_shell_bench: %.*s\n",
                     static_cast<int>(frontend.last_error().size()), frontend.last_error().data());
        return false;
    }
    frontend::NativeFrontendModule::Impl& impl = frontend.implementation();
    const std::vector<std::string> paths = impl.preload_paths;
    std::uint64_t index = 0;
    const auto tick = [&] {
        port.tick(tick_context(index));
        return frontend.tick(tick_context(index++)) == 0;
    };
    while (impl.boot_preload_active && index < 100'000)
        if (!tick()) return false;
    const double boot_seconds = bench::seconds_since(boot_start);
    const std::uint64_t boot_frames = index;

    const render::TextureQualityTier tier = impl.texture_quality_tier();
    const double decode_seconds = bench::best_of(3, [&] {
        for (const std::string& path : paths)
            (void)render::decode_png_rgba8(impl.config.retail_asset_root /
                                           render::texture_quality_asset(path, tier));
    });

    while (impl.navigation.shell().transitioning())
        if (!tick()) return false;
    constexpr int frames = 300;
    const double frame_seconds = bench::best_of(3, [&] {
        for (int i = 0; i < frames; ++i)
            impl.render_frame();
    });
    const double tick_seconds = bench::best_of(3, [&] {
        for (int i = 0; i < frames; ++i)
            tick();
    });
    std::printf("%s: main menu render_frame %.3f ms per frame (budget 8 ms)\n", label,
                frame_seconds * 1000.0 / frames);
    std::printf("%s: main menu tick %.3f ms per tick (budget 16.667 ms)\n", label,
                tick_seconds * 1000.0 / frames);
    std::printf("%s: boot preload of %zu textures took %llu frames, %.1f ms to the main menu\n",
                label, paths.size(), static_cast<unsigned long long>(boot_frames),
                boot_seconds * 1000.0);
    std::printf("%s: decoding the same PNGs in a loop on one thread: %.1f ms\n", label,
                decode_seconds * 1000.0);
    frontend.stop();
    return true;
}

}  // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / "quarrion_frontend_shell_bench";
    fs::remove_all(folder);
    fixture_assets::FixtureTreeOptions tree;
    tree.program_folder = folder;
    const fixture_assets::FixtureTreeResult written = fixture_assets::write_fixture_tree(tree);
    if (!written.ok) {
        std::fprintf(stderr, "frontend_shell_bench: %s\n", written.error.c_str());
        return 1;
    }
    FixedPort port;
    bool ok = measure("noop", port, folder, true);
    // The OpenGL device on a real window (Mesa under Xvfb) when there is a
    // display.
    if (ok && std::getenv("DISPLAY") != nullptr) {
        platform::SdlWindowConfig wc;
        wc.title = "Quarrion frontend bench";
        wc.width = 1280;
        wc.height = 720;
        wc.minimum_width = 1;
        wc.minimum_height = 1;
        wc.max_events_per_tick = 64;
        wc.require_native_handle = true;
        wc.opengl = true;
        platform::SdlWindowModule window(wc);
        ok = window.start() && measure("opengl", window, folder, false);
        if (!window.last_error().empty())
            std::fprintf(stderr, "frontend_shell_bench: window: %.*s\n",
                         static_cast<int>(window.last_error().size()), window.last_error().data());
        window.stop();
    }
    fs::remove_all(folder);
    return ok ? 0 : 1;
}
