// The packet pump's handlers as the cue direction hears them: one server
// packet at a time through the routing, on a frontend whose sound port
// records every request. Each handler's cue is asked for exactly once.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/shell/live/live_match_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/sound/cue_room.h"
#include "network/protocol168/packets/tool_actions.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/generated_world.h"
#include "tests/frontend/sound/sound_test_support.h"
#include "tests/network/protocol168/wire_fixtures.h"
#include "tests/support/recording_sound_port.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {
namespace {

using namespace shell_fixture;
using Bytes = std::vector<std::uint8_t>;
namespace wire = quarrion::testing::wire;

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

// An unstarted frontend in a live match (the local player 7) with two other
// players created through the pump, a world session on the generated map,
// audio running on the recording port, and the HUD at 50 health.
struct SoundPump {
    SoundPump() {
        impl.live_match.live_match_active = true;
        impl.live_match.local_player_id = 7;
        auto recording = std::make_unique<test::RecordingSoundPort>();
        port = recording.get();
        impl.cue_room->sound_port = std::move(recording);
        impl.audio_ready = true;
        feed(wire::create_player(shooter, 2, 0, "three", {}));
        feed(wire::create_player(victim, 3, 0, "four", {}));
        world::TutorialSessionConfig config;
        config.network_authoritative = true;
        config.spawn_position = {256.5, 256.5, 20.0};
        impl.map = std::make_shared<world::VxlMap>(*generated_map());
        impl.world = std::make_unique<world::TutorialWorldSession>(impl.map, config);
        impl.hud.set_health(50);
    }
    void feed(const Bytes& packet) { impl.live_room->handle_live_packet(packet); }
    // How often `op` was asked for, of names starting with `name`.
    std::size_t count(std::string_view op, std::string_view name) const {
        std::size_t n = 0;
        for (const test::SoundCall& call : port->of(op))
            if (call.name.starts_with(name)) ++n;
        return n;
    }

    ScriptedPort window;
    NativeFrontendModule module{window, fixture_program().config()};
    NativeFrontendModule::Impl& impl = module.implementation();
    test::RecordingSoundPort* port = nullptr;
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
             EXPECT_EQ(p.impl.cue_room->sound.tool_loops.block_sucker_audio[victim + 1].loop, 0u);
         }},
        {"BlockSucker: the remote player's loop in the player's own entry", nothing,
         block_sucker(victim, 2), nothing, "start_weapon_loop", "", 1,
         [](SoundPump& p) {
             EXPECT_EQ(p.port->of("start_weapon_loop").front().id, 63u);
             EXPECT_NE(p.impl.cue_room->sound.tool_loops.block_sucker_audio[victim + 1].loop, 0u);
             EXPECT_EQ(p.impl.cue_room->sound.tool_loops.block_sucker_audio[victim].loop, 0u);
         }},
        {"SetHP heal: the healing loop for a second", nothing, set_hp(60, 2), world_step,
         "start_loop", "Zhq_soundfx_PLAYER_medic_item_medi_pack_healing_001", 1,
         [](SoundPump& p) {
             EXPECT_EQ(p.impl.cue_room->sound.status_effects.heal_flash_seconds, 0.0) << "no tint";
             for (int tick = 0; tick < 60; ++tick)
                 p.impl.cue_room->advance_world_audio(step);
             EXPECT_EQ(p.port->of("stop_loop").size(), 1u);
             EXPECT_EQ(p.impl.cue_room->sound.equipment.healing_loop, 0u);
         }},
        {"SetHP heal to full: the healing end", nothing, set_hp(100, 2), nothing, "named",
         "Zhq_soundfx_PLAYER_medic_item_medi_pack_healing_end_001", 1, nothing},
        {"SetHP burn: the hit and the red flash", nothing, set_hp(40, 3), nothing, "named",
         "hitplayer", 1,
         [](SoundPump& p) {
             EXPECT_EQ(p.impl.cue_room->sound.status_effects.damage_flash_seconds, 1.2);
             EXPECT_EQ(p.impl.cue_room->sound.status_effects.heal_flash_seconds, 0.0);
         }},
        {"SetHP kind 4: the team-colour flash, no sound", nothing, set_hp(60, 4), nothing, "named",
         "", 0,
         [](SoundPump& p) {
             EXPECT_EQ(p.impl.cue_room->sound.status_effects.heal_flash_seconds, 1.2);
             EXPECT_EQ(p.impl.cue_room->sound.status_effects.damage_flash_seconds, 0.0);
         }},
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
             EXPECT_EQ(p.impl.cue_room->sound.world_entities.ground_bomb_fuses.at(50).fuse_seconds,
                       2.0f);
         }},
        {"HitEntity: the riot shield's bullet hit",
         [](SoundPump& p) { p.feed(create_entity(60, 39)); }, hit_entity(60, 1), nothing, "named",
         "Zhq_soundfx_PLAYER_medic_wpn_SHIELD_bullet_imp_00", 1, nothing},
        {"DestroyEntity: the rocket explodes as its flight sounded",
         [](SoundPump& p) {
             test::update_roster_player(p.impl.live_match.roster, shooter, {128, 129, 230}, 100, 0,
                                        0, 12);
             p.feed(create_entity(70, 21, 0.0f, 5.0f));
             p.impl.cue_room->advance_world_audio(step);
             ASSERT_EQ(p.count("start_loop", "rocket_projectile"), 1u);
             test::update_roster_player(p.impl.live_match.roster, shooter, {128, 129, 230}, 100, 0,
                                        0, 6);  // the owner has put the launcher away
         },
         destroy_entity(70), nothing, "", "", 0,
         [](SoundPump& p) {
             const std::vector<world::TerrainImpactEvent> impacts =
                 p.impl.world->take_terrain_impacts();
             ASSERT_FALSE(impacts.empty());
             EXPECT_EQ(impacts.front().tool, 12) << "the RPG's blast, not a turret's";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundPump pump;
        c.before(pump);
        ASSERT_TRUE(pump.impl.status_message.empty()) << pump.impl.status_message;
        pump.port->calls.clear();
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
