// Every key the screens draw on the fixture program folder has a text: the
// catalogue the fixture writes beside the program, or the built-in English
// table. The walk over every screen resolves each text it draws as the
// drawing does, and the test names each key that reached the general
// fallback, where the player would read the key's own words.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "frontend/localization/fallback_keys.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/screen_walk.h"

namespace quarrion::frontend {
namespace {

using shell_fixture::fixture_program;
using shell_fixture::presenting_tick;
using shell_fixture::ScriptedPort;

// A started frontend past its boot over the fixture program folder.
class KeyWalk final : public screen_walk::Visitor {
public:
    KeyWalk() {
        NativeFrontendConfig config = fixture_program().config();
        config.settings_file = own / "settings.toml";
        screen_walk::refuse_leaderboards(config);
        screen_walk::answer_server_lists(config);
        // The saved map projects lie beside the settings file.
        std::filesystem::copy(fixture_program().dir / "hosted_ugc", own / "hosted_ugc",
                              std::filesystem::copy_options::recursive);
        frontend = std::make_unique<NativeFrontendModule>(port, config);
        EXPECT_TRUE(frontend->start()) << frontend->last_error();
        // The boot's loading screen and the main menu behind it, drawn.
        for (std::uint64_t frame = 1; (impl().boot_preload_active ||
                                       impl().navigation.active() != FrontendScreen::MainMenu) &&
                                      frame < 4000;
             ++frame)
            EXPECT_EQ(frontend->tick(presenting_tick(++ticks)), 0) << frontend->last_error();
        EXPECT_EQ(impl().navigation.active(), FrontendScreen::MainMenu);
    }
    ~KeyWalk() {
        if (frontend) frontend->stop();
    }

    NativeFrontendModule::Impl& impl() { return frontend->implementation(); }

    // Every text of the list resolved as the text drawing resolves it.
    void list(const ui::DrawList& list) override {
        for (const ui::DrawCommand& command : list.commands()) {
            if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
                impl().localized_text(text->text);
            else if (const auto* plate = std::get_if<ui::PlayerNamePlateDrawRequest>(&command))
                impl().localized_text(plate->label_key);
        }
    }

    // The screen on top of the main menu, built and resolved, then drawn
    // through a presenting tick so that what the tick formats is seen too.
    void screen(FrontendScreen which) override {
        screen_walk::show_on_main_menu(impl(), which);
        list(impl().build_screen_draw_list(which, extent()));
        EXPECT_EQ(frontend->tick(presenting_tick(++ticks)), 0) << frontend->last_error();
    }

    ui::PixelExtent extent() override { return {800, 600}; }

    testing::TempDir own;
    ScriptedPort port;
    std::unique_ptr<NativeFrontendModule> frontend;
    std::uint64_t ticks = 0;
};

std::string listed(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys)
        text += "\n  " + key;
    return text;
}

TEST(KeyWalk, EveryKeyTheScreensDrawHasAText) {
    const FallbackKeyObserver fallback;
    KeyWalk walk;
    NativeFrontendModule::Impl& impl = walk.impl();

    // The guest the program starts as is the walk's player.
    screen_walk::WalkTexts texts;
    texts.player_name = impl.config.player_name;
    screen_walk::walk_every_screen(impl, walk, texts);
    for (const auto& rows : screen_walk::full_profile(texts.player_name).rows)
        for (const PlayerProfileRow& row : rows)
            impl.localized_text(row.label);

    const std::vector<std::string> keys = fallback.keys();
    EXPECT_TRUE(keys.empty()) << keys.size()
                              << " keys drawn without a text reached the general fallback:"
                              << listed(keys);
}

}  // namespace
}  // namespace quarrion::frontend
