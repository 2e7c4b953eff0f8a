/*
 * Runs one dedicated server as a child process, from an owner-only session folder to its shutdown
 * and cleanup. Starting validates the launch, picks a port, builds the folder with maps and
 * config.toml, and spawns the server; the process state is stored only once the spawn has
 * succeeded. Stopping asks over the control socket, then signals the process group, reaps the
 * child and deletes the folder. The queries in between combine the child's state, its status file
 * and the kernel's socket tables. Child checks never reap, because stopping relies on the pid
 * still belonging to this child.
 */
#include "platform/hosting/local_server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "core/environment_lock.h"
#include "platform/hosting/local_server_bundle.h"
#include "platform/hosting/local_server_sessions.h"
#include "platform/hosting/local_server_spawn.h"

namespace quarrion::platform {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Time to obey the shutdown line. With the 2 seconds allowed after SIGTERM, a stubborn server is
// waited for about 7 seconds before SIGKILL.
constexpr auto stop_grace = std::chrono::seconds(5);

// Writes `text` to a new file that only its owner may read (a file left at
// the path is replaced); 0, or the errno of the step that failed.
int write_owner_only(const fs::path& file, const std::string& text) {
    (void)::unlink(file.c_str());
    // O_EXCL makes the open fail if something reappears at the path after the unlink, so the text
    // never goes into a file or link made by someone else.
    const int out =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) return errno;
    int failure = 0;
    // A write may take only part of the text, so the loop goes on from the bytes accepted so far.
    // Empty text skips the loop and leaves an empty file.
    for (std::size_t written = 0; written < text.size() && failure == 0;) {
        const ssize_t wrote = ::write(out, text.data() + written, text.size() - written);
        if (wrote < 0 && errno == EINTR) continue;
        // A write that takes nothing without an error is reported as a full disk; retrying it
        // could loop forever.
        if (wrote <= 0)
            failure = wrote < 0 ? errno : ENOSPC;
        else
            written += static_cast<std::size_t>(wrote);
    }
    // Some file systems report a failed write only at close. An earlier failure is kept, as it is
    // the first cause.
    if (::close(out) != 0 && failure == 0) failure = errno;
    return failure;
}
constexpr auto terminate_grace = std::chrono::seconds(2);
constexpr auto poll_interval = std::chrono::milliseconds(25);
constexpr int session_attempts = 64;
constexpr std::string_view shutdown_line = "shutdown\n";
constexpr std::string_view root_failure = "cannot create the local-server session root: ";

// Shared by all server objects in this client, so two session names made in the same clock tick
// still differ.
std::atomic<std::uint64_t> session_counter{0};

// The default time source. The stop waits take both time and sleep from this pair, so a
// replacement controls how long they really last.
LocalServerStopClock steady_stop_clock() {
    return {[] { return Clock::now(); },
            [](Clock::duration duration) { std::this_thread::sleep_for(duration); }};
}

// Unknown means that the question itself failed, for instance because the child was already reaped
// elsewhere. It counts as not running.
enum class ChildState : std::uint8_t { running, exited, unknown };

// Whether the child still runs, without reaping it.
ChildState child_state(pid_t pid) {
    // Zeroed because WNOHANG reports a child that has not exited by leaving si_pid at 0, which is
    // tested below.
    siginfo_t info{};
    int result = 0;
    do {
        // WNOWAIT leaves an exited child as a zombie, so its pid cannot go to another process
        // before stop() has signalled the group and reaped it.
        result = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (result < 0 && errno == EINTR);
    if (result < 0) return ChildState::unknown;
    return info.si_pid == 0 ? ChildState::running : ChildState::exited;
}

// Checks every 25 ms until the child is no longer running or the limit has
// passed; the last state.
ChildState wait_child(pid_t pid, Clock::duration limit, const LocalServerStopClock& clock) {
    const Clock::time_point end = clock.now() + limit;
    // The state is read once before the clock is consulted, so even a zero limit gives a real
    // answer. A 5-second limit allows roughly 200 checks.
    ChildState state = child_state(pid);
    while (state == ChildState::running && clock.now() < end) {
        clock.sleep_for(poll_interval);
        state = child_state(pid);
    }
    return state;
}

std::string errno_message(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// The default session root: the user's runtime folder, else a folder named
// after the user under the temporary folder; the levels below either that
// must be this user's own.
struct SessionRoot {
    fs::path root;
    std::vector<fs::path> private_levels;  // outermost first, the root last
};

SessionRoot default_session_root() {
    SessionRoot out;
    fs::path base;
    const std::optional<std::string> runtime = core::environment_value("XDG_RUNTIME_DIR");
    // A relative value is ignored, since the folder would then depend on the client's current
    // directory.
    if (runtime && !runtime->empty() && fs::path(*runtime).is_absolute()) {
        base = fs::path(*runtime) / "quarrion";
    } else {
        const std::optional<std::string> tmpdir = core::environment_value("TMPDIR");
        const fs::path temporary = tmpdir && !tmpdir->empty() ? fs::path(*tmpdir) : "/tmp";
        // The user id keeps the folders of several users apart in a shared temporary directory.
        base = temporary / ("QuarrionClient-" + std::to_string(::geteuid()));
    }
    out.root = base / "local-servers";
    out.private_levels = {base, out.root};
    return out;
}

// Makes every missing level of the folder owner-only; false with the
// system's message.
bool create_private_folders(const fs::path& folder, std::string& reason) {
    std::vector<fs::path> missing;
    // Climbs from the wanted folder to the first level that exists. If /run/user/1000 exists and
    // the two levels below it do not, the list holds local-servers first and quarrion second.
    for (fs::path level = folder; !level.empty(); level = level.parent_path()) {
        struct stat info {};
        // lstat also finds a link whose target is gone, so the climb ends there and the link is
        // left for the later check to refuse.
        if (::lstat(level.c_str(), &info) == 0) break;
        if (errno != ENOENT) {
            reason = errno_message(errno);
            return false;
        }
        missing.push_back(level);
        if (level == level.root_path()) break;
    }
    // Walked backwards, since a parent must exist before its child can be made.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Another client may have made the level in the meantime, so EEXIST is no failure. Who
        // owns that level is checked afterwards by private_folder.
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
            reason = errno_message(errno);
            return false;
        }
    }
    return true;
}

// A folder another user could have planted or may look into is refused: a
// link, another user's, or open to group or others.
bool private_folder(const fs::path& folder, std::string& reason) {
    struct stat info {};
    // lstat looks at the entry itself; stat would follow a link and the test for one could never
    // succeed.
    if (::lstat(folder.c_str(), &info) != 0) {
        reason = errno_message(errno);
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        reason = utf8_text(folder) + " is a symbolic link";
    } else if (!S_ISDIR(info.st_mode)) {
        reason = utf8_text(folder) + " is not a folder";
    } else if (info.st_uid != ::geteuid()) {
        reason = utf8_text(folder) + " belongs to another user";
    } else if ((info.st_mode & 077) != 0) {
        reason = utf8_text(folder) + " is open to other users";
    } else {
        // Reached only by a real folder of this user with no group or other bits: mode 0700
        // passes, while 0755 leaves 055 under the mask and is refused.
        return true;
    }
    return false;
}

// The session root, made and checked; empty with `error` set on failure.
fs::path prepare_session_root(const fs::path& configured, std::string& error) {
    SessionRoot root;
    if (configured.empty()) {
        root = default_session_root();
    } else {
        root.root = configured;
        // For a configured root only the folder itself must be private; the levels above it are
        // the caller's choice.
        root.private_levels = {configured};
    }
    root.root = fs::absolute(root.root);
    for (fs::path& level : root.private_levels)
        level = fs::absolute(level);
    std::string reason;
    // Creation comes before the check, so folders that were already there and folders just made go
    // through the same test.
    if (!create_private_folders(root.root, reason)) {
        error = std::string(root_failure) + reason;
        return {};
    }
    for (const fs::path& level : root.private_levels) {
        if (!private_folder(level, reason)) {
            error = std::string(root_failure) + reason;
            return {};
        }
    }
    return root.root;
}

// A new owner-only session folder in the root; empty with `error` set.
fs::path make_session_folder(const fs::path& root, std::string& error) {
    for (int attempt = 0; attempt < session_attempts; ++attempt) {
        const auto now =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch());
        // Clock value and counter make a clash unlikely, but another client has its own counter,
        // so the name alone is no guarantee.
        const fs::path candidate = root / ("session-" + std::to_string(now.count()) + "-" +
                                           std::to_string(session_counter.fetch_add(1)));
        // mkdir creates and tests in one step: of two clients with the same name, one succeeds and
        // the other gets EEXIST and tries again. The chmod then sets the exact mode, whatever the
        // umask removed.
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            ::chmod(candidate.c_str(), 0700);
            return candidate;
        }
        if (errno != EEXIST) {
            error = "cannot create a private local-server session: " + errno_message(errno);
            return {};
        }
    }
    error = "cannot allocate a unique local-server session directory";
    return {};
}

// The inodes of the UDP sockets bound to `port` on this machine, from the
// kernel's socket tables.
std::set<std::string> udp_socket_inodes(std::uint16_t port) {
    // Kept as text because they are compared with the text of the descriptor links in /proc.
    std::set<std::string> inodes;
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the column names
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            // The inode is the tenth field. A line with fewer fields is skipped, and a table that
            // cannot be opened gives no lines.
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >>
                  uid >> timeout >> inode))
                continue;
            const std::size_t colon = local.rfind(':');
            if (colon == std::string::npos) continue;
            // The port follows the last colon in hexadecimal: a local address ending in :6987 is
            // port 27015.
            if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port) inodes.insert(inode);
        }
    }
    return inodes;
}

// Whether this client could bind `port` now (as the allocation does).
bool port_free(std::uint16_t port) {
    std::string error;
    // The allocation may settle on another port or return 0, so only getting this very port back
    // means it is free.
    return allocate_local_server_port(port, error) == port;
}

}  // namespace

// A pid above 0 stands for a child that has not been reaped here, even if it has already exited.
// The session folder and port stay set after a crash, so status and port questions still work
// until stop() clears them.
struct LocalServerProcess::Impl {
    fs::path session_directory;
    fs::path log_path;
    std::uint16_t port = 0;
    std::string mode;
    pid_t pid = -1;
    int control_socket = -1;
    LocalServerStopClock clock = steady_stop_clock();
};

LocalServerProcess::LocalServerProcess() : impl(std::make_unique<Impl>()) {}

LocalServerProcess::~LocalServerProcess() {
    // Can block for both grace periods when the server does not react.
    stop();
}

// The source is left without an Impl, which is why the other methods test for null and start()
// makes a new one.
LocalServerProcess::LocalServerProcess(LocalServerProcess&& other) noexcept
    : impl(std::move(other.impl)) {}

LocalServerProcess& LocalServerProcess::operator=(LocalServerProcess&& other) noexcept {
    if (this == &other) return *this;
    // The server held so far must end first; replacing its Impl would lose the pid, and nobody
    // would stop or reap it.
    stop();
    impl = std::move(other.impl);
    return *this;
}

void LocalServerProcess::set_stop_clock(LocalServerStopClock clock) {
    if (!impl) impl = std::make_unique<Impl>();
    impl->clock = std::move(clock);
}

bool LocalServerProcess::start(const LocalServerLaunchConfig& config, std::string& error) {
    error.clear();
    if (!impl) impl = std::make_unique<Impl>();
    // A child that has exited falls through to stop(), which reaps it and removes its session, so
    // a crashed server can be replaced without an explicit stop.
    if (impl->pid > 0 && child_state(impl->pid) == ChildState::running) {
        error = "a local server process is already running";
        return false;
    }
    stop();

    const fs::path bundle = fs::absolute(config.bundle_directory);
    const bool editor = config.kind == LocalServerLaunchKind::map_creator;
    const std::string program_name = editor ? "QuarrionMapCreator" : "Quarrion";
    const fs::path program = bundle / program_name;
    if (!fs::is_regular_file(program)) {
        error = program_name + " is missing from the local server bundle";
        return false;
    }
    if (!fs::is_directory(bundle / "_internal") || !fs::is_directory(bundle / "maps")) {
        error = "the local server bundle is incomplete";
        return false;
    }
    if (!config.custom_map_files.empty()) {
        // The result is the message itself; an empty one means the files were accepted.
        error = validate_custom_map_files(config.map, config.custom_map_files);
        if (!error.empty()) return false;
    }
    const std::uint16_t port = allocate_local_server_port(config.preferred_port, error);
    if (port == 0) return false;
    // A trial build that refuses a bad record before anything is created on disk. The text is
    // thrown away, as the path of the staged maps is not known yet.
    if (build_local_server_toml(config, port).empty()) {
        error = "Create Match produced an invalid local-server configuration";
        return false;
    }

    const fs::path root = prepare_session_root(config.session_root, error);
    if (root.empty()) return false;
    // A client that was killed left its session (with the room's secrets)
    // behind; its server died with it.
    remove_abandoned_local_sessions(root);
    const fs::path session = make_session_folder(root, error);
    if (session.empty()) return false;
    // From here on a failure must go through this function, or the new session folder would stay
    // behind.
    const auto fail = [&](std::string message) {
        remove_local_session_folder(session);
        error = std::move(message);
        return false;
    };
    // Without it the folder is only never swept after a crash.
    (void)write_local_session_owner(session);

    // A copy, because the maps path filled in below belongs to this session and not to the
    // caller's record.
    LocalServerLaunchConfig launch = config;
    std::error_code fs_error;
    if (!launch.custom_map_files.empty()) {
        const fs::path maps = session / "maps";
        fs::create_directories(maps, fs_error);
        for (const fs::path& file : launch.custom_map_files) {
            // Catches a failed folder creation as well as a failed copy, and keeps the first error
            // for the message.
            if (fs_error) break;
            fs::copy_file(file, maps / file.filename(), fs::copy_options::overwrite_existing,
                          fs_error);
        }
        if (fs_error)
            return fail("cannot stage the custom map for the local server: " + fs_error.message());
        // Set only when maps were staged, which is what makes the [world] section appear in the
        // second build.
        launch.maps_path = maps;
    }
    const std::string text = build_local_server_toml(launch, port);
    if (text.empty()) return fail("Create Match produced an invalid local-server configuration");
    // Owner-only from its first byte: it holds the room's admin password and
    // creator token.
    if (const int failed = write_owner_only(session / "config.toml.tmp", text)) {
        fs::remove(session / "config.toml.tmp", fs_error);
        return fail("cannot write the disposable local-server configuration: " +
                    errno_message(failed));
    }
    // The rename within one folder is atomic, so config.toml is either absent or complete.
    fs::rename(session / "config.toml.tmp", session / "config.toml", fs_error);
    if (fs_error)
        return fail("cannot publish the disposable local-server configuration: " +
                    fs_error.message());

    LocalServerSpawn spawn;
    spawn.program = program;
    spawn.working_dir = bundle;
    spawn.config_file = session / "config.toml";
    spawn.log_file = session / "server-bootstrap.log";
    // The two variables added below are not in the validated record: they would fail its name
    // check, and they must not switch on the listing section of the file.
    spawn.environment = launch.environment;
    spawn.environment["ZHQ_NATIVE_HOST_STATUS"] = utf8_text(session / "host-status.json");
    spawn.environment["ZHQ_NATIVE_HOST_SESSION"] = utf8_text(session.filename());
    LocalServerChild child;
    std::string spawn_error;
    if (!spawn_local_server(spawn, child, spawn_error)) return fail(std::move(spawn_error));

    // Ownership passes to this object here. Before this point the pid is still -1, so a failed
    // start leaves nothing for stop() to end.
    impl->pid = child.pid;
    impl->control_socket = child.control_socket;
    impl->session_directory = session;
    impl->log_path = spawn.log_file;
    impl->port = port;
    impl->mode = config.mode;
    return true;
}

// May be called repeatedly: after the first call the pid and socket are -1 and the folder path is
// empty, so there is nothing left to do.
void LocalServerProcess::stop() {
    if (!impl) return;
    if (impl->pid > 0) {
        // The server may have closed its end already; MSG_NOSIGNAL turns the resulting SIGPIPE,
        // which could end the client, into an ignored error.
        if (impl->control_socket >= 0)
            (void)::send(impl->control_socket, shutdown_line.data(), shutdown_line.size(),
                         MSG_NOSIGNAL);
        ChildState state = wait_child(impl->pid, stop_grace, impl->clock);
        // A negative pid addresses the whole process group, so helper processes in it get the
        // signal too.
        if (state == ChildState::running) {
            ::kill(-impl->pid, SIGTERM);
            state = wait_child(impl->pid, terminate_grace, impl->clock);
        }
        // Also ends whatever the server left in its group, even when its own
        // exit could not be asked about (someone reaped it): the group keeps
        // its id while any member lives.
        ::kill(-impl->pid, SIGKILL);
        int status = 0;
        // Reaping comes after the last signal, since the pid may be reused once it is done. If the
        // child was reaped elsewhere, the call fails with ECHILD and the loop ends.
        while (::waitpid(impl->pid, &status, 0) < 0 && errno == EINTR) {
        }
        impl->pid = -1;
    }
    if (impl->control_socket >= 0) ::close(impl->control_socket);
    impl->control_socket = -1;
    impl->port = 0;
    // Removed after the server is gone, because its log and status file live in this folder.
    if (!impl->session_directory.empty()) remove_local_session_folder(impl->session_directory);
    impl->session_directory.clear();
    impl->log_path.clear();
}

bool LocalServerProcess::running() const {
    return impl && impl->pid > 0 && child_state(impl->pid) == ChildState::running;
}

LocalServerStatus LocalServerProcess::status() const {
    // Without a session there is no status file to read, so this is the answer before a start and
    // after a stop.
    if (!impl || impl->session_directory.empty()) return LocalServerStatus::unknown;
    return read_local_server_status(impl->session_directory, impl->port, impl->mode);
}

std::uint16_t LocalServerProcess::port() const {
    return impl ? impl->port : 0;
}

// Matches the sockets bound to the port against the server's own open descriptors. A socket held
// by some other process does not count, nor does one held by a child of the server.
bool LocalServerProcess::holds_port() const {
    if (!running() || impl->port == 0) return false;
    const std::set<std::string> inodes = udp_socket_inodes(impl->port);
    if (inodes.empty()) return false;
    const fs::path descriptors = fs::path("/proc") / std::to_string(impl->pid) / "fd";
    std::error_code error;
    for (fs::directory_iterator it(descriptors, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        // A descriptor can close while the folder is being read; its link then fails and is
        // skipped without ending the scan.
        std::error_code link_error;
        const std::string target = fs::read_symlink(it->path(), link_error).string();
        if (link_error || !target.starts_with("socket:[") || !target.ends_with(']')) continue;
        // Cuts the number out of the link text: "socket:[12345]" has 14 characters, so 5 are taken
        // from position 8, giving "12345".
        if (inodes.contains(target.substr(8, target.size() - 9))) return true;
    }
    return false;
}

// Tells a server that failed because something else has its port from one that failed for another
// reason. Ask before stop(), which clears the port and pid and makes the answer false.
bool LocalServerProcess::lost_port() const {
    if (!impl || impl->port == 0 || impl->pid <= 0) return false;
    const bool ended = !running() || status() == LocalServerStatus::failed;
    // A server that reports failure may still be running with the port in its own hands, and that
    // is not a loss. The trial allocation comes last, as it is needed only when the other tests
    // leave the question open.
    return ended && !holds_port() && !port_free(impl->port);
}

const fs::path& LocalServerProcess::session_directory() const {
    // Gives the returned reference something to point to when the object was moved from. In other
    // cases it refers to the live field, which stop() empties, so a caller that needs the path
    // later should copy it.
    static const fs::path empty;
    return impl ? impl->session_directory : empty;
}

const fs::path& LocalServerProcess::log_path() const {
    static const fs::path empty;
    return impl ? impl->log_path : empty;
}

}  // namespace quarrion::platform
