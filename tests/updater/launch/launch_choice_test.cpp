/*
 * Checks how a launch target is saved as a small JSON file, loaded back and deleted. Saving an
 * empty choice deletes the file, and loading turns unusable content into no choice, not into an
 * error. Temporary folders keep the cases apart.
 */
#include "updater/launch/launch_choice.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace quarrion::updater {
namespace {

namespace fs = std::filesystem;
using quarrion::testing::read_file;
using quarrion::testing::TempDir;

TEST(LaunchChoice, SavesExactBytesAndLoadsBack) {
    struct Case {
        LaunchTarget target;
        const char* bytes;
    };
    const Case cases[] = {
        {LaunchTarget::original, "{\n  \"remember\": \"original\",\n  \"schema\": 1\n}\n"},
        {LaunchTarget::client, "{\n  \"remember\": \"quarrion\",\n  \"schema\": 1\n}\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Neither folder exists yet, so saving has to create the missing parents first.
        const fs::path file = dir / "not" / "yet" / "launch.json";
        std::string error;
        ASSERT_TRUE(save_launch_choice(file, c.target, error)) << error;
        EXPECT_EQ(read_file(file), c.bytes);
        EXPECT_EQ(load_launch_choice(file), c.target);
    }
    TempDir dir;
    std::string error;
    ASSERT_TRUE(save_launch_choice(dir / "c.json", LaunchTarget::original, error));
    // The lines take 2, 26, 14 and 2 bytes, newlines included. Writing in a text mode that turns
    // line feeds into CR LF would give 48.
    EXPECT_EQ(fs::file_size(dir / "c.json"), 44u);
    EXPECT_EQ(to_string(static_cast<LaunchTarget>(5)), std::string("quarrion"));
}

TEST(LaunchChoice, DeletingWithoutAChoice) {
    TempDir dir;
    const fs::path file = dir / "launch.json";
    std::string error = "untouched";
    EXPECT_TRUE(save_launch_choice(file, std::nullopt, error));  // nothing to delete
    EXPECT_EQ(error, "untouched");
    ASSERT_TRUE(save_launch_choice(file, LaunchTarget::client, error));
    EXPECT_TRUE(save_launch_choice(file, std::nullopt, error));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(load_launch_choice(file));

    // A non-empty folder in its place cannot be deleted: the system's reason.
    dir.write("busy/inner", "x");
    EXPECT_FALSE(save_launch_choice(dir / "busy", std::nullopt, error));
    // Only the system's message is expected here, without a path, unlike a failed write, whose
    // text names the file.
    EXPECT_EQ(error, std::make_error_code(std::errc::directory_not_empty).message());
}

TEST(LaunchChoice, WriteFailureNamesTheFile) {
    TempDir dir;
    // A plain file sits where the parent folder is needed, so creating that folder must fail.
    dir.write("blocker", "a file where the folder should be");
    std::string error;
    EXPECT_FALSE(save_launch_choice(dir / "blocker" / "launch.json", LaunchTarget::client, error));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(error.rfind("cannot ", 0), 0u) << error;
    EXPECT_NE(error.find("launch.json"), std::string::npos) << error;
}

TEST(LaunchChoice, LoadTable) {
    // Only the exact lower-case names are accepted, while the schema number and unknown members
    // are ignored. The JSON must be strict: text after the object, a trailing comma or a comment
    // loses the choice, even if the remembered name is valid.
    const std::pair<const char*, std::optional<LaunchTarget>> cases[] = {
        {R"({"remember":"original"})", LaunchTarget::original},
        {R"({"remember":"quarrion","schema":7,"extra":[1]})", LaunchTarget::client},
        {R"({"remember":"Original"})", std::nullopt},
        {"", std::nullopt},
        {"[]", std::nullopt},
        {R"({"remember":null})", std::nullopt},
        {R"({"remember":1})", std::nullopt},
        {R"({"schema":1})", std::nullopt},
        {R"({"remember":"original"} x)", std::nullopt},
        {R"({"remember":"original",})", std::nullopt},
        {R"(/*c*/{"remember":"original"})", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        TempDir dir;
        dir.write("launch.json", text);
        EXPECT_EQ(load_launch_choice(dir / "launch.json"), expected) << text;
    }
}

}  // namespace
}  // namespace quarrion::updater
