#pragma once
// Private to the local server process: creating the server's child process.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

namespace quarrion::platform {

struct LocalServerSpawn {
    std::filesystem::path program;                   // absolute
    std::filesystem::path working_dir;               // the bundle, absolute
    std::filesystem::path config_file;               // the session's config.toml
    std::filesystem::path log_file;                  // the session's bootstrap log
    std::map<std::string, std::string> environment;  // laid over the client's own
};

struct LocalServerChild {
    pid_t pid = -1;
    int control_socket = -1;  // the client's end; the child's is its standard input
};

// Starts the program in a session of its own with the four arguments, the
// control socket on its standard input and the log on its standard output
// and error. False with a phrase in `error`; nothing stays open then.
bool spawn_local_server(const LocalServerSpawn& spawn, LocalServerChild& child, std::string& error);

}  // namespace quarrion::platform
