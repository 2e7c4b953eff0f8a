// The real client in the scripted window on the stand-in online world, one
// client a walk: a guest of the service, the server browser and quick play
// on the listed match, the Steam friends' match and the boards. The world is
// started as scripts/run.sh --fixture-assets starts it
// (tests/support/stand_in_world.h); each walk's screens are read back from
// Xvfb and written as PNGs (to QUARRION_SCREENSHOT_DIR when it is set), and
// no secret it handed out may reach the world's logs or the client's output.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frontend/localization/english_text.h"
#include "frontend/match/retail_progression.h"
#include "frontend/screens/identity/identity_presentation.h"
#include "frontend/screens/join/join_match_menu_model.h"
#include "frontend/screens/join/join_match_presentation.h"
#include "frontend/screens/join/server_browser_model.h"
#include "frontend/screens/join/server_browser_presentation.h"
#include "frontend/screens/leaderboard/leaderboard_presentation.h"
#include "frontend/screens/menus/main_menu_presentation.h"
#include "frontend/screens/menus/quick_play_presentation.h"
#include "frontend/screens/profile/player_profile_menu_model.h"
#include "frontend/screens/profile/player_profile_presentation.h"
#include "tests/apps/client_walk.h"
#include "tests/apps/join_walk.h"
#include "tests/support/process.h"
#include "tests/support/stand_in_world.h"
#include "tests/support/temp_dir.h"
#include "tests/support/walk_screen.h"
#include "tests/support/x_screen.h"

namespace quarrion {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::centre_of;
using testing::click_on;
using testing::draws_text;
using testing::in_order;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::StandInWorld;
using testing::TempDir;
using testing::text_rect;
using walk::browser_with;

constexpr platform::WindowExtent window{testing::walk_window_width, testing::walk_window_height};

ui::DrawList main_menu(const std::string& player) {
    return frontend::MainMenuPresentation::build(frontend::MainMenuModel{}, {window, player, 1000});
}

ui::DrawList identity_screen(const frontend::IdentityMenuModel& model = {}) {
    return frontend::IdentityPresentation::build(model, {window, 1000});
}

// The gates WorldWalk::run opens once the display shows the screen: the
// sign-in form (after the boot screen, which takes long on a busy machine)
// and the main menu, each with its buttons where they take clicks.
constexpr std::string_view form_drawn = "identity drawn";
constexpr std::string_view menu_drawn = "main menu drawn";

// A click once the menus take it, their screen at rest.
std::string settled(const std::string& click) {
    return "0 wait menus\n0 " + click + "\n";
}

// The gate WorldWalk::run() opens once the server browser has said it draws
// this server chosen.
std::string chosen(std::string_view server) {
    return "chosen " + std::string(server);
}

// PLAY AS GUEST once the form is drawn and takes clicks, then the main menu
// once it is drawn.
std::string as_guest(const testing::ScriptGates& gates) {
    return gates.hold(form_drawn) + settled(click_on(identity_screen(), "PLAY AS GUEST")) +
           gates.hold(menu_drawn);
}

// JOIN MATCH once the main menu is drawn, then the join menu's SERVER
// BROWSER, each once its screen takes clicks.
std::string into_the_browser(const testing::ScriptGates& gates) {
    const ui::DrawList join = frontend::JoinMatchPresentation{}.build(
        frontend::JoinMatchMenuModel{}, {{window.width, window.height}, 1000});
    return gates.hold(menu_drawn) + settled(click_on(main_menu("Player"), "JOIN_MATCH")) +
           gates.hold("join_match") + settled(click_on(join, "SERVER_BROWSER"));
}

class WorldWalk : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (Xvfb)";
        program = temp.make_dir("fixture client");
        const std::string laid_out = testing::lay_out_fixture_client(program);
        ASSERT_TRUE(laid_out.empty()) << laid_out;
        // Its matches are played as on a slow laptop: a world drawn in
        // software at full settings keeps a core busy for what the walk
        // reads (the menus and the HUD), which any settings draw.
        testing::play_at_lowest_graphics(program);
        shots = testing::walk_screenshot_dir(temp);
    }

    void TearDown() override {
        if (!world) return;
        const std::string written = world->logs() + client_output;
        EXPECT_TRUE(testing::leaked_secrets(secrets, written).empty())
            << "a secret reached the world's logs or the client's output";
    }

    // The world, with its listed match only for a walk that plays it.
    void start_world(StandInWorld::Match match,
                     StandInWorld::Steam steam = StandInWorld::Steam::off) {
        world = std::make_unique<StandInWorld>(StandInWorld::Scheme::https, steam, program, match);
        if (steam == StandInWorld::Steam::on)
            fs::copy_file(testing::bin_dir() / "stand-in-steam" / "libsteam_api.so",
                          program / "libsteam_api.so");
    }

    // The client on the world, its input the script, until `stop_when`
    // holds (or the script's quit). The gates are closed at the start; each
    // screen the client goes to opens its gate, and so do the sign-in form
    // and the main menu once they are drawn (form_drawn, menu_drawn).
    ProcessResult run(std::string_view script,
                      std::function<bool(const ProcessResult&)> stop_when = {}) {
        gates.close_all();
        const ui::DrawList form = identity_screen();
        const ui::DrawList menu = main_menu("Player");
        const auto drawn = [&](const std::string& err, std::string_view gate,
                               std::string_view screen, const ui::DrawList& list,
                               std::string_view text) {
            if (gates.is_open(gate) || testing::current_screen(err) != screen) return;
            // Each look is only read; the one that opens the gate is written
            // once it is open, while the client goes on.
            const auto picture = look();
            if (!picture || !draws_text(*picture, list, text)) return;
            gates.open(gate);
            testing::write_png(*picture, shots / (std::string(gate) + ".png"));
        };
        ProcessOptions options;
        options.working_dir = temp.path();
        options.set_env = {{"HOME", temp.make_dir("home").string()},
                           {"XDG_DATA_HOME", temp.make_dir("data").string()},
                           {"ALSOFT_DRIVERS", "null"},
                           {"QUARRION_INPUT_SCRIPT", temp.write("script.txt", script).string()}};
        for (const char* name :
             {"ZHQ_EMBERLINE_API_BASE", "QUARRION_SCORE_SERVICE_ORIGIN",
              "QUARRION_BLOB_STORE_ORIGIN", "QUARRION_CA_FILE", "QUARRION_STAND_IN_STEAM"})
            if (const std::string value = world->variable(name); !value.empty())
                options.set_env[name] = value;
        options.timeout = testing::window_deadline;
        walk::StepClock steps;
        options.stop_when = [&](const ProcessResult& so_far) {
            steps.trace(so_far.err);
            gates.open_screens(so_far.err);
            drawn(so_far.err, form_drawn, "identity", form, "PLAY AS GUEST");
            drawn(so_far.err, menu_drawn, "main_menu", menu, "JOIN_MATCH");
            gates.open_loading_ready(so_far.err);
            constexpr std::string_view selected = "[browser] selected ";
            for (std::size_t at = so_far.err.find(selected); at != std::string::npos;
                 at = so_far.err.find(selected, at + 1))
                if (const std::size_t end = so_far.err.find('\n', at); end != std::string::npos)
                    gates.open(chosen(
                        so_far.err.substr(at + selected.size(), end - at - selected.size())));
            const bool stop = stop_when && stop_when(so_far);
            if (stop) steps.stopping();
            return stop;
        };
        ProcessResult result = run_process(program / "QuarrionClient", {}, options);
        steps.ended(result);
        client_output += result.out + result.err;
        return result;
    }

    // The one client's window as the display shows it, not written.
    std::optional<testing::ScreenPicture> look() const {
        const std::vector<pid_t> client = testing::processes_of(program / "QuarrionClient");
        if (client.size() != 1) return std::nullopt;
        return testing::capture_window(window.width, window.height, client.front());
    }

    // The screen, looked at until one of the `states` of its draw list has
    // every text drawn, or a few seconds pass (a screen slides in, and its
    // answers come over the network); the last look is written as
    // "<name>.png".
    bool shows(const std::string& name, const std::vector<ui::DrawList>& states,
               const std::vector<std::string>& texts) const {
        std::optional<testing::ScreenPicture> picture;
        bool drawn = false;
        for (int frame = 0; frame < 60 && !drawn; ++frame) {
            if (frame > 0) std::this_thread::sleep_for(100ms);
            picture = look();
            drawn = picture && std::ranges::any_of(states, [&](const ui::DrawList& list) {
                        return std::ranges::all_of(texts, [&](const std::string& text) {
                            return draws_text(*picture, list, text);
                        });
                    });
        }
        if (picture) testing::write_png(*picture, shots / (name + ".png"));
        return drawn;
    }

    TempDir temp;
    fs::path program;
    fs::path shots;
    std::unique_ptr<StandInWorld> world;
    std::set<std::string> secrets;
    std::string client_output;
    testing::ScriptGates gates{temp / "gates"};
};

TEST_F(WorldWalk, TheBrowserListsTheWorldsMatchWithALoopbackPingAndConnectSpawnsInIt) {
    start_world(StandInWorld::Match::listed);
    ASSERT_FALSE(world->match().empty()) << "QuarrionStandInServer is built";
    frontend::ServerBrowserEntry listed;
    listed.name = "Stand-in match";
    listed.ping_ms = 65'000;
    listed.players = 4;
    listed.max_players = 16;
    listed.map = "AncientEgypt";
    listed.host = "127.0.0.1";
    listed.port = 27015;
    const std::vector<ui::DrawList> browser =
        browser_with(frontend::ServerBrowserSource::internet, listed);
    bool listed_drawn = false;
    bool ping_unknown = true;
    bool playing = false;
    // Once the list is drawn, its row and CONNECT, then the loading
    // screen's START once the map is in, the first team and class.
    const std::string script = as_guest(gates) + into_the_browser(gates) + gates.hold("listed") +
                               settled(click_on(browser.front(), "Stand-in match")) +
                               gates.hold(chosen("Stand-in match")) +
                               settled(click_on(browser.back(), "CONNECT")) +
                               testing::into_the_spawn(gates, 1) + "60000 quit\n";
    const ProcessResult result = run(script, [&](const ProcessResult& so_far) {
        if (so_far.err.find("[nav] server_browser\n") == std::string::npos) return false;
        if (!listed_drawn) {
            listed_drawn = shows("world_browser", browser, {"Stand-in match"});
            const auto picture = testing::capture_client(program, shots, "world_browser");
            // Five figures leave more ink in the ping's box than a word's bar
            // for five letters: a loopback ping's one or two figures do not.
            ping_unknown =
                picture &&
                std::any_of(browser.begin(), browser.end(), [&](const ui::DrawList& list) {
                    return testing::text_ink(*picture, list, "65000") > 40;
                });
            if (!listed_drawn) return true;
            gates.open("listed");
        }
        if (so_far.err.find("[nav] game_hud\n") == std::string::npos) return false;
        playing = testing::capture_client(program, shots, "world_match_hud").has_value();
        return true;
    });
    EXPECT_TRUE(listed_drawn) << result.err;
    EXPECT_FALSE(ping_unknown) << "the ping column holds a measured figure, not 65000";
    EXPECT_TRUE(in_order(result.err,
                         {"[nav] server_browser\n", "[nav] game_loading\n", "[nav] game_hud\n"}))
        << result.err;
    EXPECT_TRUE(playing) << "spawned in the listed match";
}

// Ash Wren, a Steam friend, plays in the listed match: her connect text
// names its address, so the FRIENDS source shows that server as listed (its
// players and map) and CONNECT spawns in it.
TEST_F(WorldWalk, TheFriendsSourceListsTheSteamFriendsMatchAndConnectsToIt) {
    start_world(StandInWorld::Match::listed, StandInWorld::Steam::on);
    ASSERT_FALSE(world->match().empty()) << "QuarrionStandInServer is built";
    frontend::ServerBrowserEntry friends_match;
    friends_match.name = "Stand-in match";
    friends_match.players = 4;
    friends_match.human_players = 4;  // the list counts no bots apart
    friends_match.max_players = 16;
    friends_match.map = "AncientEgypt";
    friends_match.host = "127.0.0.1";
    friends_match.port =
        static_cast<std::uint16_t>(std::stoi(world->match().substr(world->match().rfind(':') + 1)));
    friends_match.friend_server = true;
    const std::vector<ui::DrawList> browser =
        browser_with(frontend::ServerBrowserSource::friends, friends_match);
    const std::string players = frontend::server_browser_player_text(
        friends_match.players, friends_match.human_players, friends_match.max_players);
    // The source's left arrow twice: from the internet past the local
    // network to the friends, each once the browser has said it draws the
    // source before; once the row is drawn, the row and CONNECT, then the
    // loading screen's START once the map is in, the first team and class.
    const std::string left = "0 wait menus\n0 click 154 106\n";
    const std::string script =
        into_the_browser(gates) + gates.hold("server_browser") + gates.hold("internet source") +
        left + gates.hold("local network source") + left + gates.hold("friends listed") +
        settled("click 200 200") + gates.hold(chosen("Stand-in match")) +
        settled(click_on(browser.back(), "CONNECT")) + testing::into_the_spawn(gates, 1) +
        "60000 quit\n";
    bool listed_drawn = false;
    bool playing = false;
    const ProcessResult result = run(script, [&](const ProcessResult& so_far) {
        for (const auto& [gate, line] :
             {std::pair{"internet source", "[browser] source INTERNET_ALL\n"},
              std::pair{"local network source", "[browser] source LOCAL\n"}})
            if (so_far.err.find(line) != std::string::npos) gates.open(gate);
        if (!listed_drawn) {
            if (so_far.err.find("friends in a joinable match: ") == std::string::npos) return false;
            listed_drawn = shows("world_browser_friends", browser,
                                 {"Stand-in match", players, "AncientEgypt"});
            if (!listed_drawn) return true;
            gates.open("friends listed");
        }
        if (so_far.err.find("[nav] game_hud\n") == std::string::npos) return false;
        playing = testing::capture_client(program, shots, "world_friends_match_hud").has_value();
        return true;
    });
    EXPECT_TRUE(result.err.find("friends in a joinable match: 1 of 2") != std::string::npos)
        << result.err;
    EXPECT_TRUE(listed_drawn) << "the friend's match is the listed server's row, with " << players
                              << ": " << result.err;
    EXPECT_TRUE(in_order(result.err,
                         {"[nav] server_browser\n", "[nav] game_loading\n", "[nav] game_hud\n"}))
        << result.err;
    EXPECT_TRUE(playing) << "spawned in the friend's match";
}

TEST_F(WorldWalk, PlayAsGuestWhileTheServiceRunsIsAGuestOfTheService) {
    start_world(StandInWorld::Match::none);
    const ui::DrawList menu = main_menu("Player");
    bool menu_drawn = false;
    const ProcessResult result =
        run(as_guest(gates) + "60000 quit\n", [&](const ProcessResult& so_far) {
            if (so_far.err.find("[nav] main_menu\n") == std::string::npos) return false;
            menu_drawn = shows("world_guest_main_menu", {menu}, {"JOIN_MATCH", "CREATE_MATCH"});
            return true;
        });
    EXPECT_TRUE(in_order(result.err, {"[nav] identity\n", "[nav] main_menu\n"})) << result.err;
    EXPECT_EQ(result.err.find("playing as an offline guest"), std::string::npos)
        << "the service was reached: " << result.err;
    EXPECT_NE(world->logs().find("/guest"), std::string::npos) << "the service made the guest";
    EXPECT_TRUE(menu_drawn);
}

TEST_F(WorldWalk, ANewAccountSignsUpSignsOutAndSignsInAgain) {
    start_world(StandInWorld::Match::none);
    const std::string name = "walker_seven";
    const std::string password = "Ql9v-river-stone-passphrase";
    secrets.insert(password);
    frontend::IdentityMenuModel recovery;
    recovery.show_recovery_code("ABCD-EF01-2345-6789");
    const ui::DrawList form = identity_screen();
    const ui::DrawList code_shown = identity_screen(recovery);
    const ui::DrawList menu = main_menu(name);
    const ui::Rect username = frontend::IdentityMenuModel::username_bounds();
    const ui::Rect password_field = frontend::IdentityMenuModel::password_bounds();
    // Each step waits for its screen: the form (once the boot screen has
    // gone), the recovery code, the main menu and the form again after the
    // sign-out, which keeps the username in it, so the sign-in types the
    // password only; each click once the screen takes it.
    std::string script = gates.hold(form_drawn) + walk::type_into(username, name) +
                         walk::type_into(password_field, password) +
                         settled(click_on(form, "REGISTER"));
    script += gates.hold("code drawn") + settled(click_on(code_shown, "CONTINUE"));
    script += gates.hold(menu_drawn) + settled(click_on(menu, "LOGOUT"));
    script += gates.hold("form again") + walk::type_into(password_field, password) +
              settled(click_on(form, "SIGN IN")) + "60000 quit\n";
    bool code_drawn = false;
    bool name_drawn = false;
    const ProcessResult result = run(script, [&](const ProcessResult&) {
        if (!code_drawn && gates.is_open("identity") && !gates.is_open("main_menu")) {
            // The code's own heading, not only the place of its CONTINUE.
            const auto picture =
                testing::capture_client(program, shots, "world_sign_up_recovery_code");
            code_drawn = picture && draws_text(*picture, code_shown, "CONTINUE") &&
                         draws_text(*picture, code_shown, "SAVE YOUR RECOVERY CODE");
            if (code_drawn) gates.open("code drawn");
        }
        if (!gates.is_open("identity 2")) return false;
        if (!gates.is_open("form again")) {
            const auto picture = testing::capture_client(program, shots, "world_signed_out");
            if (picture && draws_text(*picture, form, "SIGN IN")) gates.open("form again");
        }
        if (!gates.is_open("main_menu 2")) return false;
        name_drawn = shows("world_signed_in_again", {menu}, {name});
        return true;
    });
    EXPECT_TRUE(in_order(result.err, {"[nav] identity\n", "[nav] main_menu\n", "[nav] identity\n",
                                      "[nav] main_menu\n"}))
        << result.err;
    EXPECT_TRUE(code_drawn) << "the recovery code's screen came after the sign-up: " << result.err;
    EXPECT_TRUE(name_drawn) << "the main menu names the account";
}

TEST_F(WorldWalk, RandomMatchJoinsTheListedMatch) {
    start_world(StandInWorld::Match::listed);
    ASSERT_FALSE(world->match().empty()) << "QuarrionStandInServer is built";
    const ui::DrawList join = frontend::JoinMatchPresentation{}.build(
        frontend::JoinMatchMenuModel{}, {{window.width, window.height}, 1000});
    const ui::DrawList quick_play = frontend::QuickPlayPresentation::build(
        frontend::QuickPlayMenuModel{},
        {static_cast<std::int32_t>(window.width), static_cast<std::int32_t>(window.height), 1000});
    // The playlists' panel while the search the screen starts runs: its
    // status line says so.
    frontend::QuickPlayMenuModel searching;
    searching.set_network_available(true);
    (void)searching.begin_search();
    const ui::DrawList search_running = frontend::QuickPlayPresentation::build(
        searching,
        {static_cast<std::int32_t>(window.width), static_cast<std::int32_t>(window.height), 1000});
    // Each click once its screen takes it: JOIN MATCH, PUBLIC MATCH, then
    // RANDOM and START GAME once the playlists are drawn and the search has
    // ended (START GAME waits for a server the search found), a player's
    // moment apart (two clicks of one frame are not taken as two).
    const std::string script =
        as_guest(gates) + settled(click_on(main_menu("Player"), "JOIN_MATCH")) +
        gates.hold("join_match") + settled(click_on(join, "PUBLIC_MATCH")) +
        gates.hold("search ended") + settled(click_on(quick_play, "RANDOM")) + "300 " +
        click_on(quick_play, "START_GAME") + "\n" + testing::into_the_spawn(gates, 1) +
        "60000 quit\n";
    bool quick_play_drawn = false;
    const ProcessResult result = run(script, [&](const ProcessResult& so_far) {
        if (!quick_play_drawn && so_far.err.find("[nav] public_match\n") != std::string::npos)
            quick_play_drawn = shows("world_quick_play", {quick_play}, {"RANDOM"});
        if (quick_play_drawn && !gates.is_open("search ended")) {
            const auto picture = testing::capture_client(program, shots, "world_quick_play");
            if (picture && draws_text(*picture, quick_play, "RANDOM") &&
                !draws_text(*picture, search_running, "SEARCHING_FOR_PUBLIC_MATCH"))
                gates.open("search ended");
        }
        if (so_far.err.find("[nav] game_hud\n") == std::string::npos) return false;
        (void)testing::capture_client(program, shots, "world_random_match");
        return true;
    });
    EXPECT_TRUE(quick_play_drawn);
    EXPECT_TRUE(
        in_order(result.err, {"[nav] public_match\n", "[nav] game_loading\n", "[nav] game_hud\n"}))
        << result.err;
}

TEST_F(WorldWalk, TheLeaderboardShowsTheSeededPlayers) {
    frontend::LeaderboardMenuModel model;
    const std::optional<frontend::LeaderboardRequest> request = model.take_request();
    ASSERT_TRUE(request);
    const std::vector<std::string> seeded = {"Ashgrove", "Mirelight", "Quillon"};
    std::vector<frontend::LeaderboardRow> rows;
    const std::size_t columns = frontend::leaderboard_definition(request->type).stat_columns();
    for (std::size_t i = 0; i < seeded.size(); ++i)
        rows.push_back({i + 1, static_cast<std::uint32_t>(i + 1), seeded[i],
                        std::vector<std::string>(columns)});
    model.complete(*request, rows);
    frontend::LeaderboardPresentationContext context;
    context.width = static_cast<std::int32_t>(window.width);
    context.height = static_cast<std::int32_t>(window.height);
    // Plain, and with the pointer over each row.
    std::vector<ui::DrawList> boards = {frontend::LeaderboardPresentation{}.build(model, context)};
    for (std::size_t i = 0; i < seeded.size(); ++i) {
        model.hover_row(i);
        boards.push_back(frontend::LeaderboardPresentation{}.build(model, context));
    }
    // The LEADERBOARD tile, canvas (402, 445, 64, 64): its label is part of
    // its picture.
    start_world(StandInWorld::Match::none);
    const std::string script = as_guest(gates) + settled("click 434 477") + "60000 quit\n";
    bool board_drawn = false;
    const ProcessResult result = run(script, [&](const ProcessResult& so_far) {
        if (so_far.err.find("[nav] leaderboard\n") == std::string::npos) return false;
        board_drawn = shows("world_leaderboard", boards, {"Ashgrove", "Mirelight"});
        return true;
    });
    EXPECT_TRUE(board_drawn) << result.err;
}

// A seeded player's profile from the leaderboard: the first click on their
// row selects it, the second opens their profile, which shows their name and
// the kill/death ratio of their seeded kills (412) and deaths (198).
TEST_F(WorldWalk, ASeededPlayersProfileOpensFromTheirLeaderboardRow) {
    frontend::LeaderboardMenuModel board;
    const std::optional<frontend::LeaderboardRequest> request = board.take_request();
    ASSERT_TRUE(request);
    const std::size_t columns = frontend::leaderboard_definition(request->type).stat_columns();
    board.complete(*request, {{101, 1, "Ashgrove", std::vector<std::string>(columns)}});
    frontend::LeaderboardPresentationContext board_context;
    board_context.width = static_cast<std::int32_t>(window.width);
    board_context.height = static_cast<std::int32_t>(window.height);
    const ui::DrawList board_drawn =
        frontend::LeaderboardPresentation{}.build(board, board_context);

    frontend::PlayerProfileMenuModel profile(101);
    const std::optional<frontend::PlayerProfileRequest> load = profile.take_request();
    ASSERT_TRUE(load);
    ASSERT_TRUE(profile.complete(*load, frontend::build_retail_player_profile(
                                            "Ashgrove", {{1, {412, 412}}, {220, {198, 198}}})));
    frontend::PlayerProfilePresentationContext context;
    context.width = static_cast<std::int32_t>(window.width);
    context.height = static_cast<std::int32_t>(window.height);
    context.kill_death_label = frontend::english_text("KILL_DEATH_RATIO");
    context.level_label = frontend::english_text("LEVEL");
    const ui::DrawList shown = frontend::PlayerProfilePresentation::build(profile, context);
    const std::string ratio = context.kill_death_label + ": 2.081";

    // The row is double-clicked once the board has drawn it.
    start_world(StandInWorld::Match::none);
    const std::string row = click_on(board_drawn, "Ashgrove");
    const std::string script = as_guest(gates) + settled("click 434 477") +
                               gates.hold("board seen") + "500 " + row + "\n250 " + row +
                               "\n60000 quit\n";
    bool board_drawn_ok = false;
    bool profile_drawn = false;
    const ProcessResult result = run(script, [&](const ProcessResult& so_far) {
        if (so_far.err.find("[nav] leaderboard\n") == std::string::npos) return false;
        if (!board_drawn_ok) {
            board_drawn_ok = shows("world_profile_board", {board_drawn}, {"Ashgrove"});
            if (!board_drawn_ok) return true;
            gates.open("board seen");
        }
        if (so_far.err.find("[nav] player_profile\n") == std::string::npos) return false;
        // Its buttons first: the board's header has ink where the name and
        // the ratio go.
        profile_drawn =
            shows("world_seeded_profile", {shown}, {"CANCEL", "ACHIEVEMENTS", "Ashgrove", ratio});
        return true;
    });
    EXPECT_TRUE(board_drawn_ok) << result.err;
    EXPECT_TRUE(in_order(result.err, {"[nav] leaderboard\n", "[nav] player_profile\n"}))
        << result.err;
    EXPECT_TRUE(profile_drawn) << "the profile names Ashgrove and shows " << ratio;
}

}  // namespace
}  // namespace quarrion
