// The stand-in server as the client meets it: the real program started
// through the client's own local-server process, joined with the client's
// live connection on loopback, and spoken to with the client's encoders and
// decoders.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "apps/stand_in_server/join_tickets.h"
#include "apps/stand_in_server/stand_in_server.h"
#include "apps/stand_in_server/wire.h"
#include "frontend/inventory/inventory_catalog.h"
#include "frontend/match/kick_vote_rules.h"
#include "frontend/match/loading_screen.h"
#include "frontend/match/match_overlays.h"
#include "frontend/screens/ugc/ugc_editor_menu.h"
#include "frontend/ugc/ugc_project_repository.h"
#include "network/cosmetic_appearances.h"
#include "network/discovery/lan_discovery.h"
#include "network/online/emberline_identity_service.h"
#include "network/online/https_request.h"
#include "network/online/inventory_request.h"
#include "network/online/secret_store.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "network/protocol168/connection/session.h"
#include "network/protocol168/packets/create_player.h"
#include "network/protocol168/packets/runtime.h"
#include "network/protocol168/packets/terrain.h"
#include "network/protocol168/packets/tool_actions.h"
#include "network/protocol168/packets/weapons.h"
#include "network/protocol168/packets/world_update.h"
#include "network/protocol168/replicas/terrain_replica.h"
#include "platform/hosting/local_room_secrets.h"
#include "platform/hosting/local_server_launch_config.h"
#include "platform/hosting/local_server_process.h"
#include "platform/hosting/local_server_status.h"
#include "tests/support/process.h"
#include "tests/support/stand_in_world.h"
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
    // Eight column variants copied into place: an insert a column was most of
    // the suite's own CPU in the sanitised build.
    std::array<std::array<std::uint8_t, 8>, 8> columns{};
    for (std::uint8_t k = 0; k < 8; ++k)
        columns[k] = {0, top, top, 0, 0x40, static_cast<std::uint8_t>(0x80 + k), 0x60, 0x7F};
    Bytes out(512u * 512u * 8u);
    for (std::size_t i = 0; i < 512u * 512u; ++i)
        std::memcpy(out.data() + i * 8, columns[i & 7].data(), 8);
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
    // The server in this process, on the bundle's map.
    stand_in::StandInConfig in_process(int slot, std::uint16_t bots) const {
        stand_in::StandInConfig config;
        config.port = test_port(slot);
        config.map = "Flatland";
        config.maps_path = bundle() / "maps";
        config.bots = bots;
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
    explicit TestClient(std::uint16_t port, std::string name = "Tester", std::uint8_t team = 2) {
        network::Protocol168SessionConfig session;
        session.player_name = std::move(name);
        session.team = team;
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
                const network::LiveProtocol168State state = connection.status().state;
                return bootstrap != nullptr || state == network::LiveProtocol168State::failed ||
                       state == network::LiveProtocol168State::disconnected;
            },
            30s);
        return bootstrap != nullptr;
    }

    std::uint8_t id() const { return bootstrap->local_player_id; }

    // Looks at the packets in arrival order, those already taken first, until
    // `want` accepts one (which it returns) or the time runs out; the packets
    // after it wait for the next call.
    std::optional<Bytes> wait_for(const std::function<bool(const Bytes&)>& want,
                                  std::chrono::milliseconds limit = 10s) {
        std::optional<Bytes> found;
        wait_until(
            [&] {
                for (Bytes& packet : connection.take_inbound(512, std::nullopt))
                    pending.push_back(std::move(packet));
                while (!found && !pending.empty()) {
                    seen.push_back(std::move(pending.front()));
                    pending.pop_front();
                    if (want(seen.back())) found = seen.back();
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
    std::deque<Bytes> pending;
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
    // The loading screen reads the mode from the header's mode number, not
    // from the mode's name beside it.
    EXPECT_EQ(
        frontend::resolve_protocol168_mode(client.bootstrap->initial_info.mode_key, false).mode,
        "tdm");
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

std::optional<network::BlockBuildColoredPacket> built(const Bytes& packet) {
    const network::TerrainDecodeResult decoded = network::decode_terrain_packet(packet);
    if (!decoded.packet) return std::nullopt;
    if (const auto* build = std::get_if<network::BlockBuildColoredPacket>(&*decoded.packet))
        return *build;
    return std::nullopt;
}

Bytes block_line(std::uint8_t player, network::Cell16 cell) {
    network::BlockLinePacket line;
    line.sequence = 5;
    line.player_id = player;
    line.start = line.end = cell;
    return network::encode_packet(line);
}

TEST(StandInServer, BuildsChatsAndJudgesAKillOfABot) {
    StandInBundle bundle;
    platform::LocalServerProcess server;
    std::string error;
    platform::LocalServerLaunchConfig config = bundle.match(1, 1);
    config.game_rules["RULE_SCORE_LIMIT"] = "2";
    ASSERT_TRUE(server.start(config, error)) << error;
    ASSERT_TRUE(wait_ready(server)) << log_of(server);
    TestClient client(server.port());
    ASSERT_TRUE(client.join()) << client.connection.status().error << "\n" << log_of(server);
    std::uint8_t bot = 255;
    for (const network::RemotePlayerReplica& player : client.bootstrap->roster.players())
        if (player.player_id != client.id()) bot = player.player_id;
    ASSERT_NE(bot, 255);
    ASSERT_TRUE(client.step(0, rifle));

    // A block on the ground beside the player comes back to every client,
    // in the builder's colour.
    std::optional<network::WorldPlayerWeaponRow> me;
    ASSERT_TRUE(
        client.wait_for([&](const Bytes& p) { return (me = row_of(p, client.id())).has_value(); }));
    const network::Cell16 cell{static_cast<std::int16_t>(me->position[0] + 2),
                               static_cast<std::int16_t>(me->position[1]), ground_top - 1};
    ASSERT_TRUE(
        client.send(network::encode_packet(network::SetColorPacket{client.id(), 0xC02010})));
    ASSERT_TRUE(client.send(block_line(client.id(), cell)));
    const auto block = client.wait_for([&](const Bytes& p) { return built(p).has_value(); });
    ASSERT_TRUE(block) << log_of(server);
    EXPECT_EQ(built(*block)->cell, cell);
    EXPECT_EQ(built(*block)->color, 0xC02010u);
    EXPECT_EQ(built(*block)->player_id, client.id());

    // Chat: the sender's id and the line as two fields. A room claim is
    // answered to its sender and never shown to anyone.
    ASSERT_TRUE(client.send(
        network::encode_packet(network::ChatMessagePacket{client.id(), 0, "hello there"})));
    const auto line = client.wait_for([&](const Bytes& p) {
        const auto chat = runtime_record<network::ChatMessagePacket>(p);
        return chat && chat->text == "hello there";
    });
    ASSERT_TRUE(line);
    EXPECT_EQ(runtime_record<network::ChatMessagePacket>(*line)->player_id, client.id());
    ASSERT_TRUE(client.send(network::encode_packet(
        network::ChatMessagePacket{client.id(), 0, "/claimhost not-the-token"})));
    const auto refused = client.wait_for([&](const Bytes& p) {
        const auto chat = runtime_record<network::ChatMessagePacket>(p);
        return chat && chat->text == "Wrong room secret.";
    });
    EXPECT_TRUE(refused);
    for (const Bytes& packet : client.seen) {
        if (const auto chat = runtime_record<network::ChatMessagePacket>(packet)) {
            EXPECT_EQ(chat->text.find("/claimhost"), std::string::npos);
        }
    }
    EXPECT_EQ(log_of(server).find("not-the-token"), std::string::npos);

    // Rifle shots at the bot, from the player's own position, until the
    // server reports the kill; twice, the bot coming back in between, and the
    // second kill reaches the match's score limit.
    const auto kill_bot = [&]() -> std::optional<Bytes> {
        std::optional<Bytes> kill;
        for (int shot = 0; shot < 40 && !kill; ++shot) {
            std::optional<network::WorldPlayerWeaponRow> target;
            client.wait_for(
                [&](const Bytes& p) {
                    const auto mine = row_of(p, client.id());
                    const auto theirs = row_of(p, bot);
                    if (mine && theirs && theirs->health > 0) {
                        me = mine;
                        target = theirs;
                    }
                    return target.has_value();
                },
                15s);
            if (!target) return std::nullopt;
            const std::array<float, 3> aim{target->position[0] - me->position[0],
                                           target->position[1] - me->position[1],
                                           target->position[2] + 1.0f - me->position[2]};
            network::ShootPacket packet;
            packet.sequence = client.loop - 1;
            packet.player_id = client.id();
            packet.position = me->position;
            packet.direction = aim;
            packet.shot_mode = 2;
            if (!client.send(network::encode_packet(packet))) return std::nullopt;
            kill = client.wait_for(
                [&](const Bytes& p) {
                    const auto action = runtime_record<network::KillActionPacket>(p);
                    return action && action->victim_id == bot;
                },
                150ms);
        }
        return kill;
    };
    const std::optional<Bytes> kill = kill_bot();
    ASSERT_TRUE(kill) << log_of(server);
    const auto first = runtime_record<network::KillActionPacket>(*kill);
    EXPECT_EQ(first->killer_id, client.id());
    // The killer's streak in its place, and no revenge or domination between
    // two players who never met before.
    EXPECT_EQ(first->fifth_value, 1);
    EXPECT_FALSE(first->first_relationship);
    EXPECT_FALSE(first->second_relationship);
    // The scoreboard moves: the player's score and the team's.
    EXPECT_TRUE(client.wait_for([&](const Bytes& p) {
        const auto score = runtime_record<network::SetScorePacket>(p);
        return score && score->scope == 1 && score->target == client.id() && score->score == 1;
    }));
    EXPECT_TRUE(client.wait_for([&](const Bytes& p) {
        const auto score = runtime_record<network::SetScorePacket>(p);
        return score && score->scope == 0 && score->target == 2 && score->score == 1;
    }));
    // The bot respawns after its respawn time; the next kill, the player's
    // second in a row, ends the match.
    const std::optional<Bytes> again = kill_bot();
    ASSERT_TRUE(again) << log_of(server);
    EXPECT_EQ(runtime_record<network::KillActionPacket>(*again)->fifth_value, 2);
    EXPECT_FALSE(runtime_record<network::KillActionPacket>(*again)->second_relationship);
    EXPECT_TRUE(client.wait_for(
        [&](const Bytes& p) { return runtime_record<network::MapEndedPacket>(p).has_value(); }));
}

TEST(StandInServer, SurvivesGarbageAndAnswersTheLanProbe) {
    StandInBundle bundle;
    platform::LocalServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start(bundle.match(2, 1), error)) << error;
    ASSERT_TRUE(wait_ready(server)) << log_of(server);

    // The LAN probe of the hosting code sees it ready in its mode.
    network::DiscoveryResult probe;
    wait_until(
        [&] {
            probe = network::probe_lan_server({"127.0.0.1", server.port()}, 150ms);
            return !probe.servers.empty();
        },
        5s);
    ASSERT_EQ(probe.servers.size(), 1u) << probe.error;
    EXPECT_EQ(probe.servers[0].mode, "tdm");
    EXPECT_EQ(probe.servers[0].map, "Flatland");

    TestClient client(server.port());
    ASSERT_TRUE(client.join()) << client.connection.status().error;

    // Hostile peers: one whose first packet is not a hello, one that sends a
    // hello and then garbage. Both are dropped.
    ASSERT_EQ(enet_initialize(), 0);
    ENetHost* host = enet_host_create(nullptr, 3, 1, 0, 0);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(enet_host_compress_with_range_coder(host), 0);
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = server.port();
    const auto raw = [](ENetPeer* peer, const Bytes& bytes) {
        ENetPacket* packet =
            enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        ASSERT_EQ(enet_peer_send(peer, 0, packet), 0);
    };
    ENetPeer* stranger = enet_host_connect(host, &address, 1, 0);
    ENetPeer* babbler = enet_host_connect(host, &address, 1, 0);
    ENetPeer* flooder = enet_host_connect(host, &address, 1, 0);
    int connected = 0;
    int dropped = 0;
    const auto until = Clock::now() + 20s;
    while (Clock::now() < until && dropped < 3) {
        ENetEvent event;
        if (enet_host_service(host, &event, 10) <= 0) continue;
        if (event.type == ENET_EVENT_TYPE_CONNECT && ++connected == 3) {
            raw(stranger, {0xDE, 0xAD, 0xBE, 0xEF});
            raw(babbler, {'0', 105, 0, 0, 0, 0});
            for (int i = 0; i < 20; ++i)
                raw(babbler, {'0', static_cast<std::uint8_t>(200 + i), 1, 2, 3});
            raw(babbler, {'0', 4, 1});  // a ClientData cut short
            // Well-formed clock probes, far more of them than any client sends.
            raw(flooder, {'0', 105, 0, 0, 0, 0});
            for (int i = 0; i < 1500; ++i)
                raw(flooder, {'0', 0, 1, 0, 0, 0, 0, 0, 0, 0});
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            ++dropped;
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(event.packet);
        }
    }
    EXPECT_EQ(dropped, 3);
    enet_host_destroy(host);
    enet_deinitialize();

    // The match goes on for the real client.
    EXPECT_TRUE(server.running());
    ASSERT_TRUE(client.send(
        network::encode_packet(network::ChatMessagePacket{client.id(), 0, "still here"})));
    EXPECT_TRUE(client.wait_for([&](const Bytes& p) {
        const auto chat = runtime_record<network::ChatMessagePacket>(p);
        return chat && chat->text == "still here";
    }));
    // A malformed packet of the real client is refused with a logged
    // sentence; it stays in the match.
    ASSERT_TRUE(client.send(Bytes{6, 1, 2}));
    EXPECT_TRUE(wait_until(
        [&] { return log_of(server).find("refused a malformed Shoot(6)") != std::string::npos; },
        5s))
        << log_of(server);
    EXPECT_TRUE(
        client.wait_for([&](const Bytes& p) { return row_of(p, client.id()).has_value(); }));
    EXPECT_NE(log_of(server).find("its first packet was not a hello"), std::string::npos);
    EXPECT_NE(log_of(server).find("too many malformed packets"), std::string::npos);
    EXPECT_NE(log_of(server).find("packets in a second"), std::string::npos);
}

TEST(StandInServer, ATeamLineReachesOnlyTheSendersTeam) {
    StandInBundle bundle;
    platform::LocalServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start(bundle.match(6, 0), error)) << error;
    ASSERT_TRUE(wait_ready(server)) << log_of(server);
    TestClient blue(server.port(), "Blue", 2);
    TestClient mate(server.port(), "Mate", 2);
    TestClient green(server.port(), "Green", 3);
    for (TestClient* client : {&blue, &mate, &green})
        ASSERT_TRUE(client->join()) << client->connection.status().error << "\n" << log_of(server);
    const auto line_of = [](TestClient& client, const std::string& text) {
        std::optional<network::ChatMessagePacket> chat;
        client.wait_for([&](const Bytes& p) {
            chat = runtime_record<network::ChatMessagePacket>(p);
            return chat && chat->text == text;
        });
        return chat && chat->text == text ? chat : std::nullopt;
    };
    ASSERT_TRUE(blue.send(
        network::encode_packet(network::ChatMessagePacket{blue.id(), 1, "hold the bridge"})));
    ASSERT_TRUE(blue.send(network::encode_packet(network::ChatMessagePacket{blue.id(), 0, "gg"})));

    // The team line reaches the sender and its team mate as a team line.
    for (TestClient* client : {&blue, &mate}) {
        const auto team_line = line_of(*client, "hold the bridge");
        ASSERT_TRUE(team_line) << log_of(server);
        EXPECT_EQ(team_line->player_id, blue.id());
        EXPECT_EQ(team_line->chat_type, 1);
    }
    // The other team gets the global line that was sent after it, and never
    // the team line before it.
    ASSERT_TRUE(line_of(green, "gg")) << log_of(server);
    for (const Bytes& packet : green.seen)
        if (const auto chat = runtime_record<network::ChatMessagePacket>(packet))
            EXPECT_NE(chat->text, "hold the bridge");
}

TEST(StandInServer, RefusesAPlayerBeyondTheConfiguredCount) {
    StandInBundle bundle;
    platform::LocalServerLaunchConfig config = bundle.match(6, 1);
    config.max_players = 2;  // one bot and one player
    platform::LocalServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start(config, error)) << error;
    ASSERT_TRUE(wait_ready(server)) << log_of(server);
    TestClient first(server.port(), "First");
    ASSERT_TRUE(first.join()) << first.connection.status().error;
    TestClient second(server.port(), "Second");
    EXPECT_FALSE(second.join());
    EXPECT_NE(log_of(server).find("the match is full"), std::string::npos) << log_of(server);
    // The first player plays on.
    EXPECT_TRUE(first.wait_for([&](const Bytes& p) { return row_of(p, first.id()).has_value(); }));
}

// The spectator team is offered when the match's rules allow it: one who
// joins it watches, dead from the start, and another match without the rule
// offers no such team.
TEST(StandInServer, ASpectatorJoinsTheSpectatorTeamWhereTheRulesOfferIt) {
    StandInBundle bundle;
    for (const bool offered : {true, false}) {
        platform::LocalServerLaunchConfig config = bundle.match(7, 1);
        config.game_rules["RULE_ENABLE_SPECTATORS"] = offered ? "ON" : "OFF";
        platform::LocalServerProcess server;
        std::string error;
        ASSERT_TRUE(server.start(config, error)) << error;
        ASSERT_TRUE(wait_ready(server)) << log_of(server);
        TestClient watcher(server.port(), "Watcher", 0);
        ASSERT_TRUE(watcher.join()) << watcher.connection.status().error << "\n" << log_of(server);
        EXPECT_EQ(watcher.bootstrap->initial_info.header_flag_9, offered);
        if (!offered) continue;
        const network::RemotePlayerReplica* me = watcher.bootstrap->roster.player(watcher.id());
        ASSERT_NE(me, nullptr);
        EXPECT_EQ(me->team, 0);
        EXPECT_TRUE(me->dead);
    }
}

TEST(StandInServer, EachTeamOffersTheCataloguesPlayableClasses) {
    StandInBundle bundle;
    platform::LocalServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start(bundle.match(7, 1), error)) << error;
    ASSERT_TRUE(wait_ready(server)) << log_of(server);
    TestClient client(server.port());
    ASSERT_TRUE(client.join()) << client.connection.status().error << "\n" << log_of(server);
    const std::vector<std::uint8_t> playable{0, 1, 2, 3, 12, 16, 17};  // no zombies, no builder
    for (const std::vector<std::uint8_t>& offered : client.bootstrap->state_info.team_class_ids)
        EXPECT_EQ(offered, playable);
}

// A benchmark's busy match, with the server in this process: its own edits
// (a block, then a crater with its collapse search), a slab on a pillar whose
// cut lets all of it fall on the client, and bot chat lines, on the timers.
// Its bots fill both teams.
TEST(StandInServer, ABusyMatchEditsCollapsesASlabAndChatsOnItsTimers) {
    StandInBundle bundle;
    stand_in::StandInConfig config = bundle.in_process(7, 4);
    config.max_players = 8;
    config.busy = {0.2, 1.0, 0.25};
    stand_in::StandInServer server(config);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    // The loop on its own thread, stopped from this one.
    std::thread loop([&] {
        auto next = Clock::now();
        while (!server.stop_requested()) {
            next += std::chrono::nanoseconds(1'000'000'000 / 60);
            while (Clock::now() < next)
                server.service(1);
            server.tick();
        }
        server.shutdown();
    });
    struct Stop {
        stand_in::StandInServer& server;
        std::thread& thread;
        ~Stop() {
            server.request_stop();
            thread.join();
        }
    } stopper{server, loop};

    TestClient client(server.port());
    ASSERT_TRUE(client.join()) << client.connection.status().error;
    std::set<std::uint8_t> teams;
    for (const network::RemotePlayerReplica& player : client.bootstrap->roster.players())
        if (player.player_id != client.id()) teams.insert(player.team);
    EXPECT_EQ(teams, (std::set<std::uint8_t>{2, 3}));

    world::VxlMap map = *client.bootstrap->map;
    network::Protocol168TerrainReplica replica(map, 1.0f, false, false);
    std::size_t builds = 0, craters = 0, lines = 0, cuts = 0, chats = 0;
    std::vector<std::size_t> fallen;
    ASSERT_TRUE(client.wait_for(
        [&](const Bytes& p) {
            const network::TerrainDecodeResult terrain = network::decode_terrain_packet(p);
            if (terrain.packet) {
                EXPECT_TRUE(replica.apply(p).error.empty());
                builds += std::holds_alternative<network::BlockBuildColoredPacket>(*terrain.packet);
                lines += std::holds_alternative<network::BlockLinePacket>(*terrain.packet);
                bool cut = false;
                if (const auto* damage = std::get_if<network::DamagePacket>(&*terrain.packet)) {
                    EXPECT_TRUE(damage->collapse);
                    craters += damage->damage_kind == 10;
                    cut = damage->damage_kind == 0;
                }
                const auto components = replica.take_falling_components();
                // A slab built before the join is left out, its cut and fall too.
                if (cut && lines != 32u * 3u + 1u) {
                    lines = 0;
                } else {
                    cuts += cut;
                    for (const auto& component : components)
                        fallen.push_back(component.size());
                }
            }
            if (const auto chat = runtime_record<network::ChatMessagePacket>(p))
                chats += chat->player_id != client.id();
            return cuts == 1 && chats >= 2 && craters >= 2;
        },
        20s));
    EXPECT_GE(builds, 1u);
    EXPECT_EQ(lines, 32u * 3u + 1u) << "a slab of three layers of 32 rows, and its pillar";
    // A block an edit built on the slab falls with it.
    EXPECT_EQ(std::count_if(fallen.begin(), fallen.end(),
                            [](std::size_t size) { return size >= 32u * 32u * 3u; }),
              1)
        << "the cut pillar lets the whole slab fall; " << ::testing::PrintToString(fallen);
}

// A player's side at the ENet level alone, so that a test can hold its
// acknowledgements back or have it vanish without a word.
class BarePlayer {
public:
    explicit BarePlayer(std::uint16_t port) {
        host = enet_host_create(nullptr, 1, 1, 0, 0);
        if (host == nullptr || enet_host_compress_with_range_coder(host) != 0) return;
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = port;
        peer = enet_host_connect(host, &address, 1, 0);
    }
    ~BarePlayer() {
        if (host != nullptr) enet_host_destroy(host);
    }
    BarePlayer(const BarePlayer&) = delete;
    BarePlayer& operator=(const BarePlayer&) = delete;

    // Connected, its hello sent and the server's first answer in.
    bool joined() {
        if (peer == nullptr) return false;
        const auto until = Clock::now() + 20s;
        bool hello_sent = false;
        while (Clock::now() < until && !gone) {
            const ENetEventType got = serviced(10);
            if (got == ENET_EVENT_TYPE_CONNECT && !hello_sent) {
                const Bytes hello{'0', 105, 0, 0, 0, 0};
                ENetPacket* packet =
                    enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE);
                hello_sent = enet_peer_send(peer, 0, packet) == 0;
            } else if (got == ENET_EVENT_TYPE_RECEIVE && hello_sent) {
                return true;
            }
        }
        return false;
    }
    // Services its host until `done` holds or `limit` has passed; whether it
    // held. A disconnect on the way is remembered in `gone`.
    bool service_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            (void)serviced(10);
            if (done()) return true;
        }
        return done();
    }
    // Leaves without telling the server, as a killed client does.
    void vanish() {
        enet_peer_reset(peer);
        enet_host_destroy(host);
        host = nullptr;
        peer = nullptr;
    }
    void leave() { enet_peer_disconnect(peer, 0); }

    bool gone = false;

private:
    ENetEventType serviced(std::uint32_t wait_ms) {
        ENetEvent event;
        if (host == nullptr || enet_host_service(host, &event, wait_ms) <= 0)
            return ENET_EVENT_TYPE_NONE;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(event.packet);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            gone = true;
        }
        return event.type;
    }

    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
};

// How many players the server's log says have left.
std::size_t players_left(const platform::LocalServerProcess& server) {
    const std::string log = log_of(server);
    std::size_t count = 0;
    for (std::size_t at = log.find(") left\n"); at != std::string::npos;
         at = log.find(") left\n", at + 1))
        ++count;
    return count;
}

// A hosted match, configured as the client writes it: a player whose client
// is held up longer than that configuration's timeout (its acknowledgements
// late) stays in the match; one that is gone without a word is freed in a
// bounded time, and one that leaves is freed at once.
TEST(StandInServerPeers, AHeldUpPlayerIsKeptAndAGoneOneIsFreedInBoundedTime) {
    StandInBundle bundle;
    platform::LocalServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start(bundle.match(3, 0), error)) << error;
    ASSERT_TRUE(wait_ready(server)) << log_of(server);
    ASSERT_EQ(enet_initialize(), 0);
    {
        BarePlayer held(server.port());
        BarePlayer vanished(server.port());
        ASSERT_TRUE(held.joined()) << log_of(server);
        ASSERT_TRUE(vanished.joined()) << log_of(server);
        vanished.vanish();
        const auto vanished_at = Clock::now();
        // The hold-up itself: for longer than the configuration's 10 s the
        // player's host is not serviced, so none of the server's packets is
        // acknowledged. There is no event to wait on.
        std::this_thread::sleep_for(12s);
        // The one gone is freed within twice the least time a silent peer is
        // kept (and a margin for a loaded machine), the held-up one not.
        EXPECT_TRUE(held.service_until([&] { return players_left(server) >= 1; }, 80s))
            << log_of(server);
        EXPECT_LT(Clock::now() - vanished_at, 90s);
        EXPECT_FALSE(held.gone) << log_of(server);
        EXPECT_EQ(players_left(server), 1u) << log_of(server);
        // One who says goodbye is freed at once: the server still has the
        // held-up player to answer its goodbye and log its leaving.
        held.leave();
        EXPECT_TRUE(held.service_until([&] { return held.gone && players_left(server) == 2; }, 10s))
            << log_of(server);
    }
    enet_deinitialize();
}

TEST(StandInServer, RunEndsCleanlyWhenAnotherThreadAsksItToStop) {
    StandInBundle bundle;
    stand_in::StandInServer server(bundle.in_process(6, 2));
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    int status = -1;
    std::thread loop([&] { status = server.run(); });
    TestClient client(server.port());
    EXPECT_TRUE(client.join()) << client.connection.status().error;
    server.request_stop();
    loop.join();
    EXPECT_EQ(status, stand_in::exit_status::clean);
    EXPECT_TRUE(server.stop_requested());
}

TEST(StandInServer, RefusesABadConfigurationWithItsExitStatus) {
    testing::TempDir dir;
    dir.write("maps/Flatland.vxl", flat_vxl());
    const std::filesystem::path program = testing::bin_dir() / "QuarrionStandInServer";
    struct Case {
        const char* name;
        std::string config;  // empty: no --config
        std::vector<std::string> extra;
        int exit_status;
        const char* sentence;
    };
    const std::string port = "[server]\nport = " + std::to_string(test_port(3)) + "\n";
    const Case cases[] = {
        {"broken section", "[server\nport = 1\n", {}, 1, "is malformed: line 1"},
        {"port out of range", "[server]\nport = 70000\n", {}, 1, "\"server.port\" must be"},
        {"text where a number goes", "[server]\nmax_players = \"many\"\n", {}, 1, "max_players"},
        {"unknown mode",
         port + "[game]\ndefault_mode = \"soccer\"\n",
         {},
         1,
         "game mode \"soccer\" is unknown"},
        {"missing map",
         port + "[game]\ndefault_map = \"Nowhere\"\n",
         {},
         1,
         "the map Nowhere cannot be read from "},
        {"unknown argument", "", {"--frobnicate"}, 2, "unknown or incomplete argument"},
        {"bots out of range", "", {"--bots", "40"}, 2, "--bots takes a count"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.extra;
        if (!c.config.empty()) {
            dir.write("config.toml", c.config);
            args.insert(args.begin(), {"--config", (dir / "config.toml").string()});
        }
        testing::ProcessOptions options;
        options.working_dir = dir.path();
        options.timeout = 30s;
        const testing::ProcessResult result = testing::run_process(program, args, options);
        EXPECT_EQ(result.exit_status, c.exit_status) << c.name << "\n" << result.err;
        EXPECT_NE(result.err.find(c.sentence), std::string::npos) << c.name << "\n" << result.err;
    }

    // Started under the map editor's name, it needs the editor's section.
    std::filesystem::create_symlink(program, dir / "QuarrionMapCreator");
    dir.write("config.toml", port);
    {
        testing::ProcessOptions options;
        options.working_dir = dir.path();
        options.timeout = 30s;
        const testing::ProcessResult result = testing::run_process(
            dir / "QuarrionMapCreator", {"--config", (dir / "config.toml").string()}, options);
        EXPECT_EQ(result.exit_status, 1) << result.err;
        EXPECT_NE(result.err.find("runs only in the \"ugc\" mode"), std::string::npos)
            << result.err;
    }

    // A good configuration with the control channel at its end (standard
    // input is empty): the server stops by itself, cleanly.
    dir.write("config.toml", port + "[game]\ndefault_map = \"Flatland\"\n");
    testing::ProcessOptions options;
    options.working_dir = dir.path();
    options.timeout = 30s;
    const testing::ProcessResult ended = testing::run_process(
        program, {"--config", (dir / "config.toml").string(), "--control-stdin"}, options);
    EXPECT_EQ(ended.exit_status, 0) << ended.err;
    EXPECT_NE(ended.err.find("the control channel closed"), std::string::npos) << ended.err;
}

TEST(StandInServer, SavesAMapCreatorProjectThatTheProjectListFindsAgain) {
    StandInBundle bundle;
    const std::filesystem::path maps = bundle.root() / "hosted_ugc/maps";
    platform::LocalServerLaunchConfig config = bundle.match(4, 0);
    config.kind = platform::LocalServerLaunchKind::map_creator;
    config.mode = "ugc";
    config.map = "GrasslandBaseplate";  // the template, as the editor lobby sends it
    config.max_players = 4;
    config.map_creator = platform::LocalMapCreatorLaunchConfig{"Custommap_1",
                                                               "grassland",
                                                               "ctf",
                                                               "Test Island",
                                                               "Tester",
                                                               bundle.root() / "hosted_ugc",
                                                               bundle.root() / "retail",
                                                               std::nullopt};
    network::Cell16 cell{};
    {
        platform::LocalServerProcess server;
        std::string error;
        ASSERT_TRUE(server.start(config, error)) << error;
        ASSERT_TRUE(wait_ready(server)) << log_of(server);
        TestClient client(server.port(), "Builder");
        ASSERT_TRUE(client.join()) << client.connection.status().error << "\n" << log_of(server);
        EXPECT_EQ(client.bootstrap->initial_info.ugc_role, 2);
        EXPECT_EQ(client.bootstrap->initial_info.map_name, "Test Island");
        EXPECT_TRUE(client.bootstrap->initial_info.header_flag_6)
            << "the builder may take its block colour from the palette";
        // Entering the editor the client asks for its entities, before it
        // has its rights: no save comes of it, so no save's answer.
        ASSERT_TRUE(client.send(Bytes{99, 0, 1}));
        ASSERT_TRUE(client.send(network::encode_packet(network::UgcMessagePacket{4})));
        ASSERT_TRUE(client.send(network::encode_packet(
            network::ChatMessagePacket{client.id(), 0,
                                       platform::local_room_admin_command(
                                           config.creator_token, config.admin_password, false)})));
        std::optional<std::string> answered;
        std::optional<network::ChatMessagePacket> granted;
        ASSERT_TRUE(client.wait_for([&](const Bytes& p) {
            if (const auto message = runtime_record<network::LocalisedMessagePacket>(p))
                answered = message->key;
            const auto chat = runtime_record<network::ChatMessagePacket>(p);
            if (!chat || chat->text != "Room rights granted.") return false;
            granted = *chat;
            return true;
        }));
        // A notice from no player, drawn in the notice colour, not as a warning.
        ASSERT_TRUE(granted);
        EXPECT_EQ(frontend::chat_message_lane(granted->chat_type, granted->player_id), 2);
        EXPECT_FALSE(answered) << *answered;
        ASSERT_TRUE(client.step(0, 5));
        std::optional<network::WorldPlayerWeaponRow> me;
        ASSERT_TRUE(client.wait_for(
            [&](const Bytes& p) { return (me = row_of(p, client.id())).has_value(); }));
        cell = {static_cast<std::int16_t>(me->position[0] + 2),
                static_cast<std::int16_t>(me->position[1]), 199};
        ASSERT_TRUE(client.send(block_line(client.id(), cell)));
        ASSERT_TRUE(client.wait_for([&](const Bytes& p) { return built(p).has_value(); }))
            << log_of(server);
        // The pickaxe digs the ground under the player; the damage comes back.
        ASSERT_TRUE(client.step(0, 0));
        network::ShootPacket dig;
        dig.sequence = client.loop - 1;
        dig.player_id = client.id();
        dig.position = me->position;
        dig.direction = {0.0f, 0.0f, 1.0f};
        ASSERT_TRUE(client.send(network::encode_packet(dig)));
        const auto dug = client.wait_for([&](const Bytes& p) {
            const network::TerrainDecodeResult decoded = network::decode_terrain_packet(p);
            return decoded.packet && std::holds_alternative<network::DamagePacket>(*decoded.packet);
        });
        ASSERT_TRUE(dug) << log_of(server);
        // The in-editor title, then the preview and the save request.
        ASSERT_TRUE(client.send(network::encode_packet(
            network::ChatMessagePacket{client.id(), 0, "/__local_ugc_title Sunny Isle"})));
        Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};
        ASSERT_TRUE(client.send(network::encode_packet(network::UgcMapInfoPacket{png})));
        ASSERT_TRUE(client.send(network::encode_packet(network::UgcMessagePacket{0})));
        const auto answer = client.wait_for([&](const Bytes& p) {
            return runtime_record<network::LocalisedMessagePacket>(p).has_value();
        });
        ASSERT_TRUE(answer) << log_of(server);
        EXPECT_EQ(runtime_record<network::LocalisedMessagePacket>(*answer)->key,
                  "UGC_MAP_SAVE_SUCCESSFULLY")
            << log_of(server);
        server.stop();
    }
    // The client's project list finds the saved project.
    const frontend::UgcProjectScan scan = frontend::scan_ugc_projects(maps);
    ASSERT_EQ(scan.maps.size(), 1u);
    EXPECT_EQ(scan.maps[0].sidecar_name, "Custommap_1.ugc");
    EXPECT_EQ(scan.maps[0].title, "Sunny Isle");
    EXPECT_EQ(scan.maps[0].author, "Tester");
    EXPECT_FALSE(scan.maps[0].preview_path.empty());
    EXPECT_NE(scan.maps[0].state, frontend::UgcLocalMapState::cannot_be_published);
    EXPECT_TRUE(scan.maps[0].has_publishable_mode());
    // The editor lobby offers it among the saved projects, by its template.
    EXPECT_EQ(scan.maps[0].baseplate, "GrasslandBaseplate");
    frontend::UgcEditorLobbyModel lobby;
    lobby.set_saved_projects({{"Custommap_1", scan.maps[0].title, scan.maps[0].baseplate, "", {}}},
                             {"Custommap_1"});
    EXPECT_EQ(lobby.saved_projects().size(), 1u);

    // Opened again, the editor serves the saved map with its block.
    platform::LocalServerProcess again;
    std::string error;
    config.preferred_port = test_port(5);
    ASSERT_TRUE(again.start(config, error)) << error;
    ASSERT_TRUE(wait_ready(again)) << log_of(again);
    TestClient client(again.port(), "Builder");
    ASSERT_TRUE(client.join()) << client.connection.status().error;
    EXPECT_TRUE(client.bootstrap->map->solid(static_cast<std::uint32_t>(cell[0]),
                                             static_cast<std::uint32_t>(cell[1]), 199));
}

std::optional<network::DamagePacket> damage_of(const Bytes& packet) {
    const network::TerrainDecodeResult decoded = network::decode_terrain_packet(packet);
    if (!decoded.packet) return std::nullopt;
    if (const auto* damage = std::get_if<network::DamagePacket>(&*decoded.packet)) return *damage;
    return std::nullopt;
}

std::optional<network::ToolActionPacket> tool_action_of(const Bytes& packet) {
    return network::decode_tool_action_packet(packet).packet;
}

TEST(StandInServer, ExplosivesBlowCratersAndToolActionsReachTheOthers) {
    StandInBundle bundle;
    platform::LocalServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start(bundle.match(5, 0), error)) << error;
    ASSERT_TRUE(wait_ready(server)) << log_of(server);
    TestClient setter(server.port(), "Setter");
    TestClient watcher(server.port(), "Watcher");
    ASSERT_TRUE(setter.join()) << setter.connection.status().error << "\n" << log_of(server);
    ASSERT_TRUE(watcher.join()) << watcher.connection.status().error;
    const std::uint8_t me = setter.id();
    ASSERT_TRUE(setter.step(0, rifle));
    std::optional<network::WorldPlayerWeaponRow> at;
    ASSERT_TRUE(setter.wait_for([&](const Bytes& p) { return (at = row_of(p, me)).has_value(); }));
    // A loadout with dynamite, C4 and landmines.
    ASSERT_TRUE(setter.send(network::encode_packet(
        network::SetClassLoadoutPacket{me, 1, false, {21, 59, 20, rifle}, {}, {}})));
    const auto cell = [&](int dx) {
        return network::Cell16{static_cast<std::int16_t>(at->position[0] + dx),
                               static_cast<std::int16_t>(at->position[1]), ground_top};
    };

    // C4 waits for its detonator; dynamite blows on its fuse. Each is one
    // Damage of its tool's kind at its cell, to everyone.
    const auto blown = [&](TestClient& client, std::uint8_t kind, network::Cell16 where,
                           std::chrono::milliseconds limit) {
        return client
            .wait_for(
                [&](const Bytes& p) {
                    const auto damage = damage_of(p);
                    return damage && damage->damage_kind == kind && damage->player_id == me &&
                           std::floor(damage->position[0]) == where[0] &&
                           std::floor(damage->position[2]) == where[2];
                },
                limit)
            .has_value();
    };
    // (both far enough for the setter to live through them)
    ASSERT_TRUE(setter.send(network::encode_packet(network::PlaceC4Packet{1, cell(-20), 4})));
    ASSERT_TRUE(setter.send(network::encode_packet(network::PlaceDynamitePacket{1, cell(20), 4})));
    EXPECT_FALSE(blown(watcher, 41, cell(-20), 1500ms)) << "C4 without its detonator";
    ASSERT_TRUE(setter.send(network::encode_packet(network::DetonateC4Packet{2})));
    EXPECT_TRUE(blown(watcher, 41, cell(-20), 5s)) << log_of(server);
    EXPECT_TRUE(blown(watcher, 16, cell(20), 10s)) << log_of(server);
    // Each charge was shown as an entity of the setter's until it blew.
    std::set<std::uint16_t> shown;
    for (const Bytes& p : watcher.seen)
        if (const auto made = runtime_record<network::CreateEntityPacket>(p);
            made && made->owner_id == me && (made->kind == 10 || made->kind == 38))
            shown.insert(made->entity_id);
    EXPECT_EQ(shown.size(), 2U);
    for (const Bytes& p : watcher.seen)
        if (const auto gone = runtime_record<network::DestroyEntityPacket>(p))
            shown.erase(gone->entity_id);
    EXPECT_TRUE(shown.empty()) << "a blown charge's entity stays";
    // A landmine stays, for everyone who comes later too.
    ASSERT_TRUE(setter.send(network::encode_packet(network::PlaceLandminePacket{3, me, cell(-2)})));
    const auto is_mine = [&](const Bytes& p) {
        const auto made = runtime_record<network::CreateEntityPacket>(p);
        return made && made->kind == 9 && made->owner_id == me;
    };
    EXPECT_TRUE(watcher.wait_for(is_mine));

    // A dropped pickup, the block sucker and a prefab build reach the
    // others in the setter's name; the build comes back to the builder too,
    // completed by the server.
    ASSERT_TRUE(setter.send(network::encode_packet(network::DropPickupPacket{3, 0, 14, {}, {}})));
    ASSERT_TRUE(setter.send(network::encode_packet(network::BlockSuckerPacket{3, 0, 1, false})));
    network::BuildPrefabActionPacket prefab;
    prefab.sequence = 3;
    prefab.prefab = "bunker";
    prefab.cell = cell(8);
    prefab.cell_count = 12;
    prefab.consumes_blocks = true;
    ASSERT_TRUE(setter.send(network::encode_packet(prefab)));
    for (const std::size_t kind : {std::size_t{1}, std::size_t{4}, std::size_t{17}})
        EXPECT_TRUE(watcher.wait_for([&](const Bytes& p) {
            const auto action = tool_action_of(p);
            if (!action || action->index() != kind) return false;
            return std::visit(
                [&](const auto& record) {
                    if constexpr (requires { record.player_id; }) return record.player_id == me;
                    return false;
                },
                *action);
        })) << "the others get the action of kind "
            << kind;
    for (TestClient* client : {&setter, &watcher})
        EXPECT_TRUE(client->wait_for([](const Bytes& p) { return p.size() == 1 && p[0] == 29; }))
            << "PrefabComplete";

    // One who joins later gets the map with both craters.
    TestClient later(server.port(), "Later");
    ASSERT_TRUE(later.join()) << later.connection.status().error;
    EXPECT_TRUE(later.wait_for(is_mine));
    for (const int dx : {-20, 20}) {
        const network::Cell16 c = cell(dx);
        EXPECT_FALSE(later.bootstrap->map->solid(static_cast<std::uint32_t>(c[0]),
                                                 static_cast<std::uint32_t>(c[1]),
                                                 static_cast<std::uint32_t>(c[2])))
            << "the crater at " << dx;
    }
}

TEST(StandInServer, AKickVoteOfTheOthersDropsTheAccused) {
    StandInBundle bundle;
    platform::LocalServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start(bundle.match(5, 0), error)) << error;
    ASSERT_TRUE(wait_ready(server)) << log_of(server);
    TestClient asker(server.port(), "Asker");
    TestClient voter(server.port(), "Voter");
    TestClient accused(server.port(), "Accused");
    for (TestClient* client : {&asker, &voter, &accused})
        ASSERT_TRUE(client->join()) << client->connection.status().error << "\n" << log_of(server);
    const auto vote_of = [](TestClient& client, std::uint8_t kind,
                            std::chrono::milliseconds limit = 10s) {
        std::optional<network::GenericVoteMessagePacket> seen;
        client.wait_for(
            [&](const Bytes& p) {
                seen = runtime_record<network::GenericVoteMessagePacket>(p);
                return seen && seen->vote_kind == kind;
            },
            limit);
        return seen && seen->vote_kind == kind ? seen : std::nullopt;
    };
    const auto kick = frontend::encode_initiate_kick(asker.id(), accused.id(),
                                                     frontend::KickVoteReason::Griefing);
    ASSERT_TRUE(asker.send(Bytes(kick.begin(), kick.end())));

    // Everyone sees the vote, its texts as the overlay decodes them; all but
    // the accused may vote, and the asker's yes is counted.
    std::optional<network::GenericVoteMessagePacket> started;
    for (TestClient* client : {&asker, &voter, &accused}) {
        started = vote_of(*client, 0);
        ASSERT_TRUE(started) << log_of(server);
        EXPECT_EQ(started->flag_2, client != &accused);
    }
    EXPECT_EQ(frontend::GenericVotingModel::decode_retail_literal(started->second_text),
              "Vote to Kick Accused for Griefing? Vote initiated by Asker");
    ASSERT_EQ(started->candidates.size(), 2U);
    EXPECT_EQ(frontend::GenericVotingModel::decode_retail_literal(started->candidates[0].text),
              "Yes");
    EXPECT_EQ(started->candidates[0].value, 1);

    // A second yes is the majority: the result, and the accused is gone.
    ASSERT_TRUE(voter.send(
        network::encode_generic_vote_cast(started->vote_id, started->candidates[0].text)));
    const auto result = vote_of(voter, 3);
    ASSERT_TRUE(result) << log_of(server);
    EXPECT_EQ(result->first_text, "Accused was kicked");
    EXPECT_TRUE(wait_until(
        [&] { return accused.connection.status().state != network::LiveProtocol168State::live; },
        10s));
    EXPECT_TRUE(voter.wait_for([&](const Bytes& p) {
        const auto left = runtime_record<network::PlayerLeftPacket>(p);
        return left && left->player_id == accused.id();
    }));
    // Another vote must wait its minute.
    ASSERT_TRUE(asker.send(Bytes(kick.begin(), kick.end())));
    EXPECT_FALSE(vote_of(voter, 0, 2s).has_value());
}

using Items = std::vector<std::pair<std::string, std::string>>;

TEST(StandInServerCosmetics, TheAppearanceFrameIsWhatTheClientsDecoderReads) {
    // The most a frame may carry: 64 slots of 32 bytes, items of 80.
    Items widest;
    for (int i = 0; i < 64; ++i) {
        std::string slot = "weapon:" + std::to_string(i) + ":world";
        slot.resize(32, 'x');
        widest.emplace_back(slot, std::string(79, 'a') + static_cast<char>('a' + i % 26));
    }
    const struct {
        const char* name;
        std::uint8_t player;
        Items items;
    } cases[] = {
        {"one skin", 3, {{"weapon:6:world", "harrier-rifle-v2"}}},
        {"none equipped", 0, {}},
        {"the widest", 127, widest},
    };
    for (const auto& c : cases) {
        const Bytes frame = stand_in::wire::cosmetic_appearance(c.player, c.items);
        EXPECT_LE(frame.size(), network::CosmeticAppearances::max_frame_bytes) << c.name;
        network::CosmeticAppearances appearances;
        appearances.ingest(frame);
        const network::CosmeticAppearances::Appearance* seen = appearances.appearance(c.player);
        ASSERT_NE(seen, nullptr) << c.name;
        Items sorted = c.items;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(Items(seen->begin(), seen->end()), sorted) << c.name;
    }
}

TEST(StandInServerCosmetics, TheServicesAnswerIsReadWithinTheFramesLimits) {
    const auto answer = [](const std::string& equipped, std::string nickname = "\"ada\"") {
        return "{\"schema_version\": 1, \"account\": {\"nickname\": " + nickname +
               "}, \"equipped\": [" + equipped + "]}";
    };
    std::string many;
    for (int i = 0; i < 70; ++i)
        many += (i ? ", " : "") + std::string("{\"slot\": \"entity:") + std::to_string(100 + i) +
                "\", \"cosmetic_id\": \"bomb-prop-v2\"}";
    const struct {
        const char* name;
        std::int64_t status;
        std::string body;
        bool verified;
        std::size_t items;
    } cases[] = {
        {"a skin and a hat", 200,
         answer(R"({"slot": "weapon:6:world", "cosmetic_id": "harrier-rifle-v2"},
                  {"slot": "class:1:hat", "cosmetic_id": "field-engineer-helmet-v1"})"),
         true, 2},
        {"entries out of the frame's limits are left out", 200,
         answer(R"({"slot": "weapon:6:world", "cosmetic_id": "Harrier"},
                  {"slot": "weapon:6:worldxxxxxxxxxxxxxxxxxxxxx", "cosmetic_id": "a"},
                  {"slot": "tombstone", "cosmetic_id": 7}, "stray",
                  {"slot": "tombstone", "cosmetic_id": "granite-tombstone-v2"})"),
         true, 1},
        {"at most 64 slots", 200, answer(many), true, 64},
        {"refused", 404, R"({"error": "invalid_ticket"})", false, 0},
        {"no name", 200, answer("", "\"\""), false, 0},
        {"a ticket for a name", 200, answer("", "\"~ABCDEFGHJKLMNP\""), false, 0},
        {"not JSON", 200, "{\"account\": ", false, 0},
    };
    for (const auto& c : cases) {
        const stand_in::TicketAnswer read = stand_in::read_ticket_answer(c.status, c.body);
        EXPECT_EQ(read.verified, c.verified) << c.name << ": " << read.error;
        EXPECT_EQ(read.items.size(), c.items) << c.name;
        EXPECT_EQ(read.error.empty(), c.verified) << c.name;
    }
}

// The listed match of the stand-in online world, on a flat map, with the
// world's service vouching for its players' join tickets.
class StandInWorldMatch : public ::testing::Test {
protected:
    void SetUp() override {
        folder.write("server/maps/AncientEgypt.vxl", flat_vxl());
        world = std::make_unique<testing::StandInWorld>(
            testing::StandInWorld::Scheme::https, testing::StandInWorld::Steam::off, folder.path());
        ASSERT_FALSE(world->match().empty()) << world->logs();
        port = static_cast<std::uint16_t>(
            std::stoi(world->match().substr(world->match().rfind(':') + 1)));
    }

    std::unique_ptr<network::EmberlineIdentityService> signed_up(const std::string& name) {
        network::EmberlineIdentityConfig config = world->identity(folder.make_dir(name));
        config.secrets = std::make_shared<network::MemorySecretStore>();
        auto service = std::make_unique<network::EmberlineIdentityService>(std::move(config));
        const network::EmberlineAuthResult made =
            service->register_account(name, "lantern-ridge-4711");
        EXPECT_TRUE(made.account) << made.error << " " << made.message;
        return service;
    }

    testing::TempDir folder;
    std::unique_ptr<testing::StandInWorld> world;
    std::uint16_t port = 0;
};

TEST_F(StandInWorldMatch, AJoinTicketNamesThePlayerAndAnnouncesWhatItHasEquipped) {
    // Ada opens her first crate and equips its award in its first slot.
    const auto ada = signed_up("ada_frames");
    const auto collection = [&](network::InventoryRequest request) {
        const network::InventoryResult result = ada->inventory_request(request, {});
        EXPECT_TRUE(result.error.empty()) << result.message;
        return result.body;
    };
    const nlohmann::json held = collection({});
    ASSERT_FALSE(held["crates"]["items"].empty()) << held.dump();
    network::InventoryRequest open;
    open.kind = 1;
    open.target = held["crates"]["items"][0]["id"];
    open.idempotency_key = "0b7cf2a4-1d2e-4f3a-9b8c-7d6e5f4a3b2c";
    open.client_nonce = std::string(64, 'a');
    const std::string award = collection(open)["item"]["id"];
    const frontend::InventoryCosmetic* cosmetic = frontend::find_inventory_cosmetic(award);
    ASSERT_TRUE(cosmetic && !cosmetic->slots.empty()) << award;
    network::InventoryRequest equip;
    equip.kind = 2;
    equip.target = cosmetic->slots.front();
    equip.cosmetic_id = award;
    equip.expected_inventory_revision =
        collection({})["progression"]["inventory_revision"].get<std::string>();
    collection(equip);

    // Her client's ticket for the listed match is her name there; everyone
    // who is in the match then, she too, is told her cosmetics.
    const network::EmberlineTicketResult ticket = ada->game_ticket("zhq://" + world->match());
    ASSERT_EQ(ticket.error, "") << ticket.message;
    TestClient her(port, ticket.join_code);
    ASSERT_TRUE(her.join()) << her.connection.status().error << "\n" << world->logs();
    const auto announced = [&](TestClient& client,
                               std::uint8_t player) -> std::optional<std::string> {
        network::CosmeticAppearances appearances;
        client.wait_for([&](const Bytes& p) {
            if (p.empty() || p[0] != network::CosmeticAppearances::frame_id) return false;
            appearances.ingest(p);
            return appearances.appearance(player) != nullptr;
        });
        const auto item =
            appearances.item(player, network::cosmetic_display_slot(award, equip.target));
        return item ? std::optional<std::string>(*item) : std::nullopt;
    };
    // The handshake ends with the player's own CreatePlayer.
    const auto named = [](const TestClient& client) {
        const network::RemotePlayerReplica* me = client.bootstrap->roster.player(client.id());
        return me ? me->name : std::string();
    };
    EXPECT_EQ(announced(her, her.id()), award) << world->logs();
    EXPECT_EQ(named(her), "ada_frames");
    EXPECT_TRUE(her.bootstrap->initial_info.header_flag_9) << "the match offers the spectators";

    // One who comes later meets her with them; a ticket the service never
    // issued (or issued for another match) plays unnamed and unannounced.
    TestClient later(port, "Watcher");
    ASSERT_TRUE(later.join()) << later.connection.status().error;
    const network::RemotePlayerReplica* seen = later.bootstrap->roster.player(her.id());
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->name, "ada_frames");
    EXPECT_EQ(announced(later, her.id()), award);
    const auto other = ada->game_ticket("zhq://127.0.0.1:1");
    for (const std::string& forged : {std::string("~ZZZZZZZZZZZZZZ"), other.join_code}) {
        TestClient stranger(port, forged);
        ASSERT_TRUE(stranger.join()) << stranger.connection.status().error;
        EXPECT_EQ(named(stranger), "Player " + std::to_string(stranger.id()));
    }
    const std::string logs = world->logs();
    for (const std::string& secret : {ticket.join_code, other.join_code})
        EXPECT_EQ(logs.find(secret), std::string::npos) << "a join ticket reached a log";
}

// A join ticket names one player, once: the match redeems it with the key of
// its own server id, which the service asks for, and the service uses it up;
// another player presenting it, even at the same moment, plays unnamed.
TEST_F(StandInWorldMatch, AJoinTicketNamesOnePlayerOnce) {
    const auto ada = signed_up("ada_once");
    const std::string server_id = "zhq://" + world->match();
    const network::EmberlineTicketResult ticket = ada->game_ticket(server_id);
    ASSERT_EQ(ticket.error, "") << ticket.message;
    TestClient first(port, ticket.join_code);
    TestClient second(port, ticket.join_code);
    ASSERT_TRUE(first.join()) << first.connection.status().error << "\n" << world->logs();
    ASSERT_TRUE(second.join()) << second.connection.status().error;
    const auto named = [](const TestClient& client) {
        const network::RemotePlayerReplica* me = client.bootstrap->roster.player(client.id());
        return me ? me->name : std::string();
    };
    const std::set<std::string> names = {named(first), named(second)};
    const std::uint8_t unnamed = named(first) == "ada_once" ? second.id() : first.id();
    EXPECT_EQ(names, (std::set<std::string>{"ada_once", "Player " + std::to_string(unnamed)}))
        << world->logs();

    // The service itself, asked as the match is: its key, read where the
    // world handed it over, holds for its own server id only.
    std::ifstream config(world->folder_path() / "match" / "config.toml");
    std::string key;
    for (std::string line; std::getline(config, line);)
        if (line.starts_with("server_key = \"")) key = line.substr(14, line.size() - 15);
    ASSERT_EQ(key.size(), 64u);
    const std::string fresh = ada->game_ticket(server_id).join_code;
    const std::string elsewhere = ada->game_ticket("zhq://127.0.0.1:1").join_code;
    struct Case {
        const char* name;
        std::string code;
        std::string server_id;
        std::string key;
        std::int64_t status;
    };
    const Case cases[] = {
        {"no key", fresh, server_id, "", 401},
        {"a wrong key", fresh, server_id, std::string(64, '0'), 401},
        {"the key for another server id", elsewhere, "zhq://127.0.0.1:1", key, 401},
        {"another server's ticket", elsewhere, server_id, key, 404},
        {"the ticket the match used", ticket.join_code, server_id, key, 404},
        {"a fresh ticket", fresh, server_id, key, 200},
        {"that ticket again", fresh, server_id, key, 404},
    };
    for (const Case& c : cases) {
        network::HttpsRequest request;
        request.method = "POST";
        request.url = world->url("/api/match/ticket");
        request.headers = {"Content-Type: application/json"};
        if (!c.key.empty()) request.headers.push_back("Authorization: Bearer " + c.key);
        request.body = nlohmann::json{{"join_code", c.code}, {"server_id", c.server_id}}.dump();
        request.ca_file = world->ca_file();
        EXPECT_EQ(network::perform_https_request(request, {}).status, c.status) << c.name;
    }
    EXPECT_EQ(world->logs().find(key), std::string::npos) << "the match's key reached a log";
}

// The listed match listens where the world says everything is, on loopback:
// its port is free on every other address of this machine.
TEST_F(StandInWorldMatch, TheListedMatchListensOnLoopbackOnly) {
    in_addr elsewhere{};
    ::inet_pton(AF_INET, "127.0.0.2", &elsewhere);
    ifaddrs* list = nullptr;
    ASSERT_EQ(::getifaddrs(&list), 0);
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next)
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && !(i->ifa_flags & IFF_LOOPBACK))
            elsewhere = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
    ::freeifaddrs(list);
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr = elsewhere;
    EXPECT_EQ(::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << "the match holds UDP port " << port << " on every interface";
    ::close(probe);
    TestClient player(port, "Local");
    EXPECT_TRUE(player.join()) << player.connection.status().error;
}

}  // namespace
}  // namespace quarrion
