#include "frontend/screens/leaderboard/leaderboard_presentation.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "frontend/localization/english_text.h"
#include "tests/frontend/screens/draw_list_probe.h"

namespace quarrion::frontend::leaderboard_presentation_test {
namespace {

namespace assets = leaderboard_presentation_assets;

LeaderboardMenuModel general_board(std::size_t count) {
    LeaderboardMenuModel model;
    std::vector<LeaderboardRow> rows;
    for (std::size_t i = 0; i < count; ++i)
        rows.push_back({i + 1,
                        static_cast<std::uint32_t>(i + 1),
                        "p" + std::to_string(i),
                        {"1", "2", "3", "4", "5", "6"}});
    EXPECT_TRUE(model.complete(*model.take_request(), std::move(rows)));
    return model;
}

std::vector<double> column_widths(const LeaderboardGridLayout& layout) {
    std::vector<double> widths;
    for (const LeaderboardVisibleColumn& column : layout.columns)
        widths.push_back(column.rect.width);
    return widths;
}

using test::sprites_of;

// Whether a text command of these words is drawn.
bool draws(const ui::DrawList& list, std::string_view words) {
    return !test::texts_of(list, words).empty();
}

TEST(LeaderboardPresentation, TheGridAdaptsToItsHeadersAndRows) {
    const LeaderboardPresentationContext context{800, 600, 1000, {}, {}};
    // At most 12 rows: 720 wide, rank 50, stat area 527; each stat column
    // grows by 35 and the last one takes the 5 left over.
    const LeaderboardGridLayout small = leaderboard_grid_layout(general_board(12), context);
    EXPECT_FALSE(small.has_vertical_scrollbar);
    EXPECT_FALSE(small.has_horizontal_scrollbar);
    EXPECT_EQ(column_widths(small), (std::vector<double>{50, 143, 89, 86, 94, 77, 82, 99}));
    EXPECT_EQ(small.visible_rows, 12U);
    // More rows: 688 wide with a scrollbar 330 high; each grows by 30, the
    // last by 3 more.
    const LeaderboardGridLayout tall = leaderboard_grid_layout(general_board(13), context);
    EXPECT_TRUE(tall.has_vertical_scrollbar);
    EXPECT_EQ(tall.vertical_scrollbar, (ui::DrawRect{738, 145, 22, 330}));
    EXPECT_EQ(column_widths(tall), (std::vector<double>{50, 143, 84, 81, 89, 72, 77, 92}));

    // Headers too wide for the table: a horizontal scrollbar, 11 rows, and a
    // board of exactly 12 rows gets the vertical scrollbar in a second pass.
    LeaderboardPresentationContext wide = context;
    wide.header_text_width = [](std::string_view, double) { return 200.0; };
    const LeaderboardGridLayout scrolled = leaderboard_grid_layout(general_board(12), wide);
    EXPECT_TRUE(scrolled.has_horizontal_scrollbar);
    EXPECT_TRUE(scrolled.has_vertical_scrollbar);
    EXPECT_EQ(scrolled.width, 688);
    EXPECT_EQ(scrolled.visible_rows, 11U);
    EXPECT_EQ(scrolled.vertical_scrollbar.height, 305);
    EXPECT_EQ(scrolled.visible_stat_columns, 1U);
    EXPECT_EQ(scrolled.columns.back().rect.x + scrolled.columns.back().rect.width,
              scrolled.x + scrolled.width)
        << "the last column ends at the table's edge";
    // A measure that fails falls back to the table.
    wide.header_text_width = [](std::string_view, double) { return -1.0; };
    EXPECT_EQ(column_widths(leaderboard_grid_layout(general_board(3), wide)), column_widths(small));
}

TEST(LeaderboardPresentation, NamesAreCutWholeCodePointsAtATime) {
    LeaderboardPresentationContext context{800, 600, 1000, {}, {}};
    EXPECT_EQ(retail_fitted_player_name("anything", context), "anything") << "no measure";
    context.name_text_width = [](std::string_view text, double) {
        return 10.0 * static_cast<double>(text.size());
    };
    EXPECT_EQ(retail_fitted_player_name("short", context), "short");
    const std::string long_name(40, 'n');
    EXPECT_EQ(retail_fitted_player_name(long_name, context), std::string(11, 'n') + "...");
    // Two-byte characters go whole: 11 bytes would fit, so 5 characters do.
    std::string accented;
    for (int i = 0; i < 20; ++i)
        accented += "\xC3\xA9";
    EXPECT_EQ(retail_fitted_player_name(accented, context), accented.substr(0, 10) + "...");
    context.name_text_width = [](std::string_view, double) { return 1000.0; };
    EXPECT_EQ(retail_fitted_player_name("abc", context), "...");
}

TEST(LeaderboardPresentation, DrawsStatesSelectionAndScrollbars) {
    LeaderboardPresentationContext context{1024, 768, 1000, {}, {}};
    const LeaderboardPresentation presentation;
    for (const LeaderboardPresentationContext& bad :
         {LeaderboardPresentationContext{0, 600, 1000, {}, {}},
          LeaderboardPresentationContext{800, 0, 1000, {}, {}},
          LeaderboardPresentationContext{800, 600, 1001, {}, {}}})
        EXPECT_THROW(presentation.build(general_board(1), bad), std::invalid_argument);

    LeaderboardMenuModel loading;
    EXPECT_TRUE(draws(presentation.build(loading, context), "CONNECTING_PLEASE_WAIT"));

    LeaderboardMenuModel board = general_board(20);
    board.scroll_rows(3, 12);
    ASSERT_TRUE(board.select_row(3));
    ASSERT_TRUE(board.hover_row(4));
    const ui::DrawList list = presentation.build(board, context);
    ASSERT_TRUE(std::holds_alternative<ui::SpriteDrawCommand>(list.commands()[0]));
    const auto& backdrop = std::get<ui::SpriteDrawCommand>(list.commands()[0]);
    EXPECT_EQ(backdrop.space, ui::CoordinateSpace::Window);
    EXPECT_EQ(backdrop.rect, (ui::DrawRect{0, 0, 1024, 768}));
    // The first visible row is striped in the even colour, whatever its index.
    const std::vector<ui::SpriteDrawCommand> fills = sprites_of(list, "png/high/white.png");
    const auto first_stripe = std::find_if(fills.begin(), fills.end(), [](const auto& s) {
        return s.rect.y == 175 && s.rect.x == 40;
    });
    ASSERT_NE(first_stripe, fills.end());
    EXPECT_EQ(first_stripe->color, (ui::ColorRgba8{57, 53, 44, 255}));
    // Row 3 is the first shown: selected there, the hover one row lower.
    const auto lines = sprites_of(list, assets::highlight_line);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].rect, (ui::DrawRect{40, 175, 688, 25}));
    const auto hover = std::find_if(fills.begin(), fills.end(), [](const auto& s) {
        return s.color == ui::ColorRgba8{175, 172, 161, 255};
    });
    ASSERT_NE(hover, fills.end());
    EXPECT_EQ(hover->rect, (ui::DrawRect{40, 200, 688, 25}));
    // Both arrows lit mid-board; names drawn as they stand.
    const auto up = sprites_of(list, assets::arrow_up);
    ASSERT_EQ(up.size(), 1U);
    EXPECT_EQ(up[0].color, (ui::ColorRgba8{255, 255, 255, 255}));
    EXPECT_TRUE(draws(list, literal_text("p3")));
    EXPECT_FALSE(draws(list, literal_text("p2"))) << "scrolled out";

    // At the top the up arrow is dimmed; an open type list shows ten rows.
    LeaderboardMenuModel top = general_board(20);
    ASSERT_TRUE(top.toggle_dropdown(LeaderboardDropdown::type));
    const ui::DrawList open = presentation.build(top, context);
    EXPECT_EQ(sprites_of(open, assets::arrow_up)[0].color, (ui::ColorRgba8{86, 86, 86, 255}));
    EXPECT_TRUE(draws(open, "MULTIHILL_TITLE"));
}

TEST(LeaderboardPresentation, AFailedBoardDrawsItsHeaderAndNoRows) {
    LeaderboardMenuModel model;
    ASSERT_TRUE(model.fail(*model.take_request()));
    const ui::DrawList list = LeaderboardPresentation().build(model, {800, 600, 1000, {}, {}});
    EXPECT_TRUE(draws(list, "LEADERBOARD_KILLS"));
    EXPECT_FALSE(draws(list, "CONNECTING_PLEASE_WAIT"));
    for (const ui::SpriteDrawCommand& fill : sprites_of(list, "png/high/white.png"))
        EXPECT_LT(fill.rect.y, 175) << "no row stripes";
}

}  // namespace
}  // namespace quarrion::frontend::leaderboard_presentation_test
