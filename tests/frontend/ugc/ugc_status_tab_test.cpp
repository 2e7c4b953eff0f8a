// The map editor's objective rules, its status tab and the overlay of the
// objectives not yet met.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "frontend/ugc/ugc_objectives.h"
#include "frontend/ugc/ugc_status_tab.h"
#include "tests/support/strings.h"

namespace quarrion::frontend {
namespace {

// An unknown key fails the test but still returns a default row, so the caller carries on without
// reading an empty optional. ASSERT_TRUE cannot be used here, because it needs a function that
// returns void.
UgcLoadoutObjective row(std::string_view key, std::int32_t count) {
    const std::optional<UgcLoadoutObjective> made = ugc_loadout_objective(key, count);
    EXPECT_TRUE(made) << key;
    return made.value_or(UgcLoadoutObjective{});
}

// Keeps the text commands in draw order and drops the others. They are copied, so callers may pass
// a temporary list and loop over the result.
std::vector<ui::TextDrawCommand> texts(const ui::DrawList& list) {
    std::vector<ui::TextDrawCommand> out;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command)) out.push_back(*text);
    return out;
}

TEST(UgcObjectives, RowsCarryTheirRulesLimitsAndGroups) {
    struct Case {
        const char* key;
        std::int32_t count;
        bool complete;
        std::uint8_t group;
    };
    // The limits are inclusive: one zone is complete while 0 and 2 are not, and the block count
    // runs from 0 to 100000. Six neutral zones are too many under the DIA key but fine under the
    // TC key, so the limit belongs to the key.
    const Case cases[] = {
        {"UGC_OBJECTIVE_TEAM1_ZONE", 1, true, 2},
        {"UGC_OBJECTIVE_TEAM1_ZONE", 0, false, 2},
        {"UGC_OBJECTIVE_TEAM1_ZONE", 2, false, 2},  // above the maximum
        {"UGC_OBJECTIVE_BLOCKCOUNT", 0, true, 5},
        {"UGC_OBJECTIVE_BLOCKCOUNT", 100000, true, 5},
        {"UGC_OBJECTIVE_BLOCKCOUNT", 100001, false, 5},
        {"UGC_OBJECTIVE_DIA_NEUTRAL_ZONES", 6, false, 3},
        {"UGC_OBJECTIVE_TC_NEUTRAL_ZONES", 6, true, 3},
        {"UGC_OBJECTIVE_BOMB_SPAWNS", 1, true, 3},
        {"UGC_OBJECTIVE_AMMOCRATE_SPAWNS", -1, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.key << " " << c.count);
        const UgcLoadoutObjective objective = row(c.key, c.count);
        EXPECT_EQ(objective.key, c.key);
        // Counts outside the limits are stored as given, even -1, and only the completeness check
        // judges them.
        EXPECT_EQ(objective.count, c.count);
        EXPECT_EQ(objective.group, c.group);
        EXPECT_EQ(ugc_objective_complete(objective), c.complete);
    }
    // Keys must match exactly: wrong case, an empty key and a trailing space are all unknown.
    for (const char* unknown : {"ugc_objective_team1_zone", "", "UGC_OBJECTIVE_TEAM1_ZONE "}) {
        EXPECT_FALSE(ugc_loadout_objective(unknown, 1)) << unknown;
        EXPECT_TRUE(ugc_loadout_entity_ids_for_objective(unknown).empty()) << unknown;
    }
    // Copies the span into a vector so that it can be compared and printed by the test macros.
    const auto ids = [](std::string_view key) {
        const auto span = ugc_loadout_entity_ids_for_objective(key);
        return std::vector<std::uint8_t>(span.begin(), span.end());
    };
    EXPECT_EQ(ids("UGC_OBJECTIVE_TEAM1_SPAWN_POINTS"), (std::vector<std::uint8_t>{7, 8, 9}));
    EXPECT_EQ(ids("UGC_OBJECTIVE_DIA_NEUTRAL_ZONES"), (std::vector<std::uint8_t>{16, 17, 18}));
    // Id 0 is a real entity here, so a list holding 0 must stay distinct from the empty list of
    // the block count.
    EXPECT_EQ(ids("UGC_OBJECTIVE_HEALTHCRATE_SPAWNS"), (std::vector<std::uint8_t>{0}));
    EXPECT_TRUE(ids("UGC_OBJECTIVE_BLOCKCOUNT").empty());
}

TEST(UgcStatusTab, AnEmptyTabDrawsItsFramePanelsAndTheTwoModeRows) {
    // An empty state still draws the mode and map rows, but there are no player or objective rows
    // to add to the 17 commands.
    const ui::DrawList list = build_ugc_status_tab({});
    // Frame and title; three panels of frame, header strip and title; the
    // mode panel's two rows of background, caption and value.
    ASSERT_EQ(list.size(), 2U + 9U + 6U);
    const auto* frame = std::get_if<ui::SpriteDrawCommand>(&list.commands()[0]);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->asset, "png/ui/in_game_menus/ugc_tab_frame.png");
    // The frame is centred on (400, 300): 49 + 702 / 2 and 89.5 + 421 / 2.
    EXPECT_EQ(frame->rect, (ui::DrawRect{49, 89.5, 702, 421}));
    EXPECT_EQ(frame->opacity_permille, 800);
    std::vector<std::string> words;
    for (const ui::TextDrawCommand& text : texts(list)) {
        words.push_back(text.text);
        EXPECT_EQ(text.space, ui::CoordinateSpace::Canvas);
    }
    // The two bare "LITERAL|" entries are the empty mode and map name, which are drawn as empty
    // values and not left out.
    EXPECT_EQ(words,
              (std::vector<std::string>{"UGC_TAB_TITLE", "UGC_TAB_PLAYERLIST_TITLE",
                                        "UGC_TAB_MODEOPTIONS_TITLE", "MODE", "LITERAL|",
                                        "UGC_MAP_NAME", "LITERAL|", "UGC_TAB_OBJECTIVES_TITLE"}));
}

TEST(UgcStatusTab, PanelsKeepTheRowsThatFitAndObjectivesGoByGroup) {
    UgcStatusTabState state;
    for (int i = 0; i < 20; ++i)
        state.players.push_back(quarrion::testing::numbered("p", i));
    state.mode = "Team Deathmatch";
    state.map_name = "Harbour";
    // Given in the group order 4, 1, 3, 1, so the tab has to sort them. Team 2 precedes team 1 on
    // purpose: both are in group 1 and must keep the order they came in.
    state.objectives = {row("UGC_OBJECTIVE_BLOCKCRATE_SPAWNS", 0),   // group 4
                        row("UGC_OBJECTIVE_TEAM2_SPAWN_POINTS", 3),  // group 1
                        row("UGC_OBJECTIVE_BOMB_SPAWNS", 0),         // group 3
                        row("UGC_OBJECTIVE_TEAM1_SPAWN_POINTS", 0)};
    std::vector<std::string> players, objectives;
    for (const ui::TextDrawCommand& text : texts(build_ugc_status_tab(state))) {
        // Neither the mode nor the map name starts with a lower-case "p", so this prefix picks out
        // the players alone.
        if (text.text.starts_with("LITERAL|p")) players.push_back(text.text);
        if (text.text.starts_with("UGC_OBJECTIVE_ROW|")) objectives.push_back(text.text);
        if (text.text == "LITERAL|Harbour") {
            EXPECT_NEAR(text.rect.width, 139.5, 1e-9);
        }
        if (text.text.starts_with("UGC_OBJECTIVE_VALUE|")) {
            EXPECT_NEAR(text.rect.width, 32.05, 1e-9);
        }
    }
    // Of the 20 players the first 13 fit, p0 to p12, and the rest are dropped without a marker.
    ASSERT_EQ(players.size(), 13U);
    EXPECT_EQ(players.back(), "LITERAL|p12");
    // The number closing each row is not the count: the two spawn point rows have counts 3 and 0
    // and both end in 10.
    EXPECT_EQ(objectives,
              (std::vector<std::string>{"UGC_OBJECTIVE_ROW|UGC_OBJECTIVE_TEAM2_SPAWN_POINTS|10",
                                        "UGC_OBJECTIVE_ROW|UGC_OBJECTIVE_TEAM1_SPAWN_POINTS|10",
                                        "UGC_OBJECTIVE_ROW|UGC_OBJECTIVE_BOMB_SPAWNS|5",
                                        "UGC_OBJECTIVE_ROW|UGC_OBJECTIVE_BLOCKCRATE_SPAWNS|25"}));

    state.objectives.clear();
    // Ten rows with the same key are not merged, so only the panel's height limits them to eight.
    for (int i = 0; i < 10; ++i)
        state.objectives.push_back(row("UGC_OBJECTIVE_BLOCKCOUNT", i));
    std::size_t shown = 0;
    for (const ui::TextDrawCommand& text : texts(build_ugc_status_tab(state)))
        shown += text.text.starts_with("UGC_OBJECTIVE_ROW|");
    EXPECT_EQ(shown, 8U);
}

TEST(UgcStatusTab, OutsideNamesAreDrawnAsSafeLiteralText) {
    UgcStatusTabState state;
    // One name has a line break and the other a byte that is not valid in UTF-8, which are handled
    // differently: the break becomes a space and the byte is removed.
    state.players = {"two\nlines", std::string("bad\xff") + "utf8"};
    state.mode = "MODE";  // a key, shown as written
    state.map_name = "map\tname";
    std::vector<std::string> words;
    for (const ui::TextDrawCommand& text : texts(build_ugc_status_tab(state)))
        if (text.text.starts_with("LITERAL|")) words.push_back(text.text);
    // Two players, the mode and the map name. The row captions are keys without the prefix and are
    // not counted.
    ASSERT_EQ(words.size(), 4U);
    EXPECT_EQ(words[0], "LITERAL|two lines");
    EXPECT_EQ(words[1].find('\xff'), std::string::npos) << "cut to valid UTF-8";
    // The mode text equals a caption key, and the prefix is what keeps it from being looked up as
    // one.
    EXPECT_EQ(words[2], "LITERAL|MODE");
    EXPECT_EQ(words[3], "LITERAL|map name");
}

TEST(UgcStatusTab, TheOverlayListsOnlyWhatIsNotMetAndSaysItsHeight) {
    struct Case {
        const char* name;
        std::vector<UgcLoadoutObjective> objectives;
        double height;
        std::vector<double> rows;  // the tops of the shown rows
    };
    // More open objectives than the overlay shows: nine go in and seven rows come out.
    std::vector<UgcLoadoutObjective> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back(row("UGC_OBJECTIVE_AMMOCRATE_SPAWNS", 0));
    // In "three open" the third of the four objectives is met and is skipped without a gap, so the
    // tops stay 30 apart: 70, 100, 130. A count of 2 is open as well, because it is above the
    // maximum of 1.
    const Case cases[] = {
        {"none", {}, 0.0, {}},
        {"all met",
         {row("UGC_OBJECTIVE_TEAM1_ZONE", 1), row("UGC_OBJECTIVE_BLOCKCOUNT", 9)},
         0.0,
         {}},
        {"three open",
         {row("UGC_OBJECTIVE_TEAM1_ZONE", 2), row("UGC_OBJECTIVE_TEAM2_ZONE", 0),
          row("UGC_OBJECTIVE_TEAM1_ZONE", 1), row("UGC_OBJECTIVE_BOMB_SPAWNS", 0)},
         160.0,
         {70, 100, 130}},
        {"nine open", nine, 300.0, {70, 100, 130, 160, 190, 220, 250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::DrawList list;
        EXPECT_EQ(append_ugc_incomplete_objectives(list, c.objectives), c.height);
        std::vector<double> tops;
        for (const ui::TextDrawCommand& text : texts(list)) {
            // The overlay is placed in window coordinates, unlike the tab, whose texts use the
            // canvas.
            EXPECT_EQ(text.space, ui::CoordinateSpace::Window);
            // Each shown row has one value text, so its top edge stands for the row.
            if (text.text.starts_with("UGC_OBJECTIVE_VALUE|")) {
                tops.push_back(text.rect.y);
                EXPECT_EQ(text.color, (ui::ColorRgba8{255, 0, 0, 255}));
                EXPECT_EQ(text.size, 14.0);
            }
        }
        EXPECT_EQ(tops, c.rows);
        // A height of 0 must mean that nothing was drawn, not even a frame or a title.
        if (c.height == 0.0) {
            EXPECT_TRUE(list.empty());
        }
    }
    ui::DrawList list;
    // The value text carries the count first and the maximum second, so a count of 2 with a
    // maximum of 1 reads "2|1".
    append_ugc_incomplete_objectives(list, std::vector{row("UGC_OBJECTIVE_TEAM1_ZONE", 2)});
    bool value_seen = false;
    for (const ui::TextDrawCommand& text : texts(list))
        value_seen |= text.text == "UGC_OBJECTIVE_VALUE|2|1";
    EXPECT_TRUE(value_seen);
}

}  // namespace
}  // namespace quarrion::frontend
