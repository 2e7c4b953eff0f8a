// Subscribed Workshop maps through the whole frontend, on the stand-in
// Steamworks library: create match lists a subscribed map once the sync's
// pass has installed it, and drops it at the pass after the unsubscription.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/steam/steam_room.h"
#include "platform/steam/workshop_sync.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/platform/steam/standin_library.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

using namespace std::chrono_literals;
using shell_fixture::fixture_program;
using shell_fixture::presenting_tick;
using shell_fixture::ScriptedPort;

TEST(WorkshopMaps, CreateMatchListsASubscribedMapAfterThePassAndDropsItOnceUnsubscribed) {
    testing::SteamStandIn standin;
    const testing::TempDir steam_tree;
    standin.call<void>("standin_ugc_reset", steam_tree.path().c_str());
    const std::string map = "VXL map bytes";
    const std::string sidecar = R"({"title":"Workshop Hill","author":"someone","tags":["ctf"]})";
    const std::vector<std::uint8_t> item =
        platform::build_zhq_container(std::vector<std::uint8_t>(map.begin(), map.end()),
                                      std::vector<std::uint8_t>(sidecar.begin(), sidecar.end()));
    standin.call<void>("standin_ugc_subscribe", std::uint64_t{4242}, "Workshop Hill", 1000u,
                       1457320u, "hill.zhq", std::uint64_t{0},
                       static_cast<const void*>(item.data()),
                       static_cast<std::int32_t>(item.size()));

    // The frontend's clock runs with the real one, moved ahead when the test
    // lets time pass.
    std::chrono::steady_clock::duration ahead{};
    NativeFrontendConfig config = fixture_program().config();
    config.clock = [&ahead] { return std::chrono::steady_clock::now() + ahead; };
    ScriptedPort port;
    NativeFrontendModule frontend(port, config);
    ASSERT_TRUE(frontend.start()) << frontend.last_error();
    NativeFrontendModule::Impl& impl = frontend.implementation();
    const std::filesystem::path maps = impl.config.retail_asset_root / "ugc" / "maps";
    std::uint64_t ticks = 0;
    const auto tick_until = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (frontend.tick(presenting_tick(++ticks)) != 0) return false;
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
        return true;
    };
    const auto listed = [&] {
        const auto custom = impl.create_match_room->create_match_menu.custom_maps();
        return std::any_of(custom.begin(), custom.end(), [](const CreateMatchCustomMap& m) {
            return m.name == "Subscribed_4242" && m.subscribed && m.title == "Workshop Hill";
        });
    };
    ASSERT_TRUE(tick_until([&] {
        return impl.navigation.active() == FrontendScreen::MainMenu &&
               !impl.input_room->menu_input_blocked();
    }));
    std::string error;
    ASSERT_TRUE(impl.steam_room->steam.start(standin.config(), error)) << error;

    // Each move between the screens is let finish before the next, as a
    // player's would be: a screen change is refused while one slides.
    const auto settled = [&] {
        return tick_until([&] { return !impl.navigation.shell().transitioning(); });
    };
    const auto open_create_match = [&] {
        impl.input_room->open_create_match();
        ASSERT_EQ(impl.navigation.active(), FrontendScreen::CreateMatch);
        ASSERT_TRUE(settled());
    };
    const auto back_to_main_menu = [&] {
        ASSERT_TRUE(impl.navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back));
        ASSERT_TRUE(settled());
    };
    impl.input_room->open_create_match();
    EXPECT_FALSE(listed());
    ASSERT_TRUE(tick_until(listed));
    EXPECT_EQ(testing::read_file(maps / "Subscribed_4242.vxl"), map);
    ASSERT_TRUE(settled());

    // Reopened within 15 s, create match asks for no pass; later it does.
    standin.call<void>("standin_ugc_unsubscribe", std::uint64_t{4242});
    back_to_main_menu();
    open_create_match();
    EXPECT_TRUE(listed());
    back_to_main_menu();
    ahead += 16s;
    open_create_match();
    ASSERT_TRUE(tick_until([&] { return !listed(); }));
    EXPECT_FALSE(std::filesystem::exists(maps / "Subscribed_4242.vxl"));

    frontend.stop();
    EXPECT_EQ(impl.steam_room->workshop_maps.service, nullptr);
    EXPECT_FALSE(impl.steam_room->steam.ready());
    std::filesystem::remove(maps / platform::workshop_index_file_name);
}

}  // namespace
}  // namespace quarrion::frontend
