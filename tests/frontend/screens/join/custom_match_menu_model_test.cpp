/*
 * Checks the custom match menu model through its public calls: the network flag, searches, keys,
 * scrolling and pointer gestures go in, and intents, status keys, rows and visual states come out.
 * A search has two halves, request_refresh and then complete_refresh, and the second is accepted
 * only after the first. Small helpers build a joinable record, scaled points and key presses, and
 * listed_squads runs the whole search so that later tests start from a filled list. Each test
 * builds its own models, so no state passes between tests.
 */
#include "frontend/screens/join/custom_match_menu_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarrion::frontend {
namespace {

using Kind = CustomMatchIntentKind;

// The defaults give a record that can be both listed and joined: 3 of 8 players, joinable, one
// game_info line. Tests then spoil one property at a time, so a new joining condition in the model
// must be met here too. The title is derived from the id, so "b" becomes "Squad b".
CustomMatchLobbyRecord squad(std::string id, std::uint16_t players = 3,
                             std::uint16_t capacity = 8) {
    CustomMatchLobbyRecord record;
    record.id = id;
    record.title = "Squad " + id;
    record.players = players;
    record.capacity = capacity;
    record.joinable = true;
    record.game_info = {"Mode: TDM"};
    return record;
}

// Turns whole canvas units into the eighths the model takes, so (500, 480) becomes (4000, 3840).
ui::Point squad_point(std::int32_t x, std::int32_t y) {
    return {x * 8, y * 8};
}

ui::InputEvent squad_key(ui::InputEventKind kind) {
    return {kind, ui::InputPhase::Press};
}

// A model on the network with the lobbies listed.
CustomMatchMenuModel listed_squads(std::vector<CustomMatchLobbyRecord> lobbies) {
    // The order matters: an offline model refuses request_refresh, and complete_refresh is refused
    // unless a search is running, which would leave the list empty.
    CustomMatchMenuModel model;
    model.set_network_available(true);
    model.request_refresh();
    model.complete_refresh(std::move(lobbies), true);
    return model;
}

TEST(CustomMatchMenuModel, OfflineItWaitsAndSwitchesSourceWithoutSearching) {
    CustomMatchMenuModel model;
    EXPECT_EQ(model.source(), CustomMatchSource::open);
    EXPECT_EQ(model.status_localization_key(), "MATCHMAKING_OFFLINE");
    EXPECT_EQ(model.visual_state(1), WidgetVisualState::normal);
    EXPECT_EQ(model.visual_state(2), WidgetVisualState::disabled);
    EXPECT_EQ(model.visual_state(3), WidgetVisualState::disabled);
    // Offline the source does change, as the label shows, but no intent comes back because no
    // search can start.
    EXPECT_FALSE(model.handle(squad_key(ui::InputEventKind::Left)));
    EXPECT_EQ(model.controls()[1].label_key, "FRIENDS");
    EXPECT_FALSE(model.handle(squad_key(ui::InputEventKind::Right)));
    EXPECT_EQ(model.controls()[1].label_key, "OPEN");
    EXPECT_FALSE(model.request_refresh());
    EXPECT_FALSE(model.request_create());
    EXPECT_FALSE(model.complete_refresh({squad("a")}, true)) << "only a search takes an answer";
    EXPECT_TRUE(model.lobbies().empty());
    // Back works without a network. Left and then Right have returned the source to open, and the
    // intent carries no lobby id.
    EXPECT_EQ(model.request_back(), (CustomMatchIntent{Kind::back, CustomMatchSource::open, {}}));
}

TEST(CustomMatchMenuModel, RefreshesListValidLobbiesOnceAndKeepTheSelection) {
    CustomMatchMenuModel model;
    model.set_network_available(true);
    EXPECT_EQ(model.status_localization_key(), "MATCHMAKING_READY_TO_REFRESH");
    EXPECT_EQ(model.request_refresh(),
              (CustomMatchIntent{Kind::refresh, CustomMatchSource::open, {}}));
    EXPECT_FALSE(model.request_refresh()) << "one search at a time";
    EXPECT_EQ(model.status_localization_key(), "SEARCHING_FOR_MATCH_LOBBIES");

    // With 0 of 0 players this record is not overfull, so only its zero capacity can rule it out.
    // Of the nine records submitted below, just the first "b" and "c" survive.
    CustomMatchLobbyRecord no_capacity = squad("cap0", 0, 0);
    CustomMatchLobbyRecord over = squad("over", 9, 8);
    CustomMatchLobbyRecord untitled = squad("untitled");
    untitled.title.clear();
    CustomMatchLobbyRecord long_id = squad(std::string(257, 'x'));
    CustomMatchLobbyRecord many_lines = squad("lines");
    many_lines.game_info.assign(129, "line");
    CustomMatchLobbyRecord empty_rule = squad("rule");
    empty_rule.game_rules = {""};
    // Same id as an earlier record but a different title, so the title shows which of the two was
    // kept.
    CustomMatchLobbyRecord twin = squad("b");
    twin.title = "second b";
    ASSERT_TRUE(model.complete_refresh({no_capacity, squad("b"), over, untitled, long_id,
                                        many_lines, empty_rule, twin, squad("c")},
                                       true));
    ASSERT_EQ(model.lobbies().size(), 2U);
    EXPECT_EQ(model.lobbies()[0].title, "Squad b") << "the first of two ids wins";
    EXPECT_EQ(model.selected_lobby()->id, "b");
    // Moves off the default first row, so the next refresh can tell a kept selection from a reset
    // one.
    EXPECT_TRUE(model.select_lobby(1));

    ASSERT_TRUE(model.request_refresh());
    model.complete_refresh({squad("a"), squad("c")}, true);
    EXPECT_EQ(model.selected_lobby()->id, "c") << "a lobby still listed stays selected";
    ASSERT_TRUE(model.request_refresh());
    // "c" has gone, so the selection falls back to index 0; keeping the old index 1 would give
    // "e".
    model.complete_refresh({squad("d"), squad("e")}, true);
    EXPECT_EQ(model.selected_lobby()->id, "d") << "else the first one";
    ASSERT_TRUE(model.request_refresh());
    model.complete_refresh({}, true);
    EXPECT_FALSE(model.selected_lobby());
    EXPECT_EQ(model.status_localization_key(), "NO_MATCH_LOBBIES_FOUND");
    ASSERT_TRUE(model.request_refresh());
    // The false flag marks a failed search: the record sent with it is dropped, and the status
    // differs from that of a successful but empty search.
    model.complete_refresh({squad("f")}, false);
    EXPECT_TRUE(model.lobbies().empty());
    EXPECT_EQ(model.status_localization_key(), "MATCHMAKING_UNAVAILABLE");

    ASSERT_TRUE(model.request_refresh());
    std::vector<CustomMatchLobbyRecord> crowd;
    // The ids are all distinct, so the duplicate check removes none and the drop from 5000 to 4096
    // comes from the list's size cap.
    for (int i = 0; i < 5000; ++i)
        crowd.push_back(squad(std::to_string(i)));
    model.complete_refresh(std::move(crowd), true);
    EXPECT_EQ(model.lobbies().size(), 4096U);
}

TEST(CustomMatchMenuModel, JoinNeedsAListedOpenLobbyWithDetails) {
    CustomMatchLobbyRecord full = squad("full", 8, 8);
    CustomMatchLobbyRecord closed = squad("closed");
    closed.joinable = false;
    CustomMatchLobbyRecord bare = squad("bare");
    bare.game_info.clear();
    for (const CustomMatchLobbyRecord& record : {full, closed, bare}) {
        // A fresh model with a single record needs no select_lobby call, since a refresh selects
        // the first lobby by itself.
        CustomMatchMenuModel model = listed_squads({record});
        EXPECT_FALSE(model.can_join()) << record.id;
        EXPECT_FALSE(model.request_join()) << record.id;
    }
    CustomMatchMenuModel model = listed_squads({squad("open")});
    EXPECT_EQ(model.handle(squad_key(ui::InputEventKind::Activate)),
              (CustomMatchIntent{Kind::join, CustomMatchSource::open, "open"}));
    // Only the press phase of a key acts; otherwise one keystroke would ask to join twice.
    EXPECT_FALSE(model.handle({ui::InputEventKind::Activate, ui::InputPhase::Release}));
    model.request_refresh();
    EXPECT_FALSE(model.can_join()) << "not while searching";
}

TEST(CustomMatchMenuModel, KeysAndScrollingMoveTheWindow) {
    std::vector<CustomMatchLobbyRecord> lobbies;
    for (int i = 0; i < 20; ++i)
        lobbies.push_back(squad(std::to_string(i)));
    CustomMatchMenuModel model = listed_squads(lobbies);
    for (int i = 0; i < 15; ++i)
        model.handle(squad_key(ui::InputEventKind::Down));
    // The window shows 13 rows: with row 15 as the last visible one, the first is 15 - 12 = 3. The
    // furthest scroll for 20 lobbies is 20 - 13 = 7.
    EXPECT_EQ(model.selected_index(), 15U);
    EXPECT_EQ(model.first_visible_row(), 3U);
    model.scroll_rows(100);
    EXPECT_EQ(model.first_visible_row(), 7U);
    model.scroll_rows(-100);
    EXPECT_EQ(model.first_visible_row(), 0U);
    EXPECT_EQ(model.selected_index(), 15U) << "scrolling keeps the selection";
    // The selected row 15 is now outside the visible rows 0 to 12, yet Up still counts from it and
    // not from the window.
    model.handle(squad_key(ui::InputEventKind::Up));
    EXPECT_EQ(model.selected_index(), 14U);
    EXPECT_EQ(model.handle(squad_key(ui::InputEventKind::Right)),
              (CustomMatchIntent{Kind::refresh, CustomMatchSource::friends, {}}));
    EXPECT_TRUE(model.lobbies().empty()) << "a new source starts empty";

    CustomMatchMenuModel few = listed_squads({squad("a"), squad("b")});
    // Two lobbies fit in the window, so the scroll is clamped to 0.
    few.scroll_rows(5);
    EXPECT_EQ(few.first_visible_row(), 0U);
}

// Pointer gestures, in eighths of a canvas unit.
TEST(CustomMatchMenuModel, PointerGesturesGiveIntentsAsTheirControlsAllow) {
    const ui::Point empty_space = squad_point(700, 50);
    const ui::Point join = squad_point(500, 480);
    const ui::Point back = squad_point(80, 555);
    const ui::Point source = squad_point(300, 125);
    const ui::Point second_row = squad_point(200, 185);
    struct Case {
        const char* what;
        std::optional<ui::Point> from;  // none: no press
        ui::Point to;
        std::optional<Kind> intent;
        // Must be set in each case, because an empty optional never equals the model's source and
        // the check would fail.
        std::optional<CustomMatchSource> source_after;
    };
    // Join accepts a release after a press elsewhere, while Back and Source ignore one that began
    // on empty space. Source does accept a press that began on Back. Without any press, even Join
    // gives nothing.
    const Case cases[] = {
        {"drag onto Join", empty_space, join, Kind::join, CustomMatchSource::open},
        {"drag onto Back", empty_space, back, std::nullopt, CustomMatchSource::open},
        {"drag onto Source", empty_space, source, std::nullopt, CustomMatchSource::open},
        {"Back to Back", back, back, Kind::back, CustomMatchSource::open},
        {"Back then Source", back, source, Kind::refresh, CustomMatchSource::friends},
        {"release without a press", std::nullopt, join, std::nullopt, CustomMatchSource::open},
        {"on the left edge of Back", squad_point(54, 555), squad_point(54, 555), std::nullopt,
         CustomMatchSource::open},
    };
    for (const Case& c : cases) {
        // Built anew for each case, since a release can switch the source and clear the list.
        CustomMatchMenuModel model = listed_squads({squad("a"), squad("b")});
        if (c.from) model.pointer_press(*c.from);
        const std::optional<CustomMatchIntent> intent = model.pointer_release(c.to);
        EXPECT_EQ(intent ? std::optional<Kind>(intent->kind) : std::nullopt, c.intent) << c.what;
        EXPECT_EQ(model.source(), c.source_after) << c.what;
    }
    CustomMatchMenuModel model = listed_squads({squad("a"), squad("b")});
    model.pointer_press(back);
    EXPECT_FALSE(model.pointer_release(second_row));
    EXPECT_EQ(model.selected_lobby()->id, "b") << "a release over a row selects it";
    // In canvas units this is (75, 155). The edge itself lies outside the rows, just as x = 54
    // lies outside Back.
    EXPECT_FALSE(model.hit_visible_row(ui::Point{600, 1240})) << "the top edge";
    model.pointer_press(join);
    EXPECT_EQ(model.visual_state(3), WidgetVisualState::pressed);
    // Join looks pressed only while the pointer is over it, so moving away restores the normal
    // look before any release.
    model.pointer_move(back);
    EXPECT_EQ(model.visual_state(3), WidgetVisualState::normal);
}

}  // namespace
}  // namespace quarrion::frontend
