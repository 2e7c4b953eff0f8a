// The dedicated-server process as the client starts it: the compiled
// stand-in server (and shell bodies) in bundles the tests write, real fork
// and exec, the private session folder, the status file, the control channel,
// whose socket holds the server's port, and the stop that leaves nothing
// behind.
#include "platform/hosting/local_server_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/support/fake_local_server.h"
#include "tests/support/full_disk.h"
#include "tests/support/process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace quarrion::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quarrion::testing::read_file;
using quarrion::testing::StandInBehaviour;
using quarrion::testing::TempDir;

// Gives a valid launch whose folders all lie in the test's temporary folder. The sessions folder
// is only named here; the start has to make it, and tests of refused starts check that it did not.
LocalServerLaunchConfig launch_in(const TempDir& dir) {
    LocalServerLaunchConfig config;
    config.bundle_directory = dir / "server";
    config.session_root = dir / "sessions";
    // The temporary object binds a free port, gives its number and releases it at the end of this
    // statement, so the server can bind that port afterwards.
    config.preferred_port = quarrion::testing::HeldUdpPort().port();
    config.admin_password = "abcdefghijkmnop2";
    config.creator_token = std::string(32, 'C');
    return config;
}

// Polls because the server is another process and its effects arrive at no fixed moment. The
// condition is tried before the deadline is looked at, so it runs at least once. The long default
// limit costs time only when a test fails.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    // The steady clock keeps a change of the system time from shortening or stretching the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line feed adds no empty line: "a\nb\n" gives two entries.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Gone, or a zombie waiting for a parent that is not this test.
bool process_gone(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself contain spaces or a ")", so the last
    // one marks its end. The state letter follows after one space: in "7 (a) b) Z 1" it is Z.
    const std::size_t close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z");
}

// A stop clock whose waits pass in a millisecond each, so that the grace
// periods take a fraction of a second.
LocalServerStopClock fast_stop_clock() {
    // Both functions share one offset, held by a shared pointer because they outlive this call and
    // may be copied. A wait adds its length to the offset, and the time reported is the real time
    // plus the offset. After a wait of three seconds the clock has moved on by three seconds,
    // though about a millisecond has passed.
    auto skipped = std::make_shared<std::atomic<std::int64_t>>(0);
    return {
        [skipped] { return std::chrono::steady_clock::now() + std::chrono::nanoseconds(*skipped); },
        [skipped](std::chrono::steady_clock::duration wait) {
            *skipped += std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            // The short real sleep gives the other processes a chance to run and react between two
            // looks at them.
            std::this_thread::sleep_for(1ms);
        }};
}

// Tries to bind the port and compares what it got. The socket is closed again on return, so the
// question itself does not keep the port taken.
bool port_free(std::uint16_t port) {
    return quarrion::testing::HeldUdpPort(port).port() == port;
}

// The processes of a process group that have not ended (zombies count as
// ended: they hold no port and run nothing).
std::vector<pid_t> live_group_members(pid_t group) {
    std::vector<pid_t> members;
    DIR* listing = ::opendir("/proc");
    if (listing == nullptr) return members;
    while (const dirent* entry = ::readdir(listing)) {
        // Entries of /proc that are not processes, such as "self", turn into 0 and are skipped.
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        // A process that ends between the listing and the read leaves a
        // file whose read fails (ESRCH): it is no member any more.
        std::string stat;
        try {
            stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        } catch (const std::exception&) {
            continue;
        }
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // After the program name come the state, the parent and the process group. From "42 (a b)
        // S 1 40" this reads S, 1 and 40, so the process is a live member of group 40.
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        long parent = 0;
        long process_group = 0;
        if (fields >> state >> parent >> process_group && process_group == group && state != "Z")
            members.push_back(pid);
    }
    ::closedir(listing);
    return members;
}

// A client program that hosts and waits to be killed: its process id, and
// the port it printed (0 when it printed none within the time). Killed and
// reaped on destruction if the test has not done so.
struct HostingClient {
    // A value of 0 or less means there is no client. It must not reach kill, where -1 addresses
    // every process the user may signal and 0 the test's own group.
    pid_t pid = -1;
    std::uint16_t port = 0;

    HostingClient() = default;
    // Two copies would both own one process id, and the second would signal and wait for a process
    // already reaped.
    HostingClient(const HostingClient&) = delete;
    HostingClient& operator=(const HostingClient&) = delete;
    ~HostingClient() { kill_and_reap(); }
    bool kill_and_reap() {
        if (pid <= 0) return false;
        const bool killed = ::kill(pid, SIGKILL) == 0;
        int status = 0;
        // Waits until the client has really ended, so a true answer means it is dead and reaped.
        const bool reaped = ::waitpid(pid, &status, 0) == pid;
        // Once reaped, the number may be given to another process. Forgetting it also makes the
        // destructor's later call do nothing.
        pid = -1;
        return killed && reaped;
    }
};

// Fills an object of the caller's, since it cannot be copied. If an assertion ends the test early,
// the caller's object still kills the client. Failure shows as a pid of -1 or a port of 0.
void start_hosting_client(HostingClient& client, const fs::path& bundle, const fs::path& sessions) {
    int out[2] = {-1, -1};
    // Both ends close themselves at exec. The copy that the child puts on its standard output does
    // not have that flag and stays open.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    // The argument texts are built before the fork, so that the child has nothing to allocate.
    // Between fork and exec it calls just dup2, execv and _exit, which are allowed there even when
    // the parent has other threads.
    const std::string program = (quarrion::testing::bin_dir() / "quarrion_hosting_client").string();
    const std::string bundle_text = bundle.string();
    const std::string sessions_text = sessions.string();
    const std::string port_text = std::to_string(quarrion::testing::HeldUdpPort().port());
    char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(bundle_text.c_str()),
                         const_cast<char*>(sessions_text.c_str()),
                         const_cast<char*>(port_text.c_str()), nullptr};
    client.pid = ::fork();
    if (client.pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execv(arguments[0], arguments);
        ::_exit(127);
    }
    ::close(out[1]);
    // A read may return part of a line, so the pieces are collected until the line feed comes. The
    // parent has closed its writing end, so the pipe can report its end if the client dies without
    // printing, and the loop need not run to the deadline.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        // Polling a tenth of a second at a time lets the loop notice the deadline while the client
        // prints nothing.
        pollfd watched{out[0], POLLIN, 0};
        if (::poll(&watched, 1, 100) <= 0) continue;
        char buffer[64];
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    // "hosting " has 8 characters, so the number starts at offset 8, and the conversion stops at
    // the line feed: "hosting 40123\n" gives 40123. Other text leaves the port at 0.
    if (text.starts_with("hosting "))
        client.port = static_cast<std::uint16_t>(std::atoi(text.c_str() + 8));
}

TEST(LocalServerProcess, StartsTheProgramWithFourArgumentsItsSocketAndItsLog) {
    TempDir dir;
    quarrion::testing::write_stand_in_local_server(dir / "server");
    const fs::path record = dir.make_dir("record");
    // The behaviour reaches the server through the environment it inherits, as the check for
    // QUARRION_FAKE_SERVER below shows, so this object has to exist before the start.
    const StandInBehaviour behaviour("record", record);
    LocalServerLaunchConfig config = launch_in(dir);
    config.environment = {{"ZHQ_MASTER_URL", "https://list.example"},
                          {"ZHQ_MASTER_WRITE_TOKEN", "secret-write-token"},
                          {"ZHQ_PUBLIC_HOST", "relay.example"},
                          {"ZHQ_PUBLIC_PORT", "40000"},
                          {"ZHQ_PUBLIC_QUERY_PORT", "40000"},
                          {"ZHQ_SERVER_ID", "server-1"}};
    LocalServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start(config, error)) << error;
    EXPECT_TRUE(error.empty());
    // The preferred port was free, so the start uses it and does not move on to another.
    EXPECT_EQ(server.port(), config.preferred_port);
    const fs::path session = server.session_directory();
    // The session path comes back absolute, so the expected root is made absolute before they are
    // compared.
    EXPECT_EQ(session.parent_path(), fs::absolute(dir / "sessions"));
    EXPECT_TRUE(session.filename().string().starts_with("session-"));
    EXPECT_EQ(fs::status(session).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(dir / "sessions").permissions() & fs::perms::all, fs::perms::owner_all);
    // A finished start leaves no temporary name beside the configuration, and it makes a maps
    // folder only for a custom map.
    EXPECT_FALSE(fs::exists(session / "config.toml.tmp"));
    EXPECT_FALSE(fs::exists(session / "maps"));
    // It holds the room's secrets: its owner's alone, inside the folder too.
    EXPECT_EQ(fs::status(session / "config.toml").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const std::string toml = read_file(session / "config.toml");
    EXPECT_NE(toml.find("port = " + std::to_string(server.port()) + "\n"), std::string::npos);
    EXPECT_NE(toml.find("[admin]\npassword = \"abcdefghijkmnop2\"\n"), std::string::npos);
    EXPECT_EQ(toml.find("[world]"), std::string::npos);

    // The start returns before the server is up. The files that the server records are read after
    // it has reported that it is ready.
    ASSERT_TRUE(eventually([&] { return server.status() == LocalServerStatus::ready; }))
        << read_file(server.log_path());
    EXPECT_TRUE(server.running());
    EXPECT_NE(
        read_file(server.log_path()).find("fake server on UDP " + std::to_string(server.port())),
        std::string::npos)
        << "the server's output goes to its log";
    const fs::path program = fs::absolute(dir / "server" / "Quarrion");
    // The first argument is the program's full path, and the configuration is named by its full
    // path too, because the server runs in the bundle folder and not in the client's.
    EXPECT_EQ(lines_of(read_file(record / "argv")),
              (std::vector<std::string>{program.string(), "--config",
                                        (session / "config.toml").string(), "--control-stdin"}));
    EXPECT_EQ(read_file(record / "cwd"), fs::absolute(dir / "server").string());
    // In order: standard input is the control socket, and standard output and error are files,
    // which is how the server's output gets into the log.
    EXPECT_EQ(lines_of(read_file(record / "fds")),
              (std::vector<std::string>{"socket", "file", "file"}));
    const std::vector<std::string> environment = lines_of(read_file(record / "environ"));
    // Guards the step back from the end below: with fewer than eight entries it would leave the
    // vector.
    ASSERT_GE(environment.size(), 8U);
    const std::vector<std::string> tail(environment.end() - 8, environment.end());
    // Six of these come from the launch. The two ZHQ_NATIVE_HOST entries are added by the start,
    // and they tell the server its session and where to write its status.
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "ZHQ_MASTER_URL=https://list.example",
                        "ZHQ_MASTER_WRITE_TOKEN=secret-write-token",
                        "ZHQ_NATIVE_HOST_SESSION=" + session.filename().string(),
                        "ZHQ_NATIVE_HOST_STATUS=" + (session / "host-status.json").string(),
                        "ZHQ_PUBLIC_HOST=relay.example", "ZHQ_PUBLIC_PORT=40000",
                        "ZHQ_PUBLIC_QUERY_PORT=40000", "ZHQ_SERVER_ID=server-1"}))
        << "the client's own variables first, its overrides last in name order";
    EXPECT_NE(std::find(environment.begin(), environment.end(), "QUARRION_FAKE_SERVER=record"),
              environment.end());
    // Command lines can usually be read by other users of the machine, so the password travels in
    // the private configuration file.
    const std::string argv = read_file(record / "argv");
    EXPECT_EQ(argv.find("abcdefghijkmnop2"), std::string::npos) << "no secret on the command line";

    // A second start is refused and leaves the running server as it was.
    std::string again;
    EXPECT_FALSE(server.start(config, again));
    EXPECT_EQ(again, "a local server process is already running");
    EXPECT_TRUE(server.running());

    // No fast clock is set in this test, so the time measured is that of the real stop.
    const auto before = std::chrono::steady_clock::now();
    server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 4s)
        << "a server that obeys the shutdown line is not waited out";
    EXPECT_EQ(read_file(record / "control-line"), "shutdown\n");
    EXPECT_FALSE(fs::exists(session));
    EXPECT_FALSE(server.running());
    EXPECT_EQ(server.port(), 0);
    // After a stop the object has no session to name, so a caller that needs these paths later has
    // to copy them first.
    EXPECT_TRUE(server.session_directory().empty());
    EXPECT_TRUE(server.log_path().empty());
    // A stop without a child must simply return.
    server.stop();
}

TEST(LocalServerProcess, RefusesIncompleteBundlesAndInvalidLaunchesBeforeMakingAFolder) {
    struct Case {
        const char* name;
        // Empty when the bundle stays whole and the launch itself is at fault.
        const char* removed;  // from the bundle
        bool map_creator;
        std::uint16_t players;
        const char* error;
    };
    const Case cases[] = {
        {"no program", "Quarrion", false, 12, "Quarrion is missing from the local server bundle"},
        {"no map creator", "QuarrionMapCreator", true, 12,
         "QuarrionMapCreator is missing from the local server bundle"},
        {"no _internal", "_internal", false, 12, "the local server bundle is incomplete"},
        {"no maps", "maps", false, 12, "the local server bundle is incomplete"},
        {"one player", "", false, 1, "Create Match produced an invalid local-server configuration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        quarrion::testing::write_stand_in_local_server(dir / "server");
        // The test for an empty name matters: joined to the path, it would still name the bundle
        // folder, and all of it would be deleted.
        if (*c.removed) fs::remove_all(dir / "server" / c.removed);
        LocalServerLaunchConfig config = launch_in(dir);
        config.max_players = c.players;
        if (c.map_creator) {
            // The launch has to be a valid one of its kind, or the configuration could be refused
            // before the program is missed.
            config.kind = LocalServerLaunchKind::map_creator;
            config.mode = "ugc";
            config.map_creator = LocalMapCreatorLaunchConfig{
                "Fort", "desert", "tdm", "Fort", "Ann", dir / "publish", dir / "retail", {}};
        }
        LocalServerProcess server;
        std::string error;
        EXPECT_FALSE(server.start(config, error));
        EXPECT_EQ(error, c.error);
        // The refused start has not even made the session root, so there is nothing to clean up
        // after it.
        EXPECT_FALSE(fs::exists(dir / "sessions"));
    }
}

TEST(LocalServerProcess, TheMapCreatorRunsItsOwnProgramAndACustomMapIsStaged) {
    TempDir dir;
    quarrion::testing::write_stand_in_local_server(dir / "server");
    const fs::path record = dir.make_dir("record");
    const StandInBehaviour behaviour("record", record);
    // Each file holds its own name, so a copy put under the wrong name would show. The upper-case
    // ending must survive the copying.
    for (const char* name : {"Fort.vxl", "Fort.txt", "Fort.UGC"})
        dir.write(fs::path("custom") / name, name);
    LocalServerLaunchConfig config = launch_in(dir);
    config.map = "Fort";
    config.custom_map_files = {dir / "custom" / "Fort.vxl", dir / "custom" / "Fort.txt",
                               dir / "custom" / "Fort.UGC"};
    LocalServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start(config, error)) << error;
    // The copies lie inside the session folder, and the configuration sends the server there
    // instead of to the bundle's own maps.
    const fs::path maps = server.session_directory() / "maps";
    EXPECT_EQ(read_file(maps / "Fort.UGC"), "Fort.UGC");
    EXPECT_NE(read_file(server.session_directory() / "config.toml")
                  .find("[world]\nmaps_path = \"" + maps.generic_string() + "\"\n"),
              std::string::npos);
    // The object refuses a start while its server runs, so it is stopped before the next case.
    server.stop();

    // Takes away Fort.UGC, the last in the list. Two files remain, and the error is the one for
    // too few files.
    config.custom_map_files.pop_back();
    EXPECT_FALSE(server.start(config, error));
    EXPECT_EQ(error, "a custom map needs its .vxl, .txt and .ugc files (and optional .png)");

    // Begins again from the plain launch, which drops the custom files; a map creator with staged
    // maps is invalid.
    config = launch_in(dir);
    config.kind = LocalServerLaunchKind::map_creator;
    config.mode = "ugc";
    config.map_creator = LocalMapCreatorLaunchConfig{
        "Fort", "desert", "tdm", "Fort", "Ann", dir / "publish", dir / "retail", 2};
    // Removes what the first server recorded. Otherwise the check below could read the old
    // program's name.
    fs::remove(record / "argv");
    ASSERT_TRUE(server.start(config, error)) << error;
    ASSERT_TRUE(eventually([&] { return server.status() == LocalServerStatus::ready; }));
    EXPECT_TRUE(lines_of(read_file(record / "argv")).front().ends_with("/QuarrionMapCreator"));
}

TEST(LocalServerProcess, OnlyTheChildsOwnSocketHoldsItsPortAndAPortTakenFirstIsLost) {
    {
        SCOPED_TRACE("a server that binds its port");
        TempDir dir;
        quarrion::testing::write_stand_in_local_server(dir / "server");
        const StandInBehaviour behaviour("echo", dir / "record");
        LocalServerProcess server;
        std::string error;
        ASSERT_TRUE(server.start(launch_in(dir), error)) << error;
        // The start returns before the server has bound its port, so the answer may be false for a
        // moment.
        EXPECT_TRUE(eventually([&] { return server.holds_port(); }));
        EXPECT_FALSE(server.lost_port());
        server.stop();
        EXPECT_FALSE(server.holds_port());
    }
    {
        SCOPED_TRACE("another program takes the port before the server binds it");
        TempDir dir;
        quarrion::testing::write_fake_local_server(
            dir / "server",
            quarrion::testing::answering_fake_server_body(R"({"game_mode":"TDM"})"));
        LocalServerProcess server;
        std::string error;
        ASSERT_TRUE(server.start(launch_in(dir), error)) << error;
        // This server does not bind until its go file appears, which leaves time to take the port
        // in between. The next line makes sure that the port was really taken.
        const quarrion::testing::HeldUdpPort other(server.port());
        ASSERT_EQ(other.port(), server.port());
        EXPECT_FALSE(server.holds_port()) << "the port is the other program's";
        EXPECT_FALSE(server.lost_port()) << "the server has not tried to bind yet";
        // Lets the server try to bind now. It finds the port in use and ends, and the loss is
        // reported once that has happened.
        quarrion::testing::write_file(dir / "server" / ("go-" + std::to_string(server.port())), "");
        EXPECT_TRUE(eventually([&] { return server.lost_port(); }));
        EXPECT_FALSE(server.running());
    }
    {
        SCOPED_TRACE("a server that ends while its port stays free");
        TempDir dir;
        // The script ends without touching the port. An early end alone is not a lost port, or a
        // crash would be mistaken for a port conflict.
        quarrion::testing::write_fake_local_server(dir / "server", "exit 3\n");
        LocalServerProcess server;
        std::string error;
        ASSERT_TRUE(server.start(launch_in(dir), error)) << error;
        EXPECT_TRUE(eventually([&] { return !server.running(); }));
        EXPECT_FALSE(server.lost_port());
        EXPECT_FALSE(server.holds_port());
    }
}

TEST(LocalServerProcess, AProgramThatCannotRunStartsExitsWith127AndIsNotRunning) {
    TempDir dir;
    quarrion::testing::write_stand_in_local_server(dir / "server");
    // The file is still there, so the bundle counts as complete, but the system refuses to execute
    // it. The failure happens in the child after the fork, which is why the start itself succeeds.
    fs::permissions(dir / "server" / "Quarrion", fs::perms::owner_read | fs::perms::owner_write);
    LocalServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start(launch_in(dir), error)) << error;
    EXPECT_TRUE(eventually([&] { return !server.running(); }));
    EXPECT_EQ(server.status(), LocalServerStatus::unknown);
    siginfo_t info{};
    // WNOWAIT looks at the ended child without reaping it, so the process object can still do
    // that. The call would fail if the child had been reaped already, so it also shows that
    // running() leaves the child in place.
    ASSERT_EQ(::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT), 0);
    EXPECT_EQ(info.si_code, CLD_EXITED);
    EXPECT_EQ(info.si_status, 127);

    // A start on the exited child reaps it and starts afresh.
    const fs::path old_session = server.session_directory();
    // Writes the bundle again, which gives the program back its permission to run.
    quarrion::testing::write_stand_in_local_server(dir / "server");
    ASSERT_TRUE(server.start(launch_in(dir), error)) << error;
    EXPECT_FALSE(fs::exists(old_session));
    EXPECT_TRUE(server.running());
}

TEST(LocalServerProcess, AServerThatIgnoresTheLineAndSigtermIsKilledWithItsGrandchild) {
    TempDir dir;
    quarrion::testing::write_stand_in_local_server(dir / "server");
    const fs::path record = dir.make_dir("record");
    const StandInBehaviour behaviour("stubborn", record);
    LocalServerProcess server;
    // The stop is going to sit out its grace periods here, and with this clock they pass in a
    // fraction of their length.
    server.set_stop_clock(fast_stop_clock());
    std::string error;
    ASSERT_TRUE(server.start(launch_in(dir), error)) << error;
    // Copied now, because the object forgets both in the stop.
    const std::uint16_t port = server.port();
    const fs::path session = server.session_directory();
    ASSERT_TRUE(eventually([&] { return server.status() == LocalServerStatus::ready; }));
    const pid_t grandchild = std::stoi(read_file(record / "grandchild"));
    EXPECT_FALSE(port_free(port)) << "the grandchild holds the server's port";

    // Measured on the real clock. The limit is generous and catches a stop that hangs, not one
    // that is a little slow.
    const auto before = std::chrono::steady_clock::now();
    server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
    EXPECT_EQ(read_file(record / "control-line"), "shutdown\n");
    EXPECT_EQ(read_file(record / "sigterm"), "1") << "SIGTERM came before SIGKILL";
    // The grandchild is not the test's own child, so whoever inherits it reaps it at a time the
    // test cannot set; a zombie counts as gone.
    EXPECT_TRUE(eventually([&] { return process_gone(grandchild); }));
    EXPECT_TRUE(eventually([&] { return port_free(port); }));
    EXPECT_FALSE(fs::exists(session));
}

TEST(LocalServerProcess, AChildReapedBehindTheStopsBackStillHasItsGroupKilled) {
    TempDir dir;
    quarrion::testing::write_stand_in_local_server(dir / "server");
    const fs::path record = dir.make_dir("record");
    // The two words combine: the server is stubborn and has a grandchild, and it also writes down
    // its process id, which the test needs for the kill.
    const StandInBehaviour behaviour("stubborn record", record);
    LocalServerProcess server;
    server.set_stop_clock(fast_stop_clock());
    std::string error;
    ASSERT_TRUE(server.start(launch_in(dir), error)) << error;
    ASSERT_TRUE(eventually([&] { return fs::exists(record / "grandchild"); }));
    const pid_t child = std::stoi(read_file(record / "pid"));
    const pid_t grandchild = std::stoi(read_file(record / "grandchild"));
    // The test kills and reaps the child itself, so the object's own wait will find no such child.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The grandchild must still live, or the stop below would have nothing to prove.
    ASSERT_FALSE(process_gone(grandchild));

    // The stop may not take the vanished child as a sign that all is over: the rest of the group
    // still has to be killed.
    server.stop();
    EXPECT_TRUE(eventually([&] { return process_gone(grandchild); }));
    EXPECT_FALSE(server.running());
}

TEST(LocalServerProcess, WithTheClientsInputClosedTheChildStillGetsItsSocket) {
    TempDir dir;
    quarrion::testing::write_stand_in_local_server(dir / "server");
    const fs::path record = dir.make_dir("record");
    const StandInBehaviour behaviour("record", record);
    // Keeps the test's own input under a number of 3 or more, clear of the three standard streams,
    // and marked so that the server does not inherit it.
    const int saved = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(saved, 0);
    ::close(STDIN_FILENO);
    // With descriptor 0 closed, the next one opened gets that number. If the child's end of the
    // socket lands there, duplicating it onto itself changes nothing and leaves close-on-exec set,
    // so the server would start without its control channel unless this case is handled.
    LocalServerProcess server;
    std::string error;
    // The result is kept and checked later, so that the test's input is restored even when the
    // start failed.
    const bool started = server.start(launch_in(dir), error);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ASSERT_TRUE(started) << error;
    ASSERT_TRUE(eventually([&] { return server.status() == LocalServerStatus::ready; }));
    EXPECT_EQ(lines_of(read_file(record / "fds")),
              (std::vector<std::string>{"socket", "file", "file"}));
    server.stop();
    EXPECT_EQ(read_file(record / "control-line"), "shutdown\n");
}

TEST(LocalServerProcess, AServerDiesWithAClientKilledOutrightAndItsSessionGoesAtTheNextStart) {
    TempDir dir;
    quarrion::testing::write_stand_in_local_server(dir / "server");
    const fs::path record = dir.make_dir("record");
    // Deaf to the shutdown line and to the end of its input, so that only the
    // parent-death signal ends it; it holds its game port.
    const StandInBehaviour behaviour("ignore-shutdown echo record", record);
    const fs::path sessions = dir / "sessions";
    HostingClient client;
    // The client has to be a separate program, because the test cannot kill itself and then look
    // at what is left.
    start_hosting_client(client, dir / "server", sessions);
    ASSERT_GT(client.pid, 0);
    ASSERT_NE(client.port, 0) << "the client did not start its server";
    ASSERT_TRUE(eventually([&] { return fs::exists(record / "pid"); }, 20s));
    const pid_t server = std::stoi(read_file(record / "pid"));
    std::vector<fs::path> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(sessions))
        left.push_back(entry.path());
    // Exactly one session, so left[0] below is certainly the killed client's.
    ASSERT_EQ(left.size(), 1U);
    ASSERT_TRUE(eventually([&] { return fs::exists(left[0] / "host-status.json"); }));
    EXPECT_FALSE(port_free(client.port));
    // The server leads its own process group, so its process id is also the number of the group.
    EXPECT_FALSE(live_group_members(server).empty())
        << "the server outlives the thread that started it";

    // Beside it: a folder of a client that still runs (this test), one the
    // client did not make, and a link into a folder elsewhere.
    const fs::path live = sessions / "session-1-1";
    // Named like a session, and its owner file holds the id of a process that is alive, so the
    // clean-up has to leave it.
    fs::create_directory(live);
    quarrion::testing::write_file(live / "client-owner",
                                  "pid " + std::to_string(::getpid()) + "\n");
    // The name fits, but there is no owner file, so nothing shows that a client made this folder.
    const fs::path foreign = sessions / "session-2-2";
    fs::create_directory(foreign);
    const fs::path elsewhere = dir.make_dir("elsewhere");
    // No Linux process has so high a number, so the owner looks dead. Anyone who followed the link
    // would take the folder for a leftover and delete it.
    quarrion::testing::write_file(elsewhere / "client-owner", "pid 999999999\n");
    fs::create_directory_symlink(elsewhere, sessions / "session-3-3");

    // SIGKILL gives the client no chance to stop its server or tidy up; what happens next is the
    // work of the system alone.
    ASSERT_TRUE(client.kill_and_reap());
    const auto killed = std::chrono::steady_clock::now();
    // Asks for the whole group and not just the server, within two seconds instead of the usual
    // minute.
    EXPECT_TRUE(eventually([&] { return live_group_members(server).empty(); }, 2s))
        << "a process of the server's group is left";
    EXPECT_TRUE(eventually([&] { return port_free(client.port); }, 2s));
    EXPECT_LT(std::chrono::steady_clock::now() - killed, 3s);
    EXPECT_TRUE(fs::exists(left[0] / "config.toml")) << "nothing has cleaned up yet";

    LocalServerLaunchConfig config = launch_in(dir);
    config.session_root = sessions;
    LocalServerProcess next;
    // The behaviour is still in the environment, so this server ignores the shutdown line as well
    // and its stop has to wait.
    next.set_stop_clock(fast_stop_clock());
    std::string error;
    ASSERT_TRUE(next.start(config, error)) << error;
    // The start clears out what the dead client left, while the three neighbours stay, and so does
    // the file behind the link.
    EXPECT_FALSE(fs::exists(left[0])) << "the dead client's session (with its secrets) is removed";
    EXPECT_TRUE(fs::exists(live / "client-owner"));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_TRUE(fs::is_symlink(sessions / "session-3-3"));
    EXPECT_TRUE(fs::exists(elsewhere / "client-owner"));
    next.stop();
}

TEST(LocalServerProcess, TheServerInheritsNoDescriptorOfTheClientButItsThreeStreams) {
    TempDir dir;
    quarrion::testing::write_stand_in_local_server(dir / "server");
    const fs::path record = dir.make_dir("record");
    const StandInBehaviour behaviour("record", record);
    // Opened without close-on-exec, as a library might.
    int stray[2] = {-1, -1};
    ASSERT_EQ(::pipe(stray), 0);
    LocalServerProcess server;
    std::string error;
    // Kept in a variable so that both ends of the pipe are closed before an assertion can leave
    // the test.
    const bool started = server.start(launch_in(dir), error);
    ::close(stray[0]);
    ::close(stray[1]);
    ASSERT_TRUE(started) << error;
    ASSERT_TRUE(eventually([&] { return fs::exists(record / "pid"); }));
    // The record of further descriptors is empty, so neither end of the pipe came through,
    // although nothing had marked them to close at exec.
    EXPECT_EQ(read_file(record / "descriptors"), "");
    EXPECT_EQ(lines_of(read_file(record / "fds")),
              (std::vector<std::string>{"socket", "file", "file"}));
    server.stop();
}

TEST(LocalServerProcess, ASessionRootOthersCouldReachIsRefused) {
    TempDir dir;
    quarrion::testing::write_stand_in_local_server(dir / "server");
    const fs::path open_root = dir.make_dir("open");
    // Set explicitly, because the mode given when a folder is made is cut down by the umask.
    fs::permissions(open_root, fs::perms::all);
    fs::create_directory(dir / "private");
    fs::permissions(dir / "private", fs::perms::owner_all);
    // The target is private and would do as a root, so the refusal is about the link itself.
    fs::create_directory_symlink(dir / "private", dir / "link");
    const std::string refused = "cannot create the local-server session root: ";
    struct Case {
        const char* name;
        fs::path root;
        std::string error;
    };
    const Case cases[] = {
        {"mode 0777", open_root, refused + open_root.string() + " is open to other users"},
        {"a link", dir / "link", refused + (dir / "link").string() + " is a symbolic link"},
        {"a file", dir.write("file", "x"), refused + (dir / "file").string() + " is not a folder"},
    };
    // The error names the path and the reason, so a player can tell which folder to put right.
    for (const Case& c : cases) {
        LocalServerLaunchConfig config = launch_in(dir);
        config.session_root = c.root;
        LocalServerProcess server;
        std::string error;
        EXPECT_FALSE(server.start(config, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    // Nothing was made through the link before it was refused.
    EXPECT_TRUE(fs::is_empty(dir / "private"));
}

TEST(LocalServerProcess, AFullDiskRefusesTheStartWithItsReasonAndLeavesNoSession) {
    TempDir dir;
    quarrion::testing::write_stand_in_local_server(dir / "server");
    quarrion::testing::FullDisk disk;
    LocalServerLaunchConfig config = launch_in(dir);
    config.session_root = disk / "sessions";
    {
        // The root is made while there is room, as an earlier match would.
        LocalServerProcess first;
        std::string error;
        ASSERT_TRUE(first.start(config, error)) << error;
        first.stop();
    }
    // The disk fills up only now, so the root exists already and the failure falls on writing the
    // new session's configuration.
    disk.fill();
    LocalServerProcess server;
    std::string error;
    EXPECT_FALSE(server.start(config, error));
    disk.release();
    EXPECT_TRUE(error.starts_with("cannot write the disposable local-server configuration: "))
        << error;
    // The text must go on after the colon, so the system's reason is not lost.
    EXPECT_NE(error, "cannot write the disposable local-server configuration: ");
    EXPECT_FALSE(server.running());
    EXPECT_TRUE(fs::is_empty(disk / "sessions")) << "no half configuration is left behind";
}

TEST(LocalServerProcess, TheDefaultSessionRootIsPrivateToTheUser) {
    TempDir dir;
    quarrion::testing::write_stand_in_local_server(dir / "server");
    const fs::path runtime = dir.make_dir("runtime");
    // Sets the mode that a user's runtime folder has, open to its owner alone.
    fs::permissions(runtime, fs::perms::owner_all);
    const quarrion::testing::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.string());
    LocalServerLaunchConfig config = launch_in(dir);
    // An empty root asks for the default place, which is derived from the environment at the time
    // of the start.
    config.session_root.clear();
    LocalServerProcess first;
    LocalServerProcess second;
    std::string error;
    ASSERT_TRUE(first.start(config, error)) << error;
    // Both servers run at once, so the second gets a port of its own.
    config.preferred_port = quarrion::testing::HeldUdpPort().port();
    ASSERT_TRUE(second.start(config, error)) << error;
    const fs::path root = runtime / "quarrion" / "local-servers";
    EXPECT_EQ(first.session_directory().parent_path(), root);
    // Two clients' sessions may share one root, so their folder names must differ.
    EXPECT_NE(first.session_directory(), second.session_directory());
    for (const fs::path& level : {runtime / "quarrion", root})
        EXPECT_EQ(fs::status(level).permissions() & fs::perms::all, fs::perms::owner_all);

    // Without a runtime folder: a folder named after the user in the
    // temporary folder, which another user cannot have made for us.
    const quarrion::testing::ScopedEnv no_xdg("XDG_RUNTIME_DIR", nullptr);
    const quarrion::testing::ScopedEnv tmp("TMPDIR", dir.path().string());
    // The first object is stopped and used again; its next start reads the changed environment.
    first.stop();
    ASSERT_TRUE(first.start(config, error)) << error;
    const fs::path user_root = dir / ("QuarrionClient-" + std::to_string(::geteuid()));
    EXPECT_EQ(first.session_directory().parent_path(), user_root / "local-servers");
    first.stop();
    // The folder exists from the start before. One that has been opened to others is refused, not
    // quietly narrowed, and the error names this upper folder, not the local-servers folder inside
    // it.
    fs::permissions(user_root, fs::perms::all);
    EXPECT_FALSE(first.start(config, error));
    EXPECT_EQ(error, "cannot create the local-server session root: " + user_root.string() +
                         " is open to other users");
}

TEST(LocalServerProcess, AMovedFromObjectHasNoChildAndCanStartAgain) {
    TempDir dir;
    quarrion::testing::write_stand_in_local_server(dir / "server");
    LocalServerProcess first;
    std::string error;
    ASSERT_TRUE(first.start(launch_in(dir), error)) << error;
    // The running child passes to the new object. Had both kept it, the stop of one would end the
    // server of the other.
    LocalServerProcess second(std::move(first));
    EXPECT_TRUE(second.running());
    EXPECT_FALSE(first.running());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(first.port(), 0);
    EXPECT_TRUE(first.session_directory().empty());
    EXPECT_EQ(first.status(), LocalServerStatus::unknown);
    // Stopping the emptied object must not reach the server that has moved away.
    first.stop();
    EXPECT_TRUE(second.running());
    // The emptied object is fit for use again, and launch_in picks a port that is free while the
    // second server runs.
    ASSERT_TRUE(first.start(launch_in(dir), error)) << error;
    EXPECT_TRUE(first.running());
}

}  // namespace
}  // namespace quarrion::platform
