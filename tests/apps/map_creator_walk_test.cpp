// The map creator played through the real client under Xvfb on the fixture
// tree, its server the stand-in program laid in the bundle folder: a new
// project built with the block tool, saved, and opened again from the
// editor lobby's list after the client has been restarted; and the same
// project published by a new account to the stand-in online world
// (tests/support/stand_in_world.h), whose logs and the client's output must
// not hold the account's password. Each step's screen is read back and
// checked where the client draws what it must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/screens/identity/identity_presentation.h"
#include "frontend/screens/menus/pause_menu_model.h"
#include "frontend/screens/menus/pause_menu_presentation.h"
#include "frontend/screens/ugc/ugc_editor_menu.h"
#include "frontend/screens/ugc/ugc_publish_menu.h"
#include "frontend/screens/ugc/ugc_publish_presentation.h"
#include "frontend/ugc/ugc_project_repository.h"
#include "network/online/https_request.h"
#include "tests/apps/client_walk.h"
#include "tests/support/stand_in_world.h"
#include "world/map/vxl_map.h"

namespace quarrion {
namespace {

using namespace walk;

// The palette entry the builder takes: up from the starting cell (row 2,
// column 0) and three to the right, the brightest red of the palette.
constexpr world::VxlColor build_red{223, 0, 0, 255};
const std::string palette_to_red = "300 tap 82\n" + repeated(3, "300 tap 79");

// Blocks of the builder's red in a map, above the baseplate's ground (where
// the builder could build): the blocks built.
std::size_t red_blocks_in(const fs::path& vxl) {
    const world::VxlLoadResult loaded = world::VxlMap::load_file(vxl);
    if (!loaded.map) return 0;
    std::size_t built = 0;
    for (std::uint32_t x = 0; x < 512; ++x)
        for (std::uint32_t y = 0; y < 512; ++y)
            for (std::uint32_t z = loaded.map->surface_z(x, y); z < 200; ++z) {
                const std::optional<world::VxlColor> c = loaded.map->color(x, y, z);
                built += c && c->r == build_red.r && c->g == build_red.g && c->b == build_red.b;
            }
    return built;
}

// Where the world shows the builder's red: the bounding box and the centre of
// its pixels above the HUD's bottom band and left of the held tool (which is
// red too in the builder's hands), and how many there are. The walk looks
// at every picture it takes while it waits for the row to settle, so the
// rows of pixels are read as they lie, not a call a pixel.
struct RedBlocks {
    int pixels = 0;
    int left = 800, top = 600, right = 0, bottom = 0;
    double cx = 0, cy = 0;
};
RedBlocks red_blocks(const testing::ScreenPicture& picture) {
    RedBlocks found;
    const auto width = static_cast<int>(std::min<std::uint32_t>(picture.width, 800));
    const auto height = static_cast<int>(std::min<std::uint32_t>(picture.height, 520));
    if (picture.rgba.size() < std::size_t{picture.width} * picture.height * 4) return found;
    for (int y = 60; y < height; ++y) {
        const std::uint8_t* row =
            picture.rgba.data() + std::size_t{picture.width} * 4 * static_cast<std::size_t>(y);
        const int end = y > 380 ? std::min(width, 401) : width;
        for (int x = 0; x < end; ++x) {
            const std::uint8_t* pixel = row + 4 * x;
            if (pixel[0] < 100 || pixel[1] > 40 || pixel[2] > 40) continue;
            ++found.pixels;
            found.left = std::min(found.left, x), found.right = std::max(found.right, x);
            found.top = std::min(found.top, y), found.bottom = std::max(found.bottom, y);
            found.cx += x, found.cy += y;
        }
    }
    if (found.pixels > 0) found.cx /= found.pixels, found.cy /= found.pixels;
    return found;
}

// Red blocks in view that stay as they are for a while: the builder has
// stopped building and turning, and the screen has settled.
struct SettledRed {
    RedBlocks last;
    int still = 0;
    bool settled(const testing::ScreenPicture& picture) {
        const RedBlocks now = red_blocks(picture);
        const bool same = now.pixels > 1500 && std::abs(now.pixels - last.pixels) < now.pixels / 50;
        still = same ? still + 1 : 0;
        last = now;
        return still >= 20;
    }
};

// The clicks on the editor lobby's map arrow that bring `stem` up, worked
// out on a lobby model fed as the client feeds its own.
std::string choose_saved_project(const fs::path& projects, const std::string& stem) {
    frontend::UgcEditorLobbyModel lobby;
    std::vector<frontend::UgcEditorSavedProject> saved;
    std::vector<std::string> stems;
    for (frontend::UgcLocalMapRecord& record : frontend::scan_ugc_projects(projects).maps) {
        const std::string name = record.sidecar_name.substr(0, record.sidecar_name.size() - 4);
        saved.push_back({name, record.title, record.baseplate, record.author, record.prefab_set});
        stems.push_back(name);
    }
    lobby.set_saved_projects(std::move(saved), std::move(stems));
    lobby.set_host_authority(true);
    lobby.rebuild_focus();
    const auto map = std::ranges::find_if(lobby.controls(), [](const auto& c) {
        return c.setting == frontend::UgcEditorSettingId::Map;
    });
    if (map == lobby.controls().end()) return {};
    const ui::Rect arrow = frontend::ugc_editor_setting_arrow(map->widget.bounds, 1);
    const ui::Point at{arrow.x + arrow.width / 2, arrow.y + arrow.height / 2};
    std::string clicks;
    for (int i = 0; i < 20; ++i) {
        if (lobby.configuration().saved_project && lobby.configuration().project_stem == stem)
            return clicks;
        lobby.pointer_press(at);
        (void)lobby.pointer_release(at);
        clicks += "250 click " + std::to_string(at.x / 8) + " " + std::to_string(at.y / 8) + "\n";
    }
    return {};
}

class MapCreatorWalk : public ClientWalk {
protected:
    // The client starts signed out, so a guest of the stand-in world signs
    // in on the form drawn here.
    ui::DrawList signed_out_identity_form() const {
        fs::remove(temp.path() / "home" / ".local" / "share" / "Zhq Emberline" /
                   "launcher_state.json");
        return frontend::IdentityPresentation::build({}, {{window_width, window_height}, 1000});
    }

    // A new project: in the world the builder takes the block tool (the
    // first slot, key 1) and the palette's red, looks down at the ground
    // before it and builds a row of blocks, turning a little between them.
    // Back at the row's middle it waits for the test to see the row, then
    // saves in the pause menu once that draws SAVE (the room rights have
    // come). The row as it
    // was drawn, or nothing when it was not; `made` is the client's run.
    std::optional<RedBlocks> build_a_project(ProcessResult& made) const {
        frontend::PauseMenuModel editor_pause(frontend::pause_menu_environment_for(
            {.game_mode = 12, .team = 2, .map_creator = true, .ugc_host = true}));
        const ui::Rect save = editor_pause.action_bounds(frontend::PauseMenuAction::save);
        const ui::DrawList pause_with_save = frontend::PauseMenuPresentation::build(editor_pause);
        const std::size_t fixture_projects = frontend::scan_ugc_projects(projects()).maps.size();
        std::string script = into_the_map_editor(gates, "");
        if (script.empty()) return std::nullopt;
        // In the world the delays count in play time, so that a click is held
        // for as long on a loaded machine (whose world runs slower than the
        // wall clock): each block waits out the tool's use interval, half a
        // second of play, and no more; the turns and the palette's keys take
        // no play time, and the steps after the row has been seen still count
        // in wall time.
        script += "wait captured\n0 clock game\n1500 tap 30\n0 clock wall\n" + palette_to_red +
                  "0 look 0 300\n0 clock game\n";
        script += repeated(5, "500 button down left\n100 button up left\n0 look 250 0");
        script += "0 look -750 0\n0 clock wall\n" + gates.hold("row seen");
        script += "0 wait menus\n0 tap 41\n" + gates.hold("save drawn") + "0 wait menus\n0 " +
                  click_at(save) + "\n60000 quit\n";
        std::optional<RedBlocks> row;
        SettledRed watch;
        made = run_on_screens(script, [&](const ProcessResult& so_far) {
            if (!row && so_far.err.find("[nav] game_hud\n") != std::string::npos) {
                // The row drawn in full: red where the builder looks, still
                // for a while.
                // (Each picture is read, only the settled one written.)
                const auto picture = window();
                if (picture && watch.settled(*picture)) {
                    row = watch.last;
                    gates.open("row seen");
                    testing::write_png(*picture, shots / "map_creator_built.png");
                }
                return false;
            }
            if (testing::current_screen(so_far.err) == "pause_menu")
                open_when_drawn("save drawn", pause_with_save, "SAVE");
            return frontend::scan_ugc_projects(projects()).maps.size() > fixture_projects;
        });
        return row;
    }

    fs::path projects() const { return program / "hosted_ugc" / "maps"; }

    // The new project's stem: the editor lobby numbers it after the fixture
    // tree's two.
    static constexpr std::string_view stem = "Custommap_3";
};

TEST_F(MapCreatorWalk, TheMapCreatorsBlocksOutliveTheClient) {
    const fs::path projects = this->projects();
    const std::size_t fixture_projects = frontend::scan_ugc_projects(projects).maps.size();
    ProcessResult made;
    const std::optional<RedBlocks> row = build_a_project(made);
    ASSERT_TRUE(row) << "the row of red blocks was drawn\n" << made.err;
    const std::vector<frontend::UgcLocalMapRecord> maps =
        frontend::scan_ugc_projects(projects).maps;
    ASSERT_EQ(maps.size(), fixture_projects + 1)
        << session_file(program, "server-bootstrap.log") << made.err;
    const std::string stem(MapCreatorWalk::stem);
    ASSERT_TRUE(std::ranges::any_of(maps, [&](const frontend::UgcLocalMapRecord& record) {
        return record.sidecar_name == stem + ".ugc";
    })) << made.err;
    const std::size_t built = red_blocks_in(projects / (stem + ".vxl"));
    EXPECT_GE(built, 3U) << "the saved map holds the red blocks built\n" << made.err;

    // The client again: the project chosen in the editor lobby's map list
    // opens with its blocks, drawn on the screen.
    const std::string choose = choose_saved_project(projects, stem);
    ASSERT_FALSE(choose.empty());
    const std::string script =
        into_the_map_editor(gates, choose) + "wait captured\n1500 look 500 300\n60000 quit\n";
    std::optional<RedBlocks> again;
    SettledRed watch;
    const ProcessResult reopened = run_on_screens(script, [&](const ProcessResult& so_far) {
        if (so_far.err.find("[nav] game_hud\n") == std::string::npos) return false;
        const auto picture = window();
        if (!picture) return false;
        if (watch.settled(*picture)) {
            testing::write_png(*picture, shots / "map_creator_reopened.png");
            again = watch.last;
        }
        return again.has_value();
    });
    EXPECT_TRUE(
        in_order(reopened.err, {"[nav] ugc_editor_lobby\n",
                                "Starting the private Quarrion Map Creator", "[nav] game_hud\n"}))
        << reopened.err;
    ASSERT_TRUE(again) << "the reopened project draws its red blocks\n" << reopened.err;
    // Where on the screen the row comes back depends on the view the builder
    // respawns with, which the stand-in does not keep from the first run; its
    // blocks drawn and their count in the saved map are what must hold.
    (void)row;
    EXPECT_EQ(red_blocks_in(projects / (stem + ".vxl")), built);
}

TEST_F(MapCreatorWalk, WithTheOnlineServiceRunningTheEditorLobbyHostsTheMapCreator) {
    // A guest of the stand-in online world (which lists no match: the walk
    // plays its own): the editor lobby is a lobby of the service, and its
    // start still hosts the map creator on the project's baseplate.
    const testing::StandInWorld world(testing::StandInWorld::Scheme::https,
                                      testing::StandInWorld::Steam::off, program,
                                      testing::StandInWorld::Match::none);
    const ui::DrawList form = signed_out_identity_form();
    const std::optional<ui::DrawRect> guest = text_rect(form, "PLAY AS GUEST");
    ASSERT_TRUE(guest);
    const std::string editor = into_the_map_editor(gates, "");
    ASSERT_FALSE(editor.empty());
    const std::string script = gates.hold("form seen") + "0 wait menus\n0 click " +
                               centre_of(*guest) + "\n" + editor + "wait captured\n60000 quit\n";
    bool hud_shown = false;
    std::string config;
    const ProcessResult result = run_on_screens(
        script,
        [&](const ProcessResult& so_far) {
            if (so_far.err.find("[nav] identity\n") == std::string::npos) return false;
            if (!gates.is_open("form seen")) {
                open_when_drawn("form seen", form, "PLAY AS GUEST", "map_creator_guest_form");
                return false;
            }
            if (so_far.err.find("[nav] game_hud\n") == std::string::npos) return false;
            hud_shown = shot("map_creator_online_editor").has_value();
            config = session_file(program, "config.toml");
            return true;
        },
        world.all_variables());
    EXPECT_TRUE(
        in_order(result.err, {"[nav] main_menu\n", "[nav] ugc_editor_lobby\n",
                              "Starting the private Quarrion Map Creator", "[nav] game_hud\n"}))
        << result.err;
    EXPECT_TRUE(hud_shown);
    // The server this client started is the map creator, on the project's
    // baseplate.
    EXPECT_NE(config.find("[map_creator]"), std::string::npos) << config << result.err;
    EXPECT_NE(config.find("terrain = \"desert\""), std::string::npos) << config;
}

TEST_F(MapCreatorWalk, AfterALocalMatchTheEditorLobbyIsStillTheMapCreators) {
    // The create-match screen opened a lobby of the service for its local
    // match; the player leaves that match for the main menu, and the map
    // editor's new lobby is an editor lobby again, not the one left behind.
    const testing::StandInWorld world(testing::StandInWorld::Scheme::https,
                                      testing::StandInWorld::Steam::off, program,
                                      testing::StandInWorld::Match::none);
    const ui::DrawList form = signed_out_identity_form();
    const std::optional<ui::DrawRect> guest = text_rect(form, "PLAY AS GUEST");
    ASSERT_TRUE(guest);
    const frontend::PauseMenuModel pause(frontend::pause_menu_environment_for({}));
    const ui::Rect disconnect = pause.action_bounds(frontend::PauseMenuAction::disconnect);
    const std::string match = into_a_local_match(gates);
    const std::string editor = into_the_map_editor(gates, "", 2);
    ASSERT_FALSE(match.empty() || editor.empty());
    const std::string script =
        gates.hold("form seen") + "0 wait menus\n0 click " + centre_of(*guest) + "\n" + match +
        gates.hold("game_hud") + "0 wait captured\n500 tap 41\n" + gates.hold("pause_menu") +
        "0 wait menus\n300 " + click_at(disconnect) + "\n" + editor + "wait captured\n60000 quit\n";
    std::string config;
    const ProcessResult result = run_on_screens(
        script,
        [&](const ProcessResult& so_far) {
            if (so_far.err.find("[nav] identity\n") == std::string::npos) return false;
            if (!gates.is_open("form seen")) {
                open_when_drawn("form seen", form, "PLAY AS GUEST", "map_creator_after_match_form");
                return false;
            }
            const std::size_t editor_lobby = so_far.err.find("[nav] ugc_editor_lobby\n");
            if (editor_lobby == std::string::npos ||
                so_far.err.find("[nav] game_hud\n", editor_lobby) == std::string::npos)
                return false;
            (void)shot("map_creator_after_match_editor");
            std::error_code error;
            for (const fs::directory_entry& entry :
                 fs::directory_iterator(program / "local-server-sessions", error)) {
                std::ifstream in(entry.path() / "config.toml", std::ios::binary);
                std::ostringstream text;
                text << in.rdbuf();
                if (text.str().find("[map_creator]") != std::string::npos) config = text.str();
            }
            return true;
        },
        world.all_variables());
    EXPECT_TRUE(
        in_order(result.err, {"[nav] game_hud\n", "[nav] main_menu\n", "[nav] ugc_editor_browser\n",
                              "[nav] ugc_editor_lobby\n",
                              "Starting the private Quarrion Map Creator", "[nav] game_hud\n"}))
        << result.err;
    EXPECT_NE(config.find("terrain = \"desert\""), std::string::npos) << config;
}

TEST_F(MapCreatorWalk, AMapMadeInTheEditorIsPublishedAndListed) {
    // The stand-in online world starts while the map is made offline (the
    // client that makes it is not told of it): only the client that
    // publishes it needs the world.
    std::future<std::unique_ptr<testing::StandInWorld>> starting =
        std::async(std::launch::async, [this] {
            return std::make_unique<testing::StandInWorld>(
                testing::StandInWorld::Scheme::https, testing::StandInWorld::Steam::off, program,
                testing::StandInWorld::Match::none);
        });
    ProcessResult made;
    ASSERT_TRUE(build_a_project(made)) << made.err;
    const std::string sidecar = std::string(stem) + ".ugc";
    std::vector<frontend::UgcLocalMapRecord> maps = frontend::scan_ugc_projects(projects()).maps;
    const auto project =
        std::ranges::find(maps, sidecar, &frontend::UgcLocalMapRecord::sidecar_name);
    ASSERT_NE(project, maps.end()) << made.err;
    const std::string title = project->title;

    // On the stand-in online world a new account signs up (publishing takes
    // a registered account): the saved offline guest is forgotten first.
    const std::unique_ptr<testing::StandInWorld> started = starting.get();
    const testing::StandInWorld& world = *started;
    fs::remove(temp.path() / "home" / ".local" / "share" / "Zhq Emberline" / "launcher_state.json");
    const std::string name = "quarry_builder";
    const std::string password = "Vk7r-slate-ridge-passphrase";
    frontend::IdentityMenuModel recovery;
    recovery.show_recovery_code("ABCD-EF01-2345-6789");
    const ui::DrawList form =
        frontend::IdentityPresentation::build({}, {{window_width, window_height}, 1000});
    const ui::DrawList code_shown =
        frontend::IdentityPresentation::build(recovery, {{window_width, window_height}, 1000});
    const std::optional<ui::DrawRect> register_button = text_rect(form, "REGISTER");
    const std::optional<ui::DrawRect> next = text_rect(code_shown, "CONTINUE");
    const ui::DrawList menu = frontend::MainMenuPresentation::build(
        frontend::MainMenuModel{}, {{window_width, window_height}, name, 1000});
    const std::optional<ui::DrawRect> creator = text_rect(menu, "UGC_MAIN_MENU_UGC_BUTTON");
    ASSERT_TRUE(register_button && next && creator);
    // Each step waits for its screen: the sign-up form and the recovery code
    // (seen on the display), the main menu and the publish screen; each click
    // once the screen takes it.
    std::string script = gates.hold("form seen") +
                         type_into(frontend::IdentityMenuModel::username_bounds(), name) +
                         type_into(frontend::IdentityMenuModel::password_bounds(), password) +
                         "0 wait menus\n0 click " + centre_of(*register_button) + "\n";
    script += gates.hold("code seen") + "0 wait menus\n0 click " + centre_of(*next) + "\n";
    // MAP CREATOR, then PUBLISH MAP; on the publish screen the new map's row,
    // Preview, PUBLISH and the confirmation's yes. Once the map is published
    // Back goes to the list again.
    frontend::UgcPublishMenuModel publish;
    publish.replace_local_maps(maps);
    const std::optional<std::size_t> index = publish.index_for_uid(sidecar);
    ASSERT_TRUE(index && *index < 13) << "the new map's row is on the list's first page";
    const frontend::UgcPublishClassicLayout& layout = frontend::ugc_publish_classic_layout();
    const auto at = [](const frontend::UgcPublishRect& r, std::size_t row = 0) {
        return std::to_string(static_cast<int>(r.x + r.width / 2)) + " " +
               std::to_string(static_cast<int>(r.y + r.height * (static_cast<double>(row) + 0.5)));
    };
    script += gates.hold("main_menu") + "0 wait menus\n0 click " + centre_of(*creator) + "\n";
    script += gates.hold("ugc_select") + "0 wait menus\n0 click 400 258\n";  // PUBLISH MAP
    script +=
        gates.hold("ugc_publish") + "0 wait menus\n300 click " + at(layout.list_row, *index) + "\n";
    // Preview once the row is chosen, PUBLISH once the details page draws
    // it, the confirmation's yes once that is drawn, and Back once the map
    // is published, each once the screen takes the click.
    script += "300 click " + at(layout.primary_button) + "\n";  // Preview
    script +=
        gates.hold("details drawn") + "0 wait menus\n0 click " + at(layout.primary_button) + "\n";
    script += gates.hold("confirmation drawn") + "0 wait menus\n0 click 285 435\n";  // yes
    script += gates.hold("published") + "0 wait menus\n0 click " + at(layout.back_button) +
              "\n60000 quit\n";
    // The publish screen's details page of the map, and its confirmation.
    frontend::UgcPublishPresentationContext shown_context;
    shown_context.width = static_cast<std::int32_t>(window_width);
    shown_context.height = static_cast<std::int32_t>(window_height);
    (void)publish.select_map(*index);
    (void)publish.activate_primary();
    const ui::DrawList details = frontend::UgcPublishPresentation::build(publish, shown_context);
    (void)publish.activate_primary();
    const ui::DrawList confirmation =
        frontend::UgcPublishPresentation::build(publish, shown_context);
    std::string client_output;
    bool listed = false;
    const auto on_the_list = [&] {
        // The list as the client draws it after the publication: the map
        // selected, its state read from the folder again.
        frontend::UgcPublishMenuModel after;
        after.replace_local_maps(frontend::scan_ugc_projects(projects()).maps);
        (void)after.select_map(*index);
        frontend::UgcPublishPresentationContext context;
        context.width = static_cast<std::int32_t>(window_width);
        context.height = static_cast<std::int32_t>(window_height);
        return frontend::UgcPublishPresentation::build(after, context);
    };
    const ProcessResult result = run_on_screens(
        script,
        [&](const ProcessResult& so_far) {
            if (so_far.err.find("[nav] identity\n") == std::string::npos) return false;
            if (!gates.is_open("form seen")) {
                // The form shows once the boot screen has gone.
                open_when_drawn("form seen", form, "REGISTER", "map_creator_sign_up");
                return false;
            }
            if (!gates.is_open("code seen")) {
                open_when_drawn("code seen", code_shown, "CONTINUE", "map_creator_recovery_code");
                return false;
            }
            if (testing::current_screen(so_far.err) == "ugc_publish") {
                // The details page's title field holds the map's title; the
                // confirmation asks over it, with its yes.
                open_when_drawn("details drawn", details, title);
                if (gates.is_open("details drawn")) {
                    open_when_drawn("confirmation asked", confirmation, "UGC_PUBLISH_CONFIRMATION");
                    if (gates.is_open("confirmation asked"))
                        open_when_drawn("confirmation drawn", confirmation, "KICK_YES");
                }
            }
            maps = frontend::scan_ugc_projects(projects()).maps;
            const auto now =
                std::ranges::find(maps, sidecar, &frontend::UgcLocalMapRecord::sidecar_name);
            if (now == maps.end() || now->state != frontend::UgcLocalMapState::published)
                return false;
            gates.open("published");
            if (so_far.err.rfind("[nav] ugc_publish\n") == std::string::npos) return false;
            const auto picture = shot("map_creator_published_list");
            const ui::DrawList list = on_the_list();
            listed = picture && draws_text(*picture, list, title) &&
                     draws_text(*picture, list, "PUBLISHED") &&
                     draws_text(*picture, list, "UGC_PREVIEW_PUBLISH");
            return listed;
        },
        world.all_variables());
    client_output = result.out + result.err;
    EXPECT_TRUE(in_order(result.err, {"[nav] identity\n", "[nav] main_menu\n", "[nav] ugc_select\n",
                                      "[nav] ugc_publish\n"}))
        << result.err;
    EXPECT_TRUE(listed) << "the publish list shows the map published\n" << result.err;

    // The world's Workshop lists it by its title, under the account's name.
    network::HttpsRequest request;
    request.method = "GET";
    request.url = world.url("/api/workshop/items");
    request.ca_file = world.ca_file();
    const network::HttpsResponse items = network::perform_https_request(request, {});
    const nlohmann::json answer = nlohmann::json::parse(items.body, nullptr, false);
    ASSERT_TRUE(answer.is_object() && answer.contains("items")) << items.body;
    EXPECT_TRUE(std::ranges::any_of(answer["items"], [&](const nlohmann::json& item) {
        return item.value("title", "") == title && item.value("author", "") == name;
    })) << items.body;
    EXPECT_TRUE(testing::leaked_secrets({password}, world.logs() + client_output).empty())
        << "the password reached the world's logs or the client's output";
}

}  // namespace
}  // namespace quarrion
