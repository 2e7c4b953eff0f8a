// The map editor's loadout screen as drawn: its parts in order, the scroll
// bar's thumb, the objective panel's rows and colours, hovering and the
// splash over the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "frontend/localization/english_text.h"
#include "frontend/screens/ugc/ugc_loadout_presentation.h"
#include "tests/frontend/ugc/ugc_prefab_rows.h"

namespace quarrion::frontend {
namespace {

using Library = UgcLoadoutLibrary;
using Ids = std::vector<std::uint8_t>;

// Collects the sprites with exactly this asset, or every sprite when none is given, in drawing
// order. The pointers lead into the list, so the list must outlive them: pass a temporary only
// when the result is used up within the same statement.
std::vector<const ui::SpriteDrawCommand*> drawn_sprites(const ui::DrawList& list,
                                                        std::string_view asset = {}) {
    std::vector<const ui::SpriteDrawCommand*> out;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
            if (asset.empty() || sprite->asset == asset) out.push_back(sprite);
    return out;
}

// Like the sprite search, but matches the start of the text, since many texts carry values after a
// "|". An empty prefix matches every text. The pointers depend on the list in the same way.
std::vector<const ui::TextDrawCommand*> drawn_texts(const ui::DrawList& list,
                                                    std::string_view prefix = {}) {
    std::vector<const ui::TextDrawCommand*> out;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
            if (text->text.starts_with(prefix)) out.push_back(text);
    return out;
}

using ugc_test::landscape_names;

// Full paths, because the sprite search compares the whole asset name and not its ending.
constexpr std::string_view thumb_top = "png/ui/common_elements/scroll_bar/scroll_bar_top.png";
constexpr std::string_view thumb_mid = "png/ui/common_elements/scroll_bar/scroll_bar_mid.png";
constexpr std::string_view arrow_down =
    "png/ui/common_elements/scroll_bar/scroll_bar_arrow_down.png";

TEST(UgcLoadoutPresentation, ThreePrefabsDrawTheWholeScreenInOrder) {
    UgcLoadoutMenuModel model;
    model.configure(Library::construct, landscape_names(3), {}, {}, {}, 2, false, {});
    const ui::DrawList list = UgcLoadoutPresentation().build(model, {800, 600});
    // Reduces each command to its asset or text so that the order can be checked by index.
    // Commands of other kinds become empty strings and are not skipped, which keeps the indices
    // equal to the drawing positions.
    std::vector<std::string> order;
    for (const ui::DrawCommand& command : list.commands())
        order.push_back(std::visit(
            [](const auto& c) -> std::string {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, ui::SpriteDrawCommand>) return c.asset;
                if constexpr (std::is_same_v<T, ui::TextDrawCommand>) return c.text;
                return {};
            },
            command));
    // Splash, frame, title, template, one tab with caption, three tiles of
    // five, the inventory strip, bar and hint, the select area, SELECT and
    // the back icon and text.
    ASSERT_EQ(order.size(), 2U + 1 + 1 + 2 + 15 + 3 + 1 + 4 + 2);
    EXPECT_EQ(order[0], "png/ui/ugc_splash.png");
    EXPECT_EQ(order[2], "PREFABS_MENU");
    EXPECT_EQ(order[5], "UGC_CAT_LANDSCAPE");
    // The five commands of the first tile start at index 6, and three tiles take 6 to 20, so the
    // inventory strip begins at 21.
    EXPECT_EQ(order[6], "png/ui/ugc_tools/pf_blueprint_bg_default.png");
    EXPECT_EQ(order[21], "png/ui/ugc_tools/prefab_selection_blueprint.png");
    EXPECT_EQ(order.back(), "BACK");
    EXPECT_TRUE(drawn_sprites(list, thumb_top).empty());

    // This index counts sprites only, without the title and the tab caption, so 5 is the sprite
    // right after the first tile's background.
    const ui::SpriteDrawCommand& icon = *drawn_sprites(list)[5];
    EXPECT_EQ(icon.rect, (ui::DrawRect{71, 162, 78, 78})) << "a 78 square 23 below the tile top";
    const std::vector<const ui::TextDrawCommand*> back = drawn_texts(list, "BACK");
    EXPECT_EQ(back[0]->brightness_permille, 700);
    // The model holds the pointer position, so hovering shows only in a list built after the move.
    // Brightness is in thousandths: 700 at rest, 1000 under the pointer.
    model.pointer_move(ui::Point{60, 550});
    EXPECT_EQ(drawn_texts(UgcLoadoutPresentation().build(model, {800, 600}), "BACK")[0]
                  ->brightness_permille,
              1000);
}

TEST(UgcLoadoutPresentation, TheThumbFollowsTheRowsThatCanScroll) {
    struct Case {
        const char* name;
        Library library;
        std::vector<std::string> prefabs;
        std::vector<std::uint8_t> ids;
        int scrolls;
        std::optional<ui::DrawRect> top;  // none: no bar
        bool middle;
        // 1000 while there is a row further down and 500 once the list is at its end. Cases
        // without a bar put 0 here, and it is never compared.
        std::uint16_t down_brightness;
    };
    // Two rows are visible, of three game-data items or seven constructs, and the bar appears only
    // when a third row begins: at seven items and at fifteen constructs. After one scroll, seven
    // items are at their end because the last row is not full, while nine fill three rows and can
    // scroll once more, so the down arrow stays bright.
    const Case cases[] = {
        {"six items", Library::game_data, {}, {4, 5, 6, 7, 8, 9}, 0, std::nullopt, false, 0},
        {"seven items",
         Library::game_data,
         {},
         {10, 11, 12, 13, 14, 15, 16},
         0,
         ui::DrawRect{390, 160, 16, 16},
         true,
         1000},
        {"seven items, row 2 first",
         Library::game_data,
         {},
         {10, 11, 12, 13, 14, 15, 16},
         1,
         ui::DrawRect{390, 238, 16, 16},
         true,
         500},
        {"nine items, row 2 first",
         Library::game_data,
         {},
         {10, 11, 12, 13, 14, 15, 16, 17, 18},
         1,
         ui::DrawRect{390, 218, 16, 16},
         true,
         1000},
        {"sixty constructs",
         Library::construct,
         landscape_names(60),
         {},
         0,
         ui::DrawRect{718, 159, 16, 16},
         true,
         1000},
        {"fourteen constructs",
         Library::construct,
         landscape_names(14),
         {},
         0,
         std::nullopt,
         false,
         0},
        {"fifteen constructs",
         Library::construct,
         landscape_names(15),
         {},
         0,
         ui::DrawRect{718, 159, 16, 16},
         true,
         1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UgcLoadoutMenuModel model;
        model.configure(c.library, c.prefabs, c.ids, {}, {}, 2, false, {});
        for (int i = 0; i < c.scrolls; ++i)
            model.scroll_rows(1);
        const ui::DrawList list = UgcLoadoutPresentation().build(model, {800, 600});
        const auto tops = drawn_sprites(list, thumb_top);
        // This is an ASSERT because the lines below index the result, and reading the first
        // element of an empty vector is undefined.
        ASSERT_EQ(tops.size(), c.top ? 1U : 0U);
        // Without a thumb there is no middle piece or arrow to look up.
        if (!c.top) continue;
        EXPECT_EQ(tops[0]->rect, *c.top);
        EXPECT_EQ(drawn_sprites(list, thumb_mid).size(), c.middle ? 1U : 0U);
        EXPECT_EQ(drawn_sprites(list, arrow_down)[0]->brightness_permille, c.down_brightness);
    }
    // The thumb's height: 154 for seven game-data items, 52 for sixty constructs.
    for (const auto& [library, prefabs, ids, height] :
         {std::tuple{Library::game_data, std::vector<std::string>{},
                     std::vector<std::uint8_t>{10, 11, 12, 13, 14, 15, 16}, 154.0},
          std::tuple{Library::construct, landscape_names(60), std::vector<std::uint8_t>{}, 52.0}}) {
        UgcLoadoutMenuModel model;
        model.configure(library, prefabs, ids, {}, {}, 2, false, {});
        const ui::DrawList list = UgcLoadoutPresentation().build(model, {800, 600});
        const auto top = drawn_sprites(list, thumb_top)[0];
        const auto bottom =
            drawn_sprites(list, "png/ui/common_elements/scroll_bar/scroll_bar_bottom.png")[0];
        // The thumb is drawn in pieces, so its height runs from the top of the upper piece to the
        // lower edge of the bottom one, whose own 16 pixels are added.
        EXPECT_EQ(bottom->rect.y + 16 - top->rect.y, height);
    }
}

TEST(UgcLoadoutPresentation, TheObjectivePanelShowsTwelveRowsInTheirColours) {
    struct Case {
        const char* key;
        std::int32_t count;
        const char* value;
        std::string_view english;
        ui::ColorRgba8 color;
    };
    // The value text carries the count and the number needed. A count below that number turns red,
    // as with -1 of 1. A needed number of 0 is left out of the English text, so the block count
    // reads "1500" and not "1500 / 0".
    const Case cases[] = {
        {"UGC_OBJECTIVE_TEAM2_SPAWN_POINTS",
         3,
         "UGC_OBJECTIVE_VALUE|3|1",
         "3 / 1",
         {137, 179, 45, 255}},
        {"UGC_OBJECTIVE_TEAM1_SPAWN_POINTS",
         -1,
         "UGC_OBJECTIVE_VALUE|-1|1",
         "-1 / 1",
         {255, 0, 0, 255}},
        {"UGC_OBJECTIVE_BLOCKCOUNT",
         1500,
         "UGC_OBJECTIVE_VALUE|1500|0",
         "1500",
         {137, 179, 45, 255}},
    };
    std::vector<UgcLoadoutObjective> objectives;
    for (const Case& c : cases)
        objectives.push_back(*ugc_loadout_objective(c.key, c.count));
    // A row built by hand, with its own numbers and group 5. Together with the three above and the
    // eleven below it makes fifteen, three more than the panel shows.
    objectives.push_back({"UGC_OBJECTIVE_CUSTOM", 3, 2, 10, 5});
    for (int i = 0; i < 11; ++i)
        objectives.push_back({"KEY_" + std::to_string(i), 0, 1, 1, 5});
    UgcLoadoutMenuModel model;
    model.configure(Library::game_data, {}, Ids{0}, {}, {}, 2, true, objectives);
    const ui::DrawList list = UgcLoadoutPresentation().build(model, {800, 600});
    const auto values = drawn_texts(list, "UGC_OBJECTIVE_VALUE|");
    // The rows beyond the twelfth are left out, not squeezed in. Rows are 20 pixels apart from 157
    // on, which puts the last at 377.
    ASSERT_EQ(values.size(), 12U);
    EXPECT_EQ(values.back()->rect.y, 157 + 20 * 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The model orders objectives by group, so a row is found by its text and not by its place
        // in the table.
        const auto found = std::ranges::find_if(
            values, [&](const ui::TextDrawCommand* text) { return text->text == c.value; });
        // Has to stop the test when nothing is found, since the next line dereferences the
        // iterator.
        ASSERT_NE(found, values.end());
        EXPECT_EQ((*found)->color, c.color);
        EXPECT_EQ(english_text((*found)->text), c.english);
    }
    // The custom row comes fourth, ahead of the KEY rows of the same group, which were added after
    // it. Its value shows 3 against 2; the 10 has no part in it.
    EXPECT_EQ(values[3]->text, "UGC_OBJECTIVE_VALUE|3|2");
    EXPECT_EQ(english_text(values[3]->text), "3 / 2");
    EXPECT_EQ(values[3]->color, (ui::ColorRgba8{137, 179, 45, 255}));
    // The caption of a row is a separate text from its value and carries a number of its own,
    // 100000 for the block count.
    EXPECT_EQ(drawn_texts(list, "UGC_OBJECTIVE_ROW|UGC_OBJECTIVE_BLOCKCOUNT|100000").size(), 1U);

    // The panel belongs to the game-data library. The shorter prefix here covers captions and
    // values alike, so nothing of the panel may remain.
    model.open_library(Library::construct);
    EXPECT_TRUE(
        drawn_texts(UgcLoadoutPresentation().build(model, {800, 600}), "UGC_OBJECTIVE_").empty());
}

TEST(UgcLoadoutPresentation, HoverSplashAndInventoryIcons) {
    UgcLoadoutMenuModel model;
    const std::vector<std::string> names = landscape_names(3);
    model.configure(Library::game_data, names, Ids{0, 1, 2}, std::vector{names[0]}, Ids{1}, 2,
                    false, {});
    // Rebuilding the tabs leaves the inventory alone, so names[0] keeps slot 0. With no offered
    // item to take an icon from, the slot is drawn without one.
    model.build_construct_tabs(std::vector{names[1]});  // the first chosen prefab is no longer offered
    // The crate icons also appear on the game-data tiles. With the construct library open, the
    // only ammo icon that can be drawn is the one in the inventory.
    model.open_library(Library::construct);
    model.pointer_move(ui::Point{500, 460});
    const ui::DrawList list = UgcLoadoutPresentation().build(model, {1920, 1080});
    // The splash keeps its 4:3 shape and covers the window's width: 1920 wide gives 1440 high, and
    // the 360 pixels too many are split evenly, so it starts at -180. It is placed in window
    // coordinates, unlike the rest of the screen, which is checked against 800 by 600.
    EXPECT_EQ(drawn_sprites(list, "png/ui/ugc_splash.png")[0]->rect,
              (ui::DrawRect{0, -180, 1920, 1440}));
    EXPECT_EQ(drawn_sprites(list, "png/ui/ugc_splash.png")[0]->space, ui::CoordinateSpace::Window);
    EXPECT_EQ(
        drawn_sprites(list, "png/ui/common_elements/buttons/button_large_hover_mid.png").size(),
        1U);
    // The hover image replaces the normal one and is not laid over it.
    EXPECT_TRUE(drawn_sprites(list, "png/ui/common_elements/buttons/button_large_mid.png").empty());
    const auto icons = drawn_sprites(list, "png/ui/ugc_tools/ugc_ammo_drop.png");
    ASSERT_EQ(icons.size(), 1U) << "slot 0 stays empty, slot 1 shows the ammo crate";
    // The icon has the same left edge as the rectangle of slot 1, 193.
    EXPECT_EQ(icons[0]->rect, (ui::DrawRect{193, 460, 32, 32}));

    // An empty position means the pointer is nowhere on the screen, and the highlight has to go
    // with it.
    model.pointer_move(std::nullopt);
    EXPECT_TRUE(drawn_sprites(UgcLoadoutPresentation().build(model, {800, 600}),
                              "png/ui/common_elements/buttons/button_large_hover_mid.png")
                    .empty());
}

}  // namespace
}  // namespace quarrion::frontend
