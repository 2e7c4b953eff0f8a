/*
 * Answers from the last team snapshot which choices can be seen and picked, and turns pointer
 * events into a completed choice. configure replaces the snapshot, and visible, enabled and
 * hit_test read it afresh on each call. The pointer methods all go through hit_test, which asks
 * enabled before it asks bounds, so a disabled choice neither hovers nor takes a press. A press is
 * remembered in pressed until a release, a move off the button or a new snapshot clears it.
 */
#include "frontend/screens/match_menus/change_team_menu_model.h"

#include <utility>

namespace quarrion::frontend {

void ChangeTeamMenuModel::configure(ChangeTeamServerState snapshot) {
    snapshot.team1_name = localize_stock_team_name(std::move(snapshot.team1_name));
    snapshot.team2_name = localize_stock_team_name(std::move(snapshot.team2_name));
    state = std::move(snapshot);
    // A press begun under the old snapshot must not complete under the new one, where joining may
    // have moved the buttons.
    hovered.reset();
    pressed.reset();
}

ui::Rect ChangeTeamMenuModel::bounds(ChangeTeamAction action, bool joining) {
    switch (action) {
        case ChangeTeamAction::Team1:
            return joining ? ui::Rect{78, 451, 225, 49} : ui::Rect{68, 471, 200, 49};
        case ChangeTeamAction::Team2:
            return joining ? ui::Rect{497, 451, 225, 49} : ui::Rect{531, 471, 200, 49};
        case ChangeTeamAction::Spectator:
            return joining ? ui::Rect{327, 464, 110, 36} : ui::Rect{314, 477, 130, 39};
        case ChangeTeamAction::Back:
            // Outside joining there is no Back button; enabled refuses it too, so hit_test never
            // gets as far as this empty rectangle.
            return joining ? ui::Rect{54, 541, 695, 35} : ui::Rect{};
    }
    return {};
}

bool ChangeTeamMenuModel::visible(ChangeTeamAction action) const {
    switch (action) {
        case ChangeTeamAction::Back:
            return state.joining;
        case ChangeTeamAction::Spectator:
            return state.spectators_allowed && !state.spectators_locked;
        case ChangeTeamAction::Team1:
        case ChangeTeamAction::Team2: {
            // The enumerator's value is the team id, so it compares directly with forced_team: a
            // forced 2 hides Team2, whose value is 3.
            const auto team = static_cast<std::uint8_t>(action);
            if (state.forced_team && *state.forced_team != team) return false;
            return action == ChangeTeamAction::Team1 ? !state.team1_locked : !state.team2_locked;
        }
    }
    return false;
}

bool ChangeTeamMenuModel::enabled(ChangeTeamAction action) const {
    switch (action) {
        case ChangeTeamAction::Back:
            return state.joining;
        case ChangeTeamAction::Spectator:
            if (!state.spectators_allowed || state.spectators_locked) return false;
            if (state.joining) return !state.spectate_disabled;
            if (state.local_team == spectator_team_id) return false;
            return !state.spectate_disabled;
        case ChangeTeamAction::Team1:
        case ChangeTeamAction::Team2: {
            const bool first = action == ChangeTeamAction::Team1;
            const auto team = static_cast<std::uint8_t>(action);
            const std::uint8_t other = first ? second_team_id : first_team_id;
            // joined is the roster of the team being picked, left that of the opposite team.
            const auto& joined = first ? state.team1_players : state.team2_players;
            const auto& left = first ? state.team2_players : state.team1_players;
            if (state.forced_team && *state.forced_team != team) return false;
            if (first ? state.team1_locked : state.team2_locked) return false;
            // Joining returns before the balance rule, so a first pick is held back only by a
            // forced team or a lock.
            if (state.joining) return true;
            if (state.local_team == team) return false;
            if (!state.balanced_teams) return true;
            // Balance concerns a switch between the two teams; a player on neither may enter
            // either one.
            if (state.local_team != other) return true;
            if (joined.empty()) return true;
            if (first ? state.team2_locked : state.team1_locked) return true;
            // The team left must lead by two: 5 against 3 may become 4 against 4, but 4 against 3
            // would only turn into 3 against 4. Adding to joined also avoids an unsigned
            // subtraction that could wrap.
            return left.size() >= joined.size() + 2;
        }
    }
    return false;
}

std::optional<ChangeTeamAction> ChangeTeamMenuModel::hit_test(
    std::optional<ui::Point> point) const {
    if (!point) return std::nullopt;
    for (const ChangeTeamAction action : {ChangeTeamAction::Team1, ChangeTeamAction::Team2,
                                          ChangeTeamAction::Spectator, ChangeTeamAction::Back}) {
        if (enabled(action) && bounds(action, state.joining).contains(*point)) return action;
    }
    return std::nullopt;
}

void ChangeTeamMenuModel::pointer_move(std::optional<ui::Point> point) {
    hovered = hit_test(point);
    // Sliding off the button cancels the press for good; sliding back only hovers it again.
    if (pressed && hovered != pressed) pressed.reset();
}

void ChangeTeamMenuModel::pointer_press(std::optional<ui::Point> point) {
    pressed = hit_test(point);
    hovered = pressed;
}

std::optional<ChangeTeamAction> ChangeTeamMenuModel::pointer_release(
    std::optional<ui::Point> point) {
    const std::optional<ChangeTeamAction> hit = hit_test(point);
    std::optional<ChangeTeamAction> result;
    // The release point is tested itself, so a release elsewhere yields nothing even when no move
    // came before it.
    if (pressed && hit == pressed) result = pressed;
    pressed.reset();
    hovered = hit;
    return result;
}

}  // namespace quarrion::frontend
