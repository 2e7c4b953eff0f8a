// Screenshots of the frontend on the fixture tree, for people to look at:
// frontend_screens_demo OUTPUT_FOLDER writes boot.png, identity.png and
// main_menu.png. Runs the real window, the frontend and the OpenGL device
// (Mesa under Xvfb), ticking until each screen is up.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "apps/fixture_assets/fixture_tree.h"
#include "platform/sdl_window_module.h"
#include "render/gpu/image_decode.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/support/scoped_env.h"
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

    // No identity service answers the demo: its guest is an offline one,
    // found at once on a loopback port nothing listens on.
    const quarrion::testing::ScopedEnv identity("ZHQ_EMBERLINE_API_BASE", "http://127.0.0.1:9");
    frontend::NativeFrontendConfig config =
        frontend::program_folder_config(program.path(), quarrion::testing::test_shader_root());
    config.audio_enabled = false;
    config.player_name = "Fixture Player";
    // The guest the demo signs in is kept in its own folder, away from the
    // user's.
    config.identity_state_path = program.path() / "launcher_state.json";
    frontend::shell_fixture::FrontendDriver driver(std::move(config));
    driver.port.handle = window.native_handle();
    driver.port.drawable = window.drawable_extent();
    driver.port.logical = window.logical_extent();
    if (!driver.start()) return fail("frontend", driver.frontend->last_error());
    const frontend::NativeFrontendModule::Impl& impl = driver.impl();

    const auto capture = [&](std::string_view name) -> bool {
        const std::optional<render::BackbufferCapture> image = driver.presented_frame();
        if (!image) return false;
        const auto png = gpu::encode_png_rgba8(image->rgba, image->width, image->height);
        const fs::path file = output / (std::string(name) + ".png");
        quarrion::testing::write_file(file, std::string(png.begin(), png.end()));
        std::printf("frontend_screens_demo: wrote %ux%u image to %s\n", image->width, image->height,
                    file.string().c_str());
        return true;
    };

    // The boot screen part-way through its warm-up.
    if (!driver.tick_until([&] { return impl.preload_cursor >= 10 || !impl.boot_preload_active; }))
        return fail("boot", driver.frontend->last_error());
    if (!capture("boot")) return fail("boot capture", driver.frontend->last_error());
    // A run without an account shows the identity screen once the boot is
    // done; playing as a guest leads on to the main menu.
    if (!driver.settle() || driver.screen() != frontend::FrontendScreen::Identity)
        return fail("identity", driver.frontend->last_error());
    if (!capture("identity")) return fail("identity capture", driver.frontend->last_error());
    if (!driver.click_text("PLAY AS GUEST") ||
        !driver.tick_until([&] { return driver.screen() == frontend::FrontendScreen::MainMenu; }) ||
        !driver.settle())
        return fail("main menu", std::string(driver.frontend->last_error()) + impl.status_message);
    if (!capture("main_menu")) return fail("main menu capture", driver.frontend->last_error());
    return 0;
}
