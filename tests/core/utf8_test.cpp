#include "core/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace quarrion::core {
namespace {

std::string hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text += digits[b >> 4];
        text += digits[b & 0xF];
        text += ' ';
    }
    return text;
}

TEST(Utf8Prefix, CutsAtCodePointsAndStopsAtMalformedBytes) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, four bytes
    const std::string euro = "\xE2\x82\xAC";       // U+20AC, three bytes
    const std::string e_acute = "\xC3\xA9";        // U+00E9, two bytes
    constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::string text;
        std::uint64_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {"", 5, ""},
        {"abc", 0, ""},
        {"", 0, ""},
        {"abcdef", 3, "abc"},
        {"abc", 10, "abc"},
        {"abc", unlimited, "abc"},
        {emoji + "x", 1, emoji},
        {e_acute + euro + emoji, 2, e_acute + euro},
        {e_acute + euro + emoji, 3, e_acute + euro + emoji},
        {std::string("a").append(euro, 0, 2), 5, "a"},  // last character cut short
        {std::string("ab").append(emoji, 0, 3), 5, "ab"},
        {"a\xC0\x80"
         "b",
         5, "a"},                                       // overlong NUL
        {"a\xC1\xBF", 5, "a"},                          // overlong two-byte lead
        {"a\xE0\x80\x80", 5, "a"},                      // overlong three-byte
        {"a\xE0\x9F\xBF", 5, "a"},                      // overlong just below 0x800
        {"a\xE0\xA0\x80", 5, "a\xE0\xA0\x80"},          // U+0800, the smallest three-byte value
        {"a\xF0\x8F\xBF\xBF", 5, "a"},                  // overlong four-byte
        {"a\xED\xA0\x80", 5, "a"},                      // surrogate U+D800
        {"a\xED\xBF\xBF", 5, "a"},                      // surrogate U+DFFF
        {"a\xED\x9F\xBF", 5, "a\xED\x9F\xBF"},          // U+D7FF just below the surrogates
        {"a\xF4\x8F\xBF\xBF", 5, "a\xF4\x8F\xBF\xBF"},  // U+10FFFF
        {"a\xF4\x90\x80\x80", 5, "a"},                  // above U+10FFFF
        {"a\xF5\x80\x80\x80", 5, "a"},
        {"a\xF8", 5, "a"},
        {"a\xFF", 5, "a"},
        {"a\x80"
         "b",
         5, "a"},  // stray continuation byte
        {"\x80", 5, ""},
        {"ab\xC3(cd", 10, "ab"},  // lead byte without its continuation
        {"abc\xFE"
         "defghij",
         100, "abc"},                                         // the limit would allow more
        {std::string("a\0b", 3), 3, std::string("a\0b", 3)},  // NUL is a code point
        {"\x7F", 1, "\x7F"},
    };
    for (const Case& c : cases) {
        const std::string result = utf8_code_point_prefix(c.text, c.limit);
        EXPECT_EQ(result, c.expected) << hex(c.text) << "limit " << c.limit;
        EXPECT_EQ(c.text.compare(0, result.size(), result), 0) << "not a prefix";
    }
}

TEST(Utf8Prefix, EveryResultIsAPrefixThatDecodesAgainWhole) {
    // Every one- and two-byte input: the result must be a prefix and, fed back
    // in, must come back unchanged (it is well-formed).
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const std::string text{static_cast<char>(a), static_cast<char>(b)};
            const std::string result = utf8_code_point_prefix(text, 10);
            ASSERT_LE(result.size(), text.size());
            ASSERT_EQ(text.compare(0, result.size(), result), 0);
            ASSERT_EQ(utf8_code_point_prefix(result, 10), result);
        }
    }
}

}  // namespace
}  // namespace quarrion::core
