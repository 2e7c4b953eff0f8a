/*
 * Pins down how the updater names and compares paths: where its files sit under an install root,
 * how relative paths are cleaned, checked and split, and which paths a glob matches. Apart from
 * the layout and join checks, the tests are mostly tables walked by one loop, with the input
 * streamed into the failure text to tell rows apart. The duties are split: normalize rewrites
 * separators, while safe_rel refuses dot segments, colons and empty pieces, so callers need both,
 * in that order.
 */
#include "updater/installation/update_layout.h"

#include <gtest/gtest.h>

#include "updater/installation/update_path_rules.h"

namespace quarrion::updater {
namespace {

using namespace path_rules;

TEST(UpdateLayout, NamesItsPlaces) {
    const UpdateLayout layout{"/opt/q"};
    EXPECT_EQ(layout.root(), std::filesystem::path("/opt/q/update"));
    EXPECT_EQ(layout.installed_file(), std::filesystem::path("/opt/q/update/installed.json"));
    EXPECT_EQ(layout.state_file(), std::filesystem::path("/opt/q/update/state.json"));
    EXPECT_EQ(layout.hosting_file(), std::filesystem::path("/opt/q/update/hosting.json"));
    EXPECT_EQ(layout.rollback_dir("client"),
              std::filesystem::path("/opt/q/update/rollback/client"));
    EXPECT_EQ(layout.trash_dir(), std::filesystem::path("/opt/q/update/trash"));
}

// Backslashes become slashes and trailing slashes go, but nothing else is resolved: "./A/../b"
// comes back unchanged, with its dots and its capital. A normalised path can therefore still climb
// out of its folder until safe_rel has judged it.
TEST(PathRules, Normalize) {
    const std::pair<const char*, const char*> cases[] = {
        {"a\\b\\", "a/b"}, {"///", ""}, {"a//b", "a//b"}, {"./A/../b", "./A/../b"}, {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalize(in), out) << in;
}

// The empty_allowed flag decides only about a wholly empty text; ".." is refused even with it set.
// Dots are refused as whole segments, so "..." and ".a" pass.
TEST(PathRules, SafeRelative) {
    struct Case {
        const char* text;
        bool empty_allowed;
        bool safe;
    };
    const Case cases[] = {
        {"a/b", false, true},      {"", true, true},         {"", false, false},
        {"/a", false, false},      {"a//b", false, false},   {"a/", false, false},
        {"./a", false, false},     {"a/../b", false, false}, {"C:/x", false, false},
        {"a:b", false, false},     {"...", false, true},     {".a", false, true},
        {"a\\..\\b", false, true},  // '\' is ordinary here; callers normalise first
        {"..", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safe_rel(c.text, c.empty_allowed), c.safe) << c.text;
    // The explicit length carries the NUL into the view. Built from a plain C string it would end
    // at "a", which passes, and the check would prove nothing.
    EXPECT_FALSE(safe_rel(std::string_view("a\0/../x", 7), false));
    EXPECT_FALSE(safe_rel(std::string_view("a/b\0", 4), true));
}

// Letter case is ignored and a folder contains itself. A match must end at a segment border:
// "updates" starts with "update", but the next character is 's' rather than a slash, so it lies
// outside.
TEST(PathRules, Within) {
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    };
    const Case cases[] = {
        {"anything/at/all", "", true},
        {"update", "update", true},
        {"UPDATE/state.json", "update", true},
        {"update/x", "Update", true},
        {"updates", "update", false},
        {"updates/x", "update", false},
        {"upd", "update", false},  // a folder longer than the path never contains it
        {"", "update", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(within(c.path, c.folder), c.inside) << c.path;
}

TEST(PathRules, JoinLowerSegments) {
    EXPECT_EQ(join("", "x"), "x");
    EXPECT_EQ(join("a", ""), "a");
    EXPECT_EQ(join("a", "b/c"), "a/b/c");
    // Only ASCII letters are lowered; the bytes C3 84, a capital A with umlaut in UTF-8, must come
    // through untouched.
    EXPECT_EQ(lower("AbC/\xC3\x84Z"), "abc/\xC3\x84z");
    // Both kinds of separator split, and empty pieces vanish, so "//a\\b//c/" gives three
    // segments.
    const std::vector<std::string_view> pieces = segments("//a\\b//c/");
    EXPECT_EQ(pieces, (std::vector<std::string_view>{"a", "b", "c"}));
    EXPECT_TRUE(segments("").empty());
}

TEST(PathRules, ComponentNames) {
    const std::pair<const char*, bool> cases[] = {
        {"retail_assets", true}, {"client", true}, {"a.b", false}, {"a/b", false}, {"", false},
        {"a:b", false},          {"a\\b", false},  {"..", false},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(valid_component_name(name), valid) << name;
    EXPECT_FALSE(valid_component_name(std::string_view("client\0x", 8)));
}

TEST(GlobMatch, Table) {
    struct Case {
        const char* pattern;
        const char* path;
        bool match;
    };
    const Case cases[] = {
        {"config/*.json", "config/user.json", true},
        {"config/*.json", "config/sub/user.json", false},
        {"config/*.json", "config", false},
        {"config/**/*.json", "config/user.json", true},
        {"config/**/*.json", "config/a/b/user.json", true},
        {"**", "a/b/c", true},
        {"**", "", true},
        {"", "", true},
        {"", "a", false},
        {"*.CFG", "settings.cfg", true},
        {"save?.dat", "save1.dat", true},
        {"save?.dat", "save10.dat", false},
        {"saves\\*.dat", "saves/x.dat", true},
        {"/saves//x.dat/", "saves/x.dat", true},
        {"*x", "*ax", false},  // the '*' meets the name's '*' and is taken as a plain character
        {"*x", "ax", true},
        {"a**", "abc", true},  // "**" inside a piece is a run of ordinary '*'
        {"a**", "x/abc", false},
        {"*", "", false},  // a piece needs a path piece
        {"a/**", "a", true},
        {"**/b", "a/x/b", true},
        {"**/b", "a/x/c", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(glob_match(c.pattern, c.path), c.match) << c.pattern << " ~ " << c.path;
}

TEST(GlobMatch, ManyDoubleStarsStayFast) {
    // Without remembering failed starts this walk takes C(70, 30) steps.
    std::string pattern;
    for (int i = 0; i < 30; ++i)
        pattern += "**/";
    pattern += "x";
    std::string path;
    for (int i = 0; i < 40; ++i)
        path += "a/";
    path += "y";
    // The path ends in "y" and the pattern in "x", so each way of sharing 40 "a" pieces among 30
    // double stars fails. Remembering failed starts leaves roughly 31 times 41 pairs to try.
    EXPECT_FALSE(glob_match(pattern, path));
    EXPECT_TRUE(glob_match(pattern, path.substr(0, path.size() - 1) + "x"));
}

}  // namespace
}  // namespace quarrion::updater
