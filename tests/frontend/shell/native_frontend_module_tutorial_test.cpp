// The client world glue over the shell's scripted window and Noop renderers:
// the tutorial's course loaded by the real bootstrap threads, the enter
// step, the keys, the teardown, and the match world step.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string_view>
#include <thread>
#include <variant>

#include "core/asset_reads.h"
#include "core/deferred_cleanup_queue.h"
#include "frontend/hud/game_hud_presentation.h"
#include "frontend/input/scancodes.h"
#include "frontend/layout/screen_composition.h"
#include "frontend/presentation/characters/character_part_transforms.h"
#include "frontend/presentation/models/world_model_slots.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/menu/menu_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/settings/settings_room.h"
#include "frontend/shell/world/world_room.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/generated_world.h"
#include "tests/frontend/shell/loopback_live_match.h"
#include "tests/frontend/shell/tutorial_course.h"
#include "tests/frontend/shell/tutorial_walk.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/entity_catalog.h"
#include "world/map/voxel_ray.h"
#include "world/map/vxl_map.h"
#include "world/models/kv6_model.h"
#include "world/session/tutorial_world_bootstrap.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;
using settings::ControlAction;
using shell_fixture::fixture_program;
using shell_fixture::FixtureProgram;
using shell_fixture::GeneratedModels;
using shell_fixture::HiddenFile;
using namespace shell_fixture::course;

constexpr std::uint32_t key_w = 26;
constexpr std::uint32_t key_a = 4;
constexpr std::uint32_t key_space = 44;
constexpr std::uint32_t key_c = 6;
constexpr std::uint32_t key_m = 16;
constexpr std::uint32_t key_left_shift = 225;
constexpr std::uint32_t key_right_shift = 229;

// A started frontend on the course tree whose ticks the test drives.
struct CourseRun : shell_fixture::DrivenFrontend {
    explicit CourseRun(const FixtureProgram& program = course_program())
        : CourseRun(program.config()) {}
    explicit CourseRun(NativeFrontendConfig config) : DrivenFrontend(std::move(config)) {
        world().applied_settings.controls = course_controls();
    }
    // The frontend these runs still set up by hand.
    NativeFrontendModule::Impl& world() { return shell(); }

    static settings::ControlsSettings course_controls() {
        settings::ControlsSettings controls = settings::retail_default_settings().controls;
        const auto bind = [&](ControlAction action, std::uint32_t code) {
            controls.set_binding(action, {settings::InputBindingKind::keyboard, code});
        };
        bind(ControlAction::forward, key_w);
        bind(ControlAction::left, key_a);
        bind(ControlAction::jump, key_space);
        bind(ControlAction::crouch, key_c);
        bind(ControlAction::sprint, key_left_shift);
        bind(ControlAction::show_map, key_m);
        return controls;
    }

    // Steps the world until the lesson stage is reached.
    bool step_until(world::TutorialLessonStage stage, std::uint64_t max_ticks = 3'000) {
        for (std::uint64_t i = 0; i < max_ticks; ++i) {
            if (world().world->lessons().stage() == stage) return true;
            if (!tick(false)) return false;
        }
        return world().world->lessons().stage() == stage;
    }

    // Aims the pistol at each standing target in turn and holds the trigger
    // until it falls.
    bool shoot_targets() {
        world::TutorialWorldSession& session = *world().world;
        for (int round = 0; round < 20 && session.targets_destroyed() < 5; ++round) {
            const std::optional<world::Vec3> aim = reachable_red_cell(session);
            if (!aim) return false;
            const auto [yaw, pitch] = look_angles(session.player().position, *aim);
            session.set_look_angles(yaw, pitch);
            const std::uint32_t before = session.targets_destroyed();
            session.set_primary_held(true);
            for (int i = 0; i < 300 && session.targets_destroyed() == before; ++i)
                if (!tick(false)) return false;
            session.set_primary_held(false);
            if (!tick(false)) return false;
        }
        return session.targets_destroyed() == 5;
    }
};

TEST(NativeFrontendTutorial, TheCourseLoadsEntersAtItsSpawnPlaysEveryStageAndRunsTwice) {
    CourseRun run;
    NativeFrontendModule::Impl& impl = run.world();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        impl.world_room->begin_tutorial();
        EXPECT_EQ(impl.world_room->view().map_name, "Training");
        EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
        ASSERT_TRUE(run.load()) << impl.status_message;
        EXPECT_EQ(impl.world_room->view().uploaded_chunk_count,
                  impl.world_room->view().expected_chunk_count);
        EXPECT_GT(impl.world_room->view().expected_chunk_count, 0U);
        EXPECT_TRUE(impl.live_room->view().match_loading.snapshot().ready);
        EXPECT_EQ(impl.presentation_room->view().tutorial_tool_meshes.size(), 3U);
        EXPECT_FALSE(impl.world_room->minimap_image().empty());

        impl.world_room->start_tutorial_pressed();
        ASSERT_TRUE(impl.world);
        EXPECT_FALSE(impl.map);
        EXPECT_EQ(impl.world->player().position, (world::Vec3{140.5, 76.5, 230.75}));
        EXPECT_NEAR(impl.world->player().orientation.x, -1.0, 1e-9);
        EXPECT_TRUE(impl.presentation_room->view().arm_cache.loaded &&
                    impl.presentation_room->view().arm_cache.default_arms)
            << impl.status_message;
        EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameHud);
        EXPECT_EQ(impl.hud_room->view().help_lines.size(), 1U);  // the intro's one message

        // The intro gives way after three seconds; walking along the course
        // and jumping and crouching on the way bring the next lessons.
        ASSERT_TRUE(run.step_until(world::TutorialLessonStage::basic_controls));
        EXPECT_EQ(impl.hud_room->view().help_lines.size(), 3U);
        impl.world_room->route_tutorial_key(key_w, true);
        ASSERT_TRUE(run.step_until(world::TutorialLessonStage::jump));
        impl.world_room->route_tutorial_key(key_space, true);
        run.tick(false);
        impl.world_room->route_tutorial_key(key_space, false);
        ASSERT_TRUE(run.step_until(world::TutorialLessonStage::crouch));
        impl.world_room->route_tutorial_key(key_c, true);
        run.tick(false);
        impl.world_room->route_tutorial_key(key_c, false);
        ASSERT_TRUE(run.step_until(world::TutorialLessonStage::shooting));
        EXPECT_EQ(impl.hud_room->view().help_lines.size(), 3U);
        impl.world_room->route_tutorial_key(key_w, false);

        // Every target shot down opens the climb, with the spade and blocks.
        ASSERT_TRUE(run.shoot_targets()) << impl.world->targets_destroyed();
        ASSERT_TRUE(run.step_until(world::TutorialLessonStage::climb));
        EXPECT_EQ(impl.hud_room->view().help_lines.size(), 3U);
        EXPECT_EQ(impl.world->selected_tool_id(), std::optional<std::uint8_t>(2));
        EXPECT_EQ(impl.world->blocks_remaining(), 50U);
        EXPECT_EQ(impl.world_room->view().destroyed_targets_shown, 5U);

        // On the tower's top the course is complete; ten seconds later the
        // frontend is back in the main menu, in a tick that draws nothing.
        impl.world->apply_authoritative_transform({118.5, 51.5, tower_top - 2.25}, {-1, 0, 0}, {});
        ASSERT_TRUE(run.step_until(world::TutorialLessonStage::complete));
        EXPECT_EQ(impl.hud_room->view().help_lines.size(), 3U);
        EXPECT_TRUE(impl.world_room->view().tutorial_end_pending);
        int ticks = 0;
        while (impl.navigation.active() != FrontendScreen::MainMenu && ticks < 700) {
            ASSERT_TRUE(run.tick(false));
            ++ticks;
        }
        EXPECT_NEAR(ticks, 600, 2);
        EXPECT_FALSE(impl.world_room->view().tutorial_end_pending);

        impl.world_room->teardown_tutorial(false, false);
        EXPECT_FALSE(impl.world);
        EXPECT_FALSE(impl.map);
        EXPECT_FALSE(impl.world_room->has_world_bootstrap());
        EXPECT_EQ(impl.world_room->view().uploaded_chunk_count, 0U);
        EXPECT_EQ(impl.world_renderer.resident_chunks(), 0U);
        EXPECT_EQ(impl.world_room->view().skydome_name, "Classic_B.txt");
        EXPECT_TRUE(impl.world_room->minimap_image().empty());
        ASSERT_TRUE(run.settle());
    }
}

TEST(NativeFrontendTutorial, TheTeardownEmptiesTheAccessoryPoolAndForgetsTheParachutes) {
    CourseRun run;
    NativeFrontendModule::Impl& impl = run.world();
    GeneratedModels models{fixture_program().root()};
    for (const char* name : {"ClassicCorpse", "parachute", "parachute_firstperson"})
        models.add(std::string("kv6/") + name + ".kv6", 2);
    const auto acquire = [&] {
        return impl.presentation_room
            ->acquire_accessory_slot("corpse", "ClassicCorpse", 0x101, {90, 90, 90, 255})
            .outcome;
    };
    ASSERT_EQ(acquire(), CharacterAccessoryPool::Outcome::uploaded);
    EXPECT_EQ(acquire(), CharacterAccessoryPool::Outcome::resident);
    // Both parachutes, the third person's and the first person's, go up.
    for (const bool first_person : {false, true})
        ASSERT_TRUE(impl.presentation_room->ensure_parachute_mesh(first_person))
            << impl.presentation_room->view().weapon_view_model.error;
    ASSERT_EQ(impl.presentation_room->view().parachute_meshes.tried, (std::array{true, true}));
    ASSERT_EQ(impl.presentation_room->view().parachute_meshes.uploaded, (std::array{true, true}));

    impl.world_room->teardown_tutorial(false, false);
    EXPECT_EQ(impl.presentation_room->view().accessory_pool.size(), 0U);
    EXPECT_EQ(impl.presentation_room->view().parachute_meshes.tried, (std::array<bool, 2>{}));
    EXPECT_EQ(impl.presentation_room->view().parachute_meshes.uploaded, (std::array<bool, 2>{}));
    // The next world uploads its mesh again rather than drawing the slot the
    // teardown emptied.
    EXPECT_EQ(acquire(), CharacterAccessoryPool::Outcome::uploaded);
}

TEST(NativeFrontendTutorial, KeysReachTheMovementThePrefabControlAndTheMapAsBound) {
    CourseRun run;
    NativeFrontendModule::Impl& impl = run.world();
    impl.world_room->route_tutorial_key(key_w, true);  // no world: nothing
    impl.world_room->begin_tutorial();
    ASSERT_TRUE(run.load()) << impl.status_message;
    impl.world_room->start_tutorial_pressed();
    ASSERT_TRUE(impl.world);
    world::TutorialWorldSession& session = *impl.world;
    EXPECT_FALSE(session.action_held(world::TutorialAction::forward));

    struct Case {
        std::uint32_t key;
        world::TutorialAction action;
        bool held;
    };
    const Case cases[] = {
        {key_left_shift, world::TutorialAction::sprint, true},
        {key_right_shift, world::TutorialAction::sprint, false},  // the exact key only
        {key_w, world::TutorialAction::forward, true},
        {key_a, world::TutorialAction::left, true},
    };
    for (const Case& c : cases) {
        impl.world_room->route_tutorial_key(c.key, true);
        EXPECT_EQ(session.action_held(c.action), c.held) << c.key;
        impl.world_room->route_tutorial_key(c.key, false);
        EXPECT_FALSE(session.action_held(c.action)) << c.key;
    }

    // The map goes through the retail match (either shift) and the key goes
    // on to the movement bindings.
    impl.applied_settings.controls.set_binding(
        ControlAction::show_map, {settings::InputBindingKind::keyboard, key_left_shift});
    impl.world_room->route_tutorial_key(key_right_shift, true);
    EXPECT_TRUE(impl.hud_room->view().minimap.full_map_visible);
    EXPECT_FALSE(session.action_held(world::TutorialAction::sprint));
    impl.world_room->route_tutorial_key(key_left_shift, true);
    EXPECT_TRUE(session.action_held(world::TutorialAction::sprint));
    impl.world_room->route_tutorial_key(key_left_shift, false);
    EXPECT_FALSE(impl.hud_room->view().minimap.full_map_visible);
}

TEST(NativeFrontendTutorial, ACrateInTheEnteredCourseCastsItsSpotShadowOnTheFloor) {
    CourseRun run;
    NativeFrontendModule::Impl& impl = run.world();
    impl.world_room->begin_tutorial();
    ASSERT_TRUE(run.load()) << impl.status_message;
    impl.world_room->start_tutorial_pressed();
    ASSERT_TRUE(impl.world);
    ASSERT_FALSE(impl.map) << "the world holds the map it was entered with";
    world::TutorialWorldSession& session = *impl.world;

    // A health crate above the floor casts its spot on it.
    ASSERT_NE(session.spawn_entity(world::entity_kind::health_crate,
                                   {135.5, 76.5, course_ground - 6.0}, 0, 0),
              0U);
    const std::vector<render::SpotShadowDraw> spots =
        impl.presentation_room->world_spot_shadow_draws();
    ASSERT_EQ(spots.size(), 1U);
    EXPECT_EQ(spots[0].x, 135.5F);
    EXPECT_EQ(spots[0].y, 76.5F);
}

TEST(NativeFrontendTutorial, AMissingOrBrokenMapEndsTheLoadingWithLoadFailed) {
    const fs::path map = course_program().root() / "maps" / "Training.vxl";
    struct Case {
        const char* name;
        bool hide;
    };
    for (const Case c : {Case{"missing", true}, Case{"truncated", false}}) {
        SCOPED_TRACE(c.name);
        const fs::path kept = fs::path(map.string() + ".kept");
        fs::copy_file(map, kept, fs::copy_options::overwrite_existing);
        if (c.hide)
            fs::remove(map);
        else
            fs::resize_file(map, 1000);
        {
            CourseRun run;
            NativeFrontendModule::Impl& impl = run.world();
            impl.world_room->begin_tutorial();
            ::testing::internal::CaptureStderr();
            EXPECT_FALSE(run.load());
            const std::string logged = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(impl.live_room->view().match_loading.phase, MatchLoadingPhase::failed);
            EXPECT_EQ(impl.live_room->view().match_loading.status, "LOAD_FAILED");
            EXPECT_NE(logged.find("[world] the tutorial map could not be loaded: "),
                      std::string::npos)
                << "the log keeps why: " << logged;
            EXPECT_FALSE(impl.world_room->has_world_bootstrap());
            impl.world_room->start_tutorial_pressed();
            EXPECT_FALSE(impl.world);
        }
        fs::rename(kept, map);
    }
}

TEST(NativeFrontendTutorial, AMissingToolOrArmModelLeavesItsSentenceAndTheWorldRunsOn) {
    const fs::path kv6 = course_program().root() / "kv6";
    HiddenFile spade(kv6 / "spade.kv6");
    HiddenFile arm(kv6 / "arms" / "soldier_lower.kv6");
    CourseRun run;
    NativeFrontendModule::Impl& impl = run.world();
    impl.world_room->begin_tutorial();
    ::testing::internal::CaptureStderr();
    const bool loaded = run.load();
    const std::string loading_log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded);
    EXPECT_NE(loading_log.find("[world] tool model failed to load: "), std::string::npos)
        << loading_log;
    EXPECT_EQ(impl.presentation_room->view().tutorial_tool_meshes.count(world::TutorialTool::spade),
              0U);
    EXPECT_EQ(impl.presentation_room->view().tutorial_tool_meshes.size(), 2U);
    ::testing::internal::CaptureStderr();
    impl.world_room->start_tutorial_pressed();
    const std::string entry_log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(impl.world);
    EXPECT_NE(entry_log.find("[world] tutorial arm model failed: lower FPS arm failed to load: "),
              std::string::npos)
        << entry_log;
    EXPECT_EQ(impl.presentation_room->view().tutorial_tool_meshes.size(),
              2U);  // loaded once per frontend
    EXPECT_TRUE(run.tick());
}

TEST(NativeFrontendTutorial, ANewcomerPlaysItFromTheMainMenuOfTheFixtureTree) {
    shell_fixture::course::NewcomerWalk run;
    ASSERT_NO_FATAL_FAILURE(shell_fixture::course::play_the_course(run));
}

// Offline, Ctrl+Shift+F4 to F9 switch the weapon sandbox on, step its class
// and spawn, list and clear the debug entities; without both modifiers they
// only say that the developer tools are off.
TEST(NativeFrontendTutorial, CtrlShiftF4ToF9DriveTheSandboxAndTheDebugEntities) {
    shell_fixture::course::NewcomerWalk run;
    const NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(settle_screens(impl, run.ticker())) << impl.last_error;
    const std::optional<std::size_t> tile =
        impl.menu_room->view().main_menu.index_of(MainMenuAction::tutorial);
    ASSERT_TRUE(tile);
    ASSERT_TRUE(run.click_subpixels(impl.menu_room->view().main_menu.controls()[*tile].bounds));
    ASSERT_TRUE(run.load()) << impl.status_message;
    ASSERT_TRUE(click_drawn_text(run.port, impl, run.ticker(), "START"));
    ASSERT_TRUE(impl.world) << impl.status_message;
    const world::TutorialWorldSession& session = *impl.world;
    const auto press = [&](std::uint32_t scancode, std::uint16_t modifiers) {
        platform::WindowEvent event = event_of(platform::WindowEventType::key_down);
        event.scancode = scancode;
        event.modifiers = modifiers;
        return run.tick_with({event});
    };
    constexpr std::uint16_t ctrl_shift = 0x0001 | 0x0040;
    // What a key wrote to the log while it was taken.
    const auto logged_by = [&](std::uint32_t scancode) {
        ::testing::internal::CaptureStderr();
        const bool taken = press(scancode, ctrl_shift);
        std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(taken) << scancode;
        return log;
    };
    const auto logs = [](const std::string& log, const std::string& line) {
        return log.find("[debug] " + line + "\n") != std::string::npos;
    };

    ASSERT_TRUE(press(61, 0));  // F4 alone
    EXPECT_TRUE(drawn_text(
        impl, literal_text("Developer tools are disabled during online and hosted matches.")))
        << "the screen says why the key did nothing";
    EXPECT_FALSE(session.weapon_sandbox_enabled());
    std::string log = logged_by(61);
    EXPECT_TRUE(session.weapon_sandbox_enabled());
    EXPECT_TRUE(logs(log, "Weapon sandbox: every tool, ammunition restocked.")) << log;

    const std::uint8_t first_class = session.debug_class_id();
    log = logged_by(62);  // F5
    ASSERT_NE(session.debug_class_id(), first_class);
    EXPECT_TRUE(logs(
        log, "Weapon sandbox: class " +
                 std::string(world::find_class_definition(session.debug_class_id())->name) + "."))
        << log;

    const std::vector<const world::EntityDefinition*> kinds = world::spawnable_entities();
    ASSERT_GT(kinds.size(), 1u);
    log = logged_by(63);  // F6: the second kind
    EXPECT_TRUE(logs(log, "Debug entity: " + std::string(kinds[1]->name) + ".")) << log;
    log = logged_by(64);  // F7
    EXPECT_NE(log.find("[debug] Debug entity "), std::string::npos) << log;
    log = logged_by(65);  // F8
    EXPECT_NE(log.find("[debug] Debug entities spawned: "), std::string::npos) << log;
    EXPECT_FALSE(logs(log, "Debug entities spawned: 0.")) << log;
    EXPECT_FALSE(session.entities().empty());
    log = logged_by(66);  // F9
    EXPECT_TRUE(logs(log, "Debug entities cleared.")) << log;
    EXPECT_TRUE(session.entities().empty());
}

TEST(NativeFrontendTutorial, AMatchLeftByNavigationIsTornDownByTheNextTick) {
    CourseRun run;
    NativeFrontendModule::Impl& impl = run.world();
    // The loading screen keeps the map on its way; BACK lets it go.
    impl.world_room->begin_tutorial();
    ASSERT_TRUE(run.tick(false));
    EXPECT_TRUE(impl.world_room->has_world_bootstrap());
    ASSERT_TRUE(impl.navigation.pop_instant());
    ASSERT_TRUE(run.tick(false));
    EXPECT_FALSE(impl.world_room->has_world_bootstrap());
    EXPECT_FALSE(impl.map);

    // A world session is kept by the HUD and by the selection screens, but
    // not by a loading screen with nothing on its way. A world kept goes on
    // to the next case; after one that is let go the course is entered
    // again, as the tutorial's START enters it. The stacks are laid here, not
    // walked to: in the tutorial the team, class and pause screens open over
    // the HUD, which alone keeps the world, and the loading screen gives way
    // to the HUD once the world is built; only a screen laid by itself over
    // the main menu shows whether that screen keeps the world.
    struct Case {
        FrontendScreen screen;
        bool kept;
    };
    for (const Case c :
         {Case{FrontendScreen::GameHud, true}, Case{FrontendScreen::ChangeTeam, true},
          Case{FrontendScreen::ClassSelection, true}, Case{FrontendScreen::GameLoading, false},
          Case{FrontendScreen::PauseMenu, false}}) {
        SCOPED_TRACE(static_cast<int>(c.screen));
        if (!impl.world) {
            // Escape is the loading screen's BACK: the main menu again.
            ASSERT_TRUE(run.press_key_settled(scancode::escape));
            ASSERT_EQ(impl.navigation.active(), FrontendScreen::MainMenu);
            impl.world_room->begin_tutorial();
            ASSERT_TRUE(run.load()) << impl.status_message;
            impl.world_room->start_tutorial_pressed();
            ASSERT_TRUE(impl.world) << impl.status_message;
            ASSERT_TRUE(run.settle());  // the HUD has slid in
        }
        impl.navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back);
        ASSERT_TRUE(impl.navigation.push_instant(c.screen));
        ASSERT_TRUE(run.tick(false));
        EXPECT_EQ(impl.world != nullptr, c.kept);
    }
    impl.world_room->teardown_tutorial(false, false);
}

TEST(NativeFrontendTutorial, MissingArmsAreReadOnceNotInEveryFrameOfTheViewModel) {
    HiddenFile arm(course_program().root() / "kv6" / "arms" / "soldier_upper.kv6");
    const core::AssetReadObserver reads;
    CourseRun run;
    NativeFrontendModule::Impl& impl = run.world();
    impl.world_room->begin_tutorial();
    ASSERT_TRUE(run.load());
    impl.world_room->start_tutorial_pressed();
    ASSERT_TRUE(impl.world);
    // The sandbox's view model asks for the class's arms every frame.
    impl.world->debug_grant_full_loadout();
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(run.tick());
    EXPECT_EQ(impl.presentation_room->view().weapon_view_model.error.rfind(
                  "upper FPS arm failed to load: ", 0),
              0U)
        << impl.presentation_room->view().weapon_view_model.error;
    std::uint64_t arm_misses = 0;
    for (const core::AssetReadCount& read : reads.reads())
        if (read.path.filename() == "soldier_upper.kv6") arm_misses += read.missed;
    EXPECT_EQ(arm_misses, 1U);
}

// The world step over a session built straight on a small map.
struct WorldStepRun : CourseRun {
    explicit WorldStepRun(NativeFrontendConfig frontend_config = fixture_program().config())
        : CourseRun(std::move(frontend_config)) {
        auto map = std::make_shared<world::VxlMap>();
        for (std::uint32_t y = 60; y < 100; ++y)
            for (std::uint32_t x = 120; x < 160; ++x)
                map->set_voxel(x, y, course_ground, world::VxlColor{70, 130, 60, 255});
        world::TutorialSessionConfig config;
        config.spawn_position = {140.5, 76.5, 230.75};
        world().world = std::make_unique<world::TutorialWorldSession>(map, config);
    }
    WorldStepResult step(double period) {
        return world().presentation_room->step_match_world(period, false);
    }
};

// A loopback match whose server hands the local player a class with these
// tools and prefabs; the wheel goes round the toolbar to a tool and the keys
// bound to the controls are tapped.
struct LoadoutMatch {
    LoadoutMatch(const quarrion::testing::HandshakeScript& script, std::uint8_t class_id,
                 const quarrion::testing::wire::Bytes& tools,
                 const std::vector<std::string>& prefabs = {})
        : match(script) {
        ready = match.playing &&
                match.run->deliver(match.server, {quarrion::stand_in::wire::set_class_loadout(
                                                     7, class_id, tools, prefabs, {})});
    }
    std::string status() { return match.status(); }
    NativeFrontendModule::Impl& impl() { return match.run->impl(); }
    world::TutorialWorldSession& session() { return *impl().world; }
    // One notch of the wheel: the toolbar's next tool.
    bool turn_wheel() {
        platform::WindowEvent turned = event_of(platform::WindowEventType::mouse_wheel);
        turned.delta_y = -1.0F;
        return match.run->tick_with({turned});
    }
    // The wheel goes round the toolbar to the tool.
    bool hold(std::uint8_t tool) {
        for (int i = 0; i < 8 && session().selected_tool_id() != tool; ++i)
            if (!turn_wheel()) return false;
        return session().selected_tool_id() == std::optional<std::uint8_t>(tool);
    }
    // The key bound to the control, pressed in one tick and let go in the next.
    bool tap(std::uint32_t code) {
        return match.run->tick_with({key_event(platform::WindowEventType::key_down, code)}) &&
               match.run->tick_with({key_event(platform::WindowEventType::key_up, code)});
    }
    WorldStepResult step(double period) {
        return impl().presentation_room->step_match_world(period, false);
    }

    JoinedMatch match;
    bool ready = false;
};

// A loopback match whose server lets the players choose their colours and
// hands the local player these tools.
struct PaletteMatch : LoadoutMatch {
    static quarrion::testing::HandshakeScript colours_allowed() {
        quarrion::testing::HandshakeScript script;
        script.initial_info.header_flags[5] = 1;
        return script;
    }
    explicit PaletteMatch(const quarrion::testing::wire::Bytes& tools)
        : LoadoutMatch(colours_allowed(), 1, tools) {}
};

// The map editor's builder, whose class the server gives with the construct
// tools and one prefab, holding the construct tool.
struct ConstructPrefabMatch : LoadoutMatch {
    ConstructPrefabMatch() : LoadoutMatch({}, 13, {41, 42, 43}, {"step_tower"}) {
        ready = ready && hold(42);
    }
};

// One match for both: the construct tool taken in hand again after another
// tool starts afresh.
TEST(NativeFrontendWorldStep,
     TheConstructToolsPrefabEngagesThePrefabControlAndTheAimButtonSteersIt) {
    GeneratedModels models{fixture_program().root()};
    models.add("kv6/prefab_step_tower.kv6", 3);
    ConstructPrefabMatch run;
    ASSERT_TRUE(run.ready) << run.status();
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_NE(impl.world->selected_prefab(), nullptr);
    EXPECT_TRUE(impl.editor_room->ugc_prefab_selected());

    ASSERT_EQ(run.step(1.0 / 60.0), WorldStepResult::proceed);
    EXPECT_TRUE(impl.editor_room->view().prefab_candidate.valid) << impl.status_message;
    EXPECT_TRUE(impl.editor_room->view().prefab_control.primed());
    // The aim button hands the prefab to the steering keys.
    impl.input_room->press_aim();
    ASSERT_TRUE(impl.editor_room->view().prefab_control.active());
    ASSERT_EQ(run.step(1.0 / 60.0), WorldStepResult::proceed);
    EXPECT_TRUE(impl.editor_room->view().prefab_control.active()) << "the steered placement holds";
    // A key on forward and palette_left drives only the prefab control while
    // it is active.
    impl.applied_settings.controls.set_binding(ControlAction::palette_left,
                                               {settings::InputBindingKind::keyboard, key_w});
    impl.world_room->route_tutorial_key(key_w, true);
    EXPECT_FALSE(impl.world->action_held(world::TutorialAction::forward));
    impl.world_room->route_tutorial_key(key_w, false);

    // Another tool lets go of it.
    ASSERT_TRUE(impl.world->equip_inventory_slot(0));
    ASSERT_EQ(run.step(1.0 / 60.0), WorldStepResult::proceed);
    EXPECT_FALSE(impl.editor_room->view().prefab_control.active());
    EXPECT_FALSE(impl.editor_room->view().prefab_control.primed());
    impl.world_room->route_tutorial_key(key_w, true);
    EXPECT_TRUE(impl.world->action_held(world::TutorialAction::forward));
    impl.world_room->route_tutorial_key(key_w, false);

    // The construct tool again: the aim button hands its prefab to the
    // steering keys.
    ASSERT_TRUE(run.hold(42));
    ASSERT_EQ(run.step(1.0 / 60.0), WorldStepResult::proceed);
    ASSERT_TRUE(impl.editor_room->view().prefab_control.primed());
    const auto before = impl.editor_room->view().prefab_candidate;

    impl.input_room->press_aim();
    EXPECT_TRUE(impl.editor_room->view().prefab_control.active())
        << "the aim button takes the prefab";
    EXPECT_FALSE(impl.world->zoomed()) << "and does not aim";
    EXPECT_TRUE(impl.editor_room->view().prefab_candidate.valid);
    EXPECT_EQ(impl.editor_room->view().prefab_candidate.anchor, before.anchor)
        << "steering starts where it was";

    // Another tool: the button aims again and nothing is steered.
    ASSERT_TRUE(impl.world->equip_inventory_slot(0));
    ASSERT_EQ(run.step(1.0 / 60.0), WorldStepResult::proceed);
    impl.input_room->press_aim();
    EXPECT_FALSE(impl.editor_room->view().prefab_control.active());
}

TEST(NativeFrontendUgcTools, AnItemsMarkerIdPacksItsCellAndOnlyItsModesItemsAreShown) {
    struct Id {
        std::uint8_t item;
        std::int16_t x, y, z;
        std::optional<std::uint64_t> id;
    };
    for (const Id c :
         {Id{5, 10, 20, 30, 0x554743050014141EULL}, Id{18, 511, 511, 255, 0x5547431203FFFFFFULL},
          Id{19, 10, 20, 30, std::nullopt}, Id{5, 512, 20, 30, std::nullopt},
          Id{5, -1, 20, 30, std::nullopt}, Id{5, 10, 20, 256, std::nullopt}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(EditorRoom::ugc_marker_id(c.item, c.x, c.y, c.z), c.id);
    }

    // A map editing match in mode 6, whose server places and takes away the
    // items.
    quarrion::testing::HandshakeScript script;
    script.initial_info.ugc_role = 1;
    script.initial_info.ugc_mode = 6;
    JoinedMatch match(script);
    ASSERT_TRUE(match.playing) << match.status();
    LiveClient& run = *match.run;
    NativeFrontendModule::Impl& impl = run.impl();
    const LiveMatchState& live = impl.live_match;
    namespace wire = quarrion::testing::wire;
    const auto place = [](std::uint8_t item, std::int16_t x, bool add) {
        return wire::place_ugc(0, {x, 70, 200}, item, add);
    };
    // The server's report of the objectives of a mode, none of them listed.
    const auto mode_report = [](std::uint8_t mode) { return wire::Bytes{68, mode, 0, 0, 0, 0}; };
    const auto markers = [&] {
        std::vector<std::uint64_t> ids;
        for (const world::LocalEntity& entity : impl.world->entities())
            if (entity.kind == world::entity_kind::ugc_entity) ids.push_back(entity.id);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const std::uint64_t spawn = *EditorRoom::ugc_marker_id(0, 130, 70, 200);
    const std::uint64_t base = *EditorRoom::ugc_marker_id(5, 131, 70, 200);
    const std::uint64_t other = *EditorRoom::ugc_marker_id(3, 132, 70, 200);
    // Every mode's spawn, this mode's base, another mode's base, an item the
    // marker ids cannot hold.
    ASSERT_TRUE(run.deliver(match.server, {mode_report(6), place(0, 130, true), place(5, 131, true),
                                           place(3, 132, true), place(19, 133, true)}))
        << match.status();
    ASSERT_EQ(live.ugc_items.size(), 4U);
    EXPECT_EQ(markers(), (std::vector<std::uint64_t>{spawn, base})) << impl.status_message;
    impl.editor_room->sync_ugc_item_presentations();
    EXPECT_EQ(markers().size(), 2U) << "a second pass adds nothing";

    // The other mode shows its own items and drops this one's.
    ASSERT_TRUE(run.deliver(match.server, {mode_report(4)})) << match.status();
    EXPECT_EQ(live.ugc_mode, 4);
    EXPECT_EQ(markers(), (std::vector<std::uint64_t>{spawn, other}));
    // An item the server takes away loses its marker.
    ASSERT_TRUE(run.deliver(match.server, {place(0, 130, false)})) << match.status();
    EXPECT_EQ(markers(), (std::vector<std::uint64_t>{other}));

    // The server's batch names each item's mode and id in its own order.
    // The server takes the rest away first.
    ASSERT_TRUE(run.deliver(match.server,
                            {place(5, 131, false), place(3, 132, false), place(19, 133, false)}))
        << match.status();
    ASSERT_TRUE(live.ugc_items.empty());
    wire::Bytes batch{98};
    wire::u32(batch, 2);
    for (const network::InitialUgcItem& item : {network::InitialUgcItem{4, {134, 70, 200}, 3},
                                                network::InitialUgcItem{6, {135, 70, 200}, 5}}) {
        wire::u8(batch, item.mode);
        for (const std::int16_t axis : item.position)
            wire::u16(batch, static_cast<std::uint16_t>(axis));
        wire::u8(batch, item.item);
    }
    ASSERT_TRUE(run.deliver(match.server, {batch})) << match.status();
    EXPECT_EQ(markers(), (std::vector<std::uint64_t>{*EditorRoom::ugc_marker_id(3, 134, 70, 200)}));
}

TEST(NativeFrontendUgcTools, TheEditorRefusesBlocksOnlyPastBothTheVoxelAndTheChunkLimit) {
    // A map file of 3,000,000 solid voxels in 3,199 chunks. Each column is
    // solid from its top to the bottom row; in each 16 x 16 tile of columns
    // one tall column reaches down through three chunks (four in the first
    // 127 tiles), the others are 11 or 12 cells deep and stay in the bottom
    // chunk.
    constexpr std::uint32_t chunks = 3'199, voxels = 3'000'000;
    constexpr std::uint32_t four_chunk_tiles = 127, tall_deep = 56, tall = 40;
    constexpr std::uint32_t others = 512 * 512 - 1024;
    constexpr std::uint32_t twelve_deep =
        voxels - four_chunk_tiles * tall_deep - (1024 - four_chunk_tiles) * tall - others * 11;
    std::vector<std::uint8_t> vxl;
    vxl.reserve(512 * 512 * 8);
    std::uint32_t other = 0;
    for (std::uint32_t y = 0; y < 512; ++y) {
        for (std::uint32_t x = 0; x < 512; ++x) {
            const std::uint32_t tile = y / 16 * 32 + x / 16;
            std::uint32_t depth = 11 + (other < twelve_deep ? 1 : 0);
            if (x % 16 == 0 && y % 16 == 0)
                depth = tile < four_chunk_tiles ? tall_deep : tall;
            else
                ++other;
            // One span: its top cell coloured, solid below it to the bottom.
            const auto top = static_cast<std::uint8_t>(240 - depth);
            vxl.insert(vxl.end(), {0, top, top, 0, 90, 90, 90, 0x7F});
        }
    }
    // A match on that map, whose server says whether it is the map editor's
    // (role 2) or an ordinary one (role 0); then the server's build in a new
    // chunk passes the chunk limit as well.
    struct Case {
        std::uint8_t ugc_role;
        bool space_past_both;
    };
    for (const Case c : {Case{2, false}, Case{0, true}}) {
        SCOPED_TRACE(static_cast<int>(c.ugc_role));
        quarrion::testing::HandshakeScript script;
        script.vxl = vxl;
        script.initial_info.ugc_role = c.ugc_role;
        JoinedMatch match(script);
        ASSERT_TRUE(match.playing) << match.status();
        NativeFrontendModule::Impl& impl = match.run->impl();
        ASSERT_EQ(impl.live_match.ugc_role, c.ugc_role);
        ASSERT_EQ(impl.world->map()->solid_voxels(), voxels);
        ASSERT_EQ(impl.world->map()->occupied_chunks(), chunks);
        EXPECT_TRUE(impl.editor_room->ugc_space_to_add_blocks());
        ASSERT_TRUE(match.run->deliver(
            match.server, {quarrion::testing::wire::set_color(3, 90, 90, 90),
                           quarrion::testing::wire::block_build(1, 3, 500, 500, 100, 0)}))
            << match.status();
        ASSERT_EQ(impl.world->map()->occupied_chunks(), chunks + 1);
        EXPECT_EQ(impl.editor_room->ugc_space_to_add_blocks(), c.space_past_both)
            << (c.space_past_both ? "an ordinary match has no editor limit" : "");
    }
}

TEST(NativeFrontendUgcTools, TheFirstPaletteMoveRightSelectsRowTwoColumnOne) {
    PaletteMatch palette_match({5});
    ASSERT_TRUE(palette_match.ready) << palette_match.status();
    ASSERT_TRUE(palette_match.hold(5));
    LiveClient& run = *palette_match.match.run;
    const NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_FALSE(impl.editor_room->view().palette_selected);
    ASSERT_TRUE(palette_match.tap(run.key_of(ControlAction::palette_right)));
    EXPECT_EQ(impl.editor_room->view().palette_index, 17);
    EXPECT_TRUE(impl.editor_room->view().palette_selected);
    EXPECT_TRUE(impl.editor_room->view().palette_touched);
    // Three rows up from row 2 wraps round to row 7.
    for (int row = 0; row < 3; ++row)
        ASSERT_TRUE(palette_match.tap(run.key_of(ControlAction::palette_up)));
    EXPECT_EQ(impl.editor_room->view().palette_index, 7 * 8 + 1);
}

// Where each command of a list lands, for comparing lists.
std::string placements(const ui::DrawList& list) {
    std::ostringstream out;
    for (const ui::DrawCommand& command : list.commands()) {
        if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
            out << "sprite " << sprite->asset << ' ' << sprite->rect.x << ',' << sprite->rect.y
                << ' ' << sprite->rect.width << 'x' << sprite->rect.height << '\n';
        else if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
            out << "text " << text->text << ' ' << text->rect.x << ',' << text->rect.y << ' '
                << text->size << '\n';
        else
            out << "plate\n";
    }
    return out.str();
}

TEST(NativeFrontendTutorial, TheHudVotesAndChatAreBuiltAtTheScaledWindowAndMappedBack) {
    WorldStepRun run;
    NativeFrontendModule::Impl& impl = run.world();
    impl.overlays_room->add_chat_line("the course is open", {255, 255, 255, 255});
    struct Case {
        double setting;
        double scale;
        ui::PixelExtent built;
        platform::WindowExtent window{1920, 1080};
    };
    const Case cases[] = {
        {2.0, 2.0, {960, 540}},
        {0.0, 1.0, {1920, 1080}},  // automatic: one step per 1080 rows
        {0.0, 2.0, {1920, 1080}, {3840, 2160}},
        {0.0, 1.0, {1920, 1079}, {1920, 1079}},
        {0.5, 1.0, {1920, 1080}},
        {6.0, 4.0, {480, 270}},
        {std::numeric_limits<double>::quiet_NaN(), 1.0, {1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.setting << " at " << c.window.height);
        // The window takes its new size with the next frame it presents.
        run.port.drawable = c.window;
        ASSERT_TRUE(run.tick());
        ASSERT_EQ(impl.window_extent, c.window);
        // The scale applied as the settings screen's commit applies it.
        settings::ClientSettings scaled = impl.applied_settings;
        scaled.graphics.hud_scale = c.setting;
        ASSERT_TRUE(impl.settings_room->apply_runtime_settings(scaled, false));
        const ui::DrawList list = impl.world_room->tutorial_world_draw_list();

        GameHudPresentationContext context;
        context.extent = c.built;
        const auto measure = [&](std::string_view font) {
            return [&impl, font](std::string_view text, double size) {
                return text.empty() ? 0.0 : impl.text.measure(text, size, font);
            };
        };
        context.measure_hud_text = measure("fonts/Harrow.ttf");
        context.measure_feed_text = measure("fonts/D750-Sans-Medium.ttf");
        context.measure_message_text = measure("fonts/Edo.ttf");
        context.localize = [&impl](std::string_view key) { return impl.localized_text(key); };
        ui::DrawList expected;
        append_scaled_window_commands(
            expected, GameHudPresentation().build(impl.hud_room->view(), context), c.scale);
        const std::array<std::string, 3> keys = {"1", "2", "3"};
        append_scaled_window_commands(
            expected,
            GenericVotingPresentation().build(impl.overlays_room->vote_model(), c.built, keys),
            c.scale);
        append_scaled_window_commands(
            expected,
            GameChatPresentation().build(
                impl.overlays_room->chat_model(), c.built,
                [&impl](std::string_view text, double size, std::string_view font) {
                    return text.empty() ? 0.0 : impl.text.measure(text, size, font);
                }),
            c.scale);
        EXPECT_GT(list.commands().size(), 1U);
        EXPECT_EQ(placements(list), placements(expected));
    }
}

TEST(NativeFrontendTutorial, AccessoriesShareSlotsByKeyAndUploadFourAPass) {
    const fs::path kv6 = fixture_program().root() / "kv6";
    for (const char* name : {"ClassicCorpse.kv6", "intel.kv6", "jetpack.kv6"})
        write_file(kv6 / name, cube_model_bytes(2, 100));
    WorldStepRun run;
    NativeFrontendModule::Impl& impl = run.world();
    const world::VxlColor blue{44, 117, 179, 255}, green{92, 174, 74, 255};
    const auto intel = [&](world::VxlColor c) {
        return impl.world_room->ensure_accessory_slot(
            "intel:" + std::to_string((std::uint32_t{c.r} << 24) | (std::uint32_t{c.g} << 16) |
                                      (std::uint32_t{c.b} << 8) | c.a),
            "intel", 0x100, c);
    };
    // The players' draws of a frame start a pass of the accessory pool.
    const auto next_pass = [&] {
        std::vector<render::WorldModelDraw> draws;
        impl.presentation_room->tutorial_player_draws(draws);
    };

    next_pass();
    const std::optional<std::uint32_t> first = intel(blue);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 1984U);
    EXPECT_EQ(intel(blue), first);  // a second carrier of the same colour shares it
    EXPECT_FALSE(
        impl.world_room->ensure_accessory_slot("corpse:missing", "NoSuchModel", 0x101, blue));
    EXPECT_EQ(impl.presentation_room->view().accessory_pool.uploads_this_pass(),
              1U);  // a missing model costs nothing

    // Four uploads a pass: the fourth new accessory waits for the next pass.
    EXPECT_TRUE(intel(green));
    EXPECT_TRUE(impl.world_room->ensure_accessory_slot("corpse:1", "ClassicCorpse", 0x101, blue));
    EXPECT_TRUE(impl.world_room->ensure_accessory_slot("jet:66:1", "jetpack", 66, blue));
    EXPECT_FALSE(impl.world_room->ensure_accessory_slot("jet:66:2", "jetpack", 66, green));
    next_pass();
    EXPECT_EQ(impl.world_room->ensure_accessory_slot("jet:66:2", "jetpack", 66, green), 1988U);

    // The teardown forgets every slot, so the next world uploads again.
    impl.world_room->teardown_world();
    next_pass();
    EXPECT_EQ(intel(blue), 1984U);
    EXPECT_EQ(impl.presentation_room->view().accessory_pool.uploads_this_pass(), 1U);
}

TEST(NativeFrontendTutorial, AStartWithBothClosingSlotsTakenSaysSo) {
    WorldStepRun run;
    NativeFrontendModule::Impl& impl = run.world();
    {
        // Two earlier maps still being destroyed hold both slots.
        core::DeferredCleanupQueue::Reservation first = impl.bootstrap_cleanup.try_reserve();
        core::DeferredCleanupQueue::Reservation second = impl.bootstrap_cleanup.try_reserve();
        ASSERT_TRUE(first && second);
        // The loading screen says so, and the log keeps it.
        ::testing::internal::CaptureStderr();
        impl.world_room->begin_tutorial();
        const std::string said = ::testing::internal::GetCapturedStderr();
        const std::string closing =
            "Previous maps are still closing. Go back and try again shortly.";
        EXPECT_EQ(impl.live_room->view().match_loading.snapshot().status, closing);
        EXPECT_NE(said.find("[loading] " + closing + "\n"), std::string::npos) << said;
        EXPECT_EQ(impl.live_room->view().match_loading.phase, MatchLoadingPhase::failed);
        EXPECT_FALSE(impl.world_room->has_world_bootstrap());
        EXPECT_FALSE(impl.world);  // the teardown ran first
    }
}

TEST(NativeFrontendTutorial, AMissingRequestedMapSaysSoAndTheDefaultCourseLoads) {
    // The course the command line asks for is not in the program folder.
    NativeFrontendConfig config = fixture_program().config();
    config.tutorial_map_name = "NoSuchCourse";
    ::testing::internal::CaptureStderr();
    WorldStepRun run(std::move(config));
    NativeFrontendModule::Impl& impl = run.world();
    const fs::path chosen = impl.world_room->tutorial_map_path();
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(chosen, impl.config.retail_asset_root / "maps" / "Training.vxl");
    const std::size_t said = logged.find("[world] requested tutorial map not found: ");
    ASSERT_NE(said, std::string::npos) << logged;
    EXPECT_NE(logged.find("NoSuchCourse.vxl", said), std::string::npos) << logged;
    impl.world_room->begin_tutorial();
    EXPECT_EQ(impl.world_room->view().map_name, "Training");  // the default course loads instead
    EXPECT_TRUE(impl.world_room->has_world_bootstrap());
    impl.world_room->teardown_tutorial(false, false);
    EXPECT_FALSE(impl.world_room->has_world_bootstrap());
}

// A retired bootstrap's destructor joins its threads, so it must run on the
// clean-up worker, never on the main thread, even when the worker is done
// with the task before the retire returns. That order is up to the
// scheduler, so the test retires many; each bootstrap's thread starter
// records the thread that destroys it along with the bootstrap. The loader
// the started bootstrap runs keeps a copy of the starter, which records
// nothing, so only the bootstrap's own starter says where it went.
TEST(NativeFrontendTutorial, ARetiredBootstrapIsNeverDestroyedOnTheMainThread) {
    struct Recorder {
        std::shared_ptr<std::thread::id> destroyed_on = std::make_shared<std::thread::id>();
        ~Recorder() { *destroyed_on = std::this_thread::get_id(); }
    };
    struct Witness {
        explicit Witness(std::shared_ptr<Recorder> held) : recorder(std::move(held)) {}
        Witness(const Witness&) {}
        Witness(Witness&&) = default;
        Witness& operator=(const Witness&) = delete;
        Witness& operator=(Witness&&) = delete;
        ~Witness() = default;
        std::shared_ptr<Recorder> recorder;
    };
    shell_fixture::SettingsRun run;
    NativeFrontendModule::Impl& impl = run.start();
    const std::thread::id main_thread = std::this_thread::get_id();
    constexpr int rounds = 200;
    int on_main = 0;
    for (int round = 0; round < rounds; ++round) {
        auto recorder = std::make_shared<Recorder>();
        const std::shared_ptr<std::thread::id> destroyed_on = recorder->destroyed_on;
        core::DeferredCleanupQueue::Reservation reservation = impl.bootstrap_cleanup.try_reserve();
        ASSERT_TRUE(reservation);
        auto bootstrap = std::make_unique<world::TutorialWorldBootstrap>(fs::path("probe.vxl"), 1);
        bootstrap->thread_starter = [witness =
                                         Witness(std::move(recorder))](std::function<void()> job) {
            return std::thread(std::move(job));
        };
        impl.world_room->adopt_world_bootstrap(std::move(bootstrap), std::move(reservation));
        impl.world_room->retire_world_bootstrap();
        EXPECT_FALSE(impl.world_room->has_world_bootstrap());
        impl.bootstrap_cleanup.wait_idle();
        ASSERT_NE(*destroyed_on, std::thread::id()) << "destroyed by round " << round;
        if (*destroyed_on == main_thread) ++on_main;
    }
    EXPECT_EQ(on_main, 0) << "of " << rounds << " retirements";
}

// Players of a roster over the world step's session, their rigs built from
// generated class, tool and accessory models.
struct PlayerDrawRun : WorldStepRun {
    GeneratedModels models{fixture_program().root()};

    PlayerDrawRun() {
        models.add_class(0);
        for (const char* name : {"ClassicCorpse", "intel", "jetpack", "parachute"})
            models.add(std::string("kv6/") + name + ".kv6", 2);
        header().header_flag_1 = true;
        header().combat_flag_1 = true;
    }

    network::Protocol168InitialInfo& header() { return world().live_match.live_initial_info; }
    network::Protocol168Roster& roster() { return world().live_match.roster; }

    // Puts the players into the roster and builds their rigs.
    void enter(std::initializer_list<testing::RosterPlayer> players) {
        roster() = testing::roster_of(players);
        for (const testing::RosterPlayer& p : players)
            models.add_weapon(roster().player(p.id)->tool_id, "held");
        ASSERT_EQ(world().presentation_room->sync_remote_player_rigs(roster()), "");
    }

    void give_loadout(std::uint8_t id, const std::vector<std::uint8_t>& loadout) {
        ASSERT_TRUE(roster().update_loadout(id, 0, loadout, {}, {}));
    }

    // The server's word on a living player's state, pickup and loadout.
    void live_state(std::uint8_t id, std::uint8_t state_flags, std::uint8_t pickup,
                    std::vector<std::uint8_t> loadout, float protection = 0.0f) {
        const network::RemotePlayerReplica& player = *roster().player(id);
        network::WorldPlayerWeaponRow row;
        row.player_id = id;
        row.position = {static_cast<float>(player.position.x),
                        static_cast<float>(player.position.y),
                        static_cast<float>(player.position.z)};
        row.orientation = {1, 0, 0};
        row.health = 100;
        row.state_flags = state_flags;
        row.pickup = pickup;
        row.tool_id = player.tool_id;
        row.aux_value_1 = protection;
        ASSERT_TRUE(roster().update_world_state(row, std::nullopt, false));
        give_loadout(id, loadout);
    }

    std::vector<render::WorldModelDraw> draws_of(std::uint8_t id) {
        std::vector<render::WorldModelDraw> mine;
        std::vector<render::WorldModelDraw> all;
        world().presentation_room->tutorial_player_draws(all);
        for (const render::WorldModelDraw& draw : all) {
            EXPECT_EQ(draw.key >> 24, 0x01U);
            if ((draw.key & 0xFFFFFF) == id) mine.push_back(draw);
        }
        return mine;
    }
};

void expect_matrix_near(const Mat4& got, const Mat4& want) {
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-4) << "element " << i;
}

bool in_accessory_slots(const render::WorldModelDraw& draw) {
    return world_model_slots::character_accessories.contains(draw.slot);
}

TEST(PlayerDraws, CorpsesLieOnlyWhereTheMatchLeavesThem) {
    struct Case {
        const char* name;
        bool jetpack = false;   // a jetpack in the loadout
        bool classic = true;    // header_flag_1
        bool exploded = false;  // the match blew the corpse up
        std::size_t draws = 1;
    };
    const Case cases[] = {
        {"a classic corpse"},
        {"a jetpack leaves none", true, true, false, 0},
        {"no classic corpses", false, false, false, 0},
        {"an exploded corpse", false, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerDrawRun run;
        NativeFrontendModule::Impl& impl = run.world();
        run.enter({{6, 2, 0, true}});
        const network::RemotePlayerReplica& dead = *run.roster().player(6);
        if (c.jetpack) run.give_loadout(6, {2, 66});
        run.header().header_flag_1 = c.classic;
        if (c.exploded) impl.live_match.exploded_corpses[6] = {dead.generation, true};
        const std::vector<render::WorldModelDraw> draws = run.draws_of(6);
        ASSERT_EQ(draws.size(), c.draws);
        if (c.draws == 0) continue;
        EXPECT_TRUE(in_accessory_slots(draws[0]));
        const network::RemoteMotionSample& sample =
            impl.presentation_room->view().remote_rigs.rig(6)->motion.sample();
        expect_matrix_near(
            draws[0].transform,
            attachment_transform(
                corpse_attachment,
                character_base_frame(world::retail_character_root_yaw_degrees(sample.orientation),
                                     sample.position)));
    }
}

TEST(PlayerDraws, ADisguiseIsOneBlockAndAJetpackDeathTumblesWithLevelHeadAndRestingLegs) {
    PlayerDrawRun run;
    NativeFrontendModule::Impl& impl = run.world();
    run.enter({{3, 2, 0}, {4, 3, 0, true}, {5, 2, 0}});
    // The server says player 3 goes disguised: its rig is built again.
    run.live_state(3, 0x02, 0, {});
    ASSERT_EQ(impl.presentation_room->sync_remote_player_rigs(run.roster()), "");
    const RemotePlayerRenderRig& disguised = *impl.presentation_room->view().remote_rigs.rig(3);
    ASSERT_EQ(disguised.disguised, 1);
    const std::vector<render::WorldModelDraw> block = run.draws_of(3);
    ASSERT_EQ(block.size(), 1U);
    EXPECT_EQ(block[0].slot, disguised.slots[rig_part::torso]);
    expect_matrix_near(block[0].transform,
                       disguise_block_transform(disguised.motion.sample().position, false));

    // A death in jetpack flight: body, level head and resting legs in the
    // tumbling frame, then the jetpack the rig holds; no tool, arms or intel.
    const network::RemotePlayerReplica& falling = *run.roster().player(4);
    run.give_loadout(4, {2, 66});
    ASSERT_TRUE(impl.live_match.jetpack_deaths.begin(4, falling.generation, 66, falling.position));
    // The dead player's rig takes up the jetpack of its loadout.
    ASSERT_EQ(impl.presentation_room->sync_remote_player_rigs(run.roster()), "");
    const RemotePlayerRenderRig& wreck = *impl.presentation_room->view().remote_rigs.rig(4);
    ASSERT_EQ(wreck.jetpack_shown, 1) << impl.status_message;
    ASSERT_EQ(wreck.jetpack_id, 66);
    const world::JetpackDeathState& death = *impl.live_match.jetpack_deaths.state(4);
    const network::RemoteMotionSample& sample = wreck.motion.sample();
    const Mat4 base = jetpack_death_base_frame(
        world::retail_character_root_yaw_degrees(sample.orientation), sample.position, death);
    const std::vector<render::WorldModelDraw> tumbling = run.draws_of(4);
    ASSERT_EQ(tumbling.size(), 5U);
    const std::uint32_t parts[] = {rig_part::torso, rig_part::head, rig_part::leg_left,
                                   rig_part::leg_right, rig_part::held_first};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tumbling[i].slot, wreck.slots[parts[i]]);
        expect_matrix_near(tumbling[i].transform,
                           i < 4 ? base : attachment_transform(jetpack_attachment, base));
    }
    // The jetpack the rig holds must be the one the death presents.
    run.models.add("kv6/Jetpack2.kv6", 2);
    run.give_loadout(4, {2, 67});
    ASSERT_EQ(impl.presentation_room->sync_remote_player_rigs(run.roster()), "");
    ASSERT_EQ(wreck.jetpack_id, 67) << impl.status_message;
    EXPECT_EQ(run.draws_of(4).size(), 4U);

    // A living player: body, head and legs at least, none from the others' slots.
    const std::vector<render::WorldModelDraw> living = run.draws_of(5);
    ASSERT_GE(living.size(), 4U);
    const RemotePlayerRenderRig& own = *impl.presentation_room->view().remote_rigs.rig(5);
    for (const render::WorldModelDraw& draw : living)
        EXPECT_TRUE(std::find(own.slots.begin(), own.slots.end(), draw.slot) != own.slots.end() ||
                    in_accessory_slots(draw))
            << draw.slot;
}

TEST(PlayerDraws, TheIntelCarriersJetpackTakesTheOtherTeamsColour) {
    PlayerDrawRun run;
    NativeFrontendModule::Impl& impl = run.world();
    run.enter({{8, 2, 0}});
    run.live_state(8, 0, 16, {2, 66});
    const std::vector<render::WorldModelDraw> draws = run.draws_of(8);
    const world::VxlColor other = world::retail_character_color({92, 174, 74, 255});
    const std::string colour = std::to_string(color_key(other));
    EXPECT_TRUE(impl.presentation_room->view().accessory_pool.holds("intel:" + colour));
    EXPECT_TRUE(impl.presentation_room->view().accessory_pool.holds("jet:66:" + colour));
    EXPECT_EQ(std::count_if(draws.begin(), draws.end(), in_accessory_slots), 2);
}

TEST(PlayerDraws, ASpawnBlinkRunsDownWithTheWorldStepsAndEndsWithTheProtection) {
    PlayerDrawRun run;
    NativeFrontendModule::Impl& impl = run.world();
    run.enter({{5, 2, 0}});
    run.live_state(5, 0, 0, {2}, 0.9f);
    const network::RemotePlayerReplica& spawned = *run.roster().player(5);
    EXPECT_TRUE(impl.presentation_room->spawn_flash_on(spawned));
    // The first second blinks on; the steps' clock runs it down, after which
    // the blink restarts from the protection left.
    for (int i = 0; i < 59; ++i)
        ASSERT_EQ(run.step(1.0 / 60.0), WorldStepResult::proceed);
    EXPECT_TRUE(impl.presentation_room->spawn_flash_on(spawned));
    ASSERT_EQ(run.step(1.0 / 60.0), WorldStepResult::proceed);
    ASSERT_EQ(run.step(1.0 / 60.0), WorldStepResult::proceed);
    EXPECT_NEAR(impl.presentation_room->view().status_effect_clock, 61.0 / 60.0, 1e-9);
    EXPECT_FALSE(impl.presentation_room->spawn_flash_on(spawned));
    EXPECT_TRUE(impl.presentation_room->spawn_flash_on(spawned)) << "0.3 s more of the 0.9 s left";
    // Protection over: no more blinking, however long the world runs.
    run.live_state(5, 0, 0, {2}, 0.0f);
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(run.step(1.0 / 60.0), WorldStepResult::proceed);
    EXPECT_FALSE(impl.presentation_room->spawn_flash_on(spawned));
    // A period longer than the status clock's step counts as its 0.1 s.
    const double before = impl.presentation_room->view().status_effect_clock;
    ASSERT_EQ(run.step(0.25), WorldStepResult::proceed);
    EXPECT_NEAR(impl.presentation_room->view().status_effect_clock - before, 0.1, 1e-12);
}

TEST(NativeFrontendTutorial, TheNextWorldUploadsCorpseIntelAndParachuteAgain) {
    PlayerDrawRun run;
    NativeFrontendModule::Impl& impl = run.world();
    for (int world_run = 0; world_run < 2; ++world_run) {
        SCOPED_TRACE(world_run);
        run.header().header_flag_1 = true;
        run.header().combat_flag_1 = true;
        run.enter({{1, 2, 0, true}, {2, 2, 0}, {3, 3, 0}});
        run.live_state(2, 0, 16, {2});
        run.live_state(3, 1, 0, {2, 72});  // the parachute open
        std::vector<render::WorldModelDraw> draws;
        impl.presentation_room->tutorial_player_draws(draws);
        EXPECT_EQ(impl.presentation_room->view().accessory_pool.uploads_this_pass(), 2U)
            << "the corpse and the intel";
        EXPECT_EQ(std::count_if(draws.begin(), draws.end(), in_accessory_slots), 2);
        EXPECT_EQ(std::count_if(draws.begin(), draws.end(),
                                [](const render::WorldModelDraw& d) {
                                    return d.slot == world_model_slots::third_person_parachute;
                                }),
                  1);
        EXPECT_TRUE(impl.presentation_room->view().parachute_meshes.uploaded[0]);
        impl.world_room->teardown_tutorial(false, false);
        EXPECT_FALSE(impl.presentation_room->view().parachute_meshes.tried[0]);
        EXPECT_FALSE(impl.presentation_room->view().remote_rigs.rig(2))
            << "the rigs' slots were emptied with the world";
        EXPECT_FALSE(impl.live_match.roster.player(2));
    }
}

TEST(NativeFrontendTutorial, ThePaletteKeysMoveTheBuildColourOnlyWithAPaletteTool) {
    // The pistol (no palette) and a block.
    PaletteMatch palette_match({17, 5});
    ASSERT_TRUE(palette_match.ready) << palette_match.status();
    LiveClient& run = *palette_match.match.run;
    NativeFrontendModule::Impl& impl = run.impl();
    world::TutorialWorldSession& session = palette_match.session();
    const auto hold = [&](std::uint8_t tool) { return palette_match.hold(tool); };
    const std::uint32_t key_left = run.key_of(ControlAction::palette_left);
    const std::uint32_t key_up = run.key_of(ControlAction::palette_up);
    ASSERT_TRUE(hold(17));
    const world::VxlColor before = session.block_color();
    ASSERT_TRUE(palette_match.tap(key_left));
    EXPECT_FALSE(impl.editor_room->view().palette_touched);
    EXPECT_EQ(session.block_color(), before);

    ASSERT_TRUE(hold(5));
    const std::span<const ui::ColorRgba8> palette = retail_block_palette();
    struct Step {
        std::uint32_t key;
        std::uint8_t index;  // row 2, column 0 first: one left wraps to column 7
    };
    for (const Step step : {Step{key_left, 2 * 8 + 7}, Step{key_up, 1 * 8 + 7}}) {
        ASSERT_TRUE(palette_match.tap(step.key));  // a release moves nothing
        EXPECT_EQ(impl.editor_room->view().palette_index, step.index);
        const ui::ColorRgba8 c = palette[step.index];
        EXPECT_EQ(session.block_color(), (world::VxlColor{c.r, c.g, c.b, 255}));
        EXPECT_EQ(impl.editor_room->view().block_color_value,
                  std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b);
    }
    EXPECT_TRUE(impl.editor_room->view().custom_block_color);

    // Leaving the match through the pause menu forgets the chosen colour.
    ASSERT_TRUE(palette_match.tap(scancode::escape));
    const auto step = [&] { return run.tick(); };
    ASSERT_TRUE(shell_fixture::click_drawn_text(run.window, impl, step, "DISCONNECT"));
    ASSERT_TRUE(run.tick_until([&] { return impl.world == nullptr; })) << impl.status_message;
    EXPECT_FALSE(impl.editor_room->view().custom_block_color);
}

TEST(NativeFrontendTutorial, ASelectedPrefabsPlacementFollowsTheAim) {
    GeneratedModels models(fixture_program().root());
    models.add("kv6/prefab_tower.kv6", 3);
    // The server gives the player a block with one prefab; the wheel goes
    // round the toolbar to the prefab and the player looks at the ground
    // ahead.
    LoadoutMatch run({}, 1, {5}, {"tower"});
    ASSERT_TRUE(run.ready) << run.status();
    NativeFrontendModule::Impl& impl = run.impl();
    for (int i = 0; i < 4 && !impl.world->selected_prefab(); ++i)
        ASSERT_TRUE(run.turn_wheel()) << run.status();
    ASSERT_TRUE(impl.world->selected_prefab());
    const world::Vec3 eye = impl.world->player().position;
    const auto [yaw, pitch] = look_angles(eye, {eye.x - 3.0, eye.y, eye.z + 3.0});
    impl.world->set_look_angles(yaw, pitch);
    ASSERT_TRUE(run.match.run->tick()) << run.status();  // the look turns the player
    ASSERT_LT(impl.world->player().orientation.x, 0.0);

    impl.editor_room->update_prefab_candidate();
    EXPECT_TRUE(impl.editor_room->view().prefab_candidate.valid) << impl.status_message;
    EXPECT_EQ(impl.editor_room->view().prefab_candidate.block_cost, 27U);
    EXPECT_TRUE(impl.editor_room->view().prefab_candidate.placeable);
    EXPECT_LT(impl.editor_room->view().prefab_candidate.position.x, eye.x) << "ahead of the player";
    // Only the map editor's prefab tool steers its placement with the keys.
    EXPECT_FALSE(impl.editor_room->ugc_prefab_selected());
    EXPECT_FALSE(impl.editor_room->view().prefab_control.primed());

    // Without a model there is no candidate: another tool lets the model
    // go, and back on the prefab it cannot be read again.
    for (int i = 0; i < 4 && impl.world->selected_prefab(); ++i)
        impl.world->cycle_tool(1);
    ASSERT_FALSE(impl.world->selected_prefab());
    impl.editor_room->update_prefab_candidate();
    EXPECT_FALSE(impl.editor_room->view().prefab_model);
    HiddenFile hidden(fixture_program().root() / "kv6" / "prefab_tower.kv6");
    for (int i = 0; i < 4 && !impl.world->selected_prefab(); ++i)
        impl.world->cycle_tool(1);
    ASSERT_TRUE(impl.world->selected_prefab());
    ::testing::internal::CaptureStderr();
    impl.editor_room->update_prefab_candidate();
    impl.editor_room->update_prefab_candidate();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(impl.editor_room->view().prefab_candidate.valid);
    // The player is told once, on the HUD, and the file is not read again
    // every tick while the prefab stays selected.
    const std::string failed = "[ui] prefab preview failed: ";
    const std::size_t first = said.find(failed);
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(failed, first + 1), std::string::npos) << said;
    // Shown, or waiting behind the message on the HUD now.
    const GameHudModel& hud = impl.hud_room->view();
    const auto said_on_hud = [](std::string_view message) {
        return message.starts_with("prefab preview failed: ");
    };
    EXPECT_TRUE(said_on_hud(hud.big_message) ||
                std::ranges::any_of(
                    hud.message_queue,
                    [&](const GameHudQueuedMessage& queued) { return said_on_hud(queued.text); }))
        << hud.big_message;
}

TEST(NativeFrontendTutorial, TheArmsWearTheLocalPlayersTeamColourInALiveMatch) {
    CourseRun run;
    NativeFrontendModule::Impl& impl = run.world();
    const RoomResult arms = impl.world_room->load_tutorial_class_arms(0);
    ASSERT_TRUE(arms.error.empty()) << arms.error;
    EXPECT_EQ(impl.presentation_room->view().arm_cache.color,
              world::retail_character_color({44, 117, 179, 255}));

    // In a live match the arms wear the colour the server's StateData gives
    // the local player's team, and loading them again says nothing.
    quarrion::testing::HandshakeScript script;
    script.match.teams[0].color = {200, 100, 50};  // team 2, the local player's
    JoinedMatch match(script);
    ASSERT_TRUE(match.playing) << match.status();
    NativeFrontendModule::Impl& live = match.run->impl();
    EXPECT_EQ(live.presentation_room->view().arm_cache.color,
              world::retail_character_color({200, 100, 50, 255}));
    EXPECT_TRUE(live.presentation_room->view().arm_cache.default_arms);
    EXPECT_FALSE(live.presentation_room->view().arm_meshes[0].vertices.empty());
    const std::string status = shell_fixture::said_to_player(live);
    ASSERT_TRUE(match.run->tick());
    EXPECT_EQ(shell_fixture::said_to_player(live), status);
}

// The tutorial on the generated map in a 1280x720 window; `fixture` names a
// start-up preview opened over the main menu before the player leaves it
// through the pause menu's DISCONNECT and plays the tutorial.
struct ScoresInTheTutorial {
    explicit ScoresInTheTutorial(std::optional<std::string> fixture = std::nullopt)
        : driver(config_with(std::move(fixture))) {
        driver.port.drawable = {1280, 720};
    }
    static NativeFrontendConfig config_with(std::optional<std::string> fixture) {
        NativeFrontendConfig config = shell_fixture::tutorial_at_generated_centre();
        config.fixture_screen = std::move(fixture);
        return config;
    }
    std::string drawn() const {
        return placements(
            driver.impl().build_screen_draw_list_base(FrontendScreen::GameHud, {1280, 720}));
    }
    // The scores key pressed and not let go.
    bool hold_scores() {
        platform::WindowEvent down = event_of(platform::WindowEventType::key_down);
        down.scancode = driver.key_of(ControlAction::view_scores);
        return driver.tick_with({down}) && driver.impl().input_room->scoreboard_key_held();
    }
    // A line said on the chat: its key, the words typed, Enter; with no
    // server behind the tutorial, the line shows as the player said it.
    bool say(const std::string& words) {
        return driver.press_key(driver.key_of(ControlAction::global_chat)) &&
               driver.impl().overlays_room->chat_open() && driver.type_text(words) &&
               driver.press_key(scancode::return_key) && !driver.impl().overlays_room->chat_open();
    }
    shell_fixture::FrontendDriver driver;
};

TEST(NativeFrontendTutorial,
     TheEndgamePreviewStaysFrozenIntoATutorialPlayedAfterItAndShowsWithTheHeldScores) {
    // Holding the scores in the tutorial keeps its HUD, chat included.
    ScoresInTheTutorial plain;
    ASSERT_TRUE(shell_fixture::enter_tutorial(plain.driver)) << plain.driver.impl().status_message;
    ASSERT_TRUE(plain.say("the course is open"));
    const std::string hud = plain.drawn();
    ASSERT_NE(hud.find("the course is open"), std::string::npos) << hud;
    ASSERT_TRUE(plain.hold_scores());
    EXPECT_EQ(plain.drawn(), hud);

    // The end-of-match preview, once opened, stays frozen for the rest of the
    // run: the tutorial played after it draws the results while the scores
    // are held.
    ScoresInTheTutorial preview("endgame");
    FrontendDriver& driver = preview.driver;
    const NativeFrontendModule::Impl& impl = driver.impl();
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(driver.tick_until([&] {
        return !impl.boot_preload_active && impl.navigation.active() == FrontendScreen::GameHud;
    }));
    ASSERT_TRUE(driver.settle());
    ASSERT_TRUE(driver.press_key(scancode::escape));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::PauseMenu);
    ASSERT_TRUE(driver.click_text("DISCONNECT"));
    ASSERT_TRUE(driver.tick_until([&] {
        return impl.navigation.active() == FrontendScreen::MainMenu &&
               !impl.navigation.shell().transitioning();
    }));
    ASSERT_TRUE(shell_fixture::play_tutorial_from_main_menu(driver)) << impl.status_message;
    ASSERT_TRUE(preview.say("the course is open"));
    const std::string held = preview.drawn();
    ASSERT_TRUE(preview.hold_scores());
    const std::string scores = preview.drawn();
    EXPECT_NE(scores, held);
    EXPECT_NE(scores.find("text SCORES"), std::string::npos) << scores;
    EXPECT_NE(scores.find("the course is open"), std::string::npos) << "the chat stays";
}

}  // namespace
}  // namespace quarrion::frontend
