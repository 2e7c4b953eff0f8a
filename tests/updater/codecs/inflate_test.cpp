/*
 * Checks inflate_raw against zlib and against streams packed bit by bit. Payloads compressed by
 * zlib must come back unchanged, while BitWriter builds the block sequences, damaged headers and
 * cut streams that zlib would not emit on request. Decodes go through run(), which fills the error
 * and output beforehand so that a test can see what the decoder left alone or cleared. Error texts
 * are compared exactly, so a change of wording in the decoder has to be made here too.
 */
#include "updater/codecs/inflate.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/updater/codecs/deflate_fixture.h"

namespace quarrion::updater {
namespace {

using fixtures::zlib_deflate_raw;

// Writes a DEFLATE bit stream by hand: plain fields least significant bit
// first, Huffman codes most significant bit first, as RFC 1951 packs them.
class BitWriter {
public:
    BitWriter& bits(std::uint32_t value, int count) {
        // Positions from 32 up are written as zeros, because shifting a 32-bit value that far is
        // undefined. A long run of zeros can therefore be one call: bits(0, 57) stands for
        // nineteen 3-bit lengths.
        for (int i = 0; i < count; ++i)
            put(i < 32 ? (value >> i) & 1 : 0);
        return *this;
    }
    BitWriter& code(std::uint32_t code, int length) {
        // Starts at the top bit of the code, so code(2, 2) puts 1 and then 0, where bits(2, 2)
        // would put 0 and then 1.
        for (int i = length - 1; i >= 0; --i)
            put((code >> i) & 1);
        return *this;
    }
    // Fixed-code literal/length symbol.
    BitWriter& fixed(int symbol) {
        // The code widths depend on the symbol range: 'A' (65) becomes 0x71 in 8 bits, 200 becomes
        // 0x1C8 in 9 bits, 256 becomes seven zeros and 285 becomes 0xC5 in 8 bits. Symbols 286 and
        // 287 can be written as well, although no valid stream uses them; the error cases rely on
        // that.
        if (symbol < 144) return code(0x30 + symbol, 8);
        if (symbol < 256) return code(0x190 + symbol - 144, 9);
        if (symbol < 280) return code(symbol - 256, 7);
        return code(0xC0 + symbol - 280, 8);
    }
    // Adds nothing when the stream already ends on a byte boundary, so repeated byte() calls
    // produce adjacent bytes, and only the first one after a bit field pads.
    BitWriter& align() {
        while (count % 8 != 0)
            put(0);
        return *this;
    }
    BitWriter& byte(std::uint8_t value) {
        align();
        return bits(value, 8);
    }
    // Pads the last byte with zeros and returns a copy. A decoder cannot tell this padding from
    // data, which matters for streams that are meant to end too early.
    std::vector<std::uint8_t> done() {
        align();
        return out;
    }

private:
    void put(std::uint32_t bit) {
        // A new zero byte is appended before the first bit of each group of eight, so out.back()
        // exists and has clear bits to set. With count at 10, the bit goes to position 2 of the
        // second byte. The argument must be 0 or 1, or neighbouring bits would be changed.
        if (count % 8 == 0) out.push_back(0);
        out.back() = static_cast<std::uint8_t>(out.back() | (bit << (count % 8)));
        ++count;
    }
    std::vector<std::uint8_t> out;
    int count = 0;
};

struct Outcome {
    bool ok = false;
    std::string error;
    std::vector<std::uint8_t> output;
};

Outcome run(const std::vector<std::uint8_t>& input, std::uint64_t expected_size) {
    Outcome outcome;
    // A marker that tests of successful decodes look for afterwards: the decoder may write the
    // error text only when it fails.
    outcome.error = "untouched";
    outcome.output = {9, 9, 9};  // emptied first
    outcome.ok = inflate_raw(input, outcome.output, expected_size, outcome.error);
    return outcome;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// Starts a final block with dynamic tables. The arguments are the raw header fields, which stand
// for hlit + 257 literal/length lengths, hdist + 1 distance lengths and hclen + 4 code-length code
// lengths. So (0, 0, 0) must be followed by four 3-bit lengths and then 258 coded ones.
BitWriter dynamic_header(int hlit, int hdist, int hclen) {
    return BitWriter().bits(1, 1).bits(2, 2).bits(hlit, 5).bits(hdist, 5).bits(hclen, 4);
}

TEST(Inflate, MatchesZlibAtEveryLevelAndStrategy) {
    // The sizes cross the limits of the format: 70000 bytes do not fit in one stored block of at
    // most 65535, and 300000 bytes go far beyond the 32 KiB window. The empty payload gives a
    // stream that holds no data but still needs an end.
    const std::vector<std::vector<std::uint8_t>> payloads = {{},
                                                             {42},
                                                             fixtures::random_bytes(70000, 1),
                                                             fixtures::text_like_bytes(300000, 2),
                                                             fixtures::run_bytes(100000),
                                                             std::vector<std::uint8_t>(70000, 0)};
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const auto& payload : payloads) {
        for (int level = 0; level <= 9; ++level) {
            for (int strategy : strategies) {
                const auto compressed = zlib_deflate_raw(payload, level, strategy);
                const Outcome outcome = run(compressed, payload.size());
                ASSERT_TRUE(outcome.ok) << outcome.error << " size " << payload.size() << " level "
                                        << level << " strategy " << strategy;
                EXPECT_EQ(outcome.error, "untouched");
                ASSERT_EQ(outcome.output, payload) << level << ' ' << strategy;
            }
        }
    }
}

TEST(Inflate, MatchesZlibWithSmallWindowsAndMemory) {
    const auto payload = fixtures::text_like_bytes(200000, 3);
    // Small windows limit how far back matches reach, down to 512 bytes at 9 bits, and a low
    // memory level makes zlib end blocks sooner, so the decoder has to switch tables more often.
    for (int window_bits : {9, 12, 15}) {
        for (int mem_level : {1, 9}) {
            const auto compressed =
                zlib_deflate_raw(payload, 9, Z_DEFAULT_STRATEGY, window_bits, mem_level);
            const Outcome outcome = run(compressed, payload.size());
            ASSERT_TRUE(outcome.ok) << outcome.error;
            EXPECT_EQ(outcome.output, payload);
        }
    }
}

TEST(Inflate, ZlibStreamsWithWrongDeclaredSizes) {
    const auto payload = fixtures::text_like_bytes(5000, 4);
    const auto compressed = zlib_deflate_raw(payload);
    // The declared size is an exact requirement, not just an upper limit: one byte too many or too
    // few must fail, each with its own message.
    Outcome shorter = run(compressed, payload.size() + 1);
    EXPECT_FALSE(shorter.ok);
    EXPECT_EQ(shorter.error, "deflate data is shorter than declared");
    Outcome larger = run(compressed, payload.size() - 1);
    EXPECT_FALSE(larger.ok);
    EXPECT_EQ(larger.error, "deflate data is larger than declared");
    EXPECT_LE(larger.output.size(), payload.size() - 1);  // never grows past the declared size
}

TEST(Inflate, FixedThenStoredBlocks) {
    // zlib's sync flush ends a fixed block and appends an empty stored block.
    const auto payload = fixtures::text_like_bytes(3000, 5);
    z_stream stream{};
    ASSERT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_FIXED), Z_OK);
    std::vector<std::uint8_t> out(10000);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    stream.next_in = const_cast<Bytef*>(payload.data());
    stream.avail_in = 1500;
    ASSERT_EQ(deflate(&stream, Z_SYNC_FLUSH), Z_OK);
    // Only the input count is set again, since the first call consumed its 1500 bytes and moved
    // next_in on to the rest. The output buffer has room for both calls, so neither stops for lack
    // of space.
    stream.avail_in = static_cast<uInt>(payload.size() - 1500);
    ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    const Outcome outcome = run(out, payload.size());
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.output, payload);

    // By hand: a fixed block holding "A", then a final stored block "BC".
    const auto hand = BitWriter()
                          .bits(0, 1)
                          .bits(1, 2)
                          .fixed('A')
                          .fixed(256)
                          .bits(1, 1)
                          .bits(0, 2)
                          .align()
                          .byte(2)
                          .byte(0)
                          .byte(0xFD)
                          .byte(0xFF)
                          .byte('B')
                          .byte('C')
                          .done();
    // The fixed block takes 3 + 8 + 7 = 18 bits and the stored header 3 more, so three padding
    // bits must be skipped before the length 2 and its complement 0xFFFD, both sent low byte
    // first.
    const Outcome both = run(hand, 3);
    ASSERT_TRUE(both.ok) << both.error;
    EXPECT_EQ(both.output, bytes_of("ABC"));
}

// zlib's own inflate of a raw stream: the bytes it produced, or nothing when
// it did not reach the end of the stream.
std::optional<std::vector<std::uint8_t>> zlib_inflate_raw(const std::vector<std::uint8_t>& input,
                                                          std::size_t size) {
    // One byte more than expected, so that a stream yielding too much shows up as a longer result,
    // or as no result when it does not end within that space, instead of passing as a match.
    std::vector<std::uint8_t> out(size + 1);
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) return std::nullopt;
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    if (status != Z_STREAM_END) return std::nullopt;
    return out;
}

TEST(Inflate, StoredBlocksAtEveryBitOffsetMatchZlib) {
    // A fixed block of k nine-bit literals puts the stored blocks after it at
    // every offset within a byte; the stored blocks are empty, one byte and
    // the largest there is, one after the other.
    const auto random = fixtures::random_bytes(65535 + 1 + 300, 6);
    // The first stored header starts at bit 10 + 9k: 3 header bits, k literals and the 7-bit end
    // code. Eight values of k therefore cover the eight offsets. With k = 3 the header ends at bit
    // 40, exactly on a byte boundary, and no padding follows it.
    for (int k = 0; k < 8; ++k) {
        BitWriter writer = BitWriter().bits(0, 1).bits(1, 2);
        std::vector<std::uint8_t> expected;
        for (int i = 0; i < k; ++i) {
            // Symbols from 144 to 255 have 9-bit codes; an 8-bit literal here would leave the
            // offset the same for every k.
            writer.fixed(200 + i);
            expected.push_back(static_cast<std::uint8_t>(200 + i));
        }
        writer.fixed(256);
        // Position in the random data, so that each block carries its own bytes and a block copied
        // from the wrong place is noticed. The four lengths together use up the buffer exactly.
        std::size_t taken = 0;
        const std::uint32_t lengths[] = {0, 1, 65535, 300};
        for (std::size_t b = 0; b < std::size(lengths); ++b) {
            const std::uint32_t length = lengths[b];
            writer.bits(b + 1 == std::size(lengths) ? 1 : 0, 1).bits(0, 2);
            // The first byte() call also pads after the 3-bit block header. The masks keep 16 bits
            // of the 32-bit complement: length 65535 is followed by 0x0000, length 1 by 0xFFFE.
            writer.byte(length & 0xFF).byte(length >> 8);
            writer.byte(~length & 0xFF).byte((~length >> 8) & 0xFF);
            for (std::uint32_t i = 0; i < length; ++i)
                writer.byte(random[taken + i]);
            expected.insert(expected.end(), random.begin() + taken,
                            random.begin() + taken + length);
            taken += length;
        }
        const auto stream = writer.done();
        const auto reference = zlib_inflate_raw(stream, expected.size());
        ASSERT_TRUE(reference) << k;
        ASSERT_EQ(*reference, expected) << k;
        const Outcome outcome = run(stream, expected.size());
        ASSERT_TRUE(outcome.ok) << outcome.error << ' ' << k;
        EXPECT_EQ(outcome.output, expected) << k;

        // Cut inside the large block's data, or just before its last byte.
        for (const std::size_t cut : {stream.size() - 400, stream.size() - 306}) {
            // The last block takes 305 bytes: one for its header, four for the length fields and
            // 300 of data. Dropping 306 bytes thus leaves the large block one byte short, and
            // dropping 400 leaves it 95 short.
            const std::vector<std::uint8_t> truncated(stream.begin(), stream.begin() + cut);
            const Outcome cut_outcome = run(truncated, expected.size());
            EXPECT_FALSE(cut_outcome.ok) << k << ' ' << cut;
            EXPECT_EQ(cut_outcome.error, "truncated stored block") << k << ' ' << cut;
        }
    }
}

TEST(Inflate, HandMadeStreams) {
    // Final fixed-code block header shared by many cases. The writer's methods change the object
    // they are called on, so each case works on a copy.
    const BitWriter final_fixed = BitWriter().bits(1, 1).bits(1, 2);
    struct Case {
        const char* what;
        // For cut streams, count the zero padding that done() adds: it must be shorter than the
        // field or code under test. The literal cut has 3 + 5 bits, which fill a byte, so no
        // padding follows and five bits cannot complete a fixed code, the shortest being seven.
        // The code 16 cut has 17 + 12 + 2 = 31 bits, leaving one padding bit where two extra bits
        // are needed.
        std::vector<std::uint8_t> input;
        // Cases about corrupt symbols declare more than they produce, so that the size limit is
        // not what stops them.
        std::uint64_t expected_size;
        std::string error;   // empty: success
        std::string output;  // on success
    };
    // In the fixed-code matches, symbol 257 means length 3 and distance code 1 means distance 2:
    // after "ab" the copy reads bytes it has just written and gives "ababa". Distance code 2 means
    // 3, one more than the two bytes available. In the dynamic cases, HLIT 30 and HDIST 30
    // announce 287 and 31 lengths, above the limits of 286 and 30. Where only 18 and 0 have
    // one-bit codes, 0 is "0" and 18 is "1"; two full repeats give 276 zeros, past the 258
    // expected.
    const Case cases[] = {
        {"empty input", {}, 0, "truncated deflate data", ""},
        {"empty stored block", {0x01, 0x00, 0x00, 0xFF, 0xFF}, 0, "", ""},
        {"empty stored block, one byte declared",
         {0x01, 0x00, 0x00, 0xFF, 0xFF},
         1,
         "deflate data is shorter than declared",
         ""},
        {"trailing bytes ignored", {0x01, 0x01, 0x00, 0xFE, 0xFF, 'x', 0xDE, 0xAD}, 1, "", "x"},
        {"corrupt NLEN", {0x01, 0x01, 0x00, 0x00, 0x00}, 1, "corrupt stored block", ""},
        {"cut in LEN", {0x01, 0x05}, 5, "truncated stored block", ""},
        {"cut in stored data",
         {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a', 'b'},
         5,
         "truncated stored block",
         ""},
        {"stored larger than declared",
         {0x01, 0x02, 0x00, 0xFD, 0xFF, 'a', 'b'},
         1,
         "deflate data is larger than declared",
         ""},
        {"block type 3", {0x07}, 0, "invalid deflate block type", ""},
        {"non-final block then nothing",
         {0x00, 0x00, 0x00, 0xFF, 0xFF},
         0,
         "truncated deflate data",
         ""},
        {"fixed literals", BitWriter(final_fixed).fixed('h').fixed('i').fixed(256).done(), 2, "",
         "hi"},
        {"literal past declared size",
         BitWriter(final_fixed).fixed('h').fixed('i').fixed(256).done(), 1,
         "deflate data is larger than declared", ""},
        {"distance equal to output",
         BitWriter(final_fixed).fixed('a').fixed('b').fixed(257).code(1, 5).fixed(256).done(), 5,
         "", "ababa"},
        {"distance too far back",
         BitWriter(final_fixed).fixed('a').fixed('b').fixed(257).code(2, 5).fixed(256).done(), 5,
         "corrupt deflate data (distance too far back)", ""},
        {"match past declared size",
         BitWriter(final_fixed).fixed('a').fixed('b').fixed(257).code(1, 5).fixed(256).done(), 4,
         "deflate data is larger than declared", ""},
        {"distance 1 length 258",
         BitWriter(final_fixed).fixed('z').fixed(285).code(0, 5).fixed(256).done(), 259, "",
         std::string(259, 'z')},
        {"length symbol 286", BitWriter(final_fixed).fixed('a').fixed(286).done(), 10,
         "corrupt deflate data (length symbol)", ""},
        {"length symbol 287", BitWriter(final_fixed).fixed('a').fixed(287).done(), 10,
         "corrupt deflate data (length symbol)", ""},
        {"distance symbol 30", BitWriter(final_fixed).fixed('a').fixed(257).code(30, 5).done(), 10,
         "corrupt deflate data (distance code)", ""},
        {"distance symbol 31", BitWriter(final_fixed).fixed('a').fixed(257).code(31, 5).done(), 10,
         "corrupt deflate data (distance code)", ""},
        {"cut inside a literal code", BitWriter(final_fixed).code(0x30, 5).done(), 1,
         "corrupt deflate data (literal/length code)", ""},
        // 3 + 9 + 9 + 7 bits leave 4 padding bits: too few for a 5-bit distance code.
        {"cut inside a distance code",
         BitWriter(final_fixed).fixed(200).fixed(201).fixed(257).done(), 10,
         "corrupt deflate data (distance code)", ""},
        // 3 + 9 + 8 bits leave 4 padding bits: too few for symbol 284's 5 extra bits.
        {"cut inside length extra bits", BitWriter(final_fixed).fixed(200).fixed(284).done(), 300,
         "truncated deflate data", ""},
        {"cut in HLIT", BitWriter().bits(1, 1).bits(2, 2).bits(0, 3).done(), 0,
         "truncated deflate header", ""},
        {"HLIT 30", dynamic_header(30, 0, 0).bits(0, 12).done(), 0, "corrupt deflate header", ""},
        {"HLIT 31", dynamic_header(31, 0, 0).bits(0, 12).done(), 0, "corrupt deflate header", ""},
        {"HDIST 30", dynamic_header(0, 30, 0).bits(0, 12).done(), 0, "corrupt deflate header", ""},
        {"HDIST 31", dynamic_header(0, 31, 0).bits(0, 12).done(), 0, "corrupt deflate header", ""},
        {"cut in code-length code lengths", dynamic_header(0, 0, 15).bits(0, 3).done(), 0,
         "truncated deflate header", ""},
        {"all code-length code lengths zero", dynamic_header(0, 0, 15).bits(0, 57).done(), 0,
         "corrupt deflate code lengths", ""},
        // Code-length code: symbols 16, 17, 18 and 0 are sent first.
        {"over-subscribed code-length code",
         dynamic_header(0, 0, 0).bits(1, 3).bits(1, 3).bits(1, 3).bits(0, 3).done(), 0,
         "corrupt deflate code-length code", ""},
        {"repeat without previous",
         dynamic_header(0, 0, 0)
             .bits(1, 3)
             .bits(0, 3)
             .bits(0, 3)
             .bits(1, 3)
             .code(1, 1)
             .bits(0, 2)
             .done(),
         0, "corrupt deflate code lengths (repeat without previous)", ""},
        {"repeat past the last length",
         dynamic_header(0, 0, 0)
             .bits(0, 3)
             .bits(0, 3)
             .bits(1, 3)
             .bits(1, 3)
             .code(1, 1)
             .bits(127, 7)
             .code(1, 1)
             .bits(127, 7)
             .done(),
         0, "corrupt deflate code lengths (too many)", ""},
        // 138 + 120 zeros fill all 258 lengths exactly, leaving symbol 256 without a code.
        {"repeat ending at the last length",
         dynamic_header(0, 0, 0)
             .bits(0, 3)
             .bits(0, 3)
             .bits(1, 3)
             .bits(1, 3)
             .code(1, 1)
             .bits(127, 7)
             .code(1, 1)
             .bits(109, 7)
             .done(),
         0, "corrupt deflate data (no end-of-block code)", ""},
        {"cut in repeat extra bits",
         dynamic_header(0, 0, 0).bits(0, 3).bits(0, 3).bits(1, 3).bits(1, 3).code(1, 1).done(), 0,
         "truncated deflate header", ""},
        {"cut in code 16 extra bits",
         dynamic_header(0, 0, 0)
             .bits(1, 3)
             .bits(0, 3)
             .bits(0, 3)
             .bits(1, 3)
             .code(0, 1)
             .code(1, 1)
             .done(),
         0, "truncated deflate header", ""},
        {"cut in code 17 extra bits",
         dynamic_header(0, 0, 0)
             .bits(0, 3)
             .bits(1, 3)
             .bits(0, 3)
             .bits(1, 3)
             .code(1, 1)
             .bits(0, 1)
             .done(),
         0, "truncated deflate header", ""},
        {"cut inside a code-length code",
         dynamic_header(0, 0, 0).bits(2, 3).bits(2, 3).bits(2, 3).bits(2, 3).code(0, 1).done(), 0,
         "corrupt deflate code lengths", ""},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(c.input, c.expected_size);
        if (c.error.empty()) {
            EXPECT_TRUE(outcome.ok) << c.what << ": " << outcome.error;
            // Success must also leave the marker set by run() in place.
            EXPECT_EQ(outcome.error, "untouched") << c.what;
            EXPECT_EQ(outcome.output, bytes_of(c.output)) << c.what;
        } else {
            EXPECT_FALSE(outcome.ok) << c.what;
            EXPECT_EQ(outcome.error, c.error) << c.what;
        }
    }
}

// Code-length code lengths are sent in the order
// 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1; these tables use 18 of them.
BitWriter with_code_length_code(BitWriter writer, const int (&lengths)[18]) {
    // The array type makes the compiler insist on 18 entries, but the header must agree: hclen has
    // to be 14, or the decoder would read a different number of lengths. Symbol 15 comes last in
    // the order, is not sent and so has no code.
    for (int length : lengths)
        writer.bits(length, 3);
    return writer;
}

TEST(Inflate, OverSubscribedLiteralCode) {
    // Symbol 1 -> "0", symbol 18 -> "1".
    const int lengths[18] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const auto stream = with_code_length_code(dynamic_header(0, 0, 14), lengths)
                            .code(0, 1)
                            .code(0, 1)
                            .code(0, 1)  // symbols 0..2: three 1-bit codes
                            .code(1, 1)
                            .bits(127, 7)  // 138 zeros: 3..140
                            .code(1, 1)
                            .bits(104, 7)  // 115 zeros: 141..255
                            .code(0, 1)
                            .code(0, 1)  // symbol 256, distance 0
                            .done();
    // The lengths themselves are well formed: 3 + 138 + 115 + 1 make the 257 literal/length
    // entries, and one distance entry follows. The fault lies in their sum, four 1-bit codes where
    // only two fit, so it is the table check that has to refuse them.
    const Outcome outcome = run(stream, 0);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "corrupt deflate Huffman tables");
}

// 258 literal/length lengths ('a', 256 and 257 of two bits: an incomplete
// code) and one distance length: 1 bit, or none when distance is false.
// Code-length code: 18 -> "0", 1 -> "10", 0 -> "110", 2 -> "111".
BitWriter incomplete_tables(bool distance) {
    // The code-length code itself is complete (1/2 + 1/4 + 1/8 + 1/8 = 1); only the tables it
    // describes have gaps. Repeat symbol 18 adds 11 to its 7-bit field, so 9 stands for 20 zeros.
    const int lengths[18] = {0, 0, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2};
    BitWriter writer = with_code_length_code(dynamic_header(1, 0, 14), lengths);
    writer.code(0, 1)
        .bits(97 - 11, 7)  // 97 zeros: 0..96
        .code(7, 3)        // 'a' = 2
        .code(0, 1)
        .bits(127, 7)  // 138 zeros: 98..235
        .code(0, 1)
        .bits(9, 7)  // 20 zeros: 236..255
        .code(7, 3)
        .code(7, 3);  // 256, 257 = 2
    // Both branches write exactly one length, because an HDIST of 0 announces one distance entry
    // even when no distance is used. Leaving it out would make the decoder take block data for a
    // length.
    if (distance) {
        writer.code(2, 2);  // distance 0 = 1
    } else {
        writer.code(6, 3);  // distance 0 = 0: no distance codes at all
    }
    return writer;
}

// Both tables leave codes unused, "11" for literals and "1" for distances. The decoder must accept
// such tables as long as the data keeps to the assigned codes.
TEST(Inflate, IncompleteCodesDecode) {
    // Literal/length codes: 'a' -> 00, 256 -> 01, 257 -> 10; distance 0 -> 0.
    BitWriter match = incomplete_tables(true);
    match.code(0, 2).code(2, 2).code(0, 1).code(1, 2);  // 'a', length 3 at distance 1, end
    const Outcome outcome = run(match.done(), 4);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.output, bytes_of("aaaa"));
}

TEST(Inflate, EmptyDistanceCodeFailsAtTheFirstMatch) {
    // The same tables decode fine while only literals are used, so a missing distance code must
    // not be refused when the tables are built.
    BitWriter literals = incomplete_tables(false);
    literals.code(0, 2).code(1, 2);  // 'a', end
    Outcome outcome = run(literals.done(), 1);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.output, bytes_of("a"));

    BitWriter match = incomplete_tables(false);
    // 'a' and the length symbol decode normally; the error has to come from the distance lookup,
    // where no bit pattern has a meaning.
    match.code(0, 2).code(2, 2).code(0, 1);
    outcome = run(match.done(), 4);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "corrupt deflate data (distance code)");
}

TEST(Inflate, HugeDeclaredSizeOfATinyStreamReservesLittle) {
    // Distance 1, length 258 repeated: the densest stream there is.
    BitWriter writer = BitWriter().bits(1, 1).bits(1, 2).fixed('z');
    for (int i = 0; i < 100; ++i)
        writer.fixed(285).code(0, 5);
    writer.fixed(256);
    const auto stream = writer.done();
    // Declares 1 TiB for a stream of 165 bytes that expands to 25801.
    Outcome outcome = run(stream, 1ull << 40);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "deflate data is shorter than declared");
    // Output space must not be reserved from the declared size alone, since that number comes with
    // the input and may be far from what the stream yields. A decoder that reserved it up front
    // would break this 1 MiB bound or fail to allocate.
    EXPECT_LT(outcome.output.capacity(), 1u << 20);

    // With the true size, one literal plus 100 matches of 258 bytes, the same stream decodes
    // completely, so the earlier failure was due to the declared size only.
    outcome = run(stream, 1 + 100 * 258);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.output, std::vector<std::uint8_t>(1 + 100 * 258, 'z'));
}

}  // namespace
}  // namespace quarrion::updater
