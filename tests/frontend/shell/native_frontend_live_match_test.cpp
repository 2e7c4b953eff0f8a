// The live match end to end in one process: the frontend over the scripted
// window and the recording device joins the loopback test server through the
// --connect path, loads its map, spawns, sends its state and leaves.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <variant>

#include "frontend/input/scancodes.h"
#include "frontend/localization/english_text.h"
#include "frontend/match/live_match_limits.h"
#include "frontend/presentation/models/world_model_slots.h"
#include "frontend/presentation/view_model/placement_queries.h"
#include "frontend/screens/menus/menu_draw.h"
#include "frontend/screens/menus/pause_menu_model.h"
#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/frame_trace.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/settings/settings_key_names.h"
#include "frontend/shell/world/world_room.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "network/protocol168/packets/runtime.h"
#include "network/protocol168/packets/tool_actions.h"
#include "network/protocol168/packets/weapons.h"
#include "network/protocol168/replicas/terrain_replica.h"
#include "platform/hosting/local_server_launch_config.h"
#include "platform/hosting/local_server_process.h"
#include "platform/hosting/local_server_status.h"
#include "render/gpu/device.h"
#include "render/world/world_renderer_impl.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/loopback_live_match.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/network/protocol168/wire_fixtures.h"
#include "tests/support/https_server.h"
#include "tests/support/process.h"
#include "tests/support/recording_sound_port.h"
#include "tests/support/temp_dir.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/entity_rules.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {
namespace {

using shell_fixture::fixture_program;
using shell_fixture::FixtureProgram;
using shell_fixture::key_event;
using shell_fixture::LiveClient;
using shell_fixture::presenting_tick;
using shell_fixture::ScriptedPort;
using shell_fixture::with_recorded_sound;

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
namespace wire = quarrion::testing::wire;
using quarrion::testing::ClientPacket;
using quarrion::testing::HandshakeScript;
using quarrion::testing::Protocol168TestServer;
using quarrion::testing::ServerStep;

// The standard handshake, then the spawn the player's start asks for: on
// the generated map's ground, whose top at column (128, 129) is z 208.
std::vector<ServerStep> join_script(HandshakeScript script = {}) {
    std::vector<ServerStep> steps = quarrion::testing::handshake_steps(script);
    steps.push_back(ServerStep::await(15));
    steps.push_back(
        ServerStep::send(wire::create_player(7, 2, 1, "Local", {11, 2}, {128.0f, 129.0f, 205.0f})));
    steps.push_back(ServerStep::await(4));
    return steps;
}

std::uint32_t sequence_of(const Bytes& client_data) {
    return static_cast<std::uint32_t>(client_data[1]) | (std::uint32_t{client_data[2]} << 8) |
           (std::uint32_t{client_data[3]} << 16) | (std::uint32_t{client_data[4]} << 24);
}

std::vector<Bytes> client_data_after(const Protocol168TestServer& server, std::size_t skip) {
    std::vector<Bytes> out;
    std::size_t seen = 0;
    for (const ClientPacket& packet : server.received())
        if (!packet.packet.empty() && packet.packet[0] == 4 && seen++ >= skip)
            out.push_back(packet.packet);
    return out;
}

// CreateEntity(21) of a kind at a position, owned by player 3 of team 3.
Bytes entity_at(std::uint16_t id, std::uint8_t kind, std::array<double, 3> position) {
    stand_in::wire::EntityFields entity;
    entity.id = id;
    entity.kind = kind;
    entity.team = 3;
    entity.owner = 3;
    entity.position = position;
    return stand_in::wire::create_entity(entity);
}

// ChangeEntity(16) naming the player an entity rides on; 255 names none.
Bytes change_target(std::uint16_t id, std::uint8_t target) {
    Bytes out{16};
    wire::u16(out, id);
    out.insert(out.end(), {5, target});
    return out;
}

// DestroyEntity(19).
Bytes destroy_entity_packet(std::uint16_t id) {
    Bytes out{19};
    wire::u16(out, id);
    return out;
}

TEST(LiveMatch, JoinsLoadsTheMapSpawnsSendsItsStateAndLeaves) {
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(join_script()));
    // The public list names this server and one more on another address, each
    // with its ping so that neither is asked for one.
    quarrion::testing::HttpsServer list(quarrion::testing::ServerScheme::https);
    const std::string port = std::to_string(server.port());
    list.set_routes(
        {{"/serverlist/",
          {{"body", R"({"value":[{"ip":"127.0.0.1","port":)" + port +
                        R"(,"ping":20},{"ip":"127.0.0.2","port":)" + port + R"(,"ping":20}]})"}}}});
    NativeFrontendConfig config = fixture_program().config();
    config.server_list_url = list.url("/serverlist/");
    config.ca_file = list.ca_file().string();
    LiveClient client(server.port(), {}, std::move(config));
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.state();

    ASSERT_TRUE(client.tick_until([&] { return client.loaded(); })) << impl.status_message;
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
    EXPECT_TRUE(client.state().live_room->live_match_running());
    ASSERT_TRUE(impl.map);
    const world::VxlLoadResult sent = world::VxlMap::load(wire::generated_vxl());
    ASSERT_TRUE(sent.map) << sent.error;
    EXPECT_EQ(impl.map->save(), sent.map->save()) << "the client holds the server's map";
    // Every chunk of the map went through the live match's own upload, which
    // keeps its size for the re-mesh budget.
    const auto& meshed = client.state().live_room->view().remesh.vertices;
    EXPECT_EQ(std::count_if(meshed.begin(), meshed.end(), [](const auto& v) { return v; }),
              static_cast<std::ptrdiff_t>(meshed.size()));
    const network::RemotePlayerReplica* other = client.live().roster.player(3);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->name, "Other");
    EXPECT_EQ(other->team, 3);
    EXPECT_EQ(impl.world, nullptr) << "no session before the server spawns the player";
    const std::vector<Bytes> handshake = client_data_after(server, 0);
    ASSERT_EQ(handshake.size(), 1U) << "the handshake's own state packet";

    // The server whose world loaded is in this run's history: the browser
    // marks it when a list names it.
    const std::string joined = "zhq://127.0.0.1:" + std::to_string(server.port());
    EXPECT_TRUE(impl.browser_room->view().joined_servers.contains(joined));
    client.impl().browser_room->handle_server_browser_click({300, 480},
                                                            1);  // the browser's REFRESH
    // The list's answer comes in its own time: the ticks keep the loop's
    // period meanwhile, as the silent-server watchdog counts them, so a slow
    // answer on a busy machine is not thirty silent seconds of quick ticks.
    client.paced = true;
    ASSERT_TRUE(client.tick_until(
        [&] { return !impl.browser_room->view().server_browser.refreshing(); }, false, 30s))
        << impl.browser_room->view().browser_status;
    client.paced = false;
    ASSERT_EQ(impl.browser_room->view().server_browser.servers().size(), 2U);
    for (const ServerBrowserEntry& entry : impl.browser_room->view().server_browser.servers())
        EXPECT_EQ(entry.history, entry.identifier() == joined) << entry.identifier();

    // START opens the team choice and builds no session; the chosen team and
    // class go out as the loadout and the spawn request, and the server's
    // answer builds the session.
    ASSERT_TRUE(shell_fixture::click_drawn_text(
        client.window, impl, [&] { return client.tick(); }, "START"));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::ChangeTeam);
    EXPECT_TRUE(impl.overlays_room->change_team_model().state.joining);
    EXPECT_EQ(impl.world, nullptr);
    EXPECT_FALSE(client.state().live_room->view().awaiting_spawn);
    const std::optional<ClientPacket> in_menu = server.wait_for(110);
    ASSERT_TRUE(in_menu);
    EXPECT_EQ(in_menu->packet, (Bytes{110, 1}));
    ASSERT_TRUE(client.choose_team(ChangeTeamAction::Team2)) << impl.status_message;
    EXPECT_TRUE(client.state().live_room->view().awaiting_spawn);
    ASSERT_TRUE(impl.live_room->view().submitted_selection);
    const std::optional<ClientPacket> loadout = server.wait_for(13);
    ASSERT_TRUE(loadout);
    EXPECT_EQ(loadout->packet[2], impl.live_room->view().submitted_selection->class_id);
    const std::optional<ClientPacket> spawn = server.wait_for(15);
    ASSERT_TRUE(spawn);  // the handshake's
    const std::optional<ClientPacket> start = server.wait_for(15);
    ASSERT_TRUE(start);
    ASSERT_GE(start->packet.size(), 3U);
    EXPECT_EQ(start->packet[1], 3) << "team";
    EXPECT_EQ(start->packet[2], impl.live_room->view().submitted_selection->class_id) << "class";
    ASSERT_TRUE(client.tick_until([&] { return impl.world != nullptr; })) << impl.status_message;
    EXPECT_TRUE(client.live().local_player_spawned);
    // The session stands where the server's CreatePlayer put the player (the
    // first world step may settle it on the ground by a fraction of a cell),
    // as the class it gave, predicted by the server.
    const network::RemotePlayerReplica& local = *client.live().roster.player(7);
    EXPECT_EQ(impl.world->player().position.x, local.position.x);
    EXPECT_EQ(impl.world->player().position.y, local.position.y);
    EXPECT_NEAR(impl.world->player().position.z, local.position.z, 0.5);
    EXPECT_EQ(impl.world->debug_class_id(), local.class_id);
    EXPECT_FALSE(client.live().world_map_waiting);
    EXPECT_FALSE(impl.live_room->view().initial_player_submitted);

    ASSERT_TRUE(client.tick_until([&] { return client_data_after(server, 1).size() >= 10; }));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameHud);
    const std::vector<Bytes> sent_state = client_data_after(server, 1);
    const std::uint32_t first = sequence_of(handshake.front()) + 1;
    for (std::size_t i = 0; i < sent_state.size(); ++i) {
        const Bytes& packet = sent_state[i];
        ASSERT_GE(packet.size(), 16U);
        const std::uint32_t s = sequence_of(packet);
        EXPECT_EQ(s, first + i) << "one sequence a tick, on from the handshake's";
        EXPECT_EQ(packet[5] & 0x7F, 7) << "the local player";
        EXPECT_EQ(packet[6], impl.world->selected_tool_id().value_or(0)) << "the selected tool";
        EXPECT_EQ(packet[13], (s + 7) % 16);
        EXPECT_NE(packet[15] & 0x10, 0) << "the full form";
    }

    // The world step keeps the clock in step: one ClockSync a second at 60 Hz.
    const auto clock_syncs = [&] {
        std::size_t count = 0;
        for (const ClientPacket& packet : server.received())
            count += !packet.packet.empty() && packet.packet[0] == 0;
        return count;
    };
    // Whatever the accumulator's phase, 120 ticks of a sixtieth cross two
    // whole seconds.
    const std::size_t syncs_before = clock_syncs();
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE(client.tick());
    for (std::size_t i = 0; i < syncs_before + 2; ++i)
        ASSERT_TRUE(server.wait_for(0)) << "ClockSync " << i + 1;
    EXPECT_FALSE(server.wait_for(0, 300ms)) << "no third ClockSync in 120 ticks";

    client.frontend->stop();
    EXPECT_TRUE(server.wait_disconnected()) << "the server sees the client go";
    EXPECT_EQ(impl.live_room->view().connection, nullptr);
}

// The texts of the loading screen's list, as the frame draws them.
std::vector<ui::TextDrawCommand> drawn_texts(const NativeFrontendModule::Impl& impl) {
    std::vector<ui::TextDrawCommand> texts;
    const ui::DrawList list = impl.build_screen_draw_list(FrontendScreen::GameLoading, {800, 600});
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command)) texts.push_back(*text);
    return texts;
}

std::optional<ui::DrawRect> drawn_at(const NativeFrontendModule::Impl& impl,
                                     std::string_view text) {
    for (const ui::TextDrawCommand& command : drawn_texts(impl))
        if (command.text == text) return command.rect;
    return std::nullopt;
}

// Where a text lies, up to the fraction of a pixel the screen's layout
// overrides may move it.
bool near(const std::optional<ui::DrawRect>& drawn, ui::DrawRect expected) {
    return drawn && std::abs(drawn->x - expected.x) < 1 && std::abs(drawn->y - expected.y) < 1 &&
           std::abs(drawn->width - expected.width) < 1 &&
           std::abs(drawn->height - expected.height) < 1;
}

TEST(LiveMatch, ThePasswordPromptIsDrawnOverTheLoadingScreenAndTypedIntoMasked) {
    HandshakeScript script;
    script.password = "pw";
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(join_script(script)));
    LiveClient client(server.port());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.state();
    ASSERT_TRUE(client.tick_until([&] { return client.live().password_prompt_open; }))
        << impl.status_message;
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
    ASSERT_TRUE(shell_fixture::settle_screens(impl, [&] { return client.tick(); }))
        << "the boot screen gives way to the loading screen";
    EXPECT_TRUE(near(drawn_at(impl, "SERVER_PASSWORD_PROMPT"), {72, 400, 348, 20}));
    EXPECT_FALSE(drawn_at(impl, "SERVER_PASSWORD_WRONG")) << "nothing was refused yet";

    platform::WindowEvent typed = shell_fixture::event_of(platform::WindowEventType::text_input);
    typed.text = "pw";
    ASSERT_TRUE(client.tick_with({typed}));
    EXPECT_TRUE(near(drawn_at(impl, "LITERAL|**"), {70, 400, 350, 20}));
    EXPECT_FALSE(drawn_at(impl, "SERVER_PASSWORD_PROMPT")) << "the hint gives way to the entry";
    for (const ui::TextDrawCommand& text : drawn_texts(impl))
        EXPECT_EQ(text.text.find("pw"), std::string::npos) << "never the password itself";

    ASSERT_TRUE(
        client.tick_with({key_event(platform::WindowEventType::key_down, scancode::return_key)}));
    const std::optional<ClientPacket> password = server.wait_for(113);
    ASSERT_TRUE(password);
    EXPECT_EQ(password->packet, (Bytes{113, 'p', 'w', 0}));
    EXPECT_FALSE(drawn_at(impl, "LITERAL|**")) << "the prompt closed with the answer";
    ASSERT_TRUE(client.tick_until([&] { return client.loaded(); })) << impl.status_message;
}

TEST(LiveMatch, TheServersCaptionsReachTheLoadingScreensModeTab) {
    struct Case {
        std::array<std::string, 5> mode_strings;
        std::array<std::string, 3> captions;
    };
    const Case cases[] = {
        // The server's words, its older prefix brought in line; an empty
        // caption keeps the mode's own.
        {{"ctf", "", "OC_INFOGRAPHIC_TEXT1", "", "Hold the bridge"},
         {"OCC_INFOGRAPHIC_TEXT1", "CTF_INFOGRAPHIC_TEXT2", "Hold the bridge"}},
        {{"ctf", "", "", "", ""},
         {"CTF_INFOGRAPHIC_TEXT1", "CTF_INFOGRAPHIC_TEXT2", "CTF_INFOGRAPHIC_TEXT3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode_strings[4]);
        HandshakeScript script;
        script.initial_info.mode_strings = c.mode_strings;
        script.initial_info.mode_key = 8;  // capture the flag
        Protocol168TestServer server;
        ASSERT_TRUE(server.start(join_script(script)));
        LiveClient client(server.port());
        ASSERT_TRUE(client.started) << client.frontend->last_error();
        const NativeFrontendModule::Impl& impl = client.state();
        ASSERT_TRUE(client.tick_until([&] { return client.loaded(); })) << impl.status_message;
        EXPECT_EQ(impl.live_room->loading_snapshot().captions, c.captions);
    }
}

// Every frame-trace scope a frontend ran, by name, in order.
std::vector<std::string> traced_scopes;
void record_scope(std::string_view name, std::int64_t) {
    traced_scopes.emplace_back(name);
}

TEST(LiveMatch, CreatePlayersAreTracedAndTheClassChoiceIsLoggedWithItsSetUp) {
    std::vector<ServerStep> steps = join_script();
    // Another player joins once the local one plays.
    steps.push_back(ServerStep::send(wire::create_player(5, 2, 1, "Late", {11, 2})));
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(steps));
    LiveClient client(server.port());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.state();
    traced_scopes.clear();
    set_frame_trace_sink(record_scope);
    const bool joined =
        client.spawn() && client.tick_until([&] { return client.live().roster.player(5); });
    set_frame_trace_sink(nullptr);
    ASSERT_TRUE(joined) << impl.status_message;
    const auto count = [](std::string_view name) {
        return std::count(traced_scopes.begin(), traced_scopes.end(), name);
    };
    EXPECT_EQ(count("create_player_decode"), 2) << "the local spawn and the late player";
    EXPECT_EQ(count("create_player_roster"), 2);
    EXPECT_EQ(count("create_player_audio"), 1) << "only another player's sounds are set up";

    // The change of class, in play, by its key: the trace reads the screen
    // at the start of the next tick.
    using platform::WindowEventType;
    const std::uint32_t change_class = client.key_of(settings::ControlAction::change_class);
    ASSERT_TRUE(client.settle());
    ASSERT_TRUE(client.tick_with({key_event(WindowEventType::key_down, change_class)}));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::ClassSelection);
    ::testing::internal::CaptureStderr();
    const bool ticked = client.tick_with({key_event(WindowEventType::key_up, change_class)});
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ticked) << impl.status_message;
    EXPECT_TRUE(
        std::regex_search(err, std::regex(R"(\[nav\] class_selection team=2 classes=[1-9][0-9]* )"
                                          R"(initial_join=0 forced_team=-\n)")))
        << err;
}

TEST(LiveMatch, HeldForwardMovesThePlayerAndATypedLineArrivesAsItsChatPacket) {
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(join_script()));
    LiveClient client(server.port());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.state();
    ASSERT_TRUE(client.spawn()) << impl.status_message;
    ASSERT_TRUE(
        client.tick_until([&] { return impl.navigation.active() == FrontendScreen::GameHud; }));

    // Forward held for 30 ticks: every state packet of those ticks says so,
    // one sequence a tick, the counter (s + 7) mod 16 with it.
    using platform::WindowEventType;
    const std::uint32_t forward = client.key_of(settings::ControlAction::forward);
    // Every state packet sent so far has come in before the count is taken:
    // one still on its way would pass for the first of the held ones.
    const auto last_sent = static_cast<std::uint32_t>(impl.live_match.client_data_sequence - 1);
    for (std::optional<ClientPacket> got = server.wait_for(4);; got = server.wait_for(4)) {
        ASSERT_TRUE(got) << "the state packet " << last_sent << " never came";
        if (sequence_of(got->packet) == last_sent) break;
    }
    const std::size_t before = client_data_after(server, 0).size();
    const world::Vec3 start = impl.world->player().position;
    ASSERT_TRUE(client.tick_with({key_event(WindowEventType::key_down, forward)}));
    for (int i = 1; i < 30; ++i)
        ASSERT_TRUE(client.tick());
    // Half a second of walking from a standing start covers a few cells.
    const world::Vec3 moved = impl.world->player().position;
    EXPECT_GT(moved.x - start.x, 2.0) << "forward along the spawn's facing, +x";
    EXPECT_DOUBLE_EQ(moved.y, start.y);
    ASSERT_TRUE(client.tick_with({key_event(WindowEventType::key_up, forward)}));
    ASSERT_TRUE(
        client.tick_until([&] { return client_data_after(server, 0).size() >= before + 31; }));
    const std::vector<Bytes> held = client_data_after(server, before);
    std::uint32_t previous = sequence_of(client_data_after(server, 0)[before - 1]);
    for (std::size_t i = 0; i < 30; ++i) {
        const std::uint32_t s = sequence_of(held[i]);
        EXPECT_EQ(s, previous + 1);
        previous = s;
        EXPECT_EQ(held[i][13], (s + 7) % 16);
        EXPECT_EQ(held[i][14] & 1, 1) << "movement bit 0 while forward is held, packet " << i;
    }
    EXPECT_EQ(held[30][14] & 1, 0) << "released";

    // The chat key opens the line, typed text fills it, Enter sends it.
    const std::uint32_t chat_key = client.key_of(settings::ControlAction::global_chat);
    ASSERT_TRUE(client.tick_with({key_event(WindowEventType::key_down, chat_key)}));
    ASSERT_TRUE(impl.overlays_room->chat_model().active);
    platform::WindowEvent typed = shell_fixture::event_of(WindowEventType::text_input);
    typed.text = "hold the bridge";
    ASSERT_TRUE(client.tick_with({typed}));
    ASSERT_TRUE(client.tick_with({key_event(WindowEventType::key_down, scancode::return_key)}));
    const std::optional<ClientPacket> line = server.wait_for(49);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->packet, wire::chat_message(7, 0, "hold the bridge"));
    EXPECT_TRUE(line->reliable);
}

TEST(LiveMatch, TheBlockToolsClickAndDragGoOutAsBlockLinesAndARefusalReachesTheChatLane) {
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(join_script()));
    LiveClient client(server.port());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    NativeFrontendModule::Impl& impl = client.impl();
    ASSERT_TRUE(client.spawn()) << impl.status_message;
    world::TutorialWorldSession& session = *impl.world;
    // TeamInfiniteBlocks(82): the local player's team builds without a count.
    server.push({ServerStep::send(Bytes{82, 2, 1})});
    ASSERT_TRUE(client.tick_until([&] { return session.unlimited_blocks; })) << impl.status_message;
    session.grant_blocks(50);
    // Aimed down at the ground before the player.
    for (const float pitch : {400.0F, -800.0F}) {
        platform::WindowEvent look =
            shell_fixture::event_of(platform::WindowEventType::mouse_motion);
        look.delta_y = pitch;
        ASSERT_TRUE(client.tick_with({look}));
        ASSERT_TRUE(client.tick());
        if (current_block_target(impl.live_room->live_placement_context()).has_cell) break;
    }
    const world::BlockTarget target =
        current_block_target(impl.live_room->live_placement_context());
    ASSERT_TRUE(target.has_cell) << session.eye_position().x << " " << session.eye_position().y
                                 << " " << session.eye_position().z << " / "
                                 << session.player().orientation.x << " "
                                 << session.player().orientation.y << " "
                                 << session.player().orientation.z;
    const auto line = [](std::int16_t x, std::int16_t y, std::int16_t z) {
        return std::vector<std::int16_t>{x, y, z, x, y, z};
    };
    const auto block_lines = [&] {
        std::vector<std::vector<std::int16_t>> out;
        for (const ClientPacket& packet : server.received())
            if (packet.packet.size() == 18 && packet.packet[0] == 40) {
                std::vector<std::int16_t> ends;
                for (std::size_t i = 6; i + 1 < 18; i += 2)
                    ends.push_back(
                        static_cast<std::int16_t>(packet.packet[i] | (packet.packet[i + 1] << 8)));
                out.push_back(ends);
            }
        return out;
    };
    using Kind = world::WeaponActionKind;
    const auto act = [](Kind kind) {
        world::WeaponAction action;
        action.kind = kind;
        action.tool = 5;
        action.seed = 1;
        return action;
    };
    // A click is one block, a drag's press and release a line between them.
    impl.live_room->send_live_weapon_actions({act(Kind::single_block)});
    impl.live_room->send_live_weapon_actions({act(Kind::block_line_start)});
    impl.live_room->send_live_weapon_actions({act(Kind::block_line)});
    ASSERT_TRUE(client.tick_until([&] { return block_lines().size() == 2; }, false, 20s))
        << impl.status_message;
    const auto cell = line(static_cast<std::int16_t>(target.x), static_cast<std::int16_t>(target.y),
                           static_cast<std::int16_t>(target.z));
    EXPECT_EQ(block_lines()[0], cell);
    EXPECT_EQ(block_lines()[1], cell);

    // A placement the frontend refuses says so in the chat lane of the HUD;
    // the log keeps it too.
    ::testing::internal::CaptureStderr();
    impl.live_room->send_live_weapon_actions({act(Kind::ugc_place)});
    const std::string said = ::testing::internal::GetCapturedStderr();
    bool shown = false;
    for (const ChatFeedEntry& entry : impl.overlays_room->chat_model().entries)
        shown = shown || entry.text == "UGC Game Data placement is not valid here";
    EXPECT_TRUE(shown);
    EXPECT_NE(said.find("[world] UGC Game Data placement is not valid here\n"), std::string::npos)
        << said;
}

// A match of the editor role in the InitialInfo (by default the map
// editor's): the join script's spawn, then the loadout from the server, with
// these tools, prefabs and editor items.
class EditorMatch {
public:
    EditorMatch(const Bytes& tools, const std::vector<std::string>& prefabs, const Bytes& items,
                std::uint8_t ugc_role = 1) {
        HandshakeScript script;
        script.initial_info.ugc_role = ugc_role;
        script.prefab_names = prefabs;
        started = server.start(join_script(script));
        client = std::make_unique<LiveClient>(server.port());
        if (!started || !client->started || !client->spawn()) {
            started = false;
            return;
        }
        server.push(
            {ServerStep::send(stand_in::wire::set_class_loadout(7, 13, tools, prefabs, items))});
        started = client->tick_until(
            [&] {
                const auto slots = client->state().world->inventory().slots();
                return std::all_of(tools.begin(), tools.end(), [&](std::uint8_t tool) {
                    return std::any_of(slots.begin(), slots.end(),
                                       [&](const auto& slot) { return slot.tool_id == tool; });
                });
            },
            true, 20s);
    }

    const NativeFrontendModule::Impl& impl() const { return client->state(); }
    const world::TutorialWorldSession& session() const { return *impl().world; }

    // The digit key of the first toolbar slot holding the tool.
    bool select(std::uint8_t tool) {
        const auto slots = session().inventory().slots();
        for (std::size_t i = 0; i < slots.size() && i < 9; ++i)
            if (slots[i].tool_id == tool) {
                const auto code = static_cast<std::uint32_t>(scancode::digit_1 + i);
                return client->tick_with({key_event(platform::WindowEventType::key_down, code)}) &&
                       client->tick_with({key_event(platform::WindowEventType::key_up, code)}) &&
                       session().selected_tool_id() == tool;
            }
        return false;
    }

    // The mouse turns the view down, a step a tick, until `aimed` holds.
    bool look_down_until(const std::function<bool()>& aimed) {
        for (int step = 0; step < 40 && !aimed(); ++step) {
            platform::WindowEvent look =
                shell_fixture::event_of(platform::WindowEventType::mouse_motion);
            look.delta_y = 40.0F;
            if (!client->tick_with({look})) return false;
        }
        return aimed();
    }

    // The held tool used once with this button, then its quarter-second
    // use interval ticks by, so that the next use acts.
    bool use_tool(platform::MouseButton button) {
        if (!client->click_button(button)) return false;
        for (int tick = 0; tick < 20; ++tick)
            if (!client->tick()) return false;
        return true;
    }

    // The preview draws of the last presented frame.
    std::vector<render::WorldModelDraw> previews() {
        std::vector<render::WorldModelDraw> out;
        for (const render::WorldModelDraw& draw :
             impl().presentation_room->view().world_view.world_models)
            if (draw.slot >= world_model_slots::deployable_previews.first &&
                draw.slot <= world_model_slots::block_previews.last &&
                !(draw.slot >= 16 && draw.slot <= 19))
                out.push_back(draw);
        return out;
    }

    std::vector<network::PlaceUgcPacket> placements() const {
        std::vector<network::PlaceUgcPacket> out;
        for (const ClientPacket& packet : server.received()) {
            if (packet.packet.empty() || packet.packet[0] != 97) continue;
            const network::ToolActionDecodeResult decoded =
                network::decode_tool_action_packet(packet.packet);
            if (decoded.packet)
                if (const auto* place = std::get_if<network::PlaceUgcPacket>(&*decoded.packet))
                    out.push_back(*place);
        }
        return out;
    }

    Protocol168TestServer server;
    std::unique_ptr<LiveClient> client;
    bool started = false;
};

TEST(LiveMatch, TheEditorsSecondButtonStepsAMarkersSizeAndSwapsAPlacedOneForTheNext) {
    EditorMatch match({41}, {"desert_terrain_9"}, {4});
    ASSERT_TRUE(match.started) << match.impl().status_message;
    const world::TutorialWorldSession& session = match.session();
    ASSERT_TRUE(match.select(41));
    ASSERT_EQ(session.selected_ugc_item(), 4);
    ASSERT_TRUE(match.look_down_until([&] { return session.ugc_marker_cell(10.0).has_value(); }));
    const world::VoxelCell cell = *session.placement_cell(10.0);
    const network::Cell16 at{static_cast<std::int16_t>(cell.x), static_cast<std::int16_t>(cell.y),
                             static_cast<std::int16_t>(cell.z)};

    // Where nothing stands the second button steps the selection's size and
    // sends nothing; the first button places the size chosen.
    ASSERT_EQ(match.previews().size(), 2U) << "the marker's base and flag";
    ASSERT_TRUE(match.use_tool(platform::MouseButton::right));
    EXPECT_EQ(session.selected_ugc_item(), 5);
    EXPECT_TRUE(match.placements().empty());
    ASSERT_TRUE(match.use_tool(platform::MouseButton::left));
    ASSERT_TRUE(match.client->tick_until([&] { return !match.placements().empty(); }, true, 20s));
    ASSERT_EQ(match.placements().size(), 1U);
    EXPECT_EQ(match.placements()[0].item, 5);
    EXPECT_TRUE(match.placements()[0].add);
    EXPECT_EQ(match.placements()[0].cell, at);

    // The server places it; the second button on it asks for it to be taken
    // away and placed again one size on, in that order.
    match.server.push({ServerStep::send(stand_in::wire::place_ugc(1, at, 5, true))});
    ASSERT_TRUE(
        match.client->tick_until([&] { return !match.impl().live_match.ugc_items.empty(); }));
    ASSERT_TRUE(match.client->tick());
    EXPECT_TRUE(match.previews().empty()) << "a click there takes the item away";
    ASSERT_TRUE(match.use_tool(platform::MouseButton::right));
    ASSERT_TRUE(
        match.client->tick_until([&] { return match.placements().size() >= 3; }, true, 20s));
    const std::vector<network::PlaceUgcPacket> sent = match.placements();
    ASSERT_EQ(sent.size(), 3U);
    EXPECT_EQ(sent[1].item, 5);
    EXPECT_FALSE(sent[1].add);
    EXPECT_EQ(sent[1].cell, at);
    EXPECT_EQ(sent[2].item, 6);
    EXPECT_TRUE(sent[2].add);
    EXPECT_EQ(sent[2].cell, at);
    EXPECT_EQ(sent[1].sequence, sent[2].sequence);
    EXPECT_EQ(session.selected_ugc_item(), 5) << "the selection stays as it was";
}

TEST(LiveMatch, TheHeldToolShowsItsPreviewWhereItWouldBuild) {
    struct Case {
        const char* name;
        std::uint8_t tool;
        std::vector<std::uint32_t> slots;  // the preview's slots, in draw order
        float opacity;                     // every preview draw's; 0: placeable 0.5, refused 0.4
    };
    struct Match {
        const char* name;
        std::uint8_t ugc_role;
        Bytes tools;
        std::vector<std::string> prefabs;
        std::vector<Case> cases;
    };
    const std::uint8_t turret_kind = world::entity_placed_by_tool(16);
    std::vector<std::uint32_t> turret_slots;
    for (std::size_t i = 0; i < world::find_entity_definition(turret_kind)->parts.size(); ++i)
        turret_slots.push_back(world_model_slots::deployable_previews.first +
                               static_cast<std::uint32_t>(i));
    const Match matches[] = {
        {"the map editor",
         1,
         {16, 41, 42, 5},
         {"desert_terrain_9"},
         {{"the rocket turret stands its parts on the aimed ground", 16, turret_slots, 0.3F},
          {"the editor's marker shows its base and its flag", 41, {22, 23}, 0.3F},
          {"the editor's prefab shows its model, placeable or refused", 42, {}, 0.0F},
          {"a block shows its ghost cube", 5, {20}, 80.0F / 255.0F}}},
        {"a match",
         0,
         {23, 16, 22},
         {"bunker"},
         {{"a class's prefab shows its model, placeable or refused", 23, {}, 0.0F},
          {"the rocket turret stands its parts on the aimed ground", 16, turret_slots, 0.3F},
          {"a flare block shows its ghost cube", 22, {20}, 80.0F / 255.0F}}},
    };
    for (const Match& m : matches) {
        SCOPED_TRACE(m.name);
        EditorMatch match(m.tools, m.prefabs, {4}, m.ugc_role);
        ASSERT_TRUE(match.started) << match.impl().status_message;
        const world::TutorialWorldSession& session = match.session();
        ASSERT_TRUE(
            match.look_down_until([&] { return session.ugc_marker_cell(10.0).has_value(); }));
        for (const Case& c : m.cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(match.select(c.tool));
            ASSERT_TRUE(match.client->tick()) << match.impl().status_message;
            ASSERT_TRUE(match.client->tick()) << match.impl().status_message;
            const std::vector<render::WorldModelDraw> drawn = match.previews();
            ASSERT_FALSE(drawn.empty()) << match.impl().status_message;
            // Each part stands by the aimed cell (the translation is the
            // bottom row; a class's prefab stands lifted out of the ground).
            const world::VoxelCell aimed = *session.placement_cell(10.0);
            for (const render::WorldModelDraw& draw : drawn) {
                EXPECT_NEAR(draw.transform[12], aimed.x, 6.0) << draw.slot;
                EXPECT_NEAR(draw.transform[13], aimed.y, 6.0) << draw.slot;
                EXPECT_NEAR(draw.transform[14], aimed.z, 6.0) << draw.slot;
            }
            if (c.slots.empty()) {
                ASSERT_EQ(drawn.size(), 1U);
                const bool placeable = drawn[0].slot == world_model_slots::prefab_preview;
                EXPECT_TRUE(placeable ||
                            drawn[0].slot == world_model_slots::refused_prefab_preview);
                EXPECT_FLOAT_EQ(drawn[0].opacity, placeable ? 0.5F : 0.4F);
                continue;
            }
            std::vector<std::uint32_t> slots;
            for (const render::WorldModelDraw& draw : drawn) {
                slots.push_back(draw.slot);
                EXPECT_FLOAT_EQ(draw.opacity, c.opacity);
            }
            EXPECT_EQ(slots, c.slots);
        }
    }
}

TEST(LiveMatch, TheJoiningClassChoiceSendsItsLoadoutThenTheSpawnRequestOnce) {
    HandshakeScript script;
    script.match.teams[0].flags = 0x80;  // team 2 is open
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(quarrion::testing::handshake_steps(script)));
    LiveClient client(server.port());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    NativeFrontendModule::Impl& impl = client.impl();
    ASSERT_TRUE(client.tick_until([&] { return client.loaded(); })) << impl.status_message;

    // START and the team choice open the joining class choice, whose
    // submissions follow.
    ASSERT_TRUE(client.start_and_choose(ChangeTeamAction::Team1));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::ClassSelection);
    ASSERT_TRUE(impl.overlays_room->selection_flow_state().joining);
    impl.overlays_room->submit_loadout_selection({1, {}, {}, {}}, 2);
    // The refusal is said on the class cards the player is on.
    EXPECT_NE(
        client.words().find("This class has no loadout the server can take. Choose another class."),
        std::string::npos)
        << client.words();
    EXPECT_FALSE(server.wait_for(13, std::chrono::milliseconds(200)));

    impl.overlays_room->submit_loadout_selection({1, {2, 6}, {}, {}}, 2);
    const std::optional<ClientPacket> loadout = server.wait_for(13);
    ASSERT_TRUE(loadout);
    // Player, class, immediate, then the tools.
    EXPECT_EQ(Bytes(loadout->packet.begin(), loadout->packet.begin() + 4), (Bytes{13, 7, 1, 1}));
    ASSERT_TRUE(server.wait_for(15));  // the handshake's own
    const std::optional<ClientPacket> spawn = server.wait_for(15);
    ASSERT_TRUE(spawn);
    ASSERT_GE(spawn->packet.size(), 3U);
    EXPECT_EQ(spawn->packet[1], 2) << "team";
    EXPECT_EQ(spawn->packet[2], 1) << "class";
    EXPECT_TRUE(impl.live_room->view().initial_player_submitted);
    EXPECT_TRUE(client.state().live_room->view().awaiting_spawn);
    EXPECT_FALSE(impl.overlays_room->selection_flow_state().joining);

    // Until the server spawns the player, a second choice goes nowhere.
    impl.overlays_room->submit_loadout_selection({3, {2}, {}, {}}, 3);
    EXPECT_FALSE(server.wait_for(13, std::chrono::milliseconds(300)));
}

TEST(LiveMatch, ASpawnThatComesWhileTheMapLoadsEntersTheWorldOnceItHasLoaded) {
    std::vector<ServerStep> steps = quarrion::testing::handshake_steps({});
    steps.push_back(ServerStep::await(15));
    steps.push_back(
        ServerStep::send(wire::create_player(7, 2, 1, "Local", {11, 2}, {128.0f, 129.0f, 205.0f})));
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(steps));
    // The player joins once the frontend's start-up is done: the presented
    // ticks of the start-up would load the map of a join begun with it,
    // however slow the machine.
    struct Unjoined : shell_fixture::FrontendDriver {
        NativeFrontendModule::Impl& joining() { return shell(); }
    } client;
    ASSERT_TRUE(client.start());
    NativeFrontendModule::Impl& impl = client.joining();
    ASSERT_TRUE(client.tick_until([&] { return !impl.boot_preload_active; }));

    // Live, on the loading screen; ticks that do not present then leave the
    // map loading unfinished while the packets still come in: the server
    // answers the join before the map is there.
    ASSERT_TRUE(shell_fixture::pump_join(impl, server.port())) << impl.status_message;
    ASSERT_TRUE(client.tick_until(
        [&] { return impl.navigation.active() == FrontendScreen::GameLoading; }, false, 30s));
    ASSERT_EQ(impl.map, nullptr);
    // The first choice after entering the match, made before the map is
    // there (START waits for the map, so the choice's flow is begun here).
    impl.overlays_room->begin_joining_selection();
    impl.overlays_room->submit_loadout_selection({1, {2, 6}, {}, {}}, 2);
    ASSERT_TRUE(impl.live_room->view().initial_player_submitted) << impl.status_message;
    ASSERT_TRUE(client.tick_until([&] { return impl.live_match.local_player_spawned; }, false, 30s))
        << impl.status_message;
    EXPECT_EQ(impl.map, nullptr);
    EXPECT_EQ(impl.world, nullptr);

    ASSERT_TRUE(client.tick_until([&] { return impl.world != nullptr; }, true, 60s))
        << impl.status_message;
    EXPECT_EQ(impl.world->player().position.x, 128.0);
    EXPECT_EQ(impl.world->player().position.y, 129.0);
    EXPECT_FALSE(impl.live_room->view().initial_player_submitted);
    EXPECT_FALSE(impl.world_room->view().pending_enter);
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameHud);
}

// A player whose first spawn is on the spectator team the server offers
// enters the match watching: the camera follows the other player, with no
// body of its own in first person.
TEST(LiveMatch, AFirstSpawnOnTheSpectatorTeamEntersWatching) {
    HandshakeScript script;
    script.initial_info.header_flags[8] = 1;  // the spectator team is offered
    std::vector<ServerStep> steps = quarrion::testing::handshake_steps(script);
    steps.push_back(ServerStep::await(15));
    Bytes watcher = wire::create_player(7, 0, 1, "Local", {11, 2}, {128.0f, 129.0f, 205.0f});
    watcher[5] = 1;  // created dead, as a spectator is
    steps.push_back(ServerStep::send(watcher));
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(steps));
    LiveClient client(server.port());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.state();
    ASSERT_TRUE(client.tick_until([&] { return client.loaded(); })) << impl.status_message;
    ASSERT_TRUE(shell_fixture::click_drawn_text(
        client.window, impl, [&] { return client.tick(); }, "START"));
    ASSERT_TRUE(client.choose_team(ChangeTeamAction::Spectator)) << impl.status_message;
    ASSERT_TRUE(client.tick_until([&] { return impl.world != nullptr; })) << impl.status_message;
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameHud);
    EXPECT_TRUE(impl.presentation_room->view().death_camera.spectating());
    EXPECT_EQ(impl.presentation_room->view().death_camera.chase_player_id(),
              std::optional<std::uint8_t>(3));
    ASSERT_TRUE(client.tick()) << impl.status_message;
    EXPECT_TRUE(impl.presentation_room->view().world_view.view_models.empty())
        << "no arms of its own";
}

TEST(LiveMatch, TheWorldIsEnteredOnlyFromTheLocalRosterEntry) {
    // The server answers the spawn request while the map loads, then the
    // local player leaves before the map is in.
    std::vector<ServerStep> steps = quarrion::testing::handshake_steps({});
    steps.push_back(ServerStep::await(15));
    steps.push_back(
        ServerStep::send(wire::create_player(7, 2, 1, "Local", {11, 2}, {128.0f, 129.0f, 205.0f})));
    steps.push_back(ServerStep::send(wire::player_left(7)));
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(steps));
    LiveClient client(server.port());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    NativeFrontendModule::Impl& impl = client.impl();
    // Live, on the loading screen; ticks that do not present then leave the
    // map loading unfinished while the packets still come in.
    ASSERT_TRUE(client.tick_until([&] {
        return client.state().live_room->live_match_running() && !impl.boot_preload_active &&
               impl.navigation.active() == FrontendScreen::GameLoading;
    }));
    ASSERT_EQ(impl.map, nullptr);
    ASSERT_TRUE(impl.live_room->submit_initial_player(2, 1));
    EXPECT_TRUE(impl.live_room->view().awaiting_spawn);
    ASSERT_TRUE(client.tick_until(
        [&] { return !impl.live_room->view().awaiting_spawn && !client.live().roster.player(7); },
        false, 30s))
        << client.join_report();
    ASSERT_EQ(impl.map, nullptr);

    // The join was answered, but once the map is in the roster holds no
    // local player: nothing is built on a guess. The loading screen says the
    // player's state is missing; the log keeps why.
    ::testing::internal::CaptureStderr();
    const bool ended = client.tick_until(
        [&] {
            return impl.world ||
                   impl.live_room->view().match_loading.phase == MatchLoadingPhase::failed;
        },
        true, 60s);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << log;
    EXPECT_EQ(impl.world, nullptr);
    EXPECT_EQ(impl.live_room->view().match_loading.snapshot().phase, MatchLoadingPhase::failed);
    EXPECT_EQ(impl.live_room->view().match_loading.snapshot().status, "PLAYER_STATE_MISSING");
    EXPECT_NE(log.find("[world] server map completed without the local CreatePlayer"),
              std::string::npos)
        << log;
}

TEST(LiveMatch, TheLoadedMapTurnsBehindTheLoadingScreenAndTheTeamAndClassChoices) {
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(quarrion::testing::handshake_steps({})));
    LiveClient client(server.port());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.state();
    const PresentationRoom& presentation = *impl.presentation_room;
    EXPECT_FALSE(presentation.view().backdrop_camera) << "nothing to show before the map";
    ASSERT_TRUE(client.tick_until([&] { return client.loaded(); })) << impl.status_message;

    // On the loading screen the first frames warm the world's pipeline, then
    // the map turns behind it.
    ASSERT_TRUE(client.tick_until([&] { return presentation.view().backdrop_camera.has_value(); }))
        << impl.status_message;
    EXPECT_TRUE(presentation.view().world_pipeline_warmed);
    EXPECT_GT(impl.world_renderer.last_frame_stats().drawn_chunks, 0U) << "the map's ground";
    const auto turns = [&] {
        const double yaw = presentation.view().backdrop_camera->yaw_degrees;
        return client.tick_until(
            [&] { return presentation.view().backdrop_camera->yaw_degrees != yaw; });
    };
    EXPECT_TRUE(turns());

    ASSERT_TRUE(click_drawn_text(
        client.window, impl, [&] { return client.tick(); }, "START"));
    ASSERT_TRUE(client.settle());
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::ChangeTeam);
    EXPECT_TRUE(turns()) << "behind the team choice";
    ASSERT_TRUE(client.click_team(ChangeTeamAction::Team2));
    ASSERT_TRUE(client.settle());
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::ClassSelection);
    EXPECT_TRUE(turns()) << "behind the class cards";
    EXPECT_EQ(impl.world, nullptr) << "no session yet: the view is the backdrop";
}

TEST(LiveMatch, AChosenTeamGoesToItsClassChoiceOrItsAutomaticClass) {
    HandshakeScript script;
    script.match.teams[0].flags = 0x80;  // team 2 is open
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(quarrion::testing::handshake_steps(script)));
    LiveClient client(server.port());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.state();
    ASSERT_TRUE(client.tick_until([&] { return client.loaded(); })) << impl.status_message;

    // Team 2 offers two classes: chosen, it shows the class cards. Back on
    // the loading screen with the team still chosen, START goes straight on:
    // with the team's automatic-class flag set the class is sent unasked.
    const auto tick = [&] { return client.tick(); };
    ASSERT_TRUE(client.start_and_choose(ChangeTeamAction::Team1));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::ClassSelection);
    EXPECT_TRUE(impl.overlays_room->selection_flow_state().joining);
    EXPECT_FALSE(impl.live_room->view().initial_player_submitted);

    // The class cards' Back forgets the team, so the test puts the loading
    // screen back itself.
    NativeFrontendModule::Impl& shell = client.impl();
    const auto settle = [&] {
        while (shell.navigation.shell().transitioning())
            shell.navigation.tick();
    };
    settle();
    ASSERT_TRUE(shell.navigation.replace(FrontendScreen::GameLoading, NavigationDirection::Back));
    settle();
    wire::MatchStateFixture locked = script.match;
    locked.teams[0].flags = 0x80 | 0x20;
    ASSERT_TRUE(client.deliver(server, {wire::state_data(7, {"bunker"}, false, locked)}));
    ASSERT_TRUE(impl.live_match.state_info.team_flags[team_rule_flag::class_lock][0]);
    ASSERT_TRUE(shell_fixture::click_drawn_text(client.window, impl, tick, "START"));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
    EXPECT_TRUE(impl.live_room->view().initial_player_submitted);
    ASSERT_TRUE(server.wait_for(13));
    ASSERT_TRUE(server.wait_for(15));  // the handshake's
    const std::optional<ClientPacket> spawn = server.wait_for(15);
    ASSERT_TRUE(spawn);
    EXPECT_EQ(spawn->packet[1], 2) << "team";
    EXPECT_EQ(impl.world, nullptr) << "entered when the server spawns the player";
}

TEST(LiveMatch, TheEditorsLoadoutTakesTheClassCardsPlaceAndItsSelectGoesToTheServer) {
    HandshakeScript script;
    script.initial_info.ugc_role = 1;
    script.prefab_names = {"desert_terrain_9", "castle_tower_1", "bunker"};
    std::vector<ServerStep> steps = quarrion::testing::handshake_steps(script);
    steps.push_back(ServerStep::send(wire::ugc_objectives(
        1, {{"UGC_OBJECTIVE_TEAM2_SPAWN_POINTS", 0}, {"UGC_OBJECTIVE_BLOCKCOUNT", 12}})));
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(std::move(steps)));
    LiveClient client(server.port());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.state();
    ASSERT_TRUE(client.tick_until([&] { return client.loaded() && client.live().ugc_objectives; }))
        << impl.status_message;

    // The first team choice of the editor's world opens its loadout.
    const auto tick = [&] { return client.tick(); };
    ASSERT_TRUE(client.start_and_choose(ChangeTeamAction::Team2));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::ClassSelection);
    ASSERT_TRUE(impl.overlays_room->selection_shows_ugc_loadout());
    const UgcLoadoutMenuModel& model = impl.loadout_room->view().ugc_loadout;
    EXPECT_FALSE(model.in_game());
    ASSERT_TRUE(shell_fixture::drawn_text(impl, "PREFABS_MENU"));
    ASSERT_EQ(model.tabs().size(), 2U);
    ASSERT_EQ(model.objectives().size(), 2U);

    // A click on the first tile chooses it, a click on SELECT sends it.
    const std::optional<shell_fixture::WindowPoint> tile =
        shell_fixture::window_centre(impl, menu_draw::to_draw_rect(model.visible_item_bounds(0)));
    ASSERT_TRUE(tile);
    ASSERT_TRUE(shell_fixture::click_window(client.window, tick, *tile));
    ASSERT_EQ(model.inventory().size(), 1U);
    ASSERT_TRUE(shell_fixture::click_drawn_text(client.window, impl, tick, "SELECT"));
    const std::optional<ClientPacket> sent = server.wait_for(13);
    ASSERT_TRUE(sent);
    const network::WeaponDecodeResult decoded = network::decode_weapon_packet(sent->packet);
    ASSERT_TRUE(decoded.packet) << decoded.error;
    const auto& loadout = std::get<network::SetClassLoadoutPacket>(*decoded.packet);
    EXPECT_EQ(loadout.class_id, 13);
    EXPECT_EQ(loadout.tools,
              (std::vector<std::uint8_t>{5, 45, 47, 48, 69, 43, 30, 42, 41, 25, 26, 30}));
    EXPECT_EQ(loadout.prefabs, (std::vector<std::string>{"desert_terrain_9"}));
    EXPECT_TRUE(loadout.ugc_tools.empty());
    ASSERT_TRUE(server.wait_for(15));  // the handshake's
    const std::optional<ClientPacket> spawn = server.wait_for(15);
    ASSERT_TRUE(spawn);
    EXPECT_EQ(spawn->packet[1], 3) << "team";
}

TEST(LiveMatch, TheEditorsQuickSaveSendsThePreviewThenOneSaveAndTheAnswerGoesWhereItWasAsked) {
    HandshakeScript script;
    script.initial_info.ugc_role = 1;  // an editor session any client may save
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(join_script(script)));
    // The frontend's clock runs with the real one, moved ahead by the test.
    std::chrono::steady_clock::duration ahead{};
    NativeFrontendConfig config = fixture_program().config();
    config.clock = [&ahead] { return std::chrono::steady_clock::now() + ahead; };
    LiveClient client(server.port(), {}, std::move(config));
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.state();
    ASSERT_TRUE(client.spawn()) << impl.status_message;
    ASSERT_TRUE(impl.editor_room->is_ugc_host());

    // The save command among the editor's other messages (the entity request
    // of the join is one).
    const auto next_save = [&](std::chrono::milliseconds limit) -> std::optional<ClientPacket> {
        while (std::optional<ClientPacket> message = server.wait_for(100, limit))
            if (message->packet == Bytes{100, 0}) return message;
        return std::nullopt;
    };

    // The map has no preview yet: its overhead picture goes first, then the
    // save; a second press while the first waits sends nothing.
    using platform::WindowEventType;
    const std::uint32_t save_key = client.key_of(settings::ControlAction::quick_save);
    ASSERT_TRUE(client.tick_with({key_event(WindowEventType::key_down, save_key)}));
    const std::optional<ClientPacket> preview = server.wait_for(102);
    ASSERT_TRUE(preview);
    ASSERT_GE(preview->packet.size(), 9U);
    EXPECT_EQ(Bytes(preview->packet.begin() + 5, preview->packet.begin() + 9),
              (Bytes{0x89, 'P', 'N', 'G'}))
        << "after the id and the length";
    const std::optional<ClientPacket> save = next_save(std::chrono::seconds(10));
    ASSERT_TRUE(save);
    {
        const std::vector<ClientPacket> all = server.received();
        const auto at = [&](auto match) {
            return std::find_if(all.begin(), all.end(), match) - all.begin();
        };
        EXPECT_LT(at([](const ClientPacket& p) { return !p.packet.empty() && p.packet[0] == 102; }),
                  at([](const ClientPacket& p) {
                      return p.packet == Bytes{100, 0};
                  }))
            << "the picture before the save, on the same ordered channel";
    }
    EXPECT_TRUE(impl.editor_room->view().save_pending);
    ASSERT_TRUE(client.tick_with({key_event(WindowEventType::key_up, save_key)}));
    ASSERT_TRUE(client.tick_with({key_event(WindowEventType::key_down, save_key)}));
    EXPECT_FALSE(next_save(std::chrono::milliseconds(300)));
    ASSERT_TRUE(client.tick_with({key_event(WindowEventType::key_up, save_key)}));
    const auto tap = [&](std::uint32_t key) {
        return client.tick_with({key_event(WindowEventType::key_down, key)}) &&
               client.tick_with({key_event(WindowEventType::key_up, key)});
    };

    // The pause menu's save takes the pending one over: the answer shows
    // there, and a message of another kind is no answer.
    const std::uint32_t menu_key = client.key_of(settings::ControlAction::menu);
    ASSERT_TRUE(tap(menu_key));
    ASSERT_EQ(client.screen(), FrontendScreen::PauseMenu);
    ASSERT_TRUE(client.click_rect(PauseMenuModel::action_bounds(PauseMenuAction::save)));
    EXPECT_EQ(impl.editor_room->view().save_origin, UgcSaveOrigin::pause_menu);
    ASSERT_TRUE(impl.editor_room->view().save_pending);
    ASSERT_TRUE(client.deliver(server, {wire::localised_message(0, "SOME_OTHER_MESSAGE")}));
    EXPECT_TRUE(impl.editor_room->view().save_pending) << "no answer to the save";
    ASSERT_TRUE(client.deliver(server, {wire::localised_message(0, "UGC_MAP_SAVE_SUCCESSFULLY")}));
    EXPECT_FALSE(impl.editor_room->view().save_pending);
    EXPECT_EQ(impl.overlays_room->pause_menu_model().message(), PauseMenuMessage::map_saved);
    ASSERT_TRUE(tap(menu_key));
    ASSERT_EQ(client.screen(), FrontendScreen::GameHud);
    EXPECT_FALSE(impl.overlays_room->pause_menu_model().message()) << "the message went with it";

    // With a preview on the server the next save is the save alone; when no
    // answer comes in time the HUD says so.
    const std::chrono::steady_clock::time_point asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(tap(save_key));
    ASSERT_TRUE(impl.editor_room->view().save_pending);
    ASSERT_TRUE(next_save(std::chrono::seconds(10)));
    EXPECT_FALSE(server.wait_for(102, std::chrono::milliseconds(300)));
    // The answer is waited for twenty seconds.
    ahead = asked + std::chrono::seconds(19) - std::chrono::steady_clock::now();
    ASSERT_TRUE(client.tick());
    EXPECT_TRUE(impl.editor_room->view().save_pending) << "still within its time";
    ahead = asked + std::chrono::seconds(21) - std::chrono::steady_clock::now();
    ASSERT_TRUE(client.tick());
    EXPECT_FALSE(impl.editor_room->view().save_pending);
    EXPECT_NE(impl.hud_room->view().big_message.find(impl.localized_text("UGC_MAP_SAVE_ERROR")),
              std::string::npos)
        << impl.hud_room->view().big_message;

    // The next world starts without this map's preview: the server ends the
    // map while a save waits.
    ASSERT_TRUE(tap(save_key));
    ASSERT_TRUE(impl.editor_room->view().save_pending);
    server.push({ServerStep::disconnect(18)});
    ASSERT_TRUE(
        client.tick_until([&] { return impl.live_room->view().map_transition_pending; }, false))
        << impl.status_message;
    EXPECT_TRUE(impl.editor_room->view().map_preview_png.empty());
    EXPECT_FALSE(impl.editor_room->view().save_pending);
}

TEST(LiveMatch, AMapPreviewFromTheServerSparesTheSaveItsOverheadPicture) {
    HandshakeScript script;
    script.initial_info.ugc_role = 1;
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(join_script(script)));
    LiveClient client(server.port());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.state();
    ASSERT_TRUE(client.spawn()) << impl.status_message;
    const Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};
    server.push({ServerStep::send(network::encode_packet(network::UgcMapInfoPacket{png}))});
    ASSERT_TRUE(client.tick_until([&] { return impl.editor_room->view().map_preview_png == png; }));

    using platform::WindowEventType;
    const std::uint32_t save_key = client.key_of(settings::ControlAction::quick_save);
    ASSERT_TRUE(client.tick_with({key_event(WindowEventType::key_down, save_key)}));
    ASSERT_TRUE(client.tick_with({key_event(WindowEventType::key_up, save_key)}));
    ASSERT_TRUE(impl.editor_room->view().save_pending);
    std::optional<ClientPacket> save;
    while (!save || save->packet != Bytes{100, 0}) {
        save = server.wait_for(100, std::chrono::seconds(10));
        ASSERT_TRUE(save);
    }
    for (const ClientPacket& sent : server.received())
        EXPECT_NE(sent.packet.empty() ? 0 : sent.packet[0], 102) << "the server has the picture";

    // The match's end drops it with the match: the server ends the map.
    server.push({ServerStep::disconnect(18)});
    ASSERT_TRUE(
        client.tick_until([&] { return impl.live_room->view().map_transition_pending; }, false))
        << impl.status_message;
    EXPECT_TRUE(impl.editor_room->view().map_preview_png.empty());
}

TEST(LiveMatch, AnOrdinaryMatchRefusesTheSaveAndThePauseMenuOffersItsRetry) {
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(join_script()));
    LiveClient client(server.port());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    NativeFrontendModule::Impl& impl = client.impl();
    ASSERT_TRUE(client.spawn()) << impl.status_message;
    EXPECT_FALSE(impl.editor_room->is_ugc_host());
    EXPECT_FALSE(impl.editor_room->request_ugc_save(UgcSaveOrigin::hotkey));
    ASSERT_TRUE(impl.navigation.push_instant(FrontendScreen::PauseMenu));
    impl.input_room->consume_pause_action(PauseMenuAction::save);
    EXPECT_EQ(impl.overlays_room->pause_menu_model().message(), PauseMenuMessage::map_save_failed);
    EXPECT_FALSE(server.wait_for(100, std::chrono::milliseconds(300)));
}

// A WorldUpdate without players, entities or turrets.
Bytes empty_world_update(std::uint32_t loop) {
    Bytes out{2};
    wire::u32(out, loop);
    for (int i = 0; i < 3; ++i)
        wire::u16(out, 0);
    return out;
}

constexpr std::int64_t tick_600hz_ns = 1'666'667;

TEST(LiveMatch, TheWatchdogWarnsOfASilentServerThenFailsTheMatch) {
    // Silence counts 60 Hz ticks whatever the tick rate: 15.0 s remain of the
    // 30 s limit after 900 silent ticks, the match fails at the 1,801st; a
    // server that never sent a packet gets 20 s.
    struct Case {
        const char* name;
        bool packet;  // the server sends one packet after the handshake
        std::uint64_t fails_at;
    };
    const Case cases[] = {{"after a packet", true, 1801}, {"no packet ever", false, 1201}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ServerStep> steps = quarrion::testing::handshake_steps({});
        if (c.packet) steps.push_back(ServerStep::send({64, 3}));  // PlayerLeft, the last word
        Protocol168TestServer server;
        ASSERT_TRUE(server.start(steps));
        LiveClient client(server.port());
        client.period = tick_600hz_ns;
        ASSERT_TRUE(client.started) << client.frontend->last_error();
        const NativeFrontendModule::Impl& impl = client.state();
        const auto quiet = [&] {
            return client.state().live_room->live_match_running() &&
                   (!c.packet || client.live().roster.player(3) == nullptr);
        };
        ASSERT_TRUE(client.tick_until(quiet)) << impl.status_message;
        ASSERT_TRUE(impl.live_room->view().connection);
        const std::uint64_t silent_from =
            c.packet ? client.live().last_packet_tick : std::uint64_t{0};
        EXPECT_EQ(client.live().last_packet_tick == 0, !c.packet);

        // Ticks that do not present count alike (and draw nothing).
        ASSERT_TRUE(client.tick_until(
            [&] { return client.live().match_tick_count - silent_from >= 900; }, false));
        EXPECT_EQ(
            impl.hud_room->view().big_message.rfind(impl.localized_text("CONNECTION_PROBLEMS"), 0),
            0U)
            << impl.hud_room->view().big_message;
        if (c.packet) {
            EXPECT_NE(impl.hud_room->view().big_message.find("15.0"), std::string::npos);
        }
        // The loading screen says the connection timed out; the client's log
        // keeps the connection's own words.
        ::testing::internal::CaptureStderr();
        const bool closed =
            client.tick_until([&] { return impl.live_room->view().connection == nullptr; }, false);
        const std::string said = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(closed) << said;
        EXPECT_EQ(client.live().match_tick_count - silent_from, c.fails_at);
        EXPECT_NE(said.find("[network] connection failed: Connection to server lost\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(impl.live_room->view().match_loading.snapshot().phase, MatchLoadingPhase::failed);
        EXPECT_EQ(impl.live_room->view().match_loading.snapshot().status, "ERROR_TIMEOUT");
        const std::string log = client.diagnostics_log();
        EXPECT_NE(log.find(" endpoint=127.0.0.1:" + std::to_string(server.port())),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find(" error=Connection to server lost\n"), std::string::npos) << log;
    }
}

TEST(LiveMatch, APlayerWhoWaitsOnTheLoadingScreenPastTheSilenceLimitStillJoins) {
    // The server has sent the map and awaits the player's START; its world
    // updates keep coming meanwhile, so more than the 20 s a server that
    // never sent a packet gets pass on the loading screen without a warning.
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(join_script()));
    LiveClient client(server.port());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.state();
    ASSERT_TRUE(client.tick_until([&] { return client.loaded(); })) << impl.status_message;
    client.paced = true;
    bool warned = false;
    ASSERT_TRUE(client.tick_until(
        [&] {
            warned = warned || !impl.hud_room->view().big_message.empty();
            return client.live().match_tick_count > 1300 || !impl.live_room->view().connection;
        },
        false))
        << impl.status_message;
    ASSERT_TRUE(impl.live_room->view().connection) << impl.status_message;
    EXPECT_FALSE(warned) << impl.hud_room->view().big_message;
    EXPECT_GT(client.live().last_packet_tick, 0U);
    client.paced = false;
    ASSERT_TRUE(client.start_and_join());
    ASSERT_TRUE(client.tick_until([&] { return impl.world != nullptr; })) << impl.status_message;
}

TEST(LiveMatch, AServerAnsweringEveryStatePacketKeepsTheMatch) {
    constexpr int ticks = 3600;
    std::vector<ServerStep> steps = join_script();
    for (int i = 0; i < ticks; ++i) {
        steps.push_back(ServerStep::await(4));
        steps.push_back(ServerStep::send(empty_world_update(static_cast<std::uint32_t>(i))));
    }
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(steps));
    LiveClient client(server.port());
    client.period = tick_600hz_ns;
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.state();
    ASSERT_TRUE(client.tick_until([&] { return client.loaded(); })) << impl.status_message;
    ASSERT_TRUE(client.start_and_join());
    ASSERT_TRUE(client.tick_until([&] { return impl.world != nullptr; })) << impl.status_message;

    // Paced at 600 Hz, as the loop would run it.
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < ticks; ++i) {
        next += std::chrono::nanoseconds(tick_600hz_ns);
        std::this_thread::sleep_until(next);
        ASSERT_TRUE(client.tick(i % 10 == 0)) << impl.status_message;  // frames at 60 Hz
        ASSERT_TRUE(impl.live_room->view().connection)
            << "tick " << i << ": " << impl.status_message;
    }
    EXPECT_TRUE(impl.hud_room->view().big_message.empty()) << impl.hud_room->view().big_message;
    EXPECT_GT(client.live().latest_world_update_stamp, 0);
}

TEST(LiveMatchServerEvents, AMapChangeReconnectsToTheSameServerWithTheRememberedPassword) {
    HandshakeScript script;
    script.password = "pw";
    std::vector<ServerStep> first = quarrion::testing::handshake_steps(script);
    first.push_back(ServerStep::disconnect(18));  // the map ends: come back for the next
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(first));
    const std::uint16_t port = server.port();
    LiveClient client(port);
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.state();

    // The player types the password the server asks for.
    ASSERT_TRUE(client.tick_until([&] { return client.live().password_prompt_open; }))
        << impl.status_message;
    platform::WindowEvent typed = shell_fixture::event_of(platform::WindowEventType::text_input);
    typed.text = "pw";
    ASSERT_TRUE(client.tick_with({typed}));
    ASSERT_TRUE(
        client.tick_with({key_event(platform::WindowEventType::key_down, scancode::return_key)}));
    EXPECT_TRUE(server.wait_for(113)) << "the typed password went out";
    // The disconnect is taken within a tick: after the check before that tick
    // and before the check after it.
    auto checked = std::chrono::steady_clock::now();
    auto tick_began = checked;
    ASSERT_TRUE(client.tick_until([&] {
        tick_began = checked;
        checked = std::chrono::steady_clock::now();
        return client.state().live_room->view().map_transition_pending;
    })) << impl.status_message;
    const auto disconnected = checked;
    const auto scheduled = client.live().map_transition_next_attempt;
    EXPECT_GE(scheduled - tick_began, 250ms) << "the first attempt is due 250 ms after";
    EXPECT_LE(scheduled - disconnected, 250ms) << "the disconnect";
    EXPECT_EQ(client.live().remembered_password, "pw");
    EXPECT_EQ(client.live().remembered_password_for, "zhq://127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(impl.live_room->view().connection, nullptr)
        << "the old connection went to the clean-up worker";
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
    EXPECT_EQ(impl.live_room->view().match_loading.snapshot().status,
              live_match_messages::map_changing)
        << "the loading screen says the map is changing";

    // The server comes back on the same port with the next map.
    server.stop();
    Protocol168TestServer next;
    ASSERT_TRUE(next.start(quarrion::testing::handshake_steps(script), port));
    std::optional<std::chrono::steady_clock::time_point> attempt;
    bool prompted = false;
    ASSERT_TRUE(client.tick_until([&] {
        if (!attempt && impl.live_room->view().connection)
            attempt = std::chrono::steady_clock::now();
        prompted = prompted || client.live().password_prompt_open;
        return client.state().live_room->live_match_running() &&
               !client.state().live_room->view().map_transition_pending;
    })) << impl.status_message;
    ASSERT_TRUE(attempt);
    EXPECT_GE(*attempt, scheduled) << "the first attempt waits until it is due";
    EXPECT_EQ(client.live().map_transition_attempts, 0U) << "cleared once live";
    EXPECT_FALSE(prompted) << "the remembered password is sent without a prompt";
    EXPECT_TRUE(next.wait_for(113)) << "PasswordProvided";
    EXPECT_TRUE(client.live().active_request);
}

// MinimapZone(43): a zone of no colour from one corner cell to the other.
Bytes minimap_zone_packet(std::array<std::int16_t, 3> minimum,
                          std::array<std::int16_t, 3> maximum) {
    Bytes packet{43, 0, 0, 0, 0};
    for (const std::int16_t coordinate : minimum)
        wire::u16(packet, static_cast<std::uint16_t>(coordinate));
    for (const std::int16_t coordinate : maximum)
        wire::u16(packet, static_cast<std::uint16_t>(coordinate));
    packet.insert(packet.end(), {0, 0, 0, 0});  // value, byte, flag
    return packet;
}

TEST(LiveMatchServerEvents, AMapChangeInsideTheConnectionStartsTheNextMapWithEmptyTables) {
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(join_script()));
    LiveClient client(server.port());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.state();
    ASSERT_TRUE(client.spawn()) << impl.status_message;
    // In the world each tick sends the player's state: ticks faster than the
    // loop's would fill the connection's outbound queue on a loaded machine.
    client.paced = true;

    // The first map fills the tables, partly from the wire.
    const std::string json = R"({"player_id":3,"items":{"tombstone":"stone-cross"}})";
    Bytes appearance_frame{240, 'Q', 'V', 'C', '1'};
    appearance_frame.insert(appearance_frame.end(), json.begin(), json.end());
    server.push({ServerStep::send(wire::minimap_billboard(5)),
                 ServerStep::send(wire::create_entity(40, 29)), ServerStep::send(appearance_frame),
                 ServerStep::send(entity_at(41, 35, {130.0, 129.0, 228.0})),
                 ServerStep::send(change_target(41, 3))});
    ASSERT_TRUE(client.tick_until([&] {
        const LiveMatchState& live = client.live();
        return live.minimap_billboards.contains(5) && live.ignored_entities.contains(40) &&
               live.cosmetic_appearances.player_count() == 1 &&
               impl.live_room->view().server_entity_attachments.contains(41);
    })) << impl.status_message;
    // The map editor's tables and an objective zone, from the wire too.
    server.push({ServerStep::send(stand_in::wire::place_ugc(1, {10, 10, 10}, 1, true)),
                 ServerStep::send(wire::ugc_objectives(0, {})),
                 ServerStep::send(network::encode_packet(network::UgcMapInfoPacket{
                     {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3}})),
                 ServerStep::send(minimap_zone_packet({0, 0, 0}, {4, 4, 4}))});
    const LiveMatchState& live = client.live();
    ASSERT_TRUE(client.tick_until([&] {
        return !live.ugc_items.empty() && live.ugc_objectives && !live.ugc_map_info.empty() &&
               live.minimap_zones.contains(MinimapZoneKey{0, 0, 0, 4, 4, 4});
    })) << impl.status_message;
    const network::LiveProtocol168Connection* connection = impl.live_room->view().connection;
    const std::uint64_t first_generation = live.map_generation;
    const std::string mode_title = impl.live_room->view().match_loading.snapshot().mode_title_key;
    EXPECT_FALSE(mode_title.empty());

    // The server moves to its next map on the same connection.
    std::vector<ServerStep> next = quarrion::testing::handshake_steps({});
    next.erase(next.begin());  // no second hello
    server.push(std::move(next));
    ASSERT_TRUE(client.tick_until([&] { return live.map_generation != first_generation; }))
        << impl.status_message;
    EXPECT_FALSE(impl.live_room->live_match_running())
        << "the old world is gone while the next map loads";
    EXPECT_EQ(impl.world, nullptr);
    ASSERT_TRUE(client.tick_until([&] { return client.loaded(); })) << impl.status_message;
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
    EXPECT_EQ(impl.live_room->view().connection, connection) << "the connection stays";
    EXPECT_EQ(impl.live_room->view().match_loading.snapshot().mode_title_key, mode_title)
        << "the next map's loading screen names its mode too";
    EXPECT_TRUE(live.minimap_billboards.empty());
    EXPECT_TRUE(live.minimap_zones.empty());
    EXPECT_TRUE(live.ignored_entities.empty());
    EXPECT_EQ(live.cosmetic_appearances.player_count(), 0U);
    EXPECT_TRUE(live.ugc_items.empty());
    EXPECT_FALSE(live.ugc_objectives);
    EXPECT_TRUE(live.ugc_map_info.empty());
    EXPECT_TRUE(impl.live_room->view().server_entity_attachments.empty());
    EXPECT_EQ(impl.world, nullptr) << "the next map waits for the player's start";
}

// Builds by the other player, one cell each, spread over the map's sky.
std::vector<Bytes> sky_builds(std::size_t count) {
    std::vector<Bytes> builds;
    builds.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        builds.push_back(wire::block_build(static_cast<std::uint32_t>(i), 3,
                                           static_cast<std::int16_t>(i % 512),
                                           static_cast<std::int16_t>((i / 512) % 512),
                                           static_cast<std::int16_t>(20 + i / (512 * 512)), 0));
    return builds;
}

// The handshake, then these packets.
std::vector<ServerStep> handshake_then(const std::vector<Bytes>& packets) {
    std::vector<ServerStep> steps = quarrion::testing::handshake_steps({});
    for (const Bytes& packet : packets)
        steps.push_back(ServerStep::send(packet));
    return steps;
}

TEST(LiveMatchServerEvents, TerrainPacketsOfTheLoadingAreReplayedIntoTheMapWithinTheirBound) {
    // Ticks that do not present hold the world's loading, while the packet
    // pump still takes 128 a tick into the catch-up queue.
    // The builder's colour first, then the builds: 10,001 fit the queue of
    // 16,384, the 16,385th does not.
    struct Case {
        std::size_t builds;
        bool fits;
    };
    // The server sends the first half, then the rest once the client holds
    // the first half in its catch-up: the connection's own
    // queue, as large as the catch-up's, never holds the stream whole
    // however long a busy machine keeps the client from taking it.
    const Case cases[] = {{10'000, true}, {16'384, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builds);
        std::vector<Bytes> builds = sky_builds(c.builds);
        builds.insert(builds.begin(), wire::set_color(3, 200, 40, 10));
        const std::size_t first_half = builds.size() / 2;
        std::vector<ServerStep> steps =
            handshake_then(std::vector<Bytes>(builds.begin(), builds.begin() + first_half));
        Protocol168TestServer server;
        ASSERT_TRUE(server.start(steps));
        LiveClient client(server.port());
        ASSERT_TRUE(client.started) << client.frontend->last_error();
        const NativeFrontendModule::Impl& impl = client.state();
        ASSERT_TRUE(client.tick_until([&] {
            return client.state().live_room->live_match_running();
        })) << impl.status_message;

        std::size_t queued = 0;
        bool within_tick_limit = true;
        const auto deferred_up_to = [&](std::size_t count) {
            return [&, count] {
                const std::size_t now =
                    client.state().live_room->view().terrain_catchup_queue.size();
                within_tick_limit = within_tick_limit && (now < queued || now - queued <= 128);
                queued = now;
                return now == count || impl.live_room->view().connection == nullptr;
            };
        };
        client.paced = true;  // the server's stream is slower than unpaced ticks
        ASSERT_TRUE(client.tick_until(deferred_up_to(first_half), false)) << impl.status_message;
        std::vector<ServerStep> rest;
        for (std::size_t i = first_half; i < builds.size(); ++i)
            rest.push_back(ServerStep::send(builds[i]));
        server.push(std::move(rest));
        ASSERT_TRUE(client.tick_until(deferred_up_to(builds.size()), false)) << impl.status_message;
        client.paced = false;
        EXPECT_TRUE(within_tick_limit);
        EXPECT_FALSE(client.state().live_room->view().terrain_replica)
            << "the map is not ready yet";

        if (!c.fits) {
            EXPECT_EQ(impl.live_room->view().connection, nullptr)
                << "a world unlike the server's never goes live";
            EXPECT_EQ(shell_fixture::said_to_player(impl),
                      "terrain catch-up exceeded its bounded queue");
            EXPECT_EQ(impl.live_room->view().match_loading.snapshot().phase,
                      MatchLoadingPhase::failed);
            EXPECT_EQ(impl.live_room->view().match_loading.snapshot().status, "MAP_CATCHUP_FAILED");
            EXPECT_FALSE(client.loaded());
            continue;
        }
        ASSERT_TRUE(impl.live_room->view().connection) << impl.status_message;
        ASSERT_TRUE(client.tick_until([&] { return client.loaded(); })) << impl.status_message;
        EXPECT_TRUE(client.state().live_room->view().terrain_catchup_queue.empty());
        EXPECT_FALSE(client.state().live_room->view().terrain_catchup_active);

        // The server's map: the sent map with the same builds applied.
        world::VxlLoadResult expected = world::VxlMap::load(wire::generated_vxl());
        ASSERT_TRUE(expected.map) << expected.error;
        const std::vector<std::uint8_t> before = expected.map->save();
        network::Protocol168TerrainReplica server_map(
            *expected.map, client.live().live_initial_info.block_health_multiplier, false, false);
        for (const Bytes& build : builds)
            ASSERT_TRUE(server_map.apply(build).error.empty());
        const std::vector<std::uint8_t> after = expected.map->save();
        ASSERT_NE(after, before);
        EXPECT_TRUE(impl.map->save() == after) << "the client's map equals the server's";
    }
}

// The sound messages' fixed values: sign and magnitude in 64ths.
void sound_fixed(Bytes& out, float value) {
    const auto magnitude = static_cast<std::uint16_t>(std::lround(std::fabs(value) * 64.0f));
    wire::u16(out, static_cast<std::uint16_t>(magnitude | (value < 0.0f ? 0x8000 : 0)));
}

// PlaySound(23), at gain 1 and from the start; positional with rolloff 1.
Bytes server_sound(std::uint8_t id, std::optional<std::array<float, 3>> position = {}) {
    Bytes out{23, id, static_cast<std::uint8_t>(position ? 2 : 0)};
    sound_fixed(out, 1.0f);
    sound_fixed(out, 0.0f);
    if (position) {
        for (float v : *position)
            sound_fixed(out, v);
        sound_fixed(out, 1.0f);
    }
    return out;
}

// The server sends `burst` once its script has run out, and the test waits
// until the client's connection holds all of it, so that one pump takes it
// all. The frontend is not ticked meanwhile.
bool queue_burst(Protocol168TestServer& server, const LiveClient& client,
                 const std::vector<Bytes>& burst) {
    if (!server.wait_script_done()) return false;
    std::vector<ServerStep> steps;
    for (const Bytes& packet : burst)
        steps.push_back(ServerStep::send(packet));
    server.push(std::move(steps));
    // The connection counts a packet as it queues it.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (client.connection_status().inbound_queued < burst.size() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    return client.connection_status().inbound_queued >= burst.size();
}

// A prefab the server builds without a colour of its own: BuildPrefabAction
// stages the model's blocks and the server's PrefabComplete writes them, as
// plain terrain, into the cells still open. Both while the map loads (the
// replay) and once it is live.
TEST(LiveMatchServerEvents, ACompletedPrefabFillsTheCellsStillOpenWithItsOwnColours) {
    const network::Cell16 origin{100, 100, 150};  // in the generated map's sky
    network::BuildPrefabActionPacket build;
    build.sequence = 9;
    build.prefab = "bunker";  // the fixture's 3 x 3 x 3 crate, steel on top
    build.player_id = 3;
    build.cell_count = 27;  // the model's voxels [0, 27)
    build.cell = origin;
    // Player 3 built one of the crate's cells first, in a colour of its own.
    const std::vector<Bytes> burst = {wire::set_color(3, 200, 40, 10),
                                      wire::block_build(8, 3, 101, 101, 151, 0),
                                      network::encode_packet(build), Bytes{29}};
    struct Case {
        const char* what;
        bool while_loading;
    };
    for (const Case c : {Case{"replayed after the map", true}, Case{"live", false}}) {
        SCOPED_TRACE(c.what);
        Protocol168TestServer server;
        ASSERT_TRUE(server.start(handshake_then(c.while_loading ? burst : std::vector<Bytes>{})));
        LiveClient client(server.port());
        ASSERT_TRUE(client.started) << client.frontend->last_error();
        const NativeFrontendModule::Impl& impl = client.state();
        ASSERT_TRUE(client.tick_until([&] { return client.loaded(); })) << impl.status_message;
        const auto completed = [&] {
            return impl.map->solid(100, 100, 150) && impl.map->solid(102, 102, 152);
        };
        if (!c.while_loading) {
            ASSERT_FALSE(completed());
            ASSERT_TRUE(queue_burst(server, client, burst));
            ASSERT_TRUE(client.tick_until(completed)) << impl.status_message;
        }
        ASSERT_TRUE(completed()) << impl.status_message;
        EXPECT_TRUE(impl.status_message.empty()) << impl.status_message;
        EXPECT_TRUE(client.live().live_prefab_transaction.empty());

        // The model's own colours, shade 255, in plain blocks (no user-block
        // health); the cell built before keeps its builder's colour.
        const std::optional<world::VxlColor> built = impl.map->color(101, 101, 151);
        ASSERT_TRUE(built);
        EXPECT_EQ(built->r, 200);
        EXPECT_EQ(built->g, 40);
        EXPECT_EQ(built->b, 10);
        std::size_t prefab_cells = 0;
        for (std::uint32_t x = 100; x < 103; ++x)
            for (std::uint32_t y = 100; y < 103; ++y)
                for (std::uint32_t z = 150; z < 153; ++z) {
                    ASSERT_TRUE(impl.map->solid(x, y, z)) << x << ',' << y << ',' << z;
                    if (x == 101 && y == 101 && z == 151) continue;
                    ++prefab_cells;
                    const std::optional<world::VxlColor> color = impl.map->color(x, y, z);
                    ASSERT_TRUE(color);
                    EXPECT_EQ(color->a, 255);
                    EXPECT_NE(color->r, 200) << "a prefab block, not the builder's colour";
                    EXPECT_EQ(impl.map->user_block_health(x, y, z), std::nullopt)
                        << x << ',' << y << ',' << z;
                }
        EXPECT_EQ(prefab_cells, 26U);
        // The lid (model z 0) and the walls keep their two colours.
        EXPECT_NE(impl.map->color(100, 100, 150), impl.map->color(100, 100, 152));
    }
}

TEST(LiveMatchServerEvents, TheServersSoundsReachTheCueDirection) {
    // The generated map's ground at column (100, 100).
    const world::VxlLoadResult sent = world::VxlMap::load(wire::generated_vxl());
    ASSERT_TRUE(sent.map) << sent.error;
    std::uint32_t ground = 0;
    while (ground < 239 && !sent.map->solid(100, 100, ground))
        ++ground;
    ASSERT_LT(ground, 238U);
    const float top = static_cast<float>(ground);

    // One burst the client takes in one pump: a crowbar strikes the ground,
    // two impact sounds there, zombie cries under the spacing rule, a sound
    // id past the table, and an ambient path with its loop.
    std::vector<Bytes> burst = {wire::damage(3, 26, 255, 0, false, 1, {100.0f, 100.0f, top}),
                                server_sound(36, std::array<float, 3>{100.5f, 100.5f, top}),
                                server_sound(36, std::array<float, 3>{100.5f, 100.5f, top}),
                                server_sound(28),
                                server_sound(28),
                                server_sound(28),
                                server_sound(28),
                                server_sound(61)};
    Bytes path{22};
    wire::text(path, "wind_gusts");
    path.insert(path.end(), {7, 3});
    for (const std::array<std::int16_t, 3> point :
         {std::array<std::int16_t, 3>{0, 0, 0}, {10, 0, 0}, {10, 10, 0}})
        for (std::int16_t v : point)
            wire::u16(path, static_cast<std::uint16_t>(v));
    burst.push_back(path);
    Bytes loop{24};
    wire::text(loop, "wind_gusts");
    loop.push_back(3);  // looping and positional
    sound_fixed(loop, 1.0f);
    sound_fixed(loop, 0.0f);
    loop.push_back(7);
    for (float v : {0.0f, 0.0f, 0.0f, 1.0f})  // the position, then rolloff 1
        sound_fixed(loop, v);
    burst.push_back(loop);

    Protocol168TestServer server;
    ASSERT_TRUE(server.start(join_script()));
    // The cries are 300 ms apart, then 301 ms.
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<std::chrono::milliseconds> clock = {0ms,      0ms,      0ms,     300ms,
                                                          10'000ms, 10'301ms, 20'000ms};
    std::size_t reads = 0;
    test::RecordingSoundPort* recording = nullptr;
    NativeFrontendConfig config = with_recorded_sound(fixture_program().config(), recording);
    config.sound_clock = [&] { return t0 + clock[std::min(reads++, clock.size() - 1)]; };
    LiveClient client(server.port(), {}, std::move(config));
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    NativeFrontendModule::Impl& impl = client.impl();
    ASSERT_NE(recording, nullptr);
    test::RecordingSoundPort& port = *recording;

    ASSERT_TRUE(client.tick_until([&] { return client.loaded(); })) << impl.status_message;
    ASSERT_TRUE(client.start_and_join());
    ASSERT_TRUE(client.tick_until([&] { return impl.world != nullptr; })) << impl.status_message;
    EXPECT_TRUE(impl.cue_room->view().sound.remote_characters.slots[3].character.active)
        << "the other player's creation begins its character audio";
    ASSERT_TRUE(queue_burst(server, client, burst));
    port.calls.clear();
    ASSERT_TRUE(client.tick());

    std::vector<std::string> heard;
    for (const test::SoundCall& call : port.calls)
        if (call.op == "named") heard.push_back(call.name);
    EXPECT_EQ(heard, (std::vector<std::string>{"hitground_crowbar_damage", "hitground_pickaxe",
                                               "zombie_become", "zombie_become", "zombie_become"}))
        << "the hint names the first impact sound's tool and is spent; one cry of a pair 300 ms "
           "apart, both 301 ms apart; id 61 has no entry";
    EXPECT_EQ(reads, 7U);
    ASSERT_EQ(port.of("ambient_loop").size(), 1U);
    EXPECT_EQ(port.of("ambient_loop").front().id, 7U);
    EXPECT_EQ(port.of("preload_ambient").size(), 1U);

    // The path's loop follows a listener at (5, 3, 0): nearest point (5, 0, 0).
    port.calls.clear();
    impl.cue_room->refresh_server_ambient_positions({5.0f, 3.0f, 0.0f});
    const std::vector<test::SoundCall> mixes = port.of("mix_server_loop");
    ASSERT_EQ(mixes.size(), 1U);
    EXPECT_EQ(mixes.front().id, 7U);
    EXPECT_FLOAT_EQ(mixes.front().gain, 1.0f / 3.0f);
    EXPECT_TRUE(mixes.front().relative);
    client.frontend->stop();
}

// Whether the frame draws this text, in any coordinate space: in one text,
// or wrapped over consecutive lines (a framed message beside the minimap of
// a narrow window).
bool drawn_anywhere(const NativeFrontendModule::Impl& impl, std::string_view label) {
    const platform::WindowExtent drawable = impl.window.drawable_extent();
    const ui::DrawList list = impl.build_active_draw_list(
        {static_cast<std::int32_t>(drawable.width), static_cast<std::int32_t>(drawable.height)});
    std::vector<std::string_view> texts;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
            texts.push_back(text->text);
    const std::string prefix = literal_text("");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::string joined(texts[i]);
        for (std::size_t j = i + 1; joined.size() < label.size() && j < texts.size(); ++j) {
            std::string_view next = texts[j];
            if (next.starts_with(prefix)) next.remove_prefix(prefix.size());
            joined += ' ';
            joined += next;
        }
        if (joined == label || texts[i] == label) return true;
    }
    return false;
}

// A client joining the script's server, with audio on a recording port.
struct ScriptedMatch {
    explicit ScriptedMatch(std::vector<ServerStep> script) {
        started = server.start(std::move(script));
        client = std::make_unique<LiveClient>(
            server.port(), std::string{}, with_recorded_sound(fixture_program().config(), port));
    }
    // Joined, loaded and spawned.
    bool spawned() { return started && client->started && client->spawn(); }
    // The named one-shots heard with this name.
    std::vector<test::SoundCall> heard(std::string_view name) const {
        std::vector<test::SoundCall> out;
        for (const test::SoundCall& call : port->of("named"))
            if (call.name == name) out.push_back(call);
        return out;
    }
    Protocol168TestServer server;
    bool started = false;
    std::unique_ptr<LiveClient> client;
    test::RecordingSoundPort* port = nullptr;
};

TEST(LiveMatchServerEvents,
     AKillOfAJetpackWearerStartsItsWreckAndTheLocalDeathHintsAtAClassChange) {
    // The local player wears a jetpack too, so that its own wreck sounds at
    // the listener.
    std::vector<ServerStep> script = quarrion::testing::handshake_steps({});
    script.push_back(ServerStep::await(15));
    script.push_back(ServerStep::send(
        wire::create_player(7, 2, 1, "Local", {11, 2, 66}, {128.0f, 129.0f, 205.0f})));
    script.push_back(ServerStep::await(4));
    ScriptedMatch heard(std::move(script));
    ASSERT_TRUE(heard.spawned()) << heard.client->state().status_message;
    LiveClient& client = *heard.client;
    const NativeFrontendModule::Impl& impl = client.state();

    const std::array<float, 3> flyer{150.0f, 150.0f, 200.0f};
    heard.server.push({ServerStep::send(wire::create_player(4, 3, 0, "four", {2, 67}, flyer)),
                       ServerStep::send(wire::create_player(5, 3, 0, "five", {2}))});
    ASSERT_TRUE(client.tick_until([&] {
        return client.live().roster.player(4) && client.live().roster.player(5);
    })) << impl.status_message;
    heard.port->calls.clear();
    heard.server.push({ServerStep::send(wire::kill_action(4, 3, 0)),
                       ServerStep::send(wire::kill_action(5, 3, 0))});
    ASSERT_TRUE(client.tick_until([&] { return impl.hud_room->view().kill_feed.size() >= 2; }))
        << impl.status_message;
    const std::vector<test::SoundCall> fell = heard.heard("JP_death_fly");
    ASSERT_EQ(fell.size(), 1U) << "only the jetpack wearer's death sounds";
    EXPECT_FALSE(fell[0].relative);
    EXPECT_EQ((std::array<float, 3>{fell[0].position.x, fell[0].position.y, fell[0].position.z}),
              flyer)
        << "at the victim";
    const world::JetpackDeathState* wreck = client.live().jetpack_deaths.state(4);
    ASSERT_NE(wreck, nullptr);
    EXPECT_EQ(wreck->jetpack, 67);
    EXPECT_EQ(client.live().jetpack_deaths.state(5), nullptr);

    heard.port->calls.clear();
    heard.server.push({ServerStep::send(wire::kill_action(7, 3, 0, 9))});
    ASSERT_TRUE(client.tick_until([&] { return impl.hud_room->view().kill_feed.size() >= 3; }))
        << impl.status_message;
    const std::vector<test::SoundCall> own = heard.heard("JP_death_fly");
    ASSERT_EQ(own.size(), 1U);
    EXPECT_TRUE(own[0].relative) << "the local player's wreck sounds at the listener";
    ASSERT_TRUE(client.tick());
    const std::string hint =
        "Press [" +
        control_key_names(impl.localization, impl.applied_settings.controls).key_change_class +
        "] to change class before you respawn";
    EXPECT_TRUE(drawn_anywhere(impl, literal_text(hint)))
        << "team 2 offers two classes, 9 s to choose";
    client.frontend->stop();
}

std::optional<world::Vec3> entity_position(const NativeFrontendModule::Impl& impl,
                                           std::uint64_t id) {
    if (!impl.world) return std::nullopt;
    for (const world::LocalEntity& e : impl.world->entities())
        if (e.id == id) return e.position;
    return std::nullopt;
}

bool near(world::Vec3 a, world::Vec3 b) {
    return std::abs(a.x - b.x) < 1e-3 && std::abs(a.y - b.y) < 1e-3 && std::abs(a.z - b.z) < 1e-3;
}

TEST(LiveMatchServerEvents, AStuckChargeRidesOnTheCarrierTheServerNamesUntilItNamesNone) {
    ScriptedMatch heard(join_script());
    ASSERT_TRUE(heard.spawned()) << heard.client->state().status_message;
    LiveClient& client = *heard.client;
    const NativeFrontendModule::Impl& impl = client.state();

    const std::array<double, 3> stuck{151.0, 150.0, 199.0};
    heard.server.push(
        {ServerStep::send(wire::create_player(4, 3, 0, "four", {2}, {150.0f, 150.0f, 200.0f})),
         ServerStep::send(entity_at(60, 35, stuck)), ServerStep::send(change_target(60, 4))});
    ASSERT_TRUE(client.tick_until([&] { return entity_position(impl, 60).has_value(); }));
    const world::Vec3 start{stuck[0], stuck[1], stuck[2]};
    const auto shown_carrier = [&] {
        const std::optional<world::PlayerMovementState> shown =
            impl.presentation_room->remote_carrier_state(4);
        return shown ? shown->position : world::Vec3{};
    };
    const world::Vec3 held_from = shown_carrier();
    const world::Vec3 offset{start.x - held_from.x, start.y - held_from.y, start.z - held_from.z};

    // The carrier walks along +x, facing the same way: the charge keeps its
    // place on it, wherever the carrier is shown. A walk ends with the
    // carrier shown at rest (the same place over ten ticks in a row), so a
    // charge let go or taken up after it sees the carrier stand still,
    // however the server's packets fall into the ticks.
    std::uint32_t loop = 1000;
    const auto carrier_at_rest = [&] {
        world::Vec3 last = shown_carrier();
        int same = 0;
        return client.tick_until([&] {
            const world::Vec3 now = shown_carrier();
            same = now.x == last.x && now.y == last.y && now.z == last.z ? same + 1 : 0;
            last = now;
            return same >= 10;
        });
    };
    const auto walk_to = [&](std::array<float, 3> to) {
        std::vector<ServerStep> steps;
        for (int i = 0; i < 30; ++i)
            steps.push_back(ServerStep::send(wire::world_update(++loop, {{4, to}})));
        heard.server.push(std::move(steps));
        return client.tick_until([&] {
            const network::RemotePlayerReplica* carrier = client.live().roster.player(4);
            return carrier && near(carrier->position, world::vec3(to)) &&
                   shown_carrier().x - held_from.x > 5.0;
        }) && carrier_at_rest();
    };
    ASSERT_TRUE(walk_to({160.0f, 150.0f, 200.0f}));
    ASSERT_TRUE(client.tick());
    const world::Vec3 carrier = shown_carrier();
    EXPECT_TRUE(near(*entity_position(impl, 60),
                     {carrier.x + offset.x, carrier.y + offset.y, carrier.z + offset.z}));

    // The server names no carrier: the charge stays where it was let go.
    heard.server.push({ServerStep::send(change_target(60, 255))});
    ASSERT_TRUE(client.tick_until(
        [&] { return impl.live_room->view().server_entity_attachments.empty(); }));
    ASSERT_TRUE(client.tick());
    const world::Vec3 dropped = *entity_position(impl, 60);
    ASSERT_TRUE(walk_to({170.0f, 150.0f, 200.0f}));
    ASSERT_TRUE(client.tick());
    EXPECT_TRUE(near(*entity_position(impl, 60), dropped));

    // Carried again, then the carrier leaves: the charge stays, still held.
    heard.server.push(
        {ServerStep::send(change_target(60, 4)), ServerStep::send(wire::player_left(4))});
    ASSERT_TRUE(client.tick_until([&] { return !client.live().roster.player(4); }));
    ASSERT_TRUE(client.tick());
    EXPECT_TRUE(near(*entity_position(impl, 60), dropped));
    EXPECT_EQ(impl.live_room->view().server_entity_attachments.count(60), 1U);
    client.frontend->stop();
}

TEST(LiveMatchServerEvents, AStickyChargeTheServerTakesAwayBlowsUpOnTheThirdTickUnlessItSticks) {
    // Two charges fly; the server takes both away and sticks the second.
    const std::array<double, 3> blown{140.0, 140.0, 190.0};
    const std::array<double, 3> stuck{120.0, 120.0, 190.0};
    const std::vector<Bytes> burst = {entity_at(70, 34, blown), entity_at(71, 34, stuck),
                                      destroy_entity_packet(70), destroy_entity_packet(71),
                                      entity_at(71, 35, stuck)};
    ScriptedMatch match(join_script());
    ASSERT_TRUE(match.spawned()) << match.client->state().status_message;
    LiveClient& client = *match.client;
    const NativeFrontendModule::Impl& impl = client.state();
    ASSERT_TRUE(queue_burst(match.server, client, burst));
    ASSERT_EQ(impl.particles.live_count, 0U);
    const auto waiting = [&] {
        std::vector<std::pair<std::uint64_t, std::int32_t>> out;
        for (const PendingEntityBlast& blast : impl.live_room->view().pending_entity_blasts)
            out.emplace_back(blast.entity.id, blast.countdown);
        return out;
    };
    using Waiting = std::vector<std::pair<std::uint64_t, std::int32_t>>;
    for (std::int32_t left = 2; left >= 1; --left) {
        ASSERT_TRUE(client.tick());
        EXPECT_EQ(waiting(), (Waiting{{70, left}})) << "the stuck charge waits for nothing";
        EXPECT_EQ(impl.particles.live_count, 0U) << left;
    }
    ASSERT_TRUE(client.tick());
    EXPECT_TRUE(waiting().empty());
    EXPECT_GT(impl.particles.live_count, 0U) << "the first charge blows up on the third tick";
    EXPECT_TRUE(entity_position(impl, 71).has_value()) << "the stuck charge stays in the world";
    EXPECT_FALSE(entity_position(impl, 70).has_value());
    client.frontend->stop();
}

TEST(LiveMatchServerEvents, TheResultsGiveWayToTheNextMapAndTheMenuKeyOpensThePauseMenuOverThem) {
    ScriptedMatch match(join_script());
    ASSERT_TRUE(match.spawned()) << match.client->state().status_message;
    Protocol168TestServer& server = match.server;
    LiveClient& client = *match.client;
    const NativeFrontendModule::Impl& impl = client.state();

    server.push({ServerStep::send(wire::map_ended()), ServerStep::send(wire::show_game_stats())});
    ASSERT_TRUE(client.tick_until([&] { return impl.overlays_room->match_results_shown(); }));
    const std::uint32_t menu = client.key_of(settings::ControlAction::menu);
    ASSERT_TRUE(shell_fixture::settle_screens(impl, [&] { return client.tick(); }));
    ASSERT_TRUE(client.tick_with({key_event(platform::WindowEventType::key_down, menu)}));
    ASSERT_TRUE(client.tick_with({key_event(platform::WindowEventType::key_up, menu)}));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::PauseMenu)
        << "the player can leave while the results are up";
    ASSERT_TRUE(client.tick_with({key_event(platform::WindowEventType::key_down, menu)}));
    ASSERT_TRUE(client.tick_with({key_event(platform::WindowEventType::key_up, menu)}));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameHud);

    // The server moves on to its next map: the results do not cover it.
    const std::uint64_t first_generation = client.live().map_generation;
    std::vector<ServerStep> next = quarrion::testing::handshake_steps({});
    next.erase(next.begin());  // no second hello
    server.push(std::move(next));
    ASSERT_TRUE(client.tick_until([&] { return client.live().map_generation != first_generation; }))
        << impl.status_message;
    EXPECT_FALSE(impl.overlays_room->match_results_shown());
    client.frontend->stop();
}

// A ForceTeamJoin names the team the player must take; one the match does not
// have would leave the team screen with nothing to take, and is refused.
TEST(LiveMatchServerEvents, AForcedTeamOpensTheTeamScreenOnlyForATeamTheMatchHas) {
    // A refused team leaves the match as it was: the refusals and then a team
    // taken share one match, and the other team taken has a match of its own.
    const struct {
        std::vector<std::uint8_t> refused;
        std::uint8_t taken;
    } matches[] = {{{1, 4, 146}, 3}, {{}, 0}};
    for (const auto& m : matches) {
        ScriptedMatch match(join_script());
        ASSERT_TRUE(match.spawned()) << match.client->state().status_message;
        LiveClient& client = *match.client;
        const NativeFrontendModule::Impl& impl = client.state();
        ASSERT_TRUE(shell_fixture::settle_screens(impl, [&] { return client.tick(); }));
        ASSERT_EQ(impl.navigation.active(), FrontendScreen::GameHud);
        for (const std::uint8_t team : m.refused) {
            match.server.push({ServerStep::send(Bytes{115, team, 0})});
            const std::string refusal = "ForceTeamJoin named team " + std::to_string(team) +
                                        ", which the match does not have";
            EXPECT_TRUE(client.tick_until([&] {
                return shell_fixture::said_to_player(impl) == refusal;
            })) << impl.status_message;
            EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameHud) << "team " << int(team);
            EXPECT_FALSE(impl.live_match.forced_team) << "team " << int(team);
        }
        match.server.push({ServerStep::send(Bytes{115, m.taken, 0})});
        EXPECT_TRUE(client.tick_until([&] {
            return impl.navigation.active() == FrontendScreen::ChangeTeam;
        })) << "team "
            << int(m.taken) << ": " << impl.status_message;
        EXPECT_EQ(impl.live_match.forced_team, m.taken);
        client.frontend->stop();
    }
}

TEST(LiveMatchServerEvents, AMapJoinedAfterItsMatchEndedShowsItsResults) {
    HandshakeScript script;
    script.map_ended = true;
    ScriptedMatch match(join_script(script));
    ASSERT_TRUE(match.started && match.client->started);
    LiveClient& client = *match.client;
    const NativeFrontendModule::Impl& impl = client.state();
    ASSERT_TRUE(client.tick_until([&] { return client.loaded(); })) << impl.status_message;
    EXPECT_TRUE(impl.overlays_room->match_results_shown());
    client.frontend->stop();
}

TEST(LiveMatchServerEvents, ANewTeamRecoloursTheFirstPersonSleevesAndWeapon) {
    ScriptedMatch match(join_script());
    ASSERT_TRUE(match.spawned()) << match.client->state().status_message;
    Protocol168TestServer& server = match.server;
    LiveClient& client = *match.client;
    const NativeFrontendModule::Impl& impl = client.state();
    const auto& view = impl.presentation_room->view().weapon_view_model;
    ASSERT_TRUE(client.tick_until([&] { return view.loaded_tool.has_value(); }))
        << impl.status_message;
    const world::VxlColor sleeves = view.arms_color;
    const world::VxlColor weapon = view.team_color;

    // The server answers the change of team with the player on team 3.
    server.push({ServerStep::send(
        wire::create_player(7, 3, 1, "Local", {11, 2}, {128.0f, 129.0f, 205.0f}))});
    ASSERT_TRUE(client.tick_until([&] {
        const network::RemotePlayerReplica* own = client.live().roster.player(7);
        return own && own->team == 3 && view.loaded_tool && impl.world;
    })) << impl.status_message;
    ASSERT_TRUE(client.tick_until([&] { return view.team_color != weapon; }))
        << "the weapon takes the new team's colour";
    EXPECT_EQ(view.team_color, impl.presentation_room->local_team_color());
    EXPECT_NE(view.arms_color, sleeves) << "and so do the sleeves";
    EXPECT_EQ(view.arms_color, impl.presentation_room->class_arm_cache().color);
    client.frontend->stop();
}

// The generated map the test server sends.
world::VxlMap sent_generated_map() {
    world::VxlLoadResult loaded = world::VxlMap::load(wire::generated_vxl());
    EXPECT_TRUE(loaded.map) << loaded.error;
    return loaded.map ? std::move(*loaded.map) : world::VxlMap{};
}

// A slab of side x side x thickness voxels, coloured by column, its bottom
// `clearance` cells above the highest ground under it, held up by one pillar
// from its middle down to the ground. Returns the slab's top, or 0 when the
// ground there is too high for it.
std::uint32_t slab_on_a_pillar(world::VxlMap& map, std::uint32_t x0, std::uint32_t y0,
                               std::uint32_t side, std::uint32_t thickness,
                               std::uint32_t clearance) {
    std::uint32_t highest = 239;
    for (std::uint32_t x = x0; x < x0 + side; ++x)
        for (std::uint32_t y = y0; y < y0 + side; ++y)
            highest = std::min<std::uint32_t>(highest, map.surface_z(x, y));
    if (highest < clearance + thickness + 10) return 0;
    const std::uint32_t top = highest - clearance - thickness + 1;
    bool built = true;
    for (std::uint32_t x = x0; x < x0 + side; ++x)
        for (std::uint32_t y = y0; y < y0 + side; ++y)
            for (std::uint32_t z = top; z < top + thickness; ++z)
                built &= map.set_voxel(
                    x, y, z, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90, 255});
    const std::uint32_t px = x0 + side / 2, py = y0 + side / 2;
    for (std::uint32_t z = top + thickness; z < 240 && !map.solid(px, py, z); ++z)
        built &= map.set_voxel(px, py, z, {40, 40, 40, 255});
    return built ? top : 0;
}

// A client that loaded the map from the server, whole, and spawned in it.
// None when the join failed.
std::unique_ptr<LiveClient> join_on_map(Protocol168TestServer& server, const world::VxlMap& map) {
    HandshakeScript script;
    script.vxl = map.save();
    if (!server.start(join_script(script))) return nullptr;
    auto client = std::make_unique<LiveClient>(server.port());
    EXPECT_TRUE(client->started) << client->frontend->last_error();
    const NativeFrontendModule::Impl& impl = client->state();
    const bool joined = client->started && client->tick_until([&] { return client->loaded(); }) &&
                        client->start_and_join() &&
                        client->tick_until([&] { return impl.world != nullptr; });
    EXPECT_TRUE(joined) << impl.status_message;
    return joined ? std::move(client) : nullptr;
}

// A Damage that cuts a slab of 20,480 voxels loose, with a build into a cell
// the slab leaves and a chat line behind it in one pump: the collapse's search
// leaves the frame and both packets wait until its cells are out of the map,
// a slice a tick. The map then holds the bytes of the synchronous collapse
// with the build, and one body falls with every voxel of the slab.
TEST(LiveMatchServerEvents, APacketBehindASlabCutLooseWaitsForItsCollapse) {
    world::VxlMap start = sent_generated_map();
    constexpr std::uint32_t x0 = 300, y0 = 300, side = 64, pillar = x0 + side / 2;
    const std::uint32_t z0 = slab_on_a_pillar(start, x0, y0, side, 5, 26);  // the slab's top
    ASSERT_NE(z0, 0U);
    // The sphere of radius 8 takes the pillar from just under the slab down.
    const float cut_z = static_cast<float>(z0 + 5 + 7);
    const std::vector<Bytes> burst = {
        wire::set_color(3, 200, 40, 10),
        wire::damage(3, 16, 255, 0, true, 5, {float(pillar), float(pillar), cut_z}),
        wire::block_build(1, 3, static_cast<std::int16_t>(x0 + 3),
                          static_cast<std::int16_t>(y0 + 3), static_cast<std::int16_t>(z0 + 2), 0),
        wire::chat_message(3, 0, "timber"),
    };
    Protocol168TestServer server;
    const std::unique_ptr<LiveClient> joined = join_on_map(server, start);
    ASSERT_TRUE(joined);
    LiveClient& client = *joined;
    const NativeFrontendModule::Impl& impl = client.state();
    ASSERT_TRUE(queue_burst(server, client, burst));

    ASSERT_TRUE(client.tick());
    const LiveMatchState& live = client.live();
    ASSERT_TRUE(impl.live_room->view().terrain_replica);
    EXPECT_TRUE(impl.live_room->view().terrain_replica->collapse_pending())
        << "the search left the frame";
    EXPECT_EQ(impl.live_room->view().packets_behind_collapse.size(), 2U)
        << "the build and the chat line wait";
    EXPECT_TRUE(impl.map->solid(x0, y0, z0)) << "the slab is still there";
    EXPECT_FALSE(impl.map->solid(pillar, pillar, z0 + 5)) << "the Damage's own cells went";
    EXPECT_EQ(impl.terrain_effects.effects().size(), 0U);
    std::size_t ticks = 1;
    ASSERT_TRUE(client.tick_until([&] {
        ++ticks;
        return !impl.live_room->view().terrain_replica->collapse_pending() &&
               impl.live_room->view().packets_behind_collapse.empty();
    })) << impl.status_message;
    EXPECT_GE(ticks, 3U);

    world::VxlMap expected = start;
    network::Protocol168TerrainReplica synchronous(
        expected, live.live_initial_info.block_health_multiplier, false, false);
    for (std::size_t i = 0; i + 1 < burst.size(); ++i)  // the chat line is not terrain
        ASSERT_TRUE(synchronous.apply(burst[i]).error.empty());
    const auto fell = synchronous.take_falling_components();
    ASSERT_EQ(fell.size(), 1U);
    ASSERT_EQ(fell[0].size(), side * side * 5);
    EXPECT_TRUE(expected.solid(x0 + 3, y0 + 3, z0 + 2)) << "the build landed after the slab went";
    EXPECT_TRUE(impl.map->save() == expected.save()) << "the map of the synchronous collapse";
    ASSERT_EQ(impl.terrain_effects.effects().size(), 1U);
    EXPECT_EQ(impl.terrain_effects.effects()[0].voxels, fell[0]);
    client.frontend->stop();
}

// A Damage that cuts loose a slab of 32 x 32 x 3 voxels, as a busy match does
// every few seconds: its search is quick, but the slab leaves the map a tick
// later, with the chat line behind it waiting, so that the search and the
// take-out land in different frames. Every tick after it, a chunk of the slab
// shows a new mesh only once the slab is out of the map and falling as a
// body; at the end every one of them shows its new mesh and the map holds
// the bytes of the synchronous collapse.
TEST(LiveMatchServerEvents, ASlabCutLooseShowsItsChunksNewMeshesOnlyAfterItLeavesTheMap) {
    world::VxlMap start = sent_generated_map();
    constexpr std::uint32_t x0 = 300, y0 = 300, side = 32, pillar = x0 + side / 2;
    const std::uint32_t z0 = slab_on_a_pillar(start, x0, y0, side, 3, 6);  // the slab's top
    ASSERT_NE(z0, 0U);
    const std::vector<Bytes> burst = {
        wire::damage(3, 0, 255, 4, true, 0,
                     {float(pillar), float(pillar), static_cast<float>(z0 + 3)}),
        wire::chat_message(3, 0, "timber"),
    };
    Protocol168TestServer server;
    const std::unique_ptr<LiveClient> joined = join_on_map(server, start);
    ASSERT_TRUE(joined);
    LiveClient& client = *joined;
    const NativeFrontendModule::Impl& impl = client.state();
    const LiveMatchState& live = client.live();
    ASSERT_TRUE(client.tick_until([&] { return impl.live_room->view().remesh.queue.empty(); }));

    // The chunks the slab lies in, with the bytes the device holds for each.
    const gpu::Device& device = *impl.ui_renderer.device();
    const auto bytes_of = [&](world::ChunkKey key) {
        const render::ChunkSlot& slot = impl.world_renderer.state().chunks[key.y * 32 + key.x];
        const auto vertices = device.recorded_vertex_buffer(slot.vertices);
        return std::vector<std::uint8_t>(vertices.begin(), vertices.end());
    };
    std::vector<world::ChunkKey> keys;
    std::vector<std::vector<std::uint8_t>> original;
    for (std::uint32_t y = y0 / 16; y <= (y0 + side - 1) / 16; ++y)
        for (std::uint32_t x = x0 / 16; x <= (x0 + side - 1) / 16; ++x) {
            keys.push_back({x, y});
            original.push_back(bytes_of(keys.back()));
            ASSERT_FALSE(original.back().empty());
        }

    ASSERT_TRUE(queue_burst(server, client, burst));
    ASSERT_TRUE(client.tick());
    ASSERT_TRUE(impl.live_room->view().terrain_replica);
    EXPECT_TRUE(impl.live_room->view().terrain_replica->collapse_pending())
        << "the take-out waits a tick";
    EXPECT_EQ(impl.live_room->view().packets_behind_collapse.size(), 1U) << "the chat line waits";
    EXPECT_FALSE(impl.map->solid(pillar, pillar, z0 + 3)) << "the Damage's own cell went";
    EXPECT_TRUE(impl.map->solid(x0, y0, z0)) << "the slab is still there";
    EXPECT_EQ(impl.terrain_effects.effects().size(), 0U);

    // The pillar's chunk may show the cut already: that cell did change.
    std::vector<std::vector<std::uint8_t>> before;
    for (const world::ChunkKey key : keys)
        before.push_back(bytes_of(key));
    std::vector<bool> remeshed(keys.size(), false);
    // The body as it first shows; once it lands it breaks up.
    std::optional<std::vector<world::FallingVoxel>> body;
    ASSERT_TRUE(client.tick_until([&] {
        const bool out = !impl.map->solid(x0, y0, z0);
        if (!body && !impl.terrain_effects.effects().empty())
            body = impl.terrain_effects.effects()[0].voxels;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (remeshed[i] || bytes_of(keys[i]) == before[i]) continue;
            remeshed[i] = true;
            EXPECT_TRUE(out) << "chunk " << keys[i].x << ',' << keys[i].y
                             << " shows its new mesh before the slab left the map";
            EXPECT_TRUE(body) << "and before the slab falls";
        }
        return !impl.live_room->view().terrain_replica->collapse_pending() &&
               impl.live_room->view().packets_behind_collapse.empty() &&
               impl.live_room->view().remesh.queue.empty();
    })) << impl.status_message;
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_NE(bytes_of(keys[i]), original[i])
            << "chunk " << keys[i].x << ',' << keys[i].y << " shows its new mesh";

    world::VxlMap expected = start;
    network::Protocol168TerrainReplica synchronous(
        expected, live.live_initial_info.block_health_multiplier, false, false);
    ASSERT_TRUE(synchronous.apply(burst[0]).error.empty());
    const auto fell = synchronous.take_falling_components();
    ASSERT_EQ(fell.size(), 1U);
    ASSERT_EQ(fell[0].size(), side * side * 3);
    EXPECT_TRUE(impl.map->save() == expected.save()) << "the map of the synchronous collapse";
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, fell[0]);
    client.frontend->stop();
}

// A chunk whose cells alternate solid and air, so that every solid cell shows
// six faces: its mesh is many times an ordinary chunk's. Re-meshed after a
// Damage, it shows its new mesh whole, while the re-mesh scratch hands that
// storage back and keeps no more than an ordinary chunk's.
TEST(LiveMatchServerEvents, ReMeshingAHugeChunkKeepsTheScratchSmall) {
    world::VxlMap start = sent_generated_map();
    constexpr std::uint32_t cx = 20, cy = 20, z0 = 100, layers = 64;
    for (std::uint32_t x = cx * 16; x < cx * 16 + 16; ++x)
        for (std::uint32_t y = cy * 16; y < cy * 16 + 16; ++y)
            for (std::uint32_t z = z0; z < z0 + layers; ++z) {
                if ((x + y + z) % 2 == 1)
                    ASSERT_TRUE(start.set_voxel(x, y, z, {90, 120, 60, 255}));
                else
                    (void)start.clear_voxel(x, y, z);
            }
    constexpr std::uint32_t hit_x = cx * 16 + 5, hit_y = cy * 16 + 8, hit_z = z0 + 10;
    ASSERT_TRUE(start.solid(hit_x, hit_y, hit_z));
    const std::vector<Bytes> burst = {
        wire::damage(3, 0, 255, 4, false, 0, {float(hit_x), float(hit_y), float(hit_z)}),
    };
    Protocol168TestServer server;
    const std::unique_ptr<LiveClient> joined = join_on_map(server, start);
    ASSERT_TRUE(joined);
    LiveClient& client = *joined;
    const NativeFrontendModule::Impl& impl = client.state();
    ASSERT_TRUE(client.tick_until([&] { return impl.live_room->view().remesh.queue.empty(); }));
    const render::ChunkSlot& slot = impl.world_renderer.state().chunks[cy * 32 + cx];
    const std::uint32_t loaded_bytes = slot.vertex_bytes;

    ASSERT_TRUE(queue_burst(server, client, burst));
    ASSERT_TRUE(client.tick_until([&] {
        return !impl.map->solid(hit_x, hit_y, hit_z) && impl.live_room->view().remesh.queue.empty();
    })) << impl.status_message;
    EXPECT_TRUE(impl.status_message.empty()) << impl.status_message;
    // One cell less: its six faces are gone, and its air neighbours show none.
    EXPECT_LT(slot.vertex_bytes, loaded_bytes) << "the chunk shows its new mesh";
    EXPECT_GT(slot.vertex_bytes, live_match_limits::remesh_scratch_kept_bytes);
    const world::ChunkMesh& scratch = impl.live_room->view().remesh.scratch;
    EXPECT_LE(scratch.vertices.capacity() * sizeof(world::ChunkVertex) +
                  scratch.indices.capacity() * sizeof(std::uint32_t),
              live_match_limits::remesh_scratch_kept_bytes);
    client.frontend->stop();
}

// The stand-in server program, started as the client starts its own server:
// the frontend joins, spawns through START and the team choice among the
// server's bots, and sees them walk.
TEST(LiveMatchServerEvents, JoinsTheStandInServerAndSpawnsAmongItsWalkingBots) {
    quarrion::testing::TempDir bundle;
    const std::filesystem::path program = quarrion::testing::bin_dir() / "QuarrionStandInServer";
    std::filesystem::create_directories(bundle / "_internal");
    std::filesystem::create_symlink(program, bundle / "Quarrion");
    bundle.write("maps/Plains.vxl", wire::generated_vxl());
    platform::LocalServerLaunchConfig config;
    config.bundle_directory = bundle.path();
    config.session_root = bundle / "sessions";
    config.map = "Plains";
    config.bot_count = 2;
    config.preferred_port = static_cast<std::uint16_t>(34000 + getpid() % 2000);
    platform::LocalServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start(config, error)) << error;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (server.status() != platform::LocalServerStatus::ready && server.running() &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(25ms);
    ASSERT_EQ(server.status(), platform::LocalServerStatus::ready);

    LiveClient client(server.port());
    ASSERT_TRUE(client.started);
    client.paced = true;
    ASSERT_TRUE(client.spawn()) << client.state().status_message;
    const std::uint8_t local = *client.state().live_room->local_player_id();
    std::vector<std::uint8_t> bots;
    for (const network::RemotePlayerReplica& player : client.live().roster.players())
        if (player.player_id != local) {
            EXPECT_EQ(player.team, 3) << player.name;
            bots.push_back(player.player_id);
        }
    ASSERT_EQ(bots.size(), 2u);
    const world::Vec3 first = client.live().roster.player(bots[0])->position;
    EXPECT_TRUE(client.tick_until(
        [&] {
            const network::RemotePlayerReplica* bot = client.live().roster.player(bots[0]);
            return bot && std::hypot(bot->position.x - first.x, bot->position.y - first.y) > 1.0;
        },
        true, 60s));
    EXPECT_TRUE(client.state().world != nullptr);
    client.frontend->stop();
    server.stop();
}

}  // namespace
}  // namespace quarrion::frontend
