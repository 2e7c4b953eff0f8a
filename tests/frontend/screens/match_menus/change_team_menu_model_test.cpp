/*
 * Checks the change-team menu's model: which buttons a server state shows and enables, and which
 * pointer gestures count as a click. A test fills in a server state, passes it through configure,
 * then asks about visibility and enabling or sends pointer events. Hit testing depends on that
 * state, since a disabled button is not hit. In these states team id 2 is the first team, 3 the
 * second and 0 a spectator.
 */
#include "frontend/screens/match_menus/change_team_menu_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quarrion::frontend {
namespace {

using Action = ChangeTeamAction;

// Ids start at 0 for each call, so two rosters built this way share ids; the balance cases depend
// on their sizes.
std::vector<TeamRosterPlayer> players(std::size_t count) {
    std::vector<TeamRosterPlayer> rows(count);
    for (std::size_t i = 0; i < count; ++i)
        rows[i].player_id = static_cast<std::uint8_t>(i);
    return rows;
}

ChangeTeamMenuModel configured(ChangeTeamServerState state) {
    ChangeTeamMenuModel model;
    model.configure(std::move(state));
    return model;
}

// The button's place is looked up with the joining flag, so pass the same value as in the model's
// state or the point may miss.
ui::Point centre(Action action, bool joining) {
    const ui::Rect r = ChangeTeamMenuModel::bounds(action, joining);
    return {r.x + r.width / 2, r.y + r.height / 2};
}

TEST(ChangeTeamMenuModel, ConfigureLocalizesStockNamesAndStartsWithTheStockTeams) {
    ChangeTeamMenuModel fresh;
    EXPECT_EQ(fresh.state.team1_name, "Blue Team");
    EXPECT_EQ(fresh.state.team2_name, "Green Team");
    ChangeTeamServerState state;
    state.team1_name = "TEAM1_COLOR";
    state.team2_name = "{1}";
    const ChangeTeamMenuModel model = configured(state);
    EXPECT_EQ(model.state.team1_name, "Blue");
    // Text that is not a known key passes through unchanged, braces included.
    EXPECT_EQ(model.state.team2_name, "{1}");
}

TEST(ChangeTeamMenuModel, BalancedTeamsLimitOnlyAMoveFromTheOtherTeam) {
    struct Case {
        std::size_t first;
        std::size_t second;
        std::uint8_t local_team;
        bool joining;
        bool team2_locked;
        bool team1_enabled;
    };
    // From team 3, 4 against 5 would become 5 against 4 and is refused, while 4 against 6 evens
    // out at 5 each. An empty first team may be joined, and a locked second team lifts the limit.
    // Team 2 is the player's own, hence disabled, except while joining, where even 9 against 0 is
    // allowed.
    const std::vector<Case> cases = {
        {4, 5, 3, false, false, false}, {4, 6, 3, false, false, true},
        {0, 1, 3, false, false, true},  {4, 5, 3, false, true, true},
        {4, 5, 0, false, false, true},  {4, 5, 2, false, false, false},
        {9, 0, 2, true, false, true},
    };
    for (const Case& c : cases) {
        ChangeTeamServerState state;
        state.balanced_teams = true;
        state.team1_players = players(c.first);
        state.team2_players = players(c.second);
        state.local_team = c.local_team;
        state.joining = c.joining;
        state.team2_locked = c.team2_locked;
        // The team is cast to int for the message because an 8-bit value would print as a
        // character.
        EXPECT_EQ(configured(state).enabled(Action::Team1), c.team1_enabled)
            << c.first << " against " << c.second << " from team " << int(c.local_team);
    }
}

TEST(ChangeTeamMenuModel, ForcedTeamsLocksAndSpectatorsDecideVisibility) {
    ChangeTeamServerState state;
    // Forcing team 3 hides the first team's button and leaves the second one usable.
    state.forced_team = 3;
    state.local_team = 0;
    state.spectators_allowed = true;
    const ChangeTeamMenuModel forced = configured(state);
    EXPECT_FALSE(forced.visible(Action::Team1));
    EXPECT_FALSE(forced.enabled(Action::Team1));
    EXPECT_TRUE(forced.visible(Action::Team2));
    EXPECT_TRUE(forced.enabled(Action::Team2));
    // A spectator outside joining sees the spectator button but cannot take it.
    EXPECT_TRUE(forced.visible(Action::Spectator));
    EXPECT_FALSE(forced.enabled(Action::Spectator));
    EXPECT_FALSE(forced.visible(Action::Back));
    EXPECT_EQ(forced.hit_test(ui::Point{100, 20}), std::nullopt);

    // Clears the forced team and the spectator setting, so the joining checks start from defaults.
    state = {};
    state.joining = true;
    state.local_team = no_team_id;
    const ChangeTeamMenuModel joining = configured(state);
    EXPECT_TRUE(joining.visible(Action::Back));
    EXPECT_EQ(joining.hit_test(ui::Point{54, 541}), Action::Back);
    EXPECT_EQ(joining.hit_test(ui::Point{749, 541}), std::nullopt);
    // No pointer position means no button.
    EXPECT_EQ(joining.hit_test(std::nullopt), std::nullopt);
}

TEST(ChangeTeamMenuModel, AClickNeedsPressAndReleaseOnOneEnabledButtonWithoutLeavingIt) {
    ChangeTeamServerState state;
    state.local_team = 2;
    ChangeTeamMenuModel model = configured(state);
    const ui::Point team2 = centre(Action::Team2, false);
    model.pointer_press(team2);
    EXPECT_EQ(model.pointer_release(team2), Action::Team2);

    model.pointer_press(team2);
    // Leaving the button drops the press for good: coming back restores the hover, but the release
    // no longer counts.
    model.pointer_move(ui::Point{0, 0});
    model.pointer_move(team2);
    EXPECT_EQ(model.pointer_release(team2), std::nullopt);
    EXPECT_EQ(model.hovered, Action::Team2);

    // Team1 is the player's own team: disabled, so never hit.
    const ui::Point team1 = centre(Action::Team1, false);
    model.pointer_press(team1);
    EXPECT_EQ(model.pointer_release(team1), std::nullopt);
    // The hover left over from the second team is cleared too, since a disabled button cannot hold
    // it.
    EXPECT_EQ(model.hovered, std::nullopt);

    model.pointer_press(team2);
    // Configuring between press and release discards the press, even when the state is the same.
    model.configure(state);
    EXPECT_EQ(model.pointer_release(team2), std::nullopt);
}

}  // namespace
}  // namespace quarrion::frontend
