/*
 * Checks the plain functions behind sound groups: a group name becomes a list of file stems, a
 * pitch range and a seed become a playback ratio, and an exploding tool becomes a cue. They fit
 * together, since a cue's name is what gets expanded and its two pitches are the range drawn from.
 * No audio device or asset file is needed.
 */
#include "audio/sound_group.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "world/sound/retail_cue.h"

namespace quarrion::audio {
namespace {

// A name expands only when it ends in two three-digit numbers, the first at least 001 and not
// above the second. From 001 the end may be at most 033, so 001-034 stays a single stem. A name
// that does not qualify is returned whole, and an empty name gives no stems.
TEST(SoundGroup, ExpandsOnlyWellFormedRanges) {
    struct Case {
        const char* name;
        std::vector<std::string> stems;
    };
    const Case cases[] = {
        {"", {}},
        {"bullet_break_001-004",
         {"bullet_break_001", "bullet_break_002", "bullet_break_003", "bullet_break_004"}},
        {"des_imp_small_water_001-002", {"des_imp_small_water_001", "des_imp_small_water_002"}},
        {"a-7_010-010", {"a-7_010"}},
        {"001-002", {"001", "002"}},
        {"x_004-001", {"x_004-001"}},
        {"x_000-003", {"x_000-003"}},
        {"x_001-034", {"x_001-034"}},
        {"x_01-02", {"x_01-02"}},
        {"x_001-0040", {"x_001-0040"}},
        {"explode", {"explode"}},
        {"JP_ignite", {"JP_ignite"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sound_group_stems(c.name), c.stems) << c.name;
    const std::vector<std::string> widest = sound_group_stems("s_001-033");
    ASSERT_EQ(widest.size(), 33u);
    EXPECT_EQ(widest.back(), "s_033");
}

TEST(SoundGroup, PitchRatioDrawsThousandthsOfAnOctave) {
    // The bounds are semitones: 0.8 / 12 = 0.0667 octave, cut to 66 thousandths. That gives 133
    // steps from -66 to 66, so seed 0 is the lowest, 66 is unpitched and 132 the highest.
    EXPECT_FLOAT_EQ(retail_sound_pitch_ratio(-0.8f, 0.8f, 0), std::exp2(-0.066f));
    EXPECT_FLOAT_EQ(retail_sound_pitch_ratio(-0.8f, 0.8f, 66), 1.0f);
    EXPECT_FLOAT_EQ(retail_sound_pitch_ratio(-0.8f, 0.8f, 132), std::exp2(0.066f));
    EXPECT_FLOAT_EQ(retail_sound_pitch_ratio(0.8f, -0.8f, 7),
                    retail_sound_pitch_ratio(-0.8f, 0.8f, 7));
    std::set<float> values;
    for (std::uint32_t seed = 0; seed < 1000; ++seed) {
        values.insert(retail_sound_pitch_ratio(-0.8f, 0.8f, seed));
    }
    EXPECT_EQ(values.size(), 133u);
    // Equal bounds leave nothing to draw, so the ratio is the exact 2 / 12 octave, not cut to
    // thousandths, for every seed here.
    for (std::uint32_t seed : {0u, 5u, 4000000000u}) {
        EXPECT_FLOAT_EQ(retail_sound_pitch_ratio(2.0f, 2.0f, seed), std::exp2(2.0f / 12.0f));
    }
    // A bound that is not finite gives the unpitched ratio.
    EXPECT_EQ(retail_sound_pitch_ratio(NAN, 1.0f, 3), 1.0f);
    EXPECT_EQ(retail_sound_pitch_ratio(0.0f, INFINITY, 3), 1.0f);
}

TEST(SoundGroup, NamedCues) {
    EXPECT_EQ(world::turret_rocket_shoot_cue.name, "turr_rocketshoot");
    EXPECT_EQ(world::grenade_bounce_cue.pitch_low, -0.8f);
    EXPECT_EQ(world::grenade_bounce_cue.pitch_high, 0.8f);
    EXPECT_EQ(world::build_light_cue.name, "build_light");
    EXPECT_EQ(world::build_error_cue.pitch_high, 0.0f);
}

TEST(SoundGroup, ExplosionSounds) {
    struct Case {
        std::uint8_t tool;
        bool underwater;
        const char* name;
        // Half the width of a range centred on zero; 0 means the sound always plays unpitched.
        float detune;
    };
    const Case cases[] = {
        {16, false, "explode", 0.8f},
        {16, true, "waterexplode", 0.8f},
        {20, true, "turr_rocketexplode_water", 0.8f},
        {46, false, "rocket_trip_explode", 0.8f},
        {54, true, "Zhq_soundfx_PLAYER_specialist_wpn_chem_bomb_water_001-003", 0.0f},
        {59, false, "Zhq_soundfx_PLAYER_miner_wpn_C4_explode_001-003", 0.0f},
    };
    for (const Case& c : cases) {
        const world::RetailCue cue = retail_explosion_sound(c.tool, c.underwater);
        EXPECT_EQ(cue.name, c.name) << int(c.tool);
        EXPECT_EQ(cue.pitch_low, -c.detune);
        EXPECT_EQ(cue.pitch_high, c.detune);
    }
    // The chemical bomb has three wet variants against five dry ones.
    EXPECT_EQ(sound_group_stems(retail_explosion_sound(54, true).name).size(), 3u);
    EXPECT_EQ(sound_group_stems(retail_explosion_sound(54, false).name).size(), 5u);
}

}  // namespace
}  // namespace quarrion::audio
