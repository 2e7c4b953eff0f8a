/*
 * Replaces three stock team name keys with fixed English words and leaves other names as they are,
 * and orders roster rows by highest score, then lowest player id, then name.
 */
#include "frontend/screens/team_state.h"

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
    // Rows equal in all three fields keep the order they came in, so equal input gives equal
    // output.
    std::stable_sort(rows.begin(), rows.end(), roster_order_before);
    return rows;
}

}  // namespace quarrion::frontend
