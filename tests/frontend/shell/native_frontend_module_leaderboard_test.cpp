// The leaderboard on the frontend object against a loopback HTTPS score
// service with a test CA: the rows a page gives, the one request waiting
// behind the running one, failures in the status line, and the screen's
// clicks and hover on its shared layouts.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/input/scancodes.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/scores/scores_room.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/loopback_identity.h"
#include "tests/support/https_server.h"

namespace quarrion::frontend {
namespace {
namespace leaderboard_test {

using namespace shell_fixture;
using testing::HttpsServer;
using testing::ServerScheme;

// One service row: id, name, [score pair], {stat: pair}, rank.
std::string record(std::uint64_t id, const std::string& name, double total,
                   const std::string& stats, std::uint32_t rank) {
    return "[" + std::to_string(id) + ",\"" + name + "\",[0," + std::to_string(total) + "]," +
           stats + "," + std::to_string(rank) + "]";
}

// The leaderboard's button on the main menu.
constexpr std::string_view leaderboard_button = "png/ui/icons/icon_leaderboards.png";

// A frontend whose player signs in on the identity screen at a loopback
// identity service, with the score services at `server` in its
// configuration, asked through the frontend's own fetch unless a failure is
// armed. The accounts it signs in carry no score account in their ids, so
// the local board finds the player's own by name.
struct LeaderboardFrontend {
    explicit LeaderboardFrontend(const HttpsServer& server) {
        NativeFrontendConfig config = address.program.config();
        config.identity_state_path = identity.state_path();  // nobody has signed in yet
        config.leaderboard_url = server.url("/leaderboard");
        config.profile_url = server.url("/profile");
        config.ca_file = server.ca_file().string();
        auto stand_ins = std::make_shared<FrontendStandIns>();
        stand_ins->leaderboard_fetcher = [this](const ScoresRoom::LeaderboardQuery& query) {
            if (throw_next.exchange(false)) {
                released.wait();
                throw std::runtime_error("out of memory");
            }
            return ScoresRoom::fetch_leaderboard_page(query);
        };
        config.stand_ins = std::move(stand_ins);
        driver = std::make_unique<FrontendDriver>(std::move(config));
    }
    // Started, and signed in as `nickname` on the identity screen's form.
    bool start(const std::string& nickname) { return driver->start() && sign_in_as(nickname); }
    // The identity service answers the form's sign-in with `nickname`'s
    // session, then the form is filled and sent. The form keeps the name
    // typed at the last sign-in here: the password is all there is to type.
    bool sign_in_as(const std::string& nickname) {
        nlohmann::json checked = LoopbackIdentity::session(nickname, "account-" + nickname);
        checked["authenticated"] = true;
        identity.server.set_routes(
            {{"/api/auth/login",
              LoopbackIdentity::route(LoopbackIdentity::session(nickname, "account-" + nickname))},
             {"/api/auth/me", LoopbackIdentity::route(checked)}});
        const bool remembered = driver->impl().identity_room->view().menu.username() == typed_name;
        const bool signed_in =
            remembered ? driver->click_text("Password") && driver->type_text("secret") &&
                             driver->click_text("SIGN IN") &&
                             driver->tick_until([&] { return identity_ready(driver->impl()); }) &&
                             driver->settle()
                       : driver->sign_in(typed_name, "secret");
        if (!signed_in)
            ADD_FAILURE() << "the sign-in as " << nickname << " ended on "
                          << driver->impl().identity_room->view().menu.error() << " "
                          << driver->words();
        return signed_in && driver->impl().config.player_name == nickname;
    }
    // Back to the main menu from the screen on top.
    bool to_main_menu() {
        for (int back = 0; back < 4 && driver->screen() != FrontendScreen::MainMenu; ++back)
            if (!driver->press_key_settled(scancode::escape)) return false;
        return driver->screen() == FrontendScreen::MainMenu;
    }
    // LOG OUT on the main menu, then, once the sign-out has ended, another
    // account signed in on the form.
    bool sign_out_and_in_as(const std::string& nickname) {
        return to_main_menu() && driver->click_main_menu(MainMenuAction::logout) &&
               driver->tick_until([&] {
                   return driver->screen() == FrontendScreen::Identity &&
                          !driver->impl().identity_room->view().menu.busy();
               }) &&
               sign_in_as(nickname);
    }
    // The leaderboard opened from the main menu, as its button opens it.
    bool open() {
        return to_main_menu() && driver->click_sprite(leaderboard_button) &&
               driver->screen() == FrontendScreen::Leaderboard;
    }
    // A scope picked from the scope box's list, which asks the service for
    // its board.
    bool pick_scope(LeaderboardScope scope) {
        return driver->settle() && driver->click_design_point(350, 115) &&
               driver->click_design_point(350, 131 + 20 * static_cast<float>(scope) + 5) &&
               board().selected_scope() == scope;
    }
    // Ticks until the running task's answer has been taken.
    void finish() {
        ASSERT_TRUE(scores().view().leaderboard_task.valid());
        scores().view().leaderboard_task.wait();
        ASSERT_TRUE(driver->tick());
    }
    // The next fetch waits for `release`, then throws "out of memory".
    void arm_throw(std::shared_future<void> release) {
        released = std::move(release);
        throw_next = true;
    }
    const ScoresRoom& scores() const { return *driver->impl().scores_room; }
    const LeaderboardMenuModel& board() const { return scores().view().leaderboard; }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const LeaderboardRow& row : board().rows())
            out.push_back(row.name);
        return out;
    }

    std::shared_future<void> released;
    std::atomic<bool> throw_next{false};
    // What the form is given as the player's name; the service answers
    // with the account the test chose.
    const std::string typed_name = "player";
    LoopbackIdentity identity;
    const IdentityAddress address{identity.server.url("")};
    std::unique_ptr<FrontendDriver> driver;
};

// A frontend whose player signs in on the identity screen as "Me" (score
// account 4021) at a loopback identity service, with the score service's
// addresses at `server` in its configuration.
struct SignedInLeaderboard {
    explicit SignedInLeaderboard(const HttpsServer& server,
                                 std::optional<std::string> fixture_screen = std::nullopt) {
        nlohmann::json checked = LoopbackIdentity::session("Me", "4021");
        checked["authenticated"] = true;
        identity.server.set_routes(
            {{"/api/auth/login", LoopbackIdentity::route(LoopbackIdentity::session("Me", "4021"))},
             {"/api/auth/me", LoopbackIdentity::route(checked)}});
        NativeFrontendConfig config = address.program.config();
        config.identity_state_path = identity.state_path();  // nobody has signed in yet
        config.leaderboard_url = server.url("/leaderboard");
        config.profile_url = server.url("/profile");
        config.ca_file = server.ca_file().string();
        config.fixture_screen = std::move(fixture_screen);
        driver = std::make_unique<FrontendDriver>(std::move(config));
    }
    // Started, and signed in through the identity screen's form.
    bool start() { return driver->start() && driver->sign_in("ann", "secret"); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const LeaderboardRow& row : driver->impl().scores_room->view().leaderboard.rows())
            out.push_back(row.name);
        return out;
    }
    const LeaderboardMenuModel& board() const {
        return driver->impl().scores_room->view().leaderboard;
    }

    LoopbackIdentity identity;
    const IdentityAddress address{identity.server.url("")};
    std::unique_ptr<FrontendDriver> driver;
};

TEST(NativeFrontendLeaderboard, AGeneralPageBecomesRowsWithTheLocalNameAndRatios) {
    HttpsServer server(ServerScheme::https);
    const std::string page =
        R"({"leaderboard":[)" +
        record(4021, "svc-name", 1250.5, R"({"1":[0,30],"220":[0,12],"159":[0,3.14159]})", 1) +
        "," + record(8, "bob", 42.0000000001, R"({"1":[0,7],"220":[0,1]})", 2) + "," +
        record(9, "cy", 3, R"({"1":[0,5]})", 3) + "]}";
    server.set_routes({{"/leaderboard", {{"status", 200}, {"body", page}}}});
    SignedInLeaderboard f(server);
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.driver->click_sprite("png/ui/icons/icon_leaderboards.png"))
        << "the main menu draws the leaderboard's button";
    ASSERT_TRUE(
        f.driver->tick_until([&] { return f.board().state() != LeaderboardLoadState::loading; }));
    ASSERT_EQ(f.board().state(), LeaderboardLoadState::ready)
        << f.driver->impl().scores_room->view().load_failure;
    EXPECT_EQ(f.driver->screen(), FrontendScreen::Leaderboard);
    EXPECT_EQ(f.names(), (std::vector<std::string>{"Me", "bob", "cy"}));
    const auto values = [&](std::size_t i) { return f.board().rows()[i].values; };
    // TOTAL, kills, deaths, the ratio, wins, losses.
    EXPECT_EQ(values(0), (std::vector<std::string>{"1250.5", "30", "12", "2.5", "3.14", "0"}));
    EXPECT_EQ(values(1)[0], "42");
    EXPECT_EQ(values(1)[3], "7") << "one death divides nothing";
    EXPECT_EQ(values(2)[3], "5") << "no deaths stat";
    ASSERT_TRUE(f.driver->settle());
    const std::string drawn = f.driver->words();
    for (const char* shown : {"Me ", "bob ", "cy ", "1250.5 ", "2.5 ", "3.14 "})
        EXPECT_NE(drawn.find(shown), std::string::npos) << shown << " in " << drawn;
    std::vector<nlohmann::json> asked;
    for (const nlohmann::json& request : server.requests())
        if (request["path"] == "/leaderboard") asked.push_back(request);
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0]["method"], "POST");
    EXPECT_NE(asked[0]["body"].get<std::string>().find("sortid=201"), std::string::npos);
}

TEST(NativeFrontendLeaderboard, FailuresReachTheStatusLineAndTheQueuedRequestStillRuns) {
    HttpsServer server(ServerScheme::https);
    server.set_routes({{"/leaderboard", {{"status", 503}, {"body", "busy"}}}});
    // A player without a known account.
    LeaderboardFrontend f(server);
    ASSERT_TRUE(f.start("Ann"));
    ASSERT_TRUE(f.open());
    f.finish();
    EXPECT_EQ(f.board().state(), LeaderboardLoadState::failed);
    EXPECT_FALSE(f.scores().view().load_failure.empty());

    // The local board without a known account fails with the look-up's
    // reason: here the busy board the name is searched on.
    ASSERT_TRUE(f.pick_scope(LeaderboardScope::local));
    f.finish();
    EXPECT_NE(f.scores().view().load_failure, "");
    EXPECT_EQ(f.board().state(), LeaderboardLoadState::failed);
    EXPECT_TRUE(f.driver->tick_until_drawn("The leaderboard could not be loaded"))
        << f.driver->words();
    // Without a name either, the look-up refuses before any request; the
    // fetch the room runs says so.
    ScoresRoom::LeaderboardQuery nameless;
    nameless.request.scope = LeaderboardScope::local;
    nameless.leaderboard_url = server.url("/leaderboard");
    nameless.profile_url = server.url("/profile");
    nameless.ca_file = server.ca_file().string();
    const std::size_t asked = server.requests().size();
    EXPECT_EQ(ScoresRoom::fetch_leaderboard_page(nameless).error, "player name is empty");
    EXPECT_EQ(server.requests().size(), asked);

    // A task that throws fails its board with the reason instead of ending
    // the client, and the request queued behind it starts.
    std::promise<void> release;
    f.arm_throw(release.get_future().share());
    ASSERT_TRUE(f.pick_scope(LeaderboardScope::global));
    ASSERT_TRUE(f.open());  // reopened while it runs: waits behind it
    ASSERT_TRUE(f.scores().view().queued_leaderboard_request);
    server.set_routes({{"/leaderboard",
                        {{"status", 200},
                         {"body", R"({"leaderboard":[)" + record(5, "ann", 1, "{}", 1) + "]}"}}}});
    release.set_value();
    f.finish();
    EXPECT_EQ(f.scores().view().load_failure, "The leaderboard could not be loaded: out of memory");
    EXPECT_EQ(f.board().state(), LeaderboardLoadState::loading)
        << "the thrown request was no longer the board's";
    f.finish();
    EXPECT_EQ(f.board().state(), LeaderboardLoadState::ready);
    EXPECT_EQ(f.names(), std::vector<std::string>{"ann"});
}

TEST(NativeFrontendLeaderboard, AnIdFoundAfterASignOutIsNotTheNextPlayers) {
    // The general board the name search reads: Ann is 77, Bob 88.
    HttpsServer server(ServerScheme::https);
    const std::string page = R"({"leaderboard":[)" + record(77, "Ann", 2, "{}", 1) + "," +
                             record(88, "Bob", 1, "{}", 2) + "]}";
    const nlohmann::json answered = {{"/leaderboard", {{"status", 200}, {"body", page}}}};
    server.set_routes(answered);
    // The board of the id the last request asked for.
    const auto last_board = [&] { return server.requests().back()["body"].get<std::string>(); };
    LeaderboardFrontend f(server);
    ASSERT_TRUE(f.start("Ann"));
    ASSERT_TRUE(f.open());
    f.finish();
    // The local board needs the player's own id, found by name. The answers
    // are held back, so that Ann leaves while her look-up runs.
    nlohmann::json held = answered;
    held["/leaderboard"]["delay"] = 1;
    server.set_routes(held);
    ASSERT_TRUE(f.pick_scope(LeaderboardScope::local));
    ASSERT_TRUE(f.scores().view().leaderboard_task.valid());
    ASSERT_TRUE(f.sign_out_and_in_as("Bob"));  // Ann leaves while her look-up runs
    ASSERT_TRUE(f.driver->tick_until([&] { return !f.scores().view().leaderboard_task.valid(); }));
    EXPECT_NE(last_board().find("steamid=77"), std::string::npos) << "Ann's look-up ran";
    EXPECT_EQ(f.scores().own_score_account_id(), 0u) << "Ann's id is not Bob's";

    server.set_routes(answered);
    ASSERT_TRUE(f.open());  // the local board again
    f.finish();
    EXPECT_NE(last_board().find("steamid=88"), std::string::npos)
        << "Bob's board is looked up by his own name";
    EXPECT_EQ(f.scores().own_score_account_id(), 88u);

    // Found under the name still played, the id is kept.
    ASSERT_TRUE(f.sign_out_and_in_as("Ann"));
    ASSERT_TRUE(f.open());
    f.finish();
    EXPECT_NE(last_board().find("steamid=77"), std::string::npos);
    EXPECT_EQ(f.scores().own_score_account_id(), 77u);
}

TEST(NativeFrontendLeaderboard, ClicksSortSelectAndOpenTheDropdownsOnTheDrawnLayout) {
    HttpsServer server(ServerScheme::https);
    // The start-up screen of review builds: the leaderboard with its sample
    // page, the signed-in player's name on the first row.
    SignedInLeaderboard f(server, "leaderboard");
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.driver->tick_until([&] { return f.board().rows().size() == 12U; }));
    ASSERT_EQ(f.driver->screen(), FrontendScreen::Leaderboard);
    ASSERT_TRUE(f.driver->settle());
    EXPECT_EQ(f.names()[0], "Me");
    const LeaderboardGridLayout grid = leaderboard_grid_layout(
        f.board(), f.driver->impl().scores_room->leaderboard_context(800, 600, false));
    const ui::DrawRect name = grid.columns[1].rect;
    ASSERT_TRUE(f.driver->click_design_point(name.x + 5, name.y + 5));
    EXPECT_EQ(f.board().sorted_column(), 1U);
    EXPECT_EQ(f.names()[0], "Me") << "upper case sorts first";
    // The third visible row, then a hover one row lower.
    ASSERT_TRUE(f.driver->click_design_point(100, 150 + 25 * 3 + 5));
    EXPECT_EQ(f.board().selected_row(), 2U);
    ASSERT_TRUE(f.driver->move_to_design_point(100, 150 + 25 * 4 + 5));
    EXPECT_EQ(f.board().hovered_row(), 3U);
    // The type box opens its list; a click on the scope box closes it and
    // opens the scope list.
    ASSERT_TRUE(f.driver->click_design_point(40, 115));
    EXPECT_EQ(f.board().open_dropdown(), LeaderboardDropdown::type);
    ASSERT_TRUE(f.driver->move_to_design_point(100, 180));
    EXPECT_FALSE(f.board().hovered_row()) << "no hover under an open list";
    ASSERT_TRUE(f.driver->click_design_point(350, 115));
    EXPECT_EQ(f.board().open_dropdown(), LeaderboardDropdown::scope);
    // Picking the friends scope asks the service for it.
    ASSERT_TRUE(f.driver->click_design_point(350, 131 + 2 * 20 + 5));
    EXPECT_EQ(f.board().selected_scope(), LeaderboardScope::friends);
    EXPECT_EQ(f.board().state(), LeaderboardLoadState::loading);
    ASSERT_TRUE(f.driver->tick_until([&] {
        return f.board().state() != LeaderboardLoadState::loading;
    })) << "the friends board's answer is taken";
}

}  // namespace leaderboard_test
}  // namespace
}  // namespace quarrion::frontend
