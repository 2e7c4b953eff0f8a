// Local hosting through the frontend: the create-match screen's local match
// starts a fake dedicated-server program from a bundle the test writes, the
// frontend joins the server it reports ready, and leaving stops it; a start
// canceled on the loading screen says so on the create-match screen, whose
// LOCAL MATCH waits until the canceled start has wound down; a server
// that dies while starting fails the start with its log's last words; the
// hosting player claims its room once; a server that writes no status is
// ready when it answers the local network query with the launch mode; two
// clients given the same port each join their own server, the second on the
// next port, and a start whose every port is taken says so; a
// public match lists the stand-in server through a relay lobby, reaches it
// through the test relay and closes the lobby when it ends, with the lobby
// from the loopback identity service when the player is signed in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "apps/stand_in_relay/stand_in_relay.h"
#include "frontend/localization/english_text.h"
#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/hosting/hosting_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/steam/steam_room.h"
#include "frontend/shell/world/world_room.h"
#include "network/online/secret_store.h"
#include "platform/hosting/local_server_process.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/stand_in_relay_lobby.h"
#include "tests/frontend/ugc/ugc_project_fixture.h"
#include "tests/network/online/identity_fixture.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/network/protocol168/wire_fixtures.h"
#include "tests/platform/steam/standin_library.h"
#include "tests/support/fake_local_server.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quarrion::testing::ClientPacket;
using quarrion::testing::Protocol168TestServer;
using quarrion::testing::ServerStep;
namespace wire = quarrion::testing::wire;
using shell_fixture::fixture_program;
using shell_fixture::presenting_tick;

// A frontend in a program folder of its own whose server bundle holds a
// fake server program with `body`.
class HostingClient : public shell_fixture::OwnProgramFolder, public shell_fixture::FrontendDriver {
public:
    // With `own_settings` the settings file lies in the client's folder;
    // `configure` changes the configuration last, given the client's folder.
    explicit HostingClient(
        std::string_view body, bool own_settings = false,
        const std::function<void(NativeFrontendConfig&, const fs::path&)>& configure = {})
        : FrontendDriver(Unopened{}) {
        quarrion::testing::write_fake_local_server(folder / "bundle", body);
        NativeFrontendConfig config = fixture_program().config();
        config.executable_dir = folder.path();
        if (own_settings) config.settings_file = folder / "settings.toml";
        config.local_server_bundle = folder / "bundle";
        if (configure) configure(config, folder.path());
        open(std::move(config));
        // Paced as the client's loop paces it: a tick stands for 1/60 s, and
        // the frontend's timers (the loading screen gives up after 30 s
        // without progress) count ticks, while the host start waits for the
        // server in real time on its own thread. Unpaced, an optimised build
        // runs thirty seconds of ticks before the server's first probe is due.
        paced = true;
        // A player starts a match from the main menu at rest: a start while
        // the menu still slides in finds no loading screen to show.
        started = start() && tick_until([this] {
                      return screen() == FrontendScreen::MainMenu &&
                             !FrontendDriver::impl().navigation.shell().transitioning();
                  });
    }
    NativeFrontendModule::Impl& impl() { return shell(); }
};

// The lowest port the system hands out to a bind of port 0 (its ephemeral
// range's start; 32768 when the range cannot be read).
std::uint32_t first_ephemeral_port() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    std::uint32_t low = 32768;
    if (!(range >> low)) low = 32768;
    return low;
}

// A match configured for a port that is free now, with the few after it free
// too (a start moves on to the next port when another program took its
// own). The allocation only tests a port, so the test cannot hold it for the
// client: it is taken below the system's ephemeral range, where no other
// test's server or probe bound to port 0 can be handed it between the
// allocation and the bind, and below the stock server port the hosting walks
// use, at a place drawn at random so that parallel runs of the suite do not
// meet on the same one.
CreateMatchConfiguration match_on_a_free_port() {
    constexpr std::uint32_t lowest = 10'000;
    constexpr std::uint32_t following = 4;
    const std::uint32_t highest = std::min<std::uint32_t>(27'000, first_ephemeral_port()) - 1;
    std::mt19937 draw{std::random_device{}()};
    std::uniform_int_distribution<std::uint32_t> start(lowest, highest - following);
    std::uint32_t chosen = 0;
    for (int attempt = 0; attempt < 100 && chosen == 0; ++attempt) {
        const std::uint32_t first = start(draw);
        bool free = true;
        for (std::uint32_t port = first; free && port <= first + following; ++port)
            free = quarrion::testing::HeldUdpPort(static_cast<std::uint16_t>(port)).port() == port;
        if (free) chosen = first;
    }
    EXPECT_NE(chosen, 0U) << "no free run of ports below the ephemeral range";
    CreateMatchConfiguration configuration;
    configuration.server_port = static_cast<std::uint16_t>(chosen);
    return configuration;
}

// The fake program only reports ready; the match itself is the loopback
// server's, started on the port the client allocated once the gated fake
// server names it.
bool serve_the_hosted_port(HostingClient& client, Protocol168TestServer& game,
                           std::vector<ServerStep> steps) {
    const fs::path bundle = client.folder / "bundle";
    if (!client.tick_until([&] { return fs::exists(bundle / "port"); })) return false;
    const int port = std::stoi(quarrion::testing::read_file(bundle / "port"));
    if (!game.start(std::move(steps), static_cast<std::uint16_t>(port))) return false;
    quarrion::testing::write_file(bundle / "go", "");
    return true;
}

TEST(LocalHost, ALocalMatchStartsTheBundlesServerJoinsItAndStopsItOnLeaving) {
    HostingClient client(quarrion::testing::gated_ready_fake_server_body());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    NativeFrontendModule::Impl& impl = client.impl();

    // The port the match asks for is taken: the server gets the next free one.
    const quarrion::testing::HeldUdpPort taken;
    ASSERT_NE(taken.port(), 0);
    CreateMatchConfiguration configuration;
    configuration.server_port = taken.port();
    EXPECT_EQ(impl.hosting_room->start_local_match(configuration, false).error, "");
    EXPECT_EQ(shell_fixture::drawn_notice(impl), "Starting a private local Quarrion server");
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
    EXPECT_TRUE(impl.hosting_room->match_starting());
    EXPECT_EQ(impl.hosting_room->start_local_match(configuration, false).error,
              "A client-owned local match is already active");

    Protocol168TestServer game;
    ASSERT_TRUE(serve_the_hosted_port(client, game, quarrion::testing::handshake_steps({})));
    EXPECT_NE(game.port(), taken.port());
    ASSERT_TRUE(client.tick_until([&] {
        return impl.hosting_room->view().local_host.server != nullptr;
    })) << impl.status_message;
    EXPECT_EQ(impl.hosting_room->view().local_host.server->port(), game.port());
    EXPECT_FALSE(impl.hosting_room->match_starting());
    const fs::path session = impl.hosting_room->view().local_host.server->session_directory();
    EXPECT_EQ(session.parent_path(), fs::absolute(client.folder / "local-server-sessions"));
    ASSERT_TRUE(client.tick_until([&] { return impl.live_room->live_match_running(); }))
        << impl.status_message;
    ASSERT_TRUE(impl.live_match.active_request);
    EXPECT_EQ(impl.live_match.active_request->host, "127.0.0.1");
    EXPECT_EQ(impl.live_match.active_request->port, game.port());
    EXPECT_TRUE(game.wait_connected());

    // Leaving the match hands the server to the clean-up worker, which asks
    // it to shut down and removes its session.
    impl.world_room->teardown_tutorial(false, false);
    ASSERT_TRUE(impl.navigation.leave_match_instant());
    ASSERT_TRUE(
        client.tick_until([&] { return impl.hosting_room->view().local_host.server == nullptr; }));
    impl.local_host_cleanup.wait_idle();
    EXPECT_EQ(quarrion::testing::read_file(client.folder / "bundle" / "control-line"),
              "shutdown\n");
    EXPECT_FALSE(fs::exists(session));
    EXPECT_TRUE(client.tick_until([&] { return !impl.hosting_room->server_cleanup_pending(); }));
}

TEST(LocalHost, AHostedMatchLeftForTheCreateMatchScreenSaysItHasEnded) {
    HostingClient client(quarrion::testing::gated_ready_fake_server_body());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    NativeFrontendModule::Impl& impl = client.impl();
    ASSERT_TRUE(impl.navigation.push_instant(FrontendScreen::MainMenu));
    ASSERT_TRUE(impl.navigation.push_instant(FrontendScreen::CreateMatch));
    EXPECT_EQ(impl.hosting_room->start_local_match(match_on_a_free_port(), false).error, "");
    Protocol168TestServer game;
    ASSERT_TRUE(serve_the_hosted_port(client, game, quarrion::testing::handshake_steps({})));
    ASSERT_TRUE(client.tick_until([&] { return impl.live_room->live_match_running(); }))
        << impl.status_message;

    // Back on the create-match screen, the match is over and its server goes.
    ASSERT_TRUE(impl.navigation.return_to(FrontendScreen::CreateMatch));
    ASSERT_TRUE(client.tick());
    EXPECT_EQ(impl.create_match_room->view().notice,
              "The hosted match has ended. You can start another match.");
    EXPECT_FALSE(impl.live_room->live_match_running());
    ASSERT_TRUE(
        client.tick_until([&] { return impl.hosting_room->view().local_host.server == nullptr; }));
    impl.local_host_cleanup.wait_idle();
}

TEST(LocalHost, WithSteamRunningTheHostedMatchIsOpenToSteamPlayersUntilItIsLeft) {
    quarrion::testing::SteamStandIn standin;
    // The stand-in library beside the client, which starts Steam from it.
    HostingClient client(quarrion::testing::gated_ready_fake_server_body(), false,
                         [](NativeFrontendConfig&, const fs::path& folder) {
                             fs::create_symlink(quarrion::testing::steam_standin_path(),
                                                folder / "libsteam_api.so");
                         });
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    NativeFrontendModule::Impl& impl = client.impl();
    ASSERT_TRUE(impl.steam_room->steam_ready());

    EXPECT_EQ(impl.hosting_room->start_local_match(match_on_a_free_port(), false).error, "");
    Protocol168TestServer game;
    ASSERT_TRUE(serve_the_hosted_port(client, game, quarrion::testing::handshake_steps({})));
    ASSERT_TRUE(client.tick_until([&] {
        return impl.hosting_room->view().local_host.server != nullptr;
    })) << impl.status_message;
    ASSERT_TRUE(client.tick_until([&] { return impl.steam_room->view().hosted_steam_id != 0; }));
    EXPECT_TRUE(impl.steam_room->view().host_tunnel.running());
    EXPECT_EQ(impl.steam_room->view().hosted_steam_id, impl.steam_room->steam_id());
    const std::string presence = standin.call<const char*>("standin_presence", "status");
    EXPECT_EQ(presence, "Hosting " + impl.live_room->view().match_presence_label);
    EXPECT_FALSE(impl.live_room->view().match_presence_label.empty());
    EXPECT_STREQ(
        standin.call<const char*>("standin_presence", "connect"),
        ("+connect steam:" + std::to_string(impl.steam_room->view().hosted_steam_id)).c_str());

    impl.world_room->teardown_tutorial(false, false);
    ASSERT_TRUE(impl.navigation.leave_match_instant());
    ASSERT_TRUE(
        client.tick_until([&] { return impl.hosting_room->view().local_host.server == nullptr; }));
    EXPECT_FALSE(impl.steam_room->view().host_tunnel.running());
    EXPECT_EQ(impl.steam_room->view().hosted_steam_id, 0U);
    EXPECT_EQ(standin.call<const char*>("standin_presence", "connect"), nullptr)
        << "the presence is cleared";
    impl.local_host_cleanup.wait_idle();
    client.frontend->stop();
}

std::size_t chat_lines(const Protocol168TestServer& game) {
    std::size_t count = 0;
    for (const ClientPacket& packet : game.received())
        count += !packet.packet.empty() && packet.packet[0] == 49;
    return count;
}

TEST(LocalHost, TheHostingPlayerClaimsItsRoomOnceWithTheCreatorToken) {
    std::vector<ServerStep> steps = quarrion::testing::handshake_steps({});
    steps.push_back(ServerStep::await(15));
    steps.push_back(
        ServerStep::send(wire::create_player(7, 2, 1, "Local", {11, 2}, {128.0f, 129.0f, 205.0f})));
    steps.push_back(ServerStep::await(4));
    HostingClient client(quarrion::testing::gated_ready_fake_server_body());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    NativeFrontendModule::Impl& impl = client.impl();

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(impl.hosting_room->start_local_match(match_on_a_free_port(), false).error, "");
    Protocol168TestServer game;
    const bool live = serve_the_hosted_port(client, game, std::move(steps)) &&
                      client.tick_until([&] { return impl.live_room->live_match_running(); });
    const std::int32_t due = impl.live_match.client_data_sequence + 120;
    EXPECT_TRUE(impl.hosting_room->view().room_admin_claim.armed);
    EXPECT_EQ(impl.hosting_room->view().room_admin_claim.due_sequence, due);
    const bool spawned = live && client.tick_until([&] {
        return impl.live_match.world_map_waiting &&
               impl.live_room->view().match_loading.snapshot().ready;
    }) && shell_fixture::start_live_and_join(client.port, impl, [&] { return client.tick(); }) &&
                         client.tick_until([&] { return impl.world != nullptr; });
    const std::string token = impl.hosting_room->view().local_host.creator_token;
    const std::string password = impl.hosting_room->view().local_host.admin_password;
    // 120 state packets after the claim, still one line.
    const bool waited = spawned && client.tick_until([&] {
        return chat_lines(game) >= 1;
    }) && client.tick_until([&] { return impl.live_match.client_data_sequence >= due + 120; });
    const std::string hosting_log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(waited) << impl.status_message;
    ASSERT_TRUE(game.wait_for(49));
    std::optional<ClientPacket> claim;
    for (const ClientPacket& packet : game.received())
        if (!packet.packet.empty() && packet.packet[0] == 49) claim = packet;
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->packet, wire::chat_message(7, 0, "/claimhost " + token));
    EXPECT_TRUE(claim->reliable);
    EXPECT_EQ(chat_lines(game), 1U) << "the claim goes out once";
    EXPECT_FALSE(impl.hosting_room->view().room_admin_claim.armed);
    EXPECT_TRUE(impl.hosting_room->view().local_host.host_claimed);
    EXPECT_EQ(token.size(), 32U);
    EXPECT_EQ(hosting_log.find(token), std::string::npos) << "the token is never logged";
    EXPECT_EQ(hosting_log.find(password), std::string::npos) << "the password is never logged";
    EXPECT_EQ(impl.status_message.find(token), std::string::npos);
    EXPECT_EQ(impl.screen_notice.text.find(token), std::string::npos);
    EXPECT_EQ(shell_fixture::hud_words(impl.hud_room->view()).find(token), std::string::npos);
}

TEST(LocalHost, AServerThatDiesWhileStartingFailsTheStartWithItsLogsLastWords) {
    HostingClient client("echo 'no maps folder'\nexit 3\n");
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    NativeFrontendModule::Impl& impl = client.impl();
    EXPECT_EQ(impl.hosting_room->start_local_match(CreateMatchConfiguration{}, false).error, "");
    ::testing::internal::CaptureStderr();
    const bool finished = client.tick_until([&] { return !impl.hosting_room->server_launching(); });
    const std::string hosting_log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    EXPECT_EQ(shell_fixture::drawn_notice(impl),
              "The local Quarrion server exited during startup: no maps folder")
        << "the status shows the sentence and the log's last words";
    // Each line of the message is a stamped line of its own, in order.
    const std::size_t first =
        hosting_log.find("[hosting] The local Quarrion server exited during startup\n");
    ASSERT_NE(first, std::string::npos) << hosting_log;
    EXPECT_NE(hosting_log.find("[hosting] no maps folder\n", first), std::string::npos)
        << hosting_log;
    EXPECT_EQ(impl.live_room->view().match_loading.snapshot().phase, MatchLoadingPhase::failed);
    EXPECT_EQ(impl.live_room->view().match_loading.snapshot().status, "SERVER_CONNECTION_FAILED");
    EXPECT_EQ(impl.hosting_room->view().local_host.server, nullptr);
    EXPECT_EQ(impl.live_room->view().connection, nullptr);
    impl.local_host_cleanup.wait_idle();
    EXPECT_TRUE(fs::is_empty(client.folder / "local-server-sessions")) << "no session is left";
}

// A click on the create-match screen's row or button `key`, at the centre of
// a button and at the right end of a row's value, where a link row opens
// its page; false when the page shows no such control.
bool click_create_match(NativeFrontendModule::Impl& impl, std::string_view key) {
    const CreateMatchMenuPresentation view = impl.create_match_room->view().menu.presentation();
    std::optional<ui::Point> at;
    if (const auto row = std::ranges::find(view.rows, key, &CreateMatchRowPresentation::key);
        row != view.rows.end()) {
        const ui::Rect v = row->value_rect;
        at = ui::Point{v.x + v.width - v.height / 2, v.y + v.height / 2};
    } else if (const auto button =
                   std::ranges::find(view.buttons, key, &CreateMatchButtonPresentation::key);
               button != view.buttons.end()) {
        const ui::Rect r = button->rect;
        at = ui::Point{r.x + r.width / 2, r.y + r.height / 2};
    }
    if (!at) return false;
    impl.create_match_room->press_create_match_pointer(at);
    impl.create_match_room->release_create_match_pointer(at);
    return true;
}

TEST(LocalHost, TheCreateMatchScreensLocalMatchHostsTheValidatedConfigurationInItsMode) {
    // The fake server keeps the configuration it was given, then fails.
    HostingClient client("cp \"$2\" seen.tmp && mv seen.tmp seen.toml\nexit 3\n");
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    NativeFrontendModule::Impl& impl = client.impl();
    ASSERT_TRUE(impl.navigation.push_instant(FrontendScreen::MainMenu));
    impl.input_room->open_create_match();
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::CreateMatch);
    ASSERT_TRUE(click_create_match(impl, "PLAYLIST"));
    ASSERT_EQ(impl.create_match_room->view().menu.page(), CreateMatchPage::mode);
    ASSERT_TRUE(click_create_match(impl, "ctf"));
    ASSERT_TRUE(click_create_match(impl, "BACK"));
    ASSERT_EQ(impl.create_match_room->view().menu.page(), CreateMatchPage::settings);
    const CreateMatchMenuPresentation view = impl.create_match_room->view().menu.presentation();
    const auto local =
        std::ranges::find(view.buttons, "START_LOCAL", &CreateMatchButtonPresentation::key);
    ASSERT_NE(local, view.buttons.end());
    EXPECT_EQ(local->rect, (ui::Rect{405, 456, 162, 50}));
    ASSERT_TRUE(click_create_match(impl, "START_LOCAL"));
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(client.tick_until([&] { return fs::exists(client.folder / "bundle/seen.toml"); }));
    ASSERT_TRUE(client.tick_until([&] { return !impl.hosting_room->server_launching(); }));
    ::testing::internal::GetCapturedStderr();
    const std::string seen = quarrion::testing::read_file(client.folder / "bundle/seen.toml");
    for (const std::string_view line : {"default_mode = \"ctf\"", "default_map = \"Atlantis\"",
                                        "match_length_minutes = 30", "max_players = 12"})
        EXPECT_NE(seen.find(line), std::string::npos) << line << " in\n" << seen;
    impl.local_host_cleanup.wait_idle();
}

TEST(LocalHost, ALocalMatchOnAMapTheBundleLacksNamesTheMapOnTheCreateMatchStatusLine) {
    // The stand-in server program in a bundle whose maps folder is empty.
    HostingClient client("exit 3\n");
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    const fs::path bundle = client.folder / "bundle";
    fs::remove(bundle / "Quarrion");
    fs::create_symlink(quarrion::testing::bin_dir() / "QuarrionStandInServer", bundle / "Quarrion");
    NativeFrontendModule::Impl& impl = client.impl();
    ASSERT_TRUE(impl.navigation.push_instant(FrontendScreen::MainMenu));
    impl.input_room->open_create_match();
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::CreateMatch);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(click_create_match(impl, "START_LOCAL"));
    const bool finished = client.tick_until([&] { return !impl.hosting_room->server_launching(); });
    const std::string hosting_log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished) << hosting_log;
    const std::size_t named = hosting_log.find(" map=");
    ASSERT_NE(named, std::string::npos) << hosting_log;
    const std::string map =
        hosting_log.substr(named + 5, hosting_log.find('\n', named) - named - 5);

    EXPECT_EQ(impl.navigation.active(), FrontendScreen::CreateMatch);
    // Whichever the client saw first, the exit or the failed status, the
    // server's own words follow its sentence, the map's name at their start.
    const std::string said = ": Quarrion: the map " + map + " cannot be read from ";
    const std::string& status = impl.create_match_room->view().notice;
    EXPECT_TRUE(status.starts_with("The local Quarrion server exited during startup" + said) ||
                status.starts_with("The local server could not finish starting" + said))
        << status;
    EXPECT_NE(status.find(map + ".vxl"), std::string::npos) << status;
    const ui::DrawList screen =
        impl.build_screen_draw_list(FrontendScreen::CreateMatch, {800, 600});
    EXPECT_TRUE(std::ranges::any_of(screen.commands(), [&](const ui::DrawCommand& command) {
        const auto* text = std::get_if<ui::TextDrawCommand>(&command);
        return text && text->text == literal_text(status);
    })) << "the create-match screen shows it on its status line";
    impl.local_host_cleanup.wait_idle();
}

TEST(LocalHost, ACustomMapIsHostedWithItsFilesOnlyWhenTheSetIsComplete) {
    struct Case {
        const char* name;
        std::vector<const char*> extensions;
        bool listed;  // named only by the create-match screen's custom maps
        const char* status;
    };
    const Case cases[] = {
        {"the .ugc file missing",
         {".vxl", ".txt"},
         false,
         "The selected custom map cannot be hosted: a custom map needs its .vxl, .txt and .ugc "
         "files (and optional .png)"},
        {"complete", {".vxl", ".txt", ".ugc", ".png"}, false, nullptr},
        {"complete, found by its name", {".vxl", ".txt", ".ugc"}, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake server lists the maps staged in its session, then fails.
        HostingClient client(
            "ls \"$(dirname \"$2\")/maps\" > seen.tmp && mv seen.tmp maps.txt\nexit 3\n", true);
        ASSERT_TRUE(client.started) << client.frontend->last_error();
        NativeFrontendModule::Impl& impl = client.impl();
        const fs::path maps = client.folder.make_dir("hosted_ugc/maps");
        for (const char* extension : c.extensions)
            quarrion::testing::write_file(maps / (std::string("Fjord") + extension), "map");
        // A folder under a map file's name is not one of its files.
        if (c.extensions.size() == 3) fs::create_directory(maps / "Fjord.png");

        CreateMatchConfiguration configuration = match_on_a_free_port();
        configuration.map = "Fjord";
        if (c.listed) {
            // The saved project, its sidecar read, is one of the screen's
            // custom maps once they are scanned again.
            quarrion::testing::write_file(maps / "Fjord.ugc",
                                          quarrion::testing::ugc_sidecar("Fjord Bay"));
            impl.create_match_room->rescan_create_match_custom_maps();
            ASSERT_EQ(impl.create_match_room->view().menu.custom_maps().size(), 1U);
            ASSERT_EQ(impl.create_match_room->view().menu.custom_maps()[0].name, "Fjord");
        } else {
            configuration.custom_map = true;
        }
        const RoomResult started = impl.hosting_room->start_local_match(configuration, false);
        if (c.status) {
            EXPECT_EQ(started.error, c.status);
            EXPECT_FALSE(impl.hosting_room->match_starting());
            continue;
        }
        ::testing::internal::CaptureStderr();
        const bool listed =
            client.tick_until([&] { return fs::exists(client.folder / "bundle/maps.txt"); });
        ASSERT_TRUE(client.tick_until([&] { return !impl.hosting_room->server_launching(); }));
        ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(listed) << impl.status_message;
        std::vector<std::string> names;
        for (const char* extension : c.extensions)
            names.push_back(std::string("Fjord") + extension);
        std::ranges::sort(names);  // as ls lists them
        std::string expected;
        for (const std::string& name : names)
            expected += name + "\n";
        EXPECT_EQ(quarrion::testing::read_file(client.folder / "bundle/maps.txt"), expected);
        impl.local_host_cleanup.wait_idle();
    }
}

// The port the bundle's fake server names once it names one other than
// `before`; 0 when none came in time.
int named_port(HostingClient& client, int before = 0) {
    const fs::path file = client.folder / "bundle" / "port";
    int port = 0;
    const bool named = client.tick_until([&] {
        if (!fs::exists(file)) return false;
        port = std::stoi(quarrion::testing::read_file(file));
        return port != before;
    });
    return named ? port : 0;
}

// Lets the bundle's gated fake server bind `port`.
void let_bind(HostingClient& client, int port) {
    quarrion::testing::write_file(client.folder / "bundle" / ("go-" + std::to_string(port)), "");
}

TEST(LocalHost, AServerWithoutAStatusIsReadyWhenItAnswersTheProbeWithItsMode) {
    struct Case {
        const char* name;
        const char* answer;
        bool ready;
    };
    const Case cases[] = {
        {"the launch mode", R"({"name":"Local Quarrion Match","game_mode":"TDM"})", true},
        {"another mode", R"({"name":"Local Quarrion Match","game_mode":"ctf"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostingClient client(quarrion::testing::answering_fake_server_body(c.answer));
        ASSERT_TRUE(client.started) << client.frontend->last_error();
        NativeFrontendModule::Impl& impl = client.impl();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(impl.hosting_room->start_local_match(match_on_a_free_port(), false).error, "");
        const fs::path bundle = client.folder / "bundle";
        const int port = named_port(client);
        // The first probe goes unanswered: the start asks again.
        if (port != 0) let_bind(client, port);
        const bool finished =
            port != 0 && client.tick_until([&] { return !impl.hosting_room->server_launching(); });
        const std::string hosting_log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(finished) << impl.status_message;
        EXPECT_GE(std::stoi(quarrion::testing::read_file(bundle / "queries")), 2);
        if (c.ready) {
            EXPECT_NE(hosting_log.find("[hosting] local server ready via LAN probe\n"),
                      std::string::npos)
                << hosting_log;
            ASSERT_NE(impl.hosting_room->view().local_host.server, nullptr) << impl.status_message;
            EXPECT_EQ(impl.hosting_room->view().local_host.server->port(), port);
            EXPECT_TRUE(impl.live_room->view().connection) << "the client joins the server";
        } else {
            EXPECT_EQ(shell_fixture::drawn_notice(impl),
                      "The local server started with the wrong game mode.");
            EXPECT_EQ(impl.hosting_room->view().local_host.server, nullptr);
            EXPECT_EQ(quarrion::testing::read_file(bundle / "control-line"), "shutdown\n")
                << "the server is stopped";
            EXPECT_EQ(impl.live_room->view().match_loading.snapshot().phase,
                      MatchLoadingPhase::failed);
        }
    }
}

TEST(LocalHost, TwoClientsHostingFromTheSamePortEachJoinTheirOwnServer) {
    // Both allocate the same free port before either server binds it; the
    // first binds it, the second finds it taken and moves on. Each server
    // answers the probe with its own name, and only its own answer counts.
    HostingClient first(quarrion::testing::answering_fake_server_body(
        R"({"name":"First Match","game_mode":"TDM"})"));
    HostingClient second(quarrion::testing::answering_fake_server_body(
        R"({"name":"Second Match","game_mode":"TDM"})"));
    ASSERT_TRUE(first.started && second.started);
    ::testing::internal::CaptureStderr();
    const CreateMatchConfiguration match = match_on_a_free_port();
    EXPECT_EQ(first.impl().hosting_room->start_local_match(match, false).error, "");
    EXPECT_EQ(second.impl().hosting_room->start_local_match(match, false).error, "");
    const int shared = named_port(first);
    ASSERT_EQ(named_port(second), shared) << "both were given the same port";
    let_bind(first, shared);
    ASSERT_TRUE(first.tick_until([&] { return fs::exists(first.folder / "bundle/queries"); }));
    let_bind(second, shared);
    const int moved = named_port(second, shared);
    ASSERT_NE(moved, 0);
    let_bind(second, moved);
    const auto launched = [](HostingClient& client) {
        return client.tick_until([&] { return !client.impl().hosting_room->server_launching(); });
    };
    const bool finished = launched(first) && launched(second);
    const std::string hosting_log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    EXPECT_NE(hosting_log.find("[hosting] another program took UDP " + std::to_string(shared)),
              std::string::npos)
        << hosting_log;
    for (auto [client, port] : {std::pair{&first, shared}, std::pair{&second, moved}}) {
        NativeFrontendModule::Impl& impl = client->impl();
        ASSERT_NE(impl.hosting_room->view().local_host.server, nullptr) << impl.status_message;
        EXPECT_EQ(impl.hosting_room->view().local_host.server->port(), port);
        EXPECT_TRUE(impl.hosting_room->view().local_host.server->holds_port())
            << "the client's own server answers on the port it joins";
        ASSERT_TRUE(impl.live_room->view().connection);
    }
    EXPECT_NE(moved, shared);
}

TEST(LocalHost, WhenEveryPortTriedIsTakenFirstTheStartSaysSo) {
    HostingClient client(quarrion::testing::answering_fake_server_body(
        R"({"name":"Local Quarrion Match","game_mode":"TDM"})"));
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    NativeFrontendModule::Impl& impl = client.impl();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(impl.hosting_room->start_local_match(match_on_a_free_port(), false).error, "");
    // Another program takes each port between its allocation and the bind.
    std::vector<std::unique_ptr<quarrion::testing::HeldUdpPort>> taken;
    for (int port = named_port(client); port != 0 && taken.size() < 5;) {
        taken.push_back(
            std::make_unique<quarrion::testing::HeldUdpPort>(static_cast<std::uint16_t>(port)));
        ASSERT_EQ(taken.back()->port(), port);
        let_bind(client, port);
        if (taken.size() < 5) port = named_port(client, port);
    }
    ASSERT_EQ(taken.size(), 5U);
    const bool finished = client.tick_until([&] { return !impl.hosting_room->server_launching(); });
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(shell_fixture::drawn_notice(impl).starts_with(
        "The local server found no free UDP port in 5 tries: cannot listen on UDP port "))
        << impl.screen_notice.text;
    EXPECT_EQ(impl.hosting_room->view().local_host.server, nullptr);
    EXPECT_EQ(impl.live_room->view().match_loading.snapshot().phase, MatchLoadingPhase::failed);
}

// The online service's relay lobbies as a test sees them: one lobby on the
// test relay, and every close recorded.
struct RecordedRelayLobbies {
    std::mutex mutex;
    std::vector<RelayLobbyRequest> opened;
    std::vector<std::string> closed;  // lobby ids
};

RelayLobbyService relay_lobbies_on(const quarrion::stand_in::StandInRelay& relay,
                                   std::shared_ptr<RecordedRelayLobbies> record,
                                   const fs::path& results) {
    RelayLobbyService service;
    service.open = [port = relay.port(), record, results](const RelayLobbyRequest& request,
                                                          std::stop_token) {
        const std::lock_guard lock(record->mutex);
        record->opened.push_back(request);
        RelayLobbyGrant grant;
        grant.lobby = stand_in_relay_lobby(port, "lobby-1", "server-9");
        grant.results_directory = results.string();
        return grant;
    };
    service.close = [record](const RelayLobby& lobby, std::stop_token) {
        const std::lock_guard lock(record->mutex);
        record->closed.push_back(lobby.lobby_id);
        return true;
    };
    return service;
}

std::vector<std::string> record_lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(quarrion::testing::read_file(file));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Peer 7 of the relay sends "ping" to the hosted server, which echoes it:
// true once the echo comes back to the relay.
bool peer_reaches_echoing_server(quarrion::stand_in::StandInRelay& relay) {
    relay.send_to_host(4, 7, {'p', 'i', 'n', 'g'});
    return relay.wait_for([](const std::vector<quarrion::stand_in::RelayReceived>& r) {
        return std::any_of(r.begin(), r.end(), [](const auto& d) {
            return d.type == 3 && d.peer_id == 7 &&
                   d.payload == std::vector<std::uint8_t>{'p', 'i', 'n', 'g'};
        });
    });
}

// The player leaves the hosted match; true once the frontend let go of the
// server.
bool leave_hosted_match(HostingClient& client) {
    client.impl().world_room->teardown_tutorial(false, false);
    client.impl().navigation.leave_match_instant();
    return client.tick_until(
        [&] { return client.impl().hosting_room->view().local_host.server == nullptr; });
}

// A frontend whose bundle holds the compiled stand-in server, which records
// its environment into `record` and echoes datagrams, and a test relay for
// its public match.
// Given `lobbies`, the match's relay lobbies are the relay's, recorded there.
struct PublicHost {
    // With `identity`, the client starts from that service's session.
    explicit PublicHost(std::shared_ptr<RecordedRelayLobbies> lobbies = {},
                        std::shared_ptr<network::EmberlineIdentityService> identity = {})
        : client("exit 0\n", false, [&](NativeFrontendConfig& config, const fs::path& folder) {
              if (!lobbies && !identity) return;
              auto stand_ins = std::make_shared<FrontendStandIns>();
              if (lobbies)
                  stand_ins->relay_lobbies = relay_lobbies_on(relay, lobbies, folder / "results");
              stand_ins->identity_service = std::move(identity);
              config.stand_ins = std::move(stand_ins);
          }) {
        quarrion::testing::write_stand_in_local_server(client.folder / "bundle");
    }
    // The client started and the relay listens.
    ::testing::AssertionResult ready() const {
        if (!client.started)
            return ::testing::AssertionFailure() << "no client: " << client.frontend->last_error();
        if (relay.port() == 0) return ::testing::AssertionFailure() << "no relay";
        return ::testing::AssertionSuccess();
    }

    quarrion::stand_in::StandInRelay relay{{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                            0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
                                           {}};
    HostingClient client;
    fs::path record = client.folder.make_dir("record");
    quarrion::testing::StandInBehaviour behaviour{"record echo", record};
};

TEST(LocalHost, APublicMatchIsListedThroughItsRelayLobbyAndReachedThroughTheRelay) {
    auto lobbies = std::make_shared<RecordedRelayLobbies>();
    PublicHost host(lobbies);
    ASSERT_TRUE(host.ready());
    HostingClient& client = host.client;
    const fs::path& record = host.record;
    quarrion::stand_in::StandInRelay& relay = host.relay;
    NativeFrontendModule::Impl& impl = client.impl();

    platform::LocalServerLaunchConfig launch;
    launch.bundle_directory = client.folder / "bundle";
    launch.session_root = client.folder / "local-server-sessions";
    launch.preferred_port = match_on_a_free_port().server_port;
    RelayLobbyRequest request;
    request.name = launch.name;
    request.map = launch.map;
    ::testing::internal::CaptureStderr();
    const RoomResult started =
        impl.hosting_room->begin_owned_local_server(launch, "TDM_TITLE", false, "classic", request);
    EXPECT_EQ(started.error, "");
    EXPECT_EQ(shell_fixture::drawn_notice(impl),
              "Allocating and starting the public community match");
    const bool hosted =
        client.tick_until([&] { return impl.hosting_room->view().local_host.server != nullptr; });
    ASSERT_TRUE(hosted) << impl.status_message;
    ASSERT_NE(impl.hosting_room->view().local_host.tunnel, nullptr);
    EXPECT_TRUE(impl.hosting_room->view().local_host.tunnel->ready());
    const std::uint16_t port = impl.hosting_room->view().local_host.server->port();

    const std::vector<std::string> environment = record_lines(record / "environ");
    const auto has = [&](const std::string& entry) {
        return std::find(environment.begin(), environment.end(), entry) != environment.end();
    };
    for (const std::string& entry :
         {std::string("ZHQ_MASTER_URL=https://list.example/api/servers"),
          std::string("ZHQ_MASTER_WRITE_TOKEN=lobbytoken-secret-write"),
          std::string("ZHQ_PUBLIC_HOST=127.0.0.1"),
          "ZHQ_PUBLIC_PORT=" + std::to_string(relay.port()),
          "ZHQ_PUBLIC_QUERY_PORT=" + std::to_string(relay.port()),
          std::string("ZHQ_SERVER_ID=server-9"), std::string("ZHQ_RELAY_LOBBY_ID=lobby-1"),
          "ZHQ_MATCH_RESULTS_DIRECTORY=" + (client.folder / "results").string()})
        EXPECT_TRUE(has(entry)) << entry;
    const std::string toml = quarrion::testing::read_file(
        impl.hosting_room->view().local_host.server->session_directory() / "config.toml");
    EXPECT_NE(toml.find("[emberline]\nenabled = true\n"), std::string::npos);

    // A remote peer reaches the server (which echoes) through the relay.
    EXPECT_TRUE(peer_reaches_echoing_server(relay));

    // The match ends: the tunnel closes, the server stops, the lobby goes.
    ASSERT_TRUE(leave_hosted_match(client));
    EXPECT_EQ(impl.hosting_room->view().local_host.tunnel, nullptr);
    impl.local_host_cleanup.wait_idle();
    const std::string hosting_log = ::testing::internal::GetCapturedStderr();
    {
        const std::lock_guard lock(lobbies->mutex);
        ASSERT_EQ(lobbies->opened.size(), 1U);
        EXPECT_EQ(lobbies->closed, (std::vector<std::string>{"lobby-1"}));
    }
    const auto received = relay.received();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().type, 6) << "the relay heard the close";
    EXPECT_EQ(quarrion::testing::read_file(record / "control-line"), "shutdown\n");
    EXPECT_FALSE(quarrion::testing::HeldUdpPort(port).port() == 0);
    EXPECT_EQ(hosting_log.find("lobbytoken-secret-write"), std::string::npos);
    EXPECT_EQ(hosting_log.find(std::string(43, 'A')), std::string::npos);
}

TEST(LocalHost, WithoutASignedInOnlineServiceAPublicMatchIsRefusedAndNothingStarts) {
    struct Case {
        const char* name;
        bool service;
        const char* status;
    };
    const Case cases[] = {
        {"no online service", false,
         "public hosting needs the online service, which is not available in this build"},
        {"nobody signed in", true, "Sign in to publish a community match."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the service: its address is refused (plain HTTP off this
        // machine), and the player comes in as Steam's user, Steam running
        // from the stand-in library beside the client.
        std::optional<quarrion::testing::SteamStandIn> steam;
        std::optional<quarrion::testing::ScopedEnv> refused_address;
        std::function<void(NativeFrontendConfig&, const fs::path&)> beside_steam;
        if (!c.service) {
            steam.emplace();
            // The shared program folder is written first: its offline guest
            // is stored through a service on an address it takes.
            (void)fixture_program();
            refused_address.emplace("ZHQ_EMBERLINE_API_BASE", "http://identity.example");
            beside_steam = [](NativeFrontendConfig&, const fs::path& folder) {
                fs::create_symlink(quarrion::testing::steam_standin_path(),
                                   folder / "libsteam_api.so");
            };
        }
        HostingClient client(quarrion::testing::ready_fake_server_body(), false, beside_steam);
        ASSERT_TRUE(client.started) << client.frontend->last_error();
        NativeFrontendModule::Impl& impl = client.impl();
        ASSERT_EQ(impl.identity_room->service() != nullptr, c.service);
        EXPECT_EQ(impl.hosting_room->start_local_match(match_on_a_free_port(), true).error, "");
        EXPECT_EQ(shell_fixture::drawn_notice(impl),
                  "Allocating and starting the public community match");
        ASSERT_TRUE(client.tick_until([&] { return !impl.hosting_room->server_launching(); }));
        EXPECT_EQ(shell_fixture::drawn_notice(impl), c.status);
        EXPECT_EQ(impl.hosting_room->view().local_host.server, nullptr);
        EXPECT_FALSE(fs::exists(client.folder / "local-server-sessions"));
        EXPECT_FALSE(fs::exists(client.folder / "bundle" / "control-line")) << "no server ran";
    }
}

// The lobby answer of the loopback identity service, its relay on `port`.
nlohmann::json relay_lobby_answer(std::uint16_t port) {
    return {{"lobby_id", "lob-7"},
            {"server_id", "srv-7"},
            {"server_token", "qrlobby01_secret-write"},
            {"master_url", "https://list.example/api/servers"},
            {"tunnel",
             {{"allocation_id", "00112233-4455-6677-8899-AABBCCDDEEFF"},
              {"host", "127.0.0.1"},
              {"port", port},
              {"host_key", std::string(43, 'A')},
              {"keepalive_seconds", 10}}}};
}

TEST(LocalHost, ASignedInPlayersLobbyMatchGetsItsRelayLobbyFromTheIdentityServiceAndClosesIt) {
    // The loopback identity service over HTTPS with this run's CA, signed in:
    // the client starts from its session, which the service confirms.
    quarrion::testing::IdentityFixture identity(quarrion::testing::ServerScheme::https);
    network::EmberlineIdentityConfig service_config = identity.config();
    service_config.secrets = std::make_shared<network::MemorySecretStore>();
    auto service = std::make_shared<network::EmberlineIdentityService>(service_config);
    identity.sign_in(*service, "session-token");
    nlohmann::json confirmed = quarrion::testing::IdentityFixture::session("session-token");
    confirmed["authenticated"] = true;
    identity.server.set_routes(
        {{"/api/auth/me", quarrion::testing::IdentityFixture::route(confirmed)}});
    PublicHost host({}, service);
    ASSERT_TRUE(host.ready());
    HostingClient& client = host.client;
    const fs::path& record = host.record;
    quarrion::stand_in::StandInRelay& relay = host.relay;
    NativeFrontendModule::Impl& impl = client.impl();
    ASSERT_TRUE(client.tick_until([&] { return impl.identity_room->account_ready(); }))
        << impl.status_message;
    ASSERT_TRUE(impl.identity_room->has_online_session());
    identity.server.set_routes(
        {{"/api/lobbies",
          quarrion::testing::IdentityFixture::route(relay_lobby_answer(relay.port()))},
         {"DELETE /api/lobbies/lob-7", quarrion::testing::IdentityFixture::route("", 204)}});

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(impl.hosting_room->start_local_match(match_on_a_free_port(), true).error, "");
    const bool hosted =
        client.tick_until([&] { return impl.hosting_room->view().local_host.server != nullptr; });
    ASSERT_TRUE(hosted) << impl.status_message;
    ASSERT_NE(impl.hosting_room->view().local_host.tunnel, nullptr);
    EXPECT_TRUE(impl.hosting_room->view().local_host.tunnel->ready());

    // The request names the match as the create-match screen set it up.
    std::vector<nlohmann::json> requests = identity.server.requests();
    const auto created = std::ranges::find_if(requests, [](const nlohmann::json& logged) {
        return logged["method"] == "POST" && logged["path"] == "/api/lobbies";
    });
    ASSERT_NE(created, requests.end());
    EXPECT_EQ(quarrion::testing::IdentityFixture::header(*created, "Authorization"),
              "Bearer session-token");
    EXPECT_EQ(nlohmann::json::parse(std::string((*created)["body"])),
              (nlohmann::json{{"name", impl.create_match_room->view().menu.lobby_name()},
                              {"map", "AncientEgypt"},
                              {"game_mode", "TDM_TITLE"},
                              {"mode_tla", "tdm"},
                              {"max_players", 12},
                              {"playlist_id", 9},
                              {"texture_skin", "classic"},
                              {"classic", false},
                              {"steam_host_id", ""}}));

    // The server is listed under the lobby and writes its results where the
    // service uploads them from.
    const std::vector<std::string> environment = record_lines(record / "environ");
    const auto has = [&](const std::string& entry) {
        return std::find(environment.begin(), environment.end(), entry) != environment.end();
    };
    for (const std::string& entry :
         {std::string("ZHQ_MASTER_WRITE_TOKEN=qrlobby01_secret-write"),
          "ZHQ_PUBLIC_PORT=" + std::to_string(relay.port()), std::string("ZHQ_SERVER_ID=srv-7"),
          std::string("ZHQ_RELAY_LOBBY_ID=lob-7"),
          "ZHQ_MATCH_RESULTS_DIRECTORY=" + service->hosted_results_directory().string()})
        EXPECT_TRUE(has(entry)) << entry;
    EXPECT_FALSE(service->hosted_results_directory().empty());

    EXPECT_TRUE(peer_reaches_echoing_server(relay));

    // Leaving ends the match: the clean-up worker closes the lobby with the
    // lobby's own credential.
    ASSERT_TRUE(leave_hosted_match(client));
    impl.local_host_cleanup.wait_idle();
    const std::string hosting_log = ::testing::internal::GetCapturedStderr();
    requests = identity.server.requests();
    const auto closed = std::ranges::find_if(requests, [](const nlohmann::json& logged) {
        return logged["method"] == "DELETE" && logged["path"] == "/api/lobbies/lob-7";
    });
    ASSERT_NE(closed, requests.end());
    EXPECT_EQ(quarrion::testing::IdentityFixture::header(*closed, "Authorization"),
              "Bearer qrlobby01_secret-write");
    EXPECT_EQ(quarrion::testing::read_file(record / "control-line"), "shutdown\n");
    EXPECT_EQ(hosting_log.find("qrlobby01_secret-write"), std::string::npos);
    EXPECT_EQ(hosting_log.find(std::string(43, 'A')), std::string::npos);
}

// A server that says it runs (a line into the pipe "started" in the bundle),
// then neither reports ready nor reads its standard input until the test
// creates "release": a start on it keeps waiting, and a start canceled on it
// winds down only once the test lets the server read its shutdown line.
constexpr std::string_view held_fake_server_body = R"sh(echo started > started
while [ ! -e release ]; do sleep 0.05; done
IFS= read -r line
printf '%s\n' "$line" > control-line
)sh";

// The test's end of that pipe. Opened afresh before each start it waits for,
// the pipe reports nothing until that start's server writes its line.
class StartedPipe {
public:
    explicit StartedPipe(fs::path path) : path(std::move(path)) {
        EXPECT_EQ(::mkfifo(this->path.c_str(), 0600), 0);
    }
    ~StartedPipe() { close(); }
    StartedPipe(const StartedPipe&) = delete;
    StartedPipe& operator=(const StartedPipe&) = delete;
    void expect_start() {
        close();
        descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    }
    // Whether the server said it runs within 30 s.
    bool wait_started() {
        pollfd watched{descriptor, POLLIN, 0};
        char line[8];
        return descriptor >= 0 && ::poll(&watched, 1, 30'000) == 1 &&
               ::read(descriptor, line, sizeof line) > 0;
    }

private:
    void close() {
        if (descriptor >= 0) ::close(descriptor);
        descriptor = -1;
    }
    fs::path path;
    int descriptor = -1;
};

TEST(LocalHost, ACanceledStartSaysSoAndLocalMatchWaitsForItsWorkerToWindDown) {
    quarrion::testing::TempDir folder;
    quarrion::testing::write_fake_local_server(folder / "bundle", held_fake_server_body);
    StartedPipe started(folder / "bundle" / "started");
    NativeFrontendConfig config = fixture_program().config();
    config.executable_dir = folder.path();
    config.local_server_bundle = folder / "bundle";
    shell_fixture::FrontendDriver app(std::move(config));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.click_main_menu(MainMenuAction::create_match));
    ASSERT_EQ(app.screen(), FrontendScreen::CreateMatch);
    constexpr std::uint32_t escape_key = 41;
    constexpr std::string_view starting = "Starting a private local Quarrion server";
    constexpr std::string_view canceled = "The match startup was canceled.";
    // LOCAL MATCH shows the loading screen while the server starts; once the
    // server runs, BACK there cancels the start and returns to the
    // create-match screen, which says so.
    const auto start_and_cancel = [&] {
        started.expect_start();
        ASSERT_TRUE(app.click_text("LOCAL MATCH"));
        ASSERT_TRUE(app.tick_until_drawn(starting)) << app.words();
        EXPECT_EQ(app.screen(), FrontendScreen::GameLoading);
        ASSERT_TRUE(started.wait_started());
        ASSERT_TRUE(app.settle());
        ASSERT_TRUE(app.press_key(escape_key));
        ASSERT_TRUE(app.tick_until([&] { return app.screen() == FrontendScreen::CreateMatch; }))
            << app.words();
        ASSERT_TRUE(app.settle());
        EXPECT_NE(app.words().find(canceled), std::string::npos) << app.words();
        EXPECT_EQ(app.words().find(starting), std::string::npos) << app.words();
    };
    start_and_cancel();
    if (HasFatalFailure()) return;

    // The canceled start's worker still waits for its server to stop: that
    // is clean-up, not a match that is active or starting.
    ASSERT_TRUE(app.click_text("LOCAL MATCH"));
    const std::string refused = app.words();
    EXPECT_NE(refused.find("Finishing the previous server cleanup. Try Local Match again in a "
                           "moment."),
              std::string::npos)
        << refused;
    EXPECT_EQ(refused.find("already active"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("already starting"), std::string::npos) << refused;
    EXPECT_EQ(app.screen(), FrontendScreen::CreateMatch);

    // Once the server has read its shutdown line and the clean-up is done,
    // LOCAL MATCH starts a new server; BACK cancels this one too, and its
    // server, released, stops at once.
    quarrion::testing::write_file(folder / "bundle" / "release", "");
    const auto cleaned_up = [&] { return !app.impl().hosting_room->server_cleanup_pending(); };
    ASSERT_TRUE(app.tick_until(cleaned_up));
    EXPECT_EQ(quarrion::testing::read_file(folder / "bundle" / "control-line"), "shutdown\n");
    start_and_cancel();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(app.tick_until(cleaned_up));
}

TEST(LocalHost, WithoutABundleTheGateExplains) {
    HostingClient client("exit 0\n");
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    NativeFrontendModule::Impl& impl = client.impl();
    fs::remove(client.folder / "bundle" / "Quarrion");
    EXPECT_EQ(impl.hosting_room->start_local_match(CreateMatchConfiguration{}, false).error,
              "The complete Quarrion server bundle is missing. Put it in server/ beside "
              "QuarrionClient.exe.");
    EXPECT_FALSE(impl.hosting_room->match_starting());
}

}  // namespace
}  // namespace quarrion::frontend
