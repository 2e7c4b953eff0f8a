#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/network/protocol168/test_server.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace quarrion {
namespace {

namespace fs = std::filesystem;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::run_process;
using testing::TempDir;

// The client as scripts/run.sh --fixture-assets lays it out: the programs
// and shaders copied into a program folder that holds the fixture tree.
class FixtureClient : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (Xvfb)";
        program = temp.make_dir("fixture client");
        fs::copy_file(testing::bin_dir() / "QuarrionClient", program / "QuarrionClient");
        fs::copy(testing::bin_dir() / "shaders", program / "shaders", fs::copy_options::recursive);
        const ProcessResult tree =
            run_process(testing::bin_dir() / "QuarrionFixtureAssets", {program.string()},
                        testing::window_deadline_options());
        ASSERT_EQ(tree.exit_status, 0) << tree.err;
    }

    ProcessResult run(std::string_view script, const std::vector<std::string>& arguments = {},
                      std::function<bool(const ProcessResult&)> stop_when = {}) const {
        ProcessOptions options;
        options.working_dir = temp.path();  // not the program's folder
        options.set_env = {{"HOME", temp.make_dir("home").string()},
                           {"XDG_DATA_HOME", temp.make_dir("data").string()},
                           {"ALSOFT_DRIVERS", "null"},
                           {"QUARRION_INPUT_SCRIPT", temp.write("script.txt", script).string()}};
        options.timeout = testing::window_deadline;
        options.stop_when = std::move(stop_when);
        return run_process(program / "QuarrionClient", arguments, options);
    }

    TempDir temp;
    fs::path program;
};

TEST_F(FixtureClient, BootsToTheMainMenuAndEndsOnTheScriptedClose) {
    const ProcessResult result = run("2000 quit\n");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::size_t identity = result.err.find("[nav] identity\n");
    const std::size_t main_menu = result.err.find("[nav] main_menu\n");
    ASSERT_NE(identity, std::string::npos) << result.err;
    ASSERT_NE(main_menu, std::string::npos) << result.err;
    EXPECT_LT(identity, main_menu);
    EXPECT_EQ(result.err.find("QuarrionClient:"), std::string::npos) << result.err;
}

TEST_F(FixtureClient, DownAndReturnOnTheMainMenuQuitTheRun) {
    // Keys are ignored until the boot screen has gone, so the player's
    // Down, Down, Return is repeated until the main menu takes it; the
    // Return follows the last Down at once.
    std::string script = "2000 tap 81\n";
    for (int attempt = 0; attempt < 50; ++attempt)
        script += "100 tap 81\n100 tap 81\n20 tap 40\n3000 tap 81\n";
    const ProcessResult result = run(script);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::size_t main_menu = result.err.find("[nav] main_menu\n");
    ASSERT_NE(main_menu, std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("[nav] ", main_menu + 1), std::string::npos)
        << "the main menu was the last screen: " << result.err;
    EXPECT_EQ(result.err.find("QuarrionClient:"), std::string::npos) << result.err;
}

TEST_F(FixtureClient, ABadConnectTargetEndsTheRunWithTheParsersMessage) {
    const ProcessResult result = run("2000 quit\n", {"--connect", "game_box?password=hunter2"});
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_NE(result.err.find("QuarrionClient: graphical runtime failed with code "),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("invalid --connect endpoint: Host contains an unsupported character"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("hunter2"), std::string::npos) << "the password is never printed";
}

TEST_F(FixtureClient, JoinsTheServerItIsToldToConnectTo) {
    // The server runs the handshake to the client's first state packet.
    testing::Protocol168TestServer server;
    ASSERT_TRUE(server.start(testing::handshake_steps({})));
    // The window is closed once the server has its ClientData; the script's
    // quit is only the fallback.
    bool client_data = false;
    const ProcessResult result =
        run("20000 quit\n", {"--connect", "127.0.0.1:" + std::to_string(server.port())},
            [&](const ProcessResult&) {
                if (!client_data)
                    client_data = server.wait_for(4, std::chrono::seconds(0)).has_value();
                return client_data;
            });
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.err.find("[nav] game_loading\n"), std::string::npos) << result.err;
    EXPECT_TRUE(client_data || server.wait_for(4, std::chrono::seconds(0)))
        << "the server saw ClientData";
    EXPECT_TRUE(server.wait_disconnected()) << "the client left on quit";
}

}  // namespace
}  // namespace quarrion
