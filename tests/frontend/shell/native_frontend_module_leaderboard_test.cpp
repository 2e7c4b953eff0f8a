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
using Impl = NativeFrontendModule::Impl;
using testing::HttpsServer;
using testing::ServerScheme;

// One service row: id, name, [score pair], {stat: pair}, rank.
std::string record(std::uint64_t id, const std::string& name, double total,
                   const std::string& stats, std::uint32_t rank) {
    return "[" + std::to_string(id) + ",\"" + name + "\",[0," + std::to_string(total) + "]," +
           stats + "," + std::to_string(rank) + "]";
}

struct LeaderboardFrontend : FrontendDriver {
    // Made for a player of this name.
    explicit LeaderboardFrontend(const HttpsServer& server,
                                 std::string player_name = NativeFrontendConfig{}.player_name)
        : FrontendDriver(config_of(server, std::move(player_name), this)) {}
    // The fixture program's configuration with the score services at `server`,
    // asked through the frontend's own fetch unless a failure is armed on
    // `self`.
    static NativeFrontendConfig config_of(const HttpsServer& server, std::string player_name,
                                          LeaderboardFrontend* self) {
        NativeFrontendConfig config = fixture_program().config();
        config.player_name = std::move(player_name);
        config.leaderboard_url = server.url("/leaderboard");
        config.profile_url = server.url("/profile");
        config.ca_file = server.ca_file().string();
        auto stand_ins = std::make_shared<FrontendStandIns>();
        stand_ins->leaderboard_fetcher = [self](const ScoresRoom::LeaderboardQuery& query) {
            if (self->throw_next.exchange(false)) {
                self->released.wait();
                throw std::runtime_error("out of memory");
            }
            return ScoresRoom::fetch_leaderboard_page(query);
        };
        config.stand_ins = std::move(stand_ins);
        return config;
    }
    // The next fetch waits for `release`, then throws "out of memory".
    void arm_throw(std::shared_future<void> release) {
        released = std::move(release);
        throw_next = true;
    }
    // Ticks the pump until the running task's answer has been taken.
    void finish() {
        ASSERT_TRUE(impl.scores_room->view().leaderboard_task.valid());
        impl.scores_room->view().leaderboard_task.wait();
        impl.scores_room->pump_leaderboard_request();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const LeaderboardRow& row : impl.scores_room->view().leaderboard.rows())
            out.push_back(row.name);
        return out;
    }

    std::shared_future<void> released;
    std::atomic<bool> throw_next{false};
    Impl& impl = shell();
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
    // A player without a name or a known account.
    LeaderboardFrontend f(server, "");
    f.impl.scores_room->open_leaderboard();
    f.finish();
    EXPECT_EQ(f.impl.scores_room->view().leaderboard.state(), LeaderboardLoadState::failed);
    EXPECT_FALSE(f.impl.scores_room->view().load_failure.empty());

    // The local board without a known account and without a name fails
    // with the look-up's reason, before any request.
    ASSERT_TRUE(f.impl.scores_room->select_leaderboard_scope(LeaderboardScope::local));
    f.impl.scores_room->dispatch_leaderboard_request();
    f.finish();
    EXPECT_EQ(f.impl.scores_room->view().load_failure, "player name is empty");
    EXPECT_EQ(f.impl.scores_room->view().leaderboard.state(), LeaderboardLoadState::failed);

    // A task that throws fails its board with the reason instead of ending
    // the client, and the request queued behind it starts.
    std::promise<void> release;
    f.arm_throw(release.get_future().share());
    ASSERT_TRUE(f.impl.scores_room->select_leaderboard_scope(LeaderboardScope::global));
    f.impl.scores_room->dispatch_leaderboard_request();
    f.impl.scores_room->open_leaderboard();  // reopened while it runs: waits behind it
    ASSERT_TRUE(f.impl.scores_room->view().queued_leaderboard_request);
    server.set_routes({{"/leaderboard",
                        {{"status", 200},
                         {"body", R"({"leaderboard":[)" + record(5, "ann", 1, "{}", 1) + "]}"}}}});
    release.set_value();
    f.finish();
    EXPECT_EQ(f.impl.scores_room->view().load_failure,
              "The leaderboard could not be loaded: out of memory");
    EXPECT_EQ(f.impl.scores_room->view().leaderboard.state(), LeaderboardLoadState::loading)
        << "the thrown request was no longer the board's";
    f.finish();
    EXPECT_EQ(f.impl.scores_room->view().leaderboard.state(), LeaderboardLoadState::ready);
    EXPECT_EQ(f.names(), std::vector<std::string>{"ann"});
}

// An offline account of this name, as a guest's sign-in makes it the
// player's.
network::EmberlineAccount offline_account(std::string name) {
    network::EmberlineAccount account;
    account.nickname = std::move(name);
    account.offline = true;
    return account;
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
    f.impl.identity_room->apply_identity(offline_account("Ann"));
    f.impl.scores_room->open_leaderboard();
    f.finish();
    // The local board needs the player's own id, found by name. The answers
    // are held back, so that Ann leaves while her look-up runs.
    nlohmann::json held = answered;
    held["/leaderboard"]["delay"] = 1;
    server.set_routes(held);
    ASSERT_TRUE(f.impl.scores_room->select_leaderboard_scope(LeaderboardScope::local));
    f.impl.scores_room->dispatch_leaderboard_request();
    ASSERT_TRUE(f.impl.scores_room->view().leaderboard_task.valid());
    f.impl.identity_room->sign_out_locally();  // Ann leaves while her look-up runs
    f.impl.identity_room->apply_identity(offline_account("Bob"));
    f.finish();
    EXPECT_NE(last_board().find("steamid=77"), std::string::npos) << "Ann's look-up ran";
    EXPECT_EQ(f.impl.scores_room->own_score_account_id(), 0u) << "Ann's id is not Bob's";

    server.set_routes(answered);
    f.impl.scores_room->open_leaderboard();  // the local board again
    f.finish();
    EXPECT_NE(last_board().find("steamid=88"), std::string::npos)
        << "Bob's board is looked up by his own name";
    EXPECT_EQ(f.impl.scores_room->own_score_account_id(), 88u);

    // Found under the name still played, the id is kept.
    f.impl.identity_room->sign_out_locally();
    f.impl.identity_room->apply_identity(offline_account("Ann"));
    f.impl.scores_room->open_leaderboard();
    f.finish();
    EXPECT_NE(last_board().find("steamid=77"), std::string::npos);
    EXPECT_EQ(f.impl.scores_room->own_score_account_id(), 77u);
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
