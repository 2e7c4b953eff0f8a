// The profile screen's load on the frontend object: what the screen shows for
// each answer of a scripted task, the loads from a loopback score service and
// a signed-in player's own profile from a loopback identity service, and the
// screen's buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "frontend/input/scancodes.h"
#include "frontend/localization/english_text.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/scores/scores_room.h"
#include "frontend/shell/social/social_room.h"
#include "network/online/emberline_social_records.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/network/online/identity_fixture.h"
#include "tests/support/https_server.h"

namespace quarrion::frontend {
namespace {
namespace profile_test {

using namespace shell_fixture;
using Impl = NativeFrontendModule::Impl;

// Whether the profile screen draws a text reading exactly `text`.
bool profile_shows(const Impl& impl, std::string_view text) {
    const ui::DrawList list =
        impl.build_screen_draw_list_base(FrontendScreen::PlayerProfile, {800, 600});
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* drawn = std::get_if<ui::TextDrawCommand>(&command))
            if (drawn->text == text) return true;
    return false;
}

// A frontend started on the shared tree's stored offline guest, driven from
// its main menu and read through its rooms' views.
struct ProfileRun : FrontendDriver {
    explicit ProfileRun(NativeFrontendConfig config = fixture_program().config())
        : FrontendDriver(std::move(config)) {
        EXPECT_TRUE(start() && settle());
    }
    const ScoresRoom& scores() const { return *impl().scores_room; }
    // The player's name, the stored guest's.
    const std::string& name() const { return impl().config.player_name; }

    // Back to the main menu from the screen on top.
    bool to_main_menu() {
        for (int back = 0; back < 4 && screen() != FrontendScreen::MainMenu; ++back)
            if (!press_key_settled(scancode::escape)) return false;
        return screen() == FrontendScreen::MainMenu;
    }
    // Opens the own profile from the main menu, as its button does.
    bool open() {
        return to_main_menu() && click_main_menu(MainMenuAction::player_profile) &&
               screen() == FrontendScreen::PlayerProfile;
    }
    // Ticks until the running load and the one waiting have been taken.
    bool loaded() {
        return tick_until([&] {
            return !scores().view().profile_task.valid() && !scores().view().queued_profile_request;
        });
    }
    // Opens the profile and ticks until its answer has been taken.
    void load() {
        ASSERT_TRUE(open());
        ASSERT_TRUE(loaded());
    }
    // A click on a point of the settled profile screen, in design pixels.
    bool click(ui::Point at) {
        return settle() && click_design_point(static_cast<float>(at.x), static_cast<float>(at.y));
    }
    bool shows(std::string_view text) const { return profile_shows(impl(), text); }
};

// A frontend that is not started, its rooms called and read directly: the
// friends' rows below need a social client online while the own profile is
// still asked of the score service, which no signed-in player reaches.
struct ProfileFrontend : FrontendDriver {
    explicit ProfileFrontend(NativeFrontendConfig config = fixture_program().config())
        : FrontendDriver(std::move(config)) {}
    Impl& impl = shell();

    // Opens the profile and hands the task's answer to the model.
    void load() {
        impl.scores_room->open_player_profile();
        ASSERT_TRUE(impl.scores_room->view().profile_task.valid());
        impl.scores_room->view().profile_task.wait();
        impl.scores_room->pump_profile_request();
    }
};

ScoresRoom::ProfileOutcome answer(const ScoresRoom::ProfileQuery& query, std::string name) {
    ScoresRoom::ProfileOutcome outcome;
    outcome.request = query.request;
    outcome.profile =
        network::TindervaleProfileRecord{std::move(name), {}, {{1, {10, 0}}, {220, {4, 0}}}};
    outcome.resolved_account_id = 77;
    return outcome;
}

using quarrion::testing::HttpsServer;
using quarrion::testing::IdentityFixture;
using quarrion::testing::ServerScheme;

// A score service's answers: the leaderboard the name search reads and the
// profile of one account.
nlohmann::json score_routes(const std::string& board_rows, const std::string& profile) {
    return {{"/leaderboard", {{"body", R"({"leaderboard":[)" + board_rows + "]}"}}},
            {"/profile", profile.starts_with("{") ? nlohmann::json{{"body", profile}}
                                                  : nlohmann::json{{"status", 500}}}};
}

// The board with the player `name` on its first row and `second` on its
// second.
std::string board_with(const std::string& name, const std::string& second = "Bob") {
    return R"([5,")" + name + R"(",[3,1],{},1],[6,")" + second + R"(",[2,1],{},2])";
}
const std::string board = board_with("player");
const std::string player_profile =
    R"({"profile":{"name":"Player","total":[3,1],"stats":{"1":[10,0],"220":[4,0]}}})";

NativeFrontendConfig score_config(const HttpsServer& server) {
    NativeFrontendConfig config = fixture_program().config();
    config.leaderboard_url = server.url("/leaderboard");
    config.profile_url = server.url("/profile");
    config.ca_file = server.ca_file().string();
    return config;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::vector<std::string> request_paths(const HttpsServer& server) {
    std::vector<std::string> paths;
    for (const nlohmann::json& request : server.requests())
        paths.push_back(request["path"].get<std::string>() + " " +
                        request["body"].get<std::string>());
    return paths;
}

TEST(NativeFrontendProfile, EveryAnswerEndsTheLoadingAndOnlyAValidOneFillsTheScreen) {
    struct Case {
        const char* name;
        ScoresRoom::ProfileScoreRequest request;
        PlayerProfileMenuState state;
        std::string status;
    };
    const Case cases[] = {
        {"refused data", [](const ScoresRoom::ProfileQuery& q) { return answer(q, ""); },
         PlayerProfileMenuState::failed, ""},
        {"thrown",
         [](const ScoresRoom::ProfileQuery&) -> ScoresRoom::ProfileOutcome {
             throw std::runtime_error("out of memory");
         },
         PlayerProfileMenuState::failed, "the profile could not be loaded: out of memory"},
        {"a profile", [](const ScoresRoom::ProfileQuery& q) { return answer(q, "Ann"); },
         PlayerProfileMenuState::ready, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeFrontendConfig config = fixture_program().config();
        auto stand_ins = std::make_shared<FrontendStandIns>();
        stand_ins->profile_score_request = c.request;
        config.stand_ins = std::move(stand_ins);
        ProfileRun f(std::move(config));
        f.load();
        EXPECT_EQ(f.scores().view().profile.state(), c.state);
        EXPECT_EQ(f.scores().view().load_failure, c.status);
        EXPECT_FALSE(f.scores().view().profile_task.valid());
        if (c.state == PlayerProfileMenuState::failed) {
            // A load that failed says so; only a missing profile is "not found".
            EXPECT_TRUE(f.shows(c.status.empty()
                                    ? std::string("PROFILE_NOT_FOUND")
                                    : literal_text("The profile could not be loaded.")));
            continue;
        }
        EXPECT_EQ(f.scores().view().score_account_id, 77u) << "the next load skips the name search";
        EXPECT_TRUE(f.shows(literal_text(f.impl().localized_text("KILL_DEATH_RATIO") + ": 2.500")));
        EXPECT_TRUE(f.shows(literal_text("Ann")));
    }
}

TEST(NativeFrontendProfile, ARequestWhileOneRunsWaitsAndTheAchievementsOpenTheAccountPage) {
    // The name search's answer is held back, so that the second visit
    // surely comes while the first one's request runs.
    HttpsServer server(ServerScheme::https);
    ProfileRun f(score_config(server));
    nlohmann::json routes = score_routes(board_with(f.name()), player_profile);
    routes["/leaderboard"]["delay"] = 1;
    server.set_routes(routes);
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.open());  // the second waits for the first
    ASSERT_TRUE(f.scores().view().queued_profile_request);
    EXPECT_EQ(f.scores().view().queued_profile_request->generation,
              f.scores().view().profile_task_request.generation + 1);
    f.scores().view().profile_task.wait();
    ASSERT_TRUE(f.tick());
    EXPECT_EQ(f.scores().view().profile.state(), PlayerProfileMenuState::loading)
        << "an older answer";
    ASSERT_TRUE(f.scores().view().profile_task.valid());
    f.scores().view().profile_task.wait();
    ASSERT_TRUE(f.tick());
    EXPECT_EQ(f.scores().view().profile.state(), PlayerProfileMenuState::ready);

    const ui::DrawRect button = player_profile_classic_layout().achievements_button;
    const ui::Point centre{static_cast<std::int32_t>(button.x + button.width / 2),
                           static_cast<std::int32_t>(button.y + button.height / 2)};
    ASSERT_TRUE(f.click(centre));
    ASSERT_EQ(f.port.opened_urls.size(), 1u);
    EXPECT_EQ(f.port.opened_urls[0], web_page_address("/account"));
    EXPECT_TRUE(f.impl().last_error.empty());
    f.port.accept_urls = false;
    ASSERT_TRUE(f.click(centre));
    EXPECT_EQ(f.impl().last_error, "the achievements page could not be opened");
}

// The drop-down's entries as drawn: each label's rectangle.
std::vector<std::pair<std::string, ui::DrawRect>> drawn_filter_entries(const Impl& impl) {
    std::vector<std::pair<std::string, ui::DrawRect>> entries;
    const ui::DrawList list =
        impl.build_screen_draw_list_base(FrontendScreen::PlayerProfile, {800, 600});
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
            if (text->rect.x == 434 && text->rect.y >= 174)
                entries.emplace_back(text->text, text->rect);
    return entries;
}

// The design preview's start-up screen: the sample account's profile over
// the main menu, asking no service.
NativeFrontendConfig design_preview_config() {
    NativeFrontendConfig config = fixture_program().config();
    config.fixture_screen = "inventory_preview";
    return config;
}

// The inventory's document screen hidden, so that the preview's inventory
// tab leaves the profile screen to the native one, whose tab strip it draws.
HiddenFile hidden_inventory_document() {
    return HiddenFile{fixture_program().root().parent_path() / "client/ui/inventory.rml"};
}

// The profile's tab of this index clicked on its strip of five.
bool click_profile_tab(ProfileRun& f, PlayerProfileTab tab) {
    const ui::DrawRect strip = player_profile_classic_layout().tabs;
    return f.click_design({strip.x + strip.width * static_cast<float>(tab) / 5, strip.y,
                           strip.width / 5, strip.height});
}

TEST(NativeFrontendProfile, TheFilterListPicksTheEntryDrawnWhereItIsClicked) {
    const HiddenFile no_document = hidden_inventory_document();
    ProfileRun f(design_preview_config());
    ASSERT_TRUE(f.tick_until([&] { return f.screen() == FrontendScreen::PlayerProfile; }) &&
                f.settle());
    ASSERT_EQ(f.scores().view().profile.state(), PlayerProfileMenuState::ready);
    ASSERT_TRUE(click_profile_tab(f, PlayerProfileTab::game_modes));
    ASSERT_EQ(f.scores().view().profile.selected_tab(), PlayerProfileTab::game_modes);
    const std::span<const std::string_view> filters =
        player_profile_tab_definition(PlayerProfileTab::game_modes).filters;
    const ui::DrawRect filter = player_profile_classic_layout().filter;
    for (std::size_t entry = 0; entry <= filters.size(); ++entry) {
        SCOPED_TRACE(entry);
        ASSERT_TRUE(f.click_design(filter));
        ASSERT_TRUE(f.scores().view().profile.filter_open());
        const auto drawn = drawn_filter_entries(f.impl());
        ASSERT_EQ(drawn.size(), filters.size() + 1);
        const auto& [label, rect] = drawn[entry];
        EXPECT_EQ(label, entry == 0 ? "ALL" : std::string(filters[entry - 1]));
        // Near the bottom edge of the entry's row, where a taller row would
        // already have moved on.
        ASSERT_TRUE(f.click({static_cast<std::int32_t>(rect.x + 10),
                             static_cast<std::int32_t>(rect.y + rect.height - 2)}));
        EXPECT_EQ(f.scores().view().profile.selected_filter(), entry);
        EXPECT_FALSE(f.scores().view().profile.filter_open());
    }
}

TEST(NativeFrontendProfile, TheLoadsFailureAndTheAchievementsErrorShowOnTheScreen) {
    // The score service refuses the profile; the player's name is found.
    HttpsServer server(ServerScheme::https);
    ProfileRun f(score_config(server));
    server.set_routes(score_routes(board_with(f.name()), "500"));
    f.load();
    ASSERT_EQ(f.scores().view().profile.state(), PlayerProfileMenuState::failed);
    const std::string refusal = f.scores().view().load_failure;
    ASSERT_TRUE(refusal.starts_with("Tindervale score service returned HTTP 500")) << refusal;
    EXPECT_TRUE(f.shows(literal_text(refusal)));

    f.port.accept_urls = false;
    const ui::DrawRect button = player_profile_classic_layout().achievements_button;
    ASSERT_TRUE(f.click({static_cast<std::int32_t>(button.x + button.width / 2),
                         static_cast<std::int32_t>(button.y + button.height / 2)}));
    EXPECT_TRUE(f.shows(literal_text("The desktop could not open the achievements page (" +
                                     web_page_address("/account") + ").")));
    EXPECT_FALSE(f.shows(literal_text(refusal)));

    server.set_routes(score_routes(board_with(f.name()), player_profile));
    f.load();
    ASSERT_EQ(f.scores().view().profile.state(), PlayerProfileMenuState::ready);
    EXPECT_FALSE(f.shows(literal_text("the achievements page could not be opened")))
        << "a new visit starts without the old notice";
}

TEST(NativeFrontendProfile, TheDesignPreviewFillsTheSampleAccountWithoutARequest) {
    const HiddenFile no_document = hidden_inventory_document();
    ProfileRun f(design_preview_config());
    ASSERT_TRUE(f.tick_until([&] { return f.screen() == FrontendScreen::PlayerProfile; }) &&
                f.settle());
    EXPECT_FALSE(f.scores().view().profile_task.valid()) << "no service is asked";
    EXPECT_EQ(f.scores().view().profile.account_id(), 2565u);
    ASSERT_EQ(f.scores().view().profile.state(), PlayerProfileMenuState::ready);
    const PlayerProfileData& data = *f.scores().view().profile.data();
    EXPECT_EQ(data.player_name, f.name());
    EXPECT_EQ(data.rows[0].size(), 17u);
    EXPECT_EQ(data.rows[1].size(), 5u);
    EXPECT_EQ(data.rows[2].size(), 4u);
    EXPECT_EQ(data.rows[3].size(), 2u);
    // Its first tab, from the inventory's that the preview opens on.
    ASSERT_TRUE(click_profile_tab(f, PlayerProfileTab::player_stats));
    EXPECT_TRUE(f.shows(literal_text(f.name())));
    EXPECT_TRUE(f.shows("ADVANCED"));
}

TEST(NativeFrontendProfile, TheOwnProfileIsFoundByNameOnTheScoreServiceAndTheIdIsKept) {
    HttpsServer server(ServerScheme::https);
    ProfileRun f(score_config(server));
    const std::string first = f.name();
    server.set_routes(score_routes(board_with(first), player_profile));
    f.load();
    ASSERT_EQ(f.scores().view().profile.state(), PlayerProfileMenuState::ready)
        << f.scores().view().load_failure;
    EXPECT_TRUE(f.shows(literal_text("Player"))) << "the name the service keeps";
    EXPECT_TRUE(f.shows(literal_text(f.impl().localized_text("KILL_DEATH_RATIO") + ": 2.500")));
    EXPECT_EQ(f.scores().view().score_account_id, 5u);
    const std::vector<std::string> searched = request_paths(server);
    ASSERT_EQ(searched.size(), 2u);
    EXPECT_TRUE(searched[0].starts_with("/leaderboard sortid=201&")) << searched[0];
    EXPECT_EQ(searched[1], "/profile steamid=5");

    f.load();  // straight to the profile
    ASSERT_EQ(request_paths(server).size(), 3u);
    EXPECT_EQ(request_paths(server)[2], "/profile steamid=5");

    // Played under another name, the found id is not this player's: LOG
    // OUT, then a guest of this client's own, which the service (out of
    // reach) leaves offline.
    ASSERT_TRUE(f.to_main_menu() && f.click_main_menu(MainMenuAction::logout));
    ASSERT_TRUE(f.tick_until([&] {
        return f.screen() == FrontendScreen::Identity &&
               !f.impl().identity_room->view().menu.busy();
    }));
    ASSERT_TRUE(f.click_text("PLAY AS GUEST"));
    ASSERT_TRUE(f.tick_until([&] { return identity_ready(f.impl()); }) && f.settle());
    ASSERT_NE(f.name(), first);
    server.set_routes(score_routes(board_with(first, f.name()), player_profile));
    f.load();
    EXPECT_EQ(f.scores().view().score_account_id, 6u);
    EXPECT_EQ(request_paths(server).back(), "/profile steamid=6");
}

TEST(NativeFrontendProfile, EveryScoreServiceFailureShowsItsTextAndTheFailedScreen) {
    struct Case {
        const char* name;
        std::string rows;
        std::string profile;
        bool trusted;
        std::string status;  // a prefix
    };
    const Case cases[] = {
        {"refused profile", board, "500", true, "Tindervale score service returned HTTP 500"},
        {"not on the board", R"([6,"Bob",[2,1],{},2])", player_profile, true,
         "Tindervale player profile was not found"},
        {"two of the name", board + R"(,[9,"PLAYER",[1,1],{},3])", player_profile, true,
         "Tindervale player name is ambiguous"},
        {"no profile", board, "{}", true, ""},
        {"invalid profile", board, R"({"profile":{"name":"Player","total":[1],"stats":{}}})", true,
         "Tindervale profile contains an invalid field"},
        {"an untrusted service", board, player_profile, false, "Tindervale score request failed: "},
    };
    HttpsServer server(ServerScheme::https);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeFrontendConfig config = score_config(server);
        if (!c.trusted) config.ca_file.clear();
        ProfileRun f(config);
        // The board's rows with the player's own name in place of "player".
        std::string rows = c.rows;
        for (const std::string_view placeholder : {"player", "PLAYER"})
            if (const std::size_t at = rows.find(placeholder); at != std::string::npos)
                rows.replace(at, placeholder.size(),
                             placeholder == "player" ? f.name() : upper(f.name()));
        server.set_routes(score_routes(rows, c.profile));
        f.load();
        EXPECT_EQ(f.scores().view().profile.state(), PlayerProfileMenuState::failed);
        EXPECT_TRUE(f.scores().view().load_failure.starts_with(c.status))
            << f.scores().view().load_failure;
        if (c.status.empty()) {
            EXPECT_EQ(f.scores().view().load_failure, "");
        }
        const bool missing = c.status.empty() ||
                             f.scores().view().load_failure.find("not found") != std::string::npos;
        EXPECT_TRUE(f.shows(missing ? std::string("PROFILE_NOT_FOUND")
                                    : literal_text("The profile could not be loaded.")));
    }
}

TEST(NativeFrontendProfile, ASignedInPlayerGetsThePersistentProfileAndOthersComeFromScores) {
    IdentityFixture identity(ServerScheme::https);
    const IdentityAddress address(identity.server.url(""));
    nlohmann::json routes = score_routes(R"([42,"Cy",[2,1],{},1])", player_profile);
    routes["/api/profile/me"] = IdentityFixture::route(
        R"({"profile":{"name":"Ann","total":[1,1],"stats":{"1":[30,0],"220":[3,0]}}})");
    routes["/api/auth/login"] = IdentityFixture::route(IdentityFixture::session("token-own"));
    nlohmann::json checked = IdentityFixture::session("token-own");
    checked["authenticated"] = true;
    routes["/api/auth/me"] = IdentityFixture::route(checked);
    identity.server.set_routes(routes);
    NativeFrontendConfig config = score_config(identity.server);
    config.identity_state_path = identity.state;  // nobody has signed in here yet
    FrontendDriver f(std::move(config));
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.sign_in("ann", "secret"));
    ASSERT_EQ(f.impl().scores_room->own_score_account_id(), 77u);
    const auto profile_ready = [&] {
        return f.tick_until([&] {
            return f.impl().scores_room->view().profile.state() != PlayerProfileMenuState::loading;
        });
    };

    ASSERT_TRUE(f.click_text("PLAYER_PROFILE"));
    ASSERT_TRUE(profile_ready());
    ASSERT_EQ(f.impl().scores_room->view().profile.state(), PlayerProfileMenuState::ready)
        << f.impl().scores_room->view().load_failure;
    ASSERT_TRUE(f.settle());
    EXPECT_NE(f.words().find("Ann "), std::string::npos) << f.words();
    EXPECT_NE(f.words().find(f.impl().localized_text("KILL_DEATH_RATIO") + ": 10.000"),
              std::string::npos)
        << f.words();
    // The own profile is asked of the identity service once; the inventory's
    // snapshot, asked for the same screen, and the social client's sync, on a
    // thread of its own, may come before or after it.
    std::vector<std::string> asked = request_paths(identity.server);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/api/profile/me "), 1)
        << ::testing::PrintToString(asked);
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(),
                            [](const std::string& path) { return !path.starts_with("/api/"); }),
              0);

    // Another player's profile comes from the score service by their id:
    // their row on the leaderboard, clicked once to select and once to open.
    ASSERT_TRUE(f.press_key(41));  // Escape: back to the main menu
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.screen(), FrontendScreen::MainMenu);
    ASSERT_TRUE(f.click_sprite("png/ui/icons/icon_leaderboards.png"));
    ASSERT_TRUE(f.tick_until([&] {
        return f.impl().scores_room->view().leaderboard.state() == LeaderboardLoadState::ready;
    })) << f.impl().scores_room->view().load_failure;
    ASSERT_TRUE(f.settle());
    ASSERT_TRUE(f.click_design_point(100, 150 + 25 + 5));
    ASSERT_TRUE(f.click_design_point(100, 150 + 25 + 5));
    ASSERT_TRUE(profile_ready());
    EXPECT_EQ(f.impl().scores_room->view().profile.state(), PlayerProfileMenuState::ready)
        << f.impl().scores_room->view().load_failure;
    EXPECT_EQ(request_paths(identity.server).back(), "/profile steamid=42");
}

// Another player's profile opens from the leaderboard's selected row and from
// a friend's row: by their score id, or by the name shown when the row has
// no id the score service knows; what a search for another name finds is
// never taken for the player's own id, and their profile has no inventory.
TEST(NativeFrontendProfile, AnotherPlayersProfileOpensFromALeaderboardRowOrAFriendByIdOrName) {
    HttpsServer server(ServerScheme::https);
    server.set_routes(score_routes(board, player_profile));
    // The social service lists two friends: one by a score id, one by a name.
    NativeFrontendConfig config = score_config(server);
    auto stand_ins = config.stand_ins ? std::make_shared<FrontendStandIns>(*config.stand_ins)
                                      : std::make_shared<FrontendStandIns>();
    stand_ins->social_transport = [] {
        return [](const network::EmberlineSocialRequest& request, std::stop_token) {
            network::EmberlineSocialResult result;
            result.request = request;
            result.snapshot.friends = {
                {"6", "", "Bob", "", "online", "accepted", "", "", ""},
                {"acct_bob", "", "BOB", "", "online", "accepted", "", "", ""}};
            result.has_friends = true;
            return result;
        };
    };
    config.stand_ins = std::move(stand_ins);
    ProfileFrontend f(std::move(config));
    const auto finish = [&] {
        ASSERT_TRUE(f.impl.scores_room->view().profile_task.valid());
        f.impl.scores_room->view().profile_task.wait();
        f.impl.scores_room->pump_profile_request();
        ASSERT_EQ(f.impl.scores_room->view().profile.state(), PlayerProfileMenuState::ready)
            << f.impl.scores_room->view().load_failure;
    };

    const std::size_t values =
        leaderboard_definition(f.impl.scores_room->view().leaderboard.selected_type())
            .stat_columns();
    ASSERT_TRUE(f.impl.scores_room->show_leaderboard_rows(
        {{5, 1, "Player", std::vector<std::string>(values)},
         {6, 2, "Bob", std::vector<std::string>(values)}}));
    ASSERT_EQ(f.impl.scores_room->view().leaderboard.rows().size(), 2u)
        << "the board's waiting request took the rows";
    const ui::Point second_row{100, 150 + 25 * 2 + 5};
    f.impl.scores_room->handle_leaderboard_click(second_row);
    EXPECT_EQ(f.impl.scores_room->view().leaderboard.selected_row(), 1u);
    EXPECT_FALSE(f.impl.scores_room->view().profile_task.valid()) << "a first click only selects";
    f.impl.scores_room->handle_leaderboard_click(second_row);
    finish();
    EXPECT_EQ(f.impl.scores_room->view().profile.account_id(), 6u);
    EXPECT_EQ(request_paths(server).back(), "/profile steamid=6");

    // Their profile's INVENTORY tab is not offered, and says why: the
    // inventory is the player's own.
    const ui::DrawRect tabs = player_profile_classic_layout().tabs;
    f.impl.scores_room->handle_profile_click({static_cast<std::int32_t>(tabs.x + tabs.width - 5),
                                              static_cast<std::int32_t>(tabs.y + tabs.height / 2)});
    EXPECT_NE(f.impl.scores_room->view().profile.selected_tab(), PlayerProfileTab::inventory);
    EXPECT_EQ(f.impl.scores_room->view().profile_notice, "Only your own inventory can be shown.");

    // The own profile: found by the player's own name, with its tabs.
    f.load();
    EXPECT_EQ(request_paths(server).back(), "/profile steamid=5");
    EXPECT_EQ(f.impl.scores_room->own_score_account_id(), 5u);
    f.impl.scores_room->handle_profile_click({static_cast<std::int32_t>(tabs.x + tabs.width - 5),
                                              static_cast<std::int32_t>(tabs.y + tabs.height / 2)});
    EXPECT_EQ(f.impl.scores_room->view().profile.selected_tab(), PlayerProfileTab::inventory);

    // A friend's row: its legacy id, or else its name. The rows come from
    // the social service once the player is signed in online.
    f.impl.social_room->sign_in_social("5", true);
    const auto listed = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (f.impl.social_room->view().friends_lobby.snapshot().friends.size() < 2 &&
           std::chrono::steady_clock::now() < listed) {
        f.impl.social_room->pump_social();
        std::this_thread::yield();
    }
    ASSERT_EQ(f.impl.social_room->view().friends_lobby.snapshot().friends.size(), 2u);
    const std::size_t before = request_paths(server).size();
    f.impl.social_room->submit_social_intent({FriendsLobbyActionKind::view_profile, "6", {}});
    finish();
    f.impl.social_room->submit_social_intent(
        {FriendsLobbyActionKind::view_profile, "acct_bob", {}});
    finish();
    EXPECT_EQ(f.impl.scores_room->view().profile.data()->player_name, "Player")
        << "the service's one profile";
    std::vector<std::string> asked = request_paths(server);
    ASSERT_EQ(asked.size(), before + 3);
    EXPECT_EQ(asked[before], "/profile steamid=6");
    EXPECT_TRUE(asked[before + 1].starts_with("/leaderboard ")) << asked[before + 1];
    EXPECT_EQ(asked[before + 2], "/profile steamid=6");
    EXPECT_EQ(f.impl.scores_room->own_score_account_id(), 5u) << "Bob's id is not the player's";
    f.load();
    asked = request_paths(server);
    ASSERT_EQ(asked.size(), before + 4) << "the own id is still known";
    EXPECT_EQ(asked.back(), "/profile steamid=5");
}

}  // namespace profile_test
}  // namespace
}  // namespace quarrion::frontend
