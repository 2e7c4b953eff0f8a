/*
 * Checks the table of player classes and the functions that read it. Lookups by id are compared
 * with the table itself, and a few rows are pinned to exact block counts and image paths. Later
 * tests check the tool ids stored in the rows and lists, then how a starting item list and a spawn
 * tool are derived from them. Class 0, the soldier, is the worked example for both derivations.
 */
#include "world/gameplay/class_catalog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "world/gameplay/weapon_catalog.h"

namespace quarrion::world {
namespace {

TEST(ClassCatalog, HasEighteenClassesInIdOrder) {
    const std::string_view names[] = {
        "Soldier",         "Scout",          "Rocketeer",  "Miner",       "Zombie",
        "Classic Soldier", "Gangster 1",     "Gangster 2", "Gangster 3",  "Gangster 4",
        "Gangster VIP 1",  "Gangster VIP 2", "Engineer",   "UGC Builder", "Fast Zombie",
        "Jump Zombie",     "Specialist",     "Medic"};
    const auto catalog = class_catalog();
    // ASSERT ends the test on a wrong count, because the loop indexes names by catalogue position
    // and would run past its 18 entries.
    ASSERT_EQ(catalog.size(), 18u);
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        EXPECT_EQ(catalog[i].id, i);
        EXPECT_EQ(catalog[i].display_name, names[i]);
        // Addresses are compared, so the lookup must return the table's own element, not a copy.
        EXPECT_EQ(find_class_definition(static_cast<std::uint8_t>(i)), &catalog[i]);
        EXPECT_FALSE(class_name_key(static_cast<std::uint8_t>(i)).empty());
        EXPECT_FALSE(class_description_key(static_cast<std::uint8_t>(i)).empty());
    }
    EXPECT_EQ(catalog[4].name, "ZOMBIE");
    EXPECT_EQ(catalog[13].name, "UGCBUILDER");
    EXPECT_EQ(catalog[14].name, "FAST_ZOMBIE");
    EXPECT_EQ(catalog[15].name, "JUMP_ZOMBIE");
    // 18 is the first id past the table and 255 the largest a byte can hold. An unknown id gives
    // null or an empty key.
    for (int id : {18, 19, 200, 255}) {
        EXPECT_EQ(find_class_definition(static_cast<std::uint8_t>(id)), nullptr);
        EXPECT_TRUE(class_name_key(static_cast<std::uint8_t>(id)).empty());
        EXPECT_TRUE(class_description_key(static_cast<std::uint8_t>(id)).empty());
    }
}

TEST(ClassCatalog, BlockNumbersAndIcons) {
    struct Case {
        std::uint8_t id;
        std::uint16_t blocks, capacity;
    };
    const Case cases[] = {{0, 200, 1000}, {12, 2000, 3000}, {5, 25, 100}};
    for (const Case& c : cases) {
        // There is no null check here, so an id added to the cases must exist in the catalogue.
        const ClassDefinition& d = *find_class_definition(c.id);
        EXPECT_EQ(d.starting_blocks, c.blocks);
        EXPECT_EQ(d.block_capacity, c.capacity);
    }
    const ClassDefinition& soldier = *find_class_definition(0);
    EXPECT_EQ(soldier.card_icons[0], "png/ui/in_game_menus/select_class/soldier_icon_team1.png");
    EXPECT_EQ(soldier.card_icons[1], "png/ui/in_game_menus/select_class/soldier_icon_team2.png");
    EXPECT_EQ(soldier.portraits[0],
              "png/ui/in_game_menus/select_class/soldier_character_team1.png");
    EXPECT_EQ(soldier.portraits[1],
              "png/ui/in_game_menus/select_class/soldier_character_team2.png");
}

TEST(ClassCatalog, EveryToolIdIsACatalogueToolOrAJetpack) {
    for (const ClassDefinition& d : class_catalog()) {
        // Views of the rows and of the four other tool lists are gathered so that one loop applies
        // the same range rule to them all.
        std::vector<std::span<const std::uint16_t>> lists(d.rows.begin(), d.rows.end());
        lists.insert(lists.end(),
                     {d.carried_tools, d.placed_items, d.test_tools, d.preferred_tools});
        for (auto list : lists)
            for (std::uint16_t tool : list)
                EXPECT_TRUE(tool <= tool_id::last ||
                            (tool >= tool_id::first_jetpack && tool <= tool_id::last_jetpack))
                    << d.name << ' ' << tool;
        // Test tools have a stricter bound: the jetpack range accepted above does not count here.
        for (std::uint16_t tool : d.test_tools)
            EXPECT_LE(tool, tool_id::last);
        for (std::string_view prefab : d.prefabs)
            EXPECT_FALSE(prefab.empty());
        EXPECT_FALSE(d.rows[0].empty()) << d.name;
    }
    // The builder's own row carries the builder jetpack beyond the catalogue.
    const auto& builder = *find_class_definition(13);
    // Only the selectable rows are searched, so 69 among the carried or test tools would not
    // satisfy this check.
    bool has_69 = false;
    for (const auto& row : builder.rows)
        for (std::uint16_t tool : row)
            has_69 |= tool == 69;
    EXPECT_TRUE(has_69);
}

TEST(ClassCatalog, DefaultItemsTakeTheFirstOptionOfEachRow) {
    const ClassDefinition& soldier = *find_class_definition(0);
    const auto items = default_class_items(soldier, false, true);
    // The expected order is the front of each non-empty row, in row order, followed by the carried
    // tools.
    std::vector<std::uint16_t> expected;
    for (const auto& row : soldier.rows)
        if (!row.empty()) expected.push_back(row.front());
    for (std::uint16_t tool : soldier.carried_tools)
        expected.push_back(tool);
    EXPECT_EQ(items, expected);
    // With the last flag off the carried tools drop out, leaving one item for each of the
    // soldier's four rows.
    EXPECT_EQ(default_class_items(soldier, false, false).size(), 4u);
    const auto with_tests = default_class_items(soldier, true, true);
    // A set discards repeats, so equal sizes mean that adding the test tools produced no duplicate
    // id.
    EXPECT_EQ(std::set<std::uint16_t>(with_tests.begin(), with_tests.end()).size(),
              with_tests.size());
}

TEST(ClassCatalog, PreferredSpawnTool) {
    const ClassDefinition& soldier = *find_class_definition(0);  // prefers 6, 7, 9, 60
    struct Case {
        std::vector<std::uint8_t> loadout;
        std::optional<std::uint8_t> tool;
    };
    // Preference order beats loadout order: {17, 9, 6} gives 6 although it comes last. The
    // fallback follows loadout order instead, and an empty optional means no tool was chosen.
    const Case cases[] = {
        {{17, 9, 6}, 6},  // first of the preference list in the loadout
        {{17, 9}, 9},
        {{66, 17, 2}, 17},    // no preferred tool: first selectable tool (66 is a jetpack)
        {{66, 67, 200}, {}},  // nothing selectable
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preferred_spawn_tool(soldier, c.loadout), c.tool);
}

}  // namespace
}  // namespace quarrion::world
