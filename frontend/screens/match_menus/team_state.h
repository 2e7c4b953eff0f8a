#pragma once
// The value snapshot of both teams of a live match that the team screens, the
// scoreboard, the kick vote and the result line read. Nothing in it points into
// the live roster.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarrion::frontend {

// Team ids as the match protocol uses them.
inline constexpr std::uint8_t spectator_team_id = 0;
inline constexpr std::uint8_t neutral_team_id = 1;
inline constexpr std::uint8_t first_team_id = 2;
inline constexpr std::uint8_t second_team_id = 3;
inline constexpr std::uint8_t no_team_id = 255;

// One player row of a team list.
struct TeamRosterPlayer {
    std::string name;
    std::int32_t score = 0;
    std::uint16_t ping = 0;  // a negative report is stored as 0
    std::uint8_t class_id = 0;
    bool dead = false;
    std::uint8_t player_id = 0;   // 0 to 127
    bool highlighted = false;     // drawn in gold
    bool crowned = false;         // a crown instead of the class icon
    std::uint8_t name_style = 0;  // 6, 7 and 8 draw the name bold
    bool dominating = false;
    bool dominated = false;
    bool leader = false;  // the local player while hosting a running local server
};

struct ChangeTeamServerState {
    std::string team1_name = "Blue Team";
    std::string team2_name = "Green Team";
    std::array<std::uint8_t, 3> team1_color{44, 117, 179};
    std::array<std::uint8_t, 3> team2_color{92, 174, 74};
    std::vector<TeamRosterPlayer> team1_players;  // team id 2, in player id order
    std::vector<TeamRosterPlayer> team2_players;  // team id 3, in player id order
    std::vector<TeamRosterPlayer> spectators;     // any other team id (kick vote only)
    std::int32_t team1_score = 0;
    std::int32_t team2_score = 0;
    std::int32_t score_limit = 0;  // 0 to 255
    bool team1_shows_score = true;
    bool team2_shows_score = true;
    bool team1_shows_limit = true;
    bool team2_shows_limit = true;
    std::uint8_t local_team = 0;  // no_team_id when unknown or joining
    std::optional<std::uint8_t> forced_team;
    bool team1_locked = false;
    bool team2_locked = false;
    bool spectators_allowed = false;
    bool spectators_locked = false;
    bool balanced_teams = false;
    bool spectate_disabled = false;
    bool joining = false;  // the first team pick while joining: every choice is open
};

// "Blue", "Green" and "Neutral" for the stock keys "TEAM1_COLOR", "TEAM2_COLOR"
// and "TEAM_NEUTRAL" (whole and case-sensitive); any other name unchanged.
std::string localize_stock_team_name(std::string name);

// The order of every team list: higher score first, then the smaller player
// id, then the byte-wise smaller name.
bool roster_order_before(const TeamRosterPlayer& a, const TeamRosterPlayer& b);

// A copy of the rows in roster order; equal rows keep their input order.
std::vector<TeamRosterPlayer> sorted_roster(std::vector<TeamRosterPlayer> rows);

// A player shown in the free rows at the bottom of a team column: a spectator
// (marker 0, an index into `spectators`) or a player of a team too big for its
// own column (marker 2 or 3, an index into that team's list).
struct RosterExtraEntry {
    std::uint8_t marker = 0;
    std::size_t index = 0;
};

// The two columns of the team lists: each team's rows in roster order, and
// per column the extra entries that fill its free rows from the bottom.
struct RosterColumns {
    static constexpr std::size_t rows = 16;

    std::vector<TeamRosterPlayer> team1;
    std::vector<TeamRosterPlayer> team2;
    std::vector<TeamRosterPlayer> spectators;
    std::array<std::vector<RosterExtraEntry>, 2> extra;

    const std::vector<TeamRosterPlayer>& team(std::size_t column) const {
        return column == 0 ? team1 : team2;
    }
    const TeamRosterPlayer& player(RosterExtraEntry entry) const;
    // What row r of a column shows: the column's own player when its team has
    // more than r, else the extra entry bottom-aligned into the free rows.
    // The marker is the column's team id for an own player.
    std::optional<RosterExtraEntry> row(std::size_t column, std::size_t r) const;
};

// Sorts the snapshot's lists and, with `with_extra`, splits the spectators
// and the overflow of a team of 16 or more between the two columns.
RosterColumns roster_columns(const ChangeTeamServerState& state, bool with_extra);

}  // namespace quarrion::frontend
