/*
 * Drives the asset installer on real folders. A sample tree and its manifest are written to a
 * temporary source, which some tests then damage or link elsewhere; the install runs, and the
 * result is compared with the manifest or with the exact error text. Several tests also list the
 * folder that holds the destination, because the installer's working folders are siblings of it
 * and a leftover shows up there. The later tests call the copy and sibling-name helpers directly,
 * and the search for entries that a manifest does not name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/asset_install.h"
#include "assets/asset_install_detail.h"
#include "tests/assets/asset_tree_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace quarrion::assets;
using quarrion::assets::testing::entry_for;
using quarrion::assets::testing::list_tree;
using quarrion::assets::testing::sample_tree_files;
using quarrion::assets::testing::write_tree;
using quarrion::testing::read_file;
using quarrion::testing::TempDir;
using quarrion::testing::write_file;

namespace {

// Lists one level without entering folders. Directory iteration has no defined order, so the sort
// is what lets callers compare the result with a literal list.
std::vector<std::string> folder_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Builds the listing that list_tree should give after an install: the files plus the folders above
// them, folders ending in a slash. For maps/hallway.vxl the inner loop adds maps/ and stops at the
// empty parent of maps. Entry paths must be relative, because the parent of / is / again and the
// loop would not end.
std::vector<std::string> manifest_listing(const AssetManifest& manifest) {
    std::vector<std::string> names;
    for (const AssetManifestEntry& entry : manifest.files) {
        for (fs::path p = entry.path.parent_path(); !p.empty(); p = p.parent_path())
            names.push_back(p.native() + "/");
        names.push_back(entry.path.native());
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace

TEST(AssetInstall, InstallsExactlyTheManifestFilesWithProgress) {
    TempDir temp;
    const AssetManifest manifest = write_tree(temp / "source", sample_tree_files());
    // Written after the manifest was made, so it is on disk but not named there. The listing
    // comparison below fails if the install copies it.
    temp.write("source/unlisted.dll", "not copied");
    const fs::path destination = temp / "new" / "parents" / "original";

    std::vector<AssetInstallProgress> reports;
    const AssetInstallResult result = install_asset_tree_atomic(
        temp / "source", destination, manifest,
        [&](const AssetInstallProgress& progress) { reports.push_back(progress); });
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.error.empty());
    EXPECT_EQ(list_tree(destination), manifest_listing(manifest));
    for (const auto& [path, content] : sample_tree_files())
        EXPECT_EQ(read_file(destination / path), content);
    EXPECT_EQ(folder_names(temp / "new" / "parents"), std::vector<std::string>{"original"});

    // One report comes before the first file and one after each file. The four sample files hold
    // 3000, 15, 12 and 0 bytes, so the five reports carry 0, 3000, 3015, 3027 and 3027 bytes done.
    ASSERT_EQ(reports.size(), manifest.files.size() + 1);
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].files_done, i);
        EXPECT_EQ(reports[i].bytes_done, bytes);
        EXPECT_EQ(reports[i].files_total, manifest.files.size());
        EXPECT_EQ(reports[i].bytes_total, manifest.total_bytes);
        if (i < manifest.files.size()) bytes += manifest.files[i].size;
    }
    EXPECT_EQ(reports.back().bytes_done, manifest.total_bytes);
}

TEST(AssetInstall, ReplacesAnOldTreeAndLeavesNoSibling) {
    TempDir temp;
    const AssetManifest manifest = write_tree(temp / "source", sample_tree_files());
    const fs::path destination = temp / "assets" / "original";
    temp.write("assets/original/old-only.txt", "old tree");
    temp.write("assets/client/ui.png", "neighbour");
    const AssetInstallResult result =
        install_asset_tree_atomic(temp / "source", destination, manifest, {});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(fs::exists(destination / "old-only.txt"));
    EXPECT_EQ(list_tree(destination), manifest_listing(manifest));
    EXPECT_EQ(folder_names(temp / "assets"), (std::vector<std::string>{"client", "original"}));
}

// Each case breaks the install in a different way and expects the same outcome: the exact message,
// the old destination unchanged and no extra folder beside it.
TEST(AssetInstall, FailuresKeepTheOldTreeAndRemoveStaging) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&, AssetManifest&)> prepare;
        std::function<std::string(const TempDir&)> expected;
    };
    const Case cases[] = {
        {"wrong digest",
         [](const TempDir& t, AssetManifest&) {
             // The last letter differs but the length stays 15 bytes, so a size check would pass
             // and the digest has to catch it.
             write_file(t / "source/kv6/spade.kv6", "kv6 model bytez");
         },
         [](const TempDir& t) {
             // The message holds the source root with its links resolved, then the path as the
             // manifest lists it. Calling canonical on the whole path would fail for the missing
             // file and give the target for a linked one.
             return "source asset does not match the required retail version: " +
                    (fs::canonical(t / "source") / "kv6/spade.kv6").native();
         }},
        {"missing source file",
         [](const TempDir& t, AssetManifest&) { fs::remove(t / "source/kv6/spade.kv6"); },
         [](const TempDir& t) {
             return "source asset is missing, redirected, or not a file: " +
                    (fs::canonical(t / "source") / "kv6/spade.kv6").native();
         }},
        {"link out of the source",
         [](const TempDir& t, AssetManifest&) {
             // The outside file has the right bytes, so size and digest would match; the refusal
             // rests on where the link leads.
             write_file(t / "elsewhere/spade.kv6", "kv6 model bytes");
             fs::remove(t / "source/kv6/spade.kv6");
             fs::create_symlink(t / "elsewhere/spade.kv6", t / "source/kv6/spade.kv6");
         },
         [](const TempDir& t) {
             return "source asset escapes through a redirected path: " +
                    (fs::canonical(t / "source") / "kv6/spade.kv6").native();
         }},
        {"link into the destination",
         [](const TempDir& t, AssetManifest&) {
             fs::remove(t / "source/kv6/spade.kv6");
             // Two links in a row: spade.kv6 points to inside/spade.kv6, and inside points to the
             // destination. The file ends up outside the source and in the destination at once,
             // and the expected message is the one for escaping.
             fs::create_directory_symlink(t / "assets/original", t / "source/kv6/inside");
             write_file(t / "assets/original/spade.kv6", "kv6 model bytes");
             fs::create_symlink("inside/spade.kv6", t / "source/kv6/spade.kv6");
         },
         [](const TempDir& t) {
             return "source asset escapes through a redirected path: " +
                    (fs::canonical(t / "source") / "kv6/spade.kv6").native();
         }},
        {"progress throws", [](const TempDir&, AssetManifest&) {},
         [](const TempDir&) { return std::string("asset installation failed: progress refused"); }},
    };
    for (const Case& c : cases) {
        TempDir temp;
        AssetManifest manifest = write_tree(temp / "source", sample_tree_files());
        const fs::path destination = temp / "assets" / "original";
        temp.write("assets/original/old.txt", "old tree");
        c.prepare(temp, manifest);
        // Taken after prepare, since one case adds a file to the destination itself.
        const std::vector<std::string> old_listing = list_tree(destination);
        int calls = 0;
        const bool throwing = std::string(c.name) == "progress throws";
        const AssetInstallResult result = install_asset_tree_atomic(
            temp / "source", destination, manifest, [&](const AssetInstallProgress&) {
                // The first report comes before any file is copied, so throwing on the second
                // stops the install with one of the four files done, when there is partial work to
                // remove. The exception must come back as text in the result instead of leaving
                // the call.
                if (throwing && ++calls == 2) throw std::runtime_error("progress refused");
            });
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.error, c.expected(temp)) << c.name;
        EXPECT_EQ(read_file(destination / "old.txt"), "old tree") << c.name;
        EXPECT_EQ(list_tree(destination), old_listing) << c.name;
        EXPECT_EQ(folder_names(temp / "assets"), std::vector<std::string>{"original"}) << c.name;
    }
}

// Installing here would replace the folder that holds one of the install's own inputs, so it must
// refuse and leave that file alone.
TEST(AssetInstall, SourceFilesInsideTheDestinationAreRefused) {
    TempDir temp;
    const AssetManifest manifest = write_tree(temp / "game", sample_tree_files());
    // The destination lies inside the source, and a source file leads into it.
    write_file(temp / "game/out/spade.kv6", "kv6 model bytes");
    fs::remove(temp / "game/kv6/spade.kv6");
    // A relative link is resolved from the folder that holds it, so ../out from game/kv6 means
    // game/out. The target stays within the source, which leaves the destination check to refuse
    // it.
    fs::create_symlink("../out/spade.kv6", temp / "game/kv6/spade.kv6");
    const AssetInstallResult result =
        install_asset_tree_atomic(temp / "game", temp / "game/out", manifest, {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "source asset lies inside the asset destination: " +
                                (fs::canonical(temp / "game") / "kv6/spade.kv6").native());
    EXPECT_EQ(read_file(temp / "game/out/spade.kv6"), "kv6 model bytes");
}

// A link is accepted when its target stays under the source root. Its bytes are copied into a
// regular file; the link itself would lead nowhere in the destination, because real-spade.kv6 is
// not in the manifest.
TEST(AssetInstall, FollowsLinksThatStayInsideTheSource) {
    TempDir temp;
    const AssetManifest manifest = write_tree(temp / "source", sample_tree_files());
    fs::rename(temp / "source/kv6/spade.kv6", temp / "source/real-spade.kv6");
    fs::create_symlink("../real-spade.kv6", temp / "source/kv6/spade.kv6");
    const AssetInstallResult result =
        install_asset_tree_atomic(temp / "source", temp / "dest", manifest, {});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(fs::is_symlink(temp / "dest/kv6/spade.kv6"));
    EXPECT_EQ(read_file(temp / "dest/kv6/spade.kv6"), "kv6 model bytes");
}

TEST(AssetInstall, RefusesBadSourcesAndDestinations) {
    TempDir temp;
    const AssetManifest manifest = write_tree(temp / "game", sample_tree_files());
    temp.write("a-file", "x");
    struct Case {
        const char* name;
        fs::path source;
        fs::path destination;
        std::string expected;
    };
    const fs::path game = fs::canonical(temp / "game");
    // The destination game contains the source game/maps, so replacing the first would delete the
    // second. In the last case a file stands where the parent folder has to be.
    const Case cases[] = {
        {"missing source", temp / "nowhere", temp / "dest",
         "asset source is missing or inaccessible: " + (temp / "nowhere").native()},
        {"file as source", temp / "a-file", temp / "dest",
         "asset source is missing or inaccessible: " + (temp / "a-file").native()},
        {"trailing slash", temp / "game", fs::path((temp / "dest").native() + "/"),
         "asset destination is invalid or inaccessible"},
        {"destination contains source", temp / "game" / "maps", temp / "game",
         "the asset destination cannot contain the Harrowdeep folder it imports from: " +
             game.native()},
        {"parent is a file", temp / "game", temp / "a-file" / "dest",
         "cannot create asset destination parent: Not a directory"},
    };
    for (const Case& c : cases) {
        const AssetInstallResult result =
            install_asset_tree_atomic(c.source, c.destination, manifest, {});
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.error, c.expected) << c.name;
    }
    // Only the trailing-slash case created a folder: "dest/" has "dest" as its parent,
    // and created parents stay.
    EXPECT_EQ(folder_names(temp.path()), (std::vector<std::string>{"a-file", "dest", "game"}));
    EXPECT_TRUE(fs::is_empty(temp / "dest"));
}

// When source and destination are one folder, the files are checked where they are, with no
// progress reports. The failure text differs from that of a failed copy.
TEST(AssetInstall, SourceAlreadyInPlaceIsVerifiedInFull) {
    TempDir temp;
    const AssetManifest manifest = write_tree(temp / "assets/original", sample_tree_files());
    int calls = 0;
    const auto count = [&](const AssetInstallProgress&) { ++calls; };
    AssetInstallResult result = install_asset_tree_atomic(
        temp / "assets/original", temp / "assets/original", manifest, count);
    EXPECT_TRUE(result.ok) << result.error;

    write_file(temp / "assets/original/kv6/spade.kv6", "kv6 model bytez");  // same size
    // The extra ./ makes the two paths differ as text, so the install has to recognise that they
    // lead to the same folder.
    result = install_asset_tree_atomic(temp / "assets/./original", temp / "assets/original",
                                       manifest, count);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error,
              "required asset has the wrong SHA-256: " +
                  (fs::canonical(temp / "assets/original") / "kv6/spade.kv6").native());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(folder_names(temp / "assets"), std::vector<std::string>{"original"});
}

TEST(AssetInstall, RemovesSiblingsOfAnInterruptedInstall) {
    TempDir temp;
    const AssetManifest manifest = write_tree(temp / "source", sample_tree_files());
    // The first two folders carry the destination's name, a known tag and two numbers, the first
    // of which may be negative, as in -42 and 7, so they are removed. The other two stay: one has
    // text in place of numbers, the other belongs to a destination named other.
    temp.write("assets/original.installing-123456789-0/maps/half.vxl", "half");
    temp.write("assets/original.previous--42-7/old.txt", "old");
    temp.write("assets/original.previous-notes/keep.txt", "not an install sibling");
    temp.write("assets/other.installing-1-2/keep.txt", "another destination's");
    const AssetInstallResult result =
        install_asset_tree_atomic(temp / "source", temp / "assets/original", manifest, {});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(
        folder_names(temp / "assets"),
        (std::vector<std::string>{"original", "original.previous-notes", "other.installing-1-2"}));
}

// Calls the detail overload, which takes the optional fonts as an argument, so small made-up ones
// will do. A font that is absent or does not match is left out, and the install still succeeds.
TEST(AssetInstall, OptionalFontsAreCopiedOnlyWhenTheyMatch) {
    const std::string font_a(5000, 'A');
    const std::string font_b(6000, 'B');
    const std::vector<AssetManifestEntry> fonts = {entry_for("fonts/a.ttf", font_a),
                                                   entry_for("fonts/b.ttf", font_b)};
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> prepare;
        std::vector<std::string> fonts_expected;
    };
    // In the wrong-size case a.ttf has 5001 bytes where 5000 are listed, so it is skipped without
    // affecting b.ttf. In the link case the target has the right bytes and lies inside the source,
    // which is enough for a manifest file but not for an optional font.
    const Case cases[] = {
        {"absent", [](const TempDir&) {}, {}},
        {"both correct",
         [&](const TempDir& t) {
             write_file(t / "source/fonts/a.ttf", font_a);
             write_file(t / "source/fonts/b.ttf", font_b);
         },
         {"fonts/a.ttf", "fonts/b.ttf"}},
        {"one wrong size",
         [&](const TempDir& t) {
             write_file(t / "source/fonts/a.ttf", font_a + "x");
             write_file(t / "source/fonts/b.ttf", font_b);
         },
         {"fonts/b.ttf"}},
        {"one a link",
         [&](const TempDir& t) {
             write_file(t / "source/real-a.ttf", font_a);
             fs::create_directories(t / "source/fonts");
             fs::create_symlink("../real-a.ttf", t / "source/fonts/a.ttf");
         },
         {}},
    };
    for (const Case& c : cases) {
        TempDir temp;
        const AssetManifest manifest = write_tree(temp / "source", sample_tree_files());
        c.prepare(temp);
        const AssetInstallResult result =
            detail::install_asset_tree_atomic(temp / "source", temp / "dest", manifest, fonts, {});
        ASSERT_TRUE(result.ok) << c.name << ": " << result.error;
        for (const char* font : {"fonts/a.ttf", "fonts/b.ttf"}) {
            const bool expected = std::find(c.fonts_expected.begin(), c.fonts_expected.end(),
                                            font) != c.fonts_expected.end();
            EXPECT_EQ(fs::is_regular_file(temp / "dest" / font), expected) << c.name << " " << font;
        }
        if (c.fonts_expected.size() == 2) {
            EXPECT_EQ(read_file(temp / "dest/fonts/a.ttf"), font_a);
        }
    }
}

// One success and three failures share the same error string, so each failure has to replace the
// earlier text; appending to it would break the comparisons.
TEST(AssetInstall, CopyAndHashProvesTheCopy) {
    TempDir temp;
    const std::string content(3 * 1024 * 1024 + 17, 'q');  // more than one read buffer
    const fs::path source = temp.write("in/file.bin", content);
    std::string error;
    EXPECT_TRUE(detail::copy_and_hash(source, temp / "out/deep/file.bin",
                                      entry_for("file.bin", content), error))
        << error;
    EXPECT_EQ(read_file(temp / "out/deep/file.bin"), content);

    AssetManifestEntry wrong = entry_for("file.bin", content);
    wrong.size += 1;
    EXPECT_FALSE(detail::copy_and_hash(source, temp / "out/again.bin", wrong, error));
    EXPECT_EQ(error, "source asset does not match the required retail version: " + source.native());

    temp.write("blocker", "");
    EXPECT_FALSE(
        detail::copy_and_hash(source, temp / "blocker/x/file.bin", entry_for("f", content), error));
    EXPECT_TRUE(error.starts_with("cannot create asset destination directory: ")) << error;

    // Here the parent exists and the target itself is a folder, which cannot be opened for
    // writing, so the failure comes one step later than above.
    fs::create_directories(temp / "out/dir-in-the-way");
    EXPECT_FALSE(
        detail::copy_and_hash(source, temp / "out/dir-in-the-way", entry_for("f", content), error));
    EXPECT_EQ(error, "cannot open asset copy pair: " + source.native() + " -> " +
                         (temp / "out/dir-in-the-way").native());
}

TEST(AssetInstall, SiblingNamesCarryClockAndCounter) {
    const fs::path target = "/data/assets/original";
    const fs::path first = detail::unique_sibling(target, "installing");
    const fs::path second = detail::unique_sibling(target, "previous");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), target.parent_path());
    EXPECT_TRUE(first.filename().native().starts_with("original.installing-"));
    EXPECT_TRUE(second.filename().native().starts_with("original.previous-"));
    EXPECT_TRUE(detail::is_install_sibling_name(first.filename().native(), "original"));
    EXPECT_TRUE(detail::is_install_sibling_name(second.filename().native(), "original"));
    // Reads the digits after the last dash. Searching from the end matters because the clock part
    // may be negative and bring its own dash: original.previous--12-3 gives 3.
    const auto counter = [](const fs::path& p) {
        const std::string name = p.filename();
        return std::stoull(name.substr(name.rfind('-') + 1));
    };
    // The tags differ, yet the counter goes up by one, so both tags draw on the same counter.
    EXPECT_EQ(counter(second), counter(first) + 1);

    struct Case {
        const char* name;
        bool sibling;
    };
    const Case cases[] = {
        {"original.installing-12-0", true},
        {"original.previous--12-3", true},
        {"original.installing-12", false},
        {"original.previous-notes", false},
        {"original.installing-a-1", false},
        {"originalx.installing-1-1", false},
        {"original", false},
        {"original.installing--", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::is_install_sibling_name(c.name, "original"), c.sibling) << c.name;
}

// What an install at a folder would remove without the manifest naming it.
TEST(AssetInstall, FirstUnlistedEntryNamesWhatTheManifestDoesNot) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;  // files written beside the manifest tree
        std::vector<std::string> named;  // the answer is one of these; none when empty
    };
    // first_unlisted_entry takes no font list, so the name has to come from the built-in one,
    // which must have an entry.
    const std::string font = detail::optional_language_fonts[0].path.generic_string();
    // For saves/a/b.dat the answer is saves, the topmost unlisted folder, not the file in it. With
    // two unlisted files both answers are accepted, because directory order is not defined.
    const Case cases[] = {
        {"the manifest files alone", {}, {}},
        {"an optional font the install copied", {font}, {}},
        {"a file at the top", {"notes.txt"}, {"notes.txt"}},
        {"a file beside a listed one", {"maps/mine.vxl"}, {"maps/mine.vxl"}},
        {"a folder of unlisted files", {"saves/a/b.dat"}, {"saves"}},
        {"two unlisted files", {"a.txt", "z.txt"}, {"a.txt", "z.txt"}},
    };
    for (const Case& k : cases) {
        TempDir temp;
        const AssetManifest manifest = write_tree(temp / "tree", sample_tree_files());
        for (const std::string& extra : k.extra)
            temp.write(fs::path("tree") / extra, "x");
        const std::optional<fs::path> found = first_unlisted_entry(temp / "tree", manifest);
        if (k.named.empty()) {
            EXPECT_FALSE(found) << k.name << ": " << found.value_or("");
            continue;
        }
        ASSERT_TRUE(found) << k.name;
        EXPECT_NE(std::find(k.named.begin(), k.named.end(),
                            found->lexically_relative(temp / "tree").generic_string()),
                  k.named.end())
            << k.name << ": " << *found;
    }
    // A folder that does not exist has nothing to report, so the answer is empty rather than an
    // exception.
    TempDir temp;
    EXPECT_FALSE(first_unlisted_entry(temp / "missing", AssetManifest{}));
}
