// The live match's entry and terrain: refused entries, the diagnostics log,
// the re-mesh scheduler, and over a loopback server's map the terrain
// catch-up's progress and the re-meshing of a live map.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "frontend/hud/game_hud.h"
#include "frontend/match/live_match_rules.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/live_match/remesh_scheduler.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/steam/steam_room.h"
#include "network/protocol168/connection/live_protocol168_status.h"
#include "network/protocol168/replicas/terrain_replica.h"
#include "render/gpu/device.h"
#include "render/world/world_renderer_impl.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/loopback_live_match.h"
#include "tests/network/protocol168/wire_fixtures.h"
#include "tests/support/temp_dir.h"
#include "world/map/chunk_mesher.h"
#include "world/map/vxl_map.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;
using shell_fixture::fixture_program;
using shell_fixture::FixtureProgram;
using shell_fixture::FrontendDriver;
using shell_fixture::ScriptedPort;

namespace wire = quarrion::testing::wire;

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(MatchEntry, ARequestIsValidWithAnEndpointOrASteamHost) {
    struct Case {
        std::string host;
        std::uint16_t port;
        std::uint64_t steam_host_id;
        bool valid;
    };
    const Case cases[] = {{"10.0.0.5", 7, 0, true},
                          {"", 0, 76561197960287930ULL, true},
                          {"", 7, 0, false},
                          {"10.0.0.5", 0, 0, false}};
    for (const Case& c : cases) {
        ServerConnectRequest request;
        request.host = c.host;
        request.port = c.port;
        request.steam_host_id = c.steam_host_id;
        EXPECT_EQ(valid_connect_request(request), c.valid) << c.host << ":" << c.port;
    }
}

TEST(MatchEntry, RefusedEntriesSayWhyOnTheLoadingScreen) {
    const FixtureProgram& program = fixture_program();
    ScriptedPort port;
    NativeFrontendModule frontend(port, program.config());
    ASSERT_TRUE(frontend.start()) << frontend.last_error();
    NativeFrontendModule::Impl& impl = frontend.implementation();
    ServerConnectRequest request;
    request.identifier = "zhq://127.0.0.1:9";
    request.host = "127.0.0.1";
    request.port = 9;

    ServerConnectRequest invalid = request;
    invalid.port = 0;
    impl.live_room->begin_match_loading(invalid);
    EXPECT_EQ(shell_fixture::drawn_notice(impl), "The server endpoint is invalid");
    EXPECT_NE(impl.navigation.active(), FrontendScreen::GameLoading) << "no loading screen";

    // A ticket server: no identity can be had in this build.
    ServerConnectRequest ticketed = request;
    ticketed.identity_required = true;
    ticketed.server_id = "server-1";
    impl.live_room->begin_match_loading(ticketed);
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
    EXPECT_EQ(impl.live_room->view().match_loading.phase, MatchLoadingPhase::failed);
    EXPECT_EQ(impl.live_room->view().match_loading.status,
              "This server requires an online Tindervale identity.");
    EXPECT_EQ(impl.live_room->view().connection, nullptr);

    // Two connections still closing hold both slots of the clean-up queue.
    core::DeferredCleanupQueue::Reservation first = impl.connection_cleanup.try_reserve();
    core::DeferredCleanupQueue::Reservation second = impl.connection_cleanup.try_reserve();
    ASSERT_TRUE(first && second);
    impl.live_room->begin_match_loading(request);
    EXPECT_EQ(impl.live_room->view().match_loading.phase, MatchLoadingPhase::failed);
    EXPECT_EQ(impl.live_room->view().match_loading.status,
              "Previous connections are still closing. Please try again shortly.");
    EXPECT_EQ(impl.live_room->view().connection, nullptr);
    frontend.stop();
}

TEST(MatchEntry, ASteamJoinLeavesTheMatchForTheMainMenuThenSaysSteamIsNotRunning) {
    FrontendDriver driver;
    ASSERT_TRUE(driver.start());
    NativeFrontendModule::Impl& impl = driver.frontend->implementation();
    ASSERT_TRUE(driver.tick_until([&] {
        return impl.navigation.active() == FrontendScreen::MainMenu &&
               !impl.input_room->menu_input_blocked();
    }));
    // A match on its loading screen: the join of a server that does not
    // answer.
    ServerConnectRequest request;
    request.identifier = "zhq://127.0.0.1:9";
    request.host = "127.0.0.1";
    request.port = 9;
    impl.live_room->begin_match_loading(request);
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);

    impl.steam_room->queue_steam_join(
        platform::SteamJoinTarget{
            platform::SteamJoinTargetKind::host, 76561197960287930ULL, {}, {}},
        "Steam Join Game");
    bool main_menu_reached = false;
    ASSERT_TRUE(driver.tick_until([&] {
        main_menu_reached |= impl.navigation.active() == FrontendScreen::MainMenu;
        return !impl.steam_room->view().pending_join;
    }));
    EXPECT_TRUE(main_menu_reached) << "the match was left first";
    // No Steam library beside the fixture program: the join fails at once on
    // the loading screen.
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
    EXPECT_EQ(impl.live_room->view().match_loading.phase, MatchLoadingPhase::failed);
    EXPECT_EQ(impl.live_room->view().match_loading.status,
              "Steam is not running, so this match cannot be joined");
    EXPECT_EQ(impl.live_room->view().connection, nullptr);

    // A lobby join waits for a runtime that can look its lobby up.
    impl.steam_room->queue_steam_join(
        platform::SteamJoinTarget{
            platform::SteamJoinTargetKind::lobby, 109775240917700000ULL, {}, {}},
        "a Steam lobby invite");
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(driver.tick());
    EXPECT_TRUE(impl.steam_room->view().pending_join);
}

TEST(MatchEntry, TheDiagnosticsLogKeepsOneLinePerFailureAndStartsOverWhenLarge) {
    quarrion::testing::TempDir folder;
    const fs::path log = folder / "connection-diagnostics.log";
    // The failures of one match's connection: its request's endpoint, and the
    // error of the failure logged last.
    const std::string endpoint = "10.0.0.5:7";
    std::string last_error;

    network::LiveProtocol168Status status;
    status.packets_received = 12;
    status.packets_sent = 3;
    status.inbound_queued = 1;
    status.error = "handshake timed out";
    log_connection_failure(log, last_error, endpoint, status);
    log_connection_failure(log, last_error, endpoint, status);  // the same text: no second line
    const std::string once = read_file(log);
    EXPECT_NE(once.find(" endpoint=10.0.0.5:7 received=12 sent=3 queued=1 error=handshake timed "
                        "out\n"),
              std::string::npos)
        << once;
    EXPECT_EQ(once.find('\n'), once.size() - 1) << "one line";

    std::ofstream(log, std::ios::binary) << std::string(262'144, 'x');
    status.error = std::string(2'000, 'e');
    log_connection_failure(log, last_error, endpoint, status);
    const std::string fresh = read_file(log);
    EXPECT_EQ(fresh.find('x'), std::string::npos) << "a large log starts over";
    EXPECT_NE(fresh.find(" error=" + std::string(1'024, 'e') + "\n"), std::string::npos)
        << "the error is cut to 1,024 bytes";
}

// The re-mesh scheduler on a clock of the test's own: each chunk the mesher
// is handed costs what the test says, so what the scheduler learns and the
// slices it cuts do not depend on the machine.
struct SchedulerRun {
    using Clock = std::chrono::steady_clock;
    Clock::time_point now{std::chrono::seconds(1)};
    std::chrono::nanoseconds chunk_cost{0};
    std::uint32_t vertices = 0;
    std::vector<world::ChunkKey> meshed;
    RemeshScheduler scheduler{[this] { return now; }};

    bool mesh(world::ChunkKey key, world::ChunkMesh& out) {
        out.key = key;
        out.vertices.assign(vertices, world::ChunkVertex{});
        now += chunk_cost;
        meshed.push_back(key);
        return true;
    }
    // One slice, without a deadline unless given, with the frame's budget.
    std::uint64_t slice(std::uint64_t max_chunks,
                        std::optional<Clock::time_point> deadline = std::nullopt) {
        return scheduler
            .run(max_chunks, deadline, live_match_limits::remesh_budget_ns,
                 [this](world::ChunkKey key, world::ChunkMesh& out) { return mesh(key, out); })
            .done;
    }
    std::deque<world::ChunkKey> queue() const { return scheduler.view().queue; }
};

TEST(RemeshScheduler, TheQueueKeepsOneEntryPerChunkOfTheMapAndTheNewestEditGoesFirst) {
    SchedulerRun run;
    const world::ChunkKey outside[] = {{3, 4}, {32, 0}, {0, 32}, {3, 4}, {31, 31}};
    run.scheduler.queue(outside);
    EXPECT_EQ(run.queue(), (std::deque<world::ChunkKey>{{3, 4}, {31, 31}}));

    run.scheduler.clear(false);
    EXPECT_TRUE(run.scheduler.empty());
    run.scheduler.queue_all();
    ASSERT_EQ(run.scheduler.size(), 1024U);
    EXPECT_EQ(run.queue()[1], (world::ChunkKey{1, 0})) << "rows outer";
    EXPECT_EQ(run.queue()[32], (world::ChunkKey{0, 1}));

    run.scheduler.clear(false);
    const world::ChunkKey edits[] = {{1, 1}, {2, 2}, {3, 3}, {1, 1}};
    run.scheduler.queue(edits);
    ASSERT_EQ(run.queue(), (std::deque<world::ChunkKey>{{2, 2}, {3, 3}, {1, 1}}))
        << "edited again, a chunk moves behind the others";
    EXPECT_EQ(run.slice(1), 1U);
    EXPECT_EQ(run.meshed, (std::vector<world::ChunkKey>{{1, 1}}));
    EXPECT_EQ(run.queue(), (std::deque<world::ChunkKey>{{2, 2}, {3, 3}}));
    EXPECT_FALSE(run.scheduler.view().queued[1 * 32 + 1]);
    EXPECT_TRUE(run.scheduler.view().queued[3 * 32 + 3]);
}

TEST(RemeshScheduler, TheSliceStopsBeforeAChunkItCannotFit) {
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    using std::chrono::nanoseconds;
    // Before the slice, chunks meshed for the scheduler to learn from: one of
    // `learned_vertices` that took `learned_ns`, then one of none that took
    // `small_ns` (when above 0). The slice's three chunks have `vertices`
    // each, known from a mesh before when `known`.
    struct Case {
        const char* what;
        std::uint32_t learned_vertices;
        std::int64_t learned_ns;
        std::int64_t small_ns;
        bool known;
        bool passed_deadline;
        std::size_t done;
    };
    const Case cases[] = {
        {"without a deadline the first chunk is always done", 0, 10'000'000'000, 0, false, false,
         1},
        {"small known chunks that fit at their learned cost follow it", 0, 100'000, 0, true, false,
         3},
        {"a large known chunk does not follow it", 100'000, 0, 200'000, true, false, 1},
        {"a passed deadline stops before the first", 0, 100'000, 0, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchedulerRun run;
        const world::ChunkKey keys[] = {{1, 1}, {2, 2}, {3, 3}};
        run.vertices = c.learned_vertices;
        run.chunk_cost = nanoseconds(c.learned_ns);
        if (c.known) {
            run.scheduler.queue(keys);
            ASSERT_EQ(run.slice(1), 1U);
            ASSERT_EQ(run.slice(1), 1U);
            ASSERT_EQ(run.slice(1), 1U);
        } else {
            const world::ChunkKey first[] = {{9, 9}};
            run.scheduler.queue(first);
            ASSERT_EQ(run.slice(1), 1U);
        }
        if (c.small_ns > 0) {
            run.vertices = 0;
            run.chunk_cost = nanoseconds(c.small_ns);
            const world::ChunkKey small[] = {{8, 8}};
            run.scheduler.queue(small);
            ASSERT_EQ(run.slice(1), 1U);
        }
        ASSERT_EQ(run.scheduler.view().vertices[1 * 32 + 1].has_value(), c.known);
        run.vertices = c.learned_vertices;
        run.chunk_cost = nanoseconds(0);
        run.meshed.clear();
        run.scheduler.queue(keys);
        std::optional<Clock::time_point> deadline;
        if (c.passed_deadline) deadline = run.now - milliseconds(1);
        EXPECT_EQ(run.slice(24, deadline), c.done);
        EXPECT_EQ(run.scheduler.size(), 3 - c.done);
    }
}

// A frontend on the recording device joined from the command line to the
// loopback server whose script ends with `after_map`. Once its loading
// screen is up it ticks without presenting unless a step says otherwise: the
// map it receives is built only by presented ticks, so the server's later
// packets come in before it is there. Its ticks keep to their period on the
// wall clock: the loading screen's timers count ticks, and ticks that draw
// nothing would run its thirty seconds out before the server has answered.
struct LiveTerrainRun {
    quarrion::testing::Protocol168TestServer server;
    std::unique_ptr<shell_fixture::LiveClient> client;

    explicit LiveTerrainRun(std::vector<quarrion::testing::ServerStep> after_map = {}) {
        std::vector<quarrion::testing::ServerStep> steps = quarrion::testing::handshake_steps({});
        for (quarrion::testing::ServerStep& step : after_map)
            steps.push_back(std::move(step));
        if (!server.start(std::move(steps))) {
            ADD_FAILURE() << "the loopback server did not start";
            return;
        }
        client = std::make_unique<shell_fixture::LiveClient>(server.port());
        client->paced = true;
        joined = client->started &&
                 client->tick_until([&] { return client->screen() == FrontendScreen::GameLoading; },
                                    true) &&
                 tick_until([&] { return impl().live_room->live_match_running(); }, false);
        EXPECT_TRUE(joined) << client->join_report();
    }
    const NativeFrontendModule::Impl& impl() const { return client->frontend->state(); }
    LiveMatchRoomView room() const { return impl().live_room->view(); }
    // Ticks, presented or not, until `done` holds; false once the join fails
    // or after the driver's limit.
    bool tick_until(const std::function<bool()>& done, bool present) {
        return client->tick_until(
                   [&] {
                       return done() || room().match_loading.phase == MatchLoadingPhase::failed;
                   },
                   present) &&
               done();
    }
    // The map built by presented ticks and taken in by the live room; the
    // tick that takes it in also replays the first slice of a catch-up.
    bool load_map() {
        return tick_until([&] { return room().terrain_replica != nullptr; }, true);
    }
    // The map built and every chunk the catch-up changed meshed again, as
    // presented ticks do behind the loading screen.
    bool load_map_whole() {
        return load_map() && tick_until(
                                 [&] {
                                     const LiveMatchRoomView view = room();
                                     return !view.terrain_catchup_active &&
                                            !view.live_map_loading && view.remesh.queue.empty();
                                 },
                                 true);
    }
    bool joined = false;
};

TEST(LiveTerrain, TheCatchUpReportsItsProgressAndCompactsItsQueue) {
    // The server's terrain after the map, before the client has built it.
    std::vector<quarrion::testing::ServerStep> terrain;
    terrain.push_back(quarrion::testing::ServerStep::send(wire::set_color(3, 1, 2, 3)));
    for (std::uint32_t i = 1; i < 10'000; ++i)
        terrain.push_back(quarrion::testing::ServerStep::send(wire::block_build(
            i, 3, static_cast<std::int16_t>(i % 512), static_cast<std::int16_t>(i / 512), 20, 0)));
    LiveTerrainRun run(std::move(terrain));
    ASSERT_TRUE(run.joined);
    const LiveMatchRoomView view = run.room();
    ASSERT_TRUE(run.tick_until([&] { return view.terrain_catchup_queue.size() == 10'000U; }, false))
        << run.client->join_report();
    EXPECT_EQ(run.room().terrain_replica, nullptr) << "the map is not ready yet";
    ASSERT_TRUE(run.load_map()) << run.client->join_report();
    ASSERT_TRUE(run.room().terrain_catchup_active);
    ASSERT_EQ(run.room().terrain_catchup_read_index, 128U) << "the first slice";

    // Each tick replays one slice of 128 packets.
    for (int tick = 1; tick < 40; ++tick)
        ASSERT_TRUE(run.client->tick(false));
    EXPECT_DOUBLE_EQ(run.room().match_loading.preload.progress, 0.5 * 5'120 / 10'000);
    EXPECT_EQ(view.terrain_catchup_queue.size(), 4'880U) << "compacted";
    EXPECT_EQ(run.room().terrain_catchup_read_index, 0U);
    std::size_t left_bytes = 0;
    for (const std::vector<std::uint8_t>& packet : view.terrain_catchup_queue)
        left_bytes += packet.size();
    EXPECT_EQ(run.room().terrain_catchup_bytes, left_bytes)
        << "the byte count follows the compaction";
    ASSERT_TRUE(run.client->tick(false));
    EXPECT_DOUBLE_EQ(run.room().match_loading.preload.progress, 0.5 * 128 / 4'880);

    ASSERT_TRUE(run.tick_until([&] { return !run.room().terrain_catchup_active; }, false));
    EXPECT_TRUE(view.terrain_catchup_queue.empty());
    EXPECT_TRUE(run.impl().map->solid(9'999 % 512, 9'999 / 512, 20));
    EXPECT_FALSE(view.remesh.queue.empty()) << "the changed chunks go to the re-mesher";
    EXPECT_TRUE(run.room().live_map_loading) << "which finishes the loading";
    EXPECT_EQ(run.room().live_map_remesh_total, view.remesh.queue.size());

    // The server moves to its next map on the same connection, which starts
    // with an empty queue.
    const std::uint64_t first_generation = run.impl().live_match.map_generation;
    ASSERT_TRUE(run.server.wait_script_done());
    std::vector<quarrion::testing::ServerStep> next = quarrion::testing::handshake_steps({});
    next.erase(next.begin());  // no second hello
    run.server.push(std::move(next));
    ASSERT_TRUE(run.tick_until(
        [&] { return run.impl().live_match.map_generation != first_generation; }, false))
        << run.client->join_report();
    EXPECT_TRUE(view.remesh.queue.empty());
}

// What a chunk's slot and the recording device hold for it.
struct ChunkOnDevice {
    render::ChunkSlot slot;
    std::vector<std::uint8_t> vertices;
    std::vector<std::uint8_t> indices;
};

ChunkOnDevice chunk_on_device(const NativeFrontendModule::Impl& impl, world::ChunkKey key) {
    ChunkOnDevice chunk{impl.world_renderer.state().chunks[key.y * 32 + key.x], {}, {}};
    const gpu::Device& device = *impl.ui_renderer.device();
    const auto vertices = device.recorded_vertex_buffer(chunk.slot.vertices);
    const auto indices = device.recorded_index_buffer(chunk.slot.indices);
    chunk.vertices.assign(vertices.begin(), vertices.end());
    chunk.indices.assign(indices.begin(), indices.end());
    return chunk;
}

TEST(LiveTerrain, ReMeshingNewestFirstInSlicesEndsWithTheMeshesOfTheOldOrder) {
    LiveTerrainRun run;
    ASSERT_TRUE(run.joined);
    ASSERT_TRUE(run.load_map_whole()) << run.client->join_report();
    const world::VxlMap& map = *run.impl().map;
    // The chunks of cells 64..143: the edits' own and the ring around them,
    // uploaded by the map's loading.
    std::vector<world::ChunkKey> ring;
    for (std::uint32_t y = 4; y <= 8; ++y)
        for (std::uint32_t x = 4; x <= 8; ++x)
            ring.push_back({x, y});
    for (const world::ChunkKey key : ring)
        ASSERT_TRUE(chunk_on_device(run.impl(), key).slot.resident) << key.x << ',' << key.y;

    // Builds above the ground, holes in it and paint over cells 80..127,
    // many on chunk borders, three at a time: the presented ticks that route
    // them re-mesh the newest edits first in short slices, and the packet
    // pump takes a collapse out before the re-mesher meshes its chunks.
    std::vector<quarrion::testing::wire::Bytes> edits{wire::set_color(3, 200, 30, 40)};
    ASSERT_TRUE(run.client->deliver(run.server, edits));
    for (std::uint32_t first = 0; first < 48; first += 3) {
        std::vector<quarrion::testing::wire::Bytes> batch;
        for (std::uint32_t i = first; i < first + 3; ++i) {
            const auto x = static_cast<std::int16_t>(80 + (i * 37) % 48);
            const auto y = static_cast<std::int16_t>(80 + (i * 53 + i / 3) % 48);
            const auto top = static_cast<std::int16_t>(map.surface_z(x, y));
            switch (i % 3) {
                case 0:
                    batch.push_back(
                        wire::block_build(i, 3, x, y, static_cast<std::int16_t>(top - 1), 0));
                    break;
                case 1:
                    batch.push_back(
                        wire::damage(3, 1, 255, 0, false, 5, {float(x), float(y), float(top)}));
                    break;
                default:
                    batch.push_back(wire::paint_block(i, x, y, top, 10, 200, 90));
                    break;
            }
        }
        ASSERT_TRUE(run.client->deliver(run.server, batch)) << run.client->join_report();
        EXPECT_TRUE(run.impl().status_message.empty()) << run.impl().status_message;
        edits.insert(edits.end(), batch.begin(), batch.end());
    }
    ASSERT_TRUE(run.tick_until(
        [&] {
            const LiveMatchRoomView view = run.room();
            return view.remesh.queue.empty() && view.packets_behind_collapse.empty();
        },
        true));
    EXPECT_TRUE(run.impl().status_message.empty()) << run.impl().status_message;
    // A chunk the re-mesher could not upload would be said on the banner.
    const GameHudModel& hud = run.impl().hud_room->view();
    const auto upload_failure = [](std::string_view text) {
        return text.find("terrain chunk synchronization failed") != std::string_view::npos;
    };
    EXPECT_FALSE(upload_failure(hud.big_message)) << hud.big_message;
    for (const GameHudQueuedMessage& queued : hud.message_queue)
        EXPECT_FALSE(upload_failure(queued.text)) << queued.text;

    // The old order over the final map: a second client takes the same
    // edits before its map is built, and its catch-up meshes every chunk they
    // changed once, in order, after the last of them.
    std::vector<quarrion::testing::ServerStep> replayed;
    for (const quarrion::testing::wire::Bytes& edit : edits)
        replayed.push_back(quarrion::testing::ServerStep::send(edit));
    LiveTerrainRun fresh(std::move(replayed));
    ASSERT_TRUE(fresh.joined);
    ASSERT_TRUE(fresh.tick_until(
        [&] { return fresh.room().terrain_catchup_queue.size() == edits.size(); }, false))
        << fresh.client->join_report();
    ASSERT_TRUE(fresh.load_map_whole()) << fresh.client->join_report();
    for (const world::ChunkKey key : ring) {
        const ChunkOnDevice remeshed = chunk_on_device(run.impl(), key);
        const ChunkOnDevice old_order = chunk_on_device(fresh.impl(), key);
        EXPECT_TRUE(remeshed.vertices == old_order.vertices &&
                    remeshed.indices == old_order.indices)
            << key.x << ',' << key.y;
        EXPECT_EQ(remeshed.slot.compact, old_order.slot.compact);
        EXPECT_EQ(remeshed.slot.bounds_min, old_order.slot.bounds_min);
        EXPECT_EQ(remeshed.slot.bounds_max, old_order.slot.bounds_max);
    }
}

}  // namespace
}  // namespace quarrion::frontend
