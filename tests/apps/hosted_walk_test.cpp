// Matches hosted on this computer, played through the real client in the
// scripted window on the fixture tree, its server the stand-in program laid
// in the bundle folder beside the client. Each step's screen is read back
// from Xvfb and written as a PNG (to QUARRION_SCREENSHOT_DIR when it is set).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/match/match_overlays.h"
#include "frontend/screens/menus/main_menu_presentation.h"
#include "frontend/screens/menus/pause_menu_model.h"
#include "frontend/screens/menus/pause_menu_presentation.h"
#include "frontend/ugc/ugc_project_repository.h"
#include "tests/apps/client_walk.h"
#include "tests/support/fake_local_server.h"
#include "world/map/vxl_map.h"

namespace quarrion {
namespace {

using namespace std::chrono_literals;
using namespace walk;
using HostedWalk = ClientWalk;

// The session folders of hosted servers left under the client's folder.
std::size_t session_folders(const fs::path& program) {
    std::error_code error;
    std::size_t count = 0;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(program / "local-server-sessions", error))
        count += entry.is_directory();
    return count;
}

bool udp_port_free(std::uint16_t port) {
    return testing::HeldUdpPort(port).port() == port;
}

// The inodes of the UDP sockets bound to `port`, from the kernel's tables.
std::set<std::string> udp_socket_inodes(std::uint16_t port) {
    std::set<std::string> inodes;
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            if (local.size() > 5 && local.ends_with(wanted)) inodes.insert(inode);
        }
    }
    return inodes;
}

// Whether a process started by this walk holds a UDP socket on `port`: one
// whose program lies in the walk's client folder or whose HOME is the walk's
// own. Walks side by side each have folders of their own, so a port freed by
// this walk's server and taken at once by another walk's does not count.
bool walk_holds_udp_port(const fs::path& program, const fs::path& home, std::uint16_t port) {
    const std::set<std::string> inodes = udp_socket_inodes(port);
    if (inodes.empty()) return false;
    const std::string own_home = "HOME=" + home.string();
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        bool holds = false;
        std::error_code unreadable;
        for (const fs::directory_entry& fd :
             fs::directory_iterator(entry.path() / "fd", unreadable)) {
            std::error_code gone;
            const std::string target = fs::read_symlink(fd.path(), gone).string();
            holds = holds || (target.starts_with("socket:[") &&
                              inodes.contains(target.substr(8, target.size() - 9)));
        }
        if (!holds) continue;
        std::error_code gone;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", gone);
        if (exe.string().starts_with(program.string() + "/")) return true;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        for (std::string variable; std::getline(environ, variable, '\0');)
            if (variable == own_home) return true;
    }
    return false;
}

TEST_F(HostedWalk, ALocalMatchHostsSpawnsAndLeavingStopsItsServer) {
    const ui::Rect disconnect =
        frontend::PauseMenuModel::action_bounds(frontend::PauseMenuAction::disconnect);
    // The pause menu of a live team match, as the client lays it out.
    const ui::DrawList pause_menu = frontend::PauseMenuPresentation::build(frontend::PauseMenuModel(
        frontend::pause_menu_environment_for({.team = 2, .available_class_count = 4})));
    std::string script = into_a_local_match(gates);
    ASSERT_FALSE(script.empty());
    // Escape once the HUD takes keys opens the pause menu; DISCONNECT once
    // its rows have been read.
    script += gates.hold("game_hud") + "0 wait menus\n0 tap 41\n" + gates.hold("pause read") +
              "0 wait menus\n0 " + click_at(disconnect) + "\n60000 quit\n";
    const fs::path server = program / "server" / "Quarrion";
    bool paused_shot = false;
    bool paused_drawn = false;
    bool hud_shot = false;
    bool server_ran = false;
    const ProcessResult result = run_on_screens(script, [&](const ProcessResult& so_far) {
        if (!server_ran) server_ran = !processes_of(server).empty();
        const std::size_t hud = so_far.err.find("[nav] game_hud\n");
        if (hud != std::string::npos && !hud_shot) hud_shot = shot("local_match_hud").has_value();
        const std::size_t paused = so_far.err.find("[nav] pause_menu\n");
        if (paused != std::string::npos && !paused_shot) {
            // The menu slides in: its rows are drawn once it has settled.
            for (int frame = 0; frame < 40 && !paused_drawn; ++frame) {
                const auto picture = shot("local_match_pause_menu");
                paused_drawn = picture && draws_text(*picture, pause_menu, "PAUSE") &&
                               draws_text(*picture, pause_menu, "CHANGE_CLASS") &&
                               draws_text(*picture, pause_menu, "RESUME");
                if (!paused_drawn) std::this_thread::sleep_for(100ms);
            }
            paused_shot = true;
            gates.open("pause read");
        }
        // Left: the server is stopped and its folder gone.
        return paused != std::string::npos &&
               so_far.err.find("[nav] main_menu\n", paused) != std::string::npos &&
               processes_of(server).empty() && session_folders(program) == 0;
    });
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(server_ran) << "the stand-in ran as the bundle's Quarrion";
    EXPECT_TRUE(in_order(
        result.err, {"[nav] create_match\n", "[nav] game_loading\n", "Local server ready on UDP ",
                     "[nav] class_selection team=", " initial_join=1 forced_team=",
                     "[nav] game_hud\n", "[nav] pause_menu\n", "[nav] main_menu\n"}))
        << result.err;
    EXPECT_TRUE(paused_drawn) << "the pause menu shows its title, RESUME and CHANGE CLASS";
    EXPECT_TRUE(processes_of(server).empty()) << "the server was stopped and reaped";
    EXPECT_EQ(session_folders(program), 0U) << "its session folder was removed";
}

TEST_F(HostedWalk, AClientKilledOutrightTakesItsServerAndPortWithIt) {
    std::string script = into_a_local_match(gates);
    ASSERT_FALSE(script.empty());
    script += "60000 quit\n";
    const fs::path server = program / "server" / "Quarrion";
    pid_t group = 0;
    bool killed = false;
    const ProcessResult result = run_on_screens(script, [&](const ProcessResult& so_far) {
        if (killed || so_far.err.find("[nav] game_hud\n") == std::string::npos) return false;
        const std::vector<pid_t> servers = processes_of(server);
        if (servers.size() != 1) return false;
        (void)shot("local_match_before_the_kill");
        group = ::getpgid(servers.front());
        std::ifstream status("/proc/" + std::to_string(servers.front()) + "/stat");
        std::string pid_text, name, state;
        pid_t parent = 0;
        status >> pid_text >> name >> state >> parent;
        killed = parent > 0 && ::kill(parent, SIGKILL) == 0;
        return false;
    });
    ASSERT_TRUE(killed) << result.err;
    EXPECT_EQ(result.signal, SIGKILL) << result.err;
    const std::size_t ready = result.err.find("Local server ready on UDP ");
    ASSERT_NE(ready, std::string::npos) << result.err;
    const auto port = static_cast<std::uint16_t>(std::stoi(result.err.substr(ready + 26, 5)));
    // The port is free, or held by none of this walk's processes: beside
    // other walks, another walk's server may bind it as soon as it is freed.
    const fs::path home = temp.path() / "home";
    const auto until = std::chrono::steady_clock::now() + 2s;
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() < until) {
        gone = ::kill(-group, 0) != 0 && errno == ESRCH &&
               (udp_port_free(port) || !walk_holds_udp_port(program, home, port));
        if (!gone) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(gone) << "no process of the server's group is left and UDP " << port
                      << " is held by none of this walk's processes within 2 s";
}

TEST_F(HostedWalk, TheMapCreatorSavesANewProjectWhereTheProjectListFindsIt) {
    // MAP CREATOR, MAP EDITOR, NEW LOBBY and its START GAME, then the loading
    // screen's START; in the editor the pause menu's SAVE, its message's Ok
    // and QUIT.
    frontend::PauseMenuModel editor_pause(frontend::pause_menu_environment_for(
        {.game_mode = 12, .team = 2, .map_creator = true, .ugc_host = true}));
    const ui::Rect save = editor_pause.action_bounds(frontend::PauseMenuAction::save);
    const ui::DrawList pause_with_save = frontend::PauseMenuPresentation::build(editor_pause);
    editor_pause.show_message(frontend::PauseMenuMessage::map_saved);
    const ui::DrawList saved_message = frontend::PauseMenuPresentation::build(editor_pause);
    // The editor's server grants the room's rights a while after the client
    // has come into the world, with a server line in the chat feed; a save
    // asked before that is refused. The line is looked for where its words
    // lie: the feed's left end (its rectangle spans the window, across the
    // player's own body), above the baseline its rectangle's top gives; its
    // outline, drawn first in grey, is left out.
    constexpr ui::ColorRgba8 server_line{150, 150, 255, 255};
    frontend::GameChatModel chat;
    chat.add("Room rights granted.", server_line);
    const ui::DrawList feed =
        frontend::GameChatPresentation{}.build(chat, {window_width, window_height}, {});
    ui::DrawList rights_line;
    for (ui::DrawCommand command : feed.commands())
        if (auto* line = std::get_if<ui::TextDrawCommand>(&command);
            line && line->color == server_line) {
            line->rect = {line->rect.x, line->rect.y - line->rect.height,
                          7.0 * static_cast<double>(line->text.size()), line->rect.height + 3.0};
            rights_line.push(*line);
        }
    std::string script = into_the_map_editor(gates, "");
    ASSERT_FALSE(script.empty());
    // Escape once the chat says the rights have come and the editor takes
    // keys, then SAVE once the pause menu draws it (only the editor's host is
    // offered it) and takes clicks.
    script += gates.hold("rights drawn") + "0 wait captured\n0 wait menus\n0 tap 41\n" +
              gates.hold("save drawn") + "0 wait menus\n0 " + click_at(save) + "\n60000 quit\n";
    const fs::path projects = program / "hosted_ugc" / "maps";
    const std::size_t fixture_projects = frontend::scan_ugc_projects(projects).maps.size();
    bool message_drawn = false;
    const ProcessResult result = run_on_screens(script, [&](const ProcessResult& so_far) {
        if (testing::current_screen(so_far.err) == "game_hud")
            open_when_drawn("rights drawn", rights_line, "Room rights granted.",
                            "map_creator_rights");
        if (testing::current_screen(so_far.err) == "pause_menu")
            open_when_drawn("save drawn", pause_with_save, "SAVE");
        // Once the server has written the project, its answer comes on the
        // screen, over the menu's rows.
        if (frontend::scan_ugc_projects(projects).maps.size() == fixture_projects) return false;
        for (int frame = 0; frame < 30 && !message_drawn; ++frame) {
            const auto picture = shot("map_creator_saved");
            message_drawn =
                picture && draws_text(*picture, saved_message, "UGC_MAP_SAVE_SUCCESSFULLY");
            if (!message_drawn) std::this_thread::sleep_for(100ms);
        }
        return true;
    });
    EXPECT_TRUE(in_order(result.err, {"[nav] ugc_editor_browser\n", "[nav] ugc_editor_lobby\n",
                                      "Starting the private Quarrion Map Creator",
                                      "[nav] game_hud\n", "[nav] pause_menu\n"}))
        << result.err;
    EXPECT_TRUE(message_drawn) << "the save's answer is on the screen\n" << result.err;
    // The client's project list finds the new project, and its map loads.
    const frontend::UgcProjectScan scan = frontend::scan_ugc_projects(projects);
    std::string listing;
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(program / "hosted_ugc"))
        listing += entry.path().string() + "\n";
    ASSERT_EQ(scan.maps.size(), fixture_projects + 1) << listing;
    const auto made = std::ranges::find_if(scan.maps, [](const frontend::UgcLocalMapRecord& m) {
        return m.sidecar_name == "Custommap_3.ugc";
    });
    ASSERT_NE(made, scan.maps.end());
    std::ifstream vxl(projects / "Custommap_3.vxl", std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(vxl)), {});
    EXPECT_TRUE(world::VxlMap::load(bytes).map.has_value()) << "the saved map loads";
}

}  // namespace
}  // namespace quarrion
