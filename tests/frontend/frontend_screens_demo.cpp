// Screenshots of the frontend on the fixture tree, for people to look at:
// frontend_screens_demo OUTPUT_FOLDER writes boot.png, identity.png and
// main_menu.png. Runs the real window, the frontend and the OpenGL device
// (Mesa under Xvfb), ticking until each screen is up.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "apps/fixture_assets/fixture_tree.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "platform/sdl_window_module.h"
#include "render/gpu/image_decode.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"

using namespace quarrion;

namespace {

namespace fs = std::filesystem;

int fail(std::string_view what, std::string_view why) {
    std::fprintf(stderr, "frontend_screens_demo: %.*s: %.*s\n", static_cast<int>(what.size()),
                 what.data(), static_cast<int>(why.size()), why.data());
    return 1;
}

core::TickContext tick_context(std::uint64_t index) {
    core::TickContext context;
    context.tick_index = index;
    context.period = 16'666'667;
    return context;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path output = argc > 1 ? argv[1] : ".";
    quarrion::testing::TempDir program;
    fixture_assets::FixtureTreeOptions tree;
    tree.program_folder = program.path();
    const fixture_assets::FixtureTreeResult written = fixture_assets::write_fixture_tree(tree);
    if (!written.ok) return fail("fixture tree", written.error);

    platform::SdlWindowConfig wc;
    wc.title = "Quarrion frontend screens";
    wc.width = 1024;
    wc.height = 640;  // wider than the 4:3 canvas: the letterbox shows
    wc.minimum_width = 1;
    wc.minimum_height = 1;
    wc.max_events_per_tick = 64;
    wc.require_native_handle = true;
    wc.opengl = true;
    platform::SdlWindowModule window(wc);
    if (!window.start()) return fail("window", window.last_error());

    frontend::NativeFrontendConfig config =
        frontend::program_folder_config(program.path(), quarrion::testing::test_shader_root());
    config.audio_enabled = false;
    config.player_name = "Fixture Player";
    frontend::NativeFrontendModule frontend(window, std::move(config));
    if (!frontend.start()) return fail("frontend", frontend.last_error());
    frontend::NativeFrontendModule::Impl& impl = frontend.implementation();

    std::uint64_t index = 0;
    const auto capture = [&](std::string_view name) -> bool {
        if (!impl.ui_renderer.request_backbuffer_capture()) return false;
        window.tick(tick_context(index));
        if (frontend.tick(tick_context(index++)) != 0) return false;
        const auto image = impl.ui_renderer.take_backbuffer_capture();
        if (!image) return false;
        const auto png = gpu::encode_png_rgba8(image->rgba, image->width, image->height);
        const fs::path file = output / (std::string(name) + ".png");
        quarrion::testing::write_file(file, std::string(png.begin(), png.end()));
        std::printf("frontend_screens_demo: wrote %ux%u image to %s\n", image->width, image->height,
                    file.string().c_str());
        return true;
    };
    const auto run_until = [&](auto done) {
        while (!done() && index < 5000) {
            window.tick(tick_context(index));
            if (frontend.tick(tick_context(index++)) != 0) return false;
        }
        return done();
    };

    // The boot screen part-way through its warm-up.
    if (!run_until([&] { return impl.preload_cursor >= 10 || !impl.boot_preload_active; }))
        return fail("boot", frontend.last_error());
    if (!capture("boot")) return fail("boot capture", impl.ui_renderer.last_error());
    if (!run_until(
            [&] { return !impl.boot_preload_active && !impl.navigation.shell().transitioning(); }))
        return fail("main menu", frontend.last_error());
    if (!capture("main_menu")) return fail("main menu capture", impl.ui_renderer.last_error());
    // The identity screen shows only behind the boot screen in a run without
    // an account; it is brought back to be looked at.
    impl.navigation.reset(frontend::FrontendScreen::Identity, frontend::NavigationDirection::Back);
    if (!run_until([&] { return !impl.navigation.shell().transitioning(); }))
        return fail("identity", frontend.last_error());
    if (!capture("identity")) return fail("identity capture", impl.ui_renderer.last_error());
    frontend.stop();
    window.stop();
    return 0;
}
