// Every key the screens draw on the fixture program folder has a text: the
// catalogue the fixture writes beside the program, or the built-in English
// table. A walk over every screen (boot, every screen of the navigation with
// its tabs and pages, the loading screen of every mode, the HUD, the in-match
// menus, the editor's screens, the inventory) resolves each text it draws as
// the drawing does, and the test names each key that reached the general
// fallback, where the player would read the key's own words.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "frontend/localization/fallback_keys.h"
#include "frontend/match/loading_presentation.h"
#include "frontend/match/retail_progression.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "tests/frontend/hud/hud_model_fixture.h"
#include "tests/frontend/screens/roster_fixture.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"

namespace quarrion::frontend {
namespace {

using shell_fixture::fixture_program;
using shell_fixture::presenting_tick;
using shell_fixture::ScriptedPort;

// A started frontend past its boot over the fixture program folder.
class KeyWalk {
public:
    KeyWalk() {
        NativeFrontendConfig config = fixture_program().config();
        config.settings_file = own / "settings.toml";
        // The saved map projects lie beside the settings file.
        std::filesystem::copy(fixture_program().dir / "hosted_ugc", own / "hosted_ugc",
                              std::filesystem::copy_options::recursive);
        frontend = std::make_unique<NativeFrontendModule>(port, config);
        EXPECT_TRUE(frontend->start()) << frontend->last_error();
        // The boot's loading screen and the main menu behind it, drawn.
        for (std::uint64_t frame = 1; (impl().boot_preload_active ||
                                       impl().navigation.active() != FrontendScreen::MainMenu) &&
                                      frame < 4000;
             ++frame)
            EXPECT_EQ(frontend->tick(presenting_tick(++ticks)), 0) << frontend->last_error();
        EXPECT_EQ(impl().navigation.active(), FrontendScreen::MainMenu);
    }
    ~KeyWalk() {
        if (frontend) frontend->stop();
    }

    NativeFrontendModule::Impl& impl() { return frontend->implementation(); }

    // Every text of the list resolved as the text drawing resolves it.
    void resolve(const ui::DrawList& list) {
        for (const ui::DrawCommand& command : list.commands()) {
            if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
                impl().localized_text(text->text);
            else if (const auto* plate = std::get_if<ui::PlayerNamePlateDrawRequest>(&command))
                impl().localized_text(plate->label_key);
        }
    }

    // The screen on top of the main menu, built and resolved, then drawn
    // through a presenting tick so that what the tick formats is seen too.
    void visit(FrontendScreen which) {
        NativeFrontendModule::Impl& i = impl();
        if (i.navigation.active() != which) {
            i.navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back);
            if (which != FrontendScreen::MainMenu) {
                EXPECT_TRUE(i.navigation.push_instant(which)) << static_cast<int>(which);
            }
        }
        resolve(i.build_screen_draw_list(which, {800, 600}));
        EXPECT_EQ(frontend->tick(presenting_tick(++ticks)), 0) << frontend->last_error();
    }

    testing::TempDir own;
    ScriptedPort port;
    std::unique_ptr<NativeFrontendModule> frontend;
    std::uint64_t ticks = 0;
};

// A profile with a figure in every stat of the table.
PlayerProfileData full_profile() {
    RetailProfileScores scores;
    for (const RetailProfileStatDefinition& stat : retail_profile_stats())
        scores[stat.id] = RetailProfileScoreValue{};
    return build_retail_player_profile("Walker", scores);
}

std::string listed(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys)
        text += "\n  " + key;
    return text;
}

TEST(KeyWalk, EveryKeyTheScreensDrawHasAText) {
    const FallbackKeyObserver fallback;
    KeyWalk walk;
    NativeFrontendModule::Impl& impl = walk.impl();

    for (std::uint32_t id = 1; id <= frontend_screen_count; ++id) {
        const auto screen = static_cast<FrontendScreen>(id);
        SCOPED_TRACE(layout_screen_name(screen));
        walk.visit(screen);
    }

    // Settings from either menu, every tab.
    for (const SettingsMenuContext context :
         {SettingsMenuContext::main_menu, SettingsMenuContext::pause_menu})
        for (const settings::SettingsTab tab :
             {settings::SettingsTab::main, settings::SettingsTab::graphics,
              settings::SettingsTab::controls}) {
            impl.prepare_settings_menu(context);
            impl.settings_menu->set_active_tab(tab);
            walk.visit(FrontendScreen::Settings);
        }

    // The profile with every stat, each tab and each of its filters.
    walk.visit(FrontendScreen::PlayerProfile);
    impl.profile_menu.reload(0);
    if (const auto request = impl.profile_menu.take_request()) {
        EXPECT_TRUE(impl.profile_menu.complete(*request, full_profile()));
    }
    for (const PlayerProfileTabDefinition& tab : player_profile_tab_definitions()) {
        impl.profile_menu.select_tab(tab.tab);
        for (std::uint64_t filter = 0; filter < std::max<std::size_t>(tab.filters.size(), 1);
             ++filter) {
            impl.profile_menu.select_filter(filter);
            // Every row, a page at a time.
            for (std::size_t shown = 0; shown <= impl.profile_menu.displayed_rows().size();
                 shown += impl.profile_menu.visible_row_capacity()) {
                walk.visit(FrontendScreen::PlayerProfile);
                if (!impl.profile_menu.scroll_rows(
                        static_cast<std::int32_t>(impl.profile_menu.visible_row_capacity())))
                    break;
            }
            impl.profile_menu.scroll_rows(-100'000);
        }
    }
    for (const auto& rows : full_profile().rows)
        for (const PlayerProfileRow& row : rows)
            impl.localized_text(row.label);

    // The native inventory screen's tabs.
    for (std::uint8_t tab = 0; tab < 4; ++tab) {
        impl.inventory_menu.tab = static_cast<InventoryTab>(tab);
        walk.visit(FrontendScreen::PlayerProfile);
    }

    // The leaderboard: every board in every scope.
    for (std::uint8_t type = 0; type <= static_cast<std::uint8_t>(LeaderboardType::multihill);
         ++type)
        for (std::uint8_t scope = 0; scope < 3; ++scope) {
            impl.leaderboard_menu.select_type(static_cast<LeaderboardType>(type));
            impl.leaderboard_menu.select_scope(static_cast<LeaderboardScope>(scope));
            walk.visit(FrontendScreen::Leaderboard);
        }

    // Friends, requests and invites.
    for (std::uint8_t tab = 0; tab < 3; ++tab) {
        impl.friends_lobby_menu.set_tab(static_cast<FriendsLobbyTab>(tab));
        walk.visit(FrontendScreen::FriendsLobby);
    }

    // Create match: each page.
    for (std::uint8_t page = 0; page < 4; ++page) {
        impl.create_match_menu.open_page(static_cast<CreateMatchPage>(page));
        walk.visit(FrontendScreen::CreateMatch);
    }

    // The server browser's answer, an empty one and a failed one.
    impl.accept_browser_outcome({impl.server_browser.begin_refresh(), {}, {}});
    walk.visit(FrontendScreen::ServerBrowser);

    // Publish: the saved projects, the details page and the delete dialog.
    walk.visit(FrontendScreen::UgcPublish);
    impl.open_ugc_publish_screen();
    if (impl.ugc_publish_menu.select_map(0)) {
        walk.visit(FrontendScreen::UgcPublish);
        impl.ugc_publish_menu.request_delete();
        walk.visit(FrontendScreen::UgcPublish);
        impl.ugc_publish_menu.cancel_dialog();
        impl.ugc_publish_menu.activate_primary();
        walk.visit(FrontendScreen::UgcPublish);
    } else {
        ADD_FAILURE() << "the fixture's saved projects are not on the publish screen";
    }

    // In a match: the class cards from the world and from the join, the
    // teams, the HUD with everything shown and the pause menu.
    const std::uint8_t classes[] = {0, 1, 2, 3, 4, 5};
    impl.class_selection_menu.configure(classes, 1, 0, {}, false, false);
    impl.change_team_menu.configure(test::teams(12, 11, 3));
    impl.hud = test::full_hud_model();
    for (const bool from_world : {false, true}) {
        impl.selection_flow.opened_from_world = from_world;
        walk.visit(FrontendScreen::ClassSelection);
    }
    walk.visit(FrontendScreen::ChangeTeam);
    walk.visit(FrontendScreen::GameHud);
    walk.visit(FrontendScreen::PauseMenu);

    // The match loading screen of every mode, each of its three tabs.
    const auto translate = [&impl](std::string_view key) { return impl.localized_text(key); };
    const LoadingPresentationContext loading{{800, 600}, 1000, false, translate};
    walk.resolve(build_boot_loading_screen({36, 0.5, 2}, loading));
    for (const char* mode : {"nor", "arena", "zom", "tdm", "dia", "oc", "occ", "dem", "mh", "vip",
                             "ctf", "cctf", "tc", "tut", "ugc"}) {
        MatchLoadingModel model;
        model.begin("Atlantis", mode, false, "");
        model.initial_info("Atlantis", mode, false, "", false, false);
        for (std::uint8_t tab = 0; tab < 3; ++tab) {
            MatchLoadingSnapshot snapshot = model.snapshot();
            snapshot.selected_tab = tab;
            snapshot.status = "LOADING_MAP";
            walk.resolve(build_match_loading_screen(snapshot, loading));
        }
    }

    const std::vector<std::string> keys = fallback.keys();
    EXPECT_TRUE(keys.empty()) << keys.size()
                              << " keys drawn without a text reached the general fallback:"
                              << listed(keys);
}

}  // namespace
}  // namespace quarrion::frontend
