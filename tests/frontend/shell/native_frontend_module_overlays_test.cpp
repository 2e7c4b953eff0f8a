// The HUD, the match overlays and the in-match menus on the frontend object,
// driven through the scripted window on the recording graphics device. What
// they send goes over real ENet to the loopback protocol test server.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "frontend/hud/game_hud.h"
#include "frontend/input/scancodes.h"
#include "frontend/localization/english_text.h"
#include "frontend/match/match_overlays.h"
#include "frontend/match/overlay_draw.h"
#include "frontend/screens/match_menus/team_presentations.h"
#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/world/world_room.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "network/protocol168/connection/session.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/runtime.h"
#include "network/protocol168/packets/terrain.h"
#include "network/protocol168/packets/weapons.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/loopback_identity.h"
#include "tests/frontend/shell/loopback_live_match.h"
#include "tests/frontend/ugc/ugc_project_fixture.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/network/protocol168/wire_fixtures.h"
#include "tests/support/drawn_texts.h"
#include "tests/support/recording_sound_port.h"
#include "tests/support/temp_dir.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {
namespace {

using namespace std::chrono_literals;
using namespace shell_fixture;
using Bytes = std::vector<std::uint8_t>;
using Impl = NativeFrontendModule::Impl;

constexpr std::uint8_t local_id = 5;

// The loopback server joined as a player's connect request joins it (one
// like `request`, at the server's address), its handshake and map taken by
// the live room's connection pump, so that sends are queued; the server
// names the local player `local_id`.
class LiveServer {
public:
    explicit LiveServer(Impl& impl, testing::HandshakeScript script = {},
                        ServerConnectRequest request = {}) {
        script.local_player_id = local_id;
        EXPECT_TRUE(server.start(testing::handshake_steps(script)));
        EXPECT_TRUE(pump_join(impl, server.port(), std::move(request))) << impl.status_message;
        EXPECT_EQ(impl.live_room->local_player_id(), local_id);
    }

    Bytes received(std::uint8_t id) {
        const auto packet = server.wait_for(id);
        return packet ? packet->packet : Bytes{};
    }

    testing::Protocol168TestServer server;
};

// Every text the list draws, one a line.
std::string drawn_texts(const ui::DrawList& list) {
    std::string out;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
            out.append(text->text).push_back('\n');
    return out;
}

WindowEvent key_down(std::uint32_t scancode) {
    WindowEvent event = event_of(WindowEventType::key_down);
    event.scancode = scancode;
    return event;
}

// Start-up stand-ins whose send gate lets the test refuse what it chooses, as
// a connection that cannot queue a packet does: by packet id, or by a rule
// of its own; unset, everything goes to the connection.
struct RefusingSends {
    using Rule = std::function<bool(std::span<const std::uint8_t>)>;
    NativeFrontendConfig config(NativeFrontendConfig base = fixture_program().config()) const {
        auto stand_ins = std::make_shared<FrontendStandIns>();
        stand_ins->server_send_gate = [rule = rule](std::span<const std::uint8_t> packet) {
            return !*rule || (*rule)(packet);
        };
        base.stand_ins = std::move(stand_ins);
        return base;
    }
    void refuse(std::vector<std::uint8_t> ids) const {
        *rule = [ids = std::move(ids)](std::span<const std::uint8_t> packet) {
            return std::find(ids.begin(), ids.end(), packet.front()) == ids.end();
        };
    }
    void decide_by(Rule decide) const { *rule = std::move(decide); }

    std::shared_ptr<Rule> rule = std::make_shared<Rule>();
};

// A frontend joining the loopback server from the command line; the server
// names the local player `local_id` and spawns them on `team` with
// `class_id` once they choose a team.
struct JoiningFrontend {
    explicit JoiningFrontend(std::uint8_t team = 2, std::uint8_t class_id = 1,
                             NativeFrontendConfig config = fixture_program().config()) {
        testing::HandshakeScript script;
        script.local_player_id = local_id;
        std::vector<testing::ServerStep> steps = testing::handshake_steps(script);
        steps.push_back(testing::ServerStep::await(15));
        steps.push_back(testing::ServerStep::send(testing::wire::create_player(
            local_id, team, class_id, "OverlayClient", {11, 2}, {128.0f, 129.0f, 205.0f})));
        EXPECT_TRUE(server.start(steps));
        config.connect_address = "127.0.0.1:" + std::to_string(server.port());
        driver = std::make_unique<FrontendDriver>(std::move(config));
    }

    testing::Protocol168TestServer server;
    std::unique_ptr<FrontendDriver> driver;
};

// One frontend joined to the loopback server's match, started by the first
// test of a suite and shared by the suite's later tests; `sends` refuses
// what a test names.
class SharedJoinedFrontend : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        joined.reset();
        sends.refuse({});
    }
    static JoiningFrontend& shared() {
        if (!joined) {
            joined = std::make_unique<JoiningFrontend>(2, 1, sends.config());
            playing = joined->driver->start() && joined->driver->play_live_match();
        }
        EXPECT_TRUE(playing) << joined->driver->impl().status_message;
        return *joined;
    }
    static inline RefusingSends sends;
    static inline std::unique_ptr<JoiningFrontend> joined;
    static inline bool playing = false;
};

// A frontend in a live match on the loopback server, reached as a player
// reaches one: started with the server's address, it takes the handshake of
// `script` (the local player `local_id`), clicks START, takes the second
// team and spawns where the server's CreatePlayer puts it (`team`, `name`,
// carrying `loadout`). Every later state comes in a packet the server sends.
struct LoopbackMatch {
    explicit LoopbackMatch(testing::HandshakeScript script = {}, std::uint8_t team = 2,
                           std::string name = "OverlayClient", Bytes loadout = {11, 2},
                           NativeFrontendConfig config = fixture_program().config())
        : client(started(script, team, name, loadout), {}, std::move(config)), impl(client.impl()) {
        EXPECT_TRUE(client.started) << client.frontend->last_error();
        // Keys pressed while the game view slides in are lost: it settles first.
        joined = client.started && client.spawn() && server.wait_script_done() &&
                 settle_screens(client.impl(), [this] { return client.tick(); });
        EXPECT_TRUE(joined) << impl.status_message;
    }
    std::uint16_t started(testing::HandshakeScript& script, std::uint8_t team,
                          const std::string& name, const Bytes& loadout) {
        script.local_player_id = local_id;
        std::vector<testing::ServerStep> steps = testing::handshake_steps(script);
        steps.push_back(testing::ServerStep::await(15));
        steps.push_back(testing::ServerStep::send(testing::wire::create_player(
            local_id, team, 1, name, loadout, {128.0f, 129.0f, 205.0f})));
        EXPECT_TRUE(server.start(steps));
        return server.port();
    }
    // The server sends these and the frontend ticks until it has routed them.
    bool feed(const std::vector<Bytes>& packets) {
        return joined && client.deliver(server, packets);
    }

    testing::Protocol168TestServer server;
    LiveClient client;
    const Impl& impl;
    bool joined = false;
};

// One loopback match, started by the first test of a suite that asks for it
// and shared by the suite's later tests, each placing what it checks.
class SharedLoopbackMatch : public ::testing::Test {
protected:
    static void TearDownTestSuite() { started.reset(); }
    static LoopbackMatch& shared(testing::HandshakeScript script = {}) {
        if (!started) started = std::make_unique<LoopbackMatch>(std::move(script));
        return *started;
    }
    static inline std::unique_ptr<LoopbackMatch> started;
};

// The Hud tests' match: the first team, the local player's, has a colour of
// its own and offers two classes, none locked; the handshake's own player 7
// is on the second team.
testing::HandshakeScript hud_script() {
    testing::HandshakeScript script;
    script.match.teams[0] = {"Blue", {44, 117, 179}, 0, 0x00, {1, 2}};
    script.other_player_id = 7;
    return script;
}

// The minimap's test comes before the death hint's, which kills the player.
class NativeFrontendHud : public SharedLoopbackMatch {};

// The chat tests share one joined frontend.
class NativeFrontendChat : public SharedJoinedFrontend {};

TEST_F(NativeFrontendChat, TheLineOpensOnlyInALiveMatchAndItsTextReachesTheServer) {
    {
        FrontendDriver menus;
        ASSERT_TRUE(menus.start());
        ASSERT_TRUE(menus.settle());
        const std::size_t switches = menus.port.text_input_switches.size();
        ASSERT_TRUE(menus.press_key(menus.key_of(settings::ControlAction::team_chat)));
        EXPECT_FALSE(menus.impl().overlays_room->chat_model().active)
            << "outside a live match the chat key does nothing";
        EXPECT_EQ(menus.port.text_input_switches.size(), switches);
    }

    JoiningFrontend& joining = shared();
    ASSERT_TRUE(playing);
    FrontendDriver& f = *joining.driver;
    ASSERT_TRUE(f.port.relative_mouse_mode()) << "the mouse steers the player";
    const std::size_t switches = f.port.text_input_switches.size();
    const std::size_t relatives = f.port.relative_requests.size();
    const auto since = [](const std::vector<bool>& all, std::size_t from) {
        return std::vector<bool>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    };
    ASSERT_TRUE(f.tick_with({key_down(f.key_of(settings::ControlAction::team_chat))}));
    EXPECT_TRUE(f.impl().overlays_room->chat_model().active);
    EXPECT_EQ(f.impl().overlays_room->chat_model().channel, ChatChannel::team);
    EXPECT_EQ(since(f.port.text_input_switches, switches), (std::vector<bool>{true}));
    EXPECT_EQ(since(f.port.relative_requests, relatives), (std::vector<bool>{false}));
    EXPECT_FALSE(f.port.relative_mouse_mode());
    EXPECT_EQ(f.impl().overlays_room->view().chat_presentation.team_label, "Team Chat:");
    EXPECT_NE(f.words().find("Team Chat:"), std::string::npos) << "the line's caption is drawn";

    ASSERT_TRUE(f.type_text("gg"));
    ASSERT_TRUE(f.tick_with({key_down(scancode::return_key)}));
    EXPECT_EQ(joining.server.wait_for(49)->packet, (Bytes{0x31, 0x05, 0x01, 0x67, 0x67, 0x00}));
    EXPECT_FALSE(f.impl().overlays_room->chat_model().active);
    EXPECT_EQ(since(f.port.text_input_switches, switches), (std::vector<bool>{true, false}));
    EXPECT_TRUE(f.impl().last_error.empty()) << f.impl().last_error;

    // Escape drops the line without sending.
    ASSERT_TRUE(f.tick_with({key_down(f.key_of(settings::ControlAction::global_chat))}));
    ASSERT_TRUE(f.impl().overlays_room->chat_model().active);
    ASSERT_TRUE(f.type_text("never sent"));
    ASSERT_TRUE(f.tick_with({key_down(scancode::escape)}));
    EXPECT_FALSE(f.impl().overlays_room->chat_model().active);
    EXPECT_FALSE(joining.server.wait_for(49, 200ms));
}

TEST(NativeFrontendUgcTools, InALiveMatchThePaletteMovesOnlyWhenTheServerPermitsIt) {
    for (const bool permitted : {false, true}) {
        SCOPED_TRACE(permitted);
        // A map editing match whose server says whether the palette may move;
        // the local player spawns holding the block.
        testing::HandshakeScript script;
        script.initial_info.ugc_role = 1;
        script.initial_info.header_flags[5] = permitted ? 1 : 0;  // the sixth flag
        LoopbackMatch match(script, 2, "Maker", Bytes{5});
        ASSERT_TRUE(match.joined);
        LiveClient& client = match.client;
        const EditorRoom& editor = *match.impl.editor_room;
        const std::uint8_t before = editor.view().palette_index;
        ASSERT_FALSE(editor.view().palette_selected);
        ASSERT_FALSE(editor.view().custom_block_color);

        const std::uint32_t right = client.key_of(settings::ControlAction::palette_right);
        ASSERT_TRUE(client.tick_with({key_down(right)}));
        ASSERT_TRUE(client.tick_with({key_event(WindowEventType::key_up, right)}));
        // The first step from an untouched palette starts on its third row.
        EXPECT_EQ(editor.view().palette_index, permitted ? 2 * 8 + 1 : before);
        EXPECT_EQ(editor.view().palette_selected, permitted);
        EXPECT_EQ(editor.view().palette_touched, permitted);
        EXPECT_EQ(editor.view().custom_block_color, permitted);
        if (permitted) {
            EXPECT_EQ(match.server.wait_for(11)->packet,
                      network::encode_packet(
                          network::SetColorPacket{local_id, editor.view().block_color_value}));
        } else {
            EXPECT_FALSE(match.server.wait_for(11, 200ms)) << "a refused move sends no colour";
        }
    }
}

TEST_F(NativeFrontendChat, TheKeyThatOpensTheLineIsNeverTypedIntoIt) {
    JoiningFrontend& joining = shared();
    ASSERT_TRUE(playing);
    FrontendDriver& f = *joining.driver;
    const OverlaysRoom& room = *f.impl().overlays_room;
    // The window hands the opening key's letter over with the press, or
    // makes none (the next key's letter is then typed); text of a later tick
    // is typed as it comes.
    enum class Letter { with_press, none };
    struct Case {
        settings::ControlAction key;
        std::uint8_t chat_type;
        Letter letter;
    };
    for (const Case& c : {Case{settings::ControlAction::team_chat, 1, Letter::with_press},
                          Case{settings::ControlAction::global_chat, 0, Letter::with_press},
                          Case{settings::ControlAction::team_chat, 1, Letter::none},
                          Case{settings::ControlAction::global_chat, 0, Letter::none}}) {
        SCOPED_TRACE(static_cast<int>(c.letter));
        WindowEvent letter = event_of(WindowEventType::text_input);
        letter.text = c.key == settings::ControlAction::team_chat ? "y" : "t";
        std::vector<WindowEvent> press{key_down(f.key_of(c.key))};
        if (c.letter == Letter::with_press) press.push_back(letter);
        ASSERT_TRUE(f.tick_with(press));
        ASSERT_TRUE(room.chat_model().active);
        EXPECT_EQ(room.chat_model().input, "");
        if (c.letter == Letter::none) {
            WindowEvent first = event_of(WindowEventType::text_input);
            first.text = "s";
            ASSERT_TRUE(f.tick_with({key_down(scancode::s), first}));
            ASSERT_TRUE(f.type_text("ay hello"));
        } else {
            ASSERT_TRUE(f.type_text("say hello"));
        }
        EXPECT_EQ(room.chat_model().input, "say hello");
        ASSERT_TRUE(f.tick_with({key_down(scancode::return_key)}));
        EXPECT_EQ(joining.server.wait_for(49)->packet,
                  testing::wire::chat_message(5, c.chat_type, "say hello"));
    }
}

TEST_F(NativeFrontendChat, ALineThatArrivesAsTeamChatIsShownInTheTeamsColour) {
    JoiningFrontend& joining = shared();
    ASSERT_TRUE(playing);
    FrontendDriver& f = *joining.driver;
    const OverlaysRoom& room = *f.impl().overlays_room;
    joining.server.push({testing::ServerStep::send(testing::wire::chat_message(5, 1, "flank")),
                         testing::ServerStep::send(testing::wire::chat_message(5, 0, "nice"))});
    const auto line = [&](std::string_view text) -> const ChatFeedEntry* {
        for (const ChatFeedEntry& entry : room.chat_model().entries)
            if (entry.runs.size() == 2 && entry.runs[1].text == text) return &entry;
        return nullptr;
    };
    ASSERT_TRUE(f.tick_until([&] { return line("nice") != nullptr; }));
    const ChatFeedEntry* team = line("flank");
    ASSERT_NE(team, nullptr);
    // The local player's own team line: its name in the team's colour, the
    // line in the team's lighter colour; a global line is white.
    EXPECT_EQ(team->runs[0].text, "OverlayClient: ");
    EXPECT_NE(team->runs[0].color, overlay_white);
    EXPECT_EQ(team->runs[1].color, lightened_team_color(team->runs[0].color));
    EXPECT_NE(team->runs[1].color, overlay_white);
    EXPECT_EQ(line("nice")->runs[0].color, overlay_white);
    EXPECT_EQ(line("nice")->runs[1].color, overlay_white);
}

TEST_F(NativeFrontendChat, ARefusedLineIsOpenedAgainWithItsTextAndTextInput) {
    JoiningFrontend& joining = shared();
    ASSERT_TRUE(playing);
    FrontendDriver& f = *joining.driver;
    const OverlaysRoom& room = *f.impl().overlays_room;
    const std::size_t switches = f.port.text_input_switches.size();
    // The connection refuses the line.
    sends.refuse({49});
    ASSERT_TRUE(f.tick_with({key_down(f.key_of(settings::ControlAction::team_chat))}));
    ASSERT_TRUE(f.type_text("hold the bridge"));
    ASSERT_TRUE(f.tick_with({key_down(scancode::return_key)}));
    sends.refuse({});
    EXPECT_EQ(f.impl().last_error, "failed to queue ChatMessage(49)");
    EXPECT_TRUE(room.chat_model().active);
    EXPECT_EQ(room.chat_model().channel, ChatChannel::team);
    EXPECT_EQ(room.chat_model().input, "hold the bridge");
    EXPECT_EQ(std::vector<bool>(
                  f.port.text_input_switches.begin() + static_cast<std::ptrdiff_t>(switches),
                  f.port.text_input_switches.end()),
              (std::vector<bool>{true, false, true}));

    // A port without text input still opens the line.
    ASSERT_TRUE(f.tick_with({key_down(scancode::escape)}));
    ASSERT_FALSE(room.chat_model().active);
    f.port.accept_text_input = false;
    ASSERT_TRUE(f.tick_with({key_down(f.key_of(settings::ControlAction::global_chat))}));
    EXPECT_TRUE(room.chat_model().active);
    EXPECT_EQ(f.impl().last_error, "platform text input could not be enabled");
    f.port.accept_text_input = true;
    ASSERT_TRUE(f.tick_with({key_down(scancode::escape)}));
}

TEST(NativeFrontendVotes, ACastReachesTheServerARefusedOneIsTakenBackAndNoneIsCastOutsideAMatch) {
    RefusingSends sends;
    JoiningFrontend joining(2, 1, sends.config());
    FrontendDriver& f = *joining.driver;
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.play_live_match()) << f.impl().status_message;
    // GenericVoteMessage(47) starting vote 1 between "a" and "b": no change
    // of mind, hidden after the cast, voting open.
    Bytes start{47, 1, 0, 2, 0};
    for (const char* option : {"a", "b"}) {
        testing::wire::text(start, option);
        testing::wire::u32(start, 0);
    }
    testing::wire::text(start, "Next map");
    testing::wire::text(start, "");
    start.push_back(6);
    const GenericVotingModel& votes = f.impl().overlays_room->vote_model();
    joining.server.push({testing::ServerStep::send(start)});
    ASSERT_TRUE(f.tick_until([&] { return votes.can_vote; }));
    ASSERT_TRUE(f.press_key(f.key_of(settings::ControlAction::map_vote_1)));
    EXPECT_EQ(joining.server.wait_for(47)->packet,
              (Bytes{0x2F, 0x05, 0x01, 0x01, 0x00, 0x61, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(votes.selected, 0U);
    EXPECT_FALSE(votes.can_vote) << "the choice may not be changed";
    EXPECT_TRUE(f.impl().last_error.empty()) << f.impl().last_error;

    // The next vote's cast is refused by the connection: the player can
    // still vote.
    joining.server.push({testing::ServerStep::send(start)});
    ASSERT_TRUE(f.tick_until([&] { return votes.can_vote; }));
    const VoteCastState before = votes.cast_state();
    sends.refuse({47});
    ASSERT_TRUE(f.press_key(f.key_of(settings::ControlAction::map_vote_2)));
    EXPECT_EQ(f.impl().last_error, "failed to queue GenericVoteMessage(47) CAST");
    EXPECT_EQ(votes.selected, before.selected);
    EXPECT_EQ(votes.can_vote, before.can_vote);
    EXPECT_EQ(votes.close_timer, before.close_timer);

    // Without a live match nothing is cast at all: the vote's preview on
    // the HUD takes the key and stays open.
    NativeFrontendConfig config = fixture_program().config();
    config.fixture_screen = "vote";
    FrontendDriver preview(std::move(config));
    ASSERT_TRUE(preview.start());
    ASSERT_TRUE(preview.tick_until([&] {
        return !preview.impl().boot_preload_active && preview.screen() == FrontendScreen::GameHud;
    }));
    ASSERT_TRUE(preview.settle());
    const GenericVotingModel& shown = preview.impl().overlays_room->vote_model();
    ASSERT_TRUE(shown.can_vote);
    ASSERT_TRUE(preview.press_key(preview.key_of(settings::ControlAction::map_vote_2)));
    EXPECT_TRUE(shown.can_vote);
    EXPECT_TRUE(preview.impl().last_error.empty()) << preview.impl().last_error;
}

TEST(NativeFrontendTeamState, TheRosterFillsBothTeamsWithResolvedNames) {
    namespace wire = testing::wire;
    testing::HandshakeScript script;
    // A name that is a key without a text, and a second team of its own colour.
    script.match.teams[0] = {"NORTH_SQUAD_COLOR", {0, 0, 0xFF}, 12, 0x00, {0, 1}};
    script.match.teams[1] = {"Green squad", {1, 2, 3}, -3, 0x00, {3}};
    script.other_player_id = 2;  // the handshake's own player, on the second team
    LoopbackMatch match(script, 3, "Me");
    ASSERT_TRUE(match.feed({wire::create_player(1, 2, 1, "Ann", {}),
                            wire::create_player(3, 1, 1, "Neutral", {}),
                            wire::create_player(9, 2, 1, "Cy", {}), wire::set_score(1, 4, 9, 12),
                            wire::set_score(0, 0, 2, 7), Bytes{79, 3, 1}}));
    ASSERT_TRUE(match.impl.status_message.empty()) << match.impl.status_message;

    const ChangeTeamServerState state = match.impl.overlays_room->team_roster_state(false);
    EXPECT_EQ(state.team1_name, "North Squad Color") << "the readable form of a key without a text";
    EXPECT_EQ(state.team2_name, "Green squad");
    EXPECT_EQ(state.team1_score, 7);
    EXPECT_EQ(state.team2_color, (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_TRUE(state.team2_locked);
    EXPECT_EQ(state.local_team, 3);
    ASSERT_EQ(state.team1_players.size(), 2U);
    EXPECT_EQ(state.team1_players[0].name, "Ann");
    EXPECT_EQ(state.team1_players[0].score, 0) << "no score of hers has arrived";
    EXPECT_EQ(state.team1_players[1].name, "Cy");
    EXPECT_EQ(state.team1_players[1].score, 12);
    ASSERT_EQ(state.team2_players.size(), 2U);
    EXPECT_EQ(state.team2_players[1].name, "Me");
    EXPECT_TRUE(state.spectators.empty());

    const ChangeTeamServerState joining = match.impl.overlays_room->team_roster_state(true);
    EXPECT_EQ(joining.local_team, no_team_id);
    EXPECT_TRUE(joining.joining);
}

TEST(NativeFrontendKickVote, TheMenuListsSpectatorsAndItsRequestReachesTheServer) {
    namespace wire = testing::wire;
    {
        FrontendDriver menus;
        ASSERT_TRUE(menus.start());
        ASSERT_TRUE(menus.settle());
        ASSERT_TRUE(menus.press_key(menus.key_of(settings::ControlAction::kick_player)));
        EXPECT_FALSE(menus.impl().overlays_room->kick_vote_model().visible)
            << "never outside a live match";
    }
    const auto press = [](LiveClient& client, std::uint32_t code) {
        return client.tick_with({key_down(code)}) &&
               client.tick_with({key_event(WindowEventType::key_up, code)});
    };
    {
        testing::HandshakeScript tutorial;
        tutorial.match.mode_fields[1] = 10;
        LoopbackMatch match(tutorial);
        ASSERT_TRUE(press(match.client, match.client.key_of(settings::ControlAction::kick_player)));
        EXPECT_FALSE(match.impl.overlays_room->kick_vote_model().visible)
            << "never in the tutorial mode";
    }
    testing::HandshakeScript script;
    script.match.mode_fields[1] = 2;
    script.other_player_id = 12;  // "Other", on team 3
    RefusingSends sends;
    LoopbackMatch match(script, 2, "OverlayClient", Bytes{11, 2}, sends.config());
    LiveClient& client = match.client;
    const std::uint32_t kick_key = client.key_of(settings::ControlAction::kick_player);
    ASSERT_TRUE(match.feed({wire::create_player(20, 0, 1, "Watcher", {})}));
    ASSERT_TRUE(press(client, kick_key));
    const OverlaysRoom& room = *match.impl.overlays_room;
    ASSERT_TRUE(room.kick_vote_model().visible);
    ASSERT_EQ(room.kick_vote_model().state.spectators.size(), 1U);
    EXPECT_EQ(room.kick_vote_model().state.spectators[0].name, "Watcher");
    EXPECT_EQ(room.kick_vote_model().state.spectators[0].player_id, 20);

    ASSERT_TRUE(match.feed({wire::create_player(21, 2, 1, "Late", {})}));
    EXPECT_EQ(room.kick_vote_model().state.team1_players.size(), 2U)
        << "the rows follow the roster";

    // The player's row, the reason list opened by its button, its abuse row
    // and KICK, each clicked where the menu draws it.
    const auto step = [&] { return client.tick(); };
    const auto request_kick = [&] {
        return click_drawn_text(client.window, client.impl(), step, literal_text("Other")) &&
               click_drawn_sprite(client.window, client.impl(), step,
                                  "png/ui/common_elements/scroll_bar/scroll_bar_arrow_down.png") &&
               click_drawn_text(client.window, client.impl(), step, "KICK_REASON_ABUSE") &&
               click_drawn_text(client.window, client.impl(), step, "KICK_PLAYER");
    };
    ASSERT_TRUE(request_kick());
    EXPECT_EQ(match.server.wait_for(48)->packet, (Bytes{0x30, 0x05, 0x0C, 0x02}));
    EXPECT_FALSE(room.kick_vote_model().visible);

    ASSERT_TRUE(press(client, kick_key));
    ASSERT_TRUE(room.kick_vote_model().visible);
    // The connection refuses the second request: the menu stays.
    sends.refuse({48});
    ASSERT_TRUE(request_kick());
    EXPECT_EQ(match.impl.last_error, "failed to queue InitiateKickMessage(48)");
    EXPECT_TRUE(room.kick_vote_model().visible);
    EXPECT_FALSE(match.server.wait_for(48, 0ms));
    // The server goes away.
    ASSERT_TRUE(match.impl.hud_room->view().minimap.visible) << "the match's world has its minimap";
    match.server.stop();

    // The lost match leaves the game view for the loading screen, and the
    // player leaves that for the menus.
    ASSERT_TRUE(client.tick_until(
        [&] { return match.impl.navigation.active() != FrontendScreen::GameHud; }));
    ASSERT_TRUE(click_drawn_text(client.window, client.impl(), step, "BACK"));
    ASSERT_TRUE(settle_screens(client.impl(), step));
    EXPECT_NE(match.impl.navigation.active(), FrontendScreen::GameLoading);
    EXPECT_FALSE(room.kick_vote_model().visible) << "closed outside the live game view";
    EXPECT_EQ(match.impl.world, nullptr);
    EXPECT_FALSE(match.impl.hud_room->view().minimap.visible) << "no world session";
}

TEST(NativeFrontendTeamSelection, ATeamChangeInPlayReachesTheServerAndTheClassConfirmFollows) {
    JoiningFrontend joining;
    FrontendDriver& f = *joining.driver;
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.play_live_match()) << f.impl().status_message;
    const Impl& impl = f.impl();
    ASSERT_FALSE(impl.live_match.state_info.team_class_ids[1].empty())
        << "the server's second team has classes to choose from";
    // The change-team key during play, then the second team's digit.
    ASSERT_TRUE(f.press_key(f.key_of(settings::ControlAction::change_team)));
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.screen(), FrontendScreen::ChangeTeam) << f.words();
    ASSERT_TRUE(f.press_key(scancode::digit_1 + 1));
    EXPECT_EQ(joining.server.wait_for(77)->packet, (Bytes{0x4D, 0x05, 0x03}));
    EXPECT_TRUE(impl.last_error.empty()) << impl.last_error;
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.screen(), FrontendScreen::ClassSelection);
    EXPECT_TRUE(impl.overlays_room->selection_flow_state().return_to_change_team);
    EXPECT_EQ(impl.overlays_room->class_selection_model().team(), 3);
    EXPECT_TRUE(impl.overlays_room->in_game_selection_menu());

    // BACK returns to the change-team screen; picking again and confirming
    // sends the loadout, then the class change, and goes back to the world.
    ASSERT_TRUE(f.click_text("BACK")) << f.words();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.screen(), FrontendScreen::ChangeTeam);
    ASSERT_TRUE(f.press_key(scancode::digit_1 + 1));
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.screen(), FrontendScreen::ClassSelection);
    const world::ClassSelection chosen = impl.overlays_room->class_selection_model().selection();
    ASSERT_FALSE(chosen.tools.empty());
    // The join's own loadout and class went out before: the next ones are
    // this change's.
    for (const std::uint8_t id : {std::uint8_t{13}, std::uint8_t{78}})
        while (joining.server.wait_for(id, 0ms)) {
        }
    ASSERT_TRUE(f.click_text("SELECT")) << f.words();
    const std::optional<testing::ClientPacket> loadout = joining.server.wait_for(13);
    ASSERT_TRUE(loadout);
    ASSERT_GE(loadout->packet.size(), 4U);
    EXPECT_EQ(loadout->packet[1], local_id);
    EXPECT_EQ(loadout->packet[2], chosen.class_id);
    EXPECT_EQ(loadout->packet[3], 0) << "an in-game change waits for the next spawn";
    EXPECT_EQ(joining.server.wait_for(78)->packet, (Bytes{78, local_id, chosen.class_id}));
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(impl.navigation.stack().size(), 1U);
    EXPECT_EQ(f.screen(), FrontendScreen::GameHud);
    EXPECT_EQ(impl.live_match.roster.player(local_id)->class_id, chosen.class_id);
    EXPECT_FALSE(impl.overlays_room->selection_flow_state().return_to_change_team);
}

TEST(NativeFrontendTeamSelection, ThePauseMenusChangeClassOpensTheClassPlayedOverTheMatch) {
    {
        FrontendDriver menus;
        ASSERT_TRUE(menus.start());
        ASSERT_TRUE(menus.settle());
        ASSERT_TRUE(menus.press_key(menus.key_of(settings::ControlAction::change_class)));
        ASSERT_TRUE(menus.settle());
        EXPECT_NE(menus.screen(), FrontendScreen::ClassSelection) << "no match yet";
    }
    // The server seats the player on its first team, whose two classes
    // (0 and 1) give a choice, with class 1.
    JoiningFrontend joining(2, 1);
    FrontendDriver& f = *joining.driver;
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.play_live_match()) << f.impl().status_message;
    const Impl& impl = f.impl();
    ASSERT_TRUE(f.press_key(scancode::escape));
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.screen(), FrontendScreen::PauseMenu);

    // The pause menu's CHANGE CLASS.
    ASSERT_TRUE(f.click_text("CHANGE_CLASS")) << f.words();
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.screen(), FrontendScreen::ClassSelection) << f.words();
    EXPECT_EQ(impl.overlays_room->class_selection_model().team(), 2);
    EXPECT_EQ(impl.overlays_room->class_selection_model().selected_class(), 1)
        << "the class played";
    EXPECT_TRUE(impl.overlays_room->selection_flow_state().opened_from_world);
    EXPECT_FALSE(impl.overlays_room->selection_shows_ugc_loadout());
    ASSERT_TRUE(f.click_text("BACK")) << f.words();
    ASSERT_TRUE(f.settle());
    EXPECT_NE(f.screen(), FrontendScreen::ClassSelection);
}

TEST(NativeFrontendTeamSelection, TheChangeClassKeyInPlayFollowsTheMatchsState) {
    // The change-class key in play, by the match's state.
    struct Case {
        const char* name;
        std::uint8_t team;
        std::uint8_t mode;
        bool class_locked;
        std::optional<FrontendScreen> opens;
        bool notice;
    };
    const Case cases[] = {
        {"a team with a choice", 3, 0, false, FrontendScreen::ClassSelection, false},
        {"no team yet", 0, 0, false, FrontendScreen::ChangeTeam, false},
        {"the zombies' fixed class", 3, 2, true, std::nullopt, true},
        {"a fixed class elsewhere", 3, 0, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::HandshakeScript script;
        script.match.teams[1].class_ids = {1, 2};
        script.match.teams[1].flags = c.class_locked ? 0x20 : 0x00;  // the class lock
        script.match.mode_fields[1] = c.mode;
        LoopbackMatch match(script, c.team, "Me");
        LiveClient& client = match.client;
        ASSERT_EQ(match.impl.navigation.active(), FrontendScreen::GameHud);
        const std::uint32_t key = client.key_of(settings::ControlAction::change_class);
        ASSERT_TRUE(client.tick_with({key_down(key)}));
        ASSERT_TRUE(client.tick_with({key_event(WindowEventType::key_up, key)}));
        ASSERT_TRUE(settle_screens(client.impl(), [&] { return client.tick(); }));
        EXPECT_EQ(match.impl.navigation.active(), c.opens.value_or(FrontendScreen::GameHud));
        EXPECT_EQ(match.impl.hud_room->view().big_message ==
                      match.impl.localized_text("ZOMBIE_OUTBREAK_CLASS_SELECT"),
                  c.notice)
            << match.impl.hud_room->view().big_message;
    }
}

TEST(NativeFrontendTeamSelection, ALockedTeamSkipsTheClassScreenAndARefusedChangeStays) {
    testing::HandshakeScript script;
    script.match.teams[1].class_ids = {1, 2};
    script.match.teams[1].flags = 0x20;       // the second team's classes are locked
    script.initial_info.header_flags[8] = 1;  // the server offers the spectator team
    RefusingSends sends;
    LoopbackMatch match(script, 2, "Me", Bytes{11, 2}, sends.config());
    LiveClient& client = match.client;
    const auto step = [&] { return client.tick(); };
    const auto press = [&](std::uint32_t code) {
        return client.tick_with({key_down(code)}) &&
               client.tick_with({key_event(WindowEventType::key_up, code)});
    };
    const std::uint32_t change_team = client.key_of(settings::ControlAction::change_team);
    // The join's own loadout and class went out before: the next ones are
    // this change's.
    for (const std::uint8_t id : {std::uint8_t{13}, std::uint8_t{78}})
        while (match.server.wait_for(id, 0ms)) {
        }
    ASSERT_TRUE(press(change_team));
    ASSERT_TRUE(settle_screens(client.impl(), step));
    ASSERT_EQ(match.impl.navigation.active(), FrontendScreen::ChangeTeam);
    ASSERT_TRUE(press(scancode::digit_1 + 1));  // the second team
    EXPECT_EQ(match.server.wait_for(77)->packet, (Bytes{0x4D, 0x05, 0x03}));
    const Bytes loadout = match.server.wait_for(13)->packet;
    ASSERT_GE(loadout.size(), 3U);
    EXPECT_TRUE(loadout[2] == 1 || loadout[2] == 2) << int(loadout[2]);
    EXPECT_EQ(match.server.wait_for(78)->packet, (Bytes{78, local_id, loadout[2]}));
    ASSERT_TRUE(settle_screens(client.impl(), step));
    EXPECT_EQ(match.impl.navigation.active(), FrontendScreen::GameHud);

    // Refused by the connection: the error is kept and the screen stays.
    ASSERT_TRUE(press(change_team));
    ASSERT_TRUE(settle_screens(client.impl(), step));
    ASSERT_EQ(match.impl.navigation.active(), FrontendScreen::ChangeTeam);
    ASSERT_TRUE(match.impl.overlays_room->change_team_enabled(ChangeTeamAction::Spectator));
    sends.refuse({77});
    ASSERT_TRUE(press(scancode::digit_1 + 2));  // the spectators
    EXPECT_EQ(match.impl.last_error, "failed to queue ChangeTeam(77)");
    EXPECT_EQ(match.impl.navigation.active(), FrontendScreen::ChangeTeam);
    // Back returns to the game view, which leaves for the loading screen
    // once the server has closed: the match is lost.
    ASSERT_TRUE(client.tick_with({key_down(scancode::escape)}));
    EXPECT_EQ(match.impl.navigation.active(), FrontendScreen::GameHud);
    match.server.stop();
    ASSERT_TRUE(client.tick_until(
        [&] { return match.impl.navigation.active() != FrontendScreen::GameHud; }));
    EXPECT_TRUE(settle_screens(client.impl(), step));
    EXPECT_EQ(match.impl.navigation.active(), FrontendScreen::GameLoading);
}

TEST(NativeFrontendTeamSelection, AClassChangeInPlayThatCannotBeSentIsSaidWhereThePlayerIs) {
    // The pause menu's CHANGE CLASS and SELECT, with the connection refusing
    // one of the change's packets.
    struct Case {
        const char* name;
        std::uint8_t refused;
        FrontendScreen stays_on;
        const char* said;
    };
    const Case cases[] = {
        {"the loadout", 13, FrontendScreen::ClassSelection,
         "The class choice could not be sent to the server. Please retry."},
        {"the class change after it", 78, FrontendScreen::GameHud,
         "The class change could not be sent to the server. Please retry."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefusingSends sends;
        JoiningFrontend joining(2, 1, sends.config());
        FrontendDriver& f = *joining.driver;
        ASSERT_TRUE(f.start());
        ASSERT_TRUE(f.play_live_match()) << f.impl().status_message;
        ASSERT_TRUE(f.press_key(scancode::escape));
        ASSERT_TRUE(f.settle());
        ASSERT_TRUE(f.click_text("CHANGE_CLASS")) << f.words();
        ASSERT_TRUE(f.settle());
        ASSERT_EQ(f.screen(), FrontendScreen::ClassSelection) << f.words();
        sends.refuse({c.refused});
        ASSERT_TRUE(f.click_text("SELECT")) << f.words();
        ASSERT_TRUE(f.settle());
        EXPECT_EQ(f.screen(), c.stays_on);
        EXPECT_NE(f.words().find(c.said), std::string::npos) << f.words();
    }
}

TEST(NativeFrontendTeamSelection, AStaleJoinTicketThatCannotBeRenewedJoinsWithItsOwn) {
    // A signed-in player joins a listed server with the join ticket the
    // identity service gives for it; by the first choice the ticket is 31 s
    // old on the frontend's clock, and the service has lost the session.
    LoopbackIdentity identity;
    nlohmann::json session = LoopbackIdentity::session("Me", 4021);
    session["authenticated"] = true;
    identity.server.set_routes(
        {{"/api/auth/login", LoopbackIdentity::route(session)},
         {"/api/auth/me", LoopbackIdentity::route(session)},
         {"/api/auth/game-ticket", LoopbackIdentity::route({{"join_code", "~ABCDEFGHIJKLMN"}})}});
    const std::shared_ptr<network::EmberlineIdentityService> service = identity.service();
    const network::EmberlineAuthResult signed_in = service->login("player", "secret");
    ASSERT_TRUE(signed_in.account) << signed_in.error << ": " << signed_in.message;
    // The server's roster holds the local player before the spawn request.
    testing::HandshakeScript script;
    script.local_player_id = local_id;
    script.before_state.push_back(
        testing::wire::create_player(local_id, 2, 1, "Me", {17}, {100.0f, 100.0f, 50.0f}));
    testing::Protocol168TestServer server;
    ASSERT_TRUE(server.start(testing::handshake_steps(script)));
    // The public match search finds it listed, its joins taking a ticket.
    network::DiscoveredServer listed;
    listed.endpoint = {"127.0.0.1", server.port()};
    listed.name = "Listed";
    listed.map = "Atlantis";
    listed.mode = "ctf";
    listed.players = 4;
    listed.max_players = 16;
    listed.identifier = "eu-7";
    listed.identity_ticket = true;
    std::chrono::steady_clock::duration ahead{};
    NativeFrontendConfig config = fixture_program().config();
    config.clock = [&ahead] { return std::chrono::steady_clock::now() + ahead; };
    auto stand_ins = std::make_shared<FrontendStandIns>();
    stand_ins->identity_service = service;
    stand_ins->browser_refresh = [listed](BrowserRoom::BrowserRefreshJob job) {
        std::promise<BrowserRoom::BrowserRefreshOutcome> found;
        found.set_value({job.request, {listed}, {}});
        return found.get_future();
    };
    config.stand_ins = std::move(stand_ins);
    FrontendDriver f(std::move(config));
    ASSERT_TRUE(f.start());
    const Impl& impl = f.impl();
    ASSERT_TRUE(f.settle());
    ASSERT_TRUE(f.click_text("JOIN_MATCH") && f.click_text("PUBLIC_MATCH") && f.settle())
        << f.words();
    ASSERT_TRUE(f.tick_until([&] {
        return impl.browser_room->view().quick_play.search_state() ==
               QuickPlaySearchState::finished;
    }));
    ASSERT_TRUE(f.press_key(scancode::return_key));
    ASSERT_TRUE(f.tick_until([&] {
        return impl.live_match.world_map_waiting &&
               impl.live_room->view().match_loading.snapshot().ready;
    })) << impl.status_message;
    ASSERT_NE(impl.live_match.roster.player(local_id), nullptr);
    const LiveMatchState& match = impl.live_match;
    ASSERT_TRUE(match.join_ticket_time) << "the ticket's age is kept";
    ahead = 31s;
    identity.server.set_routes(
        {{"/api/auth/game-ticket",
          LoopbackIdentity::route({{"error", "authentication_required"},
                                   {"message", "Choose Sign in or Play as guest first."}},
                                  401)}});
    // The first choice after entering the match: START, the team the
    // roster does not hold the player on yet, and its class.
    ASSERT_TRUE(f.click_text("START") && f.settle()) << f.words();
    ASSERT_EQ(f.screen(), FrontendScreen::ChangeTeam);
    ASSERT_TRUE(f.press_key(scancode::digit_1 + 1) && f.settle());
    ASSERT_EQ(f.screen(), FrontendScreen::ClassSelection) << f.words();

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(f.click_text("SELECT")) << f.words();
    EXPECT_EQ(impl.screen_notice.text, "Authorizing with Tindervale...");
    ASSERT_TRUE(impl.live_room->ticket_refresh());
    ASSERT_TRUE(f.click_text("SELECT"));  // a second choice is dropped
    ASSERT_TRUE(f.tick_until([&] { return !impl.live_room->ticket_refresh(); }));
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The service refuses the renewal: the session it knew is gone.
    EXPECT_NE(log.find("[identity] join code refresh failed: Choose Sign in or Play as guest "
                       "first."),
              std::string::npos)
        << log;
    EXPECT_EQ(impl.screen_notice.text, "") << "the wait is over";
    EXPECT_EQ(log.find(": \n"), std::string::npos) << "a notice taken back is not logged\n" << log;
    EXPECT_FALSE(match.join_ticket_time) << "the next choice goes straight through";
    const auto received = [&](std::uint8_t id) {
        const auto packet = server.wait_for(id);
        return packet ? packet->packet : Bytes{};
    };
    EXPECT_EQ(received(13).at(1), local_id);
    received(15);  // the handshake's own
    const Bytes spawn = received(15);
    const std::string name = "~ABCDEFGHIJKLMN";
    EXPECT_NE(std::search(spawn.begin(), spawn.end(), name.begin(), name.end()), spawn.end())
        << "the ticket in use stays the player's name";
    EXPECT_TRUE(impl.live_room->view().initial_player_submitted);
}

TEST(NativeFrontendTeamSelection, BackFromTheFirstClassChoiceOffersEveryTeamAgain) {
    namespace wire = testing::wire;
    testing::HandshakeScript script;
    script.local_player_id = local_id;
    for (wire::TeamFields& team : script.match.teams) {
        team.class_ids = {1, 2};
        team.flags = 0x00;
    }
    script.initial_info.header_flags[8] = 1;  // the server offers the spectator team
    std::vector<testing::ServerStep> steps = testing::handshake_steps(script);
    for (const Bytes& score : {wire::set_score(0, 0, 2, 7), wire::set_score(0, 0, 3, 5)})
        steps.push_back(testing::ServerStep::send(score));
    steps.push_back(testing::ServerStep::await(15));
    testing::Protocol168TestServer server;
    ASSERT_TRUE(server.start(steps));
    LiveClient client(server.port());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    const Impl& impl = client.impl();
    const auto step = [&] { return client.tick(); };
    const auto press = [&](std::uint32_t code) {
        return client.tick_with({key_down(code)}) &&
               client.tick_with({key_event(WindowEventType::key_up, code)}) &&
               settle_screens(client.impl(), step);
    };
    ASSERT_TRUE(client.tick_until([&] {
        return client.loaded() && impl.live_match.team_scores == std::array<std::int32_t, 2>{7, 5};
    })) << impl.status_message;
    // START offers the teams; the first team's classes give a choice.
    ASSERT_TRUE(click_drawn_text(client.window, client.impl(), step, "START"));
    ASSERT_TRUE(settle_screens(client.impl(), step));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::ChangeTeam);
    ASSERT_TRUE(press(scancode::digit_1));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::ClassSelection);
    ASSERT_TRUE(impl.overlays_room->selection_flow_state().joining);

    ASSERT_TRUE(click_drawn_text(client.window, client.impl(), step, "BACK"));
    ASSERT_TRUE(settle_screens(client.impl(), step));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::ChangeTeam);
    const ChangeTeamMenuModel& teams = impl.overlays_room->change_team_model();
    EXPECT_TRUE(teams.state.joining);
    EXPECT_TRUE(teams.enabled(ChangeTeamAction::Team1));
    EXPECT_TRUE(teams.enabled(ChangeTeamAction::Spectator));
    EXPECT_FALSE(teams.state.team1_shows_limit) << "the server sends no score limit";
    const platform::WindowExtent drawable = client.impl().window.drawable_extent();
    const std::string texts = drawn_texts(client.impl().build_active_draw_list(
        {static_cast<std::int32_t>(drawable.width), static_cast<std::int32_t>(drawable.height)}));
    EXPECT_NE(texts.find("\n7\n"), std::string::npos) << texts;
    EXPECT_EQ(texts.find("7/0"), std::string::npos) << texts;

    // The pick is kept for the spawn request, not sent as a team change, and
    // the class choice that follows is still part of joining.
    ASSERT_TRUE(press(scancode::digit_1 + 1));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::ClassSelection);
    EXPECT_TRUE(impl.overlays_room->selection_flow_state().joining);
    EXPECT_EQ(impl.overlays_room->selection_flow_state().join_team, 3);
    ASSERT_TRUE(click_drawn_text(client.window, client.impl(), step, "SELECT"));
    ASSERT_TRUE(server.wait_for(15));  // the handshake's own
    const Bytes spawn = server.wait_for(15)->packet;
    ASSERT_GE(spawn.size(), 3U);
    EXPECT_EQ(spawn[1], 3) << "team";
    const std::vector<::quarrion::testing::ClientPacket> sent = server.received();
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const auto& packet) {
        return !packet.packet.empty() && packet.packet[0] == 77;
    }));
}

// The objective report of a map editing match in the mode `mode`: the spawn
// and crate rows of the four-pair list, and the block count.
network::UgcObjectivesPacket editor_objectives(std::uint8_t mode) {
    network::UgcObjectivesPacket report;
    report.ugc_mode = mode;
    report.objectives = {{"UGC_OBJECTIVE_TEAM1_SPAWN_POINTS", 0},
                         {"UGC_OBJECTIVE_TEAM2_SPAWN_POINTS", 0},
                         {"UGC_OBJECTIVE_TC_NEUTRAL_ZONES", 0},
                         {"UGC_OBJECTIVE_BLOCKCOUNT", 0},
                         {"NOT_AN_OBJECTIVE", 3}};
    return report;
}

std::vector<std::uint8_t> offered_ids(const UgcLoadoutMenuModel& model) {
    std::vector<std::uint8_t> ids;
    for (const UgcLoadoutTab& tab : model.tabs())
        for (const UgcLoadoutItem& item : tab.items)
            ids.push_back(item.id);
    return ids;
}

// UGCObjectives(68) as the server sends it: the mode, the row count, then
// each row's key and count.
Bytes objectives_packet(const network::UgcObjectivesPacket& report) {
    std::vector<std::pair<std::string, std::uint32_t>> rows;
    for (const network::UgcObjective& row : report.objectives)
        rows.emplace_back(row.text, static_cast<std::uint32_t>(row.value));
    return testing::wire::ugc_objectives(report.ugc_mode, rows);
}

// The map editing match's script: the map's prefabs in StateData and the
// local player's role as the editing host.
testing::HandshakeScript editor_script() {
    testing::HandshakeScript script;
    script.initial_info.ugc_role = 1;
    script.prefab_names = {"desert_terrain_9", "castle_tower_1", "bunker"};
    script.match.mode_fields[1] = 12;  // the map editing mode
    script.match.teams[1].class_ids = {1, 2};
    return script;
}

// A map editing match joined on the loopback server, whose server then hands
// the local player (class 13) a prefab of the map, one the map lacks and a
// spawn marker, and reports the objectives of mode 1.
struct EditorMatch : LoopbackMatch {
    explicit EditorMatch(testing::HandshakeScript script = editor_script(),
                         NativeFrontendConfig config = fixture_program().config())
        : LoopbackMatch(std::move(script), 2, "Me", Bytes{11, 2}, std::move(config)) {
        network::SetClassLoadoutPacket loadout;
        loadout.player_id = local_id;
        loadout.class_id = 13;
        loadout.tools = {5};
        loadout.prefabs = {"castle_tower_1", "gone_prefab"};
        loadout.ugc_tools = {7, 2};
        seated = feed({network::encode_packet(loadout), objectives_packet(editor_objectives(1))});
        EXPECT_TRUE(seated) << impl.status_message;
        // What the join itself sent is not asked for again.
        while (server.wait_for(13, 0ms)) {
        }
    }
    // Escape in play, then the pause menu's entry drawn as `label`.
    bool open_from_pause(std::string_view label) {
        const auto step = [this] { return client.tick(); };
        return press_window_key(client.window, client.impl(), step, scancode::escape) &&
               impl.navigation.active() == FrontendScreen::PauseMenu &&
               click_drawn_text(client.window, client.impl(), step, label) &&
               settle_screens(client.impl(), step);
    }
    std::string texts() {
        const platform::WindowExtent drawable = client.impl().window.drawable_extent();
        return drawn_texts(
            client.impl().build_active_draw_list({static_cast<std::int32_t>(drawable.width),
                                                  static_cast<std::int32_t>(drawable.height)}));
    }

    bool seated = false;
};

// The map settings tests' joined editing session: the server names its map
// "Harbour". The tests of a map this client hosts start none.
testing::HandshakeScript harbour_script() {
    testing::HandshakeScript script = editor_script();
    script.initial_info.map_name = "Harbour";
    return script;
}

class NativeFrontendUgcSettings : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        started.reset();
        sends.refuse({});
    }
    static EditorMatch& shared() {
        if (!started) started = std::make_unique<EditorMatch>(harbour_script(), sends.config());
        return *started;
    }
    static inline RefusingSends sends;
    static inline std::unique_ptr<EditorMatch> started;
};

// A map editing session joined from the server list rather than started from
// a project of this client's: the map settings key opens the panel with the
// map's name as the server gave it for its title, and a name too long for a
// title is said for what it is rather than as missing skydomes. A session
// whose editor server this client does not run opens no panel.
TEST_F(NativeFrontendUgcSettings, AJoinedEditingSessionOpensThePanelUnderTheMapsName) {
    struct Case {
        std::string name;
        std::uint8_t role;
        std::string refusal;  // empty: the panel opens
    };
    const Case cases[] = {
        {"Harbour", 1, ""},
        {"A name far too long for a title", 1, "This map has no title that fits the map settings"},
        {"Harbour", 2, "Only the UGC editor host can change map settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " of role " + std::to_string(c.role));
        testing::HandshakeScript script = editor_script();
        script.initial_info.map_name = c.name;
        script.initial_info.ugc_role = c.role;
        std::unique_ptr<EditorMatch> own;
        if (c.name != "Harbour" || c.role != 1) own = std::make_unique<EditorMatch>(script);
        EditorMatch& match = own ? *own : shared();
        ASSERT_TRUE(match.seated);
        const auto tick = [&] { return match.client.tick(); };
        ASSERT_TRUE(press_window_key(match.client.window, match.client.impl(), tick,
                                     match.client.key_of(settings::ControlAction::ugc_settings)));
        const ProjectsRoom& projects = *match.impl.projects_room;
        if (c.refusal.empty()) {
            ASSERT_TRUE(projects.ugc_settings_panel_open()) << match.impl.status_message;
            EXPECT_EQ(projects.ingame_settings_model().draft().title, c.name);
            ASSERT_TRUE(
                press_window_key(match.client.window, match.client.impl(), tick, scancode::escape));
        } else {
            EXPECT_FALSE(projects.ugc_settings_panel_open());
            EXPECT_TRUE(drawn_text(match.client.impl(), literal_text(c.refusal)))
                << "the match says why no panel opened";
        }
    }
}

// A map editor host whose settings file and skydomes sit in a folder of its
// own, with two projects of one title: the session edits the second. A
// player's frontend takes its project by starting the map creator from the
// editor lobby on a local server of its own; this one is not started, and is
// handed the project and the loopback session as that start would hand them.
struct EditorHost {
    static NativeFrontendConfig host_config(const quarrion::testing::TempDir& folder,
                                            const RefusingSends& sends) {
        for (const char* name : {"Grassland", "Desert"})
            folder.write("assets/mesh/" + std::string(name) + "/" + name + ".txt", "sky\n");
        folder.write("assets/mesh/Loose.txt", "not a skydome\n");
        NativeFrontendConfig config = fixture_program().config();
        config.settings_file = folder / "settings.toml";
        config.retail_asset_root = folder / "assets";
        return sends.config(std::move(config));
    }
    // The session the server runs: this client edits the map (role 1) in
    // mode 6, on the default ground colours.
    static testing::HandshakeScript editor_session() {
        testing::HandshakeScript script;
        script.initial_info.ugc_role = 1;
        script.initial_info.ugc_mode = 6;
        script.initial_info.ground_rows.clear();
        script.skybox = "Desert.txt";
        return script;
    }
    EditorHost() {
        testing::write_ugc_project(maps(), "map_a", testing::ugc_sidecar("Harbour"));
        testing::write_ugc_project(maps(), "map_b", testing::ugc_sidecar("Harbour"));
        impl.projects_room->adopt_session_project("Harbour", "map_b");
    }
    std::filesystem::path maps() const { return folder / "hosted_ugc" / "maps"; }
    quarrion::testing::TempDir folder;
    RefusingSends sends;
    ScriptedPort port;
    NativeFrontendModule module{port, host_config(folder, sends)};
    Impl& impl = module.implementation();
    LiveServer live{impl, editor_session()};
};

TEST_F(NativeFrontendUgcSettings, AnAppliedDraftGoesOutAsFourPacketsInOrderAndThePreviewToTheStem) {
    EditorHost host;
    Impl& impl = host.impl;
    LiveServer& live = host.live;
    EXPECT_EQ(impl.projects_room->available_ugc_skydomes().size(), 2U)
        << "only folders with their own file";
    impl.projects_room->open_ugc_ingame_settings();
    const UgcIngameSettingsModel& panel = impl.projects_room->view().ingame_settings;
    ASSERT_TRUE(panel.visible()) << impl.status_message;
    EXPECT_EQ(panel.draft().skydome, "Desert.txt");
    EXPECT_EQ(panel.draft().water_color, (ui::ColorRgba8{18, 67, 94, 255}));

    impl.editor_room->set_pending_ugc_preview(std::vector<std::uint8_t>(64 * 64 * 4, 120), 64);
    ASSERT_FALSE(impl.editor_room->view().pending_preview_png.empty()) << impl.status_message;
    // The panel's keys: the skydome one on, down to the title, its edit, the
    // typed text.
    ASSERT_TRUE(impl.projects_room->route_ugc_settings_key(key_down(scancode::right)));
    ASSERT_EQ(panel.draft().skydome, "Grassland.txt");
    while (panel.focused_field() != UgcIngameSettingField::Title)
        ASSERT_TRUE(impl.projects_room->route_ugc_settings_key(key_down(scancode::down)));
    ASSERT_TRUE(impl.projects_room->route_ugc_settings_key(key_down(scancode::return_key)));
    ASSERT_TRUE(panel.title_editing());
    ASSERT_TRUE(impl.projects_room->route_ugc_settings_text(" II"));
    impl.projects_room->apply_ugc_ingame_settings();

    // The title's line and the preview after it: the list is read once both
    // are in.
    ASSERT_TRUE(live.server.wait_for(49));
    ASSERT_TRUE(live.server.wait_for(102));
    std::vector<Bytes> sent;
    for (const testing::ClientPacket& packet : live.server.received())
        if (!packet.packet.empty() &&
            (packet.packet[0] == 51 || packet.packet[0] == 118 || packet.packet[0] == 12 ||
             packet.packet[0] == 49 || packet.packet[0] == 102))
            sent.push_back(packet.packet);
    ASSERT_EQ(sent.size(), 5U);
    EXPECT_EQ(sent[0], network::encode_packet(network::SkyboxDataPacket{"Grassland.txt"}));
    EXPECT_EQ(sent[1][0], 118);
    EXPECT_EQ(sent[1][1], 9) << "an empty list takes the nine defaults";
    EXPECT_EQ(sent[2], (Bytes{12, 6}));
    EXPECT_EQ(sent[3], network::encode_packet(network::ChatMessagePacket{
                           local_id, 0, "/__local_ugc_title Harbour II"}));
    EXPECT_EQ(sent[4][0], 102) << "the preview follows the update";
    EXPECT_EQ(impl.live_match.environment_name, "Grassland.txt");
    EXPECT_EQ(impl.projects_room->view().map_title, "Harbour II");
    EXPECT_FALSE(impl.editor_room->view().map_preview_png.empty());
    EXPECT_TRUE(impl.editor_room->view().pending_preview_png.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(host.maps() / "map_b.png"));
    EXPECT_FALSE(std::filesystem::exists(host.maps() / "map_a.png")) << "same title, not ours";
}

TEST_F(NativeFrontendUgcSettings, APreviewThatCannotBeKeptBesideTheProjectIsSaidOnTheHud) {
    EditorHost host;
    Impl& impl = host.impl;
    LiveServer& live = host.live;
    // A folder where the project's picture goes: the copy cannot be written.
    std::filesystem::create_directories(host.maps() / "map_b.png");
    impl.projects_room->open_ugc_ingame_settings();
    ASSERT_TRUE(impl.projects_room->view().ingame_settings.visible()) << impl.status_message;
    impl.editor_room->set_pending_ugc_preview(std::vector<std::uint8_t>(64 * 64 * 4, 120), 64);
    ASSERT_TRUE(impl.projects_room->route_ugc_settings_key(key_down(scancode::right)));
    ASSERT_EQ(impl.projects_room->view().ingame_settings.draft().skydome, "Grassland.txt");
    impl.projects_room->apply_ugc_ingame_settings();
    ASSERT_TRUE(live.server.wait_for(102)) << "the server still gets the picture";

    const std::string drawn = hud_words(impl.hud_room->view());
    EXPECT_NE(drawn.find("The map preview could not be saved here: cannot save the UGC preview "
                         "PNG: "),
              std::string::npos)
        << drawn;
    EXPECT_TRUE(std::filesystem::is_directory(host.maps() / "map_b.png"));
}

// A connection that takes none of the update leaves the map as it was: the
// water the server last set, the skydome, the title and the waiting preview.
// (An update that cannot be encoded whole is held back by its encoder.)
TEST_F(NativeFrontendUgcSettings, AnUpdateTheServerCannotTakeWholeLeavesTheMapAsItWas) {
    // A session of its own, on the default ground colours under a sky the
    // client has, whose connection the test lets refuse every packet.
    const std::string sky = "Classic_B.txt";
    testing::HandshakeScript script = harbour_script();
    script.initial_info.ugc_mode = 6;
    script.initial_info.ground_rows.clear();
    script.skybox = sky;
    RefusingSends refusing;
    EditorMatch match(script, refusing.config());
    ASSERT_TRUE(match.seated);
    LiveClient& client = match.client;
    const Impl& impl = match.impl;
    const auto key = [&](std::uint32_t code) { return client.press_key_settled(code); };
    const std::vector<std::array<std::uint8_t, 4>> ground(9, {1, 2, 3, 4});
    ASSERT_TRUE(match.feed({testing::wire::set_ground_colors(ground)}));
    ASSERT_EQ(impl.live_match.ground_color_table, ground) << impl.status_message;
    // The map's settings applied once as the server has them: the title is
    // the one this client last gave the map.
    const std::uint32_t key_settings = client.key_of(settings::ControlAction::ugc_settings);
    const UgcIngameSettingsModel& panel = impl.projects_room->view().ingame_settings;
    ASSERT_TRUE(key(key_settings) && panel.visible()) << impl.status_message;
    ASSERT_TRUE(key(scancode::down) && key(scancode::return_key));
    ASSERT_TRUE(match.server.wait_for(49));  // the title, the update's last
    while (match.server.wait_for(51, 0ms)) {
    }
    ASSERT_EQ(impl.projects_room->view().map_title, "Harbour");
    ASSERT_EQ(impl.live_match.environment_name, sky);
    ASSERT_EQ(impl.live_match.ground_color_table, ground);
    refusing.decide_by([](std::span<const std::uint8_t>) { return false; });
    ASSERT_TRUE(key(key_settings));
    ASSERT_TRUE(panel.visible()) << impl.status_message;
    // Down to the water's red, and one step up.
    ASSERT_TRUE(key(scancode::down));
    ASSERT_EQ(panel.focused_field(), UgcIngameSettingField::Red);
    const ui::ColorRgba8 water = panel.draft().water_color;
    EXPECT_EQ(water, (ui::ColorRgba8{1, 2, 3, 255})) << "the server's water";
    ASSERT_TRUE(key(scancode::right));
    ASSERT_NE(panel.draft().water_color, water);
    // Round to the preview action, the overhead map taken, and back down to
    // the red to apply.
    ASSERT_TRUE(key(scancode::up) && key(scancode::up));
    ASSERT_EQ(panel.focused_field(), UgcIngameSettingField::PreviewImage);
    ASSERT_TRUE(key(scancode::return_key));
    ASSERT_TRUE(impl.editor_room->ugc_screenshot_view_open()) << impl.status_message;
    platform::WindowEvent click = event_of(platform::WindowEventType::mouse_button_down);
    click.button = platform::MouseButton::right;
    platform::WindowEvent release = click;
    release.type = platform::WindowEventType::mouse_button_up;
    ASSERT_TRUE(client.tick_with({click}) && client.tick_with({release}));
    ASSERT_FALSE(impl.editor_room->view().pending_preview_png.empty()) << impl.status_message;
    ASSERT_TRUE(key(scancode::escape));
    ASSERT_TRUE(panel.visible());
    for (int step = 0; step < 8 && panel.focused_field() != UgcIngameSettingField::Red; ++step)
        ASSERT_TRUE(key(scancode::down));
    ASSERT_EQ(panel.focused_field(), UgcIngameSettingField::Red);
    ASSERT_TRUE(key(scancode::return_key));
    const std::string drawn = drawn_words(client.drawn());
    EXPECT_NE(drawn.find("Failed to queue the atomic UGC settings update"), std::string::npos)
        << "the match says the settings did not go: " << drawn;
    EXPECT_FALSE(panel.visible());
    EXPECT_EQ(impl.live_match.ground_color_table, ground) << "the old water is back";
    EXPECT_EQ(impl.live_match.environment_name, sky);
    EXPECT_EQ(impl.projects_room->view().map_title, "Harbour");
    EXPECT_FALSE(impl.editor_room->view().pending_preview_png.empty()) << "the preview waits";
    refusing.refuse({});
    EXPECT_FALSE(match.server.wait_for(51, 200ms)) << "nothing of it reached the server";
}

// The server keeps whatever part of an update reached it; the client holds
// the same, so the next open shows what the server has.
TEST_F(NativeFrontendUgcSettings, AnUpdateCutShortLeavesTheClientWithWhatTheServerGot) {
    EditorMatch& match = shared();
    ASSERT_TRUE(match.seated);
    LiveClient& client = match.client;
    const auto key = [&](std::uint32_t code) { return match.client.press_key_settled(code); };
    const Impl& impl = match.impl;
    const ProjectsRoom& projects = *impl.projects_room;
    const UgcIngameSettingsModel& panel = projects.ingame_settings_model();
    const std::uint32_t key_settings = client.key_of(settings::ControlAction::ugc_settings);
    struct Case {
        std::size_t taken;  // packets of the update accepted before the first refusal
        bool new_water;
        bool new_skydome;
    };
    for (const Case c : {Case{1, false, true}, Case{2, true, true}, Case{3, true, true}}) {
        SCOPED_TRACE(c.taken);
        const std::string old_skydome = impl.live_match.environment_name;
        ASSERT_FALSE(impl.live_match.ground_color_table.empty());
        const std::array<std::uint8_t, 4> old_water = impl.live_match.ground_color_table.back();
        // The update's packets (the skydome, the ground colours, the mode and
        // the title line) are taken up to the case's count.
        std::vector<Bytes> sent;
        sends.decide_by([&](std::span<const std::uint8_t> packet) {
            const std::uint8_t id = packet.front();
            if (id != 51 && id != 118 && id != 12 && id != 49) return true;
            if (sent.size() >= c.taken) return false;
            sent.emplace_back(packet.begin(), packet.end());
            return true;
        });
        ASSERT_TRUE(key(key_settings));
        ASSERT_TRUE(projects.ugc_settings_panel_open()) << impl.status_message;
        const std::string skydome = [&] {
            const std::span<const std::string> all = panel.valid_skydomes();
            const auto at = std::find(all.begin(), all.end(), panel.draft().skydome);
            return at == all.end() || at + 1 == all.end() ? all.front() : *(at + 1);
        }();
        ASSERT_TRUE(key(scancode::right));  // the next skydome
        ASSERT_EQ(panel.draft().skydome, skydome);
        ASSERT_TRUE(key(scancode::down));
        ASSERT_EQ(panel.focused_field(), UgcIngameSettingField::Red);
        ASSERT_TRUE(key(scancode::right));
        const ui::ColorRgba8 water = panel.draft().water_color;
        ASSERT_TRUE(key(scancode::return_key));
        sends.refuse({});

        EXPECT_TRUE(drawn_text(client.impl(),
                               literal_text("Failed to queue the atomic UGC settings update")))
            << "the match says the settings did not go";
        ASSERT_EQ(sent.size(), c.taken);
        EXPECT_EQ(sent[0], network::encode_packet(network::SkyboxDataPacket{skydome}));
        EXPECT_EQ(impl.live_match.environment_name, c.new_skydome ? skydome : old_skydome);
        const std::array<std::uint8_t, 4> expected_water =
            c.new_water ? std::array<std::uint8_t, 4>{water.r, water.g, water.b, old_water[3]}
                        : old_water;
        EXPECT_EQ(impl.live_match.ground_color_table.back(), expected_water);

        ASSERT_TRUE(key(key_settings));
        ASSERT_TRUE(projects.ugc_settings_panel_open());
        EXPECT_EQ(panel.draft().title, "Harbour") << "the title goes last";
        EXPECT_EQ(panel.draft().skydome, impl.live_match.environment_name);
        EXPECT_EQ(panel.draft().water_color.r, expected_water[0]);
        ASSERT_TRUE(key(scancode::escape));
    }
}

TEST_F(NativeFrontendUgcSettings, KeysDriveThePanelAndThePreviewViewReopensItAsItWas) {
    EditorMatch& match = shared();
    ASSERT_TRUE(match.seated);
    LiveClient& client = match.client;
    const auto key = [&](std::uint32_t code) { return match.client.press_key_settled(code); };
    const ProjectsRoom& projects = *match.impl.projects_room;
    const UgcIngameSettingsModel& panel = projects.ingame_settings_model();
    const EditorRoom& editor = *match.impl.editor_room;
    const std::uint32_t key_settings = client.key_of(settings::ControlAction::ugc_settings);
    // The skydome after `name` in the panel's list, as the right key steps.
    const auto next_skydome = [&](const std::string& name) {
        const std::span<const std::string> all = panel.valid_skydomes();
        const auto at = std::find(all.begin(), all.end(), name);
        EXPECT_NE(at, all.end()) << name;
        return at == all.end() || at + 1 == all.end() ? all.front() : *(at + 1);
    };
    ASSERT_TRUE(key(key_settings));
    ASSERT_TRUE(projects.ugc_settings_panel_open()) << match.impl.status_message;
    ASSERT_GE(panel.valid_skydomes().size(), 2U);
    const std::string first = panel.draft().skydome;
    const std::string second = next_skydome(first);
    ASSERT_TRUE(key(scancode::right));
    EXPECT_EQ(panel.draft().skydome, second);
    ASSERT_TRUE(key(scancode::escape));
    EXPECT_FALSE(projects.ugc_settings_panel_open());
    EXPECT_EQ(panel.draft().skydome, first) << "cancelled";

    // The preview action opens the view; a right click takes the overhead
    // map, and Escape brings the panel back with the draft it had.
    ASSERT_TRUE(key(key_settings));
    ASSERT_TRUE(key(scancode::right));
    ASSERT_TRUE(key(scancode::up));  // round to the preview action
    ASSERT_EQ(panel.focused_field(), UgcIngameSettingField::PreviewImage);
    ASSERT_TRUE(key(scancode::return_key));
    EXPECT_TRUE(editor.ugc_screenshot_view_open()) << match.impl.status_message;
    EXPECT_FALSE(projects.ugc_settings_panel_open());
    platform::WindowEvent click = event_of(platform::WindowEventType::mouse_button_down);
    click.button = platform::MouseButton::right;
    platform::WindowEvent release = click;
    release.type = platform::WindowEventType::mouse_button_up;
    ASSERT_TRUE(client.tick_with({click}) && client.tick_with({release}));
    EXPECT_EQ(editor.view().pending_preview_extent, 512U) << match.impl.status_message;
    ASSERT_TRUE(key(scancode::escape));
    EXPECT_FALSE(editor.ugc_screenshot_view_open());
    ASSERT_TRUE(projects.ugc_settings_panel_open());
    EXPECT_EQ(panel.draft().skydome, second);
    EXPECT_EQ(editor.view().pending_preview_extent, 512U) << "kept for the apply";

    // The panel is drawn over the world, without the editor's hint.
    const ui::DrawList layer = client.impl().editor_room->ugc_game_settings_layers({1280, 800});
    ASSERT_FALSE(layer.commands().empty());
    const auto* frame = std::get_if<ui::SpriteDrawCommand>(&layer.commands().front());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->asset, "png/ui/settings/in_game_settings_frame.png");
    ASSERT_TRUE(key(scancode::escape));
    EXPECT_FALSE(projects.ugc_settings_panel_open());
}

bool holds(const std::vector<std::string>& texts, std::string_view wanted) {
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

// The map's objectives and the editor's part in its editing, as the
// server's InitialInfo and packets give them: the layers over the world, the
// host's settings hint and, with the scores held, the status tab.
TEST_F(NativeFrontendUgcSettings, TheEditorsStatusTabAndHintShowTheMapsObjectives) {
    namespace wire = testing::wire;
    network::UgcObjectivesPacket objectives;
    objectives.objectives = {
        {"UGC_OBJECTIVE_TEAM1_ZONE", 1}, {"UGC_OBJECTIVE_BOMB_SPAWNS", 0}, {"NOT_AN_OBJECTIVE", 4}};
    struct Case {
        std::uint8_t role;
        bool hint;     // the host's settings hint
        bool overlay;  // the objectives not met
    };
    for (const Case c : {Case{0, false, false}, Case{1, true, true}, Case{2, false, true}}) {
        SCOPED_TRACE(static_cast<int>(c.role));
        // The suite's own session is the host's; the others join one of
        // their own.
        std::unique_ptr<EditorMatch> own;
        if (c.role != 1) {
            testing::HandshakeScript script = harbour_script();
            script.initial_info.ugc_role = c.role;
            own = std::make_unique<EditorMatch>(script);
        }
        EditorMatch& match = own ? *own : shared();
        ASSERT_TRUE(match.seated);
        ASSERT_TRUE(match.feed({wire::create_player(3, 2, 0, "player3", {9, 2}),
                                wire::create_player(9, 3, 0, "player9", {9, 2}),
                                objectives_packet(objectives)}));
        Impl& impl = match.client.impl();
        ASSERT_EQ(impl.editor_room->ugc_loadout_objectives().size(), 2U)
            << "unknown keys are dropped";

        const std::vector<std::string> layer =
            testing::texts_in_order(impl.editor_room->ugc_game_settings_layers({1280, 800}));
        EXPECT_EQ(holds(layer, "UGC_INCOMPLETE_OBJECTIVES_TITLE"), c.overlay);
        EXPECT_EQ(holds(layer, "UGC_OBJECTIVE_ROW|UGC_OBJECTIVE_BOMB_SPAWNS|5"), c.overlay);
        EXPECT_FALSE(holds(layer, "UGC_OBJECTIVE_ROW|UGC_OBJECTIVE_TEAM1_ZONE|1")) << "met";
        EXPECT_EQ(layer.size(), (c.overlay ? 3U : 0U) + (c.hint ? 1U : 0U));
        EXPECT_EQ(impl.editor_room->is_ugc_host(), c.hint);
        if (c.role != 1) continue;

        // Scores held in the editor show the status tab in place of the
        // scoreboard.
        const std::uint32_t scores = match.client.key_of(settings::ControlAction::view_scores);
        ASSERT_TRUE(match.client.tick_with({key_down(scores)}));
        ASSERT_TRUE(impl.input_room->scoreboard_key_held());
        const std::vector<std::string> tab =
            testing::texts_in_order(impl.world_room->tutorial_world_draw_list());
        EXPECT_TRUE(holds(tab, "UGC_TAB_TITLE"));
        EXPECT_TRUE(holds(tab, "LITERAL|player3"));
        EXPECT_TRUE(holds(tab, "LITERAL|player9"));
        EXPECT_TRUE(holds(tab, "LITERAL|Harbour"));
        EXPECT_TRUE(holds(tab, "UGC_OBJECTIVE_VALUE|1|1"));
        EXPECT_TRUE(holds(tab, "UGC_OBJECTIVE_VALUE|0|1"));
        // The next test finds the session's own objectives and the scores
        // let go.
        ASSERT_TRUE(match.client.tick_with({key_event(platform::WindowEventType::key_up, scores)}));
        ASSERT_TRUE(match.feed({objectives_packet(editor_objectives(1))}));
    }
}

// The panel's preview action opens the screenshot view over the world of a
// 1000 x 500 window.
TEST_F(NativeFrontendUgcSettings, TheScreenshotViewFramesThePreviewAndEscapeClosesIt) {
    EditorMatch& match = shared();
    ASSERT_TRUE(match.seated);
    LiveClient& client = match.client;
    const Impl& impl = match.impl;
    const EditorRoom& editor = *impl.editor_room;
    client.window.drawable = {1000, 500};
    ASSERT_TRUE(
        match.client.press_key_settled(client.key_of(settings::ControlAction::ugc_settings)));
    ASSERT_TRUE(impl.projects_room->ugc_settings_panel_open()) << impl.status_message;
    ASSERT_TRUE(match.client.press_key_settled(scancode::up));  // round to the preview action
    ASSERT_EQ(impl.projects_room->ingame_settings_model().focused_field(),
              UgcIngameSettingField::PreviewImage);
    ASSERT_TRUE(match.client.press_key_settled(scancode::return_key));
    ASSERT_TRUE(editor.ugc_screenshot_view_open()) << impl.status_message;
    EXPECT_TRUE(impl.world->view_model_hidden);
    const auto sprites = [&] {
        std::vector<ui::SpriteDrawCommand> out;
        const ui::DrawList list = client.impl().world_room->tutorial_world_draw_list();
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
                out.push_back(*sprite);
        return out;
    };
    std::vector<ui::SpriteDrawCommand> shown = sprites();
    ASSERT_EQ(shown.size(), 1U) << "the help panel alone, without a preview";
    EXPECT_EQ(shown[0].rect, (ui::DrawRect{10, 10, 800, 150}));
    EXPECT_EQ(shown[0].space, ui::CoordinateSpace::Window);
    EXPECT_EQ(shown[0].opacity_permille, 588);

    // A right click takes the overhead map for the preview.
    platform::WindowEvent click = event_of(platform::WindowEventType::mouse_button_down);
    click.button = platform::MouseButton::right;
    platform::WindowEvent release = click;
    release.type = platform::WindowEventType::mouse_button_up;
    ASSERT_TRUE(client.tick_with({click}) && client.tick_with({release}));
    shown = sprites();
    ASSERT_EQ(shown.size(), 3U);
    EXPECT_EQ(shown[1].rect, (ui::DrawRect{840, 340, 150, 150}));
    EXPECT_EQ(shown[1].opacity_permille, 392);
    EXPECT_EQ(shown[2].asset, "runtime/ugc_map_preview");
    EXPECT_EQ(shown[2].rect, (ui::DrawRect{845, 345, 140, 140}));

    // A held Escape closes the view once, and the weapon shows again.
    platform::WindowEvent escape = key_down(scancode::escape);
    escape.repeat = true;
    ASSERT_TRUE(client.tick_with({escape}));
    EXPECT_TRUE(editor.ugc_screenshot_view_open()) << "an auto-repeat does nothing";
    escape.repeat = false;
    ASSERT_TRUE(client.tick_with({escape}));
    EXPECT_FALSE(editor.ugc_screenshot_view_open());
    EXPECT_FALSE(impl.world->view_model_hidden);
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameHud) << "no pause menu";

    // The panel it came from is back; Escape closes it for the next test.
    ASSERT_TRUE(client.tick_with({key_event(platform::WindowEventType::key_up, scancode::escape)}));
    ASSERT_TRUE(impl.projects_room->ugc_settings_panel_open());
    ASSERT_TRUE(match.client.press_key_settled(scancode::escape));
    EXPECT_FALSE(impl.projects_room->ugc_settings_panel_open());
    client.window.drawable = {800, 600};
}

TEST(NativeFrontendTeamSelection, AMapEditingMatchShowsItsLoadoutInPlaceOfTheClassCards) {
    EditorMatch match;
    const auto tick = [&] { return match.client.tick(); };
    ASSERT_TRUE(match.seated);
    const Impl& impl = match.impl;
    // The change-team key in play, then the second team's digit.
    ASSERT_TRUE(press_window_key(match.client.window, match.client.impl(), tick,
                                 match.client.key_of(settings::ControlAction::change_team)));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::ChangeTeam);
    ASSERT_TRUE(
        press_window_key(match.client.window, match.client.impl(), tick, scancode::digit_1 + 1));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::ClassSelection);
    ASSERT_TRUE(impl.overlays_room->selection_shows_ugc_loadout());
    const UgcLoadoutMenuModel& model = impl.loadout_room->view().ugc_loadout;
    EXPECT_EQ(model.library(), UgcLoadoutLibrary::construct);
    EXPECT_EQ(model.team(), 3);
    EXPECT_TRUE(model.in_game());
    EXPECT_EQ(model.tabs().size(), 2U) << "landscape and buildings; bunker has no category";
    ASSERT_EQ(model.inventory().size(), 2U) << "the roster's offered prefab and spawn marker; "
                                               "no tab offers the rest";
    EXPECT_EQ(model.inventory()[0].name, "castle_tower_1");
    EXPECT_EQ(model.inventory()[1].id, 7);
    EXPECT_EQ(model.objectives().size(), 4U) << "unknown keys are dropped";

    // Back to the match; the pause menu's game data entry opens the other
    // library.
    ASSERT_TRUE(press_window_key(match.client.window, match.client.impl(), tick, scancode::escape));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::GameHud);
    ASSERT_TRUE(match.open_from_pause("UGC_GAME_DATA")) << match.texts();
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::ClassSelection);
    EXPECT_EQ(model.library(), UgcLoadoutLibrary::game_data);
    EXPECT_EQ(offered_ids(model), (std::vector<std::uint8_t>{4, 5, 6, 7, 8, 9, 16, 17, 18}))
        << "the objectives' items 7, 8, 9, 4, 5, 6, 16, 17, 18 in the tabs' own order";
    const std::string drawn = match.texts();
    EXPECT_NE(drawn.find("UGC_GAME_DATA"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("UGC_OBJECTIVE_ROW|UGC_OBJECTIVE_BLOCKCOUNT|100000"), std::string::npos);
}

TEST(NativeFrontendUgcLoadout, ThePauseMenusEntriesOpenEachLibraryAndKeysAndTheWheelPlayCues) {
    // The cues are recorded by the sound port the program hands in.
    test::RecordingSoundPort* made = nullptr;
    EditorMatch match(editor_script(), with_recorded_sound(fixture_program().config(), made));
    const auto tick = [&] { return match.client.tick(); };
    ASSERT_TRUE(match.seated);
    const Impl& impl = match.impl;
    ASSERT_TRUE(made && impl.audio_ready) << impl.status_message;
    test::RecordingSoundPort& sounds = *made;
    ASSERT_FALSE(impl.boot_preload_active) << "the menus take input";
    ASSERT_TRUE(match.open_from_pause("UGC_GAME_DATA")) << match.texts();
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::ClassSelection);
    ASSERT_TRUE(impl.overlays_room->selection_shows_ugc_loadout());
    const UgcLoadoutMenuModel& model = impl.loadout_room->view().ugc_loadout;
    EXPECT_EQ(model.library(), UgcLoadoutLibrary::game_data);
    EXPECT_EQ(model.team(), 2);
    EXPECT_TRUE(model.in_game());
    ASSERT_EQ(model.tabs().size(), 2U);  // spawns, bases

    // Left from the first tab wraps to the last; each step scrolls.
    struct Step {
        std::uint32_t key;
        std::size_t tab;
    };
    const std::size_t scrolls = sounds.of("menu_scroll").size();
    for (const Step step :
         {Step{scancode::left, 1}, Step{scancode::right, 0}, Step{scancode::right, 1}}) {
        ASSERT_TRUE(press_window_key(match.client.window, match.client.impl(), tick, step.key));
        EXPECT_EQ(model.current_tab_index(), step.tab);
    }
    EXPECT_EQ(sounds.of("menu_scroll").size(), scrolls + 3);
    const platform::WindowExtent drawable = match.client.impl().window.drawable_extent();
    WindowEvent wheel = event_of(WindowEventType::mouse_wheel);
    wheel.x = static_cast<float>(drawable.width) / 2.0F;
    wheel.y = static_cast<float>(drawable.height) / 2.0F;
    wheel.delta_y = -1.0F;
    ASSERT_TRUE(match.client.tick_with({wheel}));
    EXPECT_EQ(model.current_tab()->first_visible, 0U) << "one row of three: nothing to scroll";
    EXPECT_EQ(sounds.of("menu_scroll").size(), scrolls + 4) << "the wheel's cue plays even so";

    // A new report reaches the rows on screen.
    network::UgcObjectivesPacket report = editor_objectives(1);
    report.objectives[3].value = 900;
    ASSERT_TRUE(match.feed({objectives_packet(report)}));
    EXPECT_EQ(model.objectives().back().count, 900);

    // Back leaves for the match and the menu below.
    ASSERT_TRUE(press_window_key(match.client.window, match.client.impl(), tick, scancode::escape));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameHud);
    EXPECT_FALSE(impl.overlays_room->selection_shows_ugc_loadout());
}

TEST(NativeFrontendUgcLoadout, ANewModeResendsTheLoadoutWithoutItsItemsAndFollowsInGameData) {
    EditorMatch match;
    ASSERT_TRUE(match.seated);
    ASSERT_NE(match.impl.world, nullptr) << "the editor is in the world";
    ASSERT_TRUE(match.open_from_pause("UGC_GAME_DATA")) << match.texts();
    ASSERT_TRUE(match.impl.overlays_room->selection_shows_ugc_loadout());

    network::UgcObjectivesPacket crates;
    crates.ugc_mode = 4;
    crates.objectives = {{"UGC_OBJECTIVE_AMMOCRATE_SPAWNS", 1}};
    ASSERT_TRUE(match.feed({objectives_packet(crates)}));
    const std::optional<testing::ClientPacket> resent = match.server.wait_for(13);
    ASSERT_TRUE(resent);
    const network::WeaponDecodeResult decoded = network::decode_weapon_packet(resent->packet);
    ASSERT_TRUE(decoded.packet) << decoded.error;
    const auto& packet = std::get<network::SetClassLoadoutPacket>(*decoded.packet);
    EXPECT_EQ(packet.class_id, 13);
    EXPECT_EQ(packet.prefabs, (std::vector<std::string>{"castle_tower_1", "gone_prefab"}));
    EXPECT_TRUE(packet.ugc_tools.empty());
    EXPECT_EQ(offered_ids(match.impl.loadout_room->view().ugc_loadout),
              (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(match.impl.loadout_room->view().ugc_loadout.library(), UgcLoadoutLibrary::game_data);

    // Without items to drop, a further change sends nothing.
    crates.ugc_mode = 5;
    ASSERT_TRUE(match.feed({objectives_packet(crates)}));
    EXPECT_FALSE(match.server.wait_for(13, 200ms)) << "nothing to take back";
}

// The banner shows the text, or holds it in its queue behind the one shown.
bool banner_holds(const GameHudModel& hud, std::string_view text) {
    return hud.big_message == text ||
           std::ranges::any_of(hud.message_queue, [&](const GameHudQueuedMessage& queued) {
               return queued.text == text;
           });
}

// The settings file, and the saved loadouts beside it, in a folder of the
// test's own, ready before the client starts.
struct OwnSettingsFolder {
    ::quarrion::testing::TempDir dir;
    NativeFrontendConfig config(bool loadouts_writable) const {
        // A folder where the saved loadouts go: the store reads nothing and
        // its write is refused.
        if (!loadouts_writable) dir.make_dir("class_loadouts.json");
        NativeFrontendConfig made = fixture_program().config();
        made.settings_file = dir / "settings.toml";
        return made;
    }
};

// A match whose player's team offers classes 1 and 2, the pause menu's
// CHANGE CLASS opened on the class played.
struct TwoClassMatch : OwnSettingsFolder, LoopbackMatch {
    explicit TwoClassMatch(bool loadouts_writable = true)
        : LoopbackMatch(two_classes(), 2, "Me", {11, 2}, config(loadouts_writable)) {}
    static testing::HandshakeScript two_classes() {
        testing::HandshakeScript script;
        script.match.teams[0].class_ids = {1, 2};
        return script;
    }
    void open_change_class() {
        const auto step = [this] { return client.tick(); };
        ASSERT_TRUE(press_window_key(client.window, client.impl(), step, scancode::escape));
        ASSERT_EQ(impl.navigation.active(), FrontendScreen::PauseMenu);
        // The pause menu's ClientInMenu has come in: what follows is the close's.
        std::optional<testing::ClientPacket> in_menu;
        do {
            in_menu = server.wait_for(110);
        } while (in_menu && in_menu->packet != Bytes{110, 1});
        ASSERT_TRUE(in_menu);
        ASSERT_TRUE(click_drawn_text(client.window, client.impl(), step, "CHANGE_CLASS"));
        ASSERT_TRUE(settle_screens(client.impl(), step));
        ASSERT_EQ(impl.navigation.active(), FrontendScreen::ClassSelection);
        ASSERT_EQ(impl.overlays_room->class_selection_model().selected_class(), 1);
    }
};

TEST(NativeFrontendClassSelection, LeavingToTheWorldKeepsTheLoadoutsAndTellsTheServer) {
    TwoClassMatch match;
    ASSERT_TRUE(match.joined);
    LiveClient& client = match.client;
    const Impl& impl = match.impl;
    const auto step = [&] { return client.tick(); };
    const auto press = [&](std::uint32_t code) {
        return press_window_key(client.window, client.impl(), step, code);
    };

    // The pause menu's CHANGE CLASS opens class 1, the class played; the
    // player looks on to class 2.
    ASSERT_NO_FATAL_FAILURE(match.open_change_class());
    ASSERT_TRUE(press(scancode::digit_1 + 1));  // the second class's key
    ASSERT_EQ(impl.overlays_room->class_selection_model().selected_class(), 2);
    EXPECT_TRUE(impl.overlays_room->selection_flow_state().opened_from_world);
    EXPECT_TRUE(impl.overlays_room->in_game_selection_menu());

    // The change-class key closes it to the world.
    ASSERT_TRUE(press(client.key_of(settings::ControlAction::change_class)));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameHud);
    EXPECT_FALSE(impl.overlays_room->selection_flow_state().opened_from_world);
    const std::optional<testing::ClientPacket> back_in_play = match.server.wait_for(110);
    ASSERT_TRUE(back_in_play);
    EXPECT_EQ(back_in_play->packet, (Bytes{110, 0}));
    const ClassLoadoutMap saved = ClassLoadoutStore(match.dir / "class_loadouts.json").load();
    EXPECT_EQ(saved.count(1), 1U);
    EXPECT_EQ(saved.count(2), 0U) << "the class on screen was only looked at";
    EXPECT_TRUE(impl.status_message.empty()) << impl.status_message;
    EXPECT_FALSE(banner_holds(impl.hud_room->view(), "Could not save class loadouts"))
        << impl.hud_room->view().big_message;
}

TEST(NativeFrontendClassSelection, ALoadoutsFileThatCannotBeWrittenIsSaidInTheMatch) {
    TwoClassMatch match(false);
    ASSERT_TRUE(match.joined);
    LiveClient& client = match.client;
    const Impl& impl = match.impl;
    ASSERT_NO_FATAL_FAILURE(match.open_change_class());

    // The write refused as the player joined is tried again as the class
    // screen closes, though the class played is unchanged: the refusal is
    // said across the game view the player returns to, and the folder is
    // left as it was.
    ASSERT_TRUE(press_window_key(
        client.window, client.impl(), [&] { return client.tick(); },
        client.key_of(settings::ControlAction::change_class)));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameHud);
    EXPECT_TRUE(banner_holds(impl.hud_room->view(), "Could not save class loadouts"))
        << impl.hud_room->view().big_message;
    EXPECT_TRUE(std::filesystem::is_directory(match.dir / "class_loadouts.json"));
    EXPECT_TRUE(impl.status_message.empty()) << impl.status_message;
}

TEST(NativeFrontendClassSelection, OnlyScreensOpenedDuringPlayCloseBackToTheWorld) {
    // Each screen reached as the player reaches it: the first team and class
    // choice after joining, the game view, the change-team screen in play,
    // the class cards after a team change and from the pause menu.
    JoiningFrontend joining(2, 1);
    FrontendDriver& f = *joining.driver;
    ASSERT_TRUE(f.start());
    const Impl& impl = f.impl();
    const auto in_game = [&](FrontendScreen screen) {
        EXPECT_TRUE(f.settle());
        EXPECT_EQ(f.screen(), screen) << f.words();
        return impl.overlays_room->in_game_selection_menu();
    };
    ASSERT_TRUE(
        f.tick_until([&] { return impl.live_match.world_map_waiting && live_map_loaded(impl); }));
    ASSERT_TRUE(f.click_text("START")) << f.words();
    EXPECT_FALSE(in_game(FrontendScreen::ChangeTeam)) << "the first side choice";
    // Escape there goes back to the loading screen, not to a world not yet
    // entered.
    ASSERT_TRUE(f.press_key(scancode::escape));
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.screen(), FrontendScreen::GameLoading);
    ASSERT_TRUE(f.click_text("START")) << f.words();
    EXPECT_FALSE(in_game(FrontendScreen::ChangeTeam));
    ASSERT_TRUE(f.press_key(scancode::digit_1 + 1));
    EXPECT_FALSE(in_game(FrontendScreen::ClassSelection)) << "the first class choice";
    ASSERT_TRUE(impl.overlays_room->selection_flow_state().joining);
    ASSERT_TRUE(f.click_text("SELECT")) << f.words();
    ASSERT_TRUE(f.tick_until([&] { return impl.world != nullptr; }));
    EXPECT_FALSE(in_game(FrontendScreen::GameHud));

    ASSERT_TRUE(f.press_key(f.key_of(settings::ControlAction::change_team)));
    EXPECT_TRUE(in_game(FrontendScreen::ChangeTeam));
    ASSERT_TRUE(f.press_key(scancode::digit_1 + 1));
    EXPECT_TRUE(in_game(FrontendScreen::ClassSelection)) << "after a team change";
    ASSERT_TRUE(impl.overlays_room->selection_flow_state().return_to_change_team);
    ASSERT_TRUE(f.press_key(scancode::escape));
    ASSERT_TRUE(f.settle());
    if (f.screen() == FrontendScreen::ChangeTeam) ASSERT_TRUE(f.press_key(scancode::escape));
    EXPECT_FALSE(in_game(FrontendScreen::GameHud));

    ASSERT_TRUE(f.press_key(scancode::escape));
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.screen(), FrontendScreen::PauseMenu);
    ASSERT_TRUE(f.click_text("CHANGE_CLASS")) << f.words();
    EXPECT_TRUE(in_game(FrontendScreen::ClassSelection)) << "from the pause menu";
    ASSERT_TRUE(impl.overlays_room->selection_flow_state().opened_from_world);
    ASSERT_TRUE(f.press_key(scancode::escape));
    EXPECT_FALSE(in_game(FrontendScreen::GameHud)) << "back in the world";
}

TEST(NativeFrontendClassSelection, ChoicesFollowTheTeamListsAndLocks) {
    testing::HandshakeScript script;
    script.match.teams[0] = {"Blue", {0, 0, 0xFF}, 0, 0x00, {1, 2, 3}};
    script.match.teams[1] = {"Green", {0, 0xFF, 0}, 0, 0x00, {4, 5}};
    script.initial_info.excluded_class_ids = {2, 4, 5};
    {
        LoopbackMatch match(script);
        const OverlaysRoom& room = *match.impl.overlays_room;
        EXPECT_EQ(room.available_team_classes(0), (std::vector<std::uint8_t>{1, 3}));
        EXPECT_EQ(room.available_team_classes(3), (std::vector<std::uint8_t>{0}));
        EXPECT_TRUE(room.class_selection_has_choices(2));
        ASSERT_TRUE(match.feed({Bytes{80, 2, 1}}));  // TeamLockClass: the first team's classes
        EXPECT_FALSE(room.class_selection_has_choices(2));
        EXPECT_TRUE(room.class_selection_has_choices(0)) << "only teams 2 and 3 are locked";
    }
    script.initial_info.class_rules_name = "corvella";
    LoopbackMatch match(script);
    EXPECT_FALSE(match.impl.overlays_room->class_selection_has_choices(2));
}

TEST(NativeFrontendPauseMenu, TheRefreshReadsTheMatchAndKeepsAHostsMessage) {
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::uint8_t team;
        bool class_lock;
        bool map_ended;
        std::uint8_t ugc_role;
        PauseMenuEnvironment expected;
    };
    // class/team visible, class/team enabled, ugc rows, host, why class/team cannot act
    const Case cases[] = {
        {"blue",
         1,
         2,
         false,
         false,
         0,
         {true, true, true, true, false, false, false, false, false, {}, {}}},
        {"class lock",
         1,
         2,
         true,
         false,
         0,
         {true, true, false, true, false, false, false, false, false, "PAUSE_REASON_CLASSES_LOCKED",
          ""}},
        {"map ended",
         1,
         3,
         false,
         true,
         0,
         {true, true, false, false, false, false, false, false, false, "PAUSE_REASON_MATCH_ENDED",
          "PAUSE_REASON_MATCH_ENDED"}},
        {"tutorial", 10, 2, false, false, 0, {}},
        {"editor guest",
         12,
         2,
         false,
         false,
         0,
         {false, false, false, false, true, true, true, true, false, {}, {}}},
        {"editor host",
         12,
         2,
         false,
         false,
         1,
         {false, false, false, false, true, true, true, true, true, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::HandshakeScript script;
        script.match.mode_fields[1] = c.mode;
        script.match.teams[0] = {"Blue", {0, 0, 0xFF}, 0, 0x00, {1, 2, 3}};
        script.match.teams[1] = {"Green", {0, 0xFF, 0}, 0, 0x00, {1, 2}};
        script.map_ended = c.map_ended;
        script.initial_info.ugc_role = c.ugc_role;
        LoopbackMatch match(script, c.team, "Local");
        NativeFrontendModule::Impl& impl = match.client.impl();
        impl.overlays_room->show_pause_message(PauseMenuMessage::map_save_failed);
        // TeamLockClass of the player's team: the menu follows the match's rules.
        ASSERT_TRUE(match.feed({Bytes{80, c.team, c.class_lock}}));
        EXPECT_EQ(impl.overlays_room->pause_menu_model().environment(), c.expected);
        EXPECT_EQ(impl.overlays_room->pause_menu_model().message().has_value(),
                  c.expected.ugc_host);
        EXPECT_EQ(impl.overlays_room->change_team_model().state.local_team, c.team);
    }

    // Escape opens the pause menu in play. Until the roster holds the local
    // player again the menu keeps what it shows; DISCONNECT leaves the match,
    // and the tutorial's world, which is no live match, offers only what
    // every match has.
    LoopbackMatch match;
    LiveClient& client = match.client;
    const auto step = [&] { return client.tick(); };
    const std::uint32_t menu = client.key_of(settings::ControlAction::menu);
    ASSERT_TRUE(client.tick_with({key_down(menu)}));
    ASSERT_TRUE(client.tick_with({key_event(WindowEventType::key_up, menu)}));
    ASSERT_TRUE(settle_screens(client.impl(), step));
    ASSERT_EQ(match.impl.navigation.active(), FrontendScreen::PauseMenu);
    ASSERT_TRUE(match.impl.overlays_room->pause_menu_model().environment().change_class_visible);
    ASSERT_TRUE(match.feed({testing::wire::player_left(local_id), Bytes{80, 2, 0}}));
    ASSERT_EQ(match.impl.live_match.roster.player(local_id), nullptr);
    EXPECT_TRUE(match.impl.overlays_room->pause_menu_model().environment().change_class_visible)
        << "kept until it is";

    ASSERT_TRUE(click_drawn_text(client.window, client.impl(), step, "DISCONNECT"));
    ASSERT_TRUE(settle_screens(client.impl(), step));
    ASSERT_EQ(match.impl.navigation.active(), FrontendScreen::MainMenu)
        << match.impl.status_message;
    ASSERT_TRUE(
        click_drawn_sprite(client.window, client.impl(), step, "png/ui/icons/icon_tutorial.png"));
    // The tutorial's map is built while the loading screen waits, ticked at
    // the loop's period as the client's loop would.
    client.paced = true;
    ASSERT_TRUE(client.tick_until(
        [&] { return match.impl.map && !match.impl.world_room->has_world_bootstrap(); }, true,
        std::chrono::seconds(300)))
        << match.impl.status_message;
    client.paced = false;
    ASSERT_TRUE(click_drawn_text(client.window, client.impl(), step, "START"));
    ASSERT_TRUE(client.tick_until([&] { return match.impl.world != nullptr; }));
    EXPECT_FALSE(match.impl.live_room->live_match_running());
    EXPECT_EQ(match.impl.overlays_room->pause_menu_model().environment(), PauseMenuEnvironment{});
}

// HelpMessage(109): the display time as a big-endian float, then the keys.
Bytes help_message(float display_time, const std::vector<std::string>& keys) {
    const auto bits = std::bit_cast<std::uint32_t>(display_time);
    Bytes packet{109};
    for (int shift = 24; shift >= 0; shift -= 8)
        packet.push_back(static_cast<std::uint8_t>(bits >> shift));
    packet.push_back(static_cast<std::uint8_t>(keys.size()));
    for (const std::string& key : keys)
        testing::wire::text(packet, key);
    return packet;
}

// The server's lines age on the match's ticks, a sixtieth of a second each.
TEST_F(NativeFrontendHud, TheTickAgesTheModelsAndCyclesTheResultsCamera) {
    LoopbackMatch match;
    ASSERT_TRUE(match.joined);
    const Impl& impl = match.impl;
    LiveClient& client = match.client;
    // A server line for the banner and one for the chat.
    ASSERT_TRUE(match.feed({network::encode_packet(network::ChatMessagePacket{255, 3, "first"}),
                            network::encode_packet(network::ChatMessagePacket{255, 2, "line"})}));
    ASSERT_EQ(impl.hud_room->view().big_message, "first");
    // The ticks that routed the lines aged them already: as many as each
    // one's time shows gone (one, or more when the lines came over two).
    const double tick_seconds = static_cast<double>(client.period) / 1e9;
    const auto aged = [&](double lifetime, double remaining) {
        return static_cast<int>(std::lround((lifetime - remaining) / tick_seconds));
    };
    const auto chat_remaining = [&] {
        return impl.overlays_room->chat_model().entries.front().remaining;
    };
    ASSERT_FALSE(impl.overlays_room->chat_model().entries.empty());
    int ticks = aged(4.0, impl.hud_room->view().big_message_remaining);
    const int chat_ticks = aged(5.0, chat_remaining());
    ASSERT_GE(ticks, 1);
    ASSERT_GE(chat_ticks, 1);
    const int routed = ticks;
    while (!impl.hud_room->view().big_message.empty() && ticks < 1000) {
        ASSERT_TRUE(client.tick());
        ++ticks;
    }
    EXPECT_EQ(ticks, 240) << "a 4 s message ends on tick 240";
    // The ticks stand for whole nanoseconds: the 4 s are 240 of them.
    const double elapsed = ticks * tick_seconds;
    EXPECT_NEAR(elapsed, 4.0, 1e-6);
    EXPECT_NEAR(chat_remaining(), 5.0 - (chat_ticks + ticks - routed) * tick_seconds, 1e-9)
        << "a chat line lives 5 s";

    ASSERT_TRUE(match.feed({testing::wire::show_game_stats()}));
    ASSERT_TRUE(impl.overlays_room->match_results_shown());
    for (int i = 0; i < 301; ++i)
        ASSERT_TRUE(client.tick());
    EXPECT_EQ(impl.overlays_room->results_camera(), 0U) << "the map has no camera points";

    ASSERT_TRUE(match.feed({help_message(0.0f, {"TOOL_HELP_PANEL_CLOSE"})}));
    ASSERT_TRUE(client.tick());
    EXPECT_EQ(impl.hud_room->view().sounds, GameHudSounds{}) << "the sounds were drained";

    // The end of a match previewed at start-up stays as it opened.
    NativeFrontendConfig config = fixture_program().config();
    config.fixture_screen = "endgame";
    FrontendDriver preview(std::move(config));
    ASSERT_TRUE(preview.start());
    ASSERT_TRUE(preview.tick_until([&] { return preview.impl().fixture_screen_opened; }));
    const OverlaysRoom& overlays = *preview.impl().overlays_room;
    ASSERT_TRUE(overlays.results_preview_frozen());
    const double frozen = overlays.match_results_model().rank_up_time;
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE(preview.tick());
    EXPECT_EQ(overlays.match_results_model().rank_up_time, frozen) << "the preview stays frozen";
    EXPECT_EQ(overlays.results_camera(), 0U);
}

// The camera points come with the server's StateData; once its ShowGameStats
// opens the results, each point is shown for five seconds of ticks.
TEST(NativeFrontendResultsCamera, MovesToTheMapsNextPointOnceFiveSecondsHavePassed) {
    LoopbackMatch results;
    ASSERT_TRUE(results.joined);
    stand_in::wire::StateDataFields sent;
    sent.player_id = local_id;
    sent.teams = testing::wire::MatchStateFixture{}.teams;
    sent.prefab_names = {"bunker"};
    sent.screenshot_points.assign(3, {1.0, 2.0, 3.0});
    sent.screenshot_rotations.assign(3, {0.0, 0.0, 0.0});
    ASSERT_TRUE(results.feed({stand_in::wire::state_data(sent), testing::wire::show_game_stats()}))
        << results.impl.status_message;
    ASSERT_TRUE(results.impl.overlays_room->match_results_shown());
    EXPECT_EQ(results.impl.overlays_room->results_camera(), 0U);
    // A second a tick from here on, after the fraction of one the packets'
    // own ticks took: four leave the first point, the fifth passes five
    // seconds.
    results.client.period = 1'000'000'000;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(results.client.tick());
    EXPECT_EQ(results.impl.overlays_room->results_camera(), 0U) << "five seconds not yet passed";
    ASSERT_TRUE(results.client.tick());
    EXPECT_EQ(results.impl.overlays_room->results_camera(), 1U)
        << "the next point once 5 s have passed";

    // The results preview starts again from the first of its own points and
    // stays on it, however long the ticks run.
    results.client.impl().overlays_room->load_parity_endgame_fixture(false);
    EXPECT_EQ(results.impl.overlays_room->results_camera(), 0U);
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(results.client.tick());
    EXPECT_EQ(results.impl.overlays_room->results_camera(), 0U) << "the preview stays frozen";
}

// A match's minimap goes once the lost match has taken its world: see the
// kick vote test, which plays on to the menus.
TEST_F(NativeFrontendHud, TheMinimapShowsTheLocalPlayerAndOnlyTheVisibleOthers) {
    // A live match on the server's map, whose first team, the local
    // player's, has its own colour; the handshake's own player is an enemy
    // and a team mate joins.
    namespace wire = testing::wire;
    LoopbackMatch& match = shared(hud_script());
    ASSERT_TRUE(match.joined);
    ASSERT_TRUE(match.feed({wire::create_player(6, 2, 1, "Mate", {}, {100.0f, 100.0f, 200.0f})}));
    const network::RemotePlayerReplica* enemy = match.impl.live_match.roster.player(7);
    ASSERT_NE(enemy, nullptr);
    ASSERT_EQ(enemy->team, 3);
    ASSERT_TRUE(match.client.tick());
    const GameHudMinimapState& state = match.impl.hud_room->view().minimap;
    EXPECT_TRUE(state.visible);
    EXPECT_EQ(state.texture, match.impl.minimap_texture_key);
    EXPECT_TRUE(state.texture.starts_with("runtime/minimap/")) << state.texture;
    EXPECT_DOUBLE_EQ(state.centre_x, match.impl.world->player().position.x);
    EXPECT_NEAR(state.centre_x, 128.0, 1.0) << "where the server spawned the player";
    ASSERT_EQ(state.markers.size(), 2U) << "the local player and the team mate";
    EXPECT_EQ(state.markers[0].color, (ui::ColorRgba8{66, 175, 255, 255}));

    // The server opens the whole map to the local player's team: every
    // player shows, the enemy too.
    ASSERT_TRUE(match.feed({Bytes{83, 2, 1}}));  // TeamMapVisibility
    ASSERT_TRUE(match.client.tick());
    EXPECT_EQ(match.impl.hud_room->view().minimap.markers.size(), 3U);
    EXPECT_TRUE(match.feed({Bytes{83, 2, 0}})) << "the map closes again for the suite's next";
}

TEST_F(NativeFrontendHud, HelpAndTheDeathHintFillTheirKeysFromTheBindings) {
    {
        // The map editor keeps a panel its player dismissed closed.
        EditorMatch editor;
        ASSERT_TRUE(editor.seated);
        const Impl& impl = editor.impl;
        ASSERT_TRUE(editor.feed({help_message(0.35f, {"TOOL_HELP_PANEL_CLOSE"})}));
        ASSERT_TRUE(impl.hud_room->view().help_open);
        const std::uint32_t help = editor.client.key_of(settings::ControlAction::tool_help);
        ASSERT_TRUE(editor.client.press_key(help));
        EXPECT_FALSE(impl.hud_room->view().help_open);
        EXPECT_TRUE(impl.overlays_room->view().ugc_help_dismissed)
            << "the editor keeps a dismissed panel closed";
        ASSERT_TRUE(editor.client.press_key(help));
        EXPECT_TRUE(impl.hud_room->view().help_open);
        EXPECT_FALSE(impl.overlays_room->view().ugc_help_dismissed);
    }

    namespace wire = testing::wire;
    LoopbackMatch& match = shared(hud_script());
    ASSERT_TRUE(match.joined);
    LiveClient& client = match.client;
    const GameHudModel& hud = match.impl.hud_room->view();

    // The server's help panel, its keys filled from the bindings.
    ASSERT_TRUE(match.feed({help_message(0.35f, {"TOOL_HELP_PANEL_CLOSE"})}));
    EXPECT_EQ(hud.help_lines, (std::vector<std::string>{"[H] Close"}));
    EXPECT_EQ(hud.help_close_hint, "[H] Close");
    ASSERT_TRUE(hud.help_open);
    const std::uint32_t help = client.key_of(settings::ControlAction::tool_help);
    ASSERT_TRUE(client.tick_with({key_down(help)}));
    ASSERT_TRUE(client.tick_with({key_event(WindowEventType::key_up, help)}));
    EXPECT_FALSE(hud.help_open) << "the help key closes the panel";

    // The local player killed by an enemy: the hint to change class shows
    // while the respawn leaves time for it.
    ASSERT_TRUE(match.feed({wire::create_player(7, 3, 1, "Enemy", {})}));
    const auto is_hint = [](std::string_view text) {
        return text.starts_with("Press ") &&
               text.ends_with(" to change class before you respawn") &&
               text.find('{') == std::string_view::npos;
    };
    const auto hints = [&] {
        std::size_t n = is_hint(hud.big_message) ? 1 : 0;
        for (const GameHudQueuedMessage& queued : hud.message_queue)
            n += is_hint(queued.text) ? 1 : 0;
        return n;
    };
    struct Case {
        std::uint8_t respawn;
        std::uint8_t victim;
        bool lock_first;  // TeamLockClass(80) of the first team before the kill
        bool shown;
    };
    const Case cases[] = {
        {10, local_id, false, true},   {2, local_id, false, false},  // nothing left after 2 s
        {255, local_id, false, false}, {10, 7, false, false},        // not the local player's death
        {10, local_id, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << int(c.respawn) << ' ' << int(c.victim) << ' ' << c.lock_first);
        std::vector<Bytes> packets{wire::create_player(local_id, 2, 1, "OverlayClient", {11, 2}),
                                   wire::create_player(7, 3, 1, "Enemy", {})};
        if (c.lock_first) packets.push_back(Bytes{80, 2, 1});
        packets.push_back(wire::kill_action(c.victim, c.victim == 7 ? local_id : 7, 0, c.respawn));
        const std::size_t before = hints();
        ASSERT_TRUE(match.feed(packets));
        EXPECT_EQ(hints() - before, c.shown ? 1U : 0U) << hud.big_message;
    }
}

TEST_F(NativeFrontendHud, KillActionsAnnounceRevengeDominationAndTheStreak) {
    namespace wire = testing::wire;
    LoopbackMatch match;
    ASSERT_TRUE(match.feed({wire::create_player(3, 3, 1, "Victim", {}),
                            wire::create_player(4, 3, 1, "Bystander", {})}));
    // KillAction of a killer the roster does not hold.
    ASSERT_TRUE(match.feed({Bytes{46, 4, 40, 0, 5, 9, 1, 1}}));
    EXPECT_TRUE(match.impl.hud_room->view().big_message.empty()) << "nothing without a killer";
    // The local player's kill of Victim: revenge, domination and a streak of 9.
    ASSERT_TRUE(match.feed({Bytes{46, 3, local_id, 0, 5, 9, 1, 1}}));
    ASSERT_TRUE(match.impl.status_message.empty()) << match.impl.status_message;
    // Handed over in order: the first shows, the others queue behind it.
    std::vector<std::string> handed{match.impl.hud_room->view().big_message};
    for (const GameHudQueuedMessage& queued : match.impl.hud_room->view().message_queue)
        handed.push_back(queued.text);
    EXPECT_EQ(handed,
              (std::vector<std::string>{"You got revenge on Victim!", "You are dominating Victim!",
                                        "9 kills in a row!"}));
}

// The anchors' test comes first, while nothing in the world is anchored.
class NativeFrontendWorldLabels : public SharedLoopbackMatch {};

TEST_F(NativeFrontendWorldLabels, AnchorsGoToTheLastCommandUpToTheFrameLimit) {
    // Before the other tests of the match place anything to anchor.
    LoopbackMatch& match = shared();
    ASSERT_TRUE(match.joined);
    ASSERT_TRUE(match.client.tick());
    Impl& impl = match.client.impl();
    ASSERT_TRUE(impl.presentation_room->view().world_anchors.current().empty());
    const auto view = impl.overlays_room->in_world_view({800, 600});
    ASSERT_TRUE(view);
    EXPECT_DOUBLE_EQ(view->vertical_fov, 75.0);
    ui::DrawList list;
    impl.overlays_room->anchor_last_command(list, {1, 2, 3}, 7,
                                            *view);  // an empty list takes nothing
    EXPECT_TRUE(impl.presentation_room->view().world_anchors.current().empty());
    list.push(ui::SpriteDrawCommand{});
    list.push(ui::TextDrawCommand{});
    impl.overlays_room->anchor_last_command(list, {1, 2, 3}, 7, *view);
    EXPECT_EQ(std::get<ui::TextDrawCommand>(list.commands()[1]).world_anchor, 1);
    EXPECT_EQ(std::get<ui::SpriteDrawCommand>(list.commands()[0]).world_anchor, 0);
    for (std::size_t i = 1; i < WorldAnchorTrack::max_anchors; ++i)
        impl.overlays_room->anchor_last_command(list, {1, 2, 3}, 7, *view);
    EXPECT_EQ(std::get<ui::TextDrawCommand>(list.commands()[1]).world_anchor, 1024);
    impl.overlays_room->anchor_last_command(list, {1, 2, 3}, 7, *view);
    EXPECT_EQ(std::get<ui::TextDrawCommand>(list.commands()[1]).world_anchor, 0)
        << "past 1024 anchors the label is drawn unanchored";
}

TEST_F(NativeFrontendWorldLabels, TheCrosshairNamesTheNearerPlayerUnlessTerrainHidesIt) {
    namespace wire = testing::wire;
    LoopbackMatch& match = shared();
    ASSERT_TRUE(match.joined);
    LiveClient& client = match.client;
    // Two enemies straight ahead of the local player, who faces +x.
    const world::Vec3 at = match.impl.world->player().position;
    const auto ahead = [&](double metres) {
        return std::array<float, 3>{static_cast<float>(at.x + metres), static_cast<float>(at.y),
                                    static_cast<float>(at.z)};
    };
    ASSERT_TRUE(match.feed({wire::create_player(6, 3, 1, "Near", {}, ahead(10.0)),
                            wire::create_player(7, 3, 1, "Far", {}, ahead(20.0))}));
    const auto labels = [&] {
        std::vector<ui::TextDrawCommand> found;
        // Held by name: the commands live as long as the list.
        const ui::DrawList list = client.impl().world_room->tutorial_world_draw_list();
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
                if (text->text == literal_text("Near") || text->text == literal_text("Far"))
                    found.push_back(*text);
        return found;
    };
    const std::vector<ui::TextDrawCommand> named = labels();
    ASSERT_EQ(named.size(), 1U);
    EXPECT_EQ(named.front().text, literal_text("Near"));
    EXPECT_EQ(named.front().color, (ui::ColorRgba8{255, 64, 54, 255})) << "an enemy";

    // A pillar the server builds from the ground up into the line of sight,
    // before the nearer enemy (z grows downwards).
    const world::Vec3 eye = match.impl.world->eye_position();
    const auto x = static_cast<std::int16_t>(std::floor(eye.x + 5.0));
    const auto y = static_cast<std::int16_t>(std::floor(eye.y));
    const auto top = static_cast<std::int16_t>(std::floor(eye.z));
    const world::VxlMap& map = *match.impl.world->map();
    std::vector<Bytes> pillar{wire::set_color(6, 10, 10, 10)};
    std::uint32_t sequence = 1;
    for (auto z = top;
         z < 240 && !map.solid(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                               static_cast<std::uint32_t>(z));
         ++z)
        pillar.insert(pillar.begin() + 1, wire::block_build(sequence++, 6, x, y, z, 0));
    ASSERT_TRUE(match.feed(pillar));
    ASSERT_TRUE(map.solid(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                          static_cast<std::uint32_t>(top)))
        << match.impl.status_message;
    EXPECT_TRUE(labels().empty()) << "a solid cell before the nearer player hides both";
}

// MinimapZone(43) of `team` between two corners, with the icon `icon`.
Bytes minimap_zone(std::uint8_t team, ui::ColorRgba8 color, std::array<std::int16_t, 3> minimum,
                   std::array<std::int16_t, 3> maximum, std::uint8_t icon) {
    Bytes packet{43, team, color.b, color.g, color.r};
    for (const std::int16_t coordinate : minimum)
        testing::wire::u16(packet, static_cast<std::uint16_t>(coordinate));
    for (const std::int16_t coordinate : maximum)
        testing::wire::u16(packet, static_cast<std::uint16_t>(coordinate));
    testing::wire::fixed(packet, 1.0);  // the icon's scale
    packet.insert(packet.end(), {icon, 0});
    return packet;
}

// MinimapBillboard(41) `id` at `position`, its icon named by `label`.
Bytes minimap_billboard(std::uint16_t id, ui::ColorRgba8 color, std::array<double, 3> position,
                        const std::string& label) {
    Bytes packet{41};
    testing::wire::u16(packet, id);
    packet.insert(packet.end(), {0, color.b, color.g, color.r});
    for (const double coordinate : position)
        testing::wire::fixed(packet, coordinate);
    testing::wire::text(packet, label);
    packet.push_back(0);
    return packet;
}

TEST_F(NativeFrontendWorldLabels, IndicatorsAndCountdownsAreAnchoredToTheirOwners) {
    LoopbackMatch& match = shared();
    ASSERT_TRUE(match.joined);
    // Ten metres ahead of the local player, who faces +x on the second team:
    // a zone of the third team (hidden from it) and one of every team, a
    // flag billboard beside them and one whose icon key is unusable.
    const world::Vec3 at = match.impl.world->player().position;
    const auto x = static_cast<std::int16_t>(std::floor(at.x) + 10.0);
    const auto y = static_cast<std::int16_t>(std::floor(at.y));
    const auto z = static_cast<std::int16_t>(std::floor(at.z));
    const auto i16 = [](int v) { return static_cast<std::int16_t>(v); };
    const ui::ColorRgba8 red{200, 0, 0, 255};
    ASSERT_TRUE(match.feed(
        {minimap_zone(3, red, {i16(x - 1), i16(y - 1), i16(z - 1)},
                      {i16(x + 1), i16(y + 1), i16(z + 1)}, 1),
         minimap_zone(0, red, {x, i16(y - 1), i16(z - 1)}, {i16(x + 2), i16(y + 1), i16(z + 1)}, 1),
         minimap_billboard(9, {10, 20, 30, 255}, {double(x), y + 2.0, double(z)}, "flag"),
         minimap_billboard(10, {10, 20, 30, 255}, {double(x), y + 2.0, double(z)}, "../flag")}));

    // What the drawn list anchors to the world, with the key of its anchor.
    struct Anchored {
        std::string what;  // a sprite's asset or a text
        ui::ColorRgba8 color;
        std::uint32_t key = 0;
    };
    const WorldAnchorTrack& anchors = match.impl.presentation_room->view().world_anchors;
    const auto anchored = [&] {
        std::vector<Anchored> found;
        const std::size_t before = anchors.current().size();
        const ui::DrawList list = match.client.impl().world_room->tutorial_world_draw_list();
        const auto key_of = [&](std::uint16_t index) {
            return index > before && index <= anchors.current().size()
                       ? anchors.current()[index - 1].key
                       : 0U;
        };
        for (const ui::DrawCommand& command : list.commands()) {
            if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command);
                sprite && sprite->world_anchor != 0)
                found.push_back({sprite->asset, sprite->color, key_of(sprite->world_anchor)});
            if (const auto* text = std::get_if<ui::TextDrawCommand>(&command);
                text && text->world_anchor != 0)
                found.push_back({text->text, text->color, key_of(text->world_anchor)});
        }
        return found;
    };
    // The zones' icons grow in as they appear.
    ASSERT_TRUE(match.client.tick_until([&] { return anchored().size() == 2; }, false));
    std::vector<Anchored> drawn = anchored();
    ASSERT_EQ(drawn.size(), 2U) << "the other team's zone and the unusable key draw nothing";
    EXPECT_EQ(drawn[0].what, "png/ui/base_icon.png");
    EXPECT_EQ(drawn[0].color, red);
    EXPECT_EQ(drawn[0].key, 2U + (1U << 24)) << "the counter counts the hidden zone too";
    EXPECT_EQ(drawn[1].what, "png/ui/flag.png");
    EXPECT_EQ(drawn[1].key, 9U + (2U << 24));

    // Dynamite the server places there with 2.3 s on its fuse.
    testing::wire::EntityFields dynamite;
    dynamite.id = 77;
    dynamite.kind = 10;
    dynamite.position = {double(x), double(y), double(z)};
    dynamite.timer = 2.3;
    ASSERT_TRUE(match.feed({stand_in::wire::create_entity(dynamite)}));
    drawn = anchored();
    ASSERT_EQ(drawn.size(), 3U);
    EXPECT_EQ(drawn[2].what, literal_text("3")) << "2.3 s left shows 3";
    EXPECT_EQ(drawn[2].key, 77U + (3U << 24));
    // The frame the tick draws anchors the same three, in its own order.
    ASSERT_TRUE(match.client.tick());
    ASSERT_EQ(anchors.current().size(), 3U);
    EXPECT_EQ(anchors.current()[0].key, 2U + (1U << 24));
    EXPECT_EQ(anchors.current()[1].key, 9U + (2U << 24));
    EXPECT_EQ(anchors.current()[2].key, 77U + (3U << 24));

    // The results of the match, from the server, take the indicators away.
    ASSERT_TRUE(match.feed({testing::wire::show_game_stats()}));
    ASSERT_TRUE(match.impl.overlays_room->match_results_shown());
    ui::DrawList during_results;
    match.client.impl().overlays_room->append_world_labels_before_hud(during_results);
    EXPECT_EQ(during_results.size(), 1U) << "only the countdown while the results show";
}

// A zone packet's id and corners; the default box stands off the map's
// origin.
Bytes zone_corners(std::uint8_t id,
                   std::array<std::int16_t, 6> corners = {89, 99, 49, 91, 101, 51}) {
    Bytes out{id};
    for (const std::int16_t v : corners)
        testing::wire::u16(out, static_cast<std::uint16_t>(v));
    return out;
}

// The server's zone of these corners in red for every team, with its icon.
Bytes red_zone(std::array<std::int16_t, 6> corners) {
    Bytes zone = zone_corners(43, corners);
    zone.insert(zone.begin() + 1, {1, 0, 0, 200});  // icon kind, blue, green, red
    zone.insert(zone.end(), {64, 0, 1, 0});         // value 1.0, second byte, flag
    return zone;
}

TEST_F(NativeFrontendWorldLabels, TheLiveZonesAnimateInAndAreDroppedOnceCleared) {
    LoopbackMatch match;
    // A zone before the player, who stands at (128, 129, 205) looking along
    // +x, and one that the server clears again at once.
    const std::array<std::int16_t, 6> ahead{139, 128, 204, 141, 130, 206};
    const std::array<std::int16_t, 6> gone{0, 0, 0, 1, 1, 1};
    ASSERT_TRUE(match.feed({red_zone(ahead), red_zone(gone), zone_corners(44, gone)}));
    ASSERT_TRUE(match.impl.status_message.empty()) << match.impl.status_message;

    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE(match.client.tick());
    const LiveMatchState& live = match.impl.live_match;
    ASSERT_EQ(live.minimap_zones.size(), 1U) << "the cleared zone has faded out";
    const ObjectiveZoneAnimation& shown = live.minimap_zones.begin()->second.animation;
    EXPECT_GT(shown.scale, 0.0) << "the new zone popped in";

    ui::DrawList list;
    match.client.impl().overlays_room->append_world_labels_before_hud(list);
    ASSERT_EQ(list.size(), 1U);
    const auto& indicator = std::get<ui::SpriteDrawCommand>(list.commands()[0]);
    EXPECT_EQ(indicator.asset, "png/ui/base_icon.png");
    EXPECT_EQ(indicator.color, (ui::ColorRgba8{200, 0, 0, 255}));
}

// Each preview is the start-up screen its name asks for, opened over the
// settled main menu.
TEST(NativeFrontendParityFixtures, TheChatVoteAndEndOfGamePreviewsFillTheOverlays) {
    struct Case {
        std::string screen;
        std::function<void(const Impl&)> check;
    };
    const Case cases[] = {
        {"chat",
         [](const Impl& impl) {
             EXPECT_EQ(impl.overlays_room->chat_model().entries.size(), 3U);
             EXPECT_EQ(impl.overlays_room->chat_model().input, "Meet at the bridge");
         }},
        {"vote",
         [](const Impl& impl) {
             ASSERT_EQ(impl.overlays_room->vote_model().options.size(), 3U);
             EXPECT_TRUE(impl.overlays_room->vote_model().can_vote);
         }},
        {"scoreboard",
         [](const Impl& impl) {
             EXPECT_TRUE(impl.overlays_room->results_preview_frozen());
             EXPECT_TRUE(impl.overlays_room->view().parity_scoreboard);
             EXPECT_EQ(impl.world_room->view().map_name, "City Of Chicago");
             EXPECT_TRUE(impl.overlays_room->match_results_model().visible);
             EXPECT_NE(impl.live_match.roster.player(8), nullptr);
             const ChangeTeamServerState teams = impl.overlays_room->team_roster_state(false);
             EXPECT_EQ(teams.team1_name, "Blue");
             EXPECT_EQ(teams.team2_name, "Green");
             EXPECT_FALSE(teams.team1_players.empty());
             EXPECT_EQ(teams.score_limit, 200);
             EXPECT_TRUE(teams.team1_shows_limit && teams.team2_shows_limit);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        NativeFrontendConfig config = fixture_program().config();
        config.fixture_screen = c.screen;
        FrontendDriver driver(std::move(config));
        ASSERT_TRUE(driver.start());
        ASSERT_TRUE(driver.tick_until([&] { return driver.impl().fixture_screen_opened; }))
            << driver.impl().status_message;
        ASSERT_EQ(driver.screen(), FrontendScreen::GameHud);
        c.check(driver.impl());
    }
}

TEST(NativeFrontendLiveOverlays, EachServerPacketReachesItsOverlayOverTheLoopbackServer) {
    namespace wire = testing::wire;
    // The handshake's roster: the local player on team 2, "Other" (id 3) on team 3.
    LoopbackMatch match;
    ASSERT_TRUE(match.joined);
    LiveClient& client = match.client;
    const Impl& impl = match.impl;
    ASSERT_NE(impl.live_match.roster.player(3), nullptr);
    ASSERT_NE(impl.live_match.roster.player(local_id), nullptr);
    const auto step = [&] { return client.tick(); };

    Bytes zone = zone_corners(43);
    zone.insert(zone.begin() + 1, {1, 30, 20, 200});  // icon kind, blue, green, red
    zone.insert(zone.end(), {64, 0, 1, 0});           // value 1.0, second byte, flag
    // GenericVoteMessage: kind 0 starts a vote, 2 updates its counts, 3 ends it.
    const auto vote = [](std::uint8_t kind, std::uint32_t a_votes, const char* title) {
        Bytes out{47, 1, kind, 2, 0};
        for (const char* option : {"a", "b"}) {
            wire::text(out, option);
            wire::u32(out, option[0] == 'a' ? a_votes : 0);
        }
        wire::text(out, title);
        wire::text(out, "");
        out.push_back(7);  // change allowed, hidden after the cast, voting open
        return out;
    };
    Bytes rank_ups{66};
    wire::u32(rank_ups, 1);
    wire::u32(rank_ups, 3);
    wire::text(rank_ups, "100");
    wire::text(rank_ups, "250");
    const auto set_score = [](std::uint8_t scope, std::uint8_t target, std::uint32_t score) {
        Bytes out{85, scope, 0, target};
        wire::u32(out, score);
        return out;
    };
    const auto hud_texts = [&] {
        return drawn_texts(client.impl().world_room->tutorial_world_draw_list());
    };
    const TextLookup lookup = [&](std::string_view key) { return impl.localized_text(key); };
    // Whether the change-team screen draws the second team's join button.
    const auto second_team_button = [&] {
        const ui::DrawList list = ChangeTeamPresentation(lookup).build(
            impl.overlays_room->change_team_model(), {1280, 720});
        const double x = ChangeTeamMenuModel::bounds(ChangeTeamAction::Team2, false).x;
        return std::any_of(list.commands().begin(), list.commands().end(), [&](const auto& c) {
            const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&c);
            return sprite && sprite->asset.ends_with("button_large_left.png") &&
                   sprite->rect.x == x;
        });
    };

    // The change-team key opens the screen in play; the lock arrives while it
    // is open and takes the second team's button away. Escape closes it.
    const std::uint32_t change_team = client.key_of(settings::ControlAction::change_team);
    ASSERT_TRUE(client.tick_with({key_down(change_team)}));
    ASSERT_TRUE(client.tick_with({key_event(WindowEventType::key_up, change_team)}));
    ASSERT_TRUE(settle_screens(client.impl(), step));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::ChangeTeam);
    ASSERT_TRUE(second_team_button());
    ASSERT_TRUE(match.feed({Bytes{79, 3, 1}}));
    EXPECT_TRUE(client.tick_until([&] {
        return !impl.overlays_room->change_team_model().visible(ChangeTeamAction::Team2) &&
               !impl.overlays_room->change_team_model().enabled(ChangeTeamAction::Team2) &&
               !second_team_button();
    })) << "a locked team has no join button";
    ASSERT_TRUE(client.tick_with({key_down(scancode::escape)}));
    ASSERT_TRUE(settle_screens(client.impl(), step));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::GameHud);

    const std::uint32_t vote_key = client.key_of(settings::ControlAction::map_vote_1);
    struct Case {
        const char* name;
        std::vector<Bytes> packets;
        std::function<bool()> shown;
    };
    const Case cases[] = {
        {"a zone appears on the minimap",
         {zone},
         [&] {
             const auto& zones = impl.hud_room->view().minimap.zones;
             return zones.size() == 1 && zones[0].color == ui::ColorRgba8{200, 20, 30, 255};
         }},
        {"a cleared zone fades from the minimap",
         {zone_corners(44)},
         [&] {
             return impl.hud_room->view().minimap.zones.empty() &&
                    impl.live_match.minimap_zones.empty();
         }},
        {"scores show on the scoreboard the server holds open",
         {set_score(0, 2, 4321), set_score(1, 3, 987), {72, 1}},
         [&] {
             const std::string texts = hud_texts();
             return texts.find("4321") != std::string::npos &&
                    texts.find("987") != std::string::npos;
         }},
        {"a chat line shows in the chat layer",
         {wire::chat_message(3, 0, "hold the bridge")},
         [&] { return hud_texts().find("hold the bridge") != std::string::npos; }},
        {"a vote shows its title",
         {vote(0, 0, "Next map?")},
         [&] {
             return impl.overlays_room->vote_model().visible &&
                    hud_texts().find("Next map?") != std::string::npos;
         }},
        {"a cast reaches the server",
         {},
         [&] {
             if (!impl.overlays_room->vote_model().selected)
                 EXPECT_TRUE(client.tick_with({key_down(vote_key)}) &&
                             client.tick_with({key_event(WindowEventType::key_up, vote_key)}));
             const auto cast = match.server.wait_for(47, 0ms);
             return cast && cast->packet ==
                                Bytes{0x2F, 0x05, 0x01, 0x01, 0x00, 0x61, 0, 0, 0, 0, 0, 0, 0, 0};
         }},
        {"an update counts the votes",
         {vote(2, 3, "")},
         [&] {
             return impl.overlays_room->vote_model().options.size() == 2 &&
                    impl.overlays_room->vote_model().options[0].votes == 3;
         }},
        {"the result replaces the vote",
         {vote(3, 0, "Next map won")},
         [&] {
             return !impl.overlays_room->vote_model().running &&
                    hud_texts().find("Next map won") != std::string::npos;
         }},
        {"the results replace the HUD",
         {{72, 0},
          [] {
              Bytes stats{67};
              wire::u32(stats, 0);
              wire::u32(stats, 2);
              return stats;
          }(),
          {53}},
         [&] {
             return impl.overlays_room->match_results_model().visible &&
                    !impl.live_match.forced_scoreboard;
         }},
        {"rank ups and the result text join the results",
         {rank_ups, {73, 1, 0, 0}},
         [&] {
             return impl.overlays_room->match_results_model().rank_ups_received &&
                    impl.overlays_room->match_results_model().text_message ==
                        std::optional<std::uint8_t>{1};
         }},
        {"the end of the map keeps the results",
         {{52}},
         [&] {
             return impl.live_match.map_ended && impl.overlays_room->match_results_model().visible;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(match.feed(c.packets)) << impl.status_message;
        EXPECT_TRUE(client.tick_until(c.shown, true, std::chrono::seconds(20)))
            << impl.status_message;
        EXPECT_TRUE(impl.status_message.empty()) << impl.status_message;
    }
}

}  // namespace
}  // namespace quarrion::frontend
