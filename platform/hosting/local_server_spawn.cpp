#include "platform/hosting/local_server_spawn.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/hosting/local_server_launch_config.h"

namespace quarrion::platform {

namespace {

// A descriptor above 2 that no other child of the client inherits. One of
// 0 to 2 (the client runs with a standard stream closed) would be overwritten
// by the child's redirection, so it moves to 3 or above first.
bool prepare_child_descriptor(int& descriptor) {
    if (descriptor > 2) return ::fcntl(descriptor, F_SETFD, FD_CLOEXEC) == 0;
    const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return false;
    ::close(descriptor);
    descriptor = moved;
    return true;
}

void close_descriptor(int& descriptor) {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
}

}  // namespace

bool spawn_local_server(const LocalServerSpawn& spawn, LocalServerChild& child,
                        std::string& error) {
    int sockets[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        error = "cannot create the local-server control pipe";
        return false;
    }
    int child_end = sockets[0];
    int client_end = sockets[1];
    int log = ::open(spawn.log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0) {
        close_descriptor(child_end);
        close_descriptor(client_end);
        error = "cannot create the local-server bootstrap log";
        return false;
    }
    const auto close_all = [&] {
        close_descriptor(child_end);
        close_descriptor(client_end);
        close_descriptor(log);
    };
    if (!prepare_child_descriptor(child_end) || !prepare_child_descriptor(client_end) ||
        !prepare_child_descriptor(log)) {
        close_all();
        error = "cannot configure the local-server control channel";
        return false;
    }

    // Everything the child touches is prepared before the fork: between fork
    // and exec it allocates nothing and calls only async-signal-safe
    // functions.
    std::vector<std::string> environment = child_environment_entries(spawn.environment);
    std::vector<char*> environment_list;
    environment_list.reserve(environment.size() + 1);
    for (std::string& entry : environment)
        environment_list.push_back(entry.data());
    environment_list.push_back(nullptr);
    std::string program = spawn.program.string();
    std::string config_flag = "--config";
    std::string config_path = spawn.config_file.string();
    std::string control_flag = "--control-stdin";
    char* arguments[] = {program.data(), config_flag.data(), config_path.data(),
                         control_flag.data(), nullptr};
    const std::string working = spawn.working_dir.string();

    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setsid() < 0 || ::chdir(working.c_str()) != 0 ||
            ::dup2(child_end, STDIN_FILENO) < 0 || ::dup2(log, STDOUT_FILENO) < 0 ||
            ::dup2(log, STDERR_FILENO) < 0)
            ::_exit(126);
        ::close(child_end);
        ::close(client_end);
        ::close(log);
        ::execve(arguments[0], arguments, environment_list.data());
        ::_exit(127);
    }
    const int fork_error = errno;
    close_descriptor(child_end);
    close_descriptor(log);
    if (pid < 0) {
        close_descriptor(client_end);
        error = "cannot launch the hidden Quarrion server (POSIX error " +
                std::to_string(fork_error) + ")";
        return false;
    }
    child.pid = pid;
    child.control_socket = client_end;
    return true;
}

}  // namespace quarrion::platform
