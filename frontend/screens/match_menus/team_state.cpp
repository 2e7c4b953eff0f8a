/*
 * Turns a server state snapshot into the two sixteen-row columns of the team lists. roster_columns
 * sorts copies of the player lists and, when asked, queues extra entries per column; row then
 * decides what a given row shows, and player resolves that answer. Entries are indexes into the
 * sorted lists, so they fit only the RosterColumns they came from.
 */
#include "frontend/screens/match_menus/team_state.h"

#include <algorithm>
#include <string_view>

namespace quarrion::frontend {

std::string localize_stock_team_name(std::string name) {
    if (name == "TEAM1_COLOR") {
        return "Blue";
    }
    if (name == "TEAM2_COLOR") {
        return "Green";
    }
    if (name == "TEAM_NEUTRAL") {
        return "Neutral";
    }
    return name;
}

bool roster_order_before(const TeamRosterPlayer& a, const TeamRosterPlayer& b) {
    if (a.score != b.score) {
        return a.score > b.score;
    }
    if (a.player_id != b.player_id) {
        return a.player_id < b.player_id;
    }
    // std::string_view compares with char_traits<char>, which orders the bytes
    // as unsigned values and puts a prefix first.
    return std::string_view(a.name) < std::string_view(b.name);
}

std::vector<TeamRosterPlayer> sorted_roster(std::vector<TeamRosterPlayer> rows) {
    std::stable_sort(rows.begin(), rows.end(), roster_order_before);
    return rows;
}

}  // namespace quarrion::frontend

namespace quarrion::frontend {

// The index is not checked, and the reference lives no longer than this object's lists.
const TeamRosterPlayer& RosterColumns::player(RosterExtraEntry entry) const {
    switch (entry.marker) {
        case first_team_id:
            return team1[entry.index];
        case second_team_id:
            return team2[entry.index];
        default:
            return spectators[entry.index];
    }
}

std::optional<RosterExtraEntry> RosterColumns::row(std::size_t column, std::size_t r) const {
    if (r < team(column).size()) {
        return RosterExtraEntry{column == 0 ? first_team_id : second_team_id, r};
    }
    const std::vector<RosterExtraEntry>& list = extra[column];
    // Bottom-aligned: of a list longer than the free rows the last ones win.
    if (r + list.size() < rows) return std::nullopt;
    // With 10 players and 3 entries, rows 13 to 15 show entries 0 to 2; with 8 entries, row 10
    // starts at entry 2. The test above keeps this unsigned subtraction from wrapping.
    const std::size_t index = r + list.size() - rows;
    if (index >= list.size()) return std::nullopt;
    return list[index];
}

RosterColumns roster_columns(const ChangeTeamServerState& state, bool with_extra) {
    RosterColumns columns;
    columns.team1 = sorted_roster(state.team1_players);
    columns.team2 = sorted_roster(state.team2_players);
    columns.spectators = sorted_roster(state.spectators);
    if (!with_extra) return columns;

    const std::size_t t1 = columns.team1.size();
    const std::size_t t2 = columns.team2.size();
    const std::size_t n = columns.spectators.size();
    constexpr std::size_t full = RosterColumns::rows - 1;
    if (t1 <= full && t2 <= full) {
        const std::size_t h = n / 2;
        const std::size_t room0 = RosterColumns::rows - t1;
        const std::size_t room1 = RosterColumns::rows - t2;
        // Half each, unless a column lacks room and the rest goes to the other. With teams of 10
        // and 14 and 8 spectators, h is 4 and the rooms are 6 and 2, so split is 6: six go left,
        // two right.
        const std::size_t split = room0 < h ? room0 : room1 < n - h ? n - room1 : h;
        for (std::size_t i = 0; i < n; ++i)
            columns.extra[i < split ? 0 : 1].push_back({0, i});
        return columns;
    }
    const std::size_t column = t1 <= full ? 0 : 1;
    for (std::size_t i = 0; i < n; ++i)
        columns.extra[column].push_back({0, i});
    const bool first_big = t1 > full;
    const std::size_t big = first_big ? t1 : t2;
    // Overflow goes in after the spectators, so it sits lowest and keeps its place when free rows
    // run short.
    for (std::size_t i = RosterColumns::rows; i < big; ++i) {
        columns.extra[column].push_back({first_big ? first_team_id : second_team_id, i});
    }
    return columns;
}

}  // namespace quarrion::frontend
