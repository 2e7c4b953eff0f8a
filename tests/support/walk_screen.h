#pragma once
// What the whole-program walks share: where a screen's texts lie, whether
// the display shows them there, the client's processes, the order of its
// lines and the pieces of an input script.
#include <sys/types.h>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tests/support/fixture_tree.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_screen.h"
#include "ui/draw_list.h"

namespace quarrion::testing {

inline constexpr std::uint32_t walk_window_width = 800;
inline constexpr std::uint32_t walk_window_height = 600;

// How often a walk's client draws (the max frame rate setting a player on a
// slow computer has): the game keeps its 60 ticks a second and a walk reads
// its window a few times a second, so a picture is at most a frame of 33 ms
// old, and the software rasterizer draws half the frames of every tick; at
// 15, for walks that read a screen once it has come to rest, a quarter.
enum class WalkFrames { at_most_30, at_most_15, every_tick };

// The settings of a walk's client in `program`: windowed at 800 x 600, with
// `graphics` (lines of the [graphics] table) and the frames `frames` draws.
inline void write_walk_settings(const std::filesystem::path& program, std::string_view graphics,
                                WalkFrames frames = WalkFrames::at_most_30) {
    write_file(program / "settings.toml",
               "schema_version = 1\n[main]\nfullscreen = false\n"
               "[graphics]\nresolution = \"800x600\"\n" +
                   std::string(graphics) +
                   (frames == WalkFrames::at_most_30   ? "max_frame_rate = 30\n"
                    : frames == WalkFrames::at_most_15 ? "max_frame_rate = 15\n"
                                                       : ""));
}

// The client, its shaders and the fixture tree in `program`, the window at
// 800 x 600; what went wrong, or nothing.
inline std::string lay_out_fixture_client(const std::filesystem::path& program) {
    namespace fs = std::filesystem;
    fs::copy_file(bin_dir() / "QuarrionClient", program / "QuarrionClient");
    fs::copy(bin_dir() / "shaders", program / "shaders", fs::copy_options::recursive);
    if (std::string tree = copy_fixture_tree(program); !tree.empty()) return tree;
    write_walk_settings(program, "");
    return {};
}

// The settings of a client laid out above that plays its matches at the
// lowest shader tier (no shadow maps), draw distance and effects, as a
// player on a slow laptop would set them: a client that draws its world in
// software beside other programs keeps its world near real speed. The
// screens the walks read (menus, the HUD, blocks and characters in front of
// the camera) are drawn at any of them.
inline void play_at_lowest_graphics(const std::filesystem::path& program,
                                    WalkFrames frames = WalkFrames::at_most_30) {
    write_walk_settings(
        program, "effect_quality = \"low\"\ndraw_distance = \"low\"\nshader_quality = \"low\"\n",
        frames);
}

// Where a walk writes its screenshots: QUARRION_SCREENSHOT_DIR when it is
// set, else a folder of the walk's own temporary folder.
inline std::filesystem::path walk_screenshot_dir(const TempDir& temp) {
    const char* chosen = std::getenv("QUARRION_SCREENSHOT_DIR");
    const std::filesystem::path shots =
        chosen ? std::filesystem::path(chosen) : temp.make_dir("screens");
    std::filesystem::create_directories(shots);
    return shots;
}

// Whether a draw list's text is this one: a key as it stands, other text
// also as the literal the frontend does not translate.
inline bool names_text(std::string_view drawn, std::string_view text) {
    constexpr std::string_view literal = "LITERAL|";
    return drawn == text || (drawn.starts_with(literal) && drawn.substr(literal.size()) == text);
}

// Where a text of a screen's draw list lies, in window pixels.
inline std::optional<ui::DrawRect> text_rect(const ui::DrawList& list, std::string_view text) {
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* t = std::get_if<ui::TextDrawCommand>(&command);
            t && names_text(t->text, text))
            return t->rect;
    return std::nullopt;
}

// The processes whose program is this file.
inline std::vector<pid_t> processes_of(const std::filesystem::path& program) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path() / "exe", unreadable) == program)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

// The window of the one client run from `program` as the display shows it,
// also written as "<name>.png" in `shots`.
inline std::optional<ScreenPicture> capture_client(const std::filesystem::path& program,
                                                   const std::filesystem::path& shots,
                                                   const std::string& name) {
    const std::vector<pid_t> client = processes_of(program / "QuarrionClient");
    if (client.size() != 1) return std::nullopt;
    std::optional<ScreenPicture> picture =
        capture_window(walk_window_width, walk_window_height, client.front());
    if (picture) {
        write_png(*picture, shots / (name + ".png"));
        std::printf("%s written to %s\n", name.c_str(), (shots / (name + ".png")).c_str());
    }
    return picture;
}

// The pixels of about this colour in the picture's rectangle from (x0, y0)
// to (x1, y1), ends excluded.
inline int ink_in(const ScreenPicture& picture, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                  std::int32_t y1, ui::ColorRgba8 colour) {
    int inked = 0;
    for (std::int32_t y = y0; y < y1; ++y)
        for (std::int32_t x = x0; x < x1; ++x) {
            const auto [r, g, b] = picture.at(x, y);
            inked += std::abs(r - colour.r) + std::abs(g - colour.g) + std::abs(b - colour.b) < 60;
        }
    return inked;
}

// The same for a draw list's rectangle in window pixels.
inline int ink_in(const ScreenPicture& picture, const ui::DrawRect& rect, ui::ColorRgba8 colour) {
    const auto x0 = static_cast<std::int32_t>(rect.x);
    const auto y0 = static_cast<std::int32_t>(rect.y);
    return ink_in(picture, x0, y0, x0 + static_cast<std::int32_t>(rect.width),
                  y0 + static_cast<std::int32_t>(rect.height), colour);
}

// Enough pixels of a text's ink for its words: a short word in a table's
// small type leaves only a few full-colour pixels a letter (the rest of each
// stroke is blended into the row), so the bar is four a letter up to a long
// word's forty.
inline int ink_for_words(std::string_view text) {
    const auto letters = std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; });
    return static_cast<int>(std::min<std::ptrdiff_t>(40, 4 * letters));
}

// The pixels of a text's colour inside the rectangle its draw list gives
// it; -1 when the list has no such text.
inline int text_ink(const ScreenPicture& picture, const ui::DrawList& list, std::string_view text) {
    for (const ui::DrawCommand& command : list.commands()) {
        // The name plate's width follows its text, so its rectangle is the
        // band it may take: the window's right half at the plate's height.
        if (const auto* plate = std::get_if<ui::PlayerNamePlateDrawRequest>(&command);
            plate && plate->player_name == text) {
            const double s = std::min(plate->window.height / 600.0, plate->window.width / 800.0);
            return ink_in(picture, plate->window.width / 2,
                          static_cast<std::int32_t>(plate->margin * s),
                          static_cast<std::int32_t>(plate->window.width - plate->margin * s),
                          static_cast<std::int32_t>((plate->margin + plate->plate_height) * s),
                          plate->name_color);
        }
        const auto* t = std::get_if<ui::TextDrawCommand>(&command);
        if (t == nullptr || !names_text(t->text, text)) continue;
        return ink_in(picture, t->rect, t->color);
    }
    return -1;
}

// A text of a screen's draw list is drawn where the list puts it: pixels
// of its colour, enough for its words, inside its rectangle.
inline bool draws_text(const ScreenPicture& picture, const ui::DrawList& list,
                       std::string_view text) {
    return text_ink(picture, list, text) > ink_for_words(text);
}

// Whether the client, since the position `from` of its standard error, has
// gone to `screen` ("[nav] <screen>[ <details>]") and said `line` on its
// last visit there.
inline bool said_on_screen(const std::string& err, std::string_view screen, std::string_view line,
                           std::size_t from = 0) {
    const std::string nav = "[nav] " + std::string(screen);
    std::size_t at = err.rfind(nav);
    while (at != std::string::npos && err.compare(at + nav.size(), 1, " ") != 0 &&
           err.compare(at + nav.size(), 1, "\n") != 0)
        at = at == 0 ? std::string::npos : err.rfind(nav, at - 1);
    if (at == std::string::npos || at < from) return false;
    // A screen is drawn in the tick that goes to it, and the next tick's
    // trace says where it went: what its first frame said stands just before
    // its nav line, after the nav line of the screen before it.
    const std::size_t before = at == 0 ? std::string::npos : err.rfind("[nav] ", at - 1);
    return err.find(std::string(line) + "\n", before == std::string::npos ? 0 : before) !=
           std::string::npos;
}

// Whether the match loading screen the client went to last since `from`
// has drawn its START pressable: the client says so once a loaded map
// waits for it.
inline bool loading_start_ready(const std::string& err, std::size_t from = 0) {
    return said_on_screen(err, "game_loading", "[loading] START ready", from);
}

// Whether the class cards the client went to last since `from` have drawn
// their SELECT pressable.
inline bool class_select_ready(const std::string& err, std::size_t from = 0) {
    return said_on_screen(err, "class_selection", "[class_selection] SELECT ready", from);
}

// The name of a gate for the `visit`th visit to a screen: the screen's name,
// then "<screen> 2", "<screen> 3"... as ScriptGates::open_screens opens them.
inline std::string visit_gate(std::string_view screen, int visit = 1) {
    return visit <= 1 ? std::string(screen) : std::string(screen) + " " + std::to_string(visit);
}

// Whether the lines come in the client's standard error in this order.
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

// The screen a "[nav] <screen>[ <details>]" line starting at `at` names: its
// first word; empty while the line is not complete.
inline std::string nav_screen_at(const std::string& err, std::size_t at) {
    constexpr std::string_view nav = "[nav] ";
    const std::size_t end = err.find('\n', at);
    if (end == std::string::npos) return {};
    const std::size_t from = at + nav.size();
    const std::size_t word = std::min(err.find(' ', from), end);
    return err.substr(from, word - from);
}

// The screen the client has gone to last by its standard error so far (its
// last "[nav] <screen>" line); empty before the first.
inline std::string current_screen(const std::string& err) {
    const std::size_t at = err.rfind("[nav] ");
    if (at == std::string::npos) return {};
    return nav_screen_at(err, at);
}

// The gates an input script holds at, so that each step waits for what it
// needs instead of a guessed time: one file a gate in a folder of the walk's
// own. A script's hold() line stops the client's replay until the gate is
// open (the script's "await"), and the lines after it count from then. The
// test opens a gate when it has seen what the step waits for on the display
// (open()); open_screens() opens one for each screen the client's standard
// error says it has gone to ("[nav] <screen>"), named after the screen, and
// "<screen> 2", "<screen> 3"... for its later visits.
class ScriptGates {
public:
    // The gates in `folder`, all closed.
    explicit ScriptGates(std::filesystem::path folder) : gates(std::move(folder)) { close_all(); }

    void close_all() const {
        std::error_code ignored;
        std::filesystem::remove_all(gates, ignored);
        std::filesystem::create_directories(gates);
    }

    // The script's line that holds the replay at the gate, `delay_ms` after
    // the line before it.
    std::string hold(std::string_view gate, int delay_ms = 0) const {
        return std::to_string(delay_ms) + " await " + (gates / std::string(gate)).string() + "\n";
    }

    void open(std::string_view gate) const {
        if (!is_open(gate)) write_file(gates / std::string(gate), "");
    }
    bool is_open(std::string_view gate) const {
        std::error_code missing;
        return std::filesystem::exists(gates / std::string(gate), missing);
    }

    // Opens the gates of the screens `err` (the client's standard error so
    // far) names, and the ready gates of the visits that have said their
    // control takes clicks.
    void open_screens(const std::string& err) const {
        constexpr std::string_view nav = "[nav] ";
        std::map<std::string, int> visits;
        std::size_t before = 0;
        for (std::size_t at = err.find(nav); at != std::string::npos;
             before = at, at = err.find(nav, at + 1)) {
            const std::string screen = nav_screen_at(err, at);
            if (screen.empty()) break;
            const int visit = ++visits[screen];
            open(visit_gate(screen, visit));
            // A visit's first frame is drawn in the tick that goes to it and
            // its trace stands before its nav line; later ones before the
            // next screen's.
            const std::size_t next = err.find(nav, at + 1);
            for (const auto& [ready_screen, line] : ready_lines)
                if (ready_screen == screen)
                    if (const std::size_t said = err.find(std::string(line) + "\n", before);
                        said != std::string::npos && said < next)
                        open(ready_gate(screen, visit));
        }
    }

    // The gate of the `visit`th visit to `screen` once the client has said
    // there that its control takes clicks (ready_lines): the class cards'
    // SELECT, the editor lobby's START GAME.
    static std::string ready_gate(std::string_view screen, int visit = 1) {
        return visit_gate(screen, visit) + " ready";
    }

    // The gate of the loading screen's START of the `match`th match the
    // client plays: open once the client has drawn START ready on it (or
    // has gone on from it to the team choice), so that its click
    // is not spent on a map still loading. A start that failed (its server
    // could not listen, say) goes back to the lobby, and the loading screen
    // of the start tried again is the same match's.
    static std::string loading_ready_gate(int match = 1) {
        return "match " + std::to_string(match) + " loaded";
    }
    // Opens those gates as `err` (the client's standard error so far) shows
    // them.
    void open_loading_ready(const std::string& err) const {
        constexpr std::string_view past = "[nav] change_team\n";
        int matches = 0;
        for (std::size_t at = err.find(past); at != std::string::npos; at = err.find(past, at + 1))
            open(loading_ready_gate(++matches));
        if (current_screen(err) == "game_loading" && loading_start_ready(err))
            open(loading_ready_gate(matches + 1));
    }

private:
    // The screens whose client says when their control takes clicks, and
    // the line it says.
    static constexpr std::pair<std::string_view, std::string_view> ready_lines[] = {
        {"class_selection", "[class_selection] SELECT ready"},
        {"ugc_editor_lobby", "[editor_lobby] START GAME ready"},
    };

    std::filesystem::path gates;
};

// The click on a text of a screen's draw list; a screen without it is the
// test's own fault, and says which texts it has.
inline std::string click_on(const ui::DrawList& list, std::string_view text) {
    if (const std::optional<ui::DrawRect> rect = text_rect(list, text))
        return "click " + centre_of(*rect);
    std::string texts;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* t = std::get_if<ui::TextDrawCommand>(&command))
            texts += " \"" + t->text + "\"";
    throw std::logic_error("no \"" + std::string(text) + "\" among" + texts);
}

// One step of an input script, this many times over.
inline std::string repeated(int times, const std::string& step) {
    std::string steps;
    for (int i = 0; i < times; ++i)
        steps += step + "\n";
    return steps;
}

// From a match's loading screen to its spawn, for a script whose screens open
// ScriptGates' gates (the screens' and the loading screen's START): START
// once the map has loaded, then the first team and class, each once its
// screen takes the click (the three share a place in the window). `visit`:
// which match of the run this is. The class cards' SELECT is clicked once
// the client has said it takes clicks (a visit whose cards are locked says
// nothing, and the walk waits there); the steps after it start once the
// player is in the world, its click's release delivered before them (a
// "wait" line would come before it and hold it back).
inline std::string into_the_spawn(const ScriptGates& gates, int visit) {
    const std::string click = "0 wait menus\n0 click 616 478\n";
    std::string script = gates.hold(visit_gate("game_loading", visit)) +
                         gates.hold(ScriptGates::loading_ready_gate(visit)) + click;
    script += gates.hold(visit_gate("change_team", visit)) + click;
    script += gates.hold(visit_gate("class_selection", visit)) +
              gates.hold(ScriptGates::ready_gate("class_selection", visit)) + click;
    return script + gates.hold(visit_gate("game_hud", visit));
}

}  // namespace quarrion::testing
