// The packet pump's handlers as the cue direction hears them: one server
// packet at a time over the loopback connection, on a frontend whose sound port
// records every request. Each handler's cue is asked for exactly once. Cases
// that leave the match as the next one needs it share one join.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/packets/tool_actions.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/loopback_live_match.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/network/protocol168/wire_fixtures.h"
#include "tests/support/recording_sound_port.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {
namespace {

using namespace shell_fixture;
using Bytes = std::vector<std::uint8_t>;
namespace wire = quarrion::testing::wire;
using quarrion::testing::Protocol168TestServer;

constexpr std::uint8_t shooter = 3;
constexpr std::uint8_t victim = 4;
constexpr double step = 1.0 / 60.0;

// Sign and magnitude in 64ths, as the server's fixed values go.
void fixed(Bytes& out, float value) {
    const auto magnitude = static_cast<std::uint16_t>(std::lround(std::fabs(value) * 64.0f));
    wire::u16(out, static_cast<std::uint16_t>(magnitude | (value < 0.0f ? 0x8000 : 0)));
}

Bytes create_entity(std::uint16_t id, std::uint8_t kind, float timer = 0.0f,
                    float velocity_x = 0.0f) {
    Bytes out{21};
    wire::u16(out, id);
    out.insert(out.end(), {kind, 2, shooter});
    for (float v : {256.0f, 256.0f, 100.0f, velocity_x, 0.0f, 0.0f})
        fixed(out, v);
    for (int i = 0; i < 1 + 3 + 1; ++i)  // yaw, colour, extra value
        fixed(out, 0.0f);
    out.push_back(0);  // face
    fixed(out, timer);
    out.insert(out.end(), {0, 0, 0});  // no properties
    return out;
}

Bytes set_hp(std::uint8_t health, std::uint8_t kind) {
    Bytes out{5, health, kind};
    for (int i = 0; i < 3; ++i)
        fixed(out, 0.0f);
    return out;
}

Bytes hit_entity(std::uint16_t id, std::uint8_t kind) {
    Bytes out{20};
    wire::u16(out, id);
    for (float v : {256.0f, 256.0f, 100.0f})
        fixed(out, v);
    out.push_back(kind);
    return out;
}

Bytes destroy_entity(std::uint16_t id) {
    Bytes out{19};
    wire::u16(out, id);
    return out;
}

Bytes block_sucker(std::uint8_t player, std::uint8_t stage) {
    return network::encode_packet(network::BlockSuckerPacket{1, player, stage, false});
}

// Audio on the null device: the frontend's sound comes up as it does for a
// player.
// A frontend in a live match on the loopback server, spawned through START
// as the local player 7 on the server's map, with two other players the
// server created, audio running on the recording port, and the HUD at 50
// health after the server's SetHP.
struct SoundPump {
    SoundPump()
        : client(started_server(), {}, with_recorded_sound(fixture_program().config(), port)),
          impl(client.impl()) {
        EXPECT_TRUE(client.started) << client.frontend->last_error();
        joined = client.started && client.spawn();
        EXPECT_TRUE(joined) << impl.status_message;
        EXPECT_TRUE(impl.audio_ready) << impl.status_message;
        EXPECT_NE(port, nullptr) << "the frontend made its sound port";
        joined = joined && client.deliver(server, {wire::create_player(shooter, 2, 0, "three", {}),
                                                   wire::create_player(victim, 3, 0, "four", {}),
                                                   set_hp(50, 0)});
        EXPECT_TRUE(joined) << impl.status_message;
        EXPECT_EQ(impl.hud_room->view().health, 50);
        EXPECT_TRUE(client.tick_until([this] { return flashes_faded(); }));
    }
    // Whether the flashes of the spawn and of every change in health have
    // faded: a case waits for it before its own packets.
    bool flashes_faded() const {
        return impl.cue_room->view().sound.status_effects.damage_flash_seconds == 0.0 &&
               impl.cue_room->view().sound.status_effects.heal_flash_seconds == 0.0;
    }
    std::uint16_t started_server() {
        EXPECT_TRUE(server.start(quarrion::testing::join_and_spawn_steps({})));
        return server.port();
    }
    void feed(const Bytes& packet) { EXPECT_TRUE(joined && client.deliver(server, {packet})); }
    // The server's WorldUpdate of one player standing at `position` with
    // `tool` in hand.
    void update(std::uint8_t player, std::array<float, 3> position, std::uint8_t tool) {
        feed(wire::world_update(++server_loop, {{player, position, {1.0f, 0.0f, 0.0f}, tool, 0}}));
    }
    // How often `op` was asked for, of names starting with `name`.
    std::size_t count(std::string_view op, std::string_view name) const {
        std::size_t n = 0;
        for (const test::SoundCall& call : port->of(op))
            if (call.name.starts_with(name)) ++n;
        return n;
    }

    // Set while the frontend starts, so it comes before the client.
    test::RecordingSoundPort* port = nullptr;
    Protocol168TestServer server;
    LiveClient client;
    NativeFrontendModule::Impl& impl;
    bool joined = false;
    std::uint32_t server_loop = 100;
};

TEST(LiveSounds, EachHandlersCueIsAskedForOnce) {
    struct Case {
        const char* name;
        std::function<void(SoundPump&)> before;  // then the calls so far are forgotten
        Bytes packet;
        std::function<void(SoundPump&)> after;  // what runs before the count
        const char* op;  // asked for `times` with a name that starts with `sound`
        const char* sound;
        std::size_t times;
        std::function<void(SoundPump&)> check;
        // The check reads what the packet left before a world step takes it
        // or counts it down: the packet goes straight to the routing.
        bool before_a_tick = false;
        // The case plays on in the match of the case before it, once its
        // flashes have faded, instead of joining one of its own: the cases
        // of the local player's health, and those of the world's entities,
        // leave nothing the next one hears.
        bool same_match = false;
    };
    const auto nothing = [](SoundPump&) {};
    const auto world_step = [](SoundPump& p) { p.impl.cue_room->advance_world_audio(step); };
    const Case cases[] = {
        {"KillAction: the victim's death cry", nothing, wire::kill_action(victim, shooter, 0),
         nothing, "voice", "sol_death", 1,
         [](SoundPump& p) { EXPECT_EQ(p.port->of("voice").front().id, victim + 1u); }},
        {"KillAction: the victim's block sucker ends with its tail",
         [](SoundPump& p) { p.feed(block_sucker(victim, 2)); },
         wire::kill_action(victim, shooter, 0), nothing, "stop_loop_tail", "63", 1,
         [](SoundPump& p) {
             EXPECT_EQ(p.impl.cue_room->view().sound.tool_loops.block_sucker_audio[victim + 1].loop,
                       0u);
         }},
        {"BlockSucker: the remote player's loop in the player's own entry", nothing,
         block_sucker(victim, 2), nothing, "start_weapon_loop", "", 1,
         [](SoundPump& p) {
             EXPECT_EQ(p.port->of("start_weapon_loop").front().id, 63u);
             EXPECT_NE(p.impl.cue_room->view().sound.tool_loops.block_sucker_audio[victim + 1].loop,
                       0u);
             EXPECT_EQ(p.impl.cue_room->view().sound.tool_loops.block_sucker_audio[victim].loop,
                       0u);
         }},
        {"SetHP heal: the healing loop for a second", nothing, set_hp(60, 2), world_step,
         "start_loop", "Zhq_soundfx_PLAYER_medic_item_medi_pack_healing_001", 1,
         [](SoundPump& p) {
             EXPECT_EQ(p.impl.cue_room->view().sound.status_effects.heal_flash_seconds, 0.0)
                 << "no tint";
             for (int tick = 0; tick < 60; ++tick)
                 p.impl.cue_room->advance_world_audio(step);
             EXPECT_EQ(p.port->of("stop_loop").size(), 1u);
             EXPECT_EQ(p.impl.cue_room->view().sound.equipment.healing_loop, 0u);
         }},
        {"SetHP heal to full: the healing end", nothing, set_hp(100, 2), nothing, "named",
         "Zhq_soundfx_PLAYER_medic_item_medi_pack_healing_end_001", 1, nothing, false, true},
        {"SetHP burn: the hit and the red flash", nothing, set_hp(40, 3), nothing, "named",
         "hitplayer", 1,
         [](SoundPump& p) {
             EXPECT_EQ(p.impl.cue_room->view().sound.status_effects.damage_flash_seconds, 1.2);
             EXPECT_EQ(p.impl.cue_room->view().sound.status_effects.heal_flash_seconds, 0.0);
         },
         true, true},
        {"SetHP kind 4: the team-colour flash, no sound", nothing, set_hp(60, 4), nothing, "named",
         "", 0,
         [](SoundPump& p) {
             EXPECT_EQ(p.impl.cue_room->view().sound.status_effects.heal_flash_seconds, 1.2);
             EXPECT_EQ(p.impl.cue_room->view().sound.status_effects.damage_flash_seconds, 0.0);
         },
         true, true},
        {"CreateEntity bomb: its fuse loop", nothing, create_entity(50, 14, 3.0f), world_step,
         "start_loop", "bomb_fuse_lp", 1,
         [](SoundPump& p) { EXPECT_EQ(p.count("named", "bomb_tick"), 1u); }},
        {"CreateEntity bomb again: the earlier fuse loop stops",
         [](SoundPump& p) {
             p.feed(create_entity(50, 14, 3.0f));
             p.impl.cue_room->advance_world_audio(step);
         },
         create_entity(50, 14, 2.0f), nothing, "stop_loop", "", 1,
         [](SoundPump& p) {
             EXPECT_EQ(
                 p.impl.cue_room->view().sound.world_entities.ground_bomb_fuses.at(50).fuse_seconds,
                 2.0f);
         },
         true, true},
        {"HitEntity: the riot shield's bullet hit",
         [](SoundPump& p) { p.feed(create_entity(60, 39)); }, hit_entity(60, 1), nothing, "named",
         "Zhq_soundfx_PLAYER_medic_wpn_SHIELD_bullet_imp_00", 1, nothing, false, true},
        {"DestroyEntity: the rocket explodes as its flight sounded",
         [](SoundPump& p) {
             p.update(shooter, {128, 129, 230}, 12);
             p.feed(create_entity(70, 21, 0.0f, 5.0f));
             p.impl.cue_room->advance_world_audio(step);
             ASSERT_EQ(p.count("start_loop", "rocket_projectile"), 1u);
             p.update(shooter, {128, 129, 230}, 6);  // the owner has put the launcher away
         },
         destroy_entity(70), nothing, "", "", 0,
         [](SoundPump& p) {
             const std::vector<world::TerrainImpactEvent> impacts =
                 p.impl.world->take_terrain_impacts();
             ASSERT_FALSE(impacts.empty());
             EXPECT_EQ(impacts.front().tool, 12) << "the RPG's blast, not a turret's";
         },
         true, true},
    };
    std::unique_ptr<SoundPump> match;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.same_match && match) {
            ASSERT_TRUE(match->client.tick_until([&] { return match->flashes_faded(); }))
                << match->impl.status_message;
        } else {
            match.reset();
            match = std::make_unique<SoundPump>();
        }
        SoundPump& pump = *match;
        c.before(pump);
        ASSERT_TRUE(pump.impl.status_message.empty()) << pump.impl.status_message;
        pump.port->calls.clear();
        if (c.before_a_tick)
            pump.impl.live_room->handle_live_packet(c.packet);
        else
            pump.feed(c.packet);
        EXPECT_TRUE(pump.impl.status_message.empty()) << pump.impl.status_message;
        c.after(pump);
        if (*c.op != '\0') {
            EXPECT_EQ(pump.count(c.op, c.sound), c.times);
        }
        c.check(pump);
    }
}

}  // namespace
}  // namespace quarrion::frontend
