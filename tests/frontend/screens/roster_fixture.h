#pragma once
// Team snapshots for the team list tests: players named prefix + 1, 2, ...
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/screens/match_menus/team_state.h"

namespace quarrion::frontend::test {

inline std::vector<TeamRosterPlayer> named(const std::string& prefix, std::size_t count,
                                           std::uint8_t first_id) {
    std::vector<TeamRosterPlayer> rows(count);
    for (std::size_t i = 0; i < count; ++i) {
        rows[i].name = prefix + std::to_string(i + 1);
        rows[i].player_id = static_cast<std::uint8_t>(first_id + i);
    }
    return rows;
}

// First team "a" (ids from 0), second "b" (from 40), spectators "s" (from 80).
inline ChangeTeamServerState teams(std::size_t first, std::size_t second, std::size_t spectators) {
    ChangeTeamServerState state;
    state.team1_players = named("a", first, 0);
    state.team2_players = named("b", second, 40);
    state.spectators = named("s", spectators, 80);
    return state;
}

}  // namespace quarrion::frontend::test
