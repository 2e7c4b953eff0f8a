/*
 * Checks the frontend from its configuration to its shutdown: the defaults and environment
 * overrides, the steps of a start and how they fail, the boot behind the loading screen, the
 * sample start-up screens, the settings screen with its files and display modes, and the sound
 * port. Most tests build a config over the shared fixture tree, start a driver on a scripted
 * window port, feed it events and ticks, and then read the rooms' state or the draw lists. Config
 * changes have to come before the start, and results of background work or file changes show up
 * only after further ticks. Tests that write settings use a folder of their own, so the shared
 * tree stays the same for the next test.
 */
#include "frontend/shell/native_frontend_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <variant>
#include <vector>

#include "frontend/match/loading_presentation.h"
#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/finished_task.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/scores/scores_room.h"
#include "frontend/shell/settings/settings_key_names.h"
#include "frontend/shell/settings/settings_room.h"
#include "network/online/emberline_identity_service.h"
#include "settings/settings_store.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/settings_screen_run.h"
#include "tests/support/recording_sound_port.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;
using platform::WindowEvent;
using platform::WindowEventType;
using shell_fixture::event_of;
using shell_fixture::fixture_program;
using shell_fixture::FixtureProgram;
using shell_fixture::HiddenFile;
using shell_fixture::presenting_tick;
using shell_fixture::ScriptedPort;
using shell_fixture::SettingsScreenRun;
using shell_fixture::with_recorded_sound;

// Holds the values a config has before a launcher fills anything in. The three service addresses
// depend on the environment, as the next test shows, so this one expects
// QUARRION_SCORE_SERVICE_ORIGIN to be unset: a loopback override would fail the https check.
TEST(NativeFrontendConfig, DefaultsAreTheDocumentedOnes) {
    const NativeFrontendConfig config;
    EXPECT_EQ(config.executable_dir, ".");
    EXPECT_EQ(config.client_asset_root, "assets/client");
    EXPECT_EQ(config.retail_asset_root, "assets/original");
    EXPECT_EQ(config.shader_root, "assets/generated/shaders");
    EXPECT_EQ(config.player_name, "Player");
    EXPECT_TRUE(config.audio_enabled);
    EXPECT_FALSE(config.graphics_debug);
    EXPECT_EQ(config.settings_file, "settings.toml");
    EXPECT_EQ(config.training_map, "../Quarrion/maps/Training.vxl");
    EXPECT_FALSE(config.tutorial_map_name);
    EXPECT_FALSE(config.tutorial_spawn_position);
    EXPECT_FALSE(config.shader_quality);
    EXPECT_EQ(config.player_id, 0U);
    EXPECT_EQ(config.local_host_port, 27015);
    EXPECT_EQ(config.lan_discovery_ports, (std::vector<std::uint16_t>{27015, 32887}));
    EXPECT_FALSE(config.connect_address);
    EXPECT_FALSE(config.connect_password);
    EXPECT_FALSE(config.steam_only_hosting);
    EXPECT_FALSE(config.fixture_screen);
    EXPECT_EQ(config.localization_dir, "localization");
    EXPECT_EQ(config.ui_layout_file, "ui-layout.json");
    EXPECT_FALSE(config.layout_editor_active);
    EXPECT_FALSE(config.record_only_graphics);
    // The address is a reference into config, which works because config is declared first and
    // outlives the table.
    struct Page {
        const std::string& address;
        const char* path;
    };
    const Page pages[] = {{config.server_list_url, "/serverlist/"},
                          {config.leaderboard_url, "/leaderboard"},
                          {config.profile_url, "/profile"}};
    for (const Page& page : pages) {
        EXPECT_EQ(page.address.rfind("https://", 0), 0U) << page.address;
        // The .invalid top-level domain is reserved and resolves to no host, so a build left on
        // its defaults reaches no real server. The slash in the search makes sure the host ends
        // there and is not merely a name with .invalid in its middle.
        EXPECT_NE(page.address.find(".invalid/"), std::string::npos) << page.address;
        EXPECT_EQ(page.address, score_service_address(page.path));
    }
}

TEST(NativeFrontendConfig, TheScoreServiceOriginTakesAnHttpsOrLoopbackOverride) {
    // A development stand-in of the service names itself in the environment;
    // anything but HTTPS or plain HTTP to this computer keeps the build's.
    const std::string built = [] {
        // A null value removes the variable. The guard sits in a lambda so that it ends before the
        // cases below put in their own values, and built is the answer without an override
        // whatever the caller's environment holds.
        const testing::ScopedEnv unset{"QUARRION_SCORE_SERVICE_ORIGIN", nullptr};
        return score_service_origin();
    }();
    ASSERT_TRUE(built.ends_with(".invalid")) << built;
    struct Case {
        const char* chosen;
        std::string origin;
    };
    // Accepted origins lose a trailing slash, so that adding "/leaderboard" does not give two.
    // Plain HTTP is taken for this computer alone, and the host is compared whole:
    // 127.0.0.1.example.org begins like the loopback address but belongs to another host. An
    // origin without a host, an empty one and another scheme fall back to the build's.
    const Case cases[] = {
        {"https://scores.example.org/", "https://scores.example.org"},
        {"http://127.0.0.1:8765", "http://127.0.0.1:8765"},
        {"http://localhost", "http://localhost"},
        {"", built},
        {"http://scores.example.org", built},
        {"http://127.0.0.1.example.org:8765", built},
        {"https://", built},
        {"ftp://127.0.0.1", built},
    };
    for (const Case& c : cases) {
        const testing::ScopedEnv chosen{"QUARRION_SCORE_SERVICE_ORIGIN", c.chosen};
        EXPECT_EQ(score_service_origin(), c.origin) << c.chosen;
        // Made inside the guard's lifetime, because the addresses are filled in from the
        // environment when the config is constructed. A config made before the guard would still
        // hold the earlier origin.
        const NativeFrontendConfig config;
        EXPECT_EQ(config.leaderboard_url, c.origin + "/leaderboard") << c.chosen;
        EXPECT_EQ(config.profile_url, c.origin + "/profile") << c.chosen;
        EXPECT_EQ(config.server_list_url, c.origin + "/serverlist/") << c.chosen;
    }
}

TEST(NativeFrontendConfig, TheCaFileAndTheBlobStoreOriginAreTakenFromTheEnvironment) {
    // The stand-in world hands the client its certificate authority and its
    // blob store; without them the system's bundle and the build's store.
    {
        const testing::ScopedEnv unset{"QUARRION_CA_FILE", nullptr};
        // An empty path means that no CA file was chosen. It is the default the variable replaces.
        EXPECT_EQ(NativeFrontendConfig{}.ca_file, "");
    }
    {
        const testing::ScopedEnv chosen{"QUARRION_CA_FILE", "/srv/world/tls/ca.pem"};
        // Asks through program_folder_config rather than a plain config, so this also shows that
        // building a config from the program folders keeps the CA file taken from the environment.
        EXPECT_EQ(program_folder_config("/opt/q", "/opt/q/shaders").ca_file,
                  "/srv/world/tls/ca.pem");
    }
    const std::string built = [] {
        const testing::ScopedEnv unset{"QUARRION_BLOB_STORE_ORIGIN", nullptr};
        return network::default_emberline_blob_origin();
    }();
    ASSERT_TRUE(built.ends_with(".invalid")) << built;
    // The blob store follows the same rule as the score service: HTTPS to a named host or plain
    // HTTP to loopback is taken, with the trailing slash cut off, and plain HTTP to another host
    // or an empty value keeps the build's origin.
    const std::pair<const char*, std::string> cases[] = {
        {"http://127.0.0.1:9000/", "http://127.0.0.1:9000"},
        {"https://blob.example.org", "https://blob.example.org"},
        {"http://blob.example.org", built},
        {"", built},
    };
    for (const auto& [chosen, origin] : cases) {
        const testing::ScopedEnv set{"QUARRION_BLOB_STORE_ORIGIN", chosen};
        EXPECT_EQ(network::default_emberline_blob_origin(), origin) << chosen;
        // The identity service's own config must pick up the same origin when it is constructed.
        // Without this check the function could be right while the service still used the built-in
        // store.
        EXPECT_EQ(network::EmberlineIdentityConfig{}.blob_origin, origin) << chosen;
    }
}

TEST(NativeFrontendConfig, ARelativeTrainingMapIsTakenAgainstTheProgramFolder) {
    NativeFrontendConfig config;
    config.executable_dir = "/opt/quarrion/bin";
    // The join is purely textual: the ".." stays in the path and is not folded away, so the result
    // can be compared without the folders existing. An absolute map path, as in the second half,
    // ignores the program folder.
    EXPECT_EQ(resolved_training_map(config), "/opt/quarrion/bin/../Quarrion/maps/Training.vxl");
    config.training_map = "/srv/maps/Training.vxl";
    EXPECT_EQ(resolved_training_map(config), "/srv/maps/Training.vxl");
}

TEST(NativeFrontendModule, ConstructionOpensNothingAndStopIsSafeUnstarted) {
    // A default config names asset folders relative to the working directory that need not exist
    // here. Construction must therefore read none of them, or this line would already leave an
    // error.
    FrontendDriver driver(NativeFrontendConfig{});
    NativeFrontendModule& frontend = *driver.frontend;
    EXPECT_EQ(frontend.name(), "native-frontend");
    EXPECT_FALSE(frontend.is_started());
    EXPECT_TRUE(frontend.last_error().empty());
    EXPECT_FALSE(frontend.last_action());
    EXPECT_FALSE(driver.impl().ui_renderer.is_initialized());
    EXPECT_EQ(frontend.intermediate_frame_period(), 0);
    // Asked for an in-between frame while stopped, the frontend answers 0 and does nothing, which
    // is a normal result. A full tick while stopped is an error, as the end of the test shows.
    EXPECT_EQ(frontend.present_intermediate(0.5), 0);
    frontend.stop();
    // The second stop has nothing left to release and must be as harmless as the first, since a
    // caller may stop a frontend whose start failed and had already stopped it.
    frontend.stop();
    EXPECT_FALSE(frontend.is_started());
    // A tick result other than 0 ends the run. Here it comes with an error text; a player closing
    // the window gives the same 1.
    EXPECT_EQ(frontend.tick(presenting_tick(0)), 1);
    EXPECT_EQ(frontend.last_error(), "native frontend ticked while stopped");
}

TEST(NativeFrontendModule, StartRefusesAWindowThatIsNotRendererReady) {
    const FixtureProgram& program = fixture_program();
    struct Case {
        platform::NativeWindowHandle handle;
        platform::WindowExtent drawable;
    };
    // Each handle misses one thing a renderer needs: the Wayland one has no display, the second
    // has a drawable of height 0, the third has no window kind and the last has window number 0.
    // The pointer 0x1 is there to be non-null, so that the display is not what fails in the X11
    // cases.
    const Case cases[] = {
        {{platform::NativeWindowKind::wayland, 5, nullptr, nullptr}, {800, 600}},  // no display
        {{platform::NativeWindowKind::x11, 1, reinterpret_cast<void*>(0x1), nullptr}, {800, 0}},
        {{platform::NativeWindowKind::none, 1, nullptr, nullptr}, {800, 600}},
        {{platform::NativeWindowKind::x11, 0, reinterpret_cast<void*>(0x1), nullptr}, {800, 600}},
    };
    for (const Case& c : cases) {
        FrontendDriver driver(program.config());
        driver.port.handle = c.handle;
        driver.port.drawable = c.drawable;
        EXPECT_FALSE(driver.frontend->start());
        EXPECT_EQ(driver.frontend->last_error(),
                  "SDL did not provide a renderer-ready native window");
        EXPECT_FALSE(driver.impl().ui_renderer.is_initialized());
        // The cursor is set after the window check, so an empty list shows that the start gave up
        // at the first step and left the window as it was.
        EXPECT_TRUE(driver.port.cursors.empty()) << "nothing after the window check ran";
    }
}

TEST(NativeFrontendModule, RequiredStartStepsNameTheirFailureAndEndStopped) {
    struct Case {
        const char* remove;           // below the retail root, or null
        const char* connect_address;  // or null
        std::string error_prefix;
    };
    // Two cases take a needed file away and two give an endpoint whose host has an underscore. The
    // last one adds a password to the bad host, to see what the error text does with it.
    const Case cases[] = {
        {"fonts/Edo.ttf", nullptr, "font initialization failed: "},
        {"mesh/User_Grassland/User_Grassland.txt", nullptr,
         "default skydome initialization failed: "},
        {nullptr, "game_box", "invalid --connect endpoint: Host contains an unsupported character"},
        {nullptr, "game_box?password=secret", "invalid --connect endpoint: Host contains"},
    };
    for (const Case& c : cases) {
        const FixtureProgram& program = fixture_program();
        std::optional<HiddenFile> hidden;
        // Declared before the driver and so destroyed after it: the file stays hidden for as long
        // as this case's frontend exists. Cases without a file to remove leave the optional empty.
        if (c.remove != nullptr) hidden.emplace(program.root() / c.remove);
        NativeFrontendConfig config = program.config();
        if (c.connect_address != nullptr) config.connect_address = c.connect_address;
        FrontendDriver driver(std::move(config));
        NativeFrontendModule& frontend = *driver.frontend;
        EXPECT_FALSE(frontend.start());
        // Compared by prefix, because what follows in the font and skydome errors comes from the
        // step that failed and may name paths of this machine.
        EXPECT_EQ(frontend.last_error().substr(0, c.error_prefix.size()), c.error_prefix);
        // The connect address may carry a password in its suffix, and last_error is text that gets
        // shown or logged. The refusal has to name the bad host without repeating what came after
        // it.
        EXPECT_EQ(frontend.last_error().find("secret"), std::string_view::npos);
        EXPECT_FALSE(frontend.is_started());
        EXPECT_FALSE(driver.impl().ui_renderer.is_initialized()) << "stopped";
        // A failed start counts as not started: the tick refuses just as it does on a frontend
        // that was never started.
        EXPECT_EQ(frontend.tick(presenting_tick(0)), 1);
    }
}

TEST(NativeFrontendModule, ConnectTargetsAreSplitAndStoredForTheTick) {
    struct Case {
        const char* address;
        const char* password;  // --password, or null
        std::string identifier;
        std::string expected_password;
    };
    // A missing port becomes 27015, and the password suffix is cut from the identifier and
    // percent-decoded, so "a%20b" arrives as "a b". A password given separately wins over the
    // suffix, but an empty one counts as not given.
    const Case cases[] = {
        {"game.box", nullptr, "zhq://game.box:27015", ""},
        {"10.0.0.5:7?password=a%20b", nullptr, "zhq://10.0.0.5:7", "a b"},
        {"10.0.0.5:7?password=a%20b", "given", "zhq://10.0.0.5:7", "given"},
        {"10.0.0.5:7?password=a%20b", "", "zhq://10.0.0.5:7", "a b"},  // empty: the suffix's
    };
    const FixtureProgram& program = fixture_program();
    for (const Case& c : cases) {
        NativeFrontendConfig config = program.config();
        config.connect_address = c.address;
        if (c.password != nullptr) config.connect_password = c.password;
        FrontendDriver driver(std::move(config));
        ASSERT_TRUE(driver.start());
        // Read straight after the start and before any tick. The request is only stored at this
        // point; taking it up is left to the tick.
        const auto& request = driver.impl().live_room->view().pending_connect_request;
        ASSERT_TRUE(request) << c.address;
        EXPECT_EQ(request->identifier, c.identifier);
        EXPECT_EQ(request->password, c.expected_password);
    }
}

TEST(NativeFrontendModule, BootsBehindTheLoadingScreenThenShowsIdentityAndTheMainMenu) {
    const FixtureProgram& program = fixture_program();
    FrontendDriver driver(program.config());
    ScriptedPort& port = driver.port;
    NativeFrontendModule& frontend = *driver.frontend;
    ASSERT_TRUE(driver.start());
    EXPECT_EQ(port.cursors, (std::vector<fs::path>{program.root() / "png/ui/cursor.png"}));
    // A second start must refuse without tearing down what runs. It does leave its refusal in
    // last_error, so a caller has to look at is_started as well and not take an error text as a
    // sign that the frontend stopped.
    EXPECT_FALSE(frontend.start());
    EXPECT_EQ(frontend.last_error(), "native frontend is already started");
    EXPECT_TRUE(frontend.is_started()) << "the running frontend is untouched";

    const NativeFrontendModule::Impl& impl = driver.impl();
    // The 24 lists are 20 for the screens at 0 to 19, three for the settings tabs at 20 to 22 and
    // the sample loading screen at 23. The fixed indices below rest on this order, so a new kept
    // screen shifts all of them.
    ASSERT_EQ(impl.screen_draw_lists.size(), 24U) << "the settings screen keeps its three tabs";
    for (std::size_t tab = 20; tab < 23; ++tab)
        EXPECT_FALSE(impl.screen_draw_lists[tab].commands().empty()) << tab;
    // The last kept list is the sample match's loading screen, whose
    // pictures load with the rest.
    EXPECT_FALSE(impl.screen_draw_lists[23].commands().empty());
    for (const std::string_view loading : {"png/ui/common_elements/frames/ui_frame_large.png",
                                           "png/ui/game_loading/game_loading_tab_bg.png",
                                           "png/ui/game_loading/map_previews/Atlantis.png",
                                           "png/ui/game_loading/loading_bar_bullet.png"})
        EXPECT_NE(std::ranges::find(impl.preload_paths, loading), impl.preload_paths.end())
            << loading;
    EXPECT_EQ(std::ranges::find(impl.preload_paths, loading_screen_assets::splash),
              impl.preload_paths.end())
        << "the splash is the boot screen's own";
    EXPECT_EQ(impl.settings_room->view().menu->active_tab(), settings::SettingsTab::main);
    // Taking the effects needs a menu that can be changed and impl is const here, so the test
    // takes them from a copy. None may be waiting: had the walk through the three tabs touched the
    // live menu, its effects would be carried out later as if the player had asked for them.
    EXPECT_TRUE(SettingsMenuModel(*impl.settings_room->view().menu).take_effects().empty())
        << "walked on a copy";
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::Identity);

    // A frame with an empty drawable neither pumps nor counts.
    port.drawable = {0, 0};
    // The tick still succeeds, since an empty drawable is a passing state of a window and no
    // failure. The boot's frame count stays at its starting 30, so those frames have to be really
    // drawn later on.
    EXPECT_EQ(frontend.tick(presenting_tick(0)), 0);
    EXPECT_EQ(impl.boot_preload_frames, 30U);
    EXPECT_EQ(impl.preload_cursor, 0U);
    port.drawable = {800, 600};

    std::uint64_t frames = 0;
    std::optional<std::uint64_t> warm_up_start;
    std::uint64_t last_cursor = 0;
    // The cap turns a boot that never ends into a failed check below instead of a test that hangs.
    while (impl.boot_preload_active && frames < 2000) {
        const assets::PreloadSnapshot before = impl.texture_preloader.snapshot();
        ASSERT_EQ(frontend.tick(presenting_tick(++frames)), 0) << frontend.last_error();
        const assets::PreloadSnapshot after = impl.texture_preloader.snapshot();
        const bool finished = after.state == assets::PreloadBatchState::Complete;
        // Remembers the first frame after which all textures are up. It is set before the cursor
        // check, because the first kept list is prepared in that same frame.
        if (finished && !warm_up_start) warm_up_start = frames;
        // If the last upload ends in frame 10, the cursor reads 1 after frame 10, 2 after frame 11
        // and 24 after frame 33, where the minimum holds it. The frame that ends the boot is left
        // out: it empties screen_draw_lists, and the formula would then expect 0.
        if (impl.boot_preload_active) {
            // One kept list a frame, from the frame of the last upload on.
            if (warm_up_start)
                EXPECT_EQ(impl.preload_cursor,
                          std::min<std::uint64_t>(frames - *warm_up_start + 1,
                                                  impl.screen_draw_lists.size()));
            else
                EXPECT_EQ(impl.preload_cursor, 0U);
            EXPECT_GE(impl.preload_cursor, last_cursor);
            last_cursor = impl.preload_cursor;
        }
        (void)before;
    }
    ASSERT_FALSE(impl.boot_preload_active) << "the boot ends";
    ASSERT_TRUE(warm_up_start);
    EXPECT_GE(frames, 31U) << "at least 30 drawn frames, then the active screen";
    // The first list is prepared in the warm-up frame itself and the 24th in the 23rd frame after
    // it, so the boot can end in the 24th at the earliest.
    EXPECT_GE(frames, *warm_up_start + 24) << "every kept list prepared first";
    // The lists served the warm-up alone. They are let go with the end of the boot, so nothing may
    // index into them from here on.
    EXPECT_TRUE(impl.screen_draw_lists.empty());
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::MainMenu);
    EXPECT_TRUE(impl.identity_room->account_ready());

    // Closing the window ends the run through the tick's result. The tick does not stop the
    // frontend by itself, which is why the test calls stop and then looks at the renderer.
    port.queued = {event_of(WindowEventType::close_requested)};
    EXPECT_EQ(frontend.tick(presenting_tick(++frames)), 1);
    frontend.stop();
    EXPECT_FALSE(frontend.is_started());
    EXPECT_FALSE(impl.ui_renderer.is_initialized());
}

// A frontend over the fixture tree started with a start-up screen.
struct FixtureScreenRun {
    // The driver is built from the finished config in the initializer list, which is why
    // config_for is static: it runs before the members exist. The result of the start is kept
    // instead of asserted, since a constructor cannot end the test.
    explicit FixtureScreenRun(const char* fixture) : driver(config_for(fixture)) {
        started = driver.start();
    }
    static NativeFrontendConfig config_for(const char* fixture) {
        NativeFrontendConfig config = fixture_program().config();
        config.fixture_screen = fixture;
        return config;
    }
    // Ticks until `screen` is shown and no longer sliding in.
    bool settled_on(FrontendScreen screen) {
        // A failed start answers false at once without ticking. Waiting for the slide to end
        // matters because the screen is already the active one while it still moves in.
        return started && driver.tick_until([&] {
            return driver.screen() == screen && !driver.impl().navigation.shell().transitioning();
        });
    }
    std::string_view last_error() const { return driver.frontend->last_error(); }
    FrontendDriver driver;
    bool started = false;
};

TEST(NativeFrontendModule, AStartUpScreenOpensOverTheMainMenuWithItsSampleData) {
    struct Case {
        const char* fixture;
        FrontendScreen screen;
        const char* drawn;  // a text the screen then draws; empty: none to look for
    };
    // Some fixtures stand here twice, since a case looks for a single text: the invites screen has
    // to show both the invitation and the reason DECLINE is off. Searching for parts of a text
    // lets a case name the telling words and leave the rest of the line free.
    const Case cases[] = {
        {"leaderboard", FrontendScreen::Leaderboard, "Sample Player 2"},
        {"loading/hosting", FrontendScreen::GameLoading, "Starting the lobby server."},
        {"loading/error", FrontendScreen::GameLoading,
         "The server could not complete its startup."},
        {"loading/mode", FrontendScreen::GameLoading, ""},
        {"create_match", FrontendScreen::CreateMatch, "Local Match runs on this computer."},
        {"create_match/notice", FrontendScreen::CreateMatch, "for checking the window boundary."},
        {"ugc_browser", FrontendScreen::UgcEditorBrowser, ""},
        {"chat", FrontendScreen::GameHud, "Meet at the bridge"},
        {"vote", FrontendScreen::GameHud, ""},
        {"scoreboard", FrontendScreen::GameHud, ""},
        {"hud", FrontendScreen::GameHud, "Killer"},  // the sample kill in the feed
        {"ugc_lobby", FrontendScreen::UgcEditorLobby, "Builder"},
        {"friends", FrontendScreen::FriendsLobby, "Block Runner"},
        {"friends/offline", FrontendScreen::FriendsLobby, "Tindervale is unavailable."},
        {"friends/requests", FrontendScreen::FriendsLobby, "New Recruit"},
        {"friends/invites", FrontendScreen::FriendsLobby, "Friday night playtest"},
        {"friends/lobby", FrontendScreen::FriendsLobby, "2 / 24 PLAYERS"},
        {"friends/invites", FrontendScreen::FriendsLobby,
         "DECLINE: Select an invitation or a friend request."},
        {"friends/lobby", FrontendScreen::FriendsLobby,
         "DECLINE: Select an invitation or a friend request."},
        {"friends/busy", FrontendScreen::FriendsLobby, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        FixtureScreenRun run(c.fixture);
        ASSERT_TRUE(run.settled_on(c.screen)) << run.last_error();
        const NativeFrontendModule::Impl& impl = run.driver.impl();
        // The front of the stack is its bottom. A start-up screen that replaced the main menu
        // instead of opening over it would leave BACK with nowhere to go.
        EXPECT_EQ(impl.navigation.stack().front(),
                  static_cast<ui::ScreenId>(FrontendScreen::MainMenu))
            << "opened over the main menu, which the way back leads to";
        // For these cases reaching the screen over the main menu is the whole check.
        if (*c.drawn == '\0') continue;
        bool drawn = false;
        const ui::DrawList list = run.driver.drawn();
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
                drawn = drawn || text->text.find(c.drawn) != std::string::npos;
        EXPECT_TRUE(drawn) << "draws " << c.drawn;
    }
}

TEST(NativeFrontendModule, TheLoadingStartUpScreensShowTheirTab) {
    struct Case {
        const char* fixture;
        MatchLoadingTab tab;
    };
    const Case cases[] = {{"loading/ready", MatchLoadingTab::map},
                          {"loading/mode", MatchLoadingTab::mode},
                          {"loading/scores", MatchLoadingTab::scores}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        FixtureScreenRun run(c.fixture);
        ASSERT_TRUE(run.settled_on(FrontendScreen::GameLoading)) << run.last_error();
        const MatchLoadingSnapshot snapshot = run.driver.impl().live_room->loading_snapshot();
        // Checked before the tab is used as an index: an index past the end would be undefined
        // behaviour instead of a failed test.
        ASSERT_LT(snapshot.selected_tab, snapshot.tabs.size());
        EXPECT_EQ(snapshot.tabs[snapshot.selected_tab], c.tab);
        // The sample state counts as ready from the start, so these screens can be looked at
        // without a server or a map load.
        EXPECT_TRUE(snapshot.ready) << "the sample map is in";
    }
}

// The inventory's looks of the design preview, on the profile's inventory
// tab: what its screen is drawn from and what the native screen draws of it.
TEST(NativeFrontendModule, TheInventoryStartUpScreensShowTheirLook) {
    struct Case {
        const char* fixture;
        InventoryTab tab;
        bool empty;            // no cosmetics at all
        const char* selected;  // the selected item's id; empty: the first of the list
        bool reveal;           // a reward's reveal over the screen
        const char* drawn;     // a text the native screen draws
    };
    const Case cases[] = {
        {"inventory_preview", InventoryTab::collection, false, "", false, "DESIGN PREVIEW"},
        {"inventory/empty", InventoryTab::collection, true, "", false, "DESIGN PREVIEW"},
        {"inventory/crates", InventoryTab::crates, false, "", false, "DESIGN PREVIEW"},
        {"inventory/packs", InventoryTab::skin_packs, false, "", false, "DESIGN PREVIEW"},
        {"inventory/stg44", InventoryTab::collection, false, "community-stg44-v2", false,
         "Community Stg44"},
        {"inventory/reveal", InventoryTab::collection, false, "community-stg44-v2", true,
         "Community Stg44"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        FixtureScreenRun run(c.fixture);
        ASSERT_TRUE(run.settled_on(FrontendScreen::PlayerProfile)) << run.last_error();
        const NativeFrontendModule::Impl& impl = run.driver.impl();
        // The reference looks at the room's live menu. No tick follows in the loop body, so the
        // checks and the list built below all see the same state.
        const InventoryMenuModel& inventory = impl.inventory_room->view().menu;
        EXPECT_EQ(impl.scores_room->profile_tab(), PlayerProfileTab::inventory);
        EXPECT_EQ(inventory.tab, c.tab);
        EXPECT_EQ(inventory.cosmetics.empty(), c.empty);
        // The samples are shown without the menu counting as loaded from the account, so no action
        // on them can go out as if the player owned them.
        EXPECT_FALSE(inventory.loaded) << "nothing can be opened or equipped";
        if (*c.selected != '\0') {
            ASSERT_NE(inventory.selected_item(), nullptr);
            EXPECT_EQ(inventory.selected_item()->id, c.selected);
        }
        // A reveal has to be there for the reveal case and absent in the others. The id is
        // compared further down only when one is expected, since reading an empty optional is
        // undefined.
        EXPECT_EQ(inventory.reveal.has_value(), c.reveal);
        if (c.reveal) {
            EXPECT_EQ(inventory.reveal->cosmetic_id, c.selected);
        }
        bool drawn = false;
        // Built from the inventory menu itself and not from the whole screen, so the text must
        // come from the inventory and cannot be satisfied by the profile around it.
        const ui::DrawList list = impl.inventory_room->view().menu.build();
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
                drawn = drawn || text->text.find(c.drawn) != std::string::npos;
        EXPECT_TRUE(drawn) << "draws " << c.drawn;
    }
}

TEST(NativeFrontendModule, BootProgressWeighsTexturesThenKeptLists) {
    const FixtureProgram& program = fixture_program();
    FrontendDriver driver(program.config());
    NativeFrontendModule& frontend = *driver.frontend;
    ASSERT_TRUE(driver.start());
    const NativeFrontendModule::Impl& impl = driver.impl();
    std::uint64_t frames = 0;
    while (impl.boot_preload_active && frames < 2000) {
        ASSERT_EQ(frontend.tick(presenting_tick(++frames)), 0) << frontend.last_error();
        // The tick that ends the boot also empties the kept lists. The sums below divide by their
        // number, so they are skipped for that last frame.
        if (!impl.boot_preload_active) break;
        const assets::PreloadSnapshot raw = impl.texture_preloader.snapshot();
        const assets::PreloadSnapshot shown = impl.boot_progress();
        if (raw.state == assets::PreloadBatchState::Running) {
            // Textures fill the first 80 percent of the bar: half of them done shows as 0.8 * 0.5
            // = 0.4.
            EXPECT_DOUBLE_EQ(shown.progress, 0.8 * raw.progress);
        } else {
            ASSERT_EQ(raw.state, assets::PreloadBatchState::Complete);
            // The kept lists fill the last 20 percent. With 12 of 24 prepared the bar stands at
            // 0.8 + 0.2 * 12 / 24 = 0.9, and it reaches 1.0 with the last one.
            EXPECT_DOUBLE_EQ(shown.progress, 0.8 + 0.2 * static_cast<double>(impl.preload_cursor) /
                                                       impl.screen_draw_lists.size());
            // The texture batch is complete while lists are still being prepared, but the loading
            // screen must go on saying it runs. Passing the raw state through would show a
            // finished load before the bar is full.
            EXPECT_EQ(shown.state, impl.preload_cursor < impl.screen_draw_lists.size()
                                       ? assets::PreloadBatchState::Running
                                       : assets::PreloadBatchState::Complete);
        }
    }
    EXPECT_FALSE(impl.boot_preload_active);
}

TEST(NativeFrontendModule, AMissingHudTextureEndsTheRunNamingIt) {
    const FixtureProgram& program = fixture_program();
    const HiddenFile hidden(program.root() / "png/ui/ammo/ammo_frame.png");
    ScriptedPort port;
    NativeFrontendModule frontend(port, program.config());
    // The start succeeds although the file is gone: textures are loaded during the boot's frames,
    // so the loss comes out in a later tick and not here.
    ASSERT_TRUE(frontend.start()) << frontend.last_error();
    std::int32_t result = 0;
    // Runs until a tick asks to end the run. If none does, the cap leaves result at 0 and the
    // check below fails.
    for (std::uint64_t frame = 1; frame < 2000 && result == 0; ++frame)
        result = frontend.tick(presenting_tick(frame));
    EXPECT_EQ(result, 1);
    const std::string expected =
        "required frontend texture preload failed: "
        "png/ui/ammo/ammo_frame.png: ";
    // The prefix ends after the file's name; what follows is the loader's own reason and is left
    // open.
    EXPECT_EQ(frontend.last_error().substr(0, expected.size()), expected);
}

TEST(NativeFrontendModule, ACursorTheWindowRefusesFailsTheStartBeforeAnyRenderer) {
    const FixtureProgram& program = fixture_program();
    const HiddenFile hidden(program.root() / "png/ui/cursor.png");
    FrontendDriver driver(program.config());
    NativeFrontendModule& frontend = *driver.frontend;
    EXPECT_FALSE(frontend.start());
    EXPECT_EQ(frontend.last_error(), "retail cursor initialization failed");
    EXPECT_FALSE(frontend.is_started());
    // One request shows that the window was asked and refused. The cursor step comes before the
    // renderer, which keeps this failure cheap: there is no device to take down again.
    EXPECT_EQ(driver.port.cursors.size(), 1U);
    // No device: the renderer was never started.
    EXPECT_FALSE(driver.impl().ui_renderer.is_initialized()) << "no renderer was started";
}

TEST(NativeFrontendModule, WindowStateComesFromItsEvents) {
    const FixtureProgram& program = fixture_program();
    FrontendDriver driver(program.config());
    ScriptedPort& port = driver.port;
    NativeFrontendModule& frontend = *driver.frontend;
    ASSERT_TRUE(driver.start());
    const NativeFrontendModule::Impl& impl = driver.impl();
    port.queued = {event_of(WindowEventType::minimized)};
    // Taken after the event is queued but before the tick, because the port hands its events over
    // inside the tick.
    const std::uint64_t frames_before = impl.boot_preload_frames;
    EXPECT_EQ(frontend.tick(presenting_tick(1)), 0);
    EXPECT_TRUE(impl.window_minimized);
    EXPECT_EQ(impl.boot_preload_frames, frames_before) << "a minimised window draws nothing";
    port.queued = {event_of(WindowEventType::restored)};
    EXPECT_EQ(frontend.tick(presenting_tick(2)), 0);
    EXPECT_FALSE(impl.window_minimized);
    // The close request comes second in the batch. It has to be found even when another event of
    // the same tick stands before it.
    port.queued = {event_of(WindowEventType::key_down), event_of(WindowEventType::close_requested)};
    EXPECT_EQ(frontend.tick(presenting_tick(3)), 1);
}

TEST(NativeFrontendModule, AReloadedCatalogueKeepsThePlayersLanguage) {
    const FixtureProgram& program = fixture_program();
    testing::TempDir own;
    NativeFrontendConfig config = program.config();
    config.localization_dir = own / "localization.json";
    config.settings_file = own / "settings.toml";
    // The reloaded catalogue brings a third language, so the open menu's
    // list shows whether it was offered again.
    const auto catalogue = [](const char* quit, const char* more) {
        // The argument more is pasted in after the closing brace of "de", so it has to begin with
        // a comma when it adds a locale. Neither locale gives a display name, which is why the
        // menu's options below show the bare codes as labels.
        return std::string(R"({"schema_version": 1, "active_locale": "en", "locales": {)") +
               R"("en": {"strings": {"QUIT": "Quit"}}, "de": {"strings": {"QUIT": ")" + quit +
               R"("}})" + more + "}}";
    };
    own.write("localization.json", catalogue("Beenden", ""));
    settings::ClientSettings german = settings::retail_default_settings();
    // The settings ask for German while the catalogue names English as its active locale. The
    // player's choice has to win at the start and again after each reload.
    german.main.language = "de";
    own.write("settings.toml", settings::serialize_settings(german));

    FrontendDriver driver(std::move(config));
    ASSERT_TRUE(driver.start());
    const NativeFrontendModule::Impl& impl = driver.impl();
    ASSERT_EQ(impl.localization.active_locale(), "de");
    // The counter changes when a catalogue is read anew. Comparing it tells the reload apart from
    // the language, which should stay the same and so cannot serve as the sign.
    const std::uint64_t generation = impl.localization.generation();
    EXPECT_EQ(impl.settings_room->view().menu->environment().languages,
              (std::vector<SettingsLanguageOption>{{"de", "de"}, {"en", "en"}}));

    own.write("localization.json",
              catalogue("Verlassen", R"(, "fr": {"strings": {"QUIT": "Quitter"}})"));
    // The file's time is moved ahead, because two writes in quick succession can carry the same
    // time on a file system with coarse stamps, and the change would then be missed.
    fs::last_write_time(own / "localization.json",
                        fs::last_write_time(own / "localization.json") + std::chrono::seconds(5));
    // The file is looked at once a second.
    ASSERT_TRUE(driver.tick_until([&] { return impl.localization.generation() != generation; }))
        << driver.frontend->last_error();
    EXPECT_EQ(impl.localization.active_locale(), "de");
    EXPECT_EQ(impl.localized_text("QUIT"), "Verlassen");
    EXPECT_EQ(impl.settings_room->view().menu->environment().languages,
              (std::vector<SettingsLanguageOption>{{"de", "de"}, {"en", "en"}, {"fr", "fr"}}))
        << "the open menu offers the reloaded languages";

    // A catalogue that no longer reads is said on the screen the player is
    // on, and the one read before stays.
    own.write("localization.json", "{");
    // Ten seconds this time: the version before already carries a time five seconds ahead of its
    // own writing, and the new one has to be later than that.
    fs::last_write_time(own / "localization.json",
                        fs::last_write_time(own / "localization.json") + std::chrono::seconds(10));
    ASSERT_TRUE(driver.tick_until([&] { return !driver.notice().empty(); }))
        << driver.frontend->last_error();
    EXPECT_EQ(driver.notice(), impl.localization.last_error());
    // A broken file must not cost the player the texts already in use. The last catalogue that
    // read stays in force until another one does.
    EXPECT_EQ(impl.localized_text("QUIT"), "Verlassen");
}

// Reads the bytes as they are, so a comparison also notices changed line ends. A missing file
// gives an empty text, the same as an empty one.
std::string file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The retail defaults with a chosen size in a window. Fullscreen is switched off because the
// defaults have it on, which would make a test about the size one about the screen mode too.
settings::ClientSettings sized_settings(std::uint32_t width, std::uint32_t height) {
    settings::ClientSettings values = settings::retail_default_settings();
    values.graphics.resolution = {width, height};
    values.main.fullscreen = false;
    return values;
}

TEST(NativeFrontendSettings, AMissingFileRunsOnDefaultsSizedLikeTheWindow) {
    SettingsScreenRun run;
    NativeFrontendModule::Impl& impl = run.start();
    EXPECT_EQ(run.main_menu_notice(), "");
    // The window is left alone without a settings file. Asking it for the defaults' mode would
    // resize or switch a window the player never set up, so the applied values are taken from the
    // window instead.
    EXPECT_TRUE(run.port.requested_modes.empty()) << "no saved display mode to apply";
    EXPECT_EQ(impl.applied_settings.graphics.resolution, (settings::Resolution{800, 600}));
    EXPECT_FALSE(impl.applied_settings.main.fullscreen);
    EXPECT_EQ(impl.applied_settings.graphics.shader_quality,
              settings::ShaderQuality::compatibility);
    // The room, the settings session and the applied values each keep a copy of the settings.
    // After a load all three agree; later tests rely on this when they compare them to see what a
    // preview or a failed save changed.
    EXPECT_EQ(impl.settings_room->view().committed, impl.applied_settings);
    EXPECT_EQ(impl.settings.committed(), impl.applied_settings);
    ASSERT_TRUE(impl.settings_room->view().menu);
    EXPECT_EQ(impl.settings_room->view().menu->environment().context,
              SettingsMenuContext::main_menu);
    ASSERT_TRUE(impl.inventory_room->view().skin_variants &&
                impl.loadout_room->view().class_loadouts);
    // Both side files belong in the folder of the settings file. Paths fixed elsewhere would make
    // a test or a second profile write over the player's own choices.
    EXPECT_EQ(impl.inventory_room->view().skin_variants->file(), run.own / "skin-variants.json");
    EXPECT_EQ(impl.loadout_room->view().class_loadouts->path(), run.own / "class_loadouts.json");
    EXPECT_FALSE(impl.browser_room->view().server_region);
    EXPECT_TRUE(fs::is_empty(run.own.path())) << "loading writes nothing";
}

TEST(NativeFrontendSettings, ASavedDisplayModeIsAppliedAndARefusalKeepsTheWindowsMode) {
    const std::string text = settings::serialize_settings(sized_settings(1024, 768));
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "accepted" : "refused");
        SettingsScreenRun run(text.c_str());
        run.port.accept_display_mode = accepted;
        NativeFrontendModule::Impl& impl = run.start();
        ASSERT_EQ(run.port.requested_modes.size(), 1U);
        EXPECT_EQ(run.port.requested_modes[0].width, 1024U);
        // The committed settings keep the saved 1024x768 even when the window refuses it, so the
        // player's wish is not lost. The applied ones follow the window and fall back to its
        // 800x600.
        EXPECT_EQ(impl.settings_room->view().committed.graphics.resolution,
                  (settings::Resolution{1024, 768}));
        EXPECT_EQ(run.main_menu_notice(),
                  accepted ? "" : "saved display mode could not be applied");
        EXPECT_EQ(impl.applied_settings.graphics.resolution,
                  accepted ? (settings::Resolution{1024, 768}) : (settings::Resolution{800, 600}));
    }
}

TEST(NativeFrontendSettings, ARefusedFileIsReportedAndSetAsideBeforeTheFirstSave) {
    const char* const refused = "[]\nmaster_volume = 0.5\n";
    SettingsScreenRun run(refused);
    NativeFrontendModule::Impl& impl = run.start();
    // The same file is read by a store of the test's own, to learn the exact reason without
    // writing the parser's words down here.
    const std::string reason = settings::TomlSettingsStore(run.own / "settings.toml").load().error;
    EXPECT_EQ(run.main_menu_notice(), reason);
    EXPECT_NE(run.main_menu_notice(), "");
    // The file has a volume of 0.5 after its bad first line. Full volume shows that the part which
    // could be read was not mixed into the defaults.
    EXPECT_EQ(impl.settings_room->view().committed.main.master_volume, 1.0)
        << "nothing of the file is used";
    EXPECT_TRUE(run.port.requested_modes.empty());
    EXPECT_EQ(file_text(run.own / "settings.toml"), refused) << "loading leaves the file alone";

    // The settings screen says it too, until the player's DONE saves a
    // quieter volume.
    run.open_settings();
    EXPECT_EQ(settings_message_line(impl), reason);
    ASSERT_TRUE(run.step_row(SettingsRowId::master_volume, -1));
    // Read before DONE closes the menu, to compare with what the file holds afterwards. The size
    // of one step is left to the menu.
    const double quieter = impl.settings.draft().main.master_volume;
    ASSERT_LT(quieter, 1.0);
    run.use_button(SettingsMenuTargetKind::done);
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::MainMenu);
    // The refused text moves to the .bad file before the new settings are written, so a player can
    // still rescue what was typed by hand.
    EXPECT_EQ(file_text(run.own / "settings.toml.bad"), refused);
    const settings::SettingsLoadResult reread =
        settings::TomlSettingsStore(run.own / "settings.toml").load();
    ASSERT_TRUE(reread.loaded) << reread.error;
    EXPECT_EQ(reread.settings.main.master_volume, quieter);
    EXPECT_EQ(run.main_menu_notice(), "") << "the file holds the player's settings now";

    // Marks the set-aside file, so a second save that wrote over it would show. By now
    // settings.toml reads well, and setting it aside again would lose the text kept from the first
    // time.
    run.own.write("settings.toml.bad", "kept");
    run.open_settings();
    EXPECT_NE(settings_message_line(impl), reason);
    ASSERT_TRUE(run.step_row(SettingsRowId::master_volume, -1));
    run.use_button(SettingsMenuTargetKind::done);
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::MainMenu);
    EXPECT_EQ(file_text(run.own / "settings.toml.bad"), "kept") << "only the first save sets aside";
}

TEST(NativeFrontendSettings, RuntimeSettingsAreRecordedOnlyWhenEveryPartTookEffect) {
    SettingsScreenRun run;
    NativeFrontendModule::Impl& impl = run.start();
    const settings::ClientSettings before = impl.applied_settings;

    settings::ClientSettings bigger = sized_settings(1024, 768);
    // The scripted window refuses display modes unless told otherwise. A refused part makes the
    // whole call fail and leaves the applied settings as they were.
    EXPECT_FALSE(impl.settings_room->apply_runtime_settings(bigger, true));
    EXPECT_EQ(impl.settings_room->view().notice, "display mode change was rejected by SDL");
    EXPECT_EQ(impl.applied_settings, before);
    // The refused attempt above was recorded too. It is cleared so that the empty list further
    // down speaks for the calls made after this point.
    run.port.requested_modes.clear();

    settings::ClientSettings unknown_language = before;
    unknown_language.main.language = "xx";
    EXPECT_FALSE(impl.settings_room->apply_runtime_settings(unknown_language, false));
    EXPECT_EQ(impl.settings_room->view().notice, "selected language pack is unavailable");
    EXPECT_EQ(impl.applied_settings, before);

    settings::ClientSettings same_size = before;
    same_size.graphics.vsync = !before.graphics.vsync;
    // Asks for the display as well, but the size and the window mode match what is shown, so no
    // request goes out. The call succeeds even though this window would have refused one.
    EXPECT_TRUE(impl.settings_room->apply_runtime_settings(same_size, true));
    EXPECT_TRUE(run.port.requested_modes.empty()) << "the window already shows that mode";
    EXPECT_EQ(impl.applied_settings, same_size);

    run.port.accept_display_mode = true;
    EXPECT_TRUE(impl.settings_room->apply_runtime_settings(bigger, true));
    EXPECT_EQ(run.port.requested_modes.size(), 1U);
    EXPECT_EQ(impl.applied_settings, bigger);
    // The notice still standing is the one from the failed language change. Success leaves it in
    // place, so a caller that wants an empty line has to clear it itself.
    EXPECT_EQ(impl.settings_room->view().notice, "selected language pack is unavailable")
        << "a success says nothing";
}

TEST(NativeFrontendSettings, LivePreviewsApplyTheirOwnFieldAndRefusalsKeepTheAppliedOne) {
    SettingsScreenRun run;
    NativeFrontendModule::Impl& impl = run.start();
    const settings::ClientSettings before = impl.applied_settings;
    // The draft differs from the applied settings in several fields at once. A preview that copied
    // the whole draft would then show up as a change in a field whose row was not touched.
    settings::ClientSettings draft = before;
    draft.main.master_volume = 0.25;
    draft.main.music_volume = 0.5;
    draft.main.weapon_motion = !before.main.weapon_motion;
    draft.graphics.vsync = !before.graphics.vsync;
    draft.graphics.resolution = {1024, 768};
    draft.graphics.antialiasing = 4;

    impl.settings_room->apply_live_preview(SettingsRowId::resolution, draft);
    impl.settings_room->apply_live_preview(SettingsRowId::antialiasing, draft);
    // A new size or antialiasing is too heavy, or too easily refused, to follow each step on a
    // row. The call is allowed and simply changes nothing.
    EXPECT_EQ(impl.applied_settings, before) << "those rows wait for a commit";
    EXPECT_TRUE(run.port.requested_modes.empty());

    impl.settings_room->apply_live_preview(SettingsRowId::master_volume, draft);
    impl.settings_room->apply_live_preview(SettingsRowId::music_volume, draft);
    // The draft leaves show_skins alone but flips weapon_motion, and expected takes the flipped
    // value below: previewing this row carries weapon_motion along with it.
    impl.settings_room->apply_live_preview(SettingsRowId::show_skins, draft);
    impl.settings_room->apply_live_preview(SettingsRowId::vsync, draft);
    settings::ClientSettings expected = before;
    expected.main.master_volume = 0.25;
    expected.main.music_volume = 0.5;
    expected.main.weapon_motion = draft.main.weapon_motion;
    expected.graphics.vsync = draft.graphics.vsync;
    EXPECT_EQ(impl.applied_settings, expected);
    EXPECT_EQ(impl.settings_room->view().notice, "");

    draft.main.language = "xx";
    impl.settings_room->apply_live_preview(SettingsRowId::language, draft);
    EXPECT_EQ(impl.settings_room->view().notice, "selected language pack is unavailable");
    EXPECT_EQ(impl.applied_settings.main.language, before.main.language);

    draft.main.fullscreen = true;
    // The session's draft is given the same values first. The refusal has to correct the menu's
    // own copy, and that can be seen only if fullscreen is on there too.
    impl.settings.set_main(draft.main);
    impl.settings_room->apply_live_preview(SettingsRowId::fullscreen, draft);
    EXPECT_EQ(impl.settings_room->view().notice, "display mode change was rejected by SDL");
    EXPECT_FALSE(impl.applied_settings.main.fullscreen);
    EXPECT_FALSE(impl.settings.draft().main.fullscreen) << "the toggle shows what is in effect";
    EXPECT_EQ(impl.settings.draft().main.master_volume, 0.25) << "the rest of the draft stays";
}

TEST(NativeFrontendSettings, APlainCommitSavesAndClosesAndAFailedSaveGoesBack) {
    for (const bool store_broken : {false, true}) {
        SCOPED_TRACE(store_broken ? "settings path under a regular file" : "writable folder");
        SettingsScreenRun run;
        // The store is broken before the start, so the frontend is pointed at the bad path from
        // the beginning and the failure comes out when it saves.
        if (store_broken) run.break_store();
        NativeFrontendModule::Impl& impl = run.start_on_settings();
        const settings::ClientSettings before = impl.settings_room->view().committed;

        SettingsCommitCommand command{before, true, false, false};
        command.settings.main.master_volume = 0.25;
        impl.settings_room->commit_settings(command);
        if (!store_broken) {
            EXPECT_EQ(impl.settings_room->view().notice, "");
            EXPECT_EQ(impl.settings_room->view().committed, command.settings);
            EXPECT_EQ(impl.applied_settings, command.settings);
            EXPECT_EQ(impl.navigation.active(), FrontendScreen::MainMenu);
            const settings::SettingsLoadResult reread =
                settings::TomlSettingsStore(run.config.settings_file).load();
            ASSERT_TRUE(reread.loaded && reread.file_existed) << reread.error;
            EXPECT_EQ(reread.settings, command.settings);
        } else {
            // Saving the same settings to the same path again gives the reason to expect, so the
            // system's wording is not written down in the test.
            EXPECT_EQ(
                impl.settings_room->view().notice,
                settings::TomlSettingsStore(run.config.settings_file).save(command.settings).error);
            EXPECT_NE(impl.settings_room->view().notice, "");
            // A failed save counts as no commit at all: the committed, applied and session copies
            // go back together. If one kept the new volume, the menu would show a value that is
            // gone at the next start.
            EXPECT_EQ(impl.settings_room->view().committed, before);
            EXPECT_EQ(impl.applied_settings, before);
            EXPECT_EQ(impl.settings.committed(), before);
            // The menu may still send its close after the commit. This mark makes that close be
            // passed over once, so the player stays on the screen that shows the reason.
            EXPECT_TRUE(impl.settings_room->view().skip_next_close);
            EXPECT_EQ(impl.navigation.active(), FrontendScreen::Settings);
        }
    }
}

TEST(NativeFrontendSettings, AResolutionCommitWaitsForTheConfirmationAndRestoreUndoesPreviews) {
    SettingsScreenRun run;
    run.port.accept_display_mode = true;
    NativeFrontendModule::Impl& impl = run.start_on_settings();
    const settings::ClientSettings before = impl.settings_room->view().committed;

    SettingsCommitCommand command{before, true, true, false};
    command.settings.graphics.resolution = {1024, 768};
    impl.settings_room->commit_settings(command);
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::ResolutionConfirmation);
    ASSERT_TRUE(impl.settings_room->view().pending_revert);
    // The settings to return to are kept whole and not just the size, because one commit may
    // change other fields along with the resolution.
    EXPECT_EQ(*impl.settings_room->view().pending_revert, before);
    EXPECT_EQ(impl.applied_settings.graphics.resolution, (settings::Resolution{1024, 768}));
    // A mode the player cannot see must not reach the file, or the next start would come up in it
    // again.
    EXPECT_FALSE(fs::exists(run.config.settings_file)) << "saving waits for keep";

    settings::ClientSettings previewed = before;
    previewed.main.music_volume = 0.5;
    impl.settings_room->apply_live_preview(SettingsRowId::music_volume, previewed);
    // Restoring takes back both what the commit applied and the volume previewed after it, and it
    // resets the draft too, so the menu does not offer the undone values again.
    impl.settings_room->restore_settings();
    EXPECT_EQ(impl.applied_settings, before);
    EXPECT_EQ(impl.settings.draft(), before);
}

TEST(NativeFrontendSettings, TheResolutionConfirmationKeepsSavesOrGoesBackToTheOldMode) {
    // The last ending answers KEEP while the file cannot be written. It must end like the expiry,
    // on the settings screen and in the old mode, but with a reason on the message line.
    enum class Ending { keep, expiry, keep_with_broken_store };
    for (const Ending ending : {Ending::keep, Ending::expiry, Ending::keep_with_broken_store}) {
        SCOPED_TRACE(static_cast<int>(ending));
        SettingsScreenRun run;
        run.port.accept_display_mode = true;
        if (ending == Ending::keep_with_broken_store) run.break_store();
        NativeFrontendModule::Impl& impl = run.start_on_settings();
        const settings::ClientSettings before = impl.settings_room->view().committed;
        const settings::ClientSettings committed = run.commit_new_resolution();
        ASSERT_EQ(impl.navigation.active(), FrontendScreen::ResolutionConfirmation);
        // Presses made while the screen still slides in would not count. The cap of 600 ticks
        // keeps a slide that never ends from hanging the test.
        for (int tick = 0; tick < 600 && !impl.navigation.shell().accepts_input(); ++tick)
            impl.navigation.tick();  // the slide in ends before the player can answer

        if (ending == Ending::expiry) {
            // Unanswered, the countdown runs out on the frontend's ticks.
            core::TickContext context = presenting_tick(0);
            // Ticks that present nothing still move the countdown on, and they spare the test from
            // drawing about 900 frames.
            context.present = false;
            for (std::uint64_t tick = 1;
                 tick < 2000 && impl.navigation.active() == FrontendScreen::ResolutionConfirmation;
                 ++tick) {
                context.tick_index = tick;
                // Each tick must succeed while the countdown runs, so a failure shows its own
                // error and not just a missed expiry.
                ASSERT_EQ(run.frontend->tick(context), 0) << run.frontend->last_error();
            }
            EXPECT_TRUE(impl.settings_room->view().resolution_confirmation.expired());
        } else {
            // KEEP clicked: pressed and released on its place.
            std::optional<ui::Point> keep;
            // Searches for KEEP down one column, from 0 in steps of 8, by asking the model's own
            // hit test. The button may move up or down without breaking the test, as long as it
            // still crosses x = 2232.
            for (std::int32_t y = 0; y < 600 * 8 && !keep; y += 8)
                if (ResolutionConfirmationModel::hit_test(ui::Point{2232, y}) ==
                    ResolutionConfirmationButton::keep)
                    keep = ui::Point{2232, y};
            ASSERT_TRUE(keep) << "the screen has a KEEP";
            // The answer counts when the press and the release hit the same button, so both calls
            // are needed and both get the same point.
            impl.settings_room->press_resolution_pointer(keep);
            impl.settings_room->release_resolution_pointer(keep);
        }
        // Whatever the ending, the kept settings are dropped. If they stayed, a later revert could
        // bring back a mode from a question already answered.
        EXPECT_FALSE(impl.settings_room->view().pending_revert);
        if (ending == Ending::keep) {
            EXPECT_EQ(impl.settings_room->view().notice, "");
            EXPECT_EQ(impl.navigation.active(), FrontendScreen::MainMenu);
            EXPECT_EQ(impl.settings_room->view().committed, committed);
            const settings::SettingsLoadResult reread =
                settings::TomlSettingsStore(run.config.settings_file).load();
            EXPECT_EQ(reread.settings, committed) << reread.error;
            // The kept ending is done here; the checks below are for the two that go back.
            continue;
        }
        EXPECT_EQ(impl.navigation.active(), FrontendScreen::Settings);
        EXPECT_EQ(impl.applied_settings, before);
        EXPECT_EQ(impl.settings.committed(), before);
        // The scripted window's drawable follows the modes it accepts. The width of 800 therefore
        // shows that the old mode was really asked for again and not just written back into the
        // settings.
        EXPECT_EQ(run.port.drawable.width, 800U) << "the old mode is back";
        EXPECT_FALSE(fs::exists(run.config.settings_file)) << "the file is untouched";
        if (ending == Ending::keep_with_broken_store) {
            EXPECT_NE(impl.settings_room->view().notice, "");
        }
    }
}

TEST(NativeFrontendSettings, AGraphicsApiThisBuildCannotRunBecomesAutoWithAStatusLine) {
    struct Case {
        settings::GraphicsApi stored;
        bool broken_skin_file;
        const char* status;  // after the skin loader's text when that file is broken
        settings::GraphicsApi used;
    };
    // The expected APIs fit a build that offers auto and OpenGL, as the environment test further
    // down lists them. The third case breaks the skin file as well, to see both complaints joined
    // with "; " in one line.
    const Case cases[] = {
        {settings::GraphicsApi::direct3d12, false,
         "graphics API 'direct3d12' is unavailable on this platform; using auto",
         settings::GraphicsApi::automatic},
        {settings::GraphicsApi::metal, false,
         "graphics API 'metal' is unavailable on this platform; using auto",
         settings::GraphicsApi::automatic},
        {settings::GraphicsApi::direct3d12, true,
         "; graphics API 'direct3d12' is unavailable on this platform; using auto",
         settings::GraphicsApi::automatic},
        {settings::GraphicsApi::opengl, false, "", settings::GraphicsApi::opengl},
        {settings::GraphicsApi::automatic, false, "", settings::GraphicsApi::automatic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stored));
        settings::ClientSettings stored = sized_settings(800, 600);
        stored.graphics.graphics_api = c.stored;
        const std::string text = settings::serialize_settings(stored);
        SettingsScreenRun run(text.c_str());
        // The saved mode is accepted, so a refusal of it adds no line of its own to the notice
        // under test.
        run.port.accept_display_mode = true;
        std::string skin_error;
        if (c.broken_skin_file) {
            run.own.write("skin-variants.json", "{");
            // Loads the broken file once outside the frontend to get the loader's own words. They
            // make up the first half of the expected line.
            world::SkinVariantPreferences(run.own / "skin-variants.json").load(skin_error);
            ASSERT_NE(skin_error, "");
        }
        NativeFrontendModule::Impl& impl = run.start();
        // With a broken skin file the line reads "Skin choices: ", the loader's text, "; " and
        // then the graphics notice. Without one it is the status alone, which is empty for the two
        // APIs that can run.
        const std::string said =
            (c.broken_skin_file ? "Skin choices: " + skin_error : "") + c.status;
        EXPECT_EQ(impl.settings_room->view().load_notice, said);
        // The menu's notice is the text cut to its longest literal.
        EXPECT_EQ(run.main_menu_notice(), said.substr(0, 256));
        EXPECT_EQ(impl.settings_room->view().committed.graphics.graphics_api, c.used);
        EXPECT_EQ(impl.applied_settings.graphics.graphics_api, c.used);
        // Auto is used for this run without being saved. The same file taken to a platform that
        // has the stored API still gets it there.
        EXPECT_EQ(file_text(run.config.settings_file), text) << "the file is left as it is";
    }
}

TEST(NativeFrontendSettings, TheSideFilesBesideTheSettingsFileAreRead) {
    struct Case {
        const char* region_text;
        std::optional<std::uint8_t> region;
    };
    // The name has to match exactly in lower case, with a line end allowed after it. "Europe" and
    // "eu" are therefore no region, and the value stays empty instead of being guessed.
    const Case cases[] = {{"europe\n", 2}, {"Europe", std::nullopt}, {"eu", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region_text);
        SettingsScreenRun run;
        run.own.write("server_region.txt", c.region_text);
        ClassLoadoutMap loadouts;
        // Saved under class 3 with two tools and one prefab name. Writing it through the store's
        // own serializer keeps the test from depending on the file's layout.
        loadouts[3] = world::SavedClassLoadout{{1, 2}, {"Bridge"}};
        run.own.write("class_loadouts.json", ClassLoadoutStore::serialize(loadouts));
        NativeFrontendModule::Impl& impl = run.start();
        EXPECT_EQ(impl.browser_room->view().server_region, c.region);
        ASSERT_EQ(impl.loadout_room->view().saved_class_loadouts.size(), 1U);
        EXPECT_EQ(impl.loadout_room->view().saved_class_loadouts.at(3).tools,
                  (std::vector<std::uint8_t>{1, 2}));
        // An unknown region is passed over without a word: all three cases leave the notice empty,
        // the two refused texts as well.
        EXPECT_EQ(run.main_menu_notice(), "");
    }
}

TEST(NativeFrontendSettings, TheEnvironmentOffersTheWindowsSizesOnceAndTheBuildsApis) {
    SettingsScreenRun run;
    run.start();
    NativeFrontendModule::Impl& impl = run.open_settings(SettingsMenuContext::pause_menu);
    // A copy and not a reference, because opening the settings again below may replace the menu
    // this environment belongs to.
    const SettingsMenuEnvironment lone = impl.settings_room->view().menu->environment();
    EXPECT_EQ(lone.context, SettingsMenuContext::pause_menu);
    EXPECT_EQ(lone.resolutions, (std::vector<settings::Resolution>{{800, 600}}))
        << "no display mode reported: the window's own";
    EXPECT_EQ(lone.languages, (std::vector<SettingsLanguageOption>{{"en", "English"}}));
    EXPECT_EQ(lone.graphics_apis,
              (std::vector<settings::GraphicsApi>{settings::GraphicsApi::automatic,
                                                  settings::GraphicsApi::opengl}));
    EXPECT_FALSE(lone.favorite_available);
    EXPECT_EQ(lone.server_text, "");

    // The first two modes have the same size and differ in their third figure, so they make one
    // entry. The window's 800x600 comes last here but has to lead the offered list.
    run.port.modes = {{1280, 720, 60'000}, {1280, 720, 50'000}, {800, 600, 0}};
    // The modes are read when the screen is opened, so the new list shows after opening it again.
    // Opening without an argument also takes the menu back to the main menu context.
    run.open_settings();
    EXPECT_EQ(impl.settings_room->view().menu->environment().context,
              SettingsMenuContext::main_menu);
    EXPECT_EQ(impl.settings_room->view().menu->environment().resolutions,
              (std::vector<settings::Resolution>{{800, 600}, {1280, 720}}))
        << "the window's size first, each size once";
}

TEST(NativeFrontendSettings, DefaultsPreviewTheResetTabsLiveRows) {
    SettingsScreenRun run;
    NativeFrontendModule::Impl& impl = run.start_on_settings();
    const settings::ClientSettings defaults = settings::retail_default_settings();
    settings::ClientSettings draft = impl.settings.draft();
    draft.main.master_volume = 0.25;
    draft.main.music_volume = 0.5;
    draft.graphics.vsync = !defaults.graphics.vsync;
    // Both parts of the draft are set and previewed, so the applied settings really differ from
    // the defaults. Otherwise a DEFAULTS button that did nothing would pass the checks below.
    impl.settings.set_main(draft.main);
    impl.settings.set_graphics(draft.graphics);
    for (const SettingsRowId row :
         {SettingsRowId::master_volume, SettingsRowId::music_volume, SettingsRowId::vsync})
        impl.settings_room->apply_live_preview(row, impl.settings.draft());
    ASSERT_EQ(impl.applied_settings.main.master_volume, 0.25);

    run.use_button(SettingsMenuTargetKind::defaults);
    EXPECT_EQ(impl.applied_settings.main.master_volume, defaults.main.master_volume);
    EXPECT_EQ(impl.applied_settings.main.music_volume, defaults.main.music_volume);
    // DEFAULTS resets the tab that is open. The vsync row is on the graphics tab and keeps the
    // player's value until that tab is reset as well.
    EXPECT_EQ(impl.applied_settings.graphics.vsync, draft.graphics.vsync) << "another tab";
    // The window refused the default fullscreen mode: the menu shows what is in effect.
    ASSERT_TRUE(defaults.main.fullscreen);
    EXPECT_EQ(impl.settings_room->view().notice, "display mode change was rejected by SDL");
    EXPECT_EQ(settings_message_line(impl), "display mode change was rejected by SDL");
    // The reset put fullscreen into the draft and the window refused it. The draft is turned back,
    // so the row does not claim a mode that is not in effect.
    EXPECT_FALSE(impl.settings.draft().main.fullscreen);
    EXPECT_FALSE(impl.applied_settings.main.fullscreen);

    run.show_tab(settings::SettingsTab::graphics);
    run.use_button(SettingsMenuTargetKind::defaults);
    EXPECT_EQ(impl.applied_settings.graphics.vsync, defaults.graphics.vsync);
    // The requests of the whole test are counted: the one refused with the main tab's reset is
    // still the only one after the graphics tab was reset too.
    EXPECT_TRUE(run.port.requested_modes.size() == 1U) << "only the main tab's fullscreen row";
}

TEST(NativeFrontendSettings, AChangedSkinChoiceRebuildsTheFirstPersonModels) {
    SettingsScreenRun run;
    NativeFrontendModule::Impl& impl = run.start_on_settings();
    settings::ClientSettings draft = impl.applied_settings;
    impl.settings_room->apply_live_preview(SettingsRowId::show_skins, draft);
    // Building the models again costs time, so previewing a skin row without a change must not ask
    // for it.
    EXPECT_FALSE(impl.presentation_room->view().first_person_models_stale) << "the same choice";
    draft.main.show_skins = !draft.main.show_skins;
    // The draft flips show_skins but the preview names the other skin row. The models still go
    // stale, so both rows apply the skin choices together.
    impl.settings_room->apply_live_preview(SettingsRowId::show_other_skins, draft);
    EXPECT_TRUE(impl.presentation_room->view().first_person_models_stale);

    // The next frame builds them; cancelling brings the committed choice
    // back, and the models with it.
    ASSERT_EQ(run.frontend->tick(presenting_tick(1)), 0);
    ASSERT_FALSE(impl.presentation_room->view().first_person_models_stale) << "built again";
    run.use_button(SettingsMenuTargetKind::cancel);
    EXPECT_EQ(impl.applied_settings.main.show_skins,
              impl.settings_room->view().committed.main.show_skins);
    // Cancelling changes the applied choice back, and this is a change like any other: without the
    // mark the hands would go on showing the previewed skins.
    EXPECT_TRUE(impl.presentation_room->view().first_person_models_stale);
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::MainMenu);
}

TEST(NativeFrontendSettings, TheMenusEffectsCommitCloseAndReportRefusals) {
    SettingsScreenRun run;
    NativeFrontendModule::Impl& impl = run.start_on_settings();
    SettingsRoom& room = *impl.settings_room;

    ASSERT_TRUE(run.step_row(SettingsRowId::master_volume, -1));
    // Kept for the end of the test: a step down from full volume must give the same value again
    // when it is finally saved.
    const double previewed = impl.settings.draft().main.master_volume;
    EXPECT_LT(previewed, 1.0);
    EXPECT_EQ(impl.applied_settings.main.master_volume, previewed) << "previewed live";

    run.show_tab(settings::SettingsTab::controls);
    ASSERT_TRUE(run.focus_on(SettingsMenuTarget::of_row(SettingsRowId::forward)));
    run.settings_key(ui::InputEventKind::Activate);
    ASSERT_TRUE(room.settings_capturing_binding()) << "the focused key row waits";
    // Takes the key bound to backward from the draft and offers it for forward, which makes a sure
    // conflict without a key number written down here.
    const unsigned backward_key =
        impl.settings.draft().controls.binding(settings::ControlAction::backward).code;
    room.capture_settings_scancode(backward_key);
    // The screen's message line names the key and its holder while the wait
    // lasts; no notice outlives it.
    const ui::DrawList waiting = room.settings_draw_list({800, 600});
    EXPECT_TRUE(std::any_of(waiting.commands().begin(), waiting.commands().end(),
                            [](const ui::DrawCommand& command) {
                                const auto* text = std::get_if<ui::TextDrawCommand>(&command);
                                return text && text->text == "S is already used for Backward.";
                            }));
    // The conflict belongs to the wait and is drawn by the screen itself. Put into the notice, it
    // would still stand there after the wait was cancelled.
    EXPECT_EQ(room.view().notice, "");
    room.cancel_settings_binding_capture();

    // A close after a rejected display change is ignored once: the window
    // refuses a new resolution, and the menu comes back on its own settings
    // on its graphics tab (the volume previewed again after it).
    ASSERT_FALSE(run.port.accept_display_mode);
    // Built from the committed settings and not from the draft, so the size is the one thing this
    // commit changes and the previewed volume is not part of it.
    SettingsCommitCommand refused{room.view().committed, true, true, false};
    refused.settings.graphics.resolution = {1024, 768};
    room.commit_settings(refused);
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::Settings);
    EXPECT_TRUE(room.view().skip_next_close);
    EXPECT_EQ(room.view().menu->active_tab(), settings::SettingsTab::graphics);
    run.show_tab(settings::SettingsTab::main);
    ASSERT_TRUE(run.step_row(SettingsRowId::master_volume, -1));
    ASSERT_LT(impl.applied_settings.main.master_volume, 1.0);
    // The first close after the refusal is used up by the mark: the screen stays open and the mark
    // goes. The cancel still does its other work and takes the previewed volume back to 1.0.
    run.use_button(SettingsMenuTargetKind::cancel);
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::Settings);
    EXPECT_FALSE(room.view().skip_next_close);
    EXPECT_EQ(impl.applied_settings.main.master_volume, 1.0) << "cancel undid the preview";

    run.show_tab(settings::SettingsTab::main);
    ASSERT_TRUE(run.step_row(SettingsRowId::master_volume, -1));
    // With the mark gone, DONE saves and closes as usual. This shows that the mark holds for one
    // close and does not lock the player in.
    run.use_button(SettingsMenuTargetKind::done);
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::MainMenu);
    EXPECT_EQ(room.view().notice, "");
    const settings::SettingsLoadResult reread =
        settings::TomlSettingsStore(run.config.settings_file).load();
    ASSERT_TRUE(reread.file_existed) << reread.error;
    EXPECT_EQ(reread.settings.main.master_volume, previewed);
}

TEST(NativeFrontendSettings, TextInputGoesOffWhenTheMenuNoLongerTypes) {
    SettingsScreenRun run;
    NativeFrontendModule::Impl& impl = run.start_on_settings();
    SettingsRoom& room = *impl.settings_room;
    // A press on the mouse sensitivity's figure types into it.
    run.show_tab(settings::SettingsTab::controls);
    ASSERT_TRUE(run.focus_on(SettingsMenuTarget::of_row(SettingsRowId::mouse_sensitivity)));
    const std::optional<ui::Rect> row =
        room.view().menu->visible_row_bounds(SettingsRowId::mouse_sensitivity);
    ASSERT_TRUE(row);
    // Asks the slider's own geometry for the box with the figure, since a press elsewhere on the
    // slider would move the value instead of opening the figure for typing. The centre keeps clear
    // of the box's edges.
    const ui::Rect figure = slider_geometry(control_bounds_for(*row)).value_box;
    const ui::Point on_figure{figure.x + figure.width / 2, figure.y + figure.height / 2};
    room.press_settings_pointer(on_figure);
    room.release_settings_pointer(on_figure);
    ASSERT_TRUE(room.settings_text_editing());
    EXPECT_TRUE(room.view().text_input);
    // Return ends the typing, and text input goes off with it.
    run.settings_key(ui::InputEventKind::Activate);
    EXPECT_FALSE(room.settings_text_editing());
    EXPECT_FALSE(room.view().text_input);
    // The window was switched on for the typing and off after it, once each. Left on, an on-screen
    // keyboard or input method could stay open over a menu that no longer takes text.
    EXPECT_EQ(run.port.text_input_switches, (std::vector<bool>{true, false}));
    run.settings_key(ui::InputEventKind::Down);
    // A later key finds text input already off, so the window is not told again on each key press.
    EXPECT_EQ(run.port.text_input_switches.size(), 2U) << "switched off once";
}

TEST(NativeFrontendSettings, AnUnansweredConfirmationRevertsThroughTheTickOnTheGraphicsTab) {
    SettingsScreenRun run;
    run.port.accept_display_mode = true;
    NativeFrontendModule::Impl& impl = run.start_on_settings();
    const settings::ClientSettings before = impl.settings_room->view().committed;
    run.commit_new_resolution();
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::ResolutionConfirmation);
    // The new mode is in effect while the question is open; without this the return to 800 below
    // would prove nothing.
    ASSERT_EQ(run.port.drawable.width, 1024U);

    core::TickContext context = presenting_tick(0);
    context.present = false;
    std::uint64_t ticks = 0;
    // Counts the ticks until the screen goes away by itself. The limit of 2000 lies well above the
    // expected 900, so a countdown that does not run fails the check below.
    while (impl.navigation.active() == FrontendScreen::ResolutionConfirmation && ticks < 2000) {
        context.tick_index = ++ticks;
        ASSERT_EQ(run.frontend->tick(context), 0) << run.frontend->last_error();
    }
    // At 60 ticks a second, 15 seconds are 900 ticks. The upper limit of 960 leaves less than one
    // second for the slide in and the last tick.
    EXPECT_GE(ticks, 15U * 60U) << "the countdown runs 15 s";
    EXPECT_LT(ticks, 16U * 60U);
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::Settings);
    EXPECT_EQ(run.port.drawable.width, 800U) << "the old mode is back";
    EXPECT_EQ(impl.applied_settings, before);
    // The player comes back to the tab with the resolution row, where the choice that was just
    // undone can be changed.
    EXPECT_EQ(impl.settings_room->view().menu->active_tab(), settings::SettingsTab::graphics);
    EXPECT_FALSE(fs::exists(run.config.settings_file));
}

TEST(NativeFrontendSettings, TheRestartNoticeIsTheHudsBigMessageInAMatch) {
    SettingsScreenRun run;
    NativeFrontendModule::Impl& impl = run.start();
    const std::string notice = impl.localized_text("CHANGE_MSAA_SETTINGS");
    ASSERT_NE(notice, "");
    // On a menu, the notice of the screen the player is on.
    for (int i = 0; i < 600 && !impl.navigation.shell().accepts_input(); ++i)
        impl.navigation.tick();
    // The boot ends any slide first and the main menu is then put in place directly, so the notice
    // has one known screen to go to.
    ASSERT_TRUE(impl.navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back));
    impl.settings_room->show_restart_notice();
    EXPECT_EQ(run.main_menu_notice(), notice);
    EXPECT_EQ(impl.status_message, "");

    // Pushed without a slide, so the HUD is the active screen when the next call chooses where the
    // notice goes.
    ASSERT_TRUE(impl.navigation.push_instant(FrontendScreen::GameHud));
    impl.settings_room->show_restart_notice();
    // In a match the notice goes to the HUD's banner for 5 seconds. Setting the screen notice as
    // well would say the same thing twice.
    EXPECT_NE(impl.screen_notice.screen, FrontendScreen::GameHud) << "the HUD's is its banner";
    EXPECT_EQ(impl.status_message, "");
    EXPECT_EQ(impl.hud_room->view().big_message, notice);
    EXPECT_EQ(impl.hud_room->view().big_message_duration, 5.0);
}

TEST(NativeFrontendSettings, KeyNamesFollowTheBindingsInForce) {
    SettingsScreenRun run;
    NativeFrontendModule::Impl& impl = run.start();
    EXPECT_EQ(retail_key_name_for(impl.localization, impl.applied_settings.controls,
                                  settings::ControlAction::jump),
              "SPACE");
    EXPECT_EQ(control_key_names(impl.localization, impl.applied_settings.controls).key_jump,
              "SPACE");
    // Writes the binding straight into the applied settings, without the menu or a commit. The
    // names are worked out from the bindings passed in at each call, so the change shows at once:
    // code 9 reads as F.
    impl.applied_settings.controls.set_binding(settings::ControlAction::jump,
                                               {settings::InputBindingKind::keyboard, 9});
    EXPECT_EQ(retail_key_name_for(impl.localization, impl.applied_settings.controls,
                                  settings::ControlAction::jump),
              "F");
    // The set of key names for texts has to agree with the single lookup above, or a hint could
    // name another key than the one that works.
    EXPECT_EQ(control_key_names(impl.localization, impl.applied_settings.controls).key_jump, "F");
}

TEST(NativeFrontendSettings, TheSettingsScreenShowsWhatTheLoadCouldNotUse) {
    // A saved resolution the window refuses: the settings screen says so on
    // its message line.
    SettingsScreenRun run("[graphics]\nresolution = \"1024x768\"\n");
    NativeFrontendModule::Impl& impl = run.start_on_settings();
    ASSERT_EQ(impl.settings_room->view().load_notice, "saved display mode could not be applied");
    const ui::DrawList list = impl.build_screen_draw_list(FrontendScreen::Settings, {800, 600});
    const auto shows_notice = [&](const ui::DrawCommand& command) {
        const auto* text = std::get_if<ui::TextDrawCommand>(&command);
        return text && text->text.find(impl.settings_room->view().load_notice) != std::string::npos;
    };
    EXPECT_TRUE(std::any_of(list.commands().begin(), list.commands().end(), shows_notice));
    EXPECT_EQ(settings_message_line(impl), "saved display mode could not be applied");
    // The confirmation screen is built here without a resolution change waiting for an answer. It
    // must still draw and not depend on settings being kept for a revert.
    EXPECT_FALSE(impl.build_screen_draw_list(FrontendScreen::ResolutionConfirmation, {800, 600})
                     .commands()
                     .empty());
}

// A presentation that throws costs its screen one frame: a diagnostic naming
// the screen and the reason, and an empty draw list. An empty window is the
// context the presentations refuse.
TEST(NativeFrontendModule, APresentationThatThrowsIsReportedAndDrawsNothing) {
    SettingsScreenRun run;
    NativeFrontendModule::Impl& impl = run.start();
    struct Case {
        FrontendScreen screen;
        const char* line;
    };
    const Case cases[] = {
        {FrontendScreen::MainMenu,
         "[ui] main_menu could not be presented: main-menu presentation requires a valid window "
         "extent\n"},
        {FrontendScreen::Identity,
         "[ui] identity could not be presented: identity presentation context is invalid\n"},
    };
    for (const Case& c : cases) {
        const std::string_view name = layout_screen_name(c.screen);
        // Built with a valid size first, so that the empty list below can be put down to the
        // window's size and not to the state the screen is in.
        EXPECT_FALSE(impl.build_screen_draw_list_base(c.screen, {800, 600}).empty()) << name;
        ::testing::internal::CaptureStderr();
        const ui::DrawList list = impl.build_screen_draw_list_base(c.screen, {0, 0});
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(list.empty()) << name;
        EXPECT_NE(printed.find(c.line), std::string::npos) << printed;
        // The first and the last place of the words are the same, so they stand in the output
        // once. The check before it makes sure they are there at all.
        EXPECT_EQ(printed.find("could not be presented"), printed.rfind("could not be presented"))
            << "one line: " << printed;
    }
}

TEST(FinishedTask, AnExceptionBecomesTheFailureTextNotAThrow) {
    std::string failure;
    std::future<int> none;
    // A default future has no shared state, and asking it for a result would be undefined. The
    // helper has to see that it is not valid and answer with nothing.
    EXPECT_FALSE(take_finished_task(none, failure));

    // The promise has to live on through the check: destroying it would finish the future with a
    // broken promise error, and the task would no longer be pending.
    std::promise<int> pending;
    std::future<int> waiting = pending.get_future();
    EXPECT_FALSE(take_finished_task(waiting, failure));
    EXPECT_TRUE(waiting.valid()) << "an unfinished task stays";

    std::promise<int> done;
    std::future<int> value = done.get_future();
    done.set_value(7);
    EXPECT_EQ(take_finished_task(value, failure), 7);
    // Taking the value uses the future up, so asking again on a later tick gives nothing instead
    // of the same result twice.
    EXPECT_FALSE(value.valid());

    std::promise<int> thrown;
    std::future<int> broken = thrown.get_future();
    thrown.set_exception(std::make_exception_ptr(std::runtime_error("upload refused")));
    // A thrown task looks like a pending one by its empty result. The filled failure text and the
    // future that is no longer valid tell the two apart.
    EXPECT_FALSE(take_finished_task(broken, failure));
    EXPECT_EQ(failure, "upload refused");
    EXPECT_FALSE(broken.valid());
}

// The cue members reach the sound port only while audio is ready; without a
// world session no jetpack loop plays and the event clock runs on.
TEST(NativeFrontendSound, CueMembersSoundOnlyWhileAudioIsReady) {
    {
        // Without its device audio never gets ready: the port stays silent.
        settings::ClientSettings chosen = settings::retail_default_settings();
        chosen.main.audio_device = "No Such Device";
        const std::string text = settings::serialize_settings(chosen);
        SettingsScreenRun run(text.c_str());
        // Filled in when the frontend makes its sound port, which is why it is checked for null
        // after the start. The port belongs to the frontend, and this pointer just looks at it.
        test::RecordingSoundPort* made = nullptr;
        run.config = with_recorded_sound(run.config, made);
        ::testing::internal::CaptureStderr();
        NativeFrontendModule::Impl& impl = run.start();
        ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(impl.audio_ready);
        ASSERT_NE(made, nullptr);
        // The cue code gets its port through this access. A null here is what keeps the call below
        // silent, even though a port was made.
        EXPECT_EQ(impl.cue_room->sound_access().live(), nullptr);
        impl.cue_room->play_build_error();
        EXPECT_TRUE(made->calls.empty());
    }

    SettingsScreenRun run;
    test::RecordingSoundPort* made = nullptr;
    run.config = with_recorded_sound(run.config, made);
    NativeFrontendModule::Impl& impl = run.start();
    ASSERT_TRUE(impl.audio_ready) << impl.status_message;
    ASSERT_NE(made, nullptr);
    test::RecordingSoundPort& fake = *made;
    // Drops whatever the start itself played, so the list holds the calls of this test.
    fake.calls.clear();
    impl.cue_room->play_build_error();
    ASSERT_EQ(fake.of("named").size(), 1u);
    EXPECT_EQ(fake.of("named")[0].name, "build_error");
    EXPECT_TRUE(fake.of("named")[0].relative);

    // Without a world session no jetpack is heard: the step opens no loop
    // and keeps none (that it stops a flight loop still open is the cue
    // direction's own test).
    impl.cue_room->advance_jetpack_flight(1.0 / 60.0);
    EXPECT_TRUE(fake.open_loops.empty());
    EXPECT_EQ(impl.cue_room->view().sound.local_jetpack.flight_loop, 0u);
    EXPECT_EQ(impl.cue_room->view().sound.local_jetpack.low_thrust_loop, 0u);
    // The step's half second is added to the clock even though there is no world to take events
    // from. A clock that stood still would be behind once a match begins.
    impl.cue_room->consume_entity_events(0.5);
    EXPECT_DOUBLE_EQ(impl.cue_room->view().sound.entity_events.entity_event_clock, 0.5);
    EXPECT_EQ(run.frontend->tick(presenting_tick(0)), 0);

    run.frontend->stop();
    EXPECT_FALSE(impl.audio_ready);
    // The room must let go of the port at the stop. The test does not read its own pointer to it
    // after this.
    EXPECT_EQ(impl.cue_room->view().sound_port, nullptr);
}

// Without its sound device the frontend says once, in one line, that sound
// is off, and runs on silently.
TEST(NativeFrontendSound, AMissingDeviceIsSaidOnceInOneLine) {
    settings::ClientSettings chosen = settings::retail_default_settings();
    chosen.main.audio_device = "No Such Device";
    const std::string text = settings::serialize_settings(chosen);
    SettingsScreenRun run(text.c_str());
    run.config.audio_enabled = true;
    // The saved display mode takes, so that the main menu's line is the
    // sound's.
    run.port.accept_display_mode = true;
    ::testing::internal::CaptureStderr();
    NativeFrontendModule::Impl& impl = run.start();
    // Thirty ticks give a frontend that retries or reports in its tick the chance to repeat
    // itself. A check right after the start would miss that.
    for (std::uint64_t tick = 0; tick < 30; ++tick)
        EXPECT_EQ(run.frontend->tick(presenting_tick(tick)), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string reason =
        "Selected audio output could not start: No Such Device; reconnect this device and "
        "restart the game";
    EXPECT_FALSE(impl.audio_ready);
    EXPECT_EQ(run.main_menu_notice(), reason) << "the main menu says it";
    // Other lines may be printed during the boot, so the output is split and the lines about the
    // audio output are counted. A reason that was broken over two lines would fail the whole-text
    // search at the end.
    std::istringstream lines(err);
    std::vector<std::string> said;
    for (std::string line; std::getline(lines, line);)
        if (line.find("audio output") != std::string::npos) said.push_back(line);
    ASSERT_EQ(said.size(), 1u) << err;
    EXPECT_NE(said[0].find(" [audio] sound is off: " + reason), std::string::npos) << said[0];
}

}  // namespace
}  // namespace quarrion::frontend
