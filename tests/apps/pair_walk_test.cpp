// Two players on the stand-in online world, each a real client in a window of
// its own (its own Xvfb display, HOME and account), driven by input scripts:
// friends, an online lobby that starts a hosted match, a crate's award
// opened and equipped. Each step's screen is read back and written as a PNG (to
// QUARRION_SCREENSHOT_DIR when it is set).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

#include "frontend/hud/game_hud.h"
#include "frontend/hud/game_hud_presentation.h"
#include "frontend/localization/english_text.h"
#include "frontend/screens/create_match/create_match_menu_model.h"
#include "frontend/screens/create_match/create_match_presentation.h"
#include "frontend/screens/friends/friends_lobby_menu_model.h"
#include "frontend/screens/friends/friends_lobby_presentation.h"
#include "frontend/screens/identity/identity_presentation.h"
#include "frontend/screens/menus/main_menu_model.h"
#include "frontend/screens/menus/main_menu_presentation.h"
#include "network/online/emberline_identity_service.h"
#include "network/online/emberline_social_records.h"
#include "network/online/inventory_request.h"
#include "network/online/secret_store.h"
#include "tests/support/client_pair.h"
#include "tests/support/stand_in_world.h"
#include "tests/support/temp_dir.h"

namespace quarrion {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::WalkClient;

constexpr auto step_limit =
    std::chrono::duration_cast<std::chrono::milliseconds>(testing::window_deadline);

// An account of the world, registered through the identity service as the
// sign-in screen's REGISTER would.
struct Player {
    std::string name;
    std::string password;
    network::EmberlineAccount account;
    std::unique_ptr<network::EmberlineIdentityService> service;
};

// One step of an input script, this many times over, `gap` milliseconds apart.
std::string repeated(int times, int gap, const std::string& step) {
    std::string steps;
    for (int i = 0; i < times; ++i)
        steps += std::to_string(gap) + " " + step + "\n";
    return steps;
}

// A script's click at the middle of a rectangle in window pixels.
std::string click_in(const ui::Rect& r) {
    return "click " + std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2);
}

// A click at the middle of a main menu control (subpixels, 8 a window pixel
// in the 800 x 600 window).
std::string main_menu_click(frontend::MainMenuAction action) {
    const frontend::MainMenuModel menu;
    for (const frontend::MainMenuControl& control : menu.controls())
        if (control.action == action)
            return "click " + std::to_string((control.bounds.x + control.bounds.width / 2) / 8) +
                   " " + std::to_string((control.bounds.y + control.bounds.height / 2) / 8);
    return {};
}

// A click at the middle of a rectangle of the friends screen's layout
// (subpixels, 8 a window pixel in the 800 x 600 window).
std::string friends_click(const ui::Rect& r, std::int32_t dx = 0, std::int32_t dy = 0) {
    return "click " + std::to_string((r.x + r.width / 2) / 8 + dx) + " " +
           std::to_string((r.y + r.height / 2) / 8 + dy);
}

// The gates a walk's client opens once its window shows the screen: the
// sign-in form (after the boot screen) and the main menu, each with its
// buttons where they take clicks.
constexpr std::string_view form_drawn = "sign-in form drawn";
constexpr std::string_view menu_drawn = "main menu drawn";

// Gives `client` the gates form_drawn and menu_drawn.
void watch_the_way_in(WalkClient& client) {
    const ui::DrawList form =
        frontend::IdentityPresentation::build({}, {{WalkClient::width, WalkClient::height}, 1000});
    const ui::DrawList menu = frontend::MainMenuPresentation::build(
        frontend::MainMenuModel{}, {{WalkClient::width, WalkClient::height}, "Player", 1000});
    client.when_shown(std::string(form_drawn), "identity", [form](const testing::ScreenPicture& p) {
        return testing::draws_text(p, form, "SIGN IN");
    });
    client.when_shown(std::string(menu_drawn), "main_menu",
                      [menu](const testing::ScreenPicture& p) {
                          return testing::draws_text(p, menu, "JOIN_MATCH");
                      });
}

// The sign-in screen's form once it is drawn: the username field has the
// focus; Tab moves to the password, Enter signs in. Then the main menu,
// once it is drawn.
std::string sign_in(const WalkClient& client, const Player& player) {
    return client.gates().hold(form_drawn) + "300 text " + player.name + "\n300 tap 43\n300 text " +
           player.password + "\n300 tap 40\n" + client.gates().hold(menu_drawn);
}

// From the main menu to the friends screen. The click is repeated: one that
// lands while the menu still takes no clicks is lost, and on the friends
// screen the tile's place is the status box.
std::string into_friends(const std::string& friends_tile) {
    return "1000 " + friends_tile + "\n" + repeated(2, 3000, friends_tile);
}

// The friends screen as a client draws it on this tab for the friends the
// service delivers, in the service's order (as the client adapts them).
struct FriendsScreen {
    frontend::FriendsLobbyMenuModel model;
    ui::DrawList list;
    // The row of the named player on this tab (subpixels), if listed.
    std::optional<ui::Rect> row_of(const std::string& name) const {
        const frontend::FriendsLobbyLayout& l = model.layout();
        const std::int32_t row_height = l.friend_list.height / 9;
        const auto rows = model.visible_friend_indices();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (model.snapshot().friends[rows[i]].display_name == name)
                return ui::Rect{l.friend_list.x,
                                l.friend_list.y + row_height * static_cast<std::int32_t>(i),
                                l.friend_list.width, row_height};
        return std::nullopt;
    }
};

// `selected`: the player whose row the script clicked.
FriendsScreen friends_screen(const network::EmberlineSocialSnapshot& delivered,
                             const std::string& me, frontend::FriendsLobbyTab tab,
                             const std::string& selected = {}) {
    FriendsScreen screen;
    const auto now = std::chrono::steady_clock::now();
    screen.model.enter(now);
    screen.model.set_identity(me);
    screen.model.set_service_status(true, "");
    frontend::FriendsLobbySnapshot snapshot;
    for (const network::EmberlineSocialFriend& f : delivered.friends)
        snapshot.friends.push_back({f.legacy_id, f.nickname.empty() ? f.username : f.nickname,
                                    f.presence, f.friendship_status, f.direction,
                                    f.current_lobby_id, f.current_server_id});
    screen.model.apply_snapshot(snapshot, now);
    screen.model.set_tab(tab);
    if (const std::optional<ui::Rect> row = screen.row_of(selected)) {
        const ui::Point middle{row->x + row->width / 2, row->y + row->height / 2};
        const auto later = now + 1s;
        screen.model.pointer_press(middle, later);
        (void)screen.model.pointer_release(middle, later);
        screen.model.pointer_move(std::nullopt);
    }
    screen.list = frontend::FriendsLobbyPresentation{}.build(
        screen.model, {static_cast<std::int32_t>(WalkClient::width),
                       static_cast<std::int32_t>(WalkClient::height), 1000});
    return screen;
}

// A text of the draw list inside a rectangle (subpixels) is drawn there.
bool draws_text_in(const testing::ScreenPicture& picture, const ui::DrawList& list,
                   std::string_view shown, const ui::Rect& within) {
    for (const ui::DrawCommand& command : list.commands()) {
        const auto* t = std::get_if<ui::TextDrawCommand>(&command);
        if (t == nullptr || t->text.find(shown) == std::string::npos) continue;
        const float cx = t->rect.x + t->rect.width / 2;
        const float cy = t->rect.y + t->rect.height / 2;
        if (cx * 8 < static_cast<float>(within.x) ||
            cx * 8 > static_cast<float>(within.x + within.width) ||
            cy * 8 < static_cast<float>(within.y) ||
            cy * 8 > static_cast<float>(within.y + within.height))
            continue;
        ui::DrawList one;
        one.push(*t);
        return testing::draws_text(picture, one, t->text);
    }
    return false;
}

class PairWalk : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (Xvfb)";
        if (const char* chosen = std::getenv("QUARRION_SCREENSHOT_DIR"))
            shots = chosen;
        else
            shots = temp.make_dir("screens");
        world = std::make_unique<testing::StandInWorld>();
        ada = registered("ada_walk", "lantern-ridge-4711");
        bram = registered("bram_walk", "copper-valley-2208");
        first = std::make_unique<WalkClient>("ada", shots);
        second = std::make_unique<WalkClient>("bram", shots);
        watch_the_way_in(*first);
        watch_the_way_in(*second);
    }

    void TearDown() override {
        for (WalkClient* client : {first.get(), second.get()})
            if (client != nullptr) {
                const testing::ProcessResult ended = client->finish();
                if (HasFailure()) ADD_FAILURE() << client->display() << ":\n" << ended.err;
            }
        first.reset();
        second.reset();
        if (HasFailure() && world) ADD_FAILURE() << world->logs();
    }

    Player registered(const std::string& name, const std::string& password) {
        Player player{name, password, {}, nullptr};
        network::EmberlineIdentityConfig config = world->identity(temp.make_dir(name));
        config.secrets = std::make_shared<network::MemorySecretStore>();
        player.service = std::make_unique<network::EmberlineIdentityService>(std::move(config));
        const network::EmberlineAuthResult made = player.service->register_account(name, password);
        EXPECT_TRUE(made.account) << made.error << " " << made.message;
        if (made.account) player.account = *made.account;
        return player;
    }

    // What the service delivers to a player's social sync.
    static network::EmberlineSocialSnapshot delivered(const Player& player) {
        network::EmberlineSocialRequest request;
        request.operation_id = 1;
        return player.service->social_request(request, std::stop_token{}).snapshot;
    }

    // The friendship of two players as the service holds it, from `asker`'s
    // side.
    static std::string friendship(const Player& asker, const Player& other) {
        for (const network::EmberlineSocialFriend& f : delivered(asker).friends)
            if (f.legacy_id == other.account.legacy_id)
                return f.friendship_status + (f.direction.empty() ? "" : "/" + f.direction);
        return "none";
    }

    // The friend `other` as the service delivers it to `asker`.
    static network::EmberlineSocialFriend friend_of(const Player& asker, const Player& other) {
        for (const network::EmberlineSocialFriend& f : delivered(asker).friends)
            if (f.legacy_id == other.account.legacy_id) return f;
        return {};
    }

    // Makes two players friends at the service, as the friends screen does.
    static void befriend(const Player& asker, const Player& other) {
        for (auto [from, to, action] :
             {std::tuple{&asker, &other, "request"}, std::tuple{&other, &asker, "accept"}}) {
            network::EmberlineSocialRequest request;
            request.operation_id = 1;
            request.kind = network::EmberlineSocialRequestKind::friend_action;
            request.write = true;
            request.action = action;
            request.target = to->account.legacy_id;
            const network::EmberlineSocialResult done =
                from->service->social_request(request, std::stop_token{});
            EXPECT_TRUE(done.error.empty()) << action << ": " << done.error << " " << done.message;
        }
    }

    bool eventually(const std::function<bool()>& holds, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!holds()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(250ms);  // the service is asked, nothing to wait on
        }
        return true;
    }

    testing::TempDir temp;
    fs::path shots;
    std::unique_ptr<testing::StandInWorld> world;
    Player ada;
    Player bram;
    std::unique_ptr<WalkClient> first;
    std::unique_ptr<WalkClient> second;
};

TEST_F(PairWalk, AFriendRequestSentByOneAndAcceptedByTheOtherListsEachOnBothScreens) {
    const frontend::FriendsLobbyLayout layout;
    const std::string friends_tile = main_menu_click(frontend::MainMenuAction::friends);
    ASSERT_FALSE(friends_tile.empty());
    // Ada finds Bram by name (the search's one row) and asks.
    const ui::Rect first_row{layout.friend_list.x, layout.friend_list.y, layout.friend_list.width,
                             layout.friend_list.height / 9};
    std::string ada_script = sign_in(*first, ada);
    ada_script += into_friends(friends_tile);
    ada_script += "3000 " + friends_click(layout.search_field) + "\n";
    ada_script += "500 text " + bram.name + "\n500 tap 40\n";
    ada_script += repeated(3, 1500, friends_click(first_row));
    ada_script += "1000 " + friends_click(layout.primary_button) + "\n";
    ada_script += "600000 quit\n";
    first->start(ada_script, world->all_variables());
    ASSERT_TRUE(first->wait_for("[nav] friends_lobby\n", step_limit)) << first->err();
    ASSERT_TRUE(eventually([&] { return friendship(bram, ada) == "pending/incoming"; }, 60s))
        << "Bram holds Ada's request: " << friendship(bram, ada);

    // Bram finds it under REQUESTS, picks it and accepts it, then goes back
    // to the friends tab.
    const FriendsScreen requests = friends_screen(delivered(bram), bram.account.legacy_id,
                                                  frontend::FriendsLobbyTab::requests);
    const std::optional<ui::Rect> ada_row = requests.row_of(ada.name);
    ASSERT_TRUE(ada_row) << "Ada's request is on Bram's REQUESTS tab";
    const ui::Rect tab{layout.tabs.x, layout.tabs.y, layout.tabs.width / 3, layout.tabs.height};
    std::string bram_script = sign_in(*second, bram);
    bram_script += into_friends(friends_tile);
    bram_script += "3000 " + friends_click(tab, tab.width / 8) + "\n";
    // The row is picked again until the list has surely come: with nothing
    // picked the button would create a lobby of his own.
    // (a while on the tab first, for its picture)
    bram_script += "6000 " + friends_click(*ada_row) + "\n";
    bram_script += repeated(2, 1500, friends_click(*ada_row));
    bram_script += "1000 " + friends_click(layout.primary_button) + "\n";
    bram_script += "3000 " + friends_click(tab) + "\n";
    bram_script += "600000 quit\n";
    second->start(bram_script, world->all_variables());
    ASSERT_TRUE(second->wait_for("[nav] friends_lobby\n", step_limit)) << second->err();
    EXPECT_TRUE(second->shot_until(
        "friend_request_incoming",
        [&](const testing::ScreenPicture& p) {
            return draws_text_in(p, requests.list, ada.name, *ada_row) &&
                   draws_text_in(p, requests.list, "INCOMING", *ada_row);
        },
        30s))
        << "Bram's REQUESTS tab shows Ada's request on its row";
    ASSERT_TRUE(eventually([&] { return friendship(ada, bram) == "accepted"; }, 60s))
        << "the service holds the friendship: " << friendship(ada, bram);

    // Each friends tab lists the other as an online friend.
    // Ada's row of Bram is still the one she picked.
    for (auto [client, me, other, picked] :
         {std::tuple{first.get(), &ada, &bram, bram.name},
          std::tuple{second.get(), &bram, &ada, std::string()}}) {
        const FriendsScreen friends = friends_screen(delivered(*me), me->account.legacy_id,
                                                     frontend::FriendsLobbyTab::friends, picked);
        const std::optional<ui::Rect> row = friends.row_of(other->name);
        ASSERT_TRUE(row) << other->name << " is on " << me->name << "'s friends tab";
        EXPECT_TRUE(client->shot_until(
            "friends_list",
            [&](const testing::ScreenPicture& p) {
                return draws_text_in(p, friends.list, other->name, *row) &&
                       draws_text_in(p, friends.list, "ONLINE", *row);
            },
            30s))
            << me->name << "'s friends list shows " << other->name << " online";
    }
}

TEST_F(PairWalk, AnOnlineLobbyChatsAndItsStartTakesBothPlayersIntoTheOwnersHostedMatch) {
    befriend(ada, bram);
    const frontend::FriendsLobbyLayout layout;
    const std::string friends_tile = main_menu_click(frontend::MainMenuAction::friends);
    // Ada opens a lobby from the friends screen (CREATE LOBBY, nothing
    // picked) and waits there until Bram is in and has spoken. Then, every
    // 2 s, a click on START GAME of a lobby of two, the loading screen's
    // START, the second team and the class card's SELECT (on a lobby of one
    // that place would start it alone).
    const fs::path bram_spoke = temp.make_dir("gates") / "bram_spoke";
    std::string ada_script = sign_in(*first, ada);
    ada_script += into_friends(friends_tile);
    ada_script += "3000 " + friends_click(layout.primary_button) + "\n";
    ada_script += "0 await " + bram_spoke.string() + "\n";
    ada_script += repeated(30, 2000, "click 616 478");
    ada_script += "600000 quit\n";
    first->start(ada_script, world->all_variables());
    ASSERT_TRUE(first->wait_for("[nav] create_match\n", step_limit)) << first->err();
    ASSERT_TRUE(eventually(
        [&] {
            return !delivered(bram).friends.empty() &&
                   !friend_of(bram, ada).current_lobby_id.empty();
        },
        60s))
        << "Bram sees Ada in a lobby";

    // Bram joins it from Ada's row (JOIN LOBBY) and says hello in its chat.
    const FriendsScreen friends =
        friends_screen(delivered(bram), bram.account.legacy_id, frontend::FriendsLobbyTab::friends);
    const std::optional<ui::Rect> ada_row = friends.row_of(ada.name);
    ASSERT_TRUE(ada_row);
    const frontend::CreateMatchMenuPresentation blank =
        frontend::CreateMatchMenuModel{}.presentation();
    const std::string chat_line = "good luck, ada";
    std::string bram_script = sign_in(*second, bram);
    bram_script += into_friends(friends_tile);
    // The row is picked again until the list has surely come: with nothing
    // picked the button would create a lobby of his own.
    bram_script += repeated(3, 1500, friends_click(*ada_row));
    bram_script += "1000 " + friends_click(layout.primary_button) + "\n";
    bram_script += "5000 " + click_in(blank.chat_input_rect) + "\n";
    bram_script += "500 text " + chat_line + "\n500 tap 40\n";
    // The lobby's disabled START GAME until the match is ready, then the
    // loading screen's START, the second team and the class.
    bram_script += repeated(60, 2000, "click 616 478");
    bram_script += "600000 quit\n";
    second->start(bram_script, world->all_variables());
    ASSERT_TRUE(second->wait_for("[nav] create_match\n", step_limit)) << second->err();
    ASSERT_TRUE(eventually(
        [&] {
            const network::EmberlineSocialSnapshot seen = delivered(ada);
            return seen.active_lobby && seen.active_lobby->members.size() == 2;
        },
        60s))
        << "Bram is in Ada's lobby";

    // Ada's lobby view shows Bram's line.
    frontend::CreateMatchMenuModel lobby;
    lobby.set_lobby_name(ada.name + "'s Lobby");
    lobby.set_chat_lines({{bram.name, chat_line}});
    const ui::DrawList with_chat = frontend::CreateMatchPresentation{}.build(
        lobby.presentation(), {{WalkClient::width, WalkClient::height}, 1000, ""});
    EXPECT_TRUE(first->shot_until(
        "lobby_chat",
        [&](const testing::ScreenPicture& p) {
            return testing::draws_text(p, with_chat,
                                       frontend::literal_text(bram.name + ": " + chat_line)) &&
                   testing::draws_text(p, with_chat, frontend::literal_text(ada.name + "'s Lobby"));
        },
        60s))
        << "Ada's lobby shows Bram's chat line";
    std::ofstream{bram_spoke} << "go\n";

    // Both play the match Ada's client hosts.
    EXPECT_TRUE(first->wait_for("[nav] game_hud\n", step_limit * 2)) << first->err();
    EXPECT_TRUE(second->wait_for("[nav] game_hud\n", step_limit)) << second->err();
    // Each HUD shows its score box.
    frontend::GameHudModel hud;
    hud.set_player_score(0, true);
    frontend::GameHudPresentationContext at_scale_one;
    at_scale_one.extent = {WalkClient::width, WalkClient::height};
    const ui::DrawList hud_list = frontend::GameHudPresentation{}.build(hud, at_scale_one);
    std::optional<ui::DrawRect> score;
    for (const ui::DrawCommand& command : hud_list.commands())
        if (const auto* t = std::get_if<ui::TextDrawCommand>(&command);
            t && !score && t->text.find("Score: 0") != std::string::npos)
            score = t->rect;
    ASSERT_TRUE(score);
    const ui::Rect score_box{
        static_cast<std::int32_t>(score->x * 8), static_cast<std::int32_t>(score->y * 8),
        static_cast<std::int32_t>(score->width * 8), static_cast<std::int32_t>(score->height * 8)};
    for (WalkClient* client : {first.get(), second.get()}) {
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_TRUE(client->shot_until(
            "hosted_match",
            [&](const testing::ScreenPicture& p) {
                return draws_text_in(p, hud_list, "Score: ", score_box);
            },
            30s))
            << client->display() << " shows the match's HUD";
        std::printf("%s: the HUD after %lld ms\n", client->display().c_str(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - asked)
                                               .count()));
    }
}

TEST_F(PairWalk, AWeaponCratesAwardIsOpenedAndEquippedFromTheInventory) {
    // PLAYER PROFILE, its INVENTORY tab, CRATES, the WEAPON CRATE and its
    // OPEN button (again, while the collection may still be loading), the
    // reveal's CONTINUE, COLLECTION, the filter shown as ALL ITEMS once (to
    // OWNED), the one owned card and EQUIP WEAPON. The places are the
    // inventory document's own, on its 800 x 600 canvas.
    std::string script = sign_in(*first, ada);
    script += "1000 " + main_menu_click(frontend::MainMenuAction::player_profile) + "\n";
    script += "3000 click 599 118\n";
    script += "8000 click 573 73\n3000 click 211 210\n";
    script += repeated(3, 2500, "click 107 478");
    script += "8000 click 459 538\n3000 click 491 73\n3000 click 246 107\n";
    script += "3000 click 85 200\n3000 click 541 413\n";
    script += "600000 quit\n";
    first->start(script, world->all_variables());
    ASSERT_TRUE(first->wait_for("[nav] player_profile\n", step_limit)) << first->err();

    // The service holds the award as equipped.
    const auto collection = [&] {
        network::InventoryRequest request;
        return ada.service->inventory_request(request, std::stop_token{}).body;
    };
    std::string award;
    ASSERT_TRUE(eventually(
        [&] {
            const nlohmann::json held = collection();
            if (!held.is_object() || !held.contains("inventory") ||
                !held["inventory"].value("items", nlohmann::json::array()).is_array() ||
                held["inventory"]["items"].empty())
                return false;
            award = held["inventory"]["items"][0].value("cosmetic_id", "");
            for (const nlohmann::json& slot : held.value("equipped", nlohmann::json::array()))
                if (slot.is_object() && slot.value("cosmetic_id", "") == award) return true;
            return false;
        },
        120s))
        << "the crate's award is owned and equipped: " << collection().dump();

    // Its card reads EQUIPPED where it read OWNED: the state line's letters
    // past the fifth.
    EXPECT_TRUE(first->shot_until(
        "award_equipped",
        [](const testing::ScreenPicture& p) {
            int inked = 0;
            for (std::int32_t y = 244; y < 258; ++y)
                for (std::int32_t x = 54; x < 68; ++x) {
                    const auto [r, g, b] = p.at(x, y);
                    inked += std::abs(r - 0x7f) + std::abs(g - 0x8a) + std::abs(b - 0x9b) < 90;
                }
            return inked > 8;
        },
        30s))
        << "the award's card reads EQUIPPED";
}

}  // namespace
}  // namespace quarrion
