// Frames of the client world drawn by the whole frontend through the OpenGL
// backend in a real window, each written as a PNG to QUARRION_SCREENSHOT_DIR,
// when it is set, for a person to look at: the tutorial's course as the main
// menu's tutorial loads it; the fixture tree's main menu, tutorial loading
// screen and tutorial world as a newcomer meets them; every lesson of the
// tutorial as a newcomer plays it to its end; the start-up screen
// "ugc_loadout" over the tree's prefab pictures; the start-up screen
// "inventory_preview" on the native inventory screen; a live match against the
// loopback server with the server's other player in view; and a newcomer's
// sign-in form with a service's error, a new account's recovery code and a
// leaderboard; a signed-in player's crate opening and equipped award on the
// native inventory screen; and the gameplay debug lab on its start-up effect.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "frontend/presentation/models/world_model_slots.h"
#include "frontend/shell/debug_lab/debug_lab_room.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/scores/scores_room.h"
#include "frontend/shell/world/world_room.h"
#include "platform/sdl_window_module.h"
#include "render/gpu/image_decode.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/generated_world.h"
#include "tests/frontend/shell/loopback_identity.h"
#include "tests/frontend/shell/presented_frame.h"
#include "tests/frontend/shell/signed_in_inventory.h"
#include "tests/frontend/shell/tutorial_course.h"
#include "tests/frontend/shell/tutorial_walk.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/network/protocol168/wire_fixtures.h"
#include "tests/render/leak_check_pause.h"
#include "tests/support/https_server.h"
#include "tests/support/opengl_window.h"
#include "tests/support/walk_screen.h"
#include "tests/support/x_screen.h"
#include "world/gameplay/gameplay_debug_lab.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {
namespace {

using namespace shell_fixture;
namespace wire = quarrion::testing::wire;

class LeakCheckPause {
public:
    LeakCheckPause() { render::testing::pause_leak_checks(); }
    ~LeakCheckPause() { render::testing::resume_leak_checks(); }
};

// The real OpenGL window a world-glue run draws into: made before its
// frontend and gone after it.
struct GlueWindow {
    platform::SdlWindowModule window{
        quarrion::testing::opengl_window_config("Quarrion world glue", 800, 600)};
};

// A frontend in a real OpenGL window over a program folder, past its boot.
// A tick that does not present steps the match and the world alike but
// draws nothing, which spares a software-rendered frame. Of a world only the
// frames capture() reads back are drawn; the menus and loading screens are
// drawn on every tick (a world loads on drawn ticks).
class WindowRun : public GlueWindow, public FrontendDriver {
public:
    explicit WindowRun(NativeFrontendConfig config) : FrontendDriver(Unopened{}) {
        if (!window.start()) {
            ADD_FAILURE() << window.last_error();
            return;
        }
        config.record_only_graphics = false;
        open(std::move(config), window);
        draws_world_frames = false;
        // Once input is queued, the window takes it before the frontend's
        // tick as the client's loop has it; until then the pointer the
        // display holds reaches no screenshot.
        window_tick = [this](const core::TickContext& context) {
            keep_live_period();
            return !window_input || window.tick(context) == 0;
        };
        start();
        // The boot preload's workers run on their own time, which a busy
        // machine stretches: the wait is bounded by the clock, not by ticks.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (started && impl().boot_preload_active && std::chrono::steady_clock::now() < deadline)
            started = tick();
    }
    ~WindowRun() {
        stop();
        window.stop();
    }

    NativeFrontendModule::Impl& impl() { return shell(); }
    // A left click on the centre of a canvas rectangle (design pixels), then
    // the tick that takes it.
    bool click_drawn(const ui::DrawRect& rect) {
        const std::optional<shell_fixture::WindowPoint> at =
            shell_fixture::window_centre(FrontendDriver::impl(), rect);
        if (!at) return false;
        click(static_cast<std::int32_t>(at->x), static_cast<std::int32_t>(at->y));
        return tick();
    }
    // The same on the drawn text `text` (a key, or a literal with its marker).
    bool click_drawn_text(std::string_view text) {
        const std::optional<ui::DrawRect> rect =
            shell_fixture::drawn_text(FrontendDriver::impl(), text);
        return rect && click_drawn(*rect);
    }
    // The team chosen on the change-team screen and the class taken on the
    // selection after it, as clicks.
    bool join_team(ChangeTeamAction team = ChangeTeamAction::Team2) {
        const NativeFrontendModule::Impl& shown = FrontendDriver::impl();
        const auto click = [&](const ui::Rect& bounds) {
            return click_drawn({static_cast<float>(bounds.x), static_cast<float>(bounds.y),
                                static_cast<float>(bounds.width),
                                static_cast<float>(bounds.height)}) &&
                   tick_until([&] { return !shown.navigation.shell().transitioning(); });
        };
        if (!settled_on(FrontendScreen::ChangeTeam)) return false;
        if (!click(ChangeTeamMenuModel::bounds(
                team, shown.overlays_room->change_team_model().state.joining)))
            return false;
        if (shown.navigation.active() == FrontendScreen::ClassSelection &&
            !click(ClassSelectionMenuModel::select_bounds))
            return false;
        return shown.live_room->view().initial_player_submitted;
    }
    // The same on the main menu's control for `action`, once the menu is
    // settled.
    bool click_menu(MainMenuAction action) {
        if (!settled_on(FrontendScreen::MainMenu)) return false;
        for (const MainMenuControl& control :
             FrontendDriver::impl().menu_room->view().main_menu.controls())
            if (control.action == action)
                return click_drawn({control.bounds.x / 8.0F, control.bounds.y / 8.0F,
                                    control.bounds.width / 8.0F, control.bounds.height / 8.0F});
        return false;
    }
    // The window system's input for this window, taken by the next tick:
    // typed text, a key tapped, a left click at a window point.
    void type(const char* text) {
        SDL_Event typed{};
        typed.type = SDL_TEXTINPUT;
        typed.text.windowID = window.platform_window_id();
        std::snprintf(typed.text.text, sizeof typed.text.text, "%s", text);
        push(typed);
    }
    void tap(SDL_Scancode key) {
        hold(key, true);
        hold(key, false);
    }
    // A key pressed or let go.
    void hold(SDL_Scancode key, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = window.platform_window_id();
        event.key.keysym.scancode = key;
        event.key.keysym.sym = SDL_GetKeyFromScancode(key);
        push(event);
    }
    void click(std::int32_t x, std::int32_t y) {
        SDL_Event moved{};
        moved.type = SDL_MOUSEMOTION;
        moved.motion.windowID = window.platform_window_id();
        moved.motion.x = x;
        moved.motion.y = y;
        push(moved);
        for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event button{};
            button.type = type;
            button.button.windowID = window.platform_window_id();
            button.button.button = SDL_BUTTON_LEFT;
            button.button.clicks = 1;
            button.button.x = x;
            button.button.y = y;
            push(button);
        }
    }
    void push(SDL_Event event) {
        window_input = true;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    // Ticks until the screen is the active one and no slide runs.
    bool settled_on(FrontendScreen screen) {
        return tick_until([&] {
            return impl().navigation.active() == screen &&
                   !impl().navigation.shell().transitioning();
        });
    }

    // Draws two frames and keeps the second one in `kept` when it is given,
    // and as a PNG in QUARRION_SCREENSHOT_DIR when that is set (a PNG no one
    // looks at is not encoded); fails the test when the frame is a cleared
    // screen.
    void capture(const std::string& file, render::BackbufferCapture* kept = nullptr) {
        const NativeFrontendModule::Impl& i = FrontendDriver::impl();
        const std::optional<render::BackbufferCapture> taken = presented_frame();
        ASSERT_TRUE(taken) << i.last_error << i.ui_renderer.last_error();
        std::set<std::uint32_t> colours;
        for (std::size_t p = 0; p + 3 < taken->rgba.size(); p += 4 * 97)
            colours.insert(std::uint32_t{taken->rgba[p]} << 16 |
                           std::uint32_t{taken->rgba[p + 1]} << 8 | taken->rgba[p + 2]);
        EXPECT_GT(colours.size(), 20U) << "a lit world, not a cleared screen";
        if (kept) *kept = *taken;

        const char* folder = std::getenv("QUARRION_SCREENSHOT_DIR");
        if (folder == nullptr) return;
        fs::create_directories(folder);
        const fs::path png = fs::path(folder) / file;
        const std::vector<std::uint8_t> bytes =
            gpu::encode_png_rgba8(taken->rgba, taken->width, taken->height);
        std::ofstream(png, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        std::printf("frame written to %s\n", png.string().c_str());
    }

    // A live match's ticks keep to the loop's period once its world is on:
    // ticks faster than real time send the loopback server more packets
    // than the connection's outbound queue holds on a loaded machine.
    void keep_live_period() {
        if (impl().world == nullptr || !impl().live_room->live_match_running()) return;
        const auto period = std::chrono::nanoseconds(presenting_tick(0).period);
        live_next = std::max(live_next + period, std::chrono::steady_clock::now() - period);
        std::this_thread::sleep_until(live_next);
    }

    std::chrono::steady_clock::time_point live_next{};
    bool window_input = false;  // input was pushed for the window
};

TEST(WorldGlueScreenshot, TheTutorialCourseFromTheMainMenu) {
    const LeakCheckPause pause;
    // Towards the targets, with the tower at the right.
    NativeFrontendConfig config = course::course_program().config();
    config.tutorial_look_at = TutorialPoint{60.0, 70.0, 226.0};
    WindowRun run(std::move(config));
    ASSERT_TRUE(run.started);
    const NativeFrontendModule::Impl& impl = run.frontend->state();
    ASSERT_TRUE(run.click_menu(MainMenuAction::tutorial));
    ASSERT_TRUE(run.tick_until([&] { return impl.map && !impl.world_room->has_world_bootstrap(); }))
        << impl.status_message;
    EXPECT_EQ(impl.world_room->view().uploaded_chunk_count,
              impl.world_room->view().expected_chunk_count);
    ASSERT_TRUE(run.settled_on(FrontendScreen::GameLoading));
    ASSERT_TRUE(run.click_drawn_text("START"));
    ASSERT_TRUE(impl.world) << impl.status_message;
    ASSERT_TRUE(run.tick_until([&] { return !impl.navigation.shell().transitioning(); }));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(run.tick());
    run.capture("tutorial_course.png");
}

// The share of pixels in which two captures of one size differ.
double differing_share(const render::BackbufferCapture& a, const render::BackbufferCapture& b) {
    if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 1.0;
    std::size_t differing = 0;
    for (std::size_t p = 0; p + 3 < a.rgba.size(); p += 4)
        differing += a.rgba[p] != b.rgba[p] || a.rgba[p + 1] != b.rgba[p + 1] ||
                     a.rgba[p + 2] != b.rgba[p + 2];
    return static_cast<double>(differing) / static_cast<double>(a.rgba.size() / 4);
}

// A band of rows, from `top` to `bottom` as shares of the height: its
// distinct colours and its near-white pixels (the HUD's figures).
struct Band {
    std::size_t colours = 0;
    std::size_t bright = 0;
};

Band band_of(const render::BackbufferCapture& frame, double top, double bottom) {
    std::set<std::uint32_t> colours;
    Band band;
    const auto first = static_cast<std::size_t>(top * frame.height);
    const auto last = static_cast<std::size_t>(bottom * frame.height);
    for (std::size_t y = first; y < last; ++y)
        for (std::size_t x = 0; x < frame.width; ++x) {
            const std::uint8_t* p = &frame.rgba[(y * frame.width + x) * 4];
            colours.insert(std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
            band.bright += std::min({p[0], p[1], p[2]}) >= 220;
        }
    band.colours = colours.size();
    return band;
}

TEST(MenuGlueScreenshot, TheStartUpScreenUgcLoadoutShowsTheTreesPrefabs) {
    const LeakCheckPause pause;
    NativeFrontendConfig config = newcomer_program().config();
    config.fixture_screen = "ugc_loadout";
    WindowRun run(std::move(config));
    ASSERT_TRUE(run.started);
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(run.tick_until([&] {
        return impl.navigation.active() == FrontendScreen::ClassSelection &&
               !impl.navigation.shell().transitioning();
    }));
    ASSERT_TRUE(impl.overlays_room->selection_shows_ugc_loadout());
    const UgcLoadoutMenuModel& model = impl.loadout_room->view().ugc_loadout;
    ASSERT_FALSE(model.tabs().empty()) << "the stems of prefabs/*.png";
    EXPECT_EQ(model.team(), 2);
    EXPECT_GT(model.tabs()[0].items.size(), model.items_per_page()) << "a page and more";
    for (const UgcLoadoutItem& item : model.visible_items())
        EXPECT_TRUE(fs::is_regular_file(impl.config.retail_asset_root / item.icon)) << item.icon;
    run.capture("ugc_loadout.png");
}

// The design preview's collection on the native inventory screen of the
// player profile, drawn over the fixture tree's pictures and fonts.
TEST(MenuGlueScreenshot, TheStartUpScreenInventoryPreviewShowsTheCollection) {
    const LeakCheckPause pause;
    NativeFrontendConfig config = newcomer_program().config();
    config.fixture_screen = "inventory_preview";
    WindowRun run(std::move(config));
    ASSERT_TRUE(run.started);
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(run.tick_until([&] {
        return impl.navigation.active() == FrontendScreen::PlayerProfile &&
               !impl.navigation.shell().transitioning();
    })) << impl.last_error;
    EXPECT_EQ(impl.scores_room->view().profile.selected_tab(), PlayerProfileTab::inventory);
    EXPECT_EQ(impl.inventory_room->view().menu.history.size(), 8U);
    EXPECT_FALSE(impl.inventory_room->view().session) << "the design preview sends nothing";
    run.capture("inventory_preview.png");
    // The crates tab, as a click on its tab (beside COLLECTION, top right)
    // selects it.
    ASSERT_TRUE(run.click_drawn({573, 73, 1, 1}));
    EXPECT_EQ(impl.inventory_room->view().menu.tab, InventoryTab::crates);
    run.capture("inventory_preview_crates.png");
}

// The development effect opens the gameplay debug lab in place of the
// sign-in and plays the grenade's impact once the boot is done.
TEST(MenuGlueScreenshot, TheStartUpEffectShowsTheGameplayDebugLab) {
    const LeakCheckPause pause;
    NativeFrontendConfig config = newcomer_program().config();
    config.debug_vfx = "grenade";
    WindowRun run(std::move(config));
    ASSERT_TRUE(run.started);
    NativeFrontendModule::Impl& impl = run.impl();
    const world::GameplayDebugLab& lab = impl.debug_lab_room->view().lab;
    ASSERT_TRUE(run.tick_until([&] {
        return impl.navigation.active() == FrontendScreen::GameplayDebug &&
               !impl.navigation.shell().transitioning() && lab.vfx_trigger_count == 1;
    }));
    EXPECT_EQ(lab.status, "GRENADE IMPACT REPLAYED");
    // A few frames on, the burst has spread over the effect view.
    const std::uint64_t played = run.ticks;
    ASSERT_TRUE(run.tick_until([&] { return run.ticks >= played + 6; }));
    run.capture("gameplay_debug.png");
}

TEST(MenuGlueScreenshot, TheSignInFormWithAnErrorTheRecoveryCodeAndALeaderboard) {
    const LeakCheckPause pause;
    // The score service's board: five rows, the figures in pairs as the
    // service sends them; the board shows the second figure, of the row's
    // score (TOTAL) as of every stat.
    quarrion::testing::HttpsServer scores(quarrion::testing::ServerScheme::https);
    nlohmann::json rows = nlohmann::json::array();
    const char* names[] = {"Ann", "Bob the Builder", "Cy", "Dee <i>", "Éloïse"};
    for (int i = 0; i < 5; ++i)
        rows.push_back({100 + i,
                        names[i],
                        {0, 5000 - 700 * i},
                        {{"1", {0, 30 - 4 * i}}, {"220", {0, 12 - i}}, {"159", {0, 3 + i}}},
                        i + 1});
    scores.set_routes({{"/leaderboard", {{"body", nlohmann::json{{"leaderboard", rows}}.dump()}}}});
    // The identity service refuses the sign-in in its own words and makes
    // the account the player registers instead, with its recovery code.
    LoopbackIdentity identity;
    identity.server.set_routes(
        {{"/api/auth/login",
          LoopbackIdentity::route(
              {{"error", "invalid_credentials"}, {"message", "Invalid username or password <b>."}},
              401)},
         {"/api/auth/register", LoopbackIdentity::route(LoopbackIdentity::session(
                                    "Ann", "ann", "QR7K-2M9D-XW4P-81HC"))}});
    NativeFrontendConfig config = newcomer_program().config();
    auto stand_ins = config.stand_ins ? std::make_shared<FrontendStandIns>(*config.stand_ins)
                                      : std::make_shared<FrontendStandIns>();
    stand_ins->identity_service = identity.service();  // nobody has signed in there
    config.stand_ins = std::move(stand_ins);
    config.leaderboard_url = scores.url("/leaderboard");
    config.ca_file = scores.ca_file().string();
    WindowRun run(std::move(config));
    ASSERT_TRUE(run.started);
    NativeFrontendModule::Impl& impl = run.impl();
    const IdentityRoom& sign_in = *impl.identity_room;
    const auto settled_on = [&](FrontendScreen screen) { return run.settled_on(screen); };
    ASSERT_TRUE(settled_on(FrontendScreen::Identity)) << impl.last_error;
    // The sign-in form's control for an action, clicked at its centre (its
    // bounds are canvas subpixels, eight to a pixel of the 800 x 600 window).
    const auto click_control = [&](IdentityAction action) {
        for (const IdentityControl& control : sign_in.view().menu.controls())
            if (control.action == action && control.visible)
                return run.click((control.bounds.x + control.bounds.width / 2) / 8,
                                 (control.bounds.y + control.bounds.height / 2) / 8);
        ADD_FAILURE() << "the sign-in form shows no control for the action";
    };
    const ui::Rect password = IdentityMenuModel::password_bounds();
    const auto answered = [&] {
        return sign_in.view().operation == IdentityRoom::IdentityOperation::none &&
               !sign_in.view().menu.busy();
    };
    run.type("ann");
    run.tap(SDL_SCANCODE_TAB);
    run.type("wrong-horse");
    click_control(IdentityAction::sign_in);
    ASSERT_TRUE(run.tick_until([&] { return answered() && !sign_in.view().menu.error().empty(); }));
    // The service's own words, as a failed sign-in shows them.
    EXPECT_EQ(sign_in.view().menu.error(), "Invalid username or password <b>.");
    run.capture("sign_in_error.png");
    // A registration applies the new account, then shows its code once.
    run.click((password.x + password.width / 2) / 8, (password.y + password.height / 2) / 8);
    run.type("correct-horse");
    click_control(IdentityAction::register_account);
    ASSERT_TRUE(run.tick_until([&] {
        return sign_in.view().menu.phase() == IdentityPhase::recovery_code;
    })) << sign_in.view().menu.error();
    EXPECT_EQ(sign_in.view().menu.recovery_code(), "QR7K-2M9D-XW4P-81HC");
    EXPECT_EQ(impl.config.player_name, "Ann");
    run.capture("sign_in_recovery_code.png");

    run.tap(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(settled_on(FrontendScreen::MainMenu)) << impl.last_error;
    ASSERT_TRUE(run.click_menu(MainMenuAction::leaderboard));
    ASSERT_TRUE(settled_on(FrontendScreen::Leaderboard)) << impl.last_error;
    ASSERT_TRUE(run.tick_until([&] {
        return impl.scores_room->view().leaderboard.state() == LeaderboardLoadState::ready;
    })) << impl.status_message;
    ASSERT_EQ(impl.scores_room->view().leaderboard.rows().size(), 5U);
    EXPECT_EQ(impl.scores_room->view().leaderboard.rows()[0].values[0], "5000");
    EXPECT_EQ(impl.scores_room->view().leaderboard.rows()[4].values[0], "2200");
    run.capture("leaderboard.png");
}

// The user-made maps menu of a player whose projects folder cannot be made:
// the three entries dimmed and the reason along the bottom edge.
TEST(MenuGlueScreenshot, TheMapsMenuOverAnUnusableProjectsFolder) {
    const LeakCheckPause pause;
    testing::TempDir home;
    home.write("hosted_ugc", "a file where the projects folder goes");
    NativeFrontendConfig config = fixture_program().config();
    config.settings_file = home / "settings.toml";
    WindowRun run(std::move(config));
    ASSERT_TRUE(run.started);
    NativeFrontendModule::Impl& impl = run.impl();
    const auto settled_on = [&](FrontendScreen screen) { return run.settled_on(screen); };
    ASSERT_TRUE(settled_on(FrontendScreen::MainMenu)) << impl.last_error;
    ASSERT_TRUE(run.click_menu(MainMenuAction::ugc));
    ASSERT_TRUE(settled_on(FrontendScreen::UgcSelect)) << impl.last_error;
    EXPECT_TRUE(impl.screen_notice.text.starts_with("hosted_ugc/maps cannot be made"))
        << impl.screen_notice.text;
    run.capture("ugc_select_unusable_folder.png");
}

// The stand-in service's crate opened by a signed-in player and its award
// equipped, on the native inventory screen that a program folder without the
// inventory document shows.
TEST(MenuGlueScreenshot, ASignedInPlayersCrateAndEquippedAwardOnTheNativeInventoryScreen) {
    const LeakCheckPause pause;
    const SignedInInventory service;
    WindowRun run(service.config(fixture_program().config()));
    ASSERT_TRUE(run.started);
    const NativeFrontendModule::Impl& impl = run.frontend->state();
    const TickFunction tick = [&] { return run.tick(); };
    ASSERT_TRUE(SignedInInventory::sign_in_and_load(impl, tick))
        << impl.inventory_room->view().menu.error;
    ASSERT_TRUE(settle_screens(impl, tick));
    ASSERT_TRUE(run.click_menu(MainMenuAction::player_profile));
    ASSERT_TRUE(settle_screens(impl, tick));
    ASSERT_TRUE(run.click_drawn_text("INVENTORY"));
    ASSERT_EQ(impl.scores_room->view().profile.selected_tab(), PlayerProfileTab::inventory);
    // The native screen's tab strip: COLLECTION, then CRATES.
    ASSERT_TRUE(run.click_drawn({315, 200, 1, 1}));
    ASSERT_EQ(impl.inventory_room->view().menu.tab, InventoryTab::crates);
    ASSERT_TRUE(tick());
    EXPECT_TRUE(impl.inventory_room->view().document_failed);
    // The action button along the bottom right opens the crate.
    ASSERT_TRUE(run.click_drawn({625, 524, 1, 1}));
    ASSERT_TRUE(SignedInInventory::finish_request(impl, tick));
    ASSERT_TRUE(impl.inventory_room->view().menu.reveal) << impl.inventory_room->view().menu.error;
    run.capture("inventory_native_reveal.png");

    // CONTINUE closes the opening.
    ASSERT_TRUE(run.click_drawn({625, 524, 1, 1}));
    ASSERT_FALSE(impl.inventory_room->view().menu.reveal);
    // The collection's tab, then its ALL/OWNED toggle: the first owned item
    // selected.
    ASSERT_TRUE(run.click_drawn({145, 200, 1, 1}));
    ASSERT_TRUE(run.click_drawn({356, 233, 1, 1}));
    ASSERT_EQ(impl.inventory_room->view().menu.tab, InventoryTab::collection);
    ASSERT_TRUE(impl.inventory_room->view().menu.owned_only);
    ASSERT_EQ(impl.inventory_room->view().menu.selection, 0U);
    // The same button equips the selection.
    ASSERT_TRUE(run.click_drawn({625, 524, 1, 1}));
    ASSERT_TRUE(SignedInInventory::finish_request(impl, tick));
    const InventoryCosmetic* item = impl.inventory_room->view().menu.selected_item();
    ASSERT_TRUE(item && item->equipped) << impl.inventory_room->view().menu.error;
    // The selection's preview, drawn in the background, then uploaded.
    ASSERT_TRUE(tick());
    if (impl.inventory_room->view().preview_task.valid())
        impl.inventory_room->view().preview_task.wait();
    ASSERT_TRUE(tick());
    run.capture("inventory_native_equipped.png");
}

TEST(WorldGlueScreenshot, TheFixtureTreesTutorialShowsItsLoadingScreenThenTheWorldAndItsHud) {
    const LeakCheckPause pause;
    WindowRun run(newcomer_program().config());
    ASSERT_TRUE(run.started);
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(run.tick_until([&] {
        return impl.navigation.active() == FrontendScreen::MainMenu &&
               !impl.navigation.shell().transitioning();
    }));
    render::BackbufferCapture menu;
    run.capture("newcomer_main_menu.png", &menu);

    ASSERT_TRUE(run.click_menu(MainMenuAction::tutorial));
    ASSERT_TRUE(run.tick_until([&] {
        return impl.map && !impl.world_room->has_world_bootstrap() &&
               !impl.navigation.shell().transitioning();
    })) << impl.status_message;
    render::BackbufferCapture loading;
    run.capture("newcomer_tutorial_loading.png", &loading);
    EXPECT_GT(differing_share(menu, loading), 0.3) << "the loading screen, not the main menu";

    const std::optional<ui::DrawRect> start = shell_fixture::drawn_text(impl, "START");
    ASSERT_TRUE(start);
    ASSERT_TRUE(run.click_drawn(*start));
    ASSERT_TRUE(impl.world) << impl.status_message;
    ASSERT_TRUE(run.tick_until([&] { return !impl.navigation.shell().transitioning(); }));
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(run.tick());
    render::BackbufferCapture world;
    run.capture("newcomer_tutorial_world.png", &world);
    EXPECT_GT(differing_share(menu, world), 0.5) << "the world, not the main menu";
    EXPECT_GT(differing_share(loading, world), 0.5) << "the world, not the loading screen";
    // Lit terrain below the horizon, where a sky or a cleared screen has one
    // colour; the HUD's white figures along the bottom, which no ground has.
    EXPECT_GT(band_of(world, 0.55, 0.8).colours, 20U) << "terrain below the horizon";
    const Band hud = band_of(world, 0.88, 1.0);
    EXPECT_GT(hud.colours, 20U);
    EXPECT_GT(hud.bright, 200U) << "the HUD's health and block figures";

    // Walked on to the shooting lesson as a newcomer walks the course (over
    // its trench, crouched through its bunker), the pistol in hand aims at
    // the first target.
    const auto key = [&](settings::ControlAction action) {
        return static_cast<SDL_Scancode>(run.key_of(action));
    };
    const SDL_Scancode forward = key(settings::ControlAction::forward);
    const SDL_Scancode jump = key(settings::ControlAction::jump);
    const SDL_Scancode crouch = key(settings::ControlAction::crouch);
    const auto step = [&] { return run.tick(false); };
    run.hold(forward, true);
    course::NewcomerMoves moves;
    for (int i = 0; i < 3000 && !course::NewcomerMoves::done(*impl.world); ++i) {
        const course::NewcomerMoves::Keys keys = moves.next(*impl.world);
        if (keys.jump) {
            run.hold(jump, true);
            ASSERT_TRUE(step());
            run.hold(jump, false);
        }
        if (keys.crouch_down) run.hold(crouch, true);
        if (keys.crouch_up) run.hold(crouch, false);
        ASSERT_TRUE(step());
    }
    run.hold(forward, false);
    ASSERT_EQ(impl.world->lessons().stage(), world::TutorialLessonStage::shooting);
    const auto [yaw, pitch] = course::look_angles(impl.world->eye_position(), {44.0, 62.0, 221.0});
    impl.world->set_look_angles(yaw, pitch);
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(run.tick());
    run.capture("newcomer_tutorial_pistol.png");
}

// The tutorial played to its end by a newcomer in a real window, one picture
// a lesson (and one of a board's count-down), each showing the lesson's
// words in the hint's ink inside the rectangle the HUD gives them.
TEST(WorldGlueScreenshot, EveryLessonOfTheTutorialAsANewcomerPlaysItToTheEnd) {
    const LeakCheckPause pause;
    platform::SdlWindowModule window(
        quarrion::testing::opengl_window_config("Quarrion tutorial", 800, 600));
    ASSERT_TRUE(window.start()) << window.last_error();
    testing::TempDir out_dir;
    const fs::path folder = quarrion::testing::walk_screenshot_dir(out_dir);
    std::vector<std::string> shots;
    {
        course::NewcomerWalk run(&window);
        run.shot_taken = [&](course::NewcomerWalk& walk, const course::NewcomerWalk::Shot& shot) {
            // The walk's ticks draw nothing: the chunks its shots, blocks and
            // spade changed are meshed here, as the client's idle time
            // between frames does, for as long as a busy machine needs.
            const NativeFrontendModule::Impl& impl = walk.impl();
            const auto meshed_by = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!impl.live_room->view().remesh.queue.empty() &&
                   std::chrono::steady_clock::now() < meshed_by)
                walk.frontend->idle(std::chrono::steady_clock::now() +
                                    std::chrono::milliseconds(50));
            EXPECT_TRUE(impl.live_room->view().remesh.queue.empty());
            const std::optional<render::BackbufferCapture> frame = walk.presented_frame();
            ASSERT_TRUE(frame) << impl.last_error << impl.ui_renderer.last_error();
            const quarrion::testing::ScreenPicture picture{frame->width, frame->height,
                                                           frame->rgba};
            const std::string file =
                "tutorial_" + std::to_string(shots.size() + 1) + "_" + shot.name + ".png";
            ASSERT_TRUE(quarrion::testing::write_png(picture, folder / file));
            std::printf("%s written to %s\n", shot.name.c_str(), (folder / file).c_str());
            shots.push_back(shot.name);
            EXPECT_GT(quarrion::testing::ink_in(picture, shot.box, shot.ink),
                      quarrion::testing::ink_for_words(shot.words))
                << "\"" << shot.words << "\" in " << file;
        };
        ASSERT_NO_FATAL_FAILURE(course::play_the_course(run));
    }
    EXPECT_EQ(shots,
              (std::vector<std::string>{"intro", "basic_controls", "jump", "crouch", "shooting",
                                        "target_destroyed", "climb", "complete"}));
    window.stop();
}

// The fixture program joining the loopback server on `port` from the
// command line.
NativeFrontendConfig connecting_to(std::uint16_t port) {
    NativeFrontendConfig config = fixture_program().config();
    config.connect_address = "127.0.0.1:" + std::to_string(port);
    return config;
}

// The loaded match's START as drawn (the real window takes no scripted
// clicks), then the team choice, until the world is entered.
bool join_window_match(WindowRun& run) {
    const NativeFrontendModule::Impl& impl = run.frontend->state();
    if (!run.tick_until([&] {
            return impl.live_match.world_map_waiting &&
                   impl.live_room->view().match_loading.snapshot().ready;
        }) ||
        !run.tick_until([&] { return !impl.navigation.shell().transitioning(); }))
        return false;
    const std::optional<ui::DrawRect> start = shell_fixture::drawn_text(impl, "START");
    if (!start) return false;
    return run.click_drawn(*start) && run.join_team() &&
           run.tick_until([&] { return impl.world != nullptr; });
}

TEST(WorldGlueScreenshot, ALiveMatchShowsTheServersOtherPlayer) {
    const LeakCheckPause pause;
    std::vector<quarrion::testing::ServerStep> steps = quarrion::testing::handshake_steps({});
    steps.push_back(quarrion::testing::ServerStep::await(15));
    steps.push_back(
        quarrion::testing::ServerStep::send(wire::create_player(7, 2, 1, "Local", {11, 2})));
    quarrion::testing::Protocol168TestServer server;
    ASSERT_TRUE(server.start(steps));
    GeneratedModels models(fixture_program().root());
    models.add_class(2);
    models.add_weapon(9, "held");
    models.add_weapon(2, "held");
    WindowRun run(connecting_to(server.port()));
    ASSERT_TRUE(run.started);
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(join_window_match(run)) << impl.status_message;
    ASSERT_TRUE(run.tick_until([&] { return !impl.navigation.shell().transitioning(); }));

    // The server puts the other player ahead of the local one, facing it; the
    // ticks that take its update build the player's rig.
    const world::Vec3 eye = impl.world->eye_position();
    const world::Vec3 other{eye.x + 14.0, eye.y, eye.z};
    constexpr std::uint32_t update_loop = 100;
    server.push({quarrion::testing::ServerStep::send(wire::world_update(
        update_loop,
        {{3,
          {static_cast<float>(other.x), static_cast<float>(other.y), static_cast<float>(other.z)},
          {-1.0f, 0.0f, 0.0f},
          9}}))});
    ASSERT_TRUE(run.tick_until([&] {
        const RemotePlayerRenderRig* rig = impl.presentation_room->view().remote_rigs.rig(3);
        return rig && rig->last_sample_stamp == static_cast<std::int32_t>(update_loop);
    })) << impl.status_message;
    const auto [yaw, pitch] = course::look_angles(eye, {other.x, other.y, other.z + 0.5});
    impl.world->set_look_angles(yaw, pitch);
    ASSERT_TRUE(run.tick());
    run.capture("live_match_player.png");
    std::size_t drawn = 0;
    for (const render::WorldModelDraw& draw :
         impl.presentation_room->view().world_view.world_models)
        drawn += draw.key == (0x01000000u | 3u);
    EXPECT_GE(drawn, 4U) << "the other player's body, head and legs";
}

// The map editor's held tools in a real window: the marker's base and flag,
// the editor's prefab and the rocket turret, each where it would be placed,
// on the ground ahead (the generated map's top at the spawn column is z 208).
TEST(WorldGlueScreenshot, TheMapEditorsHeldToolsShowTheirPreviews) {
    const LeakCheckPause pause;
    quarrion::testing::HandshakeScript script;
    script.initial_info.ugc_role = 1;
    script.prefab_names = {"desert_terrain_9"};
    std::vector<quarrion::testing::ServerStep> steps = quarrion::testing::handshake_steps(script);
    steps.push_back(quarrion::testing::ServerStep::await(15));
    steps.push_back(quarrion::testing::ServerStep::send(
        wire::create_player(7, 2, 13, "Local", {5}, {128.0f, 129.0f, 205.0f})));
    quarrion::testing::Protocol168TestServer server;
    ASSERT_TRUE(server.start(steps));
    WindowRun run(connecting_to(server.port()));
    ASSERT_TRUE(run.started);
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(join_window_match(run)) << impl.status_message;
    server.push({quarrion::testing::ServerStep::send(
        wire::set_class_loadout(7, 13, {41, 42, 16}, {"desert_terrain_9"}, {4}))});
    ASSERT_TRUE(run.tick_until([&] {
        const auto slots = impl.world->inventory().slots();
        return slots.size() == 3 && slots[0].tool_id == 41 && slots[2].tool_id == 16;
    })) << impl.status_message;
    ASSERT_TRUE(run.tick_until([&] { return !impl.navigation.shell().transitioning(); }));
    const world::Vec3 eye = impl.world->eye_position();

    struct Case {
        std::size_t slot;  // the toolbar slot the digit key selects
        const char* file;
        std::uint32_t first_slot;  // the preview's first world-model slot
        world::Vec3 look;          // where the view looks, from the eye
    };
    // The marker and the turret stand on the ground before the feet; the
    // editor's construct floats ahead at the height of the eye.
    const Case cases[] = {
        {0, "editor_marker_preview.png", world_model_slots::prefab_preview, {3.0, 0.0, 4.0}},
        {1, "editor_prefab_preview.png", world_model_slots::prefab_preview, {6.0, 0.0, 1.0}},
        {2,
         "editor_turret_preview.png",
         world_model_slots::deployable_previews.first,
         {3.0, 0.0, 4.0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The slot's digit key, again while a tool switch refuses it.
        for (int i = 0; i < 60 && impl.world->inventory().selected_index() != c.slot; ++i) {
            run.tap(static_cast<SDL_Scancode>(SDL_SCANCODE_1 + c.slot));
            ASSERT_TRUE(run.tick());
        }
        ASSERT_EQ(impl.world->inventory().selected_index(), std::optional<std::size_t>(c.slot));
        const auto [yaw, pitch] =
            course::look_angles(eye, {eye.x + c.look.x, eye.y + c.look.y, eye.z + c.look.z});
        impl.world->set_look_angles(yaw, pitch);
        // The toolbar's enlarged selection fades before the picture; only
        // the last ticks of the fade are drawn, which bring the preview in.
        for (int i = 0; i < 180; ++i)
            ASSERT_TRUE(run.tick(i >= 170));
        run.capture(c.file);
        std::vector<std::uint32_t> slots;
        for (const render::WorldModelDraw& draw :
             impl.presentation_room->view().world_view.world_models)
            if (draw.slot >= world_model_slots::deployable_previews.first &&
                draw.slot <= world_model_slots::block_previews.last &&
                !(draw.slot >= 16 && draw.slot <= 19))
                slots.push_back(draw.slot);
        ASSERT_FALSE(slots.empty()) << impl.status_message;
        EXPECT_TRUE(slots.front() == c.first_slot ||
                    slots.front() == world_model_slots::refused_prefab_preview);
    }
}

}  // namespace
}  // namespace quarrion::frontend
