// The in-match presentation on the frontend object: the world view of a frame
// on the recording backend, the intermediate frames, the remote player rigs
// of a roster and the HUD feed, over a generated map and generated models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frontend/presentation/hud_toolbar_window.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "render/gpu/device.h"
#include "tests/frontend/presentation/model_fixture.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/generated_world.h"
#include "tests/support/generated_map.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {
namespace {

using namespace shell_fixture;

// A started frontend past its boot, on the HUD screen, with a sandbox session
// on the generated map standing on the ground near the centre.
class PresentationRun {
public:
    explicit PresentationRun(std::uint32_t refresh_millihertz = 0) {
        port.refresh_millihertz = refresh_millihertz;
        frontend = std::make_unique<NativeFrontendModule>(port, fixture_program().config());
        EXPECT_TRUE(frontend->start()) << frontend->last_error();
        NativeFrontendModule::Impl& i = impl();
        for (std::uint64_t frame = 1; i.boot_preload_active && frame < 2000; ++frame)
            EXPECT_EQ(frontend->tick(presenting_tick(frame)), 0) << frontend->last_error();
        EXPECT_FALSE(i.boot_preload_active);
        EXPECT_TRUE(i.navigation.push_instant(FrontendScreen::GameHud));
    }

    NativeFrontendModule::Impl& impl() { return frontend->implementation(); }

    world::TutorialWorldSession& enter_world(bool sandbox = true, bool live = false,
                                             std::vector<std::uint8_t> tools = {}) {
        world::TutorialSessionConfig config;
        const double ground = testing::generated_map_detail::terrain(256, 256);
        config.spawn_position = {256.5, 256.5, ground - 2.25};
        config.initial_airborne = 0;
        config.network_authoritative = live;
        config.tool_ids = std::move(tools);
        NativeFrontendModule::Impl& i = impl();
        i.map = generated_map();
        i.world = std::make_unique<world::TutorialWorldSession>(i.map, config);
        if (sandbox && !live) i.world->debug_grant_full_loadout();
        i.world->tick();
        return *i.world;
    }

    void select(std::uint8_t tool) {
        world::TutorialWorldSession& session = *impl().world;
        for (int step = 0; step < 80 && session.selected_tool_id() != tool; ++step)
            session.cycle_tool(1);
        ASSERT_EQ(session.selected_tool_id(), tool);
    }

    // A presenting frame of the given tick.
    bool frame(std::uint64_t tick) {
        impl().tick_record = {tick, false, {}, 16'666'667};
        return impl().render_frame();
    }

    std::uint32_t recorded_frame() {
        const gpu::Frame* recorded = impl().ui_renderer.device()->last_recorded_frame();
        return recorded ? recorded->number : 0;
    }

    ~PresentationRun() {
        if (frontend) frontend->stop();
    }

    ScriptedPort port;
    std::unique_ptr<NativeFrontendModule> frontend;
};

std::uint8_t tag_of(const render::WorldModelDraw& draw) {
    return static_cast<std::uint8_t>(draw.key >> 24);
}

TEST(WorldFrame, ListsComeInTheirOrderAndPreviewsCarryTheTicksKey) {
    PresentationRun run;
    GeneratedModels models(fixture_program().root());
    models.add_entity(3);  // an ammunition crate
    world::TutorialWorldSession& session = run.enter_world();
    NativeFrontendModule::Impl& impl = run.impl();
    run.select(5);
    session.set_look_angles(0.0, 70.0);  // at the ground just ahead
    session.tick();
    const world::Vec3 eye = session.eye_position();
    ASSERT_NE(session.spawn_entity(3, {eye.x - 3.0, eye.y, eye.z}, 2, 4), 0u);
    world::WeaponAction launch;
    launch.kind = world::WeaponActionKind::launch;
    launch.tool = 57;
    launch.seed = 1;
    launch.value = 0.5;
    session.spawn_projectile(launch, *world::find_weapon_definition(57));
    ASSERT_FALSE(session.projectiles().empty());
    impl.sync_view_model();
    ASSERT_TRUE(impl.sync_projectile_meshes()) << impl.status_message;
    ASSERT_TRUE(impl.sync_entity_meshes()) << impl.status_message;

    ASSERT_TRUE(run.frame(0x3456789)) << impl.last_error;
    const auto& draws = impl.world_view.world_models;
    // Projectiles, then the previews, then the entities.
    std::vector<std::uint8_t> tags;
    for (const render::WorldModelDraw& draw : draws)
        if (tags.empty() || tags.back() != tag_of(draw)) tags.push_back(tag_of(draw));
    EXPECT_EQ(tags,
              (std::vector<std::uint8_t>{interpolation_tag::local_projectile,
                                         interpolation_tag::per_tick, interpolation_tag::entity}));
    for (const render::WorldModelDraw& draw : draws) {
        if (tag_of(draw) != interpolation_tag::per_tick) continue;
        EXPECT_EQ(draw.key, 0x08456789u);
        EXPECT_TRUE(draw.slot == world_model_slots::block_ghost ||
                    draw.slot == world_model_slots::refused_block_ghost);
        EXPECT_FLOAT_EQ(draw.opacity, 80.0f / 255.0f);
    }
    EXPECT_TRUE(world_model_slots::local_projectiles.contains(draws.front().slot));
    EXPECT_TRUE(world_model_slots::entity_parts.contains(draws.back().slot));
    EXPECT_EQ(impl.world_view.spot_shadows.size(), 0u) << "an ammunition crate casts none";
}

TEST(WorldFrame, TheFieldOfViewNarrowsWithZoomAndTheDeathCameraStaysInTheMap) {
    PresentationRun run;
    world::TutorialWorldSession& session = run.enter_world();
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(run.frame(1));
    EXPECT_DOUBLE_EQ(impl.world_view.camera.fov_degrees, 75.0);
    EXPECT_EQ(impl.world_view.camera.draw_distance, impl.applied_settings.graphics.draw_distance);

    run.select(18);  // the sniper rifle zooms all the way
    session.set_secondary_held(true);
    for (int i = 0; i < 240 && session.zoom_level() < 1.0; ++i)
        session.tick();
    ASSERT_DOUBLE_EQ(session.zoom_level(), 1.0);
    ASSERT_TRUE(run.frame(2));
    EXPECT_DOUBLE_EQ(impl.world_view.camera.fov_degrees, 37.5);

    impl.death_camera.begin_death({700.0, -40.0, 400.0}, std::nullopt, false, false);
    ASSERT_TRUE(impl.death_camera.active());
    ASSERT_TRUE(run.frame(3));
    const auto& eye = impl.world_view.camera.position;
    EXPECT_DOUBLE_EQ(impl.world_view.camera.fov_degrees, 75.0);
    EXPECT_DOUBLE_EQ(eye[0], 511.95);
    EXPECT_DOUBLE_EQ(eye[1], 0.05);
    EXPECT_DOUBLE_EQ(eye[2], 239.95);
    EXPECT_TRUE(impl.world_view.view_models.empty()) << "no view model in the death camera";
}

TEST(WorldFrame, BlockFireLightIsLeftOutUnderCompatibilityShaders) {
    PresentationRun run;
    world::TutorialWorldSession& session = run.enter_world();
    NativeFrontendModule::Impl& impl = run.impl();
    const world::Vec3 eye = session.eye_position();
    ASSERT_NE(session.spawn_entity(28, {eye.x + 4.0, eye.y, eye.z + 2.0}, 0, 4), 0u);
    ASSERT_NE(session.spawn_entity(31, {eye.x - 4.0, eye.y, eye.z + 2.0}, 0, 4), 0u);
    struct Case {
        settings::ShaderQuality forced;
        std::size_t zones;
    };
    const Case cases[] = {{settings::ShaderQuality::medium, 2},
                          {settings::ShaderQuality::compatibility, 1}};
    std::uint64_t tick = 1;
    for (const Case& c : cases) {
        impl.config.shader_quality = c.forced;
        ASSERT_TRUE(run.frame(tick++));
        EXPECT_EQ(impl.world_view.zones.size(), c.zones);
    }
}

TEST(WorldFrame, WithoutTheHudOnTheStackNoWorldIsSubmitted) {
    PresentationRun run;
    run.enter_world();
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(impl.navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back));
    impl.world_view.camera.fov_degrees = -1.0;
    EXPECT_TRUE(run.frame(1)) << impl.last_error;
    EXPECT_DOUBLE_EQ(impl.world_view.camera.fov_degrees, -1.0);
}

TEST(WorldFrame, IntermediateFramesReplayOnlyAfterASuccessfulInterpolatingFrame) {
    PresentationRun run(144'000);
    run.enter_world();
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_GT(impl.intermediate_frame_period(), 0);
    ASSERT_TRUE(run.frame(1)) << impl.last_error;
    ASSERT_TRUE(impl.interpolation_scene.valid);
    std::uint32_t before = run.recorded_frame();
    EXPECT_TRUE(impl.render_intermediate_frame(0.5)) << impl.last_error;
    EXPECT_EQ(run.recorded_frame(), before + 1) << "the scene was drawn again";

    // A UI frame left open makes the next frame fail.
    ASSERT_TRUE(impl.ui_renderer.begin_frame());
    EXPECT_FALSE(run.frame(2));
    EXPECT_FALSE(impl.interpolation_scene.valid);
    ASSERT_TRUE(impl.ui_renderer.end_frame());
    before = run.recorded_frame();
    EXPECT_TRUE(impl.render_intermediate_frame(0.5));
    EXPECT_EQ(run.recorded_frame(), before) << "nothing is drawn after a failed frame";
}

TEST(WorldFrame, TheSandboxViewModelFillsSlotsFromZeroAndDrawsThem) {
    PresentationRun run;
    GeneratedModels models(fixture_program().root());
    models.add_weapon(17, "view");
    world::TutorialWorldSession& session = run.enter_world();
    NativeFrontendModule::Impl& impl = run.impl();
    run.select(17);
    impl.sync_view_model();
    ASSERT_EQ(impl.weapon_view_model.loaded_tool, std::optional<std::uint8_t>(17))
        << impl.weapon_view_model.error;
    EXPECT_EQ(impl.weapon_view_model.next_free, 1u);
    ASSERT_TRUE(run.frame(1));
    ASSERT_EQ(impl.world_view.view_models.size(), 1u);
    EXPECT_EQ(impl.world_view.view_models[0].slot, 0u);

    // A tool without model files leaves the loaded one and says why.
    run.select(6);
    impl.sync_view_model();
    EXPECT_EQ(impl.weapon_view_model.loaded_tool, std::optional<std::uint8_t>(17));
    EXPECT_EQ(impl.status_message.rfind("sandbox weapon model failed: ", 0), 0u)
        << impl.status_message;
    (void)session;
}

TEST(RemoteRigs, NewPlayersAreBuiltOnePerTickAndMissingArtHoldsNobodyUp) {
    PresentationRun run;
    GeneratedModels models(fixture_program().root());
    // Player 3's class has no models; players 4 and 5 share class 0.
    const network::Protocol168Roster roster = testing::roster_of({{3, 2, 1}, {4, 2, 0}, {5, 3, 0}});
    models.add_class(0);
    models.add_weapon(roster.player(4)->tool_id, "held");
    run.enter_world(true, true);
    NativeFrontendModule::Impl& impl = run.impl();

    EXPECT_FALSE(impl.sync_remote_player_rigs(roster));
    EXPECT_EQ(impl.status_message.rfind("remote class model failed: ", 0), 0u)
        << impl.status_message;
    EXPECT_FALSE(impl.remote_rigs.rig(3));
    EXPECT_TRUE(impl.sync_remote_player_rigs(roster)) << impl.status_message;
    ASSERT_TRUE(impl.remote_rigs.rig(4)) << "built on the next tick";
    EXPECT_FALSE(impl.remote_rigs.rig(5)) << "one build per live tick";
    EXPECT_TRUE(impl.sync_remote_player_rigs(roster)) << impl.status_message;
    ASSERT_TRUE(impl.remote_rigs.rig(5));
    EXPECT_EQ(impl.remote_rigs.rig(5)->slots[0], world_model_slots::rig_slot(5, 0));
    EXPECT_FALSE(impl.remote_rigs.rig(3));
}

TEST(HudFeed, TheSandboxToolbarShowsTenSlotsAroundTheSelection) {
    PresentationRun run;
    std::vector<std::uint8_t> tools;
    for (std::uint8_t tool = 0; tools.size() < 25 && tool < 64; ++tool)
        if (world::find_weapon_definition(tool)) tools.push_back(tool);
    world::TutorialWorldSession& session = run.enter_world(true, true, tools);
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_EQ(session.inventory().slots().size(), 25u);
    struct Case {
        std::size_t selected;
        std::size_t first_shown;
        std::optional<std::size_t> reported;
    };
    const Case cases[] = {{12, 7, 5}, {22, 15, 7}, {3, 0, 3}};
    for (const Case& c : cases) {
        for (int step = 0; step < 30 && session.inventory().selected_index() != c.selected; ++step)
            session.cycle_tool(1);
        ASSERT_EQ(session.inventory().selected_index(), c.selected);
        impl.feed_hud_inventory();
        ASSERT_EQ(impl.hud.inventory_slots.size(), 10u);
        EXPECT_EQ(impl.hud.selected_slot, c.reported) << c.selected;
        const std::string first_label = hud_toolbar_label(c.first_shown);
        EXPECT_EQ(impl.hud.inventory_slots.front().key_label, first_label) << c.selected;
    }
}

TEST(HudFeed, TheTutorialLabelsEverySlotAndNoSessionHidesTheToolbar) {
    PresentationRun run;
    world::TutorialWorldSession& session = run.enter_world(false);
    NativeFrontendModule::Impl& impl = run.impl();
    impl.feed_hud_inventory();
    ASSERT_EQ(impl.hud.inventory_slots.size(), session.inventory().slots().size());
    for (std::size_t i = 0; i < impl.hud.inventory_slots.size(); ++i)
        EXPECT_EQ(impl.hud.inventory_slots[i].key_label, std::to_string(i + 1));
    impl.world.reset();
    impl.feed_hud_inventory();
    EXPECT_TRUE(impl.hud.inventory_slots.empty());
    EXPECT_FALSE(impl.hud.toolbar_visible);
}

}  // namespace
}  // namespace quarrion::frontend
