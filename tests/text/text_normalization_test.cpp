/*
 * Checks normalize_utf8 on malformed and well-formed input, and next_code_point on valid text.
 * Malformed bytes must give an exact message with a byte offset in every case mode; well-formed
 * bytes must give an empty error and exactly the expected output bytes. Results and inputs are
 * shown through hex where raw bytes would be unreadable in a failure message.
 */
#include "text/text_normalization.h"

#include <gtest/gtest.h>

#include <string>

namespace quarrion::text {
namespace {

// Gives two digits per byte with spaces between, so "\xC3\xA9" becomes "C3 A9" and an empty input
// stays empty.
std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        // Plain char may be signed; without the cast a byte such as 0xC3 would be negative and
        // index in front of the digit table.
        const auto b = static_cast<unsigned char>(c);
        if (!out.empty()) out.push_back(' ');
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

TEST(TextNormalization, RejectsMalformedUtf8WithExactMessages) {
    struct Case {
        std::string input;
        std::string error;
    };
    // Offsets count from 0. Leading byte, truncation and scalar value errors name the start of the
    // sequence; a continuation error names the offending byte, so in "ok\xF0\x9F\x98\xC0" it is 2
    // + 3 = 5. The scalar value cases have well-formed bytes and fail on the decoded number: ED A0
    // 80 is U+D800, F4 90 80 80 is U+110000, and F0 8F BF BF is U+FFFF, which fits in three bytes.
    // Letters after an escape are written as \x41 because a hex escape takes in any hex digit that
    // follows it.
    const Case cases[] = {
        {"\x80", "invalid UTF-8 leading byte at byte 0"},
        {"\xC0\x80", "invalid UTF-8 leading byte at byte 0"},  // C0 never leads
        {"\xC1\xBF", "invalid UTF-8 leading byte at byte 0"},
        {"ab\xF5\x80\x80\x80", "invalid UTF-8 leading byte at byte 2"},
        {"\xFF", "invalid UTF-8 leading byte at byte 0"},
        {"a\xE2\x82", "truncated UTF-8 sequence at byte 1"},
        {"\xC3", "truncated UTF-8 sequence at byte 0"},
        {"xyz\xF0\x9F\x98", "truncated UTF-8 sequence at byte 3"},
        {"\xE2\x41\x42", "invalid UTF-8 continuation byte at byte 1"},
        {"\xE2\x82\x41", "invalid UTF-8 continuation byte at byte 2"},
        {"ok\xF0\x9F\x98\xC0", "invalid UTF-8 continuation byte at byte 5"},
        {"\xE0\x80\x80", "invalid UTF-8 scalar value at byte 0"},      // overlong
        {"\xED\xA0\x80", "invalid UTF-8 scalar value at byte 0"},      // surrogate
        {"\xF4\x90\x80\x80", "invalid UTF-8 scalar value at byte 0"},  // above U+10FFFF
        {"\xF0\x8F\xBF\xBF", "invalid UTF-8 scalar value at byte 0"},  // overlong four bytes
        {"abc\xED\xBF\xBF", "invalid UTF-8 scalar value at byte 3"},
    };
    // The same table runs in each mode, so neither the message nor the offset may depend on the
    // case mapping.
    for (const TextCase text_case :
         {TextCase::preserve, TextCase::ascii_upper, TextCase::unicode_upper}) {
        for (const Case& c : cases) {
            const NormalizedText result = normalize_utf8(c.input, text_case);
            EXPECT_EQ(result.error, c.error) << hex(c.input);
        }
    }
}

TEST(TextNormalization, MapsSpacesAndCasesByteExactly) {
    struct Case {
        std::string input;
        TextCase text_case;
        std::string output;
    };
    // Output can be shorter than input, so byte offsets do not carry over: a no-break space
    // shrinks from two or three bytes to one, and dotless i from two to one. Upper case is no
    // fixed distance away either: я goes from U+044F to U+042F, 0x20 lower, but ё from U+0451 to
    // U+0401, 0x50 lower, and ÿ moves up to U+0178. Letters outside the mapping pass through
    // unchanged, as do control characters and combining marks. The literals are split before B and
    // b because those are hex digits and would join the escape.
    const Case cases[] = {
        {"", TextCase::preserve, ""},
        {"", TextCase::unicode_upper, ""},
        {"Hello, world", TextCase::preserve, "Hello, world"},
        {"Hello, world", TextCase::ascii_upper, "HELLO, WORLD"},
        {"A\xC2\xA0"
         "B",
         TextCase::preserve, "A B"},  // no-break space
        {"a\xE2\x80\x87"
         "b",
         TextCase::ascii_upper, "A B"},  // figure space
        {"a\xE2\x80\xAF"
         "b",
         TextCase::unicode_upper, "A B"},                   // narrow no-break space
        {"\xC3\xA9", TextCase::ascii_upper, "\xC3\xA9"},    // é stays under ASCII upper
        {"\xC3\xA9", TextCase::unicode_upper, "\xC3\x89"},  // é -> É
        {"\xC3\xBF", TextCase::unicode_upper, "\xC5\xB8"},  // ÿ -> Ÿ
        {"\xC4\xB1", TextCase::unicode_upper, "I"},         // dotless i, one byte shorter
        {"\xC3\x9F", TextCase::unicode_upper, "\xC3\x9F"},  // ß unchanged
        {"\xC2\xB5", TextCase::unicode_upper, "\xC2\xB5"},  // µ unchanged
        {"\xC3\xB7", TextCase::unicode_upper, "\xC3\xB7"},  // ÷ unchanged
        {"\xC5\x91", TextCase::unicode_upper, "\xC5\x91"},  // ő not in the table
        {"\xC4\x81", TextCase::unicode_upper, "\xC4\x81"},  // ā not in the table
        {"\xC5\xB1", TextCase::unicode_upper, "\xC5\xB1"},  // ű not in the table
        {"\xC4\x85\xC5\x82\xC5\xBE", TextCase::unicode_upper, "\xC4\x84\xC5\x81\xC5\xBD"},  // ąłž
        {"\xD1\x8F", TextCase::unicode_upper, "\xD0\xAF"},  // я -> Я
        {"\xD0\xB0", TextCase::unicode_upper, "\xD0\x90"},  // а -> А
        {"\xD1\x91", TextCase::unicode_upper, "\xD0\x81"},  // ё -> Ё
        {"\xD2\x91", TextCase::unicode_upper, "\xD2\x90"},  // ґ -> Ґ
        {"\xD3\x8F", TextCase::unicode_upper, "\xD3\x80"},  // ӏ -> Ӏ
        {"\xD1\x8F", TextCase::ascii_upper, "\xD1\x8F"},
        {"line\nfeed", TextCase::preserve, "line\nfeed"},  // rejected later, by the key
        {"\xEF\xBF\xBD\x01\xCC\x81", TextCase::preserve, "\xEF\xBF\xBD\x01\xCC\x81"},
        {"\xF0\x9F\x98\x80z", TextCase::unicode_upper, "\xF0\x9F\x98\x80Z"},
        {"\xF4\x8F\xBF\xBF", TextCase::preserve, "\xF4\x8F\xBF\xBF"},  // U+10FFFF
    };
    for (const Case& c : cases) {
        const NormalizedText result = normalize_utf8(c.input, c.text_case);
        // Checked apart from the text because some cases expect an empty output, which alone would
        // not tell success from failure.
        EXPECT_EQ(result.error, "") << hex(c.input);
        EXPECT_EQ(hex(result.text), hex(c.output)) << hex(c.input);
    }
}

// Compares two results with each other instead of with a literal, so the rule is tested in every
// mode whatever the mode does to the letters.
TEST(TextNormalization, NoBreakSpaceAndSpaceNormaliseAlike) {
    for (const TextCase text_case :
         {TextCase::preserve, TextCase::ascii_upper, TextCase::unicode_upper}) {
        EXPECT_EQ(normalize_utf8("A\xC2\xA0"
                                 "B",
                                 text_case)
                      .text,
                  normalize_utf8("A B", text_case).text);
    }
}

TEST(TextNormalization, NextCodePointWalksValidText) {
    // One sequence of each length, from one byte to four, so the offset goes 0, 1, 3, 6, 10.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    std::size_t offset = 0;
    // The calls depend on their order: each one starts at the offset the one before it left. The
    // second reads C3 A9 as 3 * 64 + 0x29 = 0xE9.
    EXPECT_EQ(next_code_point(text, offset), 0x61u);
    EXPECT_EQ(next_code_point(text, offset), 0xE9u);
    EXPECT_EQ(next_code_point(text, offset), 0x20ACu);
    EXPECT_EQ(next_code_point(text, offset), 0x1F600u);
    // After the last character the offset equals the size, which is what a loop over the text can
    // stop on.
    EXPECT_EQ(offset, text.size());
}

}  // namespace
}  // namespace quarrion::text
