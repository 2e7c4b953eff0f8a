#pragma once
// The change-team screen and the in-match scoreboard. Both show the two team
// lists drawn by append_retail_player_lists: a header with the team's emblem,
// name and score, column headings and sixteen rows in roster order, with
// spectators and a big team's overflow in the free rows when asked. Player
// and team names are drawn as written, never looked up.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/draw_list.h"

namespace quarrion::frontend {

class ChangeTeamMenuModel;
struct ChangeTeamServerState;

using TextLookup = std::function<std::string(std::string_view)>;

// `list_height` / 16 is one row's height; `y_offset` moves both lists down.
void append_retail_player_lists(ui::DrawList& list, const ChangeTeamServerState& state,
                                double y_offset, double list_height, bool show_extra_rows);

// The glyph of a number key centred on a point.
void append_key_display(ui::DrawList& list, int digit, double centre_x, double centre_y);

// "Join {0}" (or the lookup's "JOIN_TEAM") with the team name put in.
std::string retail_join_team_label(const TextLookup& lookup, std::string_view team_name);

class ChangeTeamPresentation {
public:
    explicit ChangeTeamPresentation(TextLookup lookup = {}) : lookup(std::move(lookup)) {}
    ui::DrawList build(const ChangeTeamMenuModel& model, ui::PixelExtent window) const;

private:
    TextLookup lookup;
};

class ScoreboardPresentation {
public:
    explicit ScoreboardPresentation(TextLookup lookup = {}) : lookup(std::move(lookup)) {}
    // `title` is the mode title; with an outcome the result line is shown.
    ui::DrawList build(const ChangeTeamServerState& state, std::string title,
                       ui::PixelExtent window, std::optional<std::uint8_t> outcome,
                       int winner_team) const;

private:
    TextLookup lookup;
};

}  // namespace quarrion::frontend
