// Nothing a player clicks does nothing. A walk starts on the first screen of
// the fixture program with no online service to answer (signed out, and as
// an offline guest), reaches every screen the way a player does, by clicking,
// and on each screen clicks every control that answers the pointer (a text
// whose drawing changes when the pointer rests on it) and every text drawn on
// a tab's frame, which a screen may not light at all. The click must change
// the screen, what the screen draws (its state or its status line) or end
// the program; otherwise the test names the screen and the control. The
// desktop opens no web page, so a page that could not be opened must be said
// on the screen. A control that is drawn disabled does not answer the pointer and
// is not clicked.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "frontend/screens/inventory/inventory_view_impl.h"
#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/scores/scores_room.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/support/scoped_env.h"

namespace quarrion::frontend {
namespace {

using platform::WindowEvent;
using platform::WindowEventType;
using shell_fixture::event_of;
using shell_fixture::fixture_program;
using shell_fixture::presenting_tick;
using shell_fixture::ScriptedPort;
using shell_fixture::WindowPoint;

// A loopback port that refuses every connection: bound, never listening.
class RefusingPort {
public:
    RefusingPort() {
        socket_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        EXPECT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(socket_fd); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }

private:
    int socket_fd = -1;
    std::uint16_t port = 0;
};

// What a frame shows, as text: every command with what can change on it.
std::string picture(const ui::DrawList& list) {
    std::string text;
    const auto look = [&text](const std::string& name, const auto& command) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, " %.0f %.0f %.0f %.0f %u %u %u %u %u %u\n",
                      command.rect.x, command.rect.y, command.rect.width, command.rect.height,
                      command.color.r, command.color.g, command.color.b, command.color.a,
                      command.brightness_permille, command.opacity_permille);
        text += name;
        text += buffer;
    };
    for (const ui::DrawCommand& command : list.commands()) {
        if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
            look(sprite->asset, *sprite);
        else if (const auto* label = std::get_if<ui::TextDrawCommand>(&command))
            look(label->text, *label);
    }
    return text;
}

// A control found on a screen: the text it draws and where. A text drawn on
// a tab's frame is a control whether or not the pointer lights it; on the
// frame of the tab already shown, its click may change nothing.
struct Control {
    std::string label;
    ui::DrawRect rect;
    bool on_tab = false;
    bool chosen = false;
};

bool inside(const ui::DrawRect& outer, float x, float y) {
    return x >= outer.x && y >= outer.y && x < outer.x + outer.width && y < outer.y + outer.height;
}

// The frames the screens draw their tabs on, by file name.
bool tab_frame(std::string_view asset) {
    const std::string_view name = asset.substr(asset.rfind('/') + 1);
    return name.find("_tab") != std::string_view::npos &&
           name.find("_table") == std::string_view::npos && !name.ends_with("_bg.png");
}

bool chosen_tab_frame(std::string_view asset) {
    return asset.find("_active") != std::string_view::npos ||
           asset.find("/pf_selected") != std::string_view::npos ||
           asset.find("_selected_tab") != std::string_view::npos;
}

bool in_match_screen(FrontendScreen screen) {
    switch (screen) {
        case FrontendScreen::GameLoading:
        case FrontendScreen::ClassSelection:
        case FrontendScreen::GameHud:
        case FrontendScreen::PauseMenu:
        case FrontendScreen::ChangeTeam:
        case FrontendScreen::GameplayDebug:
        case FrontendScreen::ParityDebug:
        case FrontendScreen::StartupLoading:
            return true;
        default:
            return false;
    }
}

// A started frontend over the fixture program with its own settings folder
// and no online service: every request is refused on loopback.
// The walk's frontend, made again on every restart.
struct WalkFrontend : shell_fixture::FrontendDriver {
    using FrontendDriver::FrontendDriver;
    NativeFrontendModule::Impl& impl() { return shell(); }
};

class ClickWalk {
public:
    explicit ClickWalk(bool guest) : guest(guest) { restart(); }

    void restart() {
        driver.reset();
        NativeFrontendConfig config = fixture_program().config();
        config.settings_file = own / "settings.toml";
        // A state file of its own: the walk clicks LOGOUT and PLAY AS GUEST.
        config.identity_state_path = own / "identity" / "launcher_state.json";
        if (guest && !std::filesystem::exists(config.identity_state_path))
            shell_fixture::store_offline_guest(config.identity_state_path);
        config.server_list_url = refused.origin() + "/serverlist/";
        config.leaderboard_url = refused.origin() + "/leaderboard";
        config.profile_url = refused.origin() + "/profile";
        config.lan_discovery_broadcast = false;
        if (!std::filesystem::exists(own / "hosted_ugc"))
            std::filesystem::copy(fixture_program().dir / "hosted_ugc", own / "hosted_ugc",
                                  std::filesystem::copy_options::recursive);
        driver = std::make_unique<WalkFrontend>(config);
        driver->port.drawable = window;
        // The desktop opens no web page here: what a player reads must come
        // from the screen.
        driver->port.accept_urls = false;
        ASSERT_TRUE(driver->start());
        settled_at.reset();
        shown_at.reset();
        ASSERT_TRUE(driver->settle());
        if (!first) first = active();
    }

    NativeFrontendModule::Impl& impl() { return driver->impl(); }
    FrontendScreen active() {
        return impl().navigation.active().value_or(FrontendScreen::StartupLoading);
    }

    // A tick no sooner than a loop period after the last paced one, as the
    // loop driver->ticks: for what waits on the clock (a screen that takes clicks a
    // moment after it opens, a worker's answer), not on a count of driver->ticks.
    bool paced_tick() {
        const auto period = std::chrono::nanoseconds(presenting_tick(0).period);
        paced = std::max(paced + period, std::chrono::steady_clock::now());
        std::this_thread::sleep_until(paced);
        return driver->tick();
    }

    // The document the profile's inventory tab shows over its draw list, when
    // it shows one.
    ui::Document* document() {
        if (!impl().inventory_room->markup_inventory_active()) return nullptr;
        return impl().inventory_room->view().document->state().document;
    }

    // What the screen shows; drawn once a tick, since nothing changes between.
    std::string shown() {
        if (shown_at == driver->ticks) return shown_picture;
        const platform::WindowExtent drawable = impl().window.drawable_extent();
        std::string text =
            picture(impl().build_active_draw_list({static_cast<std::int32_t>(drawable.width),
                                                   static_cast<std::int32_t>(drawable.height)}));
        if (ui::Document* shown_document = document()) text += shown_document->get_inner_rml();
        shown_at = driver->ticks;
        shown_picture = text;
        return text;
    }

    // What a document screen keeps from one visit to the next, as far as a
    // click can show it: its picture, where its controls are and the
    // collection's choices (section, filters, selection, page, slot, team and
    // the preview's turn and zoom).
    std::string held() {
        std::string text = shown();
        for (const Control& control : texts()) {
            char buffer[96];
            std::snprintf(buffer, sizeof buffer, " %.0f %.0f %.0f %.0f\n", control.rect.x,
                          control.rect.y, control.rect.width, control.rect.height);
            text += control.label + buffer;
        }
        const InventoryMenuModel& menu = impl().inventory_room->view().menu;
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "%d %zu %zu %zu %zu %zu %d %d %.3f %.3f",
                      static_cast<int>(menu.tab), menu.kind_filter, menu.rarity_filter,
                      menu.selection, menu.page, menu.selected_slot, menu.owned_only,
                      menu.blue_team, menu.preview_yaw, menu.preview_zoom);
        return text + buffer;
    }

    std::vector<Control> texts() {
        const platform::WindowExtent drawable = impl().window.drawable_extent();
        const ui::DrawList list =
            impl().build_active_draw_list({static_cast<std::int32_t>(drawable.width),
                                           static_cast<std::int32_t>(drawable.height)});
        std::vector<Control> found;
        std::set<std::pair<std::string, std::pair<int, int>>> seen;
        std::vector<const ui::SpriteDrawCommand*> tabs;
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command);
                sprite && sprite->space == ui::CoordinateSpace::Canvas && tab_frame(sprite->asset))
                tabs.push_back(sprite);
        const auto add = [&](const std::string& label, const ui::DrawRect& rect) {
            if (rect.width <= 0 || rect.height <= 0) return;
            const float x = rect.x + rect.width / 2;
            const float y = rect.y + rect.height / 2;
            const auto key =
                std::make_pair(label, std::make_pair(static_cast<int>(x), static_cast<int>(y)));
            if (!seen.insert(key).second) return;
            Control control{label, rect};
            if (!tab_frame(label))
                for (const ui::SpriteDrawCommand* tab : tabs)
                    if (inside(tab->rect, x, y)) {
                        control.on_tab = true;
                        control.chosen = chosen_tab_frame(tab->asset);
                    }
            found.push_back(std::move(control));
        };
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* text = std::get_if<ui::TextDrawCommand>(&command);
                text && text->space == ui::CoordinateSpace::Canvas && !text->text.empty())
                add(text->text, text->rect);
        // Icons without a text of their own: small images.
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command);
                sprite && sprite->space == ui::CoordinateSpace::Canvas &&
                sprite->rect.width <= 96 && sprite->rect.height <= 96)
                add(sprite->asset, sprite->rect);
        // A document's controls are its elements with an action, in its
        // context's pixels.
        if (ui::Document* shown_document = document()) {
            // The document covers the screen's own drawing.
            found.clear();
            const float scale = impl().inventory_room->view().document->state().scale;
            const auto walk_elements = [&](const auto& self, const ui::Element& element) -> void {
                if (!element.displayed()) return;
                if (element.has_attribute("action") && !element.has_attribute("disabled")) {
                    const ui::BoxRect box = element.box.border;
                    Control control{
                        "document|" + element.get_attribute("action"),
                        {box.x / scale, box.y / scale, box.width / scale, box.height / scale}};
                    control.on_tab = true;  // listed by the document, lit or not
                    control.chosen =
                        element.is_class_set("active") || element.is_class_set("selected");
                    if (control.rect.width > 0 && control.rect.height > 0)
                        found.push_back(std::move(control));
                }
                for (const auto& child : element.children)
                    self(self, *child);
            };
            walk_elements(walk_elements, *shown_document);
        }
        return found;
    }

    void point_at(WindowPoint at) {
        WindowEvent move = event_of(WindowEventType::mouse_motion);
        move.x = at.x;
        move.y = at.y;
        driver->tick_with({move});
        driver->tick();
    }

    // The screens stopped sliding (the driver's settle) and the screen
    // stopped changing on its own (an answer arriving, an entrance), as a
    // player waits to click.
    bool at_rest() {
        // Between driver->ticks nothing moves: a screen found at rest is still so.
        if (settled_at == driver->ticks) return true;
        if (!driver->settle()) return false;
        // A load of the collection that a start or a click began ends first
        // too: the inventory takes no second request while one runs. So does
        // a sign-in: PLAY AS GUEST leads on only once the service's refusal
        // is back, and a player waits for that screen before the next click.
        for (int wait = 0;
             wait < 600 &&
             (impl().navigation.shell().active_offset() != 0.0 ||
              impl().create_match_room->view().pages.active_offset() != 0.0 ||
              impl().inventory_room->view().menu.busy ||
              impl().identity_room->view().operation != IdentityRoom::IdentityOperation::none);
             ++wait) {
            if (impl().inventory_room->view().session && impl().inventory_room->view().menu.busy)
                impl().inventory_room->view().session->wait();
            (void)impl().identity_room->operation_answered(std::chrono::milliseconds(50));
            if (!driver->tick(false)) return false;
        }
        std::string before = shown();
        for (int wait = 0; wait < 60 && driver->tick(); ++wait) {
            std::string after = shown();
            if (after == before) {
                if (!wait_for_clicks()) return false;
                settled_at = driver->ticks;
                return true;
            }
            before = std::move(after);
        }
        return !driver->ended && wait_for_clicks();
    }

    // A player clicks once the menus take clicks again: the friends screen
    // drops those of the moment after an action has ended (the frontend
    // tells the window when its menus take clicks, as it tells a script).
    bool wait_for_clicks() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!driver->port.menus_take_input && std::chrono::steady_clock::now() < deadline)
            if (!paced_tick()) return false;
        return true;
    }

    // Back on the first screen, then the clicks of the path; true when they
    // lead to `screen` again. Without `replay`, a screen still shown is taken
    // as it is (an earlier click may have left another of its tabs open).
    bool reach(const std::vector<Control>& path, FrontendScreen screen, bool replay = false) {
        if (driver->ended || in_match_screen(active())) restart();
        if (!replay && active() == screen && !impl().navigation.shell().transitioning())
            return at_rest();
        // Back as the screens go back, without a slide.
        while (active() != *first && impl().navigation.pop_instant()) {
        }
        if (active() != *first) impl().navigation.reset(*first, NavigationDirection::Back);
        // The screens went back without a tick: what was seen before is gone.
        settled_at.reset();
        shown_at.reset();
        if (!at_rest()) return false;
        for (const Control& step : path) {
            const std::optional<WindowPoint> at = shell_fixture::window_centre(impl(), step.rect);
            if (!at) return false;
            driver->click_window_point(*at);
            if (!at_rest()) return false;
        }
        return active() == screen;
    }

    const bool guest;
    platform::WindowExtent window{800, 600};
    testing::TempDir own;
    RefusingPort refused;
    const testing::ScopedEnv no_identity{"ZHQ_EMBERLINE_API_BASE", refused.origin()};
    std::unique_ptr<WalkFrontend> driver;
    std::optional<std::uint64_t> settled_at;  // the tick after which the screen was at rest
    std::optional<std::uint64_t> shown_at;    // the tick shown_picture is of
    std::string shown_picture;
    std::chrono::steady_clock::time_point paced{};
    std::optional<FrontendScreen> first;
};

// Clicks that choose what is already chosen, where the pointer's highlight
// is the row focus that follows it: the label of a settings row (the row
// takes its focus from the pointer, its value from its buttons), an option
// value already set, the playlist already selected, the browser's network
// stepper at its last choice (its arrow's frame lights but has nowhere to go),
// the inventory preview's RESET on a fresh start (its camera is at the reset
// pose; only the turning model's angle goes back, which the walk's picture of
// the document does not hold).
bool already_chosen(std::string_view screen, std::string_view label) {
    static const std::set<std::pair<std::string_view, std::string_view>> chosen = {
        {"settings", "MASTER_VOLUME"},
        {"settings", "MUSIC_VOLUME"},
        {"settings", "INVERT_MOUSE"},
        {"settings", "OFF"},
        {"settings", "ON"},
        {"public_match", "RANDOM"},
        {"server_browser", "png/ui/common_elements/buttons/button_square.png"},
        {"player_profile", "document|reset-view"}};
    return chosen.contains({screen, label});
}

// A click on a spot no control covers, between the title and the first row.
constexpr WindowPoint nowhere{2.0F, 300.0F};

// Walks every screen reachable by clicks and returns one line per control
// whose click changed nothing.
std::vector<std::string> dead_controls(ClickWalk& walk, std::set<FrontendScreen>& reached) {
    std::vector<std::string> dead;
    std::deque<std::pair<FrontendScreen, std::vector<Control>>> queue{{*walk.first, {}}};
    std::set<std::string> documents;  // the screens whose document was walked
    reached.insert(*walk.first);
    while (!queue.empty()) {
        const auto [screen, path] = queue.front();
        queue.pop_front();
        // A tab's document is opened afresh by its path.
        if (!walk.reach(path, screen, !path.empty() && path.back().on_tab)) {
            dead.push_back(std::string(layout_screen_name(screen)) + ": not reached again");
            continue;
        }
        const std::string name(layout_screen_name(screen));
        // What a document showed when the walk came to it: each of its
        // controls is clicked on that.
        const std::string fresh = walk.document() != nullptr ? walk.held() : std::string();
        if (std::getenv("CLICK_WALK_TRACE")) {
            std::printf("screen %s:", name.c_str());
            for (const Control& control : walk.texts())
                if (!control.label.starts_with("png/")) std::printf(" [%s]", control.label.c_str());
            std::printf("\n");
        }
        for (const Control& control : walk.texts()) {
            if (!walk.reach(path, screen)) {
                if (std::getenv("CLICK_WALK_TRACE"))
                    std::printf("lost %s at %s\n", name.c_str(), control.label.c_str());
                break;
            }
            // An earlier click may have changed what the screen shows (a
            // page): a control no longer drawn is not there to click. A
            // document's control is its action wherever the layout put it (a
            // filter's new label moves the buttons beside it).
            const bool listed = control.label.starts_with("document|");
            std::optional<Control> drawn;
            for (const Control& now : walk.texts())
                if (now.label == control.label &&
                    (listed || (std::abs(now.rect.x - control.rect.x) < 2 &&
                                std::abs(now.rect.y - control.rect.y) < 2)))
                    drawn = now;
            if (!drawn) {
                if (std::getenv("CLICK_WALK_TRACE"))
                    std::printf("gone %s: %s\n", name.c_str(), control.label.c_str());
                continue;
            }
            const std::optional<WindowPoint> at =
                shell_fixture::window_centre(walk.impl(), drawn->rect);
            if (!at) continue;
            walk.point_at(nowhere);
            walk.at_rest();
            const std::string resting = walk.shown();
            walk.point_at(*at);
            const std::string hovered = walk.shown();
            // A tab is clicked even when the pointer does not light it.
            if ((hovered == resting && !drawn->on_tab) || walk.active() != screen) {
                if (std::getenv("CLICK_WALK_TRACE"))
                    std::printf("inert %s: %s\n", name.c_str(), control.label.c_str());
                continue;
            }
            walk.driver->click_window_point(*at);
            bool acted = false;
            // An answer from a worker (a refused request) may take a moment;
            // a control that may rightly do nothing (it chooses what is
            // chosen) is not waited on for one.
            const bool may_rest = drawn->chosen || already_chosen(name, control.label);
            const auto answer_time = may_rest ? std::chrono::seconds(0) : std::chrono::seconds(2);
            const auto clicked = std::chrono::steady_clock::now();
            for (int wait = 0;
                 !acted && (wait < 30 || std::chrono::steady_clock::now() - clicked < answer_time);
                 ++wait) {
                acted = walk.driver->ended || walk.active() != screen || walk.shown() != hovered;
                if (!acted && wait < 30)
                    walk.driver->tick();
                else if (!acted)
                    walk.paced_tick();
            }
            if (std::getenv("CLICK_WALK_TRACE"))
                std::printf("click %s: %s -> %s %d\n", name.c_str(), control.label.c_str(),
                            std::string(layout_screen_name(walk.active())).c_str(), acted);
            if (!acted && !may_rest) {
                // The pointer lit the control only if the screen it leaves
                // looks as it did before: one that changed on its own while
                // the pointer came (a worker's answer arriving, later on a
                // busy machine) showed no light of the control's.
                walk.point_at(nowhere);
                walk.at_rest();
                if (walk.shown() != resting) {
                    if (std::getenv("CLICK_WALK_TRACE"))
                        std::printf("changed by itself %s: %s\n", name.c_str(),
                                    control.label.c_str());
                    continue;
                }
                dead.push_back(name + ": " + control.label);
                continue;
            }
            if (walk.driver->ended) continue;
            walk.at_rest();
            const FrontendScreen now = walk.active();
            // A tab that opens a document on the same screen is walked as a
            // screen of its own: the document's controls are clicked there.
            const bool opened_document =
                now == screen && drawn->on_tab && walk.document() != nullptr &&
                !control.label.starts_with("document|") && documents.insert(name).second;
            if (opened_document || (!in_match_screen(now) && reached.insert(now).second)) {
                std::vector<Control> longer = path;
                longer.push_back(control);
                queue.emplace_back(now, std::move(longer));
            }
            // The tab a click opened is closed again: the screen's other
            // controls are clicked on the tab the path opens. A document
            // keeps its pages and filters from one visit to the next: when
            // the path does not bring back what it showed at first, its next
            // control is clicked on a fresh start.
            if (now == screen && drawn->on_tab) {
                if (!walk.reach(path, screen, true)) break;
                if (control.label.starts_with("document|") && walk.held() != fresh) {
                    if (std::getenv("CLICK_WALK_TRACE"))
                        std::printf("fresh start after %s: %s\n", name.c_str(),
                                    control.label.c_str());
                    walk.restart();
                    if (!walk.reach(path, screen, true)) break;
                }
            }
        }
    }
    return dead;
}

std::string listed(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

std::string listed(const std::set<FrontendScreen>& screens) {
    std::string text;
    for (const FrontendScreen screen : screens)
        text += std::string(" ") + std::string(layout_screen_name(screen));
    return text;
}

TEST(ClickWalk, EveryControlOfAGuestAnswersItsClick) {
    ClickWalk walk(true);
    std::set<FrontendScreen> reached;
    const std::vector<std::string> dead = dead_controls(walk, reached);
    EXPECT_TRUE(dead.empty()) << dead.size() << " controls did nothing:" << listed(dead)
                              << "\nscreens reached:" << listed(reached);
    EXPECT_GE(reached.size(), 12U) << listed(reached);
}

TEST(ClickWalk, EveryControlSignedOutAnswersItsClick) {
    ClickWalk walk(false);
    std::set<FrontendScreen> reached;
    const std::vector<std::string> dead = dead_controls(walk, reached);
    EXPECT_TRUE(dead.empty()) << dead.size() << " controls did nothing:" << listed(dead)
                              << "\nscreens reached:" << listed(reached);
}

// What an offline guest reads on the screens that need a service: why each
// has nothing to show, not a table with no rows, a "not found" or a wait.
TEST(ClickWalk, AnOfflineGuestReadsWhyEachServiceScreenIsEmpty) {
    ClickWalk walk(true);
    // The screen the main menu's control `label` opens, clicked as a player
    // does, once it draws `wanted` (a refused request's answer comes from a
    // worker) or has had ten seconds to.
    const auto screen_after = [&walk](std::string_view label, std::string_view wanted) {
        std::string all;
        if (!walk.reach({}, FrontendScreen::MainMenu))
            return "not back on the main menu: " + std::string(layout_screen_name(walk.active()));
        for (const Control& control : walk.texts())
            if (control.label == label) {
                if (const auto at = shell_fixture::window_centre(walk.impl(), control.rect))
                    walk.driver->click_window_point(*at);
                break;
            }
        const auto clicked = std::chrono::steady_clock::now();
        do {
            all.clear();
            for (const Control& text : walk.texts())
                all += text.label + "\n";
        } while (all.find(wanted) == std::string::npos &&
                 std::chrono::steady_clock::now() - clicked < std::chrono::seconds(10) &&
                 walk.driver->tick());
        return all;
    };
    const std::string friends =
        screen_after("png/ui/icons/icon_friends.png", "Social features require an online account.");
    EXPECT_NE(friends.find("Social features require an online account."), std::string::npos)
        << friends;
    EXPECT_EQ(friends.find("RECONNECTING"), std::string::npos) << friends;

    const std::string board =
        screen_after("png/ui/icons/icon_leaderboards.png", "The leaderboard could not be loaded");
    EXPECT_NE(board.find("The leaderboard could not be loaded: "), std::string::npos) << board;

    const std::string profile = screen_after("PLAYER_PROFILE", "Couldn't connect");
    EXPECT_NE(profile.find("The profile could not be loaded."), std::string::npos) << profile;
    EXPECT_NE(profile.find("Couldn't connect"), std::string::npos) << profile;
    EXPECT_EQ(profile.find("PROFILE_NOT_FOUND"), std::string::npos) << profile;
}

// The profile's INVENTORY tab answers the first click a player gives it on a
// fresh start, signed out and as a guest, and the document it shows answers
// the next click: its CRATES section opens.
TEST(ClickWalk, TheInventoryTabAnswersItsFirstClickOnAFreshStart) {
    for (const bool guest : {true, false}) {
        SCOPED_TRACE(guest ? "guest" : "signed out");
        ClickWalk walk(guest);
        walk.window = {1280, 800};  // a scaled canvas, as a desktop window has
        walk.restart();
        if (!guest) {
            const std::optional<ui::DrawRect> as_guest =
                shell_fixture::drawn_text(walk.impl(), "LITERAL|PLAY AS GUEST");
            ASSERT_TRUE(as_guest) << "the sign-in form offers a guest's way in";
            walk.driver->click_window_point(*shell_fixture::window_centre(walk.impl(), *as_guest));
            for (int i = 0; i < 600 && walk.active() != FrontendScreen::MainMenu; ++i)
                ASSERT_TRUE(walk.driver->tick());
        }
        ASSERT_TRUE(walk.at_rest());
        const std::optional<ui::DrawRect> profile =
            shell_fixture::drawn_text(walk.impl(), "PLAYER_PROFILE");
        ASSERT_TRUE(profile);
        walk.driver->click_window_point(*shell_fixture::window_centre(walk.impl(), *profile));
        ASSERT_TRUE(walk.at_rest());
        ASSERT_EQ(walk.active(), FrontendScreen::PlayerProfile);

        const std::optional<ui::DrawRect> tab = shell_fixture::drawn_text(walk.impl(), "INVENTORY");
        ASSERT_TRUE(tab);
        walk.driver->click_window_point(*shell_fixture::window_centre(walk.impl(), *tab));
        ASSERT_TRUE(walk.at_rest());
        EXPECT_EQ(walk.impl().scores_room->view().profile.selected_tab(),
                  PlayerProfileTab::inventory);
        ASSERT_TRUE(walk.impl().inventory_room->markup_inventory_active())
            << walk.impl().inventory_room->view().menu.error;

        // The document lays out in context pixels, the window's scale times
        // the design canvas.
        InventoryView::Impl& view = walk.impl().inventory_room->view().document->state();
        const ui::Element* crates = view.document->get_element_by_id("section1");
        ASSERT_NE(crates, nullptr);
        const ui::BoxRect box = crates->box.border;
        walk.driver->click_window_point(*shell_fixture::window_centre(
            walk.impl(), {box.x / view.scale, box.y / view.scale, box.width / view.scale,
                          box.height / view.scale}));
        ASSERT_TRUE(walk.at_rest());
        EXPECT_EQ(walk.impl().inventory_room->view().menu.tab, InventoryTab::crates);
    }
}

}  // namespace
}  // namespace quarrion::frontend
