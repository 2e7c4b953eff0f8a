/*
 * Checks the sounds that belong to tools and skins: groups loaded from files at start, the seeded
 * pitch of each play, looping sounds with their handles, and the cosmetic sounds found beside the
 * asset folder. Most tests share one prepared tree and pass a FakeOpenAl, whose list of plays
 * gives the buffer, gain and pitch to compare. The list keeps the order of the calls, and pitch
 * depends on how many draws came before, so calls cannot be reordered or added without changing
 * the expected values.
 */
#include <AL/al.h>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "audio/openal_frontend_audio.h"
#include "audio/sound_group.h"
#include "tests/audio/fake_openal.h"
#include "tests/audio/ogg_fixture.h"
#include "tests/support/temp_dir.h"

namespace quarrion::audio {
namespace {

using testing::FakeOpenAl;
using testing::TempDir;

// Adds a few weapon and cosmetic files to the built-in tree, once for the suite. All of them hold
// the same short tone, so these tests tell sounds apart by buffer and not by content.
class WeaponSounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tree = new TempDir;
        const std::filesystem::path assets = tree->path() / "assets";
        testing::write_builtin_sound_tree(assets);
        const std::vector<std::uint8_t> tone = testing::encode_tone({});
        for (const char* stem : {"classic_semishoot", "smg_fire_loop", "smg_fire_tail", "woosh",
                                 "empty", "Zhq_soundfx_PLAYER_shared_wpn_melee_swipe_001",
                                 "Zhq_soundfx_PLAYER_shared_wpn_melee_swipe_002",
                                 "Zhq_soundfx_PLAYER_shared_wpn_melee_swipe_005"}) {
            testing::write_bytes(assets / "sounds" / (std::string(stem) + ".ogg"), tone);
        }
        // Only the first of the two files named by the gold_shot_001-002 group is written, so the
        // group has to work with a gap.
        testing::write_bytes(tree->path() / "client/cosmetics/sounds/gold_shot_001.ogg", tone);
        testing::write_bytes(tree->path() / "client/cosmetics/sounds/gold_reload.ogg", tone);
        // The id gold appears twice with different gains to show which entry counts, and its raise
        // cue names a file that does not exist.
        tree->write("client/cosmetics/weapon-presentation.json", R"({"weapons": [
            {"id": "gold", "fire_gain": 0.5, "fire_samples": ["gold_shot_001-002"],
             "cues": {"reload": ["gold_reload"], "raise": ["missing"]}},
            {"id": "gold", "fire_gain": 0.9, "fire_samples": ["gold_reload"],
             "cues": {"reload": ["gold_reload"]}}]})");
    }
    static void TearDownTestSuite() {
        delete tree;
        tree = nullptr;
    }
    static OpenAlFrontendAudioConfig config() {
        OpenAlFrontendAudioConfig c;
        c.asset_root = tree->path() / "assets";
        return c;
    }
    static TempDir* tree;
};
TempDir* WeaponSounds::tree = nullptr;

constexpr std::uint8_t rifle = 6, smg = 7, spade = 2, grenade = 11, riotstick = 49, block = 5;

TEST_F(WeaponSounds, GroupsLoadAtStartAndPlayWithSeededPitch) {
    FakeOpenAl fake;
    OpenAlFrontendAudio audio(config(), fake.api);
    // Groups are loaded by start, so before it even a tool with sounds has none.
    EXPECT_FALSE(audio.has_weapon_cue(smg, world::WeaponCue::fire_loop));
    ASSERT_TRUE(audio.start()) << audio.last_error();
    EXPECT_TRUE(audio.has_weapon_cue(smg, world::WeaponCue::fire_loop));
    EXPECT_TRUE(audio.has_weapon_cue(riotstick, world::WeaponCue::swing));
    EXPECT_FALSE(audio.has_weapon_cue(block, world::WeaponCue::swing));
    // A tool id of 65 and a cue value of 13 must simply be answered with false.
    EXPECT_FALSE(audio.has_weapon_cue(65, world::WeaponCue::swing));
    EXPECT_FALSE(audio.has_weapon_cue(smg, static_cast<world::WeaponCue>(13)));

    // n = 1: seed = (6 << 16) ^ 3 ^ low32(1 * 0x7F4A7C15).
    audio.play_weapon_shoot(rifle, 3, {}, 1.0f, true, SpatialSoundProfile::local, "");
    ASSERT_EQ(fake.plays.size(), 1u);
    // The tool, the variant and the running number of the play all enter the seed, here
    // 0x7F4C7C16. Its remainder by the 133 steps is 13, so the pitch is 13 - 66 = -53 thousandths
    // of an octave, about 0.964.
    const std::uint32_t seed = (6u << 16) ^ 3u ^ 0x7F4A7C15u;
    EXPECT_FLOAT_EQ(fake.plays[0].pitch, retail_sound_pitch_ratio(-0.8f, 0.8f, seed));
    // Swing of a spade: "woosh" with +-0.4; variants pick list entries in turn.
    audio.play_weapon_cue(spade, world::WeaponCue::swing, 0, {}, 1.0f, true,
                          SpatialSoundProfile::local);
    // This is the second play, so the constant is doubled. The range of 0.4 semitones gives 33
    // thousandths each way, or 67 steps; the seed leaves 45, so the pitch is 12 thousandths up,
    // about 1.008.
    const std::uint32_t seed2 = (2u << 16) ^ static_cast<std::uint32_t>(2ull * 0x7F4A7C15ull);
    EXPECT_FLOAT_EQ(fake.plays[1].pitch, retail_sound_pitch_ratio(-0.4f, 0.4f, seed2));
    // Three of the ten swipe files exist: variants 0 and 3 are the same sound.
    audio.play_weapon_cue(riotstick, world::WeaponCue::swing, 0, {}, 1, true,
                          SpatialSoundProfile::local);
    audio.play_weapon_cue(riotstick, world::WeaponCue::swing, 3, {}, 1, true,
                          SpatialSoundProfile::local);
    audio.play_weapon_cue(riotstick, world::WeaponCue::swing, 1, {}, 1, true,
                          SpatialSoundProfile::local);
    ASSERT_EQ(fake.plays.size(), 5u);
    // The variant counts through the files that were found, not the numbers in the name: 3 modulo
    // 3 is 0 again, while 1 is the next file.
    EXPECT_EQ(fake.plays[2].buffer, fake.plays[3].buffer);
    EXPECT_NE(fake.plays[2].buffer, fake.plays[4].buffer);
    // Nothing to play: nothing happens.
    audio.play_weapon_reload(block, 0, {}, 1, true);
    audio.play_weapon_cue(block, world::WeaponCue::dry_fire, 0, {}, 1, true,
                          SpatialSoundProfile::local);
    // The grenade's pin is the built-in file, loaded again as a group.
    EXPECT_TRUE(audio.has_weapon_cue(grenade, world::WeaponCue::pin));
    // The calls for the block added no play.
    EXPECT_EQ(fake.plays.size(), 5u);
}

// A start decodes files with the same bytes once; each file still plays a
// buffer of its own, holding its own sound.
TEST(WeaponSoundFiles, TheSameBytesPlayTheSameSoundAndOtherBytesTheirOwn) {
    // Uses a tree of its own, because the shared one has the same bytes in every swipe file and
    // this test needs one that differs.
    TempDir tree;
    const std::filesystem::path assets = tree.path() / "assets";
    testing::write_builtin_sound_tree(assets);
    const std::vector<std::uint8_t> short_tone = testing::encode_tone({.seconds = 0.05});
    const std::vector<std::uint8_t> long_tone = testing::encode_tone({.seconds = 0.4});
    const std::string swipe = "Zhq_soundfx_PLAYER_shared_wpn_melee_swipe_00";
    testing::write_bytes(assets / "sounds" / (swipe + "1.ogg"), short_tone);
    testing::write_bytes(assets / "sounds" / (swipe + "2.ogg"), short_tone);
    testing::write_bytes(assets / "sounds" / (swipe + "5.ogg"), long_tone);
    FakeOpenAl fake;
    OpenAlFrontendAudioConfig config;
    config.asset_root = assets;
    OpenAlFrontendAudio audio(config, fake.api);
    ASSERT_TRUE(audio.start()) << audio.last_error();
    constexpr std::uint8_t riotstick = 49;
    for (std::uint8_t variant = 0; variant < 3; ++variant) {
        audio.play_weapon_cue(riotstick, world::WeaponCue::swing, variant, {}, 1, true,
                              SpatialSoundProfile::local);
    }
    ASSERT_EQ(fake.plays.size(), 3u);
    const auto pcm_bytes = [&](std::size_t play) {
        // Asks OpenAL itself for the size, so this must run while the module is started and its
        // context is current.
        ALint size = 0;
        alGetBufferi(fake.plays[play].buffer, AL_SIZE, &size);
        return size;
    };
    EXPECT_NE(fake.plays[0].buffer, fake.plays[1].buffer);
    EXPECT_NE(fake.plays[1].buffer, fake.plays[2].buffer);
    EXPECT_GT(pcm_bytes(0), 0);
    EXPECT_EQ(pcm_bytes(0), pcm_bytes(1));
    // The long tone lasts eight times as long as the short one; asking for more than four times
    // leaves room for the codec while still showing that the buffers were not mixed up.
    EXPECT_GT(pcm_bytes(2), 4 * pcm_bytes(0));
    audio.stop();
}

TEST_F(WeaponSounds, CosmeticSoundsFirstPresentationWins) {
    FakeOpenAl fake;
    OpenAlFrontendAudio audio(config(), fake.api);
    ASSERT_TRUE(audio.start()) << audio.last_error();
    EXPECT_TRUE(audio.has_cosmetic_fire("gold"));
    // Cosmetic ids are matched with their case.
    EXPECT_FALSE(audio.has_cosmetic_fire("Gold"));
    audio.play_weapon_shoot(rifle, 0, {}, 0.8f, true, SpatialSoundProfile::local, "gold");
    ASSERT_EQ(fake.plays.size(), 1u);
    // The gain asked for is multiplied by the fire gain of the entry: 0.8 * 0.5 = 0.4. The second
    // gold entry would have given 0.72.
    EXPECT_FLOAT_EQ(fake.plays[0].gain, 0.4f);
    // The variant 1 is past the single reload file and wraps to it, so the cue still plays.
    EXPECT_TRUE(audio.play_cosmetic_cue("gold", "reload", 1, {}, 1, true));
    // A cue whose files are all missing and a cue the entry does not list both return false, which
    // lets the caller know that nothing was played.
    EXPECT_FALSE(audio.play_cosmetic_cue("gold", "raise", 0, {}, 1, true));
    EXPECT_FALSE(audio.play_cosmetic_cue("gold", "melee-miss", 0, {}, 1, true));
    EXPECT_EQ(fake.plays.size(), 2u);
    // Cosmetic cues play as recorded, without a drawn pitch.
    EXPECT_EQ(fake.plays[1].pitch, 1.0f);
}

TEST_F(WeaponSounds, LoopsTakeSlotsAndHandles) {
    FakeOpenAl fake;
    OpenAlFrontendAudio audio(config(), fake.api);
    ASSERT_TRUE(audio.start());
    std::vector<std::uint32_t> handles;
    for (int i = 0; i < 24; ++i) {
        handles.push_back(audio.start_weapon_loop(smg, world::WeaponCue::fire_loop, {}, 1, true,
                                                  SpatialSoundProfile::local));
        // Handles count up from 1, which leaves 0 free to mean that no loop was started.
        ASSERT_EQ(handles.back(), static_cast<std::uint32_t>(i + 1));
    }
    EXPECT_EQ(audio.active_loop_voices(), 24u);
    EXPECT_EQ(audio.start_weapon_loop(smg, world::WeaponCue::fire_loop, {}, 1, true,
                                      SpatialSoundProfile::local),
              0u);
    EXPECT_EQ(audio.last_error(), "OpenAL loop source pool is empty");
    // Taken after the loops have started, since their own plays are in the list too.
    const std::size_t before = fake.plays.size();
    // Index 3 holds handle 4. Stopping it frees one slot and plays the tail as a separate sound.
    audio.stop_weapon_loop(handles[3], smg, world::WeaponCue::fire_tail, {}, 1, true,
                           SpatialSoundProfile::local);
    EXPECT_EQ(audio.active_loop_voices(), 23u);
    EXPECT_EQ(fake.plays.size(), before + 1);  // the tail
    // The freed slot gets the new handle 25 and not 4 again, so an old handle cannot stop a later
    // loop. The refused attempt used up no number.
    EXPECT_EQ(audio.start_weapon_loop(smg, world::WeaponCue::fire_loop, {}, 1, true,
                                      SpatialSoundProfile::local),
              25u);
    // Far positioned loops are refused silently.
    audio.stop_weapon_loop(25);
    // A slot is free at this point, so the 0 comes from the distance of 90 and not from a full
    // pool.
    EXPECT_EQ(audio.start_weapon_loop(smg, world::WeaponCue::fire_loop, {90, 0, 0}, 1, false,
                                      SpatialSoundProfile::local),
              0u);
    audio.stop_all();
    EXPECT_EQ(audio.active_loop_voices(), 0u);
    audio.stop();
    // A new start begins the handles at 1 again, so handles kept from before a stop must be
    // dropped.
    ASSERT_TRUE(audio.start());
    EXPECT_EQ(audio.start_weapon_loop(smg, world::WeaponCue::fire_loop, {}, 1, true,
                                      SpatialSoundProfile::local),
              1u);
}

}  // namespace
}  // namespace quarrion::audio

namespace quarrion::audio {
namespace {

TEST_F(WeaponSounds, SkinSoundsStayInsideTheCosmeticsFolder) {
    const std::filesystem::path cosmetics = tree->path() / "client/cosmetics";
    // A valid sound file placed outside the cosmetics folder, so that a refusal below is due to
    // where it lies and not to what it holds.
    testing::write_bytes(tree->path() / "outside.ogg", testing::encode_tone({}));
    testing::write_bytes(cosmetics / "skins/a/shot.OGG", testing::encode_tone({}));
    std::filesystem::create_directories(cosmetics / "skins/b");
    std::error_code ec;
    std::filesystem::create_symlink(tree->path() / "outside.ogg", cosmetics / "skins/b/link.ogg",
                                    ec);
    // Without the link the refusal further down would prove nothing, so the test ends here if it
    // could not be made.
    ASSERT_FALSE(ec);
    OpenAlFrontendAudio audio(config());
    EXPECT_EQ(audio.preload_skin_sound(cosmetics / "sounds/gold_reload.ogg"), 0u);  // not started
    ASSERT_TRUE(audio.start());
    // The path goes through another folder and back, yet must give the same id as the direct path
    // below, so paths are compared after being resolved. Ids from 1000 up stay clear of the
    // built-in ones, which run from 1 to 53.
    const std::uint32_t id =
        audio.preload_skin_sound(cosmetics / "skins/../sounds/gold_reload.ogg");
    EXPECT_GE(id, 1000u);
    EXPECT_EQ(audio.preload_skin_sound(cosmetics / "sounds/gold_reload.ogg"), id);
    audio.play_skin_sound(id, 1.0f, 1.0f);
    EXPECT_EQ(audio.active_one_shot_voices(), 1u);
    // Copied into a string so that later calls cannot change the text being compared.
    const std::string before(audio.last_error());
    // Each path fails in its own way: climbing out with dots, lying outside directly, a link
    // inside that leads outside, and an upper-case extension. All return 0 and leave the last
    // error as it was.
    for (const std::filesystem::path& refused :
         {cosmetics / "../../outside.ogg", tree->path() / "outside.ogg",
          cosmetics / "skins/b/link.ogg", cosmetics / "skins/a/shot.OGG"}) {
        EXPECT_EQ(audio.preload_skin_sound(refused), 0u) << refused;
    }
    EXPECT_EQ(audio.last_error(), before);
    // Inside the tree but missing: the load fails and says why.
    EXPECT_EQ(audio.preload_skin_sound(cosmetics / "skins/none.ogg"), 0u);
    // Compares only the fixed first 25 characters, because the path and the system's message
    // follow.
    EXPECT_EQ(audio.last_error().substr(0, 25), "cannot stat audio asset '");
    // Starts at 1 so that the 0 expected below must come from the call. The file itself exists
    // inside the folder, which leaves the foreign thread as the reason for the refusal.
    std::uint32_t foreign = 1;
    std::thread([&] {
        foreign = audio.preload_skin_sound(cosmetics / "sounds/gold_shot_001.ogg");
    }).join();
    EXPECT_EQ(foreign, 0u);
}

}  // namespace
}  // namespace quarrion::audio
