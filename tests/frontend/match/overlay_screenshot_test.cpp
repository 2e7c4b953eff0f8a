// The loading screens and the match overlays drawn by the OpenGL backend in a
// real window, over placeholder pictures the test writes itself. Each frame is
// also written as a PNG, to QUARRION_SCREENSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

#include "frontend/match/loading_presentation.h"
#include "frontend/match/match_overlays.h"
#include "frontend/match/match_parity_fixtures.h"
#include "frontend/screens/team_state.h"
#include "network/protocol168/roster.h"
#include "platform/sdl_window_module.h"
#include "render/gpu/image_decode.h"
#include "tests/frontend/ui_text/ui_text_fixture.h"
#include "tests/render/leak_check_pause.h"

namespace quarrion::frontend {
namespace {

ui::ColorRgba8 placeholder_color(std::string_view asset) {
    const std::size_t h = std::hash<std::string_view>{}(asset);
    return {static_cast<std::uint8_t>(60 + h % 160), static_cast<std::uint8_t>(60 + (h >> 8) % 160),
            static_cast<std::uint8_t>(60 + (h >> 16) % 160), 255};
}

class OverlayScreens : public testing::UiTextFixture {
protected:
    OverlayScreens() : UiTextFixture({800, 600}) {}

    void SetUp() override {
        render::testing::pause_leak_checks();
        platform::SdlWindowConfig wc;
        wc.title = "Quarrion overlay screens";
        wc.width = 800;
        wc.height = 600;
        wc.opengl = true;
        wc.max_events_per_tick = 64;
        wc.minimum_width = 1;
        wc.minimum_height = 1;
        window = std::make_unique<platform::SdlWindowModule>(wc);
        ASSERT_TRUE(window->start()) << window->last_error();
        UiTextFixture::SetUp();
        const auto drawn = window->drawable_extent();
        extent = {static_cast<std::int32_t>(drawn.width), static_cast<std::int32_t>(drawn.height)};
        if (const char* out = std::getenv("QUARRION_SCREENSHOT_DIR"))
            output = out;
        else
            output = dir.path() / "screens";
        std::filesystem::create_directories(output);
    }
    void TearDown() override {
        text.release_text_textures();
        sprites.clear();
        renderer.shutdown();
        if (window) window->stop();
        render::testing::resume_leak_checks();
    }
    render::UiRendererConfig render_config() override {
        render::UiRendererConfig config = render::testing::recording_config(dir.path());
        config.record_only = false;
        config.platform_window = window->native_handle().platform_window;
        config.drawable_extent = {window->drawable_extent().width,
                                  window->drawable_extent().height};
        config.clear_rgba = 0x101010ff;
        config.vsync = false;
        return config;
    }

    // A flat picture per path, its colour taken from the path, so that every
    // element of a screen is told apart; the white texture stays white.
    void placeholders(const ui::DrawList& list) {
        for (const ui::DrawCommand& command : list.commands()) {
            const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command);
            if (!sprite || sprite->asset.empty() || !written.insert(sprite->asset).second) continue;
            if (sprite->asset.ends_with("/white.png")) {
                for (const char* quality : {"low", "med", "high"})
                    render::testing::write_png(dir.path(),
                                               std::string("png/") + quality + "/white.png", 8, 8,
                                               255, 255, 255);
                continue;
            }
            const ui::ColorRgba8 color = placeholder_color(sprite->asset);
            render::testing::write_png(dir.path(), sprite->asset, 8, 8, color.r, color.g, color.b);
        }
    }

    render::BackbufferCapture shoot(const ui::DrawList& list, const std::string& name) {
        placeholders(list);
        ++frame;
        for (const ui::DrawCommand& command : list.commands()) {
            if (const auto* s = std::get_if<ui::SpriteDrawCommand>(&command)) {
                EXPECT_TRUE(sprites.prepare_sprite(*s)) << sprites.last_error();
            } else if (const auto* t = std::get_if<ui::TextDrawCommand>(&command)) {
                EXPECT_TRUE(text.prepare_text(*t)) << error;
            }
        }
        text.trim_text_textures();
        EXPECT_TRUE(renderer.begin_frame()) << renderer.last_error();
        for (const ui::DrawCommand& command : list.commands()) {
            if (const auto* s = std::get_if<ui::SpriteDrawCommand>(&command)) {
                EXPECT_TRUE(sprites.draw_sprite(*s)) << sprites.last_error();
            } else if (const auto* t = std::get_if<ui::TextDrawCommand>(&command)) {
                EXPECT_TRUE(text.draw_text(*t)) << error << " " << t->text;
            }
        }
        EXPECT_TRUE(renderer.request_backbuffer_capture()) << renderer.last_error();
        EXPECT_TRUE(renderer.end_frame()) << renderer.last_error();
        auto taken = renderer.take_backbuffer_capture();
        EXPECT_TRUE(taken);
        if (!taken) return {};
        const auto png = gpu::encode_png_rgba8(taken->rgba, taken->width, taken->height);
        quarrion::testing::write_file(output / (name + ".png"),
                                      std::string(png.begin(), png.end()));
        return *taken;
    }

    // Pixels in the box close to the colour.
    static int count(const render::BackbufferCapture& c, int x0, int y0, int x1, int y1,
                     ui::ColorRgba8 color, int tolerance = 40) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = c.rgba.data() + (std::size_t(y) * c.width + x) * 4;
                if (std::abs(p[0] - color.r) <= tolerance &&
                    std::abs(p[1] - color.g) <= tolerance && std::abs(p[2] - color.b) <= tolerance)
                    ++n;
            }
        return n;
    }

    LoadingPresentationContext context() {
        return {extent, 1000, false, [this](std::string_view key) { return text.localized(key); }};
    }

    MatchLoadingSnapshot joined(std::size_t tab) {
        MatchLoadingModel model;
        model.begin("Hiesville", "ctf", false, "default");
        model.initial_info("Hiesville", "ctf", false, "default", false, true);
        model.set_custom_game_rules({{"RULE_ENABLE_WEAPON_RPG", "OFF"},
                                     {"RULE_ENABLE_BLOCKS", "ON"},
                                     {"RULE_CTF_SCORE_TARGET", "5"}});
        model.receiving_map();
        model.map_progress(0.6);
        model.select_tab(tab);
        if (tab == 2) model.scroll_scores(5);
        return model.snapshot();
    }

    std::unique_ptr<platform::SdlWindowModule> window;
    std::filesystem::path output;
    std::set<std::string> written;
};

constexpr ui::ColorRgba8 cream{244, 236, 187, 255};

TEST_F(OverlayScreens, BootLoading) {
    assets::PreloadSnapshot preload;
    preload.state = assets::PreloadBatchState::Running;
    preload.progress = 0.5;
    const auto c = shoot(BootLoadingPresentation{}.build(boot_loading_snapshot(preload), context()),
                         "boot_loading");
    ASSERT_EQ(c.width, 800u);
    // Half the bullets lit: the left half of the row differs from the right.
    const ui::ColorRgba8 lit_color = placeholder_color(loading_screen_assets::boot_bullet);
    EXPECT_GT(count(c, 200, 460, 400, 490, lit_color, 8), 2000);
    EXPECT_LT(count(c, 405, 460, 600, 490, lit_color, 8), 100);
}

TEST_F(OverlayScreens, MatchLoadingTabs) {
    const MatchLoadingPresentation presentation;
    const auto map = shoot(presentation.build(joined(0), context()), "loading_map_tab");
    // The custom rules panel and its heading in cream.
    EXPECT_GT(count(map, 83, 216, 449, 236, cream), 30);
    const auto mode = shoot(presentation.build(joined(1), context()), "loading_mode_tab");
    EXPECT_GT(count(mode, 105, 360, 700, 440, {255, 255, 255, 255}, 10), 30);
    const auto scores = shoot(presentation.build(joined(2), context()), "loading_scores_tab");
    EXPECT_GT(count(scores, 96, 157, 420, 417, cream), 200);
}

TEST_F(OverlayScreens, ChatVoteAndEndOfGame) {
    GameChatModel chat;
    fill_parity_chat_fixture(chat);
    GameChatPresentation chat_presentation;
    chat_presentation.global_label = "Global chat:";
    const ChatMeasure measure = [this](std::string_view t, double size, std::string_view font) {
        return text.measure(t, size, font);
    };
    const auto c = shoot(chat_presentation.build(chat, extent, measure), "chat");
    EXPECT_GT(count(c, 12, 480, 400, 600, {255, 255, 255, 255}, 10), 50);
    EXPECT_GT(count(c, 12, 480, 400, 600, {255, 100, 100, 255}, 20), 20);

    GenericVotingModel voting;
    fill_parity_vote_fixture(voting);
    const auto v =
        shoot(GenericVotingPresentation{}.build(voting, extent, {"1", "2", "3"}), "vote");
    EXPECT_GT(count(v, 10, 200, 300, 400, cream), 100);

    MatchResultsModel results;
    network::Protocol168Roster roster;
    const ParityEndgameFixture fixture = fill_parity_endgame_fixture(results, roster);
    ChangeTeamServerState teams;
    teams.team1_name = fixture.team_names[0];
    teams.team2_name = fixture.team_names[1];
    teams.team1_score = fixture.team_scores[0];
    teams.team2_score = fixture.team_scores[1];
    teams.score_limit = fixture.score_limit;
    MatchResultsPresentation presentation;
    presentation.localize = [this](std::string_view key) { return text.localized(key); };
    const auto e = shoot(presentation.build(results, teams, "GameStats", roster, extent,
                                            {fixture.map_name, 0, true}),
                         "end_of_game");
    EXPECT_GT(count(e, 78, 494, 392, 542, {36, 51, 63, 255}, 6), 1000);   // blue award rows
    EXPECT_GT(count(e, 410, 494, 724, 542, {55, 63, 36, 255}, 6), 1000);  // green award rows
    EXPECT_EQ(count(e, 78, 542, 392, 558, {36, 51, 63, 255}, 6), 0);      // no fourth row
    // The bar at half opacity: its rank-green texts show through half blended.
    const ui::ColorRgba8 stroke =
        placeholder_color("png/ui/in_game_menus/view_game_stats_rankup_bar_stroke.png");
    const ui::ColorRgba8 half_green{static_cast<std::uint8_t>((stroke.r + 104) / 2),
                                    static_cast<std::uint8_t>((stroke.g + 173) / 2),
                                    static_cast<std::uint8_t>((stroke.b + 87) / 2), 255};
    EXPECT_GT(count(e, 74, 559, 727, 577, half_green, 12), 50);
}

}  // namespace
}  // namespace quarrion::frontend
