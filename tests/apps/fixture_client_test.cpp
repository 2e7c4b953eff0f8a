#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frontend/screens/identity/identity_presentation.h"
#include "tests/frontend/shell/stored_identity.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/walk_screen.h"
#include "tests/support/x_screen.h"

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
        const std::string tree = testing::copy_fixture_tree(program);
        ASSERT_TRUE(tree.empty()) << tree;
    }

    // A player who played as a guest before: the client starts on the main
    // menu.
    void store_guest() const {
        frontend::shell_fixture::store_offline_guest(temp / "home" / ".local" / "share" /
                                                     "Zhq Emberline" / "launcher_state.json");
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

TEST_F(FixtureClient, ANewcomerPlaysAsAGuestAndTheNextStartGoesStraightToTheMainMenu) {
    // An 800 x 600 window: the canvas fills it, and "PLAY AS GUEST" lies at
    // canvas (269, 496, 262, 40). The click is repeated until the form takes
    // it (not before the boot screen has gone); the run ends on the main menu.
    testing::write_file(program / "settings.toml",
                        "schema_version = 1\n[main]\nfullscreen = false\n"
                        "[graphics]\nresolution = \"800x600\"\n");
    std::string script;
    for (int attempt = 0; attempt < 40; ++attempt)
        script += "1500 click 400 516\n";
    script += "1000 quit\n";
    const auto reached_menu = [](const ProcessResult& so_far) {
        return so_far.err.find("[nav] main_menu\n") != std::string::npos;
    };
    const ProcessResult first = run(script, {}, reached_menu);
    EXPECT_EQ(first.exit_status, 0) << first.err;
    const std::size_t identity = first.err.find("[nav] identity\n");
    ASSERT_NE(identity, std::string::npos) << "a newcomer sees the sign-in form: " << first.err;
    EXPECT_EQ(first.err.find("[nav] ", identity + 1), first.err.find("[nav] main_menu\n"))
        << "the guest goes from the form to the main menu: " << first.err;
    EXPECT_NE(first.err.find("playing as an offline guest"), std::string::npos) << first.err;
    EXPECT_EQ(first.err.find("QuarrionClient:"), std::string::npos) << first.err;

    // The stored guest is applied at once: no click, no form.
    const ProcessResult second = run("2000 quit\n", {}, reached_menu);
    EXPECT_EQ(second.exit_status, 0) << second.err;
    const std::size_t boot = second.err.find("[nav] identity\n");
    ASSERT_NE(second.err.find("[nav] main_menu\n"), std::string::npos) << second.err;
    if (boot != std::string::npos) {
        EXPECT_EQ(second.err.find("[nav] ", boot + 1), second.err.find("[nav] main_menu\n"))
            << second.err;
    }
    EXPECT_EQ(second.err.find("playing as an offline guest"), std::string::npos)
        << "no new guest is made: " << second.err;
}

// A saved resolution as large as the screen, on a display without a window
// manager: the window opens whole on the screen, not grown from the centred
// spot of a smaller one, and the newcomer's form shows PLAY AS GUEST where
// its canvas puts it.
TEST_F(FixtureClient, AWindowAsLargeAsTheScreenOpensWholeOnIt) {
    const std::optional<std::array<std::uint32_t, 2>> screen = testing::screen_extent();
    ASSERT_TRUE(screen);
    const auto [width, height] = *screen;
    testing::write_file(
        program / "settings.toml",
        "schema_version = 1\n[main]\nfullscreen = false\n[graphics]\nresolution = \"" +
            std::to_string(width) + "x" + std::to_string(height) + "\"\n");
    const ui::DrawList form = frontend::IdentityPresentation::build({}, {{width, height}, 1000});
    const fs::path shots = testing::walk_screenshot_dir(temp);
    std::optional<std::array<std::int32_t, 2>> origin;
    bool drawn = false;
    const auto shown = [&, width = width, height = height](const ProcessResult& so_far) {
        if (testing::current_screen(so_far.err) != "identity") return false;
        const std::vector<pid_t> client = testing::processes_of(program / "QuarrionClient");
        if (client.size() != 1) return false;
        origin = testing::window_origin(width, height, client.front());
        const std::optional<testing::ScreenPicture> picture =
            testing::capture_window(width, height, client.front());
        if (!picture) return false;
        testing::write_png(*picture, shots / "window_as_large_as_the_screen.png");
        drawn = testing::draws_text(*picture, form, "PLAY AS GUEST");
        return drawn;
    };
    const ProcessResult result = run("120000 quit\n", {}, shown);
    ASSERT_TRUE(origin) << "no window of the saved size: " << result.err;
    EXPECT_EQ(*origin, (std::array<std::int32_t, 2>{0, 0}));
    EXPECT_TRUE(drawn) << "PLAY AS GUEST is drawn on the screen: " << result.err;
}

TEST_F(FixtureClient, DownAndReturnOnTheMainMenuQuitTheRun) {
    // Keys are ignored until the boot screen has gone, so the player's
    // Down, Down, Return is repeated until the main menu takes it; the
    // Return follows the last Down at once.
    store_guest();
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
    store_guest();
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
