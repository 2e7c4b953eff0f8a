/*
 * Checks how match settings become the class selection menu: which classes a team may pick, which
 * rules apply, whether there is anything to choose, and which images are shown. The first two
 * tests call free functions on plain values. The last configures a ClassSelectionMenuModel and
 * hands it to class_selection_icons with recording lookups, so that both the requests and the
 * resulting paths can be compared.
 */
#include "frontend/screens/match_menus/class_selection_setup.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "frontend/screens/match_menus/class_selection_menu_model.h"

namespace quarrion::frontend {
namespace {

TEST(ClassSelectionSetup, TeamsGetTheirOwnListWithoutDisabledClasses) {
    const std::vector<std::uint8_t> first = {0, 1, 2};
    const std::vector<std::uint8_t> second = {3, 12};
    const std::vector<std::uint8_t> disabled = {1, 3, 12};
    using Classes = std::vector<std::uint8_t>;
    EXPECT_EQ(available_team_classes(2, first, second, disabled), (Classes{0, 2}));
    EXPECT_EQ(available_team_classes(0, first, second, {}), first);  // spectators read the first
    EXPECT_EQ(available_team_classes(1, first, second, {}), first);
    EXPECT_EQ(available_team_classes(3, first, second, {}), second);
    // Both classes of the second list, 3 and 12, are disabled, so the result falls back to class 0
    // and the team is not left with an empty list.
    EXPECT_EQ(available_team_classes(3, first, second, disabled), (Classes{0}));
}

TEST(ClassSelectionSetup, RulesAndChoicesFollowTheMatch) {
    ClassSelectionMatch match;
    match.disabled_tools = {7};
    match.map_prefab_names = {"arch"};
    std::map<std::uint8_t, world::SavedClassLoadout> saved;
    saved[2].tools = {12};
    const world::ClassSelectionRules rules = class_selection_rules(match, saved);
    EXPECT_EQ(rules.disabled_tools, std::vector<std::uint8_t>{7});
    EXPECT_FALSE(rules.corvella_mode);
    EXPECT_FALSE(rules.ugc_mode);
    EXPECT_EQ(rules.map_prefab_names, std::vector<std::string>{"arch"});
    EXPECT_EQ(rules.saved_loadouts.size(), 1u);

    world::ClassSelectionRules no_constructs;
    no_constructs.disabled_tools = {22, 23};
    struct Case {
        std::vector<std::uint8_t> classes;
        world::ClassSelectionRules rules;
        bool locked;
        bool choices;
    };
    ClassSelectionMatch corvella;
    corvella.mode_key = "corvella";
    ClassSelectionMatch creator;
    creator.game_mode = 12;
    // Two classes are already a choice, but the lock, the corvella mode key and game mode 12 each
    // take it away from the same pair {0, 4}. A single class counts only if its own row offers
    // something, as class 0 does and class 4 does not.
    const std::vector<Case> cases = {
        {{0, 4}, {}, false, true},
        {{0}, {}, false, true},  // a row with four tools
        {{4}, {}, false, false},
        {{6}, no_constructs, false, false},
        {{0, 4}, {}, true, false},
        {{0, 4}, class_selection_rules(corvella, {}), false, false},
        {{0, 4}, class_selection_rules(creator, {}), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(class_selection_has_choices(c.classes, c.rules, c.locked), c.choices)
            << int(c.classes[0]) << " of " << c.classes.size();
    }
}

TEST(ClassSelectionSetup, IconSetAsksTheCosmeticLookupsForTheTeam) {
    std::vector<std::uint8_t> ids(9);
    std::iota(ids.begin(), ids.end(), std::uint8_t{0});
    ClassSelectionMenuModel model;
    model.configure(ids, 3, 1, {}, false, true);
    std::vector<std::string> asked;
    ClassSelectionIconSources sources;
    sources.class_icon = [&](std::uint8_t id, bool blue, bool large, std::string_view path) {
        // Each request becomes a short tag, such as 1gL for class 1, not blue, large, so that one
        // comparison checks ids, team, size and order.
        asked.push_back(std::to_string(id) + (blue ? "b" : "g") + (large ? "L" : "s"));
        // Only the large picture of class 1 is replaced; other requests return the path they were
        // given, so the default paths can be checked too.
        return id == 1 && large ? std::string("runtime/cosmetic/scout") : std::string(path);
    };
    sources.weapon_icon = [](std::uint16_t, std::string_view path, bool blue) {
        return std::string(blue ? "blue:" : "green:") + std::string(path);
    };
    sources.block_factor = 2.0;
    const ClassSelectionAppearance look = class_selection_icons(model, sources);
    EXPECT_EQ(asked, (std::vector<std::string>{"0gs", "1gs", "2gs", "3gs", "4gs", "1gL"}));
    EXPECT_EQ(look.portraits.at(1), "runtime/cosmetic/scout");
    EXPECT_EQ(look.class_icons.at(0), "png/ui/in_game_menus/select_class/soldier_icon_team2.png");
    EXPECT_EQ(look.item_icons.at(18), "green:png/ui/weapons/sniper_green.png");
    EXPECT_FALSE(look.item_icons.contains(67));  // a jetpack: beyond the weapon catalogue
    EXPECT_DOUBLE_EQ(look.block_factor, 2.0);

    // Without lookups the same portrait keeps its stock path, so callers may leave the sources
    // unset.
    const ClassSelectionAppearance plain = class_selection_icons(model, {});
    EXPECT_EQ(plain.portraits.at(1), "png/ui/in_game_menus/select_class/scout_character_team2.png");
}

}  // namespace
}  // namespace quarrion::frontend
