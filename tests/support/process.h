#pragma once
#include <sys/types.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarrion::testing {

struct ProcessResult {
    int exit_status = -1;  // the status passed to exit, or -1 when killed by a signal
    int signal = 0;        // the signal that ended the process, 0 when it exited
    bool timed_out = false;
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
};

struct ProcessOptions {
    std::filesystem::path working_dir;           // empty: the test's own
    std::map<std::string, std::string> set_env;  // added to or replacing the test's environment
    std::vector<std::string> unset_env;
    std::chrono::milliseconds timeout{60'000};  // the child is killed after this
    // Asked with the output so far whenever more arrives, and at least every
    // 100 ms; once it answers true the child is sent SIGTERM (a program with
    // an SDL window takes it as the window's close request) and is then
    // waited for as usual. Lets a test end a program as soon as it has shown
    // what the test waits for, instead of after a fixed time.
    std::function<bool(const ProcessResult&)> stop_when;
};

// Runs a program with an argument vector (no shell), waits for it and
// captures both output streams.
ProcessResult run_process(const std::filesystem::path& program,
                          const std::vector<std::string>& args, const ProcessOptions& options = {});

// How long a test waits for a window, a line or a process to end. Generous,
// because two loaded cores running sanitised programs are slow; a wait that
// succeeds returns as soon as its event comes.
inline constexpr std::chrono::seconds window_deadline{180};

// Default options, except that the child is killed only after the window
// deadline: for programs that write a large tree or start a window.
inline ProcessOptions window_deadline_options() {
    ProcessOptions options;
    options.timeout = window_deadline;
    return options;
}

// wait_for_exit's value while the process is still running.
inline constexpr int still_running = -2;

// Waits for a child of this process to end, at most for limit: its exit
// status, -1 when a signal ended it, or still_running.
int wait_for_exit(pid_t pid, std::chrono::milliseconds limit);

// The folder that holds the built programs (QuarrionClient,
// QuarrionAssetInstaller and the test stand-ins), from QUARRION_BIN_DIR.
std::filesystem::path bin_dir();

}  // namespace quarrion::testing
