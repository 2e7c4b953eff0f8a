/*
 * Runs the version parser, printer and comparison over tables of literal strings. Parsing is
 * checked by a round trip: text goes through parse_version and to_string, and the result must
 * equal a canonical spelling or be refused. The comparison tests dereference the parse result
 * without a check, so a string added to their tables must be one that parses. is_newer_version
 * takes raw text instead, which lets its table hold words that are no version at all.
 */
#include "updater/versions/semantic_version.h"

#include <gtest/gtest.h>

namespace quarrion::updater {
namespace {

TEST(SemanticVersion, Parses) {
    struct Case {
        std::string text;
        // An empty optional means that the text must be refused. Otherwise this is the spelling
        // after the round trip, with the v prefix and surrounding blanks gone and missing parts
        // filled with zeros, so "1.2" prints as "1.2.0".
        std::optional<std::string> canonical;
    };
    const Case cases[] = {
        {"1.2.3", "1.2.3"},
        {"v1.2.3", "1.2.3"},
        {"V1.2.3", "1.2.3"},
        {" \t1.2.3\r\n", "1.2.3"},
        {"\n1.2.3", std::nullopt},  // a leading line feed is not skipped
        {"1", "1.0.0"},
        {"1.2", "1.2.0"},
        {"v2", "2.0.0"},
        {"0.0.0", "0.0.0"},
        {"1.2.3.4", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"v", std::nullopt},
        {"1..2", std::nullopt},
        {"1.", std::nullopt},
        {".1", std::nullopt},
        {"01.2.3", std::nullopt},
        {"1.02.3", std::nullopt},
        {"1.2.03", std::nullopt},
        {"9999999999999999999.0.0", "9999999999999999999.0.0"},  // 19 nines
        {"10000000000000000000.0.0", std::nullopt},              // 20 digits
        {"1.2.3-alpha.0a", "1.2.3-alpha.0a"},
        {"1.2.3-0", "1.2.3-0"},
        {"1.2.3-alpha.01", std::nullopt},
        {"1.2.3-", std::nullopt},
        {"1.2.3+", std::nullopt},
        {"1.2.3-a..b", std::nullopt},
        {"1.2.3+a..b", std::nullopt},
        {"1.2.3+build.007", "1.2.3+build.007"},
        {"1.0.0+a+b", std::nullopt},
        {"+1.0.0", std::nullopt},
        {"-1.0.0", std::nullopt},
        {"1.0.0-x-y", "1.0.0-x-y"},
        {"1.2.3-rc.1+exp.sha.5114f85", "1.2.3-rc.1+exp.sha.5114f85"},
        {"1.2 .3", std::nullopt},
        {"1.2.3_4", std::nullopt},
        {"1.2.3-\xC3\xA9", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Version> version = parse_version(c.text);
        // This has to be an ASSERT: past it both optionals are filled or both are empty, so
        // testing version alone also guards the dereference of canonical.
        ASSERT_EQ(version.has_value(), c.canonical.has_value()) << c.text;
        if (version) {
            EXPECT_EQ(to_string(*version), *c.canonical) << c.text;
        }
    }
}

TEST(SemanticVersion, Fields) {
    // The first hyphen after the numbers opens the prerelease, and later ones belong to the
    // identifier, so "x-y.7" splits at the dot into "x-y" and "7". The build part stays one
    // string, dots included.
    const std::optional<Version> v = parse_version("v1.2.3-x-y.7+b.1");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 1u);
    EXPECT_EQ(v->minor, 2u);
    EXPECT_EQ(v->patch, 3u);
    EXPECT_EQ(v->prerelease, (std::vector<std::string>{"x-y", "7"}));
    EXPECT_EQ(v->build, "b.1");
}

TEST(SemanticVersion, PrecedenceChain) {
    // The order must be strictly ascending, since the loops take the expected result from the
    // positions alone. A new entry has to go exactly where it ranks: "beta.11" follows "beta.2" by
    // number, and "1.0.0" follows its own prereleases.
    const char* chain[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                           "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                           "1.1.0",       "2.0.0"};
    const std::size_t n = std::size(chain);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            // Comparing each of the 11 entries with all 11 covers both directions and equality,
            // and it pins the result to exactly -1, 0 or 1 rather than just its sign.
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(compare_versions(*parse_version(chain[i]), *parse_version(chain[j])),
                      expected)
                << chain[i] << " vs " << chain[j];
        }
    }
}

TEST(SemanticVersion, Comparisons) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"1.0.0+linux", "1.0.0+windows", 0},
        {"1.0.0-2", "1.0.0-10", -1},  // numeric identifiers compare as numbers
        {"1.0.0-99999999999999999999999", "1.0.0-100000000000000000000000", -1},  // beyond 64 bits
        {"1.0.0-9", "1.0.0-a", -1},    // numbers before letters
        {"1.0.0-a", "1.0.0-a-b", -1},  // prefix first
        {"1.0.0-B", "1.0.0-a", -1},    // byte order
        {"10.0.0", "9.0.0", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare_versions(*parse_version(c.a), *parse_version(c.b)), c.expected)
            << c.a << " vs " << c.b;
    }
}

TEST(SemanticVersion, IsNewer) {
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    // A side that does not parse gives false, whichever side it is, and so does a difference in
    // build metadata alone. A release counts as newer than its own release candidate.
    const Case cases[] = {
        {"1.0.1", "1.0.0", true},
        {"1.0.0", "1.0.1", false},
        {"1.0.0", "1.0.0", false},
        {"1.0.0+b", "1.0.0+a", false},
        {"2.0.0", "arbitrary words", false},
        {"arbitrary words", "1.0.0", false},
        {"1.0.0", "1.0.0-rc.1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_newer_version(c.candidate, c.current), c.newer) << c.candidate;
}

}  // namespace
}  // namespace quarrion::updater
