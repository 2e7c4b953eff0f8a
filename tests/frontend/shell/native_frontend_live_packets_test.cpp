// The packet pump's handlers on the frontend object, one server packet at a
// time as the routing hands them over: what each keeps, refuses and drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "network/protocol168/packets/create_player.h"
#include "network/protocol168/replicas/terrain_replica.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/loopback_live_match.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/network/protocol168/wire_fixtures.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {
namespace {

using namespace shell_fixture;
using Bytes = std::vector<std::uint8_t>;
namespace wire = quarrion::testing::wire;

using quarrion::testing::HandshakeScript;
using quarrion::testing::Protocol168TestServer;
using quarrion::testing::ServerStep;

constexpr std::uint8_t local_id = 7;

// The handshake's script with `extra` sent just after the local player's
// CreatePlayer: the connection has gone live, the client builds the map.
std::vector<ServerStep> while_the_map_builds(const HandshakeScript& script,
                                             const std::vector<Bytes>& extra) {
    std::vector<ServerStep> steps = quarrion::testing::handshake_steps(script);
    // The script ends waiting for the client's first state packet.
    EXPECT_EQ(steps.back().kind, ServerStep::Kind::await_client);
    std::vector<ServerStep> sends;
    for (const Bytes& packet : extra)
        sends.push_back(ServerStep::send(packet));
    steps.insert(steps.end() - 1, sends.begin(), sends.end());
    return steps;
}

// A frontend in a live match on the loopback server, its map loaded and its
// roster of the local player (id 7, team 2, named by StateData), a teammate
// (id 3, team 2, x 103) and an opponent (id 4, team 3), all created by the
// server's packets. With a session the player has spawned through START.
struct LiveFrontend {
    // The teams' rule flags lock the first team's side and nothing else,
    // unless the test gives its own.
    explicit LiveFrontend(bool with_session = false,
                          std::array<std::uint8_t, 2> team_flags = {0x81, 0x00})
        : session(with_session), client(started_server(team_flags)), impl(client.state()) {
        EXPECT_TRUE(client.started) << client.frontend->last_error();
        joined = client.started &&
                 (session ? client.spawn() : client.tick_until([&] { return client.loaded(); }));
        EXPECT_TRUE(joined) << impl.status_message;
        joined = joined && client.deliver(server, {wire::create_player(3, 2, 1, "p3", {},
                                                                       {103.0f, 100.0f, 50.0f})});
        EXPECT_TRUE(joined && impl.status_message.empty()) << impl.status_message;
    }
    void feed(const Bytes& packet) { feed_all({packet}); }
    void feed_all(const std::vector<Bytes>& packets) {
        EXPECT_TRUE(joined && client.deliver(server, packets));
    }

    std::uint16_t started_server(std::array<std::uint8_t, 2> team_flags) {
        HandshakeScript script;
        script.match.teams[0].flags = team_flags[0];
        script.match.teams[1].flags = team_flags[1];
        script.local_player_id = local_id;
        script.other_player_id = 4;  // the opponent, on team 3
        EXPECT_TRUE(server.start(session ? quarrion::testing::join_and_spawn_steps(script)
                                         : quarrion::testing::handshake_steps(script)));
        return server.port();
    }

    bool session = false;
    bool joined = false;
    Protocol168TestServer server;
    LiveClient client;
    const NativeFrontendModule::Impl& impl;
};

// The suite's two plain joins, without and with a session, each started by
// the first test that asks for it and shared by the tests after it: a
// refused packet, a frame, a billboard, a score or an ignored entity leaves
// the teammate, the map and the session as the next test expects them.
class LivePackets : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        for (std::unique_ptr<LiveFrontend>& f : started)
            f.reset();
    }
    static LiveFrontend& shared(bool with_session) {
        std::unique_ptr<LiveFrontend>& f = started[with_session ? 1 : 0];
        if (!f) f = std::make_unique<LiveFrontend>(with_session);
        return *f;
    }
    static inline std::array<std::unique_ptr<LiveFrontend>, 2> started;
};

Bytes frame(const std::string& json) {
    Bytes out{240, 'Q', 'V', 'C', '1'};
    out.insert(out.end(), json.begin(), json.end());
    return out;
}

TEST_F(LivePackets, RefusalsNameThePacketAndDropOnlyIt) {
    struct Case {
        const char* name;
        Bytes packet;
        bool with_session;
        const char* status;
    };
    const Case cases[] = {
        {"ChangePlayer of a player never seen",
         {17, 90, 0, 8, 1},
         false,
         "ChangePlayer referenced a player absent from the roster"},
        {"KillAction of a player never seen", wire::kill_action(90, 4, 0), false,
         "KillAction referenced a player absent from the roster"},
        {"ExplodeCorpse past the roster",
         {36, 200, 1},
         false,
         "ExplodeCorpse player id exceeds the retail roster"},
        {"ClockSync past the last loop",
         [] {
             Bytes out{0};
             wire::u32(out, 1234);
             wire::u32(out, 2'147'483'048U);
             return out;
         }(),
         false, "ClockSync returned an invalid server loop"},
        {"ClockSync of a negative loop",
         [] {
             Bytes out{0};
             wire::u32(out, 1234);
             wire::u32(out, 0xFFFF'FFFFU);
             return out;
         }(),
         false, "ClockSync returned an invalid server loop"},
        {"ClockSync echoing a time the client never sent",
         [] {
             Bytes out{0};
             wire::u32(out, 2'000'000'000U);
             wire::u32(out, 600);
             return out;
         }(),
         false, "ClockSync returned an invalid client time"},
        {"HitEntity of no entity",
         [] {
             Bytes out{20};
             wire::u16(out, 77);
             for (int i = 0; i < 3; ++i)
                 wire::u16(out, 0);
             out.push_back(0);
             return out;
         }(),
         true, "HitEntity referenced an unknown entity"},
    };
    // A refusal drops only its packet, so the cases of one kind of join
    // follow each other on one frontend of their own: the line keeps the last
    // refusal, which the suite's shared joins must not carry into the next
    // test. Before each case a ForceTeamJoin of a team the match lacks puts a
    // sentence of its own on the line, so a case whose sentence matches the
    // case before it is still seen to say it; each names another team, as a
    // sentence said again while it shows is not news.
    int sent = 0;
    for (const bool with_session : {false, true}) {
        LiveFrontend f(with_session);
        for (const Case& c : cases) {
            if (c.with_session != with_session) continue;
            SCOPED_TRACE(c.name);
            const auto lacking = static_cast<std::uint8_t>(9 + sent);
            const Bytes marker{115, lacking, 0};
            const std::string marked = "ForceTeamJoin named team " + std::to_string(lacking) +
                                       ", which the match does not have";
            ASSERT_NE(marked, c.status);
            f.feed(marker);
            ASSERT_EQ(shell_fixture::said_to_player(f.impl), marked);
            f.feed(c.packet);
            EXPECT_EQ(shell_fixture::said_to_player(f.impl), c.status);
            // The next packet is taken as usual: its system line reaches the
            // chat and it says nothing on the status line.
            const std::string said = "still here " + std::to_string(++sent);
            f.feed(wire::chat_message(3, 2, said));
            EXPECT_EQ(shell_fixture::said_to_player(f.impl), c.status);
            const std::vector<ChatFeedEntry>& chat = f.impl.overlays_room->chat_model().entries;
            EXPECT_TRUE(std::ranges::any_of(chat, [&](const ChatFeedEntry& entry) {
                return entry.text == said;
            })) << said;
        }
    }
}

TEST_F(LivePackets, CosmeticFramesNeverReachADecoderAndLeaveWithThePlayer) {
    LiveFrontend& f = shared(false);
    f.feed(frame(R"({"player_id":4,"items":{"weapon:6:world":"desert-rifle"}})"));
    EXPECT_TRUE(shell_fixture::said_to_player(f.impl).empty())
        << shell_fixture::said_to_player(f.impl);
    EXPECT_EQ(f.impl.live_match.cosmetic_appearances.item(4, "weapon:6:world"), "desert-rifle");
    f.feed({240, 1});  // too short to be a frame: dropped silently
    EXPECT_TRUE(shell_fixture::said_to_player(f.impl).empty());
    f.feed({64, 4});  // PlayerLeft
    EXPECT_EQ(f.impl.live_match.cosmetic_appearances.item(4, "weapon:6:world"), std::nullopt);
    EXPECT_EQ(f.impl.live_match.roster.player(4), nullptr);
}

// A client on its way into a match whose server sends `extra` while the
// client still builds the map.
struct LoadingFrontend {
    explicit LoadingFrontend(const std::vector<Bytes>& extra)
        : client(started_server(extra)), impl(client.state()) {
        EXPECT_TRUE(client.started) << client.frontend->last_error();
    }
    std::uint16_t started_server(const std::vector<Bytes>& extra) {
        HandshakeScript script;
        script.local_player_id = local_id;
        EXPECT_TRUE(server.start(while_the_map_builds(script, extra)));
        return server.port();
    }

    Protocol168TestServer server;
    LiveClient client;
    const NativeFrontendModule::Impl& impl;
};

TEST_F(LivePackets, TerrainPacketsWaitForTheReplicaAndTheLocalColourTakesEffectAtOnce) {
    LoadingFrontend f(
        {wire::set_color(local_id, 200, 40, 10), wire::block_build(1, 3, 10, 10, 10, 0)});
    ASSERT_TRUE(f.client.tick_until([&] {
        return f.impl.live_room->view().terrain_catchup_queue.size() == 2U || f.client.loaded();
    })) << f.impl.status_message;
    EXPECT_EQ(f.impl.live_room->view().terrain_replica, nullptr) << "the map is not ready yet";
    EXPECT_EQ(f.impl.live_room->view().terrain_catchup_queue.size(), 2U);
    EXPECT_EQ(f.impl.live_match.picked_block_color, 0xC8280AU);
}

// The catch-up queue is bounded in bytes as well as in packets: large terrain
// packets that would pass its byte bound fail the join the way a bad catch-up
// packet does, and leave nothing queued.
TEST_F(LivePackets, TerrainPacketsPastTheCatchUpByteBoundFailTheJoin) {
    constexpr std::size_t mebibyte = 1024 * 1024;
    constexpr std::size_t bound = live_match_limits::terrain_catchup_max_bytes;
    static_assert(bound % mebibyte == 0);
    struct Case {
        const char* what;
        std::size_t last_packet_bytes;  // after bound - 1 MiB in packets of 1 MiB
        bool fits;
    };
    const Case cases[] = {
        {"exactly the bound", mebibyte, true},
        {"one byte past it", mebibyte + 1, false},
    };
    const auto build = [](std::size_t bytes) {
        Bytes packet = wire::block_build(1, 3, 10, 10, 10, 0);
        packet.resize(bytes, 0);  // padding no decoder sees before the map is ready
        return packet;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The connection has gone live and the map is still being built.
        // The packets go straight to the routing in one go: over loopback
        // the map is built before 32 MiB have come.
        LoadingFrontend f({});
        const LiveMatchRoom& room = *f.impl.live_room;
        ASSERT_TRUE(f.client.tick_until([&] {
            return f.impl.live_room->live_match_running() || !f.impl.status_message.empty();
        })) << f.impl.status_message;
        ASSERT_EQ(room.view().terrain_replica, nullptr) << "the map is not ready yet";
        NativeFrontendModule::Impl& shell = f.client.impl();
        const auto feed = [&](const Bytes& packet) { shell.live_room->handle_live_packet(packet); };
        for (std::size_t queued = 0; queued + mebibyte < bound; queued += mebibyte)
            feed(build(mebibyte));
        ASSERT_EQ(room.view().terrain_catchup_bytes, bound - mebibyte);
        ASSERT_TRUE(shell_fixture::said_to_player(f.impl).empty())
            << shell_fixture::said_to_player(f.impl);
        feed(build(c.last_packet_bytes));
        if (c.fits) {
            EXPECT_EQ(room.view().terrain_catchup_queue.size(), bound / mebibyte);
            EXPECT_EQ(room.view().terrain_catchup_bytes, bound);
            EXPECT_TRUE(shell_fixture::said_to_player(f.impl).empty())
                << shell_fixture::said_to_player(f.impl);
            continue;
        }
        EXPECT_EQ(shell_fixture::said_to_player(f.impl),
                  "terrain catch-up exceeded its bounded queue");
        EXPECT_EQ(f.impl.live_room->view().match_loading.snapshot().status, "MAP_CATCHUP_FAILED");
        EXPECT_TRUE(room.view().terrain_catchup_queue.empty());
        EXPECT_EQ(room.view().terrain_catchup_bytes, 0U);
    }
}

TEST_F(LivePackets, TheMinimapKeepsItsBoundedBillboardsAndFadesKnownZones) {
    LiveFrontend& f = shared(false);
    std::vector<Bytes> billboards;
    for (std::uint16_t id = 0; id < 129; ++id)
        billboards.push_back(wire::minimap_billboard(id));
    f.feed_all(billboards);
    ASSERT_TRUE(shell_fixture::said_to_player(f.impl).empty())
        << shell_fixture::said_to_player(f.impl);
    EXPECT_EQ(f.impl.live_match.minimap_billboards.size(), 128U);
    EXPECT_FALSE(f.impl.live_match.minimap_billboards.contains(128));
    f.feed(wire::minimap_billboard(5));
    EXPECT_EQ(f.impl.live_match.minimap_billboards.size(), 128U) << "replacing always works";
    f.feed({42, 5, 0});
    EXPECT_FALSE(f.impl.live_match.minimap_billboards.contains(5));
}

TEST_F(LivePackets, ScoresOfALockedTeamAndUnknownProgressBarsChangeNothing) {
    LiveFrontend f(false, {0x81 | 0x02, 0x00});  // team 2's score is locked
    const LiveMatchState& live = f.impl.live_match;
    ASSERT_TRUE(live.state_info.team_flags[team_rule_flag::score_lock][0]);
    f.feed({85, 0, 0, 2, 50, 0, 0, 0});
    f.feed({85, 0, 0, 3, 9, 0, 0, 0});
    EXPECT_EQ(live.team_scores, (std::array<std::int32_t, 2>{0, 9}));
    f.feed({85, 1, 4, local_id, 10, 0, 0, 0});
    f.feed({85, 1, 4, local_id, 25, 0, 0, 0});
    EXPECT_EQ(live.player_scores[local_id], 25);
    EXPECT_TRUE(live.player_score_known[local_id]);
    EXPECT_TRUE(shell_fixture::said_to_player(f.impl).empty())
        << shell_fixture::said_to_player(f.impl);
}

TEST_F(LivePackets, TheHudsTeamScoresFollowTheTeamScoresTheServerSets) {
    // The state's team values are not scores: the HUD and the scoreboard
    // both count what SetScore says.
    LiveFrontend& f = shared(true);
    ASSERT_EQ(f.impl.live_match.state_info.team_values, (std::array<std::int32_t, 2>{12, -3}));
    f.feed(wire::set_score(0, 0, 2, 3));
    f.feed(wire::set_score(0, 0, 3, 1));
    ASSERT_TRUE(f.client.tick()) << "the HUD takes the scores as a tick feeds it";
    EXPECT_EQ(f.impl.hud_room->view().first_team_score.score, 3);
    EXPECT_EQ(f.impl.hud_room->view().second_team_score.score, 1);
    EXPECT_EQ(f.impl.overlays_room->team_roster_state(false).team2_score, 1);
}

TEST_F(LivePackets, ServerEntitiesOfTheIgnoredKindAreNeverCreated) {
    LiveFrontend& f = shared(true);
    const std::size_t before = f.impl.world->entities().size();
    f.feed(wire::create_entity(40, 29));
    EXPECT_TRUE(shell_fixture::said_to_player(f.impl).empty())
        << shell_fixture::said_to_player(f.impl);
    EXPECT_EQ(f.impl.world->entities().size(), before);
    EXPECT_TRUE(f.impl.live_match.ignored_entities.contains(40));
    f.feed({19, 40, 0});  // DestroyEntity of the same id
    EXPECT_FALSE(f.impl.live_match.ignored_entities.contains(40));
    EXPECT_EQ(f.impl.world->entities().size(), before);
}

TEST_F(LivePackets, AConfirmedHitOnATeammateShowsNoMarkerButCountsAsConfirmed) {
    struct Case {
        const char* name;
        float x;  // of the hit; the teammate stands at 103, 100, 50
        bool marker;
    };
    const Case cases[] = {{"teammate within 2 units", 103.5f, false},
                          {"teammate 2.5 units away", 105.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveFrontend f;
        Bytes response{9, local_id, 1, 0};
        for (const float v : {c.x, 100.0f, 50.0f})
            wire::u16(response, static_cast<std::uint16_t>(v * 64.0f));
        ASSERT_EQ(f.impl.hud_room->view().hit_confirm_seconds, 0.0);
        f.feed(response);
        ASSERT_TRUE(shell_fixture::said_to_player(f.impl).empty())
            << shell_fixture::said_to_player(f.impl);
        EXPECT_TRUE(f.impl.live_match.hit_confirmed);
        EXPECT_EQ(f.impl.hud_room->view().hit_confirm_seconds > 0.0, c.marker);
    }
}

}  // namespace
}  // namespace quarrion::frontend
