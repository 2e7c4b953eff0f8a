/*
 * Runs the built client and asset installer as separate processes and compares their exit status,
 * standard output and standard error. Most client cases are tables of command lines passed through
 * run_process(), with describe() naming the failing one. Together they fix the client's contract:
 * status 0 with output on standard output only, 2 for a refused command line and 1 for a graphical
 * start-up that fails. Scripts and the programs that start each other can rely on these.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace quarrion {
namespace {

namespace fs = std::filesystem;
using testing::bin_dir;
using testing::ProcessResult;
using testing::run_process;

fs::path client() {
    return bin_dir() / "QuarrionClient";
}

// Quotes each argument so that an empty one still shows in a failure message, as ''.
std::string describe(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments)
        text += "'" + argument + "' ";
    return text;
}

TEST(ClientProgram, HelpAndVersionGoToStandardOutput) {
    const std::string usage(core::command_line_usage());
    const std::string version = "QuarrionClient 0.2.1-beta.4 (release)\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    // The version wins when both options are given, in spite of --help coming first. A program
    // name in front of the options is skipped, not refused.
    const Case cases[] = {
        {{"--help"}, usage},
        {{"-h"}, usage},
        {{"--headless", "--help"}, usage},
        {{"--version"}, version},
        {{"--version", "--headless"}, version},  // only the version line
        {{"--help", "--version"}, version},
        {{"Client.exe", "--version"}, version},
    };
    for (const Case& c : cases) {
        const ProcessResult result = run_process(client(), c.arguments);
        EXPECT_EQ(result.exit_status, 0) << describe(c.arguments);
        EXPECT_EQ(result.out, c.out) << describe(c.arguments);
        EXPECT_EQ(result.err, "") << describe(c.arguments);
    }
}

// Without --ticks a headless run does one tick. The report goes to standard output and standard
// error stays empty.
TEST(ClientProgram, HeadlessRunReportsItsTicks) {
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    const Case cases[] = {
        {{"--headless"}, "QuarrionClient headless bootstrap completed 1 tick(s)\n"},
        {{"--headless", "--tick-rate", "1000", "--ticks", "1000"},
         "QuarrionClient headless bootstrap completed 1000 tick(s)\n"},
        // The tier name and the match values are not looked at headless.
        {{"--headless", "--shader-quality", "ULTRA", "--connect", "host:1", "--password", "pw",
          "+connect_lobby", "7", "--steam-only"},
         "QuarrionClient headless bootstrap completed 1 tick(s)\n"},
    };
    for (const Case& c : cases) {
        const ProcessResult result = run_process(client(), c.arguments);
        EXPECT_EQ(result.exit_status, 0) << describe(c.arguments) << result.err;
        EXPECT_EQ(result.out, c.out) << describe(c.arguments);
        EXPECT_EQ(result.err, "") << describe(c.arguments);
    }
}

// The time is taken around the whole process, so start-up is included and only a lower bound can
// be checked. Without pacing the ticks could finish sooner than the 50 ms they stand for.
TEST(ClientProgram, PacedHeadlessRunKeepsWallTime) {
    const auto begin = std::chrono::steady_clock::now();
    const ProcessResult result =
        run_process(client(), {"--headless", "--tick-rate", "1000", "--ticks", "50", "--pace"});
    const auto wall = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "QuarrionClient headless bootstrap completed 50 tick(s)\n");
    // 50 ticks of 1 ms each end at the last tick's deadline.
    EXPECT_GE(wall, std::chrono::milliseconds(50));
}

// The run has to be ended by the 400 ms timeout. Empty output shows that the completion line,
// printed after a bounded run, was not reached.
TEST(ClientProgram, RunForeverNeverCompletes) {
    testing::ProcessOptions options;
    options.timeout = std::chrono::milliseconds(400);
    const ProcessResult result = run_process(client(), {"--headless", "--run-forever"}, options);
    EXPECT_TRUE(result.timed_out);
    EXPECT_EQ(result.out, "");
}

TEST(ClientProgram, RefusedCommandLinePrintsTheErrorThenUsageAndExitsTwo) {
    const std::string usage(core::command_line_usage());
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // The numbers sit just outside the allowed range: 0 ticks, a rate of 1001 where 1000 is the
    // highest, and a password of 65 bytes where 64 is the longest. An unknown option is refused
    // even after --help, so the whole line is checked before any of it is acted on. An empty
    // argument is an unknown option too, with nothing after the colon.
    const Case cases[] = {
        {{"--bogus"}, "unknown option: --bogus"},
        {{"--help", "--bogus"}, "unknown option: --bogus"},
        {{"--headless", "--ticks", "0"}, "--ticks requires a positive integer"},
        {{"--tick-rate", "1001"}, "--tick-rate requires an integer from 1 to 1000"},
        {{"+connect"}, "+connect requires HOST:PORT or steam:STEAMID"},
        {{"--password", std::string(65, 'p')},
         "--password requires a server password of 1 to 64 bytes"},
        {{"steam:abc"}, "unknown option: steam:abc"},
        {{""}, "unknown option: "},
    };
    for (const Case& c : cases) {
        const ProcessResult result = run_process(client(), c.arguments);
        EXPECT_EQ(result.exit_status, 2) << describe(c.arguments);
        EXPECT_EQ(result.out, "") << describe(c.arguments);
        // The error line and the usage text both go to standard error, whereas --help prints the
        // same usage to standard output.
        EXPECT_EQ(result.err, "QuarrionClient: " + c.error + "\n" + usage) << describe(c.arguments);
    }
}

TEST(ClientProgram, NoArgumentsTakeTheGraphicalRoad) {
    // A copy of the client in an empty folder has nothing beside it (no
    // manifest, no assets, no installer), so the graphical start-up fails
    // with one line and status 1 before any window opens.
    testing::TempDir temp;
    const fs::path copy = temp / "QuarrionClient";
    fs::copy_file(client(), copy);
    const ProcessResult result = run_process(copy, {});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    // Has to hold before the newline check below, where size() - 1 would wrap around on an empty
    // string.
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.rfind("QuarrionClient: ", 0), 0u) << result.err;
    // The first newline is also the last character, so there is exactly one line.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    // A client started without arguments must not fall back to the headless run.
    EXPECT_EQ(result.err.find("headless"), std::string::npos) << result.err;
}

// The help text is compared only at its start, so its option list can grow without changing this
// test.
TEST(AssetInstallerProgram, AnswersHelpAndRefusesAMissingManifest) {
    const fs::path installer = bin_dir() / "QuarrionAssetInstaller";
    const ProcessResult help = run_process(installer, {"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.out.rfind("QuarrionAssetInstaller\n\nInteractive: ", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");

    // Headless, so no error box is shown for the missing manifest.
    testing::TempDir temp;
    // The temporary folder exists but holds no asset-manifest.json, so it can serve as the source
    // while the manifest is missing.
    const ProcessResult refused =
        run_process(installer, {"--manifest", (temp / "asset-manifest.json").string(),
                                "--destination", (temp / "out").string(), "--source",
                                temp.path().string()});
    EXPECT_NE(refused.exit_status, 0);
    EXPECT_NE(refused.exit_status, 2);  // 2 would read as a cancel to the client
    EXPECT_EQ(refused.err.rfind("QuarrionAssetInstaller: ", 0), 0u) << refused.err;
}

}  // namespace
}  // namespace quarrion
