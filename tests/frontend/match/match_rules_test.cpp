/*
 * Checks the rules behind the match screens that need no window: when a kick vote may start and
 * how its two-step picker moves, how a score becomes a level, what the match creation catalogue
 * holds, and how a roster turns into two team lists. The expected values are mostly literals, so a
 * changed table or formula shows up as a wrong number. The tests share no state with each other,
 * but the picker and roster tests run several steps on one object, so the order of calls inside
 * them matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frontend/screens/create_match/create_match_rules.h"
#include "frontend/match/kick_vote_rules.h"
#include "frontend/match/retail_progression.h"
#include "frontend/match/team_roster_state.h"
#include "network/protocol168/packets/create_player.h"
#include "network/protocol168/packets/roster.h"

namespace quarrion::frontend {
namespace {

TEST(KickVoteRules, RefusalWaitAndRequest) {
    // The refusals have an order: this spectator also has too few players for a vote, and the
    // spectator answer wins.
    EXPECT_EQ(evaluate_kick_vote({true, 2, false, std::nullopt}), KickVoteDenial::spectator);
    EXPECT_EQ(evaluate_kick_vote({false, 2, false, std::nullopt}),
              KickVoteDenial::not_enough_players);
    EXPECT_EQ(evaluate_kick_vote({false, 3, true, std::nullopt}), KickVoteDenial::vote_in_progress);
    EXPECT_EQ(evaluate_kick_vote({false, 3, false, 59.9}), KickVoteDenial::too_soon);
    EXPECT_EQ(evaluate_kick_vote({false, 3, false, 60.0}), KickVoteDenial::allowed);
    // A NaN elapsed time is allowed here, although the wait shown for NaN below is the full 60
    // seconds.
    EXPECT_EQ(evaluate_kick_vote({false, 3, false, std::nan("")}), KickVoteDenial::allowed);
    // The wait is 60 minus the elapsed seconds, shown as a whole number: 12.2 leaves 47.8 and
    // gives 48. It stays at 1 even when 60 seconds have passed, infinity and NaN count as nothing
    // elapsed, and a huge negative time saturates instead of overflowing the int.
    const std::pair<double, int> waits[] = {{0, 60},
                                            {59.5, 1},
                                            {60, 1},
                                            {12.2, 48},
                                            {std::numeric_limits<double>::infinity(), 60},
                                            {std::nan(""), 60},
                                            {-1e300, std::numeric_limits<int>::max()}};
    for (const auto& [since, wait] : waits)
        EXPECT_EQ(kick_vote_wait_seconds(since), wait) << since;
    // After the leading 48 come the two ids in argument order, then the numeric value of the
    // reason, which is 2 for Abuse.
    EXPECT_EQ(encode_initiate_kick(7, 12, KickVoteReason::Abuse),
              (std::array<std::uint8_t, 4>{48, 7, 12, 2}));
    EXPECT_EQ(retail_kick_reason_key(KickVoteReason::Hacking), "KICK_REASON_HACKING");
    // The casts make values with no matching key; the lookup must answer them with an empty
    // string.
    EXPECT_EQ(retail_kick_reason_key(static_cast<KickVoteReason>(3)), "");
    EXPECT_EQ(retail_kick_denial_key(KickVoteDenial::allowed), "");
    EXPECT_EQ(retail_kick_denial_key(static_cast<KickVoteDenial>(5)), "");
}

TEST(KickVoteRules, SelectionPlayerThenReason) {
    KickVoteSelectModel model;
    model.open({{3, "a"}, {9, "b"}, {4, "c"}});
    // The cursor wraps both ways over the three rows: -1 from row 0 lands on row 2, and 4 more
    // from there is 6, which wraps to row 0.
    model.move(-1);
    EXPECT_EQ(model.cursor, 2);
    model.move(4);
    EXPECT_EQ(model.cursor, 0);
    // Row 3 is one past the end. It yields no choice and must leave the stage as it was, both here
    // and in the reason list below.
    EXPECT_FALSE(model.choose(3));
    EXPECT_EQ(model.stage, 1);
    EXPECT_FALSE(model.choose(1));
    EXPECT_EQ(model.stage, 2);
    EXPECT_FALSE(model.choose(3));
    EXPECT_EQ(model.stage, 2);
    // The finished choice joins the player of the first stage, row 1 with id 9, to the reason of
    // the second, then resets the model.
    EXPECT_EQ(model.choose(1), (KickVoteChoice{9, KickVoteReason::Hacking}));
    EXPECT_EQ(model.stage, 0);
    EXPECT_TRUE(model.candidates.empty());

    // With no candidates there is no valid row, so moving, choosing and going back must all be
    // harmless.
    model.open({});
    EXPECT_EQ(model.row_count(), 0u);
    model.move(1);
    EXPECT_FALSE(model.choose(0));
    model.back();
    EXPECT_EQ(model.stage, 0);
}

TEST(RetailProgression, LevelCurveAndReasonLabels) {
    const double thresholds[] = {20, 63, 172, 413, 918, 1951, 4040, 8241, 16666, 33539};
    for (int level = 1; level <= 10; ++level) {
        // A score exactly on a threshold still belongs to the level it ends: 20 is level 1 at 100
        // percent, not level 2 at 0.
        const auto at = calculate_retail_progression_level(thresholds[level - 1], 10, 1.15);
        EXPECT_EQ(at.level, level);
        EXPECT_DOUBLE_EQ(at.end_threshold, thresholds[level - 1]);
        EXPECT_DOUBLE_EQ(at.percent, 100.0);
    }
    EXPECT_EQ(calculate_retail_progression_level(std::nan(""), -1, 0).level, 1);
    // Levels stop at 100, whose end threshold is the largest double, so no finite score lies past
    // it.
    const auto ended = calculate_retail_progression_level(1e300, 10, 1.15);
    EXPECT_EQ(ended.level, 100);
    EXPECT_EQ(ended.end_threshold, std::numeric_limits<double>::max());

    EXPECT_EQ(retail_profile_stats().size(), 182u);
    EXPECT_FALSE(retail_progression_for_stat(159, 5));      // no curve
    EXPECT_FALSE(retail_progression_for_stat(2, 5));        // not a stat
    const auto kills = retail_progression_for_stat(1, 51);  // base 25: 50, then 104
    ASSERT_TRUE(kills);
    EXPECT_EQ(kills->level, 2);
    EXPECT_DOUBLE_EQ(kills->start_threshold, 50);

    EXPECT_EQ(retail_score_reason_label(1), "TDM_Kill");
    EXPECT_EQ(retail_score_reason_label(2), "TDM_Suicide");
    EXPECT_EQ(retail_score_reason_label(250), "SPECIALIST_AutoPistol_Kills");
    // Ids without a label fall back to STAT_ and the number. 221 shows that such gaps also occur
    // between labelled ids.
    EXPECT_EQ(retail_score_reason_label(0), "STAT_0");
    EXPECT_EQ(retail_score_reason_label(221), "STAT_221");
    EXPECT_EQ(retail_score_reason_label(300), "STAT_300");
}

TEST(CreateMatchRules, CatalogueOrderAndCategories) {
    const auto rules = retail_create_match_rules();
    // An assertion, because the indexing below would run past the end of a shorter catalogue.
    ASSERT_EQ(rules.size(), 98u);
    EXPECT_EQ(rules[0].key, "RULE_ENABLE_BLOCKS");
    EXPECT_EQ(rules[20].category, "CLASSES");
    EXPECT_EQ(rules[97].key, "RULE_BOMB_FUSE_TIME");
    EXPECT_EQ(rules[97].category, "oc");
    // Compares each pair once, 98 * 97 / 2 = 4753 in all, since two rules with one key could not
    // be told apart.
    for (std::size_t i = 0; i < rules.size(); ++i)
        for (std::size_t j = i + 1; j < rules.size(); ++j)
            EXPECT_NE(rules[i].key, rules[j].key);
}

TEST(TeamRosterState, NamesLocalTeamAndRows) {
    network::Protocol168Roster roster;
    // Pairs of player id and team. Team 2 fills the first list with players 1 and 5, team 3 the
    // second with player 2; teams 0 and 1 appear in neither.
    const std::pair<std::uint8_t, std::uint8_t> players[] = {
        {1, 2}, {2, 3}, {3, 1}, {4, 0}, {5, 2}};
    for (const auto& [id, team] : players) {
        network::CreatePlayerPacket player;
        player.player_id = id;
        player.team = team;
        player.role_code = 7;
        player.name = "p" + std::to_string(id);
        player.orientation = {1.0f, 0.0f, 0.0f};
        player.loadout = {17};
        ASSERT_TRUE(roster.apply(player, nullptr));
    }
    std::array<std::int32_t, 128> scores{};
    std::array<bool, 128> known{};
    scores[5] = 900;
    known[5] = true;
    scores[1] = 77;  // never arrived: not known
    // The sources hold plain pointers to the roster and both arrays, which therefore have to
    // outlive each build.
    LiveTeamRosterSources sources;
    sources.teams.team1_name = "TEAM1_COLOR";
    sources.teams.team2_name = "Red team";
    sources.teams.team1_score = 12;
    sources.roster = &roster;
    sources.player_scores = &scores;
    sources.player_score_known = &known;
    sources.local_player_id = 2;
    sources.local_server_running = true;
    // Returning the key unchanged stands for a missing translation, which is why TEAM1_COLOR ends
    // up as the built-in "Blue" below.
    sources.localized_text = [](std::string_view key) { return std::string(key); };

    ChangeTeamServerState state = build_team_roster_state(sources, false);
    EXPECT_EQ(state.team1_name, "Blue");
    EXPECT_EQ(state.team2_name, "Red team");
    EXPECT_EQ(state.team1_score, 12);
    EXPECT_EQ(state.local_team, 3);
    ASSERT_EQ(state.team1_players.size(), 2u);
    // Player 1 has 77 in the score array but is not marked as known, so the row shows 0.
    EXPECT_EQ(state.team1_players[0].score, 0);
    EXPECT_EQ(state.team1_players[1].score, 900);
    EXPECT_EQ(state.team1_players[1].name_style, 7);
    ASSERT_EQ(state.team2_players.size(), 1u);
    EXPECT_TRUE(state.team2_players[0].leader);
    EXPECT_FALSE(state.team1_players[0].leader);

    state = build_team_roster_state(sources, true);
    // While joining, the local team is left unset even though the roster still has player 2 on
    // team 3.
    EXPECT_EQ(state.local_team, no_team_id);
    EXPECT_TRUE(state.joining);

    const auto translated = [](std::string_view key) {
        return key == "TEAM1_COLOR" ? std::string("Bleu")
                                    : std::string("Readable ") + std::string(key);
    };
    EXPECT_EQ(resolve_team_name("TEAM1_COLOR", true, translated), "Bleu");
    EXPECT_EQ(resolve_team_name("RED_TEAM", false, translated), "Readable RED_TEAM");
    EXPECT_EQ(resolve_team_name("123", false, [](std::string_view k) { return std::string(k); }),
              "123");
    EXPECT_EQ(
        resolve_team_name("TEAM2_COLOR", false, [](std::string_view) { return std::string(); }),
        "Green");
    // This translator would answer "Readable lower case", so getting the text back unchanged shows
    // that it was not treated as a key. The empty name is kept in the same way.
    EXPECT_EQ(resolve_team_name("lower case", true, translated), "lower case");
    EXPECT_EQ(resolve_team_name("", true, translated), "");
}

}  // namespace
}  // namespace quarrion::frontend
