// A steady match frame through the whole frontend: the client over the
// scripted window and the recording device joins the stand-in server in this
// process, spawns among its walking bots, holds forward and reads the chat
// lines the server sends, while the main thread's heap allocations are counted
// tick by tick. This suite replaces the global operator new to count them, so
// it is its own executable.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/stand_in_server/stand_in_server.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/support/generated_map.h"
#include "tests/support/replaced_operator_new.h"
#include "tests/support/temp_dir.h"
#include "world/map/vxl_map.h"

namespace quarrion::testing {

// Only the thread that sets this counts: the server's, the network's and the
// workers' threads allocate as they like.
thread_local bool counting_this_thread = false;
thread_local std::uint64_t allocations_of_this_thread = 0;

void note_allocation(std::size_t) {
    if (counting_this_thread) ++allocations_of_this_thread;
}

}  // namespace quarrion::testing

namespace quarrion::frontend {
namespace {

using namespace std::chrono_literals;
using shell_fixture::fixture_program;
using shell_fixture::FrontendDriver;

constexpr std::int64_t period_ns = 16'666'667;

// The stand-in server's loop on its own thread, paced as its program paces it.
class ServerThread {
public:
    explicit ServerThread(stand_in::StandInServer& server)
        : server(server), thread([&server] {
              auto next = std::chrono::steady_clock::now();
              while (!server.stop_requested()) {
                  next += std::chrono::nanoseconds(period_ns);
                  while (std::chrono::steady_clock::now() < next)
                      server.service(1);
                  server.tick();
              }
              server.shutdown();
          }) {}
    ~ServerThread() {
        server.request_stop();
        thread.join();
    }

private:
    stand_in::StandInServer& server;
    std::thread thread;
};

TEST(MatchTickAllocation, ASteadyMatchFrameWithChatAndWalkingPlayersAllocatesNothing) {
    quarrion::testing::TempDir folder;
    {
        const std::vector<std::uint8_t> vxl = quarrion::testing::generated_map_vxl();
        std::ofstream(folder / "Busy.vxl", std::ios::binary)
            .write(reinterpret_cast<const char*>(vxl.data()),
                   static_cast<std::streamsize>(vxl.size()));
    }
    stand_in::StandInConfig server_config;
    server_config.port = 0;
    server_config.map = "Busy";
    server_config.maps_path = folder.path();
    server_config.max_players = 16;
    server_config.bots = 7;
    server_config.score_limit = 1'000'000;
    server_config.match_length_minutes = 600;
    // Chat lines and the server's terrain edits (a block built, then a
    // crater): slab collapses have their own figures.
    server_config.busy = {0.2, 0.0, 0.175};
    stand_in::StandInServer server(server_config);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    ServerThread server_thread(server);

    NativeFrontendConfig config = fixture_program().config();
    config.executable_dir = folder.path();
    config.connect_address = "127.0.0.1:" + std::to_string(server.port());
    // The ticks keep to the loop's pace on the wall clock, as the client's
    // loop does, so the server's chat and edits arrive at their rate.
    FrontendDriver f(std::move(config));
    f.paced = true;
    f.period = period_ns;
    ASSERT_TRUE(f.start());
    const NativeFrontendModule::Impl& impl = f.impl();
    // One tick; its allocations on this thread into `counted`.
    const auto tick = [&](std::uint64_t* counted = nullptr) {
        const std::uint64_t before = quarrion::testing::allocations_of_this_thread;
        quarrion::testing::counting_this_thread = counted != nullptr;
        const bool ok = f.tick();
        quarrion::testing::counting_this_thread = false;
        if (counted) *counted = quarrion::testing::allocations_of_this_thread - before;
        return ok;
    };
    ASSERT_TRUE(f.play_live_match()) << impl.status_message;

    // Forward held from here on, as a player walks.
    std::uint32_t forward = 0;
    for (std::uint32_t code = 1; code < 512 && forward == 0; ++code)
        if (impl.input_room->binding_matches(settings::ControlAction::forward, code))
            forward = code;
    ASSERT_NE(forward, 0u);
    platform::WindowEvent press = shell_fixture::event_of(platform::WindowEventType::key_down);
    press.scancode = forward;
    ASSERT_TRUE(f.tick_with({press})) << impl.status_message;

    // The first seconds fill the caches: the chat lane's lines, the text
    // rasters, the players' rigs.
    for (int i = 0; i < 600; ++i)
        ASSERT_TRUE(tick()) << impl.status_message;
    // A new line comes in first, with the whole of its time left.
    const auto newest_remaining = [&] {
        const std::vector<ChatFeedEntry>& entries = impl.overlays_room->chat_model().entries;
        return entries.empty() ? 0.0 : entries.front().remaining;
    };
    std::vector<std::uint64_t> counts;
    int lines_arrived = 0;
    double remaining = newest_remaining();
    // The ticks that changed the match map: the server's edits arriving.
    int map_edits = 0;
    ASSERT_NE(impl.map, nullptr);
    std::uint64_t revision = impl.map->revision();
    for (int i = 0; i < 600; ++i) {
        std::uint64_t counted = 0;
        ASSERT_TRUE(tick(&counted)) << impl.status_message;
        counts.push_back(counted);
        if (newest_remaining() > remaining) ++lines_arrived;
        remaining = newest_remaining();
        if (impl.map->revision() != revision) ++map_edits;
        revision = impl.map->revision();
    }
    ASSERT_NE(impl.world, nullptr);
    EXPECT_GT(lines_arrived, 20) << "the server's chat lines did not arrive";
    EXPECT_GT(map_edits, 20) << "the server's terrain edits did not arrive";
    std::vector<std::uint64_t> sorted = counts;
    std::ranges::sort(sorted);
    const std::uint64_t median = sorted[sorted.size() / 2];
    const std::uint64_t p99 = sorted[sorted.size() * 99 / 100];
    EXPECT_EQ(median, 0u);
    EXPECT_LE(p99, 8u);
    f.stop();
}

}  // namespace
}  // namespace quarrion::frontend
