// The live match's entry and terrain: refused entries, the diagnostics log,
// the re-mesh scheduler, and over a loopback server's map the terrain
// catch-up's progress and the re-meshing of a live map.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frontend/hud/game_hud.h"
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
#include "world/lighting/emissive_set.h"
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
    NativeFrontendConfig config = fixture_program().config();
    config.executable_dir = folder.path();
    FrontendDriver driver(std::move(config));
    NativeFrontendModule::Impl& impl = driver.frontend->implementation();
    ServerConnectRequest request;
    request.host = "10.0.0.5";
    request.port = 7;
    // The entry's request stays the match's own though the entry is refused
    // before any connection: a ticket server with no identity in this build.
    request.identity_required = true;
    impl.live_room->begin_match_loading(request);
    ASSERT_EQ(impl.live_room->view().match_loading.phase, MatchLoadingPhase::failed);
    ASSERT_EQ(impl.live_room->view().connection, nullptr);
    const fs::path log = folder / "connection-diagnostics.log";

    network::LiveProtocol168Status status;
    status.packets_received = 12;
    status.packets_sent = 3;
    status.inbound_queued = 1;
    status.error = "handshake timed out";
    impl.live_room->record_connection_failure(status);
    impl.live_room->record_connection_failure(status);  // the same text: no second line
    const std::string once = read_file(log);
    EXPECT_NE(once.find(" endpoint=10.0.0.5:7 received=12 sent=3 queued=1 error=handshake timed "
                        "out\n"),
              std::string::npos)
        << once;
    EXPECT_EQ(once.find('\n'), once.size() - 1) << "one line";

    std::ofstream(log, std::ios::binary) << std::string(262'144, 'x');
    status.error = std::string(2'000, 'e');
    impl.live_room->record_connection_failure(status);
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

// A frontend on the recording device (started, or not when `started` is
// off), joined to the loopback server whose script ends with `after_map`,
// and not ticked: the test calls the live room's steps itself.
struct LiveTerrainRun : FrontendDriver {
    quarrion::testing::Protocol168TestServer server;

    explicit LiveTerrainRun(bool started,
                            std::vector<quarrion::testing::ServerStep> after_map = {}) {
        if (started) start();
        std::vector<quarrion::testing::ServerStep> steps = quarrion::testing::handshake_steps({});
        for (quarrion::testing::ServerStep& step : after_map)
            steps.push_back(std::move(step));
        EXPECT_TRUE(server.start(std::move(steps)));
        EXPECT_TRUE(shell_fixture::pump_join(shell(), server.port())) << impl().status_message;
    }
    LiveMatchRoom& room() { return *shell().live_room; }
    // Polls, as the connection is polled by design, until `done` holds or
    // the join fails; false then or after 60 s.
    bool poll_until(const std::function<void()>& step, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (room().view().match_loading.phase == MatchLoadingPhase::failed ||
                std::chrono::steady_clock::now() > deadline)
                return false;
            step();
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // The map built by the world bootstrap and taken in by the live room.
    bool load_map() {
        return poll_until([&] { room().pump_live_world_loading(); },
                          [&] { return room().view().terrain_replica != nullptr; });
    }
};

TEST(LiveTerrain, TheCatchUpReportsItsProgressAndCompactsItsQueue) {
    // The server's terrain after the map, before the client has built it.
    std::vector<quarrion::testing::ServerStep> terrain;
    terrain.push_back(quarrion::testing::ServerStep::send(wire::set_color(3, 1, 2, 3)));
    for (std::uint32_t i = 1; i < 10'000; ++i)
        terrain.push_back(quarrion::testing::ServerStep::send(wire::block_build(
            i, 3, static_cast<std::int16_t>(i % 512), static_cast<std::int16_t>(i / 512), 20, 0)));
    LiveTerrainRun run(false, std::move(terrain));
    const LiveMatchRoomView view = run.room().view();
    ASSERT_TRUE(run.poll_until([&] { run.room().pump_live_match_packets(); },
                               [&] { return view.terrain_catchup_queue.size() == 10'000U; }))
        << run.impl().status_message;
    EXPECT_EQ(run.room().view().terrain_replica, nullptr) << "the map is not ready yet";
    ASSERT_TRUE(run.load_map()) << run.impl().status_message;
    ASSERT_TRUE(run.room().view().terrain_catchup_active);

    for (int tick = 0; tick < 40; ++tick)
        run.room().pump_live_terrain_catchup(128);
    EXPECT_DOUBLE_EQ(run.room().view().match_loading.preload.progress, 0.5 * 5'120 / 10'000);
    EXPECT_EQ(view.terrain_catchup_queue.size(), 4'880U) << "compacted";
    EXPECT_EQ(run.room().view().terrain_catchup_read_index, 0U);
    std::size_t left_bytes = 0;
    for (const std::vector<std::uint8_t>& packet : view.terrain_catchup_queue)
        left_bytes += packet.size();
    EXPECT_EQ(run.room().view().terrain_catchup_bytes, left_bytes)
        << "the byte count follows the compaction";
    run.room().pump_live_terrain_catchup(128);
    EXPECT_DOUBLE_EQ(run.room().view().match_loading.preload.progress, 0.5 * 128 / 4'880);

    while (run.room().view().terrain_catchup_active)
        run.room().pump_live_terrain_catchup(128);
    EXPECT_TRUE(view.terrain_catchup_queue.empty());
    EXPECT_TRUE(run.impl().map->solid(9'999 % 512, 9'999 / 512, 20));
    EXPECT_FALSE(view.remesh.queue.empty()) << "the changed chunks go to the re-mesher";
    EXPECT_TRUE(run.room().view().live_map_loading) << "which finishes the loading";
    EXPECT_EQ(run.room().view().live_map_remesh_total, view.remesh.queue.size());

    // The next map of the match starts with an empty queue.
    run.room().end_live_match(false, true);
    EXPECT_TRUE(view.remesh.queue.empty());
}

// A started frontend on the recording device whose live map is the server's
// generated one, loaded by the live room.
struct RemeshRun : LiveTerrainRun {
    RemeshRun() : LiveTerrainRun(true) { EXPECT_TRUE(load_map()) << impl().status_message; }

    const render::ChunkSlot& slot(world::ChunkKey key) {
        return shell().world_renderer.state().chunks[key.y * 32 + key.x];
    }
    // What the device holds for a chunk: its vertex bytes, then its index bytes.
    std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> device_bytes(
        world::ChunkKey key) {
        const gpu::Device& device = *shell().ui_renderer.device();
        const auto vertices = device.recorded_vertex_buffer(slot(key).vertices);
        const auto indices = device.recorded_index_buffer(slot(key).indices);
        return {{vertices.begin(), vertices.end()}, {indices.begin(), indices.end()}};
    }
    // The mesher the re-mesher builds for this map and lighting.
    world::ChunkMesher mesher() {
        world::ChunkMesherConfig config;
        config.chunk_size = 16;
        const auto& grounds = impl().live_match.ground_color_table;
        if (!grounds.empty())
            config.base_color = {grounds.back()[0], grounds.back()[1], grounds.back()[2], 255};
        config.legacy_lighting = room().effective_legacy_lighting();
        if (!config.legacy_lighting)
            config.emissive_palette = world::emissive_palette_for(impl().live_match.live_map_name);
        return world::ChunkMesher(config);
    }
    // The chunk meshed again by a fresh mesher and uploaded over the slot.
    bool upload_fresh(world::ChunkKey key) {
        return shell().world_renderer.upload_chunk(mesher().mesh(*impl().map, key));
    }
    // A terrain packet as the packet pump hands it on.
    void apply(const std::vector<std::uint8_t>& packet) {
        room().handle_live_packet(packet);
        EXPECT_TRUE(impl().status_message.empty()) << impl().status_message;
    }
};

TEST(LiveTerrain, ReMeshingNewestFirstInSlicesEndsWithTheMeshesOfTheOldOrder) {
    RemeshRun run;
    const world::VxlMap& map = *run.impl().map;
    // The chunks of cells 64..143: the edits' own and the ring around them,
    // uploaded by the map's loading, then meshed again by the re-mesher in
    // the old order, so that a chunk no edit reaches holds the mesh a fresh
    // mesher makes of it.
    std::vector<world::ChunkKey> ring;
    for (std::uint32_t y = 4; y <= 8; ++y)
        for (std::uint32_t x = 4; x <= 8; ++x)
            ring.push_back({x, y});
    for (const world::ChunkKey key : ring)
        ASSERT_TRUE(run.slot(key).resident) << key.x << ',' << key.y;
    run.room().queue_live_chunk_remeshes(ring);
    for (int call = 0; call < 100 && !run.room().view().remesh.queue.empty(); ++call)
        run.room().pump_live_chunk_remeshes(24, {});
    ASSERT_TRUE(run.room().view().remesh.queue.empty());

    // Builds above the ground, holes in it and paint over cells 80..127,
    // many on chunk borders, with a short re-mesh call after every third.
    run.apply(wire::set_color(3, 200, 30, 40));
    for (std::uint32_t i = 0; i < 48; ++i) {
        const auto x = static_cast<std::int16_t>(80 + (i * 37) % 48);
        const auto y = static_cast<std::int16_t>(80 + (i * 53 + i / 3) % 48);
        const auto top = static_cast<std::int16_t>(map.surface_z(x, y));
        switch (i % 3) {
            case 0:
                run.apply(wire::block_build(i, 3, x, y, static_cast<std::int16_t>(top - 1), 0));
                break;
            case 1:
                run.apply(wire::damage(3, 1, 255, 0, false, 5, {float(x), float(y), float(top)}));
                break;
            default:
                run.apply(wire::paint_block(i, x, y, top, 10, 200, 90));
                break;
        }
        if (i % 3 == 2) run.room().pump_live_chunk_remeshes(2, {});
    }
    // As the ticks do: the packet pump takes a collapse out before the
    // re-mesher meshes its chunks.
    for (int call = 0; call < 100 && !run.room().view().remesh.queue.empty(); ++call) {
        run.room().pump_live_match_packets();
        run.room().pump_live_chunk_remeshes(24, {});
    }
    ASSERT_TRUE(run.room().view().remesh.queue.empty());
    EXPECT_TRUE(run.impl().status_message.empty()) << run.impl().status_message;
    // A chunk the re-mesher could not upload would be said on the banner.
    const GameHudModel& hud = run.impl().hud_room->view();
    const auto upload_failure = [](std::string_view text) {
        return text.find("terrain chunk synchronization failed") != std::string_view::npos;
    };
    EXPECT_FALSE(upload_failure(hud.big_message)) << hud.big_message;
    for (const GameHudQueuedMessage& queued : hud.message_queue)
        EXPECT_FALSE(upload_failure(queued.text)) << queued.text;

    // The old path over the final map: every chunk meshed again, in order, by
    // a fresh mesher.
    for (const world::ChunkKey key : ring) {
        const auto remeshed = run.device_bytes(key);
        const render::ChunkSlot slot = run.slot(key);
        ASSERT_TRUE(run.upload_fresh(key));
        EXPECT_TRUE(remeshed == run.device_bytes(key)) << key.x << ',' << key.y;
        EXPECT_EQ(slot.compact, run.slot(key).compact);
        EXPECT_EQ(slot.bounds_min, run.slot(key).bounds_min);
        EXPECT_EQ(slot.bounds_max, run.slot(key).bounds_max);
    }
}

}  // namespace
}  // namespace quarrion::frontend
