#pragma once
// The whole-program walks' common ground: a copy of the real client on the
// fixture tree in a temporary folder, run on an input script under Xvfb, its
// window read back and written as PNGs (to QUARRION_SCREENSHOT_DIR when it is
// set), and the clicks that take it through the menus.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/screens/menus/main_menu_presentation.h"
#include "frontend/screens/ugc/ugc_loadout_menu.h"
#include "frontend/screens/ugc/ugc_loadout_presentation.h"
#include "tests/frontend/shell/stored_identity.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/walk_screen.h"
#include "tests/support/x_screen.h"
#include "ui/draw_list.h"

namespace quarrion::walk {

namespace fs = std::filesystem;
using testing::centre_of;
using testing::draws_text;
using testing::in_order;
using testing::into_the_spawn;
using testing::processes_of;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::repeated;
using testing::run_process;
using testing::TempDir;
using testing::text_rect;

inline constexpr std::uint32_t window_width = testing::walk_window_width;
inline constexpr std::uint32_t window_height = testing::walk_window_height;

// The gate of the `visit`th class choice's map editor loadout, the
// Construct Library, as ClientWalk::run_on_screens() opens it.
inline std::string construct_library_gate(int visit = 1) {
    return testing::visit_gate("construct library", visit);
}

// Prints each screen a client goes to (the "[nav] " lines of its standard
// error) with the seconds since its start, and so the walk's stop and the
// client's end: where a walk's time went, in its output.
class StepClock {
public:
    // The lines of `err` (the standard error so far) not printed yet.
    void trace(std::string_view err) {
        for (std::size_t end = err.find('\n', traced); end != std::string_view::npos;
             traced = end + 1, end = err.find('\n', traced))
            if (const std::string_view line = err.substr(traced, end - traced);
                line.find("[nav] ") != std::string_view::npos)
                std::printf("[walk %6.1f s] %.*s\n", since_start(), static_cast<int>(line.size()),
                            line.data());
    }
    void stopping() const {
        std::printf("[walk %6.1f s] the walk stops the client\n", since_start());
    }
    void ended(const ProcessResult& result) const {
        if (result.signal != 0)
            std::printf("[walk %6.1f s] the client has ended by signal %d%s\n", since_start(),
                        result.signal, result.timed_out ? " (past its deadline)" : "");
        else
            std::printf("[walk %6.1f s] the client has ended with status %d\n", since_start(),
                        result.exit_status);
    }

private:
    double since_start() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::size_t traced = 0;
};

class ClientWalk : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (Xvfb)";
        program = temp.make_dir("fixture client");
        const std::string laid = testing::lay_out_fixture_client(program);
        ASSERT_TRUE(laid.empty()) << laid;
        ASSERT_TRUE(fs::is_regular_file(program / "server" / "Quarrion"));
        // The walks count their steps in the world in play time or wait on
        // what it draws, and a world drawn in software at full settings runs
        // at a fraction of the wall clock beside other programs.
        testing::play_at_lowest_graphics(program);
        frontend::shell_fixture::store_offline_guest(temp / "home" / ".local" / "share" /
                                                     "Zhq Emberline" / "launcher_state.json");
        shots = testing::walk_screenshot_dir(temp);
    }

    // `env` is added to the client's environment (and so its server's);
    // `args` are its command line.
    ProcessResult run(std::string_view script,
                      std::function<bool(const ProcessResult&)> stop_when = {},
                      const std::map<std::string, std::string>& env = {},
                      const std::vector<std::string>& args = {}) const {
        ProcessOptions options;
        options.working_dir = temp.path();
        options.set_env = {{"HOME", temp.make_dir("home").string()},
                           {"XDG_DATA_HOME", temp.make_dir("data").string()},
                           {"ALSOFT_DRIVERS", "null"},
                           {"QUARRION_INPUT_SCRIPT", temp.write("script.txt", script).string()}};
        options.set_env.insert(env.begin(), env.end());
        options.timeout = client_deadline;
        StepClock steps;
        options.stop_when = [&, stop_when = std::move(stop_when)](const ProcessResult& so_far) {
            steps.trace(so_far.err);
            const bool stop = stop_when && stop_when(so_far);
            if (stop) steps.stopping();
            return stop;
        };
        ProcessResult result = run_process(program / "QuarrionClient", args, options);
        steps.ended(result);
        return result;
    }

    // run(), with the gates closed at the start and a gate opened for each
    // screen the client goes to, for the script's gates.hold() lines.
    ProcessResult run_on_screens(std::string_view script,
                                 std::function<bool(const ProcessResult&)> stop_when,
                                 const std::map<std::string, std::string>& env = {},
                                 const std::vector<std::string>& args = {}) const {
        gates.close_all();
        return run(
            script,
            [&](const ProcessResult& so_far) {
                gates.open_screens(so_far.err);
                gates.open_loading_ready(so_far.err);
                open_construct_library(so_far.err);
                return stop_when(so_far);
            },
            env, args);
    }

    // The client's window as the display shows it, not written anywhere.
    // The client's processes include the helper that runs a hosted match's
    // server beside it: the window is the one of them that has one.
    std::optional<testing::ScreenPicture> window() const {
        for (const pid_t client : processes_of(program / "QuarrionClient"))
            if (std::optional<testing::ScreenPicture> picture =
                    testing::capture_window(window_width, window_height, client))
                return picture;
        return std::nullopt;
    }

    // Opens `gate` once the window shows `text` of `list` drawn where the
    // list puts it (each look is one picture of the window, not written);
    // with `keep`, the picture that opened it is written as "<keep>.png",
    // once the gate is open: the client goes on while it is written.
    void open_when_drawn(std::string_view gate, const ui::DrawList& list, std::string_view text,
                         const std::string& keep = {}) const {
        if (gates.is_open(gate)) return;
        if (const std::optional<testing::ScreenPicture> picture = window();
            picture && draws_text(*picture, list, text)) {
            gates.open(gate);
            if (!keep.empty()) testing::write_png(*picture, shots / (keep + ".png"));
        }
    }

    // Opens the gate of the map editor's loadout (construct_library_gate())
    // once the window draws the Construct Library and its SELECT in the class
    // cards' place: the class choice of a map creator's match turns into it
    // once the editor's server has sent it, and a click before that is lost.
    void open_construct_library(const std::string& err) const {
        if (testing::current_screen(err) != "class_selection") return;
        int visit = 0;
        for (std::size_t at = err.find("[nav] class_selection"); at != std::string::npos;
             at = err.find("[nav] class_selection", at + 1))
            ++visit;
        if (gates.is_open(construct_library_gate(visit))) return;
        static const ui::DrawList library = [] {
            frontend::UgcLoadoutMenuModel model;
            model.configure(frontend::UgcLoadoutLibrary::construct, {}, {}, {}, {}, 0, false, {});
            return frontend::UgcLoadoutPresentation{}.build(
                model, {static_cast<std::int32_t>(window_width),
                        static_cast<std::int32_t>(window_height)});
        }();
        if (const std::optional<testing::ScreenPicture> picture = window();
            picture && draws_text(*picture, library, "PREFABS_MENU") &&
            draws_text(*picture, library, "SELECT"))
            gates.open(construct_library_gate(visit));
    }

    // The client's window as the display shows it, also written as
    // "<name>.png".
    std::optional<testing::ScreenPicture> shot(const std::string& name) const {
        return testing::capture_client(program, shots, name);
    }

    TempDir temp;
    fs::path program;
    fs::path shots;
    testing::ScriptGates gates{temp / "gates"};
    // How long run() lets the client live.
    std::chrono::milliseconds client_deadline = testing::window_deadline;
};

// The same way for run_on_screens(), each click once its screen takes it:
// CREATE MATCH, LOCAL MATCH, the loading screen's START once the map has
// loaded, then the first team and class. `visit`: which visit to the main
// menu and the match's screens this is (a second match: 2).
inline std::string into_a_local_match(const testing::ScriptGates& gates, int visit = 1) {
    const ui::DrawList menu = frontend::MainMenuPresentation::build(
        frontend::MainMenuModel{}, {{window_width, window_height}, "Player", 1000});
    const std::optional<ui::DrawRect> create = text_rect(menu, "CREATE_MATCH");
    if (!create) return {};
    return gates.hold(testing::visit_gate("main_menu", visit)) + "0 wait menus\n0 click " +
           centre_of(*create) + "\n" + gates.hold("create_match") +
           "0 wait menus\n0 click 486 480\n" + into_the_spawn(gates, visit);  // LOCAL MATCH
}

// Into the map editor from the main menu: MAP CREATOR, MAP EDITOR and NEW
// LOBBY, each once its screen takes clicks; `lobby` clicks in the editor
// lobby, then its START GAME once it takes the click, and the match's way to
// its spawn (the loading screen's START, the first team and the loadout). `visit`: which visit to
// the main menu and the match's screens this is (after a match: 2).
inline std::string into_the_map_editor(const testing::ScriptGates& gates, const std::string& lobby,
                                       int visit = 1) {
    const ui::DrawList menu = frontend::MainMenuPresentation::build(
        frontend::MainMenuModel{}, {{window_width, window_height}, "Player", 1000});
    const std::optional<ui::DrawRect> creator = text_rect(menu, "UGC_MAIN_MENU_UGC_BUTTON");
    if (!creator) return {};
    const std::string now = "0 wait menus\n0 click ";
    std::string script;
    script +=
        gates.hold(testing::visit_gate("main_menu", visit)) + now + centre_of(*creator) + "\n";
    script += gates.hold("ugc_select") + now + "400 195\n";          // MAP EDITOR
    script += gates.hold("ugc_editor_browser") + now + "656 480\n";  // NEW LOBBY
    script += gates.hold("ugc_editor_lobby") + now + "400 100\n";    // a quiet place
    script += lobby;
    // START GAME once the lobby has said its host may start (an online
    // lobby first waits for the service to create it).
    script += gates.hold(testing::ScriptGates::ready_gate("ugc_editor_lobby")) + now + "656 480\n";
    // The loading screen's START once the map is in, the first team, then
    // the loadout's SELECT once the Construct Library is drawn in the class
    // cards' place and takes clicks; the steps after it start in the world,
    // once it has the mouse.
    const std::string click = "0 wait menus\n0 click 616 478\n";
    script += gates.hold(testing::visit_gate("game_loading", visit)) +
              gates.hold(testing::ScriptGates::loading_ready_gate(visit)) + click;
    script += gates.hold(testing::visit_gate("change_team", visit)) + click;
    script += gates.hold(construct_library_gate(visit)) + click;
    return script + gates.hold(testing::visit_gate("game_hud", visit)) + "0 wait captured\n";
}

// A click on a text field once the menus take it, then `text` typed into
// it: the press gives the field the keyboard, and the text comes after the
// click's release. `subpixels`: the field's bounds, eight to a pixel.
inline std::string type_into(const ui::Rect& subpixels, std::string_view text) {
    return "0 wait menus\n0 click " + std::to_string((subpixels.x + subpixels.width / 2) / 8) +
           " " + std::to_string((subpixels.y + subpixels.height / 2) / 8) + "\n150 text " +
           std::string(text) + "\n";
}

inline std::string click_at(const ui::Rect& r) {
    return "click " + std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2);
}

// The file of this name in a hosted server's session folder (the first
// found, should there be more); empty when there is none.
inline std::string session_file(const fs::path& program, const std::string& name) {
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(program / "local-server-sessions", error)) {
        std::ifstream in(entry.path() / name, std::ios::binary);
        if (!in) continue;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    return {};
}

}  // namespace quarrion::walk
