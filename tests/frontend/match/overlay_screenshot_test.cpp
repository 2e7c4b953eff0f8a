// The loading screens and the match overlays drawn by the OpenGL backend in a
// real window, over placeholder pictures the test writes itself. Each frame is
// also written as a PNG, to QUARRION_SCREENSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <memory>

#include "frontend/match/loading_presentation.h"
#include "frontend/match/match_overlays.h"
#include "frontend/match/match_parity_fixtures.h"
#include "frontend/screens/match_menus/team_state.h"
#include "network/protocol168/packets/roster.h"
#include "tests/frontend/ui_text/screen_capture_fixture.h"

namespace quarrion::frontend {
namespace {

using testing::placeholder_color;

// Each test builds a draw list, renders it with shoot and counts pixels of a known colour inside a
// box. The boxes are fixed coordinates for this 800 by 600 window, so a different size or layout
// moves the content out of them.
class OverlayScreens : public testing::ScreenCaptureFixture {
protected:
    OverlayScreens() : ScreenCaptureFixture(800, 600, "Quarrion overlay screens") {}

    LoadingPresentationContext context() {
        // The callback captures the fixture, so the context must not be used after the test ends.
        return {extent, 1000, false, [this](std::string_view key) { return text.localized(key); }};
    }

    // Takes a loading model through a join up to 60 percent of the map and returns its snapshot
    // with the given tab selected: 0 for the map, 1 for the mode, 2 for the scores.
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
        // Scrolling comes after the selection and applies to the scores tab alone.
        if (tab == 2) model.scroll_scores(5);
        return model.snapshot();
    }

    std::filesystem::path output;
    std::set<std::string> written;
};

// Headings, score lines and vote text are found by counting pixels of this colour.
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
    // The left box holds 200 * 30 = 6000 pixels, of which over 2000 must have the lit colour; the
    // right one holds 5850 and may have fewer than 100. The limits leave room for gaps between
    // bullets and for blended edges.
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
    // The box covers 324 * 260 = 84240 pixels, so 200 proves that text is present without fixing
    // its exact shape.
    EXPECT_GT(count(scores, 96, 157, 420, 417, cream), 200);
}

TEST_F(OverlayScreens, ChatVoteAndEndOfGame) {
    GameChatModel chat;
    fill_parity_chat_fixture(chat);
    GameChatPresentation chat_presentation;
    chat_presentation.global_label = "Global chat:";
    // Chat layout needs text widths, and they come from the same fixture text object that supplies
    // the localized strings.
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
    // Fills both the results and the roster, so it has to run before the team state and the
    // presentation read them.
    const ParityEndgameFixture fixture = fill_parity_endgame_fixture(results, roster);
    const ChangeTeamServerState teams = parity_endgame_team_state(fixture);
    MatchResultsPresentation presentation;
    presentation.localize = [this](std::string_view key) { return text.localized(key); };
    const auto e = shoot(presentation.build(results, teams, "GameStats", roster, extent,
                                            {fixture.map_name, 0, true}),
                         "end_of_game");
    EXPECT_GT(count(e, 78, 494, 392, 542, {36, 51, 63, 255}, 6), 1000);   // blue award rows
    EXPECT_GT(count(e, 410, 494, 724, 542, {55, 63, 36, 255}, 6), 1000);  // green award rows
    // The three rows above span 494 to 542, 16 pixels each. This box is the next 16 pixels, where
    // a fourth row would start.
    EXPECT_EQ(count(e, 78, 542, 392, 558, {36, 51, 63, 255}, 6), 0);      // no fourth row
    // The bar at half opacity: its rank-green texts show through half blended.
    const ui::ColorRgba8 stroke =
        placeholder_color("png/ui/in_game_menus/view_game_stats_rankup_bar_stroke.png");
    // Averages each channel of the bar with the text colour 104, 173, 87. A bar channel of 200
    // gives (200 + 104) / 2 = 152 for red. The sums are computed as int, so they can pass 255
    // before the division.
    const ui::ColorRgba8 half_green{static_cast<std::uint8_t>((stroke.r + 104) / 2),
                                    static_cast<std::uint8_t>((stroke.g + 173) / 2),
                                    static_cast<std::uint8_t>((stroke.b + 87) / 2), 255};
    EXPECT_GT(count(e, 74, 559, 727, 577, half_green, 12), 50);
}

}  // namespace
}  // namespace quarrion::frontend
