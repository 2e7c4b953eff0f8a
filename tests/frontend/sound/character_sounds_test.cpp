// The local and remote characters' sounds against the recording sound port.
#include <cmath>

#include <gtest/gtest.h>

#include "frontend/sound/local_character_audio.h"
#include "frontend/sound/remote_character_sounds.h"
#include "sound_test_support.h"
#include "tests/support/recording_sound_port.h"

namespace quarrion::frontend {
namespace {

using world::MovementSound;

// Drives the movement, voice and weapon sound functions with hand-built rosters and step records,
// then reads back the calls that a recording port noted by operation name. Random choices are
// checked through the generator: a test advances a second generator by the expected number of
// steps and compares states, so an extra or missing draw fails even when the sound is right. Local
// tests feed ticks into one state record. Remote tests begin a player's record, change the roster,
// then present events or follow a fire loop, reading the records in between for handles and flags.
TEST(CharacterAudioRng, FirstDrawAndRemoteSpawnDelay) {
    CharacterAudioRng rng;
    EXPECT_EQ(rng.draw(), 4'378'839u);

    network::Protocol168Roster roster;
    test::add_roster_player(roster, 5, 0, {10, 10, 50});
    RemoteCharacterSounds sounds;
    // A second generator in its start state, so the draw checked above cannot shift the expected
    // delay.
    CharacterAudioRng fresh;
    test::RecordingSoundPort port;
    begin_remote_character_audio(sounds, fresh, {&port, true},
                                 {.live_match = true, .local_player = std::nullopt},
                                 *roster.player(5));
    EXPECT_TRUE(sounds.slots[5].character.active);
    EXPECT_DOUBLE_EQ(sounds.slots[5].character.spawn_delay, 1.465);
}

// Each row fixes three things at once: which call the port receives, how far its pitch may stray,
// and how many random numbers are used up. The draw count matters even for silent rows, because a
// skipped draw would shift every later random choice made from the same generator.
TEST(MovementSounds, ClassAndSoundChooseTheFileAndThePitchDraw) {
    struct Case {
        std::uint8_t class_id;
        MovementSound sound;
        const char* op;     // "" when nothing plays
        std::uint32_t id;   // built-in id
        const char* name;   // named stem
        // In octaves either way from normal pitch: 0.066 allows factors from about 0.955 to 1.047,
        // and 0 demands an unchanged pitch.
        float max_octaves;  // pitch range
        int draws;
    };
    const Case cases[] = {
        {0, MovementSound::jump, "pitched", 45, "", 0.066f, 1},
        {0, MovementSound::fall_hurt, "pitched", 49, "", 0.066f, 1},
        {0, MovementSound::water_land, "pitched", 48, "", 0.066f, 1},
        {4, MovementSound::jump, "named", 0, "zombie_jump", 0.066f, 1},
        {15, MovementSound::land, "named", 0, "zombie_land", 0.066f, 1},
        {0, MovementSound::low_thrust_release, "named", 0, "JP_lowthrust_rel", 0.0f, 1},
        {13, MovementSound::low_thrust_release, "", 0, "", 0.0f, 1},
        {0, MovementSound::none, "", 0, "", 0.0f, 1},
    };
    for (const Case& c : cases) {
        // The trace number packs both inputs: class 15 gives 1500 plus the sound's own value.
        SCOPED_TRACE(static_cast<int>(c.sound) + 100 * c.class_id);
        test::RecordingSoundPort port;
        CharacterAudioRng rng, expected;
        std::uint32_t variant = 0;
        play_movement_sound_for(port, rng, c.class_id, c.sound, {1, 2, 3}, variant);
        // Replays the expected draws from the same start state. Equal states then prove the number
        // of draws without looking at the drawn values.
        for (int i = 0; i < c.draws; ++i)
            expected.draw();
        EXPECT_EQ(rng.state, expected.state);
        // The variant moves from 0 to 1 in every row, including the rows that play nothing.
        EXPECT_EQ(variant, 1u);
        if (std::string_view(c.op).empty()) {
            EXPECT_TRUE(port.calls.empty());
            // A silent row must leave before the checks below, which index the first call.
            continue;
        }
        ASSERT_EQ(port.calls.size(), 1u);
        const test::SoundCall& call = port.calls[0];
        EXPECT_EQ(call.op, c.op);
        EXPECT_EQ(call.id, c.id);
        EXPECT_EQ(call.name, c.name);
        EXPECT_FALSE(call.relative);
        // The logarithm makes the limit symmetric, so a pitch of 1.047 and one of 0.955 are
        // equally far from 1. The small margin absorbs float rounding.
        EXPECT_LE(std::abs(std::log2(call.pitch)), c.max_octaves + 1e-6f);
        if (call.op == "named") {
            EXPECT_FLOAT_EQ(call.rolloff, 0.15f);
        }
    }
}

// The stored variant is one-based and is both input and output. With 2 stored, index 1 (id 37 + 1
// = 38) played last, so 38 is barred; a stored result of 3 would have to go with id 39. Running
// 199 seeds checks the rule over many start states rather than one lucky draw.
TEST(MovementSounds, AFootstepNeverRepeatsThePreviousVariant) {
    for (std::uint32_t seed = 1; seed < 200; ++seed) {
        test::RecordingSoundPort port;
        CharacterAudioRng rng{seed};
        std::uint32_t variant = 2;  // variant index 1 played last
        play_movement_sound_for(port, rng, 0, MovementSound::footstep, {}, variant);
        ASSERT_EQ(port.calls.size(), 1u);
        EXPECT_NE(port.calls[0].id, 38u);
        EXPECT_EQ(port.calls[0].id, 37u + (variant - 1));
        // An eighth of an octave either way, about 0.917 to 1.091, which is wider than the range
        // allowed for the jump and landing sounds above.
        EXPECT_LE(std::abs(std::log2(port.calls[0].pitch)), 0.125f + 1e-6f);
    }
}

// Builds one tick's input for the local character. A landing sets both movement events 2 and 3,
// and fields not named here keep their defaults. Leaving out the last argument gives an offline
// step.
LocalCharacterStep step_of(std::uint8_t class_id, bool moving, bool landed, int fall_damage,
                           bool live = false) {
    LocalCharacterStep step;
    step.class_id = class_id;
    step.footsteps.moving = moving ? 1 : 0;
    step.movement.events[2] = landed ? 1 : 0;
    step.movement.events[3] = landed ? 1 : 0;
    step.movement.fall_damage = fall_damage;
    step.live_match = live;
    return step;
}

TEST(LocalCharacterAudio, FootstepsAtTheFirstEvaluationsPastEachHalfSecondStep) {
    test::RecordingSoundPort port;
    CharacterAudioRng rng;
    LocalCharacterAudio state;
    std::vector<int> step_ticks;
    for (int tick = 0; tick < 70; ++tick) {
        // The port keeps the calls of all ticks, so a footstep shows as growth of the count within
        // this tick.
        const std::size_t before = port.of("pitched").size();
        advance_footsteps(port, rng, state, step_of(0, true, false, 0), 1.0 / 60.0, {});
        // Tick n is evaluated at (n + 1) / 60 s. After the step at tick 0 the next is due at 0.017
        // + 0.512 = 0.529 s; tick 30 is at 0.517 s, still too early, so tick 31 at 0.533 s plays
        // it.
        if (port.of("pitched").size() > before) step_ticks.push_back(tick);
    }
    // The clock counts the tick's time first: the first step at 1/60 s, the
    // next 0.512 s later (due at 32/60 s) and again 0.512 s on (63/60 s).
    EXPECT_EQ(step_ticks, (std::vector<int>{0, 31, 62}));
}

// One tick carries both the landing and 12 points of fall damage, so the order of the recorded
// calls is the order in which the sounds were started.
TEST(LocalCharacterAudio, AFallWithDamagePlaysLandingThenFallHurtInOneTick) {
    test::RecordingSoundPort port;
    CharacterAudioRng rng;
    LocalCharacterAudio state;
    advance_footsteps(port, rng, state, step_of(0, false, true, 12, true), 1.0 / 60.0, {});
    std::vector<std::string> heard;
    // Built-in sounds are noted by id and the others by the first eight letters of their name,
    // which leaves out the ending that tells variants apart.
    for (const test::SoundCall& call : port.calls)
        heard.push_back(call.op == "pitched" ? std::to_string(call.id) : call.name.substr(0, 8));
    // Landing (47), perhaps its grunt, fall damage (49), then the fall-damage line.
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard.front(), "47");
    // Counted from the back because the optional grunt makes the list three or four long. The size
    // check above keeps this index in range.
    EXPECT_EQ(heard[heard.size() - 2], "49");
    EXPECT_EQ(heard.back(), "sol_wate");
    // The local player's line uses its own voice key and is relative, while a remote player's
    // voice is keyed by player id and placed in the world.
    EXPECT_EQ(port.calls.back().id, local_voice_key);
    EXPECT_TRUE(port.calls.back().relative);
}

// A fresh state meets class 2 for the first time, which counts as a class change. Offline that
// alone leads to a spawn line after a delay; in a live match the same steps must stay silent.
TEST(LocalCharacterAudio, OfflineClassChangeArmsTheSpawnLineLiveWaitsForTheServer) {
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live);
        test::RecordingSoundPort port;
        CharacterAudioRng rng;
        LocalCharacterAudio state;
        // 130 ticks at 1/60 s make about 2.17 s, enough for the delayed line to fall due, and the
        // count below shows that it plays only once in that time.
        for (int tick = 0; tick < 130; ++tick)  // a little over 2 s
            advance_footsteps(port, rng, state, step_of(2, false, false, 0, live), 1.0 / 60.0, {});
        const auto voices = port.of("voice");
        if (live) {
            EXPECT_TRUE(voices.empty());
            continue;
        }
        ASSERT_EQ(voices.size(), 1u);  // forced: no chance roll for a new class
        EXPECT_EQ(voices[0].name.substr(0, 9), "roc_spawn");
    }
}

// The variant survives so that the first footstep after a teardown still cannot repeat the last
// one heard. Clocks, pending lines and the memory of the last voice lines start over.
TEST(LocalCharacterAudio, TeardownKeepsOnlyTheMovementVariant) {
    LocalCharacterAudio state;
    state.movement_variant = 3;
    state.footstep_clock = 4.0;
    state.spawn_voice.pending = true;
    state.voice_selection[5].has_last = true;
    state.reset_for_teardown();
    EXPECT_EQ(state.movement_variant, 3u);
    EXPECT_EQ(state.footstep_clock, 0.0);
    EXPECT_FALSE(state.spawn_voice.pending);
    EXPECT_FALSE(state.voice_selection[5].has_last);
}

// Player 1 is the local player and player 7 the remote one. The roster, records, generator and
// port are built anew for each test, so a generator state can be compared with a default one.
struct RemoteFixture : ::testing::Test {
    network::Protocol168Roster roster;
    RemoteCharacterSounds sounds;
    CharacterAudioRng rng;
    test::RecordingSoundPort port;
    RemotePlayersContext context{.live_match = true, .local_player = 1};

    void SetUp() override {
        test::add_roster_player(roster, 1, 0, {0, 0, 0});
        test::add_roster_player(roster, 7, 0, {3, 4, 5});
    }
};

// Tries the two refusals separately: a remote player outside a live match, then the local player
// inside one.
TEST_F(RemoteFixture, OnlyLiveMatchesAndOtherPlayersGetARecord) {
    begin_remote_character_audio(sounds, rng, {&port, true},
                                 {.live_match = false, .local_player = std::nullopt},
                                 *roster.player(7));
    begin_remote_character_audio(sounds, rng, {&port, true}, context, *roster.player(1));
    EXPECT_FALSE(sounds.slots[7].character.active);
    EXPECT_FALSE(sounds.slots[1].character.active);
    // A refused begin must not draw either, or the delays and variants of later players would
    // shift.
    EXPECT_EQ(rng.state, CharacterAudioRng{}.state);
}

// The roster stays at health 40 throughout, and the death is reported by the two announcements.
// Together they may give only one voice call, so repeated reports of one death are harmless.
TEST_F(RemoteFixture, HealthFortyToZeroTwiceCriesOnce) {
    begin_remote_character_audio(sounds, rng, {&port, true}, context, *roster.player(7));
    test::update_roster_player(roster, 7, {3, 4, 5}, 40, 0, 0);
    auto events = world::observe_remote_character_audio(
        sounds.slots[7].character, remote_character_audio_snapshot(*roster.player(7)));
    present_remote_character_audio(sounds, rng, {&port, true}, 7, events, {3, 4, 5});
    announce_remote_character_death(sounds, rng, {&port, true}, context, *roster.player(7));
    announce_remote_character_death(sounds, rng, {&port, true}, context, *roster.player(7));
    const auto voices = port.of("voice");
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].name.substr(0, 9), "sol_death");
    // The voice key for player 7 is 8.
    EXPECT_EQ(voices[0].id, 8u);  // player id + 1
    EXPECT_FALSE(voices[0].relative);
    EXPECT_FLOAT_EQ(voices[0].position.x, 3.0f);
}

TEST_F(RemoteFixture, ForcedVoiceEventsDrawOnceOthersTwiceAndNothingWithoutAudio) {
    // The class is set directly, without a begin call, so the generator is still in its start
    // state when the counting starts.
    sounds.slots[7].character.class_id = 0;
    world::CharacterAudioEvents forced, chance;
    forced.add_voice(world::ClassVoice::Death, true);
    chance.add_voice(world::ClassVoice::Death, false);
    CharacterAudioRng expected;
    present_remote_character_audio(sounds, rng, {&port, true}, 7, forced, {});
    // Steps are counted in total: one after the forced event, three after the chance event, and
    // still three after the event without audio.
    expected.next_state();
    EXPECT_EQ(rng.state, expected.state);
    present_remote_character_audio(sounds, rng, {&port, true}, 7, chance, {});
    expected.next_state();
    expected.next_state();
    EXPECT_EQ(rng.state, expected.state);
    present_remote_character_audio(sounds, rng, {&port, false}, 7, chance, {});
    EXPECT_EQ(rng.state, expected.state);
}

// A new spawn serial marks the record as outdated even though the player id is the same. The next
// begin has to stop both loops before it forgets their handles, since nothing else here could stop
// them afterwards.
TEST_F(RemoteFixture, ANewLifeStopsTheJetpackLoopsAndStopsLeaveRecordsClean) {
    begin_remote_character_audio(sounds, rng, {&port, true}, context, *roster.player(7));
    sounds.slots[7].flight_loop = 11;
    sounds.slots[7].low_thrust_loop = 12;
    test::add_roster_player(roster, 7, 0, {3, 4, 5});  // created again: a new spawn serial
    ASSERT_TRUE(remote_character_needs_begin(sounds, *roster.player(7)));
    begin_remote_character_audio(sounds, rng, {&port, true}, context, *roster.player(7));
    ASSERT_EQ(port.of("stop_loop").size(), 2u);
    EXPECT_EQ(port.of("stop_loop")[0].id, 11u);
    EXPECT_EQ(sounds.slots[7].flight_loop, 0u);

    port.calls.clear();
    // No fire loop was started, so nothing may reach the port. The record still ends with -1 as
    // its last shot, which stands for no shot.
    stop_remote_fire_loop(sounds, {&port, true}, 7);
    EXPECT_TRUE(port.calls.empty());
    EXPECT_EQ(sounds.fire_loops[7].last_shot_update, -1);
    sounds.fire_loops[7] = {.tool = 3, .loop = 9, .last_shot_update = 4};
    stop_remote_fire_loop(sounds, {&port, true}, 7);
    ASSERT_EQ(port.of("stop_loop").size(), 1u);
    EXPECT_EQ(sounds.fire_loops[7].loop, 0u);
    stop_remote_fire_loop(sounds, {&port, true}, 200);  // out of range: ignored
}

// The port decides how a tool sounds: a known fire loop cue gives one lasting loop, and otherwise
// each shot is a sound of its own.
TEST_F(RemoteFixture, ARemoteShotSoundsOnceAsItsToolAndSkinSay) {
    constexpr std::uint8_t looped = 6;
    constexpr std::uint8_t single = 17;
    // Cues are keyed as tool times 16 plus the cue, so tool 6 gives 96. Tool 17 has no such entry
    // and therefore fires single shots.
    port.weapon_cues.insert(looped * 16u);  // a fire loop
    const network::RemotePlayerReplica& shooter = *roster.player(7);

    play_remote_shot(sounds, {&port, true}, shooter, single, 3, {}, 10);
    ASSERT_EQ(port.of("shoot").size(), 1u);
    EXPECT_EQ(port.of("shoot")[0].id, single);
    EXPECT_FLOAT_EQ(port.of("shoot")[0].gain, 0.5f);
    EXPECT_FLOAT_EQ(port.of("shoot")[0].position.y, 4.0f);

    port.calls.clear();
    play_remote_shot(sounds, {&port, true}, shooter, looped, 3, {}, 10);
    play_remote_shot(sounds, {&port, true}, shooter, looped, 4, {}, 12);
    ASSERT_EQ(port.of("start_weapon_loop").size(), 1u) << "one loop for a held burst";
    // Each shot updates the loop, including the one that started it, hence two updates for one
    // start.
    EXPECT_EQ(port.of("update_loop").size(), 2u);
    EXPECT_TRUE(port.of("shoot").empty());
    EXPECT_EQ(sounds.fire_loops[7].tool, looped);
    // Follows the latest shot, 12 and not 10, because the end of the loop is judged against this
    // number.
    EXPECT_EQ(sounds.fire_loops[7].last_shot_update, 12);

    // A skin with its own fire sound ends the loop and plays instead.
    port.calls.clear();
    port.cosmetic_fire = true;
    play_remote_shot(sounds, {&port, true}, shooter, looped, 5, "desert-rifle", 13);
    EXPECT_EQ(port.of("stop_loop").size(), 1u);
    ASSERT_EQ(port.of("shoot").size(), 1u);
    EXPECT_EQ(port.of("shoot")[0].name, "desert-rifle");
    EXPECT_EQ(sounds.fire_loops[7].loop, 0u);

    port.calls.clear();
    play_remote_shot(sounds, {&port, false}, shooter, looped, 5, {}, 13);
    EXPECT_TRUE(port.calls.empty()) << "nothing without audio";
}

// The loop starts with a shot in update 12. Releasing the trigger ends it only in a later update,
// so 12 keeps it and 13 ends it. Changing the tool or dying ends it at once, even in update 12
// with the trigger held.
TEST_F(RemoteFixture, ARemoteFireLoopEndsWhenItsTriggerLetsGoPastItsLastShot) {
    constexpr std::uint8_t looped = 6;
    port.weapon_cues.insert(looped * 16u);
    struct Case {
        const char* name;
        std::uint8_t action_flags;  // bit 0 the trigger
        std::int16_t health;
        std::uint8_t tool;
        std::int32_t update;
        bool ends;
    };
    const Case cases[] = {
        {"trigger held", 0x01, 100, looped, 20, false},
        {"let go in the shot's own update", 0x00, 100, looped, 12, false},
        {"let go after the shot", 0x00, 100, looped, 13, true},
        {"another tool in hand", 0x01, 100, 17, 12, true},
        {"dead", 0x01, 0, looped, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteCharacterSounds fresh;
        // The roster is shared by all rows, so health, trigger and tool are restored here;
        // otherwise the dead row's zero health, for example, would carry over to any row after it.
        test::update_roster_player(roster, 7, {3, 4, 5}, 100, 0x01, 0, looped);
        play_remote_shot(fresh, {&port, true}, *roster.player(7), looped, 1, {}, 12);
        ASSERT_NE(fresh.fire_loops[7].loop, 0u);
        // Drops the calls made by the shot, so the counts below belong to the follow step alone.
        port.calls.clear();
        // The player also moves from x = 3 to x = 6, which lets a loop that goes on prove that it
        // follows.
        test::update_roster_player(roster, 7, {6, 4, 5}, c.health, c.action_flags, 0, c.tool);
        follow_remote_fire_loop(fresh, {&port, true}, *roster.player(7), c.update);
        const auto tails = port.of("stop_loop_tail");
        if (!c.ends) {
            EXPECT_TRUE(tails.empty());
            ASSERT_EQ(port.of("update_loop").size(), 1u);
            EXPECT_FLOAT_EQ(port.of("update_loop")[0].position.x, 6.0f) << "it moves along";
            continue;
        }
        ASSERT_EQ(tails.size(), 1u);
        EXPECT_EQ(tails[0].cue, static_cast<std::uint8_t>(world::WeaponCue::fire_tail));
        // The tail belongs to the tool that was looping, 6, even in the row where the player now
        // holds 17.
        EXPECT_EQ(tails[0].name, std::to_string(looped));
        EXPECT_EQ(fresh.fire_loops[7].loop, 0u);
        EXPECT_EQ(fresh.fire_loops[7].last_shot_update, -1);
    }
}

}  // namespace
}  // namespace quarrion::frontend
