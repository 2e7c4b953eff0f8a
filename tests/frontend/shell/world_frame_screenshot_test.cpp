// One frame of a sandbox session drawn by the whole frontend through the
// OpenGL backend in a real window: the generated map, an entity, a projectile,
// the block ghost and the view model, all from generated models. The frame is
// written as a PNG to QUARRION_SCREENSHOT_DIR, when it is set, for a person to
// look at. The results screen's screenshot key writes the window beside the
// settings file.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "frontend/hud/game_hud.h"
#include "frontend/input/scancodes.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "platform/sdl_window_module.h"
#include "render/gpu/image_decode.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/generated_world.h"
#include "tests/frontend/shell/loopback_live_match.h"
#include "tests/frontend/shell/presented_frame.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/network/protocol168/wire_fixtures.h"
#include "tests/render/leak_check_pause.h"
#include "tests/support/full_disk.h"
#include "tests/support/generated_map.h"
#include "tests/support/opengl_window.h"
#include "world/map/chunk_mesher.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {
namespace {

using namespace shell_fixture;
namespace wire = quarrion::testing::wire;

class LeakCheckPause {
public:
    LeakCheckPause() { render::testing::pause_leak_checks(); }
    ~LeakCheckPause() { render::testing::resume_leak_checks(); }
};

// The frame as "<name>.png" in QUARRION_SCREENSHOT_DIR when it is set; a
// PNG no one looks at is not encoded.
void write_frame(const render::BackbufferCapture& frame, const std::string& name) {
    const char* folder = std::getenv("QUARRION_SCREENSHOT_DIR");
    if (folder == nullptr) return;
    fs::create_directories(folder);
    const fs::path png = fs::path(folder) / (name + ".png");
    const std::vector<std::uint8_t> bytes =
        gpu::encode_png_rgba8(frame.rgba, frame.width, frame.height);
    std::ofstream(png, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    std::printf("%s written to %s\n", name.c_str(), png.string().c_str());
}

// A frontend that draws into `window` and plays the tutorial on the
// generated map from the given spot, looking at the given point. Of the world
// it draws only the frames the test reads back.
struct ShownTutorial {
    ShownTutorial(const platform::WindowPort& window, TutorialPoint spawn, TutorialPoint look_at)
        : driver(configured(spawn, look_at)) {
        driver.port.handle = window.native_handle();
        driver.port.drawable = window.drawable_extent();
        driver.port.logical = window.logical_extent();
        driver.draws_world_frames = false;
    }
    static NativeFrontendConfig configured(TutorialPoint spawn, TutorialPoint look_at) {
        NativeFrontendConfig config = fixture_program().config();
        config.record_only_graphics = false;
        return tutorial_on_generated_map(std::move(config), spawn, look_at);
    }
    bool enter() { return enter_tutorial(driver); }

    FrontendDriver driver;
};

TEST(WorldFrameScreenshot, ASandboxFrameShowsTheWorldItsObjectsAndTheViewModel) {
    const LeakCheckPause pause;
    platform::SdlWindowModule window(
        quarrion::testing::opengl_window_config("Quarrion world frame", 800, 600));
    ASSERT_TRUE(window.start()) << window.last_error();
    GeneratedModels models(fixture_program().root());
    models.add_entity(3);
    models.add_weapon(5, "view");

    // Standing near the centre, looking at the ground just ahead.
    const double ground = testing::generated_map_detail::terrain(256, 256);
    std::optional<ShownTutorial> run;
    run.emplace(window, TutorialPoint{256.5, 256.5, ground - 2.25},
                TutorialPoint{255.5, 256.5, ground + 0.5});
    FrontendDriver& driver = run->driver;
    const NativeFrontendModule::Impl& impl = driver.impl();
    ASSERT_TRUE(run->enter()) << impl.status_message << driver.frontend->last_error();
    const world::TutorialWorldSession& session = *impl.world;

    // The sandbox key hands out every tool; the wheel goes round them, each
    // turn the next tool.
    ASSERT_TRUE(take_sandbox_tools(driver)) << impl.status_message;
    models.add_class(session.debug_class_id());  // the first person shows the class's arms
    const auto wheel_to = [&](std::uint8_t tool) {
        for (int step = 0; step < 80 && session.selected_tool_id() != tool; ++step) {
            WindowEvent turned = event_of(WindowEventType::mouse_wheel);
            turned.delta_y = -1.0F;
            if (!driver.tick_with({turned}) || !driver.tick()) return false;
        }
        return session.selected_tool_id() == std::optional<std::uint8_t>(tool);
    };
    // The developer's entity keys: the kind chosen, then one spawned ahead.
    const auto developer_key = [&](std::uint32_t code) {
        WindowEvent key = event_of(WindowEventType::key_down);
        key.scancode = code;
        key.modifiers = 0x0001 | 0x0040;  // the left shift and control keys
        WindowEvent up = key;
        up.type = WindowEventType::key_up;
        return driver.tick_with({key}) && driver.tick_with({up});
    };
    for (int step = 0; step < 40 && session.debug_selected_entity_type() != 3; ++step)
        ASSERT_TRUE(developer_key(scancode::f6));
    ASSERT_EQ(session.debug_selected_entity_type(), std::optional<std::uint8_t>(3));
    ASSERT_TRUE(developer_key(scancode::f7));
    ASSERT_FALSE(session.entities().empty()) << "the entity stands ahead";

    // The sticky charge thrown at the ground ahead stays there while the
    // tool shown comes up.
    ASSERT_TRUE(wheel_to(57));
    for (int i = 0; i < 60 && session.seconds_since_primary() < 0.5; ++i)
        ASSERT_TRUE(driver.tick());
    ASSERT_TRUE(driver.click_button());
    for (int i = 0; i < 30 && session.projectiles().empty(); ++i)
        ASSERT_TRUE(driver.tick());
    ASSERT_FALSE(session.projectiles().empty()) << "the charge is thrown";
    ASSERT_TRUE(wheel_to(5));
    // Half a second for the tool to come up.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(driver.tick());
    ASSERT_FALSE(session.projectiles().empty()) << "the charge is still on the ground";

    const std::optional<render::BackbufferCapture> taken = driver.presented_frame();
    ASSERT_TRUE(taken) << impl.last_error << impl.status_message;
    ASSERT_EQ(impl.presentation_room->view().weapon_view_model.loaded_tool,
              std::optional<std::uint8_t>(5))
        << impl.presentation_room->view().weapon_view_model.error;
    EXPECT_FALSE(impl.presentation_room->view().world_view.view_models.empty());
    const auto has_slot_in = [&](world_model_slots::SlotRange range) {
        for (const render::WorldModelDraw& draw :
             impl.presentation_room->view().world_view.world_models)
            if (range.contains(draw.slot)) return true;
        return false;
    };
    EXPECT_TRUE(has_slot_in(world_model_slots::local_projectiles));
    EXPECT_TRUE(has_slot_in(world_model_slots::entity_parts));
    EXPECT_TRUE(has_slot_in(world_model_slots::block_previews));
    ASSERT_EQ(taken->rgba.size(), std::size_t{taken->width} * taken->height * 4);

    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < taken->rgba.size(); i += 4 * 97)
        colours.insert(std::uint32_t{taken->rgba[i]} << 16 |
                       std::uint32_t{taken->rgba[i + 1]} << 8 | taken->rgba[i + 2]);
    EXPECT_GT(colours.size(), 50u) << "a lit world, not a cleared screen";

    write_frame(*taken, "world_frame");
    run.reset();
    window.stop();
}

TEST(WorldFrameScreenshot, TheResultsKeyWritesTheWindowBesideTheSettingsAndMovesTheCamera) {
    const LeakCheckPause pause;
    platform::SdlWindowModule window(
        quarrion::testing::opengl_window_config("Quarrion results shot", 320, 240));
    ASSERT_TRUE(window.start()) << window.last_error();
    testing::FullDisk home(8 * 1024 * 1024);
    NativeFrontendConfig config = fixture_program().config();
    config.record_only_graphics = false;
    config.settings_file = home / "settings.toml";
    // A player of a loopback match on the map "a/b:c", drawn into the window.
    quarrion::testing::HandshakeScript script;
    script.initial_info.map_name = "a/b:c";
    JoinedMatch match(script, std::move(config), &window);
    ASSERT_TRUE(match.playing) << match.status();
    LiveClient& run = *match.run;
    const NativeFrontendModule::Impl& impl = run.impl();

    // The server's StateData names four camera points, and its ShowGameStats
    // opens the results; the cameras take turns until the fourth is shown.
    quarrion::stand_in::wire::StateDataFields state;
    state.player_id = 7;
    state.teams = wire::MatchStateFixture{}.teams;
    state.prefab_names = {"bunker"};
    state.screenshot_points.assign(4, {40.0, 120.0, 100.0});
    state.screenshot_rotations.assign(4, {0.0, 0.0, 0.0});
    ASSERT_TRUE(run.deliver(match.server,
                            {quarrion::stand_in::wire::state_data(state), wire::show_game_stats()}))
        << match.status();
    ASSERT_TRUE(impl.overlays_room->match_results_shown());
    const std::int64_t period = run.period;
    run.period = 2'000'000'000;  // two seconds a tick: a camera lasts five
    ASSERT_TRUE(run.tick_until([&] { return impl.overlays_room->results_camera() == 3; }, false))
        << match.status();
    run.period = period;

    const fs::path shots = home / "Zhq_Screenshots";
    // One shot: F11, the frame that captures it, and the frame after its
    // write that reports it.
    const auto shoot = [&] {
        ASSERT_TRUE(run.tick_with({key_event(platform::WindowEventType::key_down, scancode::f11)}))
            << impl.last_error;
        for (int i = 0; i < 60 && impl.editor_room->view().screenshot_requested; ++i)
            ASSERT_TRUE(run.tick()) << impl.last_error;
        ASSERT_FALSE(impl.editor_room->view().screenshot_requested) << "the capture never came";
        ASSERT_TRUE(impl.editor_room->view().screenshot_write.valid());
        impl.editor_room->view().screenshot_write.wait();
        ASSERT_TRUE(run.tick()) << impl.last_error;
        EXPECT_FALSE(impl.editor_room->view().screenshot_write.valid());
    };

    ::testing::internal::CaptureStderr();
    shoot();
    const std::string said = ::testing::internal::GetCapturedStderr();
    const fs::path written = shots / "a_b_c3.png";
    EXPECT_NE(said.find("Taking screenshot: " + written.string() + "\n"), std::string::npos)
        << said;
    EXPECT_EQ(impl.overlays_room->results_camera(), 0U) << "the next shot shows the next camera";
    EXPECT_EQ(said.find("screenshot failed"), std::string::npos) << said;
    EXPECT_EQ(impl.hud_room->view().big_message.find("screenshot failed"), std::string::npos);
    std::ifstream in(written, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const gpu::DecodedImage image = gpu::decode_image_rgba8(bytes, 4096);
    ASSERT_TRUE(image.ok) << written;
    EXPECT_EQ(image.width, window.drawable_extent().width);
    EXPECT_EQ(image.height, window.drawable_extent().height);

    // On a full disk the results screen says so, and no half picture takes a
    // name.
    home.fill();
    ::testing::internal::CaptureStderr();
    shoot();
    const std::string full_disk = ::testing::internal::GetCapturedStderr();
    home.release();
    const std::string failed = "screenshot failed: cannot write the screenshot ";
    EXPECT_NE(full_disk.find("[ui] " + failed), std::string::npos) << full_disk;
    EXPECT_EQ(impl.hud_room->view().big_message.rfind(failed, 0), 0U)
        << impl.hud_room->view().big_message;
    const std::string drawn = drawn_words(impl.build_active_draw_list({320, 240}));
    EXPECT_NE(drawn.find(failed), std::string::npos) << "the results screen draws: " << drawn;
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(shots), {}),
              std::vector<fs::path>{written})
        << "only the first, whole shot is in the folder";

    // A folder that cannot be made fails on the status line and writes nothing.
    fs::remove_all(shots);
    std::ofstream(shots) << "a file where the folder goes";
    ::testing::internal::CaptureStderr();
    shoot();
    const std::string no_folder = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(no_folder.find("[ui] screenshot failed: "), std::string::npos) << no_folder;
    EXPECT_NE(impl.hud_room->view().big_message.find("screenshot failed: "), std::string::npos)
        << impl.hud_room->view().big_message;
    EXPECT_TRUE(fs::is_regular_file(shots));

    match.run.reset();
    window.stop();
}

TEST(WorldFrameScreenshot, TheEditorsScreenshotViewShowsItsHelpAndTheChosenPreview) {
    const LeakCheckPause pause;
    platform::SdlWindowModule window(
        quarrion::testing::opengl_window_config("Quarrion screenshot view", 800, 600));
    ASSERT_TRUE(window.start()) << window.last_error();
    NativeFrontendConfig config = fixture_program().config();
    config.record_only_graphics = false;
    // A map maker in a loopback editing session, drawn into the window; the
    // server's map has a shade of its own in every column.
    quarrion::testing::HandshakeScript script;
    script.initial_info.ugc_role = 1;
    JoinedMatch match(script, std::move(config), &window);
    ASSERT_TRUE(match.playing) << match.status();
    LiveClient& run = *match.run;
    const NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(run.tick_until([&] { return !impl.navigation.shell().transitioning(); }, false));
    // Window events taken by a tick that draws nothing: what they change is
    // seen before a frame moves it on.
    const auto unshown = [&](std::vector<WindowEvent> events) {
        run.window.queued = std::move(events);
        const bool ticked = run.tick(false);
        run.window.queued.clear();
        return ticked;
    };
    const auto tap = [&](std::uint32_t code) {
        return unshown({key_event(WindowEventType::key_down, code)}) &&
               unshown({key_event(WindowEventType::key_up, code)});
    };
    const auto press = [&](platform::MouseButton button) {
        WindowEvent down = event_of(WindowEventType::mouse_button_down);
        down.button = button;
        down.x = 400.0F;
        down.y = 300.0F;
        return unshown({down});
    };
    const auto present = [&] { ASSERT_TRUE(run.tick()) << impl.last_error; };

    // The map settings' preview action opens the screenshot view.
    ASSERT_TRUE(tap(run.key_of(settings::ControlAction::ugc_settings)));
    ASSERT_TRUE(impl.projects_room->ugc_settings_panel_open()) << impl.status_message;
    ASSERT_TRUE(tap(scancode::up));  // round to the preview action
    ASSERT_EQ(impl.projects_room->ingame_settings_model().focused_field(),
              UgcIngameSettingField::PreviewImage);
    ASSERT_TRUE(tap(scancode::return_key));
    ASSERT_TRUE(impl.editor_room->ugc_screenshot_view_open()) << impl.status_message;

    // The right button makes the map's overview the preview, shown in the
    // lower right corner under the help.
    ASSERT_TRUE(press(platform::MouseButton::right));
    ASSERT_EQ(impl.editor_room->view().pending_preview_extent, 512U) << impl.status_message;
    const std::optional<render::BackbufferCapture> shown =
        presented_frame(run.impl().ui_renderer, [&] { return run.tick(); });
    ASSERT_TRUE(shown) << impl.last_error;
    write_frame(*shown, "ugc_screenshot_view");
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t at = (std::size_t{y} * shown->width + x) * 4;
        return std::array<int, 3>{shown->rgba[at], shown->rgba[at + 1], shown->rgba[at + 2]};
    };
    std::set<std::array<int, 3>> corner;
    for (std::uint32_t y = 440; y < 590; y += 7)
        for (std::uint32_t x = 640; x < 790; x += 7)
            corner.insert(pixel(x, y));
    EXPECT_GT(corner.size(), 5U) << "the overview, not one colour";

    // A left click: the next frame is captured without the view's HUD and
    // becomes the preview.
    const std::vector<std::uint8_t> overview = impl.editor_room->view().pending_preview_rgba;
    ASSERT_TRUE(press(platform::MouseButton::left));
    EXPECT_EQ(impl.editor_room->view().preview_capture_state, 1);
    for (int i = 0; i < 60 && (i == 0 || impl.editor_room->view().preview_capture_state != 0); ++i)
        present();
    EXPECT_EQ(impl.editor_room->view().preview_capture_state, 0);
    EXPECT_EQ(impl.editor_room->view().pending_preview_extent, 512U) << impl.status_message;
    EXPECT_NE(impl.editor_room->view().pending_preview_rgba, overview)
        << "the captured view replaced it";
    match.run.reset();
    window.stop();
}

}  // namespace
}  // namespace quarrion::frontend
