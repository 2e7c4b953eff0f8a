// The profile built from score values, and the profile screen's model.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "frontend/localization/english_text.h"
#include "frontend/match/retail_progression.h"
#include "frontend/screens/profile/player_profile_menu_model.h"
#include "frontend/screens/profile/player_profile_presentation.h"
#include "tests/frontend/screens/draw_list_probe.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::frontend {
namespace {
namespace player_profile_test {

TEST(RetailProfile, CurvesAndFiguresHoldForAnyDouble) {
    struct Curve {
        double value;
        std::int32_t level;
        double start, end;
    };
    // The level is the one whose thresholds enclose the value. For 21 they are 20 and 63, so the
    // percentage checked below is (21 - 20) / (63 - 20), or 2.3256.
    for (const Curve& c : {Curve{1000000, 15, 540327, 1621464}, Curve{21, 2, 20, 63}}) {
        const RetailProgressionLevel at = calculate_retail_progression_level(c.value, 10, 1.15);
        EXPECT_EQ(at.level, c.level) << c.value;
        EXPECT_EQ(at.start_threshold, c.start) << c.value;
        EXPECT_EQ(at.end_threshold, c.end) << c.value;
    }
    EXPECT_NEAR(calculate_retail_progression_level(21, 10, 1.15).percent, 2.3255813953, 1e-9);
    EXPECT_EQ(level_ease_factor[14], 2.0);
    EXPECT_EQ(level_ease_factor[99], 87.0);

    struct Figure {
        double value;
        std::string text;
    };
    // Figures are rounded to two decimals and then lose trailing zeros: 2.499 becomes 2.50 and
    // reads 2.5, and 7.001 reads 7. Infinity reads 0, and a tiny negative value keeps its sign as
    // -0.
    const Figure figures[] = {
        {0, "0"},          {1234567, "1234567"}, {2.5, "2.5"},
        {2.499, "2.5"},    {12.0000001, "12"},   {7.001, "7"},
        {3.14159, "3.14"}, {-0.0000001, "-0"},   {std::numeric_limits<double>::infinity(), "0"}};
    for (const Figure& f : figures)
        EXPECT_EQ(retail_number_text(f.value), f.text) << f.value;
    // The largest magnitudes are written out digit by digit, so the text can reach 309 characters
    // and must not be cut by a short buffer.
    const std::string huge = retail_number_text(1.797e308);
    EXPECT_EQ(huge.size(), 309u);
    EXPECT_EQ(huge.substr(0, 4), "1796");  // the double nearest 1.797e308
}

TEST(RetailProfile, TheBuiltProfileHasEveryRowAndReadsMissingScoresAsZero) {
    // An empty score map still produces the full set of rows, so a tab's row count comes from the
    // definitions and not from what a player has scored.
    const PlayerProfileData empty = build_retail_player_profile("Ann", {});
    EXPECT_EQ(empty.rows[0].size(), 17u);
    EXPECT_EQ(empty.rows[1].size(), 128u);
    EXPECT_EQ(empty.rows[2].size(), 74u);
    EXPECT_EQ(empty.rows[3].size(), 128u);
    for (const PlayerProfileRow& rank : empty.rows[0])
        EXPECT_EQ(rank.value, "BEGINNER");
    EXPECT_EQ(retail_rank_definition_count(), 17u);
    EXPECT_EQ(retail_profile_stat_definition_count(), 182u);

    RetailProfileScores scores;
    scores[1] = {10, 0};    // kills
    // With 10 kills this makes the ratio 10 / 4 = 2.5.
    scores[220] = {4, 0};   // deaths
    // Ninety minutes is shown in hours, as 1.50.
    scores[166] = {90, 0};  // London, in minutes
    // Keys from 1000 hold shots and keys from 2000 hold hits, each offset by the weapon's index in
    // the catalogue. For weapon 2 that gives 3 / 4, or 75%.
    scores[1000 + 2] = {4, 0};
    scores[2000 + 2] = {3, 0};
    scores[1000 + 3] = {1, 0};
    // One shot with 1e300 hits gives 1e302 per cent, which is 303 digits and the sign, 304
    // characters in all.
    scores[2000 + 3] = {1e300, 0};  // an absurd hit count still gives a readable per cent
    for (const std::uint32_t stat : {121u, 126u, 11u})
        scores[stat] = {1e6, 0};  // MINER intermediate
    const PlayerProfileData built = build_retail_player_profile("Ann", scores);
    EXPECT_EQ(built.kill_death_ratio, 2.5);
    EXPECT_EQ(built.rows[0][3].label, "MINER");
    EXPECT_EQ(built.rows[0][3].value, "INTERMEDIATE");
    // A missing row comes back as an empty one, so the comparison fails on its text instead of
    // dereferencing nothing.
    const auto find = [](const std::vector<PlayerProfileRow>& rows, std::string_view category,
                         std::string_view label) {
        for (const PlayerProfileRow& row : rows)
            if (row.category == category && row.label == label) return row;
        return PlayerProfileRow{};
    };
    EXPECT_EQ(find(built.rows[1], "HOURS_PLAYED", "London_time_score").value, "1.50");
    const std::string_view second_tool = world::weapon_catalog()[2].name;
    EXPECT_EQ(find(built.rows[3], "WEAPON_ACCURACY", second_tool).value, "75%");
    const std::string absurd =
        find(built.rows[3], "WEAPON_ACCURACY", world::weapon_catalog()[3].name).value;
    EXPECT_EQ(absurd.size(), 304u) << absurd.substr(0, 20);  // 303 digits and the per cent sign
    EXPECT_EQ(absurd.back(), '%');
}

// The smallest valid answer for the menu tests: a name and the full set of rows, all read from
// missing scores. A new copy is built each time, so a test can damage its own.
PlayerProfileData ready_profile() {
    return build_retail_player_profile("Ann", {});
}

TEST(PlayerProfileMenuModel, OnlyTheLatestValidAnswerLands) {
    PlayerProfileMenuModel model(42);
    EXPECT_EQ(model.state(), PlayerProfileMenuState::loading);
    // Construction already queues request 1 for the given player. take_request hands a request out
    // once, and reload queues the next under a new number.
    EXPECT_EQ(model.take_request(), (PlayerProfileRequest{1, 42}));
    EXPECT_FALSE(model.take_request());
    model.reload(42);
    EXPECT_EQ(model.take_request(), (PlayerProfileRequest{2, 42}));
    // Both parts of the request must match. This answer has the old number, and the failure below
    // has the current number with another player.
    EXPECT_FALSE(model.complete({1, 42}, ready_profile()));
    EXPECT_FALSE(model.fail({2, 7}));

    const auto broken = [](auto change) {
        PlayerProfileData data = ready_profile();
        change(data);
        return data;
    };
    // Each entry breaks one rule of a valid profile: a name, a finite ratio not below zero, a
    // label on each row, progress no greater than 1 and sensible level thresholds.
    const PlayerProfileData refused[] = {
        broken([](PlayerProfileData& d) { d.player_name.clear(); }),
        broken([](PlayerProfileData& d) { d.kill_death_ratio = -1; }),
        broken([](PlayerProfileData& d) { d.kill_death_ratio = std::nan(""); }),
        broken([](PlayerProfileData& d) { d.rows[2][0].label.clear(); }),
        broken([](PlayerProfileData& d) { d.rows[1][1].progress = 1.5; }),
        broken([](PlayerProfileData& d) { d.rows[1][7].level->start_threshold = 100; }),
    };
    for (const PlayerProfileData& data : refused) {
        // A refused answer leaves the request open and the menu loading, which is why the good
        // answer after the loop is still accepted under the same number.
        EXPECT_FALSE(model.complete({2, 42}, data));
        EXPECT_EQ(model.state(), PlayerProfileMenuState::loading);
    }
    ASSERT_TRUE(model.complete({2, 42}, ready_profile()));
    EXPECT_EQ(model.state(), PlayerProfileMenuState::ready);
    EXPECT_FALSE(model.fail({2, 42})) << "answered";
}

TEST(PlayerProfileMenuModel, TabsFiltersAndScrollStayInRange) {
    PlayerProfileMenuModel model(0);
    ASSERT_TRUE(model.complete(*model.take_request(), ready_profile()));
    EXPECT_EQ(model.displayed_rows().size(), 17u);
    EXPECT_EQ(model.visible_row_capacity(), 12u);
    struct Scroll {
        std::int32_t delta;
        std::uint64_t first;
        bool changed;
    };
    // The steps build on one another in a single model. With 17 rows and 12 shown the first row
    // runs from 0 to 5, the result tells whether it moved, and the extreme steps must stop at the
    // ends without overflowing.
    for (const Scroll& s :
         {Scroll{10, 5, true}, Scroll{1, 5, false}, Scroll{-7, 0, true}, Scroll{5, 5, true},
          Scroll{INT32_MIN, 0, true}, Scroll{INT32_MAX, 5, true}}) {
        EXPECT_EQ(model.scroll_rows(s.delta), s.changed) << s.delta;
        EXPECT_EQ(model.first_visible_row(), s.first) << s.delta;
    }
    EXPECT_FALSE(model.toggle_filter()) << "PLAYER_STATS has one filter";
    EXPECT_FALSE(model.select_filter(1));

    ASSERT_TRUE(model.select_tab(PlayerProfileTab::game_modes));
    EXPECT_FALSE(model.select_tab(PlayerProfileTab::game_modes));
    struct Filter {
        std::uint64_t index;
        bool accepted;
        std::size_t rows;
    };
    // Index 12 is one past the last filter; refusing it keeps the 21 rows of filter 11. Index 0
    // brings back all 128 rows.
    for (const Filter& f :
         {Filter{1, true, 16}, Filter{11, true, 21}, Filter{12, false, 21}, Filter{0, true, 128}}) {
        EXPECT_EQ(model.select_filter(f.index), f.accepted) << f.index;
        EXPECT_EQ(model.displayed_rows().size(), f.rows) << f.index;
    }
    EXPECT_TRUE(model.toggle_filter());
    EXPECT_TRUE(model.filter_open());
    // The result reports a change of filter, so picking the current one returns false even though
    // the list closes.
    EXPECT_FALSE(model.select_filter(0)) << "the same filter closes the drop-down only";
    EXPECT_FALSE(model.filter_open());
    EXPECT_FALSE(model.select_tab(static_cast<PlayerProfileTab>(5)));

    ASSERT_TRUE(model.select_tab(PlayerProfileTab::inventory));
    model.reload(0);
    // Selecting the current tab returns false, so success here shows that reload moved off
    // inventory. The tab chosen while loading then survives the answer.
    ASSERT_TRUE(model.select_tab(PlayerProfileTab::inventory));
    ASSERT_TRUE(model.complete(*model.take_request(), ready_profile()));
    EXPECT_EQ(model.selected_tab(), PlayerProfileTab::inventory);
    EXPECT_TRUE(model.displayed_rows().empty());
    model.activate_achievements();
    model.activate_achievements();
    // Effects queue up, one per activation, and taking them empties the queue so that none is
    // carried out twice.
    EXPECT_EQ(model.take_effects().size(), 2u);
    EXPECT_TRUE(model.take_effects().empty());
}

// Fills in 800 by 600 only where a size is zero. A negative height passes through unchanged, which
// the rejection test relies on.
ui::DrawList draw(const PlayerProfileMenuModel& model,
                  PlayerProfilePresentationContext context = {}) {
    context.width = context.width == 0 ? 800 : context.width;
    context.height = context.height == 0 ? 600 : context.height;
    return PlayerProfilePresentation::build(model, context);
}

TEST(PlayerProfilePresentation, TheStateDecidesWhatTheRowAreaShows) {
    PlayerProfileMenuModel model(0);
    ui::DrawList list = draw(model);
    EXPECT_EQ(test::texts_of(list, "CONNECTING_PLEASE_WAIT").size(), 1u);
    EXPECT_TRUE(test::sprites_of(list, "png/high/white.png").size() >= 2u);  // the bar's fills
    const PlayerProfileRequest request = *model.take_request();
    // A blank profile has no name and is refused, but the request remains open, so it can still be
    // answered by fail.
    EXPECT_FALSE(model.complete(request, PlayerProfileData{}));
    ASSERT_TRUE(model.fail(request));
    EXPECT_EQ(test::texts_of(draw(model), "PROFILE_NOT_FOUND").size(), 1u);

    model.reload(0);
    // The newline in the name checks that it reaches the list as literal text. The two scores give
    // the ratio 2.5, drawn with three decimals, and the 10 in TDM_Kill's bar.
    PlayerProfileData data = build_retail_player_profile("Ann\nEve", {{1, {10, 0}}, {220, {4, 0}}});
    ASSERT_TRUE(model.complete(*model.take_request(), std::move(data)));
    PlayerProfilePresentationContext context;
    context.kill_death_label = "Kills per death";
    context.level_label = "Stufe";
    list = draw(model, context);
    EXPECT_EQ(test::texts_of(list, "LITERAL|Kills per death: 2.500").size(), 1u);
    EXPECT_EQ(test::texts_of(list, literal_text("Ann\nEve")).size(), 1u);
    EXPECT_EQ(test::texts_of(list, "BEGINNER").size(), 12u) << "12 of the 17 ranks are shown";

    ASSERT_TRUE(model.select_tab(PlayerProfileTab::game_modes));
    ASSERT_TRUE(model.select_filter(1));  // GENERAL: a heading and 15 stats
    list = draw(model, context);
    EXPECT_EQ(test::texts_of(list, "LITERAL|Stufe 1").size(), 9u) << "the shown stats with a curve";
    EXPECT_EQ(test::texts_of(list, "10 / 50").size(), 1u) << "TDM_Kill's bar";
    EXPECT_EQ(test::texts_of(list, "GENERAL").size(), 2u) << "the heading and the filter";

    // The height must not be negative, and background_alpha may go no higher than 1000.
    EXPECT_THROW(draw(model, {.width = 800, .height = -1}), std::invalid_argument);
    EXPECT_THROW(draw(model, {.background_alpha = 1001}), std::invalid_argument);
}

TEST(PlayerProfilePresentation, TheScrollBarThumbFollowsTheFirstRow) {
    PlayerProfileData data;
    data.player_name = "Ann";
    // The rows are made by hand to give a known count of 30. The other tabs stay empty, which the
    // model accepts.
    for (int i = 0; i < 30; ++i)
        data.rows[1].push_back({PlayerProfileRowKind::stat, "GENERAL", "ROW", "1", {}, {}});
    PlayerProfileMenuModel model(0);
    ASSERT_TRUE(model.complete(*model.take_request(), std::move(data)));
    ASSERT_TRUE(model.select_tab(PlayerProfileTab::game_modes));
    // Row 17 is the last possible first row: 30 - 17 leaves 13 in the window on this tab, one more
    // than the 12 on the first tab.
    model.scroll_rows(17);
    ASSERT_EQ(model.first_visible_row(), 17u);
    const ui::DrawList list = draw(model);
    const auto top = test::sprites_of(list, "png/ui/common_elements/scroll_bar/scrollbar_top.png");
    const auto bottom =
        test::sprites_of(list, "png/ui/common_elements/scroll_bar/scrollbar_bottom.png");
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].rect.y, 185 + 146);
    // The bottom piece is 20 high, so its lower edge less the top piece's y is the full length:
    // the piece sits at 402, and 402 + 20 - 331 = 91.
    EXPECT_EQ(bottom[0].rect.y + 20 - top[0].rect.y, 91) << "the thumb's length";
    const auto down = test::sprites_of(list, player_profile_presentation_assets::arrow_down);
    ASSERT_FALSE(down.empty());
    EXPECT_EQ(down.front().color.r, 179) << "nothing further down";

    // Whole numbers are written out in full, up to 309 digits, while fractions keep six
    // significant digits and can turn to exponent form. This differs from retail_number_text,
    // which rounds to two decimals.
    EXPECT_EQ(player_profile_number_text(4040), "4040");
    EXPECT_EQ(player_profile_number_text(2.5), "2.5");
    EXPECT_EQ(player_profile_number_text(1.0 / 3), "0.333333");
    EXPECT_EQ(player_profile_number_text(1234567.5), "1.23457e+06");
    EXPECT_EQ(player_profile_number_text(std::numeric_limits<double>::max()).size(), 309u);
}

}  // namespace player_profile_test
}  // namespace
}  // namespace quarrion::frontend
