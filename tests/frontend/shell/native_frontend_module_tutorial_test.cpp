// The client world glue over the shell's scripted window and Noop renderers:
// the tutorial's course loaded by the real bootstrap threads, the enter
// step, the keys, the teardown, and the match world step.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "frontend/hud/game_hud_presentation.h"
#include "frontend/layout/screen_composition.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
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
using shell_fixture::HiddenFile;
using shell_fixture::presenting_tick;
using shell_fixture::ScriptedPort;

constexpr std::uint32_t key_w = 26;
constexpr std::uint32_t key_a = 4;
constexpr std::uint32_t key_space = 44;
constexpr std::uint32_t key_c = 6;
constexpr std::uint32_t key_m = 16;
constexpr std::uint32_t key_left_shift = 225;
constexpr std::uint32_t key_right_shift = 229;

constexpr std::uint32_t course_ground = 233;  // standing height 230.75

void write_file(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A floor at the spawn's standing height, the five target boxes in red and
// white, and the tower the last lesson is climbed on.
std::vector<std::uint8_t> course_map_bytes() {
    world::VxlMap map;
    for (std::uint32_t y = 0; y < 512; ++y)
        for (std::uint32_t x = 0; x < 512; ++x)
            for (std::uint32_t z = course_ground; z < 239; ++z)
                map.set_voxel(x, y, z, world::VxlColor{70, 130, 60, 255});
    const std::int32_t targets[5][3] = {
        {39, 62, 221}, {39, 91, 221}, {43, 60, 229}, {43, 93, 229}, {53, 78, 229}};
    for (const auto& t : targets)
        for (std::int32_t x = t[0] - 5; x <= t[0] + 5; ++x)
            for (std::int32_t y = t[1] - 5; y <= t[1] + 5; ++y)
                for (std::int32_t z = t[2] - 5; z < std::min(t[2] + 6, 233); ++z)
                    map.set_voxel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                  static_cast<std::uint32_t>(z),
                                  (x + y + z) % 2 ? world::VxlColor{228, 51, 52, 255}
                                                  : world::VxlColor{232, 233, 233, 255});
    for (std::uint32_t x = 112; x <= 125; ++x)
        for (std::uint32_t y = 45; y <= 58; ++y)
            for (std::uint32_t z = 196; z < course_ground; ++z)
                map.set_voxel(x, y, z, world::VxlColor{150, 150, 160, 255});
    return map.save();
}

// A hollow cube of side n in one colour.
std::vector<std::uint8_t> cube_model_bytes(std::uint16_t n, std::uint8_t shade) {
    world::Kv6Model model;
    model.size_x = model.size_y = model.size_z = n;
    model.pivot = {n / 2.0f, n / 2.0f, n / 2.0f};
    for (std::uint16_t x = 0; x < n; ++x)
        for (std::uint16_t y = 0; y < n; ++y)
            for (std::uint16_t z = 0; z < n; ++z) {
                const std::array<bool, 6> open = {x == 0,     x == n - 1, y == 0,
                                                  y == n - 1, z == 0,     z == n - 1};
                world::Kv6Voxel v;
                v.x = x;
                v.y = y;
                v.z = z;
                v.r = v.g = v.b = shade;
                v.a = 128;
                for (int face = 0; face < 6; ++face)
                    if (open[face]) v.visibility |= static_cast<std::uint8_t>(1u << face);
                if (v.visibility) model.voxels.push_back(v);
            }
    return model.save();
}

// The shell's fixture tree with the course in place of its training map and
// the tutorial's tool and arm models; written once per test process.
const FixtureProgram& course_program() {
    static const FixtureProgram& program = []() -> const FixtureProgram& {
        const FixtureProgram& shared = fixture_program();
        write_file(shared.root() / "maps" / "Training.vxl", course_map_bytes());
        for (const char* name : {"block.kv6", "spade.kv6", "pistol.kv6"})
            write_file(shared.root() / "kv6" / name, cube_model_bytes(3, 120));
        for (const char* name : {"arms/soldier_upper.kv6", "arms/soldier_lower.kv6"})
            write_file(shared.root() / "kv6" / name, cube_model_bytes(2, 90));
        return shared;
    }();
    return program;
}

// A started frontend on the course tree whose ticks the test drives.
struct CourseRun {
    ScriptedPort port;
    std::unique_ptr<NativeFrontendModule> frontend;
    std::uint64_t tick_index = 0;

    explicit CourseRun(const FixtureProgram& program = course_program()) {
        frontend = std::make_unique<NativeFrontendModule>(port, program.config());
        EXPECT_TRUE(frontend->start()) << frontend->last_error();
        world().applied_settings.controls = course_controls();
    }
    ~CourseRun() { frontend->stop(); }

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

    NativeFrontendModule::Impl& world() { return frontend->implementation(); }

    std::int32_t tick(bool present = true) {
        core::TickContext context = presenting_tick(tick_index++);
        context.present = present;
        return frontend->tick(context);
    }

    // Ticks until the loaded map waits for START, checking on every tick
    // that the shown fraction never runs ahead of the uploads.
    bool load(std::uint64_t max_ticks = 20'000) {
        NativeFrontendModule::Impl& impl = world();
        for (std::uint64_t i = 0; i < max_ticks; ++i) {
            if (tick() != 0) return false;
            const double expected = static_cast<double>(impl.expected_chunk_count);
            if (expected > 0) {
                EXPECT_LE(impl.match_loading.download_progress,
                          0.25 + 0.75 * static_cast<double>(impl.uploaded_chunk_count) / expected +
                              1e-12);
            }
            if (impl.map && !impl.world_bootstrap) return true;
            if (impl.match_loading.phase == MatchLoadingPhase::failed) return false;
        }
        return false;
    }

    // Ticks until the screens stop sliding, as the main menu waits before it
    // takes input.
    void settle() {
        for (int i = 0; i < 600 && world().navigation.shell().transitioning(); ++i)
            tick(false);
    }

    // Steps the world until the lesson stage is reached.
    bool step_until(world::TutorialLessonStage stage, std::uint64_t max_ticks = 3'000) {
        for (std::uint64_t i = 0; i < max_ticks; ++i) {
            if (world().world->lessons().stage() == stage) return true;
            if (tick(false) != 0) return false;
        }
        return world().world->lessons().stage() == stage;
    }
};

TEST(NativeFrontendTutorial, TheCourseLoadsEntersAtItsSpawnPlaysItsFirstStagesAndRunsTwice) {
    CourseRun run;
    NativeFrontendModule::Impl& impl = run.world();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        impl.begin_tutorial();
        EXPECT_EQ(impl.map_name, "Training");
        EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
        ASSERT_TRUE(run.load()) << impl.status_message;
        EXPECT_EQ(impl.uploaded_chunk_count, impl.expected_chunk_count);
        EXPECT_GT(impl.expected_chunk_count, 0U);
        EXPECT_TRUE(impl.match_loading.snapshot().ready);
        EXPECT_EQ(impl.tutorial_tool_meshes.size(), 3U);
        EXPECT_FALSE(impl.minimap_rgba.empty());

        impl.start_tutorial_pressed();
        ASSERT_TRUE(impl.world);
        EXPECT_FALSE(impl.map);
        EXPECT_EQ(impl.world->player().position, (world::Vec3{140.5, 76.5, 230.75}));
        EXPECT_NEAR(impl.world->player().orientation.x, -1.0, 1e-9);
        EXPECT_TRUE(impl.arm_cache.loaded && impl.arm_cache.default_arms) << impl.status_message;
        EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameHud);
        EXPECT_EQ(impl.hud.help_lines.size(), 1U);  // the intro's one message

        // The intro gives way after three seconds; walking along the course
        // and jumping and crouching on the way bring the next lessons.
        ASSERT_TRUE(run.step_until(world::TutorialLessonStage::basic_controls));
        EXPECT_EQ(impl.hud.help_lines.size(), 3U);
        impl.route_tutorial_key(key_w, true);
        ASSERT_TRUE(run.step_until(world::TutorialLessonStage::jump));
        impl.route_tutorial_key(key_space, true);
        run.tick(false);
        impl.route_tutorial_key(key_space, false);
        ASSERT_TRUE(run.step_until(world::TutorialLessonStage::crouch));
        impl.route_tutorial_key(key_c, true);
        run.tick(false);
        impl.route_tutorial_key(key_c, false);
        ASSERT_TRUE(run.step_until(world::TutorialLessonStage::shooting));
        EXPECT_EQ(impl.hud.help_lines.size(), 3U);
        impl.route_tutorial_key(key_w, false);

        impl.teardown_tutorial(false, false);
        EXPECT_FALSE(impl.world);
        EXPECT_FALSE(impl.map);
        EXPECT_FALSE(impl.world_bootstrap);
        EXPECT_EQ(impl.uploaded_chunk_count, 0U);
        EXPECT_EQ(impl.world_renderer.resident_chunks(), 0U);
        EXPECT_EQ(impl.skydome_name, "Classic_B.txt");
        EXPECT_TRUE(impl.minimap_rgba.empty());
        impl.navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back);
        run.settle();
    }
}

TEST(NativeFrontendTutorial, TheTeardownEmptiesTheAccessoryPoolAndForgetsTheParachutes) {
    CourseRun run;
    NativeFrontendModule::Impl& impl = run.world();
    world::ChunkMesh mesh;
    mesh.vertices.resize(3);
    mesh.indices = {0, 1, 2};
    mesh.bounds_min = {0, 0, 0};
    mesh.bounds_max = {0, 0, 0};
    const auto acquire = [&] {
        impl.accessory_pool.begin_pass();
        return impl.accessory_pool
            .acquire(
                "corpse", [&] { return &mesh; },
                [&](std::uint32_t slot, const world::ChunkMesh& m) {
                    return impl.world_renderer.set_world_model_mesh(slot, m);
                })
            .outcome;
    };
    ASSERT_EQ(acquire(), CharacterAccessoryPool::Outcome::uploaded);
    EXPECT_EQ(acquire(), CharacterAccessoryPool::Outcome::resident);
    impl.parachute_meshes.tried = {true, true};
    impl.parachute_meshes.uploaded = {true, true};

    impl.teardown_tutorial(false, false);
    EXPECT_EQ(impl.accessory_pool.size(), 0U);
    EXPECT_EQ(impl.parachute_meshes.tried, (std::array<bool, 2>{}));
    EXPECT_EQ(impl.parachute_meshes.uploaded, (std::array<bool, 2>{}));
    // The next world uploads its mesh again rather than drawing the slot the
    // teardown emptied.
    EXPECT_EQ(acquire(), CharacterAccessoryPool::Outcome::uploaded);
}

TEST(NativeFrontendTutorial, KeysReachTheMovementThePrefabControlAndTheMapAsBound) {
    CourseRun run;
    NativeFrontendModule::Impl& impl = run.world();
    impl.route_tutorial_key(key_w, true);  // no world: nothing
    impl.begin_tutorial();
    ASSERT_TRUE(run.load()) << impl.status_message;
    impl.start_tutorial_pressed();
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
        impl.route_tutorial_key(c.key, true);
        EXPECT_EQ(session.action_held(c.action), c.held) << c.key;
        impl.route_tutorial_key(c.key, false);
        EXPECT_FALSE(session.action_held(c.action)) << c.key;
    }

    // The map goes through the retail match (either shift) and the key goes
    // on to the movement bindings.
    impl.applied_settings.controls.set_binding(
        ControlAction::show_map, {settings::InputBindingKind::keyboard, key_left_shift});
    impl.route_tutorial_key(key_right_shift, true);
    EXPECT_TRUE(impl.hud.minimap.full_map_visible);
    EXPECT_FALSE(session.action_held(world::TutorialAction::sprint));
    impl.route_tutorial_key(key_left_shift, true);
    EXPECT_TRUE(session.action_held(world::TutorialAction::sprint));
    impl.route_tutorial_key(key_left_shift, false);
    EXPECT_FALSE(impl.hud.minimap.full_map_visible);

    // A key on forward and palette_left drives only the prefab control while
    // it is active.
    impl.applied_settings.controls.set_binding(ControlAction::palette_left,
                                               {settings::InputBindingKind::keyboard, key_w});
    impl.ugc_prefab_control.prime({});
    ASSERT_TRUE(impl.ugc_prefab_control.activate());
    impl.route_tutorial_key(key_w, true);
    EXPECT_FALSE(session.action_held(world::TutorialAction::forward));
    impl.ugc_prefab_control.deactivate();
    impl.route_tutorial_key(key_w, true);
    EXPECT_TRUE(session.action_held(world::TutorialAction::forward));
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
            impl.begin_tutorial();
            EXPECT_FALSE(run.load());
            EXPECT_EQ(impl.match_loading.phase, MatchLoadingPhase::failed);
            EXPECT_EQ(impl.match_loading.status, "LOAD_FAILED");
            EXPECT_FALSE(impl.status_message.empty());
            EXPECT_FALSE(impl.world_bootstrap);
            impl.start_tutorial_pressed();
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
    impl.begin_tutorial();
    ASSERT_TRUE(run.load());
    EXPECT_NE(impl.status_message.find("tool model failed to load: "), std::string::npos)
        << impl.status_message;
    EXPECT_EQ(impl.tutorial_tool_meshes.count(world::TutorialTool::spade), 0U);
    EXPECT_EQ(impl.tutorial_tool_meshes.size(), 2U);
    impl.start_tutorial_pressed();
    ASSERT_TRUE(impl.world);
    EXPECT_EQ(
        impl.status_message.rfind("tutorial arm model failed: lower FPS arm failed to load: ", 0),
        0U)
        << impl.status_message;
    EXPECT_EQ(impl.tutorial_tool_meshes.size(), 2U);  // loaded once per frontend
    EXPECT_EQ(run.tick(), 0);
}

// The world step over a session built straight on a small map.
struct WorldStepRun : CourseRun {
    WorldStepRun() : CourseRun(fixture_program()) {
        auto map = std::make_shared<world::VxlMap>();
        for (std::uint32_t y = 60; y < 100; ++y)
            for (std::uint32_t x = 120; x < 160; ++x)
                map->set_voxel(x, y, course_ground, world::VxlColor{70, 130, 60, 255});
        world::TutorialSessionConfig config;
        config.spawn_position = {140.5, 76.5, 230.75};
        world().world = std::make_unique<world::TutorialWorldSession>(map, config);
    }
    WorldStepResult step(double period) { return world().step_match_world(period, false); }
};

TEST(NativeFrontendWorldStep, ALiveStepSendsOneClockSyncASecondAndNoneForAZeroPeriod) {
    WorldStepRun run;
    NativeFrontendModule::Impl& impl = run.world();
    impl.standin_live_match = true;
    struct Case {
        double period;
        int steps;
        std::size_t packets;
    };
    const Case cases[] = {{1.0 / 60.0, 59, 0},
                          {1.0 / 60.0, 60, 1},
                          {1.0 / 60.0, 120, 2},
                          {0.0, 600, 0},
                          {-1.0, 10, 0}};
    for (const Case& c : cases) {
        impl.standin_sent_packets.clear();
        impl.clock_sync_accumulator = 0.0;
        for (int i = 0; i < c.steps; ++i)
            ASSERT_EQ(run.step(c.period), WorldStepResult::proceed);
        EXPECT_EQ(impl.standin_sent_packets.size(), c.packets) << c.period << " x " << c.steps;
        for (const auto& packet : impl.standin_sent_packets)
            ASSERT_FALSE(packet.empty());
    }
    impl.standin_live_match = false;
    impl.standin_sent_packets.clear();
    for (int i = 0; i < 120; ++i)
        run.step(1.0 / 60.0);
    EXPECT_TRUE(impl.standin_sent_packets.empty());  // the tutorial sends nothing
}

TEST(NativeFrontendWorldStep, ABlastWithCountdownThreeIsShownInTheThirdStep) {
    WorldStepRun run;
    NativeFrontendModule::Impl& impl = run.world();
    world::LocalEntity grenade;
    grenade.id = 9;
    grenade.kind = 21;  // explodes as tool 12
    grenade.position = {130.5, 70.5, course_ground - 0.5};
    impl.pending_entity_blasts.push_back({grenade, 3});
    world::LocalEntity later = grenade;
    later.id = 10;
    impl.pending_entity_blasts.push_back({later, 5});
    // The explosion reaches the effects as particles.
    const auto struck = [&] { return impl.particles.live_count > 0; };
    ASSERT_FALSE(struck());
    for (int step = 1; step <= 2; ++step) {
        run.step(1.0 / 60.0);
        ASSERT_EQ(impl.pending_entity_blasts.size(), 2U) << step;
        EXPECT_EQ(impl.pending_entity_blasts[0].countdown, 3 - step);
        EXPECT_FALSE(struck()) << step;
    }
    run.step(1.0 / 60.0);
    ASSERT_EQ(impl.pending_entity_blasts.size(), 1U);
    EXPECT_EQ(impl.pending_entity_blasts[0].entity.id, 10U);
    EXPECT_EQ(impl.pending_entity_blasts[0].countdown, 2);
    EXPECT_TRUE(struck());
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
    impl.window_extent = {1920, 1080};
    impl.chat.add("the course is open", {255, 255, 255, 255});
    struct Case {
        double setting;
        double scale;
        ui::PixelExtent built;
    };
    const Case cases[] = {
        {2.0, 2.0, {960, 540}},
        {0.0, 1.0, {1920, 1080}},  // automatic: one step per 1080 rows
        {0.5, 1.0, {1920, 1080}},
        {std::numeric_limits<double>::quiet_NaN(), 1.0, {1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        impl.applied_settings.graphics.hud_scale = c.setting;
        const ui::DrawList list = impl.tutorial_world_draw_list();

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
        append_scaled_window_commands(expected, GameHudPresentation().build(impl.hud, context),
                                      c.scale);
        const std::array<std::string, 3> keys = {"1", "2", "3"};
        append_scaled_window_commands(
            expected, GenericVotingPresentation().build(impl.votes, c.built, keys), c.scale);
        append_scaled_window_commands(
            expected,
            GameChatPresentation().build(
                impl.chat, c.built,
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
        return impl.ensure_accessory_slot(
            "intel:" + std::to_string((std::uint32_t{c.r} << 24) | (std::uint32_t{c.g} << 16) |
                                      (std::uint32_t{c.b} << 8) | c.a),
            "intel", 0x100, c);
    };

    impl.accessory_pool.begin_pass();
    const std::optional<std::uint32_t> first = intel(blue);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 1984U);
    EXPECT_EQ(intel(blue), first);  // a second carrier of the same colour shares it
    EXPECT_FALSE(impl.ensure_accessory_slot("corpse:missing", "NoSuchModel", 0x101, blue));
    EXPECT_EQ(impl.accessory_pool.uploads_this_pass(), 1U);  // a missing model costs nothing

    // Four uploads a pass: the fourth new accessory waits for the next pass.
    EXPECT_TRUE(intel(green));
    EXPECT_TRUE(impl.ensure_accessory_slot("corpse:1", "ClassicCorpse", 0x101, blue));
    EXPECT_TRUE(impl.ensure_accessory_slot("jet:66:1", "jetpack", 66, blue));
    EXPECT_FALSE(impl.ensure_accessory_slot("jet:66:2", "jetpack", 66, green));
    impl.accessory_pool.begin_pass();
    EXPECT_EQ(impl.ensure_accessory_slot("jet:66:2", "jetpack", 66, green), 1988U);

    // The teardown forgets every slot, so the next world uploads again.
    impl.teardown_world();
    impl.accessory_pool.begin_pass();
    EXPECT_EQ(intel(blue), 1984U);
    EXPECT_EQ(impl.accessory_pool.uploads_this_pass(), 1U);
}

TEST(NativeFrontendTutorial, AStartWithBothClosingSlotsTakenOrAMissingRequestedMapSaysSo) {
    WorldStepRun run;
    NativeFrontendModule::Impl& impl = run.world();
    {
        // Two earlier maps still being destroyed hold both slots.
        core::DeferredCleanupQueue::Reservation first = impl.bootstrap_cleanup.try_reserve();
        core::DeferredCleanupQueue::Reservation second = impl.bootstrap_cleanup.try_reserve();
        ASSERT_TRUE(first && second);
        impl.begin_tutorial();
        EXPECT_EQ(impl.status_message,
                  "Previous maps are still closing. Go back and try again shortly.");
        EXPECT_EQ(impl.match_loading.phase, MatchLoadingPhase::failed);
        EXPECT_FALSE(impl.world_bootstrap);
        EXPECT_FALSE(impl.world);  // the teardown ran first
    }
    impl.config.tutorial_map_name = "NoSuchCourse";
    EXPECT_EQ(impl.tutorial_map_path(), impl.config.retail_asset_root / "maps" / "Training.vxl");
    EXPECT_EQ(impl.status_message.rfind("requested tutorial map not found: ", 0), 0U)
        << impl.status_message;
    EXPECT_NE(impl.status_message.find("NoSuchCourse.vxl"), std::string::npos);
    impl.begin_tutorial();
    EXPECT_EQ(impl.map_name, "Training");  // the default course loads instead
    EXPECT_TRUE(impl.world_bootstrap);
    impl.teardown_tutorial(false, false);
    EXPECT_FALSE(impl.world_bootstrap);
}

}  // namespace
}  // namespace quarrion::frontend
