#pragma once
// The map editor's objectives outside the loadout screen: the status tab of
// the match view (players, mode and map, every objective with its count) and
// the overlay in the window's corner that lists the objectives not yet met.
// Stateless builders; texts are keys the frontend resolves when drawing.
#include <span>
#include <string>
#include <vector>

#include "frontend/ugc/ugc_objectives.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

struct UgcStatusTabState {
    std::vector<std::string> players;  // roster slot order
    std::string mode;                  // already localised
    std::string map_name;
    std::vector<UgcLoadoutObjective> objectives;  // any order
};

// The whole tab in design-canvas units.
ui::DrawList build_ugc_status_tab(const UgcStatusTabState& state);

// Appends the overlay in window pixels and returns its height; nothing and 0
// when every objective is met.
double append_ugc_incomplete_objectives(ui::DrawList& list,
                                        std::span<const UgcLoadoutObjective> objectives);

}  // namespace quarrion::frontend
