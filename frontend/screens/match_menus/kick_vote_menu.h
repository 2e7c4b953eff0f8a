#pragma once
// The kick vote menu over the game view: both teams' players in two columns
// of sixteen rows, a reason drop-down and the Kick Player button. A completed
// click on the button with a row chosen gives the request the frontend sends.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "frontend/match/kick_vote_rules.h"
#include "frontend/screens/match_menus/team_state.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

// A player row as listed: `team` is 2 or 3 for a team's players (also for a
// team's overflow shown in the other column), 0 for players on no team.
struct KickVoteRosterRow : TeamRosterPlayer {
    std::uint8_t team = 0;
};

struct KickVoteRosterHit {
    KickVoteRosterRow row;
    ui::DrawRect bounds;
};

struct KickVoteRequest {
    std::uint8_t player_id = 0;
    KickVoteReason reason = KickVoteReason::Griefing;
    friend bool operator==(const KickVoteRequest&, const KickVoteRequest&) = default;
};

// Column 0 is the first team's, column 1 the second's.
using KickVoteRosterGrid = std::array<std::array<std::optional<KickVoteRosterRow>, 16>, 2>;

KickVoteRosterGrid kick_vote_roster(const ChangeTeamServerState& state);
std::optional<KickVoteRosterHit> kick_vote_roster_hit(const KickVoteRosterGrid& grid,
                                                      ui::Point point);

class KickVoteMenuModel {
public:
    static constexpr ui::Rect reason_bar{84, 481, 200, 30};
    static constexpr ui::Rect reason_button{258, 485, 22, 22};
    static constexpr ui::Rect kick_button{334, 477, 130, 39};
    static ui::Rect reason_row(std::size_t index);

    // Resets everything, takes the snapshot and shows the menu.
    void open(ChangeTeamServerState snapshot);
    // Replaces the snapshot. The chosen and hovered rows stay only while the
    // new rows list the same player id under the same name, so a reused slot
    // never inherits a vote meant for whoever held it before.
    void set_roster(ChangeTeamServerState snapshot);
    void close();

    void pointer_move(std::optional<ui::Point> point);
    void pointer_press(std::optional<ui::Point> point);
    std::optional<KickVoteRequest> pointer_release(std::optional<ui::Point> point);
    // A server refusal closes the menu half a second later.
    void notify_localised_message(std::string_view key);
    // True when it closed the menu.
    bool tick(double seconds);

    ChangeTeamServerState state;
    KickVoteRosterGrid rows{};
    std::optional<KickVoteRosterHit> hovered_row;
    std::optional<KickVoteRosterHit> selected_row;
    std::optional<ui::Point> pointer;
    std::optional<std::size_t> hovered_reason;
    double close_countdown = 0.0;
    bool closing = false;
    KickVoteReason reason = KickVoteReason::Griefing;
    bool visible = false;
    bool reason_list_open = false;
    bool kick_pressed = false;
    bool reason_button_pressed = false;
};

}  // namespace quarrion::frontend
