// Runtime and terrain packets from the loopback test server over real ENet,
// taken from the live connection and decoded as the match driver does.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "network/protocol168/connection/live_protocol168_connection.h"
#include "network/protocol168/connection/session.h"
#include "network/protocol168/packets/runtime.h"
#include "network/protocol168/packets/weapon_action_adapter.h"
#include "network/protocol168/replicas/terrain_replica.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/network/protocol168/wire_fixtures.h"
#include "world/map/vxl_map.h"

namespace quarrion::network {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
namespace wire = testing::wire;
using testing::HandshakeScript;
using testing::Protocol168TestServer;
using testing::ServerStep;

// The team and class here are the ones the client asks for when it joins the loopback server.
Protocol168SessionConfig session_config() {
    Protocol168SessionConfig c;
    c.player_name = "RuntimeClient";
    c.team = 2;
    c.class_id = 1;
    c.session_ticket = {1, 2, 3, 4};
    return c;
}

// The connection is polled by design: take packets until `count` arrived.
std::vector<Bytes> take_packets(LiveProtocol168Connection& connection, std::size_t count,
                                std::uint64_t generation, std::chrono::milliseconds timeout = 20s) {
    // Each poll asks for no more than the number still missing. On timeout the shorter list is
    // returned, so callers must check its size before indexing.
    std::vector<Bytes> taken;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (taken.size() < count && std::chrono::steady_clock::now() < deadline) {
        auto more = connection.take_inbound(count - taken.size(), generation);
        if (more.empty()) {
            // The short sleep keeps the loop from spinning while the network works.
            std::this_thread::sleep_for(1ms);
            continue;
        }
        for (auto& packet : more)
            taken.push_back(std::move(packet));
    }
    return taken;
}

// Returns null when 20 seconds pass or the connection ends. The bootstrap is asked for before the
// state is read, so one that is already waiting is still returned after a disconnect.
std::unique_ptr<Protocol168WorldBootstrap> wait_bootstrap(LiveProtocol168Connection& connection) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto bootstrap = connection.take_bootstrap()) return bootstrap;
        const auto state = connection.status().state;
        if (state == LiveProtocol168State::failed || state == LiveProtocol168State::disconnected)
            break;
        std::this_thread::sleep_for(1ms);
    }
    return nullptr;
}

TEST(RuntimeLive, PacketsFromTheServerDecodeAndApply) {
    Protocol168TestServer server;
    // The server has to start first, because the client needs the port it was given.
    ASSERT_TRUE(server.start(testing::handshake_steps(HandshakeScript{})));
    LiveProtocol168Connection connection;
    ASSERT_TRUE(connection.start({"127.0.0.1", server.port(), 10'000, 5'000}, session_config()));
    auto bootstrap = wait_bootstrap(connection);
    ASSERT_NE(bootstrap, nullptr) << connection.status().error;
    ASSERT_NE(bootstrap->map, nullptr);
    // The map belongs to the bootstrap, so the bootstrap must stay alive while this reference and
    // the terrain replica below are in use.
    world::VxlMap& map = *bootstrap->map;
    const std::uint64_t generation = bootstrap->map_generation;

    // A column of the generated map to build on.
    const std::uint32_t x = 100, y = 100;
    std::uint32_t top = 0;
    // Walks z upwards from 0 to the first solid voxel. The cell before it, top - 1, is free for
    // the new block; the assertion fails if the column has no solid voxel before 239.
    while (top < 239 && !map.solid(x, y, top))
        ++top;
    ASSERT_LT(top, 239u);
    const auto build_z = static_cast<std::int16_t>(top - 1);

    // A map preview large enough to span many ENet fragments.
    Bytes preview{102};
    // The length field counts the image alone: 8 signature bytes plus 39,992 filler bytes. With
    // the id byte and this four-byte field the packet has 40,005 bytes.
    wire::u32(preview, 40'000);
    preview.insert(preview.end(), {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A});
    for (std::uint32_t i = 8; i < 40'000; ++i)
        preview.push_back(static_cast<std::uint8_t>(i * 7));

    // The order matters, as later checks use these positions. The colour must come before the
    // block that uses it, and the damage after the block it removes.
    const std::vector<Bytes> runtime = {
        wire::kill_action(3, 7, 8),
        wire::chat_message(3, 1, "hello from the server"),
        Bytes{27},  // StopMusic
        wire::set_color(3, 0x40, 0x50, 0x60),
        wire::block_build(5, 3, 100, 100, build_z, 0),
        wire::damage(3, 1, 255, 0, false, 2, {100.0f, 100.0f, float(build_z)}),
        Bytes{3},  // an id without a meaning
        preview,
    };
    std::vector<ServerStep> steps;
    for (const Bytes& packet : runtime)
        steps.push_back(ServerStep::send(packet));
    server.push(steps);
    const auto taken = take_packets(connection, runtime.size(), generation);
    ASSERT_EQ(taken.size(), runtime.size()) << connection.status().error;
    // Packets must arrive in order and byte for byte. The unsupported id 3 is delivered too, so
    // refusing it is the decoder's job.
    for (std::size_t i = 0; i < runtime.size(); ++i)
        EXPECT_EQ(taken[i], runtime[i]) << i;

    const auto kill = decode_runtime_packet(taken[0]);
    ASSERT_TRUE(kill.packet) << kill.error;
    EXPECT_EQ(std::get<KillActionPacket>(*kill.packet).killer_id, 7);
    const auto chat = decode_runtime_packet(taken[1]);
    ASSERT_TRUE(chat.packet) << chat.error;
    EXPECT_EQ(std::get<ChatMessagePacket>(*chat.packet).text, "hello from the server");
    EXPECT_TRUE(decode_runtime_packet(taken[2]).packet);
    EXPECT_EQ(decode_runtime_packet(taken[6]).error, "packet is not a supported runtime packet");
    const auto info = decode_runtime_packet(taken[7]);
    ASSERT_TRUE(info.packet) << info.error;
    // The image starts after the id byte and the four length bytes.
    EXPECT_EQ(std::get<UgcMapInfoPacket>(*info.packet).image,
              Bytes(preview.begin() + 5, preview.end()));

    Protocol168TerrainReplica replica(map, 1.0f, false, false);
    // Positions 3 and 4 are the colour and the block. Both must be applied before the map is read.
    for (std::size_t i = 3; i < 5; ++i) {
        const auto applied = replica.apply(taken[i]);
        ASSERT_TRUE(applied.decoded && applied.error.empty()) << applied.error;
    }
    // The build packet is sent for player 3, whose colour was set just before, so the voxel takes
    // 0x40, 0x50, 0x60.
    EXPECT_EQ(map.color(x, y, build_z), (world::VxlColor{0x40, 0x50, 0x60, 255}));
    const auto damaged = replica.apply(taken[5]);
    ASSERT_TRUE(damaged.error.empty()) << damaged.error;
    EXPECT_FALSE(map.solid(x, y, build_z));
    // The one damage packet yields one impact event.
    EXPECT_EQ(replica.take_impact_events().size(), 1u);
    EXPECT_FALSE(replica.take_dirty_chunks().empty());

    // The other way: a local action's packets reach the server as encoded.
    WeaponActionWireContext context;
    context.sequence = 4;
    context.player_id = bootstrap->local_player_id;
    world::WeaponAction reload;
    reload.kind = world::WeaponActionKind::reload_start;
    reload.tool = 17;
    const auto encoded = encode_weapon_action(reload, context);
    ASSERT_EQ(encoded.packets.size(), 1u);
    ASSERT_TRUE(connection.send(encoded.packets[0]));
    const auto received = server.wait_for(76);
    ASSERT_TRUE(received);
    // The bytes are the packet id 76, the player, tool 17 and a final zero.
    EXPECT_EQ(received->packet, (Bytes{76, bootstrap->local_player_id, 17, 0}));
    connection.stop();
}

}  // namespace
}  // namespace quarrion::network
