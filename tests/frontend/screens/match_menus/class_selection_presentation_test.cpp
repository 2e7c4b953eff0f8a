/*
 * Builds the draw list of the class selection menu from a prepared model and checks which sprites
 * and texts it holds, and where. The model supplies the choices and the hover state, the
 * appearance supplies icons, portraits, localized text and block counts, and the time passed to
 * build decides whether a popup is due. Popup tests therefore move the pointer first and draw at a
 * later time. Sprites are found by file path and texts by their key, or by a LITERAL| prefix when
 * the string is already final.
 */
#include "frontend/screens/match_menus/class_selection_presentation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "frontend/screens/match_menus/class_selection_menu_model.h"
#include "tests/frontend/screens/draw_list_probe.h"

namespace quarrion::frontend {
namespace {
namespace class_selection_presentation_test {

using namespace std::chrono_literals;
using test::any_starts_with;
using test::sprites_of;
using test::texts_of;
using Clock = std::chrono::steady_clock;

constexpr std::string_view art = "png/ui/in_game_menus/select_class/";

// The folder ends in a slash, so a partial name works too: the last test passes such a path as a
// prefix to match several frames at once.
std::string art_path(std::string_view file) {
    return std::string(art) + std::string(file);
}

// Note the order of arguments: in_game and team come before the rules. Team 2 draws the team1 art
// and the blue icons, team 3 the team2 art and the green ones.
ClassSelectionMenuModel configured(std::size_t count, std::uint8_t current = 0, bool in_game = true,
                                   std::uint8_t team = 2, world::ClassSelectionRules rules = {},
                                   bool locked = false) {
    std::vector<std::uint8_t> ids(count);
    std::iota(ids.begin(), ids.end(), std::uint8_t{0});
    ClassSelectionMenuModel model;
    model.configure(ids, team, current, std::move(rules), locked, in_game);
    return model;
}

ui::DrawList draw(const ClassSelectionMenuModel& model, const ClassSelectionAppearance& look = {},
                  Clock::time_point now = {}) {
    // A new presentation is made for each draw, so nothing carries over between two lists except
    // what the model, the appearance and the time hold.
    return ClassSelectionPresentation{}.build(model, {800, 600}, false, look, now);
}

ui::Point centre(ui::Rect r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

// Hovers the point at t0 and draws at t0 + delay.
ui::DrawList hover_and_draw(ClassSelectionMenuModel& model, ui::Point point,
                            const ClassSelectionAppearance& look, Clock::duration delay = 501ms) {
    // The hover is stored in the model, which is why it is taken by reference. The default delay
    // of 501 ms is the first whole millisecond at which a popup shows.
    const Clock::time_point t0 = Clock::time_point{} + 10s;
    model.pointer_move(point, t0);
    return draw(model, look, t0 + delay);
}

TEST(ClassSelectionPresentation, BothLooksDrawTheirFrameAndBack) {
    const ui::DrawList in_game = draw(configured(4, 0, true));
    EXPECT_EQ(sprites_of(in_game, art_path("in_game_class_frame.png")).size(), 1u);
    EXPECT_EQ(sprites_of(in_game, "png/ui/ugc_tools/ugc_select_bg.png").size(), 1u);
    EXPECT_EQ(texts_of(in_game, "BACK").size(), 1u);
    EXPECT_TRUE(sprites_of(in_game, "png/ui/common_elements/nav_bar/back_icon.png").empty());
    // Four classes use the plain background frame, while the six of the joining menu use the
    // variant ending in _5, since five cards are visible at once.
    EXPECT_EQ(sprites_of(in_game, art_path("class_background_frame.png")).size(), 1u);
    EXPECT_EQ(texts_of(in_game, "CHOOSE_CLASS").at(0).rect.y, 37.0);

    const ui::DrawList joining = draw(configured(6, 0, false));
    EXPECT_TRUE(sprites_of(joining, "png/ui/ugc_tools/ugc_select_bg.png").empty());
    EXPECT_EQ(sprites_of(joining, "png/ui/common_elements/frames/ui_frame_large.png").size(), 1u);
    EXPECT_EQ(sprites_of(joining, "png/ui/common_elements/nav_bar/back_icon.png").size(), 1u);
    EXPECT_EQ(sprites_of(joining, art_path("class_background_frame_5.png")).size(), 1u);
    EXPECT_EQ(texts_of(joining, "CHOOSE_CLASS").at(0).rect.y, 16.0);
    // Six classes: the thumb is 510 long at the start of its 93-195 travel.
    const auto thumb = sprites_of(joining, "png/ui/common_elements/scroll_bar/scrollbar_hmid.png");
    ASSERT_EQ(thumb.size(), 1u);
    // The middle piece starts 3.75 inside the thumb and is shorter by the same amount, so it still
    // ends at 93 + 510 = 603.
    EXPECT_DOUBLE_EQ(thumb[0].rect.x, 93 + 3.75);
    EXPECT_DOUBLE_EQ(thumb[0].rect.width, 510 - 3.75);
    EXPECT_FALSE(any_starts_with(draw(configured(5)), "png/ui/common_elements/scroll_bar/"));
}

TEST(ClassSelectionPresentation, NumberBadgesStopAtKeyTenAndShowTheHeldKey) {
    struct Case {
        std::size_t count;
        std::uint8_t current;
        std::vector<std::string> badges;
    };
    // A badge shows the class index plus one. With 13 classes and class 12 selected the offset is
    // 12 - 4 = 8, so the slots would be keys 9 to 13, and those above 10 get no badge. At offset
    // 10 the first slot would already be key 11.
    const std::vector<Case> cases = {
        {4, 0, {"key1", "key2", "key3", "key4"}},
        {13, 12, {"key9", "key10"}},  // offset 8
        {15, 14, {}},                 // offset 10
    };
    for (const Case& c : cases) {
        const ui::DrawList list = draw(configured(c.count, c.current));
        std::vector<std::string> badges;
        for (const std::string& name : test::names_of(list)) {
            if (name.starts_with("png/ui/icons/key")) {
                // The folder part has 13 characters and .png has 4, together 17, which leaves just
                // the name, such as key1.
                badges.push_back(name.substr(13, name.size() - 17));
            }
        }
        EXPECT_EQ(badges, c.badges) << c.count;
    }
    ClassSelectionMenuModel model = configured(4);
    // Held keys count from 0 and the art from 1, so key 2 swaps key3 for key_press3.
    model.class_key_press(2);
    const ui::DrawList list = draw(model);
    EXPECT_EQ(sprites_of(list, "png/ui/icons/key_press3.png").size(), 1u);
    EXPECT_TRUE(sprites_of(list, "png/ui/icons/key3.png").empty());
}

TEST(ClassSelectionPresentation, TheSelectedCardIsLargerAndFramed) {
    const ui::DrawList list = draw(configured(4, 1));
    const auto soldier = sprites_of(list, art_path("soldier_icon_team1.png"));
    const auto scout = sprites_of(list, art_path("scout_icon_team1.png"));
    ASSERT_EQ(soldier.size(), 1u);
    ASSERT_EQ(scout.size(), 1u);
    EXPECT_DOUBLE_EQ(soldier[0].rect.width, 147.0);
    // The selected icon grows by 22 percent, from 147 to 179.34.
    EXPECT_DOUBLE_EQ(scout[0].rect.width, 147.0 + 0.22 * 147.0);
    const auto frames = sprites_of(list, art_path("class_selected_frame.png"));
    ASSERT_FALSE(frames.empty());
    EXPECT_DOUBLE_EQ(frames[0].rect.width, 176.0);
    EXPECT_DOUBLE_EQ(frames[0].rect.height, 158.4);
    // The frame is wider than the card and centred on it: slot 1 starts at 248 and is 136 wide, so
    // the frame starts at 248 - 20 = 228.
    EXPECT_DOUBLE_EQ(frames[0].rect.x, 248 + (136 - 176.0) / 2);
    // The second team's art and the portrait from the appearance.
    ClassSelectionAppearance look;
    // Portraits are looked up by class id, and 1 is the selected scout.
    look.portraits[1] = "runtime/cosmetic/scout_body";
    const ui::DrawList green = draw(configured(4, 1, true, 3), look);
    EXPECT_EQ(sprites_of(green, art_path("soldier_icon_team2.png")).size(), 1u);
    const auto portrait = sprites_of(green, "runtime/cosmetic/scout_body");
    ASSERT_EQ(portrait.size(), 1u);
    // A portrait from the appearance is drawn from a fixed part of its image, while the stock art
    // below has no source rectangle and is used whole.
    EXPECT_EQ(portrait[0].source, ClassSelectionAppearance::portrait_source);
    const auto plain = sprites_of(list, art_path("scout_character_team1.png"));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_FALSE(plain[0].source.has_value());
}

TEST(ClassSelectionPresentation, OptionCellsUseTeamSniperAndCosmeticInsets) {
    const ui::DrawList blue = draw(configured(4, 1, true, 2));
    const ui::DrawList green = draw(configured(4, 1, true, 3));
    const auto sniper_blue = sprites_of(blue, "png/ui/weapons/sniper_blue.png");
    ASSERT_EQ(sniper_blue.size(), 1u);
    // The cell starts at (171, 294) and is 42 wide. An inset of 4.5 on each side leaves 42 - 9 =
    // 33 for a stock icon.
    EXPECT_EQ(sniper_blue[0].rect, (ui::DrawRect{171 + 4.5, 294 + 4.5, 33, 33}));
    EXPECT_EQ(sprites_of(green, "png/ui/weapons/sniper_green.png").size(), 1u);

    ClassSelectionAppearance look;
    // Icons are replaced by item id, and 18 is the sniper. Such an icon gets the smaller inset of
    // 1.5, which leaves 42 - 3 = 39.
    look.item_icons[18] = "runtime/cosmetic/sniper";
    const auto cosmetic = sprites_of(draw(configured(4, 1), look), "runtime/cosmetic/sniper");
    ASSERT_EQ(cosmetic.size(), 1u);
    EXPECT_EQ(cosmetic[0].rect, (ui::DrawRect{171 + 1.5, 294 + 1.5, 39, 39}));
}

TEST(ClassSelectionPresentation, ConstructPagesShowTwelveAndTheirNumber) {
    world::ClassSelectionRules rules;
    for (int i = 0; i < 8; ++i)
        rules.map_prefab_names.push_back("Map_" + std::to_string(i));
    ClassSelectionMenuModel model = configured(4, 0, true, 2, rules);
    // Of the 13 options the first page holds twelve, up to map_6, so map_7 is alone on the second.
    // The rules say Map_ with a capital, but the icon paths are lower case.
    ASSERT_EQ(model.construct_options().size(), 13u);  // flareblock, 4 own, 8 of the map
    const ui::DrawList first = draw(model);
    EXPECT_EQ(texts_of(first, "1").size(), 1u);
    // The sum is 20: twelve construct cells and rows of 4, 1, 1 and 2 tools.
    EXPECT_EQ(sprites_of(first, art_path("loadout_background.png")).size(),
              12u + 4 + 1 + 1 + 2);  // constructs and the tools of the four rows
    EXPECT_EQ(sprites_of(first, "prefabs/prefab_map_0.png").size(), 1u);
    EXPECT_TRUE(sprites_of(first, "prefabs/prefab_map_7.png").empty());
    model.click({575, 490});
    const ui::DrawList second = draw(model);
    EXPECT_EQ(texts_of(second, "2").size(), 1u);
    const auto last = sprites_of(second, "prefabs/prefab_map_7.png");
    ASSERT_EQ(last.size(), 1u);
    // The first construct cell starts at (469, 313) and the icon is set 3 inside it. The
    // thirteenth option takes that first cell because positions start over on each page.
    EXPECT_EQ(last[0].rect, (ui::DrawRect{472, 316, 32, 32}));
}

TEST(ClassSelectionPresentation, ConstructIconsNameOnlySafeFiles) {
    // Names are put in lower case, and prefab_ is added unless it is already there. Since the name
    // becomes part of a path, one with slashes or blanks, an empty one or one of 65 characters
    // gives no icon at all.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"flareblock", "png/ui/weapons/flareblock.png"},
        {"Bunker", "prefabs/prefab_bunker.png"},
        {"prefab_ultrabarrier", "prefabs/prefab_ultrabarrier.png"},
        {"../../etc/passwd", ""},
        {"a b", ""},
        {std::string(65, 'a'), ""},
        {"", ""},
    };
    for (const auto& [name, icon] : cases)
        EXPECT_EQ(construct_icon(name), icon) << name;
    EXPECT_EQ(class_selection_item_icon(66), "png/ui/weapons/jetpack.png");
    // An item id without art gives an empty path instead of a made-up file name.
    EXPECT_EQ(class_selection_item_icon(65), "");
    EXPECT_EQ(class_selection_item_icon(72), "png/ui/weapons/parachute.png");
}

TEST(ClassSelectionPresentation, LockedSelectIsDimmed) {
    const ui::DrawList list = draw(configured(4, 0, true, 2, {}, true));
    const auto select = texts_of(list, "SELECT");
    ASSERT_EQ(select.size(), 1u);
    // Brightness is in thousandths, so 700 is 70 percent. The lock dims both the label and the
    // button of Select but leaves Back at full brightness.
    EXPECT_EQ(select[0].brightness_permille, 700);
    const auto pieces = sprites_of(list, "png/ui/common_elements/buttons/button_large_mid.png");
    ASSERT_EQ(pieces.size(), 2u);  // Back, then Select
    EXPECT_EQ(pieces[0].brightness_permille, 1000);
    EXPECT_EQ(pieces[1].brightness_permille, 700);
}

TEST(ClassSelectionPresentation, ClassPopupWaitsHalfASecondAndOpensAwayFromTheEdge) {
    ClassSelectionMenuModel five = configured(5);
    const ClassSelectionAppearance look;
    // The wait has to be longer than 500 ms, so a draw at exactly that time shows no popup.
    EXPECT_TRUE(sprites_of(hover_and_draw(five, centre(five.class_card_bounds(2)), look, 500ms),
                           art_path("class_info_frame_left.png"))
                    .empty());
    struct Case {
        std::size_t count;
        std::size_t slot;
        std::string frame;
        double frame_x;
    };
    // The frame positions come to 448, 183 and 214. From slot 2 of five the popup opens to the
    // right of the card, but slot 3 is too near the edge and its popup opens to the left. With
    // four cards the overlap is 26 instead of 64.
    const std::vector<Case> cases = {
        {5, 2, "class_info_frame_left.png", 353 + 317 - 64 - 158},         // card x 353
        {5, 3, "class_info_frame_right.png", 487 + 107 - 317 + 64 - 158},  // card x 487
        {4, 0, "class_info_frame_left.png", 81 + 317 - 26 - 158},
    };
    for (const Case& c : cases) {
        // Each case gets its own model, so no hover or timer from the case before can count.
        ClassSelectionMenuModel model = configured(c.count);
        const ui::DrawList list =
            hover_and_draw(model, centre(model.class_card_bounds(c.slot)), look);
        const auto frame = sprites_of(list, art_path(c.frame));
        ASSERT_EQ(frame.size(), 1u) << c.frame;
        EXPECT_DOUBLE_EQ(frame[0].rect.x, c.frame_x);
    }
}

TEST(ClassSelectionPresentation, ClassPopupPlacesTheBlockLineByTheDescriptionLength) {
    const auto block_y = [](std::size_t bytes, double factor) {
        ClassSelectionMenuModel model = configured(4);
        ClassSelectionAppearance look;
        // Every key but BLOCKS returns a filler of the wanted length, which sets the length of the
        // description exactly.
        look.localize = [bytes](std::string_view key) {
            return key == "BLOCKS" ? std::string("Blocks") : std::string(bytes, 'x');
        };
        look.block_factor = factor;
        const ui::DrawList list = hover_and_draw(model, centre(model.class_card_bounds(0)), look);
        const auto icon = sprites_of(list, "png/ui/weapons/block.png");
        // EXPECT is used because ASSERT returns without a value, which does not compile in a
        // lambda that returns one. The failed case then goes on, so the return below must handle
        // an empty list.
        EXPECT_EQ(icon.size(), 1u);
        const auto description = texts_of(list, "LITERAL|" + std::string(bytes, 'x'));
        EXPECT_EQ(description.size(), 1u);
        std::string line;
        for (const std::string& name : test::names_of(list)) {
            if (name.starts_with("LITERAL|Blocks")) line = name;
        }
        return std::pair{icon.empty() ? 0.0 : icon[0].rect.y, line};
    };
    // 46 bytes is the longest description that keeps the block line in its upper place, and one
    // more moves it down by 13. The factor scales both numbers: 200 and 1000 become 300 and 1500
    // at 1.5.
    const auto [short_y, short_line] = block_y(46, 1.0);
    const auto [long_y, long_line] = block_y(47, 1.5);
    EXPECT_DOUBLE_EQ(long_y - short_y, 13.0);
    EXPECT_EQ(short_line, "LITERAL|Blocks: 200 / 1000");
    EXPECT_EQ(long_line, "LITERAL|Blocks: 300 / 1500");
    // Converting NaN or an out-of-range double to int is undefined in C++, so the factor needs
    // care: NaN has to give 0, and a huge negative value the smallest int.
    EXPECT_EQ(block_y(1, std::numeric_limits<double>::quiet_NaN()).second, "LITERAL|Blocks: 0 / 0");
    EXPECT_EQ(block_y(1, -1e300).second, "LITERAL|Blocks: -2147483648 / -2147483648");
}

TEST(ClassSelectionPresentation, ToolPopupSplitsItsDescriptionIntoTwoBlocks) {
    ClassSelectionMenuModel model = configured(4);
    ClassSelectionAppearance look;
    // The empty line separates the two blocks, and the leading plus and minus signs are not part
    // of the text that is drawn.
    look.localize = [](std::string_view) { return std::string("+ a\n+ b\n\n- c\n- d"); };
    const ui::DrawList list = hover_and_draw(model, {171 + 20, 294 + 20}, look);
    // Lines within a block are 16 apart, 370 to 386 and 435 to 451. The second block starts at its
    // own height instead of following on from the first.
    const std::vector<std::pair<std::string, double>> lines = {
        {"LITERAL|a", 370}, {"LITERAL|b", 386}, {"LITERAL|c", 435}, {"LITERAL|d", 451}};
    for (const auto& [text, y] : lines) {
        const auto found = texts_of(list, text);
        ASSERT_EQ(found.size(), 1u) << text;
        EXPECT_DOUBLE_EQ(found[0].rect.y, y) << text;
    }
    EXPECT_EQ(sprites_of(list, art_path("item_info_frame.png")).size(), 1u);
    EXPECT_EQ(sprites_of(list, art_path("frame_arrow.png")).size(), 1u);
}

TEST(ClassSelectionPresentation, PrefabPopupShowsTheGlowBlockAndKnownCounts) {
    const auto popup = [](std::size_t construct, bool counts) {
        ClassSelectionMenuModel model = configured(4);
        ClassSelectionAppearance look;
        if (counts) {
            // The return type must be spelled out, because the two returns, 42 and nullopt, have
            // different types and could not be deduced as one.
            look.prefab_block_count = [](std::string_view name) -> std::optional<std::size_t> {
                if (name == "bunker") return 42;
                return std::nullopt;
            };
        }
        // The cell is found as in the model test, three to a row, and the 5 moves the pointer
        // inside it.
        const ui::Point cell{469 + 41 * static_cast<int>(construct % 3) + 5,
                             313 + 43 * static_cast<int>(construct / 3) + 5};
        return hover_and_draw(model, cell, look);
    };
    const ui::DrawList glow = popup(0, true);
    const auto icon = sprites_of(glow, "png/ui/weapons/flareblock.png");
    ASSERT_EQ(icon.size(), 2u);  // the cell, then the popup's picture
    EXPECT_DOUBLE_EQ(icon[1].rect.width, 115.5);
    // The count of 10 appears although the callback returns nothing for flareblock, so this value
    // does not depend on the callback.
    EXPECT_EQ(texts_of(glow, "10").size(), 1u);

    const ui::DrawList bunker = popup(1, true);
    EXPECT_EQ(texts_of(bunker, "LITERAL|BUNKER").size(), 1u);
    EXPECT_EQ(texts_of(bunker, "42").size(), 1u);
    EXPECT_EQ(texts_of(bunker, "BLOCK_USAGE").size(), 1u);
    // Without a known count the label is still drawn and only the number is left out. The same
    // label appears when no callback is set at all, as the last check shows.
    const ui::DrawList unknown = popup(2, true);
    EXPECT_EQ(texts_of(unknown, "BLOCK_USAGE").size(), 1u);
    EXPECT_TRUE(texts_of(unknown, "42").empty());
    EXPECT_EQ(texts_of(popup(1, false), "BLOCK_USAGE").size(), 1u);
}

TEST(ClassSelectionPresentation, PointersFarOffTheCanvasDrawNoPopup) {
    ClassSelectionMenuModel model = configured(9, 3);
    const ClassSelectionAppearance look;
    constexpr int low = std::numeric_limits<int>::min();
    constexpr int high = std::numeric_limits<int>::max();
    // The last two points keep y = 260, the height of the scroll buttons, so only x can rule them
    // out.
    for (const ui::Point p :
         {ui::Point{low, low}, ui::Point{high, high}, ui::Point{low, 260}, ui::Point{high, 260}}) {
        // The press comes before the move, so a press wrongly taken for the thumb would show up as
        // a drag. One model serves all four points and the draw comes 10 seconds later, well after
        // a popup would be due.
        model.pointer_press(p);
        model.pointer_move(p, Clock::time_point{});
        model.pointer_release(p);
        const ui::DrawList list = draw(model, look, Clock::time_point{} + 10s);
        EXPECT_FALSE(any_starts_with(list, art_path("class_info_frame"))) << p.x;
        EXPECT_FALSE(any_starts_with(list, art_path("item_info_frame"))) << p.x;
    }
}

}  // namespace class_selection_presentation_test
}  // namespace
}  // namespace quarrion::frontend
