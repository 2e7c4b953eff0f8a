#pragma once
// The team view of a live match that the team menus, the scoreboard, the
// kick vote and the results read, built from the roster and the scores.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/screens/match_menus/team_state.h"

namespace quarrion::network {
class Protocol168Roster;
}

namespace quarrion::frontend {

// What the frontend keeps of the live match beside the roster.
struct LiveTeamRosterSources {
    // The server's team names, colours, scores, limit, flags and locks as
    // copied from its state; names are resolved here, the rest kept.
    ChangeTeamServerState teams;
    const network::Protocol168Roster* roster = nullptr;
    const std::array<std::int32_t, 128>* player_scores = nullptr;  // the last SetScore per id
    const std::array<bool, 128>* player_score_known = nullptr;
    std::optional<std::uint8_t> local_player_id;
    bool local_server_running = false;
    std::function<std::string(std::string_view)> localized_text;
};

// A server team name: a key-like name (digits, A to Z, "_") is translated
// when the translation differs; the stock colour keys fall back to "Blue" and
// "Green"; anything else is kept.
std::string resolve_team_name(const std::string& name, bool first_team,
                              const std::function<std::string(std::string_view)>& localized_text);

ChangeTeamServerState build_team_roster_state(const LiveTeamRosterSources& sources,
                                              bool without_local_team);

// The roster's players on neither playing team, in slot order, as the kick
// vote lists them: no gold, crown, kill relationship or host mark.
std::vector<TeamRosterPlayer> roster_spectators(const LiveTeamRosterSources& sources);

}  // namespace quarrion::frontend
