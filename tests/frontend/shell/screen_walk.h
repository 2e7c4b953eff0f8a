#pragma once
// The walk over every screen the frontend draws on the fixture program folder:
// every screen of the navigation with its tabs and pages, the settings from
// either menu, the profile's rows and the inventory's tabs, every board of the
// leaderboard, friends, create match, the browser with its answer, the
// publish screen with its details and dialog, the in-match menus and the HUD,
// the map editor's Construct Library and game data, and the loading screens of
// every mode. The key walk resolves what each
// screen draws; the layout test measures it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "frontend/match/loading_presentation.h"
#include "frontend/match/retail_progression.h"
#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/scores/scores_room.h"
#include "frontend/shell/settings/settings_room.h"
#include "frontend/shell/social/social_room.h"
#include "tests/frontend/screens/roster_fixture.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/settings_screen_run.h"

namespace quarrion::frontend::screen_walk {

// The outside texts the walk puts on its screens: a player's, a server's and a
// map's names.
struct WalkTexts {
    std::string player_name = "Walker";
    std::string server_name = "Walk Server";
    std::string map_name = "Atlantis";
};

// The longest texts the screens take from outside.
inline WalkTexts long_texts() {
    return {"Abcdefghijklmnopqrstuvwx",
            "The Longest Server Name Anyone Has Ever Typed Into The Settings!",
            "Frozen Harbour Of The Northern Reaches"};
}

// What each screen of the walk is shown to.
class Visitor {
public:
    virtual ~Visitor() = default;
    // The screen on top of the main menu, in the state the walk set.
    virtual void screen(FrontendScreen which) = 0;
    // A screen built outside the navigation (the loading screens).
    virtual void list(const ui::DrawList& list) = 0;
    virtual ui::PixelExtent extent() = 0;
};

// A profile with a figure in every stat of the table.
inline PlayerProfileData full_profile(const std::string& name) {
    RetailProfileScores figures;
    for (const RetailProfileStatDefinition& stat : retail_profile_stats())
        figures[stat.id] = RetailProfileScoreValue{};
    return build_retail_player_profile(name, figures);
}

// A server list answer of one server with the walk's names.
inline std::vector<network::DiscoveredServer> walk_servers(const WalkTexts& texts) {
    network::DiscoveredServer server;
    server.endpoint.host = "127.0.0.1";
    server.endpoint.port = 32887;
    server.name = texts.server_name;
    server.map = texts.map_name;
    server.players = 12;
    server.max_players = 32;
    server.ping_ms = 48;
    return {server};
}

// A friend in each state of a friendship, all with the walk's player name,
// and an invitation to a lobby named like the walk's server.
inline FriendsLobbySnapshot walk_friends(const WalkTexts& texts) {
    FriendsLobbySnapshot snapshot;
    const std::array<std::array<const char*, 3>, 6> rows{{{"accepted", "", "online"},
                                                          {"accepted", "", "offline"},
                                                          {"accepted", "", "in_game"},
                                                          {"pending", "incoming", "online"},
                                                          {"pending", "outgoing", "offline"},
                                                          {"search", "", "online"}}};
    for (const auto& [status, direction, presence] : rows) {
        FriendsLobbyFriend row;
        row.account_id = "walk-friend-" + std::to_string(snapshot.friends.size());
        row.display_name = texts.player_name;
        row.presence = presence;
        row.friendship_status = status;
        row.direction = direction;
        snapshot.friends.push_back(std::move(row));
    }
    snapshot.invitations.push_back(
        {"walk-invitation", "walk-lobby", texts.server_name, texts.player_name});
    return snapshot;
}

// The prefabs whose pictures the fixture tree holds, by name, sorted.
inline std::vector<std::string> fixture_prefabs(const std::filesystem::path& asset_root) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(asset_root / "prefabs", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".png") names.push_back(it->path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The screen on top of the main menu, as a player reaches it.
inline void show_on_main_menu(NativeFrontendModule::Impl& impl, FrontendScreen which) {
    if (impl.navigation.active() == which) return;
    impl.navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back);
    if (which != FrontendScreen::MainMenu) {
        EXPECT_TRUE(impl.navigation.push_instant(which)) << static_cast<int>(which);
    }
}

// The settings screen on `tab`, opened as a player opens it: from the main
// menu, or from the pause menu above it.
inline void open_settings(NativeFrontendModule::Impl& impl, SettingsMenuContext context,
                          settings::SettingsTab tab) {
    shell_fixture::open_settings_screen(impl, context);
    impl.settings_room->select_shown_settings_tab(tab);
    EXPECT_EQ(impl.settings_room->view().menu->active_tab(), tab);
}

// The in-match menus and the HUD with everything they show: six classes, two
// teams and a spectator, a full HUD with its health figure.
inline void prepare_match_menus(NativeFrontendModule::Impl& impl) {
    const std::uint8_t classes[] = {0, 1, 2, 3, 4, 5};
    impl.overlays_room->configure_class_selection(classes, 1, 0, {}, false, false);
    impl.overlays_room->configure_change_team_menu(test::teams(12, 11, 3));
    impl.hud_room->show_preview();
}

// The live match's HUD as it draws its first frame once the server's
// CreatePlayer has spawned the local player; the caller's frontend has joined
// a server and spawned there.
inline void walk_live_hud(NativeFrontendModule::Impl& impl, Visitor& visitor) {
    SCOPED_TRACE("live HUD");
    EXPECT_NE(impl.world, nullptr) << "no live world under the HUD";
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameHud);
    visitor.screen(FrontendScreen::GameHud);
    // The pause menu's CHANGE CLASS: the class cards over the world, then
    // back to it.
    impl.overlays_room->open_class_selection_from_match();
    EXPECT_TRUE(impl.overlays_room->selection_flow_state().opened_from_world);
    visitor.screen(FrontendScreen::ClassSelection);
    impl.overlays_room->close_selection_menu_to_world();
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameHud);
}

// What the walk's server list answers to the next refresh.
struct WalkServerList {
    std::vector<network::DiscoveredServer> servers;
    std::string error;
};
inline WalkServerList& walk_server_list() {
    static WalkServerList list;
    return list;
}

// The server list of a walked frontend, handed in at its start: each refresh
// is answered at once with what the walk put in walk_server_list().
inline void answer_server_lists(NativeFrontendConfig& config) {
    auto stand_ins = config.stand_ins ? std::make_shared<FrontendStandIns>(*config.stand_ins)
                                      : std::make_shared<FrontendStandIns>();
    stand_ins->browser_refresh = [](BrowserRefreshJob job) {
        std::promise<BrowserRefreshOutcome> answer;
        answer.set_value({job.request, walk_server_list().servers, walk_server_list().error});
        return answer.get_future();
    };
    config.stand_ins = std::move(stand_ins);
}

// The score service of a walked frontend, handed in at its start: it
// refuses every board with the longest reason the walk shows.
inline void refuse_leaderboards(NativeFrontendConfig& config) {
    auto stand_ins = config.stand_ins ? std::make_shared<FrontendStandIns>(*config.stand_ins)
                                      : std::make_shared<FrontendStandIns>();
    stand_ins->leaderboard_fetcher = [](const ScoresRoom::LeaderboardQuery& query) {
        return ScoresRoom::LeaderboardOutcome{
            query.request,
            {},
            "the score service answered HTTP 503 Service Unavailable for "
            "https://127.0.0.1:38331/leaderboard: the service is busy, try again later",
            {}};
    };
    config.stand_ins = std::move(stand_ins);
}

// The walked frontend's player is the one `texts` names: signed in under
// that name, or the guest whose name it gives.
inline void walk_every_screen(NativeFrontendModule::Impl& impl, Visitor& visitor,
                              const WalkTexts& texts = {}) {
    EXPECT_EQ(impl.config.player_name, texts.player_name) << "the player the walk shows";
    for (std::uint32_t id = 1; id <= frontend_screen_count; ++id) {
        const auto screen = static_cast<FrontendScreen>(id);
        SCOPED_TRACE(layout_screen_name(screen));
        visitor.screen(screen);
    }

    // The sign-in form and direct connect with the longest errors they
    // show: an unreachable service and a server that did not answer.
    {
        SCOPED_TRACE("errors");
        impl.identity_room->show_sign_in_error(
            "Sign-in failed: the online service at https://127.0.0.1:38331 could not be reached "
            "(Couldn't connect to server).");
        visitor.screen(FrontendScreen::Identity);
        impl.identity_room->show_sign_in_error({});
        impl.browser_room->show_direct_connect_error(
            "Unable to connect to 203.0.113.250:32887: the server did not answer within 10 "
            "seconds.");
        visitor.screen(FrontendScreen::DirectConnect);
        // Opened again from the join menu, the screen starts afresh.
        impl.browser_room->open_join_route(JoinMatchRoute::direct_connect);
        EXPECT_EQ(impl.browser_room->view().direct_connect.error(), "");
    }

    // Settings from either menu, every tab.
    for (const SettingsMenuContext context :
         {SettingsMenuContext::main_menu, SettingsMenuContext::pause_menu})
        for (const settings::SettingsTab tab :
             {settings::SettingsTab::main, settings::SettingsTab::graphics,
              settings::SettingsTab::controls}) {
            SCOPED_TRACE("settings");
            open_settings(impl, context, tab);
            visitor.screen(FrontendScreen::Settings);
        }

    // The profile with every stat, each tab and each of its filters.
    SCOPED_TRACE("profile");
    visitor.screen(FrontendScreen::PlayerProfile);
    EXPECT_TRUE(impl.scores_room->show_profile(0, full_profile(texts.player_name)));
    for (const PlayerProfileTabDefinition& tab : player_profile_tab_definitions()) {
        impl.scores_room->select_profile_tab(tab.tab);
        for (std::uint64_t filter = 0; filter < std::max<std::size_t>(tab.filters.size(), 1);
             ++filter) {
            impl.scores_room->select_profile_filter(filter);
            // Every row, a page at a time.
            for (std::size_t shown = 0;
                 shown <= impl.scores_room->view().profile.displayed_rows().size();
                 shown += impl.scores_room->view().profile.visible_row_capacity()) {
                visitor.screen(FrontendScreen::PlayerProfile);
                if (!impl.scores_room->scroll_profile_rows(static_cast<std::int32_t>(
                        impl.scores_room->view().profile.visible_row_capacity())))
                    break;
            }
            impl.scores_room->scroll_profile_rows(-100'000);
        }
    }

    // The native inventory screen's tabs, its collection with an equipped, an
    // owned and a locked item.
    InventoryData collection;
    for (const auto& [name, owned, equipped] :
         {std::tuple{"Frozen Harbour Rifle Of The North", true, true},
          std::tuple{"Walker's Coat", true, false}, std::tuple{"Golden Spade", false, false}}) {
        InventoryCosmetic item;
        item.id = name;
        item.name = name;
        item.kind = "weapon_model";
        item.rarity = "legendary";
        item.owned = owned;
        item.equipped = equipped;
        collection.cosmetics.push_back(item);
    }
    impl.inventory_room->show_design_preview(std::move(collection));
    impl.scores_room->select_profile_tab(PlayerProfileTab::inventory);
    for (std::uint8_t tab = 0; tab < 4; ++tab) {
        SCOPED_TRACE("inventory");
        // The tab strip's tabs, 170 design units apart.
        impl.inventory_room->handle_inventory_click({145 + 170 * tab, 200});
        EXPECT_EQ(impl.inventory_room->view().menu.tab, static_cast<InventoryTab>(tab));
        visitor.screen(FrontendScreen::PlayerProfile);
    }

    // The leaderboard: every board in every scope, its answer a seeded
    // player and the walk's own above a row of zeros (the friends scope asks
    // nothing of a player without friends).
    for (std::uint8_t type = 0; type <= static_cast<std::uint8_t>(LeaderboardType::multihill);
         ++type)
        for (std::uint8_t scope = 0; scope < 3; ++scope) {
            SCOPED_TRACE("leaderboard");
            const auto board = static_cast<LeaderboardType>(type);
            impl.scores_room->select_leaderboard_type(board);
            impl.scores_room->select_leaderboard_scope(static_cast<LeaderboardScope>(scope));
            const std::size_t stats = leaderboard_definition(board).stat_columns();
            EXPECT_TRUE(impl.scores_room->show_leaderboard_rows(
                {{1, 1, "Ashgrove", std::vector<std::string>(stats, "5120")},
                 {2, 2, texts.player_name, std::vector<std::string>(stats, "0")}}));
            visitor.screen(FrontendScreen::Leaderboard);
        }
    // A board whose answer failed, with the service's reason.
    {
        SCOPED_TRACE("leaderboard error");
        ScoresRoom& scores = *impl.scores_room;
        // Opened again on the global scope, the screen asks afresh.
        scores.select_leaderboard_scope(LeaderboardScope::global);
        scores.open_leaderboard();
        if (scores.view().leaderboard_task.valid()) {
            scores.view().leaderboard_task.wait();
            scores.pump_leaderboard_request();
        }
        EXPECT_EQ(scores.view().leaderboard.state(), LeaderboardLoadState::failed);
        visitor.screen(FrontendScreen::Leaderboard);
    }

    // Friends, requests and invites: empty, then with a friend in each state
    // a friendship takes and an invitation, every row selected in turn.
    // The tabs are stepped as the Next key steps them, from the first; the
    // third step comes back to it.
    SocialRoom& social = *impl.social_room;
    const auto next_tab = [&] {
        social.handle_friends_lobby_input({ui::InputEventKind::Next, ui::InputPhase::Press});
    };
    social.show_friends_preview({}, FriendsLobbyTab::friends);
    for (std::uint8_t tab = 0; tab < 3; ++tab) {
        SCOPED_TRACE("friends");
        EXPECT_EQ(social.view().friends_lobby.tab(), static_cast<FriendsLobbyTab>(tab));
        visitor.screen(FrontendScreen::FriendsLobby);
        next_tab();
    }
    {
        SCOPED_TRACE("friends with requests");
        social.show_friends_preview(walk_friends(texts), FriendsLobbyTab::friends);
        for (std::uint8_t tab = 0; tab < 3; ++tab) {
            EXPECT_EQ(social.view().friends_lobby.tab(), static_cast<FriendsLobbyTab>(tab));
            visitor.screen(FrontendScreen::FriendsLobby);
            for (std::size_t row = 0; row < walk_friends(texts).friends.size() &&
                                      social.handle_friends_lobby_input(
                                          {ui::InputEventKind::Down, ui::InputPhase::Press});
                 ++row)
                visitor.screen(FrontendScreen::FriendsLobby);
            next_tab();
        }
        social.show_friends_preview({}, FriendsLobbyTab::friends);
    }

    // Create match: each page, with the player's own lobby as the menu names
    // it on opening.
    impl.create_match_room->show_lobby_name("Private Match");
    impl.create_match_room->show_lobby_players(
        {CreateMatchPlayer{0, texts.player_name, "TEAM_NEUTRAL", true, true, false}});
    // A lobby's chat full of lines, the last longer than the panel.
    impl.create_match_room->show_lobby_chat(
        {{texts.player_name, "hello"},
         {"Ashgrove", "ready when you are"},
         {texts.player_name, "one more minute"},
         {"", "Ashgrove joined the lobby."},
         {"Ashgrove", "Shall we play on " + texts.map_name +
                          " with the long rules, or a quick "
                          "team deathmatch first and then the map?"}});
    for (std::uint8_t page = 0; page < 4; ++page) {
        SCOPED_TRACE("create match");
        impl.create_match_room->show_create_match_page(static_cast<CreateMatchPage>(page));
        visitor.screen(FrontendScreen::CreateMatch);
    }
    impl.create_match_room->show_create_match_page(CreateMatchPage::settings);

    // The server browser's answer: one server, then none.
    {
        SCOPED_TRACE("server browser");
        show_on_main_menu(impl, FrontendScreen::ServerBrowser);
        BrowserRoom& browser = *impl.browser_room;
        // REFRESH clicked, and the list's answer taken.
        const auto refresh = [&](std::vector<network::DiscoveredServer> servers,
                                 std::string error) {
            walk_server_list() = {std::move(servers), std::move(error)};
            browser.handle_server_browser_click({340, 485}, 1);
            browser.pump_server_browser_refresh();
            EXPECT_FALSE(browser.view().server_browser.refreshing());
        };
        refresh(walk_servers(texts), {});
        visitor.screen(FrontendScreen::ServerBrowser);
        // The server chosen by a click on its row: its map, picture and
        // mode's description.
        browser.handle_server_browser_click({100, 193}, 1);
        EXPECT_TRUE(browser.view().server_browser.selected());
        visitor.screen(FrontendScreen::ServerBrowser);
        refresh({}, {});
        visitor.screen(FrontendScreen::ServerBrowser);
        // A search that failed.
        refresh({}, "the server list request failed: Couldn't connect to server");
        visitor.screen(FrontendScreen::ServerBrowser);
    }

    // Publish: the saved projects, the details page and the delete dialog.
    SCOPED_TRACE("publish");
    visitor.screen(FrontendScreen::UgcPublish);
    // Opened from the maps menu's entry, then stepped through by its keys
    // and clicks as the input routing hands them on.
    show_on_main_menu(impl, FrontendScreen::UgcSelect);
    ProjectsRoom& projects = *impl.projects_room;
    for (const UgcSelectControl& control : projects.view().select_menu.controls())
        if (control.action == UgcSelectAction::publish_map) {
            const ui::Rect& bounds = control.widget.bounds;
            const ui::Point centre{bounds.x + bounds.width / 2, bounds.y + bounds.height / 2};
            projects.ugc_select_pointer_press(centre);
            projects.ugc_select_pointer_release(centre);
        }
    const UgcPublishMenuModel& publish = projects.view().publish_menu;
    const auto key = [&](ui::InputEventKind kind) { projects.handle_ugc_publish_input({kind}); };
    // A walk before this one left the details page open.
    if (publish.page() == UgcPublishPage::details) key(ui::InputEventKind::Back);
    key(ui::InputEventKind::Up);  // the first map
    if (publish.selected_index() == std::optional<std::size_t>(0)) {
        visitor.screen(FrontendScreen::UgcPublish);
        const UgcPublishRect& remove = ugc_publish_classic_layout().delete_button;
        projects.handle_ugc_publish_click(
            {static_cast<std::int32_t>(remove.x + remove.width / 2),
             static_cast<std::int32_t>(remove.y + remove.height / 2)});
        visitor.screen(FrontendScreen::UgcPublish);
        key(ui::InputEventKind::Back);  // no to the deletion
        key(ui::InputEventKind::Activate);
        visitor.screen(FrontendScreen::UgcPublish);
        // The details page's publish asks first, with the rights notice.
        key(ui::InputEventKind::Activate);
        if (publish.dialog() == UgcPublishDialog::confirm_publish) {
            visitor.screen(FrontendScreen::UgcPublish);
            key(ui::InputEventKind::Back);
        }
    } else {
        ADD_FAILURE() << "the fixture's saved projects are not on the publish screen";
    }

    // In a match: the class cards of the join (walk_live_hud shows them
    // opened from the world), the teams, the HUD with everything shown and
    // the pause menu.
    SCOPED_TRACE("match");
    prepare_match_menus(impl);
    impl.overlays_room->begin_joining_selection();
    visitor.screen(FrontendScreen::ClassSelection);
    visitor.screen(FrontendScreen::ChangeTeam);
    visitor.screen(FrontendScreen::GameHud);
    // Dead: the respawn's countdown, then a match without respawns.
    for (const std::uint8_t seconds : {std::uint8_t{5}, std::uint8_t{255}}) {
        impl.hud_room->tell_respawn_time(seconds);
        visitor.screen(FrontendScreen::GameHud);
    }
    impl.hud_room->clear_respawn();
    // A builder's HUD: a full toolbar with its first slot chosen, thousands
    // of blocks and a large reserve.
    {
        SCOPED_TRACE("toolbar");
        std::vector<GameHudInventorySlot> slots(10, {"png/ui/weapons/rifle.png", "1", false, 64});
        for (std::size_t i = 0; i < slots.size(); ++i)
            slots[i].key_label = std::to_string((i + 1) % 10);
        impl.hud_room->show_toolbar(slots, 0, true);
        impl.hud_room->show_blocks("png/ui/weapons/block.png", 5000, 10000, true);
        impl.hud_room->show_ammo("png/ui/weapons/rifle.png", 250, 9999, true);
        visitor.screen(FrontendScreen::GameHud);
        impl.hud_room->show_toolbar(slots, 9, true);
        visitor.screen(FrontendScreen::GameHud);
        // Back to the preview's toolbar, blocks and ammunition for the
        // screens after it.
        impl.hud_room->show_toolbar({}, std::nullopt, false);
        impl.hud_room->show_blocks("png/ui/weapons/block.png", 12, 50, true);
        impl.hud_room->show_ammo("png/ui/weapons/rifle.png", 30, 90, true);
    }
    // The match's end: the server's game stats and a message, the results
    // panel over the HUD, then its rank-up bar.
    {
        SCOPED_TRACE("match results");
        network::GameStatsPacket stats;
        stats.result_code = 2;
        for (std::int32_t award = 0; award < 6; ++award)
            stats.entries.push_back({award % 3, award});
        impl.overlays_room->apply_game_stats(stats, impl.live_match.roster);
        impl.overlays_room->apply_results_text({3, 0.0f});
        impl.overlays_room->show_match_results();
        EXPECT_TRUE(impl.overlays_room->match_results_shown());
        visitor.screen(FrontendScreen::GameHud);
        impl.overlays_room->apply_rank_ups({{{1, 0, 10}, {3, 100, 200}}});
        visitor.screen(FrontendScreen::GameHud);
        impl.overlays_room->forget_match_results();
    }
    visitor.screen(FrontendScreen::PauseMenu);

    // The map editor's loadout in the class cards' place, as its pause menu
    // opens it: the Construct Library's tiles of every prefab the fixture
    // pictures, each of its tabs, then the game data with the objectives.
    {
        SCOPED_TRACE("construct library");
        const std::vector<std::string> prefabs = fixture_prefabs(impl.config.retail_asset_root);
        EXPECT_FALSE(prefabs.empty()) << "the fixture pictures no prefabs";
        std::vector<std::uint8_t> every_item(256);
        for (std::size_t id = 0; id < every_item.size(); ++id)
            every_item[id] = static_cast<std::uint8_t>(id);
        for (const UgcLoadoutLibrary library :
             {UgcLoadoutLibrary::construct, UgcLoadoutLibrary::game_data}) {
            impl.loadout_room->show_ugc_loadout_preview(library, prefabs, every_item, 2, true,
                                                        impl.editor_room->ugc_loadout_objectives());
            impl.overlays_room->show_ugc_loadout_in_place();
            // Each tab in turn, as the right key steps through them.
            const UgcLoadoutMenuModel& loadout = impl.loadout_room->view().ugc_loadout;
            for (std::size_t tab = 0; tab < loadout.tabs().size(); ++tab) {
                EXPECT_EQ(loadout.current_tab_index(), tab);
                visitor.screen(FrontendScreen::ClassSelection);
                impl.loadout_room->ugc_loadout_input(
                    {ui::InputEventKind::Right, ui::InputPhase::Press});
            }
            if (loadout.tabs().empty()) visitor.screen(FrontendScreen::ClassSelection);
        }
        // The class cards again, as the first choice after joining shows them.
        impl.overlays_room->begin_joining_selection();
    }

    // The match loading screen of every mode, each of its three tabs.
    SCOPED_TRACE("loading");
    const auto translate = [&impl](std::string_view key) { return impl.localized_text(key); };
    const LoadingPresentationContext loading{visitor.extent(), 1000, false, translate};
    visitor.list(build_boot_loading_screen({36, 0.5, 2}, loading));
    for (const char* mode : {"nor", "arena", "zom", "tdm", "dia", "oc", "occ", "dem", "mh", "vip",
                             "ctf", "cctf", "tc", "tut", "ugc"}) {
        MatchLoadingModel model;
        model.begin(texts.map_name, mode, false, "");
        model.initial_info(texts.map_name, mode, false, "", false, false);
        for (std::uint8_t tab = 0; tab < 3; ++tab) {
            MatchLoadingSnapshot snapshot = model.snapshot();
            snapshot.selected_tab = tab;
            snapshot.progress = 0.5;
            snapshot.status = "LOADING_MAP";
            visitor.list(build_match_loading_screen(snapshot, loading));
        }
    }
}

}  // namespace quarrion::frontend::screen_walk
