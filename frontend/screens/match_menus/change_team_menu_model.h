#pragma once
// The change-team screen's state: the last team snapshot, which of its four
// choices are visible and enabled, where their buttons are, and the pointer.
// It serves both the first team pick while joining and the in-match change.
#include <cstdint>
#include <optional>

#include "frontend/screens/match_menus/team_state.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

// The team values are the protocol team ids.
enum class ChangeTeamAction : std::uint8_t { Spectator = 0, Team1 = 2, Team2 = 3, Back = 255 };

class ChangeTeamMenuModel {
public:
    // Takes the snapshot with both team names passed through
    // localize_stock_team_name and forgets the pointer state.
    void configure(ChangeTeamServerState snapshot);

    static ui::Rect bounds(ChangeTeamAction action, bool joining);

    bool visible(ChangeTeamAction action) const;
    bool enabled(ChangeTeamAction action) const;
    // The enabled choice under the point; an absent point is off the canvas.
    std::optional<ChangeTeamAction> hit_test(std::optional<ui::Point> point) const;

    void pointer_move(std::optional<ui::Point> point);
    void pointer_press(std::optional<ui::Point> point);
    // The choice completed by a press and a release on the same button.
    std::optional<ChangeTeamAction> pointer_release(std::optional<ui::Point> point);

    ChangeTeamServerState state;
    std::optional<ChangeTeamAction> hovered;
    std::optional<ChangeTeamAction> pressed;
};

}  // namespace quarrion::frontend
