/*
 * Turns the match roster into a clickable grid and runs the pointer logic by which a player, a
 * reason and a click on the kick button become a vote request. A press only arms a button or
 * chooses a row, and the release completes the click, so presses and releases must arrive in
 * pairs. Roster refreshes rebuild the grid and look the chosen and hovered players up again. A
 * refusal from the server starts a countdown that the tick runs down until the menu closes.
 */
#include "frontend/screens/match_menus/kick_vote_menu.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quarrion::frontend {
namespace {

constexpr double row_height = 16.4375;
// Lies one row height below the upper list edge: 600 - 416.5625 + 16.4375 = 199.875. The hit test
// rounds to whole row heights from that edge, so this value and list_top have to change together.
constexpr double first_row_centre = 199.875;
constexpr double list_top = 416.5625;  // measured upwards from the bottom edge
constexpr double list_bottom = 137.125;
constexpr std::array<double, 2> column_x = {77, 412};
constexpr double column_width = 313;

constexpr std::array<std::string_view, 4> refusals = {
    "KICK_DENIED_REASON_VOTE_TOO_SOON", "KICK_DENIED_REASON_VOTE_IN_PROGRESS",
    "KICK_DENIED_FOR_SPECTATOR", "KICK_NOT_ENOUGH_PLAYERS"};

KickVoteRosterRow listed(const TeamRosterPlayer& player, std::uint8_t team) {
    KickVoteRosterRow row;
    static_cast<TeamRosterPlayer&>(row) = player;
    row.team = team;
    return row;
}

// The same player under the same name still listed, with its current row.
std::optional<KickVoteRosterHit> still_listed(const KickVoteRosterGrid& grid,
                                              const std::optional<KickVoteRosterHit>& hit) {
    if (!hit) return std::nullopt;
    // Searches both columns, because a refresh can move a player to another row or column. The
    // bounds are worked out anew for the place where the player is found.
    for (std::size_t c = 0; c < grid.size(); ++c) {
        for (std::size_t r = 0; r < grid[c].size(); ++r) {
            const std::optional<KickVoteRosterRow>& row = grid[c][r];
            if (!row || row->player_id != hit->row.player_id || row->name != hit->row.name) {
                continue;
            }
            return KickVoteRosterHit{
                *row,
                {column_x[c],
                 first_row_centre + row_height * static_cast<double>(r) - row_height / 2.0,
                 column_width, row_height}};
        }
    }
    return std::nullopt;
}

}  // namespace

KickVoteRosterGrid kick_vote_roster(const ChangeTeamServerState& state) {
    // Extra rows are asked for here as they are when the lists are drawn, so that a grid cell and
    // the row on screen hold the same player.
    const RosterColumns columns = roster_columns(state, true);
    KickVoteRosterGrid grid{};
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t r = 0; r < RosterColumns::rows; ++r) {
            const std::optional<RosterExtraEntry> entry = columns.row(c, r);
            if (entry) grid[c][r] = listed(columns.player(*entry), entry->marker);
        }
    }
    return grid;
}

std::optional<KickVoteRosterHit> kick_vote_roster_hit(const KickVoteRosterGrid& grid,
                                                      ui::Point point) {
    // The list edges are measured upwards on a screen 600 high, so y is turned over first. The gap
    // between x 390 and 412 belongs to neither column.
    const double flipped = 600.0 - point.y;
    const bool left = point.x >= 77 && point.x <= 390;
    const bool right = point.x >= 412 && point.x <= 725;
    if ((!left && !right) || flipped > list_top || flipped < list_bottom) return std::nullopt;
    const std::size_t column = left ? 0 : 1;
    // Rounding makes each row reach half a height either side of its centre. For y = 220, flipped
    // is 380 and 36.5625 / 16.4375 = 2.22, which rounds to 2 and gives index 1.
    const double r = std::round((list_top - flipped) / row_height);
    // The edges accepted above are wider than the sixteen rows: just inside them the rounding
    // gives 0 or 17, which would index outside the column.
    if (r < 1.0 || r > 16.0) return std::nullopt;
    const auto index = static_cast<std::size_t>(r) - 1;
    const std::optional<KickVoteRosterRow>& row = grid[column][index];
    if (!row) return std::nullopt;
    return KickVoteRosterHit{
        *row,
        {column_x[column],
         first_row_centre + row_height * static_cast<double>(index) - row_height / 2.0,
         column_width, row_height}};
}

ui::Rect KickVoteMenuModel::reason_row(std::size_t index) {
    return {84, 512 + 20 * static_cast<std::int32_t>(index), 200, 20};
}

void KickVoteMenuModel::open(ChangeTeamServerState snapshot) {
    *this = KickVoteMenuModel{};
    // Comes after the reset, which would otherwise wipe it. The snapshot is a parameter by value,
    // so the reset cannot touch it.
    state = std::move(snapshot);
    rows = kick_vote_roster(state);
    visible = true;
}

void KickVoteMenuModel::set_roster(ChangeTeamServerState snapshot) {
    state = std::move(snapshot);
    rows = kick_vote_roster(state);
    const bool had_selection = selected_row.has_value();
    selected_row = still_listed(rows, selected_row);
    hovered_row = still_listed(rows, hovered_row);
    // When the chosen player is gone, a press already held on the kick button is disarmed with it.
    if (had_selection && !selected_row) {
        hovered_row.reset();
        kick_pressed = false;
    }
}

// Keeps the roster, the reason and the last pointer position; the next open resets those.
void KickVoteMenuModel::close() {
    visible = false;
    reason_list_open = false;
    hovered_row.reset();
    selected_row.reset();
    closing = false;
    kick_pressed = false;
    reason_button_pressed = false;
}

void KickVoteMenuModel::pointer_move(std::optional<ui::Point> point) {
    pointer = point;
    hovered_reason.reset();
    if (!point) {
        hovered_row.reset();
        return;
    }
    if (reason_list_open) {
        for (std::size_t i = 0; i < 3; ++i) {
            if (reason_row(i).contains(*point)) hovered_reason = i;
        }
    }
    hovered_row = kick_vote_roster_hit(rows, *point);
}

void KickVoteMenuModel::pointer_press(std::optional<ui::Point> point) {
    // Both arms are dropped before the early return, so a press without a position cannot leave an
    // old one behind.
    kick_pressed = false;
    reason_button_pressed = false;
    if (!visible || !point) return;
    const bool in_bar = reason_bar.contains(*point);
    bool in_reason = false;
    if (reason_list_open) {
        for (std::size_t i = 0; i < 3; ++i)
            in_reason = in_reason || reason_row(i).contains(*point);
        // A press elsewhere folds the list but is still handled below, so the same click can also
        // choose a row or arm the kick button.
        if (!in_bar && !in_reason) reason_list_open = false;
    }
    if (reason_button.contains(*point)) reason_button_pressed = true;
    const bool on_kick = kick_button.contains(*point);
    if (on_kick && selected_row) kick_pressed = true;
    // Presses on the drop-down must not reach the deselection below, or picking a reason would
    // lose the chosen player.
    if (in_bar || in_reason) return;
    if (std::optional<KickVoteRosterHit> hit = kick_vote_roster_hit(rows, *point)) {
        selected_row = std::move(hit);
    } else if (!on_kick) {
        selected_row.reset();
    }
}

std::optional<KickVoteRequest> KickVoteMenuModel::pointer_release(std::optional<ui::Point> point) {
    // Taken and cleared before any return, so every release ends the press, wherever it happens.
    const bool was_kick = std::exchange(kick_pressed, false);
    const bool was_button = std::exchange(reason_button_pressed, false);
    if (!visible || !point) return std::nullopt;
    if (was_button && reason_button.contains(*point)) {
        reason_list_open = !reason_list_open;
        return std::nullopt;
    }
    if (reason_list_open) {
        // A reason needs no armed press: releasing over a row is enough, and the row index is the
        // enum value.
        for (std::size_t i = 0; i < 3; ++i) {
            if (!reason_row(i).contains(*point)) continue;
            reason = static_cast<KickVoteReason>(i);
            reason_list_open = false;
            return std::nullopt;
        }
    }
    if (was_kick && kick_button.contains(*point) && selected_row) {
        return KickVoteRequest{selected_row->row.player_id, reason};
    }
    return std::nullopt;
}

void KickVoteMenuModel::notify_localised_message(std::string_view key) {
    if (!visible) return;
    for (const std::string_view refusal : refusals) {
        if (key == refusal) {
            closing = true;
            close_countdown = 0.5;
            return;
        }
    }
}

bool KickVoteMenuModel::tick(double seconds) {
    if (!visible || !closing) return false;
    // Negative, infinite and NaN steps count as zero. From 0.5, two ticks of 0.3 leave 0.2 and
    // then -0.1, and the second closes the menu; close() clears closing, so true is returned once.
    close_countdown -= std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    if (close_countdown > 0.0) return false;
    close();
    return true;
}

}  // namespace quarrion::frontend
