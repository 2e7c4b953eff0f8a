/*
 * Prepares what the class menu needs before it is shown or drawn. It filters a team's classes,
 * turns match data and saved loadouts into selection rules, and uses both to tell whether the
 * player has anything to choose. For drawing, class_selection_icons reads the menu model and fills
 * the appearance that the presentation consumes, passing catalogue paths through optional
 * resolvers.
 */
#include "frontend/screens/match_menus/class_selection_setup.h"

#include <algorithm>

#include "frontend/screens/match_menus/class_selection_menu_model.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::frontend {
namespace {

// Applies the ugc rules in this game mode even when the match does not set ugc_role.
constexpr std::uint8_t map_creator_mode = 12;

}  // namespace

// Keeps the offered order and drops disabled ids. The result is never empty: class 0 is added when
// nothing is left, even if class 0 is itself disabled.
std::vector<std::uint8_t> available_team_classes(std::uint8_t team,
                                                 std::span<const std::uint8_t> first_team_classes,
                                                 std::span<const std::uint8_t> second_team_classes,
                                                 std::span<const std::uint8_t> disabled_classes) {
    const std::span<const std::uint8_t> offered =
        team == 3 ? second_team_classes : first_team_classes;
    std::vector<std::uint8_t> classes;
    for (const std::uint8_t id : offered) {
        if (std::find(disabled_classes.begin(), disabled_classes.end(), id) ==
            disabled_classes.end()) {
            classes.push_back(id);
        }
    }
    if (classes.empty()) classes.push_back(0);
    return classes;
}

world::ClassSelectionRules class_selection_rules(
    const ClassSelectionMatch& match,
    const std::map<std::uint8_t, world::SavedClassLoadout>& saved_loadouts) {
    world::ClassSelectionRules rules;
    rules.disabled_tools = match.disabled_tools;
    rules.corvella_mode = match.mode_key == "corvella";
    rules.ugc_mode = match.ugc_role || match.game_mode == map_creator_mode;
    rules.map_prefab_names = match.map_prefab_names;
    rules.saved_loadouts = saved_loadouts;
    return rules;
}

// The modes and the lock rule out a choice before anything is counted. Two or more classes are a
// choice in themselves; a single class counts only if some row has more than one option or it
// offers more constructs than it starts with. With 3 default constructs out of 5 on offer, 3 < 5
// gives true.
bool class_selection_has_choices(std::span<const std::uint8_t> classes,
                                 const world::ClassSelectionRules& rules, bool team_class_locked) {
    if (rules.corvella_mode || rules.ugc_mode || team_class_locked) return false;
    if (classes.size() >= 2) return true;
    if (classes.empty()) return false;
    const std::uint8_t only = classes.front();
    for (std::size_t row = 0; row < world::class_selection_rows; ++row) {
        if (world::class_row_options(only, row, rules).size() > 1) return true;
    }
    return world::default_class_constructs(only, rules).size() <
           world::class_construct_options(only, rules).size();
}

ClassSelectionAppearance class_selection_icons(const ClassSelectionMenuModel& model,
                                               const ClassSelectionIconSources& sources) {
    ClassSelectionAppearance look;
    const bool blue = model.team() != 3;
    const std::size_t side = blue ? 0 : 1;
    // Without a resolver the catalogue path is used as it is. The large flag separates the
    // portrait from the small card icons.
    const auto class_icon = [&](std::uint8_t id, bool large, std::string_view path) {
        return sources.class_icon ? sources.class_icon(id, blue, large, path) : std::string(path);
    };
    const std::span<const std::uint8_t> classes = model.classes();
    const std::size_t offset = model.visible_class_offset();
    // Covers only the visible page, so the appearance must be rebuilt after scrolling.
    for (std::size_t i = offset; i < classes.size() && i < offset + model.classes_per_page(); ++i) {
        if (const world::ClassDefinition* definition = world::find_class_definition(classes[i])) {
            look.class_icons[classes[i]] =
                class_icon(classes[i], false, definition->card_icons[side]);
        }
    }
    if (const world::ClassDefinition* selected =
            world::find_class_definition(model.selected_class())) {
        look.portraits[selected->id] = class_icon(selected->id, true, selected->portraits[side]);
        // The first four lists are the option rows. A tool that occurs in several lists is
        // resolved again and overwrites the same map entry.
        const std::span<const std::uint16_t> lists[] = {
            selected->rows[0],       selected->rows[1],      selected->rows[2],   selected->rows[3],
            selected->carried_tools, selected->placed_items, selected->test_tools};
        const std::size_t catalogue = world::weapon_catalog().size();
        for (const std::span<const std::uint16_t> list : lists) {
            for (const std::uint16_t tool : list) {
                // Items numbered past the catalogue get no entry here; the presentation's
                // tool_icon then falls back to class_selection_item_icon.
                if (tool >= catalogue) continue;
                const std::string path = tool == world::tool_id::sniper
                                             ? (blue ? "png/ui/weapons/sniper_blue.png"
                                                     : "png/ui/weapons/sniper_green.png")
                                             : class_selection_item_icon(tool);
                look.item_icons[tool] =
                    sources.weapon_icon ? sources.weapon_icon(tool, path, blue) : path;
            }
        }
    }
    // These may be unset; the presentation tests both callables before calling them.
    look.localize = sources.localize;
    look.block_factor = sources.block_factor;
    look.prefab_block_count = sources.prefab_block_count;
    return look;
}

}  // namespace quarrion::frontend
