// The create-match menu's own input: focus ring, pages, value steps, the
// scroll bar, buttons, the lobby's players and member actions, and the chat.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/screens/create_match/create_match_menu_model.h"
#include "tests/frontend/screens/menu_input.h"

namespace quarrion::frontend {
namespace {

using test::click;
using test::press;

// Counts the effects of one type; the bool adds 1 for a match and 0 otherwise.
template <typename Effect>
std::size_t count_of(const std::vector<CreateMatchEffect>& effects) {
    std::size_t n = 0;
    for (const CreateMatchEffect& effect : effects)
        n += std::holds_alternative<Effect>(effect);
    return n;
}

// Gives the middle of a button as it is laid out now, so the tests need no fixed positions. An
// unknown key fails the test and returns a point at the origin, and the test goes on.
ui::Point centre_of(const CreateMatchMenuModel& model, std::string_view key) {
    for (const CreateMatchButtonPresentation& button : model.presentation().buttons)
        if (button.key == key)
            return {button.rect.x + button.rect.width / 2, button.rect.y + button.rect.height / 2};
    ADD_FAILURE() << "no button " << key;
    return {};
}

TEST(CreateMatchMenuModel, StartsOnTheSettingsPageAndItsFocusRingWraps) {
    CreateMatchMenuModel model;
    EXPECT_EQ(model.page(), CreateMatchPage::settings);
    EXPECT_EQ(model.focused_key(), "PRIVACY");
    EXPECT_EQ(model.row_scroll(), 0U);
    // Nine rows with six in view leave three steps of scrolling.
    EXPECT_EQ(model.maximum_scroll(), 3U);

    // The port is the ninth row, index 8; as the last of six in view it needs a scroll of 8 - 5,
    // which is 3.
    ASSERT_TRUE(model.set_focus("SERVER_PORT"));
    EXPECT_EQ(model.row_scroll(), 3U) << "the focused row becomes the last one shown";
    EXPECT_TRUE(model.handle(press(ui::InputEventKind::Down)));
    EXPECT_EQ(model.focused_key(), "DEFAULTS") << "the first enabled button";
    ASSERT_TRUE(model.set_focus("BACK"));
    // Rows and buttons form one ring, so the step after the last button returns to the first row
    // and scrolls back to it.
    EXPECT_TRUE(model.handle(press(ui::InputEventKind::Next)));
    EXPECT_EQ(model.focused_key(), "PRIVACY");
    EXPECT_EQ(model.row_scroll(), 0U);
    EXPECT_TRUE(model.handle(press(ui::InputEventKind::Up)));
    EXPECT_EQ(model.focused_key(), "BACK");
    // Only the press moves the focus; acting on the release as well would move it twice for one
    // key.
    EXPECT_FALSE(model.handle({ui::InputEventKind::Down, ui::InputPhase::Release}));
    EXPECT_EQ(model.focused_key(), "BACK");
}

TEST(CreateMatchMenuModel, ValuesStepWithoutWrappingAndOnlyForTheHost) {
    struct Case {
        const char* name;
        CreateMatchConfiguration configuration;
        std::string key;
        int delta;
        bool host;
        bool stepped;
    };
    CreateMatchConfiguration full;
    full.max_players = 24;
    CreateMatchConfiguration invite;
    invite.privacy = CreateMatchPrivacy::invite;
    CreateMatchConfiguration last_port;
    last_port.server_port = 40000;
    CreateMatchConfiguration two;
    two.max_players = 2;
    // Four cases stand at the end of their range and must stay there. The two that step start from
    // defaults with room to move, and the last two are refused for want of authority and because a
    // link has no value.
    const std::vector<Case> cases{
        {"players at 24", full, "MAX_PLAYERS", +1, true, false},
        {"privacy at invite", invite, "PRIVACY", -1, true, false},
        {"port at 40000", last_port, "SERVER_PORT", +1, true, false},
        {"bots below 2 players", two, "BOTS", +1, true, false},
        {"length forward", {}, "MATCH_LENGTH", +1, true, true},
        {"difficulty back", {}, "BOT_DIFFICULTY", -1, true, true},
        {"not the host", {}, "MATCH_LENGTH", +1, false, false},
        {"a link", {}, "GAME_RULES", +1, true, false},
    };
    for (const Case& c : cases) {
        CreateMatchMenuModel model(c.configuration);
        model.set_host_authority(c.host);
        EXPECT_EQ(model.adjust_row(c.key, c.delta), c.stepped) << c.name;
        // A refused step must leave no effect at all, not even a sound, so the total is checked
        // beside the count of changes.
        const std::vector<CreateMatchEffect> effects = model.take_effects();
        EXPECT_EQ(count_of<CreateMatchConfigurationChangedEffect>(effects), c.stepped ? 1U : 0U)
            << c.name;
        EXPECT_EQ(effects.size(), c.stepped ? 2U : 0U) << c.name << ": a scroll cue too";
    }

    // Lowering the limit to 10 leaves 10 bots no longer below it, so the same step takes them to
    // 8.
    CreateMatchConfiguration crowded;
    crowded.bot_count = 10;
    CreateMatchMenuModel model(crowded);
    ASSERT_TRUE(model.adjust_row("MAX_PLAYERS", -1));
    EXPECT_EQ(model.configuration().max_players, 10);
    EXPECT_EQ(model.configuration().bot_count, 8) << "bots stay below the player limit";
}

TEST(CreateMatchMenuModel, BackLeavesASubPageThenTheScreen) {
    CreateMatchMenuModel model;
    model.set_host_authority(false);
    // Opening a page changes nothing in the match, so it needs no host authority.
    EXPECT_TRUE(model.activate_row("GAME_RULES")) << "links open without authority";
    EXPECT_FALSE(model.open_page(CreateMatchPage::rules)) << "already shown";
    // 4 is outside the menu's pages. The two refused calls add no effects, so the two read below
    // both come from the link.
    EXPECT_FALSE(model.open_page(static_cast<CreateMatchPage>(4)));
    std::vector<CreateMatchEffect> effects = model.take_effects();
    ASSERT_EQ(effects.size(), 2U);
    EXPECT_EQ(std::get<CreateMatchPageChangedEffect>(effects[1]).to, CreateMatchPage::rules);

    EXPECT_TRUE(model.handle(press(ui::InputEventKind::Back)));
    effects = model.take_effects();
    ASSERT_EQ(effects.size(), 2U);
    EXPECT_EQ(std::get<CreateMatchSoundEffect>(effects[0]).sound, CreateMatchSound::back);
    EXPECT_TRUE(std::get<CreateMatchPageChangedEffect>(effects[1]).to_settings);
    EXPECT_EQ(model.page(), CreateMatchPage::settings);

    // The menu is now on the settings page, where the same key leaves the screen instead of
    // closing a page.
    EXPECT_TRUE(model.handle(press(ui::InputEventKind::Back)));
    effects = model.take_effects();
    ASSERT_EQ(effects.size(), 2U);
    EXPECT_EQ(std::get<CreateMatchRouteEffect>(effects[1]).route, CreateMatchRoute::leave);
}

TEST(CreateMatchMenuModel, ButtonsStartLocallyOrInTheLobbyAndInvite) {
    CreateMatchMenuModel model;
    model.set_players({{0, "Ann", "TEAM_NEUTRAL", true, true, false}});
    // The lobby's name was not set, so it is made from the owner's name.
    EXPECT_EQ(model.lobby_name(), "Ann's Lobby");
    click(model, centre_of(model, "START_LOCAL"));
    click(model, centre_of(model, "START_GAME"));
    click(model, centre_of(model, "INVITE"));
    std::vector<CreateMatchEffect> effects = model.take_effects();
    // A click puts one other effect ahead of its route, which is why the two routes are at 1 and
    // 3.
    ASSERT_EQ(count_of<CreateMatchRouteEffect>(effects), 2U);
    EXPECT_EQ(std::get<CreateMatchRouteEffect>(effects[1]).route,
              CreateMatchRoute::start_local_match);
    EXPECT_EQ(std::get<CreateMatchRouteEffect>(effects[3]).route,
              CreateMatchRoute::start_lobby_match);
    EXPECT_EQ(count_of<CreateMatchPlatformActionEffect>(effects), 1U);

    // The second flag marks a request under way and blocks the main button, so a second request
    // cannot start. Once it is cleared, the join button can take the focus.
    model.set_match_join_available(true, true);
    EXPECT_FALSE(model.activate_done()) << "a lobby request is in flight";
    model.set_match_join_available(true, false);
    ASSERT_TRUE(model.set_focus("JOIN_GAME"));
    EXPECT_TRUE(model.handle(press(ui::InputEventKind::Activate)));
    effects = model.take_effects();
    ASSERT_EQ(count_of<CreateMatchRouteEffect>(effects), 1U);
    EXPECT_EQ(std::get<CreateMatchRouteEffect>(effects.back()).route,
              CreateMatchRoute::join_lobby_match);
}

TEST(CreateMatchMenuModel, TheScrollBarStepsAndDragsTheRows) {
    CreateMatchMenuModel model;
    const ui::Rect bar = model.presentation().scrollbar_rect;
    model.pointer_press(ui::Point{bar.x + 5, bar.y + 5});
    EXPECT_EQ(model.row_scroll(), 0U) << "the up button at the top";
    // A step that cannot move the rows makes no sound either.
    EXPECT_TRUE(model.take_effects().empty());
    model.pointer_press(ui::Point{bar.x + 5, bar.y + bar.height - 5});
    EXPECT_EQ(model.row_scroll(), 1U);
    // A press on the track jumps to that place and also starts a drag, which the moves below
    // continue.
    model.pointer_press(ui::Point{bar.x + 5, bar.y + 30});
    EXPECT_EQ(model.row_scroll(), 0U) << "the track's top";
    model.pointer_move(ui::Point{0, bar.y + bar.height});
    EXPECT_EQ(model.row_scroll(), 3U) << "the drag follows the pointer anywhere";
    // The release still sets the position before it ends the drag. 165 less the 24 above the track
    // is 141, and 141 / 237 of 3 steps is 1.78, rounded to 2.
    model.pointer_release(ui::Point{0, bar.y + 165});
    EXPECT_EQ(model.row_scroll(), 2U) << "141 of the track's 237 units, rounded";
    model.pointer_move(ui::Point{bar.x + 5, bar.y + bar.height - 30});
    EXPECT_EQ(model.row_scroll(), 2U) << "released: no more drag";
    // A positive wheel step scrolls up, from 2 to 1; a step of 0 is not handled.
    EXPECT_TRUE(model.mouse_wheel(1));
    EXPECT_EQ(model.row_scroll(), 1U);
    EXPECT_FALSE(model.mouse_wheel(0));
}

TEST(CreateMatchMenuModel, MemberActionsNeedTheHostAndTheSamePressedButton) {
    CreateMatchMenuModel model;
    std::vector<CreateMatchPlayer> players{
        {10, "Owner", "TEAM1_COLOR", true, true, false},
        {11, "Guest", "TEAM_NEUTRAL", false, false, false},
        {12, "Busy", "TEAM2_COLOR", false, false, true},
    };
    model.set_players(players);
    // The guest could be managed otherwise, so this refusal comes from the switch, which starts
    // off.
    EXPECT_FALSE(model.request_member_action(11, false)) << "member management is off";
    model.set_member_management_enabled(true);
    EXPECT_FALSE(model.request_member_action(10, true)) << "the owner is never kicked";
    EXPECT_FALSE(model.request_member_action(12, false)) << "in game";
    // The owner cannot be kicked but can change team.
    EXPECT_TRUE(model.request_member_action(10, false));
    // A button acts when the press and the release land on the same key. Pressing kick and sliding
    // off must therefore not kick the guest, nor move them through the button under the release.
    model.pointer_press(centre_of(model, "KICK:11"));
    model.pointer_release(centre_of(model, "TEAM:11"));
    model.pointer_press(centre_of(model, "TEAM:11"));
    model.pointer_release(centre_of(model, "TEAM:11"));
    const std::vector<CreateMatchEffect> effects = model.take_effects();
    ASSERT_EQ(effects.size(), 2U) << "the release on another button does nothing";
    // The effect carries the team as a number: 2 for team 1 and 3 for team 2.
    EXPECT_EQ(std::get<CreateMatchMemberEffect>(effects[0]).team, 3) << "team 1 moves to team 2";
    const auto& guest = std::get<CreateMatchMemberEffect>(effects[1]);
    EXPECT_EQ(guest.member_id, 11U);
    EXPECT_FALSE(guest.kick);
    EXPECT_EQ(guest.team, 2) << "no team moves to team 1";

    // Seventeen players fill pages of eight, so two steps reach 16, where the last player stands
    // alone.
    players.resize(17, players[1]);
    model.set_players(players);
    click(model, centre_of(model, "PLAYERS_NEXT"));
    click(model, centre_of(model, "PLAYERS_NEXT"));
    EXPECT_EQ(model.player_scroll(), 16U);
    // With nine players left the last page starts at 8, so the scroll is pulled back to it instead
    // of showing an empty page.
    players.resize(9);
    model.set_players(players);
    EXPECT_EQ(model.player_scroll(), 8U);
    model.set_players({});
    EXPECT_EQ(model.player_scroll(), 0U);
}

TEST(CreateMatchMenuModel, TheChatInputKeepsItsLimitsAndSendsTrimmed) {
    CreateMatchMenuModel model;
    EXPECT_FALSE(model.append_chat_text("hi")) << "not focused";
    model.pointer_release(ui::Point{100, 480});
    ASSERT_TRUE(model.chat_focused());
    // The chat takes the focus from the ring, so no row or button has it meanwhile.
    EXPECT_FALSE(model.focused_key());
    // A line break is refused with the whole text, while a tab is accepted.
    EXPECT_FALSE(model.append_chat_text("a\nb"));
    EXPECT_TRUE(model.append_chat_text("a\tb"));
    // Cancelling also empties the input; with "a", tab and "b" still there, the next text would
    // not fit.
    model.cancel_chat();
    model.pointer_release(ui::Point{100, 480});
    // 159 letters and one two-byte character are 160 code points in 161 bytes: exactly the limit,
    // which counts code points.
    EXPECT_TRUE(model.append_chat_text(std::string(159, 'x') + "\xC3\xA9"));
    EXPECT_FALSE(model.append_chat_text("y")) << "the 161st code point";
    EXPECT_TRUE(model.erase_chat_code_point());
    EXPECT_EQ(model.chat_input(), std::string(159, 'x')) << "both bytes of the last character";
    model.cancel_chat();
    model.pointer_release(ui::Point{100, 480});
    // Blanks can be typed but not sent, and the refused text stays in the input.
    ASSERT_TRUE(model.append_chat_text("   "));
    EXPECT_FALSE(model.submit_chat());
    EXPECT_EQ(model.chat_input(), "   ");
    // Added to the three blanks already there; blanks and tabs are cut from both ends before
    // sending.
    ASSERT_TRUE(model.append_chat_text(" hello \t"));
    EXPECT_TRUE(model.submit_chat());
    EXPECT_EQ(model.chat_input(), "");
    const std::vector<CreateMatchEffect> effects = model.take_effects();
    // Sending makes no sound, and the refused calls above left no effects.
    ASSERT_EQ(effects.size(), 1U);
    EXPECT_EQ(std::get<CreateMatchChatEffect>(effects[0]).text, "hello");

    // Sending keeps the chat focused, so this key still goes to it.
    EXPECT_TRUE(model.handle(press(ui::InputEventKind::Back)));
    EXPECT_FALSE(model.chat_focused()) << "Escape leaves the chat, not the page";
    EXPECT_TRUE(model.take_effects().empty());

    // More lines than the 32 that are kept, so the list must be cut. The first line left is one
    // without an author, which is shown as "Player".
    std::vector<CreateMatchChatLine> lines(40, {"", "line"});
    lines.push_back({"Bob", ""});
    model.set_chat_lines(lines);
    ASSERT_EQ(model.chat_lines().size(), 32U);
    EXPECT_EQ(model.chat_lines().front().author, "Player");
}

TEST(CreateMatchMenuModel, TheSettingsPagePresentsSixRowsBesideItsScrollBar) {
    const CreateMatchMenuPresentation view = CreateMatchMenuModel().presentation();
    ASSERT_EQ(view.rows.size(), 6U);
    EXPECT_TRUE(view.scrollbar_visible);
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        // Rows are 32 high and start every 34 units, so the sixth is at 155 + 170, which is 325.
        EXPECT_EQ(view.rows[i].rect, (ui::Rect{410, 155 + 34 * std::int32_t(i), 288, 32})) << i;
        EXPECT_EQ(view.rows[i].value_rect.x, 534) << "the scroll bar narrows the value box";
    }
    EXPECT_EQ(view.rows[0].value, "OPEN");
    EXPECT_EQ(view.rows[1].label, "MODE");
    EXPECT_EQ(view.rows[1].value, "TDM_TITLE");
    EXPECT_EQ(view.rows[5].value, "DEFAULT");

    // A guest can open the linked pages but change no value, so just the link rows stay enabled.
    CreateMatchMenuModel guest;
    guest.set_host_authority(false);
    for (const CreateMatchRowPresentation& row : guest.presentation().rows)
        EXPECT_EQ(row.enabled, row.kind == CreateMatchRowKind::link) << row.key;
}

TEST(CreateMatchMenuModel, TheMapsAndRulesPagesListTheirGroupsForTheMode) {
    struct Case {
        std::uint16_t mode_id;
        std::string_view map;
        std::string_view group;
    };
    for (const Case c : {Case{9, "AncientEgypt", "STANDARD"}, Case{2, "Classic", "A2362"},
                         Case{8, "Alcatraz", "CORVELLA_PACK"}}) {
        CreateMatchConfiguration configuration;
        configuration.mode_id = c.mode_id;
        configuration.map = c.map;
        CreateMatchMenuModel model(configuration);
        model.open_page(CreateMatchPage::maps);
        std::vector<std::string> keys = model.expanded_row_keys();
        // Checked before front(), which is undefined on an empty vector.
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys.front(), c.group);
        // Activating a group's heading closes it and leaves the heading as the single row, since
        // there is one group for the mode here; a second activation brings back the same rows.
        EXPECT_TRUE(model.activate_row(c.group));
        EXPECT_EQ(model.expanded_row_keys(), std::vector<std::string>{std::string(c.group)});
        EXPECT_TRUE(model.activate_row(c.group));
        EXPECT_EQ(model.expanded_row_keys(), keys);
    }

    CreateMatchConfiguration oc;
    oc.mode_id = 7;
    CreateMatchMenuModel model(oc);
    model.open_page(CreateMatchPage::rules);
    const std::vector<std::string> keys = model.expanded_row_keys();
    // The mode's own rules come first under its heading, then the general ones, which makes
    // RULE_ENABLE_BLOCKS row 5 of the view below.
    const std::vector<std::string> head(keys.begin(), keys.begin() + 5);
    EXPECT_EQ(head,
              (std::vector<std::string>{"oc", "RULE_OCC_SCORE_TARGET", "RULE_MAX_ACTIVE_BOMBS",
                                        "RULE_BOMB_FUSE_TIME", "GENERAL"}));
    const CreateMatchMenuPresentation view = model.presentation();
    EXPECT_EQ(view.rows[0].label, "OCCUPATION_MODE_TITLE");
    EXPECT_EQ(view.rows[1].kind, CreateMatchRowKind::selector);
    EXPECT_EQ(view.rows[5].kind, CreateMatchRowKind::toggle) << "RULE_ENABLE_BLOCKS";
    // Rows on this page are 26 apart, not 34: 155 + 130 + 4 puts the box at y 289.
    EXPECT_EQ(view.rows[5].value_rect, (ui::Rect{288 + 379, 155 + 5 * 26 + 4, 17, 17}));
    ASSERT_TRUE(model.activate_row("RULE_ENABLE_BLOCKS"));
    EXPECT_EQ(model.configuration().rules.at("RULE_ENABLE_BLOCKS"), "OFF");
    // The default is 10 and the next value is 15; a toggle or a step stores the new value among
    // the rules.
    ASSERT_TRUE(model.adjust_row("RULE_BOMB_FUSE_TIME", +1));
    EXPECT_EQ(model.configuration().rules.at("RULE_BOMB_FUSE_TIME"), "15");

    CreateMatchConfiguration cctf;
    cctf.mode_id = 2;
    CreateMatchMenuModel classic(cctf);
    classic.open_page(CreateMatchPage::rules);
    // Classic ctf has four rules of its own, so the general heading moves from index 4 to 5.
    const std::vector<std::string> ctf_keys = classic.expanded_row_keys();
    EXPECT_EQ(ctf_keys[0], "cctf");
    EXPECT_EQ(ctf_keys[4], "RULE_CTF_ENABLE_INTEL_AUTO_RETURN");
    EXPECT_EQ(ctf_keys[5], "GENERAL");
}

TEST(CreateMatchMenuModel, AModeChosenOnItsPageChangesTheMapAndLength) {
    CreateMatchMenuModel model;
    model.set_host_authority(false);
    model.open_page(CreateMatchPage::mode);
    EXPECT_FALSE(model.activate_row("ctf")) << "a member cannot choose";
    model.set_host_authority(true);
    // Drops the effects from opening the page, so the two counted below belong to the choice.
    model.take_effects();
    ASSERT_TRUE(model.activate_row("ctf"));
    EXPECT_EQ(model.configuration().mode_id, 3);
    // The new mode brings its own map and its own length of 30, as neither had been changed from
    // the default.
    EXPECT_EQ(model.configuration().map, "Atlantis");
    EXPECT_EQ(model.configuration().match_length, 30);
    const std::vector<CreateMatchEffect> effects = model.take_effects();
    ASSERT_EQ(effects.size(), 2U);
    EXPECT_TRUE(std::holds_alternative<CreateMatchConfigurationChangedEffect>(effects[0]));
    EXPECT_FALSE(model.activate_row("nope"));
}

TEST(CreateMatchMenuModel, OnePlayerWithAuthorityStartsLocallyBesideTheLobby) {
    CreateMatchMenuModel model;
    model.set_players({{0, "Ann", "TEAM_NEUTRAL", true, true, false}});
    CreateMatchMenuPresentation view = model.presentation();
    // Looks in view by reference, so it follows the later assignment; a button that is not shown
    // gives an empty rect.
    const auto rect_of = [&](std::string_view key) {
        const auto found =
            std::ranges::find(view.buttons, key, &CreateMatchButtonPresentation::key);
        return found == view.buttons.end() ? ui::Rect{} : found->rect;
    };
    // Two buttons of 162 with a gap of 8 take up 332, the width of the single button once a second
    // player has joined.
    EXPECT_EQ(rect_of("START_LOCAL"), (ui::Rect{405, 456, 162, 50}));
    EXPECT_EQ(rect_of("START_GAME"), (ui::Rect{575, 456, 162, 50}));
    model.set_players({{1, "Ann", "TEAM_NEUTRAL", true, true, false}, {2, "Bo"}});
    view = model.presentation();
    EXPECT_EQ(rect_of("START_LOCAL"), ui::Rect{});
    EXPECT_EQ(rect_of("START_GAME"), (ui::Rect{405, 456, 332, 50}));
}

TEST(CreateMatchMenuModel, MembersWithoutAnIdGetNoButtonsAndNoActions) {
    CreateMatchMenuModel model;
    model.set_member_management_enabled(true);
    // An id of 0 stands for a member who cannot be addressed, so neither the layout nor a direct
    // request may act on it.
    model.set_players({{0, "Unknown", "TEAM_NEUTRAL", false, false, false},
                       {7, "Seven", "TEAM_NEUTRAL", false, false, false}});
    std::vector<std::string> member_keys;
    for (const CreateMatchButtonPresentation& button : model.presentation().buttons)
        if (button.key.starts_with("TEAM:") || button.key.starts_with("KICK:"))
            member_keys.push_back(button.key);
    EXPECT_EQ(member_keys, (std::vector<std::string>{"TEAM:7", "KICK:7"}));
    EXPECT_FALSE(model.request_member_action(0, false));
    EXPECT_FALSE(model.request_member_action(0, true));
    EXPECT_TRUE(model.take_effects().empty());
    // Shows that the refusals above come from the id, as the member beside it can be kicked.
    EXPECT_TRUE(model.request_member_action(7, true));
}

TEST(CreateMatchMenuModel, TheLobbysOwnerConfigurationKeepsALocalCustomMap) {
    CreateMatchConfiguration ctf;
    ctf.mode_id = 3;
    ctf.map = "Atlantis";
    CreateMatchMenuModel model(ctf);
    // The last field is false here, which lists the map in the saved group.
    model.set_custom_maps({{"mine", "Mine", "Me", {"ctf"}, false}});
    model.open_page(CreateMatchPage::maps);
    ASSERT_TRUE(model.activate_row("SAVED_MAPS/mine"));
    model.take_effects();
    // The lobby's copy names the map but carries no custom flag, title or author. The menu has to
    // recognise "mine" in its own list, or it would treat the name as an unknown stock map.
    CreateMatchConfiguration incoming = model.configuration();
    incoming.custom_map = false;
    incoming.custom_map_title.clear();
    incoming.custom_map_author.clear();
    incoming.max_players = 16;
    model.apply_authoritative_configuration(incoming);
    EXPECT_TRUE(model.configuration().custom_map);
    EXPECT_EQ(model.configuration().map, "mine");
    // The rest of the lobby's configuration is still taken over.
    EXPECT_EQ(model.configuration().max_players, 16);
    EXPECT_TRUE(model.take_effects().empty()) << "the change came from the lobby";
}

}  // namespace
}  // namespace quarrion::frontend
