#pragma once
// Real clients side by side for whole-program walks: each on an X display of
// its own (an Xvfb started for it), with its own fixture tree, HOME and XDG
// folders, so its own identity, and its own input script. A walk starts a
// client, waits on the lines its standard error writes, reads its window
// back and stops it; the clients of one walk share the caller's online world
// through the environment it passes.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/walk_screen.h"
#include "tests/support/x_screen.h"
#include "tests/support/xvfb_display.h"
#include "ui/draw_list.h"

namespace quarrion::testing {

// The seconds since the program's first walk client was laid out: each
// client's screens and pictures are printed with them, on one clock for all,
// so a walk's output says where its time went and which client waited for
// which.
double walk_seconds();

// One real client of a walk. The constructor lays out its program folder
// (the client, its shaders and the fixture tree beside it, an 800 x 600
// window) and starts its display; start() runs the program on a thread of
// its own until finish().
class WalkClient {
public:
    static constexpr std::uint32_t width = 800;
    static constexpr std::uint32_t height = 600;

    // `shots`: where shot() writes its pictures.
    WalkClient(std::string name, std::filesystem::path shots);
    ~WalkClient();
    WalkClient(const WalkClient&) = delete;
    WalkClient& operator=(const WalkClient&) = delete;

    const std::filesystem::path& program() const { return program_dir; }
    const std::string& display() const { return screen.name(); }

    // The gates its script may hold at: one for each screen it goes to, and
    // those of when_shown().
    const ScriptGates& gates() const { return script_gates; }
    // Opens `gate` once its window shows what `shown` holds for, looked for
    // while the client is on `screen` (its last "[nav]" line); with
    // `at_rest`, only once the window has also stayed the same for half a
    // second (a screen that still slides or fades in loses a click).
    // Before start().
    void when_shown(std::string gate, std::string on_screen,
                    std::function<bool(const ScreenPicture&)> shown, bool at_rest = false);

    // Runs the client on `script` with `environment` added (the world's
    // variables); its own HOME, XDG folders, display and audio are set here.
    void start(std::string_view script, const std::map<std::string, std::string>& environment);
    // Its standard error so far.
    std::string err() const;
    // Waits until `done` holds for its standard error, the program has
    // ended, or `limit` has passed; whether it held.
    bool wait_until(const std::function<bool(const std::string&)>& done,
                    std::chrono::milliseconds limit);
    // Waits for `text` in its standard error after the position `from`.
    bool wait_for(std::string_view text, std::chrono::milliseconds limit, std::size_t from = 0);
    // Its window as its display shows it, also written as "<client>_<name>.png".
    std::optional<ScreenPicture> shot(const std::string& name) const;
    // Takes pictures until `shown` holds for one (a screen that slides in or
    // waits on an answer), at most `limit`; the last picture taken is the one
    // written. Whether it held.
    bool shot_until(const std::string& name, const std::function<bool(const ScreenPicture&)>& shown,
                    std::chrono::milliseconds limit) const;
    // Ends the program (SIGTERM, the window's close request) and returns
    // what it did.
    ProcessResult finish();
    // Has the program sent its SIGTERM (the runner sends it on its next look,
    // within 100 ms) without waiting for it to end; finish() then waits.
    void ask_to_stop();

private:
    struct ShownGate {
        std::string gate;
        std::string screen;
        std::function<bool(const ScreenPicture&)> shown;
        bool at_rest = false;
        // The last picture looked at, and since when the window has shown
        // it (all but) unchanged.
        std::optional<ScreenPicture> last;
        std::chrono::steady_clock::time_point unchanged_since;
    };

    // Its window as its display shows it.
    std::optional<ScreenPicture> picture() const;
    // Writes a picture of its window as "<client>_<name>.png".
    void write_shot(const ScreenPicture& taken, const std::string& name) const;

    std::string client_name;
    std::filesystem::path shots_dir;
    TempDir temp;
    std::filesystem::path program_dir;
    ScriptGates script_gates{temp / "gates"};
    std::vector<ShownGate> shown_gates;
    XvfbDisplay screen;
    std::thread runner;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::string err_so_far;
    bool stop_asked = false;
    bool ended = false;
    ProcessResult result;
};

// Ends the clients of a walk (the null ones skipped) side by side: each is
// asked to stop before the first is waited for, so that their shutdowns (a
// sanitised program's leak check takes a second or more) overlap. What each
// did, in their order, an empty result for a null one.
std::vector<ProcessResult> finish_together(std::initializer_list<WalkClient*> clients);

}  // namespace quarrion::testing
