// The fixture's images: every picture the screens, the HUD and the world
// renderer read, listed from the client's own asset tables, drawn as
// placeholder art in one muted palette, and the small TGA textures of the
// world renderer.
//
// What a picture looks like follows from its path by a small rule table
// (button, panel, icon, bar, background and a few more); how large it is
// follows the layout table below where a screen's layout gives the size, and
// the role's default elsewhere. Only the missing-texture case of the client
// shows a checkerboard; nothing here does.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "apps/fixture_assets/fixture_canvas.h"
#include "apps/fixture_assets/fixture_parts.h"
#include "apps/fixture_assets/fixture_tree_writer.h"
#include "frontend/hud/game_hud.h"
#include "frontend/hud/game_hud_assets.h"
#include "frontend/hud/game_hud_presentation.h"
#include "frontend/hud/retail_hud_rules.h"
#include "frontend/layout/screen_composition.h"
#include "frontend/match/loading_presentation.h"
#include "frontend/match/loading_screen.h"
#include "frontend/screens/create_match/create_match_menu_model.h"
#include "frontend/screens/create_match/create_match_presentation.h"
#include "frontend/screens/friends/friends_lobby_menu_model.h"
#include "frontend/screens/friends/friends_lobby_presentation.h"
#include "frontend/screens/identity/identity_menu_model.h"
#include "frontend/screens/identity/identity_presentation.h"
#include "frontend/screens/join/custom_match_menu_model.h"
#include "frontend/screens/join/custom_match_presentation.h"
#include "frontend/screens/join/direct_connect_menu_model.h"
#include "frontend/screens/join/join_match_menu_model.h"
#include "frontend/screens/join/join_match_presentation.h"
#include "frontend/screens/join/server_browser_model.h"
#include "frontend/screens/join/server_browser_presentation.h"
#include "frontend/screens/leaderboard/leaderboard_presentation.h"
#include "frontend/screens/match_menus/change_team_menu_model.h"
#include "frontend/screens/match_menus/class_selection_menu_model.h"
#include "frontend/screens/match_menus/class_selection_presentation.h"
#include "frontend/screens/match_menus/team_presentations.h"
#include "frontend/screens/match_menus/team_state.h"
#include "frontend/screens/menus/main_menu_presentation.h"
#include "frontend/screens/menus/pause_menu_presentation.h"
#include "frontend/screens/menus/quick_play_presentation.h"
#include "frontend/screens/parity/parity_debug_presentation.h"
#include "frontend/screens/profile/player_profile_presentation.h"
#include "frontend/screens/ugc/ugc_editor_menu.h"
#include "frontend/screens/ugc/ugc_editor_presentation_kit.h"
#include "frontend/screens/ugc/ugc_loadout_presentation.h"
#include "frontend/screens/ugc/ugc_publish_menu.h"
#include "frontend/screens/ugc/ugc_select_menu.h"
#include "frontend/settings/settings_apply.h"
#include "frontend/settings/settings_menu_model.h"
#include "frontend/settings/settings_screen.h"
#include "frontend/ui_text/frontend_text.h"
#include "render/world/world_renderer_assets.h"
#include "text/text_rasterizer.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/class_selection.h"
#include "world/gameplay/entity_rules.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::fixture_assets {

namespace {

namespace p = palette;

// --- which pictures --------------------------------------------------------

// The sprite cache's white pixel, read at every texture quality tier.
constexpr std::array<std::string_view, 3> white_pixel_tiers = {
    "png/low/white.png", "png/med/white.png", "png/high/white.png"};

constexpr std::array<std::string_view, 3> png_tiers = {"png/low/", "png/med/", "png/high/"};
constexpr std::array<std::string_view, 3> ambient_occlusion = {
    "tga/low/ao_cube512.tga", "tga/med/ao_cube512.tga", "tga/ao_cube512.tga"};
constexpr std::string_view spot_shadow = "tga/spot_shadow.tga";
constexpr std::string_view cursor = "png/ui/cursor.png";
constexpr std::string_view logo = "png/ui/splash.png";

namespace hud = frontend::game_hud_assets;

// The HUD's named pictures that its start-up list does not hold.
constexpr std::array<std::string_view, 36> hud_images = {
    hud::intel_blue,
    hud::intel_green,
    hud::head_count_team1_face,
    hud::head_count_team1_tint,
    hud::head_count_team2_face,
    hud::head_count_team2_tint,
    hud::white_pixel,
    hud::zone_tint,
    hud::target_top_left,
    hud::target_top_right,
    hud::target_bottom_left,
    hud::target_bottom_right,
    hud::target_centre,
    hud::health_bar_frame,
    hud::health_bar,
    hud::ammo_frame,
    hud::jetpack_frame,
    hud::jetpack_bar,
    hud::disguise,
    hud::parachute,
    hud::head_count_frame,
    hud::progress_diamond,
    hud::progress_base,
    hud::territory_backplate,
    hud::territory_frame,
    hud::timer_frame,
    hud::timer,
    hud::score_frame,
    hud::damage_indicator,
    hud::minimap_frame,
    hud::map_frame,
    hud::big_text_frame,
    hud::weapon_frame,
    hud::weapon_frame_selected,
    hud::blueprint,
    hud::debris_block,
};

// Pictures the presentations name in their own sources: the square buttons
// of the settings screen and of class selection, and the settings screen's
// pictures that only the in-match settings, a disabled row, a collapsed group
// or a slider draw.
constexpr std::array<std::string_view, 14> presentation_images = {
    // The end of a match: the results' frame, its rank-up bar and glow, and
    // the frame of the map's picture; the map editor's status tab.
    "png/ui/in_game_menus/view_game_stats_content_framesy.png",
    "png/ui/in_game_menus/view_game_stats_rankup_bar_stroke.png",
    "png/ui/in_game_menus/view_game_stats_content_stroke_glow.png",
    "png/ui/in_game_menus/screenshot_frame.png",
    "png/ui/in_game_menus/ugc_tab_frame.png",
    "png/ui/common_elements/buttons/button_square.png",
    "png/ui/common_elements/buttons/button_square_hover.png",
    "png/ui/common_elements/buttons/button_square_press.png",
    "png/ui/common_elements/collapse_plus.png",
    "png/ui/favourite_star_settings.png",
    "png/ui/settings/in_game_settings_frame.png",
    "png/ui/settings/settings_common/bullet_hole_disabled.png",
    "png/ui/settings/settings_common/settings_bullet_slider.png",
    "png/ui/settings/settings_common/settings_tooltip_frame_ingame.png",
};

// An image under png/<tier>/ is read at the tier the settings choose.
void insert_with_tiers(std::set<std::string>& images, std::string_view path) {
    for (const std::string_view tier : png_tiers) {
        if (!path.starts_with(tier)) continue;
        const std::string_view rest = path.substr(tier.size());
        for (const std::string_view other : png_tiers)
            images.insert(std::string(other) + std::string(rest));
        return;
    }
    images.insert(std::string(path));
}

// The pictures a screen's own presentation draws, from a draw list built
// the way the client builds it: the identity screen, the boot and match
// loading screens (the tutorial's, a match of every server mode and one
// ready to start), the in-match HUD, the change-team screen and the
// scoreboard, and class selection. A presentation that refuses its input
// adds nothing.
void insert_sprites(std::set<std::string>& images, const ui::DrawList& list) {
    for (const ui::DrawCommand& command : list.commands()) {
        if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
            insert_with_tiers(images, sprite->asset);
        else if (const auto* plate = std::get_if<ui::PlayerNamePlateDrawRequest>(&command))
            insert_with_tiers(images, plate->background);
    }
}

// The middle of every picture a draw list shows, in canvas units: where a
// pointer rests to draw each hovered look.
std::vector<ui::Point> sprite_centres(const ui::DrawList& list) {
    std::set<std::pair<int, int>> seen;
    std::vector<ui::Point> points;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
            if (sprite->rect.width > 0 && sprite->rect.height > 0) {
                const ui::Point point{static_cast<int>(sprite->rect.x + sprite->rect.width / 2),
                                      static_cast<int>(sprite->rect.y + sprite->rect.height / 2)};
                if (seen.insert({point.x, point.y}).second) points.push_back(point);
            }
    return points;
}

// Harvests the list `build` draws and returns the middle of its pictures.
template <typename Harvest, typename Build>
std::vector<ui::Point> harvested_centres(Harvest& harvest, const Build& build) {
    std::vector<ui::Point> points;
    harvest([&] {
        ui::DrawList list = build();
        points = sprite_centres(list);
        return list;
    });
    return points;
}

// A team snapshot whose rows show every mark a list row can carry.
frontend::ChangeTeamServerState sample_teams(bool joining) {
    frontend::ChangeTeamServerState state;
    state.spectators_allowed = true;
    state.joining = joining;
    state.local_team = joining ? frontend::no_team_id : frontend::first_team_id;
    std::uint8_t id = 0;
    for (const world::ClassDefinition& definition : world::class_catalog()) {
        frontend::TeamRosterPlayer player;
        player.name = definition.display_name;
        player.class_id = definition.id;
        player.player_id = id;
        player.dead = id % 7 == 1;
        player.crowned = id % 7 == 2;
        player.dominating = id % 7 == 3;
        player.dominated = id % 7 == 4;
        player.leader = id % 7 == 5;
        (id % 2 == 0 ? state.team1_players : state.team2_players).push_back(player);
        ++id;
    }
    state.spectators.push_back({.name = "Spectator", .player_id = id});
    return state;
}

// The change-team screen, while joining and in a match, with each choice
// hovered and pressed, and the scoreboard with a result line.
template <typename Harvest>
void insert_team_screens(Harvest& harvest) {
    for (const bool joining : {true, false}) {
        frontend::ChangeTeamMenuModel model;
        model.configure(sample_teams(joining));
        const frontend::ChangeTeamPresentation presentation;
        harvest([&] { return presentation.build(model, {800, 600}); });
        for (const frontend::ChangeTeamAction action :
             {frontend::ChangeTeamAction::Team1, frontend::ChangeTeamAction::Team2,
              frontend::ChangeTeamAction::Spectator}) {
            model.hovered = action;
            harvest([&] { return presentation.build(model, {800, 600}); });
            model.pressed = action;
            harvest([&] { return presentation.build(model, {800, 600}); });
            model.hovered.reset();
            model.pressed.reset();
        }
    }
    harvest([&] {
        return frontend::ScoreboardPresentation{}.build(sample_teams(false), "SCORES", {800, 600},
                                                        std::uint8_t{1}, frontend::first_team_id);
    });
}

// The class and loadout screen: every class of the catalogue selected in
// turn (its portrait, tools and prefabs) for both teams, a page of four and of
// five cards, joining and in a match, with each number key held and the
// pointer resting on and pressing every picture, popups open.
template <typename Harvest>
void insert_class_selection(Harvest& harvest) {
    std::vector<std::uint8_t> every_class;
    for (const world::ClassDefinition& definition : world::class_catalog())
        every_class.push_back(definition.id);
    const std::vector<std::uint8_t> four_classes(
        every_class.begin(), every_class.begin() + std::min<std::size_t>(4, every_class.size()));
    using Clock = frontend::ClassSelectionMenuModel::Clock;
    const Clock::time_point hovered_at{};
    const Clock::time_point popup_open = hovered_at + std::chrono::hours(1);
    const frontend::ClassSelectionPresentation presentation;
    const frontend::ClassSelectionAppearance appearance;
    const std::array<const std::vector<std::uint8_t>*, 2> class_sets{&every_class, &four_classes};
    for (const std::uint8_t team : {frontend::first_team_id, frontend::second_team_id})
        for (const bool in_game : {false, true})
            for (const std::vector<std::uint8_t>* classes : class_sets) {
                if (classes->empty()) continue;
                frontend::ClassSelectionMenuModel model;
                model.configure(*classes, team, classes->front(), {}, false, in_game);
                const auto build = [&] {
                    return presentation.build(model, {800, 600}, in_game, appearance, popup_open);
                };
                for (std::size_t index = 0; index < classes->size(); ++index) {
                    model.select_class(index);
                    harvest(build);
                }
                model.select_class(0);
                for (std::size_t key = 0; key < model.classes_per_page(); ++key) {
                    model.class_key_press(key);
                    harvest(build);
                    model.class_key_release(key);
                }
                for (const ui::Point point : harvested_centres(harvest, build)) {
                    model.pointer_move(point, hovered_at);
                    harvest(build);
                    model.pointer_press(point);
                    harvest(build);
                    model.cancel_pointer();
                }
                model.pointer_move(std::nullopt, hovered_at);
            }
}

// The create-match pages and the friends-and-lobby screen in every look
// their pictures have: each row and button focused, collapsed groups, a
// lobby with an owner in game, and the friends screen's buttons enabled,
// hovered, pressed and disabled.
template <typename Harvest>
void insert_lobby_screens(Harvest& harvest) {
    const frontend::CreateMatchPresentation create_match;
    for (const frontend::CreateMatchPage page :
         {frontend::CreateMatchPage::settings, frontend::CreateMatchPage::mode,
          frontend::CreateMatchPage::maps, frontend::CreateMatchPage::rules}) {
        frontend::CreateMatchMenuModel model;
        model.set_players({{1, "Host", "TEAM1_COLOR", true, true, true},
                           {2, "Guest", "TEAM2_COLOR", false, false, false}});
        model.set_member_management_enabled(true);
        model.open_page(page);
        const auto build = [&] {
            return create_match.build(model.presentation(), {{800, 600}, 1000, "status"});
        };
        harvest(build);
        for (const std::string& key : model.expanded_row_keys()) {
            model.set_focus(key);
            harvest(build);
        }
        for (const frontend::CreateMatchButtonPresentation& button : model.presentation().buttons) {
            model.set_focus(button.key);
            harvest(build);
        }
        for (const std::string& key : model.expanded_row_keys())
            model.set_category_expanded(key, false);
        harvest(build);
        model.set_players({{1, "Host", "TEAM_NEUTRAL", true, true, false}});
        harvest(build);
    }

    using Clock = std::chrono::steady_clock;
    const frontend::FriendsLobbyPresentation friends;
    frontend::FriendsLobbyMenuModel model;
    const Clock::time_point now{};
    const auto build = [&] { return friends.build(model, {800, 600, 1000}); };
    harvest(build);
    model.set_service_status(true, {});
    frontend::FriendsLobbySnapshot snapshot;
    snapshot.friends = {{"1", "Ann", "online", "accepted", {}, {}, {}}};
    snapshot.invitations = {{"9", "L2", "Their lobby", "Bob"}};
    snapshot.lobby = frontend::FriendsLobby{"L1", "0", "Mine", "idle", {}, 24, {}};
    model.apply_snapshot(snapshot, now);
    model.move_selection(1);
    const ui::Rect field = model.layout().search_field;
    model.pointer_press(ui::Point{field.x + 8, field.y + 8}, now);
    model.append_search_text("a");
    harvest(build);
    const frontend::FriendsLobbyLayout& layout = model.layout();
    for (const ui::Rect rect : {layout.primary_button, layout.secondary_button,
                                layout.search_button, layout.back_button}) {
        const ui::Point centre{rect.x + rect.width / 2, rect.y + rect.height / 2};
        model.pointer_move(centre);
        harvest(build);
        model.pointer_press(centre, now + std::chrono::seconds(1));
        harvest(build);
        model.pointer_press(std::nullopt, now);
    }
}

// The menus outside the match's own screens: every look of the pause menu,
// quick play's list, the profile's tabs, states and controls, and the parity
// browser with its overlay.
template <typename Harvest>
void insert_menu_screens(std::set<std::string>& images, const Harvest& harvest) {
    using frontend::PauseMenuMessage;
    for (const bool host : {false, true})
        for (const int message : {-1, 0, 1, 2, 3}) {
            frontend::PauseMenuEnvironment environment;
            environment.ugc_host = host;
            frontend::PauseMenuModel model(environment);
            if (message >= 0) model.show_message(static_cast<PauseMenuMessage>(message));
            harvest([&] { return frontend::PauseMenuPresentation::build(model); });
        }
    for (const frontend::MainMenuAsset& asset : frontend::quick_play_assets::required())
        if (asset.kind == 0) insert_with_tiers(images, asset.path);

    using Control = frontend::PlayerProfilePresentationContext::ControlState;
    frontend::PlayerProfileMenuModel profile(0);
    const auto draw_profile = [&] {
        for (const Control state : {Control::normal, Control::hover, Control::pressed})
            harvest([&] {
                frontend::PlayerProfilePresentationContext context;
                context.width = 800;
                context.height = 600;
                context.back_state = context.achievements_state = context.filter_state = state;
                return frontend::PlayerProfilePresentation::build(profile, context);
            });
    };
    draw_profile();
    profile.complete(*profile.take_request(), frontend::build_retail_player_profile("Player", {}));
    for (const frontend::PlayerProfileTabDefinition& tab :
         frontend::player_profile_tab_definitions()) {
        profile.select_tab(tab.tab);
        profile.toggle_filter();
        draw_profile();
    }

    frontend::ParityDebugMenuModel parity;
    parity.activate_at({600, 480});  // the hit-area overlay on
    harvest([&] { return frontend::ParityDebugPresentation::build(parity, {{800, 600}, 1000}); });
}

// The leaderboard loading, then a board of more rows than a page with a
// row selected, both scrollbars (headers measured too wide), a sorted column
// and each dropdown open.
template <typename Harvest>
void insert_leaderboard_screen(Harvest& harvest) {
    frontend::LeaderboardMenuModel model;
    frontend::LeaderboardPresentationContext context{800, 600, 1000, {}, {}};
    const frontend::LeaderboardPresentation presentation;
    const auto build = [&] { return presentation.build(model, context); };
    harvest(build);
    std::vector<frontend::LeaderboardRow> rows;
    for (std::uint64_t i = 1; i <= 20; ++i)
        rows.push_back(
            {i, static_cast<std::uint32_t>(i), "Player", {"1", "2", "3", "4", "5", "6"}});
    model.complete(*model.take_request(), std::move(rows));
    model.select_row(0);
    model.scroll_rows(1, 12);
    model.sort_by(2);
    model.sort_by(2);
    context.header_text_width = [](std::string_view, double) { return 200.0; };
    harvest(build);
    for (const frontend::LeaderboardDropdown open :
         {frontend::LeaderboardDropdown::type, frontend::LeaderboardDropdown::scope}) {
        model.toggle_dropdown(open);
        harvest(build);
        model.close_dropdown();
    }
}

// --- the map editor's loadout ---------------------------------------------------

// The loadout screen in both libraries, joining and in a match, with every
// game-data item offered, a full inventory, the objectives of every rule and
// the pointer resting on every picture.
template <typename Harvest>
void insert_ugc_loadout(Harvest& harvest) {
    std::vector<std::string> prefabs(fixture_ugc_prefabs.begin(), fixture_ugc_prefabs.end());
    std::vector<std::uint8_t> ids;
    for (std::uint8_t id = 0; id <= 18; ++id)
        ids.push_back(id);
    std::vector<frontend::UgcLoadoutObjective> objectives;
    for (const std::string_view key :
         {"UGC_OBJECTIVE_TEAM1_SPAWN_POINTS", "UGC_OBJECTIVE_TEAM1_ZONE",
          "UGC_OBJECTIVE_TC_NEUTRAL_ZONES", "UGC_OBJECTIVE_AMMOCRATE_SPAWNS",
          "UGC_OBJECTIVE_BLOCKCOUNT"})
        if (const auto row = frontend::ugc_loadout_objective(key, 1)) objectives.push_back(*row);
    const std::vector<std::string> chosen(prefabs.begin(), prefabs.begin() + 2);
    const std::vector<std::uint8_t> chosen_ids{4, 13, 0};
    const frontend::UgcLoadoutPresentation presentation;
    for (const auto library :
         {frontend::UgcLoadoutLibrary::construct, frontend::UgcLoadoutLibrary::game_data})
        for (const bool in_game : {false, true}) {
            frontend::UgcLoadoutMenuModel model;
            model.configure(library, prefabs, ids, chosen, chosen_ids, 2, in_game, objectives);
            const auto build = [&] { return presentation.build(model, {800, 600}); };
            for (std::size_t tab = 0; tab < model.tabs().size(); ++tab) {
                model.select_tab(tab);
                harvest(build);
                model.scroll_rows(1);
                harvest(build);
            }
            for (const ui::Point point : harvested_centres(harvest, build)) {
                model.pointer_move(point);
                harvest(build);
            }
        }
}

// The join screens' lists, and the browser with a selected, favourite,
// password-protected row under the pointer held and released over each
// control, so every look of its buttons is drawn.
template <typename Harvest>
void insert_join_screens(std::set<std::string>& images, Harvest& harvest) {
    for (const auto assets :
         {frontend::join_match_assets::required(), frontend::custom_match_assets::required()})
        for (const frontend::MainMenuAsset& asset : assets)
            if (asset.kind == 0) insert_with_tiers(images, asset.path);
    frontend::ServerBrowserModel browser;
    browser.set_source(frontend::ServerBrowserSource::official);
    frontend::ServerBrowserEntry row;
    row.host = "fixture.example";
    row.port = 32887;
    row.favourite = true;
    row.password_required = true;
    row.official = true;
    for (int i = 0; i < 20; ++i) {
        row.port = static_cast<std::uint16_t>(32887 + i);
        browser.upsert(row);
    }
    browser.select_visible_row(0);
    browser.set_first_visible_row(2);
    const ui::Point points[] = {{150, 100}, {280, 100}, {300, 480}, {420, 480}, {600, 470}};
    for (const ui::Point point : points)
        for (const bool down : {false, true})
            harvest([&] {
                frontend::ServerBrowserPresentationContext context;
                context.window = {800, 600};
                context.pointer = point;
                context.pointer_down = down;
                context.first_visible_row = browser.first_visible_row();
                return frontend::ServerBrowserPresentation().build(browser, context);
            });
    harvest([&] {
        return frontend::JoinMatchPresentation().build(frontend::JoinMatchMenuModel{},
                                                       {{800, 600}, 1000});
    });
    harvest([&] {
        return frontend::DirectConnectPresentation().build(frontend::DirectConnectMenuModel{},
                                                           {{800, 600}, 1000});
    });
    harvest([&] {
        return frontend::CustomMatchPresentation().build(frontend::CustomMatchMenuModel{},
                                                         {{800, 600}, 1000});
    });
}

void insert_drawn_screens(std::set<std::string>& images) {
    const ui::PixelExtent pixels{800, 600};
    const platform::WindowExtent window{800, 600};
    const auto harvest = [&](auto build) {
        try {
            insert_sprites(images, build());
        } catch (const std::exception&) {
            // The presentation refused the sample: it adds no pictures.
        }
    };
    harvest([&] {
        return frontend::IdentityPresentation::build(frontend::IdentityMenuModel{}, {window, 1000});
    });
    insert_join_screens(images, harvest);
    const frontend::LoadingPresentationContext loading{pixels, 1000, false, {}};
    harvest([&] { return frontend::build_boot_loading_screen({}, loading); });
    harvest([&] {
        frontend::MatchLoadingModel model;
        model.begin("Training", "TUTORIAL_MODE_TITLE", false, "");
        model.initial_info("Training", "TUTORIAL_MODE_TITLE", false, "", false, false);
        model.receiving_map();
        return frontend::build_match_loading_screen(model.snapshot(), loading);
    });
    // The match the start-up preload draws ahead of the first real one.
    harvest([&] {
        return frontend::build_match_loading_screen(frontend::sample_match_loading_snapshot(),
                                                    loading);
    });
    // A match on a server map that has no picture, ready to START, in both
    // phases of the button's glow.
    for (const bool blink : {false, true})
        harvest([&] {
            frontend::MatchLoadingModel model;
            model.begin("", "tdm", false, "");
            model.initial_info("", "tdm", false, "", false, false);
            frontend::MatchLoadingSnapshot snapshot = model.snapshot();
            snapshot.phase = frontend::MatchLoadingPhase::ready;
            snapshot.ready = true;
            return frontend::build_match_loading_screen(snapshot, {pixels, 1000, blink, {}});
        });
    for (std::uint8_t mode = 0; mode <= 13; ++mode)
        for (const bool classic : {false, true}) {
            const frontend::ServerModePresentation m =
                frontend::resolve_protocol168_mode(mode, classic);
            const frontend::LoadingTextureSet set =
                frontend::select_loading_textures("Training", m.mode, classic, "");
            for (const std::string& image : {set.map_image, set.infographic})
                if (!image.empty()) insert_with_tiers(images, image);
        }
    harvest([&] {
        const frontend::GameHudModel model;
        frontend::GameHudPresentationContext context;
        context.extent = pixels;
        return frontend::GameHudPresentation{}.build(model, context);
    });
    insert_team_screens(harvest);
    insert_class_selection(harvest);
    insert_lobby_screens(harvest);
    insert_menu_screens(images, harvest);
    insert_leaderboard_screen(harvest);

    // The pictures of every map the fixture's server plays, the stock maps
    // and the editor's baseplates: on the loading screen, its list of score
    // types (the section headers) and the match lists.
    std::set<std::string_view> maps;
    for (const frontend::CreateMatchModeDefinition& mode : frontend::retail_create_match_modes())
        maps.insert(mode.maps.begin(), mode.maps.end());
    for (const std::string_view map : frontend::ugc_editor_maps())
        maps.insert(map);
    for (const std::string_view map : maps) {
        const std::string preview = frontend::resolve_server_map_preview_asset(map);
        if (!preview.empty()) insert_with_tiers(images, preview);
        const frontend::LoadingTextureSet set =
            frontend::select_loading_textures(map, "tdm", false, "");
        for (const std::string& image : {set.map_image, set.infographic})
            if (!image.empty()) insert_with_tiers(images, image);
    }
    harvest([&] {
        frontend::MatchLoadingModel model;
        model.begin("AncientEgypt", "tdm", false, "");
        model.initial_info("AncientEgypt", "tdm", false, "", false, false);
        frontend::MatchLoadingSnapshot snapshot = model.snapshot();
        snapshot.phase = frontend::MatchLoadingPhase::ready;
        snapshot.ready = true;
        snapshot.tabs = {frontend::MatchLoadingTab::scores};
        snapshot.selected_tab = 0;
        snapshot.score_rows = {{"GENERIC_SCORE_TYPES", {}, 1, true}, {"Kill", "100", {}, false}};
        return frontend::build_match_loading_screen(snapshot, loading);
    });

    insert_ugc_loadout(harvest);
    // The start-up screen "ugc_loadout" offers the prefabs pictured here.
    for (const std::string_view prefab : fixture_ugc_prefabs)
        images.insert("prefabs/" + std::string(prefab) + ".png");
}

std::set<std::string> image_paths() {
    std::set<std::string> images;
    for (const world::WeaponDefinition& weapon : world::weapon_catalog()) {
        if (!weapon.hud_icon.empty()) insert_with_tiers(images, weapon.hud_icon);
        for (const std::string_view image : weapon.ui_images)
            if (!image.empty()) insert_with_tiers(images, image);
    }
    for (const world::ClassDefinition& definition : world::class_catalog()) {
        for (const auto& set : {definition.card_icons, definition.portraits})
            for (const std::string_view image : set)
                if (!image.empty()) insert_with_tiers(images, image);
        // The prefab catalogue: the previews of every class's prefabs.
        for (const std::string_view prefab : definition.prefabs)
            insert_with_tiers(images, frontend::construct_icon(prefab));
    }
    for (const std::string_view white : white_pixel_tiers)
        images.insert(std::string(white));
    for (const frontend::MainMenuAsset& asset : frontend::main_menu_assets::required())
        if (asset.kind == 0) insert_with_tiers(images, asset.path);
    for (const auto assets :
         {frontend::ugc_select_assets::required(), frontend::ugc_publish_assets::required(),
          frontend::ugc_editor_assets::required()})
        for (const frontend::MainMenuAsset& asset : assets)
            if (asset.kind == 0) insert_with_tiers(images, asset.path);
    {
        settings::SettingsSession session(settings::retail_default_settings());
        const frontend::SettingsMenuModel menu(session, frontend::settings_menu_environment({}));
        for (const std::string& image :
             frontend::settings_screen_textures(menu, {{800, 600}, 1000}))
            insert_with_tiers(images, image);
    }
    for (const std::string_view image : frontend::in_match_hud_textures)
        insert_with_tiers(images, image);
    for (const std::string_view image : hud_images)
        insert_with_tiers(images, image);
    for (const std::string_view image : presentation_images)
        insert_with_tiers(images, image);
    // The kill feed's icon of every kind of kill, and the map editor's
    // game-data items.
    for (int kill = 0; kill <= 255; ++kill)
        insert_with_tiers(images,
                          frontend::kill_icon_asset(static_cast<std::uint8_t>(kill), nullptr, {}));
    for (std::uint8_t item = 0; !world::ugc_tool_icon_asset(item).empty(); ++item)
        insert_with_tiers(images, world::ugc_tool_icon_asset(item));
    for (const std::string_view image : frontend::objective_billboard_assets)
        insert_with_tiers(images, image);
    for (const std::string_view image : frontend::game_hud_assets::territory_letters)
        insert_with_tiers(images, image);
    for (const std::string_view image :
         {frontend::loading_screen_assets::boot_title, frontend::loading_screen_assets::boot_bullet,
          frontend::loading_screen_assets::boot_bullet_dark})
        insert_with_tiers(images, image);
    for (const std::string_view tier : png_tiers)
        for (const std::string_view texture : render::world_renderer_png_files)
            images.insert(std::string(tier) + std::string(texture));
    insert_drawn_screens(images);
    images.insert(std::string(frontend::shared_background_asset));
    images.insert(std::string(cursor));
    images.erase(std::string());
    return images;
}

// --- sizes ------------------------------------------------------------------

// Pixel sizes of the pictures whose screen gives their size, one pixel a
// unit of the screen's 800 x 600 canvas, so that frames and borders keep
// their width where the screen draws them 1:1. A path ending in "*" names
// every picture that starts with it; the first row that names a path wins.
// Adjust here when a layout changes.
struct LayoutSize {
    std::string_view path;
    std::uint32_t width;
    std::uint32_t height;
};

constexpr std::array<LayoutSize, 75> layout_sizes = {{
    // The main menu: the background's 768 x 576 area, the menu frame, the
    // name plate (stretched sideways to its text) and the logo.
    {"png/ui/ugc_splash.png", 768, 576},
    {"png/ui/main_menu/frame_main_menu.png", 340, 451},
    {"png/ui/main_menu/frame_player_name.png", 120, 31},
    {"png/ui/splash.png", 293, 194},
    // Wide buttons: end caps of 18:29, drawn 37 x 58 in the main menu and
    // from 19 x 30 to 38 x 61 in settings, and a middle that stretches. The
    // loading screen's START has caps of its own and a glow around it.
    {"png/ui/common_elements/buttons/button_large_left.png", 36, 58},
    {"png/ui/common_elements/buttons/button_large_hover_left.png", 36, 58},
    {"png/ui/common_elements/buttons/button_large_press_left.png", 36, 58},
    {"png/ui/common_elements/buttons/button_large_ready_left.png", 36, 58},
    {"png/ui/common_elements/buttons/button_large_right.png", 36, 58},
    {"png/ui/common_elements/buttons/button_large_hover_right.png", 36, 58},
    {"png/ui/common_elements/buttons/button_large_press_right.png", 36, 58},
    {"png/ui/common_elements/buttons/button_large_ready_right.png", 36, 58},
    {"png/ui/common_elements/buttons/button_large_glow.png", 308, 151},
    {"png/ui/common_elements/buttons/button_large_*", 16, 58},
    // The main menu's tiles (63.75 units) and the icons that cover them.
    {"png/ui/common_elements/buttons/mm_button_square_*", 64, 64},
    {"png/ui/icons/icon_*", 64, 64},
    // The number keys of the team and class cards, drawn 34 and 30 square.
    {"png/ui/icons/key*", 34, 34},
    // The navigation bar's 25-unit icons.
    {"png/ui/common_elements/nav_bar/*", 25, 25},
    // Square buttons, drawn 16, 18 and 22 square; and the pointer.
    {"png/ui/common_elements/buttons/button_square*", 22, 22},
    {"png/ui/cursor.png", 32, 32},  // beyond the hotspot at (6, 4)
    // The settings screen: frames, content frames, rows and tooltips (the
    // tooltip 494 wide when DEFAULTS is hidden, the rows 442 with the
    // scroll bar), and its small parts.
    {"png/ui/common_elements/frames/ui_frame_small.png", 576, 579},
    {"png/ui/settings/in_game_settings_frame.png", 534, 524},
    {"png/ui/settings/settings_main/settings_main_content_frames.png", 552, 579},
    {"png/ui/settings/settings_graphics/settings_graphics_content_frames.png", 552, 579},
    {"png/ui/settings/settings_controls/settings_controls_content_frames.png", 552, 579},
    {"png/ui/settings/settings_common/settings_tooltip_frame*", 407, 28},
    {"png/ui/settings/settings_common/settings_matchsettings_frame.png", 474, 32},
    {"png/ui/settings/settings_common/settings_frame_disabled.png", 474, 32},
    {"png/ui/settings/settings_common/bullet_hole*", 16, 16},
    {"png/ui/settings/settings_common/settings_bullet_slider.png", 4, 10},
    {"png/ui/settings/settings_main/volume_bar.png", 6, 16},
    {"png/ui/favourite_star_settings*", 16, 16},
    {"png/ui/common_elements/collapse_*", 18, 18},
    {"png/ui/common_elements/scroll_bar/scroll_bar_arrow_left.png", 16, 16},
    {"png/ui/common_elements/scroll_bar/scroll_bar_arrow_right.png", 16, 16},
    {"png/ui/common_elements/scroll_bar/scroll_bar_arrow_up.png", 22, 22},
    {"png/ui/common_elements/scroll_bar/scroll_bar_arrow_down.png", 22, 22},
    {"png/ui/common_elements/scroll_bar/scroll_bar_top.png", 20, 4},
    {"png/ui/common_elements/scroll_bar/scroll_bar_bottom.png", 20, 4},
    {"png/ui/common_elements/scroll_bar/scroll_bar_mid.png", 20, 8},
    // The class scroll bar's thumb, 20 units high, stretched sideways.
    {"png/ui/common_elements/scroll_bar/scrollbar_*", 4, 20},
    // The team and class screens over the large frame, the in-match change
    // of team and the scoreboard.
    {"png/ui/common_elements/frames/ui_frame_large.png", 750, 589},
    {"png/ui/choose_team/choose_team_content_frames.png", 739, 589},
    {"png/ui/in_game_menus/change_team_content_frames.png", 702, 476},
    {"png/ui/in_game_menus/view_scores_content_frames.png", 702, 421},
    {"png/ui/in_game_menus/score_text_frame.png", 702, 28},
    {"png/ui/in_game_menus/view_game_stats_content_framesy.png", 702, 220},
    {"png/ui/in_game_menus/view_game_stats_rankup_bar_stroke.png", 658, 24},
    {"png/ui/in_game_menus/view_game_stats_content_stroke_glow.png", 664, 30},
    {"png/ui/in_game_menus/screenshot_frame.png", 197, 158},
    {"png/ui/in_game_menus/ugc_tab_frame.png", 702, 421},
    {"png/ui/in_game_menus/select_class/class_background_frame*", 739, 589},
    {"png/ui/in_game_menus/select_class/in_game_class_frame.png", 739, 569},
    {"png/ui/ugc_tools/ugc_select_bg.png", 660, 59},
    // The publish screen's panels and the frames of its dialogs.
    {"png/ui/common_elements/panels/ui_panel_frame.png", 340, 413},
    {"png/ui/common_elements/frames/ui_frame_overlay_confirmation.png", 582, 238},
    {"png/ui/common_elements/frames/ui_frame_overlay_warning.png", 582, 326},
    {"png/ui/common_elements/frames/ui_frame_overlay_disclaimer.png", 582, 379},

    // The map editor's loadout screen at the sizes it draws them.
    {"png/ui/ugc_tools/pf_template_bg.png", 681, 287},
    {"png/ui/ugc_tools/gdata_template_bg.png", 351, 286},
    {"png/ui/ugc_tools/pf_blueprint_bg_default.png", 86, 134},
    {"png/ui/ugc_tools/gdata_blueprint_bg_default.png", 107, 133},
    {"png/ui/ugc_tools/pf_select_marker.png", 92, 138},
    {"png/ui/ugc_tools/gd_select_marker.png", 113, 138},
    {"png/ui/ugc_tools/prefab_selection_blueprint.png", 351, 74},
    {"png/ui/ugc_tools/pf_selected_tab.png", 110, 37},
    {"png/ui/ugc_tools/pf_unselected_tab.png", 110, 32},
    {"png/ui/ugc_tools/gdata_selected_tab.png", 114, 37},
    {"png/ui/ugc_tools/gdata_unselected_tab.png", 114, 32},
    // The class screen's parts: the selection mark (160 x 144 on a card,
    // scaled down on a loadout cell), the cells, the popups and their arrow.
    {"png/ui/in_game_menus/select_class/class_selected_frame.png", 160, 144},
    {"png/ui/in_game_menus/select_class/loadout_background.png", 42, 42},
    {"png/ui/in_game_menus/select_class/class_info_frame_*", 317, 185},
    {"png/ui/in_game_menus/select_class/item_info_frame.png", 243, 316},
    {"png/ui/in_game_menus/select_class/prefab_info_frame.png", 211, 254},
    {"png/ui/in_game_menus/select_class/frame_arrow.png", 27, 34},
}};

// Areas of a picture left transparent because the screen draws its title
// there before the picture: the settings screen's content frames let
// "SETTINGS" show through.
struct ClearArea {
    std::string_view path;  // as in layout_sizes
    int x, y, width, height;
};

constexpr std::array<ClearArea, 3> clear_areas = {{
    {"png/ui/settings/settings_main/settings_main_content_frames.png", 138, 1, 301, 96},
    {"png/ui/settings/settings_graphics/settings_graphics_content_frames.png", 138, 1, 301, 96},
    {"png/ui/settings/settings_controls/settings_controls_content_frames.png", 138, 1, 301, 96},
}};

// The rows of the main menu's logo that show: below them it would cover the
// menu frame, above them the window's edge.
constexpr int logo_first_row = 7;
constexpr int logo_end_row = 146;

const LayoutSize* layout_size(std::string_view path) {
    for (const LayoutSize& size : layout_sizes) {
        if (size.path.ends_with('*')) {
            if (path.starts_with(size.path.substr(0, size.path.size() - 1))) return &size;
        } else if (path == size.path) {
            return &size;
        }
    }
    return nullptr;
}

// --- roles --------------------------------------------------------------------

enum class Role : std::uint8_t {
    white,
    cursor,
    logo,
    background,
    wide_button,
    square_button,
    crosshair,
    bar,
    tint,
    bullet,
    letter,
    world_texture,
    icon,
    key,
    prefab,
    glow,
    outline,
    panel,
};

struct RoleRule {
    std::string_view fragment;  // found anywhere in the path
    Role role;
};

// The first rule whose fragment the path holds decides; a panel otherwise.
constexpr std::array<RoleRule, 46> role_rules = {{
    {"/white.png", Role::white},
    {"png/ui/cursor.png", Role::cursor},
    {"png/ui/splash.png", Role::logo},
    {"title_and_copyright", Role::logo},
    {"ugc_splash", Role::background},
    {"/map_images/", Role::background},
    {"png/ui/icons/key", Role::key},
    {"prefabs/prefab_", Role::prefab},
    // The map editor's prefab pictures and its game-data tools.
    {"prefabs/", Role::prefab},
    {"ugc_tools/ugc_spawn", Role::icon},
    {"ugc_tools/ugc_base", Role::icon},
    {"_drop.png", Role::icon},
    {"button_large_glow", Role::glow},
    {"button_large", Role::wide_button},
    {"button_square", Role::square_button},
    {"png/ui/target_", Role::crosshair},
    {"selected_frame", Role::outline},
    {"frame_arrow", Role::icon},
    {"loadout_background", Role::panel},
    {"_frame", Role::panel},
    {"frame_", Role::panel},
    {"backplate", Role::panel},
    {"health_bar.png", Role::bar},
    {"_bar.png", Role::bar},
    {"volume_bar", Role::bar},
    {"bullet_slider", Role::bar},
    {"timer/timer.png", Role::bar},
    {"alpha_block", Role::tint},
    {"bullet", Role::bullet},
    {"collapse_", Role::icon},
    {"tc_text_", Role::letter},
    {"tc_billboard_", Role::letter},
    {"tc_minimap_", Role::letter},
    {"_anim", Role::world_texture},
    {"_lut", Role::world_texture},
    {"laser_", Role::world_texture},
    {"block128", Role::world_texture},
    {"/icons/", Role::icon},
    {"icon", Role::icon},
    {"/weapons/", Role::icon},
    {"marker_", Role::icon},
    {"minimap_", Role::icon},
    {"map_", Role::icon},
    {"select_class/", Role::icon},
    {"star", Role::icon},
    {"arrow", Role::icon},
}};

Role role_of(std::string_view path) {
    for (const RoleRule& rule : role_rules)
        if (path.find(rule.fragment) != std::string_view::npos) return rule.role;
    // Objective billboards and the other named pictures at the HUD's root.
    if (path.starts_with("png/ui/") && path.find('/', 7) == std::string_view::npos &&
        !path.ends_with("_frame.png"))
        return Role::icon;
    return Role::panel;
}

struct Size {
    std::uint32_t width;
    std::uint32_t height;
};

Size default_size(Role role, std::string_view path) {
    switch (role) {
        case Role::white:
            return {4, 4};
        case Role::background:
            if (path.find("/map_images/") != std::string_view::npos) return {384, 288};
            return {768, 576};
        case Role::logo:
            return {586, 387};
        case Role::crosshair:
            return {32, 32};
        case Role::bar:
            return {64, 16};
        case Role::bullet:
            return {16, 16};
        case Role::tint:
            return {32, 32};
        case Role::world_texture:
            if (path.find("laser_sight") != std::string_view::npos) return {64, 8};
            return {128, 128};
        case Role::cursor:
            return {32, 32};
        case Role::square_button:
        case Role::icon:
        case Role::prefab:
        case Role::letter:
            return {64, 64};
        case Role::key:
            return {34, 34};
        case Role::wide_button:
            return {36, 58};
        case Role::glow:
            return {308, 151};
        case Role::outline:
        case Role::panel:
            break;
    }
    return {128, 128};
}

// --- drawing ----------------------------------------------------------------

enum class State : std::uint8_t { idle, hover, press, disabled };

State state_of(std::string_view path) {
    if (path.find("press") != std::string_view::npos) return State::press;
    if (path.find("hover") != std::string_view::npos ||
        path.find("selected") != std::string_view::npos)
        return State::hover;
    if (path.find("disabled") != std::string_view::npos) return State::disabled;
    return State::idle;
}

// A calm landscape of blocks under a hazy sky: the menus' backdrop.
void draw_background(Canvas& c) {
    const int w = static_cast<int>(c.width()), h = static_cast<int>(c.height());
    c.vertical_gradient({96, 120, 146}, {196, 200, 196});
    const auto ridge = [&](double base, double amplitude, double frequency, double phase,
                           Rgba colour, int step) {
        for (int x = 0; x < w; x += step) {
            const double u = static_cast<double>(x) / w;
            const double y =
                base + amplitude * (std::sin(2.0 * std::numbers::pi * frequency * u + phase) * 0.6 +
                                    0.4 * std::sin(2.0 * std::numbers::pi * (frequency * 2.3) * u +
                                                   phase * 1.7));
            const int top = static_cast<int>(y) / step * step;
            c.fill_rect(x, top, step, h - top, colour);
        }
    };
    ridge(h * 0.55, h * 0.06, 1.3, 0.4, {128, 140, 136}, 8);
    ridge(h * 0.64, h * 0.07, 1.9, 2.1, {106, 122, 104}, 12);
    ridge(h * 0.76, h * 0.05, 2.7, 4.0, {88, 106, 80}, 16);
    // A tower of blocks on the middle ridge.
    const int tower_x = w * 7 / 10;
    c.fill_rect(tower_x, h * 45 / 100, 36, h, {118, 112, 104});
    for (int k = 0; k < 3; ++k)
        c.fill_rect(tower_x - 6 + k * 18, h * 45 / 100 - 12, 12, 12, {118, 112, 104});
    c.frame_rect(tower_x + 12, h * 52 / 100, 12, 18, 2, {78, 74, 70});
    // The near ground: earth under a grass edge.
    const int ground = h * 86 / 100;
    for (int x = 0; x < w; x += 24) {
        const int lift = ((x / 24) * 7919) % 3 * 8;
        c.fill_rect(x, ground - lift, 24, h, p::earth);
        c.fill_rect(x, ground - lift, 24, 6, {110, 134, 84});
        c.frame_rect(x, ground - lift, 24, h, 1, shade(p::earth, 0.85));
    }
}

// The HUD's frames sit over the world and let it show through.
constexpr std::array<std::string_view, 10> hud_folders = {
    "ammo/",  "health_bar/", "jetpack_fuel/", "head_count/",    "score/",
    "timer/", "mini_map/",   "map/",          "weapon_select/", "modes/"};

// A flat fill with a frame and corner marks: menus, HUD frames, tooltips.
void draw_panel(Canvas& c, State state, std::string_view path) {
    const int w = static_cast<int>(c.width()), h = static_cast<int>(c.height());
    const bool hud_frame = std::any_of(hud_folders.begin(), hud_folders.end(), [&](auto folder) {
        return path.find(folder) != std::string_view::npos;
    });
    Rgba fill = p::slate;
    fill.a = hud_frame ? 150 : 236;
    if (state == State::disabled) fill = mix(fill, p::steel, 0.3);
    c.fill_rect(0, 0, w, h, fill);
    const int border = std::max(1, std::min(w, h) / 64) + 1;
    const Rgba edge = state == State::hover ? p::ochre : shade(p::steel, 0.85);
    c.frame_rect(0, 0, w, h, border, edge);
    c.frame_rect(border, border, w - 2 * border, h - 2 * border, 1, {255, 255, 255, 36});
    // Corner marks in the accent colour, along the frame.
    const int mark = std::max(4, std::min(w, h) / 8);
    const Rgba accent = shade(p::ochre, state == State::disabled ? 0.6 : 1.0);
    for (const bool right : {false, true})
        for (const bool bottom : {false, true}) {
            const int x = right ? w - mark : 0, y = bottom ? h - border : 0;
            c.fill_rect(x, y, mark, border, accent);
            c.fill_rect(right ? w - border : 0, bottom ? h - mark : 0, border, mark, accent);
        }
    for (const ClearArea& area : clear_areas)
        if (area.path == path) c.erase_rect(area.x, area.y, area.width, area.height);
}

// A mark around what is chosen: a frame in the accent colour with a light
// inner line, clear inside so the card or the item shows through.
void draw_outline(Canvas& c) {
    const int w = static_cast<int>(c.width()), h = static_cast<int>(c.height());
    const int t = std::max(2, std::min(w, h) / 24);
    c.frame_rect(0, 0, w, h, t, p::ochre);
    c.frame_rect(t, t, w - 2 * t, h - 2 * t, 1, {255, 255, 255, 120});
    const int mark = std::max(6, std::min(w, h) / 5);
    for (const bool right : {false, true})
        for (const bool bottom : {false, true}) {
            const int x = right ? w - mark : 0, y = bottom ? h - 2 * t : 0;
            c.fill_rect(x, y, mark, 2 * t, p::sand_light);
            c.fill_rect(right ? w - 2 * t : 0, bottom ? h - mark : 0, 2 * t, mark, p::sand_light);
        }
}

// One piece of a wide three-slice button: the caps carry the side frames,
// every piece the top and bottom frame; the face shows the state.
void draw_wide_piece(Canvas& c, State state, std::string_view path) {
    const int w = static_cast<int>(c.width()), h = static_cast<int>(c.height());
    const bool left = path.ends_with("_left.png"), right = path.ends_with("_right.png");
    Rgba face = p::sand, frame = p::slate;
    if (path.find("_ready_") != std::string_view::npos) {  // START, once the match is ready
        face = mix(p::ochre, p::sand_light, 0.3);
        frame = shade(p::ochre, 0.5);
    } else if (state == State::hover) {
        face = p::sand_light;
        frame = p::ochre;
    } else if (state == State::press) {
        face = p::sand_dark;
        frame = p::ink;
    }
    const int inset = 3;  // transparent margin around the button
    c.fill_rect(left ? inset : 0, inset, w - (left ? inset : 0) - (right ? inset : 0),
                h - 2 * inset, face);
    const int x0 = left ? inset : 0, x1 = right ? w - inset : w;
    const int t = state == State::hover ? 3 : 2;
    c.fill_rect(x0, inset, x1 - x0, t, frame);
    c.fill_rect(x0, h - inset - t, x1 - x0, t, frame);
    if (left) c.fill_rect(inset, inset, t, h - 2 * inset, frame);
    if (right) c.fill_rect(w - inset - t, inset, t, h - 2 * inset, frame);
    // Raised face: light top, shaded bottom; a pressed face the other way.
    const Rgba light = shade(face, 1.12), dark = shade(face, 0.78);
    const int bx0 = x0 + (left ? t : 0), bx1 = x1 - (right ? t : 0);
    if (state == State::press) {
        c.fill_rect(bx0, inset + t, bx1 - bx0, 3, dark);
    } else {
        c.fill_rect(bx0, inset + t, bx1 - bx0, 2, light);
        c.fill_rect(bx0, h - inset - t - 4, bx1 - bx0, 4, dark);
    }
}

// A square tile or button face; the icon drawn over it brings the picture.
void draw_square(Canvas& c, State state) {
    const int w = static_cast<int>(c.width()), h = static_cast<int>(c.height());
    Rgba face = p::slate_light, frame = p::steel;
    if (state == State::hover) {
        face = shade(p::slate_light, 1.25);
        frame = p::ochre;
    } else if (state == State::press) {
        face = p::slate;
        frame = p::sand_dark;
    }
    const int inset = std::max(1, w / 32);
    const int t = std::max(2, w / (state == State::hover ? 16 : 24));
    c.fill_rect(inset, inset, w - 2 * inset, h - 2 * inset, frame);
    c.fill_rect(inset + t, inset + t, w - 2 * (inset + t), h - 2 * (inset + t), face);
    const int bevel = std::max(1, w / 24);
    if (state == State::press) {
        c.fill_rect(inset + t, inset + t, w - 2 * (inset + t), bevel, shade(face, 0.7));
    } else {
        c.fill_rect(inset + t, inset + t, w - 2 * (inset + t), bevel, shade(face, 1.3));
        c.fill_rect(inset + t, h - inset - t - bevel, w - 2 * (inset + t), bevel,
                    shade(face, 0.75));
    }
}

// A soft halo in the accent colour around the button it lights, brightest at
// the button's edge and clear over its face. The button sits where the
// loading screen draws START inside the glow.
void draw_glow(Canvas& c) {
    const double w = c.width(), h = c.height();
    const double x0 = w * 0.1, x1 = w * 0.9, y0 = h * 0.31, y1 = h * 0.69;
    const double reach = std::min(x0, y0);
    for (std::uint32_t y = 0; y < c.height(); ++y)
        for (std::uint32_t x = 0; x < c.width(); ++x) {
            const double dx = std::max({x0 - (x + 0.5), 0.0, (x + 0.5) - x1});
            const double dy = std::max({y0 - (y + 0.5), 0.0, (y + 0.5) - y1});
            const double d = std::hypot(dx, dy);
            if (d <= 0.0 || d >= reach) continue;
            const double falloff = 1.0 - d / reach;
            Rgba glow = p::ochre;
            glow.a = static_cast<std::uint8_t>(std::lround(200.0 * falloff * falloff));
            c.blend(static_cast<int>(x), static_cast<int>(y), glow);
        }
}

void draw_cursor(Canvas& c) {
    // The tip at the hotspot (6, 4).
    const std::array<double, 2> tip{6.0, 4.0}, bottom{6.0, 26.0}, side{21.0, 19.0};
    c.fill_triangle({tip[0] - 1.5, tip[1] - 2.5}, {bottom[0] - 1.5, bottom[1] + 2.0},
                    {side[0] + 2.5, side[1] + 1.0}, p::ink);
    c.fill_triangle(tip, bottom, side, p::bone);
    c.line(10.0, 20.0, 14.0, 28.0, 3.0, p::bone);
}

void draw_crosshair(Canvas& c, std::string_view path) {
    const double w = c.width(), h = c.height();
    const Rgba line{236, 232, 220, 230};
    if (path.find("centre") != std::string_view::npos) {
        c.fill_disc(w / 2, h / 2, 2.5, line);
        return;
    }
    const bool top = path.find("top") != std::string_view::npos;
    const bool left = path.find("left") != std::string_view::npos;
    const double x = left ? 4 : w - 4, y = top ? 4 : h - 4;
    c.line(x, y, left ? w * 0.6 : w * 0.4, y, 3.0, line);
    c.line(x, y, x, top ? h * 0.6 : h * 0.4, 3.0, line);
}

void draw_bar(Canvas& c, std::string_view path) {
    Rgba colour = p::ochre;
    if (path.find("health") != std::string_view::npos) colour = p::moss;
    if (path.find("jetpack") != std::string_view::npos) colour = p::sky;
    if (path.find("timer") != std::string_view::npos) colour = p::bone;
    const int w = static_cast<int>(c.width()), h = static_cast<int>(c.height());
    for (int y = 0; y < h; ++y)
        c.fill_rect(0, y, w, 1, shade(colour, 1.2 - 0.4 * y / std::max(1, h - 1)));
}

void draw_bullet(Canvas& c, std::string_view path) {
    const double r = c.width() / 2.0;
    const bool dark = path.find("dark") != std::string_view::npos ||
                      path.find("disabled") != std::string_view::npos;
    c.fill_disc(r, r, r - 0.5, dark ? p::slate : p::ink);
    c.fill_disc(r, r, r * 0.6, dark ? p::steel : p::ochre);
}

void draw_world_texture(Canvas& c, std::string_view path) {
    const double w = c.width(), h = c.height();
    if (path.find("_lut") != std::string_view::npos) {
        for (std::uint32_t x = 0; x < c.width(); ++x)
            c.fill_rect(static_cast<int>(x), 0, 1, static_cast<int>(c.height()),
                        mix(p::white, p::ink, x / w));
        return;
    }
    if (path.find("laser_sight") != std::string_view::npos) {
        Rgba beam{236, 80, 64, 200};
        if (path.find("blue") != std::string_view::npos) beam = {90, 150, 236, 200};
        if (path.find("green") != std::string_view::npos) beam = {110, 220, 110, 200};
        for (std::uint32_t y = 0; y < c.height(); ++y) {
            Rgba row = beam;
            row.a = static_cast<std::uint8_t>(beam.a * (1.0 - std::abs(2.0 * (y + 0.5) / h - 1.0)));
            c.fill_rect(0, static_cast<int>(y), static_cast<int>(w), 1, row);
        }
        return;
    }
    if (path.find("laser_spot") != std::string_view::npos) {
        c.fill_disc(w / 2, h / 2, w / 2, {255, 255, 255, 90});
        c.fill_disc(w / 2, h / 2, w / 5, {255, 255, 255, 230});
        return;
    }
    if (path.find("block128") != std::string_view::npos) {
        c.fill_rect(0, 0, static_cast<int>(w), static_cast<int>(h), {200, 200, 200});
        c.frame_rect(0, 0, static_cast<int>(w), static_cast<int>(h), 6, {150, 150, 150});
        return;
    }
    // Animation sheets: a soft puff in every cell, growing along the sheet.
    const int cells = path.find("4x4") != std::string_view::npos ? 4 : 8;
    const double cell = w / cells;
    for (int row = 0; row < cells; ++row)
        for (int col = 0; col < cells; ++col) {
            const double t = (row * cells + col + 1.0) / (cells * cells);
            const double cx = (col + 0.5) * cell, cy = (row + 0.5) * cell;
            c.fill_disc(cx, cy, cell * (0.2 + 0.25 * t), {255, 255, 255, 110});
            c.fill_disc(cx, cy, cell * (0.1 + 0.15 * t), {255, 255, 255, 200});
        }
}

// --- prefabs ------------------------------------------------------------------

// A prefab's preview: its shape in blocks on an 8 x 8 grid, the ground at the
// bottom row. '#' is a block.
struct PrefabShape {
    std::string_view name;
    std::array<std::string_view, 8> rows;
};

constexpr std::array<PrefabShape, 11> prefab_shapes = {{
    {"wall",
     {"........", "........", "........", "........", "########", "########", "########",
      "########"}},
    {"bunker",
     {"........", "........", "########", "########", "#..##..#", "########", "###..###",
      "###..###"}},
    {"tunnel",
     {"........", "........", "........", "########", "########", "##....##", "#......#",
      "#......#"}},
    {"bridge",
     {"........", "........", "........", "########", ".#....#.", ".#....#.", ".#....#.",
      ".#....#."}},
    {"tower",
     {".######.", ".#....#.", ".######.", "..#..#..", "..#..#..", "..#..#..", "..#..#..",
      ".##..##."}},
    {"watchtower",
     {"########", "#......#", "########", ".#....#.", ".#....#.", ".#....#.", ".#....#.",
      "##....##"}},
    {"lookout",
     {"........", "........", ".######.", ".#....#.", ".######.", "..#..#..", "..#..#..",
      ".##..##."}},
    {"barricade",
     {"........", "........", "........", "........", "........", "#.#.#.#.", "########",
      "########"}},
    {"stairs",
     {"........", ".......#", "......##", ".....###", "....####", "...#####", "..######",
      ".#######"}},
    {"ramp",
     {"........", "........", "........", "........", "......##", "....####", "..######",
      "########"}},
    {"ladder",
     {".#....#.", ".######.", ".#....#.", ".######.", ".#....#.", ".######.", ".#....#.",
      ".#....#."}},
}};

// Any other prefab: a small heap of blocks.
constexpr std::array<std::string_view, 8> prefab_heap = {
    "........", "........", "........", "...##...", "..####..", ".######.", "########", "########"};

void draw_prefab(Canvas& c, std::string_view path) {
    std::string name = std::filesystem::path(path).stem().string();
    if (name.starts_with("prefab_")) name.erase(0, 7);
    const std::array<std::string_view, 8>* rows = &prefab_heap;
    for (const PrefabShape& shape : prefab_shapes)
        if (shape.name == name) rows = &shape.rows;
    const int cell = static_cast<int>(std::min(c.width(), c.height()) / 8);
    const int left = (static_cast<int>(c.width()) - 8 * cell) / 2;
    const int top = (static_cast<int>(c.height()) - 8 * cell) / 2;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            if ((*rows)[row][col] != '#') continue;
            const int x = left + col * cell, y = top + row * cell;
            c.fill_rect(x, y, cell, cell, (row + col) % 2 == 0 ? p::sand : p::sand_light);
            c.bevel(x, y, cell, cell, 1, shade(p::sand_light, 1.08), p::sand_dark);
            c.frame_rect(x, y, cell, cell, 1, shade(p::sand_dark, 0.8));
        }
}

// --- icons --------------------------------------------------------------------

// Simple shapes by what the file's name says it shows; a shape picked by the
// name's hash for the rest, so two unknown icons still differ.
void draw_icon(Canvas& c, std::string_view path) {
    const std::string name = std::filesystem::path(path).stem().string();
    const double w = c.width(), h = c.height();
    const double cx = w / 2, cy = h / 2, r = std::min(w, h) * 0.32;
    const Rgba ink = p::bone, accent = p::ochre;
    const auto has = [&](std::string_view word) { return name.find(word) != std::string::npos; };
    const bool team2 = has("team2") || has("_2") || has("green");
    const Rgba team = team2 ? p::moss : p::sky;

    if (has("frame_arrow")) {  // a popup's tail, pointing left at what it tells of
        c.fill_triangle({0.0, h / 2}, {w, 0.0}, {w, h}, shade(p::steel, 0.85));
        c.fill_triangle({w * 0.2, h / 2}, {w, h * 0.12}, {w, h * 0.88}, p::slate);
    } else if (has("tutorial")) {  // a flag on its pole
        c.line(cx - r * 0.7, cy - r, cx - r * 0.7, cy + r * 1.1, w / 16, ink);
        c.fill_triangle({cx - r * 0.6, cy - r}, {cx + r, cy - r * 0.5}, {cx - r * 0.6, cy}, accent);
    } else if (has("friends")) {  // two figures
        for (const double dx : {-r * 0.45, r * 0.45}) {
            c.fill_disc(cx + dx, cy - r * 0.4, r * 0.32, ink);
            c.fill_disc(cx + dx, cy + r * 0.65, r * 0.55, ink);
        }
        c.erase_rect(0, static_cast<int>(cy + r * 0.9), static_cast<int>(w), static_cast<int>(h));
    } else if (has("leaderboard")) {  // a podium of bars
        const double bar = r * 0.55;
        const std::array<double, 3> heights{1.1, 1.7, 0.7};
        for (int i = 0; i < 3; ++i) {
            const double x = cx - bar * 1.5 + i * bar;
            c.fill_rect(static_cast<int>(x + 1), static_cast<int>(cy + r - heights[i] * r),
                        static_cast<int>(bar - 2), static_cast<int>(heights[i] * r),
                        i == 1 ? accent : ink);
        }
    } else if (has("options") || has("settings")) {  // a gear
        for (int k = 0; k < 8; ++k) {
            const double a = k * std::numbers::pi / 4;
            c.line(cx, cy, cx + std::cos(a) * r * 1.05, cy + std::sin(a) * r * 1.05, w / 9, ink);
        }
        c.fill_disc(cx, cy, r * 0.8, ink);
        c.fill_disc(cx, cy, r * 0.35, p::slate);
    } else if (has("quit")) {  // a door with an arrow out of it
        c.frame_rect(static_cast<int>(cx - r * 0.8), static_cast<int>(cy - r), static_cast<int>(r),
                     static_cast<int>(2 * r), std::max(2, int(w / 12)), ink);
        c.line(cx - r * 0.1, cy, cx + r, cy, w / 10, accent);
        c.fill_triangle({cx + r * 1.15, cy}, {cx + r * 0.6, cy - r * 0.45},
                        {cx + r * 0.6, cy + r * 0.45}, accent);
    } else if (has("back") || has("left")) {  // an arrow to the left
        c.line(cx - r * 0.3, cy, cx + r, cy, w / 8, ink);
        c.fill_triangle({cx - r, cy}, {cx - r * 0.2, cy - r * 0.7}, {cx - r * 0.2, cy + r * 0.7},
                        ink);
    } else if (has("right")) {
        c.line(cx - r, cy, cx + r * 0.3, cy, w / 8, ink);
        c.fill_triangle({cx + r, cy}, {cx + r * 0.2, cy - r * 0.7}, {cx + r * 0.2, cy + r * 0.7},
                        ink);
    } else if (has("arrow_up") || has("pointer") || has("spawn")) {
        const double flip = has("spawn") ? -1.0 : 1.0;
        c.fill_triangle({cx, cy - flip * r}, {cx - r * 0.8, cy + flip * r * 0.6},
                        {cx + r * 0.8, cy + flip * r * 0.6}, has("spawn") ? team : accent);
    } else if (has("arrow_down")) {
        c.fill_triangle({cx, cy + r}, {cx - r * 0.8, cy - r * 0.6}, {cx + r * 0.8, cy - r * 0.6},
                        ink);
    } else if (has("heart") || has("medpack") || has("health")) {  // a cross
        c.fill_rect(static_cast<int>(cx - r * 0.3), static_cast<int>(cy - r),
                    static_cast<int>(r * 0.6), static_cast<int>(2 * r), p::brick);
        c.fill_rect(static_cast<int>(cx - r), static_cast<int>(cy - r * 0.3),
                    static_cast<int>(2 * r), static_cast<int>(r * 0.6), p::brick);
    } else if (has("diamond")) {
        c.fill_triangle({cx, cy - r}, {cx + r * 0.75, cy}, {cx, cy + r}, {126, 196, 214});
        c.fill_triangle({cx, cy - r}, {cx - r * 0.75, cy}, {cx, cy + r}, {96, 168, 190});
    } else if (has("base") || has("dropoff")) {  // a house
        c.fill_triangle({cx, cy - r}, {cx - r, cy - r * 0.1}, {cx + r, cy - r * 0.1}, team);
        c.fill_rect(static_cast<int>(cx - r * 0.7), static_cast<int>(cy - r * 0.1),
                    static_cast<int>(r * 1.4), static_cast<int>(r * 1.1), team);
    } else if (has("grave")) {
        c.fill_disc(cx, cy - r * 0.3, r * 0.6, p::steel);
        c.fill_rect(static_cast<int>(cx - r * 0.6), static_cast<int>(cy - r * 0.3),
                    static_cast<int>(r * 1.2), static_cast<int>(r * 1.3), p::steel);
    } else if (has("intel") || has("c4") || has("bomb") || has("dynamite") || has("mine")) {
        const Rgba body = has("intel") ? team : p::brick;
        c.fill_rect(static_cast<int>(cx - r), static_cast<int>(cy - r * 0.6),
                    static_cast<int>(2 * r), static_cast<int>(r * 1.4), body);
        c.frame_rect(static_cast<int>(cx - r * 0.35), static_cast<int>(cy - r),
                     static_cast<int>(r * 0.7), static_cast<int>(r * 0.5), 2, ink);
    } else if (has("vip") || has("star")) {  // a star
        const bool off = has("off");
        for (int k = 0; k < 5; ++k) {
            const double a = -std::numbers::pi / 2 + k * 2 * std::numbers::pi / 5;
            c.fill_triangle({cx + std::cos(a) * r, cy + std::sin(a) * r},
                            {cx + std::cos(a + 2.5) * r * 0.4, cy + std::sin(a + 2.5) * r * 0.4},
                            {cx + std::cos(a - 2.5) * r * 0.4, cy + std::sin(a - 2.5) * r * 0.4},
                            off ? p::steel : accent);
        }
        c.fill_disc(cx, cy, r * 0.42, off ? p::steel : accent);
    } else if (has("turret") || has("radar")) {
        c.fill_disc(cx, cy + r * 0.2, r * 0.6, p::steel);
        c.line(cx, cy, cx + r, cy - r * 0.8, w / 9, ink);
    } else if (has("player") || has("head") || has("character") ||
               has("icon_team")) {  // a head and shoulders
        c.fill_disc(cx, cy - r * 0.35, r * 0.45, has("colour") ? p::white : p::sand);
        c.fill_disc(cx, cy + r * 0.9, r * 0.85, has("colour") ? p::white : team);
        c.erase_rect(0, static_cast<int>(cy + r), static_cast<int>(w), static_cast<int>(h));
    } else if (has("view_cone")) {
        c.fill_triangle({cx, cy}, {cx - r, cy - r * 1.4}, {cx + r, cy - r * 1.4},
                        {236, 232, 220, 90});
    } else if (has("height")) {
        c.fill_triangle({cx, cy - r}, {cx - r * 0.5, cy - r * 0.2}, {cx + r * 0.5, cy - r * 0.2},
                        ink);
        c.fill_triangle({cx, cy + r}, {cx - r * 0.5, cy + r * 0.2}, {cx + r * 0.5, cy + r * 0.2},
                        ink);
    } else if (has("collapse")) {
        c.fill_rect(static_cast<int>(cx - r), static_cast<int>(cy - r * 0.15),
                    static_cast<int>(2 * r), static_cast<int>(r * 0.3), ink);
        if (has("plus"))
            c.fill_rect(static_cast<int>(cx - r * 0.15), static_cast<int>(cy - r),
                        static_cast<int>(r * 0.3), static_cast<int>(2 * r), ink);
    } else if (path.find("/weapons/") != std::string_view::npos) {
        // A tool silhouette: blades and spades, throwables, or a gun.
        if (has("spade") || has("pickaxe") || has("knife") || has("machete") || has("crowbar") ||
            has("shield") || has("stick") || has("hand")) {
            c.line(cx - r, cy + r, cx + r * 0.4, cy - r * 0.4, w / 10, p::sand_dark);
            c.fill_triangle({cx + r * 0.1, cy - r * 0.7}, {cx + r, cy - r},
                            {cx + r * 0.7, cy - r * 0.1}, ink);
        } else if (has("grenade") || has("molotov") || has("snow") || has("bomb")) {
            c.fill_disc(cx, cy + r * 0.15, r * 0.7, p::moss);
            c.fill_rect(static_cast<int>(cx - r * 0.15), static_cast<int>(cy - r * 0.8),
                        static_cast<int>(r * 0.3), static_cast<int>(r * 0.4), ink);
        } else if (has("block") || has("prefab") || has("disguise")) {
            c.fill_rect(static_cast<int>(cx - r * 0.8), static_cast<int>(cy - r * 0.8),
                        static_cast<int>(r * 1.6), static_cast<int>(r * 1.6), p::sand);
            c.frame_rect(static_cast<int>(cx - r * 0.8), static_cast<int>(cy - r * 0.8),
                         static_cast<int>(r * 1.6), static_cast<int>(r * 1.6), 2, p::sand_dark);
        } else {
            c.fill_rect(static_cast<int>(cx - r * 1.2), static_cast<int>(cy - r * 0.35),
                        static_cast<int>(r * 2.2), static_cast<int>(r * 0.45), ink);
            c.fill_rect(static_cast<int>(cx + r * 0.2), static_cast<int>(cy),
                        static_cast<int>(r * 0.45), static_cast<int>(r * 0.8), p::sand_dark);
        }
    } else {
        // Not named above: a shape and colour of its own from the name.
        std::uint32_t hash = 2166136261u;
        for (const char ch : name)
            hash = (hash ^ static_cast<std::uint8_t>(ch)) * 16777619u;
        const std::array<Rgba, 5> colours{p::ochre, p::moss, p::sky, p::brick, p::sand};
        const Rgba colour = colours[hash % colours.size()];
        switch ((hash / 7) % 4) {
            case 0:
                c.fill_disc(cx, cy, r, colour);
                break;
            case 1:
                c.fill_rect(static_cast<int>(cx - r * 0.85), static_cast<int>(cy - r * 0.85),
                            static_cast<int>(r * 1.7), static_cast<int>(r * 1.7), colour);
                break;
            case 2:
                c.fill_triangle({cx, cy - r}, {cx - r, cy + r * 0.8}, {cx + r, cy + r * 0.8},
                                colour);
                break;
            default:
                c.fill_triangle({cx, cy - r}, {cx + r, cy}, {cx, cy + r}, colour);
                c.fill_triangle({cx, cy - r}, {cx - r, cy}, {cx, cy + r}, colour);
                break;
        }
        c.fill_ring(cx, cy, r * 1.1, r * 1.1 - 2.0, {236, 232, 220, 120});
    }
}

// --- text ---------------------------------------------------------------------

// Draws the word centred in the rectangle at the given pixel height, with an
// ink border; false when the font cannot set it.
bool draw_word(Canvas& c, text::TextRasterizer& font, std::string_view word,
               std::uint32_t pixel_height, int x, int y, int w, int h, Rgba fill) {
    text::TextRasterRequest request;
    request.text = std::string(word);
    request.pixel_height = pixel_height;
    const text::TextRasterResult body = font.rasterize(request);
    request.outside_stroke = true;
    const text::TextRasterResult stroke = font.rasterize(request);
    if (!body.raster || !stroke.raster) return false;
    const auto blit = [&](const text::RasterizedText& raster, Rgba colour, int left, int top) {
        const auto& bitmap = raster.bitmap;
        for (int row = 0; row < bitmap.height; ++row)
            for (int col = 0; col < bitmap.width; ++col) {
                const std::uint8_t alpha =
                    bitmap.pixels[static_cast<std::size_t>(row) * bitmap.stride + col * 4 + 3];
                if (alpha == 0) continue;
                Rgba pixel = colour;
                pixel.a = static_cast<std::uint8_t>(colour.a * alpha / 255);
                c.blend(left + col, top + row, pixel);
            }
    };
    // Both bitmaps share the pen origin and baseline; centre the body.
    const auto& b = body.raster->bitmap;
    const int left = x + (w - b.width) / 2;
    const int top = y + (h - b.height) / 2;
    const auto& s = *stroke.raster;
    blit(s, p::ink, left + body.raster->metrics.origin_x - s.metrics.origin_x,
         top + body.raster->metrics.baseline_y - s.metrics.baseline_y);
    blit(*body.raster, fill, left, top);
    return true;
}

// The logo: QUARRION in the button font above a rule, on a clear ground,
// drawn between rows `top` and `bottom` only.
void draw_logo(Canvas& c, text::TextRasterizer* font, int top, int bottom) {
    const int w = static_cast<int>(c.width()), band = bottom - top;
    const int rule_y = top + band * 3 / 4;
    c.fill_rect(w / 8, rule_y, w * 3 / 4, 4, p::ink);
    c.fill_rect(w / 8, rule_y, w * 3 / 4, 2, p::ochre);
    if (!font || !draw_word(c, *font, "QUARRION", static_cast<std::uint32_t>(band / 4), 0,
                            top + band / 5, w, band / 2, p::sand_light)) {
        // Without the font, a row of blocks stands in for the word.
        for (int k = 0; k < 8; ++k)
            c.fill_rect(w / 8 + k * w * 3 / 32 + 4, top + band / 3, w * 3 / 32 - 8, band / 4,
                        p::sand_light);
    }
}

// A number key's cap: a raised face with its digit, or pressed down.
void draw_key(Canvas& c, std::string_view path, text::TextRasterizer* font) {
    const int w = static_cast<int>(c.width()), h = static_cast<int>(c.height());
    const bool pressed = path.find("key_press") != std::string_view::npos;
    const int side = std::max(2, h / 8);  // the cap's lower edge below its face
    const int drop = pressed ? side / 2 : 0;
    c.fill_rect(1, 1 + drop, w - 2, h - 2 - drop, p::ink);
    c.fill_rect(2, 2 + drop, w - 4, h - 4 - drop, pressed ? p::sand_dark : p::steel);
    const int face_h = h - 4 - side;
    c.fill_rect(3, 3 + drop, w - 6, face_h - 2, pressed ? p::sand : p::bone);
    c.bevel(3, 3 + drop, w - 6, face_h - 2, 1, p::white, p::sand_dark);
    // The corners rounded off.
    for (const int x : {1, w - 2})
        for (const int y : {1 + drop, h - 2})
            c.erase_rect(x, y, 1, 1);
    const std::string stem = std::filesystem::path(path).stem().string();
    const std::string digit(1, stem.empty() ? '?' : stem.back());
    if (font)
        draw_word(c, *font, digit, static_cast<std::uint32_t>(face_h * 0.62), 3, 3 + drop, w - 6,
                  face_h - 2, p::slate_light);
}

void draw_letter(Canvas& c, std::string_view path, text::TextRasterizer* font) {
    const std::string stem = std::filesystem::path(path).stem().string();
    const std::string letter(1, static_cast<char>(std::toupper(stem.back())));
    const double w = c.width(), h = c.height();
    c.fill_disc(w / 2, h / 2, w * 0.42, {48, 54, 62, 200});
    c.fill_ring(w / 2, h / 2, w * 0.46, w * 0.40, p::ochre);
    if (font)
        draw_word(c, *font, letter, static_cast<std::uint32_t>(h * 0.5), 0, 0, static_cast<int>(w),
                  static_cast<int>(h), p::bone);
}

// --- one picture --------------------------------------------------------------

std::vector<std::uint8_t> draw_image(std::string_view path, text::TextRasterizer* font) {
    const Role role = role_of(path);
    Size size = default_size(role, path);
    if (const LayoutSize* layout = layout_size(path)) size = {layout->width, layout->height};
    Canvas c(size.width, size.height, role == Role::white ? p::white : p::clear);
    const State state = state_of(path);
    switch (role) {
        case Role::white:
            break;
        case Role::cursor:
            draw_cursor(c);
            break;
        case Role::logo:
            if (path == logo)
                draw_logo(c, font, logo_first_row, logo_end_row);
            else
                draw_logo(c, font, 0, static_cast<int>(size.height));
            break;
        case Role::background:
            draw_background(c);
            break;
        case Role::wide_button:
            draw_wide_piece(c, state, path);
            break;
        case Role::square_button:
            draw_square(c, state);
            break;
        case Role::crosshair:
            draw_crosshair(c, path);
            break;
        case Role::bar:
            draw_bar(c, path);
            break;
        case Role::tint:
            c.fill_rect(0, 0, static_cast<int>(size.width), static_cast<int>(size.height),
                        {255, 255, 255,
                         static_cast<std::uint8_t>(path.find("solid") != path.npos ? 200 : 90)});
            break;
        case Role::bullet:
            draw_bullet(c, path);
            break;
        case Role::letter:
            draw_letter(c, path, font);
            break;
        case Role::world_texture:
            draw_world_texture(c, path);
            break;
        case Role::icon:
            draw_icon(c, path);
            break;
        case Role::key:
            draw_key(c, path, font);
            break;
        case Role::prefab:
            draw_prefab(c, path);
            break;
        case Role::glow:
            draw_glow(c);
            break;
        case Role::outline:
            draw_outline(c);
            break;
        case Role::panel:
            draw_panel(c, state, path);
            break;
    }
    return c.png();
}

struct DrawnImage {
    std::string path;
    std::shared_ptr<const std::vector<std::uint8_t>> png;
};

// The path below its quality tier: the tiers of one picture look alike.
std::string_view without_tier(std::string_view path) {
    for (const std::string_view tier : png_tiers)
        if (path.starts_with(tier)) return path.substr(tier.size());
    return path;
}

std::vector<DrawnImage> draw_images(const std::filesystem::path& font_file) {
    std::unique_ptr<text::TextRasterizer> font;
    if (!font_file.empty()) {
        text::TextRasterizerConfig config;
        config.asset_root = font_file.parent_path();
        config.font_asset = font_file.filename();
        font = std::make_unique<text::TextRasterizer>(config);
        if (!font->ready()) font.reset();
    }
    std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>, std::less<>> drawn;
    std::vector<DrawnImage> images;
    for (const std::string& path : image_paths()) {
        const std::string_view key = without_tier(path);
        auto found = drawn.find(key);
        if (found == drawn.end())
            found =
                drawn
                    .emplace(std::string(key), std::make_shared<const std::vector<std::uint8_t>>(
                                                   draw_image(path, font.get())))
                    .first;
        images.push_back({path, found->second});
    }
    return images;
}

}  // namespace

bool write_images(TreeWriter& tree) {
    // Drawn once a process with the tree's button font (the packaged bold
    // face, written before the images).
    static const std::vector<DrawnImage> images =
        draw_images(tree.folder() / std::string(frontend::font_assets::button));
    for (const DrawnImage& image : images)
        if (!tree.add(image.path, *image.png)) return false;
    for (const std::string_view occlusion : ambient_occlusion)
        if (!tree.add(occlusion, tga_rgb(Canvas(4, 4, p::white)))) return false;
    return tree.add(spot_shadow, tga_rgb(Canvas(4, 4, {0, 0, 0})));
}

}  // namespace quarrion::fixture_assets
