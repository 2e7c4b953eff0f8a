// Which presentation each screen's draw list comes from: the match loading
// screen of the tutorial and of a match with its START glow and splash fade,
// and the main menu standing in for the friends lobby.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "frontend/input/scancodes.h"
#include "frontend/match/loading_presentation.h"
#include "frontend/screens/parity/retail_ui_catalog.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/menu/menu_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/world/world_room.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/loopback_live_match.h"
#include "tests/network/protocol168/test_server.h"
#include "world/map/vxl_map.h"

namespace quarrion::frontend {
namespace {

namespace screens_test {

using namespace std::chrono_literals;

constexpr ui::PixelExtent extent{800, 600};
constexpr std::string_view frame = "png/ui/common_elements/frames/ui_frame_large.png";
constexpr std::string_view glow = "png/ui/common_elements/buttons/button_large_glow.png";
constexpr std::string_view idle_start = "png/ui/common_elements/buttons/button_large_mid.png";
constexpr std::string_view ready_start =
    "png/ui/common_elements/buttons/button_large_ready_mid.png";

const ui::SpriteDrawCommand* sprite(const ui::DrawList& list, std::string_view asset) {
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* s = std::get_if<ui::SpriteDrawCommand>(&command); s && s->asset == asset)
            return s;
    return nullptr;
}

bool has_text(const ui::DrawList& list, std::string_view text) {
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* t = std::get_if<ui::TextDrawCommand>(&command); t && t->text == text)
            return true;
    return false;
}

// The assets and texts of a list in drawing order.
std::vector<std::string> contents(const ui::DrawList& list) {
    std::vector<std::string> out;
    for (const ui::DrawCommand& command : list.commands()) {
        if (const auto* s = std::get_if<ui::SpriteDrawCommand>(&command))
            out.push_back("sprite " + s->asset);
        else if (const auto* t = std::get_if<ui::TextDrawCommand>(&command))
            out.push_back("text " + t->text);
        else
            out.push_back("plate");
    }
    return out;
}

}  // namespace screens_test

using namespace screens_test;
using shell_fixture::SettingsRun;

TEST(NativeFrontendScreens, TheTutorialsLoadingScreenIsDrawnAndOffersStartOnceReady) {
    // The frontend on a clock the test moves.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    SettingsRun run;
    run.config.clock = [&now] { return now; };
    NativeFrontendModule::Impl& impl = run.start();
    impl.world_room->begin_tutorial();
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
    impl.world_room->retire_world_bootstrap();  // the screen is drawn without the map

    const ui::DrawList loading = impl.build_screen_draw_list(FrontendScreen::GameLoading, extent);
    EXPECT_TRUE(sprite(loading, frame));
    EXPECT_TRUE(sprite(loading, loading_screen_assets::splash));
    for (const std::string_view text : {"LOADING", "TUTORIAL_MODE_TITLE", "MAP", "START", "BACK"})
        EXPECT_TRUE(has_text(loading, text)) << text;
    EXPECT_FALSE(has_text(loading, "MODE")) << "the tutorial shows its map tab alone";
    const std::string status =
        loading_status_text(impl.live_room->view().match_loading.snapshot(),
                            [&](std::string_view key) { return impl.localized_text(key); });
    EXPECT_EQ(status.rfind("LITERAL|", 0), 0U) << status;
    EXPECT_TRUE(has_text(loading, status)) << "the status line, translated";
    ASSERT_TRUE(sprite(loading, idle_start));
    EXPECT_EQ(sprite(loading, idle_start)->brightness_permille, 700) << "START waits for the map";
    EXPECT_FALSE(sprite(loading, ready_start));

    // Ready: START lights up and its glow blinks every 5/12 second from the
    // first ready tick on.
    assets::PreloadSnapshot complete;
    complete.state = assets::PreloadBatchState::Complete;
    complete.progress = 1.0;
    impl.live_room->show_map_ready(complete);
    // The tick before the frame sees the screen ready.
    std::uint64_t ticks = 0;
    ASSERT_EQ(run.frontend->tick(shell_fixture::presenting_tick(++ticks)), 0)
        << run.frontend->last_error();
    const ui::DrawList ready = impl.build_screen_draw_list(FrontendScreen::GameLoading, extent);
    EXPECT_TRUE(sprite(ready, ready_start));
    EXPECT_FALSE(has_text(ready, status)) << "no status line once ready";
    EXPECT_TRUE(impl.live_room->view().loading_blink_active);
    const std::chrono::steady_clock::time_point ready_at = now;
    struct Blink {
        std::chrono::milliseconds since_ready;
        bool glow;
    };
    for (const Blink b :
         {Blink{100ms, false}, Blink{500ms, true}, Blink{900ms, false}, Blink{1300ms, true}}) {
        now = ready_at + b.since_ready;
        const ui::DrawList list = impl.build_screen_draw_list(FrontendScreen::GameLoading, extent);
        EXPECT_EQ(sprite(list, glow) != nullptr, b.glow) << b.since_ready.count();
    }

    // A loading screen that is not ready forgets the blink.
    impl.live_room->show_receiving_map();
    ASSERT_EQ(run.frontend->tick(shell_fixture::presenting_tick(++ticks)), 0)
        << run.frontend->last_error();
    const ui::DrawList again = impl.build_screen_draw_list(FrontendScreen::GameLoading, extent);
    EXPECT_FALSE(impl.live_room->view().loading_blink_active);
    EXPECT_FALSE(sprite(again, glow));
}

TEST(NativeFrontendScreens, TheSplashFadesOutOverASecondOnceALoadedMapIsHeld) {
    // A frontend joining a loopback server, on a clock the test moves.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    NativeFrontendConfig config = fixture_program().config();
    config.clock = [&now] { return now; };
    // An empty map: nothing to mesh, so the map is held soon after it came.
    quarrion::testing::HandshakeScript script;
    script.vxl = world::VxlMap{}.save();
    quarrion::testing::Protocol168TestServer server;
    ASSERT_TRUE(server.start(quarrion::testing::handshake_steps(script)));
    LiveClient run(server.port(), {}, std::move(config));
    ASSERT_TRUE(run.started) << run.frontend->last_error();
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(impl.world_renderer.is_initialized());
    const auto splash_opacity = [&](FrontendScreen screen) -> int {
        const ui::DrawList list = impl.build_screen_draw_list(screen, extent);
        const ui::SpriteDrawCommand* s = sprite(list, loading_screen_assets::splash);
        if (!s) return 0;  // a faded splash is left out
        EXPECT_EQ(s->space, ui::CoordinateSpace::Window);
        return s->opacity_permille;
    };
    // The fade starts on the first tick that shows a map behind the screen.
    std::chrono::steady_clock::time_point seen_at = now;
    const auto fade_started = [&](std::chrono::milliseconds ago) { now = seen_at + ago; };

    EXPECT_EQ(splash_opacity(FrontendScreen::GameLoading), 1000) << "no map yet";
    ASSERT_TRUE(run.tick_until([&] { return impl.map != nullptr; })) << impl.status_message;
    EXPECT_GE(splash_opacity(FrontendScreen::GameLoading), 990) << "the fade begins";
    fade_started(500ms);
    EXPECT_NEAR(splash_opacity(FrontendScreen::GameLoading), 500, 5);
    fade_started(1200ms);
    EXPECT_EQ(splash_opacity(FrontendScreen::GameLoading), 0);

    // The server's next map on the same connection starts the fade again;
    // the start-up screen never fades, and drawing it leaves the match's
    // fade where it was.
    ASSERT_TRUE(server.wait_script_done());
    std::vector<quarrion::testing::ServerStep> next = quarrion::testing::handshake_steps(script);
    next.erase(next.begin());  // no second hello
    const std::weak_ptr<world::VxlMap> first = impl.map;
    server.push(std::move(next));
    ASSERT_TRUE(run.tick_until([&] { return impl.map && impl.map != first.lock(); }))
        << impl.status_message;
    seen_at = now;
    EXPECT_GE(splash_opacity(FrontendScreen::GameLoading), 990);
    fade_started(1200ms);
    EXPECT_EQ(splash_opacity(FrontendScreen::StartupLoading), 1000);
    EXPECT_EQ(impl.live_room->view().loading_fade_world.lock(), impl.map);
    EXPECT_EQ(splash_opacity(FrontendScreen::GameLoading), 0) << "faded out, not seen anew";
}

TEST(NativeFrontendScreens, AMatchsLoadingScreenShowsItsMapModeAndScoresTabs) {
    SettingsRun run;
    NativeFrontendModule::Impl& impl = run.start();
    impl.live_room->begin_loading_screen("Atlantis", "ctf", false, "classic");
    impl.live_room->show_loading_initial_info("Atlantis", "ctf", false, "classic", false, false);
    const ui::DrawList list = impl.build_screen_draw_list(FrontendScreen::GameLoading, extent);
    for (const std::string_view text : {"LOADING", "MAP", "MODE", "SCORES", "START"})
        EXPECT_TRUE(has_text(list, text)) << text;
    EXPECT_TRUE(sprite(list, frame));
    EXPECT_TRUE(sprite(list, "png/ui/game_loading/map_previews/Atlantis.png"));
    EXPECT_FALSE(has_text(list, "TUTORIAL_MODE_TITLE"));
}

TEST(NativeFrontendScreens, TheLobbyScreensDrawTheirOwnPagesNotTheMainMenu) {
    SettingsRun run;
    NativeFrontendModule::Impl& impl = run.start();
    const std::vector<std::string> menu =
        contents(impl.build_screen_draw_list_base(FrontendScreen::MainMenu, extent));
    struct Case {
        FrontendScreen screen;
        std::string_view text;  // one text the screen draws
    };
    const Case cases[] = {
        {FrontendScreen::FriendsLobby, "FRIENDS"},
        {FrontendScreen::CreateMatch, "MATCH_LOBBY"},
        {FrontendScreen::CreateMatchRules, "MATCH_LOBBY"},
        {FrontendScreen::CreateMatchMaps, "MATCH_LOBBY"},
        {FrontendScreen::CreateMatchLobby, "MATCH_LOBBY"},
    };
    for (const Case& c : cases) {
        const ui::DrawList list = impl.build_screen_draw_list_base(c.screen, extent);
        EXPECT_NE(contents(list), menu) << layout_screen_name(c.screen);
        EXPECT_TRUE(has_text(list, c.text)) << layout_screen_name(c.screen);
        EXPECT_TRUE(sprite(list, "png/ui/ugc_splash.png")) << layout_screen_name(c.screen);
    }
}

// Every native row of the parity browser either opens its screen or has
// OPEN NATIVE disabled: no enabled button only explains itself. Each row is
// reached as a developer does: F12 on the main menu, Down to the row, a
// click on OPEN NATIVE.
TEST(NativeFrontendScreens, TheParityBrowserOpensEveryNativeRowItEnables) {
    const std::span<const ParityCatalogEntry> catalog = retail_frontend_catalog();
    std::size_t opened = 0;
    std::size_t disabled = 0;
    for (std::size_t row = 0; row < catalog.size(); ++row) {
        if (!catalog[row].native_fixture) continue;
        SCOPED_TRACE(catalog[row].id);
        quarrion::testing::TempDir own;
        NativeFrontendConfig config = fixture_program().config();
        config.settings_file = own / "settings.toml";
        shell_fixture::FrontendDriver run(std::move(config));
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(run.settle());
        ASSERT_EQ(run.screen(), FrontendScreen::MainMenu);
        ASSERT_TRUE(run.press_key(scancode::f12));
        ASSERT_TRUE(run.settle());
        ASSERT_EQ(run.screen(), FrontendScreen::ParityDebug);
        const ParityDebugMenuModel& browser = run.impl().menu_room->view().parity_debug_menu;
        ASSERT_EQ(browser.selected_filtered_row(), 0u);
        std::vector<platform::WindowEvent> steps;
        for (std::size_t i = 0; i < row; ++i) {
            platform::WindowEvent down =
                shell_fixture::event_of(platform::WindowEventType::key_down);
            down.scancode = scancode::down;
            platform::WindowEvent up = down;
            up.type = platform::WindowEventType::key_up;
            steps.push_back(down);
            steps.push_back(up);
        }
        // A refused row would be logged: what the steps and the click log
        // is read.
        const std::string_view refusal = "opens only from its own menu";
        ::testing::internal::CaptureStderr();
        const bool moved = run.tick_with(std::move(steps));
        const std::string before = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(moved);
        ASSERT_EQ(browser.selected_filtered_row(), row);
        const ui::DrawList list = run.drawn();
        const ui::SpriteDrawCommand* left =
            sprite(list, "png/ui/common_elements/buttons/button_large_left.png");
        ASSERT_NE(left, nullptr);
        const std::uint16_t brightness = left->brightness_permille;
        ASSERT_EQ(before.find(refusal), std::string::npos) << "before the press: " << before;
        ::testing::internal::CaptureStderr();
        const bool clicked = run.click_design_point(450, 480);
        const std::string said = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(clicked);
        EXPECT_EQ(said.find(refusal), std::string::npos) << said;
        if (run.screen() == FrontendScreen::ParityDebug) {
            EXPECT_EQ(brightness, 600) << "a button that does nothing is dimmed";
            ++disabled;
            continue;
        }
        EXPECT_EQ(brightness, 1000);
        ++opened;
    }
    EXPECT_EQ(opened + disabled, 22u);
    EXPECT_GE(opened, 14u);
}

// A text catalogue that does not read at the start is said on the main menu
// until it reads again; one that stays broken is said once, not at each of
// the once-a-second looks at the file.
TEST(NativeFrontendScreens, ABrokenCatalogueIsSaidOnceAndItsNoticeGoesWhenItReadsAgain) {
    namespace fs = std::filesystem;
    quarrion::testing::TempDir own;
    auto now = std::chrono::steady_clock::now();
    NativeFrontendConfig config = fixture_program().config();
    config.clock = [&now] { return now; };
    config.settings_file = own / "settings.toml";
    config.localization_dir = own / "localization.json";
    const auto write = [&](const std::string& text, int seconds) {
        own.write("localization.json", text);
        const fs::path file = own / "localization.json";
        fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(seconds));
    };
    write("{", 0);
    shell_fixture::FrontendDriver run(std::move(config));
    // A tick a look at the file is due in.
    const auto look = [&] {
        now += 2s;
        return run.tick();
    };
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.settle());
    ASSERT_EQ(run.screen(), FrontendScreen::MainMenu);
    const std::string broken(run.impl().localization.last_error());
    ASSERT_FALSE(broken.empty());
    const auto drawn = [&] { return run.words().find(broken) != std::string::npos; };
    EXPECT_TRUE(drawn()) << run.words();

    // Written again as broken as before: looked at twice, said no more.
    write("{", 5);
    ASSERT_TRUE(look());
    ASSERT_TRUE(look());
    EXPECT_TRUE(drawn()) << run.words();
    write(R"({"schema_version": 1, "active_locale": "en", "locales": {"en": {"strings": )"
          R"({"QUIT": "Leave"}}}})",
          10);
    const bool looked = look();
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(looked) << log;
    EXPECT_EQ(run.impl().localized_text("QUIT"), "Leave");
    EXPECT_FALSE(drawn()) << "the mended file takes its notice back: " << run.words();
    const std::string said = "[ui] " + broken + "\n";
    const std::size_t first = log.find(said);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(said, first + 1), std::string::npos) << "said once:\n" << log;
}

}  // namespace
}  // namespace quarrion::frontend
