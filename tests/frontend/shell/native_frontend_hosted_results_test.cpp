// The frontend's upload of hosted match results against the stand-in online
// world: a result a hosted server queued goes up once while the frontend
// ticks, and the next upload waits for its turn.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/online/emberline_identity_service.h"
#include "network/online/secret_store.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/support/stand_in_world.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {
namespace hosted_results_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using shell_fixture::fixture_program;
using shell_fixture::presenting_tick;
using shell_fixture::ScriptedPort;

std::size_t stored(const testing::StandInWorld& world, const std::string& event) {
    const std::string log = testing::read_file(world.folder_path() / "service.log");
    const std::string line = "hosted result " + event + " stored";
    std::size_t count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++count;
    return count;
}

void queue(const fs::path& folder, const std::string& event) {
    fs::create_directories(folder);
    std::ofstream(folder / (event + ".json"))
        << nlohmann::json{{"event_id", event}, {"relay_lobby_id", "relay_1"}, {"score", 12}}.dump();
}

TEST(HostedResults, AQueuedResultGoesUpOnceAtStartAndTheNextWaitsForItsTurn) {
    testing::StandInWorld world;
    testing::TempDir state;
    network::EmberlineIdentityConfig identity = world.identity(state.path());
    identity.secrets = std::make_shared<network::MemorySecretStore>();
    auto service = std::make_shared<network::EmberlineIdentityService>(identity);
    ASSERT_TRUE(service->register_account("hoster", "Ql9v-results-passphrase").account);

    // The frontend on the same identity state signs in on its own form at the
    // world's identity service; the queue is the account's.
    const fs::path folder = service->hosted_results_directory();
    ASSERT_FALSE(folder.empty());
    queue(folder, "match-1");
    const shell_fixture::IdentityAddress address(world.origin());
    NativeFrontendConfig config = fixture_program().config();
    config.identity_state_path = identity.state_path;
    config.ca_file = world.ca_file();
    std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::now();
    config.clock = [&clock] { return clock; };
    shell_fixture::FrontendDriver app(config);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.sign_in("hoster", "Ql9v-results-passphrase"));
    const NativeFrontendModule::Impl& impl = app.impl();

    // Signed in at start: the queue goes up.
    ASSERT_TRUE(app.tick_until([&] { return !fs::exists(folder / "match-1.json"); }));
    ASSERT_TRUE(
        app.tick_until([&] { return !impl.identity_room->view().hosted_results_uploading; }));
    EXPECT_EQ(stored(world, "match-1"), 1u);

    // The next result waits for the upload's 30 s turn.
    queue(folder, "match-2");
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(app.tick());
    EXPECT_TRUE(fs::exists(folder / "match-2.json"));
    clock += 31s;
    ASSERT_TRUE(app.tick_until([&] { return !fs::exists(folder / "match-2.json"); }));
    ASSERT_TRUE(
        app.tick_until([&] { return !impl.identity_room->view().hosted_results_uploading; }));
    EXPECT_EQ(stored(world, "match-1"), 1u);
    EXPECT_EQ(stored(world, "match-2"), 1u);
}

}  // namespace hosted_results_test
}  // namespace
}  // namespace quarrion::frontend
