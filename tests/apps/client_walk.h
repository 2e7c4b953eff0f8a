#pragma once
// The whole-program walks' common ground: a copy of the real client on the
// fixture tree in a temporary folder, run on an input script under Xvfb, its
// window read back and written as PNGs (to QUARRION_SCREENSHOT_DIR when it is
// set), and the clicks that take it through the menus.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/screens/menus/main_menu_presentation.h"
#include "tests/frontend/shell/stored_identity.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_screen.h"
#include "ui/draw_list.h"

namespace quarrion::walk {

namespace fs = std::filesystem;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::run_process;
using testing::TempDir;

inline constexpr std::uint32_t window_width = 800;
inline constexpr std::uint32_t window_height = 600;

// Where a text of a screen's draw list lies, in window pixels.
inline std::optional<ui::DrawRect> text_rect(const ui::DrawList& list, std::string_view text) {
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* t = std::get_if<ui::TextDrawCommand>(&command); t && t->text == text)
            return t->rect;
    return std::nullopt;
}

// The processes whose program is this file.
inline std::vector<pid_t> processes_of(const fs::path& program) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code unreadable;
        if (fs::read_symlink(entry.path() / "exe", unreadable) == program)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

class ClientWalk : public ::testing::Test {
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
        ASSERT_TRUE(fs::is_regular_file(program / "server" / "Quarrion"));
        testing::write_file(program / "settings.toml",
                            "schema_version = 1\n[main]\nfullscreen = false\n"
                            "[graphics]\nresolution = \"800x600\"\n");
        frontend::shell_fixture::store_offline_guest(temp / "home" / ".local" / "share" /
                                                     "Zhq Emberline" / "launcher_state.json");
        if (const char* chosen = std::getenv("QUARRION_SCREENSHOT_DIR"))
            shots = chosen;
        else
            shots = temp.make_dir("screens");
        fs::create_directories(shots);
    }

    // `env` is added to the client's environment (and so its server's).
    ProcessResult run(std::string_view script,
                      std::function<bool(const ProcessResult&)> stop_when = {},
                      const std::map<std::string, std::string>& env = {}) const {
        ProcessOptions options;
        options.working_dir = temp.path();
        options.set_env = {{"HOME", temp.make_dir("home").string()},
                           {"XDG_DATA_HOME", temp.make_dir("data").string()},
                           {"ALSOFT_DRIVERS", "null"},
                           {"QUARRION_INPUT_SCRIPT", temp.write("script.txt", script).string()}};
        options.set_env.insert(env.begin(), env.end());
        options.timeout = testing::window_deadline;
        options.stop_when = std::move(stop_when);
        return run_process(program / "QuarrionClient", {}, options);
    }

    // The client's window as the display shows it, also written as
    // "<name>.png".
    std::optional<testing::ScreenPicture> shot(const std::string& name) const {
        const std::vector<pid_t> client = processes_of(program / "QuarrionClient");
        if (client.size() != 1) return std::nullopt;
        std::optional<testing::ScreenPicture> picture =
            testing::capture_window(window_width, window_height, client.front());
        if (picture) {
            testing::write_png(*picture, shots / (name + ".png"));
            std::printf("%s written to %s\n", name.c_str(), (shots / (name + ".png")).c_str());
        }
        return picture;
    }

    TempDir temp;
    fs::path program;
    fs::path shots;
};

// A text of a screen's draw list is drawn where the list puts it: pixels
// of its colour, enough for a word, inside its rectangle.
inline bool draws_text(const testing::ScreenPicture& picture, const ui::DrawList& list,
                       std::string_view text) {
    for (const ui::DrawCommand& command : list.commands()) {
        const auto* t = std::get_if<ui::TextDrawCommand>(&command);
        if (t == nullptr || t->text != text) continue;
        int inked = 0;
        const auto x0 = static_cast<std::int32_t>(t->rect.x);
        const auto y0 = static_cast<std::int32_t>(t->rect.y);
        for (std::int32_t y = y0; y < y0 + static_cast<std::int32_t>(t->rect.height); ++y)
            for (std::int32_t x = x0; x < x0 + static_cast<std::int32_t>(t->rect.width); ++x) {
                const auto [r, g, b] = picture.at(x, y);
                inked +=
                    std::abs(r - t->color.r) + std::abs(g - t->color.g) + std::abs(b - t->color.b) <
                    60;
            }
        return inked > 40;
    }
    return false;
}

// Lines of the client's standard error in order: the position of each,
// or npos from the first one missing on.
inline bool in_order(const std::string& err, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const std::string& line : lines) {
        at = err.find(line, at);
        if (at == std::string::npos) return false;
    }
    return true;
}

// The middle of a rectangle as a script's click takes it.
inline std::string centre_of(const ui::DrawRect& r) {
    return std::to_string(static_cast<int>(r.x + r.width / 2)) + " " +
           std::to_string(static_cast<int>(r.y + r.height / 2));
}

// One step of an input script, this many times over.
inline std::string repeated(int times, const std::string& step) {
    std::string steps;
    for (int i = 0; i < times; ++i)
        steps += step + "\n";
    return steps;
}

// The way into a hosted match on the fixture tree, in the 800 x 600 window:
// CREATE MATCH, then LOCAL MATCH, then the loading screen's START, whose
// clicks also take the first team and class. Each click is repeated until
// its screen has come (the repeats land on harmless places of the next one).
inline std::string into_a_local_match() {
    const ui::DrawList menu = frontend::MainMenuPresentation::build(
        frontend::MainMenuModel{}, {{window_width, window_height}, "Player", 1000});
    const std::optional<ui::DrawRect> create = text_rect(menu, "CREATE_MATCH");
    if (!create) return {};
    const std::string create_at = centre_of(*create);
    std::string script;
    script += repeated(8, "1000 click " + create_at);
    script += repeated(4, "1000 click 486 480");   // LOCAL MATCH
    script += repeated(14, "1000 click 616 478");  // the loading screen's START
    return script;
}

inline std::string click_at(const ui::Rect& r) {
    return "click " + std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2);
}

}  // namespace quarrion::walk
