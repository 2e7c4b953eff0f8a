// The stand-in server as the client meets it: the real program started
// through the client's own local-server process, joined with the client's
// live connection on loopback, and spoken to with the client's encoders and
// decoders.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <thread>

#include "frontend/ugc/ugc_project_repository.h"
#include "network/discovery/lan_discovery.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "network/protocol168/connection/session.h"
#include "network/protocol168/packets/runtime.h"
#include "network/protocol168/packets/terrain.h"
#include "network/protocol168/packets/tool_actions.h"
#include "network/protocol168/packets/weapons.h"
#include "network/protocol168/packets/world_update.h"
#include "platform/hosting/local_room_secrets.h"
#include "platform/hosting/local_server_launch_config.h"
#include "platform/hosting/local_server_process.h"
#include "platform/hosting/local_server_status.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "world/map/vxl_map.h"

namespace quarrion {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t ground_top = 220;
constexpr std::uint8_t rifle = 6;

// A flat 512 x 512 map: every column's top at z 220, so that everyone on it
// sees everyone else.
Bytes flat_vxl(std::uint8_t top = ground_top) {
    Bytes out;
    out.reserve(512u * 512u * 8u);
    for (std::uint32_t i = 0; i < 512u * 512u; ++i) {
        out.insert(out.end(), {0, top, top, 0});
        out.insert(out.end(), {0x40, static_cast<std::uint8_t>(0x80 + (i & 7)), 0x60, 0x7F});
    }
    return out;
}

std::uint16_t test_port(int slot) {
    return static_cast<std::uint16_t>(31000 + (getpid() % 400) * 8 + slot);
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// The server bundle as the client finds it: both program names, the
// "_internal" folder and the maps.
class StandInBundle {
public:
    StandInBundle() {
        const std::filesystem::path program = testing::bin_dir() / "QuarrionStandInServer";
        std::filesystem::create_directories(dir / "bundle/_internal");
        std::filesystem::create_symlink(program, dir / "bundle/Quarrion");
        std::filesystem::create_symlink(program, dir / "bundle/QuarrionMapCreator");
        dir.write("bundle/maps/Flatland.vxl", flat_vxl());
    }
    std::filesystem::path bundle() const { return dir / "bundle"; }
    std::filesystem::path sessions() const { return dir / "sessions"; }
    const testing::TempDir& root() const { return dir; }

    platform::LocalServerLaunchConfig match(int slot, std::uint16_t bots) const {
        platform::LocalServerLaunchConfig config;
        config.bundle_directory = bundle();
        config.session_root = sessions();
        config.map = "Flatland";
        config.preferred_port = test_port(slot);
        config.bot_count = bots;
        config.creator_token = platform::generate_local_room_creator_token();
        config.admin_password = platform::generate_local_room_admin_password();
        return config;
    }

private:
    testing::TempDir dir;
};

bool wait_ready(const platform::LocalServerProcess& server) {
    return wait_until(
               [&] {
                   return server.status() == platform::LocalServerStatus::ready ||
                          !server.running();
               },
               20s) &&
           server.status() == platform::LocalServerStatus::ready;
}

std::string log_of(const platform::LocalServerProcess& server) {
    std::ifstream in(server.log_path());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The client's side: one live connection and the packets it brought.
class TestClient {
public:
    explicit TestClient(std::uint16_t port, std::string name = "Tester") {
        network::Protocol168SessionConfig session;
        session.player_name = std::move(name);
        session.team = 2;
        session.class_id = 1;
        network::EnetProtocol168Config endpoint;
        endpoint.host = "127.0.0.1";
        endpoint.port = port;
        endpoint.handshake_timeout_ms = 20'000;
        started = connection.start(endpoint, session);
    }

    bool join() {
        if (!started) return false;
        wait_until(
            [&] {
                if (!bootstrap) bootstrap = connection.take_bootstrap();
                return bootstrap != nullptr ||
                       connection.status().state == network::LiveProtocol168State::failed;
            },
            30s);
        return bootstrap != nullptr;
    }

    std::uint8_t id() const { return bootstrap->local_player_id; }

    // Collects packets until `want` accepts one (which it returns), or the
    // time runs out.
    std::optional<Bytes> wait_for(const std::function<bool(const Bytes&)>& want,
                                  std::chrono::milliseconds limit = 10s) {
        std::optional<Bytes> found;
        wait_until(
            [&] {
                for (Bytes& packet : connection.take_inbound(512, std::nullopt)) {
                    if (!found && want(packet)) found = packet;
                    seen.push_back(std::move(packet));
                }
                return found.has_value();
            },
            limit);
        return found;
    }

    bool send(const Bytes& packet) { return connection.send(packet); }

    // One ClientData: the client's tick, with its own loop count.
    bool step(std::uint8_t movement, std::uint8_t tool, std::array<float, 3> look = {1, 0, 0}) {
        network::ClientDataPacket packet;
        packet.loop_count = loop;
        packet.player_id = id();
        packet.tool = tool;
        packet.orientation = look;
        packet.loop_phase = static_cast<std::uint8_t>((loop + 7) & 15);
        packet.movement_flags = movement;
        packet.action_flags = 0x10;
        ++loop;
        return send(network::encode_packet(packet));
    }

    network::LiveProtocol168Connection connection;
    std::unique_ptr<network::Protocol168WorldBootstrap> bootstrap;
    std::vector<Bytes> seen;
    std::uint32_t loop = 1;
    bool started = false;
};

std::optional<network::WorldWeaponRowsResult> world_rows(const Bytes& packet) {
    if (packet.empty() || packet[0] != 2) return std::nullopt;
    network::WorldWeaponRowsResult rows = network::decode_world_update_weapon_rows(packet);
    if (!rows.error.empty()) return std::nullopt;
    if (!network::decode_world_update_tail(packet, rows.tail_offset).error.empty())
        return std::nullopt;
    return rows;
}

std::optional<network::WorldPlayerWeaponRow> row_of(const Bytes& packet, std::uint8_t id) {
    const auto rows = world_rows(packet);
    if (!rows) return std::nullopt;
    for (const auto& row : rows->rows)
        if (row.player_id == id) return row;
    return std::nullopt;
}

template <typename Record>
std::optional<Record> runtime_record(const Bytes& packet) {
    const network::RuntimeDecodeResult decoded = network::decode_runtime_packet(packet);
    if (!decoded.packet) return std::nullopt;
    if (const auto* record = std::get_if<Record>(&*decoded.packet)) return *record;
    return std::nullopt;
}

TEST(StandInServer, HostsAMatchWithBotsThatTheClientJoinsAndStopsOnShutdown) {
    StandInBundle bundle;
    platform::LocalServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start(bundle.match(0, 2), error)) << error;
    ASSERT_TRUE(wait_ready(server)) << log_of(server);

    TestClient client(server.port());
    ASSERT_TRUE(client.join()) << client.connection.status().error << "\n" << log_of(server);
    // The map is the bundle's map, and the bots are on the other team.
    ASSERT_TRUE(client.bootstrap->map);
    EXPECT_TRUE(client.bootstrap->map->solid(100, 100, ground_top));
    EXPECT_FALSE(client.bootstrap->map->solid(100, 100, ground_top - 1));
    const network::RemotePlayerReplica* me = client.bootstrap->roster.player(client.id());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->name, "Tester");
    EXPECT_EQ(me->team, 2);
    std::vector<std::uint8_t> bots;
    for (const network::RemotePlayerReplica& player : client.bootstrap->roster.players())
        if (player.player_id != client.id()) {
            EXPECT_EQ(player.team, 3) << player.name;
            bots.push_back(player.player_id);
        }
    ASSERT_EQ(bots.size(), 2u);

    // The bots walk: their rows move between world updates.
    std::optional<network::WorldPlayerWeaponRow> first;
    ASSERT_TRUE(
        client.wait_for([&](const Bytes& p) { return (first = row_of(p, bots[0])).has_value(); }));
    ASSERT_TRUE(client.wait_for([&](const Bytes& p) {
        const auto later = row_of(p, bots[0]);
        return later && std::hypot(later->position[0] - first->position[0],
                                   later->position[1] - first->position[1]) > 1.0f;
    })) << "the bot did not move";

    // The player walks forward with its own inputs, and the server says
    // which of them it applied.
    std::optional<network::WorldPlayerWeaponRow> start;
    ASSERT_TRUE(client.wait_for(
        [&](const Bytes& p) { return (start = row_of(p, client.id())).has_value(); }));
    // ClientData travels unsequenced, so one may be lost: the client goes on
    // stepping until the server reports a recent one applied.
    std::optional<network::WorldPlayerWeaponRow> moved;
    const auto until = Clock::now() + 20s;
    while (Clock::now() < until && !moved) {
        ASSERT_TRUE(client.step(1, rifle));
        const std::int32_t sent = static_cast<std::int32_t>(client.loop - 1);
        client.wait_for(
            [&](const Bytes& p) {
                const auto row = row_of(p, client.id());
                if (row && sent >= 60 && row->applied_loop_count >= sent - 8) moved = row;
                return moved.has_value();
            },
            16ms);
    }
    ASSERT_TRUE(moved) << log_of(server);
    // Forward is along the look direction, +x.
    EXPECT_GT(moved->position[0] - start->position[0], 1.0f);

    // "shutdown" on the control channel ends it within the grace period:
    // no signal was needed.
    const auto before = Clock::now();
    server.stop();
    EXPECT_LT(Clock::now() - before, 4s);
    EXPECT_TRUE(wait_until(
        [&] { return client.connection.status().state != network::LiveProtocol168State::live; },
        5s));
}

}  // namespace
}  // namespace quarrion
