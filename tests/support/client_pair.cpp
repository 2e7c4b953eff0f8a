/*
 * Runs the client program on a thread and lets a test follow it through its standard error and its
 * window. start() gives run_process a stop_when callback that prints the "[nav]" lines, opens
 * script gates, copies the error text under `lock`, wakes the waiters and returns stop_asked.
 * wait_until() sleeps on that same condition, and finish() sets stop_asked, joins the thread and
 * hands back the result. The callback reads shown_gates without the lock, so when_shown() has to
 * be called before start().
 */
#include "tests/support/client_pair.h"

#include <sys/types.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace quarrion::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

double walk_seconds() {
    // Set by the first call, which the WalkClient constructor makes for this purpose; later
    // clients reuse the same start.
    static const auto first_laid_out = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - first_laid_out).count();
}

WalkClient::WalkClient(std::string name, fs::path shots)
    : client_name(std::move(name)), shots_dir(std::move(shots)) {
    (void)walk_seconds();
    program_dir = temp.make_dir("client");
    // An empty string means success; anything else is the reason it failed.
    if (const std::string laid = lay_out_fixture_client(program_dir); !laid.empty())
        throw std::runtime_error("the fixture client of " + client_name + ": " + laid);
    // Two clients share a computer's cores with their servers, and each draws
    // its matches in software; a pair walk reads each screen once it has
    // come to rest, so fewer frames show it as soon.
    play_at_lowest_graphics(program_dir, WalkFrames::at_most_15);
    fs::create_directories(shots_dir);
}

WalkClient::~WalkClient() {
    // Destroying a joinable std::thread terminates the program, so a client that was not finished
    // is stopped and joined here.
    if (runner.joinable()) (void)finish();
}

void WalkClient::start(std::string_view script,
                       const std::map<std::string, std::string>& environment) {
    ProcessOptions options;
    options.working_dir = temp.path();
    // The caller's variables go in first, so the settings below win: a HOME in `environment` is
    // replaced by the client's own.
    options.set_env = environment;
    const fs::path home = temp.make_dir("home");
    const fs::path runtime = temp.make_dir("run");
    // The XDG rules want the runtime folder open to its owner alone, so the group and other bits
    // are dropped.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    options.set_env["HOME"] = home.string();
    options.set_env["XDG_DATA_HOME"] = temp.make_dir("data").string();
    options.set_env["XDG_CONFIG_HOME"] = temp.make_dir("config").string();
    options.set_env["XDG_CACHE_HOME"] = temp.make_dir("cache").string();
    options.set_env["XDG_RUNTIME_DIR"] = runtime.string();
    options.set_env["DISPLAY"] = screen.name();
    options.set_env["ALSOFT_DRIVERS"] = "null";
    options.set_env["QUARRION_INPUT_SCRIPT"] = temp.write("script.txt", script).string();
    // No desktop session: the client keeps its secrets in memory, as it
    // does on a computer without a Secret Service.
    options.unset_env = {"DBUS_SESSION_BUS_ADDRESS"};
    options.timeout = window_deadline * 2;
    std::printf("[walk %6.1f s] %s starts\n", walk_seconds(), client_name.c_str());
    // `traced` lives in the closure from one call to the next and marks the start of the first
    // line not yet looked at. With "a\nb" it stops at 2, and "b" waits until its newline has come.
    options.stop_when = [this, traced = std::size_t{0}](const ProcessResult& so_far) mutable {
        for (std::size_t end = so_far.err.find('\n', traced); end != std::string::npos;
             traced = end + 1, end = so_far.err.find('\n', traced))
            if (const std::string_view line =
                    std::string_view(so_far.err).substr(traced, end - traced);
                line.find("[nav] ") != std::string_view::npos) {
                const std::string_view nav = line.substr(line.find("[nav] "));
                std::printf("[walk %6.1f s] %s %.*s\n", walk_seconds(), client_name.c_str(),
                            static_cast<int>(nav.size()), nav.data());
            }
        script_gates.open_screens(so_far.err);
        const std::string on = current_screen(so_far.err);
        for (ShownGate& shown : shown_gates) {
            // Tested before the picture is taken, so that a window is captured just for a gate
            // that can still open on this screen.
            if (shown.screen != on || script_gates.is_open(shown.gate)) continue;
            std::optional<ScreenPicture> now = picture();
            if (!now) continue;
            const auto at = std::chrono::steady_clock::now();
            // A first picture counts as a change, so a gate with at_rest cannot open on its first
            // look.
            if (!shown.last || pictures_differ(*shown.last, *now, 40, 400))
                shown.unchanged_since = at;
            // Uses the time updated just above: if the window last changed at 0 ms, looks at 200
            // and 400 ms keep the gate shut and one at 500 ms may open it.
            const bool open =
                shown.shown(*now) && (!shown.at_rest || at - shown.unchanged_since >= 500ms);
            shown.last = std::move(now);
            if (open) script_gates.open(shown.gate);
        }
        // Taken after the pictures, so that err() and the waiters are not held up while windows
        // are captured.
        std::lock_guard held(lock);
        err_so_far = so_far.err;
        changed.notify_all();
        return stop_asked;
    };
    runner = std::thread([this, options = std::move(options)] {
        // Runs without the lock, because the callback takes it and std::mutex is not recursive.
        ProcessResult done = run_process(program_dir / "QuarrionClient", {}, options);
        std::lock_guard held(lock);
        result = std::move(done);
        // The final text and `ended` change under one lock, so a waiter that sees the end also
        // sees the last output.
        err_so_far = result.err;
        ended = true;
        changed.notify_all();
    });
}

std::string WalkClient::err() const {
    std::lock_guard held(lock);
    return err_so_far;
}

bool WalkClient::wait_until(const std::function<bool(const std::string&)>& done,
                            std::chrono::milliseconds limit) {
    std::unique_lock held(lock);
    // `done` runs with the lock held, so it must not call err() or another method that takes it.
    const bool met = changed.wait_for(held, limit, [&] { return done(err_so_far) || ended; });
    // The wait also succeeds when the program ends, so `done` is asked again to tell the two
    // apart.
    return met && done(err_so_far);
}

bool WalkClient::wait_for(std::string_view text, std::chrono::milliseconds limit,
                          std::size_t from) {
    return wait_until(
        [&](const std::string& err) {
            return err.size() > from && err.find(text, from) != std::string::npos;
        },
        limit);
}

void WalkClient::when_shown(std::string gate, std::string on_screen,
                            std::function<bool(const ScreenPicture&)> shown, bool at_rest) {
    shown_gates.push_back(
        {std::move(gate), std::move(on_screen), std::move(shown), at_rest, {}, {}});
}

std::optional<ScreenPicture> WalkClient::picture() const {
    const std::vector<pid_t> client = processes_of(program_dir / "QuarrionClient");
    // Without exactly one process there is no single window to read, as before start() or after
    // the end.
    if (client.size() != 1) return std::nullopt;
    return capture_window(screen.name(), width, height, client.front());
}

std::optional<ScreenPicture> WalkClient::shot(const std::string& name) const {
    std::optional<ScreenPicture> taken = picture();
    if (taken) write_shot(*taken, name);
    return taken;
}

void WalkClient::write_shot(const ScreenPicture& taken, const std::string& name) const {
    const fs::path file = shots_dir / (client_name + "_" + name + ".png");
    write_png(taken, file);
    std::printf("[walk %6.1f s] %s written to %s\n", walk_seconds(), name.c_str(), file.c_str());
}

bool WalkClient::shot_until(const std::string& name,
                            const std::function<bool(const ScreenPicture&)>& shown,
                            std::chrono::milliseconds limit) const {
    // Each picture is only read: writing one takes far longer than taking
    // it, so only the last is written.
    const auto until = std::chrono::steady_clock::now() + limit;
    std::optional<ScreenPicture> last;
    bool held = false;
    // The test comes last, so even a limit of zero gets one look at the window.
    do {
        if (std::optional<ScreenPicture> taken = picture()) {
            held = shown(*taken);
            // Moved after `shown` has judged it, since `taken` is empty of its picture from here
            // on.
            last = std::move(taken);
            if (held) break;
        }
        // A client that has ended shows no more screens: the walk hears of
        // it now, with the client's output, not at the end of its limit.
        {
            std::lock_guard ended_held(lock);
            if (ended) break;
        }
        // A frame of the client comes at most this long after the last one.
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < until);
    // If no picture could be taken, no file is written and the answer is false.
    if (last) write_shot(*last, name);
    return held;
}

void WalkClient::ask_to_stop() {
    std::lock_guard held(lock);
    stop_asked = true;
}

ProcessResult WalkClient::finish() {
    // Has to come before the join, which would otherwise wait for the program to end by itself.
    ask_to_stop();
    // A second finish() skips the join and returns the same result again.
    if (runner.joinable()) runner.join();
    std::lock_guard held(lock);
    return result;
}

std::vector<ProcessResult> finish_together(std::initializer_list<WalkClient*> clients) {
    for (WalkClient* client : clients)
        if (client != nullptr) client->ask_to_stop();
    std::vector<ProcessResult> ended;
    for (WalkClient* client : clients)
        ended.push_back(client != nullptr ? client->finish() : ProcessResult{});
    return ended;
}

}  // namespace quarrion::testing
