// A newcomer's walk through the client on the fixture tree, driven through
// the scripted window on the recording graphics device: boot, every entry of
// the main menu and back, the tutorial (walk, fire, dig, build), settings, a
// live match on the loopback protocol 168 server, quit. Every asset file the
// client asked for on the way must be on the tree; the test names each one
// that was not, and each missing one a loader kept asking for. It has a
// program of its own, so that no other test's files (the tutorial course's
// models, generated player models) hide a miss.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/asset_reads.h"
#include "frontend/input/scancodes.h"
#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/menu/menu_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/scores/scores_room.h"
#include "frontend/shell/settings/settings_room.h"
#include "frontend/shell/world/world_room.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/generated_world.h"
#include "tests/frontend/shell/tutorial_course.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/network/protocol168/wire_fixtures.h"
#include "tests/support/scoped_env.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::WindowEvent;
using platform::WindowEventType;
using shell_fixture::event_of;
using shell_fixture::fixture_program;
using shell_fixture::key_event;

WindowEvent pointer(WindowEventType type, float x, float y) {
    return shell_fixture::pointer_at(type, {x, y});
}

// The frontend over the scripted 800 x 600 window, where a window point is
// a canvas pixel; a click rests the pointer on its point first, so the
// hovered and pressed looks are drawn too.
class Walk : public shell_fixture::FrontendDriver {
public:
    explicit Walk(NativeFrontendConfig config) : FrontendDriver(std::move(config)) {
        hover_before_press = true;
    }

    FrontendScreen active() { return screen().value_or(FrontendScreen::MainMenu); }

    // The pointer rests on the middle of every image the active screen
    // draws, one drawn tick each, so every hovered look is drawn once; with
    // `press` it also presses there and lets go off the window's corner, so
    // every pressed look is drawn and nothing fires.
    bool point_at_every_image(bool press = false) {
        const ui::PixelExtent extent{static_cast<std::int32_t>(port.drawable.width),
                                     static_cast<std::int32_t>(port.drawable.height)};
        const ui::DrawList list = impl().build_screen_draw_list(active(), extent);
        std::set<std::pair<int, int>> points;
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
                if (sprite->rect.width > 0 && sprite->rect.height > 0)
                    points.insert({static_cast<int>(sprite->rect.x + sprite->rect.width / 2),
                                   static_cast<int>(sprite->rect.y + sprite->rect.height / 2)});
        for (const auto& [x, y] : points) {
            const float px = static_cast<float>(x), py = static_cast<float>(y);
            if (!tick_with({pointer(WindowEventType::mouse_motion, px, py)}, true)) return false;
            if (press && !(tick_with({pointer(WindowEventType::mouse_button_down, px, py)}, true) &&
                           tick_with({pointer(WindowEventType::mouse_motion, 0.5F, 0.5F),
                                      pointer(WindowEventType::mouse_button_up, 0.5F, 0.5F)},
                                     true)))
                return false;
        }
        return true;
    }
    // Mouse motion in the world until the view's pitch (positive down) is
    // within two degrees of this one.
    bool look_to(double pitch) {
        for (int i = 0; i < 200 && std::abs(impl().world->pitch() - pitch) > 2.0; ++i) {
            WindowEvent motion = event_of(WindowEventType::mouse_motion);
            motion.delta_y = impl().world->pitch() < pitch ? 4.0F : -4.0F;
            if (!tick_with({motion}, false)) return false;
        }
        return std::abs(impl().world->pitch() - pitch) <= 2.0;
    }
    // Turns the wheel to the tool, a notch a tick: a turn while the tool in
    // hand holds on to the switch is lost.
    bool equip(world::TutorialTool tool) {
        for (int i = 0; i < 240 && impl().world->equipped_tool() != tool; ++i) {
            WindowEvent turned = event_of(WindowEventType::mouse_wheel);
            turned.delta_y = -1.0F;
            if (!tick_with({turned}, false)) return false;
        }
        return impl().world->equipped_tool() == tool;
    }
    // The primary button held in the world for some ticks.
    bool hold_primary(int ticks_held) {
        if (!tick_with({pointer(WindowEventType::mouse_button_down, 400, 300)}, false))
            return false;
        for (int i = 0; i < ticks_held; ++i)
            if (!tick(i % 10 == 0)) return false;
        if (!tick_with({pointer(WindowEventType::mouse_button_up, 400, 300)}, false)) return false;
        for (int i = 0; i < 10; ++i)
            if (!tick(false)) return false;
        return true;
    }
};

// More misses of one file than this in one walk mean that a loader reopens
// it every frame instead of remembering that it failed.
constexpr std::uint64_t max_misses_per_file = 8;

// What the walk asked for and did not find. Paths are shown below the
// program folder (absolute outside it). A file looked for under one asset
// root and found under the other, as the preloader and the fonts fall back,
// was found.
struct WalkMisses {
    std::vector<std::string> missing;  // never found, sorted
    std::vector<std::string> retried;  // missed too often, with the count, sorted
};

WalkMisses walk_misses(const core::AssetReadObserver& reads, const fs::path& program) {
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(program, ec);
    const fs::path roots[] = {folder / "assets" / "original", folder / "assets" / "client"};
    struct Asked {
        std::string shown;  // the first path it was asked under
        std::uint64_t found = 0;
        std::uint64_t missed = 0;
    };
    std::map<std::string, Asked> asked;  // by the path below its asset root
    for (const core::AssetReadCount& read : reads.reads()) {
        const fs::path path = fs::weakly_canonical(read.path, ec);
        std::string name = path.generic_string();
        for (const fs::path& root : roots) {
            const fs::path relative = path.lexically_relative(root);
            if (!relative.empty() && *relative.begin() != "..") {
                name = relative.generic_string();
                break;
            }
        }
        auto [entry, added] = asked.try_emplace(name);
        if (added) {
            const fs::path shown = path.lexically_relative(folder);
            entry->second.shown = !shown.empty() && *shown.begin() != ".." ? shown.generic_string()
                                                                           : path.generic_string();
        }
        entry->second.found += read.found;
        entry->second.missed += read.missed;
    }
    WalkMisses out;
    for (const auto& [name, entry] : asked) {
        if (entry.found == 0) out.missing.push_back(entry.shown);
        if (entry.missed > max_misses_per_file)
            out.retried.push_back(entry.shown + " (" + std::to_string(entry.missed) + " misses)");
    }
    std::sort(out.missing.begin(), out.missing.end());
    std::sort(out.retried.begin(), out.retried.end());
    return out;
}

std::string listed(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

TEST(AssetWalk, EveryFileTheNewcomersWalkAsksForIsOnTheFixtureTree) {
    const quarrion::testing::ScopedEnv no_sound_device("ALSOFT_DRIVERS", "null");
    const shell_fixture::FixtureProgram& program = fixture_program();
    const core::AssetReadObserver reads;
    quarrion::testing::Protocol168TestServer server;
    // The standard handshake, then the spawn, with the script's other player on
    // the server.
    ASSERT_TRUE(server.start(quarrion::testing::join_and_spawn_steps()));
    NativeFrontendConfig config = program.config();
    config.audio_enabled = true;  // the sounds are assets too
    Walk walk(config);
    const NativeFrontendModule::Impl& impl = walk.impl();
    ASSERT_TRUE(walk.start());

    // Boot: the loading screen, the sign-in, then the main menu.
    ASSERT_TRUE(walk.tick_until([&] { return !impl.boot_preload_active; }))
        << walk.frontend->last_error();
    ASSERT_TRUE(walk.tick_until([&] { return walk.active() == FrontendScreen::MainMenu; }));
    ASSERT_TRUE(walk.settle());
    ASSERT_TRUE(walk.point_at_every_image());

    // Every entry of the main menu, opened and left with Escape. The join
    // menu's own routes are walked the same way.
    const std::pair<MainMenuAction, FrontendScreen> entries[] = {
        {MainMenuAction::friends, FrontendScreen::FriendsLobby},
        {MainMenuAction::leaderboard, FrontendScreen::Leaderboard},
        {MainMenuAction::settings, FrontendScreen::Settings},
        {MainMenuAction::ugc, FrontendScreen::UgcSelect},
        {MainMenuAction::player_profile, FrontendScreen::PlayerProfile},
        {MainMenuAction::create_match, FrontendScreen::CreateMatch},
        {MainMenuAction::join_match, FrontendScreen::JoinMatch},
    };
    for (const auto& [action, screen] : entries) {
        SCOPED_TRACE(static_cast<int>(action));
        ASSERT_TRUE(walk.click_main_menu(action));
        EXPECT_EQ(walk.active(), screen);
        ASSERT_TRUE(walk.settle());
        if (screen == FrontendScreen::JoinMatch) {
            for (const JoinMatchControl& control :
                 impl.browser_room->view().join_match.controls()) {
                if (control.route == JoinMatchRoute::back) continue;
                ASSERT_TRUE(walk.click_subpixels(control.widget.bounds));
                ASSERT_TRUE(walk.settle());
                EXPECT_NE(walk.active(), FrontendScreen::JoinMatch)
                    << "route " << static_cast<int>(control.route);
                ASSERT_TRUE(walk.press_key(scancode::escape));
                ASSERT_TRUE(walk.settle());
                EXPECT_EQ(walk.active(), FrontendScreen::JoinMatch);
            }
        }
        if (screen == FrontendScreen::PlayerProfile) {
            // The inventory tab: the document screen over the files beside
            // the fixture tree; Escape leaves it as it leaves the profile.
            ASSERT_TRUE(walk.click_text("INVENTORY"));
            int frames = 0;
            ASSERT_TRUE(walk.tick_until([&] { return ++frames > 2; }));
            EXPECT_NE(impl.inventory_room->view().document, nullptr)
                << impl.inventory_room->view().menu.error;
        }
        if (screen == FrontendScreen::UgcSelect) {
            // The map editor: its lobby browser, a new lobby, and back.
            ASSERT_TRUE(walk.click_subpixels(
                impl.projects_room->view().select_menu.controls()[0].widget.bounds));
            ASSERT_TRUE(walk.settle());
            EXPECT_EQ(walk.active(), FrontendScreen::UgcEditorBrowser);
            ASSERT_TRUE(walk.click_subpixels(
                impl.projects_room->view().editor_browser.controls()[3].widget.bounds));
            ASSERT_TRUE(walk.settle());
            EXPECT_EQ(walk.active(), FrontendScreen::UgcEditorLobby);
            for (int step = 0; step < 2; ++step) {
                ASSERT_TRUE(walk.press_key(scancode::escape));
                ASSERT_TRUE(walk.settle());
            }
            EXPECT_EQ(walk.active(), FrontendScreen::UgcSelect);
        }
        ASSERT_TRUE(walk.press_key(scancode::escape));
        ASSERT_TRUE(walk.settle());
        EXPECT_EQ(walk.active(), FrontendScreen::MainMenu);
    }
    // No match is on, so F12 opens the parity browser, and closes it.
    ASSERT_TRUE(walk.press_key(scancode::f12));
    ASSERT_TRUE(walk.settle());
    EXPECT_EQ(walk.active(), FrontendScreen::ParityDebug);
    ASSERT_TRUE(walk.press_key(scancode::f12));
    ASSERT_TRUE(walk.settle());
    EXPECT_EQ(walk.active(), FrontendScreen::MainMenu);

    // The tutorial: its loading, then START where the loading screen has it.
    ASSERT_TRUE(walk.click_main_menu(MainMenuAction::tutorial));
    EXPECT_EQ(walk.active(), FrontendScreen::GameLoading);
    ASSERT_TRUE(walk.tick_until([&] {
        return (impl.map && !impl.world_room->has_world_bootstrap()) ||
               impl.live_room->view().match_loading.phase == MatchLoadingPhase::failed;
    })) << impl.status_message;
    ASSERT_TRUE(impl.map) << impl.status_message;
    ASSERT_TRUE(walk.click_design_point(600, 480));
    ASSERT_TRUE(impl.world) << impl.status_message;
    ASSERT_TRUE(walk.settle());
    EXPECT_EQ(walk.active(), FrontendScreen::GameHud);

    // Walk ahead as a newcomer walks the course (over its trench, crouched
    // through its bunker) until the lessons hand out the pistol and the
    // player stands in the open, or the time runs out.
    const world::Vec3 start = impl.world->player().position;
    const std::uint32_t forward = walk.key_of(settings::ControlAction::forward);
    const std::uint32_t crouch = walk.key_of(settings::ControlAction::crouch);
    ASSERT_TRUE(walk.tick_with({key_event(WindowEventType::key_down, forward)}));
    shell_fixture::course::NewcomerMoves moves;
    for (int i = 0; i < 1'500 && !shell_fixture::course::NewcomerMoves::done(*impl.world); ++i) {
        const shell_fixture::course::NewcomerMoves::Keys keys = moves.next(*impl.world);
        if (keys.jump) {
            ASSERT_TRUE(walk.press_key(walk.key_of(settings::ControlAction::jump)));
        }
        if (keys.crouch_down) {
            ASSERT_TRUE(walk.tick_with({key_event(WindowEventType::key_down, crouch)}));
        }
        if (keys.crouch_up) {
            ASSERT_TRUE(walk.tick_with({key_event(WindowEventType::key_up, crouch)}));
        }
        ASSERT_TRUE(walk.tick(i % 20 == 0));
    }
    ASSERT_TRUE(walk.tick_with({key_event(WindowEventType::key_up, forward)}));
    const world::Vec3 walked = impl.world->player().position;
    EXPECT_GT(std::hypot(walked.x - start.x, walked.y - start.y), 5.0) << "W moves the player";

    // Fire at the ground, build there and dig. The course hands out the
    // pistol on the way, the spade and the blocks only once its targets are
    // down; on a map without them the session's full loadout (the gameplay
    // lab's) stands in, its first slot the class's gun.
    ASSERT_TRUE(walk.look_to(45.0));
    const bool pistol = impl.world->lessons().stage() >= world::TutorialLessonStage::shooting;
    if (pistol) {
        ASSERT_TRUE(walk.equip(world::TutorialTool::pistol));
        ASSERT_TRUE(walk.hold_primary(40));
        EXPECT_LT(impl.world->seconds_since_primary(), 1.0) << "the pistol fired";
    }
    if (impl.world->lessons().stage() < world::TutorialLessonStage::climb) {
        ASSERT_TRUE(shell_fixture::take_sandbox_tools(walk));
        if (!pistol) {
            ASSERT_TRUE(walk.press_key(scancode::digit_1));
            ASSERT_TRUE(walk.hold_primary(40));
            EXPECT_LT(impl.world->seconds_since_primary(), 1.0) << "the gun fired";
        }
    }
    ASSERT_TRUE(walk.look_to(60.0));
    const std::uint64_t solid_before = impl.world->map()->solid_voxels();
    ASSERT_TRUE(walk.equip(world::TutorialTool::block));
    ASSERT_TRUE(walk.hold_primary(60));
    const std::uint64_t solid_built = impl.world->map()->solid_voxels();
    EXPECT_GT(solid_built, solid_before) << "a block is built";
    ASSERT_TRUE(walk.equip(world::TutorialTool::spade));
    ASSERT_TRUE(walk.hold_primary(120));
    EXPECT_LT(impl.world->map()->solid_voxels(), solid_built) << "the spade digs";

    // Leaving through the pause menu returns to the main menu.
    ASSERT_TRUE(walk.press_key(walk.key_of(settings::ControlAction::menu)));
    EXPECT_EQ(walk.active(), FrontendScreen::PauseMenu);
    const ui::Rect leave = PauseMenuModel::action_bounds(PauseMenuAction::disconnect);
    ASSERT_TRUE(walk.click_design_point(leave.x + leave.width / 2, leave.y + leave.height / 2));
    ASSERT_TRUE(walk.settle());
    EXPECT_EQ(walk.active(), FrontendScreen::MainMenu);

    // Settings: every image of each tab hovered, those of the first tab
    // pressed too, then back.
    ASSERT_TRUE(walk.click_main_menu(MainMenuAction::settings));
    ASSERT_TRUE(walk.settle());
    ASSERT_EQ(walk.active(), FrontendScreen::Settings);
    for (const auto& [tab, label] : {std::pair{settings::SettingsTab::graphics, "GRAPHICS"},
                                     {settings::SettingsTab::controls, "CONTROLS"},
                                     {settings::SettingsTab::main, "MAIN"}}) {
        ASSERT_TRUE(walk.click_text(label));
        ASSERT_EQ(impl.settings_room->view().menu->active_tab(), tab) << label;
        ASSERT_TRUE(walk.point_at_every_image(tab == settings::SettingsTab::main));
    }
    ASSERT_TRUE(walk.press_key(scancode::escape));
    ASSERT_TRUE(walk.settle());
    EXPECT_EQ(walk.active(), FrontendScreen::MainMenu);

    // A live match: the address typed into connect-by-address, the map
    // loaded, START, a team, the spawn and some time on the HUD.
    ASSERT_TRUE(walk.click_main_menu(MainMenuAction::join_match));
    ASSERT_TRUE(walk.settle());
    for (const JoinMatchControl& control : impl.browser_room->view().join_match.controls()) {
        if (control.route == JoinMatchRoute::direct_connect) {
            ASSERT_TRUE(walk.click_subpixels(control.widget.bounds));
        }
    }
    ASSERT_TRUE(walk.settle());
    ASSERT_EQ(walk.active(), FrontendScreen::DirectConnect);
    WindowEvent typed = event_of(WindowEventType::text_input);
    typed.text = "127.0.0.1:" + std::to_string(server.port());
    ASSERT_TRUE(walk.tick_with({typed}));
    ASSERT_TRUE(walk.press_key(scancode::return_key));
    EXPECT_EQ(walk.active(), FrontendScreen::GameLoading);
    ASSERT_TRUE(walk.tick_until([&] {
        return impl.live_match.world_map_waiting &&
               impl.live_room->view().match_loading.snapshot().ready;
    })) << impl.status_message;
    ASSERT_TRUE(walk.play_live_match()) << impl.status_message;
    EXPECT_EQ(walk.active(), FrontendScreen::GameHud);
    // The other player's body is built from the server's rows of it.
    const auto built = [&] { return impl.presentation_room->view().remote_rigs.rig(3) != nullptr; };
    const network::RemotePlayerReplica* other = impl.live_match.roster.player(3);
    ASSERT_TRUE(other) << "the script's other player is on the server";
    const std::array<float, 3> at{static_cast<float>(other->position.x),
                                  static_cast<float>(other->position.y),
                                  static_cast<float>(other->position.z)};
    for (std::uint32_t loop = 1000; loop < 1030 && !built(); ++loop) {
        server.push({quarrion::testing::ServerStep::send(
            quarrion::testing::wire::world_update(loop, {{3, at}}))});
        for (int i = 0; i < 10 && !built(); ++i)
            ASSERT_TRUE(walk.tick(false));
    }
    ASSERT_TRUE(built()) << impl.status_message;
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE(walk.tick(i % 10 == 0));

    // Out through the pause menu, then QUIT ends the run.
    ASSERT_TRUE(walk.press_key(walk.key_of(settings::ControlAction::menu)));
    EXPECT_EQ(walk.active(), FrontendScreen::PauseMenu);
    ASSERT_TRUE(walk.click_design_point(leave.x + leave.width / 2, leave.y + leave.height / 2));
    ASSERT_TRUE(walk.settle());
    EXPECT_EQ(walk.active(), FrontendScreen::MainMenu);
    EXPECT_FALSE(walk.click_main_menu(MainMenuAction::quit)) << "QUIT ends the run";
    walk.stop();

    const WalkMisses misses = walk_misses(reads, program.dir.path());
    EXPECT_TRUE(misses.missing.empty())
        << misses.missing.size()
        << " asset files were asked for and are not on the fixture tree:" << listed(misses.missing);
    EXPECT_TRUE(misses.retried.empty())
        << "missing files asked for again and again instead of remembered:"
        << listed(misses.retried);
}

}  // namespace
}  // namespace quarrion::frontend
