/*
 * Checks how the program finds its own path and, from that, its asset and shader folders. The link
 * tests read real symbolic links, while the discovery tests build a small program folder in a
 * temporary directory and compare the paths or the whole error text. For each root the folder
 * beside the executable is tried first and then an optional fallback. Both roots must be found,
 * otherwise the result holds no paths and an error that lists what was tried for each missing
 * root.
 */
#include "core/resource_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace quarrion::core {
namespace {

namespace fs = std::filesystem;
using quarrion::testing::TempDir;

TEST(CurrentExecutablePath, IsTheKernelsLinkTargetAndClearsTheError) {
    // Filled beforehand so that a success which leaves the old text in place is noticed.
    std::string error = "stale";
    const auto path = current_executable_path(error);
    ASSERT_TRUE(path.has_value()) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(*path, fs::read_symlink("/proc/self/exe"));
    EXPECT_TRUE(fs::is_regular_file(*path));
}

TEST(ReadExecutableLink, ReadsTargetsOfEveryLengthWithAGrowingBuffer) {
    TempDir temp;
    // 1,024 bytes fill the first buffer exactly, so they are read again with
    // 2,048; targets need not exist to be read.
    for (const std::size_t length : {1u, 1023u, 1024u, 1025u, 2047u, 2048u, 4000u}) {
        // Length 1 is just "/". After that each byte depends on its index, 'b' at 1 and 'a' again
        // at 26, so bytes copied to the wrong place show up as a difference.
        std::string target = "/";
        while (target.size() < length)
            target += static_cast<char>('a' + target.size() % 26);
        const fs::path link = temp / ("link" + std::to_string(length));
        // Linux limits a link target to 4,095 bytes plus its NUL, so the 4,000 in the list is
        // close to the longest that can be made.
        fs::create_symlink(target, link);
        std::string error = "stale";
        const auto read = read_executable_link(link.c_str(), error);
        ASSERT_TRUE(read.has_value()) << length << ": " << error;
        EXPECT_EQ(read->native(), target) << length;
        EXPECT_TRUE(error.empty());
    }
}

TEST(ReadExecutableLink, ReportsAMissingOrNonLinkPath) {
    TempDir temp;
    const fs::path file = temp.write("plain", "x");
    // One path does not exist and the other is a regular file. readlink fails for different
    // reasons, but the message has the same form for both.
    for (const fs::path& path : {temp / "missing", file}) {
        std::string error;
        EXPECT_FALSE(read_executable_link(path.c_str(), error).has_value());
        EXPECT_EQ(error, "readlink(" + path.native() + ") failed");
    }
}

class ResourceDiscovery : public ::testing::Test {
protected:
    // Must stay the first member: the paths below are initialised from it in order of declaration,
    // and the folder has to exist before fs::canonical is called on it.
    TempDir temp;
    // A program folder with its file, under a canonical temporary root.
    fs::path root = fs::canonical(temp.path());
    fs::path program_dir = root / "game";
    fs::path executable = program_dir / "QuarrionClient";

    // Makes no asset or shader folder, so each test adds just what it needs. GoogleTest builds a
    // new fixture for every test, so nothing carries over between them.
    void SetUp() override {
        fs::create_directories(program_dir);
        quarrion::testing::write_file(executable, "binary");
    }
    // An empty fallback stands for none, and the error text then does not list it.
    ResourceDiscoveryResult discover(const fs::path& asset_fallback = {},
                                     const fs::path& shader_fallback = {}) const {
        return discover_resource_paths({executable, asset_fallback, shader_fallback});
    }
    // Builds the expected text for one missing root. With label "asset", candidate /r/a and
    // fallback /r/b it gives: asset roots tried: '/r/a', '/r/b'.
    std::string attempts(const std::string& label, const fs::path& candidate,
                         const fs::path& fallback = {}) const {
        std::string text = label + " roots tried: '" + candidate.native() + "'";
        if (!fallback.empty()) text += ", '" + fallback.native() + "'";
        return text;
    }

    // Starts the error text; the parts from attempts() follow, asset before shader, joined by ";
    // ".
    const std::string prefix = "required Quarrion resources were not found; ";
};

TEST_F(ResourceDiscovery, FindsBothRootsBesideTheProgram) {
    fs::create_directories(program_dir / "assets" / "original");  // empty is enough
    fs::create_directories(program_dir / "shaders");
    // Neither fallback exists, which does not matter once both folders beside the program are
    // found.
    const auto result = discover(root / "elsewhere", root / "also-elsewhere");
    ASSERT_TRUE(result.paths.has_value()) << result.error;
    EXPECT_TRUE(result.error.empty());
    EXPECT_EQ(result.paths->asset_root, program_dir / "assets" / "original");
    EXPECT_FALSE(result.paths->asset_root_is_fallback);
    EXPECT_EQ(result.paths->shader_root, program_dir / "shaders");
    EXPECT_FALSE(result.paths->shader_root_is_fallback);
}

TEST_F(ResourceDiscovery, FallsBackToTheCanonicalFallbackFolders) {
    fs::create_directories(root / "data" / "retail");
    fs::create_directories(root / "data" / "shaders");
    // The folder must really exist, because the file system walks "sub/.." step by step and would
    // fail at a missing sub.
    fs::create_directories(program_dir / "sub");
    // The fallbacks are given in a roundabout form and come back canonical.
    const auto result = discover(program_dir / "sub" / ".." / ".." / "data" / "retail",
                                 root / "data" / "." / "shaders");
    ASSERT_TRUE(result.paths.has_value()) << result.error;
    EXPECT_EQ(result.paths->asset_root, root / "data" / "retail");
    EXPECT_TRUE(result.paths->asset_root_is_fallback);
    EXPECT_EQ(result.paths->shader_root, root / "data" / "shaders");
    EXPECT_TRUE(result.paths->shader_root_is_fallback);
}

TEST_F(ResourceDiscovery, FollowsSymbolicLinksToFolders) {
    fs::create_directories(root / "real-assets");
    fs::create_directories(program_dir / "assets");
    fs::create_directory_symlink(root / "real-assets", program_dir / "assets" / "original");
    fs::create_directories(root / "real-shaders");
    // A relative target is resolved from the folder that holds the link, here program_dir, so this
    // leads to root / "real-shaders".
    fs::create_directory_symlink("../real-shaders", program_dir / "shaders");
    const auto result = discover();
    ASSERT_TRUE(result.paths.has_value()) << result.error;
    EXPECT_EQ(result.paths->asset_root, root / "real-assets");
    EXPECT_EQ(result.paths->shader_root, root / "real-shaders");
    // A root reached through a link beside the program still does not count as a fallback,
    // although its canonical path lies elsewhere.
    EXPECT_FALSE(result.paths->asset_root_is_fallback);
}

TEST_F(ResourceDiscovery, NamesEveryRootTriedWhenOneIsMissing) {
    const fs::path asset_candidate = program_dir / "assets" / "original";
    const fs::path shader_candidate = program_dir / "shaders";
    struct Case {
        bool asset_dir;   // <program>/assets/original exists as a folder
        bool shader_dir;  // <program>/shaders exists as a folder
        fs::path asset_fallback;
        fs::path shader_fallback;
        std::string message;
    };
    // The ".." has to survive in the message: a normalised path would read no/place and fail the
    // comparison.
    const fs::path missing = root / "no" / "such" / ".." / "place";
    // Only missing roots are named. In the third row the asset folder exists, so the text has the
    // shader part alone, yet the result still holds no paths.
    const Case cases[] = {
        {false,
         false,
         {},
         {},
         prefix + attempts("asset", asset_candidate) + "; " + attempts("shader", shader_candidate)},
        // A fallback is listed exactly as passed, even when it does not exist.
        {false,
         false,
         missing,
         {},
         prefix + attempts("asset", asset_candidate, missing) + "; " +
             attempts("shader", shader_candidate)},
        {true, false, {}, missing, prefix + attempts("shader", shader_candidate, missing)},
        {false, true, {}, {}, prefix + attempts("asset", asset_candidate)},
    };
    for (const Case& c : cases) {
        // Folders from the row before must go first. The third row creates assets/original, which
        // would otherwise satisfy the fourth row, where it has to be missing.
        fs::remove_all(program_dir / "assets");
        fs::remove_all(shader_candidate);
        if (c.asset_dir) fs::create_directories(asset_candidate);
        if (c.shader_dir) fs::create_directories(shader_candidate);
        const auto result = discover(c.asset_fallback, c.shader_fallback);
        EXPECT_FALSE(result.paths.has_value());
        EXPECT_EQ(result.error, c.message);
    }
}

TEST_F(ResourceDiscovery, ARegularFileIsNotAFolder) {
    fs::create_directories(program_dir / "assets");
    quarrion::testing::write_file(program_dir / "assets" / "original", "not a folder");
    quarrion::testing::write_file(program_dir / "shaders", "not a folder");
    const fs::path file_fallback = root / "fallback-file";
    quarrion::testing::write_file(file_fallback, "x");
    // The fallback exists but is a regular file, so it is refused like the two candidates and
    // still listed among the paths tried.
    const auto result = discover(file_fallback, {});
    EXPECT_FALSE(result.paths.has_value());
    EXPECT_EQ(result.error,
              prefix + attempts("asset", program_dir / "assets" / "original", file_fallback) +
                  "; " + attempts("shader", program_dir / "shaders"));
}

TEST_F(ResourceDiscovery, TheProgramFolderIsNormalisedFirst) {
    fs::create_directories(program_dir / "assets" / "original");
    fs::create_directories(program_dir / "bin");
    // The parent of this path is game/bin/.., which normalises to game. Without that step the
    // error would name game/bin/../shaders.
    const fs::path roundabout = program_dir / "bin" / ".." / "QuarrionClient";
    const auto result = discover_resource_paths({roundabout, {}, {}});
    EXPECT_FALSE(result.paths.has_value());
    // Only the shader root is missing; the candidate is built under the
    // normalised folder.
    EXPECT_EQ(result.error, prefix + attempts("shader", program_dir / "shaders"));
}

TEST(ResourceDiscoveryInput, NeedsAnExecutablePathWithAParentFolder) {
    // A bare file name has an empty parent_path(), just like an empty path, so there is no folder
    // to build the candidates from.
    for (const fs::path& executable : {fs::path{}, fs::path("QuarrionClient")}) {
        // Fallbacks are given for both roots, but the check of the executable path comes first and
        // they do not rescue the call.
        const auto result = discover_resource_paths({executable, "/tmp", "/tmp"});
        EXPECT_FALSE(result.paths.has_value());
        EXPECT_EQ(result.error,
                  "resource discovery requires an executable path with a parent directory");
    }
}

}  // namespace
}  // namespace quarrion::core
