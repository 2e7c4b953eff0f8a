/*
 * Exercises the end-of-match overlay, from packets through the model to the draw list, along with
 * the fixtures that fill the overlays with sample data. Stats packets collect awards per team,
 * show picks a winner, and tick then plays the queued rank-ups one after another. The presentation
 * combines this model with the roster, which supplies player names and teams. Small rules for
 * labels, score text, the camera and screenshot paths are checked on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frontend/match/match_overlays.h"
#include "frontend/match/match_parity_fixtures.h"
#include "frontend/screens/match_menus/team_state.h"
#include "network/protocol168/packets/create_player.h"
#include "network/protocol168/packets/roster.h"

#include "tests/frontend/match/draw_list_probe.h"
#include "tests/support/strings.h"

namespace quarrion::frontend {
namespace {

// Entries are pairs that begin with the player id; the team applies to the packet as a whole.
network::GameStatsPacket stats(std::int32_t team, std::vector<network::GameStatEntry> entries) {
    return {team, std::move(entries)};
}

using testing::all;

TEST(MatchResultsModel, AwardsWinnerAndStaleResults) {
    MatchResultsModel results;
    // Team 1 is not accepted as a source of stats, so neither the awards nor the record of
    // reporting teams changes.
    results.apply(stats(1, {{1, 1}}));
    EXPECT_TRUE(results.awards.empty());
    EXPECT_EQ(results.stats_teams, 0);
    std::vector<network::GameStatEntry> many(300, {4, 2});
    many[0] = {4, 30};
    many[1] = {256, 1};
    results.apply(stats(2, many));
    // 300 entries are cut to 256, and the two unusual ones at the front do not stop the rest from
    // being stored.
    EXPECT_EQ(results.awards.size(), 256u);
    EXPECT_EQ(results.awards[0].team, 2);
    // Without an explicit winner, the single team that has sent stats is taken to be it. Once team
    // 3 reports as well, even with no entries, the choice is ambiguous and the winner becomes 0.
    results.show(std::nullopt);
    EXPECT_EQ(results.winner, 2);
    results.apply(stats(3, {}));
    results.show(std::nullopt);
    EXPECT_EQ(results.winner, 0);
    results.show(5);
    EXPECT_EQ(results.winner, 0);
    results.show(3);
    // Results that are already showing keep their winner; the later map end does not replace 3
    // with 2.
    results.on_map_ended(2);
    EXPECT_EQ(results.winner, 3);

    MatchResultsModel hidden;
    hidden.apply(stats(2, {{1, 1}}));
    // A zero before any points leaves the awards alone. After team 3 has scored, its own return to
    // zero is not enough: the awards go when team 2 reports zero as well, which marks a new match.
    hidden.observe_team_score(2, 0);
    hidden.observe_team_score(3, 5);
    hidden.observe_team_score(3, 0);
    EXPECT_FALSE(hidden.awards.empty());
    hidden.observe_team_score(2, 0);
    EXPECT_TRUE(hidden.awards.empty());

    GameChatModel chat;
    chat.begin(ChatChannel::team);
    chat.append_text("draft");
    GenericVotingModel voting;
    MatchResultsModel ended;
    // The map end closes the chat line and discards the draft. A winner of 7 is no playable team
    // and is stored as 0, but the overlay still opens.
    apply_map_ended_overlay_boundary(ended, chat, voting, 7);
    EXPECT_TRUE(ended.visible);
    EXPECT_EQ(ended.winner, 0);
    EXPECT_FALSE(chat.active);
    EXPECT_TRUE(chat.input.empty());
}

TEST(MatchResultsModel, RankUpsRunNewestFirstAndStayBounded) {
    MatchResultsModel results;
    results.apply(network::RankUpsPacket{{{1, 0, 10}, {3, 100, 200}}});
    results.show(2);
    // Zero, negative and NaN steps must not move the clock or start a rank-up.
    results.tick(0.0);
    results.tick(-1.0);
    results.tick(std::nan(""));
    EXPECT_FALSE(results.has_current_rank_up);
    results.tick(5.5);
    results.tick(0.01);
    ASSERT_TRUE(results.has_current_rank_up);
    // Steps are taken from the back of the queue, so the packet's last entry, reason 3, plays
    // first and reason 1 follows about 4.25 seconds later.
    EXPECT_EQ(results.current_rank_up.reason, 3);
    EXPECT_FALSE(results.last_rank_up);
    results.tick(4.25);
    results.tick(0.01);
    EXPECT_EQ(results.current_rank_up.reason, 1);
    EXPECT_TRUE(results.last_rank_up);

    struct Case {
        double time;
        bool present;
        double score;
    };
    // The time is set directly to sample the step from 0 to 10: the score still stands at 0 at
    // 0.75 seconds, has arrived at 10 by 2.25, and there is no frame at 4.25.
    for (const Case& c : {Case{0.75, true, 0.0}, Case{2.25, true, 10.0}, Case{4.25, false, 0.0}}) {
        results.rank_up_time = c.time;
        const auto frame = results.rank_up_frame();
        ASSERT_EQ(frame.has_value(), c.present) << c.time;
        if (frame) {
            EXPECT_DOUBLE_EQ(frame->score, c.score);
        }
    }

    // A hostile server sends rank-up packets without end: only the newest
    // steps are kept.
    MatchResultsModel flooded;
    network::RankUpsPacket packet;
    for (int i = 0; i < 251; ++i)
        packet.entries.push_back({1, i, i + 1});
    // 40 packets of 251 entries offer 10040 steps. The last entry of the last packet, with a
    // previous value of 250, must survive at the back.
    for (int n = 0; n < 40; ++n)
        flooded.apply(packet);
    EXPECT_EQ(flooded.rank_up_queue.size(), max_rank_up_steps);
    EXPECT_EQ(flooded.rank_up_queue.back().previous_value, 250);
}

TEST(MatchResultsModel, RulesAroundTheOverlay) {
    EXPECT_EQ(match_result_audio_stem(0, 2), "mu_win_game");
    EXPECT_EQ(match_result_audio_stem(2, 3), "mu_lose_game");
    EXPECT_EQ(retail_game_stat_award_label(-1), "Match Award");
    EXPECT_EQ(retail_game_stat_award_label(18).size(), 46u);
    EXPECT_EQ(retail_scoreboard_mode_title(6, false), "TDM_TITLE");
    EXPECT_EQ(retail_scoreboard_mode_title(11, true), "SCORES");
    // Values are rounded to the given decimals and then lose trailing zeros and a bare point:
    // 2.999 becomes 3.00 and then "3". NaN and infinity print as "0".
    const std::pair<double, std::string> texts[] = {{3.0000000001, "3"},
                                                    {2.5, "2.5"},
                                                    {2.999, "3"},
                                                    {1234.5678, "1234.568"},
                                                    {-7.0, "-7"},
                                                    {std::nan(""), "0"},
                                                    {std::numeric_limits<double>::infinity(), "0"}};
    for (const auto& [value, text] : texts)
        EXPECT_EQ(score_text(value, value == 1234.5678 ? 3 : 2), text);
    EXPECT_EQ(score_text(2.5, 3), "2.5");
    // With no decimals there is no point to stop at, so stripping zeros here would turn "10" into
    // "1".
    EXPECT_EQ(score_text(10.5, 0), "10");  // no zero of the integer part is stripped

    const std::vector<std::array<double, 3>> positions{{120, 180, 48}, {0, 0, 0}};
    const std::vector<std::array<double, 3>> orientations{{0, 90, 0}, {0, 0, 0}};
    // The stored angle of 90 becomes a yaw of -180. Over 7 seconds the camera drifts 5 units along
    // x, from 120 to 115, and y stays put.
    const auto start = resolve_match_result_camera(positions, orientations, 0, 0.0);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->position, (world::Vec3{120, 180, 48}));
    EXPECT_DOUBLE_EQ(start->yaw, -180.0);
    const auto later = resolve_match_result_camera(positions, orientations, 0, 7.0);
    ASSERT_TRUE(later);
    EXPECT_NEAR(later->position.x, 115.0, 1e-9);
    EXPECT_NEAR(later->position.y, 180.0, 1e-9);
    // No camera comes from the entry of zeros at index 1, from index 2 past the end, or from a NaN
    // time.
    EXPECT_FALSE(resolve_match_result_camera(positions, orientations, 1, 0.0));
    EXPECT_FALSE(resolve_match_result_camera(positions, orientations, 2, 0.0));
    EXPECT_FALSE(resolve_match_result_camera(positions, orientations, 0, std::nan("")));

    // The name is mapped to the spelling of the asset and the index is appended, so the second
    // result is "WW1" followed by 2, not a twelfth picture.
    EXPECT_EQ(retail_level_screenshot_asset("City Of Chicago", 0),
              "png/ui/level_screenshots/City of Chicago0.png");
    EXPECT_EQ(retail_level_screenshot_asset("20th-century town", 2),
              "png/ui/level_screenshots/WW12.png");
    // The name becomes part of a file path, so a dot, a slash, an empty name or one of 81
    // characters yields no asset.
    EXPECT_FALSE(retail_level_screenshot_asset("a.b", 0));
    EXPECT_FALSE(retail_level_screenshot_asset("../../x", 0));
    EXPECT_FALSE(retail_level_screenshot_asset(std::string(81, 'a'), 0));
    EXPECT_FALSE(retail_level_screenshot_asset("", 0));
}

TEST(MatchResultsPresentation, EndOfGameFixture) {
    MatchResultsModel results;
    network::Protocol168Roster roster;
    const ParityEndgameFixture fixture = fill_parity_endgame_fixture(results, roster);
    EXPECT_EQ(results.awards.size(), 8u);
    EXPECT_EQ(fixture.player_scores[2], 1963);
    ASSERT_NE(roster.player(8), nullptr);
    const auto frame = results.rank_up_frame();
    ASSERT_TRUE(frame);
    // The fixture stops the rank-up in mid-fade. The same values must reach the draw list below,
    // as 500 permille on the bar and as the 2440 in the totals text.
    EXPECT_DOUBLE_EQ(frame->opacity, 0.5);
    EXPECT_DOUBLE_EQ(frame->score, 2440.0);

    MatchResultsPresentation presentation;
    const ui::DrawList list =
        presentation.build(results, parity_endgame_team_state(fixture), "GameStats", roster,
                           {800, 600}, {fixture.map_name, 0, false});
    std::size_t award_rows = 0;
    bool bar_at_half = false;
    bool totals = false;
    for (const auto* s : all<ui::SpriteDrawCommand>(list)) {
        // The white strips 16 high are the award rows; six of them are drawn although the model
        // holds eight awards.
        if (s->asset == "png/high/white.png" && s->rect.height == 16) ++award_rows;
        if (s->asset == "png/ui/in_game_menus/view_game_stats_rankup_bar_stroke.png")
            bar_at_half = s->opacity_permille == 500;
    }
    for (const auto* t : all<ui::TextDrawCommand>(list))
        totals |= t->text.find("2440 / ") != std::string::npos;
    EXPECT_EQ(award_rows, 6u);
    EXPECT_TRUE(bar_at_half);
    EXPECT_TRUE(totals);
    // The panel sits a margin inside the 800 x 600 canvas, and all it carries
    // stays on it.
    const auto* panel = all<ui::SpriteDrawCommand>(list).at(0);
    // The panel has to be the first sprite, because its bottom edge is the limit for the checks
    // that follow.
    ASSERT_EQ(panel->asset, "png/ui/in_game_menus/view_game_stats_content_framesy.png");
    const double panel_bottom = panel->rect.y + panel->rect.height;
    EXPECT_LE(panel_bottom, 600.0 - 4.0);
    for (const auto* s : all<ui::SpriteDrawCommand>(list)) {
        // Sprites in another coordinate space are skipped, as their positions cannot be compared
        // with the panel's.
        if (s->space == ui::CoordinateSpace::Canvas) {
            EXPECT_LE(s->rect.y + s->rect.height, panel_bottom) << s->asset;
        }
    }
    for (const auto* t : all<ui::TextDrawCommand>(list))
        EXPECT_LE(t->rect.y + t->rect.height, panel_bottom) << t->text;

    MatchResultsModel hidden;
    EXPECT_TRUE(presentation.build(hidden, {}, "GameStats", roster, {800, 600}, {}).empty());
}

TEST(ParityFixtures, ChatAndVote) {
    GameChatModel chat;
    // This entry must be gone afterwards, which shows that the fixture replaces the feed instead
    // of adding to it.
    chat.add("stale", {});
    fill_parity_chat_fixture(chat);
    ASSERT_EQ(chat.entries.size(), 3u);
    EXPECT_EQ(chat.entries[0].color, (ui::ColorRgba8{255, 100, 100, 255}));
    EXPECT_EQ(chat.entries[1].runs[0].color, (ui::ColorRgba8{137, 179, 44, 255}));
    EXPECT_EQ(chat.entries[2].runs[0].text, "Cedar: ");
    EXPECT_TRUE(chat.active);
    EXPECT_EQ(chat.input, "Meet at the bridge");

    GenericVotingModel voting;
    fill_parity_vote_fixture(voting);
    ASSERT_EQ(voting.options.size(), 3u);
    EXPECT_EQ(voting.options[0].label, "City of Chicago");
    EXPECT_EQ(voting.options[2].votes, 1);
    EXPECT_EQ(voting.title, "VOTE MAP");
    // The fixture leaves the vote open, so its third row can still be cast.
    EXPECT_TRUE(voting.cast(2));
}

TEST(MatchResultsPresentation, ColumnsFollowPlayerTeamsAndNamesStayLiteral) {
    network::Protocol168Roster roster;
    for (std::uint8_t id = 1; id <= 5; ++id) {
        network::CreatePlayerPacket player;
        player.player_id = id;
        // Odd ids join team 2 and even ids team 3. Player 1 carries the same text that is passed
        // to build below, to show that a name is drawn literally and not looked up as a key.
        player.team = id % 2 == 0 ? 3 : 2;
        player.name = id == 1 ? "GameStats" : quarrion::testing::numbered("P", id);
        player.orientation = {1.0f, 0.0f, 0.0f};
        player.loadout = {17};
        ASSERT_TRUE(roster.apply(player, nullptr));
    }
    MatchResultsModel results;
    // Team 0 leaves the column to each player's roster team. The awards arrive as 1, 2, 3, 9, 5, 4
    // and are drawn as 1, 3, 5 for team 2, then 2, 4 for team 3.
    results.apply(stats(0, {{1, 1}, {2, 2}, {3, 3}, {9, 4}, {5, 5}, {4, 6}}));
    results.show(2);
    const ui::DrawList list =
        MatchResultsPresentation{}.build(results, {}, "GameStats", roster, {800, 600}, {});
    std::vector<std::string> names;
    // Font size and cell width together single out the name cells from the other texts in the
    // list.
    for (const auto* t : all<ui::TextDrawCommand>(list))
        if (t->size == 11.0 && t->rect.width == 86.06) names.push_back(t->text);
    // Player 9 is in no roster and its award names no team: it is not shown.
    EXPECT_EQ(names, (std::vector<std::string>{"LITERAL|GameStats", "LITERAL|P3", "LITERAL|P5",
                                               "LITERAL|P2", "LITERAL|P4"}));
}

}  // namespace
}  // namespace quarrion::frontend
