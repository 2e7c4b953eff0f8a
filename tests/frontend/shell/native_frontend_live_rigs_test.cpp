// The other players of a live match through the real tick: the loopback
// server's CreatePlayer, WorldUpdate and PlayerLeft packets build, move and
// drop the rigs the world view draws, with no call from the test in between.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ascii_case.h"
#include "frontend/presentation/camera/motion_interpolation.h"
#include "frontend/presentation/models/world_model_slots.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/terrain.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/generated_world.h"
#include "tests/frontend/shell/loopback_live_match.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/network/protocol168/wire_fixtures.h"
#include "world/gameplay/class_catalog.h"

namespace quarrion::frontend {
namespace {

using namespace shell_fixture;
using namespace std::chrono_literals;
namespace wire = quarrion::testing::wire;
using quarrion::testing::Protocol168TestServer;
using quarrion::testing::ServerStep;

constexpr std::uint8_t other_id = 3;   // created by the handshake, before the world
constexpr std::uint8_t second_id = 5;  // created once the local player plays
constexpr std::uint8_t held_tool = 9;
const wire::WorldRowFixture other_row{other_id, {135.0f, 131.0f, 205.0f}, {1, 0, 0}, held_tool};

std::vector<ServerStep> playing_script() {
    std::vector<ServerStep> steps = quarrion::testing::handshake_steps({});
    steps.push_back(ServerStep::await(15));
    steps.push_back(
        ServerStep::send(wire::create_player(7, 2, 1, "Local", {11, 2}, {128.0f, 129.0f, 205.0f})));
    return steps;
}

// The server's answer to each of the client's next `count` state packets, as
// a running server sends them: a WorldUpdate with these rows, from
// `first_loop` on.
std::vector<ServerStep> streamed_updates(std::uint32_t first_loop, std::uint32_t count,
                                         const std::vector<wire::WorldRowFixture>& rows) {
    std::vector<ServerStep> steps;
    for (std::uint32_t i = 0; i < count; ++i) {
        steps.push_back(ServerStep::await(4));
        steps.push_back(ServerStep::send(wire::world_update(first_loop + i, rows)));
    }
    return steps;
}

// A frontend on the scripted window and the recording device, joined to the
// server and playing.
using LiveRun = LiveClient;

// The world-model draws of the last frame that belong to a player.
std::size_t draws_of(const LiveRun& run, std::uint8_t player) {
    std::size_t count = 0;
    for (const render::WorldModelDraw& draw :
         run.state().presentation_room->view().world_view.world_models)
        count += draw.key == interpolation_key(interpolation_tag::player, player);
    return count;
}

std::optional<std::int32_t> last_loop_of(LiveRun& run, std::uint8_t player) {
    const network::RemotePlayerReplica* replica = run.live().roster.player(player);
    return replica ? replica->last_server_loop : std::nullopt;
}

// A match in play: the models its players are drawn with (the local one in
// first person), the server and a frontend that has joined and spawned.
struct PlayingMatch {
    PlayingMatch() {
        models.add_class(1);
        models.add_weapon(11, "view");
        models.add_weapon(2, "view");
        models.add_class(2);
        models.add_weapon(held_tool, "held");
        models.add_weapon(2, "held");
        if (!server.start(playing_script())) return;
        run = std::make_unique<LiveRun>(server.port());
        playing = run->started && run->spawn();
    }
    std::string status() {
        if (!run) return "the server did not start";
        return run->started ? run->join_report() + "; " + server.script_position()
                            : std::string(run->frontend->last_error());
    }

    GeneratedModels models{fixture_program().root()};
    Protocol168TestServer server;
    std::unique_ptr<LiveRun> run;
    bool playing = false;
};

TEST(LiveRigs, TheServersPlayersAreBuiltAndDrawnByTheTicksAndGoWhenTheyLeave) {
    PlayingMatch match;
    ASSERT_TRUE(match.playing) << match.status();
    Protocol168TestServer& server = match.server;
    LiveRun& run = *match.run;
    const NativeFrontendModule::Impl& impl = run.state();

    // A player joins the running match; it and the player the handshake
    // announced move in the server's updates.
    const wire::WorldRowFixture second_row{
        second_id, {140.0f, 129.0f, 205.0f}, {-1, 0, 0}, held_tool};
    std::vector<ServerStep> steps{ServerStep::send(
        wire::create_player(second_id, 3, 2, "Second", {held_tool, 2}, second_row.position))};
    for (ServerStep& step : streamed_updates(100, 10, {other_row, second_row}))
        steps.push_back(std::move(step));
    server.push(std::move(steps));
    ASSERT_TRUE(run.tick_until([&] { return last_loop_of(run, second_id) == 109; }))
        << impl.status_message;
    ASSERT_TRUE(impl.presentation_room->view().remote_rigs.rig(other_id)) << impl.status_message;
    ASSERT_TRUE(impl.presentation_room->view().remote_rigs.rig(second_id)) << impl.status_message;
    EXPECT_FALSE(impl.presentation_room->view().remote_rigs.rig(7))
        << "the local player is seen in first person";
    const RemotePlayerRenderRig& second =
        *impl.presentation_room->view().remote_rigs.rig(second_id);
    EXPECT_EQ(second.class_id, 2);
    EXPECT_EQ(second.team, 3);
    EXPECT_EQ(second.last_sample_stamp, 109) << "the rig follows the updates";
    for (std::uint32_t k = 0; k < rig_part::count; ++k)
        EXPECT_EQ(second.slots[k], world_model_slots::rig_slot(second_id, k));
    ASSERT_TRUE(run.tick());
    EXPECT_GE(draws_of(run, other_id), 4U) << "body, head and legs";
    EXPECT_GE(draws_of(run, second_id), 4U) << "body, head and legs";

    // The second player leaves: its rig and draws go, and its twelve slots
    // are cleared one a tick while the other player stays.
    server.push({ServerStep::send({64, second_id})});
    ASSERT_TRUE(
        run.tick_until([&] { return !impl.presentation_room->view().remote_rigs.rig(second_id); }));
    EXPECT_EQ(draws_of(run, second_id), 0U);
    EXPECT_GE(draws_of(run, other_id), 4U);
    EXPECT_FALSE(impl.presentation_room->view().remote_rigs.released_slots().empty());
    for (const std::uint32_t slot : impl.presentation_room->view().remote_rigs.released_slots()) {
        EXPECT_GE(slot, world_model_slots::rig_slot(second_id, 0));
        EXPECT_LE(slot, world_model_slots::rig_slot(second_id, rig_part::count - 1));
    }
    const std::uint64_t left_at = run.ticks;
    ASSERT_TRUE(run.tick_until(
        [&] { return impl.presentation_room->view().remote_rigs.released_slots().empty(); }));
    EXPECT_LE(run.ticks - left_at, rig_part::count);
    EXPECT_TRUE(impl.presentation_room->view().remote_rigs.rig(other_id));
}

TEST(LiveRigs, APlayerWithoutArtIsReportedOnceAndHoldsUpNeitherTheMatchNorTheOthers) {
    // Class 3's body cannot be built: its head model is missing.
    constexpr std::uint8_t bare_class = 3;
    const world::ClassDefinition* bare = world::find_class_definition(bare_class);
    ASSERT_NE(bare, nullptr);
    const fs::path head = fixture_program().root() / "kv6" / "characters" /
                          core::ascii_lowered(bare->name) / "head.kv6";
    std::optional<HiddenFile> hidden;
    if (fs::exists(head)) hidden.emplace(head);
    PlayingMatch match;
    ASSERT_TRUE(match.playing) << match.status();
    Protocol168TestServer& server = match.server;
    LiveRun& run = *match.run;
    const NativeFrontendModule::Impl& impl = run.state();
    server.push(streamed_updates(100, 3, {other_row}));
    ASSERT_TRUE(run.tick_until([&] { return last_loop_of(run, other_id) == 102; }));
    ASSERT_TRUE(impl.presentation_room->view().remote_rigs.rig(other_id)) << impl.status_message;

    ::testing::internal::CaptureStderr();
    const wire::WorldRowFixture bare_row{second_id, {140.0f, 129.0f, 205.0f}, {-1, 0, 0}, 2};
    server.push({ServerStep::send(
        wire::create_player(second_id, 3, bare_class, "Bare", {2}, bare_row.position))});
    ASSERT_TRUE(
        run.tick_until([&] { return impl.live_match.roster.player(second_id) != nullptr; }));
    EXPECT_EQ(shell_fixture::said_to_player(impl).rfind(
                  "live CreatePlayer model failed: remote class model failed: ", 0),
              0U)
        << shell_fixture::said_to_player(impl);
    // Ticks that take the bare player's updates alternate with ticks that
    // change the status: an update that tried the body again would bring the
    // failure back each time.
    const std::string other_status = "ExplodeCorpse player id exceeds the retail roster";
    for (std::uint32_t loop = 200; loop < 205; ++loop) {
        server.push({ServerStep::send({36, 200, 1})});
        ASSERT_TRUE(run.tick_until([&] {
            return shell_fixture::said_to_player(impl) == other_status;
        })) << shell_fixture::said_to_player(impl);
        server.push({ServerStep::send(wire::world_update(loop, {other_row, bare_row}))});
        ASSERT_TRUE(run.tick_until(
            [&] { return last_loop_of(run, second_id) == static_cast<std::int32_t>(loop); }));
        ASSERT_TRUE(run.tick());  // the status is traced
        EXPECT_EQ(shell_fixture::said_to_player(impl), other_status);
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    std::size_t reports = 0;
    for (std::size_t at = log.find("remote class model failed: "); at != std::string::npos;
         at = log.find("remote class model failed: ", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1U) << log;

    EXPECT_FALSE(impl.presentation_room->view().remote_rigs.rig(second_id));
    EXPECT_TRUE(impl.live_room->view().connection) << "the match goes on";
    EXPECT_EQ(impl.presentation_room->view().remote_rigs.rig(other_id)->last_sample_stamp, 204)
        << "the others move on";
    EXPECT_GE(draws_of(run, other_id), 4U);
    EXPECT_EQ(draws_of(run, second_id), 0U);
}

TEST(LiveRigs, AnOtherPlayersAnnouncedCosmeticsDressItsRig) {
    PlayingMatch match;
    ASSERT_TRUE(match.playing) << match.status();
    LiveRun& run = *match.run;
    const NativeFrontendModule::Impl& impl = run.state();
    match.server.push(streamed_updates(100, 3, {other_row}));
    ASSERT_TRUE(run.tick_until([&] { return last_loop_of(run, other_id) == 102; }));
    ASSERT_TRUE(impl.presentation_room->view().remote_rigs.rig(other_id)) << impl.status_message;
    EXPECT_EQ(impl.presentation_room->view().remote_rigs.rig(other_id)->cosmetic_key, "/");

    // The other player (class 2, the shotgun in hand) shows a body skin of
    // its class and a skin of the shotgun; the held tool's skin of another
    // weapon is not shown.
    const std::string text =
        R"({"player_id": 3, "items": {"class:2:body": "pilot-class-2-v2", )"
        R"("weapon:9:world": "sable-shotgun-v2", "weapon:6:world": "harrier-rifle-v2"}})";
    std::vector<std::uint8_t> frame{240, 'Q', 'V', 'C', '1'};
    frame.insert(frame.end(), text.begin(), text.end());
    std::vector<ServerStep> steps{ServerStep::send(frame)};
    for (ServerStep& step : streamed_updates(103, 6, {other_row}))
        steps.push_back(std::move(step));
    match.server.push(std::move(steps));
    ASSERT_TRUE(run.tick_until([&] {
        const RemotePlayerRenderRig* rig = impl.presentation_room->view().remote_rigs.rig(other_id);
        return rig && rig->cosmetic_key != "/" && !rig->weapon_skin.empty();
    })) << impl.status_message;
    const RemotePlayerRenderRig& dressed =
        *impl.presentation_room->view().remote_rigs.rig(other_id);
    EXPECT_EQ(dressed.cosmetic_key, "pilot-class-2-v2/");
    EXPECT_EQ(dressed.weapon_skin, "sable-shotgun-v2");
    ASSERT_TRUE(run.tick());
    EXPECT_GE(draws_of(run, other_id), 4U) << "body, head and legs";
}

TEST(LiveRigs, AnOtherPlayersBuildColourTintsTheBlockInItsHandsAndItsDisguise) {
    constexpr std::uint8_t block_tool = 5;  // tinted by its holder's build colour
    constexpr std::uint32_t chosen = 0x3366CC;
    PlayingMatch match;
    match.models.add_weapon(block_tool, "held");
    match.models.add("kv6/block.kv6");
    ASSERT_TRUE(match.playing) << match.status();
    LiveRun& run = *match.run;
    const NativeFrontendModule::Impl& impl = run.state();
    const auto rig = [&] { return impl.presentation_room->view().remote_rigs.rig(other_id); };

    // Before the server relays a colour, the block in the other player's
    // hands is white; after its SetColor it is that colour.
    wire::WorldRowFixture building = other_row;
    building.tool = block_tool;
    std::vector<ServerStep> steps = streamed_updates(100, 4, {building});
    match.server.push(std::move(steps));
    ASSERT_TRUE(run.tick_until([&] { return rig() && rig()->tool == block_tool; }))
        << impl.status_message;
    EXPECT_EQ(rig()->tint_key, 1U << 24 | 0xFFFFFFU);
    steps = {ServerStep::send(network::encode_packet(network::SetColorPacket{other_id, chosen}))};
    for (ServerStep& step : streamed_updates(104, 4, {building}))
        steps.push_back(std::move(step));
    match.server.push(std::move(steps));
    ASSERT_TRUE(run.tick_until([&] { return rig()->tint_key == (1U << 24 | chosen); }))
        << impl.status_message;

    // Disguised, the player is a block of that colour and shows no tool.
    wire::WorldRowFixture disguised = building;
    disguised.state_flags = 2;
    match.server.push(streamed_updates(108, 4, {disguised}));
    ASSERT_TRUE(run.tick_until([&] { return rig() && rig()->disguised; })) << impl.status_message;
    EXPECT_EQ(rig()->disguise_color, (world::VxlColor{0x33, 0x66, 0xCC, 255}));
}

}  // namespace
}  // namespace quarrion::frontend
