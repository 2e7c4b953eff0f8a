/*
 * Checks a scan that follows bracket depth through JSON text without parsing it. The scan skips
 * brackets inside strings and reports the byte of the first bracket past the limit and of the
 * first closer that has no opener. json_nesting_fault turns the former into an error message, or
 * nothing when the depth is within the limit.
 */
#include "core/json_nesting.h"

#include <gtest/gtest.h>

#include <string>

namespace quarrion::core {
namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonNesting, RefusesTheFirstBracketPastTheLimit) {
    struct Case {
        std::string text;
        std::optional<std::string> fault;
    };
    // The limit is 4 in every row. In the row with "c":[1], the brackets at bytes 0, 5, 10 and 11
    // reach depth 4, so the one at byte 16 is the fault.
    const Case cases[] = {
        {"", std::nullopt},
        {"17", std::nullopt},
        {nested(4), std::nullopt},
        {nested(5), "parse error at byte 4: nesting deeper than 4 levels"},
        {R"({"a":{"b":[{"c":1}]}})", std::nullopt},
        {R"({"a":{"b":[{"c":[1]}]}})", "parse error at byte 16: nesting deeper than 4 levels"},
        {R"(["[[[[[[", "\"[[[[["])", std::nullopt},  // brackets in strings
        {R"(["\\", [[[[]]]]])",
         "parse error at byte 10: nesting deeper than 4 levels"},  // escape ends
        {"]]]]]]][[[[]]]]", std::nullopt},                         // closers at 0 do not go below
        {"[][][][][][][][][]", std::nullopt},                      // siblings do not add up
        {std::string(5, '{'), "parse error at byte 4: nesting deeper than 4 levels"},  // unclosed
    };
    for (const Case& c : cases)
        EXPECT_EQ(json_nesting_fault(c.text, 4), c.fault) << c.text;
}

TEST(JsonNesting, TheScanFindsTheFirstStrayCloser) {
    EXPECT_EQ(scan_json_nesting("[]]", 4).stray_closer_at, 2u);
    EXPECT_EQ(scan_json_nesting("\"]\"[]", 4).stray_closer_at, std::nullopt);
    // Byte 3 is a stray closer too, but the first one is kept.
    EXPECT_EQ(scan_json_nesting("}[]]", 4).stray_closer_at, 0u);
    // Five openers and six closers: byte 4 is too deep, so the scan never reaches the unmatched
    // closer at byte 10.
    const JsonNestingScan deep = scan_json_nesting("[[[[[]]]]]]", 4);
    EXPECT_EQ(deep.too_deep_at, 4u);
    EXPECT_EQ(deep.stray_closer_at, std::nullopt) << "the scan ends at the first bracket too deep";
}

TEST(JsonNesting, TheDefaultLimitIsOneHundredAndTwentyEightLevels) {
    EXPECT_EQ(json_nesting_fault(nested(max_json_nesting, '{', '}')), std::nullopt);
    EXPECT_EQ(json_nesting_fault(nested(max_json_nesting + 1)),
              "parse error at byte 128: nesting deeper than 128 levels");
    EXPECT_EQ(json_nesting_fault(std::string(1 << 20, '[')),
              "parse error at byte 128: nesting deeper than 128 levels");
}

}  // namespace
}  // namespace quarrion::core
