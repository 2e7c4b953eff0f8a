// The map editor from the user-made maps menu: the editor entry opens the
// lobby browser, a new lobby lists the saved projects, and Start launches
// the bundle's map-creator program (a fake that reports ready once the test
// binds its game server on the allocated port) with the session's settings
// and joins it; the start's refusals; the social editor lobby's create
// request, settings push and synchronisation through the frontend's seam.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "frontend/localization/english_text.h"
#include "frontend/screens/ugc/ugc_editor_lobby_presentation.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/hosting/hosting_room.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/social/social_room.h"
#include "frontend/shell/world/world_room.h"
#include "network/online/emberline_social_client.h"
#include "platform/hosting/local_server_process.h"
#include "render/gpu/image_decode.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/loopback_identity.h"
#include "tests/frontend/ugc/ugc_project_fixture.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/support/fake_local_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quarrion::testing::Protocol168TestServer;
using shell_fixture::fixture_program;
using shell_fixture::presenting_tick;

// A frontend whose settings file and server bundle sit in a folder of its
// own; the bundle's map-creator program is a script with `body`, which
// first keeps the config.toml it was given as "seen.toml".
class EditorClient : public shell_fixture::OwnProgramFolder, public shell_fixture::FrontendDriver {
public:
    // `configure` changes the configuration last.
    explicit EditorClient(std::string_view body,
                          const std::function<void(NativeFrontendConfig&)>& configure = {})
        : FrontendDriver(Unopened{}) {
        const fs::path bundle = folder / "bundle";
        quarrion::testing::write_fake_local_server(bundle,
                                                   "cp \"$2\" seen.toml\n" + std::string(body));
        fs::copy_file(bundle / "Quarrion", bundle / "QuarrionMapCreator");
        NativeFrontendConfig config = fixture_program().config();
        config.executable_dir = folder.path();
        config.settings_file = folder / "settings.toml";
        config.local_server_bundle = bundle;
        // No account is stored, so the configured name is the one the
        // player hosts under.
        config.identity_state_path = folder / "identity.json";
        config.player_name = "Maker";
        config.local_host_port = quarrion::testing::HeldUdpPort().port();
        if (configure) configure(config);
        open(std::move(config));
        start();
    }
    NativeFrontendModule::Impl& impl() { return shell(); }
    fs::path maps() const { return folder / "hosted_ugc" / "maps"; }
};

// Clicks the centre of a control's bounds (eighths of a canvas unit) on the
// settled screen.
bool click_control(EditorClient& client, const ui::Rect& eighths) {
    return client.settle() && client.click_design({eighths.x / 8.0F, eighths.y / 8.0F,
                                                   eighths.width / 8.0F, eighths.height / 8.0F});
}

// The editor lobby's control of `kind` (and of `setting`, for a setting).
ui::Rect lobby_control(EditorClient& client, UgcEditorLobbyControlKind kind,
                       std::optional<UgcEditorSettingId> setting = std::nullopt) {
    for (const UgcEditorLobbyControl& control :
         client.impl().projects_room->view().editor_lobby.controls())
        if (control.kind == kind && control.setting == setting) return control.widget.bounds;
    ADD_FAILURE() << "no such control on the editor lobby";
    return {};
}

// From the user-made maps menu to a new editor lobby, as the player clicks;
// the browser on the way is offline for a player without an online session
// or searching while a signed-in player's list is on its way.
void open_new_editor_lobby(EditorClient& client,
                           UgcEditorDiscoveryState browsing = UgcEditorDiscoveryState::Offline) {
    NativeFrontendModule::Impl& impl = client.impl();
    ASSERT_TRUE(impl.navigation.push_instant(FrontendScreen::MainMenu));
    ASSERT_TRUE(impl.navigation.push_instant(FrontendScreen::UgcSelect));
    const ProjectsRoomView projects = impl.projects_room->view();
    for (const UgcSelectControl& control : projects.select_menu.controls())
        if (control.action == UgcSelectAction::map_editor)
            ASSERT_TRUE(click_control(client, control.widget.bounds));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::UgcEditorBrowser);
    ASSERT_TRUE(client.tick_until([&] { return impl.navigation.shell().accepts_input(); }));
    EXPECT_EQ(projects.editor_browser.discovery_state(), browsing);
    for (const UgcEditorBrowserControl& control : projects.editor_browser.controls())
        if (control.kind == UgcEditorBrowserControlKind::NewLobby)
            ASSERT_TRUE(click_control(client, control.widget.bounds));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::UgcEditorLobby);
    ASSERT_TRUE(client.tick_until([&] { return impl.navigation.shell().accepts_input(); }));
}

// The lobby's map setting clicked until `done` holds of its configuration:
// each click steps the map once, through the templates and the projects.
void click_map_until(EditorClient& client,
                     const std::function<bool(const UgcEditorConfiguration&)>& done) {
    const UgcEditorLobbyModel& lobby = client.impl().projects_room->view().editor_lobby;
    for (int step = 0; step < 64 && !done(lobby.configuration()); ++step)
        ASSERT_TRUE(click_control(client, lobby_control(client, UgcEditorLobbyControlKind::Setting,
                                                        UgcEditorSettingId::Map)));
    ASSERT_TRUE(done(lobby.configuration()));
}

TEST(UgcEditor, StartFromTheLobbyLaunchesTheMapCreatorOnTheSavedProjectAndJoinsIt) {
    EditorClient client(quarrion::testing::gated_ready_fake_server_body());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    NativeFrontendModule::Impl& impl = client.impl();
    quarrion::testing::write_ugc_project(
        client.maps(), "Fort_1",
        R"({"title":"Sand Fort","baseplate":"LunarBaseplate","prefab_set":3,"author":"Ann"})");
    quarrion::testing::write_ugc_project(client.maps(), "Custommap_1", R"({"title":"Old"})");
    open_new_editor_lobby(client);

    const ProjectsRoomView projects = impl.projects_room->view();
    const UgcEditorLobbyModel& lobby = projects.editor_lobby;
    ASSERT_EQ(lobby.saved_projects().size(), 1U) << "a project without a baseplate is not offered";
    EXPECT_EQ(lobby.configuration().project_stem, "Custommap_2");
    EXPECT_EQ(lobby.configuration().map_title, "Desert")
        << "a template title the catalogue lacks is the English one, not its key";
    // The templates, then the project.
    ASSERT_TRUE(click_control(client, lobby_control(client, UgcEditorLobbyControlKind::Setting,
                                                    UgcEditorSettingId::Map)));
    click_map_until(client, [](const UgcEditorConfiguration& c) { return c.saved_project; });
    ASSERT_EQ(lobby.configuration().project_stem, "Fort_1");
    ASSERT_TRUE(click_control(client, lobby_control(client, UgcEditorLobbyControlKind::Start)));
    EXPECT_EQ(shell_fixture::drawn_notice(impl), "Starting the private Quarrion Map Creator");
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
    EXPECT_EQ(projects.map_title, "Sand Fort");
    EXPECT_EQ(projects.project_stem, "Fort_1");
    impl.projects_room->begin_ugc_editor_loading(lobby.configuration());
    EXPECT_EQ(impl.projects_room->view().lobby_notice,
              "A client-owned local session is already active");

    const fs::path bundle = client.folder / "bundle";
    ASSERT_TRUE(client.tick_until([&] { return fs::exists(bundle / "port"); }));
    Protocol168TestServer game;
    ASSERT_TRUE(game.start(
        quarrion::testing::handshake_steps({}),
        static_cast<std::uint16_t>(std::stoi(quarrion::testing::read_file(bundle / "port")))));
    quarrion::testing::write_file(bundle / "go", "");
    ASSERT_TRUE(client.tick_until([&] { return impl.live_room->live_match_running(); }))
        << impl.status_message;
    EXPECT_TRUE(game.wait_connected());
    EXPECT_TRUE(client.tick_until([&] { return !game.received().empty(); }, 30s));
    EXPECT_EQ(impl.hosting_room->view().local_host.server->session_directory().parent_path(),
              fs::absolute(client.folder / "local-server-sessions"));

    const std::string seen = quarrion::testing::read_file(bundle / "seen.toml");
    for (const char* expected :
         {"[map_creator]", "project = \"Fort_1\"", "terrain = \"lunar\"", "title = \"Sand Fort\"",
          "author = \"Maker\"", "target_mode = \"tdm\"", "prefab_set = 3"})
        EXPECT_NE(seen.find(expected), std::string::npos) << expected << "\n" << seen;
    EXPECT_NE(seen.find((client.folder / "hosted_ugc").string()), std::string::npos);

    impl.world_room->teardown_tutorial(false, false);
    ASSERT_TRUE(impl.navigation.leave_match_instant());
    ASSERT_TRUE(
        client.tick_until([&] { return impl.hosting_room->view().local_host.server == nullptr; }));
    impl.local_host_cleanup.wait_idle();
    // The project goes with the session: an editing session joined later
    // neither shows its title nor writes its preview into it.
    EXPECT_EQ(impl.projects_room->ugc_project_stem(), "");
    EXPECT_EQ(impl.projects_room->view().map_title, "");
}

// What the client logs from its making until take(); a test that stops
// early ends the capture too.
class StderrCapture {
public:
    StderrCapture() { ::testing::internal::CaptureStderr(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture() {
        if (!taken) ::testing::internal::GetCapturedStderr();
    }
    std::string take() {
        taken = true;
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool taken = false;
};

// A PNG of one colour, width x height.
void write_png(const fs::path& file, std::uint32_t width, std::uint32_t height) {
    const std::vector<std::uint8_t> png = gpu::encode_png_rgba8(
        std::vector<std::uint8_t>(std::size_t{width} * height * 4, 90), width, height);
    ASSERT_FALSE(png.empty());
    quarrion::testing::write_file(file, std::string(png.begin(), png.end()));
}

TEST(UgcEditor, TheLoadingScreenShowsTheSessionsOwnProjectAndNeverASameTitledOnesPicture) {
    // Two projects of one title each time: the session's own with a picture
    // of its own size, or without one while the same-titled one has one.
    const struct {
        const char* name;
        const char* title;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> own_picture;
    } cases[] = {{"own picture", "Sand Fort", std::pair{4U, 2U}}, {"no picture", "Keep", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorClient client(quarrion::testing::gated_ready_fake_server_body());
        ASSERT_TRUE(client.started) << client.frontend->last_error();
        NativeFrontendModule::Impl& impl = client.impl();
        const std::string title = nlohmann::json(c.title).dump();
        quarrion::testing::write_ugc_project(
            client.maps(), "Fort_1", R"({"title":)" + title + R"(,"baseplate":"LunarBaseplate"})");
        quarrion::testing::write_ugc_project(client.maps(), "Fort_A", R"({"title":)" + title + "}");
        if (c.own_picture)
            write_png(client.maps() / "Fort_1.png", c.own_picture->first, c.own_picture->second);
        write_png(client.maps() / "Fort_A.png", 8, 8);
        open_new_editor_lobby(client);
        click_map_until(client,
                        [](const UgcEditorConfiguration& c) { return c.project_stem == "Fort_1"; });
        StderrCapture log;
        ASSERT_TRUE(click_control(client, lobby_control(client, UgcEditorLobbyControlKind::Start)));
        ASSERT_EQ(impl.projects_room->view().project_stem, "Fort_1");

        const fs::path bundle = client.folder / "bundle";
        ASSERT_TRUE(client.tick_until([&] { return fs::exists(bundle / "port"); }));
        quarrion::testing::HandshakeScript script;
        script.initial_info.mode_key = 12;  // the map creator's mode
        script.initial_info.ugc_role = 1;
        Protocol168TestServer game;
        ASSERT_TRUE(game.start(
            quarrion::testing::handshake_steps(script),
            static_cast<std::uint16_t>(std::stoi(quarrion::testing::read_file(bundle / "port")))));
        quarrion::testing::write_file(bundle / "go", "");
        const bool running =
            client.tick_until([&] { return impl.live_room->live_match_running(); });
        const std::string said = log.take();
        ASSERT_TRUE(running) << said;

        const std::string key = "runtime/ugc_loader_preview";
        if (c.own_picture) {
            EXPECT_EQ(impl.live_room->view().match_loading.map_preview_texture, key);
            const std::optional<render::UiTextureInfo> shown =
                impl.sprites.find(texture_key(key, render::TextureFilter::linear));
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->extent.width, 4U)
                << "the session's own project, not the same-titled one";
            EXPECT_EQ(shown->extent.height, 2U);
        } else {
            // Without a picture of its own the session shows none, though a
            // project of its title has one.
            EXPECT_EQ(impl.live_room->view().match_loading.map_preview_texture, "");
            EXPECT_EQ(said.find("UGC loader preview failed"), std::string::npos) << said;
        }

        impl.world_room->teardown_tutorial(false, false);
        ASSERT_TRUE(impl.navigation.leave_match_instant());
        ASSERT_TRUE(client.tick_until(
            [&] { return impl.hosting_room->view().local_host.server == nullptr; }));
        impl.local_host_cleanup.wait_idle();
    }
}

// The texts the editor lobby draws inside its status box.
std::vector<ui::TextDrawCommand> lobby_status_line(NativeFrontendModule::Impl& impl) {
    std::vector<ui::TextDrawCommand> found;
    const ui::DrawRect area = ugc_editor_lobby_classic_layout().status;
    const ui::DrawList drawn = impl.projects_room->ugc_editor_lobby_draw_list({800, 600});
    for (const ui::DrawCommand& command : drawn.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command);
            text && text->rect.x >= area.x && text->rect.y >= area.y &&
            text->rect.x + text->rect.width <= area.x + area.width &&
            text->rect.y + text->rect.height <= area.y + area.height)
            found.push_back(*text);
    return found;
}

// A guest opens the map creator's lobbies from the main menu: the list says
// that an online account is what it waits for, every word of it at a readable
// size in the list's status box, and not a bare "offline".
TEST(UgcEditor, WithoutAnOnlineAccountTheLobbyListSaysAnAccountIsNeeded) {
    struct Guest : shell_fixture::FrontendDriver {
        using FrontendDriver::shell;  // the text drawing measures what it draws
    } client;
    ASSERT_TRUE(client.start());
    NativeFrontendModule::Impl& impl = client.shell();
    ASSERT_TRUE(client.click_main_menu(MainMenuAction::ugc));
    ASSERT_TRUE(client.settle());
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::UgcSelect);
    for (const UgcSelectControl& control : impl.projects_room->view().select_menu.controls())
        if (control.action == UgcSelectAction::map_editor) {
            const ui::Rect& e = control.widget.bounds;  // eighths of a canvas unit
            ASSERT_TRUE(
                client.click_design({e.x / 8.0F, e.y / 8.0F, e.width / 8.0F, e.height / 8.0F}));
        }
    ASSERT_TRUE(client.settle());
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::UgcEditorBrowser);
    ASSERT_TRUE(impl.social_room->without_online_account());
    EXPECT_EQ(impl.projects_room->view().editor_browser.discovery_state(),
              UgcEditorDiscoveryState::Offline);

    const std::string sentence = "OFFLINE: MAP CREATOR LOBBIES NEED AN ONLINE ACCOUNT";
    const std::string words = client.words();
    EXPECT_EQ(words.find("MATCHMAKING_OFFLINE"), std::string::npos) << words;
    const ui::DrawList list = client.drawn();
    const ui::TextDrawCommand* line = nullptr;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
            if (text->text == literal_text(sentence)) line = text;
    ASSERT_NE(line, nullptr) << words;
    const FittedWrappedText& fitted = impl.text.fitted_retail_wrapped_text(*line);
    ASSERT_TRUE(fitted.error.empty()) << fitted.error;
    std::string drawn;
    for (const text::TextRasterResult& piece : fitted.lines) {
        ASSERT_TRUE(piece.raster);
        drawn += (drawn.empty() ? "" : " ") + piece.raster->text;
        EXPECT_GE(piece.raster->pixel_height * fitted.raster_scale * fitted.fit_scale, 10.0 - 0.5)
            << piece.raster->text;
    }
    EXPECT_EQ(drawn, sentence) << "cut short";
    EXPECT_LE(fitted.lines.size() * fitted.line_advance, line->rect.height + 0.5);
}

TEST(UgcEditor, ARefusedStartSaysWhyOnTheLobbysStatusLine) {
    EditorClient client("exit 3\n");
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    NativeFrontendModule::Impl& impl = client.impl();
    // No bundle anywhere the client looks, and no launcher to fetch one.
    fs::remove(client.folder / "bundle" / "Quarrion");
    const quarrion::testing::ScopedEnv no_server("ZHQ_QUARRION_SERVER", nullptr);
    open_new_editor_lobby(client);
    const auto status_line = [&] { return lobby_status_line(impl); };
    ASSERT_EQ(impl.projects_room->view().lobby_notice, "") << "the lobby opens with no status";
    EXPECT_TRUE(status_line().empty()) << "no status, no box";

    ASSERT_TRUE(click_control(client, lobby_control(client, UgcEditorLobbyControlKind::Start)));
    const std::string refusal =
        "The complete Quarrion server bundle is missing. Put it in server/ beside "
        "QuarrionClient.exe.";
    EXPECT_EQ(impl.projects_room->view().lobby_notice, refusal);
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::UgcEditorLobby) << "nothing started";
    EXPECT_FALSE(impl.hosting_room->view().local_host.start.valid());
    const std::vector<ui::TextDrawCommand> shown = status_line();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].text, literal_text(refusal)) << "shown as written, not looked up";
}

TEST(UgcEditor, AnEditorServerThatCannotReadItsMapNamesItOnTheLobbysStatusLine) {
    // The map creator reads its template map as a server does, from the
    // bundle's maps folder, which lacks it; it says so with a time stamp
    // and stops.
    EditorClient client(
        "map=$(sed -n 's/^default_map = \"\\(.*\\)\"$/\\1/p' seen.toml)\n"
        "echo \"loading the map $map\"\n"
        "echo \"2026-12-18T07:22:50Z QuarrionMapCreator: the map $map cannot be read from "
        "maps/$map.vxl\"\n"
        "echo\n"
        "exit 1\n");
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    NativeFrontendModule::Impl& impl = client.impl();
    open_new_editor_lobby(client);
    const std::string map = impl.projects_room->view().editor_lobby.configuration().map_name;
    ASSERT_FALSE(map.empty());
    ASSERT_TRUE(click_control(client, lobby_control(client, UgcEditorLobbyControlKind::Start)));
    ::testing::internal::CaptureStderr();
    const bool finished = client.tick_until([&] { return !impl.hosting_room->server_launching(); });
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    ASSERT_TRUE(client.tick_until([&] { return impl.navigation.shell().accepts_input(); }));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::UgcEditorLobby);
    const std::string status =
        "The local Quarrion server exited during startup: "
        "QuarrionMapCreator: the map " +
        map + " cannot be read from maps/" + map + ".vxl";
    EXPECT_EQ(impl.projects_room->view().lobby_notice, status);
    const std::vector<ui::TextDrawCommand> shown = lobby_status_line(impl);
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].text, literal_text(status));
    EXPECT_EQ(impl.projects_room->ugc_project_stem(), "") << "a failed start keeps no project";
    impl.local_host_cleanup.wait_idle();
}

TEST(UgcEditor, TheStartRefusesAnUnknownBaseplateAndRenamesAStemTakenInAnyCase) {
    // The fake exits at once: only the handed-over configuration matters.
    EditorClient client("exit 3\n");
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    NativeFrontendModule::Impl& impl = client.impl();
    UgcEditorConfiguration configuration;
    configuration.map_name = "TempleBaseplate";  // the table spells it "Templebaseplate"
    impl.projects_room->begin_ugc_editor_loading(configuration);
    EXPECT_EQ(impl.projects_room->view().lobby_notice,
              "The selected UGC baseplate is not supported");
    EXPECT_FALSE(impl.hosting_room->view().local_host.start.valid());

    quarrion::testing::write_ugc_project(client.maps(), "CUSTOMMAP_1", R"({"title":"T"})");
    const struct {
        std::string stem;
        bool saved;
        std::string settled;
    } cases[] = {{"custommap_1", false, "Custommap_2"},
                 {"", false, "Custommap_2"},
                 {"Fresh", false, "Fresh"},
                 {"CUSTOMMAP_1", true, "CUSTOMMAP_1"}};
    for (const auto& c : cases) {
        configuration = {};
        configuration.project_stem = c.stem;
        configuration.saved_project = c.saved;
        impl.projects_room->begin_ugc_editor_loading(configuration);
        EXPECT_EQ(impl.projects_room->view().project_stem, c.settled) << c.stem;
        ASSERT_TRUE(client.tick_until([&] { return !impl.hosting_room->server_launching(); }));
        impl.local_host_cleanup.wait_idle();
        ASSERT_TRUE(
            client.tick_until([&] { return !impl.hosting_room->server_cleanup_pending(); }));
    }
}

TEST(UgcEditor, ASocialEditorLobbyIsCreatedPushedAndFollowedThroughTheSeam) {
    std::vector<UgcSocialRequest> queued;
    std::optional<UgcSocialLobbyView> active;
    EditorClient client("exit 3\n", [&](NativeFrontendConfig& config) {
        auto stand_ins = std::make_shared<FrontendStandIns>();
        stand_ins->ugc_social_queue = [&](const UgcSocialRequest& request) {
            queued.push_back(request);
            return true;
        };
        stand_ins->ugc_social_lobby_source = [&] { return active; };
        config.stand_ins = std::move(stand_ins);
    });
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    NativeFrontendModule::Impl& impl = client.impl();
    ASSERT_NE(impl.social_room->view().client, nullptr);

    // The browser searches through the seam as it opens for a player whose
    // social client may reach the service.
    impl.social_room->sign_in_social("7", true);
    ASSERT_TRUE(impl.navigation.push_instant(FrontendScreen::MainMenu));
    impl.projects_room->open_ugc_editor_browser();
    ASSERT_EQ(queued.size(), 1U);
    EXPECT_EQ(queued[0].id, 1'000'000'001U);
    EXPECT_EQ(queued[0].kind, UgcSocialRequestKind::list_lobbies);
    const ProjectsRoomView projects = impl.projects_room->view();
    EXPECT_EQ(projects.lobby_list_request, 1'000'000'001U);

    // A member's model follows the owner's lobby and never has authority.
    UgcSocialLobbyView view;
    view.id = "L1";
    view.owner_id = "owner";
    view.privacy = "friends";
    view.lobby_type = "ugc";
    view.state = "forming";
    view.revision = "3";
    view.max_members = 30;
    view.settings_json = R"({"map_name":"SnowyBaseplate","ugc_mode":"ctf","prefab_set":2})";
    view.members = {{"owner", "Olga"}, {"", "Nobody"}};
    impl.projects_room->sync_ugc_social_lobby(view);
    const UgcEditorLobbyModel& lobby = projects.editor_lobby;
    EXPECT_EQ(lobby.configuration().map_name, "SnowyBaseplate");
    EXPECT_EQ(lobby.configuration().max_players, 24);
    EXPECT_EQ(lobby.configuration().privacy, 1);
    EXPECT_FALSE(lobby.host_authority()) << "a player who is not its owner is no owner";
    ASSERT_EQ(lobby.members().size(), 2U);
    EXPECT_TRUE(lobby.members()[0].second);
    EXPECT_FALSE(lobby.members()[1].second);
    view.id = "L2";
    view.settings_json = R"({"map_name":"SnowyBaseplate"})";
    const std::string invalid = "The editor lobby settings are invalid.";
    ASSERT_NE(impl.projects_room->view().lobby_notice, invalid)
        << "the first lobby's settings were sound";
    impl.projects_room->sync_ugc_social_lobby(view);
    EXPECT_EQ(impl.projects_room->view().lobby_notice, invalid);
    EXPECT_EQ(projects.lobby_id, "L2");

    // The start of a social lobby the player owns waits for the social
    // session.
    view.owner_id = "7";
    active = view;
    impl.projects_room->sync_ugc_social_lobby(view);
    ASSERT_TRUE(lobby.host_authority());
    // Start pressed and let go as the pointer routing hands them on, before
    // a tick: the frontend's own social client knows no such lobby and
    // would close it.
    const std::string owner_only = "Only the lobby owner can start this match";
    ASSERT_NE(shell_fixture::drawn_notice(impl), owner_only) << "before the press";
    const ui::Rect start = lobby_control(client, UgcEditorLobbyControlKind::Start);
    const ui::Point centre{start.x + start.width / 2, start.y + start.height / 2};
    impl.projects_room->ugc_editor_lobby_pointer_press(centre);
    impl.projects_room->ugc_editor_lobby_pointer_release(centre);
    EXPECT_FALSE(impl.hosting_room->view().local_host.start.valid())
        << "no local start under a social lobby";
    // The start went to the social session, whose own client knows of no
    // lobby here.
    EXPECT_EQ(shell_fixture::drawn_notice(impl), owner_only);
}

// A signed-in player's new editor lobby is asked of the social service; a
// start before its answer waits for it rather than starting alone.
TEST(UgcEditor, AStartWaitsForTheEditorLobbyTheServiceIsStillCreating) {
    shell_fixture::LoopbackIdentity identity;
    nlohmann::json confirmed = shell_fixture::LoopbackIdentity::session("Maker", 42);
    confirmed["authenticated"] = true;
    identity.server.set_routes(
        {{"/api/auth/login", shell_fixture::LoopbackIdentity::route(confirmed)},
         {"/api/auth/me", shell_fixture::LoopbackIdentity::route(confirmed)}});
    const std::shared_ptr<network::EmberlineIdentityService> service = identity.service();
    ASSERT_TRUE(service->login("maker", "secret").account);
    std::vector<UgcSocialRequest> queued;  // the service never answers
    EditorClient client("exit 3\n", [&](NativeFrontendConfig& config) {
        auto stand_ins = std::make_shared<FrontendStandIns>();
        stand_ins->identity_service = service;
        stand_ins->ugc_social_queue = [&](const UgcSocialRequest& request) {
            queued.push_back(request);
            return true;
        };
        stand_ins->ugc_social_lobby_source = [] { return std::optional<UgcSocialLobbyView>(); };
        config.stand_ins = std::move(stand_ins);
    });
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    NativeFrontendModule::Impl& impl = client.impl();
    ASSERT_TRUE(client.tick_until([&] { return impl.identity_room->has_online_session(); }));

    open_new_editor_lobby(client, UgcEditorDiscoveryState::Searching);
    ASSERT_GE(queued.size(), 2U) << "the list, then the new lobby";
    EXPECT_EQ(queued.front().kind, UgcSocialRequestKind::list_lobbies);
    EXPECT_EQ(queued.back().kind, UgcSocialRequestKind::create_lobby);
    ASSERT_TRUE(click_control(client, lobby_control(client, UgcEditorLobbyControlKind::Start)));
    EXPECT_EQ(impl.projects_room->view().lobby_notice,
              "Waiting for the editor lobby to be created.");
    EXPECT_FALSE(impl.hosting_room->view().local_host.start.valid()) << "no local start meanwhile";
}

TEST(UgcEditorTools, EveryViewQuarterSpansNinetyDegrees) {
    // Quarter 1 faces +x; the quarters turn against the angle, 90 degrees each.
    const std::pair<double, std::int32_t> views[] = {{170, 3}, {-170, 3}, {140, 3}, {100, 0},
                                                     {50, 0},  {10, 1},   {-10, 1}, {-100, 2}};
    for (const auto& [degrees, quarter] : views) {
        const double radians = degrees * 3.14159265358979323846 / 180.0;
        EXPECT_EQ(EditorRoom::prefab_view_quarter(std::cos(radians), std::sin(radians)), quarter)
            << degrees;
    }
}

}  // namespace
}  // namespace quarrion::frontend
