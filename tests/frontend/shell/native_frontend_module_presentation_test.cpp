// The in-match presentation on the frontend object: the world view of a frame
// on the recording backend, the intermediate frames, the remote player rigs
// of a roster and the HUD feed, over a generated map and generated models.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "frontend/hud/game_hud.h"
#include "frontend/input/scancodes.h"
#include "frontend/presentation/view_model/hud_toolbar_window.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/world/world_room.h"
#include "network/protocol168/packets/weapons.h"
#include "network/protocol168/packets/world_update.h"
#include "render/gpu/device.h"
#include "render/world/world_renderer_impl.h"
#include "tests/frontend/presentation/model_fixture.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/generated_world.h"
#include "tests/frontend/shell/loopback_live_match.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/network/protocol168/wire_fixtures.h"
#include "tests/support/generated_map.h"
#include "tests/support/https_server.h"
#include "tests/support/recording_sound_port.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/entity_rules.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/lighting/minimap_overview.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {
namespace {

using namespace shell_fixture;
namespace fs = std::filesystem;
namespace wire = quarrion::testing::wire;

// The tutorial a run plays: on the generated map with the sandbox's tools,
// or with the tutorial's own, standing at this column of the centre row.
struct Tutorial {
    // When true, the constructor takes the sandbox's tools right after the tutorial was entered;
    // when false, the session keeps what the tutorial itself hands out, which at its first lesson
    // is no tool.
    bool sandbox = true;
    // The integer part picks the terrain column whose height sets the spawn's z, so the value has
    // to lie within the generated map. 256.5 is the middle of column 256; 90.5 starts a run far to
    // the west of it.
    double spawn_x = 256.5;
};

// A started frontend past its boot, on the HUD screen, with a session on the
// generated map standing on the ground near the centre: the tutorial entered
// from the main menu, or a sandbox built by hand for the live-match cases.
class PresentationRun {
public:
    // Runs the tutorial itself: the driver is built with a configuration whose spawn was already
    // placed on the generated map, then the menus are played through. The checks are EXPECT and
    // not ASSERT because a fatal assertion returns from its function in a way a constructor does
    // not allow, so a failure here marks the test but the body still runs.
    explicit PresentationRun(Tutorial tutorial, std::uint32_t refresh_millihertz = 0,
                             NativeFrontendConfig config = fixture_program().config())
        : driver(played_tutorial(std::move(config), tutorial.spawn_x)),
          port(driver.port),
          frontend(driver.frontend) {
        // Set before the tutorial is entered, so the session's first frames already run under this
        // refresh rate. The unit is a thousandth of a hertz: 144'000 stands for 144 Hz, and 0 is
        // what cases without an interest in it pass.
        port.refresh_millihertz = refresh_millihertz;
        EXPECT_TRUE(enter_tutorial(driver)) << impl().status_message << frontend->last_error();
        if (tutorial.sandbox) EXPECT_TRUE(take_sandbox_tools(driver)) << impl().status_message;
        EXPECT_NE(impl().world, nullptr);
    }

    // Boots the frontend and puts the HUD on the navigation stack without playing the menus. A
    // case that needs a session then calls enter_world. This overload is also the one picked by a
    // plain `PresentationRun run;` and by a first argument of 0, since Tutorial is not made from a
    // number.
    explicit PresentationRun(std::uint32_t refresh_millihertz = 0,
                             NativeFrontendConfig config = fixture_program().config())
        : driver(std::move(config)), port(driver.port), frontend(driver.frontend) {
        port.refresh_millihertz = refresh_millihertz;
        driver.start();
        NativeFrontendModule::Impl& i = impl();
        // The boot preload is ticked to its end first, so that the HUD is pushed onto a frontend
        // that has left its start-up and no boot work runs into the test.
        EXPECT_TRUE(driver.tick_until([&] { return !i.boot_preload_active; }))
            << frontend->last_error();
        EXPECT_FALSE(i.boot_preload_active);
        // Pushed instantly, without a transition, so the HUD is on the stack as soon as the
        // constructor returns and no ticks are needed to settle the screen.
        EXPECT_TRUE(i.navigation.push_instant(FrontendScreen::GameHud));
    }

    NativeFrontendModule::Impl& impl() { return frontend->implementation(); }

    // Standing on the centre row, looking along the ground to the west.
    static NativeFrontendConfig played_tutorial(NativeFrontendConfig config, double x) {
        // z grows downwards: the surface height is a z value, and subtracting 2.25 puts the spawn
        // above it. The cast drops the fraction, so x = 90.5 reads the height of column 90 in row
        // 256.
        const double ground =
            testing::generated_map_detail::terrain(static_cast<std::int64_t>(x), 256);
        // The first triple is the place, the second a point to look at, one cell lower in x at the
        // same height. For x = 256.5 that is (255.5, 256.5) on the ground plane, a level look.
        return tutorial_on_generated_map(std::move(config), {x, 256.5, ground - 2.25},
                                         {x - 1.0, 256.5, ground - 2.25});
    }

    // Dereferences impl().world without a check. It may be called once a session exists, so after
    // the tutorial constructor or enter_world, and not after a teardown. The reference ends with
    // the session it names.
    world::TutorialWorldSession& session() { return *impl().world; }

    // Builds a session by hand and installs it in the frontend. A live run first joins the
    // loopback server and is then marked as network authoritative, so deliver and the packet
    // handlers can drive it. The tools given are the session's own list; the sandbox's full
    // loadout is granted only to a run that is not live, whatever `sandbox` says.
    world::TutorialWorldSession& enter_world(bool sandbox = true, bool live = false,
                                             std::vector<std::uint8_t> tools = {},
                                             quarrion::testing::HandshakeScript script = {}) {
        world::TutorialSessionConfig config;
        const double ground = testing::generated_map_detail::terrain(256, 256);
        config.spawn_position = {256.5, 256.5, ground - 2.25};
        config.initial_airborne = 0;
        config.network_authoritative = live;
        config.tool_ids = std::move(tools);
        NativeFrontendModule::Impl& i = impl();
        if (live) {
            // The match is live once the loopback server's handshake and map
            // are in; the server names the local player 0.
            script.local_player_id = 0;
            EXPECT_TRUE(server.start(quarrion::testing::handshake_steps(script)));
            // The join has to be through before the map and the session are installed below: both
            // are assigned afterwards, so the session stands on the generated map and at the spawn
            // computed above in live runs too.
            EXPECT_TRUE(pump_join(i, server.port())) << i.status_message;
        }
        i.map = generated_map();
        i.world = std::make_unique<world::TutorialWorldSession>(i.map, config);
        // A live session is left with the tool ids of its configuration. The toolbar case relies
        // on that: it passes 25 tools with both flags set and expects exactly 25 inventory slots.
        if (sandbox && !live) i.world->debug_grant_full_loadout();
        // One tick is run before the session is handed out, so a caller reads the state of a
        // session that has already stepped and not the bare configuration.
        i.world->tick();
        return *i.world;
    }

    // Steps through the tools as the cycling key would, until the wanted one is held. A failed
    // ASSERT returns from this method alone: the calling test is marked as failed but goes on with
    // another tool in hand.
    void select(std::uint8_t tool) {
        world::TutorialWorldSession& session = *impl().world;
        // The bound of 80 steps turns a tool that the session does not carry into a failed
        // assertion below instead of an endless loop. No step is taken when the tool is already
        // selected.
        for (int step = 0; step < 80 && session.selected_tool_id() != tool; ++step)
            session.cycle_tool(1);
        ASSERT_EQ(session.selected_tool_id(), tool);
    }

    // The server sends `packets` once its script has run out, and the live
    // room's pumps take them, in the tick's order, until every one was
    // routed and `arrived` (when given) holds; for a frontend the test does
    // not tick. False when the connection ends or they do not come within
    // 20 s.
    bool deliver(const std::vector<wire::Bytes>& packets,
                 const std::function<bool()>& arrived = nullptr) {
        NativeFrontendModule::Impl& i = impl();
        // The handshake's steps have to be played out before new ones are pushed. False here means
        // the server did not reach the end of its script, and then nothing of `packets` is sent.
        if (!server.wait_script_done()) return false;
        // The connection is looked up anew on each call, because it can go away while the loop
        // below pumps. Without one an empty status is returned, which counts as no packets
        // received.
        const auto status = [&] {
            const network::LiveProtocol168Connection* connection = i.live_room->view().connection;
            return connection ? connection->status() : network::LiveProtocol168Status{};
        };
        std::vector<quarrion::testing::ServerStep> steps;
        for (const wire::Bytes& packet : packets)
            steps.push_back(quarrion::testing::ServerStep::send(packet));
        server.push(std::move(steps));
        // Counted from the server's side: a datagram it sent unasked may
        // still be on its way to the client.
        if (!server.wait_script_done()) return false;
        // Read after the second wait, when the server has sent the pushed packets too. The number
        // covers everything sent since the connection began, the handshake included, which is why
        // it is compared with the client's total and not with packets.size().
        const std::uint64_t expected = server.datagrams_sent();
        // A live packet is counted as it is queued: the pump has routed them
        // all once every packet was counted before a pass and none is queued
        // after it. The connection is polled by
        // design.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (i.live_room->has_connection() && std::chrono::steady_clock::now() < deadline) {
            // Sampled before the pumps on purpose. Say 12 datagrams were sent and 11 are counted:
            // this pass may empty the queue, but it must not report success. Once the twelfth is
            // counted, the next pass routes it and the empty queue afterwards proves that it was
            // handled. Sampling after the pumps could miss a packet that was counted but not yet
            // routed.
            const bool all_counted = status().packets_received >= expected;
            i.live_room->pump_match_connection();
            // The budget is opened before the packets are pumped and the rig slot released after
            // them, once for each pass, so a pass gives rig building the same frame around the
            // packets as a tick does.
            i.presentation_room->open_rig_build_budget();
            i.live_room->pump_live_match_packets();
            i.presentation_room->release_remote_rig_slot();
            // Routed packets are not always enough for a caller, so `arrived` is asked last, after
            // the queue was seen empty. When it does not hold yet, the loop pumps on until it does
            // or the time is up.
            if (all_counted && status().inbound_queued == 0 && (!arrived || arrived())) return true;
            // The thread sleeps only while datagrams are still on their way. Once they are all
            // counted the loop pumps again at once, since what is left to do lies on this side of
            // the connection.
            if (!all_counted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // A presenting frame of the given tick.
    bool frame(std::uint64_t tick) {
        // Overwrites the tick's record by hand, because the frame is rendered without running the
        // frontend's tick. The first value is the tick number, whose low 24 bits end up in the
        // keys of per-tick draws: 0x3456789 shows there as 0x456789.
        impl().tick_record = {tick, false, {}, 16'666'667};
        return impl().render_frame();
    }

    // The number of the newest frame on the recording device, or 0 when none was recorded.
    // Comparing it before and after a call tells whether the call drew: one more means one frame,
    // the same number means none.
    std::uint32_t recorded_frame() {
        const gpu::Frame* recorded = impl().ui_renderer.device()->last_recorded_frame();
        return recorded ? recorded->number : 0;
    }

    // Ctrl+Shift+F3, the key that steps the view model's debug mode.
    bool press_debug_view_key() {
        // Press and release go in as two ticks. The second event is a copy of the first, so the
        // release carries the same scancode and modifiers. The && skips the release when the tick
        // with the press already failed.
        WindowEvent down = event_of(WindowEventType::key_down);
        down.scancode = scancode::f3;
        down.modifiers = 0x0001 | 0x0040;  // the left shift and control keys
        WindowEvent up = down;
        up.type = WindowEventType::key_up;
        return driver.tick_with({down}) && driver.tick_with({up});
    }

    // The pause menu's SETTINGS, the skins row switched by its arrow key
    // (the row takes the focus from a click on its name), DONE, and the game
    // taken up again with Escape; false when a screen on the way is not
    // there or the choice did not change.
    bool switch_skins_from_the_pause_menu() {
        const NativeFrontendModule::Impl& i = impl();
        // Copied before the first key, because the setting itself changes on the way. The copy
        // decides the arrow, left to switch a shown skin off and right to switch it on, and is
        // what the applied setting must differ from before DONE is clicked.
        const bool shown = i.applied_settings.main.show_skins;
        // One chain of &&, where the order is the path through the screens: each step needs the
        // screen the one before it opened, and the first that fails stops the rest. The call to
        // settle lets the last transition end before the HUD is expected.
        return driver.press_key(scancode::escape) && driver.click_text("SETTINGS") &&
               driver.screen() == FrontendScreen::Settings && driver.click_text("SHOW_SKINS") &&
               driver.press_key(shown ? scancode::left : scancode::right) &&
               i.applied_settings.main.show_skins != shown && driver.click_text("DONE") &&
               driver.screen() == FrontendScreen::PauseMenu && driver.press_key(scancode::escape) &&
               driver.settle() && driver.screen() == FrontendScreen::GameHud;
    }

    // The live cases' server; it outlives the frontend's connection to it.
    quarrion::testing::Protocol168TestServer server;
    // Has to stay declared before `port` and `frontend`, which are references into it: members are
    // initialised in the order of their declaration. Being declared after the server, it is also
    // destroyed before it.
    FrontendDriver driver;
    ScriptedPort& port;
    std::unique_ptr<NativeFrontendModule>& frontend;
};

// The configuration of a frontend started with this shader quality forced on
// its command line.
NativeFrontendConfig forced_shaders(settings::ShaderQuality quality) {
    // Starts from the shared fixture configuration, so the shader quality is the one difference
    // between two runs that are compared.
    NativeFrontendConfig config = fixture_program().config();
    config.shader_quality = quality;
    return config;
}

std::uint8_t tag_of(const render::WorldModelDraw& draw) {
    // A draw key carries its interpolation tag in the top 8 bits and an index or tick number in
    // the 24 below. 0x08456789 >> 24 gives the tag 0x08, with 0x456789 left over.
    return static_cast<std::uint8_t>(draw.key >> 24);
}

// Gives one frame something for each group: a launched projectile, a block preview on the ground
// ahead and a crate with generated models. The tick number is chosen longer than 24 bits, so the
// test also sees the upper digit cut off.
TEST(WorldFrame, ListsComeInTheirOrderAndPreviewsCarryTheTicksKey) {
    PresentationRun run(Tutorial{});
    GeneratedModels models(fixture_program().root());
    models.add_entity(3);  // an ammunition crate
    world::TutorialWorldSession& session = run.session();
    NativeFrontendModule::Impl& impl = run.impl();
    run.select(5);
    // A pitch of 70 degrees looks steeply down, so the held block finds ground within reach and a
    // preview is drawn. The tick that follows lets the session take the new look before the frame
    // asks for it.
    session.set_look_angles(0.0, 70.0);  // at the ground just ahead
    session.tick();
    const world::Vec3 eye = session.eye_position();
    // The crate is placed three cells ahead, as the run looks to the west, towards smaller x. An
    // id of 0 would mean that the entity was not spawned.
    ASSERT_NE(session.spawn_entity(3, {eye.x - 3.0, eye.y, eye.z}, 2, 4), 0u);
    world::WeaponAction launch;
    launch.kind = world::WeaponActionKind::launch;
    launch.tool = 57;
    launch.seed = 1;
    launch.value = 0.5;
    session.spawn_projectile(launch, *world::find_weapon_definition(57));
    ASSERT_FALSE(session.projectiles().empty());
    // The view model and the two sets of meshes are brought up to date by hand, since no frontend
    // tick runs between the spawns and the frame. The two mesh calls return an error text, so the
    // empty string is their success.
    impl.presentation_room->sync_view_model();
    ASSERT_EQ(impl.presentation_room->sync_projectile_meshes(), "");
    ASSERT_EQ(impl.presentation_room->sync_entity_meshes(), "");

    ASSERT_TRUE(run.frame(0x3456789)) << impl.last_error;
    const auto& draws = impl.presentation_room->view().world_view.world_models;
    // Projectiles, then the previews, then the entities.
    std::vector<std::uint8_t> tags;
    // Neighbouring draws with the same tag are folded into one entry, because a group may hold
    // several parts. Tags p, p, t, e, e become p, t, e and pass; an interleaved p, t, p would keep
    // its second p and fail.
    for (const render::WorldModelDraw& draw : draws)
        if (tags.empty() || tags.back() != tag_of(draw)) tags.push_back(tag_of(draw));
    EXPECT_EQ(tags,
              (std::vector<std::uint8_t>{interpolation_tag::local_projectile,
                                         interpolation_tag::per_tick, interpolation_tag::entity}));
    for (const render::WorldModelDraw& draw : draws) {
        if (tag_of(draw) != interpolation_tag::per_tick) continue;
        // The tick 0x3456789 loses its leading 3 when cut to 24 bits, and the tag 0x08 takes the
        // top byte: 0x08456789.
        EXPECT_EQ(draw.key, 0x08456789u);
        EXPECT_TRUE(draw.slot == world_model_slots::block_ghost ||
                    draw.slot == world_model_slots::refused_block_ghost);
        // Previews are drawn translucent: 80 of 255 is about 0.31.
        EXPECT_FLOAT_EQ(draw.opacity, 80.0f / 255.0f);
    }
    // With the order of the groups shown above, the first draw has to be a projectile's and the
    // last an entity's, so checking these two ties the slot ranges to the tags.
    EXPECT_TRUE(world_model_slots::local_projectiles.contains(draws.front().slot));
    EXPECT_TRUE(world_model_slots::entity_parts.contains(draws.back().slot));
    EXPECT_EQ(impl.presentation_room->view().world_view.spot_shadows.size(), 0u)
        << "an ammunition crate casts none";
}

TEST(WorldFrame, TheFieldOfViewNarrowsWithZoomAndTheDeathCameraStaysInTheMap) {
    PresentationRun run(Tutorial{});
    world::TutorialWorldSession& session = run.session();
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(run.frame(1));
    // 75 degrees is the field of view without zoom, and the value the later parts of this test
    // compare against.
    EXPECT_DOUBLE_EQ(impl.presentation_room->view().world_view.camera.fov_degrees, 75.0);
    EXPECT_EQ(impl.presentation_room->view().world_view.camera.draw_distance,
              impl.applied_settings.graphics.draw_distance);

    run.select(18);  // the sniper rifle zooms all the way
    session.set_secondary_held(true);
    // Zoom builds up over the ticks in which the secondary button is held. The loop ends as soon
    // as the level reaches 1.0, and after 240 ticks at the latest, so a rifle that does not zoom
    // fails the next line instead of hanging.
    for (int i = 0; i < 240 && session.zoom_level() < 1.0; ++i)
        session.tick();
    ASSERT_DOUBLE_EQ(session.zoom_level(), 1.0);
    ASSERT_TRUE(run.frame(2));
    // At full zoom the angle is halved: 75 / 2 = 37.5.
    EXPECT_DOUBLE_EQ(impl.presentation_room->view().world_view.camera.fov_degrees, 37.5);

    // The server's correction puts the player outside the map, where it dies.
    session.apply_authoritative_transform({700.0, -40.0, 400.0}, session.player().orientation,
                                          {0.0, 0.0, 0.0});
    // The death has no killer and leaves the respawn open. Neither argument matters for the
    // camera's place, which is what the lines below look at.
    impl.presentation_room->begin_local_death(std::nullopt, std::nullopt, false);
    ASSERT_TRUE(impl.presentation_room->view().death_camera.active());
    ASSERT_TRUE(run.frame(3));
    const auto& eye = impl.presentation_room->view().world_view.camera.position;
    EXPECT_DOUBLE_EQ(impl.presentation_room->view().world_view.camera.fov_degrees, 75.0);
    // The player was put at (700, -40, 400). Each axis is brought back to 0.05 inside the map's
    // edge: x from 700 to 512 - 0.05, y from -40 to 0.05, and z from 400 to 240 - 0.05. The
    // sniper's zoom is gone as well, as the 75 degrees show.
    EXPECT_DOUBLE_EQ(eye[0], 511.95);
    EXPECT_DOUBLE_EQ(eye[1], 0.05);
    EXPECT_DOUBLE_EQ(eye[2], 239.95);
    EXPECT_TRUE(impl.presentation_room->view().world_view.view_models.empty())
        << "no view model in the death camera";
}

TEST(WorldFrame, BlockFireLightIsLeftOutUnderCompatibilityShaders) {
    struct Case {
        settings::ShaderQuality forced;
        std::size_t zones;
    };
    const Case cases[] = {{settings::ShaderQuality::medium, 2},
                          {settings::ShaderQuality::compatibility, 1}};
    for (const Case& c : cases) {
        // The quality is part of the start-up configuration, so each case starts a frontend of its
        // own instead of switching a running one.
        PresentationRun run(Tutorial{}, 0, forced_shaders(c.forced));
        world::TutorialWorldSession& session = run.session();
        NativeFrontendModule::Impl& impl = run.impl();
        const world::Vec3 eye = session.eye_position();
        // The two entities stand four cells to either side of the eye and, as z grows downwards,
        // two cells below it. The same pair is spawned in both cases, so the difference in the
        // number of zones comes from the shaders.
        ASSERT_NE(session.spawn_entity(28, {eye.x + 4.0, eye.y, eye.z + 2.0}, 0, 4), 0u);
        ASSERT_NE(session.spawn_entity(31, {eye.x - 4.0, eye.y, eye.z + 2.0}, 0, 4), 0u);
        ASSERT_TRUE(run.frame(1));
        EXPECT_EQ(impl.presentation_room->view().world_view.zones.size(), c.zones);
    }
}

TEST(WorldFrame, WithoutTheHudOnTheStackNoWorldIsSubmitted) {
    PresentationRun run(Tutorial{});
    NativeFrontendModule::Impl& impl = run.impl();
    // The draws the device recorded in the world's own views.
    const auto world_draws = [&] {
        // Fetched inside the lambda and not once outside, because each frame replaces the last
        // recorded one. A missing frame counts as no draws, but the failed expectation keeps that
        // from passing as an empty world.
        const gpu::Frame* recorded = impl.ui_renderer.device()->last_recorded_frame();
        EXPECT_NE(recorded, nullptr);
        if (!recorded) return std::size_t{0};
        return static_cast<std::size_t>(
            std::count_if(recorded->draws.begin(), recorded->draws.end(), [](const auto& draw) {
                return draw.view == render::world_renderer_limits::shadow_view ||
                       draw.view == render::world_renderer_limits::world_view;
            }));
    };
    ASSERT_TRUE(run.frame(1)) << impl.last_error;
    ASSERT_GT(world_draws(), 0U) << "the HUD's frame draws the world";
    // Copied by value: the next frame could rewrite the view in place, and a reference would then
    // compare the camera with itself.
    const render::WorldCamera shown = impl.presentation_room->view().world_view.camera;

    ASSERT_TRUE(impl.navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back));
    // A frame without the HUD still succeeds, since a menu has something to show. The camera below
    // is unchanged from the first frame, which shows that the world view was not built again and
    // merely hidden.
    EXPECT_TRUE(run.frame(2)) << impl.last_error;
    EXPECT_EQ(world_draws(), 0U);
    EXPECT_DOUBLE_EQ(impl.presentation_room->view().world_view.camera.fov_degrees,
                     shown.fov_degrees);
    EXPECT_EQ(impl.presentation_room->view().world_view.camera.position, shown.position);
}

TEST(WorldFrame, IntermediateFramesReplayOnlyAfterASuccessfulInterpolatingFrame) {
    PresentationRun run(Tutorial{}, 144'000);
    NativeFrontendModule::Impl& impl = run.impl();
    // At 144 Hz the display refreshes faster than frames of whole ticks come, and the room reports
    // a period for the frames in between. Without one the replay checks below would have nothing
    // to test.
    ASSERT_GT(impl.presentation_room->intermediate_frame_period(), 0);
    ASSERT_TRUE(run.frame(1)) << impl.last_error;
    // A successful frame leaves a valid scene behind. That scene is what an intermediate frame
    // draws again at a fraction between two ticks, here 0.5.
    ASSERT_TRUE(impl.presentation_room->view().interpolation_scene.valid);
    std::uint32_t before = run.recorded_frame();
    EXPECT_TRUE(impl.presentation_room->render_intermediate_frame(0.5)) << impl.last_error;
    EXPECT_EQ(run.recorded_frame(), before + 1) << "the scene was drawn again";

    // A UI frame left open makes the next frame fail.
    ASSERT_TRUE(impl.ui_renderer.begin_frame());
    EXPECT_FALSE(run.frame(2));
    // The failed frame also takes the scene of the earlier good one out of use, so a replay cannot
    // show a picture older than the frame that was due.
    EXPECT_FALSE(impl.presentation_room->view().interpolation_scene.valid);
    // The UI frame left open above is closed before the replay is tried. Otherwise a replay that
    // wrongly drew would fail on the open frame, and the test could not tell that from one that
    // had nothing to draw.
    ASSERT_TRUE(impl.ui_renderer.end_frame());
    before = run.recorded_frame();
    // Having no valid scene is not an error for the replay: it returns true and records nothing,
    // which the unchanged frame number shows.
    EXPECT_TRUE(impl.presentation_room->render_intermediate_frame(0.5));
    EXPECT_EQ(run.recorded_frame(), before) << "nothing is drawn after a failed frame";
}

TEST(WorldFrame, TheSandboxViewModelFillsSlotsFromZeroAndDrawsThem) {
    PresentationRun run(Tutorial{});
    GeneratedModels models(fixture_program().root());
    models.add_weapon(17, "view");
    world::TutorialWorldSession& session = run.session();
    // The class is asked of the session, not written out, so the generated arms belong to the very
    // class whose arms the view model will look for.
    models.add_class(session.debug_class_id());
    NativeFrontendModule::Impl& impl = run.impl();
    run.select(17);
    impl.presentation_room->sync_view_model();
    ASSERT_EQ(impl.presentation_room->view().weapon_view_model.loaded_tool,
              std::optional<std::uint8_t>(17))
        << impl.presentation_room->view().weapon_view_model.error;
    // The one part in slot 0, then the class's upper and lower arm.
    EXPECT_EQ(impl.presentation_room->view().weapon_view_model.next_free, 3u);
    ASSERT_TRUE(impl.presentation_room->view().weapon_view_model.arm_slots);
    EXPECT_EQ(impl.presentation_room->view().weapon_view_model.arm_slots->upper, 1u);
    EXPECT_EQ(impl.presentation_room->view().weapon_view_model.arm_slots->lower, 2u);
    ASSERT_TRUE(run.frame(1));
    ASSERT_FALSE(impl.presentation_room->view().world_view.view_models.empty());
    EXPECT_EQ(impl.presentation_room->view().world_view.view_models[0].slot, 0u);

    // A tool without model files leaves the loaded one and says why.
    const world::WeaponDefinition* unmodelled = world::find_weapon_definition(6);
    ASSERT_TRUE(unmodelled);
    std::string folder(unmodelled->name);
    // The folders are named in lower case while the catalogue's name may have capitals. The
    // argument is taken as unsigned char because std::tolower is undefined for a negative char.
    std::transform(folder.begin(), folder.end(), folder.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Takes the model out of the tree until the end of the test, so the tool is sure to have no
    // first-person file here whatever the fixture holds, and other tests find it again.
    const HiddenFile hidden(fixture_program().root() / "kv6" / "weapons" / folder / "view1.kv6");
    run.select(6);
    ::testing::internal::CaptureStderr();
    // Called twice with the log captured around both, since the model is tried again on each sync.
    // The second failure must neither be logged nor shown on the HUD another time.
    impl.presentation_room->sync_view_model();
    impl.presentation_room->sync_view_model();
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(impl.presentation_room->view().weapon_view_model.loaded_tool,
              std::optional<std::uint8_t>(17));
    // rfind with position 0 looks at the start of the text alone, so a result of 0 means that the
    // error begins with this prefix; what follows it may differ.
    EXPECT_EQ(impl.presentation_room->view().weapon_view_model.error.rfind(
                  "sandbox weapon model failed: ", 0),
              0u)
        << impl.presentation_room->view().weapon_view_model.error;
    // The player is told on the HUD, and the log keeps it, once while the
    // frames try the model again.
    const std::string failed = "[render] sandbox weapon model failed: ";
    const std::size_t first = logged.find(failed);
    EXPECT_NE(first, std::string::npos) << logged;
    // The second search starts one past the first hit. If there was no hit, npos + 1 wraps to 0
    // and this line passes over the whole text again without finding it, so it is the check above
    // that reports a missing message.
    EXPECT_EQ(logged.find(failed, first + 1), std::string::npos) << logged;
    const GameHudModel& hud = impl.hud_room->view();
    // A HUD message is either on show already or still waiting in the queue, depending on what
    // else was said before. Both places are gathered into one list, so the count of exactly one
    // does not depend on that.
    std::vector<std::string> said{hud.big_message};
    for (const GameHudQueuedMessage& queued : hud.message_queue)
        said.push_back(queued.text);
    EXPECT_EQ(std::ranges::count_if(said,
                                    [](std::string_view text) {
                                        return text.starts_with("sandbox weapon model failed: ");
                                    }),
              1)
        << hud.big_message;
    (void)session;
}

// A live roster row: where a player is, where it looks, what it holds.
network::WorldPlayerWeaponRow row_of(std::uint8_t id, world::Vec3 position, world::Vec3 facing,
                                     std::uint8_t tool, std::uint8_t action_flags) {
    // Fills the row directly instead of sending it over the wire, for cases that change the roster
    // behind the rig's back. The doubles are narrowed to the row's floats, and the health is fixed
    // at 100 so that the player counts as living.
    network::WorldPlayerWeaponRow row;
    row.player_id = id;
    row.position = {static_cast<float>(position.x), static_cast<float>(position.y),
                    static_cast<float>(position.z)};
    row.orientation = {static_cast<float>(facing.x), static_cast<float>(facing.y),
                       static_cast<float>(facing.z)};
    row.health = 100;
    row.action_flags = action_flags;
    row.tool_id = tool;
    return row;
}

std::array<float, 3> floats_at(world::Vec3 at) {
    return {static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z)};
}

// The first case meets every condition and shows one beam. Each of the others breaks a single one,
// the server's flag, the zoom or the weapon, so a beam that stays names the condition that was not
// looked at.
TEST(WorldOverlays, SnipersShowBeamsOnlyZoomedAndWhileTheServerAllowsThem) {
    struct Case {
        const char* what;
        bool server_flag;
        std::uint8_t tool;
        std::uint8_t action_flags;
        std::size_t beams;
    };
    const Case cases[] = {{"zoomed sniper", true, 18, 0x40, 1},
                          {"server says no", false, 18, 0x40, 0},
                          {"not zoomed", true, 18, 0x00, 0},
                          {"not a sniper rifle", true, 6, 0x40, 0}};
    for (const Case& c : cases) {
        quarrion::testing::HandshakeScript script;
        script.initial_info.header_flags[7] = c.server_flag;  // lasers are shown
        JoinedMatch match(script);
        // The flag comes with the handshake, so each case joins a match anew. A join that failed
        // would leave no session to place the sniper against, hence the fatal check.
        ASSERT_TRUE(match.playing) << c.what << ": " << match.status();
        NativeFrontendModule::Impl& impl = match.run->impl();
        const world::Vec3 own = impl.world->player().position;
        // The sniper, player 3, stands 6 cells away and aims past the local
        // player.
        wire::WorldRowFixture sniper{
            3, floats_at({own.x - 6.0, own.y + 0.5, own.z}), {1, 0, 0}, c.tool};
        sniper.action_flags = c.action_flags;
        ASSERT_TRUE(match.update({sniper}, 100)) << c.what << ": " << match.status();
        // Checked before the beams, because three of the four cases expect none, and a row that
        // did not reach the roster would give the same empty result.
        ASSERT_EQ(impl.live_match.roster.player(3)->tool_id, c.tool) << c.what;
        const std::vector<render::LaserBeamDraw> beams =
            impl.presentation_room->sniper_laser_draws();
        ASSERT_EQ(beams.size(), c.beams) << c.what;
        // The cases without a beam end here. Going on would index into an empty vector.
        if (beams.empty()) continue;
        EXPECT_EQ(beams[0].color_index, 2) << "team 3's colour";
        EXPECT_GT(beams[0].intensity, 0.0f);
    }
}

// From the eye of a live session on the generated map: the eye, a direction
// ahead and down whose shot meets the ground a few cells away, and a muzzle
// beside the eye.
struct GroundShot {
    explicit GroundShot(const world::TutorialWorldSession& session) {
        const world::Vec3 eye = session.eye_position();
        origin = {static_cast<float>(eye.x), static_cast<float>(eye.y), static_cast<float>(eye.z)};
        // The muzzle sits 0.3 cells ahead of the eye in x and, with z growing downwards, 0.2 below
        // it, so a tracer that starts there can be told from a ray that starts at the eye.
        muzzle = {origin[0] + 0.3f, origin[1], origin[2] + 0.2f};
    }
    std::array<float, 3> origin{};
    // Unit length, as 0.64 + 0.36 = 1. The positive z points down, so the shot drops 0.6 cells for
    // each 0.8 it goes ahead.
    std::array<float, 3> down{0.8f, 0.0f, 0.6f};
    std::array<float, 3> muzzle{};
};

TEST(WorldShots, CompatibilityShadingLeavesAShortShotWithoutATracer) {
    PresentationRun run(0, forced_shaders(settings::ShaderQuality::compatibility));
    const GroundShot shot(run.enter_world(true, true));
    NativeFrontendModule::Impl& impl = run.impl();
    // Makes sure that the weapon has a tracer at all. Without this the empty list at the end could
    // be due to the catalogue and would say nothing about the shading.
    ASSERT_NE(world::find_weapon_definition(17)->tracer, 0);
    // Compatibility shading starts tracers 16 cells out: a shot this short has none.
    impl.presentation_room->present_hitscan_contacts(1, 17, 1, -1, shot.origin, shot.down, false,
                                                     std::nullopt, shot.muzzle);
    EXPECT_TRUE(impl.presentation_room->view().tracers.empty());
}

TEST(WorldShots, HitscanContactsAndTracersKeepTheirBounds) {
    PresentationRun run(0, forced_shaders(settings::ShaderQuality::medium));
    const GroundShot ground(run.enter_world(true, true));
    NativeFrontendModule::Impl& impl = run.impl();
    const std::array<float, 3>& origin = ground.origin;
    const std::array<float, 3>& down = ground.down;
    const std::array<float, 3>& muzzle = ground.muzzle;
    ASSERT_NE(world::find_weapon_definition(17)->tracer, 0);
    // The shots carry the stamps 0 to 139, more than either list holds, and a different seed each.
    // The stamp is what lets the checks below tell which contacts were kept.
    for (std::int32_t shot = 0; shot < 140; ++shot)
        impl.presentation_room->present_hitscan_contacts(1, 17, static_cast<std::uint8_t>(shot + 1),
                                                         shot, origin, down, false, std::nullopt,
                                                         muzzle);
    ASSERT_EQ(impl.presentation_room->view().presented_hitscan_contacts.size(), 128u);
    EXPECT_EQ(impl.presentation_room->view().presented_hitscan_contacts.back().stamp, 139);
    // 140 contacts went in and 128 are kept, so the 12 with the stamps 0 to 11 are gone and 12 is
    // now at the front.
    EXPECT_EQ(impl.presentation_room->view().presented_hitscan_contacts.front().stamp, 12)
        << "the oldest went first";
    ASSERT_EQ(impl.presentation_room->view().tracers.size(), 96u);
    // Tracers have a smaller bound of their own, 96. The newest is at the back and carries the
    // counter's current value, so it was not the new tracers that were turned away once the list
    // was full.
    EXPECT_EQ(impl.presentation_room->view().tracers.back().id,
              impl.presentation_room->view().tracer_counter);

    // Without a muzzle a shot leaves contacts but no tracer.
    impl.presentation_room->advance_tracers(5.0);
    ASSERT_TRUE(impl.presentation_room->view().tracers.empty());
    impl.presentation_room->present_hitscan_contacts(1, 17, 9, 200, origin, down, false,
                                                     std::nullopt, std::nullopt);
    EXPECT_TRUE(impl.presentation_room->view().tracers.empty());
    // The contact still goes into the record, which shows that the shot was presented and that the
    // missing muzzle alone kept the tracer away.
    EXPECT_EQ(impl.presentation_room->view().presented_hitscan_contacts.back().stamp, 200);

    // Tracers fly and are gone once they reach their end.
    impl.presentation_room->present_hitscan_contacts(1, 17, 9, 201, origin, down, false,
                                                     std::nullopt, muzzle);
    ASSERT_FALSE(impl.presentation_room->view().tracers.empty());
    impl.presentation_room->advance_tracers(5.0);
    EXPECT_TRUE(impl.presentation_room->view().tracers.empty());
}

TEST(WorldShots, TheLocalMuzzleFollowsTheRecordedViewAnchor) {
    PresentationRun run;
    world::TutorialWorldSession& session = run.enter_world();
    NativeFrontendModule::Impl& impl = run.impl();
    // A level look, so that the expected point can be worked out from the look direction alone,
    // without any roll or pitch to allow for.
    session.set_look_angles(0.0, 0.0);
    const world::Vec3 eye = session.eye_position();
    const world::Vec3 look = session.player().orientation;
    // Before a view model has recorded an anchor, the muzzle is taken to lie 0.72 cells from the
    // eye along the look. The float tolerance covers the narrowing from the session's doubles.
    testing::expect_point_near(
        impl.presentation_room->local_muzzle_point(),
        {static_cast<float>(eye.x + 0.72 * look.x), static_cast<float>(eye.y + 0.72 * look.y),
         static_cast<float>(eye.z + 0.72 * look.z)},
        1e-4f);
    // Two anchors: the one whose tip lies furthest ahead is recorded.
    const ViewMuzzleAnchor anchors[] = {{mat_identity, {0.0f, 0.0f, -1.0f}},
                                        {mat_identity, {0.5f, 0.0f, -2.0f}}};
    // Ahead is towards negative z in the view, so the tip at -2 beats the one at -1 although it
    // comes second in the list. The differing x values, 0 and 0.5, show below which of the two was
    // kept.
    const std::optional<ViewMuzzleAnchor> chosen =
        impl.presentation_room->record_view_muzzle_anchor(anchors);
    ASSERT_TRUE(chosen);
    EXPECT_FLOAT_EQ(chosen->tip[2], -2.0f);
    ASSERT_TRUE(impl.presentation_room->view().view_muzzle_anchor);
    // The anchor's matrix is the identity, so the recorded point equals the tip itself and its x
    // reads 0.5.
    EXPECT_FLOAT_EQ((*impl.presentation_room->view().view_muzzle_anchor)[0], 0.5f);
    EXPECT_FALSE(impl.presentation_room->record_view_muzzle_anchor({})) << "nothing to choose from";
}

TEST(Minimap, TheOverviewIsUploadedOnceAndFollowsTheMapWhenNoChunksWait) {
    PresentationRun run;
    run.enter_world();
    NativeFrontendModule::Impl& impl = run.impl();
    // The sprite cache knows a texture by its name together with its filter, so the key has to be
    // built with the linear filter that the overview is uploaded with.
    const std::string key = texture_key(impl.minimap_texture_key, render::TextureFilter::linear);
    ASSERT_TRUE(impl.presentation_room->sync_minimap_texture()) << impl.status_message;
    ASSERT_TRUE(impl.sprites.find(key));
    EXPECT_EQ(impl.world_room->minimap_image().size(), world::minimap_bytes);
    EXPECT_EQ(impl.world_room->view().minimap_revision, impl.map->revision());
    // The upload takes back the mark that the image has changed. While it is unset there is
    // nothing to upload again, and the stored revision says which state of the map the image
    // shows.
    EXPECT_FALSE(impl.world_room->minimap_image_changed());

    // An edit the image has not seen: nothing happens while chunks wait for
    // the re-mesher; once they are done the image equals a new one of the map.
    const std::vector<std::uint8_t> before = impl.world_room->minimap_image();
    // z = 0 is the top layer of the map, so the new voxel is seen from above whatever lies below
    // it, and the overview has to change.
    impl.map->set_voxel(40, 20, 0, {200, 10, 10, 255});
    // Chunks are 16 cells wide: column (40, 20) lies in chunk (40 / 16, 20 / 16) = (2, 1).
    const world::ChunkKey edited[] = {{40 / 16, 20 / 16}};
    impl.live_room->queue_live_chunk_remeshes(edited);
    // Returns true although the image is out of date: waiting for the re-mesher is an ordinary
    // state and not a failure.
    ASSERT_TRUE(impl.presentation_room->sync_minimap_texture());
    EXPECT_TRUE(impl.world_room->minimap_image() == before) << "left for the re-mesher";
    // One chunk was queued and one is reported as done, so the queue is empty afterwards. That is
    // the condition under which the next sync may bring the overview up to date.
    EXPECT_EQ(impl.live_room->pump_live_chunk_remeshes(1, {}), 1U) << impl.status_message;
    ASSERT_TRUE(impl.live_room->view().remesh.queue.empty());
    ASSERT_TRUE(impl.presentation_room->sync_minimap_texture()) << impl.status_message;
    EXPECT_FALSE(impl.world_room->minimap_image() == before);
    // Compared with an image built from scratch, so a partial update that touched the wrong
    // pixels, or too few, would show. The == inside EXPECT_TRUE keeps a failure from printing both
    // images byte by byte.
    EXPECT_TRUE(impl.world_room->minimap_image() == world::build_minimap_overview_rgba(*impl.map));
    EXPECT_EQ(impl.world_room->view().minimap_revision, impl.map->revision());
}

TEST(WorldFrame, TheResultsCameraShowsTheMatchFromItsPointsWithoutAViewModel) {
    // The spawned class's arms and the held weapon's first-person model.
    GeneratedModels models(fixture_program().root());
    models.add_class(1);
    for (const std::uint8_t tool : {2, 11})
        models.add_weapon(tool, "view");
    JoinedMatch match;
    ASSERT_TRUE(match.playing) << match.status();
    LiveClient& run = *match.run;
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(run.tick()) << impl.last_error;
    // The first-person models have to be there before the results open; otherwise the empty list
    // checked further down would prove nothing.
    ASSERT_FALSE(impl.presentation_room->view().world_view.view_models.empty())
        << impl.presentation_room->view().weapon_view_model.error;

    // The server's StateData names the results' camera point, and its
    // ShowGameStats opens the results.
    quarrion::stand_in::wire::StateDataFields state;
    state.player_id = 7;
    // The teams are those of the default match state, so this packet brings the camera point
    // without changing the teams that the join set up.
    state.teams = wire::MatchStateFixture{}.teams;
    state.prefab_names = {"bunker"};
    state.screenshot_points = {{40.0, 120.0, 100.0}};  // (100, 120, 40), z first on the wire
    state.screenshot_rotations = {{0.0, 0.0, 0.0}};
    ASSERT_TRUE(run.deliver(match.server,
                            {quarrion::stand_in::wire::state_data(state), wire::show_game_stats()}))
        << match.status();
    ASSERT_TRUE(impl.overlays_room->match_results_shown());
    ASSERT_TRUE(run.tick()) << impl.last_error;
    EXPECT_TRUE(impl.presentation_room->view().world_view.view_models.empty());
    EXPECT_DOUBLE_EQ(impl.presentation_room->view().world_view.camera.fov_degrees, 75.0);
    // The point's z is 40, the first number on the wire. Had the order been read as x, y, z, the
    // camera's z would be near 100 and far outside the tolerance of 5.
    EXPECT_NEAR(impl.presentation_room->view().world_view.camera.position[2], 40.0, 5.0);

    // The server's next map on the same connection ends the results: the
    // player started on it is back in first person.
    std::vector<quarrion::testing::ServerStep> next = quarrion::testing::join_and_spawn_steps();
    next.erase(next.begin());  // no second hello
    // Remembered before the new steps are pushed. The change of the generation is the sign that
    // the next map has replaced the old one, and spawning earlier would still concern the map of
    // the results.
    const std::uint64_t generation = impl.live_match.map_generation;
    match.server.push(std::move(next));
    ASSERT_TRUE(run.tick_until([&] { return impl.live_match.map_generation != generation; }))
        << match.status();
    ASSERT_TRUE(run.spawn()) << match.status();
    EXPECT_FALSE(impl.overlays_room->match_results_shown());
    ASSERT_TRUE(run.tick()) << impl.last_error;
    EXPECT_FALSE(impl.presentation_room->view().world_view.view_models.empty())
        << "back in first person";
}

TEST(ViewModel, TheTutorialShowsItsToolWithArmsAndAStaleSkinReloadsTheWeapon) {
    // The tutorial's class arms beside the block and spade of the program's
    // tree, read when the tutorial is entered.
    GeneratedModels models(fixture_program().root());
    models.add_class(0);
    // West of the lines the first lessons are passed at: the intro over, the
    // lessons follow each other up to the shooting one.
    PresentationRun run(Tutorial{false, 90.5});
    world::TutorialWorldSession& session = run.session();
    NativeFrontendModule::Impl& impl = run.impl();
    // The arms were generated for class 0 before the run started, so the session has to be of that
    // class for the cache to find them.
    ASSERT_EQ(session.debug_class_id(), 0);
    ASSERT_TRUE(impl.presentation_room->class_arm_cache().loaded) << impl.status_message;
    ASSERT_TRUE(impl.presentation_room->tool_meshes_loaded()) << impl.status_message;
    // The first lesson holds no tool: the meshes go up, nothing is shown,
    // and a crosshair shown meanwhile goes.
    ASSERT_FALSE(session.equipped_tool());
    // Turned on by hand so that the sync has something to hide. A crosshair that was off all along
    // would pass the check below without the view model having any part in it.
    impl.hud_room->show_crosshair(true, 6.0, true);
    impl.presentation_room->sync_view_model();
    ASSERT_TRUE(impl.presentation_room->view().tutorial_view.uploaded);
    EXPECT_FALSE(impl.presentation_room->view().tutorial_view.visible);
    EXPECT_FALSE(impl.hud_room->view().crosshair_visible) << "hidden with the view model";
    ASSERT_TRUE(run.frame(1)) << impl.last_error;
    EXPECT_TRUE(impl.presentation_room->view().world_view.view_models.empty());

    // The pistol, as the shooting lesson hands it out.
    ASSERT_TRUE(run.driver.tick_until([&] {
        return session.equipped_tool() == std::optional(world::TutorialTool::pistol);
    })) << "stage "
        << static_cast<int>(session.lessons().stage());
    EXPECT_EQ(session.lessons().stage(), world::TutorialLessonStage::shooting);
    ASSERT_TRUE(run.frame(2)) << impl.last_error;
    EXPECT_TRUE(impl.presentation_room->view().tutorial_view.visible);
    EXPECT_TRUE(impl.hud_room->view().crosshair_visible) << "shown with the view model";
    // A reference into the room's view, so it shows the newest frame and not a kept one. It is
    // read before the pause menu is opened, whose ticks render again.
    const auto& draws = impl.presentation_room->view().world_view.view_models;
    // The order is the tool first and then the arms from the hand up: the pistol at 0, the lower
    // arm from 1 on and the upper arm last at 3.
    ASSERT_EQ(draws.size(), 4u) << "the tool and three arm draws";
    EXPECT_EQ(draws[0].slot, tutorial_view_model_slots::pistol);
    EXPECT_EQ(draws[0].slot, impl.presentation_room->view().tutorial_view.kind);
    EXPECT_EQ(draws[1].slot, tutorial_view_model_slots::lower_arm);
    EXPECT_EQ(draws[3].slot, tutorial_view_model_slots::upper_arm);

    // A changed skin choice clears every first-person model once.
    ASSERT_TRUE(run.switch_skins_from_the_pause_menu()) << run.driver.words();
    // The flag is already taken back when the game is in play again, since the ticks on the way
    // back sync the view model. With the flag left set, each later sync would load everything
    // again.
    EXPECT_FALSE(impl.presentation_room->view().first_person_models_stale);
    EXPECT_TRUE(impl.presentation_room->view().tutorial_view.uploaded)
        << "uploaded again in the same sync";
}

TEST(ViewModel, AStaleFlagMakesTheSandboxLoadItsWeaponAgain) {
    PresentationRun run(Tutorial{});
    GeneratedModels models(fixture_program().root());
    models.add_weapon(17, "view");
    models.add_class(run.session().debug_class_id());
    NativeFrontendModule::Impl& impl = run.impl();
    run.select(17);
    impl.presentation_room->sync_view_model();
    ASSERT_EQ(impl.presentation_room->view().weapon_view_model.loaded_tool,
              std::optional<std::uint8_t>(17));
    // Empties the renderer's own meshes while the room still believes tool 17 to be loaded. The
    // mesh found in slot 0 at the end can therefore only come from a new upload, not from the
    // first one.
    impl.world_renderer.clear_view_model();
    // Skins switched on the pause menu's settings and the game taken up
    // again: the first-person models are loaded afresh.
    ASSERT_TRUE(run.switch_skins_from_the_pause_menu()) << run.driver.words();
    EXPECT_FALSE(impl.presentation_room->view().first_person_models_stale);
    EXPECT_EQ(impl.presentation_room->view().weapon_view_model.loaded_tool,
              std::optional<std::uint8_t>(17));
    EXPECT_TRUE(impl.world_renderer.view_model_mesh_resident(0)) << "uploaded again";
}

// A skin pack under the game folder: one model the script draws every frame,
// and a script that stops once a shot reaches it.
class SkinPack {
public:
    explicit SkinPack(const fs::path& asset_root)
        : folder_(asset_root.parent_path() / "skins/test") {
        // Created beside the asset root, in its parent folder, because cosmetic() names the pack
        // by the path skins/test/skin.json relative to that parent.
        fs::create_directories(folder_);
        const std::vector<std::uint8_t> model = testing::cube_model(2).save();
        // Binary mode keeps the bytes of the model unchanged on platforms that translate line
        // ends. Each stream here is a temporary that closes at the end of its statement, so the
        // files are complete once the constructor returns.
        std::ofstream(folder_ / "gun.kv6", std::ios::binary)
            .write(reinterpret_cast<const char*>(model.data()),
                   static_cast<std::streamsize>(model.size()));
        // As long as `fired` is unset, the script draws its one model and ends. With it set, the
        // loop has no way out and the call is ended from outside, which is the stop that the test
        // waits for.
        std::ofstream(folder_ / "skin.as") << R"(
void NativeTick(const SkinInput &in input) {
    if (input.fired) { int spin = 0; while (true) { spin++; } }
    DrawModel(uint(ResourceIndex("gun")), 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f);
})";
        std::ofstream(folder_ / "skin.json")
            << R"({"script": "skin.as", "resources": [{"name": "gun", "path": "gun.kv6", "kind": "model"}]})";
    }
    // Removes the folder from the shared fixture tree, so later tests find no skin there. The
    // object has to live as long as a case still wants to load the pack.
    ~SkinPack() { fs::remove_all(folder_); }

    InventoryCosmetic cosmetic(std::uint8_t tool) const {
        InventoryCosmetic c;
        c.id = "skin-test";
        // The parent is the weapon that the skin belongs to. load_scripted_weapon turns the
        // cosmetic down for a tool that is not among them, as the test tries with 18 against 17.
        c.parents = {{tool, {}, 1.0f, {}}};
        c.scripted_skin = "skins/test/skin.json";
        return c;
    }

private:
    fs::path folder_;
};

TEST(ScriptedSkin, StandsInForTheViewModelUntilItStopsAndIsNotTriedAgain) {
    PresentationRun run(Tutorial{});
    GeneratedModels models(fixture_program().root());
    const SkinPack pack(fixture_program().config().retail_asset_root);
    world::TutorialWorldSession& session = run.session();
    models.add_class(session.debug_class_id());
    NativeFrontendModule::Impl& impl = run.impl();
    run.select(17);
    InventoryCosmetic cosmetic = pack.cosmetic(17);

    // A cosmetic for another tool, or without a pack, changes nothing.
    EXPECT_FALSE(impl.presentation_room->load_scripted_weapon(&cosmetic, 18));
    EXPECT_FALSE(impl.presentation_room->load_scripted_weapon(nullptr, 17));
    EXPECT_FALSE(impl.presentation_room->view().scripted_skin.weapon);

    ASSERT_TRUE(impl.presentation_room->load_scripted_weapon(&cosmetic, 17))
        << impl.presentation_room->view().weapon_view_model.error;
    // The skin is entered as the loaded model of tool 17, so to the rest of the view model it
    // takes the place of the weapon's ordinary files.
    EXPECT_EQ(impl.presentation_room->view().weapon_view_model.loaded_tool,
              std::optional<std::uint8_t>(17));
    ASSERT_TRUE(run.frame(1)) << impl.last_error;
    // The script calls DrawModel once, and neither the weapon's own parts nor separate arms are
    // added to it, so the frame holds a single draw in slot 0.
    ASSERT_EQ(impl.presentation_room->view().world_view.view_models.size(), 1u)
        << "the skin's one model";
    EXPECT_EQ(impl.presentation_room->view().world_view.view_models[0].slot, 0u);

    // A shot makes the script overrun its budget: the skin is dropped for good.
    world::WeaponAction shot;
    shot.kind = world::WeaponActionKind::shot;
    shot.tool = 17;
    // The shot is only noted here. The script gets to see it as `fired` when the next frame runs
    // it, which is why the skin is still in place until that frame is rendered.
    impl.presentation_room->note_scripted_weapon_actions({shot});
    ASSERT_TRUE(run.frame(2)) << impl.last_error;
    EXPECT_FALSE(impl.presentation_room->view().scripted_skin.weapon);
    // Cleared so that the following sync finds tool 17 not loaded and fetches the ordinary model.
    // The frame itself succeeds, so a script that stops does not take the picture with it.
    EXPECT_FALSE(impl.presentation_room->view().weapon_view_model.loaded_tool)
        << "the ordinary model loads next";
    EXPECT_EQ(
        impl.presentation_room->view().weapon_view_model.error.rfind("Skin animation stopped: ", 0),
        0u)
        << impl.presentation_room->view().weapon_view_model.error;
    EXPECT_FALSE(impl.presentation_room->load_scripted_weapon(&cosmetic, 17))
        << "a stopped skin stays off";

    // A pack that does not load is listed as failed with its reason.
    cosmetic.id = "skin-missing";
    cosmetic.scripted_skin = "skins/test/none.json";
    EXPECT_FALSE(impl.presentation_room->load_scripted_weapon(&cosmetic, 17));
    EXPECT_EQ(
        impl.presentation_room->view().weapon_view_model.error.rfind("Skin animation failed: ", 0),
        0u);
    EXPECT_TRUE(impl.presentation_room->skin_failed("skin-missing"));
}

TEST(RemoteRigs, NewPlayersAreBuiltOnePerTickAndMissingArtHoldsNobodyUp) {
    PresentationRun run;
    GeneratedModels models(fixture_program().root());
    // Player 3's class has no models; players 4 and 5 share class 0.
    const HiddenFile class_models(fixture_program().root() / "kv6" / "characters" /
                                  lower(world::find_class_definition(1)->name));
    // Each entry is the player's id, its team and its class. Player 3 is the first in the roster
    // and has the class without models, so its failure is the first thing that a sync meets.
    const network::Protocol168Roster roster = testing::roster_of({{3, 2, 1}, {4, 2, 0}, {5, 3, 0}});
    models.add_class(0);
    models.add_weapon(roster.player(4)->tool_id, "held");
    run.enter_world(true, true);
    NativeFrontendModule::Impl& impl = run.impl();

    // The failed attempt uses up this call: the error is returned and players 4 and 5 are left for
    // later. The next two calls build player 4 and then player 5.
    const std::string failed = impl.presentation_room->sync_remote_player_rigs(roster);
    EXPECT_FALSE(failed.empty());
    EXPECT_EQ(failed.rfind("remote class model failed: ", 0), 0u) << failed;
    EXPECT_FALSE(impl.presentation_room->view().remote_rigs.rig(3));
    // An empty result although player 3 still has no rig: the missing class was reported once and
    // is not tried on each tick, which would use up the one build and hold up the others.
    EXPECT_EQ(impl.presentation_room->sync_remote_player_rigs(roster), "");
    ASSERT_TRUE(impl.presentation_room->view().remote_rigs.rig(4)) << "built on the next tick";
    EXPECT_FALSE(impl.presentation_room->view().remote_rigs.rig(5)) << "one build per live tick";
    EXPECT_EQ(impl.presentation_room->sync_remote_player_rigs(roster), "");
    ASSERT_TRUE(impl.presentation_room->view().remote_rigs.rig(5));
    // The slots are fixed by the player's id and the part's number, so rig 5 gets its own range
    // even though it was the second one built.
    EXPECT_EQ(impl.presentation_room->view().remote_rigs.rig(5)->slots[0],
              world_model_slots::rig_slot(5, 0));
    EXPECT_FALSE(impl.presentation_room->view().remote_rigs.rig(3));
}

TEST(HudFeed, TheSandboxToolbarShowsTenSlotsAroundTheSelection) {
    PresentationRun run;
    // Collects the first 25 ids under 64 that the catalogue knows, more than twice the ten slots a
    // toolbar shows, so the window has room to move to both sides.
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
    // The window starts five before the selection and is kept within the list, so its first slot
    // lies between 0 and 25 - 10 = 15. Selection 12 starts at 7 and is slot 5; 22 would start at
    // 17, is held at 15 and is slot 7; 3 would start at -2, is held at 0 and is slot 3.
    const Case cases[] = {{12, 7, 5}, {22, 15, 7}, {3, 0, 3}};
    for (const Case& c : cases) {
        // 30 steps are enough for one full round of the 25 slots, wherever the case before left
        // the selection, and the bound ends the loop if the index cannot be reached.
        for (int step = 0; step < 30 && session.inventory().selected_index() != c.selected; ++step)
            session.cycle_tool(1);
        ASSERT_EQ(session.inventory().selected_index(), c.selected);
        impl.presentation_room->feed_hud_inventory();
        ASSERT_EQ(impl.hud_room->view().inventory_slots.size(), 10u);
        EXPECT_EQ(impl.hud_room->view().selected_slot, c.reported) << c.selected;
        // The label belongs to the slot's place in the whole inventory, not in the window, so it
        // shows that the right ten slots were taken and not merely ten of them.
        const std::string first_label = hud_toolbar_label(c.first_shown);
        EXPECT_EQ(impl.hud_room->view().inventory_slots.front().key_label, first_label)
            << c.selected;
    }
}

TEST(HudFeed, TheTutorialLabelsEverySlotAndNoSessionHidesTheToolbar) {
    PresentationRun run(Tutorial{false});
    world::TutorialWorldSession& session = run.session();
    NativeFrontendModule::Impl& impl = run.impl();
    impl.presentation_room->feed_hud_inventory();
    ASSERT_EQ(impl.hud_room->view().inventory_slots.size(), session.inventory().slots().size());
    // The tutorial's inventory is shown whole, with labels counting from 1: slot 0 reads "1".
    for (std::size_t i = 0; i < impl.hud_room->view().inventory_slots.size(); ++i)
        EXPECT_EQ(impl.hud_room->view().inventory_slots[i].key_label, std::to_string(i + 1));
    // The tutorial ends as the program ends it; a feed after it finds no
    // session and shows no toolbar.
    impl.world_room->teardown_tutorial(false, false);
    ASSERT_FALSE(impl.world);
    impl.presentation_room->feed_hud_inventory();
    EXPECT_TRUE(impl.hud_room->view().inventory_slots.empty());
    EXPECT_FALSE(impl.hud_room->view().toolbar_visible);
}

// Where a roster player stands, looking along +x: (player id, 100, 100).
struct Stance {
    std::array<double, 3> position;
    // Looking along +x unless a case gives another direction; the vector has length one.
    std::array<double, 3> orientation{1.0, 0.0, 0.0};
};
Stance roster_stance(const testing::RosterPlayer& player) {
    return {{static_cast<double>(player.id), 100.0, 100.0}};
}

// The server's CreatePlayer of a player standing so, holding the first tool
// of its loadout.
wire::Bytes created(const testing::RosterPlayer& player, const Stance& stance,
                    wire::Bytes loadout = {}) {
    // Designated initialisers leave the fields not named here at their defaults. The name is made
    // from the id, so players in one roster can be told apart.
    return stand_in::wire::create_player({.player_id = player.id,
                                          .class_id = player.class_id,
                                          .team = player.team,
                                          .dead = player.dead,
                                          .position = stance.position,
                                          .orientation = stance.orientation,
                                          .name = "player" + std::to_string(player.id),
                                          .loadout = std::move(loadout)});
}
wire::Bytes created(const testing::RosterPlayer& player, wire::Bytes loadout = {}) {
    return created(player, roster_stance(player), std::move(loadout));
}

// A live match seen by player 0, the first of `players`, spawned where the
// session stands: the handshake's other player leaves, and the server creates
// the local player and the others, roster players at (player id, 100, 100)
// looking along +x.
void enter_live_roster(PresentationRun& run, std::initializer_list<testing::RosterPlayer> players,
                       quarrion::testing::HandshakeScript script = {}) {
    // Read before the script is moved into enter_world; afterwards the moved-from object would no
    // longer be a sound source for the id.
    const std::uint8_t other = script.other_player_id;
    run.enter_world(true, true, {}, std::move(script));
    NativeFrontendModule::Impl& impl = run.impl();
    const world::PlayerMovementState& own = impl.world->player();
    // The local player is created exactly where the session already stands and looks, so the
    // server's packet does not move it away from the place that the caller works out its positions
    // from.
    const Stance session{{own.position.x, own.position.y, own.position.z},
                         {own.orientation.x, own.orientation.y, own.orientation.z}};
    std::vector<wire::Bytes> packets{{64, other}};  // PlayerLeft
    for (const testing::RosterPlayer& player : players)
        packets.push_back(created(player, player.id == 0 ? session : roster_stance(player)));
    // The roster asked for may reuse the id of the handshake's other player. It is then reported
    // as left and created anew in the same delivery, and waiting for it to be gone would run into
    // the timeout.
    const bool other_stays = std::any_of(players.begin(), players.end(),
                                         [&](const auto& player) { return player.id == other; });
    // Waits for the effects in the match and not merely for the packets: the local player has
    // spawned, the other one is gone and each roster player is known. A failure returns from this
    // helper alone, so the calling test runs on.
    ASSERT_TRUE(run.deliver(packets, [&] {
        return impl.live_match.local_player_spawned &&
               (other_stays || !impl.live_match.roster.player(other)) &&
               std::all_of(players.begin(), players.end(), [&](const testing::RosterPlayer& p) {
                   return impl.live_match.roster.player(p.id) != nullptr;
               });
    })) << impl.status_message;
}

// A start-up with audio on whose match sounds go to a recording port, which
// `port` points at once the frontend has built it.
NativeFrontendConfig recording_sounds(test::RecordingSoundPort*& port,
                                      NativeFrontendConfig config = fixture_program().config()) {
    return shell_fixture::with_recorded_sound(std::move(config), port);
}

std::size_t death_cries(const test::RecordingSoundPort& port) {
    // Goes by the sound's name, where the part "_death_" marks a cry, so other voice lines on the
    // same port are not counted.
    std::size_t cries = 0;
    for (const test::SoundCall& call : port.of("voice"))
        if (call.name.find("_death_") != std::string::npos) ++cries;
    return cries;
}

// The loopback server's InitialInfo with the death view allowed or not.
quarrion::testing::HandshakeScript death_view_script(bool allowed) {
    quarrion::testing::HandshakeScript script;
    script.initial_info.header_flags[6] = allowed;
    return script;
}

TEST(LocalDeath, TheDeathViewOpensOnlyWhenTheServerAllowsItAndASecondReportOnlyAddsToIt) {
    struct Case {
        bool server_flag;
        std::uint8_t mode;
    };
    // Both cases send the same kills and differ in the server's flag alone: with it the camera
    // opens in the death view, without it it chases the body.
    for (const Case c : {Case{true, DeathCameraController::death_view},
                         Case{false, DeathCameraController::chase_body}}) {
        // The recording port stands in for the sound card.
        test::RecordingSoundPort* recording = nullptr;
        JoinedMatch match(death_view_script(c.server_flag), recording_sounds(recording));
        ASSERT_TRUE(match.playing) << match.status();
        LiveClient& run = *match.run;
        NativeFrontendModule::Impl& impl = run.impl();
        ASSERT_TRUE(impl.audio_ready) << impl.status_message;
        ASSERT_NE(recording, nullptr);
        test::RecordingSoundPort& port = *recording;
        ASSERT_TRUE(impl.hud_room->view().crosshair_visible) << "a living player aims";

        // Player 3 kills the local player 7 on a streak of three.
        ASSERT_TRUE(run.deliver(match.server, {wire::kill_action(7, 3, 2, 5, 3)}))
            << match.status();
        ASSERT_EQ(impl.live_match.kill_streaks[3], 3);
        ASSERT_TRUE(impl.presentation_room->view().death_camera.active());
        EXPECT_EQ(impl.presentation_room->view().death_camera.mode(), c.mode);
        EXPECT_EQ(impl.presentation_room->view().death_camera.killer_player_id(),
                  std::optional<std::uint8_t>(3));
        EXPECT_FALSE(impl.world->alive());
        EXPECT_FALSE(impl.hud_room->view().crosshair_visible);
        // The flag and the recorded sound are checked separately: the flag is what keeps a second
        // report silent, while the port shows that one cry was really played.
        EXPECT_TRUE(impl.presentation_room->view().death_cry_played);
        EXPECT_EQ(death_cries(port), 1u);
        const std::size_t cries = death_cries(port);
        EXPECT_FALSE(impl.presentation_room->view().death_camera.can_cycle_targets())
            << "the player respawns";

        // The same death reported again, now with no respawn: the killer
        // stays, the cry is not heard twice, and the chase targets unlock.
        ASSERT_TRUE(run.deliver(match.server, {wire::kill_action(7, 3, 2, 255, 3)}))
            << match.status();
        // Still player 3, and the cries are still one: the second report finds the camera running
        // and adds to it, rather than starting the death from the beginning.
        EXPECT_EQ(impl.presentation_room->view().death_camera.killer_player_id(),
                  std::optional<std::uint8_t>(3));
        EXPECT_EQ(death_cries(port), cries);
        EXPECT_EQ(impl.presentation_room->view().death_camera.can_cycle_targets(),
                  c.mode == DeathCameraController::chase_body)
            << "unlocked, though never in the death view";
    }
}

TEST(LocalDeath, TheKillersStreakComesFromTheKillReport) {
    struct Case {
        std::uint8_t streak;
        std::uint8_t mode;
    };
    for (const Case c :
         {Case{3, DeathCameraController::death_view}, Case{1, DeathCameraController::chase_body}}) {
        // The server allows the death view in both cases, so the mode depends on the streak that
        // the report carries. Three opens the view on the killer, one is too short and leaves the
        // camera on the body.
        JoinedMatch match(death_view_script(true));
        ASSERT_TRUE(match.playing) << match.status();
        NativeFrontendModule::Impl& impl = match.run->impl();
        ASSERT_TRUE(match.run->deliver(match.server, {wire::kill_action(7, 3, 2, 5, c.streak)}))
            << match.status();
        EXPECT_EQ(impl.live_match.kill_streaks[3], c.streak);
        EXPECT_EQ(impl.presentation_room->view().death_camera.mode(), c.mode)
            << "streak " << int{c.streak};
    }
}

TEST(LocalDeath, AWreckFallsFirstAndTheDeathCameraStartsWhereItLands) {
    PresentationRun run;
    enter_live_roster(run, {{0, 2, 0}, {1, 3, 0}});
    NativeFrontendModule::Impl& impl = run.impl();
    const std::uint8_t jetpack[] = {66};
    // The jetpack in the loadout is what turns the death of player 0 into a falling wreck. Without
    // it begin_local_death would start the camera at once, as the other cases show.
    ASSERT_TRUE(impl.live_match.roster.update_loadout(0, 0, jetpack, {}, {}));
    // The generation changes with each life of a player. The pending death and the wreck both
    // carry it, so reports about an earlier or later life can be told apart.
    const std::uint32_t life = impl.live_match.roster.player(0)->generation;

    impl.presentation_room->begin_local_death(1, 2, false);
    EXPECT_FALSE(impl.presentation_room->view().death_camera.active())
        << "the wreck is shown first";
    ASSERT_TRUE(impl.presentation_room->view().pending_local_death);
    EXPECT_EQ(impl.presentation_room->view().pending_local_death->sequence, life);
    ASSERT_TRUE(impl.presentation_room->local_jetpack_death_state());
    // A second report of the same life merges into the pending death.
    impl.presentation_room->begin_local_death(std::nullopt, std::nullopt, true);
    EXPECT_TRUE(impl.presentation_room->view().pending_local_death->never_respawn);
    EXPECT_EQ(impl.presentation_room->view().pending_local_death->killer,
              std::optional<std::uint8_t>(1));

    // The camera rides the wreck: its place, its turn, the wide view, no arms.
    const world::Vec3 fall{300.0, 200.0, 60.0};
    ASSERT_TRUE(impl.live_match.jetpack_deaths.update_authority(0, life, fall));
    // Half a second of falling gives the wreck a turn and a tumble, so the camera checks below
    // compare with angles that have moved on from the start.
    impl.live_match.jetpack_deaths.tick(0.5);
    // Copied out of the table, because finish(0) further down removes the entry while the values
    // are still needed for the comparison and for `other`.
    const world::JetpackDeathState wreck = *impl.presentation_room->local_jetpack_death_state();
    ASSERT_TRUE(run.frame(1)) << impl.last_error;
    const render::WorldCamera& camera = impl.presentation_room->view().world_view.camera;
    EXPECT_DOUBLE_EQ(camera.position[0], fall.x);
    EXPECT_DOUBLE_EQ(camera.position[2], fall.z);
    EXPECT_DOUBLE_EQ(camera.yaw_degrees, impl.world->yaw() + wreck.yaw_offset);
    // The tumble is added to the player's own pitch and the sum held to 89 degrees either way, so
    // the view does not tip over the vertical. The yaw has no such limit.
    EXPECT_DOUBLE_EQ(camera.pitch_degrees,
                     std::clamp(impl.world->pitch() + wreck.tumble_x, -89.0, 89.0));
    EXPECT_DOUBLE_EQ(camera.fov_degrees, 75.0);
    EXPECT_TRUE(impl.presentation_room->view().world_view.view_models.empty());

    // Another player's wreck or another life changes nothing.
    world::JetpackDeathState other = wreck;
    // The same player but the next life: the generation does not fit the pending death, so the
    // call has to leave it waiting.
    other.generation = life + 1;
    impl.presentation_room->finish_local_jetpack_death(other);
    EXPECT_TRUE(impl.presentation_room->view().pending_local_death);
    // finish takes the wreck out of the table and returns its last state, and that state, now of
    // the right life, starts the death camera. The pending death is used up by it, together with
    // what the two reports had gathered.
    impl.presentation_room->finish_local_jetpack_death(impl.live_match.jetpack_deaths.finish(0));
    EXPECT_FALSE(impl.presentation_room->view().pending_local_death);
    ASSERT_TRUE(impl.presentation_room->view().death_camera.active());
    EXPECT_TRUE(impl.presentation_room->view().death_camera.can_cycle_targets())
        << "never respawn came with it";
    EXPECT_FALSE(impl.presentation_room->local_jetpack_death_state());
}

// The server's CreatePlayer of the local player 7 on `team`, alive or dead.
wire::Bytes local_created(std::uint8_t team, bool dead) {
    // The id, class and loadout fit what the handshake says about the local player, so team and
    // dead are the two things a case varies. Team 0 asks for the spectators where the server
    // offers them.
    wire::CreatePlayerFields fields;
    fields.player_id = 7;
    fields.class_id = 1;
    fields.team = team;
    fields.dead = dead;
    fields.position = {128.0, 129.0, 205.0};
    fields.name = "Local";
    fields.loadout = {11, 2};
    return stand_in::wire::create_player(fields);
}

TEST(LocalDeath, ARespawnEndsTheDeathADeadOneBeginsItAndTheSpectatorTeamSpectates) {
    quarrion::testing::HandshakeScript script;
    script.initial_info.header_flags[8] = 1;  // the spectator team is offered
    JoinedMatch match(script);
    ASSERT_TRUE(match.playing) << match.status();
    LiveClient& run = *match.run;
    NativeFrontendModule::Impl& impl = run.impl();
    // Player 4 joins player 3 on team 3, and player 5 comes in dead.
    wire::CreatePlayerFields dead_one;
    dead_one.player_id = 5;
    dead_one.class_id = 1;
    dead_one.team = 3;
    dead_one.dead = 1;
    dead_one.position = {140.0, 131.0, 205.0};
    dead_one.name = "Five";
    // Sent as one delivery: two more players, of whom player 5 is dead from the start, and a
    // health of 0 that kills the local player without naming a killer.
    ASSERT_TRUE(
        run.deliver(match.server,
                    {wire::create_player(4, 3, 1, "Four", {11, 2}, {136.0f, 131.0f, 205.0f}),
                     stand_in::wire::create_player(dead_one), wire::set_hp(0, 0, {0.0, 0.0, 0.0})}))
        << match.status();
    ASSERT_TRUE(impl.presentation_room->view().death_camera.active());

    ASSERT_TRUE(run.deliver(match.server, {local_created(2, false)})) << match.status();
    EXPECT_FALSE(impl.presentation_room->view().death_camera.active());
    EXPECT_TRUE(impl.world->alive());
    // Taken back by the respawn; if it stayed set, the cry of the next death would be held back.
    EXPECT_FALSE(impl.presentation_room->view().death_cry_played);

    ASSERT_TRUE(run.deliver(match.server, {local_created(2, true)})) << match.status();
    EXPECT_TRUE(impl.presentation_room->view().death_camera.active())
        << "created dead: the death begins again";
    EXPECT_FALSE(impl.world->alive());

    ASSERT_TRUE(run.deliver(match.server, {local_created(0, false)})) << match.status();
    ASSERT_TRUE(impl.presentation_room->view().death_camera.spectating());
    EXPECT_EQ(impl.presentation_room->view().death_camera.chase_player_id(),
              std::optional<std::uint8_t>(3));
    // Cycling runs over the living others only, both ways round.
    const std::optional<std::uint8_t> expected[] = {4, 3, 4};
    const platform::MouseButton buttons[] = {
        platform::MouseButton::left, platform::MouseButton::left, platform::MouseButton::right};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(run.click_button(buttons[i]));
        EXPECT_EQ(impl.presentation_room->view().death_camera.chase_player_id(), expected[i]) << i;
    }
}

// The default handshake does not offer the spectator team. The same packet that starts spectating
// in the case before is then an ordinary respawn and ends the death.
TEST(LocalDeath, WithoutTheServersSpectatorTeamTeamZeroSimplyRespawns) {
    JoinedMatch match;
    ASSERT_TRUE(match.playing) << match.status();
    LiveClient& run = *match.run;
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(run.deliver(match.server, {wire::set_hp(0, 0, {0.0, 0.0, 0.0})})) << match.status();
    ASSERT_TRUE(impl.presentation_room->view().death_camera.active());
    ASSERT_TRUE(run.deliver(match.server, {local_created(0, false)})) << match.status();
    EXPECT_FALSE(impl.presentation_room->view().death_camera.active());
    EXPECT_TRUE(impl.world->alive());
}

// A spectator's buttons and wheel choose whom the camera follows: the left
// button and the wheel turned down the next player, the right button and the
// wheel turned up the one before.
TEST(LocalDeath, TheSpectatorsButtonsAndWheelChooseThePlayerFollowed) {
    quarrion::testing::HandshakeScript script;
    script.initial_info.header_flags[8] = 1;  // the spectator team is offered
    JoinedMatch match(script);
    ASSERT_TRUE(match.playing) << match.status();
    LiveClient& run = *match.run;
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::GameHud);
    // The HUD over the world has captured the pointer.
    ASSERT_TRUE(run.port.relative_mouse_mode());
    // Players 4 and 5 join player 3 on team 3; the server moves the local
    // player 7 to the spectators.
    const auto player = [](std::uint8_t id, std::uint8_t team, float x) {
        return wire::create_player(id, team, 1, "Player " + std::to_string(id), {11, 2},
                                   {x, 131.0f, 205.0f});
    };
    ASSERT_TRUE(run.deliver(match.server,
                            {player(4, 3, 136.0f), player(5, 3, 140.0f), player(7, 0, 128.0f)}))
        << match.status();
    ASSERT_TRUE(impl.presentation_room->view().death_camera.spectating());
    ASSERT_EQ(impl.presentation_room->view().death_camera.chase_player_id(),
              std::optional<std::uint8_t>(3));
    const auto press = [&](platform::MouseButton button) { return run.click_button(button); };
    // Positive amounts are the wheel turned up. An event with amount 0 is sent as well, to show
    // that a wheel event without movement chooses nobody.
    const auto wheel = [&](float amount) {
        platform::WindowEvent turned = event_of(platform::WindowEventType::mouse_wheel);
        turned.delta_y = amount;
        return run.tick_with({turned});
    };
    // The order is 3, 4, 5, and each step starts where the last ended: left to 4, left to 5, right
    // back to 4, wheel up to 3, wheel down to 4, and the wheel at 0 stays on 4.
    ASSERT_TRUE(press(platform::MouseButton::left));
    EXPECT_EQ(impl.presentation_room->view().death_camera.chase_player_id(),
              std::optional<std::uint8_t>(4));
    ASSERT_TRUE(press(platform::MouseButton::left));
    EXPECT_EQ(impl.presentation_room->view().death_camera.chase_player_id(),
              std::optional<std::uint8_t>(5));
    ASSERT_TRUE(press(platform::MouseButton::right));
    EXPECT_EQ(impl.presentation_room->view().death_camera.chase_player_id(),
              std::optional<std::uint8_t>(4));
    ASSERT_TRUE(wheel(1.0F));
    EXPECT_EQ(impl.presentation_room->view().death_camera.chase_player_id(),
              std::optional<std::uint8_t>(3));
    ASSERT_TRUE(wheel(-1.0F));
    EXPECT_EQ(impl.presentation_room->view().death_camera.chase_player_id(),
              std::optional<std::uint8_t>(4));
    ASSERT_TRUE(wheel(0.0F));
    EXPECT_EQ(impl.presentation_room->view().death_camera.chase_player_id(),
              std::optional<std::uint8_t>(4));
}

TEST(LocalDeath, AFollowedPlayerIsFollowedDownToItsWreckThenTheNextOneIsChosen) {
    PresentationRun run;
    quarrion::testing::HandshakeScript script;
    script.initial_info.header_flags[8] = 1;  // the spectator team is offered
    enter_live_roster(run, {{0, 2, 0}, {1, 3, 0}, {2, 3, 0}}, script);
    NativeFrontendModule::Impl& impl = run.impl();
    // Index 8 in the script's flags is the ninth, which the client calls header_flag_9. Checked
    // first, because without the spectator team nobody would be followed at all.
    ASSERT_TRUE(impl.live_match.live_initial_info.header_flag_9);
    impl.presentation_room->end_local_death(0, false);
    ASSERT_EQ(impl.presentation_room->view().death_camera.chase_player_id(),
              std::optional<std::uint8_t>(1));

    // Player 1 dies in flight: the camera follows the wreck.
    const network::Protocol168Roster& roster = impl.live_match.roster;
    // The packet that makes player 1 dead also starts a new generation, so the change of this
    // number is the sign that it was taken.
    const std::uint32_t alive = roster.player(1)->generation;
    ASSERT_TRUE(run.deliver({created({1, 3, 0, true})}, [&] {
        return roster.player(1)->generation != alive;
    })) << impl.status_message;
    ASSERT_TRUE(roster.player(1)->dead);
    const std::uint32_t life = roster.player(1)->generation;
    // The wreck is entered under the generation read after the death. Under the earlier one it
    // would belong to another life, and the camera would not find it for the player it follows.
    ASSERT_TRUE(impl.live_match.jetpack_deaths.begin(1, life, 66, {40.0, 50.0, 60.0}));
    impl.presentation_room->refresh_death_camera(1.0 / 60.0);
    ASSERT_EQ(impl.presentation_room->view().death_camera.chase_player_id(),
              std::optional<std::uint8_t>(1));
    // The roster has player 1 at x = 1 and the wreck is at x = 40, so the value shows which of the
    // two the camera goes by while the player is dead.
    EXPECT_DOUBLE_EQ(impl.presentation_room->view().death_camera.followed_target()->position.x,
                     40.0);

    // Its wreck burst: the next living player is followed.
    const wire::Bytes burst = {36, 1, 0};  // ExplodeCorpse of player 1, no blast
    ASSERT_TRUE(run.deliver({burst}, [&] {
        return !impl.live_match.jetpack_deaths.active(1, life);
    })) << impl.status_message;
    // With the wreck gone there is nothing left of player 1 to follow, and the refresh passes on
    // to player 2, the other living one.
    impl.presentation_room->refresh_death_camera(1.0 / 60.0);
    EXPECT_EQ(impl.presentation_room->view().death_camera.chase_player_id(),
              std::optional<std::uint8_t>(2));
}

network::ShootFeedbackPacket shot_of(std::uint8_t player, std::uint8_t tool, std::uint8_t seed) {
    network::ShootFeedbackPacket packet;
    packet.player_id = player;
    packet.tool = tool;
    // The same tag on each shot; it comes back as the stamp of the contacts, which ties a recorded
    // contact to the packet it came from.
    packet.shot_tag = 77;
    packet.seed = seed;
    return packet;
}

TEST(RemoteShots, AShotLeavesContactsTracersAndItsWeaponsSound) {
    // Medium shading: tracers from the muzzle.
    test::RecordingSoundPort* recording = nullptr;
    PresentationRun run(
        0, recording_sounds(recording, forced_shaders(settings::ShaderQuality::medium)));
    enter_live_roster(run, {{0, 2, 0}, {1, 3, 0}});
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(recording && impl.audio_ready) << impl.status_message;
    test::RecordingSoundPort& port = *recording;
    // A cue is the tool's id times 16 plus the kind of cue, here kind 0: 112 for tool 7 and 128
    // for tool 8. Tool 17 is not listed, so the pistol has to fall back on a single shot sound.
    port.weapon_cues = {7 * 16 + 0, 8 * 16 + 0};  // the SMG and the minigun loop
    // Player 1 stands above the ground and shoots down at it.
    const world::Vec3 eye = impl.world->eye_position();
    ASSERT_TRUE(impl.live_match.roster.update_world_state(
        row_of(1, {eye.x + 2.0, eye.y, eye.z}, {0.6, 0.0, 0.8}, 17, 0), std::nullopt, false));
    // A copy of the replica as it stands after the update. The position heard and the eye that the
    // shot leaves from are taken from it, not looked up again by the id.
    const network::RemotePlayerReplica shooter = *impl.live_match.roster.player(1);

    impl.presentation_room->present_remote_shot(shot_of(1, 17, 3), shooter);
    ASSERT_FALSE(impl.presentation_room->view().presented_hitscan_contacts.empty());
    EXPECT_EQ(impl.presentation_room->view().presented_hitscan_contacts.back().shooter, 1);
    EXPECT_EQ(impl.presentation_room->view().presented_hitscan_contacts.back().stamp, 77);
    EXPECT_FALSE(impl.presentation_room->view().tracers.empty());
    EXPECT_TRUE(impl.presentation_room->view().remote_muzzle_flashes.empty())
        << "no rig: no held weapon to flash at";
    ASSERT_EQ(port.of("shoot").size(), 1u) << "a pistol has no fire loop";
    EXPECT_FLOAT_EQ(port.of("shoot")[0].position.x, static_cast<float>(eye.x + 2.0));

    // A looped weapon starts its loop once and feeds it; another looped
    // weapon stops the first loop before starting its own.
    impl.presentation_room->present_remote_shot(shot_of(1, 7, 4), shooter);
    impl.presentation_room->present_remote_shot(shot_of(1, 7, 5), shooter);
    // Two shots of tool 7 give one start and two updates: the first shot starts the loop and feeds
    // it at once, the second only feeds it.
    EXPECT_EQ(port.of("start_weapon_loop").size(), 1u);
    EXPECT_EQ(port.of("update_loop").size(), 2u);
    EXPECT_TRUE(port.of("stop_loop").empty());
    impl.presentation_room->present_remote_shot(shot_of(1, 8, 6), shooter);
    // Tool 8 stops the loop of tool 7 and starts its own, so there have been two starts and one
    // stop, and exactly one loop is left open. A shooter does not hold two at a time.
    EXPECT_EQ(port.of("stop_loop").size(), 1u);
    EXPECT_EQ(port.of("start_weapon_loop").size(), 2u);
    EXPECT_EQ(impl.cue_room->view().sound.remote_characters.fire_loops[1].tool, 8);
    EXPECT_EQ(port.open_loops.size(), 1u);
}

TEST(RemoteShots, MuzzleFlashesStayBoundedAreDrawnAndGoOut) {
    PresentationRun run;
    GeneratedModels models(fixture_program().root());
    const network::Protocol168Roster roster = testing::roster_of({{0, 2, 0}, {1, 3, 0}});
    const std::uint8_t tool = 6;  // the rifle has a third-person muzzle
    models.add_class(0);
    models.add_weapon(tool, "held");
    models.add("kv6/muzzleflash_default.kv6");
    enter_live_roster(run, {{0, 2, 0}, {1, 3, 0}});
    NativeFrontendModule::Impl& impl = run.impl();
    // Player 1 comes back with the rifle, and the server's WorldUpdate moves
    // it.
    ASSERT_TRUE(run.deliver({created({1, 3, 0}, wire::Bytes{tool})})) << impl.status_message;
    ASSERT_TRUE(
        run.deliver({wire::world_update(100, {{1, {100.0f, 100.0f, 100.0f}, {1, 0, 0}, tool}})}))
        << impl.status_message;
    ASSERT_EQ(impl.live_match.roster.player(1)->tool_id, tool);
    // A call builds at most one rig, so a few may be needed. The bound of four keeps a rig that
    // cannot be built from looping for ever; the assertion after it then reports the reason.
    for (int tick = 0; tick < 4 && !impl.presentation_room->view().remote_rigs.rig(1); ++tick)
        impl.presentation_room->sync_remote_player_rigs(impl.live_match.roster);
    ASSERT_TRUE(impl.presentation_room->view().remote_rigs.rig(1)) << impl.status_message;
    const network::RemotePlayerReplica shooter = *impl.live_match.roster.player(1);
    // The loop's tick of this number, before the shots: the flashes are keyed
    // by its low 24 bits.
    core::TickContext numbered = presenting_tick(0x1234567);
    // The tick runs without presenting, so it sets the number that the flashes will carry without
    // rendering a frame in between.
    numbered.present = false;
    ASSERT_EQ(run.frontend->tick(numbered), 0) << impl.last_error;

    for (std::uint8_t shot = 0; shot < 40; ++shot)
        impl.presentation_room->present_remote_shot(shot_of(1, tool, shot), shooter);
    // 40 shots were presented and 32 flashes are kept. The draws counted below must come to the
    // same number, so each kept flash is really drawn.
    ASSERT_EQ(impl.presentation_room->view().remote_muzzle_flashes.size(), 32u);
    std::size_t flashes = 0;
    for (const render::WorldModelDraw& draw : impl.presentation_room->retail_effect_model_draws()) {
        if (tag_of(draw) != interpolation_tag::per_tick) continue;
        ++flashes;
        // Of the tick 0x1234567 the low 24 bits, 0x234567, remain below the per-tick tag 0x08.
        EXPECT_EQ(draw.key, 0x08234567u);
        EXPECT_FLOAT_EQ(draw.brightness, 1.6f);
    }
    EXPECT_EQ(flashes, 32u);
    impl.presentation_room->advance_tracers(0.04);
    EXPECT_EQ(impl.presentation_room->view().remote_muzzle_flashes.size(), 32u)
        << "a rifle's flash lasts 0.05 s";
    // 0.04 s was still under the 0.05 s that a flash lasts; with 0.02 s more it is 0.06 s and they
    // are gone.
    impl.presentation_room->advance_tracers(0.02);
    EXPECT_TRUE(impl.presentation_room->view().remote_muzzle_flashes.empty());
}

TEST(RemoteMotion, TheTickCarriesRemotePlayersAndWrecksOnBetweenServerUpdates) {
    PresentationRun run;
    GeneratedModels models(fixture_program().root());
    models.add_class(0);
    enter_live_roster(run, {{0, 2, 0}, {1, 3, 0}, {2, 3, 0}});
    NativeFrontendModule::Impl& impl = run.impl();
    // Player 1 stands ten cells up in the air: between updates it falls.
    const world::Vec3 start{100.5, 100.5, testing::generated_map_detail::terrain(100, 100) - 10.0};
    ASSERT_TRUE(run.deliver({wire::world_update(100, {{1, floats_at(start), {1, 0, 0}, 6}})}))
        << impl.status_message;
    for (int tick = 0; tick < 4 && !impl.presentation_room->view().remote_rigs.rig(1); ++tick)
        impl.presentation_room->sync_remote_player_rigs(impl.live_match.roster);
    ASSERT_TRUE(impl.presentation_room->view().remote_rigs.rig(1)) << impl.status_message;
    // The rig begins exactly at the place that the server gave. That makes any later difference
    // the work of the ticks.
    ASSERT_DOUBLE_EQ(impl.presentation_room->view().remote_rigs.rig(1)->motion.sample().position.z,
                     start.z);
    // Player 2's jetpack gave out: its wreck tumbles on.
    const std::uint32_t life = impl.live_match.roster.player(2)->generation;
    ASSERT_TRUE(impl.live_match.jetpack_deaths.begin(2, life, 66, {120.0, 120.0, 40.0}));
    // Kept by value, because the ticks change the entry in place. The entry is looked up again
    // afterwards for the same comparison.
    const world::JetpackDeathState wreck = *impl.live_match.jetpack_deaths.state(2);

    // Ten presenting ticks without a single packet in between, so whatever moves is carried on by
    // the client itself.
    for (std::uint64_t tick = 1; tick <= 10; ++tick)
        ASSERT_EQ(run.frontend->tick(presenting_tick(5000 + tick)), 0) << impl.last_error;

    // A greater z is further down.
    EXPECT_GT(impl.presentation_room->view().remote_rigs.rig(1)->motion.sample().position.z,
              start.z)
        << "it fell";
    const world::JetpackDeathState* later = impl.live_match.jetpack_deaths.state(2);
    ASSERT_TRUE(later);
    EXPECT_GT(later->elapsed, wreck.elapsed);
}

TEST(RemoteMotion, ACarriedShieldIsHeardWhereItsCarrierIsShown) {
    test::RecordingSoundPort* recording = nullptr;
    PresentationRun run(0, recording_sounds(recording));
    GeneratedModels models(fixture_program().root());
    models.add_class(0);
    enter_live_roster(run, {{0, 2, 0}, {1, 3, 0}});
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(recording && impl.audio_ready) << impl.status_message;
    test::RecordingSoundPort& port = *recording;
    // The place that the rig is built at. The roster is later moved 40 cells away in x and y
    // without a sync, so the two can be told apart by the sound's position.
    const world::Vec3 shown{100.5, 100.5, 30.0};
    ASSERT_TRUE(run.deliver({wire::world_update(100, {{1, floats_at(shown), {1, 0, 0}, 52}})}))
        << impl.status_message;
    for (int tick = 0; tick < 4 && !impl.presentation_room->view().remote_rigs.rig(1); ++tick)
        impl.presentation_room->sync_remote_player_rigs(impl.live_match.roster);
    ASSERT_TRUE(impl.presentation_room->view().remote_rigs.rig(1)) << impl.status_message;
    // The roster has moved on; the rig still shows the player where it was.
    ASSERT_TRUE(impl.live_match.roster.update_world_state(
        row_of(1, {140.5, 140.5, 30.0}, {1.0, 0.0, 0.0}, 52, 0), std::nullopt, false));
    // The server's riot shield 77, which player 1 carries (ChangeEntity's
    // target), then a bullet's HitEntity on it.
    constexpr std::uint16_t shield = 77;
    impl.live_room->handle_live_packet(quarrion::testing::wire::create_entity(shield, 39));
    impl.live_room->handle_live_packet(std::vector<std::uint8_t>{16, shield, 0, 5, 1});
    // The shield has to be known as attached before it is hit; without a carrier there would be no
    // rig to take the position from.
    ASSERT_EQ(impl.cue_room->view().sound.world_entities.entity_attachments.count(shield), 1u)
        << impl.status_message;
    // Drops the sounds made up to here, so that the single call counted below is the one the hit
    // caused.
    port.calls.clear();
    impl.live_room->handle_live_packet(
        std::vector<std::uint8_t>{20, shield, 0, 0, 0, 0, 0, 0, 0, 1});
    ASSERT_EQ(port.calls.size(), 1u);
    // 100.5 and not the roster's 140.5: the sound comes from where the player is seen, so ear and
    // eye agree between updates.
    EXPECT_FLOAT_EQ(port.calls.front().position.x, static_cast<float>(shown.x));
    EXPECT_FLOAT_EQ(port.calls.front().position.y, static_cast<float>(shown.y));
}

TEST(CrateParachutes, ACanopyShowsOnlyWhileADroppingCrateBrakes) {
    PresentationRun run;
    GeneratedModels models(fixture_program().root());
    models.add(std::string(world::crate_parachute_part.file));
    world::TutorialWorldSession& session = run.enter_world(true, true);
    NativeFrontendModule::Impl& impl = run.impl();
    const world::Vec3 eye = session.eye_position();
    struct Case {
        world::CrateDropState drop;
        std::size_t canopies;
    };
    // The three flags differ by one from row to row, so each step of a drop is seen by itself. A
    // canopy needs the brake on, the last two cells not yet reached and the drop still going on;
    // any other mix shows none.
    const Case cases[] = {{{false, false, true}, 0},   // free fall, high up
                          {{true, false, true}, 1},    // braking
                          {{true, true, true}, 0},     // the last two cells
                          {{true, false, false}, 0}};  // landed
    constexpr std::uint64_t crate = 900;
    for (const Case& c : cases) {
        world::LocalEntity entity;
        entity.id = crate;
        entity.kind = 4;  // a health crate
        // Twenty cells above the eye, since z grows downwards, and three to the side.
        entity.position = {eye.x + 3.0, eye.y, eye.z - 20.0};
        entity.face = 4;
        entity.active = true;
        entity.crate_drop = c.drop;
        // The cases share one id, so the crate of the case before is taken out first and the new
        // drop state is applied to an entity that starts afresh.
        session.take_server_entity(crate);
        ASSERT_TRUE(session.apply_server_entity(entity));
        std::size_t canopies = 0;
        for (const render::WorldModelDraw& draw :
             impl.presentation_room->retail_effect_model_draws()) {
            // Picks out the draws of this crate's canopy by tag and id, as the same call also
            // returns other effects.
            if (draw.key != interpolation_key(interpolation_tag::crate_parachute, crate)) continue;
            ++canopies;
            // Element 12 is the x of the matrix's translation, so the canopy hangs straight over
            // the crate.
            EXPECT_FLOAT_EQ(draw.transform[12], static_cast<float>(entity.position.x));
        }
        EXPECT_EQ(canopies, c.canopies);
    }
}

TEST(HudFeed, UnlimitedBlocksFollowTheLocalPlayersTeam) {
    // The server's StateData gives teams 2 and 3 their rule bits; then it
    // creates the local player on one team and on another, and each time the
    // toolbar's blocks follow the team it is on.
    struct Case {
        std::array<bool, 2> flags;  // teams 2 and 3
        std::array<std::uint8_t, 2> teams;
        std::array<bool, 2> unlimited;
    };
    // In the third case both teams have the bit, but the second step puts the player on team 0,
    // which the StateData gives no such rule, so the blocks are limited again. The rule follows
    // the player's team and is not kept from the team before.
    const Case cases[] = {{{true, false}, {2, 3}, {true, false}},
                          {{false, true}, {2, 3}, {false, true}},
                          {{true, true}, {2, 0}, {true, false}}};
    constexpr std::uint8_t infinite_blocks_bit = 1U << team_rule_flag::infinite_blocks;
    for (const Case& c : cases) {
        quarrion::testing::HandshakeScript script;
        for (std::size_t k = 0; k < 2; ++k) {
            // Cleared before it is set, so that the outcome depends on the case alone and not on
            // the flags that the default match state comes with. The team's other rule bits are
            // left as they are.
            script.match.teams[k].flags &= static_cast<std::uint8_t>(~infinite_blocks_bit);
            if (c.flags[k]) script.match.teams[k].flags |= infinite_blocks_bit;
        }
        JoinedMatch match(script);
        ASSERT_TRUE(match.playing) << match.status();
        LiveClient& run = *match.run;
        for (std::size_t step = 0; step < 2; ++step) {
            ASSERT_TRUE(run.deliver(match.server, {local_created(c.teams[step], false)}) &&
                        run.tick())
                << match.status();
            EXPECT_EQ(run.impl().world->unlimited_blocks, c.unlimited[step])
                << "team " << int(c.teams[step]);
        }
    }
}

// The first catalogue tool of a category.
std::uint8_t first_tool_of(std::uint8_t category) {
    // The loop stops before 255: with <= the 8-bit counter would wrap to 0 and never end. The
    // result 0 stands for no tool found, so a caller checks for it and cannot tell it from tool 0.
    for (std::uint8_t tool = 0; tool < 255; ++tool)
        if (const world::WeaponDefinition* d = world::find_weapon_definition(tool);
            d && d->category == category)
            return tool;
    return 0;
}

TEST(HudFeed, AHeldBuildingToolShowsWhatItsPlacementCostsAndWhyItIsRefused) {
    struct Case {
        const char* name;
        std::uint8_t category;
        double pitch;  // degrees, positive looks down
        std::int32_t count;
        bool sufficient;
        const char* hint;  // the placement hint shown, or none
    };
    // Aiming at the sky gives the out-of-reach hint for both tools, but the counter differs: the
    // plain block is reported as not sufficient, while the flare block keeps its cost of 10 and
    // counts as sufficient. The hint and the counter have to be read separately.
    const Case cases[] = {
        {"a block on the ground before the feet", world::weapon_category::block, 70.0, 1, true,
         nullptr},
        {"a block aimed at the sky", world::weapon_category::block, -80.0, 1, false,
         "BLOCK_PLACE_OUT_OF_REACH"},
        {"a flare block costs ten", world::weapon_category::flare_block, 70.0, 10, true, nullptr},
        {"a flare aimed at the sky", world::weapon_category::flare_block, -80.0, 10, true,
         "BLOCK_PLACE_OUT_OF_REACH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresentationRun run;
        world::TutorialWorldSession& session = run.enter_world();
        NativeFrontendModule::Impl& impl = run.impl();
        const std::uint8_t tool = first_tool_of(c.category);
        ASSERT_NE(tool, 0);
        run.select(tool);
        // Only the pitch is changed. The tick after it lets the session work out the new aim
        // before the sync feeds the counter and the hint from it.
        session.set_look_angles(session.yaw(), c.pitch);
        session.tick();
        impl.presentation_room->sync_view_model();
        EXPECT_TRUE(impl.hud_room->view().counter.visible);
        EXPECT_EQ(impl.hud_room->view().counter.count, c.count);
        EXPECT_EQ(impl.hud_room->view().counter.sufficient, c.sufficient);
        // The expected text goes through the same localisation as the HUD's, so the test does not
        // depend on the wording. Without a hint the message has to be empty, not left over.
        EXPECT_EQ(impl.hud_room->view().background_message,
                  c.hint ? impl.localized_text(c.hint) : "");
    }
}

TEST(SelectionMusic, TheFirstTeamChoiceOfAMatchPlaysItsStartJingleOnce) {
    struct Case {
        bool classic;
        const char* jingle;
    };
    const Case cases[] = {{false, "mu_start_game"}, {true, "classic_mu_start_game"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jingle);
        // The server is joined from the browser, whose list says whether it
        // plays the classic rules.
        quarrion::testing::Protocol168TestServer game;
        ASSERT_TRUE(game.start(quarrion::testing::join_and_spawn_steps()));
        quarrion::testing::HttpsServer list(quarrion::testing::ServerScheme::https);
        // The list has a single entry, which points at the loopback game server through the port
        // it was given at its start. For that the game server has to be running before the list is
        // written.
        list.set_routes(
            {{"/serverlist/",
              {{"body", R"({"value":[{"ip":"127.0.0.1","port":)" + std::to_string(game.port()) +
                            R"(,"name":"Alpha","map":"Harbor","players":3,"max_players":16,)"
                            R"("game_mode":"ctf","password":false,"classic":)" +
                            (c.classic ? "true" : "false") + "}]}"}}}});
        test::RecordingSoundPort* recording = nullptr;
        NativeFrontendConfig config = recording_sounds(recording);
        config.server_list_url = list.url("/serverlist/");
        config.ca_file = list.ca_file().string();
        // Together with the broadcast switched off, this keeps servers of the local network out of
        // the browser, so that "Alpha" is the one row to find.
        config.lan_discovery_ports = {1};
        config.lan_discovery_broadcast = false;  // this computer only
        FrontendDriver app(std::move(config));
        ASSERT_TRUE(app.start());
        const NativeFrontendModule::Impl& impl = app.impl();
        ASSERT_TRUE(recording && impl.audio_ready) << impl.status_message;
        ASSERT_TRUE(app.click_text("JOIN_MATCH"));
        ASSERT_TRUE(app.click_text("SERVER_BROWSER"));
        ASSERT_TRUE(app.tick_until_drawn("Alpha")) << app.words();
        // The row's place is taken after the screen has settled. A rectangle read during a
        // transition would send the clicks to where the row no longer is.
        ASSERT_TRUE(app.settle());
        const std::optional<ui::DrawRect> row = app.text_rect("Alpha");
        ASSERT_TRUE(row) << app.words();
        const std::optional<WindowPoint> at = window_centre(impl, *row);
        ASSERT_TRUE(at);
        // The window reports the first press of a double click as a single one.
        const auto step = [&] { return app.tick(); };
        ASSERT_TRUE(click_window(app.port, step, *at, 1) && click_window(app.port, step, *at, 2));
        ASSERT_TRUE(impl.live_match.active_request);
        // Shows that the list's flag made it into the join request, which the choice of the jingle
        // depends on.
        ASSERT_EQ(impl.live_match.active_request->classic, c.classic);
        ASSERT_TRUE(app.tick_until([&] {
            // The map is in and the loading screen waits for START. The jingle must not have been
            // heard by then, so the count is taken right at this point.
            return impl.live_match.world_map_waiting &&
                   impl.live_room->view().match_loading.snapshot().ready;
        })) << impl.status_message;
        test::RecordingSoundPort& port = *recording;
        const auto jingles = [&] {
            // Counted by the exact name, so the other rules' jingle would leave the count at 0 and
            // fail the case.
            std::size_t n = 0;
            for (const test::SoundCall& call : port.of("named"))
                n += call.name == c.jingle;
            return n;
        };
        EXPECT_EQ(jingles(), 0U) << "not while loading";
        ASSERT_TRUE(app.click_text("START"));
        ASSERT_TRUE(app.settle());
        ASSERT_EQ(app.screen(), FrontendScreen::ChangeTeam);
        // Three more ticks on the same screen, so a jingle that was started again on each tick
        // would show as more than one.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(app.tick());
        EXPECT_EQ(jingles(), 1U) << "once, on the match's first team choice";
        // In the world and back at the team choice: no start any more.
        ASSERT_TRUE(app.click_text("Join Team Green"));
        ASSERT_TRUE(app.settle());
        ASSERT_EQ(app.screen(), FrontendScreen::ClassSelection) << app.words();
        ASSERT_TRUE(app.click_text("SELECT"));
        ASSERT_TRUE(app.tick_until([&] { return app.screen() == FrontendScreen::GameHud; }));
        ASSERT_TRUE(app.settle());
        // The key is looked up from the settings, so the test holds for any binding. The way back
        // leads to the same screen as before, this time from a match already being played.
        ASSERT_TRUE(app.press_key(app.key_of(settings::ControlAction::change_team)));
        ASSERT_TRUE(app.settle());
        ASSERT_EQ(app.screen(), FrontendScreen::ChangeTeam);
        ASSERT_TRUE(app.tick());
        EXPECT_EQ(jingles(), 1U);
    }
}

TEST(UgcHelp, AMapEditorMatchWelcomesOnceAndTheWelcomeHoldsOffTheToolsHelp) {
    quarrion::testing::HandshakeScript script;
    script.initial_info.ugc_role = 1;  // a map editing match
    JoinedMatch match(script);
    ASSERT_TRUE(match.playing) << match.status();
    LiveClient& run = *match.run;
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(run.tick());
    EXPECT_TRUE(impl.hud_room->view().help_open);
    ASSERT_FALSE(impl.hud_room->view().help_lines.empty());
    EXPECT_TRUE(impl.hud_room->view().help_lines.front().starts_with("Welcome to the Map Creator."))
        << impl.hud_room->view().help_lines.front();
    // The whole text is kept, because the check at the end wants the same lines and not merely
    // some help that is open.
    const std::vector<std::string> welcome = impl.hud_room->view().help_lines;
    // The wheel takes the next tool.
    const std::optional<std::uint8_t> held = impl.world->selected_tool_id();
    platform::WindowEvent turned = event_of(platform::WindowEventType::mouse_wheel);
    turned.delta_y = -1.0F;
    ASSERT_TRUE(run.tick_with({turned}));
    ASSERT_TRUE(run.tick_until([&] { return impl.world->selected_tool_id() != held; }));
    // One more tick with the new tool in hand, which gives its own help the chance to push the
    // welcome aside.
    ASSERT_TRUE(run.tick());
    EXPECT_EQ(impl.hud_room->view().help_lines, welcome) << "the welcome stays until it is closed";
}

TEST(Minimap, TheTeardownReleasesTheOverviewOfTheMapThatWent) {
    PresentationRun run;
    run.enter_world();
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(impl.presentation_room->sync_minimap_texture()) << impl.status_message;
    // Built before the teardown, which replaces the name of the texture. Afterwards the old key
    // could no longer be derived from the frontend.
    const std::string old_key =
        texture_key(impl.minimap_texture_key, render::TextureFilter::linear);
    ASSERT_TRUE(impl.sprites.contains(old_key));
    impl.world_room->teardown_world();
    EXPECT_FALSE(impl.sprites.contains(old_key));
    // The next map's overview will go by another name, so it cannot be mistaken for a texture of
    // the map that was released.
    EXPECT_NE(texture_key(impl.minimap_texture_key, render::TextureFilter::linear), old_key);
}

TEST(ViewModel, TheTutorialPistolSightsThroughItsSightAndPinAndADebugViewFollowsItsClass) {
    PresentationRun run;
    GeneratedModels models(fixture_program().root());
    models.add_weapon(17, "view");
    models.add_weapon(17, "held");
    models.add("kv6/weapons/pistol/sight.kv6", 2);
    models.add("kv6/weapons/pistol/sight_pin.kv6", 1);
    NativeFrontendModule::Impl& impl = run.impl();
    // Called by hand after the files were generated: the sight and pin were not there when the
    // frontend started.
    impl.world_room->load_tool_meshes();
    ASSERT_TRUE(impl.presentation_room->view().pistol_view_meshes[0] &&
                impl.presentation_room->view().pistol_view_meshes[1]);
    // The sight was generated from a cube of 2 and the pin from a cube of 1. The expected vertex
    // counts are worked out from the same cubes, so files read in the wrong order would be
    // noticed.
    const world::ChunkMesh sight = runtime_model_mesh(testing::cube_model(2));
    const world::ChunkMesh pin = runtime_model_mesh(testing::cube_model(1));
    EXPECT_EQ(impl.presentation_room->view().pistol_view_meshes[0]->mesh.vertices.size(),
              sight.vertices.size());
    EXPECT_EQ(impl.presentation_room->view().pistol_view_meshes[1]->mesh.vertices.size(),
              pin.vertices.size());

    // The debug view is chosen before the session's class is known.
    for (int step = 0; step < 3; ++step)
        ASSERT_TRUE(run.press_debug_view_key());
    // Each press moves the mode on by one, so three presses from 0 give 3.
    ASSERT_EQ(impl.presentation_room->view().debug_view_mode, 3);
    world::TutorialWorldSession& session = run.enter_world(false);
    impl.presentation_room->sync_view_model();
    // The sync sees the session's class for the first time and treats it as a change, which sets
    // the chosen view back to 0. The second round makes the same choice with the class already
    // known, and there the next sync keeps it.
    EXPECT_EQ(impl.presentation_room->view().debug_view_mode, 0)
        << "a new class starts with its own arms";
    for (int step = 0; step < 3; ++step)
        ASSERT_TRUE(run.press_debug_view_key());
    ASSERT_EQ(impl.presentation_room->view().debug_view_mode, 3);
    impl.presentation_room->sync_view_model();
    EXPECT_EQ(impl.presentation_room->view().debug_view_mode, 3)
        << "the same class keeps the chosen view";
    (void)session;
}

TEST(WorldOverlays, ObjectiveZonesShowToTheirTeamAndBreatheWithTheHud) {
    PresentationRun run;
    enter_live_roster(run, {{0, 2, 0}});
    NativeFrontendModule::Impl& impl = run.impl();
    // Adds a box four cells wide straight to the match's table, which is keyed by its two corners.
    // The different x values keep the three zones apart there and let the draws below be
    // recognised.
    const auto add_zone = [&](std::uint8_t team, std::int16_t x) {
        network::MinimapZonePacket zone;
        zone.zone_byte_a = team;
        zone.color = {255, 51, 0};
        zone.minimum = {x, 10, 20};
        zone.maximum = {static_cast<std::int16_t>(x + 4), 14, 30};
        zone.flag = true;
        impl.live_match.minimap_zones[{zone.minimum[0], zone.minimum[1], zone.minimum[2],
                                       zone.maximum[0], zone.maximum[1], zone.maximum[2]}] = {zone,
                                                                                              {}};
    };
    add_zone(0, 100);  // every team
    add_zone(2, 200);  // ours
    add_zone(3, 300);  // theirs
    // The HUD's tick turns the pulse: through its top, its middle and its
    // bottom.
    for (const double phase : {0.0, 1.5707963, 4.712389}) {
        // Ticks the HUD until the phase has passed the wanted point. The 100 ticks are a bound,
        // and the assertion after the loop tells a pulse that stands still from one that is merely
        // slow.
        for (int t = 0; t < 100 && impl.hud_room->view().minimap.zone_pulse_phase < phase; ++t)
            impl.hud_room->tick();
        ASSERT_GE(impl.hud_room->view().minimap.zone_pulse_phase, phase);
        const std::vector<render::ZoneVolumeDraw> zones =
            impl.presentation_room->objective_zone_draws();
        // Two of the three: the zone of team 0 is for everyone and the one of team 2 is the
        // viewer's own, while that of team 3 is left out.
        ASSERT_EQ(zones.size(), 2u);
        EXPECT_FLOAT_EQ(zones[0].corner_a[0], 100.0f);
        // The second draw is the zone that starts at x = 200 and, being four wide, ends at 204.
        EXPECT_FLOAT_EQ(zones[1].corner_b[0], 204.0f);
        // The colour's bytes become fractions: 51 / 255 = 0.2.
        EXPECT_FLOAT_EQ(zones[1].color[1], 0.2f);
        EXPECT_EQ(zones[1].solid, 1);
        // The opacity breathes between 0.1 and 0.5. The small allowance is for float rounding at
        // the two ends, which the chosen phases come close to.
        EXPECT_GE(zones[0].alpha, 0.1f - 1e-6f);
        EXPECT_LE(zones[0].alpha, 0.5f + 1e-6f);
    }
    // The viewer leaves the match's roster: without a team it sees them all.
    const std::uint8_t left[] = {64, 0};
    impl.live_room->handle_live_packet(left);
    EXPECT_EQ(impl.presentation_room->objective_zone_draws().size(), 3u);
    ASSERT_TRUE(run.frame(1)) << impl.last_error;
    EXPECT_EQ(impl.presentation_room->view().world_view.zones.size(), 3u);
}

TEST(WorldFrame, AnOpenParachuteHangsAboveTheEyeUnlessTheDeathCameraRuns) {
    PresentationRun run;
    GeneratedModels models(fixture_program().root());
    models.add("kv6/parachute_firstperson.kv6");
    world::TutorialWorldSession& session = run.enter_world(true, true);
    NativeFrontendModule::Impl& impl = run.impl();
    // The model file is there already, so it is the closed parachute and not a missing mesh that
    // keeps the draw away.
    EXPECT_FALSE(impl.presentation_room->local_parachute_draw()) << "no parachute";
    const std::uint8_t parachute[] = {72};
    // The session has to carry the parachute before the server's state can open it, hence this
    // order of the two calls.
    session.sync_movement_equipment(parachute);
    session.apply_server_movement_state(0, 1, 255, std::nullopt);  // opened
    ASSERT_TRUE(session.player().parachute_open);
    const std::optional<render::WorldModelDraw> chute =
        impl.presentation_room->local_parachute_draw();
    ASSERT_TRUE(chute) << impl.presentation_room->view().weapon_view_model.error;
    EXPECT_EQ(chute->slot, world_model_slots::first_person_parachute);
    // Element 14 is the z of the translation. As z grows downwards, taking 1.5 from the eye's
    // height hangs the canopy above it.
    EXPECT_FLOAT_EQ(chute->transform[14], static_cast<float>(session.eye_position().z - 1.5));
    ASSERT_TRUE(run.frame(1));
    const auto has_chute = [&] {
        // The canopy is told by its key, the tag 0x06 with index 0. There is one local player, so
        // the key needs no number.
        return std::any_of(impl.presentation_room->view().world_view.world_models.begin(),
                           impl.presentation_room->view().world_view.world_models.end(),
                           [](const render::WorldModelDraw& d) { return d.key == 0x06000000u; });
    };
    EXPECT_TRUE(has_chute());
    // Nothing closes the parachute in between, so its absence from the second frame comes from the
    // death camera.
    impl.presentation_room->begin_local_death(std::nullopt, std::nullopt, false);
    ASSERT_TRUE(impl.presentation_room->view().death_camera.active());
    ASSERT_TRUE(run.frame(2));
    EXPECT_FALSE(has_chute());
}

}  // namespace
}  // namespace quarrion::frontend
