// The create-match menu's own input: focus ring, pages, value steps, the
// scroll bar, buttons, the lobby's players and member actions, and the chat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/screens/create_match/create_match_menu_model.h"

namespace quarrion::frontend {
namespace {

ui::InputEvent press(ui::InputEventKind kind) {
    return {kind, ui::InputPhase::Press};
}

template <typename Effect>
std::size_t count_of(const std::vector<CreateMatchEffect>& effects) {
    std::size_t n = 0;
    for (const CreateMatchEffect& effect : effects)
        n += std::holds_alternative<Effect>(effect);
    return n;
}

ui::Point centre_of(const CreateMatchMenuModel& model, std::string_view key) {
    for (const CreateMatchButtonPresentation& button : model.presentation().buttons)
        if (button.key == key)
            return {button.rect.x + button.rect.width / 2, button.rect.y + button.rect.height / 2};
    ADD_FAILURE() << "no button " << key;
    return {};
}

void click(CreateMatchMenuModel& model, ui::Point point) {
    model.pointer_press(point);
    model.pointer_release(point);
}

TEST(CreateMatchMenuModel, StartsOnTheSettingsPageAndItsFocusRingWraps) {
    CreateMatchMenuModel model;
    EXPECT_EQ(model.page(), CreateMatchPage::settings);
    EXPECT_EQ(model.focused_key(), "PRIVACY");
    EXPECT_EQ(model.row_scroll(), 0U);
    EXPECT_EQ(model.maximum_scroll(), 3U);

    ASSERT_TRUE(model.set_focus("SERVER_PORT"));
    EXPECT_EQ(model.row_scroll(), 3U) << "the focused row becomes the last one shown";
    EXPECT_TRUE(model.handle(press(ui::InputEventKind::Down)));
    EXPECT_EQ(model.focused_key(), "DEFAULTS") << "the first enabled button";
    ASSERT_TRUE(model.set_focus("BACK"));
    EXPECT_TRUE(model.handle(press(ui::InputEventKind::Next)));
    EXPECT_EQ(model.focused_key(), "PRIVACY");
    EXPECT_EQ(model.row_scroll(), 0U);
    EXPECT_TRUE(model.handle(press(ui::InputEventKind::Up)));
    EXPECT_EQ(model.focused_key(), "BACK");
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
        const std::vector<CreateMatchEffect> effects = model.take_effects();
        EXPECT_EQ(count_of<CreateMatchConfigurationChangedEffect>(effects), c.stepped ? 1U : 0U)
            << c.name;
        EXPECT_EQ(effects.size(), c.stepped ? 2U : 0U) << c.name << ": a scroll cue too";
    }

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
    EXPECT_TRUE(model.activate_row("GAME_RULES")) << "links open without authority";
    EXPECT_FALSE(model.open_page(CreateMatchPage::rules)) << "already shown";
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

    EXPECT_TRUE(model.handle(press(ui::InputEventKind::Back)));
    effects = model.take_effects();
    ASSERT_EQ(effects.size(), 2U);
    EXPECT_EQ(std::get<CreateMatchRouteEffect>(effects[1]).route, CreateMatchRoute::leave);
}

TEST(CreateMatchMenuModel, ButtonsStartLocallyOrInTheLobbyAndInvite) {
    CreateMatchMenuModel model;
    model.set_players({{0, "Ann", "TEAM_NEUTRAL", true, true, false}});
    EXPECT_EQ(model.lobby_name(), "Ann's Lobby");
    click(model, centre_of(model, "START_LOCAL"));
    click(model, centre_of(model, "START_GAME"));
    click(model, centre_of(model, "INVITE"));
    std::vector<CreateMatchEffect> effects = model.take_effects();
    ASSERT_EQ(count_of<CreateMatchRouteEffect>(effects), 2U);
    EXPECT_EQ(std::get<CreateMatchRouteEffect>(effects[1]).route, CreateMatchRoute::start_local_match);
    EXPECT_EQ(std::get<CreateMatchRouteEffect>(effects[3]).route, CreateMatchRoute::start_lobby_match);
    EXPECT_EQ(count_of<CreateMatchPlatformActionEffect>(effects), 1U);

    model.set_match_join_available(true, true);
    EXPECT_FALSE(model.activate_done()) << "a lobby request is in flight";
    model.set_match_join_available(true, false);
    ASSERT_TRUE(model.set_focus("JOIN_GAME"));
    EXPECT_TRUE(model.handle(press(ui::InputEventKind::Activate)));
    effects = model.take_effects();
    ASSERT_EQ(count_of<CreateMatchRouteEffect>(effects), 1U);
    EXPECT_EQ(std::get<CreateMatchRouteEffect>(effects.back()).route, CreateMatchRoute::join_lobby_match);
}

TEST(CreateMatchMenuModel, TheScrollBarStepsAndDragsTheRows) {
    CreateMatchMenuModel model;
    const ui::Rect bar = model.presentation().scrollbar_rect;
    model.pointer_press(ui::Point{bar.x + 5, bar.y + 5});
    EXPECT_EQ(model.row_scroll(), 0U) << "the up button at the top";
    EXPECT_TRUE(model.take_effects().empty());
    model.pointer_press(ui::Point{bar.x + 5, bar.y + bar.height - 5});
    EXPECT_EQ(model.row_scroll(), 1U);
    model.pointer_press(ui::Point{bar.x + 5, bar.y + 30});
    EXPECT_EQ(model.row_scroll(), 0U) << "the track's top";
    model.pointer_move(ui::Point{0, bar.y + bar.height});
    EXPECT_EQ(model.row_scroll(), 3U) << "the drag follows the pointer anywhere";
    model.pointer_release(ui::Point{0, bar.y + 165});
    EXPECT_EQ(model.row_scroll(), 2U) << "141 of the track's 237 units, rounded";
    model.pointer_move(ui::Point{bar.x + 5, bar.y + bar.height - 30});
    EXPECT_EQ(model.row_scroll(), 2U) << "released: no more drag";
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
    EXPECT_FALSE(model.request_member_action(11, false)) << "member management is off";
    model.set_member_management_enabled(true);
    EXPECT_FALSE(model.request_member_action(10, true)) << "the owner is never kicked";
    EXPECT_FALSE(model.request_member_action(12, false)) << "in game";
    EXPECT_TRUE(model.request_member_action(10, false));
    model.pointer_press(centre_of(model, "KICK:11"));
    model.pointer_release(centre_of(model, "TEAM:11"));
    model.pointer_press(centre_of(model, "TEAM:11"));
    model.pointer_release(centre_of(model, "TEAM:11"));
    const std::vector<CreateMatchEffect> effects = model.take_effects();
    ASSERT_EQ(effects.size(), 2U) << "the release on another button does nothing";
    EXPECT_EQ(std::get<CreateMatchMemberEffect>(effects[0]).team, 3) << "team 1 moves to team 2";
    const auto& guest = std::get<CreateMatchMemberEffect>(effects[1]);
    EXPECT_EQ(guest.member_id, 11U);
    EXPECT_FALSE(guest.kick);
    EXPECT_EQ(guest.team, 2) << "no team moves to team 1";

    players.resize(17, players[1]);
    model.set_players(players);
    click(model, centre_of(model, "PLAYERS_NEXT"));
    click(model, centre_of(model, "PLAYERS_NEXT"));
    EXPECT_EQ(model.player_scroll(), 16U);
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
    EXPECT_FALSE(model.focused_key());
    EXPECT_FALSE(model.append_chat_text("a\nb"));
    EXPECT_TRUE(model.append_chat_text("a\tb"));
    model.cancel_chat();
    model.pointer_release(ui::Point{100, 480});
    EXPECT_TRUE(model.append_chat_text(std::string(159, 'x') + "\xC3\xA9"));
    EXPECT_FALSE(model.append_chat_text("y")) << "the 161st code point";
    EXPECT_TRUE(model.erase_chat_code_point());
    EXPECT_EQ(model.chat_input(), std::string(159, 'x')) << "both bytes of the last character";
    model.cancel_chat();
    model.pointer_release(ui::Point{100, 480});
    ASSERT_TRUE(model.append_chat_text("   "));
    EXPECT_FALSE(model.submit_chat());
    EXPECT_EQ(model.chat_input(), "   ");
    ASSERT_TRUE(model.append_chat_text(" hello \t"));
    EXPECT_TRUE(model.submit_chat());
    EXPECT_EQ(model.chat_input(), "");
    const std::vector<CreateMatchEffect> effects = model.take_effects();
    ASSERT_EQ(effects.size(), 1U);
    EXPECT_EQ(std::get<CreateMatchChatEffect>(effects[0]).text, "hello");

    EXPECT_TRUE(model.handle(press(ui::InputEventKind::Back)));
    EXPECT_FALSE(model.chat_focused()) << "Escape leaves the chat, not the page";
    EXPECT_TRUE(model.take_effects().empty());

    std::vector<CreateMatchChatLine> lines(40, {"", "line"});
    lines.push_back({"Bob", ""});
    model.set_chat_lines(lines);
    ASSERT_EQ(model.chat_lines().size(), 32U);
    EXPECT_EQ(model.chat_lines().front().author, "Player");
}

}  // namespace
}  // namespace quarrion::frontend
