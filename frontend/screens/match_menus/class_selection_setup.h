#pragma once
// What the frontend works out from the match before and while it shows the
// class selection screen: the classes a team may pick, the selection rules,
// whether there is anything to choose, and the screen's icon set for a frame.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/screens/match_menus/class_selection_presentation.h"
#include "world/gameplay/class_selection.h"

namespace quarrion::frontend {

class ClassSelectionMenuModel;

// The second team's list for team 3, the first team's for any other team,
// without the disabled classes; class 0 alone when nothing remains.
std::vector<std::uint8_t> available_team_classes(std::uint8_t team,
                                                 std::span<const std::uint8_t> first_team_classes,
                                                 std::span<const std::uint8_t> second_team_classes,
                                                 std::span<const std::uint8_t> disabled_classes);

// The match's side of the selection rules.
struct ClassSelectionMatch {
    std::vector<std::uint8_t> disabled_tools;
    std::string mode_key;  // "corvella" turns on its mode
    bool ugc_role = false;
    std::uint8_t game_mode = 0;  // 12 is the map creator
    std::vector<std::string> map_prefab_names;
};

world::ClassSelectionRules class_selection_rules(
    const ClassSelectionMatch& match,
    const std::map<std::uint8_t, world::SavedClassLoadout>& saved_loadouts);

// Whether the screen has a choice to offer for these classes: never in the
// corvella or UGC modes or with the team's class locked; always with two or
// more classes; with one, when a row offers two tools or the constructs leave
// something to pick.
bool class_selection_has_choices(std::span<const std::uint8_t> classes,
                                 const world::ClassSelectionRules& rules, bool team_class_locked);

// Where the icon set's textures and words come from. The cosmetic lookups get
// the default path and return the texture to draw; unset, the default is kept.
struct ClassSelectionIconSources {
    std::function<std::string(std::uint8_t class_id, bool blue, bool large,
                              std::string_view default_path)>
        class_icon;
    std::function<std::string(std::uint16_t tool, std::string_view default_path, bool blue)>
        weapon_icon;
    std::function<std::string(std::string_view)> localize;
    double block_factor = 1.0;
    std::function<std::optional<std::size_t>(std::string_view)> prefab_block_count;
};

// The icon set of one frame: card icons of the visible page, the selected
// class's portrait and the icons of the tools it carries in any of its lists.
ClassSelectionAppearance class_selection_icons(const ClassSelectionMenuModel& model,
                                               const ClassSelectionIconSources& sources);

}  // namespace quarrion::frontend
