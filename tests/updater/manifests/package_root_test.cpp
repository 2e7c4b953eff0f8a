/*
 * Builds small folder trees in temporary directories and checks which folder find_package_root
 * picks as the root of an unpacked package. The main test is a table: each row describes a tree, a
 * declared root and a marker, and a loop creates the tree, runs the search and compares the
 * result. Read together, the rows fix the order of choice: a declared root that qualifies comes
 * first, then the shallowest level, then names in byte order. Two more tests cover a missing
 * folder and symbolic links.
 */
#include "updater/manifests/package_root.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace quarrion::updater {
namespace {

namespace fs = std::filesystem;
using quarrion::testing::TempDir;

struct Case {
    const char* what;
    std::vector<std::string> files;    // relative files to create
    std::vector<std::string> folders;  // relative empty folders to create
    std::string root;
    std::string marker;
    // No value means the search must find nothing, which is a different result from the empty
    // string.
    std::optional<std::string>
        expected;  // relative to the unpacked folder; "" is the folder itself
};

// Without a marker, a folder below the top qualifies by holding a file directly. With a/x/file and
// z/file, a holds just the folder x, so z wins at depth one although a sorts first.
TEST(PackageRoot, Search) {
    const Case cases[] = {
        {"files at the top", {"a.txt", "sub/b.txt"}, {}, "", "", ""},
        {"one wrapping folder", {"Game/a.txt"}, {}, "", "", "Game"},
        {"sorted names", {"b/x", "a/x"}, {}, "", "", "a"},
        {"upper case first", {"data/x", "Data/x"}, {}, "", "", "Data"},
        {"depth before name", {"a/x/file", "z/file"}, {}, "", "", "z"},
        {"first qualifying child of the first parent",
         {"a/q/file", "a/p/file", "z/b/file"},
         {},
         "",
         "",
         "a/p"},
        {"depth three is tested", {"a/b/c/file"}, {}, "", "", "a/b/c"},
        {"depth four is never looked at", {"a/b/c/d/file"}, {}, "", "", std::nullopt},
        {"empty", {}, {}, "", "", std::nullopt},
        {"only empty folders", {}, {"a/b", "c"}, "", "", std::nullopt},
        {"declared root that is an empty folder", {"other/file"}, {"pkg"}, "pkg", "", "pkg"},
        // A backslash is part of a Linux name: the declared root is missed and the search finds it.
        {"declared root with backslash steps", {"top/pkg/file"}, {}, "top\\pkg", "", "top/pkg"},
        {"declared root that does not exist", {"other/file"}, {}, "missing", "", "other"},
        {"declared root that is a file", {"pkg", "other/file"}, {}, "pkg", "", ""},
        {"declared root with the marker",
         {"pkg/bin/game", "x/bin/game"},
         {},
         "pkg",
         "bin/game",
         "pkg"},
        {"declared root without the marker",
         {"pkg/file", "y/bin/game"},
         {},
         "pkg",
         "bin/game",
         "y"},
        {"marker as a folder does not qualify",
         {"a/bin/game/inner", "b/bin/game"},
         {},
         "",
         "bin/game",
         "b"},
        {"marker at the top", {"bin/game", "a/bin/game"}, {}, "", "bin/game", ""},
        {"marker nowhere", {"a/file"}, {}, "", "bin/game", std::nullopt},
    };
    for (const Case& c : cases) {
        // A new directory for each row keeps its files out of the next row's search.
        TempDir dir;
        const fs::path unpacked = dir.make_dir("unpacked");
        for (const std::string& f : c.files)
            dir.write(fs::path("unpacked") / f, "x");
        for (const std::string& f : c.folders)
            dir.make_dir(fs::path("unpacked") / f);
        const std::optional<fs::path> found = find_package_root(unpacked, c.root, c.marker);
        // This case ends here because the code below dereferences both optionals.
        if (!c.expected) {
            EXPECT_FALSE(found) << c.what << ": " << found.value_or("");
            continue;
        }
        ASSERT_TRUE(found) << c.what;
        // Appending an empty path would add a trailing separator, and the result would no longer
        // compare equal to unpacked.
        const fs::path expected = c.expected->empty() ? unpacked : unpacked / *c.expected;
        EXPECT_EQ(*found, expected) << c.what;
    }
}

TEST(PackageRoot, MissingFolder) {
    TempDir dir;
    EXPECT_FALSE(find_package_root(dir / "nothing", "", ""));
    EXPECT_FALSE(find_package_root(dir / "nothing", "pkg", "marker"));
}

TEST(PackageRoot, FollowsSymbolicLinks) {
    TempDir dir;
    const fs::path unpacked = dir.make_dir("unpacked");
    dir.write("elsewhere/tree/file", "x");
    // The expected path goes through the link and is not resolved to its target outside unpacked.
    fs::create_directory_symlink(dir / "elsewhere/tree", unpacked / "linked");
    EXPECT_EQ(find_package_root(unpacked, "", ""), unpacked / "linked");

    const fs::path second = dir.make_dir("second");
    dir.make_dir("second/holder");
    // The link is the sole entry in holder, so holder qualifies only if a link to a file counts as
    // a file.
    fs::create_symlink(dir / "elsewhere/tree/file", second / "holder" / "file-link");
    EXPECT_EQ(find_package_root(second, "", ""), second / "holder");
}

}  // namespace
}  // namespace quarrion::updater
