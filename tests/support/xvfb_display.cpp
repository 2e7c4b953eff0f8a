#include "tests/support/xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace quarrion::testing {

namespace {

using namespace std::chrono_literals;

// Xvfb's path from PATH, found before the fork: the child may only make
// system calls until it runs the program.
std::string xvfb_program() {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        const std::filesystem::path candidate =
            std::filesystem::path(dirs.substr(0, colon)) / "Xvfb";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return {};
}

// One Xvfb started from `program`: its display (":N") and its process, or
// an empty display once it has been ended for not naming one within
// `limit`.
std::string launch_xvfb(const std::string& program, std::chrono::milliseconds limit, pid_t& pid) {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("Xvfb: pipe failed");
    // -noreset: a server whose last client leaves resets and drops the
    // connections that arrive meanwhile, and a picture read off the display
    // before its client has connected is such a last client.
    std::vector<std::string> args = {"Xvfb",        "-displayfd", "3",   "-screen", "0",
                                     "1280x800x24", "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid < 0) {
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        pid = -1;
        throw std::runtime_error("cannot start Xvfb: fork failed");
    }
    if (pid == 0) {
        // Ended with its parent, however the parent ends; a parent gone
        // before this line leaves it to end itself.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        // A group of its own, so that the SIGKILL CTest sends a timed-out
        // test's group leaves it the SIGTERM above, on which it removes its
        // lock and socket.
        ::setpgid(0, 0);
        // Xvfb gets the pipe's end as descriptor 3 and nothing else of ours:
        // a pipe it held on to (the online world's lifeline) would outlive
        // the test.
        if (pipe_ends[1] == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(pipe_ends[1], 3);
        const int null_in = ::open("/dev/null", O_RDONLY);
        const int null_out = ::open("/dev/null", O_WRONLY);
        if (null_in < 0 || null_out < 0) ::_exit(127);
        ::dup2(null_in, STDIN_FILENO);
        ::dup2(null_out, STDERR_FILENO);
        ::close_range(4, ~0U, 0);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd watched{pipe_ends[0], POLLIN, 0};
        char chunk[32];
        if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t got = ::read(pipe_ends[0], chunk, sizeof chunk);
        if (got <= 0) break;
        number.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(pipe_ends[0]);
    if (number.find('\n') == std::string::npos) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
        return {};
    }
    return ":" + number.substr(0, number.find('\n'));
}

}  // namespace

XvfbDisplay::XvfbDisplay() {
    const std::string program = xvfb_program();
    if (program.empty()) throw std::runtime_error("cannot start Xvfb: it is not on PATH");
    // Xvfb names its display within a fraction of a second; one started at
    // the same moment as another's now and then gives up on the number they
    // both tried, and names none. Another is started then.
    for (int attempt = 0; attempt < 3 && display.empty(); ++attempt)
        display = launch_xvfb(program, 10s, pid);
    if (display.empty()) throw std::runtime_error("Xvfb did not name its display");
}

XvfbDisplay::~XvfbDisplay() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace quarrion::testing
