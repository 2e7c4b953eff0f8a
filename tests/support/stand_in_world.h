#pragma once
// The stand-in online world of scripts/world/world.sh, started as
// scripts/run.sh --fixture-assets starts it (the same script, in its "start"
// form): the online service, the relay and, when the program is built, a
// listed match with bots. The destructor closes the script's standard input,
// which stops every process of the world, and waits for the script.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "network/online/emberline_identity_service.h"
#include "tests/support/process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace quarrion::testing {

// The secrets that `written` holds. Only secrets of at least 8 printable
// characters are looked for: a shorter one would match by chance.
inline std::vector<std::string> leaked_secrets(const std::set<std::string>& secrets,
                                               const std::string& written) {
    std::vector<std::string> leaked;
    for (const std::string& secret : secrets) {
        const bool printable =
            secret.size() >= 8 &&
            std::all_of(secret.begin(), secret.end(), [](char c) { return c > 32 && c < 127; });
        if (printable && written.find(secret) != std::string::npos) leaked.push_back(secret);
    }
    return leaked;
}

class StandInWorld {
public:
    enum class Scheme : std::uint8_t { https, http };
    // With `steam`, the world writes the stand-in Steam library's setup
    // (world.sh --steam), named by QUARRION_STAND_IN_STEAM.
    enum class Steam : std::uint8_t { off, on };
    // Whether the world runs its listed match (world.sh --no-match leaves it
    // out, for a test that plays none: its start and its bots cost seconds).
    enum class Match : std::uint8_t { listed, none };

    // The world's FOLDER is `program` when it is given (a fixture client's
    // folder, whose server bundle's maps the listed match plays, as run.sh
    // has it), else a folder of its own.
    explicit StandInWorld(Scheme scheme = Scheme::https, Steam steam = Steam::off,
                          std::filesystem::path program = {}, Match match = Match::listed)
        : root(program.empty() ? folder.path() : std::move(program)) {
        int input[2];
        int output[2];
        if (::pipe(input) != 0 || ::pipe(output) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        for (const int end : {input[0], input[1], output[0], output[1]})
            posix_spawn_file_actions_addclose(&actions, end);
        std::vector<std::string> args = {
            "bash", quarrion::testing::source_dir().string() + "/scripts/world/world.sh", "start",
            root.string(), bin_dir().string()};
        if (scheme == Scheme::http) args.emplace_back("--http");
        if (steam == Steam::on) args.emplace_back("--steam");
        if (match == Match::none) args.emplace_back("--no-match");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&pid, "bash", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        lifeline = input[1];
        announcements = output[0];
        if (spawned != 0) {
            pid = -1;
            throw std::runtime_error("cannot start world.sh");
        }
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (text.find("world ready\n") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd watched{announcements, POLLIN, 0};
            char chunk[512];
            if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0)
                throw std::runtime_error("the world did not start:\n" + text);
            const ssize_t got = ::read(announcements, chunk, sizeof chunk);
            if (got <= 0) throw std::runtime_error("the world did not start:\n" + text);
            text.append(chunk, static_cast<std::size_t>(got));
        }
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("world ") || line.find('=') == std::string::npos) continue;
            const std::size_t equals = line.find('=');
            variables[line.substr(6, equals - 6)] = line.substr(equals + 1);
        }
    }
    ~StandInWorld() { stop(); }
    StandInWorld(const StandInWorld&) = delete;
    StandInWorld& operator=(const StandInWorld&) = delete;

    // Stops every process of the world and waits for the script (a service
    // that dies under a client).
    void stop() {
        if (lifeline >= 0) ::close(lifeline);
        lifeline = -1;
        if (pid > 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        pid = -1;
        if (announcements >= 0) ::close(announcements);
        announcements = -1;
    }

    std::string variable(const std::string& name) const {
        const auto found = variables.find(name);
        return found == variables.end() ? std::string() : found->second;
    }
    // Every variable the world announced, for a program's environment.
    const std::map<std::string, std::string>& all_variables() const { return variables; }
    std::string origin() const { return variable("ZHQ_EMBERLINE_API_BASE"); }
    std::string url(const std::string& path) const { return origin() + path; }
    std::string ca_file() const { return variable("QUARRION_CA_FILE"); }
    // HOST:PORT of the listed stand-in match; empty when none runs.
    std::string match() const { return variable("QUARRION_WORLD_MATCH"); }
    std::filesystem::path folder_path() const { return root / "world"; }

    // Sets the world's variables for the life of the returned objects.
    std::vector<std::unique_ptr<ScopedEnv>> environment() const {
        std::vector<std::unique_ptr<ScopedEnv>> set;
        for (const auto& [name, value] : variables)
            set.push_back(std::make_unique<ScopedEnv>(name.c_str(), value));
        return set;
    }

    // An identity service client of the world with a state file in the
    // test's folder `state`.
    network::EmberlineIdentityConfig identity(const std::filesystem::path& state) const {
        network::EmberlineIdentityConfig config;
        config.api_base = origin();
        config.ca_file = ca_file();
        config.blob_origin = origin();
        config.state_path = state / "launcher_state.json";
        return config;
    }

    // Everything the world wrote: its logs and what its programs printed.
    std::string logs() const {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_path())) {
            // The secrets it handed out: the relay's and the listed match's
            // configuration with its key.
            if (!entry.is_regular_file() || entry.path().filename() == "relay.secret" ||
                entry.path().filename() == "config.toml" || entry.path().extension() == ".key")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            all += text.str();
        }
        return all;
    }

private:
    TempDir folder;
    std::filesystem::path root;
    pid_t pid = -1;
    int lifeline = -1;
    int announcements = -1;
    std::map<std::string, std::string> variables;
};

}  // namespace quarrion::testing
