// The friends-and-lobby model: snapshots kept bounded and unique, the rows
// each tab shows, the buttons, the operation with its time-out and errors,
// and the pointer with its input guard.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "frontend/screens/friends/friends_lobby_menu_model.h"

namespace quarrion::frontend {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = FriendsLobbyActionKind;

// An hour after the clock's epoch, so a default-made time point, which is the epoch itself, can
// never equal it.
const Clock::time_point t0 = Clock::time_point{} + 1h;

// The defaults make an online, accepted friend. Requests pass "pending" with "incoming" or
// "outgoing", and Steam friends pass "steam" as their status.
FriendsLobbyFriend person(std::string id, std::string name, std::string status = "accepted",
                          std::string direction = {}) {
    FriendsLobbyFriend row;
    row.account_id = std::move(id);
    row.display_name = std::move(name);
    row.presence = "online";
    row.friendship_status = std::move(status);
    row.direction = std::move(direction);
    return row;
}

// A model with an identity and a working service, entered at t0 but without a snapshot. The input
// guard runs from that entry, so tests that click use times well after t0 unless the guard itself
// is being tested.
FriendsLobbyMenuModel ready_model() {
    FriendsLobbyMenuModel model;
    model.set_identity("me");
    model.set_service_status(true, {});
    model.enter(t0);
    return model;
}

// Halves are rounded down. The point still lies inside the button or field, away from the edges
// that the strict hit test leaves out.
ui::Point centre(ui::Rect rect) {
    return {rect.x + rect.width / 2, rect.y + rect.height / 2};
}

TEST(FriendsLobbyMenuModel, SnapshotsKeepTheFirst512UniqueRowsAndBoundTheLobby) {
    FriendsLobbyMenuModel model = ready_model();
    FriendsLobbySnapshot snapshot;
    // 600 rows go past the limit on purpose. The cut to 512 comes first and the bad rows are
    // dropped afterwards, so the repeated id and the empty id leave 510; filtering first would
    // have let later rows fill the gaps and kept 512.
    for (int i = 0; i < 600; ++i)
        snapshot.friends.push_back(person("id" + std::to_string(i), "n"));
    snapshot.friends[1].account_id = "id0";  // a repeated id: the first stays
    snapshot.friends[0].display_name = "first";
    snapshot.friends[2].account_id.clear();
    snapshot.lobby = FriendsLobby{};
    snapshot.lobby->max_members = 100;
    model.apply_snapshot(snapshot, t0);
    ASSERT_EQ(model.snapshot().friends.size(), 510U) << "512 kept, then two dropped";
    EXPECT_EQ(model.snapshot().friends[0].display_name, "first");
    // Rows 1 and 2 are gone, so the fourth row sent, id3, moves up to second place.
    EXPECT_EQ(model.snapshot().friends[1].account_id, "id3");
    // The member limit is held between 1 and 64: 100 comes down to 64 here, and 0 goes up to 1
    // below.
    EXPECT_EQ(model.snapshot().lobby->max_members, 64U);
    EXPECT_EQ(model.snapshot().lobby->name, "EMBERLINE LOBBY");
    snapshot.lobby->max_members = 0;
    model.apply_snapshot(snapshot, t0);
    EXPECT_EQ(model.snapshot().lobby->max_members, 1U);
}

TEST(FriendsLobbyMenuModel, EachTabShowsItsRowsAndTheSearchMatchesInsideNames) {
    FriendsLobbyMenuModel model = ready_model();
    FriendsLobbySnapshot snapshot;
    snapshot.friends = {person("1", "The ABBA Fan"), person("2", "Ab Ba"),
                        person("3", "Asker", "pending", "incoming")};
    snapshot.invitations = {{"i1", "L", "Lobby", "Bob"}};
    model.apply_snapshot(snapshot, t0);
    EXPECT_EQ(model.visible_friend_indices().size(), 2U) << "pending rows only as search rows";
    EXPECT_EQ(model.incoming_request_count(), 1U);
    model.set_tab(FriendsLobbyTab::requests);
    ASSERT_EQ(model.visible_friend_indices().size(), 1U);
    // The indices point into the snapshot's friends, not into the tab: the request is the tab's
    // first row but the third friend sent, hence 2.
    EXPECT_EQ(model.visible_friend_indices()[0], 2U);
    model.set_tab(FriendsLobbyTab::invites);
    EXPECT_TRUE(model.visible_friend_indices().empty());
    EXPECT_EQ(model.visible_invitation_indices().size(), 1U);

    model.set_tab(FriendsLobbyTab::friends);
    // The press alone gives the search field its focus, with no release needed. A second after
    // entry it is past the input guard.
    model.pointer_press(centre(model.layout().search_field), t0 + 1s);
    ASSERT_TRUE(model.search_focused());
    // The search ignores case and looks for the letters side by side: "bb" is inside "The ABBA
    // Fan", while the space in "Ab Ba" breaks it up.
    ASSERT_TRUE(model.append_search_text("bb"));
    ASSERT_EQ(model.visible_friend_indices().size(), 1U);
    EXPECT_EQ(model.visible_friend_indices()[0], 0U) << "\"Ab Ba\" holds the letters apart";
}

TEST(FriendsLobbyMenuModel, TheButtonsFollowTheSelectionAndTheLobby) {
    FriendsLobbyMenuModel model = ready_model();
    FriendsLobbySnapshot snapshot;
    snapshot.friends = {person("1", "Member"), person("2", "Outside")};
    // A limit of one place with one member in it makes the lobby full, and that member is the
    // first friend listed, so one snapshot serves both refusals below.
    snapshot.lobby = FriendsLobby{"L", "me", "Mine", "idle", {}, 1, {{"1", "Member"}}};
    model.apply_snapshot(snapshot, t0);
    EXPECT_EQ(model.primary_button().label, "OPEN LOBBY");
    ASSERT_TRUE(model.move_selection(1));
    EXPECT_EQ(model.primary_button().label, "ALREADY IN LOBBY");
    // A button with a label but no intent is shown and does nothing; the label gives the reason.
    EXPECT_FALSE(model.primary_button().intent);
    ASSERT_TRUE(model.move_selection(1));
    EXPECT_EQ(model.primary_button().label, "LOBBY FULL");
    EXPECT_EQ(model.secondary_button().label, "REMOVE FRIEND");

    model.set_service_status(false, "down");
    ASSERT_TRUE(model.move_selection(-1));
    // The first row is already selected, so a further step up is refused rather than wrapping
    // round to the last row.
    ASSERT_TRUE(model.move_selection(-1) == false);
    // With the friends gone the selected row goes too, and the button falls back to the lobby
    // action.
    snapshot.friends.clear();
    model.apply_snapshot(snapshot, t0);
    EXPECT_EQ(model.primary_button().label, "OPEN LOBBY");
    EXPECT_TRUE(model.primary_button().intent) << "opening the lobby needs no service";
    snapshot.lobby.reset();
    model.apply_snapshot(snapshot, t0);
    EXPECT_EQ(model.primary_button().label, "CREATE LOBBY");
    EXPECT_FALSE(model.primary_button().intent);
}

// A player without an online account: the service's buttons are off, but a
// Steam friend's row offers what Steam carries, by clicks on the screen.
TEST(FriendsLobbyMenuModel, ASteamFriendsRowJoinsOrInvitesThroughSteamWithoutTheService) {
    FriendsLobbyMenuModel model;
    model.set_identity("76561197960287930");
    model.set_service_status(false, "Friend requests and lobbies need an online account.");
    model.set_account_required(true);
    model.enter(t0);
    FriendsLobbySnapshot snapshot;
    FriendsLobbyFriend playing = person("steam:11", "Ann", "steam");
    playing.presence = "in_game";
    // The server field holds the connect text, which comes back unchanged as the target of the
    // join intent below.
    playing.current_server_id = "+connect steam:11";
    snapshot.friends = {playing, person("steam:12", "Bob", "steam")};
    model.apply_snapshot(snapshot, t0);
    ASSERT_EQ(model.visible_friend_indices().size(), 2U) << "both are on the friends tab";
    EXPECT_EQ(model.primary_button().label, "CREATE LOBBY");
    EXPECT_FALSE(model.primary_button().intent) << "a lobby needs the service";

    const ui::Rect list = model.layout().friend_list;
    // The friend list shows nine rows, so a ninth of its height is one row; the two points below
    // lie halfway down the first and the second.
    const std::int32_t row_height = list.height / 9;
    // Press and release share a point and a time, so the result depends on when the click happens
    // and not on its length.
    const auto click = [&](ui::Point at, Clock::time_point when) {
        model.pointer_press(at, when);
        return model.pointer_release(at, when);
    };
    const ui::Point ann{list.x + 10, list.y + row_height / 2};
    const ui::Point bob{list.x + 10, list.y + row_height + row_height / 2};
    // This first click selects Ann and yields no intent. The next one follows within 200 ms, close
    // enough to open a profile for an ordinary friend.
    EXPECT_FALSE(click(ann, t0 + 1s));
    EXPECT_FALSE(click(ann, t0 + 1s + 200ms)) << "a Steam friend has no profile here";
    EXPECT_EQ(model.primary_button().label, "JOIN GAME");
    EXPECT_EQ(click(centre(model.layout().primary_button), t0 + 2s),
              (FriendsLobbyIntent{Kind::join_steam_match, "+connect steam:11", {}}));
    EXPECT_EQ(model.secondary_button().label, "FRIENDS ON STEAM");
    EXPECT_FALSE(model.secondary_button().intent) << "Steam keeps its friend list";

    EXPECT_FALSE(click(bob, t0 + 3s));
    // Bob has no server to join, so the same button offers an invitation and carries his account
    // id instead of a connect text.
    EXPECT_EQ(click(centre(model.layout().primary_button), t0 + 4s),
              (FriendsLobbyIntent{Kind::invite_steam_friends, "steam:12", {}}));
    EXPECT_EQ(model.primary_button().label, "INVITE ON STEAM");
}

TEST(FriendsLobbyMenuModel, OperationsTimeOutWithTheirErrorWhichLeavesEightSecondsLater) {
    struct Case {
        Kind kind;
        std::chrono::seconds timeout;
        std::string error;
    };
    // The limits differ by kind: starting a match waits for the host and gets 30 seconds, a search
    // gets 12, and each has its own error text.
    const Case cases[] = {
        {Kind::start_match, 30s, "The host did not answer. You can retry safely."},
        {Kind::search, 12s,
         "Tindervale did not confirm in time. The list will update if it went through."},
    };
    for (const Case& c : cases) {
        FriendsLobbyMenuModel model = ready_model();
        const auto operation = model.begin({c.kind, {}, "q"}, t0);
        ASSERT_TRUE(operation);
        EXPECT_FALSE(model.begin({Kind::search, {}, "x"}, t0)) << "one at a time";
        // One millisecond short of the limit the operation is still running; at the limit exactly
        // it has failed.
        model.tick(t0 + c.timeout - 1ms);
        EXPECT_TRUE(model.busy());
        model.tick(t0 + c.timeout);
        EXPECT_FALSE(model.busy());
        EXPECT_EQ(model.error(), c.error);
        EXPECT_EQ(model.phase(), FriendsLobbyPhase::failed);
        // A late answer is refused, because the time-out has already ended the operation with that
        // id. Accepting it would turn a reported failure into a success.
        EXPECT_FALSE(model.complete(operation->id, true, {}, t0 + c.timeout));
        // The eight seconds count from the moment of failure, not from the start: a search begun
        // at t0 fails at 12 s and its error is cleared at 20 s.
        model.tick(t0 + c.timeout + 8s - 1ms);
        EXPECT_EQ(model.error(), c.error);
        model.tick(t0 + c.timeout + 8s);
        EXPECT_EQ(model.error(), "");
        EXPECT_EQ(model.phase(), FriendsLobbyPhase::idle);
    }
    FriendsLobbyMenuModel model = ready_model();
    // Going back and opening the lobby are no operations of the service, so begin() refuses them.
    // The refusals use up no id, which is why the first real operation below is still number 1.
    EXPECT_FALSE(model.begin({Kind::back, {}, {}}, t0));
    EXPECT_FALSE(model.begin({Kind::open_lobby, {}, {}}, t0));
    const auto start = model.begin({Kind::start_match, {}, {}}, t0);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->id, 1U);
    EXPECT_TRUE(model.complete(start->id, true, {}, t0 + 1s));
    EXPECT_EQ(model.phase(), FriendsLobbyPhase::waiting_for_host);
    // Waiting for the host does not count as busy, so another operation may begin after the start
    // was confirmed.
    const auto failing = model.begin({Kind::create_lobby, {}, {}}, t0 + 2s);
    ASSERT_TRUE(failing);
    EXPECT_EQ(failing->id, 2U);
    EXPECT_TRUE(model.complete(failing->id, false, {}, t0 + 3s));
    // The failure came with an empty message, so the model supplies a general one.
    EXPECT_EQ(model.error(), "The lobby action failed safely.");
}

TEST(FriendsLobbyMenuModel, ASnapshotConfirmsTheOperationItShows) {
    FriendsLobbyMenuModel model = ready_model();
    FriendsLobbySnapshot snapshot;
    snapshot.friends = {person("7", "Seven")};
    model.apply_snapshot(snapshot, t0);
    // The snapshots alone end the operations in this test; complete() is never called. A removal
    // is confirmed once the friend's id is no longer listed, so the first snapshot, which still
    // has "7", leaves the model busy.
    ASSERT_TRUE(model.begin({Kind::remove_friend, "7", {}}, t0));
    model.apply_snapshot(snapshot, t0 + 1s);
    EXPECT_TRUE(model.busy()) << "still listed";
    snapshot.friends.clear();
    model.apply_snapshot(snapshot, t0 + 2s);
    EXPECT_FALSE(model.busy());
    ASSERT_TRUE(model.begin({Kind::send_friend_request, "8", {}}, t0 + 3s));
    // A sent request is confirmed by the opposite sign: a pending, outgoing row with the requested
    // id appears.
    snapshot.friends = {person("8", "Eight", "pending", "outgoing")};
    model.apply_snapshot(snapshot, t0 + 4s);
    EXPECT_FALSE(model.busy());
}

TEST(FriendsLobbyMenuModel, PointerInputIsGuardedAndHitTestsAreStrict) {
    FriendsLobbyMenuModel model = ready_model();
    const ui::Point primary = centre(model.layout().primary_button);
    model.pointer_press(primary, t0 + 100ms);
    EXPECT_FALSE(model.pointer_release(primary, t0 + 149ms)) << "within 150 ms of enter";
    // The release is late enough but the press is not. Both have to fall outside the guard, or a
    // button held down while the screen opens would act at once.
    model.pointer_press(primary, t0 + 100ms);
    EXPECT_FALSE(model.pointer_release(primary, t0 + 200ms)) << "pressed before the guard";
    // Exactly 150 ms after entry is already allowed, so the guard covers 0 to 149 ms.
    model.pointer_press(primary, t0 + 150ms);
    const auto intent = model.pointer_release(primary, t0 + 160ms);
    ASSERT_TRUE(intent);
    EXPECT_EQ(intent->kind, Kind::create_lobby);

    // The screen says when it takes clicks again: from 150 ms after it is
    // entered, and from 250 ms after an action has ended.
    EXPECT_FALSE(model.takes_clicks(t0 + 149ms));
    EXPECT_TRUE(model.takes_clicks(t0 + 150ms));
    const auto operation = model.begin(*intent, t0 + 200ms);
    ASSERT_TRUE(operation);
    // Ending the operation starts a new guard of 250 ms, counted from t0 + 1s. The press and
    // release that follow fall at 100 and 249 ms and are dropped; the pair at 250 and 260 ms gets
    // through.
    ASSERT_TRUE(model.complete(operation->id, true, {}, t0 + 1s));
    EXPECT_FALSE(model.takes_clicks(t0 + 1s + 249ms));
    const ui::Point back = centre(model.layout().back_button);
    model.pointer_press(back, t0 + 1s + 100ms);
    EXPECT_FALSE(model.pointer_release(back, t0 + 1s + 249ms))
        << "a click the screen said it drops";
    EXPECT_TRUE(model.takes_clicks(t0 + 1s + 250ms));
    model.pointer_press(back, t0 + 1s + 250ms);
    const auto left = model.pointer_release(back, t0 + 1s + 260ms);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->kind, Kind::back);

    using HitKind = FriendsLobbyMenuModel::HitKind;
    struct Case {
        ui::Point point;
        FriendsLobbyMenuModel::Hit hit;
    };
    const FriendsLobbyLayout& l = model.layout();
    // The model has no snapshot, yet rows are still reported: a hit names a position in the
    // layout, whether or not a friend is there. An empty Hit means nothing was struck.
    const Case cases[] = {
        {{l.primary_button.x, primary.y}, {}},  // the left edge is outside
        {{l.tabs.x + 906, l.tabs.y + 10}, {}},  // the border between two tabs
        {{l.tabs.x + 907, l.tabs.y + 10}, {HitKind::requests_tab, 1}},
        {{l.friend_list.x + 10, l.friend_list.y + 240}, {HitKind::friend_row, 1}},
        {{l.friend_list.x + 10, l.friend_list.y + l.friend_list.height - 1},
         {HitKind::friend_row, 8}},
        {{4000, 3319}, {HitKind::invitation_row, 6}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(model.hit_test(c.point), c.hit) << c.point.x << ',' << c.point.y;
}

TEST(FriendsLobbyMenuModel, ARowIsSelectedOnlyWhenTheSameRowStaysUnderThePointer) {
    FriendsLobbyMenuModel model = ready_model();
    FriendsLobbySnapshot snapshot;
    for (int i = 0; i < 12; ++i)
        snapshot.friends.push_back(person(std::to_string(i), "F"));
    model.apply_snapshot(snapshot, t0);
    const ui::Rect list = model.layout().friend_list;
    const ui::Point row0{list.x + 10, list.y + 10};
    // Selection takes a press and a release on the same row, and the row is remembered by the
    // friend it showed, as the removal further down proves.
    model.pointer_press(row0, t0 + 1s);
    EXPECT_FALSE(model.pointer_release(row0, t0 + 1s)) << "a first click only selects";
    EXPECT_EQ(model.selected_friend_id(), "0");
    // A double click on the row asks for that player's profile, which is
    // no operation of the service; a slower second click, as a player makes
    // to be sure of a row, only selects it again.
    model.pointer_press(row0, t0 + 1s);
    const std::optional<FriendsLobbyIntent> profile = model.pointer_release(row0, t0 + 1s + 300ms);
    // The second click comes 300 ms after the first and counts as a double click; a second between
    // clicks, as in the loop below, is too long.
    EXPECT_EQ(profile, (FriendsLobbyIntent{Kind::view_profile, "0", {}}));
    for (const auto at : {t0 + 3s, t0 + 4s}) {
        model.pointer_press(row0, at);
        EXPECT_FALSE(model.pointer_release(row0, at)) << "clicks a second apart only select";
    }
    EXPECT_FALSE(model.begin(*profile, t0 + 1s));
    model.pointer_press(row0, t0 + 2s);
    // Friend "0" leaves between press and release, so "1" moves up under the pointer. Releasing
    // must not select "1", and the old selection is gone with its friend.
    snapshot.friends.erase(snapshot.friends.begin());
    model.apply_snapshot(snapshot, t0 + 2s);
    model.pointer_release(row0, t0 + 2s);
    EXPECT_EQ(model.selected_friend_id(), "") << "another friend sits there now";

    // Eleven friends remain and nine fit, so a scroll of ten stops at 11 - 9 = 2.
    EXPECT_TRUE(model.scroll_rows(10));
    EXPECT_EQ(model.first_visible_friend_row(), 2U) << "11 rows, a page of 9";
    // With nothing selected, a step up begins at the last friend, just as a step down begins at
    // the first.
    EXPECT_TRUE(model.move_selection(-1));
    EXPECT_EQ(model.selected_friend_id(), "11");
    // Tabs wrap round, unlike rows: one step back from friends reaches invites. Three steps lead
    // back to the same tab, which counts as no change and returns false.
    EXPECT_TRUE(model.cycle_tab(-1));
    EXPECT_EQ(model.tab(), FriendsLobbyTab::invites);
    EXPECT_FALSE(model.cycle_tab(3));
}

}  // namespace
}  // namespace quarrion::frontend
