// The world teardown's share of the cue direction: no loop outlives its record.
#include <gtest/gtest.h>

#include "frontend/sound/cue_direction.h"
#include "tests/support/recording_sound_port.h"

namespace quarrion::frontend {
namespace {

// Fills the sound records with open loops and other state, runs one of two cleanups and checks
// both what was cleared and what was kept. The port lists the loops that were started and not yet
// stopped, so an empty list proves that handles were stopped and not just dropped. World teardown
// ends the loops held by characters, tools, entities and projectiles; the connection reset clears
// what came from the server and leaves a tool loop alone. Without running audio, teardown only
// clears the records and makes no port calls.
TEST(CueDirectionTeardown, StopsEveryLoopAndKeepsWhatOutlivesTheWorld) {
    test::RecordingSoundPort port;
    const SoundAccess sound{&port, true};
    CueDirectionRecords records;
    // Opens a real loop on the port and returns its handle, so each record below owns one that the
    // port can report as left open.
    const auto loop = [&] { return port.start_named_voice_loop("loop", {}, 1, false, {}); };
    records.remote_characters.fire_loops[4].loop = loop();
    records.remote_characters.slots[4].flight_loop = loop();
    records.remote_characters.slots[4].low_thrust_loop = loop();
    records.tool_loops.block_sucker_audio[0].loop = loop();
    records.tool_loops.block_cannon_audio[5].loop = loop();
    records.tool_loops.paint_spray_audio[6].loop = loop();
    records.local_jetpack.flight_loop = loop();
    records.equipment.slots[7].parachute_loop = loop();
    records.equipment.healing_loop = loop();
    records.status_effects.character_status_audio[8].burn_loop = loop();
    records.world_entities.entity_presence_audio[1].loop = loop();
    records.world_entities.ground_bomb_fuses[2].loop = loop();
    records.world_entities.turret_aim_audio[3].loop = loop();
    records.world_entities.airstrike_audio[4].loop = loop();
    // An attachment holds no loop, so it adds nothing to the count of 17 and is expected to
    // outlast the teardown.
    records.world_entities.entity_attachments[9] = {1, 0.0, 0.5, 0.0};
    records.projectiles.drill_audio[{true, 1}].drilling_loop = loop();
    records.projectiles.rocket_audio[{false, 2}].loop = loop();
    records.entity_events.entity_event_loops[3] = loop();
    records.entity_events.entity_event_clock = 12.0;
    records.local_character.movement_variant = 3;
    records.local_character.footstep_clock = 4.0;
    records.character_audio_rng.state = 77;
    records.retail_cues.serial = 5;
    records.match_result_audio_played = true;
    records.environment = {2.0f, 0.5f, 0.5f};
    records.server_sounds.server_sound_variant = 9;
    // Guards the check after the teardown: if a start had failed or two records shared a loop, an
    // empty list would prove less. A new kind of loop record needs a line above and a higher count
    // here.
    ASSERT_EQ(port.open_loops.size(), 17u);

    stop_world_audio_loops(records, sound);
    EXPECT_TRUE(port.open_loops.empty());
    EXPECT_EQ(port.of("stop_server_loops").size(), 1u);
    EXPECT_EQ(records.server_sounds.server_sound_variant, 0u);
    EXPECT_FALSE(records.match_result_audio_played);
    // Set to 2.0 above, the decay has to come back as 1.0 and not as zero.
    EXPECT_FLOAT_EQ(records.environment.decay_seconds, 1.0f);
    EXPECT_EQ(records.local_character.footstep_clock, 0.0);
    // The local character is reset only in part: the footstep clock goes, while the variant stays
    // to prevent a repeated footstep.
    EXPECT_EQ(records.local_character.movement_variant, 3u);
    // The generator runs on from its state and does not restart, so a new world does not replay
    // the same random choices.
    EXPECT_EQ(records.character_audio_rng.state, 77u);
    EXPECT_EQ(records.retail_cues.serial, 5u);
    EXPECT_EQ(records.world_entities.entity_attachments.size(), 1u);
    EXPECT_EQ(records.entity_events.entity_event_clock, 12.0);
}

// The handles 5 and 6 are set by hand and were never opened on the port. With audio off no call
// may be made, not even the one for server loops, yet the handles must go so that they are not
// used later.
TEST(CueDirectionTeardown, WithoutRunningAudioHandlesAreOnlyForgotten) {
    test::RecordingSoundPort port;
    CueDirectionRecords records;
    records.local_jetpack.flight_loop = 5;
    records.world_entities.entity_presence_audio[1].loop = 6;
    stop_world_audio_loops(records, {&port, false});
    EXPECT_TRUE(port.calls.empty());
    EXPECT_EQ(records.local_jetpack.flight_loop, 0u);
    EXPECT_TRUE(records.world_entities.entity_presence_audio.empty());
}

TEST(CueDirectionConnection, ANewServerForgetsTheLastOnesSoundsOnly) {
    test::RecordingSoundPort port;
    CueDirectionRecords records;
    records.server_sounds.server_ambients[7] = {};
    records.server_sounds.server_ambience_active = true;
    records.server_sounds.server_sound_variant = 9;
    records.server_sounds.pending_melee_hints.push_back({});
    records.environment = {2.0f, 0.5f, 0.5f};
    // Started on the port, unlike the tool loop below, so the empty list of open loops shows that
    // the reset really stopped it.
    records.entity_events.entity_event_loops[3] =
        port.start_named_voice_loop("fuse", {}, 1, false, {});
    records.projectiles.timed_explosive_seconds[4] = 3;
    records.tool_loops.block_sucker_audio[0].loop = 11;  // the world's, not the server's

    // Runs with audio on, since the stop calls for server loops and ambience are checked as well
    // as the records.
    reset_match_connection_audio(records, {&port, true});
    EXPECT_TRUE(port.open_loops.empty());
    EXPECT_EQ(port.of("stop_server_loops").size(), 1u);
    EXPECT_EQ(port.of("stop_ambience").size(), 1u);
    EXPECT_TRUE(records.server_sounds.server_ambients.empty());
    EXPECT_FALSE(records.server_sounds.server_ambience_active);
    EXPECT_EQ(records.server_sounds.server_sound_variant, 0u);
    EXPECT_TRUE(records.server_sounds.pending_melee_hints.empty());
    // This differs from the world teardown, which sets the decay back to 1.0; here 2.0 has to
    // stay.
    EXPECT_EQ(records.environment.enclosure, 0.0f);
    EXPECT_FLOAT_EQ(records.environment.decay_seconds, 2.0f) << "only the enclosure goes";
    EXPECT_TRUE(records.entity_events.entity_event_loops.empty());
    EXPECT_TRUE(records.projectiles.timed_explosive_seconds.empty());
    // The handle is still 11, so the record was left untouched; ending tool loops is the world
    // teardown's job.
    EXPECT_EQ(records.tool_loops.block_sucker_audio[0].loop, 11u);
}

}  // namespace
}  // namespace quarrion::frontend
