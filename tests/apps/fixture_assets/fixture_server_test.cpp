// The server bundle the fixture program lays beside the client, around the
// stand-in server program it finds beside itself (here the tests' own small
// server program in its place), checked with the client's own bundle search,
// hosting gate and server start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "frontend/screens/create_match/create_match_configuration.h"
#include "platform/hosting/hosting_gate.h"
#include "platform/hosting/local_server_bundle.h"
#include "platform/hosting/local_server_process.h"
#include "tests/support/fake_local_server.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "world/map/vxl_map.h"

namespace quarrion {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::TempDir;

// The fixture program in a folder of its own, with `stand_in` beside it
// under the stand-in server's name when it is not empty.
fs::path fixture_program_in(const TempDir& dir, const fs::path& stand_in) {
    const fs::path folder = dir.make_dir("bin");
    const fs::path program = folder / "QuarrionFixtureAssets";
    // The error_code overload reports a failed link instead of throwing. A hard link cannot cross
    // filesystems, so when the temporary folder lies on another one than the build's, the program
    // is copied instead.
    std::error_code linked;
    fs::create_hard_link(testing::bin_dir() / "QuarrionFixtureAssets", program, linked);
    if (linked) fs::copy_file(testing::bin_dir() / "QuarrionFixtureAssets", program);
    if (!stand_in.empty()) fs::copy_file(stand_in, folder / "QuarrionStandInServer");
    return program;
}

// Polls every 10 ms and gives up early when the server process has ended, so a crash at start does
// not cost the whole limit. Readiness is looked at before the deadline, so a server that became
// ready during the last sleep still counts.
bool ready_within(const platform::LocalServerProcess& server, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (server.status() != platform::LocalServerStatus::ready) {
        if (!server.running() || std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(FixtureServerBundle, TheLaidBundleIsFoundAllowedAndStartsInBothKinds) {
    TempDir dir;
    const fs::path stand_in = testing::bin_dir() / "quarrion_fake_local_server";
    const fs::path program = fixture_program_in(dir, stand_in);
    const fs::path client = dir / "client";
    const auto run =
        testing::run_process(program, {client.string()}, testing::window_deadline_options());
    // Everything below reads the tree this run wrote, so a failed run ends the test here.
    ASSERT_EQ(run.exit_status, 0) << run.err;

    const fs::path server = client / "server";
    // The search must give the same folder whether it starts at the bundle itself or at the client
    // folder that holds it.
    EXPECT_EQ(platform::find_local_server_bundle(client / "server"), server);
    EXPECT_EQ(platform::find_local_server_bundle(client), server) << "the client's own search";
    const platform::HostingGateResult gate = platform::check_hosting_gate(client, true);
    EXPECT_TRUE(gate.allowed) << gate.message;
    for (const char* name : {"Quarrion", "QuarrionMapCreator"}) {
        EXPECT_EQ(read_file(server / name), read_file(stand_in)) << name;
        EXPECT_NE(fs::status(server / name).permissions() & fs::perms::owner_exec, fs::perms::none)
            << name;
    }
    EXPECT_TRUE(fs::is_directory(server / "_internal"));
    // Every stock map a player can pick loads on the stand-in.
    const std::string map = read_file(server / "maps" / "Training.vxl");
    // Only this one map is parsed. The loop below compares the others with its bytes, so equal
    // files are known to load too.
    const std::vector<std::uint8_t> bytes(map.begin(), map.end());
    EXPECT_TRUE(world::VxlMap::load(bytes).map);
    for (const frontend::CreateMatchModeDefinition& mode : frontend::retail_create_match_modes())
        for (const std::string_view name : mode.maps)
            EXPECT_EQ(read_file(server / "maps" / (std::string(name) + ".vxl")), map) << name;

    for (const auto kind :
         {platform::LocalServerLaunchKind::match, platform::LocalServerLaunchKind::map_creator}) {
        // Launch settings and process are made anew for each kind, so nothing set for the map
        // creator can reach the match, and the first process object is destroyed before the second
        // is made.
        platform::LocalServerLaunchConfig launch;
        launch.kind = kind;
        launch.bundle_directory = server;
        launch.session_root = dir / "sessions";
        // The temporary lives only to the end of this statement, so just its port number is left
        // when the server starts.
        launch.preferred_port = testing::HeldUdpPort().port();
        launch.admin_password = "abcdefghijkmnop2";
        launch.creator_token = std::string(32, 'C');
        if (kind == platform::LocalServerLaunchKind::map_creator) {
            launch.mode = "ugc";
            launch.map = "DesertBaseplate";
            platform::LocalMapCreatorLaunchConfig creator;
            creator.project = "Custommap_3";
            creator.terrain = "desert";
            creator.target_mode = "tdm";
            creator.title = "Fixture";
            creator.author = "Tester";
            creator.publish_root = client / "hosted_ugc";
            creator.retail_root = client / "assets" / "original";
            launch.map_creator = creator;
        }
        platform::LocalServerProcess process;
        std::string error;
        // A failed start ends the whole test, while a server that starts but never gets ready is
        // only recorded, so the other kind still has its turn. The log is read only when that
        // check fails.
        ASSERT_TRUE(process.start(launch, error)) << error;
        EXPECT_TRUE(ready_within(process, 60s)) << read_file(process.log_path());
    }

    // A second run writes over the first.
    const auto again =
        testing::run_process(program, {client.string()}, testing::window_deadline_options());
    // The client folder now holds a full tree, so files already in place must not make the program
    // fail.
    EXPECT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(platform::find_local_server_bundle(client), server);
}

TEST(FixtureServerBundle, WithoutTheStandInNoBundleIsLaidAndTheRunSaysSo) {
    TempDir dir;
    const fs::path program = fixture_program_in(dir, {});
    const fs::path client = dir / "client";
    const auto run =
        testing::run_process(program, {client.string()}, testing::window_deadline_options());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.err.find("QuarrionStandInServer is missing"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(client / "server"));
    EXPECT_TRUE(fs::exists(client / "asset-manifest.json")) << "the rest of the tree is written";
    EXPECT_FALSE(platform::find_local_server_bundle(client));
    EXPECT_FALSE(platform::check_hosting_gate(client, false).allowed);
}

}  // namespace
}  // namespace quarrion
