#include "platform/hosting/local_server_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/hosting/local_server_launch_config.h"

namespace quarrion::platform {

namespace {

// Past this many possible descriptors the child's fallback loop (for kernels
// without close_range) stops: closing a million numbers one by one already
// takes a noticeable fraction of a second.
constexpr int max_descriptor_sweep = 1 << 20;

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

// Everything the child needs between fork and exec, prepared before the
// fork: the child allocates nothing and calls only async-signal-safe
// functions.
struct ChildPlan {
    pid_t parent = -1;
    int child_end = -1;
    int log = -1;
    int descriptor_limit = 0;  // for the loop that stands in for close_range
    const char* working = nullptr;
    char* const* arguments = nullptr;
    char* const* environment = nullptr;
};

[[noreturn]] void run_child(const ChildPlan& plan) {
    // The server dies with the client, even when the client is killed
    // outright; a client that died before this call is caught by the parent
    // check, as the signal would never come.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != plan.parent) ::_exit(126);
    if (::setsid() < 0 || ::chdir(plan.working) != 0 || ::dup2(plan.child_end, STDIN_FILENO) < 0 ||
        ::dup2(plan.log, STDOUT_FILENO) < 0 || ::dup2(plan.log, STDERR_FILENO) < 0)
        ::_exit(126);
    // Not only the three of the control channel: anything the client opened
    // without close-on-exec (a library's socket, a file another thread has
    // just opened) stays out of the server.
    if (::close_range(3, ~0U, 0) != 0)
        for (int descriptor = 3; descriptor < plan.descriptor_limit; ++descriptor)
            ::close(descriptor);
    ::execve(plan.arguments[0], plan.arguments, plan.environment);
    ::_exit(127);
}

// The one thread every server is forked from. A child's parent-death signal
// follows the thread that forked it, not the process: forked from the host
// start's worker, the server would be killed as soon as that task ends. So
// this thread is started at the first fork and lives as long as the client;
// it holds no resource but itself and is deliberately never joined.
class ForkThread {
public:
    // The child's process id, or -1 with errno's value in `error`.
    pid_t fork_child(const ChildPlan& plan, int& error) {
        const std::lock_guard turn(caller_mutex);
        if (!started) {
            try {
                std::thread([this] { serve(); }).detach();
                started = true;
            } catch (const std::system_error& e) {
                error = e.code().value();
                return -1;
            }
        }
        std::unique_lock lock(mutex);
        pending = &plan;
        done = false;
        changed.notify_all();
        changed.wait(lock, [this] { return done; });
        error = fork_error;
        return forked;
    }

private:
    void serve() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return pending != nullptr; });
            const pid_t pid = ::fork();
            if (pid == 0) run_child(*pending);
            fork_error = errno;
            forked = pid;
            pending = nullptr;
            done = true;
            changed.notify_all();
        }
    }

    std::mutex caller_mutex;  // one fork at a time; guards `started`
    bool started = false;
    std::mutex mutex;  // guards the fields below
    std::condition_variable changed;
    const ChildPlan* pending = nullptr;
    bool done = false;
    pid_t forked = -1;
    int fork_error = 0;
};

ForkThread& fork_thread() {
    static ForkThread* const thread = new ForkThread();
    return *thread;
}

int descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > static_cast<rlim_t>(max_descriptor_sweep))
        return max_descriptor_sweep;
    return static_cast<int>(limit.rlim_cur);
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

    ChildPlan plan;
    plan.parent = ::getpid();
    plan.child_end = child_end;
    plan.log = log;
    plan.descriptor_limit = descriptor_limit();
    plan.working = working.c_str();
    plan.arguments = arguments;
    plan.environment = environment_list.data();
    int fork_error = 0;
    const pid_t pid = fork_thread().fork_child(plan, fork_error);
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
