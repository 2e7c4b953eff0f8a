/*
 * Drives the frontend audio module through its public calls: configuration checks, start and stop,
 * refusals, output device fallback, source limits, one-shot playback and music fades. Tests that
 * load sounds share one asset tree through the SoundTree fixture. Some of them run the module with
 * its default OpenAL calls and read only its state and last_error. Others hand it the api of a
 * FakeOpenAl, which injects failures and records opened devices, context attempts and plays. The
 * fake is declared before the module that uses it, so it is destroyed after it, and nothing plays
 * until start has returned true.
 */
#include "audio/openal_frontend_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "tests/audio/fake_openal.h"
#include "tests/audio/ogg_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace quarrion::audio {
namespace {

using testing::FakeOpenAl;
using testing::TempDir;

OpenAlFrontendAudioConfig config_for(const std::filesystem::path& root) {
    OpenAlFrontendAudioConfig config;
    config.asset_root = root;
    return config;
}

// Holds one built-in asset tree for the whole suite, so the 53 files are encoded once rather than
// for each test. Tests must treat it as read-only; a test that needs a damaged tree works on a
// copy.
class SoundTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tree = new TempDir;
        testing::write_builtin_sound_tree(tree->path() / "assets");
    }
    static void TearDownTestSuite() {
        delete tree;
        tree = nullptr;
    }
    static std::filesystem::path root() { return tree->path() / "assets"; }
    // Owned by the suite set-up and tear-down, and null outside them, so root() may only be called
    // from a running test of this suite.
    static TempDir* tree;
};
TempDir* SoundTree::tree = nullptr;

TEST(OpenAlFrontendAudioConfig, Validation) {
    // Each call starts from a fresh default configuration with only the asset root filled in, so a
    // refusal can come only from the one change passed in.
    const auto valid = [](auto change) {
        OpenAlFrontendAudioConfig config;
        config.asset_root = "assets";
        change(config);
        return valid_openal_frontend_audio_config(config);
    };
    using C = OpenAlFrontendAudioConfig;
    EXPECT_TRUE(valid([](C&) {}));
    EXPECT_FALSE(valid([](C& c) { c.asset_root.clear(); }));
    EXPECT_FALSE(valid([](C& c) { c.one_shot_voice_count = 0; }));
    EXPECT_FALSE(valid([](C& c) { c.one_shot_voice_count = 129; }));
    EXPECT_TRUE(valid([](C& c) { c.one_shot_voice_count = 1; }));
    // NaN is in the list because it compares false with everything: a check written as v < 0 or v
    // > 4 would let it through. The limits 0 and 4 themselves are accepted below.
    for (float v : {-0.1f, 4.1f, NAN, INFINITY}) {
        EXPECT_FALSE(valid([v](C& c) { c.music_volume = v; })) << v;
        EXPECT_FALSE(valid([v](C& c) { c.menu_volume = v; })) << v;
    }
    EXPECT_TRUE(valid([](C& c) {
        c.music_volume = 0.0f;
        c.menu_volume = 4.0f;
    }));
    // A device name may hold 512 bytes but not 513. Control bytes such as tab and 0x7f are
    // refused, while UTF-8 bytes above 0x7f must pass, also where plain char is signed and they
    // compare as negative numbers.
    EXPECT_TRUE(valid([](C& c) { c.preferred_device = std::string(512, 'a'); }));
    EXPECT_FALSE(valid([](C& c) { c.preferred_device = std::string(513, 'a'); }));
    EXPECT_FALSE(valid([](C& c) { c.preferred_device = "a\tb"; }));
    EXPECT_FALSE(valid([](C& c) { c.preferred_device = "a\x7f"; }));
    EXPECT_TRUE(valid([](C& c) { c.preferred_device = "Lautsprecher \xc3\xa4"; }));
}

TEST(OpenAlFrontendAudio, NeverStarted) {
    // The folder need not exist, because nothing is read from it before start.
    OpenAlFrontendAudio audio(config_for("assets"));
    EXPECT_EQ(audio.name(), "openal-frontend-audio");
    EXPECT_FALSE(audio.is_started());
    EXPECT_EQ(audio.playback_device(), "");
    EXPECT_EQ(audio.master_volume(), 1.0f);
    EXPECT_EQ(audio.environment_audio().decay_seconds, 1.0f);
    EXPECT_EQ(audio.active_one_shot_voices(), 0u);
    EXPECT_EQ(audio.pending_named_decodes(), 0u);
    EXPECT_EQ(audio.resident_music_ambience_bytes(), 0u);
    // A tick reports failure as 1 and success as 0, and the reason is left in last_error.
    EXPECT_EQ(audio.tick({}), 1);
    EXPECT_EQ(audio.last_error(), "OpenAL frontend audio is not started");
    audio.stop();
    audio.stop();
    EXPECT_FALSE(audio.is_started());
}

TEST_F(SoundTree, StartsStopsAndStartsAgain) {
    OpenAlFrontendAudio audio(config_for(root()));
    ASSERT_TRUE(audio.start()) << audio.last_error();
    EXPECT_TRUE(audio.is_started());
    EXPECT_NE(audio.playback_device(), "");
    // A second start is refused without disturbing the running module, which the successful tick
    // after it confirms.
    EXPECT_FALSE(audio.start());
    EXPECT_EQ(audio.last_error(), "OpenAL frontend audio is already started");
    EXPECT_EQ(audio.tick({}), 0);
    // Every built-in one-shot id has a buffer; the beds are refused.
    for (std::uint32_t id = 1; id <= 53; ++id) {
        // Frees the voice of the previous id, so the count below speaks for this id alone: 1 for a
        // sound that played, 0 for a refused bed.
        audio.stop_all();
        audio.play_head_relative_one_shot(id, 1.0f);
        if (id == 3 || id == 7 || id == 8) {
            EXPECT_EQ(audio.last_error(),
                      "unknown or non-one-shot frontend sound handle " + std::to_string(id));
            EXPECT_EQ(audio.active_one_shot_voices(), 0u);
        } else {
            EXPECT_EQ(audio.active_one_shot_voices(), 1u) << id;
        }
    }
    audio.stop();
    EXPECT_FALSE(audio.is_started());
    EXPECT_EQ(audio.tick({}), 1);
    // Starting again on the same object works only if stop gave back everything the first start
    // took, the current context included.
    ASSERT_TRUE(audio.start()) << audio.last_error();
}

TEST_F(SoundTree, MissingBuiltInFailsStart) {
    // One music file and one effect, to show that either kind is required at start. Each pass
    // removes the file from its own copy, which leaves the shared tree whole for the other tests.
    for (const char* file : {"music/mainmenu.ogg", "sounds/beep2.ogg"}) {
        TempDir dir;
        std::filesystem::copy(root(), dir / "assets", std::filesystem::copy_options::recursive);
        std::filesystem::remove(dir / "assets" / file);
        OpenAlFrontendAudio audio(config_for(dir / "assets"));
        EXPECT_FALSE(audio.start());
        EXPECT_FALSE(audio.is_started());
        EXPECT_EQ(audio.last_error(), "cannot stat audio asset '" +
                                          (dir / "assets" / file).string() +
                                          "': No such file or directory");
    }
}

TEST_F(SoundTree, RefusalsLeaveTheModuleAlone) {
    OpenAlFrontendAudioConfig bad = config_for(root());
    bad.one_shot_voice_count = 0;
    // The constructor takes the bad configuration without complaint; it is start that checks it.
    OpenAlFrontendAudio invalid(bad);
    EXPECT_FALSE(invalid.start());
    EXPECT_EQ(invalid.last_error(), "invalid OpenAL frontend audio configuration");

    OpenAlFrontendAudio first(config_for(root()));
    ASSERT_TRUE(first.start());
    // Only one module can run at a time, since start refuses while a context is current. The
    // refusal must leave that context, and so the first module, untouched.
    OpenAlFrontendAudio second(config_for(root()));
    EXPECT_FALSE(second.start());
    EXPECT_EQ(second.last_error(), "another OpenAL context is already current on the main thread");
    EXPECT_TRUE(first.is_started());
    // Starts at 0, the success value, so the 1 expected below must come from the call itself.
    // Joining at once means the error text is read only after the other thread has finished.
    std::int32_t foreign_tick = 0;
    std::thread([&] { foreign_tick = first.tick({}); }).join();
    EXPECT_EQ(foreign_tick, 1);
    EXPECT_EQ(first.last_error(), "OpenAL frontend audio ticked from non-owner thread");
    std::thread([&] { first.play_menu_confirm(); }).join();
    EXPECT_EQ(first.last_error(), "OpenAL frontend audio used from non-owner thread");
    EXPECT_EQ(first.active_one_shot_voices(), 0u);
    // stop() runs on any thread.
    std::thread([&] { first.stop(); }).join();
    EXPECT_FALSE(first.is_started());
}

TEST(OpenAlFrontendAudio, StartQuietsOpenAlsOwnLogUnlessThePlayerSetIt) {
    OpenAlFrontendAudioConfig config = config_for("assets");
    config.preferred_device = "No Such Device";  // fails right after the log level
    // The null pass stands for a player who set nothing, and start then puts 0 in the variable. In
    // the other pass the value 3 must survive start unchanged.
    for (const char* set : {static_cast<const char*>(nullptr), "3"}) {
        SCOPED_TRACE(set ? set : "unset");
        const testing::ScopedEnv level("ALSOFT_LOGLEVEL", set);
        OpenAlFrontendAudio audio(config);
        EXPECT_FALSE(audio.start());
        const char* now = std::getenv("ALSOFT_LOGLEVEL");
        ASSERT_NE(now, nullptr);
        EXPECT_STREQ(now, set ? set : "0");
    }
}

TEST_F(SoundTree, FallsBackToTheNextDeviceThatTakesAContext) {
    FakeOpenAl fake;
    // The empty name opens the device reporting itself as Default, which refuses a context.
    // Opening Default by name then leads to no second request, Second refuses its context, Third
    // does not open, and Alias reports itself as Default again. That makes five opens but only two
    // context attempts.
    fake.enumeration = std::vector<std::string>{"Default", "Second", "Third", "Alias"};
    fake.reported_names = {{"", "Default"}, {"Alias", "Default"}};
    fake.refuse_context = {"Default", "Second"};
    fake.refuse_open = {"Third"};
    OpenAlFrontendAudio audio(config_for(root()), fake.api);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(audio.start());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(audio.last_error(),
              "No available audio output accepted playback; reconnect your audio device and "
              "restart the game");
    EXPECT_EQ(fake.opened, (std::vector<std::string>{"", "Default", "Second", "Third", "Alias"}));
    // Later names of the default device are recognised by name and not asked again.
    EXPECT_EQ(fake.context_attempts, (std::vector<std::string>{"Default", "Second"}));
    // A start that finds no device stays silent on stderr and reports through last_error only; a
    // line is printed just when another device takes over.
    EXPECT_EQ(err, "");

    // The same object tries again after its failed start. With only Default refusing now, the
    // search stops at Second.
    fake.refuse_context = {"Default"};
    fake.context_attempts.clear();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(audio.start()) << audio.last_error();
    const std::string line = ::testing::internal::GetCapturedStderr();
    // The text searched for begins with a space, so whatever the log line puts before it is left
    // unchecked.
    EXPECT_NE(line.find(" [audio] Using available playback device: Second\n"), std::string::npos)
        << line;
    EXPECT_EQ(audio.playback_device(), "Second");
    audio.stop();

    // A device chosen by the player is never replaced by another one: the only name opened is
    // Third, and the error names it.
    OpenAlFrontendAudioConfig preferred = config_for(root());
    preferred.preferred_device = "Third";
    OpenAlFrontendAudio chosen(preferred, fake.api);
    fake.opened.clear();
    EXPECT_FALSE(chosen.start());
    EXPECT_EQ(fake.opened, (std::vector<std::string>{"Third"}));
    EXPECT_EQ(chosen.last_error(),
              "Selected audio output could not start: Third; reconnect this device and restart "
              "the game");
}

TEST_F(SoundTree, VoicePoolNeedsSixtyFourSources) {
    // 3 beds, 24 loop slots and 16 server loops come first.
    for (const int voices : {64, 63}) {
        FakeOpenAl fake;
        // The fixed sources add up to 43, so 107 leaves 64 for the one-shot voices and 106 leaves
        // 63. One source too few makes start fail instead of running with a smaller pool.
        fake.sources_left = 3 + 24 + 16 + voices;
        OpenAlFrontendAudio audio(config_for(root()), fake.api);
        if (voices == 64) {
            EXPECT_TRUE(audio.start()) << audio.last_error();
        } else {
            EXPECT_FALSE(audio.start());
            EXPECT_EQ(audio.last_error(),
                      "cannot allocate bounded OpenAL voice pool: OpenAL out of memory");
        }
    }
}

TEST_F(SoundTree, ZeroBufferNameAndFailedPlay) {
    FakeOpenAl fake;
    // OpenAL raises no error here, so the module has to treat the buffer name 0 as a failure by
    // itself; hence the odd ending of the message.
    fake.zero_buffer_name = true;
    OpenAlFrontendAudio audio(config_for(root()), fake.api);
    EXPECT_FALSE(audio.start());
    EXPECT_EQ(audio.last_error(), "cannot create OpenAL buffer for '" +
                                      (root() / "music/mainmenu.ogg").string() +
                                      "': no OpenAL error");
    fake.zero_buffer_name = false;
    ASSERT_TRUE(audio.start()) << audio.last_error();
    // Only the next play fails. Its voice must return to the pool, so the count is 0, and the
    // confirm after it plays normally.
    fake.fail_plays = 1;
    audio.play_menu_confirm();
    EXPECT_EQ(audio.last_error(), "cannot play OpenAL one-shot: invalid OpenAL operation");
    EXPECT_EQ(audio.active_one_shot_voices(), 0u);
    audio.play_menu_confirm();
    EXPECT_EQ(audio.active_one_shot_voices(), 1u);
}

TEST_F(SoundTree, OneShotChecksAndHearingCut) {
    FakeOpenAl fake;
    OpenAlFrontendAudio audio(config_for(root()), fake.api);
    ASSERT_TRUE(audio.start());
    // The distance is sqrt(30² + 40²) = 50, which is still heard. With a third coordinate of 1 it
    // becomes sqrt(2501), about 50.01, and the sound is dropped.
    audio.play_one_shot(9, {30, 40, 0}, 1.0f);  // exactly 50 cells
    EXPECT_EQ(fake.plays.size(), 1u);
    audio.play_one_shot(9, {30, 40, 1}, 1.0f);
    audio.play_one_shot(999, {300, 0, 0}, 1.0f);  // far: silent, even without a buffer
    EXPECT_EQ(fake.plays.size(), 1u);
    EXPECT_EQ(audio.last_error(), "");
    // A head-relative sound has no distance to be cut by, so the same unknown handle now reaches
    // the lookup and is reported.
    audio.play_head_relative_one_shot(999, 1.0f);
    EXPECT_EQ(audio.last_error(), "unknown or non-one-shot frontend sound handle 999");
    // The three numbers are the x position, the gain and the pitch. Each case breaks one of them:
    // a negative gain, a NaN position and a pitch of zero.
    for (auto bad : {std::array<float, 3>{1.0f, -0.1f, 1.0f}, {NAN, 1.0f, 1.0f}, {0, 1, 0}}) {
        audio.last_error();
        audio.play_pitched_one_shot(9, {bad[0], 0, 0}, bad[1], bad[2], false);
        EXPECT_EQ(audio.last_error(), "invalid OpenAL one-shot position or gain");
    }
    // A gain above the limit is lowered rather than refused, so 5 plays as 4, while the pitch of 3
    // passes unchanged.
    audio.play_pitched_one_shot(9, {0, 0, 0}, 5.0f, 3.0f, false);
    ASSERT_EQ(fake.plays.size(), 2u);
    EXPECT_EQ(fake.plays.back().gain, 4.0f);
    EXPECT_EQ(fake.plays.back().pitch, 3.0f);
}

TEST_F(SoundTree, BulletImpactPitchDrawsFromTheVariantCounter) {
    FakeOpenAl fake;
    OpenAlFrontendAudio audio(config_for(root()), fake.api);
    ASSERT_TRUE(audio.start());
    audio.play_bullet_impact(0, {}, 1.0f);
    audio.play_bullet_impact(0, {}, 1.0f);
    audio.stop();
    ASSERT_TRUE(audio.start());
    audio.play_bullet_impact(1, {}, 1.0f);
    ASSERT_EQ(fake.plays.size(), 3u);
    // The expected pitches lie -16, 68 and -15 thousandths of an octave from normal, for example
    // 2^-0.016 = 0.98897. Neighbouring steps differ by about 0.0007, so the tolerance tells them
    // apart. The first two calls have equal arguments, so their difference comes from the counter.
    EXPECT_NEAR(fake.plays[0].pitch, 0.98897f, 1e-5f);
    EXPECT_NEAR(fake.plays[1].pitch, 1.04826f, 1e-5f);
    EXPECT_NEAR(fake.plays[2].pitch, 0.98966f, 1e-5f);
}

TEST_F(SoundTree, FullPoolTakesOverTheOldestUnprotectedVoice) {
    FakeOpenAl fake;
    OpenAlFrontendAudioConfig config = config_for(root());
    // Two voices are enough to fill the pool with one protected and one ordinary sound.
    config.one_shot_voice_count = 2;
    OpenAlFrontendAudio audio(config, fake.api);
    ASSERT_TRUE(audio.start());
    audio.play_zoom_toggle(true);  // protected
    audio.play_menu_confirm();
    audio.play_menu_back();  // takes the confirm's voice although it is the newest
    ASSERT_EQ(fake.plays.size(), 3u);
    EXPECT_EQ(fake.plays[2].source, fake.plays[1].source);
    audio.stop_all();
    EXPECT_EQ(audio.active_one_shot_voices(), 0u);
    audio.play_respawn_countdown_beep(true);
    audio.play_respawn_countdown_beep(false);
    audio.play_zoom_toggle(false);  // every voice protected: the oldest goes
    // The fake keeps its record across stop_all, so the second round fills entries 3 to 5. The
    // zoom sound in entry 5 reuses the source of the first beep in entry 3.
    ASSERT_EQ(fake.plays.size(), 6u);
    EXPECT_EQ(fake.plays[5].source, fake.plays[3].source);
    EXPECT_EQ(audio.active_one_shot_voices(), 2u);
}

TEST_F(SoundTree, MusicFadeEndsAfterItsLength) {
    OpenAlFrontendAudio audio(config_for(root()));
    ASSERT_TRUE(audio.start());
    EXPECT_FALSE(audio.music_fading());
    ASSERT_TRUE(audio.start_menu_music()) << audio.last_error();
    // Asking for the track that is already playing succeeds without starting a fade; only the
    // change to the tutorial track does.
    EXPECT_TRUE(audio.start_menu_music());
    EXPECT_FALSE(audio.music_fading());
    ASSERT_TRUE(audio.play_tutorial_music());
    EXPECT_TRUE(audio.music_fading());
    core::TickContext tick;
    tick.period = 16'666'667;
    int ticks = 0;
    // The fade advances by the tick period and not by the clock, so no sleep is needed. The cap of
    // 1000 ends the loop should the fade never finish.
    while (audio.music_fading() && ticks < 1000) {
        EXPECT_EQ(audio.tick(tick), 0);
        ++ticks;
    }
    // 390 ticks of 16,666,667 ns make 6.5 seconds; one tick either way allows for rounding and for
    // where the first tick counts.
    EXPECT_GE(ticks, 389);
    EXPECT_LE(ticks, 391);
}

TEST_F(SoundTree, MenuMusicAtStartOnlyWhenAskedFor) {
    FakeOpenAl fake;
    OpenAlFrontendAudioConfig config = config_for(root());
    OpenAlFrontendAudio quiet(config, fake.api);
    ASSERT_TRUE(quiet.start());
    EXPECT_TRUE(fake.plays.empty());
    // Needed before the second module starts, because start refuses while a context is current.
    quiet.stop();
    config.play_menu_music_at_start = true;
    OpenAlFrontendAudio loud(config, fake.api);
    ASSERT_TRUE(loud.start());
    EXPECT_EQ(fake.plays.size(), 1u);
}

}  // namespace
}  // namespace quarrion::audio
