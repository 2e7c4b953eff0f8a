/*
 * Drives OpenAlFrontendAudio through requests for sounds by file name: such a request queues a
 * background decode, tick() collects the finished PCM, and what was asked for plays then or, once
 * the file is resident, at once. The fixture gives each test its own copy of a generated asset
 * tree, to which the test adds the files it needs. Most tests pass in the API of a FakeOpenAl,
 * which counts buffers, records plays and can hold the module's clock still. That fake is declared
 * before the module so that it outlives it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/ogg_decode.h"
#include "audio/openal_frontend_audio.h"
#include "tests/audio/fake_openal.h"
#include "tests/audio/ogg_fixture.h"
#include "tests/support/temp_dir.h"

namespace quarrion::audio {
namespace {

using testing::encode_tone;
using testing::FakeOpenAl;
using testing::TempDir;
using testing::write_bytes;

// The asset tree is encoded once for the whole suite and copied for each test, so a test may add
// or spoil files without another one seeing it.
class NamedSounds : public ::testing::Test {
protected:
    // Relies on SetUpTestSuite having filled the shared tree, which GoogleTest runs before it
    // constructs the first fixture.
    NamedSounds() {
        std::filesystem::copy(tree->path(), dir.path(), std::filesystem::copy_options::recursive);
        config.asset_root = dir / "assets";
    }
    static void SetUpTestSuite() {
        tree = new TempDir;
        testing::write_builtin_sound_tree(tree->path() / "assets");
    }
    static void TearDownTestSuite() {
        delete tree;
        tree = nullptr;
    }

    // Returns the full path of the new file. An existing file of that name is replaced.
    std::filesystem::path add(const std::string& relative, const testing::ToneSpec& spec = {}) {
        const std::filesystem::path file = dir / "assets" / relative;
        write_bytes(file, encode_tone(spec));
        return file;
    }

    // Ticks until every background decode has been collected.
    static void collect(OpenAlFrontendAudio& audio) {
        // The deadline turns a decode that never finishes into a failed assertion instead of a
        // hung run. A failed ASSERT here leaves only this helper, and the calling test goes on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (audio.pending_named_decodes() != 0 && std::chrono::steady_clock::now() < deadline) {
            ASSERT_EQ(audio.tick({}), 0);
            std::this_thread::yield();
        }
        ASSERT_EQ(audio.pending_named_decodes(), 0u);
    }

    static TempDir* tree;
    TempDir dir;
    OpenAlFrontendAudioConfig config;
};
TempDir* NamedSounds::tree = nullptr;

TEST_F(NamedSounds, OnlySafeNamesOfExistingFiles) {
    OpenAlFrontendAudio audio(config);
    EXPECT_FALSE(audio.preload_named_ambience("bed"));  // not started: no message
    EXPECT_EQ(audio.last_error(), "");
    ASSERT_TRUE(audio.start());
    // Refused by name alone, before any file is looked for: the empty name, one of 97 characters,
    // and names with a dot, a slash or a space.
    for (const std::string& name :
         {std::string(), std::string(97, 'a'), std::string("."), std::string("/"),
          std::string(".."), std::string("a.b"), std::string("../music/x"), std::string("a b")}) {
        audio.stop_all();
        EXPECT_FALSE(audio.preload_named_ambience(name)) << name;
        EXPECT_EQ(audio.last_error(), "unsafe asynchronous audio resource") << name;
    }
    EXPECT_FALSE(audio.play_named_one_shot("", {}, 1, true, 0, 0.15f, false, 1, true));
    EXPECT_FALSE(audio.play_named_ambient_one_shot(std::string(97, 'b'), {}, 1, true, 0, 0));
    EXPECT_EQ(audio.last_error(), "unsafe asynchronous audio resource");
    // 96 characters is the longest name that passes, so this request gets as far as the missing
    // file and the message changes.
    EXPECT_FALSE(audio.preload_named_ambience(std::string(96, 'a')));
    // The suffix is appended with += because operator/ would make ".ogg" a path component of its
    // own.
    std::filesystem::path missing = dir / "assets/ambients" / std::string(96, 'a');
    missing += ".ogg";
    EXPECT_EQ(audio.last_error(),
              std::string("named audio resource is unavailable: ").append(path_utf8(missing)));
}

TEST_F(NamedSounds, OneDecodeServesEveryRequestOfAFile) {
    FakeOpenAl fake;
    add("ambients/bed.ogg", {2, 22050, 0.5, 220.0, 0.5});
    OpenAlFrontendAudio audio(config, fake.api);
    ASSERT_TRUE(audio.start());
    // Counted after start(), so that buffers made while starting do not blur the comparison below.
    const int buffers = fake.buffers_generated;
    EXPECT_TRUE(audio.preload_named_ambience("bed"));
    // The second request finds the first one's decode still pending and joins it, which leaves one
    // pending decode and later one new buffer.
    EXPECT_TRUE(audio.preload_named_ambience_async("bed"));
    EXPECT_EQ(audio.pending_named_decodes(), 1u);
    collect(audio);
    EXPECT_EQ(fake.buffers_generated, buffers + 1);
    // Half a second at 22,050 Hz is 11,025 frames, times two channels and two bytes a sample:
    // 44,100 bytes.
    EXPECT_EQ(audio.resident_music_ambience_bytes(), 2u * 11025u * 2u);
    EXPECT_TRUE(audio.preload_named_ambience("bed"));
    EXPECT_EQ(audio.pending_named_decodes(), 0u);
    ASSERT_TRUE(audio.play_named_ambience("bed", 1.0f, 0.0f)) << audio.last_error();
}

TEST_F(NamedSounds, FailedDecodeIsReportedAndTriedAgain) {
    const auto bad = dir.write("assets/ambients/bad.ogg", "not a sound at all");
    OpenAlFrontendAudio audio(config);
    ASSERT_TRUE(audio.start());
    // The request succeeds because the file exists. That its content is no sound shows only when
    // the decode is collected.
    EXPECT_TRUE(audio.play_named_ambience("bad", 1.0f, 0.0f));
    collect(audio);
    EXPECT_EQ(audio.last_error(),
              "cannot decode '" + path_utf8(bad) + "': missing OGG capture pattern");
    EXPECT_EQ(audio.resident_music_ambience_bytes(), 0u);
    // A failure is not remembered against the file: asking again queues a fresh decode.
    EXPECT_TRUE(audio.preload_named_ambience("bad"));
    EXPECT_EQ(audio.pending_named_decodes(), 1u);
}

TEST_F(NamedSounds, ParkedOneShotsAreBoundedAndDated) {
    FakeOpenAl fake;
    add("sounds/shot.ogg");
    add("sounds/late.ogg");
    add("sounds/timely.ogg");
    OpenAlFrontendAudio audio(config, fake.api);
    ASSERT_TRUE(audio.start());
    // The clock stands while the shots wait for their decode, however long a
    // busy machine takes over it: none of them grows too old to play.
    fake.now = std::chrono::steady_clock::now();
    // Gains run from 0.01 to 0.65 and tell the shots apart. All 65 requests are accepted, but only
    // 64 can wait, so the oldest is dropped and the first one heard has gain 0.02.
    for (int i = 1; i <= 65; ++i) {
        ASSERT_TRUE(audio.play_named_one_shot("shot", {}, static_cast<float>(i) / 100.0f, true, 0,
                                              0.15f, false, 1.0f, true));
    }
    collect(audio);
    ASSERT_EQ(fake.plays.size(), 64u);
    EXPECT_FLOAT_EQ(fake.plays.front().gain, 0.02f);
    EXPECT_FLOAT_EQ(fake.plays.back().gain, 0.65f);

    const auto t0 = std::chrono::steady_clock::now();
    fake.now = t0;
    fake.plays.clear();
    ASSERT_TRUE(audio.play_named_one_shot("late", {}, 0.5f, true, 0, 0.15f, false, 1, true));
    ASSERT_TRUE(audio.play_named_one_shot("timely", {}, 0.7f, true, 0, 0.15f, false, 1, true));
    fake.now = t0 + std::chrono::milliseconds(300);
    ASSERT_TRUE(audio.play_named_one_shot("late", {}, 0.6f, true, 0, 0.15f, false, 1, true));
    // Both requests made at t0 are now 301 ms old and are dropped, though their files still become
    // resident. The second "late" request is 1 ms old, so gain 0.6 is the only play.
    fake.now = t0 + std::chrono::milliseconds(301);
    collect(audio);
    ASSERT_EQ(fake.plays.size(), 1u);
    EXPECT_FLOAT_EQ(fake.plays[0].gain, 0.6f);
    // Resident now: a new request plays at once.
    ASSERT_TRUE(audio.play_named_one_shot("timely", {}, 0.8f, true, 0, 0.15f, false, 1, true));
    ASSERT_EQ(fake.plays.size(), 2u);
}

TEST_F(NamedSounds, VoiceLineCutsTheSpeakersPreviousLine) {
    // Long enough that no line ends by itself while a loaded machine runs
    // the test, and the module's clock stands still: a slow background
    // decode must not outlive the parked line's lifetime and drop it.
    add("sounds/line.ogg", {1, 22050, 20.0, 330.0, 0.5});
    FakeOpenAl fake;
    fake.now = std::chrono::steady_clock::now();
    OpenAlFrontendAudio audio(config, fake.api);
    ASSERT_TRUE(audio.start());
    ASSERT_TRUE(audio.play_named_voice_line(7, "line", {}, 1.0f, true));
    collect(audio);
    EXPECT_EQ(audio.active_one_shot_voices(), 1u);
    // Speaker 7 replaces its own line, speaker 8 adds a voice, and speaker 7 replaces its line
    // again: two voices remain. The plain one-shot further down belongs to no speaker, so it cuts
    // nothing and makes three.
    ASSERT_TRUE(audio.play_named_voice_line(7, "line", {}, 1.0f, true));
    ASSERT_TRUE(audio.play_named_voice_line(8, "line", {}, 1.0f, true));
    ASSERT_TRUE(audio.play_named_voice_line(7, "line", {}, 1.0f, true));
    EXPECT_EQ(audio.active_one_shot_voices(), 2u);
    ASSERT_TRUE(audio.play_named_one_shot("line", {}, 1, true, 0, 0.15f, false, 1, true));
    EXPECT_EQ(audio.active_one_shot_voices(), 3u);
}

TEST_F(NamedSounds, ServerLoopPoolAndFarStarts) {
    FakeOpenAl fake;
    add("sounds/hum.ogg");
    OpenAlFrontendAudio audio(config, fake.api);
    ASSERT_TRUE(audio.start());
    EXPECT_TRUE(audio.start_named_loop(0, "hum", false, {}, 1.0f, true, 0.15f, 0.0f));
    collect(audio);
    ASSERT_EQ(fake.plays.size(), 1u);
    // Together with slot 0 this fills all 16 slots. The requested gain of 6 is capped, as the
    // check for 4 shows.
    for (std::uint8_t slot = 1; slot < 16; ++slot) {
        ASSERT_TRUE(audio.start_named_loop(slot, "hum", false, {}, 6.0f, true, 0.15f, 0.0f));
    }
    EXPECT_FLOAT_EQ(fake.plays.back().gain, 4.0f);
    EXPECT_FALSE(audio.start_named_loop(16, "hum", false, {}, 1.0f, true, 0.15f, 0.0f));
    EXPECT_EQ(audio.last_error(), "Protocol 168 loop source pool is full");
    // A slot already in use can be started again even when the pool is full, because it takes no
    // further source.
    EXPECT_TRUE(audio.start_named_loop(7, "hum", false, {}, 1.0f, true, 0.15f, 0.0f));
    EXPECT_FALSE(audio.start_named_loop(7, "hum", false, {}, -1.0f, true, 0.15f, 0.0f));
    EXPECT_EQ(audio.last_error(), "invalid Protocol 168 loop parameters");
    audio.stop_named_loops();

    // A positioned loop asked for beyond hearing starts once the listener comes near.
    fake.plays.clear();
    // Accepted although nothing plays yet: the slot keeps the request, and tick() looks at the
    // distance again.
    EXPECT_TRUE(audio.start_named_loop(5, "hum", false, {100, 0, 0}, 1.0f, false, 0.15f, 0.0f));
    EXPECT_EQ(audio.tick({}), 0);
    EXPECT_TRUE(fake.plays.empty());
    // Now 40 units from the loop instead of 100. The tick after the start must not start it a
    // second time.
    audio.set_listener({60, 0, 0});
    EXPECT_EQ(audio.tick({}), 0);
    EXPECT_EQ(fake.plays.size(), 1u);
    EXPECT_EQ(audio.tick({}), 0);
    EXPECT_EQ(fake.plays.size(), 1u);
    // Stopping the slot forgets a far request.
    audio.set_listener({0, 0, 0});
    EXPECT_TRUE(audio.start_named_loop(5, "hum", false, {100, 0, 0}, 1.0f, false, 0.15f, 0.0f));
    audio.stop_named_loop(5);
    // One unit from the loop, so only the stop can explain that nothing starts.
    audio.set_listener({99, 0, 0});
    EXPECT_EQ(audio.tick({}), 0);
    EXPECT_EQ(fake.plays.size(), 1u);
}

TEST_F(NamedSounds, StopWaitsForDecodesAndUploadsNothing) {
    FakeOpenAl fake;
    add("ambients/long.ogg", {2, 44100, 20.0, 220.0, 0.5});
    OpenAlFrontendAudio audio(config, fake.api);
    ASSERT_TRUE(audio.start());
    const int buffers = fake.buffers_generated;
    ASSERT_TRUE(audio.play_named_ambience("long", 1.0f, 0.0f));
    // No tick runs between the request and stop(), so the decode, finished or not, has never been
    // collected and must not reach a buffer.
    audio.stop();
    EXPECT_EQ(audio.pending_named_decodes(), 0u);
    EXPECT_EQ(fake.buffers_generated, buffers);
    EXPECT_EQ(audio.resident_music_ambience_bytes(), 0u);
    ASSERT_TRUE(audio.start());
}

}  // namespace
}  // namespace quarrion::audio

namespace quarrion::audio {
namespace {

// Two beds of just over 64 MiB of PCM each: together above the 128 MiB budget.
TEST_F(NamedSounds, NewTrackIsPlayedBeforeTheBudgetIsEnforced) {
    FakeOpenAl fake;
    // 34,000,000 mono frames are 68,000,000 bytes, above 64 MiB (67,108,864). Two such files make
    // 136,000,000 bytes against a budget of 134,217,728. Zero amplitude makes them silent.
    const testing::ToneSpec bed{1, 22050, 34'000'000.0 / 22050.0, 110.0, 0.0};
    const std::vector<std::uint8_t> bytes = encode_tone(bed);
    write_bytes(dir / "assets/ambients/wide.ogg", bytes);
    write_bytes(dir / "assets/music/theme.ogg", bytes);
    OpenAlFrontendAudio audio(config, fake.api);
    ASSERT_TRUE(audio.start());
    ASSERT_TRUE(audio.play_named_ambience("wide", 1.0f, 0.0f));
    collect(audio);
    ASSERT_EQ(audio.resident_music_ambience_bytes(), 68'000'000u) << audio.last_error();
    ASSERT_TRUE(audio.play_named_music("theme", 0.0f));
    collect(audio);
    EXPECT_TRUE(audio.is_playing_named_music("theme"));
    // Both stay: the bed plays and the new track is the current music.
    EXPECT_EQ(audio.resident_music_ambience_bytes(), 136'000'000u) << audio.last_error();
    // A further tick must neither release a sound in use nor report the overrun as an error.
    EXPECT_EQ(audio.tick({}), 0);
    EXPECT_EQ(audio.last_error(), "");
    // Once the bed stops it is the one released for the next bed.
    audio.stop_ambience();
    write_bytes(dir / "assets/ambients/small.ogg", encode_tone({}));
    // The stopped bed's 68,000,000 bytes go and the music's stay. The small default tone adds
    // 1,103 frames of two bytes.
    ASSERT_TRUE(audio.play_named_ambience("small", 1.0f, 0.0f));
    collect(audio);
    EXPECT_EQ(audio.resident_music_ambience_bytes(), 68'000'000u + 2u * 1103u);
}

}  // namespace
}  // namespace quarrion::audio
