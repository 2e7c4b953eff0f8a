/*
 * Checks the data side of the team screens: roster order, stock team names, the default server
 * state and the sentence shown when a match ends. sorted_roster and localize_stock_team_name work
 * on plain values. retail_match_result_message combines team names and scores with an optional
 * outcome, a winner and a text lookup, so the tests vary those inputs against the finished
 * sentence.
 */
#include "frontend/screens/match_menus/team_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frontend/screens/match_menus/match_result_message.h"

namespace quarrion::frontend {
namespace {

TeamRosterPlayer row(std::int32_t score, std::uint8_t id, std::string name = "p") {
    TeamRosterPlayer player;
    player.score = score;
    player.player_id = id;
    player.name = std::move(name);
    return player;
}

struct RosterOrderCase {
    std::vector<TeamRosterPlayer> rows;
    std::vector<std::string> names_in_order;
};

TEST(TeamState, RosterOrderIsScoreThenIdThenBytesOfTheName) {
    // Higher scores come first, then lower ids, then the name by bytes: B before a, and a before
    // ab. The last case needs bytes compared as unsigned, since 0xC3 is 195 and must come after z
    // at 122.
    const std::vector<RosterOrderCase> cases = {
        {{row(5, 9, "a"), row(12, 4, "b"), row(5, 2, "c")}, {"b", "c", "a"}},
        {{row(-1, 0, "neg"), row(0, 100, "zero")}, {"zero", "neg"}},
        {{row(1, 1, "ab"), row(1, 1, "a"), row(1, 1, "b"), row(1, 1, "B")}, {"B", "a", "ab", "b"}},
        {{row(1, 1, "\xc3\xa9"), row(1, 1, "z")}, {"z", "\xc3\xa9"}},
    };
    for (const RosterOrderCase& c : cases) {
        std::vector<std::string> names;
        for (const TeamRosterPlayer& player : sorted_roster(c.rows)) {
            names.push_back(player.name);
        }
        EXPECT_EQ(names, c.names_in_order);
    }
}

TEST(TeamState, FullyEqualRowsKeepTheirInputOrder) {
    TeamRosterPlayer first = row(3, 7, "same");
    TeamRosterPlayer second = first;
    // The ping is not part of the order, so it can tell the two equal rows apart after sorting.
    first.ping = 1;
    second.ping = 2;
    const auto sorted = sorted_roster({first, second, row(9, 1)});
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[1].ping, 1);
    EXPECT_EQ(sorted[2].ping, 2);
}

TEST(TeamState, StockTeamNamesAreWordsAndEverythingElseStays) {
    // Only the exact key is replaced: lower case or a trailing space keeps the text as it is.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"TEAM1_COLOR", "Blue"},          {"TEAM2_COLOR", "Green"},
        {"TEAM_NEUTRAL", "Neutral"},      {"team1_color", "team1_color"},
        {"TEAM1_COLOR ", "TEAM1_COLOR "}, {"", ""},
        {"Red Squad", "Red Squad"},
    };
    for (const auto& [name, shown] : cases) {
        EXPECT_EQ(localize_stock_team_name(name), shown) << name;
    }
}

TEST(TeamState, DefaultStateShowsBothStockTeamsWithNobody) {
    const ChangeTeamServerState state;
    EXPECT_EQ(state.team1_name, "Blue Team");
    EXPECT_EQ(state.team2_name, "Green Team");
    EXPECT_TRUE(state.team1_players.empty() && state.team2_players.empty());
    EXPECT_EQ(state.team1_score, 0);
    EXPECT_EQ(state.team2_score, 0);
    EXPECT_TRUE(state.team1_shows_score && state.team2_shows_score && state.team1_shows_limit &&
                state.team2_shows_limit);
    EXPECT_FALSE(state.forced_team.has_value());
}

struct ResultCase {
    std::optional<std::uint8_t> outcome;
    int winner;
    std::int32_t score1;
    std::int32_t score2;
    std::string message;
};

TEST(MatchResultMessage, ChoosesTheMessageAndTheWinner) {
    // Teams are 2 and 3, and winner 0 names neither. Without an outcome, or with 5, a given winner
    // beats the scores, which decide only if there is none. Outcomes 1 and 2 do the reverse: 50 to
    // 10 makes Blue win despite winner 3, which counts only at 10 to 10. Outcomes 6, 7 and 8 give
    // Blue, Green and a draw even against the scores and the winner.
    const std::vector<ResultCase> cases = {
        {std::nullopt, 0, 10, 10, "Draw!"},
        {std::nullopt, 3, 50, 10, "Green Team wins!"},
        {std::nullopt, 0, 50, 10, "Blue Team wins!"},
        {5, 2, 0, 10, "Blue Team wins!"},
        {9, 0, 0, 10, "Green Team wins!"},
        {0, 3, 1, 2, "End of map. Next map incoming..."},
        {1, 3, 50, 10, "Blue Team wins!"},
        {1, 3, 10, 10, "Green Team wins!"},
        {1, 0, 10, 10, "Draw!"},
        {2, 0, 5, 12, "Green Team destroyed Blue Team base!"},
        {2, 0, 5, 5, "Draw!"},
        {2, 2, 5, 5, "Blue Team destroyed Green Team base!"},
        {3, 0, 0, 0, "Zombie virus has claimed all survivors!"},
        {4, 0, 0, 0, "Zombie outbreak contained! Survivors receive a score bonus!"},
        {6, 3, 0, 9, "Blue Team wins!"},
        {7, 2, 9, 0, "Green Team wins!"},
        {8, 2, 9, 0, "Draw!"},
    };
    for (const ResultCase& c : cases) {
        ChangeTeamServerState state;
        state.team1_score = c.score1;
        state.team2_score = c.score2;
        EXPECT_EQ(retail_match_result_message(state, c.outcome, c.winner, {}), c.message)
            << "outcome " << (c.outcome ? int(*c.outcome) : -1) << " winner " << c.winner;
    }
}

TEST(MatchResultMessage, UntranslatedKeysFallBackAndTranslationsPlaceTheName) {
    ChangeTeamServerState state;
    state.team1_score = 3;
    const auto as_key = [](std::string_view key) { return std::string(key); };
    const auto empty = [](std::string_view) { return std::string(); };
    const auto german = [](std::string_view key) {
        return key == "TEAM_DEFEAT" ? std::string("Sieg: {0}") : std::string();
    };
    // A lookup that returns the key itself or nothing counts as untranslated and gives the English
    // text; a real translation gets the winner's name at {0}.
    EXPECT_EQ(retail_match_result_message(state, 1, 0, as_key), "Blue Team wins!");
    EXPECT_EQ(retail_match_result_message(state, 1, 0, empty), "Blue Team wins!");
    EXPECT_EQ(retail_match_result_message(state, 1, 0, german), "Sieg: Blue Team");
}

TEST(MatchResultMessage, PlaceholdersInsideTeamNamesAreShownAsWritten) {
    ChangeTeamServerState state;
    state.team1_name = "{1}";
    state.team2_name = "{0}";
    state.team1_score = 2;
    // Both names must be filled in one pass. Replacing {0} first and then {1} would also rewrite
    // the inserted name and give {0} destroyed {0} base!
    EXPECT_EQ(retail_match_result_message(state, 2, 0, {}), "{1} destroyed {0} base!");
    EXPECT_EQ(retail_match_result_message(state, 1, 0, {}), "{1} wins!");
}

}  // namespace
}  // namespace quarrion::frontend
