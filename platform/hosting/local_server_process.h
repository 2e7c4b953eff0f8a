#pragma once
// The dedicated-server program the client starts for a match it hosts: the
// child process, its private session folder with its configuration and log,
// and the control channel on the server's standard input.
//
// The child is reaped only by stop(). Nothing else in the client may wait
// for any child (waitpid(-1) and the like) or ignore SIGCHLD: either would
// take the child's exit behind this object's back.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/hosting/local_server_launch_config.h"
#include "platform/hosting/local_server_status.h"

namespace quarrion::platform {

// The clock stop() measures its grace periods with, and its way of waiting
// between checks; the steady clock and a real sleep unless a test sets
// others.
struct LocalServerStopClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::steady_clock::duration)> sleep_for;
};

// One client-started dedicated server. One thread at a time; stop() may
// block for about 7 s, so the frontend destroys these off its main thread.
class LocalServerProcess {
public:
    LocalServerProcess();
    ~LocalServerProcess();
    LocalServerProcess(LocalServerProcess&& other) noexcept;
    LocalServerProcess& operator=(LocalServerProcess&& other) noexcept;
    LocalServerProcess(const LocalServerProcess&) = delete;
    LocalServerProcess& operator=(const LocalServerProcess&) = delete;

    // True when the child was created (not that the server runs); false with
    // a phrase in `error`. The server listens on the port allocated from the
    // configuration's, which port() reports.
    bool start(const LocalServerLaunchConfig& config, std::string& error);
    // Sends "shutdown\n", waits up to 5 s, then SIGTERM and up to 2 s, then
    // SIGKILL to the server's whole process group; reaps the child and
    // deletes the session folder. Never fails.
    void stop();
    bool running() const;
    LocalServerStatus status() const;
    std::uint16_t port() const;
    // Whether the running child itself holds a UDP socket on port(): an
    // answer on the port from anyone else is not this server's.
    bool holds_port() const;
    // Whether the child ended or reported a failure while another program
    // holds port(): it lost the port between its allocation and its bind.
    bool lost_port() const;
    const std::filesystem::path& session_directory() const;
    const std::filesystem::path& log_path() const;

    // For tests: the clock the stop's grace periods are timed by.
    void set_stop_clock(LocalServerStopClock clock);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace quarrion::platform
