/*
 * Listens to what the audio module really produces: each test runs the separate render program on
 * OpenAL's wave backend and measures the samples in the file it writes. A run goes from
 * configuration file and environment, through the child process, to two lists of samples. The
 * tests then compare loudness, pitch, stereo side and the size of the voice pool, which the
 * program prints instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/audio/ogg_fixture.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace quarrion::audio {
namespace {

using testing::TempDir;

struct Render {
    testing::ProcessResult process;
    std::vector<float> left, right;
    int rate = 0;
};

// Runs the render program on the wave backend and reads its float WAVE file.
Render render(const TempDir& dir, const std::vector<std::string>& args, int sources = 256) {
    const std::filesystem::path wav = dir / "out.wav";
    // Without this, a run that writes nothing would be judged by the file of the run before.
    std::filesystem::remove(wav);
    std::string conf =
        "[general]\nchannels = stereo\nsample-type = float32\n"
        "frequency = 44100\nsources = ";
    conf.append(std::to_string(sources))
        .append("\n[wave]\nfile = ")
        .append(wav.string())
        .append("\n");
    testing::write_file(dir / "alsoft.conf", conf);
    testing::ProcessOptions options;
    options.set_env = {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", (dir / "alsoft.conf").string()}};
    std::vector<std::string> all = {(dir / "assets").string()};
    all.insert(all.end(), args.begin(), args.end());
    Render out;
    out.process =
        testing::run_process(testing::bin_dir() / "quarrion_audio_wave_render", all, options);
    const std::string bytes = testing::read_file(wav);
    // RIFF header, then chunks: take "fmt " for the layout and "data" for the samples.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        // A chunk is a four-byte name, a four-byte length and then the body. The length is stored
        // little-endian and copied as it is, so this reader expects a little-endian machine.
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        const std::string id = bytes.substr(at, 4);
        if (id == "fmt ") {
            std::uint32_t rate = 0;
            // The rate follows the 8-byte chunk header, the 2-byte format and the 2-byte channel
            // count.
            std::memcpy(&rate, bytes.data() + at + 12, 4);
            out.rate = static_cast<int>(rate);
        } else if (id == "data") {
            // The stated length is cut to the bytes present, so the loop cannot read past the end.
            // One frame is 8 bytes, two 32-bit floats, as the configuration above asks.
            const std::size_t end = std::min(bytes.size(), at + 8 + std::size_t(size));
            for (std::size_t s = at + 8; s + 8 <= end; s += 8) {
                float l = 0, r = 0;
                std::memcpy(&l, bytes.data() + s, 4);
                std::memcpy(&r, bytes.data() + s + 4, 4);
                out.left.push_back(l);
                out.right.push_back(r);
            }
            break;
        }
        // Chunks are padded to an even length, and the padding byte is not part of the stated
        // size.
        at += 8 + size + (size & 1u);
    }
    return out;
}

double rms(const std::vector<float>& samples) {
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

class WaveRender : public ::testing::Test {
protected:
    WaveRender() { testing::write_builtin_sound_tree(dir / "assets"); }
    TempDir dir;
};

TEST_F(WaveRender, ToneLevelPitchAndSide) {
    const Render full = render(dir, {"tone", "1.0"});
    ASSERT_EQ(full.process.exit_status, 0) << full.process.err;
    ASSERT_EQ(full.rate, 44100);
    ASSERT_GT(full.left.size(), 44100u);
    // A listener-relative tone: both channels alike, at 440 Hz.
    const double level = rms(full.left);
    EXPECT_GT(level, 0.01);
    int crossings = 0;
    for (std::size_t i = 1; i < full.left.size(); ++i) {
        if ((full.left[i - 1] < 0) != (full.left[i] < 0)) ++crossings;
    }
    // One second of tone: 880 sign changes, give or take the fades.
    EXPECT_NEAR(crossings, 880, 40);

    const Render half = render(dir, {"tone", "0.5"});
    ASSERT_EQ(half.process.exit_status, 0) << half.process.err;
    // The files differ in length by a few mixer periods of silence only.
    const double ratio = rms(half.left) * std::sqrt(double(half.left.size())) /
                         (level * std::sqrt(double(full.left.size())));
    // An RMS times the root of its sample count is the root of the summed squares, to which
    // silence adds nothing, so files of different length compare fairly.
    EXPECT_NEAR(ratio, 0.5, 0.03);

    const Render side = render(dir, {"side"});
    ASSERT_EQ(side.process.exit_status, 0) << side.process.err;
    // In the side mode the listener faces -x with up at -z, which puts right at -y, where the
    // sound sits.
    EXPECT_GT(rms(side.right), 0.002);
    EXPECT_LT(rms(side.left), 0.1 * rms(side.right));
}

TEST_F(WaveRender, PoolNeedsSixtyFourVoices) {
    // 3 beds, 24 loop slots and 16 server loops, then the voices.
    const Render enough = render(dir, {"pool"}, 107);
    // The program plays 70 confirms, so a count of 64 shows that further sounds take over voices
    // instead of adding any.
    EXPECT_EQ(enough.process.out, "voices 64\n") << enough.process.err;
    const Render short_one = render(dir, {"pool"}, 106);
    EXPECT_EQ(short_one.process.out,
              "error cannot allocate bounded OpenAL voice pool: OpenAL out of memory\n");
}

}  // namespace
}  // namespace quarrion::audio
