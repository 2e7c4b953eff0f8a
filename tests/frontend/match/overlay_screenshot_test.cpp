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
#include "render/gpu/image_decode.h"
#include "tests/frontend/ui_text/window_text_fixture.h"

namespace quarrion::frontend {
namespace {

ui::ColorRgba8 placeholder_color(std::string_view asset) {
    const std::size_t h = std::hash<std::string_view>{}(asset);
    return {static_cast<std::uint8_t>(60 + h % 160), static_cast<std::uint8_t>(60 + (h >> 8) % 160),
            static_cast<std::uint8_t>(60 + (h >> 16) % 160), 255};
}

class OverlayScreens : public testing::WindowTextFixture {
protected:
    OverlayScreens() : WindowTextFixture(800, 600, "Quarrion overlay screens") {}

    void SetUp() override {
        WindowTextFixture::SetUp();
        if (const char* out = std::getenv("QUARRION_SCREENSHOT_DIR"))
            output = out;
        else
            output = dir.path() / "screens";
        std::filesystem::create_directories(output);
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
        const render::BackbufferCapture taken = capture(
            [&] {
                bool ok = true;
                for (const ui::DrawCommand& command : list.commands()) {
                    if (const auto* s = std::get_if<ui::SpriteDrawCommand>(&command))
                        ok = sprites.prepare_sprite(*s) && ok;
                    else if (const auto* t = std::get_if<ui::TextDrawCommand>(&command))
                        ok = text.prepare_text(*t) && ok;
                }
                text.trim_text_textures();
                return ok;
            },
            [&] {
                bool ok = true;
                for (const ui::DrawCommand& command : list.commands()) {
                    if (const auto* s = std::get_if<ui::SpriteDrawCommand>(&command))
                        ok = sprites.draw_sprite(*s) && ok;
                    else if (const auto* t = std::get_if<ui::TextDrawCommand>(&command))
                        ok = text.draw_text(*t) && ok;
                }
                return ok;
            });
        const auto png = gpu::encode_png_rgba8(taken.rgba, taken.width, taken.height);
        quarrion::testing::write_file(output / (name + ".png"),
                                      std::string(png.begin(), png.end()));
        return taken;
    }

    // Pixels in the box close to the colour.
    static int count(const render::BackbufferCapture& c, int x0, int y0, int x1, int y1,
                     ui::ColorRgba8 color, int tolerance = 40) {
        return WindowTextFixture::count(c, x0, y0, x1, y1, [&](int r, int g, int b) {
            return std::abs(r - color.r) <= tolerance && std::abs(g - color.g) <= tolerance &&
                   std::abs(b - color.b) <= tolerance;
        });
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
    const ChangeTeamServerState teams = parity_endgame_team_state(fixture);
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
