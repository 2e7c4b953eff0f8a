// The real client program on the fixture program folder under Xvfb: keys
// replayed through the SDL window from QUARRION_INPUT_SCRIPT walk the menus,
// and the navigation trace shows the screens they reach.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "frontend/screens/menus/main_menu_model.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;

constexpr int up_key = 82;
constexpr int down_key = 81;
constexpr int return_key = 40;
constexpr int escape_key = 41;

TEST(NativeFrontendClientRun, KeysWalkFromTheMainMenuIntoCreateMatchAndBack) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (Xvfb)";

    // Up saturates at the top row of the main menu whatever had the focus,
    // the create-match button lies just below it, and Escape there is no
    // action, so one attempt is Escape, Up six times, Down and Return.
    MainMenuModel menu;
    EXPECT_FALSE(menu.handle({ui::InputEventKind::Back, ui::InputPhase::Press}));
    for (int i = 0; i < 6; ++i)
        menu.handle({ui::InputEventKind::Up, ui::InputPhase::Press});
    menu.handle({ui::InputEventKind::Down, ui::InputPhase::Press});
    ASSERT_EQ(menu.focused_action(), MainMenuAction::create_match);

    const fs::path program = shell_fixture::fixture_program().dir.path();
    fs::copy_file(testing::bin_dir() / "QuarrionClient", program / "QuarrionClient",
                  fs::copy_options::overwrite_existing);
    fs::copy(testing::bin_dir() / "shaders", program / "shaders",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);

    // The menus take no keys until the start-up textures are in, which takes
    // a while on a loaded machine, so the attempt is repeated; its keys are
    // due together and so land in one tick or not at all. On the create-match
    // screen the attempt's Escape leaves it and the slide back swallows the
    // rest, so the runs alternate between the two screens; the last Escape
    // ends on the main menu. The window is closed as soon as the trace shows
    // the way there and back; the script's end is only the fallback.
    std::string script;
    for (int attempt = 0; attempt < 24; ++attempt) {
        script += "2500 tap " + std::to_string(escape_key) + "\n";
        for (int i = 0; i < 6; ++i)
            script += "0 tap " + std::to_string(up_key) + "\n";
        script += "0 tap " + std::to_string(down_key) + "\n";
        script += "0 tap " + std::to_string(return_key) + "\n";
    }
    script += "2500 tap " + std::to_string(escape_key) + "\n";
    script += "1500 quit\n";

    // A player who played as a guest before: the client starts on the main
    // menu.
    testing::TempDir temp;
    shell_fixture::store_offline_guest(temp / "identity.json");
    testing::ProcessOptions options;
    options.working_dir = temp.path();
    options.set_env = {{"HOME", temp.make_dir("home").string()},
                       {"ZHQ_EMBERLINE_STATE_PATH", (temp / "identity.json").string()},
                       {"XDG_DATA_HOME", temp.make_dir("data").string()},
                       {"ALSOFT_DRIVERS", "null"},
                       {"QUARRION_INPUT_SCRIPT", temp.write("script.txt", script).string()}};
    options.timeout = testing::window_deadline;
    options.stop_when = [](const testing::ProcessResult& so_far) {
        const std::size_t create = so_far.err.find("[nav] create_match\n");
        return create != std::string::npos &&
               so_far.err.find("[nav] main_menu\n", create) != std::string::npos;
    };
    const testing::ProcessResult result = run_process(program / "QuarrionClient", {}, options);

    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err.find("QuarrionClient:"), std::string::npos) << result.err;
    const std::size_t menu_shown = result.err.find("[nav] main_menu\n");
    ASSERT_NE(menu_shown, std::string::npos) << result.err;
    const std::size_t create = result.err.find("[nav] create_match\n", menu_shown);
    ASSERT_NE(create, std::string::npos) << result.err;
    const std::size_t last = result.err.rfind("[nav] ");
    EXPECT_EQ(result.err.compare(last, 16, "[nav] main_menu\n"), 0)
        << "Escape leaves the create-match screen for the main menu: " << result.err;
}

}  // namespace
}  // namespace quarrion::frontend
