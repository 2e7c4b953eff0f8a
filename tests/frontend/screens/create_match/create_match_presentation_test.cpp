// The create-match screen's draw list: backdrop, rows, scroll bar, buttons,
// the lobby panel, and outside text drawn as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "frontend/localization/english_text.h"
#include "frontend/screens/create_match/create_match_menu_model.h"
#include "frontend/screens/create_match/create_match_presentation.h"
#include "tests/frontend/screens/draw_list_probe.h"

namespace quarrion::frontend {
namespace {

// Passes 1000 as the background opacity, the highest value build() takes, since the refusal test
// below shows 1001 being rejected. Tests then vary just the model, the window or the status.
ui::DrawList draw(const CreateMatchMenuModel& model, platform::WindowExtent window = {800, 600},
                  std::string_view status = {}) {
    return CreateMatchPresentation().build(model.presentation(), {window, 1000, status});
}

TEST(CreateMatchPresentation, TheBackdropCoversTheWindowCentred) {
    struct Case {
        platform::WindowExtent window;
        ui::DrawRect rect;
    };
    // The picture counts as 768 by 576, is scaled by the larger of the two window ratios and then
    // centred. For 1920 by 1080 the ratios are 2.5 and 1.875, so it becomes 1920 by 1440 and y is
    // (1080 - 1440) / 2 = -180. For 800 by 600 both ratios are 600 / 576, giving a width of 800
    // and an x of 0, apart from any rounding, which the written-out calculation leaves in the
    // expected rect.
    const Case cases[] = {
        {{1920, 1080}, {0, -180, 1920, 1440}},
        {{800, 600}, {(800 - 768 * (600 / 576.0)) / 2, 0, 768 * (600 / 576.0), 600}},
    };
    for (const Case& c : cases) {
        const ui::DrawList list = draw(CreateMatchMenuModel(), c.window);
        // The backdrop has to be the first command, or it would cover what was drawn before it.
        // get_if gives null for another kind of command, so the assertion must precede the field
        // reads.
        const auto* backdrop = std::get_if<ui::SpriteDrawCommand>(&list.commands()[0]);
        ASSERT_NE(backdrop, nullptr);
        EXPECT_EQ(backdrop->asset, "png/ui/ugc_splash.png");
        EXPECT_EQ(backdrop->space, ui::CoordinateSpace::Window);
        EXPECT_EQ(backdrop->rect, c.rect) << c.window.width;
    }
}

TEST(CreateMatchPresentation, RefusesABadContextOrRecordAndDrawsNothing) {
    // Each spoilt record is a valid presentation with one field changed, so the message caught
    // below points to a single check.
    const CreateMatchMenuModel model;
    CreateMatchMenuPresentation bad_index = model.presentation();
    // The first index past the end: with three values, 0 to 2 are valid and 3 is refused.
    bad_index.rows[0].value_index = bad_index.rows[0].value_count;
    CreateMatchMenuPresentation bad_rect = model.presentation();
    bad_rect.rows[1].value_rect.width = -1;
    CreateMatchMenuPresentation overflow = model.presentation();
    // The largest 64-bit value, so adding even one row to it would wrap round to a small number.
    overflow.row_scroll = UINT64_MAX;
    struct Case {
        CreateMatchMenuPresentation record;
        CreateMatchPresentationContext context;
        std::string message;
    };
    const std::vector<Case> cases{
        {model.presentation(),
         {{0, 600}, 1000, {}},
         "Create Match presentation requires a valid window"},
        {model.presentation(),
         {{800, 600}, 1001, {}},
         "Create Match background opacity exceeds one"},
        {overflow, {{800, 600}, 1000, {}}, "Create Match scroll state overflowed"},
        {bad_rect, {{800, 600}, 1000, {}}, "Create Match row has invalid geometry"},
        {bad_index, {{800, 600}, 1000, {}}, "Create Match row value index is out of range"},
    };
    for (const Case& c : cases) {
        try {
            CreateMatchPresentation().build(c.record, c.context);
            // Reached when build() returns instead of throwing. It records the failure and lets
            // the loop go on to the next case.
            ADD_FAILURE() << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(CreateMatchPresentation, TheThumbAndButtonsFollowTheRecord) {
    const ui::DrawList list = draw(CreateMatchMenuModel());
    const auto mid = test::sprites_of(list, "png/ui/common_elements/scroll_bar/scroll_bar_mid.png");
    ASSERT_EQ(mid.size(), 1U);
    // The thumb's share of the track is 237 * 6 / 9 = 158, and the middle sprite is 8 shorter than
    // that.
    EXPECT_EQ(mid[0].rect.height, 158 - 8) << "6 of 9 rows on a track of 237";
    // START_LOCAL, 50 high: caps of 31, each one unit wider than its share.
    const auto left =
        test::sprites_of(list, "png/ui/common_elements/buttons/button_large_left.png");
    // The x position picks this button's cap out of the left caps found. The vector needs a name,
    // because ranges::find_if on a temporary returns std::ranges::dangling instead of an iterator.
    const auto local =
        std::ranges::find_if(left, [](const ui::SpriteDrawCommand& s) { return s.rect.x == 405; });
    ASSERT_NE(local, left.end());
    EXPECT_EQ(local->rect, (ui::DrawRect{405, 456, 32, 50}));
    EXPECT_TRUE(test::first_text_of(list, "MATCH_SETTINGS"));
    EXPECT_TRUE(test::first_text_of(list, "RESET_OPTIONS"));
}

TEST(CreateMatchPresentation, OutsideTextIsDrawnAsWrittenNeverAsAKey) {
    CreateMatchMenuModel model;
    // The name, the chat and the status are spelt like text keys, so a lookup by mistake would
    // change what is drawn.
    model.set_players({{1, "LEADERBOARD", "TEAM1_COLOR", true, true, true}});
    model.set_chat_lines({{"BACK", "SETTINGS"}});
    const ui::DrawList list = draw(model, {800, 600}, "QUIT\nsecond line");
    // The probe compares whole strings, so this pair shows that the marked form is in the list and
    // the bare key is not.
    EXPECT_TRUE(test::first_text_of(list, literal_text("LEADERBOARD")));
    EXPECT_FALSE(test::first_text_of(list, "LEADERBOARD"));
    EXPECT_TRUE(test::first_text_of(list, literal_text("BACK: SETTINGS")));
    EXPECT_TRUE(test::first_text_of(list, literal_text("LEADERBOARD's Lobby")));
    EXPECT_TRUE(test::first_text_of(list, literal_text("QUIT"))) << "the status's first line";
    const auto name = test::first_text_of(list, literal_text("LEADERBOARD"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->rect, (ui::DrawRect{80, 155, 120, 25}));
    EXPECT_EQ(name->color, (ui::ColorRgba8{81, 171, 255, 255})) << "team 1's colour";
    EXPECT_EQ(test::sprites_of(list, "png/ui/icons/leader_icon.png").size(), 1U);
    EXPECT_TRUE(test::first_text_of(list, "IN_GAME")) << "an owner in game shows both marks";
    EXPECT_TRUE(test::first_text_of(list, "1 PLAYERS"));
}

}  // namespace
}  // namespace quarrion::frontend
