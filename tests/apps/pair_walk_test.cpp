// Two players on the stand-in online world, each a real client in a window of
// its own (its own Xvfb display, HOME and account), driven by input scripts:
// friends, an online lobby that starts a hosted match, a crate's award
// opened and equipped, and two Steam players without online accounts meeting
// in a match the first hosts over Steam. Each step's screen is read back and written as a PNG (to
// QUARRION_SCREENSHOT_DIR when it is set).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

#include "frontend/hud/game_hud.h"
#include "frontend/hud/game_hud_presentation.h"
#include "frontend/inventory/inventory_snapshot.h"
#include "frontend/localization/english_text.h"
#include "frontend/presentation/camera/death_camera.h"
#include "frontend/presentation/camera/world_frame_rules.h"
#include "frontend/screens/create_match/create_match_menu_model.h"
#include "frontend/screens/create_match/create_match_presentation.h"
#include "frontend/screens/friends/friends_lobby_menu_model.h"
#include "frontend/screens/friends/friends_lobby_presentation.h"
#include "frontend/screens/identity/identity_presentation.h"
#include "frontend/screens/inventory/inventory_view.h"
#include "frontend/screens/inventory/inventory_view_impl.h"
#include "frontend/screens/join/join_match_menu_model.h"
#include "frontend/screens/join/join_match_presentation.h"
#include "frontend/screens/match_menus/change_team_menu_model.h"
#include "frontend/screens/match_menus/team_presentations.h"
#include "frontend/screens/menus/main_menu_model.h"
#include "frontend/screens/menus/main_menu_presentation.h"
#include "frontend/screens/menus/pause_menu_model.h"
#include "frontend/screens/profile/player_profile_menu_model.h"
#include "frontend/screens/profile/player_profile_presentation.h"
#include "network/discovery/server_discovery.h"
#include "network/discovery/server_endpoint.h"
#include "network/online/emberline_identity_service.h"
#include "network/online/emberline_social_records.h"
#include "network/online/inventory_request.h"
#include "network/online/secret_store.h"
#include "render/ui_renderer.h"
#include "render/world/world_camera_basis.h"
#include "tests/apps/join_walk.h"
#include "tests/support/client_pair.h"
#include "tests/support/stand_in_world.h"
#include "tests/support/temp_dir.h"
#include "world/models/class_model_set.h"

namespace quarrion {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::WalkClient;

constexpr auto step_limit =
    std::chrono::duration_cast<std::chrono::milliseconds>(testing::window_deadline);

// An account of the world, registered through the identity service as the
// sign-in screen's REGISTER would.
struct Player {
    std::string name;
    std::string password;
    network::EmberlineAccount account;
    std::unique_ptr<network::EmberlineIdentityService> service;
};

// A click at one place, `times` over, each `gap` milliseconds after the one
// before and once the menus take input with their screen at rest (a screen
// still sliding in would take it where it was drawn): one place that is a
// button on each screen of a way, clicked until the way's end.
std::string settled_clicks(int times, int gap, std::string_view at) {
    std::string steps;
    for (int i = 0; i < times; ++i)
        steps += std::to_string(gap) + " wait menus\n0 click " + std::string(at) + "\n";
    return steps;
}

// A script's click at the middle of a rectangle in window pixels.
std::string click_in(const ui::Rect& r) {
    return "click " + std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2);
}

// A click at the middle of a main menu control (subpixels, 8 a window pixel
// in the 800 x 600 window).
std::string main_menu_click(frontend::MainMenuAction action) {
    const frontend::MainMenuModel menu;
    for (const frontend::MainMenuControl& control : menu.controls())
        if (control.action == action)
            return "click " + std::to_string((control.bounds.x + control.bounds.width / 2) / 8) +
                   " " + std::to_string((control.bounds.y + control.bounds.height / 2) / 8);
    return {};
}

// A click at the middle of a rectangle of the friends screen's layout
// (subpixels, 8 a window pixel in the 800 x 600 window).
std::string friends_click(const ui::Rect& r, std::int32_t dx = 0, std::int32_t dy = 0) {
    return "click " + std::to_string((r.x + r.width / 2) / 8 + dx) + " " +
           std::to_string((r.y + r.height / 2) / 8 + dy);
}

// The gates a walk's client opens once its window shows the screen: the
// sign-in form (after the boot screen) and the main menu, each with its
// buttons where they take clicks, the menu once it has come to rest (a click
// while it still came in was lost).
constexpr std::string_view form_drawn = "sign-in form drawn";
constexpr std::string_view menu_drawn = "main menu drawn";

// Gives `client` the gates form_drawn and menu_drawn.
void watch_the_way_in(WalkClient& client) {
    const ui::DrawList form =
        frontend::IdentityPresentation::build({}, {{WalkClient::width, WalkClient::height}, 1000});
    const ui::DrawList menu = frontend::MainMenuPresentation::build(
        frontend::MainMenuModel{}, {{WalkClient::width, WalkClient::height}, "Player", 1000});
    client.when_shown(std::string(form_drawn), "identity", [form](const testing::ScreenPicture& p) {
        return testing::draws_text(p, form, "SIGN IN");
    });
    client.when_shown(
        std::string(menu_drawn), "main_menu",
        [menu](const testing::ScreenPicture& p) {
            return testing::draws_text(p, menu, "JOIN_MATCH");
        },
        true);
}

// The sign-in screen's form once it is drawn: the username field has the
// focus; Tab moves to the password, Enter signs in. Then the main menu,
// once it is drawn.
std::string sign_in(const WalkClient& client, const Player& player) {
    return client.gates().hold(form_drawn) + "300 text " + player.name + "\n300 tap 43\n300 text " +
           player.password + "\n300 tap 40\n" + client.gates().hold(menu_drawn);
}

// From the main menu to the friends screen, each step once its screen takes
// input (at rest, no longer sliding in): what follows starts on the friends
// screen.
std::string into_friends(const WalkClient& client, const std::string& friends_tile) {
    return "0 wait menus\n0 " + friends_tile + "\n" + client.gates().hold("friends_lobby") +
           "0 wait menus\n";
}

// The friends screen as a client draws it on this tab for the friends the
// service delivers, in the service's order (as the client adapts them).
struct FriendsScreen {
    frontend::FriendsLobbyMenuModel model;
    ui::DrawList list;
    // The row of the named player on this tab (subpixels), if listed.
    std::optional<ui::Rect> row_of(const std::string& name) const {
        const frontend::FriendsLobbyLayout& l = model.layout();
        const std::int32_t row_height = l.friend_list.height / 9;
        const auto rows = model.visible_friend_indices();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (model.snapshot().friends[rows[i]].display_name == name)
                return ui::Rect{l.friend_list.x,
                                l.friend_list.y + row_height * static_cast<std::int32_t>(i),
                                l.friend_list.width, row_height};
        return std::nullopt;
    }
};

// `selected`: the player whose row the script clicked; `found`: the rows a
// search brought.
FriendsScreen friends_screen(const network::EmberlineSocialSnapshot& delivered,
                             const std::string& me, frontend::FriendsLobbyTab tab,
                             const std::string& selected = {},
                             std::vector<frontend::FriendsLobbyFriend> found = {}) {
    FriendsScreen screen;
    const auto now = std::chrono::steady_clock::now();
    screen.model.enter(now);
    screen.model.set_identity(me);
    screen.model.set_service_status(true, "");
    frontend::FriendsLobbySnapshot snapshot;
    for (const network::EmberlineSocialFriend& f : delivered.friends)
        snapshot.friends.push_back({f.legacy_id, f.nickname.empty() ? f.username : f.nickname,
                                    f.presence, f.friendship_status, f.direction,
                                    f.current_lobby_id, f.current_server_id});
    // The player's lobby as far as the buttons read it.
    if (const std::optional<network::EmberlineSocialLobby>& in = delivered.active_lobby)
        snapshot.lobby = frontend::FriendsLobby{in->id,        in->owner_id,    in->name, in->state,
                                                in->server_id, in->max_members, {}};
    screen.model.apply_snapshot(snapshot, now);
    if (!found.empty()) screen.model.set_search_results(std::move(found));
    screen.model.set_tab(tab);
    if (const std::optional<ui::Rect> row = screen.row_of(selected)) {
        const ui::Point middle{row->x + row->width / 2, row->y + row->height / 2};
        const auto later = now + 1s;
        screen.model.pointer_press(middle, later);
        (void)screen.model.pointer_release(middle, later);
        screen.model.pointer_move(std::nullopt);
    }
    screen.list = frontend::FriendsLobbyPresentation{}.build(
        screen.model, {static_cast<std::int32_t>(WalkClient::width),
                       static_cast<std::int32_t>(WalkClient::height), 1000});
    return screen;
}

// A text of the draw list inside a rectangle (subpixels) is drawn there.
bool draws_text_in(const testing::ScreenPicture& picture, const ui::DrawList& list,
                   std::string_view shown, const ui::Rect& within) {
    for (const ui::DrawCommand& command : list.commands()) {
        const auto* t = std::get_if<ui::TextDrawCommand>(&command);
        if (t == nullptr || t->text.find(shown) == std::string::npos) continue;
        const float cx = t->rect.x + t->rect.width / 2;
        const float cy = t->rect.y + t->rect.height / 2;
        if (cx * 8 < static_cast<float>(within.x) ||
            cx * 8 > static_cast<float>(within.x + within.width) ||
            cy * 8 < static_cast<float>(within.y) ||
            cy * 8 > static_cast<float>(within.y + within.height))
            continue;
        ui::DrawList one;
        one.push(*t);
        return testing::draws_text(picture, one, t->text);
    }
    return false;
}

// The pixels inside a rectangle of window pixels whose colour is this one's
// in another light: the same shares of red, green and blue (within
// `tolerance`), no darker than `darkest` in sum.
int pixels_like(const testing::ScreenPicture& picture, const ui::Rect& within,
                std::array<int, 3> colour, double tolerance = 0.05, int darkest = 120) {
    const auto shares = [](int r, int g, int b) {
        const double sum = std::max(1, r + g + b);
        return std::array<double, 3>{r / sum, g / sum, b / sum};
    };
    const std::array<double, 3> wanted = shares(colour[0], colour[1], colour[2]);
    int found = 0;
    for (std::int32_t y = within.y; y < within.y + within.height; ++y)
        for (std::int32_t x = within.x; x < within.x + within.width; ++x) {
            const auto [r, g, b] = picture.at(x, y);
            const std::array<double, 3> seen = shares(r, g, b);
            found += r + g + b >= darkest && std::abs(seen[0] - wanted[0]) <= tolerance &&
                     std::abs(seen[1] - wanted[1]) <= tolerance &&
                     std::abs(seen[2] - wanted[2]) <= tolerance;
        }
    return found;
}

// A text of a screen's draw list whose rectangle (window pixels) lies inside
// `within` is drawn there.
bool draws_text_within(const testing::ScreenPicture& picture, const ui::DrawList& list,
                       std::string_view shown, const ui::Rect& within) {
    for (const ui::DrawCommand& command : list.commands()) {
        const auto* t = std::get_if<ui::TextDrawCommand>(&command);
        if (t == nullptr || !testing::names_text(t->text, shown)) continue;
        if (t->rect.x < within.x || t->rect.y < within.y ||
            t->rect.x + t->rect.width > within.x + within.width ||
            t->rect.y + t->rect.height > within.y + within.height)
            continue;
        ui::DrawList one;
        one.push(*t);
        return testing::draws_text(picture, one, shown);
    }
    return false;
}

// Where a followed player's rig lies in the window of a spectator who
// follows it: the class's body parts as the client builds them, placed as
// the client places them around the player's position (legs a quarter cell
// to either side, turned any way about the upright axis), seen by the chase
// camera at yaw and pitch 0 (behind the player, its eye lifted half a cell)
// through the world view's projection.
struct RigFrame {
    bool found = false;
    std::string error;
    ui::Rect window_rect;       // the whole rig
    ui::Rect head_rect;         // the middle of its head
    std::array<int, 3> skin{};  // the most common colour of the class's head
};

RigFrame followed_rig_frame(const fs::path& asset_root, std::uint8_t class_id = 0) {
    RigFrame frame;
    const world::ClassModelLoadResult loaded = world::load_class_models(
        asset_root, class_id, {92, 174, 74, 255}, 1, std::nullopt, nullptr, nullptr);
    if (!loaded.set) {
        frame.error = loaded.error;
        return frame;
    }
    const world::ClassModelSet& set = *loaded.set;
    // Boxes in the character's frame: radius about the upright axis, and the
    // top and bottom (z grows downwards).
    struct Box {
        double radius = 0, top = 1e9, bottom = -1e9;
    };
    const auto box_of =
        [](std::initializer_list<std::pair<const world::ChunkMesh*, double>> parts) {
            Box box;
            for (const auto& [mesh, shift] : parts)
                for (const world::ChunkVertex& v : mesh->vertices) {
                    box.radius =
                        std::max(box.radius, std::hypot(v.position[0] + shift, v.position[1]));
                    box.top = std::min<double>(box.top, v.position[2]);
                    box.bottom = std::max<double>(box.bottom, v.position[2]);
                }
            return box;
        };
    const Box whole = box_of(
        {{&set.head, 0.0}, {&set.torso, 0.0}, {&set.leg_left, 0.25}, {&set.leg_right, -0.25}});
    Box head = box_of({{&set.head, 0.0}});
    // The middle of the head: half its height and half its width.
    const double head_middle = (head.top + head.bottom) / 2;
    head = {head.radius / 2, head_middle - (head.bottom - head.top) / 4,
            head_middle + (head.bottom - head.top) / 4};

    const world::Vec3 focus{256.0, 256.0, 100.0};
    world::Vec3 eye = frontend::chase_camera_eye(nullptr, focus, 0.0, 0.0);
    eye.y += 0.5;
    const render::WorldCameraBasis basis = render::world_camera_basis(0.0, 0.0);
    const double fov = frontend::world_field_of_view(false, true, 0.0);
    const double scale = (WalkClient::height / 2.0) / std::tan(fov * std::numbers::pi / 360.0);
    const auto window_rect = [&](const Box& b) {
        double left = 1e9, right = -1e9, up = 1e9, down = -1e9;
        for (const double x : {-b.radius, b.radius})
            for (const double y : {-b.radius, b.radius})
                for (const double z : {b.top, b.bottom}) {
                    const std::array<double, 3> d{focus.x + x - eye.x, focus.y + y - eye.y,
                                                  focus.z + z - eye.z};
                    const auto dot = [&](const std::array<double, 3>& axis) {
                        return d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2];
                    };
                    const double depth = dot(basis.forward);
                    const double sx = WalkClient::width / 2.0 + dot(basis.right) / depth * scale;
                    const double sy = WalkClient::height / 2.0 - dot(basis.up) / depth * scale;
                    left = std::min(left, sx);
                    right = std::max(right, sx);
                    up = std::min(up, sy);
                    down = std::max(down, sy);
                }
        return ui::Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(up),
                        static_cast<std::int32_t>(right - left),
                        static_cast<std::int32_t>(down - up)};
    };
    frame.window_rect = window_rect(whole);
    frame.head_rect = window_rect(head);
    std::map<std::array<int, 3>, int> colours;
    for (const world::ChunkVertex& v : set.head.vertices)
        ++colours[{v.color0[0], v.color0[1], v.color0[2]}];
    for (const auto& [colour, count] : colours)
        if (count > colours[frame.skin]) frame.skin = colour;
    frame.found = true;
    return frame;
}

// The gates of the walks' input scripts (testing::ScriptGates), each opened
// once the screen the next click is meant for shows and has come to rest, as
// a player looks before clicking.
class ScreenGates {
public:
    // A screen that moves of itself (a turning preview, a glowing button)
    // never comes to rest; the others are clicked only once they have.
    enum class Rest : std::uint8_t { awaited, moving };
    using Ready = std::function<bool(const std::string&, const testing::ScreenPicture&)>;

    explicit ScreenGates(fs::path folder) : files(std::move(folder)) {}

    // The script's lines that wait for the gate, then for the client's menus
    // to take input: a screen the test saw at rest may not yet take a click
    // on a loaded machine, and a click it does not take is lost.
    std::string await(const std::string& gate) const { return files.hold(gate) + "0 wait menus\n"; }
    void open(const std::string& gate) const { files.open(gate); }

    // Opens the gate once `ready` holds for the client's output and window
    // and, unless the screen moves of itself, the window has come to rest: a
    // screen takes no click while it slides in, so its picture must have
    // stayed (all but) the same for half a second, longer than a frame takes
    // on a loaded machine. The last picture is written under the gate's name,
    // once the gate is open: the client goes on while it is written.
    ::testing::AssertionResult open_when(WalkClient& client, const std::string& gate,
                                         const Ready& ready, Rest rest = Rest::awaited) const {
        std::optional<testing::ScreenPicture> last;
        auto unchanged_since = std::chrono::steady_clock::now();
        const bool held = client.shot_until(
            gate,
            [&](const testing::ScreenPicture& p) {
                const auto now = std::chrono::steady_clock::now();
                // The match's map turns behind the loading and choosing
                // screens, at the window's edges and faintly through their
                // panels, while a screen that slides in moves across the
                // whole window: a border of 40 pixels is left out.
                if (!last || testing::pictures_differ(*last, p, 40, 400)) unchanged_since = now;
                last = p;
                const bool shown = ready(client.err(), p) &&
                                   (rest == Rest::moving || now - unchanged_since >= 500ms);
                if (shown) open(gate);
                return shown;
            },
            step_limit);
        if (!held)
            return ::testing::AssertionFailure()
                   << "the screen of the gate " << gate << " did not come:\n"
                   << client.err();
        return ::testing::AssertionSuccess();
    }

private:
    testing::ScriptGates files;
};

// Whether the client has shown the screen since the position `from` of its
// standard error.
bool shown_since(const std::string& err, const std::string& screen, std::size_t from = 0) {
    for (std::size_t at = err.find("[nav] ", from); at != std::string::npos;
         at = err.find("[nav] ", at + 1))
        if (testing::nav_screen_at(err, at) == screen) return true;
    return false;
}

// The way from the sign-in form into the listed match, as the client draws
// its screens in the 800 x 600 window: the form, the main menu, JOIN MATCH,
// SERVER BROWSER, the listed match's row, CONNECT and the loading screen's
// START; then the first team choice.
struct JoinRoute {
    JoinRoute() {
        const platform::WindowExtent extent{WalkClient::width, WalkClient::height};
        const ui::PixelExtent pixels{static_cast<std::int32_t>(extent.width),
                                     static_cast<std::int32_t>(extent.height)};
        form = frontend::IdentityPresentation::build(frontend::IdentityMenuModel{}, {extent, 1000});
        join =
            frontend::JoinMatchPresentation{}.build(frontend::JoinMatchMenuModel{}, {pixels, 1000});
        frontend::ServerBrowserEntry listed;
        listed.name = "Stand-in match";
        listed.players = 4;
        listed.max_players = 16;
        listed.map = "AncientEgypt";
        listed.host = "127.0.0.1";
        listed.port = 27015;
        browser = walk::browser_with(frontend::ServerBrowserSource::internet, listed);
        frontend::ChangeTeamMenuModel teams;
        frontend::ChangeTeamServerState joining;
        joining.joining = true;
        joining.spectators_allowed = true;
        teams.configure(joining);
        team_screen = frontend::ChangeTeamPresentation{}.build(teams, pixels);
    }

    static ui::DrawList menu_of(const Player& player) {
        return frontend::MainMenuPresentation::build(
            frontend::MainMenuModel{},
            {{WalkClient::width, WalkClient::height}, player.name, 1000});
    }
    static std::string team_click(frontend::ChangeTeamAction team) {
        return click_in(frontend::ChangeTeamMenuModel::bounds(team, true));
    }

    // The script's sign-in: the username field, the name, Tab, the password
    // and Enter.
    std::string sign_in(const ScreenGates& gates, const std::string& who,
                        const Player& player) const {
        return gates.await(who + "_form") + "0 " +
               click_in(frontend::IdentityMenuModel::username_bounds()) + "\n300 text " +
               player.name + "\n300 tap 43\n300 text " + player.password + "\n300 tap 40\n";
    }
    ::testing::AssertionResult signed_in(const ScreenGates& gates, WalkClient& client,
                                         const std::string& who) const {
        return gates.open_when(client, who + "_form", [&](const std::string& err, const auto& p) {
            return shown_since(err, "identity") && testing::draws_text(p, form, "SIGN IN");
        });
    }

    // The script's way from the main menu to the loading screen's START.
    std::string into_match(const ScreenGates& gates, const std::string& who) const {
        const std::optional<ui::DrawRect> row = testing::text_rect(browser.front(), listed_name);
        return gates.await(who + "_menu_again") + "0 " +
               main_menu_click(frontend::MainMenuAction::join_match) + "\n" +
               gates.await(who + "_join") + "0 " + testing::click_on(join, "SERVER_BROWSER") +
               "\n" + gates.await(who + "_browser") + "0 click " +
               (row ? testing::centre_of(*row) : std::string("0 0")) + "\n" +
               gates.await(who + "_row") + "0 " + testing::click_on(browser.back(), "CONNECT") +
               "\n" + gates.await(who + "_loaded") + "0 " + click_in(start_button) + "\n";
    }
    // Opens that way's gates, each once its screen shows (after the position
    // `from` of the client's standard error), up to the team choice; or only
    // those from the gate `first_gate` to `last_gate` ("_menu_again",
    // "_join", "_browser", "_row", "_loaded").
    ::testing::AssertionResult walked_in(const ScreenGates& gates, WalkClient& client,
                                         const std::string& who, const Player& player,
                                         std::size_t from,
                                         std::string_view first_gate = "_menu_again",
                                         std::string_view last_gate = "_loaded") const {
        bool walking = false;
        const ui::DrawList menu = menu_of(player);
        using Rest = ScreenGates::Rest;
        for (const auto& [gate, ready, rest] :
             std::initializer_list<std::tuple<std::string, ScreenGates::Ready,
                                              Rest>>{{"_menu_again",
                                                      [&](const std::string&err, const auto&p) {
                                                          return shown_since(err, "main_menu",
                                                                             from) &&
                                                                 testing::draws_text(p, menu,
                                                                                     "JOIN_MATCH");
                                                      },
                                                      Rest::awaited},
                                                     {"_join",
                                                      [&](const std::string&err, const auto&p) {
                                                          return shown_since(err, "join_match",
                                                                             from) &&
                                                                 testing::draws_text(
                                                                     p, join, "SERVER_BROWSER");
                                                      },
                                                      Rest::awaited},
                                                     {"_browser",
                                                      [&](const std::string&err, const auto&p) {
                                                          return shown_since(err, "server_browser",
                                                                             from) &&
                                                                 testing::draws_text(
                                                                     p, browser.front(),
                                                                     listed_name);
                                                      },
                                                      Rest::awaited},
                                                     // Selected, the row's map is shown in the
                                                     // details beside the list.
                                                     {"_row",
                                                      [&](const std::string&, const auto&p) {
                                                          return draws_text_within(
                                                              p, browser.back(), "AncientEgypt",
                                                              {530, 120, 220, 45});
                                                      },
                                                      Rest::awaited},
                                                     // START drawn pressable: the map has
                                                     // loaded.
                                                     {"_loaded",
                                                      [&](const std::string&err, const auto&) {
                                                          return testing::loading_start_ready(err,
                                                                                              from);
                                                      },
                                                      Rest::moving}}) {
            walking = walking || gate == first_gate;
            if (!walking) continue;
            if (::testing::AssertionResult held = gates.open_when(client, who + gate, ready, rest);
                !held)
                return held;
            if (gate == last_gate) break;
        }
        return ::testing::AssertionSuccess();
    }
    // The team choice while joining, at rest.
    ::testing::AssertionResult choosing_team(const ScreenGates& gates, WalkClient& client,
                                             const std::string& gate, std::size_t from) const {
        return gates.open_when(client, gate, [&](const std::string& err, const auto& p) {
            return shown_since(err, "change_team", from) &&
                   testing::draws_text(p, team_screen, "SPECTATE");
        });
    }

    static constexpr std::string_view listed_name = "Stand-in match";
    // The loading screen's START.
    static constexpr ui::Rect start_button{492, 449, 246, 58};
    ui::DrawList form;
    ui::DrawList join;
    std::vector<ui::DrawList> browser;
    ui::DrawList team_screen;
};

// Ends the online service of the world alone, as a service dies under its
// clients (the relay and the match play on); whether it was found.
bool stop_service(const testing::StandInWorld& world) {
    bool stopped = false;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string command{std::istreambuf_iterator<char>(in), {}};
        if (command.find("https_server.py") != std::string::npos &&
            command.find(world.folder_path().string()) != std::string::npos)
            stopped = ::kill(std::stoi(pid), SIGTERM) == 0 || stopped;
    }
    return stopped;
}

// The pause menu's DISCONNECT.
const ui::Rect disconnect_button =
    frontend::PauseMenuModel::action_bounds(frontend::PauseMenuAction::disconnect);

// The class cards' SELECT.
constexpr ui::Rect select_button{603, 464, 116, 34};

// Where the inventory document draws its controls in the 800 x 600 window:
// the shipped document and sheet laid out as the client lays them out, with
// the program's own fonts, over the collection the service answers. A click
// here moves the document from page to page as the player's does, so each
// place is read from the page the client shows at that step.
class InventoryPlaces {
public:
    InventoryPlaces(const fs::path& program, const nlohmann::json& snapshot) {
        static int window_token = 0;  // a recording renderer needs no window
        render::UiRendererConfig config;
        config.native_window = &window_token;
        config.drawable_extent = {WalkClient::width, WalkClient::height};
        config.asset_root = program / "assets" / "original";
        config.shader_root = program / "shaders";
        config.record_only = true;
        if (!renderer.initialize(config)) {
            failure = "the recording renderer: " + std::string(renderer.last_error());
            return;
        }
        view = std::make_unique<frontend::InventoryView>(renderer, config.asset_root, nullptr);
        if (!view->ready()) {
            failure = "the inventory document: " + std::string(view->error());
            return;
        }
        try {
            answer = frontend::parse_inventory_snapshot(snapshot);
        } catch (const std::exception& e) {
            failure = std::string("the service's collection: ") + e.what();
            return;
        }
        model.complete(answer);
        frame();
    }

    // Empty while the places can be read; else what failed.
    const std::string& error() const { return failure; }
    const frontend::InventoryData& collection() const { return answer; }

    // The service's answer after an opening or an equipping, as the client
    // takes it: the collection changed, its revision counts on.
    void answered(frontend::InventoryData changed) {
        changed.inventory_revision = std::to_string(std::stoull(answer.inventory_revision) + 1);
        answer = std::move(changed);
        model.complete(answer);
        frame();
    }
    // The award of an opening, shown over the page until CONTINUE.
    void reveal(const frontend::InventoryOpening& opening) {
        model.reveal = opening;
        frame();
    }

    // The border box of the control with this action (or of the element
    // with another attribute of this value) on the page shown, in window
    // pixels; empty when the page has none.
    std::optional<ui::Rect> place(std::string_view action,
                                  std::string_view attribute = "action") const {
        const ui::Element* found = find(view->state().document, action, attribute);
        if (found == nullptr) return std::nullopt;
        const ui::BoxRect& b = found->box.border;
        return ui::Rect{
            static_cast<std::int32_t>(std::ceil(b.x)), static_cast<std::int32_t>(std::ceil(b.y)),
            static_cast<std::int32_t>(b.width) - 1, static_cast<std::int32_t>(b.height) - 1};
    }
    // What the control with this action reads.
    std::string label(std::string_view action) const {
        const ui::Element* found = find(view->state().document, action);
        return found == nullptr ? std::string() : found->get_inner_rml();
    }
    // The lines of the texts shown inside the control, in window pixels.
    std::vector<ui::TextRun> lines(std::string_view action) const {
        std::vector<ui::TextRun> runs;
        if (const ui::Element* found = find(view->state().document, action)) texts(*found, runs);
        return runs;
    }

    // The script's click at the middle of the control, and the same click
    // given to the laid-out document so that it shows the next page.
    std::string click(std::string_view action) {
        const std::optional<ui::Rect> at = place(action);
        if (!at) {
            failure = "no control \"" + std::string(action) + "\" on the inventory's page";
            return "0 quit";
        }
        const int x = at->x + at->width / 2;
        const int y = at->y + at->height / 2;
        view->pointer_move({x, y});
        view->pointer_button(true);
        view->pointer_button(false);
        view->take_action();
        frame();
        return "click " + std::to_string(x) + " " + std::to_string(y);
    }

private:
    void frame() {
        view->prepare(model, false, 1.0F);
        if (renderer.begin_frame()) {
            view->draw();
            renderer.end_frame();
        }
        view->prepare(model, false, 1.0F);
    }
    static const ui::Element* find(const ui::Element* from, std::string_view value,
                                   std::string_view attribute = "action") {
        if (!from->displayed()) return nullptr;
        if (!from->is_text() && from->get_attribute(attribute) == value) return from;
        for (const auto& child : from->children)
            if (const ui::Element* found = find(child.get(), value, attribute)) return found;
        return nullptr;
    }
    static void texts(const ui::Element& node, std::vector<ui::TextRun>& out) {
        out.insert(out.end(), node.runs.begin(), node.runs.end());
        for (const auto& child : node.children)
            if (child->displayed()) texts(*child, out);
    }

    render::UiRenderer renderer;
    std::unique_ptr<frontend::InventoryView> view;
    frontend::InventoryMenuModel model;
    frontend::InventoryData answer;
    std::string failure;
};

// The steps from an opening's reveal to its award's equip button, the
// script's clicks after their gates: CONTINUE, COLLECTION once the service's
// answer (the crate gone, the award owned) is in, the filter to OWNED and
// the one card; where the equip button `equip` stands then.
std::optional<ui::Rect> to_the_award(InventoryPlaces& places,
                                     const frontend::InventoryOpening& opening,
                                     frontend::InventoryData opened, std::string_view equip,
                                     std::vector<std::pair<std::string, std::string>>& clicks) {
    places.reveal(opening);
    clicks.emplace_back("ada_opened", places.click("continue"));
    for (frontend::InventoryCosmetic& item : opened.cosmetics)
        item.owned = item.owned || item.id == opening.cosmetic_id;
    places.answered(std::move(opened));
    clicks.emplace_back("ada_revealed", places.click("section:0"));
    clicks.emplace_back("ada_collection", places.click("owned"));
    clicks.emplace_back("ada_owned", places.click("item:0"));
    return places.place(equip);
}

// The inventory page the client said it shows last, as its view lists it
// ("ACCOUNT LEVEL 2, 150 / 1000 XP: back section:0* ... item:0*(OWNED) ...
// open- ..."): the account's level and experience, then each control shown
// by its action, "*" after a selected or active one, "-" after a disabled
// one and a card's state after it.
struct InventoryPage {
    explicit InventoryPage(const std::string& err) {
        constexpr std::string_view said = "[inventory] ";
        const std::size_t at = err.rfind(said);
        const std::size_t end = at == std::string::npos ? at : err.find('\n', at);
        if (end == std::string::npos) return;
        const std::string line = err.substr(at + said.size(), end - at - said.size());
        const std::size_t colon = line.find(':');
        account = line.substr(0, colon);
        std::istringstream words(colon == std::string::npos ? "" : line.substr(colon + 1));
        for (std::string word; words >> word;)
            controls.push_back(word);
    }
    // The control shown just so, whatever its card's state: "open" offered,
    // "crate:2*" selected.
    bool has(std::string_view control) const {
        return std::ranges::any_of(controls, [&](std::string_view shown) {
            return shown.substr(0, shown.find('(')) == control;
        });
    }
    // A control of this action shown at all.
    bool lists(std::string_view action) const {
        return std::ranges::any_of(
            controls, [&](std::string_view shown) { return action_of(shown) == action; });
    }
    // The state its card of this action reads ("OWNED", "EQUIPPED"); empty
    // for no such card.
    std::string state_of(std::string_view action) const {
        for (const std::string& shown : controls)
            if (const std::size_t open = shown.find('(');
                open != std::string::npos && shown.ends_with(')') && action_of(shown) == action)
                return shown.substr(open + 1, shown.size() - open - 2);
        return {};
    }
    // The action of a control as listed, its marks and state left out.
    static std::string_view action_of(std::string_view shown) {
        shown = shown.substr(0, shown.find('('));
        return shown.substr(0, shown.find_last_not_of("*-") + 1);
    }
    // The account loaded: some experience towards its next level.
    bool has_experience() const {
        long long xp = 0;
        long long next = 0;
        const std::size_t comma = account.find(", ");
        return comma != std::string::npos &&
               std::sscanf(account.c_str() + comma + 2, "%lld / %lld", &xp, &next) == 2 && xp > 0 &&
               next > 0;
    }

    std::string account;
    std::vector<std::string> controls;
};

// The collection page is shown: its tab active and the owned-items filter
// the crates page has none of.
bool collection_shown(const InventoryPage& page) {
    return page.has("section:0*") && page.lists("owned");
}

// Where a walk writes its pictures: QUARRION_SCREENSHOT_DIR when it is set.
fs::path screenshot_folder(testing::TempDir& temp) {
    if (const char* chosen = std::getenv("QUARRION_SCREENSHOT_DIR")) return chosen;
    return temp.make_dir("screens");
}

// The HUD's score box in the 800 x 600 window, and the HUD it is read from.
std::pair<ui::DrawList, ui::Rect> hud_score_box() {
    frontend::GameHudModel hud;
    hud.set_player_score(0, true);
    frontend::GameHudPresentationContext at_scale_one;
    at_scale_one.extent = {WalkClient::width, WalkClient::height};
    ui::DrawList list = frontend::GameHudPresentation{}.build(hud, at_scale_one);
    ui::Rect box{};
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* t = std::get_if<ui::TextDrawCommand>(&command);
            t && t->text.find("Score: 0") != std::string::npos) {
            box = {static_cast<std::int32_t>(t->rect.x * 8),
                   static_cast<std::int32_t>(t->rect.y * 8),
                   static_cast<std::int32_t>(t->rect.width * 8),
                   static_cast<std::int32_t>(t->rect.height * 8)};
            break;
        }
    return {std::move(list), box};
}

// The stand-in world in the folder `program`, started on a thread of its own
// while the walk lays out its other client: the world is ready when the
// future is.
std::future<std::unique_ptr<testing::StandInWorld>> start_world(
    fs::path program, testing::StandInWorld::Steam steam) {
    return std::async(std::launch::async, [program = std::move(program), steam] {
        return std::make_unique<testing::StandInWorld>(testing::StandInWorld::Scheme::https, steam,
                                                       program);
    });
}

class PairWalk : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (Xvfb)";
        shots = screenshot_folder(temp);
        first = std::make_unique<WalkClient>("ada", shots);
        // The world in the first client's folder, whose server bundle has the
        // maps its listed match plays, as run.sh has it; it starts while the
        // second client is laid out (each client's display stays with this
        // thread).
        auto world_started = start_world(first->program(), testing::StandInWorld::Steam::off);
        second = std::make_unique<WalkClient>("bram", shots);
        watch_the_way_in(*first);
        watch_the_way_in(*second);
        world = world_started.get();
        // Both at once: each registration waits on the service's hashing of
        // its password. A walk without its players fails here, at once.
        std::future<Player> bram_registered = std::async(
            std::launch::async, [this] { return registered("bram_walk", "copper-valley-2208"); });
        ada = registered("ada_walk", "lantern-ridge-4711");
        bram = bram_registered.get();
        ASSERT_FALSE(ada.account.legacy_id.empty() || bram.account.legacy_id.empty())
            << "both players are registered";
        std::printf("[walk %6.1f s] the world is ready, both players registered\n",
                    testing::walk_seconds());
    }

    void TearDown() override {
        std::string written;
        const std::vector<testing::ProcessResult> ended =
            testing::finish_together({first.get(), second.get()});
        for (std::size_t i = 0; i < ended.size(); ++i) {
            written += ended[i].out + ended[i].err;
            if (HasFailure()) ADD_FAILURE() << (i == 0 ? "ada" : "bram") << ":\n" << ended[i].err;
        }
        std::printf("[walk %6.1f s] both clients have ended\n", testing::walk_seconds());
        if (world) {
            if (HasFailure()) ADD_FAILURE() << world->logs();
            // No secret handed out reaches the world's logs or the clients'
            // output.
            std::set<std::string> secrets = {ada.password, bram.password};
            std::ifstream relay(world->folder_path() / "relay.secret");
            std::string relay_secret;
            if (std::getline(relay, relay_secret)) secrets.insert(relay_secret);
            EXPECT_TRUE(testing::leaked_secrets(secrets, world->logs() + written).empty())
                << "a secret reached the world's logs or a client's output";
        }
        // The world lives in the first client's folder: it stops first.
        world.reset();
        first.reset();
        second.reset();
        std::printf("[walk %6.1f s] the world and the clients' folders are gone\n",
                    testing::walk_seconds());
    }

    Player registered(const std::string& name, const std::string& password) {
        Player player{name, password, {}, nullptr};
        network::EmberlineIdentityConfig config = world->identity(temp.make_dir(name));
        // The walk's own requests wait longer than a client's: on a loaded
        // machine the service's first answers (a password hashed, a first
        // TLS handshake) have taken more than the client's five seconds.
        config.timeout = 30s;
        config.secrets = std::make_shared<network::MemorySecretStore>();
        player.service = std::make_unique<network::EmberlineIdentityService>(std::move(config));
        const network::EmberlineAuthResult made = player.service->register_account(name, password);
        EXPECT_TRUE(made.account) << made.error << " " << made.message;
        if (made.account) player.account = *made.account;
        return player;
    }

    // What the service delivers to a player's social sync.
    static network::EmberlineSocialSnapshot delivered(const Player& player) {
        network::EmberlineSocialRequest request;
        request.operation_id = 1;
        return player.service->social_request(request, std::stop_token{}).snapshot;
    }

    // The friendship of two players as the service holds it, from `asker`'s
    // side.
    static std::string friendship(const Player& asker, const Player& other) {
        for (const network::EmberlineSocialFriend& f : delivered(asker).friends)
            if (f.legacy_id == other.account.legacy_id)
                return f.friendship_status + (f.direction.empty() ? "" : "/" + f.direction);
        return "none";
    }

    // The friend `other` as the service delivers it to `asker`.
    static network::EmberlineSocialFriend friend_of(const Player& asker, const Player& other) {
        for (const network::EmberlineSocialFriend& f : delivered(asker).friends)
            if (f.legacy_id == other.account.legacy_id) return f;
        return {};
    }

    // Makes two players friends at the service, as the friends screen does.
    static void befriend(const Player& asker, const Player& other) {
        for (auto [from, to, action] :
             {std::tuple{&asker, &other, "request"}, std::tuple{&other, &asker, "accept"}}) {
            network::EmberlineSocialRequest request;
            request.operation_id = 1;
            request.kind = network::EmberlineSocialRequestKind::friend_action;
            request.write = true;
            request.action = action;
            request.target = to->account.legacy_id;
            const network::EmberlineSocialResult done =
                from->service->social_request(request, std::stop_token{});
            EXPECT_TRUE(done.error.empty()) << action << ": " << done.error << " " << done.message;
        }
    }

    bool eventually(const std::function<bool()>& holds, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!holds()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(250ms);  // the service is asked, nothing to wait on
        }
        return true;
    }

    // Whether `client`'s friends screen, drawn as `picked` shows it, comes to
    // offer `label` on its primary button; the picture is kept as `shot`.
    bool offers(WalkClient& client, const std::string& shot, const FriendsScreen& picked,
                const std::string& label) {
        const ui::Rect button = frontend::FriendsLobbyLayout{}.primary_button;
        return client.shot_until(
            shot,
            [&](const testing::ScreenPicture& p) {
                return draws_text_in(p, picked.list, label, button);
            },
            step_limit);
    }

    testing::TempDir temp;
    fs::path shots;
    std::unique_ptr<testing::StandInWorld> world;
    Player ada;
    Player bram;
    std::unique_ptr<WalkClient> first;
    std::unique_ptr<WalkClient> second;
};

TEST_F(PairWalk, AFriendRequestSentByOneAndAcceptedByTheOtherListsEachOnBothScreens) {
    const frontend::FriendsLobbyLayout layout;
    const std::string friends_tile = main_menu_click(frontend::MainMenuAction::friends);
    ASSERT_FALSE(friends_tile.empty());
    // Ada finds Bram by name (the search's one row) and asks.
    const ui::Rect first_row{layout.friend_list.x, layout.friend_list.y, layout.friend_list.width,
                             layout.friend_list.height / 9};
    // She picks the row once her screen draws it, and asks once the button
    // offers ADD FRIEND.
    std::string ada_script = sign_in(*first, ada);
    ada_script += into_friends(*first, friends_tile);
    ada_script += "0 " + friends_click(layout.search_field) + "\n";
    ada_script += "300 text " + bram.name + "\n300 tap 40\n";
    ada_script +=
        first->gates().hold("bram_found") + "0 wait menus\n0 " + friends_click(first_row) + "\n";
    ada_script += first->gates().hold("add_offered") + "0 wait menus\n0 " +
                  friends_click(layout.primary_button) + "\n";
    ada_script += "600000 quit\n";
    first->start(ada_script, world->all_variables());

    // Bram, started beside her, signs in and opens REQUESTS, where her
    // request comes after those he already holds: he picks its row once the
    // tab's picture shows it (with nothing picked the button would create a
    // lobby of his own) and accepts it once the button offers ACCEPT
    // REQUEST; then the friends tab once the service holds the friendship.
    const ui::Rect tab{layout.tabs.x, layout.tabs.y, layout.tabs.width / 3, layout.tabs.height};
    network::EmberlineSocialSnapshot with_hers = delivered(bram);
    with_hers.friends.push_back(
        {ada.account.legacy_id, {}, {}, ada.name, "online", "pending", "incoming", {}, {}});
    const std::optional<ui::Rect> request_row =
        friends_screen(with_hers, bram.account.legacy_id, frontend::FriendsLobbyTab::requests)
            .row_of(ada.name);
    ASSERT_TRUE(request_row);
    std::string bram_script = sign_in(*second, bram);
    bram_script += into_friends(*second, friends_tile);
    bram_script += "500 " + friends_click(tab, tab.width / 8) + "\n";
    bram_script += second->gates().hold("request_seen") + "0 wait menus\n0 " +
                   friends_click(*request_row) + "\n";
    bram_script += second->gates().hold("accept_offered") + "0 wait menus\n0 " +
                   friends_click(layout.primary_button) + "\n";
    bram_script +=
        second->gates().hold("accepted") + "0 wait menus\n0 " + friends_click(tab) + "\n";
    bram_script += "600000 quit\n";
    second->start(bram_script, world->all_variables());
    ASSERT_TRUE(first->wait_for("[nav] friends_lobby\n", step_limit)) << first->err();
    // Her search's one row, Bram, and then ADD FRIEND.
    const std::vector<frontend::FriendsLobbyFriend> found{
        {bram.account.legacy_id, bram.name, "online", "search", {}, {}, {}}};
    const FriendsScreen searched =
        friends_screen({}, ada.account.legacy_id, frontend::FriendsLobbyTab::friends, {}, found);
    ASSERT_TRUE(first->shot_until(
        "bram_found",
        [&](const testing::ScreenPicture& p) {
            return draws_text_in(p, searched.list, bram.name, first_row);
        },
        step_limit))
        << "Ada's search finds Bram\n"
        << first->err();
    first->gates().open("bram_found");
    ASSERT_TRUE(offers(*first, "add_offered",
                       friends_screen({}, ada.account.legacy_id, frontend::FriendsLobbyTab::friends,
                                      bram.name, found),
                       "ADD FRIEND"))
        << "Bram's row offers ADD FRIEND\n"
        << first->err();
    first->gates().open("add_offered");
    ASSERT_TRUE(eventually([&] { return friendship(bram, ada) == "pending/incoming"; }, 60s))
        << "Bram holds Ada's request: " << friendship(bram, ada);

    // Her request on Bram's REQUESTS tab, as the service delivers it.
    const FriendsScreen requests = friends_screen(delivered(bram), bram.account.legacy_id,
                                                  frontend::FriendsLobbyTab::requests);
    const std::optional<ui::Rect> ada_row = requests.row_of(ada.name);
    ASSERT_TRUE(ada_row) << "Ada's request is on Bram's REQUESTS tab";
    ASSERT_EQ(ada_row->y, request_row->y) << "her row is the one his script clicks";
    ASSERT_TRUE(second->wait_for("[nav] friends_lobby\n", step_limit)) << second->err();
    EXPECT_TRUE(second->shot_until(
        "friend_request_incoming",
        [&](const testing::ScreenPicture& p) {
            return draws_text_in(p, requests.list, ada.name, *ada_row) &&
                   draws_text_in(p, requests.list, "INCOMING", *ada_row);
        },
        30s))
        << "Bram's REQUESTS tab shows Ada's request on its row";
    second->gates().open("request_seen");
    const FriendsScreen picked = friends_screen(delivered(bram), bram.account.legacy_id,
                                                frontend::FriendsLobbyTab::requests, ada.name);
    ASSERT_TRUE(offers(*second, "accept_offered", picked, "ACCEPT REQUEST"))
        << "Ada's request offers ACCEPT REQUEST\n"
        << second->err();
    second->gates().open("accept_offered");
    ASSERT_TRUE(eventually([&] { return friendship(ada, bram) == "accepted"; }, 60s))
        << "the service holds the friendship: " << friendship(ada, bram);
    second->gates().open("accepted");

    // Each friends tab lists the other as an online friend.
    // Ada's row of Bram is still the one she picked.
    for (auto [client, me, other, picked] :
         {std::tuple{first.get(), &ada, &bram, bram.name},
          std::tuple{second.get(), &bram, &ada, std::string()}}) {
        const FriendsScreen friends = friends_screen(delivered(*me), me->account.legacy_id,
                                                     frontend::FriendsLobbyTab::friends, picked);
        const std::optional<ui::Rect> row = friends.row_of(other->name);
        ASSERT_TRUE(row) << other->name << " is on " << me->name << "'s friends tab";
        EXPECT_TRUE(client->shot_until(
            "friends_list",
            [&, other = other](const testing::ScreenPicture& p) {
                return draws_text_in(p, friends.list, other->name, *row) &&
                       draws_text_in(p, friends.list, "ONLINE", *row);
            },
            30s))
            << me->name << "'s friends list shows " << other->name << " online";
    }
}

TEST_F(PairWalk, AnOnlineLobbyChatsAndItsStartTakesBothPlayersIntoTheOwnersHostedMatch) {
    befriend(ada, bram);
    const frontend::FriendsLobbyLayout layout;
    const std::string friends_tile = main_menu_click(frontend::MainMenuAction::friends);
    // Ada opens a lobby from the friends screen (CREATE LOBBY, nothing
    // picked, once the screen draws her friends' list) and waits there until
    // Bram is in and has spoken. Then, every second the screen is at rest, a
    // click on START GAME of a lobby of two, the loading screen's START, the
    // second team and the class card's SELECT (on a lobby of one that place
    // would start it alone).
    const testing::ScriptGates gates(temp / "gates");
    const fs::path bram_spoke = temp.make_dir("gates") / "bram_spoke";
    std::string ada_script = sign_in(*first, ada);
    ada_script += into_friends(*first, friends_tile);
    ada_script += gates.hold("ada_lobby_offered") + "0 wait menus\n0 " +
                  friends_click(layout.primary_button) + "\n";
    ada_script += "0 await " + bram_spoke.string() + "\n";
    ada_script += settled_clicks(60, 1000, "616 478");
    ada_script += "600000 quit\n";
    first->start(ada_script, world->all_variables());
    // Bram, signed in while Ada walks, waits at his main menu until she is
    // in her lobby; then he joins it from her row (his one friend's, the
    // first: JOIN LOBBY) and says hello in its chat.
    const FriendsScreen friends =
        friends_screen(delivered(bram), bram.account.legacy_id, frontend::FriendsLobbyTab::friends);
    const std::optional<ui::Rect> ada_row = friends.row_of(ada.name);
    ASSERT_TRUE(ada_row);
    const frontend::CreateMatchMenuPresentation blank =
        frontend::CreateMatchMenuModel{}.presentation();
    const std::string chat_line = "good luck, ada";
    std::string bram_script = sign_in(*second, bram) + gates.hold("bram_go");
    bram_script += into_friends(*second, friends_tile);
    // The row is picked once the list draws Ada in it (with nothing picked
    // the button would create a lobby of his own), and JOIN LOBBY once the
    // button offers it.
    bram_script +=
        gates.hold("bram_sees_ada") + "0 wait menus\n0 " + friends_click(*ada_row) + "\n";
    bram_script += gates.hold("bram_join_offered") + "0 wait menus\n0 " +
                   friends_click(layout.primary_button) + "\n";
    bram_script += second->gates().hold("create_match") + "0 wait menus\n1000 " +
                   click_in(blank.chat_input_rect) + "\n";
    bram_script += "500 text " + chat_line + "\n500 tap 40\n";
    // The lobby's disabled START GAME until the match is ready, then the
    // loading screen's START, the second team and the class.
    bram_script += settled_clicks(120, 1000, "616 478");
    bram_script += "600000 quit\n";
    second->start(bram_script, world->all_variables());
    // Ada's friends screen with Bram's row on it and CREATE LOBBY offered.
    const FriendsScreen ada_friends =
        friends_screen(delivered(ada), ada.account.legacy_id, frontend::FriendsLobbyTab::friends);
    const std::optional<ui::Rect> bram_row = ada_friends.row_of(bram.name);
    ASSERT_TRUE(bram_row);
    ASSERT_TRUE(first->shot_until(
        "ada_lobby_offered",
        [&](const testing::ScreenPicture& p) {
            return shown_since(first->err(), "friends_lobby") &&
                   draws_text_in(p, ada_friends.list, bram.name, *bram_row) &&
                   draws_text_in(p, ada_friends.list, "CREATE LOBBY", layout.primary_button);
        },
        step_limit))
        << "Ada's friends screen offers CREATE LOBBY\n"
        << first->err();
    gates.open("ada_lobby_offered");
    ASSERT_TRUE(first->wait_for("[nav] create_match\n", step_limit)) << first->err();
    ASSERT_TRUE(eventually(
        [&] {
            return !delivered(bram).friends.empty() &&
                   !friend_of(bram, ada).current_lobby_id.empty();
        },
        60s))
        << "Bram sees Ada in a lobby";

    gates.open("bram_go");
    // His friends screen as the service has it now, Ada in her lobby; then
    // her row picked.
    const FriendsScreen listed =
        friends_screen(delivered(bram), bram.account.legacy_id, frontend::FriendsLobbyTab::friends);
    ASSERT_TRUE(second->shot_until(
        "bram_sees_ada",
        [&](const testing::ScreenPicture& p) {
            return shown_since(second->err(), "friends_lobby") &&
                   draws_text_in(p, listed.list, ada.name, *ada_row);
        },
        step_limit))
        << "Bram's friends screen lists Ada\n"
        << second->err();
    gates.open("bram_sees_ada");
    const FriendsScreen picked = friends_screen(delivered(bram), bram.account.legacy_id,
                                                frontend::FriendsLobbyTab::friends, ada.name);
    ASSERT_TRUE(offers(*second, "bram_join_offered", picked, "JOIN LOBBY"))
        << "Ada's row offers JOIN LOBBY\n"
        << second->err();
    gates.open("bram_join_offered");
    ASSERT_TRUE(second->wait_for("[nav] create_match\n", step_limit)) << second->err();
    ASSERT_TRUE(eventually(
        [&] {
            const network::EmberlineSocialSnapshot seen = delivered(ada);
            return seen.active_lobby && seen.active_lobby->members.size() == 2;
        },
        60s))
        << "Bram is in Ada's lobby";

    // Ada's lobby view shows Bram's line.
    frontend::CreateMatchMenuModel lobby;
    lobby.set_lobby_name(ada.name + "'s Lobby");
    lobby.set_chat_lines({{bram.name, chat_line}});
    const ui::DrawList with_chat = frontend::CreateMatchPresentation{}.build(
        lobby.presentation(), {{WalkClient::width, WalkClient::height}, 1000, ""});
    EXPECT_TRUE(first->shot_until(
        "lobby_chat",
        [&](const testing::ScreenPicture& p) {
            return testing::draws_text(p, with_chat,
                                       frontend::literal_text(bram.name + ": " + chat_line)) &&
                   testing::draws_text(p, with_chat, frontend::literal_text(ada.name + "'s Lobby"));
        },
        60s))
        << "Ada's lobby shows Bram's chat line";
    std::ofstream{bram_spoke} << "go\n";

    // Both play the match Ada's client hosts.
    EXPECT_TRUE(first->wait_for("[nav] game_hud\n", step_limit * 2)) << first->err();
    EXPECT_TRUE(second->wait_for("[nav] game_hud\n", step_limit)) << second->err();
    // Each HUD shows its score box.
    const std::pair<ui::DrawList, ui::Rect> hud = hud_score_box();
    const ui::DrawList& hud_list = hud.first;
    const ui::Rect score_box = hud.second;
    ASSERT_GT(score_box.width, 0);
    for (WalkClient* client : {first.get(), second.get()}) {
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_TRUE(client->shot_until(
            "hosted_match",
            [&](const testing::ScreenPicture& p) {
                return draws_text_in(p, hud_list, "Score: ", score_box);
            },
            30s))
            << client->display() << " shows the match's HUD";
        std::printf("%s: the HUD after %lld ms\n", client->display().c_str(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - asked)
                                               .count()));
    }
}

// Ada plays the listed match: Bram's friends screen shows her IN GAME and
// offers JOIN GAME, which takes him into her match; once she has left it, the
// service shows her online and in no match again.
TEST_F(PairWalk, AFriendInAListedMatchIsShownInGameAndJoinedFromTheFriendsScreen) {
    ASSERT_FALSE(world->match().empty()) << world->logs();
    befriend(ada, bram);
    const ScreenGates gates(temp.make_dir("gates"));
    const JoinRoute route;
    const frontend::FriendsLobbyLayout layout;

    // Ada: the listed match, the green team and the soldier; then, when the
    // test asks, Escape and the pause menu's DISCONNECT.
    std::string ada_script = route.sign_in(gates, "ada", ada) + route.into_match(gates, "ada");
    ada_script += gates.await("ada_teams") + "0 " +
                  JoinRoute::team_click(frontend::ChangeTeamAction::Team2) + "\n";
    ada_script += gates.await("ada_classes") + "0 " + click_in(select_button) + "\n";
    ada_script += gates.await("ada_leave") + "0 tap 41\n";
    ada_script += gates.await("ada_paused") + "0 " + click_in(disconnect_button) + "\n";
    ada_script += "900000 quit\n";
    first->start(ada_script, world->all_variables());
    // Bram signs in while she walks and waits at his main menu until she
    // plays: then FRIENDS, Ada's row (his one friend's, the first) once it
    // says IN GAME, and JOIN GAME once the button offers it.
    const std::optional<ui::Rect> first_row =
        friends_screen(delivered(bram), bram.account.legacy_id, frontend::FriendsLobbyTab::friends)
            .row_of(ada.name);
    ASSERT_TRUE(first_row) << "Ada is on Bram's friends tab";
    std::string bram_script = sign_in(*second, bram) + gates.await("bram_go");
    bram_script += into_friends(*second, main_menu_click(frontend::MainMenuAction::friends));
    bram_script += gates.await("bram_sees_ada") + "0 " + friends_click(*first_row) + "\n";
    bram_script +=
        gates.await("bram_join_offered") + "0 " + friends_click(layout.primary_button) + "\n";
    bram_script += "900000 quit\n";
    second->start(bram_script, world->all_variables());
    ASSERT_TRUE(route.signed_in(gates, *first, "ada"));
    ASSERT_TRUE(route.walked_in(gates, *first, "ada", ada, 0));
    ASSERT_TRUE(route.choosing_team(gates, *first, "ada_teams", 0));
    ASSERT_TRUE(gates.open_when(*first, "ada_classes", [&](const std::string& err, const auto&) {
        return testing::class_select_ready(err);
    }));
    ASSERT_TRUE(first->wait_for("[nav] game_hud\n", step_limit)) << first->err();

    // The service tells Bram where she plays.
    const auto in_match = [](const network::EmberlineSocialFriend& f) {
        return f.presence == "in_game" && !f.current_server_id.empty();
    };
    ASSERT_TRUE(eventually([&] { return in_match(friend_of(bram, ada)); }, 60s))
        << "Ada's friend sees her in a match: " << friend_of(bram, ada).presence;
    const std::string ada_server = friend_of(bram, ada).current_server_id;

    // Bram's friends screen as the service has it now, Ada in her match.
    const FriendsScreen listed =
        friends_screen(delivered(bram), bram.account.legacy_id, frontend::FriendsLobbyTab::friends);
    const FriendsScreen seen = friends_screen(delivered(bram), bram.account.legacy_id,
                                              frontend::FriendsLobbyTab::friends, ada.name);
    const std::optional<ui::Rect> ada_row = seen.row_of(ada.name);
    ASSERT_TRUE(ada_row) << "Ada is on Bram's friends tab";
    ASSERT_EQ(ada_row->y, first_row->y) << "her row is the one his script clicks";
    gates.open("bram_go");
    ASSERT_TRUE(gates.open_when(*second, "bram_sees_ada",
                                [&](const std::string& err, const auto& p) {
                                    return shown_since(err, "friends_lobby") &&
                                           draws_text_in(p, listed.list, ada.name, *ada_row) &&
                                           draws_text_in(p, listed.list, "IN GAME", *ada_row);
                                }))
        << "Bram's friends screen shows Ada IN GAME";
    ASSERT_TRUE(gates.open_when(*second, "bram_join_offered",
                                [&](const std::string&, const auto& p) {
                                    // Her row picked (her name in its white), and its
                                    // button.
                                    return draws_text_in(p, seen.list, ada.name, *ada_row) &&
                                           draws_text_in(p, seen.list, "JOIN GAME",
                                                         layout.primary_button);
                                }))
        << "Ada's row offers JOIN GAME";

    // He is taken into her match: his client goes live on her server.
    ASSERT_TRUE(second->wait_for("[nav] game_loading\n", step_limit)) << second->err();
    EXPECT_TRUE(eventually(
        [&] {
            const network::EmberlineSocialFriend f = friend_of(ada, bram);
            return in_match(f) && f.current_server_id == ada_server;
        },
        90s))
        << "Bram plays on Ada's server " << ada_server << ": "
        << friend_of(ada, bram).current_server_id << "\n"
        << second->err();
    (void)second->shot("joined_from_friends");

    // Ada leaves her match: online again, in no match.
    gates.open("ada_leave");
    ASSERT_TRUE(gates.open_when(*first, "ada_paused", [&](const std::string& err, const auto&) {
        return shown_since(err, "pause_menu");
    }));
    EXPECT_TRUE(eventually(
        [&] {
            const network::EmberlineSocialFriend f = friend_of(bram, ada);
            return f.presence == "online" && f.current_server_id.empty();
        },
        60s))
        << "after leaving, Ada is online in no match: " << friend_of(bram, ada).presence << " "
        << friend_of(bram, ada).current_server_id << "\n"
        << first->err();
}

// Ada in a lobby of her own: her invitation to Bram, who is offline, is
// confirmed on the friends screen. Once she has left the lobby and the
// service has gone down, CREATE MATCH says at once that the service cannot
// be reached, and the lobby it asked for shows none of the old lobby's chat.
TEST_F(PairWalk, AnInvitationIsConfirmedAndALobbyAskedOfAServiceThatIsDownFailsAtOnce) {
    befriend(ada, bram);
    const ScreenGates gates(temp.make_dir("gates"));
    const frontend::FriendsLobbyLayout layout;
    const std::string chat_line = "anyone up for a match";
    const std::string lobby_name = ada.name + "'s Lobby";
    const auto lobby_view = [&](std::vector<frontend::CreateMatchChatLine> chat,
                                std::string_view status) {
        frontend::CreateMatchMenuModel lobby;
        lobby.set_lobby_name(lobby_name);
        lobby.set_chat_lines(std::move(chat));
        return frontend::CreateMatchPresentation{}.build(
            lobby.presentation(), {{WalkClient::width, WalkClient::height}, 1000, status});
    };
    const ui::DrawList lobby = lobby_view({}, "");
    const ui::DrawList with_chat = lobby_view({{ada.name, chat_line}}, "");
    const frontend::CreateMatchMenuPresentation blank =
        frontend::CreateMatchMenuModel{}.presentation();
    const FriendsScreen before_lobby =
        friends_screen(delivered(ada), ada.account.legacy_id, frontend::FriendsLobbyTab::friends);
    const std::optional<ui::Rect> bram_row = before_lobby.row_of(bram.name);
    ASSERT_TRUE(bram_row) << "Bram is on Ada's friends tab";

    // FRIENDS, CREATE LOBBY (nothing picked, once the screen draws her
    // friends' list), a chat line, the lobby's INVITE, Bram's row and its
    // invitation; BACK to the lobby and LEAVE LOBBY; then, with the service
    // gone, CREATE MATCH.
    std::string script = sign_in(*first, ada);
    script += into_friends(*first, main_menu_click(frontend::MainMenuAction::friends));
    script += gates.await("lobby_offered") + "0 " + friends_click(layout.primary_button) + "\n";
    script += gates.await("lobby_open") + "0 " + click_in(blank.chat_input_rect) + "\n";
    script += "500 text " + chat_line + "\n500 tap 40\n";
    script += gates.await("chat_shown") + "0 click 340 124\n";
    script += gates.await("invite_list") + "0 " + friends_click(*bram_row) + "\n";
    script += gates.await("invite_offered") + "0 " + friends_click(layout.primary_button) + "\n";
    script += gates.await("invited") + "0 " + friends_click(layout.back_button) + "\n";
    script += gates.await("lobby_again") + "0 " + testing::click_on(lobby, "LEAVE_LOBBY") + "\n";
    // The click once the main menu takes clicks, its screen at rest (the
    // gate opens once the client is back on it).
    script += gates.await("service_down") + "0 wait menus\n0 " +
              main_menu_click(frontend::MainMenuAction::create_match) + "\n";
    script += "900000 quit\n";
    first->start(script, world->all_variables());

    ASSERT_TRUE(gates.open_when(
        *first, "lobby_offered",
        [&](const std::string& err, const auto& p) {
            return shown_since(err, "friends_lobby") &&
                   draws_text_in(p, before_lobby.list, bram.name, *bram_row) &&
                   draws_text_in(p, before_lobby.list, "CREATE LOBBY", layout.primary_button);
        }))
        << "Ada's friends screen offers CREATE LOBBY";
    ASSERT_TRUE(gates.open_when(*first, "lobby_open", [&](const std::string& err, const auto& p) {
        return shown_since(err, "create_match") &&
               testing::draws_text(p, lobby, frontend::literal_text(lobby_name));
    }));
    const std::size_t invited_from = first->err().size();
    ASSERT_TRUE(gates.open_when(*first, "chat_shown", [&](const std::string&, const auto& p) {
        return testing::draws_text(p, with_chat,
                                   frontend::literal_text(ada.name + ": " + chat_line));
    })) << "the lobby shows Ada's chat line";
    // The friends screen of a player in her own lobby, Bram picked.
    const FriendsScreen invite = friends_screen(delivered(ada), ada.account.legacy_id,
                                                frontend::FriendsLobbyTab::friends, bram.name);
    const FriendsScreen unpicked =
        friends_screen(delivered(ada), ada.account.legacy_id, frontend::FriendsLobbyTab::friends);
    ASSERT_TRUE(gates.open_when(*first, "invite_list", [&](const std::string& err, const auto& p) {
        return shown_since(err, "friends_lobby", invited_from) &&
               draws_text_in(p, unpicked.list, bram.name, *bram_row);
    }));
    ASSERT_TRUE(gates.open_when(*first, "invite_offered", [&](const std::string&, const auto& p) {
        return draws_text_in(p, invite.list, bram.name, *bram_row) &&
               draws_text_in(p, invite.list, "INVITE (OFFLINE)", layout.primary_button);
    })) << "Bram's row offers an invitation";

    // The confirmation, on the band along the screen's bottom edge.
    const std::string confirmation = "Lobby invitation sent to " + bram.name + ".";
    ui::DrawList notice;
    ui::TextDrawCommand said;
    said.text = frontend::literal_text(confirmation);
    said.rect = {66, 574, 668, 22};
    said.color = {244, 236, 187, 255};
    notice.push(said);
    EXPECT_TRUE(first->shot_until(
        "invitation_confirmed",
        [&](const testing::ScreenPicture& p) { return testing::draws_text(p, notice, said.text); },
        30s))
        << "the friends screen confirms the invitation\n"
        << first->err();
    EXPECT_TRUE(first->wait_for("friends_lobby: " + confirmation, 5s, invited_from));
    EXPECT_EQ(delivered(bram).invitations.size(), 1U) << "Bram holds the invitation";
    const std::size_t back_from = first->err().size();
    gates.open("invited");
    ASSERT_TRUE(gates.open_when(*first, "lobby_again", [&](const std::string& err, const auto& p) {
        return shown_since(err, "create_match", back_from) &&
               testing::draws_text(p, lobby, frontend::literal_text(lobby_name));
    }));
    ASSERT_TRUE(eventually([&] { return !delivered(ada).active_lobby; }, 60s))
        << "Ada has left her lobby";
    ASSERT_TRUE(first->wait_for("[nav] main_menu\n", step_limit, back_from)) << first->err();

    // The service goes down under the client; CREATE MATCH asks it for a
    // lobby. The failure is said as it comes back, long before the lobby's
    // time-out, and the chat is the new lobby's: empty.
    ASSERT_TRUE(stop_service(*world)) << world->logs();
    const std::size_t down_from = first->err().size();
    gates.open("service_down");
    ASSERT_TRUE(first->wait_for("[nav] create_match\n", step_limit, down_from)) << first->err();
    const auto asked = std::chrono::steady_clock::now();
    const std::string unreachable = "Could not reach Tindervale.";
    ASSERT_TRUE(first->wait_for("[ui] " + unreachable + "\n", 20s, down_from)) << first->err();
    const auto said_after = std::chrono::steady_clock::now() - asked;
    EXPECT_LT(said_after, 8s) << "the failure came with the answer, not with the time-out";
    const ui::DrawList failed = lobby_view({}, unreachable);
    bool chat_gone = false;
    EXPECT_TRUE(first->shot_until(
        "lobby_service_down",
        [&](const testing::ScreenPicture& p) {
            chat_gone = !testing::draws_text(p, with_chat,
                                             frontend::literal_text(ada.name + ": " + chat_line));
            return testing::draws_text(p, failed, frontend::literal_text(unreachable)) && chat_gone;
        },
        30s))
        << "the create-match screen says the service is unreachable, without the old chat\n"
        << first->err();
    EXPECT_EQ(first->err().find("Tindervale did not confirm in time", down_from),
              std::string::npos);
}

// Ada's lobby plays the match her client hosts; Bram, a member, joins it from
// his friends screen, leaves it and goes on to the listed match from the
// server browser. When Ada leaves her match the lobby forms again (no member
// in a match, no JOIN GAME) and the browser no longer lists her server; when
// she then leaves the lobby, Bram plays on in the listed match throughout.
// A hosted match that Ada starts from her online lobby with Bram in it, and
// its end: what both halves of that walk share. Ada signs in, creates the
// lobby (nothing picked), starts it once Bram is a member and plays her
// match; later she leaves it, and CREATE MATCH shows her lobby forming again
// until she leaves it too.
class HostedLobbyPairWalk : public PairWalk {
protected:
    void SetUp() override {
        PairWalk::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        gates = std::make_unique<ScreenGates>(temp.make_dir("gates"));
        lobby_model.set_lobby_name(lobby_name());
        lobby = frontend::CreateMatchPresentation{}.build(
            lobby_model.presentation(), {{WalkClient::width, WalkClient::height}, 1000, ""});
        list.url = world->url("/serverlist/");
        list.ca_file = world->ca_file();
    }

    std::string lobby_name() const { return ada.name + "'s Lobby"; }

    // A lobby action of `who` at the service.
    static std::string act(const Player& who, const std::string& lobby_id,
                           const std::string& action, const std::string& target) {
        network::EmberlineSocialRequest request;
        request.operation_id = 1;
        request.kind = network::EmberlineSocialRequestKind::lobby_action;
        request.write = true;
        request.lobby_id = lobby_id;
        request.action = action;
        request.target = target;
        return who.service->social_request(request, std::stop_token{}).message;
    }

    // The loading screen's START once its map is in, the blue team (the
    // bots play green) once the team screen takes input, the soldier: the
    // way into a match from its loading screen.
    std::string play(const std::string& who) const {
        return gates->await(who + "_loaded") + "0 " + click_in(JoinRoute::start_button) + "\n" +
               gates->await(who + "_teams") + "0 " +
               JoinRoute::team_click(frontend::ChangeTeamAction::Team1) + "\n" +
               gates->await(who + "_classes") + "0 " + click_in(select_button) + "\n";
    }

    ::testing::AssertionResult played(WalkClient& client, const std::string& who,
                                      std::size_t from) const {
        if (::testing::AssertionResult held = gates->open_when(
                client, who + "_loaded",
                [&](const std::string& err, const auto&) {
                    return testing::loading_start_ready(err, from);
                },
                ScreenGates::Rest::moving);
            !held)
            return held;
        // A hosted match has no spectators: its team choice is the
        // joining screen without SPECTATE.
        if (::testing::AssertionResult held =
                gates->open_when(client, who + "_teams",
                                 [&](const std::string& err, const auto&) {
                                     return shown_since(err, "change_team", from);
                                 });
            !held)
            return held;
        return gates->open_when(client, who + "_classes", [&](const std::string& err, const auto&) {
            return testing::class_select_ready(err, from);
        });
    }

    std::string leave_match(const std::string& who) const {
        return gates->await(who + "_leave") + "0 tap 41\n" + gates->await(who + "_paused") + "0 " +
               click_in(disconnect_button) + "\n";
    }

    // Opens `gate` once the client's friends screen, drawn as `screen` shows
    // it, offers `label` on its primary button.
    ::testing::AssertionResult friends_offer(WalkClient& client, const std::string& gate,
                                             const FriendsScreen& screen,
                                             const std::string& label) const {
        return gates->open_when(client, gate, [&](const std::string& err, const auto& p) {
            return shown_since(err, "friends_lobby") &&
                   draws_text_in(p, screen.list, label, layout.primary_button);
        });
    }

    // Escape once the HUD has slid in (the screen takes no key while it
    // slides): its score box is drawn in its place; the world behind it moves.
    ::testing::AssertionResult paused(WalkClient& client, const std::string& who,
                                      std::size_t from) const {
        if (::testing::AssertionResult held = gates->open_when(
                client, who + "_leave",
                [&](const std::string&, const auto& p) {
                    return draws_text_in(p, hud.first, "Score: ", hud.second);
                },
                ScreenGates::Rest::moving);
            !held)
            return held;
        return gates->open_when(client, who + "_paused", [&](const std::string& err, const auto&) {
            return shown_since(err, "pause_menu", from);
        });
    }

    // Ada: FRIENDS, CREATE LOBBY (nothing picked); START GAME once Bram is
    // in; her match; later out of it, CREATE MATCH to her lobby again and,
    // last, LEAVE LOBBY.
    void start_ada() {
        std::string script = sign_in(*first, ada);
        script += into_friends(*first, main_menu_click(frontend::MainMenuAction::friends));
        script += gates->await("ada_create") + "0 " + friends_click(layout.primary_button) + "\n";
        script += gates->await("ada_start") + "0 " + testing::click_on(lobby, "START_GAME") + "\n";
        script += play("ada") + leave_match("ada");
        // DISCONNECT leads to the main menu; CREATE MATCH shows her lobby again.
        script += gates->await("ada_menu_back") + "0 " +
                  main_menu_click(frontend::MainMenuAction::create_match) + "\n";
        script += gates->await("ada_leave_lobby") + "0 " + testing::click_on(lobby, "LEAVE_LOBBY") +
                  "\n900000 quit\n";
        first->start(script, world->all_variables());
    }

    // Ada's lobby with Bram made a member at the service, started: she plays
    // her match, which the lobby plays; its server is `hosted_server`.
    void ada_hosts() {
        const FriendsScreen ada_friends = friends_screen(delivered(ada), ada.account.legacy_id,
                                                         frontend::FriendsLobbyTab::friends);
        ASSERT_TRUE(friends_offer(*first, "ada_create", ada_friends, "CREATE LOBBY"))
            << "Ada's friends screen offers CREATE LOBBY";
        ASSERT_TRUE(gates->open_when(
            *first, "ada_start",
            [&](const std::string& err, const auto& p) {
                if (!shown_since(err, "create_match") ||
                    !testing::draws_text(p, lobby, frontend::literal_text(lobby_name())))
                    return false;
                // Bram is made a member at the service, invited and joining.
                const network::EmberlineSocialSnapshot seen = delivered(ada);
                if (!seen.active_lobby) return false;
                if (seen.active_lobby->members.size() < 2) {
                    EXPECT_EQ(act(ada, seen.active_lobby->id, "invite", bram.account.legacy_id),
                              "");
                    EXPECT_EQ(act(bram, seen.active_lobby->id, "join", ""), "");
                    return false;
                }
                return true;
            }))
            << "Ada's lobby, with Bram in it";
        ASSERT_TRUE(played(*first, "ada", 0));
        ASSERT_TRUE(first->wait_for("[nav] game_hud\n", step_limit)) << first->err();
        ASSERT_TRUE(eventually(
            [&] {
                const network::EmberlineSocialSnapshot seen = delivered(ada);
                if (!seen.active_lobby || seen.active_lobby->state != "in_game") return false;
                hosted_server = seen.active_lobby->server_id;
                return !hosted_server.empty();
            },
            60s))
            << "Ada's lobby plays her server";
    }

    // Whether the world's list has Ada's server.
    bool listed() const {
        const network::DiscoveryResult found = network::discover_public_servers(list, {});
        return network::find_discovered_server(found.servers, hosted_server).has_value();
    }

    // Ada leaves her match: the lobby forms again with nobody in a match, and
    // the browser no longer lists her server; her lobby view offers START
    // GAME again, for two players, and she leaves the lobby, which Bram's
    // client then no longer has.
    void ada_ends_her_match() {
        const std::size_t ada_played = first->err().size();
        ASSERT_TRUE(paused(*first, "ada", ada_played));
        ASSERT_TRUE(eventually(
            [&] {
                const network::EmberlineSocialSnapshot seen = delivered(ada);
                return seen.active_lobby && seen.active_lobby->state == "forming" &&
                       seen.active_lobby->server_id.empty() &&
                       std::none_of(seen.active_lobby->members.begin(),
                                    seen.active_lobby->members.end(),
                                    [](const auto& m) { return m.in_game; });
            },
            60s))
            << "the lobby outlived its match\n"
            << first->err();
        EXPECT_TRUE(eventually([&] { return !listed(); }, 30s))
            << "the ended match is still listed";
        frontend::CreateMatchMenuModel formed;
        formed.set_lobby_name(lobby_name());
        formed.set_host_authority(true);
        formed.set_players({{1, ada.name, "TEAM_NEUTRAL", true, true, false},
                            {2, bram.name, "TEAM_NEUTRAL", false, false, false}});
        const ui::DrawList formed_list = frontend::CreateMatchPresentation{}.build(
            formed.presentation(), {{WalkClient::width, WalkClient::height}, 1000, ""});
        const ui::DrawList ada_menu = JoinRoute::menu_of(ada);
        ASSERT_TRUE(
            gates->open_when(*first, "ada_menu_back", [&](const std::string& err, const auto& p) {
                return shown_since(err, "main_menu", ada_played) &&
                       testing::draws_text(p, ada_menu, "JOIN_MATCH");
            }));
        ASSERT_TRUE(gates->open_when(*first, "ada_leave_lobby",
                                     [&](const std::string& err, const auto& p) {
                                         return shown_since(err, "create_match", ada_played) &&
                                                testing::draws_text(p, formed_list, "START_GAME") &&
                                                testing::draws_text(p, formed_list, "2 PLAYERS");
                                     }))
            << "Ada's lobby view shows the lobby forming again";
        ASSERT_TRUE(eventually([&] { return !delivered(bram).active_lobby; }, 60s));
    }

    std::unique_ptr<ScreenGates> gates;
    const JoinRoute route{};
    const frontend::FriendsLobbyLayout layout{};
    frontend::CreateMatchMenuModel lobby_model;
    ui::DrawList lobby;
    const std::pair<ui::DrawList, ui::Rect> hud = hud_score_box();
    network::PublicDiscoveryConfig list;
    std::string hosted_server;
};

// Bram joins Ada's match from his friends screen (the lobby's JOIN GAME,
// nothing picked) and leaves it again for the main menu; then Ada ends hers.
TEST_F(HostedLobbyPairWalk, AHostedMatchsEndFreesItsLobbyWithItsMemberBackOnTheMainMenu) {
    ASSERT_FALSE(world->match().empty()) << world->logs();
    befriend(ada, bram);
    start_ada();
    // Bram: signed in and on FRIENDS while Ada starts her match, then, once
    // she plays, the lobby's JOIN GAME; out of that match again (DISCONNECT
    // leads to the main menu).
    std::string bram_script = sign_in(*second, bram);
    bram_script += into_friends(*second, main_menu_click(frontend::MainMenuAction::friends));
    bram_script +=
        gates->await("bram_join_lobby") + "0 " + friends_click(layout.primary_button) + "\n";
    bram_script += play("bram") + leave_match("bram") + "900000 quit\n";
    second->start(bram_script, world->all_variables());
    ada_hosts();
    if (HasFatalFailure()) return;

    // His friends screen as the service has it now, his lobby in its match.
    const FriendsScreen friends =
        friends_screen(delivered(bram), bram.account.legacy_id, frontend::FriendsLobbyTab::friends);
    ASSERT_TRUE(friends_offer(*second, "bram_join_lobby", friends, "JOIN GAME"))
        << "Bram's friends screen offers his lobby's match";
    ASSERT_TRUE(played(*second, "bram", 0));
    ASSERT_TRUE(second->wait_for("[nav] game_hud\n", step_limit)) << second->err();
    const std::size_t hosted_played = second->err().size();
    ASSERT_TRUE(paused(*second, "bram", hosted_played));
    const ui::DrawList bram_menu = JoinRoute::menu_of(bram);
    ASSERT_TRUE(second->shot_until(
        "bram_menu_again",
        [&](const testing::ScreenPicture& p) {
            return shown_since(second->err(), "main_menu", hosted_played) &&
                   testing::draws_text(p, bram_menu, "JOIN_MATCH");
        },
        step_limit))
        << "Bram is back on the main menu\n"
        << second->err();
    EXPECT_TRUE(listed()) << "the hosted match is listed while it runs";

    ada_ends_her_match();
}

// Bram, a member of Ada's lobby, goes straight from the main menu to the
// listed match while Ada hosts hers; her lobby's end leaves him there.
TEST_F(HostedLobbyPairWalk, AHostedLobbysEndLeavesAMembersOtherMatchAlone) {
    ASSERT_FALSE(world->match().empty()) << world->logs();
    befriend(ada, bram);
    start_ada();
    // The browser with both servers sorted by name, before and after the
    // listed match's row is picked.
    std::vector<ui::DrawList> by_name;
    {
        frontend::ServerBrowserModel browser;
        browser.set_source(frontend::ServerBrowserSource::internet);
        const frontend::ServerBrowserRefreshRequest request = browser.begin_refresh();
        for (const auto& [name, players, max] :
             {std::tuple{lobby_name(), 0, 12}, std::tuple{std::string("Stand-in match"), 4, 16}}) {
            frontend::ServerBrowserEntry entry;
            entry.name = name;
            entry.players = players;
            entry.max_players = max;
            entry.map = "AncientEgypt";
            entry.host = "127.0.0.1";
            entry.port = static_cast<std::uint16_t>(27015 + players);
            browser.accept_response(request.generation, std::move(entry));
        }
        browser.finish_refresh(request.generation);
        browser.select_sort_column(frontend::ServerSortColumn::name);
        frontend::ServerBrowserPresentationContext context;
        context.window = {WalkClient::width, WalkClient::height};
        by_name.push_back(frontend::ServerBrowserPresentation{}.build(browser, context));
        for (std::size_t row = 0; row < 2; ++row)
            if (browser.select_visible_row(row) && browser.selected() &&
                browser.selected()->name == "Stand-in match")
                break;
        by_name.push_back(frontend::ServerBrowserPresentation{}.build(browser, context));
    }
    const std::optional<ui::DrawRect> listed_row = testing::text_rect(by_name[0], "Stand-in match");
    ASSERT_TRUE(listed_row);
    // Bram: signed in while Ada starts her match, then, once she plays, on
    // into the listed match from the browser, which lists Ada's server beside
    // it in the order of their pings: its NAME header sorts them by name
    // first.
    std::string bram_script = sign_in(*second, bram) + gates->await("bram_go");
    bram_script += gates->await("bram_menu_again") + "0 " +
                   main_menu_click(frontend::MainMenuAction::join_match) + "\n";
    bram_script +=
        gates->await("bram_join") + "0 " + testing::click_on(route.join, "SERVER_BROWSER") + "\n";
    bram_script +=
        gates->await("bram_browser") + "0 " + testing::click_on(by_name[0], "NAME") + "\n";
    bram_script +=
        gates->await("bram_sorted") + "0 click " + testing::centre_of(*listed_row) + "\n";
    bram_script +=
        gates->await("bram_row") + "0 " + testing::click_on(by_name[1], "CONNECT") + "\n";
    bram_script +=
        gates->await("bram_listed_loaded") + "0 " + click_in(JoinRoute::start_button) + "\n";
    bram_script += gates->await("bram_listed_teams") + "0 " +
                   JoinRoute::team_click(frontend::ChangeTeamAction::Team2) + "\n";
    bram_script += gates->await("bram_listed_classes") + "0 " + click_in(select_button) + "\n";
    bram_script += "900000 quit\n";
    second->start(bram_script, world->all_variables());
    ada_hosts();
    if (HasFatalFailure()) return;

    // Every screen on the way to the listed match comes after Ada's match
    // has started.
    const std::size_t to_listed = second->err().size();
    gates->open("bram_go");
    const ui::DrawList bram_menu = JoinRoute::menu_of(bram);
    ASSERT_TRUE(
        gates->open_when(*second, "bram_menu_again", [&](const std::string& err, const auto& p) {
            return shown_since(err, "main_menu") && testing::draws_text(p, bram_menu, "JOIN_MATCH");
        }));
    ASSERT_TRUE(gates->open_when(*second, "bram_join", [&](const std::string& err, const auto& p) {
        return shown_since(err, "join_match", to_listed) &&
               testing::draws_text(p, route.join, "SERVER_BROWSER");
    }));
    ASSERT_TRUE(gates->open_when(
        *second, "bram_browser",
        [&](const std::string& err, const auto& p) {
            return shown_since(err, "server_browser", to_listed) &&
                   testing::draws_text(p, by_name[0], "Stand-in match") &&
                   testing::draws_text(p, by_name[0], frontend::literal_text(lobby_name()));
        }))
        << "the browser lists both servers";
    // NAME in the colour of the sorted column.
    ASSERT_TRUE(gates->open_when(*second, "bram_sorted", [&](const std::string&, const auto& p) {
        return testing::draws_text(p, by_name[0], "NAME");
    })) << "the browser sorts by name";
    ASSERT_TRUE(gates->open_when(*second, "bram_row", [&](const std::string&, const auto& p) {
        return draws_text_within(p, by_name[1], "AncientEgypt", {530, 120, 220, 45});
    }));
    ASSERT_TRUE(gates->open_when(
        *second, "bram_listed_loaded",
        [&](const std::string& err, const auto&) {
            return testing::loading_start_ready(err, to_listed);
        },
        ScreenGates::Rest::moving));
    ASSERT_TRUE(route.choosing_team(*gates, *second, "bram_listed_teams", to_listed));
    ASSERT_TRUE(
        gates->open_when(*second, "bram_listed_classes", [&](const std::string& err, const auto&) {
            return testing::class_select_ready(err, to_listed);
        }));
    ASSERT_TRUE(second->wait_for("[nav] game_hud\n", step_limit, to_listed)) << second->err();
    const std::size_t listed_played = second->err().size();

    // The browser lists Ada's server while she hosts it.
    EXPECT_TRUE(listed()) << "the hosted match is listed while it runs";

    ada_ends_her_match();
    if (HasFatalFailure()) return;
    // Bram has stayed in the listed match all along. His client syncs as a
    // player in a match, the only one left: two of its syncs after the lobby
    // is gone, and it has seen it gone.
    const auto syncs_in_a_match = [&] {
        const std::string logged = world->logs();
        std::size_t count = 0;
        for (std::size_t at = logged.find("status=in_game"); at != std::string::npos;
             at = logged.find("status=in_game", at + 1))
            ++count;
        return count;
    };
    const std::size_t syncs_before = syncs_in_a_match();
    ASSERT_TRUE(eventually([&] { return syncs_in_a_match() >= syncs_before + 2; }, 60s))
        << second->err();
    const std::string since = second->err().substr(listed_played);
    for (const char* screen : {"main_menu", "server_browser", "join_match", "friends_lobby",
                               "create_match", "game_loading"})
        EXPECT_EQ(since.find(std::string("[nav] ") + screen + "\n"), std::string::npos)
            << "Bram was taken out of the listed match:\n"
            << since;
    (void)second->shot("still_in_the_listed_match");
}

TEST_F(PairWalk, AWeaponCratesAwardIsOpenedAndEquippedFromTheInventory) {
    const ScreenGates gates(temp.make_dir("gates"));
    using Rest = ScreenGates::Rest;
    const JoinRoute route;
    const auto collection = [&] {
        network::InventoryRequest request;
        return ada.service->inventory_request(request, std::stop_token{}).body;
    };
    frontend::PlayerProfilePresentationContext profile_context;
    profile_context.width = static_cast<std::int32_t>(WalkClient::width);
    profile_context.height = static_cast<std::int32_t>(WalkClient::height);
    const ui::DrawList profile = frontend::PlayerProfilePresentation::build(
        frontend::PlayerProfileMenuModel(0), profile_context);

    // PLAYER PROFILE, its INVENTORY tab, CRATES, the WEAPON CRATE and its
    // OPEN button once offered (the collection loaded), the reveal's
    // CONTINUE, COLLECTION, the filter shown as ALL ITEMS once (to OWNED),
    // the one owned card and EQUIP WEAPON. Each control of the inventory is
    // clicked where the document draws it on the page the step shows.
    InventoryPlaces places(first->program(), collection());
    ASSERT_EQ(places.error(), "");
    const std::vector<frontend::InventoryCrate>& crates = places.collection().crates;
    const auto weapon_crate = std::ranges::find_if(crates, [](const frontend::InventoryCrate& c) {
        return c.catalog_version.starts_with("weapons-");
    });
    ASSERT_NE(weapon_crate, crates.end()) << collection().dump();
    const std::string crate_action = "crate:" + std::to_string(weapon_crate - crates.begin());
    const frontend::InventoryCrate crate = *weapon_crate;
    std::vector<std::pair<std::string, std::string>> clicks{
        {"ada_menu", main_menu_click(frontend::MainMenuAction::player_profile)},
        {"ada_profile", testing::click_on(profile, "INVENTORY")},
        {"ada_inventory", places.click("section:1")}};
    clicks.emplace_back("ada_crates", places.click(crate_action));
    clicks.emplace_back("ada_selected", places.click("open"));

    // The award is the draw's: whichever reward of the crate's pool it is,
    // the reveal's CONTINUE, the one owned card, its EQUIP WEAPON and its
    // state line stand in the same places. The walk's places are read with
    // the pool's first reward; the inspector, which holds EQUIP WEAPON below
    // the reward's own lines, is read for every other one.
    const frontend::InventoryData before = places.collection();
    std::vector<const frontend::InventoryCosmetic*> pool;
    for (const frontend::InventoryCosmetic& item : before.cosmetics)
        if (item.enabled &&
            std::ranges::find(item.crate_pools, crate.catalog_version) != item.crate_pools.end())
            pool.push_back(&item);
    ASSERT_FALSE(pool.empty()) << crate.catalog_version;
    const frontend::InventoryCosmetic& prize = *pool.front();
    frontend::InventoryData opened = before;
    std::erase(opened.crates, crate);
    const std::optional<ui::Rect> equip_button =
        to_the_award(places, {crate.id, prize.name, prize.rarity, "", "", "", true, prize.id},
                     opened, "equip-weapon", clicks);
    for (frontend::InventoryCosmetic& item : opened.cosmetics)
        item.owned = item.owned || item.id == prize.id;
    const auto state_line = [&] {
        for (const ui::TextRun& line : places.lines("item:0"))
            if (line.text == "OWNED" || line.text == "EQUIPPED") return line;
        return ui::TextRun{};
    };
    const ui::TextRun owned_line = state_line();
    clicks.emplace_back("ada_card", places.click("equip-weapon"));
    for (frontend::InventoryCosmetic& item : opened.cosmetics)
        item.equipped = item.equipped || item.id == prize.id;
    places.answered(opened);
    const ui::TextRun equipped_line = state_line();
    ASSERT_EQ(places.error(), "");
    ASSERT_EQ(owned_line.text, "OWNED");
    ASSERT_EQ(equipped_line.text, "EQUIPPED");
    // Every reward of the pool owned, the collection filtered to them; each
    // selected in turn, page by page. The pages are laid out beside the walk,
    // while the client starts and signs in: the walk's clicks need none of
    // them.
    const std::future<void> every_award =
        std::async(std::launch::async, [&, held = collection(), program = first->program()] {
            InventoryPlaces every(program, held);
            frontend::InventoryData all = before;
            for (frontend::InventoryCosmetic& item : all.cosmetics)
                item.owned =
                    item.owned ||
                    std::ranges::any_of(pool, [&](const frontend::InventoryCosmetic* reward) {
                        return reward->id == item.id;
                    });
            every.answered(all);
            every.click("owned");
            for (std::size_t q = 0; q < pool.size(); ++q) {
                const std::string card = "item:" + std::to_string(q);
                if (!every.place(card)) every.click("next");
                every.click(card);
                EXPECT_EQ(every.place("equip-weapon"), equip_button)
                    << "EQUIP WEAPON moves for the award " << pool[q]->id;
            }
            ASSERT_EQ(every.error(), "");
        });
    std::string script = route.sign_in(gates, "ada", ada);
    for (const auto& [gate, click] : clicks)
        script += gates.await(gate) + "0 " + click + "\n";
    script += "600000 quit\n";
    first->start(script, world->all_variables());
    ASSERT_TRUE(route.signed_in(gates, *first, "ada"));
    const ui::DrawList ada_menu = JoinRoute::menu_of(ada);
    ASSERT_TRUE(gates.open_when(*first, "ada_menu", [&](const std::string& err, const auto& p) {
        return shown_since(err, "main_menu") && testing::draws_text(p, ada_menu, ada.name);
    }));
    ASSERT_TRUE(gates.open_when(*first, "ada_profile", [&](const std::string& err, const auto& p) {
        return shown_since(err, "player_profile") && testing::draws_text(p, profile, "CANCEL");
    }));
    ASSERT_TRUE(first->wait_for("[nav] player_profile\n", step_limit)) << first->err();

    // The service holds the award as equipped.
    std::string award;
    const auto owned_award = [&] {
        const nlohmann::json held = collection();
        if (!held.is_object() || !held.contains("inventory") ||
            !held["inventory"].value("items", nlohmann::json::array()).is_array() ||
            held["inventory"]["items"].empty())
            return false;
        award = held["inventory"]["items"][0].value("cosmetic_id", "");
        return true;
    };
    const auto equipped_award = [&] {
        if (!owned_award()) return false;
        for (const nlohmann::json& slot : collection().value("equipped", nlohmann::json::array()))
            if (slot.is_object() && slot.value("cosmetic_id", "") == award) return true;
        return false;
    };
    const std::initializer_list<std::pair<std::string, std::function<bool(const InventoryPage&)>>>
        inventory_steps{
            {"ada_inventory", [&](const auto& page) { return page.has_experience(); }},
            {"ada_crates", [&](const auto& page) { return page.has(crate_action); }},
            {"ada_selected",
             [&](const auto& page) { return page.has(crate_action + "*") && page.has("open"); }},
            {"ada_opened", [&](const auto& page) { return page.has("continue") && owned_award(); }},
            {"ada_revealed",
             [&](const auto& page) { return !page.lists("continue") && page.has_experience(); }},
            {"ada_collection", [&](const auto& page) { return collection_shown(page); }},
            {"ada_owned",
             [&](const auto& page) {
                 return page.has("item:0*") && page.state_of("item:0") == "OWNED" &&
                        !page.lists("item:1");
             }},
            {"ada_card", [&](const auto& page) { return page.has("equip-weapon"); }},
        };
    for (const auto& [gate, shown] : inventory_steps)
        ASSERT_TRUE(gates.open_when(
            *first, gate,
            [&shown = shown](const std::string& err, const auto&) {
                return shown(InventoryPage(err));
            },
            Rest::moving))
            << collection().dump() << "\n"
            << first->err();
    ASSERT_TRUE(eventually(equipped_award, 120s))
        << "the crate's award is owned and equipped: " << collection().dump();

    // Its card reads EQUIPPED where it read OWNED.
    EXPECT_TRUE(first->shot_until(
        "award_equipped",
        [&](const testing::ScreenPicture&) {
            return InventoryPage(first->err()).state_of("item:0") == "EQUIPPED";
        },
        30s))
        << "the award's card reads EQUIPPED\n"
        << first->err();
}

// The welcome crate's one outfit, opened and equipped by Ada from her
// inventory, is what Bram sees her wear in the listed match: he joins it as a
// spectator, whose camera follows her, and finds the outfit's colours where her
// rig is drawn; following the next player, a bot in the default outfit, shows
// none of them there. Each click waits for its screen: the client's "[nav]"
// line and the screen's own picture, at rest.
TEST_F(PairWalk, AWelcomeCratesOutfitIsSeenOnTheOpenersCharacterByASpectator) {
    ASSERT_FALSE(world->match().empty()) << world->logs();
    const ScreenGates gates(temp.make_dir("gates"));
    using Rest = ScreenGates::Rest;
    const JoinRoute route;
    const auto collection = [&] {
        network::InventoryRequest request;
        return ada.service->inventory_request(request, std::stop_token{}).body;
    };
    constexpr std::string_view outfit = "pilot-class-0-v4";
    const auto owns_outfit = [&] {
        const nlohmann::json held = collection();
        if (!held.is_object() || !held.contains("inventory")) return false;
        for (const nlohmann::json& item : held["inventory"].value("items", nlohmann::json::array()))
            if (item.value("cosmetic_id", "") == outfit) return true;
        return false;
    };
    const auto wears_outfit = [&] {
        const nlohmann::json held = collection();
        if (!held.is_object()) return false;
        for (const nlohmann::json& slot : held.value("equipped", nlohmann::json::array()))
            if (slot.value("slot", "") == "class:0:body" && slot.value("cosmetic_id", "") == outfit)
                return true;
        return false;
    };
    const auto seconds_since = [](std::chrono::steady_clock::time_point then) {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::steady_clock::now() - then)
                                          .count());
    };

    frontend::PlayerProfilePresentationContext profile_context;
    profile_context.width = static_cast<std::int32_t>(WalkClient::width);
    profile_context.height = static_cast<std::int32_t>(WalkClient::height);
    const ui::DrawList profile = frontend::PlayerProfilePresentation::build(
        frontend::PlayerProfileMenuModel(0), profile_context);

    // Ada: PLAYER PROFILE, its INVENTORY tab, CRATES, the third crate (the
    // welcome crate), OPEN, the reveal's CONTINUE, COLLECTION, the filter to
    // OWNED, the one card and EQUIP Soldier, BACK to the main menu; then the
    // listed match, the green team (the bots', who do not shoot their own)
    // and the first class, the soldier, with the class cards' SELECT. Each
    // control of the inventory is clicked where the document draws it on the
    // page the step shows; the gates read the same places.
    InventoryPlaces places(first->program(), collection());
    ASSERT_EQ(places.error(), "");
    ASSERT_GE(places.collection().crates.size(), 3u) << collection().dump();
    std::vector<std::pair<std::string, std::string>> clicks{
        {"ada_menu", main_menu_click(frontend::MainMenuAction::player_profile)},
        {"ada_profile", testing::click_on(profile, "INVENTORY")},
        {"ada_inventory", places.click("section:1")}};
    clicks.emplace_back("ada_crates", places.click("crate:2"));
    clicks.emplace_back("ada_selected", places.click("open"));
    frontend::InventoryData opened = places.collection();
    const auto award =
        std::ranges::find(opened.cosmetics, outfit, &frontend::InventoryCosmetic::id);
    ASSERT_NE(award, opened.cosmetics.end());
    const frontend::InventoryOpening opening{
        opened.crates[2].id, award->name, award->rarity, "", "", "", true, award->id};
    opened.crates.erase(opened.crates.begin() + 2);
    (void)to_the_award(places, opening, opened, "equip", clicks);
    clicks.emplace_back("ada_card", places.click("equip"));
    clicks.emplace_back("ada_equipped", places.click("back"));
    ASSERT_EQ(places.error(), "");
    std::string ada_script = route.sign_in(gates, "ada", ada);
    for (const auto& [gate, click] : clicks)
        ada_script += gates.await(gate) + "0 " + click + "\n";
    ada_script += route.into_match(gates, "ada");
    ada_script += gates.await("ada_teams") + "0 " +
                  JoinRoute::team_click(frontend::ChangeTeamAction::Team2) + "\n";
    ada_script += gates.await("ada_classes") + "0 " + click_in(select_button) + "\n";
    ada_script += "900000 quit\n";
    const auto started = std::chrono::steady_clock::now();
    first->start(ada_script, world->all_variables());
    // Bram, started while Ada walks, signs in and chooses the listed match's
    // row as she walks, and connects once she plays (a client in the match
    // beside hers, on two cores, would slow her way in more than his own
    // connect takes); then he joins the match as a spectator; his camera
    // follows the first player it finds, Ada. Then his left button follows
    // the next one.
    std::string bram_script = route.sign_in(gates, "bram", bram) + route.into_match(gates, "bram");
    bram_script += gates.await("bram_teams") + "0 " +
                   JoinRoute::team_click(frontend::ChangeTeamAction::Spectator) + "\n";
    bram_script += gates.await("bram_next") + "0 button down left\n100 button up left\n";
    bram_script += "900000 quit\n";
    second->start(bram_script, world->all_variables());
    // Bram's screens are watched beside Ada's, up to the row chosen; the
    // walk ends only once that watch has.
    ::testing::AssertionResult bram_at_the_row = ::testing::AssertionFailure();
    std::jthread bram_walk([&] {
        bram_at_the_row = route.signed_in(gates, *second, "bram");
        if (bram_at_the_row)
            bram_at_the_row =
                route.walked_in(gates, *second, "bram", bram, 0, "_menu_again", "_browser");
    });

    ASSERT_TRUE(route.signed_in(gates, *first, "ada"));
    const ui::DrawList ada_menu = JoinRoute::menu_of(ada);
    ASSERT_TRUE(gates.open_when(*first, "ada_menu", [&](const std::string& err, const auto& p) {
        return shown_since(err, "main_menu") && testing::draws_text(p, ada_menu, ada.name);
    }));
    ASSERT_TRUE(gates.open_when(*first, "ada_profile", [&](const std::string& err, const auto& p) {
        return shown_since(err, "player_profile") && testing::draws_text(p, profile, "CANCEL") &&
               testing::draws_text(p, profile, "ACHIEVEMENTS");
    }));
    // The inventory document with the collection's level; its crates page
    // with OPEN offered and a third crate; that crate selected; the service
    // has opened it (its award is the outfit, whatever the draw) and the
    // reveal offers CONTINUE; the reveal gone; the collection; owned only,
    // one card, selected; its EQUIP offered; the service has it equipped.
    const std::initializer_list<std::pair<std::string, std::function<bool(const InventoryPage&)>>>
        inventory_steps{
            {"ada_inventory", [&](const auto& page) { return page.has_experience(); }},
            {"ada_crates",
             [&](const auto& page) { return page.has("open") && page.has("crate:2"); }},
            {"ada_selected",
             [&](const auto& page) { return page.has("crate:2*") && page.has("open"); }},
            {"ada_opened", [&](const auto& page) { return page.has("continue") && owns_outfit(); }},
            {"ada_revealed",
             [&](const auto& page) { return !page.lists("continue") && page.has_experience(); }},
            {"ada_collection", [&](const auto& page) { return collection_shown(page); }},
            {"ada_owned",
             [&](const auto& page) {
                 return page.has("item:0*") && page.state_of("item:0") == "OWNED" &&
                        !page.lists("item:1");
             }},
            {"ada_card", [&](const auto& page) { return page.has("equip"); }},
            {"ada_equipped", [&](const auto&) { return wears_outfit(); }},
        };
    for (const auto& [gate, shown] : inventory_steps)
        ASSERT_TRUE(gates.open_when(
            *first, gate,
            [&shown = shown](const std::string& err, const auto&) {
                return shown(InventoryPage(err));
            },
            Rest::moving))
            << collection().dump() << "\n"
            << first->err();
    const std::size_t ada_back = first->err().size();
    ASSERT_TRUE(route.walked_in(gates, *first, "ada", ada, ada_back));
    ASSERT_TRUE(route.choosing_team(gates, *first, "ada_teams", ada_back));
    ASSERT_TRUE(gates.open_when(*first, "ada_classes", [&](const std::string& err, const auto&) {
        return testing::class_select_ready(err, ada_back);
    }));
    ASSERT_TRUE(first->wait_for("[nav] game_hud\n", step_limit, ada_back)) << first->err();
    std::printf("Ada plays in her outfit after %lld s\n", seconds_since(started));

    bram_walk.join();
    ASSERT_TRUE(bram_at_the_row);
    ASSERT_TRUE(route.walked_in(gates, *second, "bram", bram, 0, "_row", "_loaded"));
    ASSERT_TRUE(route.choosing_team(gates, *second, "bram_teams", 0));
    ASSERT_TRUE(second->wait_for("[nav] game_hud\n", step_limit)) << second->err();

    const RigFrame frame = followed_rig_frame(first->program() / "assets" / "original");
    ASSERT_TRUE(frame.found) << frame.error;
    const ui::Rect rig = frame.window_rect;
    // The outfit's colour: purple to magenta, its red and blue both well above
    // its green; the default soldier, the grass and the sky are not.
    const auto outfit_pixels = [&](const testing::ScreenPicture& p) {
        int found = 0;
        for (std::int32_t y = rig.y; y < rig.y + rig.height; ++y)
            for (std::int32_t x = rig.x; x < rig.x + rig.width; ++x) {
                const auto [r, g, b] = p.at(x, y);
                found += r > g + 30 && b > g + 30;
            }
        return found;
    };
    const int rig_area = rig.width * rig.height;
    int worn = 0;
    EXPECT_TRUE(second->shot_until(
        "outfit_on_ada",
        [&](const testing::ScreenPicture& p) { return (worn = outfit_pixels(p)) > rig_area / 10; },
        60s))
        << "Ada's rig wears the outfit's colours in " << rig.x << "," << rig.y << " " << rig.width
        << "x" << rig.height << ": " << worn << " of " << rig_area << " pixels\n"
        << second->err();
    std::printf("Bram sees the outfit on Ada after %lld s (%d of %d pixels)\n",
                seconds_since(started), worn, rig_area);

    // The next player followed is a bot in the default outfit: its rig,
    // drawn in the same place, shows none of the outfit's colours but its
    // own, the default soldier's skin on its head.
    gates.open("bram_next");
    int plain = 0;
    int skin = 0;
    const int head_area = frame.head_rect.width * frame.head_rect.height;
    EXPECT_TRUE(second->shot_until(
        "default_rig",
        [&](const testing::ScreenPicture& p) {
            plain = outfit_pixels(p);
            skin = pixels_like(p, frame.head_rect, frame.skin);
            return plain < worn / 20 && skin > head_area / 4;
        },
        60s))
        << "a bot's default rig: " << plain << " outfit pixels, " << skin << " of the head's "
        << head_area << " of its skin\n"
        << second->err();
}

// Two Steam players without an online account, each a client with the
// stand-in Steam library beside it: the first signs in as "Stand-in Player",
// the second as his Steam friend Bryn Tal (the world's steam-bryn.txt); the
// two meet in the world's Steam peers folder.
class SteamPairWalk : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (Xvfb)";
        shots = screenshot_folder(temp);
        host = std::make_unique<WalkClient>("steam_host", shots);
        // The world starts while the guest is laid out.
        auto world_started = start_world(host->program(), testing::StandInWorld::Steam::on);
        guest = std::make_unique<WalkClient>("steam_guest", shots);
        for (WalkClient* client : {host.get(), guest.get()}) {
            watch_the_way_in(*client);
            fs::copy_file(testing::bin_dir() / "stand-in-steam" / "libsteam_api.so",
                          client->program() / "libsteam_api.so");
        }
        world = world_started.get();
        guest_variables = world->all_variables();
        guest_variables["QUARRION_STAND_IN_STEAM"] =
            (world->folder_path() / "steam-bryn.txt").string();
        std::printf("[walk %6.1f s] the world is ready\n", testing::walk_seconds());
    }

    void TearDown() override {
        const std::vector<testing::ProcessResult> ended =
            testing::finish_together({host.get(), guest.get()});
        for (std::size_t i = 0; i < ended.size(); ++i)
            if (HasFailure()) ADD_FAILURE() << (i == 0 ? "host" : "guest") << ":\n" << ended[i].err;
        std::printf("[walk %6.1f s] both clients have ended\n", testing::walk_seconds());
        if (world && HasFailure()) ADD_FAILURE() << world->logs();
        world.reset();
        host.reset();
        guest.reset();
    }

    testing::TempDir temp;
    fs::path shots;
    std::unique_ptr<testing::StandInWorld> world;
    std::map<std::string, std::string> guest_variables;
    std::unique_ptr<WalkClient> host;
    std::unique_ptr<WalkClient> guest;
};

// The friends screen of a player without an online account, with one Steam
// friend's row (`connect`: his match, or empty) picked or not.
ui::DrawList steam_friends_screen(const std::string& name, const std::string& connect,
                                  bool picked) {
    frontend::FriendsLobbyMenuModel model;
    const auto now = std::chrono::steady_clock::now();
    model.enter(now);
    model.set_service_status(false,
                             "Your Steam friends are listed. Friend requests and lobbies "
                             "need an online account.");
    model.set_account_required(true);
    frontend::FriendsLobbySnapshot snapshot;
    frontend::FriendsLobbyFriend row;
    row.account_id = "steam:1";
    row.display_name = name;
    row.presence = connect.empty() ? "online" : "in_game";
    row.friendship_status = "steam";
    row.current_server_id = connect;
    snapshot.friends.push_back(row);
    model.apply_snapshot(snapshot, now);
    if (picked) {
        const ui::Rect list = model.layout().friend_list;
        const ui::Point middle{list.x + list.width / 2, list.y + list.height / 18};
        model.pointer_press(middle, now + 1s);
        (void)model.pointer_release(middle, now + 1s);
        model.pointer_move(std::nullopt);
    }
    return frontend::FriendsLobbyPresentation{}.build(
        model, {static_cast<std::int32_t>(WalkClient::width),
                static_cast<std::int32_t>(WalkClient::height), 1000});
}

// The match lobby of a player without an online account, its status box
// saying `status`.
ui::DrawList steam_match_lobby(const std::string& status) {
    frontend::CreateMatchMenuModel lobby;
    lobby.set_lobby_name("Stand-in Player's Lobby");
    return frontend::CreateMatchPresentation{}.build(
        lobby.presentation(), {{WalkClient::width, WalkClient::height}, 1000, status});
}

// Without an online account, START GAME hosts a match on the first player's
// computer and INVITE opens Steam's invite dialog; his Steam friend sees him
// IN GAME on the friends screen, and its JOIN GAME takes her into his match
// through the Steam tunnel, where both play.
TEST_F(SteamPairWalk, ASteamFriendJoinsTheSteamHostedMatchOfAPlayerWithoutAnOnlineAccount) {
    const ScreenGates gates(temp.make_dir("gates"));
    const frontend::FriendsLobbyLayout layout;
    const std::string steam_start =
        "No online account: START GAME hosts a match here that your Steam friends join through "
        "Steam.";
    const std::string invited =
        "Steam's invite dialog is open: friends who accept join your match through Steam.";
    const ui::DrawList lobby_before = steam_match_lobby(steam_start);
    const ui::DrawList lobby_invited = steam_match_lobby(invited);

    // The host: CREATE MATCH, INVITE, START GAME, the loading screen's START,
    // the first team and the class.
    std::string host_script = gates.await("host_menu") + "0 " +
                              main_menu_click(frontend::MainMenuAction::create_match) + "\n";
    host_script +=
        gates.await("host_lobby") + "0 " + testing::click_on(lobby_before, "INVITE") + "\n";
    host_script +=
        gates.await("host_invited") + "0 " + testing::click_on(lobby_invited, "START_GAME") + "\n";
    host_script += gates.await("host_loaded") + "0 " + click_in(JoinRoute::start_button) + "\n";
    host_script += gates.await("host_teams") + "0 " +
                   JoinRoute::team_click(frontend::ChangeTeamAction::Team1) + "\n";
    host_script += gates.await("host_classes") + "0 " + click_in(select_button) + "\n";
    host_script += "900000 quit\n";
    host->start(host_script, world->all_variables());
    // The friend, started while the host walks into his match, signed in
    // at her main menu by then: FRIENDS, the host's row once it says IN
    // GAME, JOIN GAME, the loading screen's START, the second team and the
    // class.
    const std::string connect = "+connect steam:76561197960287930";
    const ui::DrawList listed = steam_friends_screen("Stand-in Player", connect, false);
    const ui::DrawList picked = steam_friends_screen("Stand-in Player", connect, true);
    const frontend::FriendsLobbyMenuModel shape;
    const ui::Rect first_row{shape.layout().friend_list.x, shape.layout().friend_list.y,
                             shape.layout().friend_list.width,
                             shape.layout().friend_list.height / 9};
    std::string guest_script = gates.await("guest_menu") + "0 " +
                               main_menu_click(frontend::MainMenuAction::friends) + "\n";
    guest_script += gates.await("guest_sees_host") + "0 " + friends_click(first_row) + "\n";
    guest_script +=
        gates.await("guest_join_offered") + "0 " + friends_click(layout.primary_button) + "\n";
    guest_script += gates.await("guest_loaded") + "0 " + click_in(JoinRoute::start_button) + "\n";
    guest_script += gates.await("guest_teams") + "0 " +
                    JoinRoute::team_click(frontend::ChangeTeamAction::Team2) + "\n";
    guest_script += gates.await("guest_classes") + "0 " + click_in(select_button) + "\n";
    guest_script += "900000 quit\n";
    guest->start(guest_script, guest_variables);
    ASSERT_TRUE(host->wait_for(
        "[identity] signing in as Stand-in Player because Steam is authorized", step_limit))
        << host->err();
    const auto at_menu = [](const std::string& name) {
        Player as;
        as.name = name;
        return [menu = JoinRoute::menu_of(as)](const std::string& err, const auto& p) {
            return shown_since(err, "main_menu") && testing::draws_text(p, menu, "JOIN_MATCH");
        };
    };
    ASSERT_TRUE(gates.open_when(*host, "host_menu", at_menu("Stand-in Player")));
    ASSERT_TRUE(gates.open_when(*host, "host_lobby", [&](const std::string& err, const auto& p) {
        return shown_since(err, "create_match") &&
               testing::draws_text(p, lobby_before, steam_start);
    })) << "the lobby says what START GAME does without an online account";
    ASSERT_TRUE(gates.open_when(*host, "host_invited", [&](const std::string& err, const auto& p) {
        return err.find("[steam] the invite dialog is open") != std::string::npos &&
               testing::draws_text(p, lobby_invited, invited);
    })) << "INVITE opened Steam's invite dialog and says so";
    ASSERT_TRUE(gates.open_when(
        *host, "host_loaded",
        [&](const std::string& err, const auto&) { return testing::loading_start_ready(err); },
        ScreenGates::Rest::moving))
        << "START GAME hosts the match here";
    ASSERT_TRUE(host->wait_for("[ui] Friends can join with steam:76561197960287930", step_limit))
        << host->err();
    // The match on this computer offers no spectating: its team screen is
    // known by its navigation line, once it has come to rest.
    const auto choosing_team = [](std::size_t from) {
        return [from](const std::string& err, const auto&) {
            return shown_since(err, "change_team", from);
        };
    };
    ASSERT_TRUE(gates.open_when(*host, "host_teams", choosing_team(0)));
    ASSERT_TRUE(gates.open_when(*host, "host_classes", [&](const std::string& err, const auto&) {
        return testing::class_select_ready(err);
    }));
    ASSERT_TRUE(host->wait_for("[nav] game_hud\n", step_limit)) << host->err();

    ASSERT_TRUE(guest->wait_for("[identity] signing in as Bryn Tal because Steam is authorized",
                                step_limit))
        << guest->err();
    ASSERT_TRUE(gates.open_when(*guest, "guest_menu", at_menu("Bryn Tal")));
    ASSERT_TRUE(gates.open_when(*guest, "guest_sees_host",
                                [&](const std::string& err, const auto& p) {
                                    return shown_since(err, "friends_lobby") &&
                                           draws_text_in(p, listed, "Stand-in Player", first_row) &&
                                           draws_text_in(p, listed, "IN GAME", first_row) &&
                                           testing::draws_text(
                                               p, listed,
                                               "Your Steam friends are listed. Friend requests "
                                               "and lobbies need an online account.");
                                }))
        << "the friend's screen lists her Steam friend IN GAME";
    ASSERT_TRUE(gates.open_when(
        *guest, "guest_join_offered",
        [&](const std::string&, const auto& p) {
            return draws_text_in(p, picked, "JOIN GAME", layout.primary_button) &&
                   draws_text_in(p, picked, "FRIENDS ON STEAM", layout.secondary_button);
        }))
        << "his row offers JOIN GAME";
    const std::size_t joined_from = guest->err().size();
    ASSERT_TRUE(gates.open_when(
        *guest, "guest_loaded",
        [&](const std::string& err, const auto&) {
            return testing::loading_start_ready(err, joined_from);
        },
        ScreenGates::Rest::moving))
        << "JOIN GAME loads the host's map through the tunnel";
    EXPECT_TRUE(testing::in_order(guest->err(), {"[steam] join queued from the friends screen",
                                                 "[steam] tunnel state: connected",
                                                 "[steam] the host needs no Tindervale identity"}))
        << guest->err();
    EXPECT_TRUE(host->wait_for("[steam] player joined over the relay network, now 1", step_limit))
        << "the host's tunnel took her in:\n"
        << host->err();
    ASSERT_TRUE(gates.open_when(*guest, "guest_teams", choosing_team(joined_from)));
    ASSERT_TRUE(gates.open_when(*guest, "guest_classes", [&](const std::string& err, const auto&) {
        return testing::class_select_ready(err, joined_from);
    }));
    ASSERT_TRUE(guest->wait_for("[nav] game_hud\n", step_limit)) << guest->err();

    // Both play the host's match: each HUD shows its score box.
    const std::pair<ui::DrawList, ui::Rect> hud = hud_score_box();
    ASSERT_GT(hud.second.width, 0);
    for (WalkClient* client : {host.get(), guest.get()})
        EXPECT_TRUE(client->shot_until(
            "steam_hosted_match",
            [&](const testing::ScreenPicture& p) {
                return draws_text_in(p, hud.first, "Score: ", hud.second);
            },
            30s))
            << client->display() << " shows the match's HUD";
}

}  // namespace
}  // namespace quarrion
