// The stand-in dedicated server: started by the client as "Quarrion" or
// "QuarrionMapCreator" from its server bundle, or by hand.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/stand_in_server/host_status.h"
#include "apps/stand_in_server/stand_in_server.h"

namespace {

// Keeps an unset variable apart from one set to an empty text: the first gives nullopt, the second
// an empty string.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quarrion::stand_in;
    const std::string program =
        argc > 0 ? std::filesystem::path(argv[0]).filename().string() : std::string("Quarrion");
    // A process can be started with argc 0; the list is then empty instead of beginning past the
    // end of argv.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    ConfigResult loaded = load_stand_in_config(program, arguments, environment);
    if (!loaded.config) {
        // A clean exit without a configuration prints its message as plain output; any other code
        // logs it as a stamped line.
        if (loaded.exit_code == exit_status::clean) {
            std::fputs(loaded.message.c_str(), stdout);
        } else {
            log_line(program + ": " + loaded.message);
        }
        return loaded.exit_code;
    }
    const StandInConfig& config = *loaded.config;
    const HostStatusFile starting(config.status_path, config.session, config.port, config.mode);
    // Written before the server is built, so that a failed start replaces this state with "failed"
    // and does not leave the client without a word.
    starting.write("starting");
    StandInServer server(config);
    std::string error;
    if (!server.start(error)) {
        log_line(program + ": " + error);
        starting.write("failed");
        return exit_status::failed;
    }
    return server.run();
}
