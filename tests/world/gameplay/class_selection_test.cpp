/*
 * Checks how a player's class choice is turned into a list of tools and constructs under a set of
 * rules. The rules carry disabled tools, saved loadouts, map prefab names and mode switches, and
 * each step filters the catalogue's options through them. The tests go from single row options and
 * saved positions, through construct lists, to complete selections built from explicit input or
 * automatically. Several tests change one rules object step by step, so later expectations depend
 * on earlier assignments.
 */
#include "world/gameplay/class_selection.h"

#include <gtest/gtest.h>

#include <string>

#include "world/gameplay/class_catalog.h"

namespace quarrion::world {
namespace {

// Copies a catalogue row into a vector that can be compared with the results. The class id must
// exist, since the lookup is dereferenced unchecked.
std::vector<std::uint16_t> row_of(std::uint8_t class_id, std::size_t row) {
    const auto& tools = find_class_definition(class_id)->rows[row];
    return {tools.begin(), tools.end()};
}

std::vector<std::string> prefabs_of(std::uint8_t class_id) {
    const auto& prefabs = find_class_definition(class_id)->prefabs;
    return {prefabs.begin(), prefabs.end()};
}

TEST(ClassSelection, ToolDisabledOnlyBelow256) {
    ClassSelectionRules rules;
    rules.disabled_tools = {6, 255};
    EXPECT_TRUE(rules.tool_disabled(6));
    EXPECT_TRUE(rules.tool_disabled(255));
    EXPECT_FALSE(rules.tool_disabled(7));
    EXPECT_FALSE(rules.tool_disabled(256 + 6));  // would alias 6 as a byte
    EXPECT_EQ(rules.saved_loadout(0), nullptr);
    // Assigning an empty loadout still creates an entry, so a saved but empty loadout is distinct
    // from none at all.
    rules.saved_loadouts[0] = {};
    EXPECT_NE(rules.saved_loadout(0), nullptr);
}

TEST(ClassSelection, RowOptionsDropDisabledTools) {
    ClassSelectionRules rules;
    const auto soldier_row0 = row_of(0, 0);  // 6, 7, 9, 60
    EXPECT_EQ(class_row_options(0, 0, rules), soldier_row0);
    rules.disabled_tools = {7};
    EXPECT_EQ(class_row_options(0, 0, rules), (std::vector<std::uint16_t>{6, 9, 60}));
    EXPECT_TRUE(class_row_options(0, 4, rules).empty());
    // Class ids end at 17, so 18 has no rows and yields an empty list.
    EXPECT_TRUE(class_row_options(18, 0, rules).empty());
}

TEST(ClassSelection, SavedRowIndices) {
    ClassSelectionRules rules;
    EXPECT_EQ(saved_row_indices(0, rules), (std::array<std::size_t, 4>{0, 0, 0, 0}));
    // Row 0 is 6, 7, 9, 60, so 9 sits at index 2, and 66 is at index 1 of row 3. Nothing saved
    // belongs to row 2, which falls back to index 0.
    rules.saved_loadouts[0].tools = {9, 17, 66};  // row 0 third option, row 3 second option
    EXPECT_EQ(saved_row_indices(0, rules), (std::array<std::size_t, 4>{2, 0, 0, 1}));
    // Row 0 now reads 6, 9, 60, moving 9 from index 2 to 1. An index is therefore only meaningful
    // with the rules that produced it.
    rules.disabled_tools = {7};  // positions follow the filtered options
    EXPECT_EQ(saved_row_indices(0, rules), (std::array<std::size_t, 4>{1, 0, 0, 1}));
}

TEST(ClassSelection, ConstructOptions) {
    ClassSelectionRules rules;
    auto own = prefabs_of(0);
    std::vector<std::string> expected = {"flareblock"};
    expected.insert(expected.end(), own.begin(), own.end());
    EXPECT_EQ(class_construct_options(0, rules), expected);

    rules.map_prefab_names = {own[0], "castle", "flareblock", "bad name", "castle"};
    // The class's own prefab that is also a map prefab is listed among the map
    // prefabs; invalid names and duplicates are skipped.
    expected = {"flareblock"};
    expected.insert(expected.end(), own.begin() + 1, own.end());
    expected.push_back(own[0]);
    expected.push_back("castle");
    EXPECT_EQ(class_construct_options(0, rules), expected);

    // The map prefabs are still set here, yet class 4 gets none of them.
    EXPECT_TRUE(class_construct_options(4, rules).empty());  // zombies build plain blocks
    // Disabling 22 removes the flare block. The list then starts at own[1], because own[0] still
    // sits among the map prefabs.
    rules.disabled_tools = {22};
    EXPECT_EQ(class_construct_options(0, rules).front(), own[1]);
    // Disabling 23 removes the class and map prefabs alike, leaving the flare block.
    rules.disabled_tools = {23};
    EXPECT_EQ(class_construct_options(0, rules), (std::vector<std::string>{"flareblock"}));
    rules.disabled_tools = {};
    EXPECT_EQ(class_construct_options(18, rules), (std::vector<std::string>{"flareblock"}));
}

TEST(ClassSelection, DefaultConstructs) {
    ClassSelectionRules rules;
    const auto own = prefabs_of(0);  // four names
    EXPECT_EQ(default_class_constructs(0, rules),
              (std::vector<std::string>{own[0], own[1], own[2]}));
    EXPECT_TRUE(default_class_constructs(2, rules).empty());  // only two own prefabs
    // The unknown name and the second own[3] are skipped, and the list stops at three, so own[1]
    // is cut off.
    rules.saved_loadouts[0].prefabs = {own[3], "unknown", own[3], "flareblock", own[0], own[1]};
    EXPECT_EQ(default_class_constructs(0, rules),
              (std::vector<std::string>{own[3], "flareblock", own[0]}));
    // With no usable saved name left, the result falls back to the first three own prefabs.
    rules.saved_loadouts[0].prefabs = {"unknown"};
    EXPECT_EQ(default_class_constructs(0, rules),
              (std::vector<std::string>{own[0], own[1], own[2]}));
    // Each pass switches on one condition alone, showing that any of the three is enough to empty
    // the defaults.
    for (int mode = 0; mode < 3; ++mode) {
        ClassSelectionRules off;
        off.corvella_mode = mode == 0;
        off.ugc_mode = mode == 1;
        if (mode == 2) off.disabled_tools = {23};
        EXPECT_TRUE(default_class_constructs(0, off).empty()) << mode;
    }
}

TEST(ClassSelection, MakeSelectionCompletesCarriedTools) {
    ClassSelectionRules rules;
    rules.disabled_tools = {9};
    // The repeated 6, the disabled 9 and 300, which does not fit a byte, are dropped. That leaves
    // 6 and 17, and the carried tools 2 and 5 are appended.
    const std::vector<std::uint16_t> tools = {6, 6, 9, 300, 17};
    const std::vector<std::string> prefabs = {"bunker"};
    const ClassSelection s = make_class_selection(0, tools, prefabs, rules);
    EXPECT_EQ(s.class_id, 0);
    EXPECT_EQ(s.tools, (std::vector<std::uint8_t>{6, 17, 2, 5}));
    EXPECT_EQ(s.prefabs, prefabs);
    // An unknown class keeps its requested id, but its lists stay empty.
    const ClassSelection unknown = make_class_selection(30, tools, prefabs, rules);
    EXPECT_EQ(unknown.class_id, 30);
    EXPECT_TRUE(unknown.tools.empty() && unknown.prefabs.empty() && unknown.ugc_items.empty());
}

TEST(ClassSelection, AutomaticSelectionUsesValidSavedRows) {
    ClassSelectionRules rules;
    ClassSelection s = automatic_class_selection(0, rules);
    EXPECT_EQ(s.tools, (std::vector<std::uint8_t>{6, 17, 11, 15, 2, 5}));
    EXPECT_EQ(s.prefabs.size(), 3u);
    // 60 replaces the default in row 0 and 66 the one in row 3, while 200 matches no row and is
    // ignored. Rows 1 and 2 keep their first options, 17 and 11.
    rules.saved_loadouts[0].tools = {60, 66, 200};
    s = automatic_class_selection(0, rules);
    EXPECT_EQ(s.tools, (std::vector<std::uint8_t>{60, 17, 11, 66, 2, 5}));
    const ClassSelection none = automatic_class_selection(40, rules);
    EXPECT_EQ(none.class_id, 40);
    EXPECT_TRUE(none.tools.empty() && none.prefabs.empty());
}

TEST(ClassSelection, MapPrefabNames) {
    struct Case {
        std::string name;
        bool valid;
    };
    // The two long names bracket the limit: 64 characters pass and 65 fail. Letters of either
    // case, digits and underscores are accepted, while spaces, non-ASCII bytes and path characters
    // are refused.
    const Case cases[] = {
        {"castle", true},
        {"Castle_2", true},
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {"", false},
        {"flareblock", false},
        {"FlareBlock", true},  // only the exact construct name is reserved
        {"a b", false},
        {"caf\xc3\xa9", false},
        {"../x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(valid_map_prefab_name(c.name), c.valid) << c.name;
}

}  // namespace
}  // namespace quarrion::world
