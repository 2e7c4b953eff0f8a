/*
 * Chooses the sentence that sums up a finished match and fills in the team names. The way the
 * match ended selects the text, and the winner comes from the scores, the decided team or the
 * outcome itself. Each text is looked up by key first and falls back to the built-in English.
 */
#include "frontend/screens/match_menus/match_result_message.h"

#include <array>
#include <cstddef>
#include <span>

#include "frontend/hud/retail_template.h"
#include "frontend/screens/match_menus/team_state.h"

namespace quarrion::frontend {

namespace {

struct ResultText {
    std::string_view key;
    std::string_view fallback;
};

constexpr ResultText drawn{"GAME_DRAWN", "Draw!"};
constexpr ResultText team_wins{"TEAM_DEFEAT", "{0} wins!"};
constexpr ResultText end_of_map{"END_OF_MAP", "End of map. Next map incoming..."};
constexpr ResultText base_destroyed{"BASE_DESTROYED", "{0} destroyed {1} base!"};
constexpr ResultText zombies_win{"ZOMBIE_WIN", "Zombie virus has claimed all survivors!"};
constexpr ResultText survivors_win{"SURVIVOR_WIN",
                                   "Zombie outbreak contained! Survivors receive a score bonus!"};

enum class Winner : std::uint8_t { none, first, second };

// The key coming back unchanged counts as untranslated, so a raw key is not shown to the player.
std::string text_of(const ResultText& text,
                    const std::function<std::string(std::string_view)>& lookup) {
    if (lookup) {
        std::string translated = lookup(text.key);
        if (!translated.empty() && translated != text.key) {
            return translated;
        }
    }
    return std::string(text.fallback);
}

// A tie gives none, which lets the caller turn to the decided team.
Winner by_score(const ChangeTeamServerState& state) {
    if (state.team1_score > state.team2_score) {
        return Winner::first;
    }
    if (state.team2_score > state.team1_score) {
        return Winner::second;
    }
    return Winner::none;
}

Winner by_team(int winner_team) {
    if (winner_team == second_team_id) {
        return Winner::second;
    }
    if (winner_team == first_team_id) {
        return Winner::first;
    }
    return Winner::none;
}

}  // namespace

std::string retail_match_result_message(
    const ChangeTeamServerState& state, std::optional<std::uint8_t> outcome, int winner_team,
    const std::function<std::string(std::string_view)>& lookup) {
    // {0} the winning team's name and, for the base message, {1} the other's.
    const auto message = [&](const ResultText& text, Winner winner) {
        // Without a winner the draw text replaces the requested one, even for a destroyed base.
        if (winner == Winner::none) {
            return text_of(drawn, lookup);
        }
        const bool first = winner == Winner::first;
        // The winner comes first. At 3 to 5 with outcome 2, {0} is the second team's name and {1}
        // the first's.
        const std::array<std::string, 2> names{first ? state.team1_name : state.team2_name,
                                               first ? state.team2_name : state.team1_name};
        // Compares addresses, not contents, so the constant itself must be passed in; a copy of
        // base_destroyed would get only one name.
        const std::size_t count = &text == &base_destroyed ? 2 : 1;
        return fill_retail_template_once(text_of(text, lookup),
                                         std::span<const std::string>(names.data(), count));
    };
    const Winner scores = by_score(state);
    const Winner decided = by_team(winner_team);
    // An absent outcome becomes 5, which has no case and so shares the default with unknown
    // values.
    switch (outcome.value_or(5)) {
        case 0:
            return text_of(end_of_map, lookup);
        case 1:
            // Scores come before the decided team here, while the default reverses that. At 3 to 5
            // with winner_team 2, outcome 1 names the second team and an absent outcome the first.
            return message(team_wins, scores != Winner::none ? scores : decided);
        case 2:
            return message(base_destroyed, scores != Winner::none ? scores : decided);
        case 3:
            return text_of(zombies_win, lookup);
        case 4:
            return text_of(survivors_win, lookup);
        case 6:
            // The outcome names the winner itself, so scores and winner_team are ignored.
            return message(team_wins, Winner::first);
        case 7:
            return message(team_wins, Winner::second);
        case 8:
            return text_of(drawn, lookup);
        default:
            return message(team_wins, decided != Winner::none ? decided : scores);
    }
}

}  // namespace quarrion::frontend
