// Jetpacks, parachutes and bomb fuses against the recording sound port.
#include <cmath>

#include <gtest/gtest.h>

#include "frontend/sound/jetpack_equipment_audio.h"
#include "sound_test_support.h"
#include "tests/support/recording_sound_port.h"
#include "world/effects/particle_system.h"
#include "world/motion/player_movement.h"

namespace quarrion::frontend {
namespace {

// Drives the jetpack and equipment passes with a local player and a roster that the tests change
// between calls, and checks the loops and one-shots they cause. The fixture holds the records in
// which the passes keep loop handles, so a second call can update, stop or forget what the first
// one started. The flight pass works on the local, character and remote records, the equipment
// pass on its own. Both read a scene built anew for each call from the same player, roster and
// particles.
struct JetpackFixture : ::testing::Test {
    world::PlayerMovementState player;
    LocalJetpackAudio local;
    LocalCharacterAudio character;
    RemoteCharacterSounds remote;
    EquipmentAudio equipment;
    CharacterAudioRng rng;
    test::RecordingSoundPort port;
    network::Protocol168Roster roster;
    world::ParticleSystem particles;

    // Without a world the local part stays at its default, while the roster and particles are
    // still passed on. Loops must then stop even though a remote player is listed.
    WearerScene scene(bool with_world = true) {
        WearerScene s;
        if (with_world)
            s.local = {
                .player = &player, .alive = true, .class_id = 0, .selected_tool = std::nullopt};
        s.players = {.live_match = true, .local_player = 0};
        s.roster = &roster;
        s.particles = &particles;
        return s;
    }
    // The particle list can hold spent entries, so those without lifetime left are not counted.
    std::size_t living_particles() const {
        std::size_t count = 0;
        for (const world::Particle& particle : particles.particles())
            if (particle.lifetime > 0.0f) ++count;
        return count;
    }
    void fly(double seconds, bool with_world = true) {
        advance_jetpack_flight(local, character, remote, rng, {&port, true}, scene(with_world),
                               seconds);
    }
};

TEST_F(JetpackFixture, IgnitionFlightLoopAndRelease) {
    player.jetpack_kind = 1;
    player.airborne = 1;
    player.position = {5, 6, 7};
    fly(1.0 / 60.0);  // the first step only learns the state
    player.jetpack_thrust = 1;
    fly(1.0 / 60.0);
    auto named = port.of("named");
    ASSERT_FALSE(named.empty());
    EXPECT_EQ(named[0].name, "JP_ignite");
    EXPECT_FLOAT_EQ(named[0].gain, 0.82f);
    EXPECT_TRUE(named[0].relative);
    ASSERT_EQ(port.of("start_loop").size(), 1u);
    EXPECT_EQ(port.of("start_loop")[0].name, "JP_flight_lp");
    EXPECT_FLOAT_EQ(port.of("start_loop")[0].gain, 0.72f);

    for (int i = 0; i < 5; ++i)
        fly(1.0 / 60.0);
    EXPECT_EQ(port.of("start_loop").size(), 1u);  // updated, never restarted
    // Five more passes make five updates: the pass that starts the loop does not update it as
    // well.
    ASSERT_EQ(port.of("update_loop").size(), 5u);
    EXPECT_FLOAT_EQ(port.of("update_loop")[0].position.x, 0.0f);  // listener-relative

    player.jetpack_thrust = 0;
    player.airborne = 0;
    // Clearing the calls makes the release the first named sound, whatever was played on the way
    // up.
    port.calls.clear();
    fly(1.0);
    ASSERT_FALSE(port.of("named").empty());
    EXPECT_EQ(port.of("named")[0].name, "JP_release");
    EXPECT_FLOAT_EQ(port.of("named")[0].gain, 0.72f);
    EXPECT_EQ(local.flight_loop, 0u);
}

TEST_F(JetpackFixture, ExhaustPuffsCountAtMostATenthOfASecond) {
    player.jetpack_kind = 1;
    player.jetpack_thrust = 1;
    // Puffs come every 0.02 s, so 0.05 s gives two and leaves 0.01 s in the accumulator.
    fly(0.05);
    EXPECT_NEAR(local.exhaust_accumulator, 0.01, 1e-9);
    const std::size_t two = living_particles();
    EXPECT_GT(two, 0u);
    // Drops the 0.01 s left over, so the next count rests on the new period alone.
    local.exhaust_accumulator = 0.0;
    fly(0.5);  // counts as 0.1 s: four puffs, and the rest modulo 0.02
    EXPECT_LT(local.exhaust_accumulator, 0.02);
    // Two puffs before and four now make six, three times the first count, however many particles
    // one puff has.
    EXPECT_EQ(living_particles(), two * 3);
}

TEST_F(JetpackFixture, NoWorldSessionStopsTheLocalLoops) {
    player.jetpack_kind = 1;
    player.airborne = 1;
    player.jetpack_thrust = 1;
    fly(1.0 / 60.0);
    ASSERT_EQ(port.open_loops.size(), 1u);
    // The player still thrusts, but the scene no longer offers him. The pass has to close the loop
    // from its handle.
    fly(1.0 / 60.0, false);
    EXPECT_TRUE(port.open_loops.empty());
    EXPECT_EQ(local.flight_loop, 0u);
    EXPECT_EQ(local.low_thrust_loop, 0u);
}

TEST_F(JetpackFixture, RemoteLoopsFollowThePlayer) {
    test::add_roster_player(roster, 3, 0, {10, 10, 50});
    // The flag 0x04 is what makes a remote player's flight loop run; health 100 keeps him alive.
    test::update_roster_player(roster, 3, {10, 10, 50}, 100, 0x04, 0);
    fly(1.0 / 60.0);
    test::update_roster_player(roster, 3, {12, 10, 50}, 100, 0x04, 0);
    fly(1.0 / 60.0);
    ASSERT_EQ(port.of("start_loop").size(), 1u);
    // A remote loop is placed in the world, unlike the local one, so it has to be moved when its
    // player moves from x 10 to 12.
    EXPECT_FALSE(port.of("start_loop")[0].relative);
    ASSERT_EQ(port.of("update_loop").size(), 1u);
    EXPECT_FLOAT_EQ(port.of("update_loop")[0].position.x, 12.0f);
    EXPECT_NE(remote.slots[3].flight_loop, 0u);
}

TEST_F(JetpackFixture, ParachuteAndFuseLoopsLiveWithTheirPlayer) {
    test::add_roster_player(roster, 3, 0, {10, 10, 50});
    // The flag 0x01 in the second flag byte opens the parachute, and tool 25 in hand brings the
    // bomb fuse.
    test::update_roster_player(roster, 3, {10, 10, 50}, 100, 0, 0x01, 25);
    advance_character_equipment_audio(equipment, {&port, true}, scene());
    EXPECT_EQ(port.names(),
              (std::vector<std::string>{"Zhq_soundfx_PLAYER_commando_item_PARACHUTE_open_001",
                                        "Zhq_soundfx_PLAYER_commando_item_PARACHUTE_loop_001",
                                        "bomb_fuse_lp"}));
    EXPECT_EQ(port.open_loops.size(), 2u);

    // Flag and tool stay as they were, so health 0 alone has to end both loops, and the parachute
    // still gets its closing sound.
    test::update_roster_player(roster, 3, {10, 10, 50}, 0, 0, 0x01, 25);  // died
    advance_character_equipment_audio(equipment, {&port, true}, scene());
    EXPECT_TRUE(port.open_loops.empty());
    EXPECT_EQ(port.names().back(), "Zhq_soundfx_PLAYER_commando_item_PARACHUTE_close_001");

    test::update_roster_player(roster, 3, {10, 10, 50}, 100, 0, 0x01, 25);
    advance_character_equipment_audio(equipment, {&port, true}, scene());
    EXPECT_EQ(port.open_loops.size(), 2u);
    // The player is gone from the roster, so the slot has to be cleaned up from the handles it
    // holds.
    roster.remove(3);
    advance_character_equipment_audio(equipment, {&port, true}, scene());
    EXPECT_TRUE(port.open_loops.empty());
    EXPECT_EQ(equipment.slots[3].parachute_loop, 0u);
}

TEST_F(JetpackFixture, WithoutAudioHandlesAreForgottenAndWithoutAWorldStopped) {
    test::add_roster_player(roster, 3, 0, {10, 10, 50});
    test::update_roster_player(roster, 3, {10, 10, 50}, 100, 0, 0x01, 25);
    advance_character_equipment_audio(equipment, {&port, true}, scene());
    // A healing loop is put in by hand, which makes three with the parachute and the fuse.
    equipment.healing_loop = port.start_named_voice_loop("heal", {}, 1, true, {});
    ASSERT_EQ(port.open_loops.size(), 3u);
    advance_character_equipment_audio(equipment, {&port, true}, scene(false));
    EXPECT_TRUE(port.open_loops.empty());
    EXPECT_EQ(equipment.healing_loop, 0u);

    advance_character_equipment_audio(equipment, {&port, true}, scene());
    port.calls.clear();
    // The port is there but sound is switched off: the handles go back to 0 and not one call is
    // made, not even a stop.
    advance_character_equipment_audio(equipment, {&port, false}, scene());
    EXPECT_TRUE(port.calls.empty());
    EXPECT_EQ(equipment.slots[3].parachute_loop, 0u);
}

}  // namespace
}  // namespace quarrion::frontend
