#include "frontend/shell/native_frontend_module.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/window_port.h"

namespace quarrion::frontend {
namespace {

using platform::WindowEvent;
using platform::WindowEventType;

// A window whose events the test sets directly.
class ScriptedPort final : public platform::WindowPort {
public:
    std::vector<WindowEvent> queued;

    std::string_view name() const override { return "scripted"; }
    bool start() override { return true; }
    std::int32_t tick(const core::TickContext&) override { return 0; }
    void stop() override {}
    platform::WindowExtent logical_extent() const override { return {800, 600}; }
    platform::WindowExtent drawable_extent() const override { return {800, 600}; }
    platform::NativeWindowHandle native_handle() const override { return {}; }
    platform::MouseState mouse_state() const override { return {}; }
    std::span<const WindowEvent> events() const override { return queued; }
    std::span<const platform::DisplayMode> display_modes() const override { return {}; }
    bool is_fullscreen() const override { return false; }
    platform::FullscreenKind fullscreen_kind() const override {
        return platform::FullscreenKind::exclusive;
    }
    std::uint32_t current_refresh_rate_millihertz() const override { return 0; }
    bool apply_display_mode(platform::WindowExtent, bool, platform::FullscreenKind) override {
        return false;
    }
    bool relative_mouse_mode() const override { return false; }
    std::string clipboard_text() override { return {}; }
};

WindowEvent event_of(WindowEventType type) {
    WindowEvent event;
    event.type = type;
    return event;
}

TEST(NativeFrontendModule, EndsTheRunOnACloseRequest) {
    struct Case {
        std::vector<WindowEventType> events;
        std::int32_t result;
    };
    const Case cases[] = {
        {{}, 0},
        {{WindowEventType::key_down, WindowEventType::mouse_motion}, 0},
        {{WindowEventType::close_requested}, 1},
        {{WindowEventType::key_down, WindowEventType::close_requested}, 1},
    };
    for (const Case& c : cases) {
        ScriptedPort port;
        NativeFrontendModule frontend(port, NativeFrontendConfig{});
        ASSERT_TRUE(frontend.start());
        for (WindowEventType type : c.events)
            port.queued.push_back(event_of(type));
        EXPECT_EQ(frontend.tick(core::TickContext{}), c.result) << c.events.size();
        port.queued.clear();
        EXPECT_EQ(frontend.tick(core::TickContext{}), 0);  // the next tick's events only
        frontend.stop();
        EXPECT_TRUE(frontend.last_error().empty());
    }
}

TEST(NativeFrontendModule, KeepsItsConfigurationAndAsksForNoExtraFrames) {
    ScriptedPort port;
    NativeFrontendConfig config;
    config.player_name = "Ada";
    config.connect_address = "127.0.0.1:32887";
    NativeFrontendModule frontend(port, std::move(config));
    EXPECT_EQ(frontend.name(), "native-frontend");
    EXPECT_EQ(frontend.config().player_name, "Ada");
    EXPECT_EQ(frontend.config().connect_address, "127.0.0.1:32887");
    EXPECT_EQ(frontend.intermediate_frame_period(), 0);
    EXPECT_EQ(frontend.present_intermediate(0.5), 0);
}

TEST(NativeFrontendConfig, DefaultsAreTheDocumentedOnes) {
    const NativeFrontendConfig config;
    EXPECT_EQ(config.executable_directory, ".");
    EXPECT_EQ(config.client_asset_root, "assets/client");
    EXPECT_EQ(config.retail_asset_root, "assets/original");
    EXPECT_EQ(config.shader_root, "assets/generated/shaders");
    EXPECT_EQ(config.player_name, "Player");
    EXPECT_TRUE(config.audio_enabled);
    EXPECT_FALSE(config.graphics_debug);
    EXPECT_EQ(config.settings_file, "settings.toml");
    EXPECT_EQ(config.tutorial_map, "../Quarrion/maps/Training.vxl");
    EXPECT_FALSE(config.tutorial_map_name);
    EXPECT_FALSE(config.tutorial_spawn_position);
    EXPECT_FALSE(config.shader_quality);
    EXPECT_EQ(config.local_server_port, 27015);
    EXPECT_EQ(config.lan_discovery_ports, (std::vector<std::uint16_t>{27015, 32887}));
    EXPECT_FALSE(config.connect_address);
    EXPECT_FALSE(config.steam_only);
    EXPECT_EQ(config.localization_directory, "localization");
    EXPECT_EQ(config.ui_layout_file, "ui-layout.json");
    struct Page {
        const std::string& address;
        const char* path;
    };
    const Page pages[] = {{config.server_list_page, "/serverlist/"},
                          {config.leaderboard_page, "/leaderboard"},
                          {config.profile_page, "/profile"}};
    for (const Page& page : pages) {
        EXPECT_EQ(page.address.rfind("https://", 0), 0U) << page.address;
        EXPECT_TRUE(page.address.ends_with(page.path)) << page.address;
        EXPECT_EQ(page.address, web_page_address(page.path));
    }
}

}  // namespace
}  // namespace quarrion::frontend
