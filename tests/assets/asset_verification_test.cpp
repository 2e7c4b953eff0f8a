#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "assets/asset_install.h"
#include "assets/asset_install_detail.h"
#include "assets/asset_paths.h"
#include "tests/assets/asset_tree_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace quarrion::assets;
using quarrion::assets::testing::entry_for;
using quarrion::assets::testing::sample_tree_files;
using quarrion::assets::testing::write_tree;
using quarrion::testing::TempDir;
using quarrion::testing::write_file;

TEST(AssetVerification, EmptyManifestNeedsAnExistingRoot) {
    TempDir temp;
    const AssetManifest empty;
    const AssetVerificationResult present =
        verify_asset_tree(temp.path(), empty, AssetVerificationDepth::full);
    EXPECT_TRUE(present.ok) << present.error;
    EXPECT_EQ(present.files_verified, 0u);
    EXPECT_EQ(present.bytes_verified, 0u);

    const fs::path file = temp.write("a-file", "x");
    for (const fs::path& root : {temp / "missing", file}) {
        const AssetVerificationResult absent =
            verify_asset_tree(root, empty, AssetVerificationDepth::quick);
        EXPECT_FALSE(absent.ok);
        EXPECT_EQ(absent.error, "asset root is missing or inaccessible: " + root.native());
    }
}

TEST(AssetVerification, IntactTreePassesBothDepths) {
    TempDir temp;
    const AssetManifest manifest = write_tree(temp / "tree", sample_tree_files());
    temp.write("tree/unlisted.bin", "files the manifest does not list are ignored");
    for (const AssetVerificationDepth depth :
         {AssetVerificationDepth::quick, AssetVerificationDepth::full}) {
        const AssetVerificationResult result = verify_asset_tree(temp / "tree", manifest, depth);
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.files_verified, manifest.files.size());
        EXPECT_EQ(result.bytes_verified, manifest.total_bytes);
        EXPECT_TRUE(result.error.empty());
    }
}

TEST(AssetVerification, DamagedFilesAreNamed) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& root, const fs::path& outside)> damage;
        std::string quick_error;  // "" when quick passes; paths relative to the root
        std::string full_error;
    };
    const std::string kv6 = "kv6/spade.kv6";
    const Case cases[] = {
        {"symlink to a correct copy inside the root",
         [&](const fs::path& root, const fs::path&) {
             fs::rename(root / kv6, root / "copy.kv6");
             fs::create_symlink(root / "copy.kv6", root / kv6);
         },
         "required asset is missing or redirected: ", "required asset is missing or redirected: "},
        {"folder linked inside the root",
         [&](const fs::path& root, const fs::path&) {
             fs::rename(root / "kv6", root / "real-kv6");
             fs::create_directory_symlink(root / "real-kv6", root / "kv6");
         },
         "", ""},
        {"folder linked outside the root",
         [&](const fs::path& root, const fs::path& outside) {
             fs::rename(root / "kv6", outside / "kv6");
             fs::create_directory_symlink(outside / "kv6", root / "kv6");
         },
         "asset path is redirected outside the asset root: ",
         "asset path is redirected outside the asset root: "},
        {"one byte short",
         [&](const fs::path& root, const fs::path&) { write_file(root / kv6, "kv6 model byte"); },
         "required asset has the wrong size: ", "required asset has the wrong size: "},
        {"one byte changed",
         [&](const fs::path& root, const fs::path&) { write_file(root / kv6, "kv6 model bytez"); },
         "", "required asset has the wrong SHA-256: "},
        {"folder in place of the file",
         [&](const fs::path& root, const fs::path&) {
             fs::remove(root / kv6);
             fs::create_directories(root / kv6);
         },
         "required asset is missing or redirected: ", "required asset is missing or redirected: "},
        {"missing", [&](const fs::path& root, const fs::path&) { fs::remove(root / kv6); },
         "required asset is missing or redirected: ", "required asset is missing or redirected: "},
    };
    for (const Case& c : cases) {
        TempDir temp;
        const fs::path root = temp / "tree";
        const AssetManifest manifest = write_tree(root, sample_tree_files());
        fs::create_directories(temp / "outside");
        c.damage(root, temp / "outside");
        const fs::path canonical_root = fs::canonical(root);
        const std::uint64_t first_size = manifest.files[0].size;
        const std::pair<AssetVerificationDepth, std::string> expectations[] = {
            {AssetVerificationDepth::quick, c.quick_error},
            {AssetVerificationDepth::full, c.full_error}};
        for (const auto& [depth, expected] : expectations) {
            const AssetVerificationResult result = verify_asset_tree(root, manifest, depth);
            if (expected.empty()) {
                EXPECT_TRUE(result.ok) << c.name << ": " << result.error;
                continue;
            }
            EXPECT_FALSE(result.ok) << c.name;
            EXPECT_EQ(result.error, expected + (canonical_root / kv6).native()) << c.name;
            // kv6/spade.kv6 is the second entry: only the first passed.
            EXPECT_EQ(result.files_verified, 1u) << c.name;
            EXPECT_EQ(result.bytes_verified, first_size) << c.name;
        }
    }
}

TEST(AssetVerification, ManyFilesReportTheFirstFailureInManifestOrder) {
    // Large enough to spread over several threads at both depths.
    struct Case {
        AssetVerificationDepth depth;
        std::size_t files;
    };
    const Case cases[] = {{AssetVerificationDepth::full, 64},
                          {AssetVerificationDepth::quick, 10'000}};
    for (const Case& c : cases) {
        TempDir temp;
        quarrion::assets::testing::TreeFiles files;
        for (std::size_t i = 0; i < c.files; ++i)
            files.emplace_back(std::string("d")
                                   .append(std::to_string(i % 10))
                                   .append("/f")
                                   .append(std::to_string(i)),
                               std::to_string(i));
        const AssetManifest manifest = write_tree(temp / "tree", files);
        const AssetVerificationResult intact = verify_asset_tree(temp / "tree", manifest, c.depth);
        EXPECT_TRUE(intact.ok) << intact.error;
        EXPECT_EQ(intact.files_verified, c.files);

        const std::size_t first_bad = c.files / 3;
        const std::size_t later_bad = c.files - 2;
        write_file(temp / "tree" / files[later_bad].first, "changed");
        write_file(temp / "tree" / files[first_bad].first, "changed!!");
        const AssetVerificationResult damaged = verify_asset_tree(temp / "tree", manifest, c.depth);
        EXPECT_FALSE(damaged.ok);
        EXPECT_EQ(damaged.error,
                  "required asset has the wrong size: " +
                      (fs::canonical(temp / "tree") / files[first_bad].first).native());
        EXPECT_EQ(damaged.files_verified, first_bad);
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < first_bad; ++i)
            bytes += files[i].second.size();
        EXPECT_EQ(damaged.bytes_verified, bytes);
    }
}

TEST(AssetPathHelpers, PathBelowIsStrictAndComponentWise) {
    struct Case {
        const char* root;
        const char* candidate;
        bool below;
    };
    const Case cases[] = {
        {"/a/b", "/a/b", false},  // not below itself
        {"/a/b", "/a/b/c", true}, {"/a/b", "/a/b/c/d", true},
        {"/a/b", "/a/bc", false},  // a sibling that merely begins with the name
        {"/a/b", "/a", false},    {"/a/b", "/x/b/c", false},
        {"/", "/a", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::path_below(c.root, c.candidate), c.below) << c.root << " " << c.candidate;
}

TEST(AssetPathHelpers, PathKeyFoldsCaseSeparatorsAndTrailingSlashes) {
    struct Case {
        const char* path;
        const char* key;
    };
    const Case cases[] = {
        {"C:\\Games\\Harrowdeep\\", "c:/games/harrowdeep"},
        {"/Home/U/.local/share/Steam/", "/home/u/.local/share/steam"},
        {"/a/./b/../c//d", "/a/c/d"},
        {"/", "/"},
        {"relative/Path", "relative/path"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::path_key(c.path), c.key) << c.path;
}

TEST(AssetPathHelpers, HashToHexAndQuietDirectoryTest) {
    EXPECT_EQ(detail::hash_to_hex({}), std::string(64, '0'));
    std::array<std::uint8_t, 32> digest{};
    digest[0] = 0xAB;
    digest[31] = 0x0F;
    EXPECT_EQ(detail::hash_to_hex(digest), std::string("ab").append(60, '0').append("0f"));

    TempDir temp;
    const fs::path file = temp.write("file", "x");
    fs::create_directory_symlink(temp.path(), temp / "link-to-folder");
    EXPECT_TRUE(detail::is_directory_quietly(temp.path()));
    EXPECT_TRUE(detail::is_directory_quietly(temp / "link-to-folder"));
    EXPECT_FALSE(detail::is_directory_quietly(file));
    EXPECT_FALSE(detail::is_directory_quietly(temp / "missing"));
    EXPECT_FALSE(detail::is_directory_quietly(fs::path()));
}
