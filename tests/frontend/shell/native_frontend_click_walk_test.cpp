// Nothing a player clicks does nothing. A walk starts on the first screen of
// the fixture program with no online service to answer (signed out, and as
// an offline guest), reaches every screen the way a player does, by clicking,
// and on each screen clicks every control that answers the pointer (a text
// whose drawing changes when the pointer rests on it). The click must change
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
#include <variant>
#include <vector>

#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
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

// A control found on a screen: the text it draws and where.
struct Control {
    std::string label;
    ui::DrawRect rect;
};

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
class ClickWalk {
public:
    explicit ClickWalk(bool guest) : guest(guest) { restart(); }
    ~ClickWalk() {
        if (frontend) frontend->stop();
    }

    void restart() {
        if (frontend) frontend->stop();
        frontend.reset();
        port = ScriptedPort{};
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
        // The desktop opens no web page here: what a player reads must come
        // from the screen.
        port.accept_urls = false;
        frontend = std::make_unique<NativeFrontendModule>(port, config);
        ASSERT_TRUE(frontend->start()) << frontend->last_error();
        ended = false;
        ASSERT_TRUE(shell_fixture::settle_screens(impl(), [this] { return tick(); }));
        if (!first) first = active();
    }

    NativeFrontendModule::Impl& impl() { return frontend->implementation(); }
    FrontendScreen active() {
        return impl().navigation.active().value_or(FrontendScreen::StartupLoading);
    }

    bool tick() {
        if (ended) return false;
        ended = frontend->tick(presenting_tick(++ticks)) != 0;
        return !ended;
    }

    std::string shown() {
        const platform::WindowExtent drawable = impl().window.drawable_extent();
        return picture(impl().build_active_draw_list({static_cast<std::int32_t>(drawable.width),
                                                      static_cast<std::int32_t>(drawable.height)}));
    }

    std::vector<Control> texts() {
        const platform::WindowExtent drawable = impl().window.drawable_extent();
        const ui::DrawList list =
            impl().build_active_draw_list({static_cast<std::int32_t>(drawable.width),
                                           static_cast<std::int32_t>(drawable.height)});
        std::vector<Control> found;
        std::set<std::pair<std::string, std::pair<int, int>>> seen;
        const auto add = [&](const std::string& label, const ui::DrawRect& rect) {
            if (rect.width <= 0 || rect.height <= 0) return;
            const auto key =
                std::make_pair(label, std::make_pair(static_cast<int>(rect.x + rect.width / 2),
                                                     static_cast<int>(rect.y + rect.height / 2)));
            if (seen.insert(key).second) found.push_back({label, rect});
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
        return found;
    }

    void point_at(WindowPoint at) {
        WindowEvent move = event_of(WindowEventType::mouse_motion);
        move.x = at.x;
        move.y = at.y;
        port.queued = {move};
        tick();
        port.queued.clear();
        tick();
    }

    void click(WindowPoint at) {
        shell_fixture::click_window(
            port, [this] { return tick(); }, at);
    }

    // The screens stopped sliding and the screen stopped changing on its
    // own (an answer arriving, an entrance), as a player waits to click.
    bool settle() {
        if (!shell_fixture::settle_screens(impl(), [this] { return tick(); })) return false;
        for (int wait = 0; wait < 600 && (impl().navigation.shell().active_offset() != 0.0 ||
                                          impl().create_match_pages.active_offset() != 0.0);
             ++wait)
            if (!tick()) return false;
        std::string before = shown();
        for (int wait = 0; wait < 60 && tick(); ++wait) {
            std::string after = shown();
            if (after == before) return true;
            before = std::move(after);
        }
        return !ended;
    }

    // Back on the first screen, then the clicks of the path; true when they
    // lead to `screen` again.
    bool reach(const std::vector<Control>& path, FrontendScreen screen) {
        if (ended || in_match_screen(active())) restart();
        if (active() == screen && !impl().navigation.shell().transitioning()) return settle();
        // Back as the screens go back, without a slide.
        while (active() != *first && impl().navigation.pop_instant()) {
        }
        if (active() != *first) impl().navigation.reset(*first, NavigationDirection::Back);
        if (!settle()) return false;
        for (const Control& step : path) {
            const std::optional<WindowPoint> at = shell_fixture::window_centre(impl(), step.rect);
            if (!at) return false;
            click(*at);
            if (!settle()) return false;
        }
        return active() == screen;
    }

    const bool guest;
    testing::TempDir own;
    RefusingPort refused;
    const testing::ScopedEnv no_identity{"ZHQ_EMBERLINE_API_BASE", refused.origin()};
    ScriptedPort port;
    std::unique_ptr<NativeFrontendModule> frontend;
    std::uint64_t ticks = 0;
    bool ended = false;
    std::optional<FrontendScreen> first;
};

// Clicks that choose what is already chosen, where the pointer's highlight
// is the row focus that follows it: the label of a settings row (the row
// takes its focus from the pointer, its value from its buttons), an option
// value already set, the playlist already selected, the browser's network
// stepper at its last choice (its arrow's frame lights but has nowhere to go).
bool already_chosen(std::string_view screen, std::string_view label) {
    static const std::set<std::pair<std::string_view, std::string_view>> chosen = {
        {"settings", "MASTER_VOLUME"},
        {"settings", "MUSIC_VOLUME"},
        {"settings", "INVERT_MOUSE"},
        {"settings", "OFF"},
        {"settings", "ON"},
        {"public_match", "RANDOM"},
        {"server_browser", "png/ui/common_elements/buttons/button_square.png"}};
    return chosen.contains({screen, label});
}

// A click on a spot no control covers, between the title and the first row.
constexpr WindowPoint nowhere{2.0F, 300.0F};

// Walks every screen reachable by clicks and returns one line per control
// whose click changed nothing.
std::vector<std::string> dead_controls(ClickWalk& walk, std::set<FrontendScreen>& reached) {
    std::vector<std::string> dead;
    std::deque<std::pair<FrontendScreen, std::vector<Control>>> queue{{*walk.first, {}}};
    reached.insert(*walk.first);
    while (!queue.empty()) {
        const auto [screen, path] = queue.front();
        queue.pop_front();
        if (!walk.reach(path, screen)) {
            dead.push_back(std::string(layout_screen_name(screen)) + ": not reached again");
            continue;
        }
        const std::string name(layout_screen_name(screen));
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
            // An earlier click may have changed what the screen shows (a tab,
            // a page): a control no longer drawn is not there to click.
            std::optional<Control> drawn;
            for (const Control& now : walk.texts())
                if (now.label == control.label && std::abs(now.rect.x - control.rect.x) < 2 &&
                    std::abs(now.rect.y - control.rect.y) < 2)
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
            walk.settle();
            const std::string resting = walk.shown();
            walk.point_at(*at);
            const std::string hovered = walk.shown();
            if (hovered == resting || walk.active() != screen) {
                if (std::getenv("CLICK_WALK_TRACE"))
                    std::printf("inert %s: %s\n", name.c_str(), control.label.c_str());
                continue;
            }
            walk.click(*at);
            bool acted = false;
            // An answer from a worker (a refused request) may take a moment.
            const auto clicked = std::chrono::steady_clock::now();
            for (int wait = 0; !acted && (wait < 30 || std::chrono::steady_clock::now() - clicked <
                                                           std::chrono::seconds(2));
                 ++wait) {
                acted = walk.ended || walk.active() != screen || walk.shown() != hovered;
                if (!acted) walk.tick();
            }
            if (std::getenv("CLICK_WALK_TRACE"))
                std::printf("click %s: %s -> %s %d\n", name.c_str(), control.label.c_str(),
                            std::string(layout_screen_name(walk.active())).c_str(), acted);
            if (!acted && !already_chosen(name, control.label)) {
                dead.push_back(name + ": " + control.label);
                continue;
            }
            if (walk.ended) continue;
            walk.settle();
            const FrontendScreen now = walk.active();
            if (!in_match_screen(now) && reached.insert(now).second) {
                std::vector<Control> longer = path;
                longer.push_back(control);
                queue.emplace_back(now, std::move(longer));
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
                    walk.click(*at);
                break;
            }
        const auto clicked = std::chrono::steady_clock::now();
        do {
            all.clear();
            for (const Control& text : walk.texts())
                all += text.label + "\n";
        } while (all.find(wanted) == std::string::npos &&
                 std::chrono::steady_clock::now() - clicked < std::chrono::seconds(10) &&
                 walk.tick());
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

}  // namespace
}  // namespace quarrion::frontend
