/*
 * Drives the class selection menu without drawing it: each test configures a model, sends it
 * pointer, key or scroll input at fixed canvas positions and reads back the state. A click is a
 * press and a release on the same target, and the release is what returns an action such as Select
 * or Back. Sounds are reported through a pending cue that take_audio_cue hands out and clears, so
 * the order of inputs and takes matters. Time is passed in by the caller, which lets the hover
 * delay be tested without waiting.
 */
#include "frontend/screens/match_menus/class_selection_menu_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <string>
#include <vector>

namespace quarrion::frontend {
namespace {

using namespace std::chrono_literals;
using Cue = ClassSelectionAudioCue;

// The ids run from 0 without gaps, so in these tests a class id equals its index in the list.
std::vector<std::uint8_t> first_classes(std::size_t count) {
    std::vector<std::uint8_t> ids(count);
    std::iota(ids.begin(), ids.end(), std::uint8_t{0});
    return ids;
}

// The defaults give an unlocked in-game menu for team 2 with class 0 as the current one.
ClassSelectionMenuModel configured(std::size_t count, std::uint8_t current = 0,
                                   world::ClassSelectionRules rules = {}, bool locked = false,
                                   bool in_game = true) {
    ClassSelectionMenuModel model;
    const auto ids = first_classes(count);
    model.configure(ids, 2, current, std::move(rules), locked, in_game);
    return model;
}

ui::Point centre(ui::Rect r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

TEST(ClassSelectionMenuModel, ConfigureKeepsKnownDistinctClassesAndRevealsTheCurrent) {
    ClassSelectionMenuModel model;
    // With no classes offered and an unknown current id the model falls back to class 0, so there
    // is still one class to select.
    model.configure({}, 2, 200, {}, false, false);
    EXPECT_EQ(std::vector<std::uint8_t>(model.classes().begin(), model.classes().end()),
              std::vector<std::uint8_t>{0});
    EXPECT_EQ(model.selected_class_index(), 0u);

    // The repeated 3 and the unknown 200 are dropped, and the rest keep their given order instead
    // of being sorted.
    const std::vector<std::uint8_t> messy = {3, 3, 200, 1};
    model.configure(messy, 3, 1, {}, false, false);
    EXPECT_EQ(std::vector<std::uint8_t>(model.classes().begin(), model.classes().end()),
              (std::vector<std::uint8_t>{3, 1}));
    EXPECT_EQ(model.selected_class(), 1);

    // A page shows five classes, so class 7 needs an offset of 7 - 4 = 3 to appear in the last
    // slot. Class 2 is already on the first page and needs none.
    EXPECT_EQ(configured(9, 7).visible_class_offset(), 3u);
    EXPECT_EQ(configured(9, 2).visible_class_offset(), 0u);
}

TEST(ClassSelectionMenuModel, CardLayoutAndScrollbarFollowTheClassCount) {
    struct Case {
        std::size_t count;
        int width;
        std::vector<int> xs;
        bool scrollbar;
    };
    // Four cards are 136 wide and 167 apart, five are 107 wide and 134 apart. A sixth class keeps
    // the five-card layout and adds the scrollbar.
    const std::vector<Case> cases = {{4, 136, {81, 248, 415, 582}, false},
                                     {5, 107, {85, 219, 353, 487, 621}, false},
                                     {6, 107, {85, 219, 353, 487, 621}, true}};
    for (const Case& c : cases) {
        const auto model = configured(c.count);
        EXPECT_EQ(model.has_scrollbar(), c.scrollbar);
        for (std::size_t slot = 0; slot < c.xs.size(); ++slot) {
            EXPECT_EQ(model.class_card_bounds(slot).x, c.xs[slot]);
            EXPECT_EQ(model.class_card_bounds(slot).width, c.width);
        }
    }
    auto model = configured(6);
    auto bar = model.scrollbar_geometry();
    // Five of six classes fit, so the thumb takes 612 * 5 / 6 = 510 of the track. The remaining
    // 102 is its travel, from 93 to 195.
    EXPECT_EQ(bar.thumb_length, 510.0);
    EXPECT_EQ(bar.thumb_x, 93.0);
    EXPECT_EQ(bar.thumb_max_x, 195.0);
    // Six classes allow one step, which takes the thumb straight to its far end.
    model.scroll_classes(1);
    EXPECT_EQ(model.scrollbar_geometry().thumb_x, 195.0);
    EXPECT_EQ(model.take_audio_cue(), Cue::Scroll);
    model.scroll_classes(1);  // at the end: nothing moves
    EXPECT_EQ(model.take_audio_cue(), std::nullopt);
}

TEST(ClassSelectionMenuModel, ScrollButtonsStepOnlyWhenTheThumbCanMove) {
    auto model = configured(7);
    const ui::Point left{80, 260};
    const ui::Point right{720, 260};
    // At offset 0 there is nothing to the left, so the press is not even recorded.
    model.pointer_press(left);
    EXPECT_FALSE(model.pressed_scroll_button().has_value());
    model.pointer_press(right);
    EXPECT_EQ(model.pressed_scroll_button(), 1);
    EXPECT_EQ(model.pointer_release(left), std::nullopt);  // released elsewhere
    EXPECT_EQ(model.visible_class_offset(), 0u);
    model.pointer_press(right);
    model.pointer_release(right);
    EXPECT_EQ(model.visible_class_offset(), 1u);
    EXPECT_EQ(model.take_audio_cue(), Cue::Scroll);
    // Seven classes with five on a page leave offsets 0 to 2, and 99 is cut to 2.
    model.set_scroll_int(99);
    EXPECT_EQ(model.visible_class_offset(), 2u);
    EXPECT_FALSE(model.scrollbar_geometry().can_scroll_right);
    EXPECT_EQ(model.click(right), std::nullopt);
    EXPECT_EQ(model.visible_class_offset(), 2u);
    model.click(left);
    EXPECT_EQ(model.visible_class_offset(), 1u);
    // Selecting a class off the page brings it into view.
    model.select_class(6);
    EXPECT_EQ(model.visible_class_offset(), 2u);
    model.select_class(0);
    EXPECT_EQ(model.visible_class_offset(), 0u);
}

// A position between the ends is cut down to a whole step but never below 1, so the list moves as
// soon as the thumb leaves its start: 0.1 gives 1 and 2.9 gives 2. A range of 0 gives 0 for a
// position of 1.0 too.
TEST(ClassSelectionMenuModel, DragScrollIndexMapsInnerPositionsToAtLeastOne) {
    EXPECT_EQ(retail_drag_scroll_index(0.1, 3), 1u);
    EXPECT_EQ(retail_drag_scroll_index(2.9, 3), 2u);
    EXPECT_EQ(retail_drag_scroll_index(3.0, 3), 3u);
    EXPECT_EQ(retail_drag_scroll_index(0.0, 3), 0u);
    EXPECT_EQ(retail_drag_scroll_index(1.0, 0), 0u);
    // When the classes fit on one page, or there are none, the thumb fills the whole 612 track.
    EXPECT_EQ(retail_class_thumb_length(0, 5), 612.0);
    EXPECT_EQ(retail_class_thumb_length(3, 5), 612.0);
}

TEST(ClassSelectionMenuModel, ADraggedThumbNeverActivatesOnRelease) {
    auto model = configured(9);
    const auto now = ClassSelectionMenuModel::Clock::time_point{};
    model.pointer_press(ui::Point{100, 260});
    // The pointer goes 600 to the right, far enough to reach the last offset, 9 - 5 = 4.
    model.pointer_move(ui::Point{700, 260}, now);
    EXPECT_EQ(model.visible_class_offset(), 4u);
    // Released over a card: nothing is chosen.
    const auto card = centre(model.class_card_bounds(2));
    model.pointer_move(card, now);
    EXPECT_EQ(model.pointer_release(card), std::nullopt);
    EXPECT_EQ(model.selected_class_index(), 0u);
}

TEST(ClassSelectionMenuModel, PopupShowsOnlyAfterHalfASecondOnOneItem) {
    auto model = configured(4);
    const auto start = ClassSelectionMenuModel::Clock::time_point{} + 10s;
    model.pointer_move(centre(model.class_card_bounds(1)), start);
    // A second move on the same card must not restart the wait: the popup shows 501 ms after the
    // first move, which is only 201 ms after this one. At exactly 500 ms it is still hidden.
    model.pointer_move(centre(model.class_card_bounds(1)), start + 300ms);
    EXPECT_FALSE(model.popup_visible(start + 500ms));
    EXPECT_TRUE(model.popup_visible(start + 501ms));
    model.pointer_move(std::nullopt, start + 600ms);
    EXPECT_FALSE(model.popup_visible(start + 2s));
}

TEST(ClassSelectionMenuModel, SelectAndBackFollowTheLockAndTheMode) {
    auto locked = configured(4, 0, {}, true, true);
    // A locked menu ignores the press itself, so the release has nothing to complete and no sound
    // is queued.
    locked.pointer_press(centre(ClassSelectionMenuModel::select_bounds));
    EXPECT_FALSE(locked.select_pressed());
    EXPECT_EQ(locked.pointer_release(centre(ClassSelectionMenuModel::select_bounds)), std::nullopt);
    EXPECT_EQ(locked.take_audio_cue(), std::nullopt);

    auto open = configured(4);
    EXPECT_EQ(open.click(centre(ClassSelectionMenuModel::select_bounds)),
              ClassSelectionAction::Select);
    EXPECT_EQ(open.take_audio_cue(), Cue::Confirm);
    EXPECT_EQ(open.click(centre(ClassSelectionMenuModel::in_game_back_bounds)),
              ClassSelectionAction::Back);

    auto joining = configured(4, 0, {}, false, false);
    EXPECT_EQ(joining.click(centre(ClassSelectionMenuModel::in_game_back_bounds)),
              ClassSelectionAction::Back);
    // The back area of the joining menu starts at x = 54, so 53 is just outside it.
    EXPECT_EQ(joining.click({54, 541}), ClassSelectionAction::Back);
    EXPECT_EQ(joining.click({53, 541}), std::nullopt);
    // The miss at x = 53 did not clear the cue left by the click before it.
    EXPECT_EQ(joining.take_audio_cue(), Cue::Back);
}

TEST(ClassSelectionMenuModel, RowChoicesAndCues) {
    auto model = configured(4);
    ASSERT_GT(model.row_options(0).size(), 1u);
    // The points are opposite corners: the top left pixel of the first cell, and a pixel 41 right
    // of and 41 below the top left of the second, which starts at x = 216.
    const ui::Point first_cell{171, 294};
    const ui::Point second_cell{216 + 41, 294 + 41};
    EXPECT_EQ(model.click(first_cell), std::nullopt);
    EXPECT_EQ(model.take_audio_cue(), std::nullopt);  // already chosen
    model.click(second_cell);
    EXPECT_EQ(model.option_indices()[0], 1u);
    EXPECT_EQ(model.take_audio_cue(), Cue::Scroll);
    const auto k = model.row_options(0).size();
    // From option 1 the first step back reaches 0 and the second wraps round to the last option, k
    // - 1.
    model.cycle_group(0, -1);
    model.cycle_group(0, -1);
    EXPECT_EQ(model.option_indices()[0], k - 1);
    EXPECT_EQ(model.selection().tools.front(), model.row_options(0)[k - 1]);
    // A row index past the last row gives an empty list, so callers need no range check of their
    // own.
    EXPECT_TRUE(model.row_options(4).empty());
}

TEST(ClassSelectionMenuModel, ConstructsKeepAtMostThreeAndNeverNone) {
    world::ClassSelectionRules rules;
    for (int i = 0; i < 20; ++i) {
        rules.map_prefab_names.push_back("map_" + std::to_string(i));
    }
    auto model = configured(4, 0, rules);
    ASSERT_GT(model.construct_options().size(), 12u);
    // This is a division rounded up: 13 options give (13 + 11) / 12 = 2 pages.
    EXPECT_EQ(model.construct_page_count(), (model.construct_options().size() + 11) / 12);
    // Cells lie three to a row, 41 apart across and 43 down, so k = 3 is at (469, 356). There is
    // no paging here, so k has to stay below 12.
    const auto cell = [](std::size_t k) {
        return ui::Point{469 + 41 * static_cast<int>(k % 3), 313 + 43 * static_cast<int>(k / 3)};
    };
    for (std::size_t k = 0; k < 4; ++k) {
        const auto names = model.selected_prefabs();
        // A click on a chosen construct removes it, so those that are already chosen are left
        // alone. Picking beyond three pushes out another one, and the newest pick ends up last.
        if (std::find(names.begin(), names.end(), model.construct_options()[k]) == names.end()) {
            model.click(cell(k));
        }
    }
    ASSERT_EQ(model.selected_prefabs().size(), 3u);
    EXPECT_EQ(model.selected_prefabs().back(), model.construct_options()[3]);
    // Deselect down to one; the last cannot go.
    for (int i = 0; i < 3; ++i) {
        // The name is copied because the click below changes the list it comes from. Three clicks
        // take the count from 3 to 2 to 1, and the third changes nothing.
        const std::string name = model.selected_prefabs().front();
        const auto at =
            std::find(model.construct_options().begin(), model.construct_options().end(), name) -
            model.construct_options().begin();
        model.click(cell(static_cast<std::size_t>(at)));
    }
    EXPECT_EQ(model.selected_prefabs().size(), 1u);
    // Paging: the previous button does nothing on page 0, next moves on.
    model.click({470, 490});
    EXPECT_EQ(model.construct_page(), 0u);
    model.click({580, 490});
    EXPECT_EQ(model.construct_page(), 1u);
    // The index counts through all pages, so the first cell of page 1 is option 12.
    EXPECT_EQ(model.hit_item(cell(0))->index, 12u);
}

TEST(ClassSelectionMenuModel, SwitchingClassesRestoresTheChoicesOfThisVisit) {
    world::ClassSelectionRules rules;
    // An empty saved loadout exists for class 0. Coming back to the class must bring up the choice
    // made during this visit and not this entry.
    rules.saved_loadouts[0] = {};
    auto model = configured(4, 0, rules);
    model.cycle_group(0, 1);
    const auto choices = model.option_indices();
    // Choices are recorded when a class is left. Before the first switch the current class
    // therefore appears only when it is asked for with true.
    EXPECT_TRUE(model.session_loadouts(false).empty());
    EXPECT_EQ(model.session_loadouts(true).count(0), 1u);
    model.select_class(1);
    model.select_class(0);
    EXPECT_EQ(model.option_indices(), choices);
    const auto visited = model.session_loadouts(false);
    EXPECT_EQ(visited.count(1), 1u);
    EXPECT_EQ(visited.count(0), 1u);
    EXPECT_EQ(visited.at(0).tools, model.selection().tools);
}

TEST(ClassSelectionMenuModel, RestoresTheLoadoutInPlay) {
    auto model = configured(4);
    const auto options = model.row_options(0);
    ASSERT_GT(options.size(), 1u);
    const std::vector<std::uint8_t> tools = {static_cast<std::uint8_t>(options[1]), 22};
    // The unknown name is skipped, flareblock is put in front, and the result ends at three
    // constructs without stairs.
    const std::vector<std::string> names = {"watchtower", "nonsense", "bunker", "stairs"};
    model.restore_playing_loadout(0, 0, tools, names);  // a spectator: nothing
    EXPECT_EQ(model.option_indices()[0], 0u);
    model.restore_playing_loadout(2, 0, tools, names);
    EXPECT_EQ(model.option_indices()[0], 1u);
    EXPECT_EQ(
        std::vector<std::string>(model.selected_prefabs().begin(), model.selected_prefabs().end()),
        (std::vector<std::string>{"flareblock", "watchtower", "bunker"}));
}

TEST(ClassSelectionMenuModel, KeysAndPointersOutsideTheMenuAreIgnored) {
    auto model = configured(3);
    // Keys count from 0 and only three classes exist, so key 7 is neither held on press nor acted
    // on at release.
    model.class_key_press(7);
    EXPECT_FALSE(model.held_class_key().has_value());
    model.class_key_release(7);
    EXPECT_EQ(model.take_audio_cue(), std::nullopt);
    model.class_key_press(2);
    EXPECT_EQ(model.held_class_key(), 2u);
    // As with the pointer, it is the release that selects the class.
    model.class_key_release(2);
    EXPECT_EQ(model.selected_class_index(), 2u);
    EXPECT_EQ(model.take_audio_cue(), Cue::Scroll);
    // Subtracting an edge from INT32_MIN would overflow int, which C++ leaves undefined, so the
    // hit test has to cope with the extreme values as well.
    for (const ui::Point p :
         {ui::Point{-5, -5}, ui::Point{100000, 100000}, ui::Point{INT32_MIN, INT32_MAX}}) {
        model.pointer_move(p, {});
        model.pointer_press(p);
        EXPECT_EQ(model.pointer_release(p), std::nullopt);
    }
    EXPECT_EQ(model.pointer_release(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace quarrion::frontend
