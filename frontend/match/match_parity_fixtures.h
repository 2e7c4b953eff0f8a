#pragma once
// Fixed sample data for the developer previews of the chat, a vote and the
// end of a match. They fill the models through the operations a live match
// uses, so the overlays draw exactly as they would in one.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/match/match_overlays.h"
#include "frontend/screens/match_menus/team_state.h"

namespace quarrion::network {
class Protocol168Roster;
}

namespace quarrion::frontend {

// Alder, Birch, Cedar, Damson, Elder, Fir, Gorse and Hazel.
inline constexpr std::array<std::string_view, 8> parity_player_handles{
    "Alder", "Birch", "Cedar", "Damson", "Elder", "Fir", "Gorse", "Hazel"};

// Replaces the chat with two player lines, a server line and an open draft.
void fill_parity_chat_fixture(GameChatModel& chat);
// Starts a map vote over three maps.
void fill_parity_vote_fixture(GenericVotingModel& voting);

// The match state the end-of-game preview shows beside the results model.
struct ParityEndgameFixture {
    std::string map_name;
    std::array<std::string, 2> team_names;
    std::array<std::array<std::uint8_t, 3>, 2> team_colors{};
    std::array<std::int32_t, 2> team_scores{};
    std::uint8_t score_limit = 0;
    std::uint8_t game_mode = 0;
    std::vector<std::array<double, 3>> camera_positions;
    std::vector<std::array<double, 3>> camera_orientations;
    std::array<std::int32_t, 128> player_scores{};
    std::array<bool, 128> player_score_known{};
};

// Clears the results and the roster, seats eight players, feeds two award
// lists, a rank-up step and the end text, shows the results and runs the
// rank-up bar to a quarter second in. The caller stores the returned state.
ParityEndgameFixture fill_parity_endgame_fixture(MatchResultsModel& results,
                                                 network::Protocol168Roster& roster);

// The fixture's two teams with their names, colours, scores and limit shown.
ChangeTeamServerState parity_endgame_team_state(const ParityEndgameFixture& fixture);

}  // namespace quarrion::frontend
