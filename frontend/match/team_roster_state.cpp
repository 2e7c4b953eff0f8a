/*
 * Turns the replicated roster and the match's side tables into display rows for the two playing
 * teams, and separately for those on neither. Both builders walk ids 0 to 127 and share one row
 * maker for the common columns, so the lists come out in id order and agree on those columns. The
 * team builder starts from a copy of the server's team state, resolves the names and refills the
 * player lists. Nothing is kept between calls, and without a roster the lists come back empty.
 */
#include "frontend/match/team_roster_state.h"

#include <algorithm>

#include "network/protocol168/packets/roster.h"

namespace quarrion::frontend {
namespace {

// One lower-case letter or space makes a name literal, so "Red Team" is never looked up while
// "TEAM1_COLOR" is.
bool key_like(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_';
    });
}

// The columns every listed player shares: name, score, ping, class, state,
// id and name style.
TeamRosterPlayer roster_row(const network::RemotePlayerReplica& player,
                            const LiveTeamRosterSources& sources) {
    const std::uint8_t id = player.player_id;
    TeamRosterPlayer row;
    row.name = player.name;
    // Both tables hold 128 entries, so the id is checked before it indexes them; a row without a
    // known score keeps its default.
    if (sources.player_scores && sources.player_score_known && id < 128 &&
        (*sources.player_score_known)[id])
        row.score = (*sources.player_scores)[id];
    // The wire word is signed; a negative report reads as 0.
    row.ping =
        static_cast<std::uint16_t>(std::max<int>(0, static_cast<std::int16_t>(player.aux_word)));
    row.class_id = player.class_id;
    row.dead = player.dead;
    row.player_id = id;
    row.name_style = player.role_code;
    return row;
}

}  // namespace

std::string resolve_team_name(const std::string& name, bool first_team,
                              const std::function<std::string(std::string_view)>& localized_text) {
    if (key_like(name) && localized_text) {
        std::string text = localized_text(name);
        // A lookup that gives nothing or echoes the key counts as untranslated and falls through
        // to the stock colours.
        if (!text.empty() && text != name) return text;
    }
    if (first_team && name == "TEAM1_COLOR") return "Blue";
    if (!first_team && name == "TEAM2_COLOR") return "Green";
    return name;
}

ChangeTeamServerState build_team_roster_state(const LiveTeamRosterSources& sources,
                                              bool without_local_team) {
    ChangeTeamServerState state = sources.teams;
    state.team1_name = resolve_team_name(state.team1_name, true, sources.localized_text);
    state.team2_name = resolve_team_name(state.team2_name, false, sources.localized_text);
    state.team1_players.clear();
    state.team2_players.clear();
    state.spectators.clear();
    state.joining = without_local_team;
    // Stays no_team_id when the local team is left out, the local id is unset or the roster has no
    // such player.
    state.local_team = no_team_id;
    if (!sources.roster) return state;
    const network::Protocol168Roster& roster = *sources.roster;
    if (!without_local_team && sources.local_player_id)
        if (const auto* local = roster.player(*sources.local_player_id))
            state.local_team = local->team;
    for (std::uint8_t id = 0; id < 128; ++id) {
        const network::RemotePlayerReplica* player = roster.player(id);
        if (!player || (player->team != first_team_id && player->team != second_team_id)) continue;
        TeamRosterPlayer row = roster_row(*player, sources);
        row.highlighted = player->create_flag;
        row.crowned = player->mode_visibility_first;
        row.dominating = player->local_dominates;
        row.dominated = player->dominates_local;
        // The optional is compared with a plain id, so an unset local id marks no row.
        row.leader = sources.local_server_running && sources.local_player_id == id;
        (player->team == first_team_id ? state.team1_players : state.team2_players)
            .push_back(std::move(row));
    }
    return state;
}

std::vector<TeamRosterPlayer> roster_spectators(const LiveTeamRosterSources& sources) {
    std::vector<TeamRosterPlayer> rows;
    if (!sources.roster) return rows;
    for (std::uint8_t id = 0; id < 128; ++id) {
        const network::RemotePlayerReplica* player = sources.roster->player(id);
        if (player && player->team != first_team_id && player->team != second_team_id)
            rows.push_back(roster_row(*player, sources));
    }
    return rows;
}

}  // namespace quarrion::frontend
