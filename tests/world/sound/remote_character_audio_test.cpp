/*
 * Derives the sounds of a remote character from the snapshots received for it.
 * observe_remote_character_audio compares each snapshot with what the state remembers and reports
 * jumps, landings, hurt and death, while tick_remote_character_audio advances the timers for the
 * spawn shout and the groans. Both share one RemoteCharacterAudioState and return a bounded event
 * list. A life must have begun, by the first observation or by begin_remote_character_life, before
 * changes mean anything.
 */
#include "world/sound/remote_character_audio.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarrion::world {
namespace {

using Events = std::vector<std::pair<MovementSound, ClassVoice>>;

// Keeps only the movement and the voice of each event, in their order, so that a whole list can be
// compared at once.
Events flatten(const CharacterAudioEvents& list) {
    Events events;
    for (const CharacterAudioEvent& e : list.events())
        events.emplace_back(e.movement, e.voice);
    return events;
}

// Positive velocity points down: the tests use -0.3 for a jump and 0.5 for a fall. Life and class
// are fixed, so samples sent to one state belong to the same life and the spawn delay can be
// worked out.
RemoteCharacterAudioSnapshot snapshot(double v, std::int16_t health = 100,
                                      std::uint16_t input = 0) {
    RemoteCharacterAudioSnapshot s;
    s.life = 3;
    s.class_id = 1;
    s.health = health;
    s.input_flags = input;
    s.vertical_velocity = v;
    return s;
}

TEST(RemoteCharacterAudio, NewLifeArmsTheSpawnShout) {
    RemoteCharacterAudioState state;
    EXPECT_TRUE(observe_remote_character_audio(state, snapshot(0.0)).events().empty());
    EXPECT_TRUE(state.spawn_voice_pending);
    // (class 1 + life 3) mod 1001 / 1000 + 1 = 1.004 s.
    EXPECT_DOUBLE_EQ(state.spawn_delay, 1.004);
    EXPECT_TRUE(tick_remote_character_audio(state, 1.0, 0).events().empty());
    EXPECT_EQ(flatten(tick_remote_character_audio(state, 0.01, 0)),
              (Events{{MovementSound::none, ClassVoice::Spawn}}));
    EXPECT_TRUE(tick_remote_character_audio(state, 0.5, 0).events().empty());

    RemoteCharacterAudioState dead;
    // Health 0 at the start of a life means a dead character, which must not shout.
    begin_remote_character_life(dead, snapshot(0.0, 0), 1.0);
    EXPECT_FALSE(dead.spawn_voice_pending);
}

TEST(RemoteCharacterAudio, JumpFallLandAndDeath) {
    RemoteCharacterAudioState state;
    begin_remote_character_life(state, snapshot(0.0), 2.0);
    // Bit 4 of the input flags is the jump. It counts once, on its rising edge, so sending the
    // same sample again gives no events.
    EXPECT_EQ(flatten(observe_remote_character_audio(state, snapshot(-0.3, 100, 1u << 4))),
              (Events{{MovementSound::jump, ClassVoice::NoVoice},
                      {MovementSound::none, ClassVoice::Jump}}));
    EXPECT_TRUE(
        observe_remote_character_audio(state, snapshot(-0.3, 100, 1u << 4)).events().empty());

    // A fall of 0.5 lands with impact on the second still sample; the health
    // lost during the fall adds the hurt thud.
    RemoteCharacterAudioState fall;
    begin_remote_character_life(fall, snapshot(0.0), 2.0);
    observe_remote_character_audio(fall, snapshot(0.5));
    // The loss from 100 to 80 has to be remembered until the landing, because the two still
    // samples both carry 80 and show no change.
    observe_remote_character_audio(fall, snapshot(0.5, 80));
    EXPECT_TRUE(observe_remote_character_audio(fall, snapshot(0.0, 80)).events().empty());
    EXPECT_EQ(flatten(observe_remote_character_audio(fall, snapshot(0.0, 80))),
              (Events{{MovementSound::land, ClassVoice::NoVoice},
                      {MovementSound::none, ClassVoice::Land},
                      {MovementSound::fall_hurt, ClassVoice::NoVoice},
                      {MovementSound::none, ClassVoice::FallHurt}}));

    RemoteCharacterAudioState step_down;
    begin_remote_character_life(step_down, snapshot(0.0), 2.0);
    // A fall speed of 0.1 is too small for an impact, so even the second still sample stays
    // silent.
    observe_remote_character_audio(step_down, snapshot(0.1));
    observe_remote_character_audio(step_down, snapshot(0.0));
    EXPECT_TRUE(observe_remote_character_audio(step_down, snapshot(0.0)).events().empty());

    RemoteCharacterAudioState dying;
    begin_remote_character_life(dying, snapshot(0.0, 40), 2.0);
    EXPECT_EQ(flatten(observe_remote_character_audio(dying, snapshot(0.0, 0))),
              (Events{{MovementSound::none, ClassVoice::Death}}));
    EXPECT_TRUE(observe_remote_character_audio(dying, snapshot(0.0, 0)).events().empty());
    EXPECT_FALSE(dying.spawn_voice_pending);
    // 3 s is longer than the 2 s spawn wait, so the silence shows that death cancelled the shout.
    EXPECT_TRUE(tick_remote_character_audio(dying, 3.0, 0).events().empty());
}

TEST(RemoteCharacterAudio, ZombieGroansAndTheEventCap) {
    RemoteCharacterAudioSnapshot zombie = snapshot(0.0);
    zombie.class_id = 4;
    RemoteCharacterAudioState state;
    begin_remote_character_life(state, zombie, 1.0);
    state.spawn_voice_pending = false;
    int groans = 0;
    // 600 ticks make 10 s. With waits of 3 to 6 s that leaves room for one to three groans, and
    // tick 0 can only arm the timer.
    for (int tick = 0; tick < 600; ++tick) {
        const auto events = tick_remote_character_audio(state, 1.0 / 60.0, 500u + tick);
        for (const auto& e : events.events()) {
            if (e.voice == ClassVoice::Groan) {
                EXPECT_GT(tick, 0);
                ++groans;
            }
        }
    }
    EXPECT_GE(groans, 1);
    EXPECT_LE(groans, 3);

    CharacterAudioEvents list;
    for (int i = 0; i < 10; ++i)
        list.add_movement(MovementSound::footstep);
    // The list may reach its capacity but never pass it, however many events are added.
    list.add_voice(ClassVoice::NoVoice, true);
    EXPECT_EQ(list.events().size(), CharacterAudioEvents::capacity);
}

}  // namespace
}  // namespace quarrion::world
