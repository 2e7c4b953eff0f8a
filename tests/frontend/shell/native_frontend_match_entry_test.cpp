// The live match's pieces that need no server: refused entries, the
// diagnostics log, the re-mesh queue and the terrain catch-up's progress.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/steam/steam_room.h"
#include "network/protocol168/connection/live_protocol168_status.h"
#include "network/protocol168/replicas/terrain_replica.h"
#include "render/gpu/device.h"
#include "render/world/world_renderer_impl.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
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
    EXPECT_EQ(impl.status_message, "The server endpoint is invalid");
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
    const NativeFrontendModule::Impl& impl = driver.impl();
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
    const NativeFrontendModule::Impl& impl = driver.impl();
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

TEST(LiveTerrain, TheRemeshQueueKeepsOneEntryPerChunkOfTheMap) {
    ScriptedPort port;
    NativeFrontendModule frontend(port, NativeFrontendConfig{});
    NativeFrontendModule::Impl& impl = frontend.implementation();
    const world::ChunkKey keys[] = {{3, 4}, {32, 0}, {0, 32}, {3, 4}, {31, 31}};
    impl.live_room->queue_live_chunk_remeshes(keys);
    ASSERT_EQ(impl.live_match.remesh_queue.size(), 2U);
    EXPECT_EQ(impl.live_match.remesh_queue[0], (world::ChunkKey{3, 4}));
    EXPECT_EQ(impl.live_match.remesh_queue[1], (world::ChunkKey{31, 31}));

    // The next map of the match starts with an empty queue.
    impl.live_room->end_live_match(false, true);
    EXPECT_TRUE(impl.live_match.remesh_queue.empty());
    impl.live_room->queue_all_live_chunks();
    ASSERT_EQ(impl.live_match.remesh_queue.size(), 1024U);
    EXPECT_EQ(impl.live_match.remesh_queue[1], (world::ChunkKey{1, 0})) << "rows outer";
    EXPECT_EQ(impl.live_match.remesh_queue[32], (world::ChunkKey{0, 1}));
}

TEST(LiveTerrain, TheCatchUpReportsItsProgressAndCompactsItsQueue) {
    ScriptedPort port;
    NativeFrontendModule frontend(port, NativeFrontendConfig{});
    NativeFrontendModule::Impl& impl = frontend.implementation();
    LiveMatchState& live = impl.live_match;
    world::VxlLoadResult loaded = world::VxlMap::load(wire::generated_vxl());
    ASSERT_TRUE(loaded.map) << loaded.error;
    impl.map = std::make_shared<world::VxlMap>(std::move(*loaded.map));
    live.terrain_replica =
        std::make_unique<network::Protocol168TerrainReplica>(*impl.map, 1.0f, false, false);
    live.terrain_catchup_queue.push_back(wire::set_color(3, 1, 2, 3));
    for (std::uint32_t i = 1; i < 10'000; ++i)
        live.terrain_catchup_queue.push_back(wire::block_build(
            i, 3, static_cast<std::int16_t>(i % 512), static_cast<std::int16_t>(i / 512), 20, 0));
    live.terrain_catchup_active = true;

    for (int tick = 0; tick < 40; ++tick)
        impl.live_room->pump_live_terrain_catchup(128);
    EXPECT_DOUBLE_EQ(impl.live_room->view().match_loading.preload.progress, 0.5 * 5'120 / 10'000);
    EXPECT_EQ(live.terrain_catchup_queue.size(), 4'880U) << "compacted";
    EXPECT_EQ(live.terrain_catchup_read_index, 0U);
    std::size_t left_bytes = 0;
    for (const std::vector<std::uint8_t>& packet : live.terrain_catchup_queue)
        left_bytes += packet.size();
    EXPECT_EQ(live.terrain_catchup_bytes, left_bytes) << "the byte count follows the compaction";
    impl.live_room->pump_live_terrain_catchup(128);
    EXPECT_DOUBLE_EQ(impl.live_room->view().match_loading.preload.progress, 0.5 * 128 / 4'880);

    while (live.terrain_catchup_active)
        impl.live_room->pump_live_terrain_catchup(128);
    EXPECT_TRUE(live.terrain_catchup_queue.empty());
    EXPECT_TRUE(impl.map->solid(9'999 % 512, 9'999 / 512, 20));
    EXPECT_FALSE(live.remesh_queue.empty()) << "the changed chunks go to the re-mesher";
    EXPECT_TRUE(live.live_map_loading) << "which finishes the loading";
    EXPECT_EQ(live.live_map_remesh_total, live.remesh_queue.size());
}

// A started frontend on the recording device whose live map is the generated
// one, with the terrain replica over it.
struct RemeshRun {
    ScriptedPort port;
    NativeFrontendModule frontend{port, fixture_program().config()};
    NativeFrontendModule::Impl& impl = frontend.implementation();
    LiveMatchState& live = impl.live_match;

    RemeshRun() {
        EXPECT_TRUE(frontend.start()) << frontend.last_error();
        world::VxlLoadResult loaded = world::VxlMap::load(wire::generated_vxl());
        EXPECT_TRUE(loaded.map) << loaded.error;
        impl.map = std::make_shared<world::VxlMap>(std::move(*loaded.map));
        live.terrain_replica =
            std::make_unique<network::Protocol168TerrainReplica>(*impl.map, 1.0f, false, false);
    }
    ~RemeshRun() { frontend.stop(); }

    render::ChunkSlot& slot(world::ChunkKey key) {
        return impl.world_renderer.implementation().chunks[key.y * 32 + key.x];
    }
    // What the device holds for a chunk: its vertex bytes, then its index bytes.
    std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> device_bytes(
        world::ChunkKey key) {
        const gpu::Device& device = *impl.ui_renderer.device();
        const auto vertices = device.recorded_vertex_buffer(slot(key).vertices);
        const auto indices = device.recorded_index_buffer(slot(key).indices);
        return {{vertices.begin(), vertices.end()}, {indices.begin(), indices.end()}};
    }
    // The mesher the re-mesher builds for this map and lighting.
    world::ChunkMesher mesher() const {
        world::ChunkMesherConfig config;
        config.chunk_size = 16;
        config.legacy_lighting = impl.live_room->effective_legacy_lighting();
        if (!config.legacy_lighting)
            config.emissive_palette = world::emissive_palette_for(live.live_map_name);
        return world::ChunkMesher(config);
    }
    void apply(const std::vector<std::uint8_t>& packet) {
        const network::TerrainReplicaResult result = live.terrain_replica->apply(packet);
        EXPECT_TRUE(result.decoded && result.error.empty()) << result.error;
        impl.live_room->queue_live_chunk_remeshes(live.terrain_replica->take_dirty_chunks());
    }
};

TEST(LiveTerrain, TheNewestEditIsReMeshedFirst) {
    RemeshRun run;
    const world::ChunkKey keys[] = {{1, 1}, {2, 2}, {3, 3}, {1, 1}};
    run.impl.live_room->queue_live_chunk_remeshes(keys);
    ASSERT_EQ(run.live.remesh_queue, (std::deque<world::ChunkKey>{{2, 2}, {3, 3}, {1, 1}}))
        << "edited again, a chunk moves behind the others";
    run.impl.live_room->pump_live_chunk_remeshes(1, {});
    EXPECT_EQ(run.live.remesh_queue, (std::deque<world::ChunkKey>{{2, 2}, {3, 3}}));
    EXPECT_TRUE(run.slot({1, 1}).resident);
    EXPECT_FALSE(run.slot({3, 3}).resident);
    EXPECT_FALSE(run.live.remesh_queued[1 * 32 + 1]);
    EXPECT_TRUE(run.live.remesh_queued[3 * 32 + 3]);
}

TEST(LiveTerrain, TheSliceStopsBeforeAChunkItCannotFit) {
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* what;
        std::int64_t estimate_ns;
        double vertex_ns;  // with every chunk's last vertex count known when above 0
        bool passed_deadline;
        std::size_t done;
    };
    const Case cases[] = {
        {"without a deadline the first chunk is always done", 10'000'000'000, 0, false, 1},
        {"a large known chunk does not follow it", 1, 1e9, false, 1},
        {"a passed deadline stops before the first", 1, 0, true, 0},
    };
    for (const Case& c : cases) {
        RemeshRun run;
        const world::ChunkKey keys[] = {{1, 1}, {2, 2}, {3, 3}};
        run.impl.live_room->queue_live_chunk_remeshes(keys);
        run.live.remesh_cost_estimate = c.estimate_ns;
        run.live.remesh_vertex_cost_ns = c.vertex_ns;
        if (c.vertex_ns > 0)
            for (const world::ChunkKey key : keys)
                run.live.remesh_vertices[key.y * 32 + key.x] = 100;
        std::optional<Clock::time_point> deadline;
        if (c.passed_deadline) deadline = Clock::now() - std::chrono::milliseconds(1);
        run.impl.live_room->pump_live_chunk_remeshes(24, deadline);
        EXPECT_EQ(run.live.remesh_queue.size(), 3 - c.done) << c.what;
    }
}

TEST(LiveTerrain, ReMeshingNewestFirstInSlicesEndsWithTheMeshesOfTheOldOrder) {
    RemeshRun run;
    // The chunks of cells 64..143: the edits' own and the ring around them,
    // uploaded first as the map loading does.
    std::vector<world::ChunkKey> ring;
    for (std::uint32_t y = 4; y <= 8; ++y)
        for (std::uint32_t x = 4; x <= 8; ++x)
            ring.push_back({x, y});
    const world::ChunkMesher old = run.mesher();
    for (const world::ChunkKey key : ring)
        ASSERT_TRUE(run.impl.world_renderer.upload_chunk(old.mesh(*run.impl.map, key)));

    // Builds above the ground, holes in it and paint over cells 80..127,
    // many on chunk borders, with a short re-mesh call after every third.
    run.apply(wire::set_color(3, 200, 30, 40));
    for (std::uint32_t i = 0; i < 48; ++i) {
        const auto x = static_cast<std::int16_t>(80 + (i * 37) % 48);
        const auto y = static_cast<std::int16_t>(80 + (i * 53 + i / 3) % 48);
        const auto top = static_cast<std::int16_t>(run.impl.map->surface_z(x, y));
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
        if (i % 3 == 2) run.impl.live_room->pump_live_chunk_remeshes(2, {});
    }
    for (int call = 0; call < 100 && !run.live.remesh_queue.empty(); ++call)
        run.impl.live_room->pump_live_chunk_remeshes(24, {});
    ASSERT_TRUE(run.live.remesh_queue.empty());
    EXPECT_TRUE(run.impl.status_message.empty()) << run.impl.status_message;

    // The old path over the final map: every chunk meshed again, in order, by
    // a fresh mesher.
    for (const world::ChunkKey key : ring) {
        const auto remeshed = run.device_bytes(key);
        const render::ChunkSlot slot = run.slot(key);
        ASSERT_TRUE(run.impl.world_renderer.upload_chunk(run.mesher().mesh(*run.impl.map, key)));
        EXPECT_TRUE(remeshed == run.device_bytes(key)) << key.x << ',' << key.y;
        EXPECT_EQ(slot.compact, run.slot(key).compact);
        EXPECT_EQ(slot.bounds_min, run.slot(key).bounds_min);
        EXPECT_EQ(slot.bounds_max, run.slot(key).bounds_max);
    }
}

}  // namespace
}  // namespace quarrion::frontend
