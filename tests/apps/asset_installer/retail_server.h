#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/asset_installer/retail_transport.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace quarrion::installer::testing {

// The loopback HTTP server of retail_server.py, started on a free port and
// stopped by the destructor. Routes live in a JSON file that the server reads
// for every request, so a test may change them between requests.
class RetailServer {
public:
    RetailServer() {
        config_file = folder / "routes.json";
        log_file = folder / "requests.log";
        quarrion::testing::write_file(config_file, "{}");
        quarrion::testing::write_file(log_file, "");
        int ends[2];
        if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        const std::string script =
            std::string(QUARRION_SOURCE_DIR) + "/tests/apps/asset_installer/retail_server.py";
        std::vector<std::string> args = {"python3", script, config_file.string(),
                                         log_file.string()};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        if (spawned != 0) {
            ::close(ends[0]);
            throw std::runtime_error("cannot start python3");
        }
        // The server prints its ready line once it listens: wait for it.
        std::string line;
        char c = 0;
        while (::read(ends[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(ends[0]);
        if (line.rfind("ready ", 0) != 0) throw std::runtime_error("server did not start");
        port = std::stoi(line.substr(6));
    }
    ~RetailServer() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
    RetailServer(const RetailServer&) = delete;
    RetailServer& operator=(const RetailServer&) = delete;

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    // Replaces every route.
    void set_routes(const nlohmann::json& routes) const {
        quarrion::testing::write_file(config_file, routes.dump());
    }

    // Serves bytes at path from a file of the test's folder.
    nlohmann::json file_route(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path file = folder / ("served-" + name);
        quarrion::testing::write_file(file, bytes);
        return {{"file", file.string()}};
    }

    // Every request so far, oldest first.
    std::vector<nlohmann::json> requests() const {
        std::vector<nlohmann::json> list;
        const std::string text = quarrion::testing::read_file(log_file);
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
    quarrion::testing::TempDir folder;
    std::filesystem::path config_file;
    std::filesystem::path log_file;
    pid_t pid = -1;
    int port = 0;
};

// The real HTTP transport the tests fetch from a RetailServer with.
inline assets::RetailTransport curl() {
    return assets::curl_retail_transport(std::chrono::milliseconds(5000));
}

}  // namespace quarrion::installer::testing
