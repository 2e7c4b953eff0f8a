/*
 * Checks incremental, one-shot and file SHA-256 hashing, and the helpers that print and compare
 * digests. Expected values come from fixed digests, from libsodium and, for engine choice, from
 * the kernel's processor flags. The vector, padding and split tests run the same inputs through
 * both engines and name the engine in their failure messages. Inputs are built from fixed seeds,
 * so a failure repeats on the next run. File tests also pin the exact error text, and that a
 * success leaves the caller's error string as it was.
 */
#include "updater/codecs/sha256.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "tests/support/temp_dir.h"

namespace quarrion::updater {
namespace {

using testing::TempDir;

// libsodium is the oracle for everything but the published vectors.
std::string sodium_hex(std::string_view text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return to_hex(std::span<const std::uint8_t>(digest, sizeof digest));
}

// The standard fixes the output of mt19937, so one size and seed give the same bytes on every
// platform. Keeping the low eight bits of each draw lets NUL and bytes above 0x7F turn up in the
// text.
std::string pseudo_random_text(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string text(size, '\0');
    for (char& c : text)
        c = static_cast<char>(random() & 0xff);
    return text;
}

// Every engine is held to the same vectors; one this processor cannot run
// falls back to the portable code, so the x86 engine is checked for real
// where the detection test below says the processor has it.
constexpr Sha256Engine all_engines[] = {Sha256Engine::portable, Sha256Engine::x86_sha};

// Hashes the text in a single update, the plain path that the bytewise and split tests depart
// from.
std::string hex_with(Sha256Engine engine, std::string_view text) {
    Sha256 hasher(engine);
    hasher.update(text);
    return to_hex(hasher.finish());
}

std::string engine_name(Sha256Engine engine) {
    return engine == Sha256Engine::portable ? "portable" : "x86 SHA";
}

TEST(Sha256, EnginesFollowTheProcessor) {
    // The kernel's own reading of the processor's flags.
    std::ifstream cpuinfo("/proc/cpuinfo");
    if (!cpuinfo) GTEST_SKIP() << "no /proc/cpuinfo on this system";
    bool sha_ni = false;
    // One matching line is enough, since the kernel repeats the flags for each processor. The
    // space added at the end lets " sha_ni " match as a whole word even when it is the last flag
    // on the line.
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.starts_with("flags") && (line + ' ').find(" sha_ni ") != std::string::npos)
            sha_ni = true;
    EXPECT_TRUE(sha256_engine_available(Sha256Engine::portable));
    EXPECT_EQ(sha256_engine_available(Sha256Engine::x86_sha), sha_ni);
    EXPECT_EQ(fastest_sha256_engine(), sha_ni ? Sha256Engine::x86_sha : Sha256Engine::portable);
    EXPECT_EQ(Sha256().engine(), fastest_sha256_engine());
    EXPECT_EQ(Sha256(Sha256Engine::portable).engine(), Sha256Engine::portable);
    // One expectation covers both kinds of machine: with the instructions the fastest engine is
    // x86_sha, and without them the request must end up as portable, which is then also the
    // fastest.
    EXPECT_EQ(Sha256(Sha256Engine::x86_sha).engine(), fastest_sha256_engine());
}

TEST(Sha256, PublishedVectors) {
    struct Case {
        std::string text;
        const char* digest;
    };
    // The 56-byte text is the telling one: with the 0x80 marker and the 8-byte length it needs 65
    // bytes, so its padding spills into a second 64-byte block.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sha256_hex(c.text), c.digest) << c.text.size();
        for (const Sha256Engine engine : all_engines) {
            EXPECT_EQ(hex_with(engine, c.text), c.digest) << engine_name(engine) << c.text.size();
            // One-byte updates make the hasher collect each block piece by piece, so the digest
            // must not depend on how the input was cut, even over a million calls.
            Sha256 bytewise(engine);
            for (char ch : c.text)
                bytewise.update(std::string_view(&ch, 1));
            EXPECT_EQ(to_hex(bytewise.finish()), c.digest) << engine_name(engine) << c.text.size();
        }
    }
}

TEST(Sha256, PaddingBoundariesMatchLibsodium) {
    // SHA-256 appends at least 9 bytes, a marker and a 64-bit length. 55 + 9 = 64 fills one block
    // exactly, while 56 needs a second; 119 and 120 repeat that step one block later.
    for (std::size_t size :
         {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 127u, 128u, 129u, 1000u}) {
        const std::string text = pseudo_random_text(size, static_cast<unsigned>(size));
        for (const Sha256Engine engine : all_engines)
            EXPECT_EQ(hex_with(engine, text), sodium_hex(text)) << engine_name(engine) << size;
    }
}

TEST(Sha256, SplitsAtArbitraryPointsGiveTheSameDigest) {
    const std::string text = pseudo_random_text(1000, 7);
    const std::string expected = sodium_hex(text);
    for (const Sha256Engine engine : all_engines)
        for (std::size_t first : {0u, 1u, 63u, 64u, 65u, 127u, 500u, 999u, 1000u}) {
            for (std::size_t second : {0u, 1u, 64u, 200u}) {
                // Skips pairs longer than the text: 999+1 runs and leaves an empty last piece,
                // 999+64 does not.
                if (first + second > text.size()) continue;
                Sha256 hasher(engine);
                const std::string_view view(text);
                hasher.update(view.substr(0, first));
                hasher.update(view.substr(first, second));
                // The rest goes in through the byte span overload, so text and byte updates are
                // mixed within one hasher.
                hasher.update(std::span<const std::uint8_t>(
                    reinterpret_cast<const std::uint8_t*>(text.data() + first + second),
                    text.size() - first - second));
                EXPECT_EQ(to_hex(hasher.finish()), expected)
                    << engine_name(engine) << ' ' << first << '+' << second;
            }
        }
}

TEST(Sha256, ToHex) {
    EXPECT_EQ(to_hex({}), "");
    // 0x00 must give two digits and 0xAB lowercase ones, so leading zeros are kept.
    const std::uint8_t bytes[] = {0x00, 0xAB};
    EXPECT_EQ(to_hex(bytes), "00ab");
}

TEST(Sha256, HexDigestChecks) {
    const std::string digest = sha256_hex("abc");
    std::string upper = digest;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string mixed = digest;
    // The digest of "abc" starts with "ba", so this changes the case of one digit and not the
    // value.
    mixed[1] = 'A';
    struct Case {
        std::string text;
        bool valid;
    };
    // The cases with "g", a space and "0x" drop as many characters as they add. They stay at 64,
    // so the refusal must come from the character and not from the length.
    const Case cases[] = {
        {digest, true},
        {upper, true},
        {mixed, true},
        {digest.substr(1), false},  // 63 characters
        {digest + "0", false},      // 65 characters
        {std::string("g").append(digest.substr(1)), false},
        {std::string(" ").append(digest.substr(1)), false},
        {std::string("0x").append(digest.substr(2)), false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_sha256_hex(c.text), c.valid) << c.text;

    EXPECT_TRUE(same_sha256(digest, upper));
    EXPECT_TRUE(same_sha256(upper, digest));
    EXPECT_FALSE(same_sha256(digest, sha256_hex("abd")));
    // Equal strings are not enough: both sides must be valid digests, so 64 equal x's, and two
    // empty strings below, still compare as different.
    EXPECT_FALSE(same_sha256(std::string(64, 'x'), std::string(64, 'x')));
    EXPECT_FALSE(same_sha256("", ""));
    EXPECT_FALSE(same_sha256(digest, digest.substr(1)));
}

TEST(Sha256, FilesAroundTheReadBufferSize) {
    TempDir dir;
    // The sizes sit on and beside 65536; 200000 is three times that plus 3392, so full pieces are
    // followed by a partial one.
    for (std::size_t size : {0u, 1u, 65535u, 65536u, 65537u, 200000u}) {
        const std::string content = pseudo_random_text(size, static_cast<unsigned>(size) + 1);
        const auto file = dir.write("file-" + std::to_string(size), content);
        std::string error = "untouched";
        const std::optional<std::string> digest = sha256_hex_file(file, error);
        ASSERT_TRUE(digest) << error;
        EXPECT_EQ(*digest, sodium_hex(content)) << size;
        EXPECT_EQ(error, "untouched");
    }
}

TEST(Sha256, FileErrors) {
    TempDir dir;
    std::string error;
    const auto missing = dir / "missing.bin";
    EXPECT_FALSE(sha256_hex_file(missing, error));
    EXPECT_EQ(error, "cannot open " + missing.string() + " for hashing");

    // A folder must not hash as an empty file.
    const auto folder = dir.make_dir("folder");
    // The error still holds the text of the first failure, so this also shows that a new failure
    // replaces it.
    EXPECT_FALSE(sha256_hex_file(folder, error));
    EXPECT_EQ(error, "cannot open " + folder.string() + " for hashing");
}

TEST(Sha256, ReadErrorPartWay) {
    // Reading this process's memory from address 0 fails with an I/O error.
    const std::filesystem::path memory = "/proc/self/mem";
    if (!std::filesystem::exists(memory)) GTEST_SKIP() << "no /proc/self/mem on this system";
    std::string error;
    // The open succeeds here and the first read fails, so a failed read must not pass for the end
    // of the file and yield a digest.
    EXPECT_FALSE(sha256_hex_file(memory, error));
    EXPECT_EQ(error, "read error while hashing /proc/self/mem");
}

}  // namespace
}  // namespace quarrion::updater
