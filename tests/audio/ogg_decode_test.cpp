#include "audio/ogg_decode.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/audio/ogg_fixture.h"
#include "tests/support/temp_dir.h"

namespace quarrion::audio {
namespace {

using testing::encode_tone;
using testing::TempDir;
using testing::ToneSpec;
using testing::write_bytes;

TEST(OggDecode, RefusalsNameTheFile) {
    TempDir dir;
    const auto p = [&](const char* name) { return path_utf8(dir / name); };
    dir.write("empty.ogg", std::string_view{});
    {
        std::ofstream big(dir / "big.ogg", std::ios::binary);
        big.seekp(67'108'864);
        big.put('\0');  // 67,108,865 bytes, sparse
    }
    dir.write("text.ogg", "this is not a sound\n");
    write_bytes(dir / "three.ogg", encode_tone({3, 22050, 0.05, 440.0, 0.5}));
    write_bytes(dir / "long.ogg", testing::with_last_granule(encode_tone({}), 134'217'729));
    const std::vector<std::uint8_t> tone = encode_tone({});
    write_bytes(dir / "cut.ogg", std::vector<std::uint8_t>(tone.begin(), tone.begin() + 40));
    std::filesystem::create_directories(dir / "folder.ogg");
    struct Case {
        const char* file;
        std::string message;
    };
    const Case cases[] = {
        {"empty.ogg", "audio asset has invalid compressed size: '" + p("empty.ogg") + "'"},
        {"big.ogg", "audio asset has invalid compressed size: '" + p("big.ogg") + "'"},
        {"missing.ogg",
         "cannot stat audio asset '" + p("missing.ogg") + "': No such file or directory"},
        {"text.ogg", "cannot decode '" + p("text.ogg") + "': missing OGG capture pattern"},
        {"three.ogg", "unsupported channel count or sample rate in '" + p("three.ogg") + "'"},
        {"long.ogg", "decoded audio exceeds safety limit: '" + p("long.ogg") + "'"},
        {"cut.ogg", "cannot decode '" + p("cut.ogg") + "': "},
        {"folder.ogg", "cannot stat audio asset '" + p("folder.ogg") + "': "},
    };
    for (const Case& c : cases) {
        DecodedAudio audio;
        std::string error = "untouched";
        EXPECT_FALSE(read_ogg(dir / c.file, audio, error)) << c.file;
        EXPECT_EQ(error.substr(0, c.message.size()), c.message) << c.file;
    }
}

TEST(OggDecode, DecodesMonoAndStereoWhole) {
    TempDir dir;
    write_bytes(dir / "mono.ogg", encode_tone({1, 22050, 1.0, 440.0, 0.5}));
    write_bytes(dir / "stereo.ogg", encode_tone({2, 44100, 0.25, 440.0, 0.5}));
    DecodedAudio mono;
    std::string error;
    ASSERT_TRUE(read_ogg(dir / "mono.ogg", mono, error)) << error;
    EXPECT_EQ(mono.channels, 1);
    EXPECT_EQ(mono.sample_rate, 22050);
    EXPECT_EQ(mono.samples.size(), 22050u);
    DecodedAudio stereo;
    ASSERT_TRUE(read_ogg(dir / "stereo.ogg", stereo, error)) << error;
    EXPECT_EQ(stereo.channels, 2);
    EXPECT_EQ(stereo.samples.size(), 2u * 11025u);
    // The tone is in the PCM, not silence.
    int peak = 0;
    for (std::int16_t s : mono.samples)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 10000);
    // A Vorbis stream decodes under any name.
    std::filesystem::copy_file(dir / "mono.ogg", dir / "mono.wav");
    EXPECT_TRUE(read_ogg(dir / "mono.wav", mono, error));
}

TEST(OggDecode, PathTextAndErrorTexts) {
    EXPECT_EQ(path_utf8("/"), "/");
    EXPECT_EQ(path_utf8("/a//b"), "/a/b");
    EXPECT_EQ(path_utf8("a/b/"), "a/b/");
    EXPECT_EQ(path_utf8("a"), "a");
    EXPECT_EQ(path_utf8(std::string("x/\xff.ogg")), "x/\xff.ogg");
    EXPECT_EQ(vorbis_error_text(30), "missing OGG capture pattern");
    EXPECT_EQ(vorbis_error_text(8), "unknown Vorbis decoder error 8");
    EXPECT_EQ(vorbis_error_text(-1), "unknown Vorbis decoder error -1");
    EXPECT_EQ(openal_error_text(0), "no OpenAL error");
    EXPECT_EQ(openal_error_text(0xA005), "OpenAL out of memory");
    EXPECT_EQ(openal_error_text(40966), "unknown OpenAL error 40966");
}

}  // namespace
}  // namespace quarrion::audio
