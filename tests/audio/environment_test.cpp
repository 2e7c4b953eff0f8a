/*
 * Checks how enclosed a listener is judged to be in a voxel map, how that estimate is smoothed,
 * and how the OpenAL frontend validates and stores volumes, listener poses and environment values.
 * The first test builds rooms with the box helper and needs no audio object. The second drives a
 * single frontend from before start, through calls from other threads, to after stop, so its steps
 * depend on their order.
 */
#include "audio/environment_estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "audio/openal_frontend_audio.h"
#include "tests/audio/ogg_fixture.h"
#include "tests/support/temp_dir.h"
#include "world/map/vxl_map.h"

namespace quarrion::audio {
namespace {

// A hollow box of solid cells around (100, 100, 100): walls at x and y
// distance `half`, a ceiling `up` cells above.
world::VxlMap box(std::uint32_t half, std::uint32_t up, bool ceiling, int walls) {
    // The bounds are unsigned, so half and up must not exceed 100 or the subtractions below would
    // wrap around.
    world::VxlMap map;
    const world::VxlColor grey{128, 128, 128};
    const std::uint32_t c = 100;
    for (std::uint32_t a = c - half; a <= c + half; ++a) {
        // Smaller z is higher: the walls run from the ceiling level at c - up down to two cells
        // below the centre.
        for (std::uint32_t z = c - up; z <= c + 2; ++z) {
            // The walls argument is a count from 0 to 4, and sides are added in the order low x,
            // high x, low y, high y.
            if (walls > 0) map.set_voxel(c - half, a, z, grey);
            if (walls > 1) map.set_voxel(c + half, a, z, grey);
            if (walls > 2) map.set_voxel(a, c - half, z, grey);
            if (walls > 3) map.set_voxel(a, c + half, z, grey);
        }
        if (ceiling) {
            // Together with the outer loop this fills the whole square; half = 6 gives 13 by 13
            // cells.
            for (std::uint32_t b = c - half; b <= c + half; ++b)
                map.set_voxel(a, b, c - up, grey);
        }
    }
    return map;
}

TEST(EnvironmentEstimate, OpenUnlessCeilingAndWallsClose) {
    // The half offsets place the listener in the middle of cell (100, 100, 100), the centre of
    // each box.
    const SoundPosition listener{100.5f, 100.5f, 100.5f};
    const world::VxlMap empty;
    const EnvironmentAudioState open = estimate_environment_audio(empty, listener);
    EXPECT_EQ(open.decay_seconds, 1.0f);
    EXPECT_EQ(open.enclosure, 0.0f);
    // Walls without a ceiling are open.
    EXPECT_EQ(estimate_environment_audio(box(6, 8, false, 4), listener).enclosure, 0.0f);
    // A closed room: every wall ray hits within 40 cells.
    const EnvironmentAudioState room = estimate_environment_audio(box(6, 8, true, 4), listener);
    // Four near walls under a ceiling give the full enclosure of 1, and the reverb gain for that
    // is 0.1. The decay is only held to a range.
    EXPECT_FLOAT_EQ(room.enclosure, 1.0f);
    EXPECT_FLOAT_EQ(room.reverb_gain, 0.1f);
    EXPECT_GT(room.decay_seconds, 0.5f);
    EXPECT_LE(room.decay_seconds, 2.2f);
    // Walls and a high ceiling beyond 40 cells along the wall rays do not count.
    EXPECT_EQ(estimate_environment_audio(box(45, 30, true, 4), listener).enclosure, 0.0f);

    // One step moves each value 3 percent of the way to its target: 1.0 + 0.03 * (2.0 - 1.0) =
    // 1.03 for decay and 0.03 * 1.0 for enclosure.
    EnvironmentAudioState smoothed{1.0f, 0.0f, 0.0f};
    smoothed = smooth_environment_audio(smoothed, {2.0f, 0.1f, 1.0f});
    EXPECT_FLOAT_EQ(smoothed.decay_seconds, 1.03f);
    EXPECT_FLOAT_EQ(smoothed.enclosure, 0.03f);
}

TEST(ListenerAndVolumes, ChecksAndStoredValues) {
    testing::TempDir dir;
    testing::write_builtin_sound_tree(dir / "assets");
    OpenAlFrontendAudioConfig config;
    config.asset_root = dir / "assets";
    OpenAlFrontendAudio audio(config);
    // Bad input is repaired rather than refused: a NaN decay becomes 1, a negative gain 0 and an
    // enclosure of 7 is cut to 1. This already works before start.
    audio.apply_environment_audio({NAN, -1.0f, 7.0f});
    EXPECT_EQ(audio.environment_audio().decay_seconds, 1.0f);
    EXPECT_EQ(audio.environment_audio().reverb_gain, 0.0f);
    EXPECT_EQ(audio.environment_audio().enclosure, 1.0f);
    EXPECT_TRUE(audio.set_master_volume(0.25f));
    EXPECT_EQ(audio.master_volume(), 0.25f);
    EXPECT_FALSE(audio.set_music_volume(1.5f));
    EXPECT_EQ(audio.last_error(), "music volume must be finite and within 0..1");
    EXPECT_FALSE(audio.set_master_volume(NAN));
    EXPECT_EQ(audio.last_error(), "master volume must be finite and within 0..1");
    // The vectors are valid, so the error can only come from the frontend not being started.
    audio.set_listener_pose({}, {-1, 0, 0}, {0, 0, -1});
    EXPECT_EQ(audio.last_error(), "OpenAL frontend audio is not started");

    ASSERT_TRUE(audio.start());
    // The forward vector has length 0.5 while the rest of the pose is fine, so a direction that is
    // not of unit length is refused.
    audio.set_listener_pose({}, {0.5f, 0, 0}, {0, 0, -1});
    EXPECT_EQ(audio.last_error(), "invalid OpenAL listener pose");
    audio.set_listener({NAN, 0, 0});
    EXPECT_EQ(audio.last_error(), "invalid OpenAL listener position");
    EXPECT_TRUE(audio.set_music_volume(0.5f));
    EXPECT_EQ(audio.music_volume(), 0.5f);
    // A successful change clears the error left by the rejected position.
    EXPECT_EQ(audio.last_error(), "");
    // The value is in range, so only the calling thread is at fault. Joining first makes sure the
    // error has been written before it is read here.
    std::thread([&] { EXPECT_FALSE(audio.set_master_volume(0.5f)); }).join();
    EXPECT_EQ(audio.last_error(), "OpenAL master volume changed from a non-owner thread");
    std::thread([&] { audio.set_listener({1, 2, 3}); }).join();
    EXPECT_EQ(audio.last_error(), "OpenAL listener changed from non-owner thread");
    // The listener position moves the hearing cut.
    audio.set_listener_pose({200, 0, 0}, {-1, 0, 0}, {0, 0, -1});
    // This sound is 200 from the listener and gets no voice, while the next one at x = 170 is 30
    // away and does. Measured from the origin, the first would be at distance 0.
    audio.play_one_shot(9, {0, 0, 0}, 1.0f);
    EXPECT_EQ(audio.active_one_shot_voices(), 0u);
    audio.play_one_shot(9, {170, 0, 0}, 1.0f);
    EXPECT_EQ(audio.active_one_shot_voices(), 1u);
    audio.apply_environment_audio({2.0f, 0.5f, 0.5f});
    EXPECT_EQ(audio.environment_audio().reverb_gain, 0.5f);
    // Stopping resets the environment values but keeps the master volume, still 0.25 from before
    // start because the other thread's change was refused.
    audio.stop();
    EXPECT_EQ(audio.environment_audio().enclosure, 0.0f);
    EXPECT_EQ(audio.master_volume(), 0.25f);
}

}  // namespace
}  // namespace quarrion::audio
