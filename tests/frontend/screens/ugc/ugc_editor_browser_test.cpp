// The editor lobby browser: its discovery states and the refresh intents on
// them, the listing rules (duplicates, invalid records, the 4,096 cap), the
// selection and scrolling, joining only a lobby with a free place, and the
// pointer's row and button rules.
#include "frontend/screens/ugc/ugc_editor_browser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarrion::frontend {
namespace {

using State = UgcEditorDiscoveryState;

// The defaults give a record that can be joined: one of eight places taken, and open. Each test
// overrides just the field it is about. The fifth field stays 0, so a test that needs a detail
// count builds its record by hand.
UgcEditorLobbyRecord lobby(std::string id, std::uint16_t players = 1, std::uint16_t max = 8,
                           bool open = true) {
    return {id, "Lobby " + id, players, max, 0, open};
}

// The ids are "0", "1" and so on, so a record's id equals its place in the list. The pointer test
// relies on this when it expects id "3" after choosing row 3.
std::vector<UgcEditorLobbyRecord> lobbies(int count) {
    std::vector<UgcEditorLobbyRecord> records;
    for (int i = 0; i < count; ++i)
        records.push_back(lobby(std::to_string(i)));
    return records;
}

// Goes through the order the model demands: online, then a request, then the answer, because
// complete_refresh refuses an answer nobody asked for. The checks are EXPECT and not ASSERT, since
// ASSERT returns without a value and can't stand in a function that returns a model.
UgcEditorBrowserModel listed(std::vector<UgcEditorLobbyRecord> records) {
    UgcEditorBrowserModel model;
    model.set_network_available(true);
    EXPECT_TRUE(model.request_refresh());
    EXPECT_TRUE(model.complete_refresh(std::move(records), true));
    return model;
}

// The index is a place in controls(), not a widget id: 1 is the source button and 2 is join, while
// visual_state takes the id, which is 3 for join.
bool enabled(const UgcEditorBrowserModel& model, std::size_t index) {
    return model.controls()[index].widget.state.enabled;
}

ui::Point browser_centre(ui::Rect rect) {
    return {rect.x + rect.width / 2, rect.y + rect.height / 2};
}
// Rows are 25 high and start at 155; adding 12 lands near the middle of the row. The whole sum is
// then scaled by 8, so row 1 gives y = (155 + 25 + 12) * 8 = 1536.
ui::Point row_point(int row) {
    return {528 + 80, (155 + 25 * row + 12) * 8};
}

TEST(UgcEditorBrowserModel, DiscoveryMovesThroughItsStatesAndRefreshesOnlyWhenOnline) {
    UgcEditorBrowserModel model;
    EXPECT_EQ(model.discovery_state(), State::Offline);
    EXPECT_EQ(model.status_localization_key(), "MATCHMAKING_OFFLINE");
    // An offline request gives no intent and leaves no search outstanding, so the first request
    // after going online is still accepted.
    EXPECT_FALSE(model.request_refresh());
    EXPECT_FALSE(enabled(model, 1));
    EXPECT_FALSE(enabled(model, 2));
    model.set_network_available(true);
    EXPECT_EQ(model.discovery_state(), State::ReadyToRefresh);
    EXPECT_TRUE(enabled(model, 1));
    const auto refresh = model.request_refresh();
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->kind, UgcEditorBrowserIntentKind::Refresh);
    EXPECT_EQ(refresh->source, UgcEditorLobbySource::Open);
    EXPECT_FALSE(model.request_refresh()) << "one search at a time";
    // Switching the source mid-search asks again, and the answer counts.
    const auto again = model.cycle_source();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->source, UgcEditorLobbySource::Friends);
    EXPECT_EQ(model.controls()[1].label, "FRIENDS");
    EXPECT_TRUE(model.complete_refresh({}, true));
    EXPECT_EQ(model.status_localization_key(), "NO_UGC_LOBBIES_FOUND");
    // The previous answer closed the search, so this late one is refused as a whole: its two
    // lobbies must not reach the list.
    EXPECT_FALSE(model.complete_refresh(lobbies(2), true)) << "no search is outstanding";
    EXPECT_TRUE(model.lobbies().empty());
    ASSERT_TRUE(model.request_refresh());
    // A failed search has its own status, apart from an empty result, and leaves the source button
    // enabled so the player can try again.
    EXPECT_TRUE(model.complete_refresh({}, false));
    EXPECT_EQ(model.status_localization_key(), "MATCHMAKING_UNAVAILABLE");
    EXPECT_TRUE(enabled(model, 1));
    model.set_network_available(false);
    EXPECT_EQ(model.discovery_state(), State::Offline);
}

TEST(UgcEditorBrowserModel, ListingSkipsBadAndRepeatedRecordsAndStopsAt4096) {
    // Two of the six survive. The second "a" repeats an id, one has no id, "z" has no places at
    // all and "y" holds 9 players of 8. "b" is full at 8 of 8, which is valid for listing even
    // though it can't be joined.
    std::vector<UgcEditorLobbyRecord> records = {lobby("a"),       lobby("a", 2),
                                                 lobby("", 1),     lobby("z", 1, 0),
                                                 lobby("y", 9, 8), lobby("b", 8, 8)};
    // A proper name makes the missing id the sole reason for refusing this record.
    records[2].name = "no id";
    const UgcEditorBrowserModel model = listed(std::move(records));
    ASSERT_EQ(model.lobbies().size(), 2U);
    EXPECT_EQ(model.lobbies()[0].players, 1) << "the first of an id wins";
    EXPECT_EQ(model.lobbies()[1].lobby_id, "b");
    ASSERT_NE(model.selected_lobby(), nullptr);
    EXPECT_EQ(model.selected_lobby()->lobby_id, "a");
    EXPECT_EQ(listed(lobbies(5000)).lobbies().size(), 4096U);
}

TEST(UgcEditorBrowserModel, JoinNeedsAnOpenLobbyWithAFreePlace) {
    UgcEditorBrowserModel model =
        listed({lobby("full", 8, 8), lobby("shut", 1, 8, false), lobby("free", 3, 8)});
    const struct {
        std::size_t index;
        bool joinable;
    } cases[] = {{0, false}, {1, false}, {2, true}};
    for (const auto& c : cases) {
        // The join button follows the selected lobby, so the selection has to change before its
        // state is read. Index 0 fails on places, index 1 on being closed.
        ASSERT_TRUE(model.select_lobby(c.index));
        EXPECT_EQ(enabled(model, 2), c.joinable) << c.index;
        // Activating a disabled join must give no intent either; the grey button alone isn't the
        // guard.
        const auto join = model.activate(UgcEditorBrowserControlKind::Join);
        EXPECT_EQ(join.has_value(), c.joinable) << c.index;
        if (join) {
            EXPECT_EQ(join->lobby_id, "free");
        }
    }
}

TEST(UgcEditorBrowserModel, SelectionScrollsItsRowIntoViewAndTheWheelStopsAtTheEnds) {
    UgcEditorBrowserModel model = listed(lobbies(40));
    ASSERT_TRUE(model.select_lobby(30));
    // Thirteen rows fit, so row 30 becomes the bottom one when the first is 30 - 12 = 18. Row 2
    // then lies above the view and becomes the top one.
    EXPECT_EQ(model.first_visible_row(), 18U);
    ASSERT_TRUE(model.select_lobby(2));
    EXPECT_EQ(model.first_visible_row(), 2U);
    EXPECT_FALSE(model.select_lobby(40));
    UgcEditorBrowserModel twenty = listed(lobbies(20));
    twenty.scroll_rows(100);
    // The last possible first row is 20 - 13 = 7, however far the wheel turns. Ten rows fit whole,
    // so that list doesn't move.
    EXPECT_EQ(twenty.first_visible_row(), 7U);
    twenty.scroll_rows(-100);
    EXPECT_EQ(twenty.first_visible_row(), 0U);
    UgcEditorBrowserModel ten = listed(lobbies(10));
    ten.scroll_rows(3);
    EXPECT_EQ(ten.first_visible_row(), 0U);
}

TEST(UgcEditorBrowserModel, ARowSelectsOnlyWhenPressAndReleaseMeetOnIt) {
    UgcEditorBrowserModel model = listed(lobbies(5));
    model.pointer_press(row_point(1));
    // Choosing a row gives no intent even when it succeeds, so the proof is in selected_index,
    // which still holds the 0 set by the listing.
    EXPECT_FALSE(model.pointer_release(row_point(3)));
    EXPECT_EQ(model.selected_index(), 0U);
    model.pointer_press(row_point(3));
    EXPECT_FALSE(model.pointer_release(row_point(3)));
    EXPECT_EQ(model.selected_index(), 3U);
    // Pressing join, leaving it and releasing elsewhere gives nothing.
    const ui::Point join = browser_centre(model.controls()[2].widget.bounds);
    model.pointer_press(join);
    EXPECT_EQ(model.visual_state(3), WidgetVisualState::pressed);
    model.pointer_move(ui::Point{0, 0});
    EXPECT_NE(model.visual_state(3), WidgetVisualState::pressed);
    EXPECT_FALSE(model.pointer_release(ui::Point{0, 0}));
    model.pointer_press(join);
    const auto intent = model.pointer_release(join);
    ASSERT_TRUE(intent);
    EXPECT_EQ(intent->kind, UgcEditorBrowserIntentKind::Join);
    // The id comes from row 3, selected by the pointer above, and not from anything under the join
    // button.
    EXPECT_EQ(intent->lobby_id, "3");
    const auto back = model.handle({ui::InputEventKind::Back, ui::InputPhase::Press});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, UgcEditorBrowserIntentKind::Back);
}

}  // namespace
}  // namespace quarrion::frontend
