// The team view of a live match that the team menus, the scoreboard, the kick
// vote and the results read.
#include "frontend/match/live_match_state.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/overlays/overlays_room_impl.h"
#include "frontend/ui_text/frontend_text.h"

namespace quarrion::frontend {

LiveTeamRosterSources OverlaysRoomImpl::live_team_roster_sources() const {
    const LiveMatchState& live = services_.live_match;
    LiveTeamRosterSources sources;
    ChangeTeamServerState& teams = sources.teams;
    teams.team1_name = live.state_info.team_names[0];
    teams.team2_name = live.state_info.team_names[1];
    teams.team1_color = live.state_info.team_colors[0];
    teams.team2_color = live.state_info.team_colors[1];
    teams.team1_score = live.team_scores[0];
    teams.team2_score = live.team_scores[1];
    // The server sends no score limit that this client decodes, so only the
    // end-of-game preview shows one; "7/0" would claim a limit of nothing.
    teams.score_limit = parity_endgame ? parity_endgame->score_limit : 0;
    teams.team1_shows_limit = teams.team2_shows_limit = teams.score_limit > 0;
    teams.team1_locked = live.state_info.team_flags[team_rule_flag::team_lock][0];
    teams.team2_locked = live.state_info.team_flags[team_rule_flag::team_lock][1];
    teams.spectators_allowed = live.live_initial_info.header_flag_9;
    teams.spectators_locked = live.spectators_locked;
    teams.forced_team = live.forced_team;
    sources.roster = &live.roster;
    sources.player_scores = &live.player_scores;
    sources.player_score_known = &live.player_score_known;
    sources.local_player_id = services_.live->local_player_id();
    sources.localized_text = [this](std::string_view key) { return services_.text.localized(key); };
    return sources;
}

ChangeTeamServerState OverlaysRoomImpl::team_roster_state(bool without_local_team) const {
    return build_team_roster_state(live_team_roster_sources(), without_local_team);
}

}  // namespace quarrion::frontend
