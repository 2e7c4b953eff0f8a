/*
 * Pins the voice table and the timers that decide when a character speaks and which line it uses.
 * A bank found by class and voice goes to choose_voice_line with two random numbers and a
 * VoiceSelectionState that remembers what happened before. The spawn and periodic timers are
 * stepped with elapsed seconds and keep their remaining wait in a state the caller owns. Calls on
 * one state therefore depend on their order.
 */
#include "world/sound/class_voice.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quarrion::world {
namespace {

TEST(ClassVoiceTable, BanksFollowTheClassKinds) {
    ASSERT_EQ(class_voice_table().size(), 18u);
    for (std::size_t i = 0; i < 18; ++i)
        EXPECT_EQ(class_voice_table()[i].class_id, i);
    EXPECT_EQ(find_class_voice(18), nullptr);

    const ClassVoiceSet& soldier = *find_class_voice(0);
    EXPECT_EQ(soldier.bank(ClassVoice::Spawn).lines.size(), 6u);
    EXPECT_EQ(soldier.bank(ClassVoice::Spawn).chance, 25);
    EXPECT_TRUE(soldier.bank(ClassVoice::Jump).alternate);
    EXPECT_EQ(soldier.bank(ClassVoice::Death).lines.back(), "sol_death_vo_008");
    EXPECT_TRUE(soldier.bank(ClassVoice::Groan).lines.empty());
    // Values past FallHurt name the last bank.
    EXPECT_EQ(&soldier.bank(static_cast<ClassVoice>(9)), &soldier.bank(ClassVoice::FallHurt));

    const ClassVoiceSet& zombie = *find_class_voice(15);
    EXPECT_EQ(zombie.bank(ClassVoice::Groan).lines.back(), "vo_zombiegroan_016");
    EXPECT_EQ(zombie.bank(ClassVoice::Groan).chance, 100);
    EXPECT_TRUE(zombie.bank(ClassVoice::Jump).lines.empty());
    EXPECT_EQ(find_class_voice(5)->bank(ClassVoice::FallHurt).lines[0], "classic_fallhurt_vo");
    EXPECT_EQ(find_class_voice(17)->bank(ClassVoice::FallHurt).lines.back(),
              "Zhq_vox_MEDIC_emote_impact_fallen_008");
    EXPECT_EQ(find_class_voice(3)->bank(ClassVoice::Spawn).lines.size(), 4u);

    // Class 13 never says anything.
    VoiceSelectionState state;
    // Roll 0 gives every bank its best chance to pass, so the empty result comes from the bank and
    // not from an unlucky roll.
    for (int voice = 0; voice < 8; ++voice)
        EXPECT_TRUE(choose_voice_line(find_class_voice(13)->bank(static_cast<ClassVoice>(voice)), 0,
                                      0, state)
                        .empty());
}

TEST(ChooseVoiceLine, ChanceResiduesRepeatsAndAlternation) {
    const ClassVoiceBank spawn = find_class_voice(0)->bank(ClassVoice::Spawn);
    // A roll passes when its remainder by 101 is at most the chance: with chance 25, remainder 25
    // speaks and 26 stays silent. The largest k gives 4040000026, still below 2^32, so the
    // unsigned sum does not wrap and upset the remainder.
    for (std::uint32_t k : {0u, 1u, 40000000u}) {
        VoiceSelectionState pass, fail;
        EXPECT_FALSE(choose_voice_line(spawn, 101 * k + 25, 0, pass).empty()) << k;
        EXPECT_TRUE(choose_voice_line(spawn, 101 * k + 26, 0, fail).empty()) << k;
    }

    static constexpr std::string_view two[] = {"a", "b"};
    const ClassVoiceBank pair{two, 100, false};
    VoiceSelectionState state;
    EXPECT_EQ(choose_voice_line(pair, 0, 1, state), "b");
    // 3 mod 2 picks index 1 again, which is "b", so the choice has to move on to "a".
    EXPECT_EQ(choose_voice_line(pair, 0, 3, state), "a");  // never twice in a row

    const ClassVoiceBank jump = find_class_voice(1)->bank(ClassVoice::Jump);
    VoiceSelectionState jumps;
    EXPECT_FALSE(choose_voice_line(jump, 0, 0, jumps).empty());
    EXPECT_TRUE(choose_voice_line(jump, 0, 0, jumps).empty());  // skipped whatever the roll
    EXPECT_FALSE(choose_voice_line(jump, 0, 0, jumps).empty());
}

TEST(SpawnVoice, DelaysAndCues) {
    // The seed modulo 1001 is added to 1 s as thousandths: 1000 gives 2.0 s, and 1001 wraps round
    // to 1.0 s.
    EXPECT_DOUBLE_EQ(remote_spawn_voice_delay(1000), 2.0);
    EXPECT_DOUBLE_EQ(local_spawn_voice_delay(1001), 1.0);

    LocalSpawnVoiceState state;
    begin_local_spawn_voice(state, 2, 0.2);  // waits the shortest, 1 s
    EXPECT_FALSE(step_local_spawn_voice(state, 0.75));
    auto cue = step_local_spawn_voice(state, 0.25);
    ASSERT_TRUE(cue);
    EXPECT_EQ(cue->class_id, 2);
    EXPECT_TRUE(cue->class_changed);
    EXPECT_FALSE(step_local_spawn_voice(state, 5.0));  // once

    // The same state is used again with the same class, so class_changed is false this time; the
    // state must remember the class between two waits.
    begin_local_spawn_voice(state, 2, 5.0);  // waits the longest, 2 s
    EXPECT_FALSE(step_local_spawn_voice(state, 1.5));
    cue = step_local_spawn_voice(state, 0.5);
    ASSERT_TRUE(cue);
    EXPECT_FALSE(cue->class_changed);
}

TEST(PeriodicVoice, FirstStepArmsAndExactExhaustionFires) {
    PeriodicVoiceState state;
    EXPECT_FALSE(step_periodic_voice(state, 100.0, 0));  // arms 3.0 s
    EXPECT_DOUBLE_EQ(state.remaining, 3.0);
    EXPECT_FALSE(step_periodic_voice(state, 1.0, 999));
    EXPECT_TRUE(step_periodic_voice(state, 2.0, 999));  // exactly used up
    // The step that fires also arms the next wait from its own random number: 999 gives 6.0 s
    // where 0 gave 3.0 s.
    EXPECT_DOUBLE_EQ(state.remaining, 6.0);
}

}  // namespace
}  // namespace quarrion::world
