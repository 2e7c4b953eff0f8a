/*
 * Starts programs with a pipe on each output stream, gathers what they write until both streams
 * end or the time runs out, and then reaps them. Environment, arguments and folder are prepared
 * before the vfork, because the child runs in the parent's memory. The poll loop fills the result,
 * asks the stop condition and enforces the deadline; the exit status is collected only after it. A
 * separate wait, for children started by other means, polls a pid file descriptor instead of
 * output.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tests/support/permissions.h"

extern char** environ;

namespace quarrion::testing {
namespace {

// Applies the removals before the additions, so a name that is both unset and set ends up set.
// Entries are split at the first '=' only: "A=b=c" gives the name A and the value "b=c".
std::vector<std::string> build_environment(const ProcessOptions& options) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        std::size_t eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const std::string& name : options.unset_env)
        env.erase(name);
    for (const auto& [name, value] : options.set_env)
        env[name] = value;
    std::vector<std::string> out;
    for (const auto& [name, value] : env)
        out.push_back(name + "=" + value);
    return out;
}

}  // namespace

ProcessResult run_process(const std::filesystem::path& program,
                          const std::vector<std::string>& args, const ProcessOptions& options) {
    int out_pipe[2];
    int err_pipe[2];
    // Close-on-exec leaves the new program only the dup2 copies. A stray write end left open in it
    // would keep a stream from ever reaching its end.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    std::vector<std::string> env_text = build_environment(options);
    // These pointers lead into env_text, as those of argv do into argv_text, so neither vector of
    // strings may change before execve.
    std::vector<char*> envp;
    for (std::string& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program_text = program.string();
    std::vector<std::string> argv_text{program_text};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string dir = options.working_dir.string();

    // vfork and not fork: a sanitised test process maps far more memory than
    // most programs, and fork copies its page tables only for exec to throw
    // the copy away (a tenth of a suite that starts many programs). The child
    // shares this memory until it runs the program, so it only makes system
    // calls on what was prepared above.
    pid_t pid = vfork();
    if (pid < 0) throw std::runtime_error("vfork failed");
    if (pid == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        int null_in = open("/dev/null", O_RDONLY);
        if (null_in >= 0) dup2(null_in, STDIN_FILENO);
        // The child leads a process group of its own, so the timeout's kill(-pid) also reaches the
        // processes it started, as long as they stay in the group.
        setpgid(0, 0);
        keep_permission_bits_across_exec();
        // _exit skips exit handlers and stream flushing, which would act on the parent's memory.
        // The statuses follow the shell's habit: 126 when the folder cannot be entered, 127 when
        // the program cannot be run.
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        execve(program_text.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // With its own write ends still open, the parent would never read an end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);

    ProcessResult result;
    auto deadline = std::chrono::steady_clock::now() + options.timeout;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_count = 2;
    char buffer[65536];
    bool stop_sent = false;
    while (open_count > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            kill(-pid, SIGKILL);
            break;
        }
        // Asked before each poll, so the first question comes with no output yet. After the
        // SIGTERM it is not asked again, and the loop goes on reading until the streams end or the
        // deadline passes.
        if (!stop_sent && options.stop_when) {
            if (options.stop_when(result)) {
                kill(pid, SIGTERM);
                stop_sent = true;
            } else {
                left = std::min(left, std::chrono::milliseconds(100));
            }
        }
        int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        for (int i = 0; i < 2; ++i) {
            // A closed stream has fd -1, which poll ignores. Any event counts, not only POLLIN: a
            // hang-up without data leads to a read of 0, which closes the stream.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || (n < 0 && errno != EINTR)) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

int wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
    // A pid file descriptor becomes readable when the process ends.
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry = {handle, POLLIN, 0};
        // A negative timeout would make poll wait forever. Clamped to 0, a limit that has already
        // passed still checks once whether the process has ended.
        const int ready = poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            close(handle);
            // The child is not reaped here, so the caller can signal it and wait for it again.
            return still_running;
        }
        break;
    }
    close(handle);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::filesystem::path bin_dir() {
    const char* dir = std::getenv("QUARRION_BIN_DIR");
    if (dir == nullptr || *dir == '\0')
        throw std::runtime_error("QUARRION_BIN_DIR is not set; run the tests through ctest");
    return dir;
}

}  // namespace quarrion::testing
