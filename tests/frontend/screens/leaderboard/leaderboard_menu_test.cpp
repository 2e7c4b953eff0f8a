/*
 * Drives the leaderboard screen's model without a window or server, with each test standing in for
 * the service that answers its requests. The model hands out a request, the test feeds rows or a
 * failure back with that same request, and the loaded board can then be sorted, scrolled, hovered
 * and selected. Switching type or scope is refused while a board loads, so most tests start from a
 * helper that has already answered the first request. Column definitions and the renaming of rows
 * from personas are checked separately.
 */
#include "frontend/screens/leaderboard/leaderboard_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarrion::frontend::leaderboard_menu_test {
namespace {

using Type = LeaderboardType;
using Scope = LeaderboardScope;

// A rank of 0 means "use the id", so row(7, ...) gets rank 7. The id is narrowed to 32 bits for
// this, so pass a rank explicitly with larger ids.
LeaderboardRow row(std::uint64_t id, std::string name, std::vector<std::string> values,
                   std::uint32_t rank = 0) {
    return {id, rank == 0 ? static_cast<std::uint32_t>(id) : rank, std::move(name),
            std::move(values)};
}

// A general row (six values) whose TOTAL is the given text.
LeaderboardRow general(std::uint64_t id, std::string name, std::string total = "0",
                       std::uint32_t rank = 0) {
    return row(id, std::move(name), {std::move(total), "0", "0", "0", "0", "0"}, rank);
}

// Lists the names in the order of the model's rows, which lets a test compare a whole sort result
// at once.
std::vector<std::string> names(const LeaderboardMenuModel& model) {
    std::vector<std::string> out;
    for (const LeaderboardRow& r : model.rows())
        out.push_back(r.name);
    return out;
}

// A model showing the general global board with these rows.
LeaderboardMenuModel ready_with(std::vector<LeaderboardRow> rows) {
    LeaderboardMenuModel model;
    const std::optional<LeaderboardRequest> request = model.take_request();
    // The request is tested before it is dereferenced, so a model that hands out none fails the
    // expectation instead of reading an empty optional. Rows that do not fit the general board are
    // refused here too.
    EXPECT_TRUE(request && model.complete(*request, std::move(rows)));
    return model;
}

TEST(LeaderboardMenu, DefinitionsGiveEachTypeItsColumns) {
    // Stat columns leave out the rank and the name: general has 8 columns, hence 6 here. The order
    // is that of the enum values.
    const std::size_t stat_columns[] = {6, 7, 5, 6, 7, 7, 7, 5, 5, 7};
    ASSERT_EQ(leaderboard_definitions().size(), 10U);
    for (std::size_t i = 0; i < 10; ++i) {
        const LeaderboardDefinition& d = leaderboard_definitions()[i];
        // The enum value doubles as the index into the table, so a type inserted in one place must
        // be inserted at the same position in the other.
        EXPECT_EQ(static_cast<std::size_t>(d.type), i);
        EXPECT_EQ(d.stat_columns(), stat_columns[i]) << d.title_key;
        EXPECT_EQ(d.columns[0], "LEADERBOARD_RANK");
        EXPECT_EQ(d.columns[2], "LEADERBOARD_TOTAL");
    }
    // The valid types are 0 to 9; a value outside them falls back to the general definition.
    EXPECT_EQ(leaderboard_definition(static_cast<Type>(11)).title_key, "GENERAL");
}

TEST(LeaderboardMenu, RequestsAreAnsweredOnlyWhilePendingAndWithRowsThatFit) {
    LeaderboardMenuModel model;
    EXPECT_EQ(model.state(), LeaderboardLoadState::loading);
    const std::optional<LeaderboardRequest> first = model.take_request();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (LeaderboardRequest{1, Type::general, Scope::global}));
    EXPECT_FALSE(model.take_request()) << "handed out once";

    struct Case {
        LeaderboardRequest request;
        std::vector<LeaderboardRow> rows;
        const char* why;
    };
    // The first two differ from the pending request in one field each, the last two carry the
    // right request with rows that do not fit.
    const Case refused[] = {
        {{1, Type::general, Scope::local}, {general(1, "a")}, "another scope"},
        {{2, Type::general, Scope::global}, {general(1, "a")}, "another id"},
        {*first, {general(1, "")}, "an empty name"},
        {*first, {row(1, "a", {"1", "2", "3", "4", "5"})}, "five values for six columns"},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(model.complete(c.request, c.rows)) << c.why;
        // A refused answer must leave the request pending, otherwise the valid answer further down
        // could not be accepted.
        EXPECT_EQ(model.state(), LeaderboardLoadState::loading) << c.why;
    }
    EXPECT_FALSE(model.selectors_enabled());
    EXPECT_FALSE(model.select_scope(Scope::local)) << "no switching while loading";

    ASSERT_TRUE(model.complete(*first, {general(7, "a")}));
    EXPECT_EQ(model.state(), LeaderboardLoadState::ready);
    EXPECT_FALSE(model.complete(*first, {general(7, "b")})) << "no longer pending";
}

TEST(LeaderboardMenu, AFailedBoardIsAskedForAgainWithANewIdAndLateAnswersAreDropped) {
    LeaderboardMenuModel model;
    const LeaderboardRequest first = *model.take_request();
    ASSERT_TRUE(model.fail(first));
    EXPECT_EQ(model.state(), LeaderboardLoadState::failed);
    // A failure does not count as loaded, which is why returning to this board later produces a
    // fresh request.
    EXPECT_FALSE(model.selected_cache().loaded);
    ASSERT_TRUE(model.select_scope(Scope::local));
    const LeaderboardRequest local = *model.take_request();
    EXPECT_EQ(local, (LeaderboardRequest{2, Type::general, Scope::local}));
    ASSERT_TRUE(model.complete(local, {general(1, "l")}));
    ASSERT_TRUE(model.select_scope(Scope::global));
    const LeaderboardRequest again = *model.take_request();
    EXPECT_EQ(again.id, 3U);
    // This has the same type and scope as the pending request and differs in its id alone, 1
    // against 3, so the id is what keeps the late rows out.
    EXPECT_FALSE(model.complete(first, {general(1, "late")}));
    ASSERT_TRUE(model.complete(again, {general(1, "g")}));
    // Back to the loaded local board: its rows, no request.
    ASSERT_TRUE(model.select_scope(Scope::local));
    EXPECT_EQ(model.state(), LeaderboardLoadState::ready);
    EXPECT_FALSE(model.take_request());
    EXPECT_EQ(names(model), std::vector<std::string>{"l"});
    // Opening the screen again drops every cache.
    model.invalidate();
    EXPECT_EQ(model.state(), LeaderboardLoadState::loading);
    // The scope stays local across the invalidation. The id is 4 because showing the cached board
    // used none up.
    EXPECT_EQ(model.take_request(), (LeaderboardRequest{4, Type::general, Scope::local}));
}

TEST(LeaderboardMenu, SortingIsStableAndFlipsOnTheSameColumn) {
    // Ranks, totals and names each give a different order, so sorting by the wrong column shows
    // up. The empty total and "x" are there to tie as zeros.
    LeaderboardMenuModel model = ready_with({general(1, "bob", "12", 3), general(2, "Al", "9", 1),
                                             general(3, "cy", "", 2), general(4, "dee", "x", 4)});
    // Selects Al at index 1; sorting by name then moves that row to index 0.
    ASSERT_TRUE(model.select_row(1));
    ASSERT_TRUE(model.sort_by(1));
    EXPECT_EQ(model.sort_direction(), LeaderboardSortDirection::ascending);
    EXPECT_EQ(names(model), (std::vector<std::string>{"Al", "bob", "cy", "dee"}))
        << "byte order: upper case first";
    EXPECT_EQ(model.selected_row(), 0U) << "the selection follows its account";
    ASSERT_TRUE(model.sort_by(1));
    EXPECT_EQ(names(model), (std::vector<std::string>{"dee", "cy", "bob", "Al"}));
    // Column 2 is the total, which starts descending, unlike the name. Values compare as numbers:
    // as text, "9" would come before "12".
    ASSERT_TRUE(model.sort_by(2));
    EXPECT_EQ(model.sort_direction(), LeaderboardSortDirection::descending);
    // 12, 9, then the empty text and the word as zeros in their order before.
    EXPECT_EQ(names(model), (std::vector<std::string>{"bob", "Al", "dee", "cy"}));
    // Rank also starts descending, so the ranks read 4, 3, 2, 1.
    ASSERT_TRUE(model.sort_by(0));
    EXPECT_EQ(model.sort_direction(), LeaderboardSortDirection::descending);
    EXPECT_EQ(names(model), (std::vector<std::string>{"dee", "bob", "cy", "Al"}));
    EXPECT_FALSE(model.sort_by(8)) << "general has 8 columns";
}

TEST(LeaderboardMenu, ScrollingClampsRowsAndStatColumns) {
    struct Case {
        std::size_t rows;
        std::uint64_t start;
        int delta;
        std::size_t visible;
        std::uint64_t expected;
    };
    // The last allowed first row is the row count less the visible count, but not below 0: 30 - 12
    // = 18, so 16 + 5 = 21 stops at 18.
    const Case cases[] = {
        {10, 0, 5, 12, 0},    // everything fits
        {30, 16, 5, 12, 18},  // stops at the last page
        {30, 1, -3, 12, 0},   // never below the first row
        {30, 0, 40, 0, 29},   // a visible count of 0 counts as one
    };
    for (const Case& c : cases) {
        std::vector<LeaderboardRow> rows;
        for (std::size_t i = 0; i < c.rows; ++i)
            rows.push_back(general(i + 1, "p" + std::to_string(i)));
        LeaderboardMenuModel model = ready_with(rows);
        // A visible count of 1 lets the start be any row up to the last, so the clamp under test
        // does not interfere with the setup.
        model.scroll_rows(static_cast<int>(c.start), 1);
        ASSERT_EQ(model.first_visible_row(), std::min<std::uint64_t>(c.start, c.rows - 1));
        model.scroll_rows(c.delta, c.visible);
        EXPECT_EQ(model.first_visible_row(), c.expected) << c.rows << " " << c.delta;
    }
    // An empty board is a valid answer. It must be completed before the type can be switched.
    LeaderboardMenuModel model = ready_with({});
    ASSERT_TRUE(model.select_type(Type::tdm));
    ASSERT_TRUE(model.complete(*model.take_request(), {}));
    // Seven stat columns with three visible leave 4 as the furthest start, so a step of 9 stops
    // there.
    EXPECT_TRUE(model.scroll_stat_columns(9, 3));
    EXPECT_EQ(model.first_visible_stat_column(), 4U) << "tdm has seven stat columns";
}

TEST(LeaderboardMenu, SelectorsDropdownsAndHover) {
    LeaderboardMenuModel model = ready_with({general(5, "a"), general(6, "b")});
    EXPECT_TRUE(model.toggle_dropdown(LeaderboardDropdown::type));
    EXPECT_FALSE(model.select_type(Type::general)) << "already selected";
    EXPECT_EQ(model.open_dropdown(), LeaderboardDropdown::none) << "but the list closes";
    ASSERT_TRUE(model.toggle_dropdown(LeaderboardDropdown::scope));
    // 10 is one past the last type. The check comes before the list is closed, unlike choosing the
    // type already selected.
    EXPECT_FALSE(model.select_type(static_cast<Type>(10)));
    EXPECT_EQ(model.open_dropdown(), LeaderboardDropdown::scope) << "refused before closing";
    EXPECT_FALSE(model.toggle_dropdown(LeaderboardDropdown::none));

    // The result tells whether the hovered row changed, not whether the index was valid: index 7
    // on two rows returns true because it clears row 1.
    EXPECT_TRUE(model.hover_row(1));
    EXPECT_FALSE(model.hover_row(1)) << "already hovered";
    EXPECT_TRUE(model.hover_row(7)) << "out of range clears";
    EXPECT_FALSE(model.hover_row(std::nullopt)) << "nothing to clear";
    EXPECT_FALSE(model.select_row(2));
}

TEST(LeaderboardMenu, PersonasNameTheirRowsAndTheLocalNameWins) {
    std::vector<LeaderboardRow> rows = {general(4021, "svc"), general(9, "svc9"),
                                        general(0, "zero"), general(12, "svc12")};
    // Account 9 appears twice, so the search must go on past its empty entry. Account 12 has
    // nothing but an empty name and keeps the one from its row.
    const LeaderboardPersona personas[] = {
        {4021, "Friend"}, {9, ""}, {9, "Nine"}, {0, "Nobody"}, {12, ""}};
    apply_retail_leaderboard_personas(rows, 4021, "Me", personas);
    EXPECT_EQ(rows[0].name, "Me");
    EXPECT_EQ(rows[1].name, "Nine") << "an empty persona name is skipped";
    EXPECT_EQ(rows[2].name, "zero") << "account 0 never matches";
    EXPECT_EQ(rows[3].name, "svc12");
    // Runs on the rows already renamed above, so "Me" being replaced by "Friend" shows that an
    // existing name does not block a persona.
    apply_retail_leaderboard_personas(rows, 4021, "", personas);
    EXPECT_EQ(rows[0].name, "Friend") << "no local name: the persona's";
}

}  // namespace
}  // namespace quarrion::frontend::leaderboard_menu_test
