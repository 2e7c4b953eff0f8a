// The friends-and-lobby screen's draw list: tabs with their counts, rows,
// the side panel, buttons, the status box, and outside text drawn as written.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "frontend/localization/english_text.h"
#include "frontend/screens/friends/friends_lobby_menu_model.h"
#include "frontend/screens/friends/friends_lobby_presentation.h"
#include "tests/frontend/screens/draw_list_probe.h"

namespace quarrion::frontend {
namespace {

// The size the tests below share. The third value, 1000, is one below the 1001 that the first test
// expects to be refused.
ui::DrawList draw(const FriendsLobbyMenuModel& model) {
    return FriendsLobbyPresentation().build(model, {800, 600, 1000});
}

// Each context breaks one value alone: no height, no width, then a third value just past the
// limit. A check that was dropped would therefore show up as its own failure.
TEST(FriendsLobbyPresentation, RefusesAnInvalidContext) {
    const FriendsLobbyMenuModel model;
    for (const FriendsLobbyPresentationContext context :
         {FriendsLobbyPresentationContext{800, 0, 1000},
          FriendsLobbyPresentationContext{0, 600, 1000},
          FriendsLobbyPresentationContext{800, 600, 1001}}) {
        // EXPECT_THROW would compare only the exception's type. Catching it here lets the wording
        // be checked too, and an exception of another type still escapes and fails the test.
        try {
            FriendsLobbyPresentation().build(model, context);
            // Only width and height are printed, so a failure of the last context reads 800x600.
            ADD_FAILURE() << context.width << 'x' << context.height;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "invalid friends/lobby presentation context");
        }
    }
}

// The names are words a screen might also use as labels of its own. The plain form of the friend's
// name must be absent and the literal_text form present, which shows that text from other people
// is marked before it is drawn.
TEST(FriendsLobbyPresentation, OutsideTextIsDrawnAsTypedAndTabsCountTheirRows) {
    FriendsLobbyMenuModel model;
    model.set_identity("me");
    model.set_service_status(true, {});
    FriendsLobbySnapshot snapshot;
    FriendsLobbyFriend leader;
    leader.account_id = "1";
    leader.display_name = "LEADERBOARD";
    leader.presence = "offline";
    leader.current_server_id = "s";
    snapshot.friends.push_back(leader);
    // The askers go into the same friends list as the leader. Only their pending and incoming
    // marks make them requests, so the REQUESTS tab must count 5 and not 6.
    for (int i = 0; i < 5; ++i) {
        FriendsLobbyFriend asker;
        asker.account_id = "a" + std::to_string(i);
        asker.friendship_status = "pending";
        asker.direction = "incoming";
        snapshot.friends.push_back(asker);
    }
    // The third value is drawn as the invitation's title and the fourth as its sender, behind
    // "From ".
    snapshot.invitations = {{"i", "L2", "SETTINGS", "QUIT"}};
    model.apply_snapshot(snapshot, {});
    // Nothing is selected at first, so one step down lands on the first row, the leader, and the
    // "Selected:" line checked below names it.
    model.move_selection(1);
    const ui::DrawList list = draw(model);
    ASSERT_TRUE(test::first_text_of(list, literal_text("LEADERBOARD")));
    EXPECT_FALSE(test::first_text_of(list, "LEADERBOARD"));
    EXPECT_TRUE(test::first_text_of(list, literal_text("SETTINGS")));
    EXPECT_TRUE(test::first_text_of(list, literal_text("From QUIT")));
    EXPECT_TRUE(test::first_text_of(list, literal_text("Selected: LEADERBOARD")));
    EXPECT_TRUE(test::first_text_of(list, "OFFLINE")) << "offline wins over a server";
    const auto requests = test::first_text_of(list, "REQUESTS (5)");
    // The colour is read through this result on the next line, so a missing tab has to stop the
    // test here.
    ASSERT_TRUE(requests);
    EXPECT_EQ(requests->color, (ui::ColorRgba8{215, 189, 83, 255})) << "gold with a count";
    EXPECT_TRUE(test::first_text_of(list, "INVITES (1)"));
    EXPECT_TRUE(test::first_text_of(list, "CONNECTED"));
    EXPECT_TRUE(test::first_text_of(list, "FRIENDS & INVITES"));
    EXPECT_TRUE(!test::sprites_of(list, "png/ui/ugc_splash.png").empty());
}

// One model goes through a running action, a failed one and a lost connection. A draw list does
// not follow later changes to the model, so it is built again after each step.
TEST(FriendsLobbyPresentation, AnErrorWinsTheStatusBoxAndDisabledButtonsUseTheDesaturatedRow) {
    FriendsLobbyMenuModel model;
    model.set_service_status(true, {});
    // The operation's id is needed to complete it further down, so the test cannot go on without
    // one.
    const auto operation = model.begin({FriendsLobbyActionKind::create_lobby, {}, {}}, {});
    ASSERT_TRUE(operation);
    ui::DrawList list = draw(model);
    EXPECT_TRUE(test::first_text_of(list, "Creating your lobby..."));
    EXPECT_TRUE(
        !test::sprites_of(list, "png/ui/common_elements/buttons/button_large_left_desat.png")
             .empty());
    // The error has two lines and its first is a word that could be a label. The status box must
    // draw that line alone, in its literal form.
    ASSERT_TRUE(model.complete(operation->id, false, "LEADERBOARD\nmore", {}));
    list = draw(model);
    EXPECT_TRUE(test::first_text_of(list, "ACTION NEEDS ATTENTION"));
    EXPECT_TRUE(test::first_text_of(list, literal_text("LEADERBOARD"))) << "an error's first line";
    model.set_service_status(false, {});
    list = draw(model);
    EXPECT_TRUE(test::first_text_of(list, "RECONNECTING..."));
}

// Each desaturated button's label, read from the text drawn inside its row.
std::vector<std::string> disabled_labels(const ui::DrawList& list) {
    std::vector<std::string> labels;
    // The middle piece of the button art stands for the whole button. Labels come out in the order
    // these pieces are drawn, and the lists expected below depend on that order.
    for (const ui::SpriteDrawCommand& row :
         test::sprites_of(list, "png/ui/common_elements/buttons/button_large_mid_desat.png")) {
        for (const ui::DrawCommand& command : list.commands()) {
            const auto* text = std::get_if<ui::TextDrawCommand>(&command);
            // A text must lie wholly within the row's height but only has to touch its width,
            // because a label's box may reach past the middle piece. With a row from x 100 to 150,
            // a text from 90 to 160 counts and one ending at 95 does not.
            if (text == nullptr || text->rect.y < row.rect.y ||
                text->rect.y + text->rect.height > row.rect.y + row.rect.height ||
                text->rect.x > row.rect.x + row.rect.width ||
                text->rect.x + text->rect.width < row.rect.x)
                continue;
            labels.push_back(text->text);
        }
    }
    return labels;
}

// The drawn sentence that names `label` before a colon, or empty.
std::string reason_for(const ui::DrawList& list, const std::string& label) {
    for (const ui::DrawCommand& command : list.commands()) {
        const auto* text = std::get_if<ui::TextDrawCommand>(&command);
        // The button's own label holds its name too, but gives no reason.
        if (text == nullptr || text->text == label) continue;
        const std::size_t at = text->text.find(label);
        if (at == std::string::npos) continue;
        // The search starts at the label, so an earlier colon in the same text is passed over.
        // Words between the label and the colon do not matter, which lets one sentence answer for
        // several buttons named before it.
        const std::size_t colon = text->text.find(": ", at);
        if (colon == std::string::npos) continue;
        const std::size_t end = text->text.find('.', colon);
        // The result keeps its full stop: in "DECLINE: Wait now." the colon is at 7 and the stop
        // at 17, so 9 characters are taken from position 9. With no full stop, the rest of the
        // text is returned.
        return text->text.substr(colon + 2, end == std::string::npos ? end : end - colon - 1);
    }
    return {};
}

TEST(FriendsLobbyPresentation, EveryDisabledButtonSaysWhyBeneathTheButtons) {
    struct Case {
        const char* name;
        bool available;
        bool busy;
        int selection;  // rows moved down the friend list; 0: nothing selected
        // Compared as a whole, so both the order and the number of disabled buttons matter.
        std::vector<std::string> disabled;
        const char* reason;  // the sentence said for the last of `disabled`
    };
    const Case cases[] = {
        {"nothing selected",
         true,
         false,
         0,
         {"SEARCH", "DECLINE"},
         "Select an invitation or a friend request."},
        {"own row selected",
         true,
         false,
         1,
         {"SEARCH", "YOUR PROFILE", "DECLINE"},
         "Only requests and invitations can be declined."},
        {"working",
         true,
         true,
         0,
         {"SEARCH", "CREATE LOBBY", "DECLINE"},
         "Wait for the current action to finish."},
        {"offline",
         false,
         false,
         0,
         {"SEARCH", "CREATE LOBBY", "DECLINE"},
         "Wait until Tindervale is connected."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FriendsLobbyMenuModel model;
        model.set_identity("me");
        model.set_service_status(true, {});
        // The only row carries the same account id as the identity set above, so moving down once
        // selects the player's own entry.
        FriendsLobbyFriend self;
        self.account_id = "me";
        self.friendship_status = "search";  // found by a search for oneself
        FriendsLobbySnapshot snapshot;
        snapshot.friends = {self};
        model.apply_snapshot(snapshot, {});
        if (c.selection > 0) {
            ASSERT_TRUE(model.move_selection(c.selection));
        }
        if (c.busy) {
            ASSERT_TRUE(model.begin({FriendsLobbyActionKind::search, "x", {}}, {}));
        }
        // The connection is dropped last, after the snapshot went in over a working one. The
        // offline case thus differs from "nothing selected" in the connection alone.
        if (!c.available) model.set_service_status(false, {});
        const ui::DrawList list = draw(model);
        const std::vector<std::string> disabled = disabled_labels(list);
        EXPECT_EQ(disabled, c.disabled);
        // Every disabled button needs some reason, but only the last one's wording is compared
        // with the table.
        for (const std::string& label : disabled)
            EXPECT_FALSE(reason_for(list, label).empty()) << label << " says why";
        // A failed EXPECT_EQ above does not end the test, and back() on an empty vector is
        // undefined.
        if (!disabled.empty()) {
            EXPECT_EQ(reason_for(list, disabled.back()), c.reason);
        }
    }
}

}  // namespace
}  // namespace quarrion::frontend
