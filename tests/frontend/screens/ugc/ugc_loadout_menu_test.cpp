// The map editor's loadout model: its tabs from the map's prefabs and the
// mode's items, the natural order of captions, the inventory, clicks,
// scrolling and the selection it hands over.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "frontend/screens/ugc/ugc_loadout_menu.h"
#include "tests/frontend/ugc/ugc_prefab_rows.h"

namespace quarrion::frontend {
namespace {

using Library = UgcLoadoutLibrary;
using Ids = std::vector<std::uint8_t>;

using ugc_test::landscape_names;

// Keeps the tab's order, so comparing the result also checks how the tab is sorted.
std::vector<std::uint8_t> ids_of(const UgcLoadoutTab& tab) {
    std::vector<std::uint8_t> ids;
    for (const UgcLoadoutItem& item : tab.items)
        ids.push_back(item.id);
    return ids;
}

// Sets up a model for team 2 with an empty inventory and no objectives. The two empty lists after
// the ids are the previously chosen prefabs and the previously chosen game-data ids.
UgcLoadoutMenuModel configured(Library library, std::vector<std::string> prefabs,
                               std::vector<std::uint8_t> ids, bool in_game = false) {
    UgcLoadoutMenuModel model;
    model.configure(library, prefabs, ids, {}, {}, 2, in_game, {});
    return model;
}

// Sorting with a comparison that contradicts itself is undefined behaviour in C++. This test
// checks the properties a sort relies on over 70 short texts: nothing precedes itself, no pair
// goes both ways, and the order carries through a third text.
TEST(UgcLoadoutOrder, TheNaturalOrderIsStrictOverRandomTexts) {
    // The seed is fixed and the standard defines what this engine produces, so a failure comes
    // back with the same texts on the next run.
    std::mt19937 random(59);
    const std::string_view pieces[] = {"0", "1", "a", "B", " "};
    // The hand-picked texts mix leading zeros with digits that follow a letter. They form the
    // chain "000B", "0B1B", "0Ba", where an order that weighed the zeros too early could
    // contradict itself.
    std::vector<std::string> texts{"", "0B1B", "0Ba", "000B"};
    while (texts.size() < 70) {
        std::string text;
        const int length = static_cast<int>(random() % 7);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % 5];
        texts.push_back(text);
    }
    for (const std::string& a : texts) {
        EXPECT_FALSE(ugc_natural_less(a, a)) << '"' << a << '"';
        for (const std::string& b : texts) {
            const bool less = ugc_natural_less(a, b);
            EXPECT_FALSE(less && ugc_natural_less(b, a)) << a << " | " << b;
            // Two different texts may never tie, even when they differ only in letter case or
            // leading zeros. Random texts can repeat, hence the allowance for equal ones.
            EXPECT_TRUE(a == b || less || ugc_natural_less(b, a)) << a << " | " << b;
            if (!less) continue;
            // Only pairs already found in order reach this third loop, which keeps the cubic check
            // to about half of its 343,000 combinations.
            for (const std::string& c : texts)
                EXPECT_TRUE(!ugc_natural_less(b, c) || ugc_natural_less(a, c))
                    << a << " | " << b << " | " << c;
        }
    }
    // Number runs compare by value, so 9 precedes 10, and letters compare without case. Leading
    // zeros decide only when all else is equal: "Lunar 7" precedes "Lunar 007", yet "000B"
    // precedes "0B1B" because it ends first. A digit precedes a letter, as in "0B1B" before "0Ba".
    const std::pair<const char*, const char*> before[] = {
        {"Desert Terrain 9", "Desert Terrain 10"},
        {"desert b", "Desert C"},
        {"Lunar 7", "Lunar 007"},
        {"000B", "0B1B"},
        {"0B1B", "0Ba"},
        {"", "a"},
    };
    for (const auto& [a, b] : before)
        EXPECT_TRUE(ugc_natural_less(a, b)) << a << " < " << b;
}

TEST(UgcLoadoutMenu, ConstructTabsFollowTheCategoriesAndTheNaturalOrder) {
    // Seven names leave five items: three in landscape, one in each of the other two tabs. The
    // second "desert_terrain_9" is a repeat, and "bunker" belongs to no category, so it gets no
    // tab and cannot be chosen.
    UgcLoadoutMenuModel model =
        configured(Library::construct,
                   {"desert_terrain_10", "castle_tower_1", "desert_terrain_9", "Desert_Terrain_9",
                    "desert_terrain_9", "bunker", "blue_flag"},
                   {});
    ASSERT_EQ(model.tabs().size(), 3U);
    EXPECT_EQ(model.tabs()[0].label, "UGC_CAT_LANDSCAPE");
    EXPECT_EQ(model.tabs()[1].label, "UGC_CAT_BUILDINGSANDWALLS");
    EXPECT_EQ(model.tabs()[2].label, "UGC_CAT_SIGNSANDBANNERS");
    std::vector<std::string> names;
    for (const UgcLoadoutItem& item : model.tabs()[0].items)
        names.push_back(item.name);
    ASSERT_EQ(names.size(), 3U) << "a repeat is dropped, another letter case is not";
    // By plain text "desert_terrain_10" would precede "desert_terrain_9". It comes last here
    // because the numbers are compared by value.
    EXPECT_EQ(names.back(), "desert_terrain_10");
    const UgcLoadoutItem& item = model.tabs()[0].items.back();
    EXPECT_EQ(item.label, "DESERT_TERRAIN_10");
    EXPECT_EQ(item.icon, "ugc/prefabs/desert_terrain_10.png");
    EXPECT_EQ(item.size_label, "UGC_PREFAB_SIZE_LARGE");
    EXPECT_FALSE(model.available({Library::construct, "bunker", 0})) << "no category";

    // Game-data ids are offered but the open library is construct, so there are no tabs. The
    // current tab is then null while its index still reads 0, so callers have to test the pointer
    // and not the index.
    const UgcLoadoutMenuModel empty = configured(Library::construct, {}, {1, 2});
    EXPECT_TRUE(empty.tabs().empty());
    EXPECT_EQ(empty.current_tab(), nullptr);
    EXPECT_EQ(empty.current_tab_index(), 0U);
    EXPECT_TRUE(empty.visible_items().empty());
}

TEST(UgcLoadoutMenu, GameDataTabsKeepTheirOwnOrder) {
    struct Case {
        std::vector<std::uint8_t> ids;
        std::vector<std::string> labels;
        std::vector<std::vector<std::uint8_t>> items;
    };
    // The order of the ids passed in has no effect: {2, 1, 0, 4} gives the spawns tab before the
    // crate drops, with the crates as 0, 1, 2. Nor is it simply numeric, since 16 comes before 3.
    // Id 30 makes no item, and a category without items makes no tab.
    const Case cases[] = {
        {{3}, {"UGC_TOOL_CAT_BASES"}, {{3}}},
        {{2, 1, 0, 4}, {"UGC_TOOL_CAT_SPAWNS", "UGC_TOOL_CAT_CRATE_DROPS"}, {{4}, {0, 1, 2}}},
        {{3, 16, 30}, {"UGC_TOOL_CAT_BASES"}, {{16, 3}}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        const UgcLoadoutMenuModel model = configured(Library::game_data, {}, c.ids);
        std::vector<std::string> labels;
        std::vector<std::vector<std::uint8_t>> items;
        for (const UgcLoadoutTab& tab : model.tabs()) {
            labels.push_back(tab.label);
            items.push_back(ids_of(tab));
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(items, c.items);
    }
    const UgcLoadoutMenuModel bomb = configured(Library::game_data, {}, {3});
    EXPECT_EQ(bomb.tabs()[0].items[0].label, "A485");
    EXPECT_EQ(bomb.tabs()[0].items[0].icon, "png/ui/ugc_tools/ugc_bomb_drop.png");
}

TEST(UgcLoadoutMenu, TheInventoryKeepsOfferedEntriesAndObjectivesGoByGroup) {
    const std::vector<std::string> prefabs = landscape_names(4);
    UgcLoadoutMenuModel model;
    // The inventory takes stored prefabs first, then stored ids, up to five entries.
    // "castle_tower_1" is not offered and drops out, leaving four prefabs. Id 2 takes the fifth
    // place, 7 is not offered, and 1 and 0 no longer fit.
    const std::vector<std::string> chosen{prefabs[0], "castle_tower_1", prefabs[1], prefabs[2],
                                          prefabs[3]};
    const auto row = [](std::string key, std::int32_t count, std::uint8_t group) {
        return UgcLoadoutObjective{std::move(key), count, 0, 1, group};
    };
    // Repeated keys are dropped before the rows are ordered by group. A keeps its first row with
    // group 3, so it follows D of group 2, and rows of the same group stay in the order given: A,
    // then C.
    const std::vector<UgcLoadoutObjective> objectives{
        row("A", 1, 3), row("B", 1, 1), row("A", 5, 2), row("C", 1, 3), row("D", 1, 2)};
    model.configure(Library::game_data, prefabs, Ids{0, 1, 2}, chosen, Ids{2, 7, 1, 0}, 3, true,
                    objectives);
    ASSERT_EQ(model.inventory().size(), 5U);
    EXPECT_EQ(model.inventory()[3].name, prefabs[3]);
    EXPECT_EQ(model.inventory()[4], (UgcLoadoutChoice{Library::game_data, {}, 2}));
    std::vector<std::string> keys;
    for (const UgcLoadoutObjective& objective : model.objectives())
        keys.push_back(objective.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "D", "A", "C"}));
    EXPECT_EQ(model.objectives()[2].count, 1) << "the first row of a key wins";
    EXPECT_EQ(model.team(), 3);
    EXPECT_TRUE(model.in_game());

    // Each library keeps its own tab; a stored index reads clamped.
    model.select_tab(1);
    model.open_library(Library::construct);
    EXPECT_EQ(model.current_tab_index(), 0U);
    model.open_library(Library::game_data);
    EXPECT_EQ(model.current_tab_index(), 0U) << "one crate-drop tab";
    // Ids 0, 3 and 4 fall into three tabs, so a selected index of 9 reads as 2. When the tabs are
    // rebuilt with a single one, the same selection has to read as 0 or it would point past the
    // end.
    model.build_game_data_tabs(std::vector<std::uint8_t>{0, 3, 4});
    model.select_tab(9);
    EXPECT_EQ(model.current_tab_index(), 2U);
    model.build_game_data_tabs(std::vector<std::uint8_t>{0});
    EXPECT_EQ(model.current_tab_index(), 0U);
}

TEST(UgcLoadoutMenu, ClicksFollowTheScreensRectangles) {
    struct Case {
        ui::Point point;
        bool in_game;
        std::optional<UgcLoadoutAction> action;
        std::optional<UgcLoadoutAudioCue> cue;
    };
    // The back button sits in a different place during a game, so the same point acts in one state
    // and does nothing in the other. A point that hits nothing gives neither an action nor a
    // sound.
    const Case cases[] = {
        {{422, 437}, false, UgcLoadoutAction::select, UgcLoadoutAudioCue::confirm},
        {{732, 437}, false, std::nullopt, std::nullopt},
        {{54, 541}, false, UgcLoadoutAction::back, UgcLoadoutAudioCue::back},
        {{338, 521}, false, std::nullopt, std::nullopt},
        {{338, 521}, true, UgcLoadoutAction::back, UgcLoadoutAudioCue::back},
        {{54, 541}, true, std::nullopt, std::nullopt},
        {{375, 477}, false, std::nullopt, std::nullopt},  // the empty fifth slot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.point.x << "," << c.point.y << " " << c.in_game);
        UgcLoadoutMenuModel model;
        // All three offered prefabs are also in the inventory, so the first three slots are filled
        // and the last two are empty.
        model.configure(Library::construct, landscape_names(3), {}, landscape_names(3), {}, 2,
                        c.in_game, {});
        EXPECT_EQ(model.click(c.point), c.action);
        EXPECT_EQ(model.take_audio_cue(), c.cue);
        // Taking the cue clears it, so one click is heard once even if the caller asks again every
        // frame.
        EXPECT_EQ(model.take_audio_cue(), std::nullopt);
        EXPECT_EQ(model.inventory().size(), 3U);
    }
}

TEST(UgcLoadoutMenu, ChoosingASixthPushesOutTheOldestAndASlotClickRemoves) {
    const std::vector<std::string> names = landscape_names(6);
    UgcLoadoutMenuModel model = configured(Library::construct, names, {});
    // Clicks one pixel inside each tile, using the model's own rectangles. Choosing an item is
    // handled inside the model: it returns no action for the screen, only the scroll sound.
    for (std::size_t k = 0; k < 6; ++k) {
        const ui::Rect tile = model.visible_item_bounds(k);
        EXPECT_FALSE(model.click({tile.x + 1, tile.y + 1}));
        EXPECT_EQ(model.take_audio_cue(), UgcLoadoutAudioCue::scroll);
    }
    ASSERT_EQ(model.inventory().size(), 5U);
    // This refers to the model's own tab, so it must not be used once the tabs are rebuilt further
    // down.
    const std::vector<UgcLoadoutItem>& items = model.tabs()[0].items;
    EXPECT_EQ(model.inventory()[0], items[1]) << "the first choice left";
    EXPECT_EQ(model.inventory()[4], items[5]);
    // The inventory holds items 1 to 5 at this point. Removing slot 1 takes out item 2 and the
    // later entries move up, so item 3 is now in slot 1.
    EXPECT_FALSE(model.click({193, 462}));  // slot 1
    EXPECT_EQ(model.take_audio_cue(), UgcLoadoutAudioCue::scroll);
    ASSERT_EQ(model.inventory().size(), 4U);
    EXPECT_EQ(model.inventory()[1], items[3]);
    // Choosing a chosen entry removes it, offered or not.
    model.select_item(items[3]);
    EXPECT_FALSE(model.selected(items[3]));
    // With no prefabs offered, the chosen entries stay in the inventory and can still be removed.
    // Only adding needs the entry to be on offer.
    model.build_construct_tabs({});
    model.select_item(model.inventory()[0]);
    EXPECT_EQ(model.inventory().size(), 2U);
    model.select_item({Library::construct, names[0], 0});
    EXPECT_EQ(model.inventory().size(), 2U) << "nothing offers it";
}

TEST(UgcLoadoutMenu, ScrollingMovesOneRowWithinTheFullRows) {
    // All ten ids land in one tab: three full rows of three, and id 3 alone in a fourth.
    std::vector<std::uint8_t> ten{10, 11, 12, 13, 14, 15, 16, 17, 18, 3};
    struct Case {
        Library library;
        std::vector<std::string> prefabs;
        std::vector<std::int32_t> deltas;
        std::vector<std::size_t> firsts;
    };
    // The first visible item stops at the start of the last full row. Ten game-data items have
    // three full rows, so it stops at 6, and 14 or 15 constructs at seven per row stop at 7. Six
    // constructs fill no row and stay at 0. Only the sign of the delta counts, so 5 moves a single
    // row.
    const Case cases[] = {
        {Library::game_data, {}, {1, 1, 1, -1, -1, -1}, {3, 6, 6, 3, 0, 0}},
        {Library::game_data, {}, {5, -5}, {3, 0}},
        {Library::construct, landscape_names(14), {1, 1}, {7, 7}},
        {Library::construct, landscape_names(15), {1, 1}, {7, 7}},
        {Library::construct, landscape_names(6), {1}, {0}},
    };
    for (const Case& c : cases) {
        UgcLoadoutMenuModel model = configured(c.library, c.prefabs, ten);
        std::vector<std::size_t> firsts;
        for (const std::int32_t delta : c.deltas) {
            model.scroll_rows(delta);
            firsts.push_back(model.current_tab()->first_visible);
            // The sound plays even when the list is already at its limit and does not move. Only a
            // delta of 0 is silent.
            EXPECT_EQ(model.take_audio_cue(), UgcLoadoutAudioCue::scroll);
        }
        EXPECT_EQ(firsts, c.firsts);
        model.scroll_rows(0);
        EXPECT_EQ(model.take_audio_cue(), std::nullopt);
    }
    UgcLoadoutMenuModel fourteen = configured(Library::construct, landscape_names(14), {});
    fourteen.scroll_rows(1);
    EXPECT_EQ(fourteen.visible_items().size(), 7U) << "items 7 to 13 alone";
}

TEST(UgcLoadoutMenu, TheSelectionIsTheBuilderClassWithTheInventorysNames) {
    UgcLoadoutMenuModel model;
    const std::vector<std::string> names = landscape_names(2);
    model.configure(Library::construct, names, Ids{7}, {}, {}, 2, false, {});
    // Entries from both libraries can be chosen whichever one is open. The prefabs are picked in
    // reverse, and the selection must list them in the order of choice, with the game-data id kept
    // in a list of its own.
    model.select_item({Library::construct, names[1], 0});
    model.select_item({Library::game_data, {}, 7});
    model.select_item({Library::construct, names[0], 0});
    const world::ClassSelection selection = model.selection();
    EXPECT_EQ(selection.class_id, 13);
    // The tools do not depend on what was chosen. Order and repeats count in this comparison, and
    // 30 appears twice, so the list must not be turned into a set.
    EXPECT_EQ(selection.tools,
              (std::vector<std::uint8_t>{5, 45, 47, 48, 69, 43, 30, 42, 41, 25, 26, 30}));
    EXPECT_EQ(selection.prefabs, (std::vector<std::string>{names[1], names[0]}));
    EXPECT_EQ(selection.ugc_items, (std::vector<std::uint8_t>{7}));
    // A model that was never configured can still be asked for its selection.
    EXPECT_TRUE(UgcLoadoutMenuModel().selection().prefabs.empty());
}

TEST(UgcLoadoutMenu, RectanglesMatchTheScreen) {
    std::vector<std::int32_t> slots;
    for (std::size_t i = 0; i < 5; ++i)
        slots.push_back(UgcLoadoutMenuModel::inventory_bounds(i).x);
    // The gaps alternate between 55 and 56, which is a step of 55.5 cut down to whole pixels: 138,
    // 193.5, 249. Adding a rounded step each time would drift away from these values.
    EXPECT_EQ(slots, (std::vector<std::int32_t>{138, 193, 249, 304, 360}));
    UgcLoadoutMenuModel model;
    std::vector<std::string> six;
    for (const char* category : {"landscape", "buildings", "nature", "props", "roads", "signs"})
        six.push_back(ugc_test::prefab_names_of(category).front());
    model.configure(Library::construct, six, Ids{0, 4, 10}, {}, {}, 2, false, {});
    std::vector<std::int32_t> tabs;
    for (std::size_t j = 0; j < 6; ++j)
        tabs.push_back(model.tab_bounds(j).x);
    // These fit a step of 114 and a third, also cut down: 174.33, 288.67, 403.
    EXPECT_EQ(tabs, (std::vector<std::int32_t>{60, 174, 288, 403, 517, 631}));
    // The current tab is drawn five pixels taller than the others.
    EXPECT_EQ(model.tab_bounds(0).height, 37);
    EXPECT_EQ(model.tab_bounds(1).height, 32);
    // The rectangle comes from the index alone; no ninth item has to exist. At seven per row,
    // index 8 is the second tile of the second row, and so is index 4 in game data at three per
    // row.
    EXPECT_EQ(model.visible_item_bounds(8), (ui::Rect{160, 279, 86, 134}));
    model.open_library(Library::game_data);
    EXPECT_EQ(model.tab_bounds(2).x, 296);
    EXPECT_EQ(model.visible_item_bounds(4), (ui::Rect{181, 279, 107, 133}));
}

}  // namespace
}  // namespace quarrion::frontend
