/*
 * Checks the decoding of Ogg Vorbis into 16-bit PCM, from disk through read_ogg and from memory
 * through decode_ogg_memory. Good streams come from encode_tone and are compared with the
 * library's own decode of the same bytes, while memory use and spare capacity are watched. Bad
 * ones are cut or relabelled tones, or headers built bit by bit: PacketBits fills a packet,
 * vorbis_packet adds its type and signature, and headers() puts the packets into pages. Refusals
 * are checked by their message, mostly as a prefix.
 */
#include "audio/ogg_decode.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "tests/audio/ogg_fixture.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"

// The decoder library's own whole-stream decoding, linked from the audio
// module, is the reference for the PCM.
#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb_vorbis.h>

namespace quarrion::audio {
namespace {

using testing::encode_tone;
using testing::make_ogg_page;
using testing::TempDir;
using testing::ToneSpec;
using testing::write_bytes;

// Each case spoils one thing, so that the message shows which check refused the file.
TEST(OggDecode, RefusalsNameTheFile) {
    TempDir dir;
    const auto p = [&](const char* name) { return path_utf8(dir / name); };
    dir.write("empty.ogg", std::string_view{});
    {
        // The first offset past 64 MiB is 67,108,864, so one byte written there makes the file a
        // single byte too large. The enclosing block closes the stream, which flushes that byte
        // before the file is read.
        std::ofstream big(dir / "big.ogg", std::ios::binary);
        big.seekp(67'108'864);
        big.put('\0');  // 67,108,865 bytes, sparse
    }
    dir.write("text.ogg", "this is not a sound\n");
    write_bytes(dir / "three.ogg", encode_tone({3, 22050, 0.05, 440.0, 0.5}));
    // The claim is 2^27 + 1 frames, one more than fit into 256 MiB of mono 16-bit PCM. The stream
    // itself stays tiny, so the refusal must come from the claimed length.
    write_bytes(dir / "long.ogg", testing::with_last_granule(encode_tone({}), 134'217'729));
    const std::vector<std::uint8_t> tone = encode_tone({});
    // Forty bytes keep the capture pattern but end inside the first page, which takes 58 bytes: 27
    // of header, one lacing value and the 30-byte identification packet.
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
        // The preset text shows up in the comparison if a refusal forgets to set the message.
        std::string error = "untouched";
        EXPECT_FALSE(read_ogg(dir / c.file, audio, error)) << c.file;
        // Only the beginning is compared, because the cut and folder cases leave the end of their
        // message open.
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
    // A quarter second at 44,100 Hz is 11,025 frames, and samples holds both channels interleaved.
    EXPECT_EQ(stereo.samples.size(), 2u * 11025u);
    // The tone is in the PCM, not silence.
    int peak = 0;
    for (std::int16_t s : mono.samples)
        peak = std::max(peak, std::abs(int(s)));
    // An amplitude of 0.5 peaks near 16,384, so 10,000 leaves room for what lossy coding changes.
    EXPECT_GT(peak, 10000);
    // A Vorbis stream decodes under any name.
    std::filesystem::copy_file(dir / "mono.ogg", dir / "mono.wav");
    EXPECT_TRUE(read_ogg(dir / "mono.wav", mono, error));
}

// What the decoder library's own loop makes of a whole stream.
std::vector<std::int16_t> library_pcm(const std::vector<std::uint8_t>& ogg) {
    int channels = 0;
    short* output = nullptr;
    // Returns the frames per channel, or a negative number on failure, and hands over a buffer it
    // allocated.
    const int frames = stb_vorbis_decode_memory(ogg.data(), static_cast<int>(ogg.size()), &channels,
                                                nullptr, &output);
    // A failed decode gives an empty vector, which the callers' comparisons of size or content
    // then have to deal with.
    if (frames <= 0) return {};
    std::vector<std::int16_t> pcm(output, output + static_cast<std::ptrdiff_t>(frames) * channels);
    // The library allocates the output with malloc and leaves freeing it to the caller.
    std::free(output);
    return pcm;
}

// The most memory this process has held, in bytes.
std::size_t peak_resident_bytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB. It is a high-water mark that does not fall, so the
    // difference of two readings is never negative and shows only growth beyond the earlier peak.
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

TEST(OggDecode, StreamsDecodeAsTheLibraryDecodesThem) {
    // Longer streams cross the steps in which the PCM grows.
    const ToneSpec tones[] = {
        {1, 22050, 0.05, 440.0, 0.5},
        {1, 22050, 7.0, 440.0, 0.5},
        {2, 44100, 1.6, 440.0, 0.5},
    };
    for (const ToneSpec& tone : tones) {
        SCOPED_TRACE(tone.seconds);
        const std::vector<std::uint8_t> ogg = encode_tone(tone);
        const std::vector<std::int16_t> expected = library_pcm(ogg);
        // Makes sure the reference is whole before it is trusted: 1,103 samples for the first tone
        // (1,102.5 rounded up), 154,350 for the second and 2 x 70,560 for the third.
        ASSERT_EQ(expected.size(),
                  static_cast<std::size_t>(std::lround(tone.seconds * tone.sample_rate)) *
                      static_cast<std::size_t>(tone.channels));
        DecodedAudio audio;
        std::string error;
        ASSERT_TRUE(decode_ogg_memory(ogg.data(), ogg.size(), "tone.ogg", audio, error)) << error;
        EXPECT_EQ(audio.samples, expected);
        // The PCM grows in steps while decoding, and this holds only if the spare room is given
        // back at the end.
        EXPECT_EQ(audio.samples.capacity(), audio.samples.size());
    }
}

TEST(OggDecode, AClaimedLengthBoundsThePcmButDoesNotSizeIt) {
    struct Case {
        ToneSpec tone;
        std::uint64_t claimed_frames;
    };
    const Case cases[] = {
        // A few kilobytes claiming 256 MiB of PCM, the most either layout allows.
        {{1, 22050, 0.05, 440.0, 0.5}, max_mono_audio_frames},
        {{2, 44100, 0.05, 440.0, 0.5}, max_stereo_audio_frames},
        // A claim short of the stream keeps only what it claims.
        {{1, 22050, 7.0, 440.0, 0.5}, 100'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.claimed_frames);
        const std::vector<std::uint8_t> plain = encode_tone(c.tone);
        const std::vector<std::uint8_t> ogg = testing::with_last_granule(plain, c.claimed_frames);
        // The reference comes from the unaltered stream, so it has the true length whatever the
        // other copy claims. It is also decoded before the first memory reading, which keeps its
        // cost out of the measured growth.
        const std::vector<std::int16_t> expected = library_pcm(plain);
        const auto channels = static_cast<std::size_t>(c.tone.channels);
        const std::size_t peak_before = peak_resident_bytes();
        DecodedAudio audio;
        std::string error;
        ASSERT_TRUE(decode_ogg_memory(ogg.data(), ogg.size(), "claim.ogg", audio, error)) << error;
        // Room reserved and touched for the full claim would be 256 MiB, eight times this limit.
        EXPECT_LT(peak_resident_bytes() - peak_before, std::size_t{32} << 20);
        EXPECT_EQ(audio.samples.capacity(), audio.samples.size());
        // The samples that must match: all 1,103 of the first tone, whose claim is far larger, but
        // 100,000 of the 154,350 in the seven-second one.
        const std::size_t kept =
            std::min<std::size_t>(expected.size(), c.claimed_frames * channels);
        // Must stay fatal, since std::equal below reads that many samples from the decoded PCM.
        ASSERT_GE(audio.samples.size(), kept);
        EXPECT_TRUE(std::equal(expected.begin(),
                               expected.begin() + static_cast<std::ptrdiff_t>(kept),
                               audio.samples.begin()));
        // Past the stream's true end only its last block, no longer cut to length.
        EXPECT_LE(audio.samples.size(), expected.size() + 4096 * channels);
    }
}

// Packet bits written least significant first, as Vorbis packs them.
struct PacketBits {
    std::vector<std::uint8_t> bytes;
    // Bits written so far, not bytes. Its remainder by 8 is the next free bit in the last byte.
    unsigned used = 0;
    // Appends the low bits of value, at most 32, and returns the object for chaining. With 6 bits
    // used, put(3, 4) sets bits 6 and 7 of the current byte and puts two zero bits into a new one.
    // Unused high bits of the last byte stay zero.
    PacketBits& put(std::uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i, ++used) {
            if (used % 8 == 0) bytes.push_back(0);
            bytes.back() |= static_cast<std::uint8_t>(((value >> i) & 1u) << (used % 8));
        }
        return *this;
    }
};

// Every Vorbis header packet begins with a type byte and the word "vorbis". The types used here
// are 1 for identification, 3 for comments and 5 for setup.
std::vector<std::uint8_t> vorbis_packet(std::uint8_t type, const std::vector<std::uint8_t>& rest) {
    constexpr std::string_view magic = "vorbis";
    std::vector<std::uint8_t> packet(1 + magic.size() + rest.size());
    packet[0] = type;
    std::copy(magic.begin(), magic.end(), packet.begin() + 1);
    std::copy(rest.begin(), rest.end(),
              packet.begin() + 1 + static_cast<std::ptrdiff_t>(magic.size()));
    return packet;
}

// Least significant byte first: 22050, or 0x5622, becomes 22 56 00 00.
void put_le32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Mono at 22,050 Hz, blocks of 256 and 2,048 samples.
std::vector<std::uint8_t> identification_header() {
    std::vector<std::uint8_t> rest;
    put_le32(rest, 0);
    rest.push_back(1);
    put_le32(rest, 22050);
    // The maximum, nominal and minimum bitrates, where zero means not given.
    for (int i = 0; i < 3; ++i)
        put_le32(rest, 0);
    // Each half holds a power of two, the short block in the low one: 2^8 is 256 and 2^11 is
    // 2,048. The byte after it carries the framing bit.
    rest.push_back(0xB8);
    rest.push_back(1);
    return vorbis_packet(1, rest);
}

// A vendor string "v" and no comments, with any of its lengths replaced.
std::vector<std::uint8_t> comment_header(std::uint32_t vendor_length = 1, std::uint32_t count = 0) {
    std::vector<std::uint8_t> rest;
    // Only the number changes. One vendor byte follows whatever length is declared, which is how a
    // length can point past the packet.
    put_le32(rest, vendor_length);
    rest.push_back('v');
    put_le32(rest, count);
    rest.push_back(1);
    return vorbis_packet(3, rest);
}

// The start of a codebook: sync pattern, dimensions, entries, unordered and
// not sparse.
PacketBits& codebook(PacketBits& bits, std::uint32_t dimensions, std::uint32_t entries) {
    // Writes 66 bits, so what follows does not start on a byte boundary. The caller writes the
    // number of codebooks before the first one and the code lengths after each.
    return bits.put(0x564342, 24).put(dimensions, 16).put(entries, 24).put(0, 1).put(0, 1);
}

std::vector<std::uint8_t> headers(const std::vector<std::uint8_t>& comment,
                                  const std::vector<std::uint8_t>& setup_bits) {
    // Flag 2 marks the beginning of the stream, and that page may carry nothing but the
    // identification header. The other two headers share the second page.
    std::vector<std::uint8_t> file = make_ogg_page(0, 2, {identification_header()});
    const std::vector<std::uint8_t> rest =
        make_ogg_page(1, 0, {comment, vorbis_packet(5, setup_bits)});
    file.insert(file.end(), rest.begin(), rest.end());
    return file;
}

TEST(OggDecode, HostileHeadersAreRefusedBeforeTheDecoderReadsThem) {
    TempDir dir;
    const std::vector<std::uint8_t> tone = encode_tone({});
    // Ends as the offset of the last page. Dropping five bytes from the file's end shortens that
    // page alone, so the error must name this offset.
    std::size_t last_page = 0;
    for (std::size_t at = 0; at + 4 <= tone.size(); ++at)
        if (std::memcmp(&tone[at], "OggS", 4) == 0) last_page = at;
    PacketBits one_book;
    // The format stores counts and code lengths less one: the 0 in eight bits means one book, and
    // each 0 in five bits a one-bit code. Two such codes use up the code space exactly. The last
    // four bits select no lookup table.
    codebook(one_book.put(0, 8), 1, 2).put(0, 5).put(0, 5).put(0, 4);
    PacketBits huge_book;
    // The largest dimension and entry counts their fields can hold, with no code lengths behind
    // them. The refusal has to come from the declared size.
    codebook(huge_book.put(0, 8), 65535, 0xFFFFFF);
    PacketBits many_books;  // 256 declared, one present
    codebook(many_books.put(255, 8), 1, 2).put(0, 5).put(0, 5).put(0, 4);
    PacketBits too_many_codes;  // three codes of one bit
    // Only two codes of one bit exist, so a third oversubscribes the tree.
    codebook(too_many_codes.put(0, 8), 1, 3).put(0, 5).put(0, 5).put(0, 5).put(0, 4);
    struct Case {
        const char* file;
        std::vector<std::uint8_t> bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"cut.ogg", std::vector<std::uint8_t>(tone.begin(), tone.end() - 5),
         "truncated OGG page at byte offset " + std::to_string(last_page)},
        {"junk.ogg",
         [&] {
             // The pages are intact up to the four stray bytes, which stand where another page
             // would have to begin.
             std::vector<std::uint8_t> file = headers(comment_header(), one_book.bytes);
             file.insert(file.end(), {'j', 'u', 'n', 'k'});
             return file;
         }(),
         "missing OGG capture pattern at byte offset "},
        {"vendor.ogg", headers(comment_header(0xFFFFFFFF), one_book.bytes),
         "the Vorbis comment header's vendor string is longer than its packet"},
        {"comments.ogg", headers(comment_header(1, 0x7FFFFFFF), one_book.bytes),
         "the Vorbis comment header declares more comments than its packet holds"},
        {"huge_book.ogg", headers(comment_header(), huge_book.bytes),
         "Vorbis codebook 0 needs more decoder memory than allowed"},
        {"many_books.ogg", headers(comment_header(), many_books.bytes),
         "Vorbis codebook 1 is cut short"},
        {"codes.ogg", headers(comment_header(), too_many_codes.bytes),
         "Vorbis codebook 0 has more codes than its lengths allow"},
        {"setup.ogg",
         [] {
             // The second page carries the comment header only, so the stream is sound page by
             // page but has no setup packet.
             std::vector<std::uint8_t> file = make_ogg_page(0, 2, {identification_header()});
             const auto rest = make_ogg_page(1, 0, {comment_header()});
             file.insert(file.end(), rest.begin(), rest.end());
             return file;
         }(),
         "the OGG stream ends before its three Vorbis headers"},
    };
    for (const Case& c : cases) {
        write_bytes(dir / c.file, c.bytes);
        DecodedAudio audio;
        std::string error;
        EXPECT_FALSE(read_ogg(dir / c.file, audio, error)) << c.file;
        // The offset after the junk case's message is not compared, since its expected text stops
        // just before the number.
        const std::string expected = "cannot decode '" + path_utf8(dir / c.file) + "': " + c.reason;
        EXPECT_EQ(error.substr(0, expected.size()), expected) << c.file;
    }
}

// Inputs the decoder's fuzzer once failed on (fuzz/regressions/ogg_decode_fuzz),
// among them streams whose samples decode far outside -1..1: each decodes to
// bounded PCM or is refused by name, with no sanitizer report on the way.
TEST(OggDecode, FuzzRegressionsDecodeOrAreRefusedByName) {
    const std::filesystem::path folder =
        quarrion::testing::source_dir() / "fuzz" / "regressions" / "ogg_decode_fuzz";
    std::size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string bytes = testing::read_file(entry.path());
        DecodedAudio audio;
        std::string error;
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        // Either outcome passes, as long as it is orderly: whole frames and an empty error on
        // success, or a message naming the input on refusal.
        if (decode_ogg_memory(data, bytes.size(), "input.ogg", audio, error)) {
            EXPECT_TRUE(audio.channels == 1 || audio.channels == 2) << entry.path();
            EXPECT_EQ(audio.samples.size() % std::size_t(audio.channels), 0u) << entry.path();
            EXPECT_TRUE(error.empty()) << entry.path();
        } else {
            EXPECT_NE(error.find("'input.ogg'"), std::string::npos) << entry.path();
        }
        ++replayed;
    }
    // Without a lower bound, an empty folder would let the test pass having decoded nothing.
    EXPECT_GE(replayed, 2u);
}

TEST(OggDecode, PathTextAndErrorTexts) {
    EXPECT_EQ(path_utf8("/"), "/");
    // Doubled separators collapse to one, while a trailing one is kept. A byte that is not valid
    // UTF-8 passes through unchanged.
    EXPECT_EQ(path_utf8("/a//b"), "/a/b");
    EXPECT_EQ(path_utf8("a/b/"), "a/b/");
    EXPECT_EQ(path_utf8("a"), "a");
    EXPECT_EQ(path_utf8(std::string("x/\xff.ogg")), "x/\xff.ogg");
    EXPECT_EQ(vorbis_error_text(30), "missing OGG capture pattern");
    EXPECT_EQ(vorbis_error_text(8), "unknown Vorbis decoder error 8");
    EXPECT_EQ(vorbis_error_text(-1), "unknown Vorbis decoder error -1");
    EXPECT_EQ(openal_error_text(0), "no OpenAL error");
    EXPECT_EQ(openal_error_text(0xA005), "OpenAL out of memory");
    // 40966 is 0xA006, one above the out-of-memory code, so it has no text of its own and is
    // printed in decimal.
    EXPECT_EQ(openal_error_text(40966), "unknown OpenAL error 40966");
}

}  // namespace
}  // namespace quarrion::audio
