// The dedicated-server process as the client starts it: a fake server
// program in a bundle written by the test, its session folder, status file
// and control channel; the configuration text, the status file's checks and
// the hosting gate.
#include "platform/local_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/fake_local_server.h"
#include "tests/support/temp_dir.h"

namespace quarrion::platform {
namespace {

namespace fs = std::filesystem;
using quarrion::testing::read_file;
using quarrion::testing::TempDir;

// Fills in the fields the start needs without making either folder. A test writes the bundle under
// "server" itself, while "sessions" is left absent so that its existence later shows whether a
// start got as far as creating it.
LocalServerLaunchConfig launch_in(const TempDir& dir) {
    LocalServerLaunchConfig config;
    config.bundle_directory = dir / "server";
    config.session_root = dir / "sessions";
    config.port = 27990;
    config.admin_password = "abcdefghijkmnop2";
    return config;
}

// Polls every 10 ms for up to 30 seconds, for conditions that depend on another process. The
// condition is tested before the clock, so one that already holds returns at once, and the long
// limit costs time only when a test fails.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(LocalServerProcess, StartsTheBundlesProgramInAPrivateSessionAndStopsItThroughItsInput) {
    TempDir dir;
    quarrion::testing::write_fake_local_server(dir / "server",
                                               quarrion::testing::ready_fake_server_body());
    LocalServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start(launch_in(dir), error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(server.port(), 27990);
    const fs::path session = server.session_directory();
    // The session path is reported as absolute even if the configured root was relative, hence the
    // conversion on the expected side.
    EXPECT_EQ(session.parent_path(), fs::absolute(dir / "sessions"));
    EXPECT_TRUE(session.filename().string().starts_with("session-"));
    // The folder holds the configuration with the admin password in plain text, so its permission
    // bits must be exactly the owner's read, write and search, with none for group or others.
    EXPECT_EQ(fs::status(session).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(session / "config.toml.tmp"));
    // The file is read while the server runs, because stop removes the session folder with
    // everything in it.
    const std::string toml = read_file(session / "config.toml");
    EXPECT_NE(toml.find("port = 27990\n"), std::string::npos) << toml;
    EXPECT_NE(toml.find("[admin]\npassword = \"abcdefghijkmnop2\"\n"), std::string::npos);

    // A successful start means the process was launched, not that it serves yet. Readiness comes
    // later through the status file, so it has to be polled for; the log is printed if it does not
    // come.
    ASSERT_TRUE(eventually([&] { return server.status() == LocalServerStatus::ready; }))
        << read_file(server.log_path());
    EXPECT_TRUE(server.running());
    EXPECT_NE(read_file(server.log_path()).find("fake server on UDP 27990"), std::string::npos)
        << "the server's output goes to its log";
    // A second start on the same object is refused while the first process lives. The stop below
    // still reaches the first server, so the refusal has not replaced its state.
    std::string again;
    EXPECT_FALSE(server.start(launch_in(dir), again));
    EXPECT_EQ(again, "a local server process is already running");

    const auto before = std::chrono::steady_clock::now();
    server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4))
        << "a server that obeys the shutdown line is not waited out";
    // The line is in the bundle folder, not the session folder, so it outlives the stop. It shows
    // that the server was asked to end through its input.
    EXPECT_EQ(read_file(dir / "server" / "control-line"), "shutdown\n");
    EXPECT_FALSE(fs::exists(session));
    EXPECT_FALSE(server.running());
    EXPECT_EQ(server.port(), 0);
    EXPECT_TRUE(server.session_directory().empty());
    server.stop();  // a second stop does nothing
}

TEST(LocalServerProcess, RefusesIncompleteBundlesAndInvalidConfigurationsBeforeMakingAFolder) {
    // The three cases fail for different reasons, and the exact text shows which check refused the
    // start. The first two lack a part of the bundle; the last has a whole bundle but allows a
    // single player.
    struct Case {
        const char* name;
        bool program;
        bool internal;
        std::uint16_t players;
        const char* error;
    };
    const Case cases[] = {
        {"no program", false, true, 12, "Quarrion is missing from the local server bundle"},
        {"no _internal", true, false, 12, "the local server bundle is incomplete"},
        {"one player", true, true, 1,
         "Create Match produced an invalid local-server configuration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The complete fake bundle is written first and then cut down. Without the program, just
        // the _internal folder is made; for the second case that folder is removed again, leaving
        // the program alone.
        if (c.program) quarrion::testing::write_fake_local_server(dir / "server", "exit 0\n");
        if (!c.program) fs::create_directories(dir / "server" / "_internal");
        if (!c.internal) fs::remove_all(dir / "server" / "_internal");
        LocalServerLaunchConfig config = launch_in(dir);
        config.max_players = c.players;
        LocalServerProcess server;
        std::string error;
        EXPECT_FALSE(server.start(config, error));
        EXPECT_EQ(error, c.error);
        // The session root is made by a start that passes its checks, so its absence shows that
        // the refusal came first and left nothing to clean up.
        EXPECT_FALSE(fs::exists(dir / "sessions"));
    }
}

// The bundle looks complete, so start succeeds; that the program cannot run shows up afterwards,
// as a process that has ended. Callers therefore have to watch running() as well as the result of
// start. No status file was written, so the status stays unknown.
TEST(LocalServerProcess, AProgramThatCannotRunStartsAndThenIsNotRunning) {
    TempDir dir;
    quarrion::testing::write_fake_local_server(dir / "server", "");
    quarrion::testing::write_file(dir / "server" / "Quarrion", "not a program");
    LocalServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start(launch_in(dir), error)) << error;
    EXPECT_TRUE(eventually([&] { return !server.running(); }));
    EXPECT_EQ(server.status(), LocalServerStatus::unknown);
}

TEST(LocalServerPort, AllocationSkipsAPortThatIsTaken) {
    const quarrion::testing::HeldUdpPort held;
    ASSERT_NE(held.port(), 0);
    // The text is filled beforehand to show that a successful allocation clears it.
    std::string error = "stale";
    const std::uint16_t port = allocate_local_server_port(held.port(), error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_NE(port, 0);
    EXPECT_NE(port, held.port());
    // Binding the allocated port is the proof that it was free. The object keeps it bound for the
    // rest of the test.
    const quarrion::testing::HeldUdpPort allocated(port);
    EXPECT_EQ(allocated.port(), port) << "the port allocated is free";

    // Only the loopback address is tried: a port held there is taken too.
    set_local_server_port_probe(LocalServerPortProbe::loopback);
    EXPECT_NE(allocate_local_server_port(held.port(), error), held.port());
    // The probe is set by a free function and so outlasts this test; it is put back here for the
    // tests that run later in the same process.
    set_local_server_port_probe(LocalServerPortProbe::any_interface);

    // Zero is both the refused input and the failure result, so a caller can test the returned
    // port alone and read the text for the reason.
    EXPECT_EQ(allocate_local_server_port(0, error), 0);
    EXPECT_EQ(error, "preferred local-server port must be between 1 and 65535");
}

TEST(LocalServerProcess, TheServerGetsTheAllocatedPortInItsConfiguration) {
    TempDir dir;
    quarrion::testing::write_fake_local_server(dir / "server",
                                               quarrion::testing::ready_fake_server_body());
    // The port must stay held across the start below; released earlier, it would be free again and
    // the server could simply get the port it asked for.
    const quarrion::testing::HeldUdpPort held;
    ASSERT_NE(held.port(), 0);
    LocalServerLaunchConfig config = launch_in(dir);
    config.port = held.port();
    LocalServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start(config, error)) << error;
    EXPECT_NE(server.port(), held.port());
    EXPECT_NE(server.port(), 0);
    const std::string toml = read_file(server.session_directory() / "config.toml");
    // The match runs from the section header to the line end, so the port is checked as part of
    // [server], and a longer number that begins with the same digits does not pass.
    EXPECT_NE(toml.find("[server]\nname = \"Local Quarrion Match\"\nport = " +
                        std::to_string(server.port()) + "\n"),
              std::string::npos)
        << toml;
    // The status is accepted only when the port in the status file equals the expected one, so
    // reaching ready shows that the server and the client agree on the allocated port and not on
    // the requested one.
    ASSERT_TRUE(eventually([&] { return server.status() == LocalServerStatus::ready; }))
        << "the server reports the allocated port: " << read_file(server.log_path());
    server.stop();

    // The same object is used again after its stop, with another session root, so the folder check
    // below cannot be confused by what the first run made.
    config.port = 0;
    config.session_root = dir / "later-sessions";
    EXPECT_FALSE(server.start(config, error));
    EXPECT_EQ(error, "preferred local-server port must be between 1 and 65535");
    EXPECT_FALSE(fs::exists(config.session_root)) << "the port comes before any folder";
}

TEST(LocalServerStatus, CountsOnlyTheFileOfThisSessionPortAndMode) {
    TempDir dir;
    const fs::path session = dir.make_dir("session-1-0");
    // Replaces the status file and reads it back with the same expected port and mode, so the
    // outcome of a case depends on its JSON alone.
    const auto status = [&](const std::string& json) {
        quarrion::testing::write_file(session / "host-status.json", json);
        return read_local_server_status(session, 27015, "tdm");
    };
    // The opening part of an object whose session equals the folder's name and whose port equals
    // the one asked for. The cases append the rest and close the brace.
    const std::string head = R"({"schema_version":1,"session":"session-1-0","port":27015,)";
    // This has to run before the first write: without a file the status is unknown, the same
    // answer as for a file that is rejected.
    EXPECT_EQ(read_local_server_status(session, 27015, "tdm"), LocalServerStatus::unknown);
    // The extra "note" member does not spoil the file, so a server may report more than the client
    // reads.
    EXPECT_EQ(status(head + R"("mode":"tdm","state":"ready","note":"x"})"),
              LocalServerStatus::ready);
    EXPECT_EQ(status(head + R"("mode":"tdm","state":"failed"})"), LocalServerStatus::failed);
    EXPECT_EQ(status(head + R"("mode":"tdm","state":"READY"})"), LocalServerStatus::unknown);
    EXPECT_EQ(status(head + R"("mode":"ctf","state":"ready"})"), LocalServerStatus::unknown);
    EXPECT_EQ(status(R"({"schema_version":1.0,"session":"session-1-0","port":"27015",)"
                     R"("mode":"tdm","state":"ready"})"),
              LocalServerStatus::unknown);
    EXPECT_EQ(status(R"({"schema_version":1.0,"session":"session-2-0","port":27015,)"
                     R"("mode":"tdm","state":"ready"})"),
              LocalServerStatus::unknown);
    // Text after the closing brace rejects the whole file, even though the object in front of it
    // would read as ready.
    EXPECT_EQ(status(head + R"("mode":"tdm","state":"ready"} // done)"),
              LocalServerStatus::unknown);
    // This object is well formed and says ready; its length is what rejects it. The padding alone
    // is 4,096 characters, so the file as a whole is longer than that.
    EXPECT_EQ(status(head + R"("mode":"tdm","state":"ready",)" + "\"pad\":\"" +
                     std::string(4'096, 'x') + "\"}"),
              LocalServerStatus::unknown);
}

TEST(LocalServerConfiguration, QuotesTextsAndSendsTheRoomClaimFirst) {
    EXPECT_EQ(toml_quote(std::string("a\"b\\c\x01\x7F\xC3\xA9")),
              "\"a\\\"b\\\\c\\u0001\\u007F\xC3\xA9\"");
    LocalServerLaunchConfig config;
    config.bot_count = 3;
    // Three bots turn into a fixed population with a fill target of 3. No password was set, so the
    // [admin] section is left out entirely instead of being written empty.
    const std::string text = build_local_server_toml(config, 27015);
    EXPECT_TRUE(
        text.starts_with("# Disposable client-owned local match. Safe to delete.\n\n"
                         "[server]\nname = \"Local Quarrion Match\"\n"));
    EXPECT_NE(text.find("[bots]\nenabled = true\npopulation_mode = \"fixed\"\nfill_target = 3\n"),
              std::string::npos);
    EXPECT_EQ(text.find("[admin]"), std::string::npos);
    // An empty text is how the builder reports failure; port 0 is refused here although the same
    // configuration was accepted with a real port.
    EXPECT_TRUE(build_local_server_toml(config, 0).empty());
    config.environment["ZHQ_MASTER_URL"] = "x";
    EXPECT_TRUE(build_local_server_toml(config, 27015).empty()) << "one of six listing variables";

    const std::string password = generate_local_room_admin_password();
    const std::string token = generate_local_room_creator_token();
    EXPECT_EQ(password.size(), 16U);
    // The characters l, I, O, 0 and 1 are left out of generated passwords; they are easily
    // mistaken for one another when read or typed.
    EXPECT_EQ(password.find_first_of("lIO01"), std::string::npos);
    EXPECT_TRUE(valid_local_room_creator_token(token));
    EXPECT_EQ(local_room_admin_command(token, password, false), "/claimhost " + token);
    EXPECT_EQ(local_room_admin_command(token, password, true), "/admin " + password);
    EXPECT_EQ(local_room_admin_command("short", "short", false), "");
}

TEST(LocalServerConfiguration, TheRoomClaimFallsBackToTheAdminPassword) {
    const std::string token24(24, 'T');
    const std::string token128(128, 'T');
    const std::string password = "abcdefghijkmnop2";
    struct Case {
        const char* name;
        std::string token;
        std::string password;
        bool claimed;
        std::string command;
    };
    // The cases sit on the edges of the rules. Tokens of 24 and 128 characters are accepted, those
    // of 20 and 129 are not; a password of 12 characters passes, those of 11 and 65 do not. The
    // password with a space and the non-ASCII one are both 13 bytes long, so they fail for their
    // characters and not their length. Once the room is claimed, a good token is not sent again,
    // even with no password to fall back on.
    const Case cases[] = {
        {"a 24-character token", token24, password, false, "/claimhost " + token24},
        {"a 128-character token", token128, password, false, "/claimhost " + token128},
        {"already claimed", token24, password, true, "/admin " + password},
        {"a 20-character token", std::string(20, 'T'), password, false, "/admin " + password},
        {"a 129-character token", token128 + "T", password, false, "/admin " + password},
        {"a token with a hyphen", token24 + "-", password, false, "/admin " + password},
        {"a 12-character password", "", "abcdefghijk2", false, "/admin abcdefghijk2"},
        {"an 11-character password", "", "abcdefghij2", false, ""},
        {"a 65-character password", "", std::string(65, 'p'), false, ""},
        {"a password with a space", "", "abcdefgh ijk2", false, ""},
        {"a non-ASCII password", "", "abcdefghijk\xC3\xA9", false, ""},
        {"claimed without a password", token24, "", true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(local_room_admin_command(c.token, c.password, c.claimed), c.command) << c.name;
}

TEST(HostingGate, AFoundBundleHostsUnlessAnUpdateIsRequired) {
    struct Case {
        const char* name;
        bool bundle;
        const char* hosting_json;  // null: no file
        bool launcher;
        const char* message;  // empty: allowed
    };
    // A hosting file that cannot be used counts as no file: in the third case the numeric reason
    // discards the state beside it, so hosting stays allowed. Without a bundle, the launcher's
    // presence decides which advice is given.
    const Case cases[] = {
        {"bundle, no file", true, nullptr, false, ""},
        {"bundle, broken file", true, "[]", false, ""},
        {"bundle, wrong type discards the file", true, R"({"state":"update_required","reason":3})",
         false, ""},
        {"no bundle, no launcher", false, nullptr, false,
         "The complete Quarrion server bundle is missing. Put it in server/ beside "
         "QuarrionClient.exe."},
        {"no bundle, launcher", false, nullptr, true,
         "Hosting needs the Quarrion server. Start QuarrionLauncher.exe to download it."},
        {"update required", true,
         R"({"state":"update_required","reason":"protocol 169","update_available":false})", true,
         "Server update required to host (protocol 169). No compatible server is available for "
         "download yet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.hosting_json)
            quarrion::testing::write_file(dir / "update" / "hosting.json", c.hosting_json);
        if (c.launcher) quarrion::testing::write_file(dir / "QuarrionLauncher.exe", "");
        const HostingGateResult gate = check_hosting_gate(dir.path(), c.bundle);
        // The message is empty exactly when hosting is allowed, so one column of the table gives
        // both expectations.
        EXPECT_EQ(gate.allowed, std::string(c.message).empty());
        EXPECT_EQ(gate.message, c.message);
    }
}

}  // namespace
}  // namespace quarrion::platform
