// Subscribed Workshop maps through the whole frontend, on the stand-in
// Steamworks library: create match lists a subscribed map once the sync's
// pass has installed it, and drops it at the pass after the unsubscription.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "frontend/screens/menus/main_menu_model.h"
#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/steam/steam_room.h"
#include "platform/steam/workshop_sync.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/platform/steam/standin_library.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

using namespace std::chrono_literals;
using shell_fixture::fixture_program;

constexpr std::uint32_t escape_key = 41;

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
    // The stand-in library beside the program: the frontend starts Steam
    // itself, and the map sync with it.
    config.executable_dir = testing::steam_standin_path().parent_path();
    shell_fixture::FrontendDriver driver(config);
    ASSERT_TRUE(driver.start());
    const NativeFrontendModule::Impl& impl = driver.impl();
    const std::filesystem::path maps = driver.frontend->config().retail_asset_root / "ugc" / "maps";
    const auto listed = [&] {
        const auto custom = impl.create_match_room->view().menu.custom_maps();
        return std::any_of(custom.begin(), custom.end(), [](const CreateMatchCustomMap& m) {
            return m.name == "Subscribed_4242" && m.subscribed && m.title == "Workshop Hill";
        });
    };
    ASSERT_TRUE(driver.tick_until([&] {
        return driver.screen() == FrontendScreen::MainMenu &&
               !impl.input_room->menu_input_blocked();
    }));
    ASSERT_TRUE(impl.steam_room->steam_ready()) << "Steam started beside the program";

    // Each move between the screens is let finish before the next, as a
    // player's would be: a screen change is refused while one slides.
    const auto open_create_match = [&] {
        ASSERT_TRUE(driver.click_main_menu(MainMenuAction::create_match));
        ASSERT_EQ(driver.screen(), FrontendScreen::CreateMatch);
        ASSERT_TRUE(driver.settle());
    };
    const auto back_to_main_menu = [&] {
        ASSERT_TRUE(driver.press_key(escape_key));
        ASSERT_TRUE(driver.settle());
        ASSERT_EQ(driver.screen(), FrontendScreen::MainMenu);
    };
    ASSERT_TRUE(driver.click_main_menu(MainMenuAction::create_match));
    ASSERT_EQ(driver.screen(), FrontendScreen::CreateMatch);
    EXPECT_FALSE(listed());
    ASSERT_TRUE(driver.tick_until(listed, 30s));
    EXPECT_EQ(testing::read_file(maps / "Subscribed_4242.vxl"), map);
    ASSERT_TRUE(driver.settle());

    // Reopened within 15 s, create match asks for no pass; later it does.
    standin.call<void>("standin_ugc_unsubscribe", std::uint64_t{4242});
    back_to_main_menu();
    open_create_match();
    EXPECT_TRUE(listed());
    back_to_main_menu();
    ahead += 16s;
    open_create_match();
    ASSERT_TRUE(driver.tick_until([&] { return !listed(); }, 30s));
    EXPECT_FALSE(std::filesystem::exists(maps / "Subscribed_4242.vxl"));

    driver.frontend->stop();
    EXPECT_FALSE(impl.steam_room->view().workshop_sync_running);
    EXPECT_FALSE(impl.steam_room->steam_ready());
    std::filesystem::remove(maps / platform::workshop_index_file_name);
}

}  // namespace
}  // namespace quarrion::frontend
