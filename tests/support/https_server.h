#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace quarrion::testing {

enum class ServerScheme : std::uint8_t { http, https };

// The loopback server of https_server.py, started on a free port and stopped
// by the destructor. Routes live in a JSON file that the server reads for
// every request, so a test may change them between requests. With https it
// makes a test CA and a 127.0.0.1 certificate for this run; the client is
// handed ca_file() to trust.
class HttpsServer {
public:
    explicit HttpsServer(ServerScheme scheme = ServerScheme::http) : scheme(scheme) {
        config_file = folder / "routes.json";
        log_file = folder / "requests.log";
        write_file(config_file, "{}");
        write_file(log_file, "");
        // Both pipes close on exec, so only the server gets its ends. The
        // lifeline is its standard input: the server ends when this process
        // does, even when it is killed before the destructor runs (a test
        // that timed out), instead of outliving it and holding up the run.
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        int life[2];
        if (::pipe2(life, O_CLOEXEC) != 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, life[0], STDIN_FILENO);
        const std::string script =
            quarrion::testing::source_dir().string() + "/scripts/world/https_server.py";
        std::vector<std::string> args = {"python3", script, "--lifeline"};
        if (scheme == ServerScheme::https) {
            args.push_back("--tls");
            args.push_back(folder.path().string());
        }
        args.push_back(config_file.string());
        args.push_back(log_file.string());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        ::close(life[0]);
        announcements = ends[0];
        lifeline = life[1];
        if (spawned != 0) throw std::runtime_error("cannot start python3");
        // The server prints its ready line once it listens: wait for it.
        const std::string line = next_line(std::chrono::seconds(60));
        if (line.rfind("ready ", 0) != 0) throw std::runtime_error("server did not start");
        port = std::stoi(line.substr(6));
    }
    ~HttpsServer() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        if (announcements >= 0) ::close(announcements);
        if (lifeline >= 0) ::close(lifeline);
    }
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    std::string url(const std::string& path) const {
        return std::string(scheme == ServerScheme::https ? "https" : "http") +
               "://127.0.0.1:" + std::to_string(port) + path;
    }
    std::uint16_t listening_port() const { return static_cast<std::uint16_t>(port); }

    // The CA that signed this run's certificate (https only).
    std::filesystem::path ca_file() const { return folder / "ca.pem"; }

    // Replaces every route.
    void set_routes(const nlohmann::json& routes) const { write_file(config_file, routes.dump()); }

    // Serves bytes at path from a file of the test's folder.
    nlohmann::json file_route(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path file = folder / ("served-" + name);
        write_file(file, bytes);
        return {{"file", file.string()}};
    }

    // Waits until the server has received a request for path (one not
    // waited for before); false when none came within the time.
    bool wait_for_request(const std::string& path,
                          std::chrono::milliseconds within = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            const std::string line = next_line(left);
            if (line.empty()) return false;
            if (line == "request " + path) return true;
        }
    }

    // Every request so far, oldest first.
    std::vector<nlohmann::json> requests() const {
        std::vector<nlohmann::json> list;
        const std::string text = read_file(log_file);
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            list.push_back(nlohmann::json::parse(text.substr(start, end - start)));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return list;
    }

private:
    // One line the server announced, or empty when none came in time.
    std::string next_line(std::chrono::milliseconds within) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (true) {
            const std::size_t end = pending.find('\n');
            if (end != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return {};
            pollfd watched{announcements, POLLIN, 0};
            if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) return {};
            char chunk[512];
            const ssize_t got = ::read(announcements, chunk, sizeof chunk);
            if (got <= 0) return {};
            pending.append(chunk, static_cast<std::size_t>(got));
        }
    }

    ServerScheme scheme;
    TempDir folder;
    std::filesystem::path config_file;
    std::filesystem::path log_file;
    pid_t pid = -1;
    int announcements = -1;
    int lifeline = -1;
    std::string pending;
    int port = 0;
};

}  // namespace quarrion::testing
