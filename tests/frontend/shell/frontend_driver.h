#pragma once
// The frontend a test drives as a player does: a started frontend on a
// scripted window, ticked one presented frame at a time, clicked on what it
// drew and read back from what it draws. The test reaches a state through
// these clicks, keys and the services' answers; the implementation is there
// to be read, never written.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/shell/menu/menu_room.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/presented_frame.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend::shell_fixture {

// A program folder of a driver's own: its base before the driver's, it is
// made before the frontend and removed after the frontend has stopped.
struct OwnProgramFolder {
    quarrion::testing::TempDir folder;
};

class FrontendDriver {
public:
    explicit FrontendDriver(NativeFrontendConfig config = fixture_program().config()) {
        open(std::move(config));
    }
    ~FrontendDriver() { stop(); }
    FrontendDriver(const FrontendDriver&) = delete;
    FrontendDriver& operator=(const FrontendDriver&) = delete;

    bool start() {
        started = frontend->start();
        EXPECT_TRUE(started) << frontend->last_error();
        return started;
    }

    // Stops a started frontend, as quitting the client does; once only.
    void stop() {
        if (started) frontend->stop();
        started = false;
    }

    // What the frontend holds, for the test's checks.
    const NativeFrontendModule::Impl& impl() const { return frontend->state(); }

    // One tick, presented unless `present` is off (where nothing is read from
    // the picture); false when it ends the run, and from then on without
    // ticking the ended frontend again.
    bool tick(bool present) {
        if (ended) return false;
        if (paced) {
            const auto now = std::chrono::steady_clock::now();
            next_tick = std::max(next_tick + std::chrono::nanoseconds(period), now);
            std::this_thread::sleep_until(next_tick);
        } else {
            pacing.before_tick(impl(), present);
        }
        core::TickContext context = presenting_tick(++ticks);
        context.present = present;
        context.period = period;
        if (window_tick && !window_tick(context)) return false;
        ended = frontend->tick(context) != 0;
        return !ended;
    }

    // One presented tick; false when it ends the run. While a world is on
    // and draws_world_frames is off, the tick steps the match and the world
    // alike but draws nothing.
    bool tick() { return tick(draws_world_frames || impl().world == nullptr); }

    // Whether the ticks draw their frames once a world is on; the menus and
    // loading screens draw always (a world loads on drawn ticks), and so do
    // the two ticks of presented_frame(). A frontend in a real window draws
    // through the software rasteriser, where a world frame is most of a
    // tick's time: a test that reads only the frames it takes draws no other.
    bool draws_world_frames = true;

    // The tick as the fixture's helpers take it.
    TickFunction ticker() {
        return [this] { return tick(); };
    }

    // Ticks until `done` holds; false when a tick ends the run or the wall
    // clock limit passes first (a service's answer arrives on its own time).
    bool tick_until(const std::function<bool()>& done,
                    std::chrono::seconds limit = std::chrono::seconds(120)) {
        return tick_until(done, std::nullopt, limit);
    }
    // The same with every tick presented or none.
    bool tick_until(const std::function<bool()>& done, std::optional<bool> present,
                    std::chrono::seconds limit = std::chrono::seconds(120)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done())
            if (!(present ? tick(*present) : tick()) || std::chrono::steady_clock::now() > deadline)
                return false;
        return true;
    }

    // One tick with these window events, presented as `present` says or,
    // without it, as tick() decides.
    bool tick_with(std::vector<platform::WindowEvent> events,
                   std::optional<bool> present = std::nullopt) {
        port.queued = std::move(events);
        const bool ok = present ? tick(*present) : tick();
        port.queued.clear();
        return ok;
    }

    // Ticks until the boot screen has gone and the screens stopped sliding.
    bool settle() {
        return settle_screens(impl(), [this] { return tick(); });
    }

    std::optional<FrontendScreen> screen() const { return impl().navigation.active(); }

    // The list the frame draws now.
    ui::DrawList drawn() {
        const platform::WindowExtent extent = impl().window.drawable_extent();
        return impl().build_active_draw_list(
            {static_cast<std::int32_t>(extent.width), static_cast<std::int32_t>(extent.height)});
    }

    // Whether the frame draws a canvas text reading exactly `text` (a literal
    // text with its marker, a key without).
    bool draws(std::string_view text) { return drawn_text(impl(), text).has_value(); }

    // What the shell's notice line says under the screen on top, as drawn.
    std::string notice() { return drawn_notice(impl()); }

    // Every text the frame draws, as drawn_words reads them.
    std::string words() { return drawn_words(drawn()); }

    // Ticks until the frame draws a text holding `part`.
    bool tick_until_drawn(std::string_view part,
                          std::chrono::seconds limit = std::chrono::seconds(60)) {
        return tick_until([&] { return words().find(part) != std::string::npos; }, limit);
    }

    // A left click on the centre of a canvas rectangle (design pixels). With
    // hover_before_press the pointer arrives a tick before it presses.
    bool click_design(const ui::DrawRect& rect) {
        const std::optional<WindowPoint> at = window_centre(impl(), rect);
        return at && click_window_point(*at);
    }

    // A left click at a point of the window's logical coordinates.
    bool click_window_point(WindowPoint at) {
        if (hover_before_press && !tick_with({pointer_at(WindowEventType::mouse_motion, at)}))
            return false;
        return click_window(
            port, [this] { return tick(); }, at);
    }

    // Whether a click's pointer rests a drawn tick on its point before the
    // button goes down, as a person's does: the hovered look is drawn too,
    // and with it the images only that look asks for.
    bool hover_before_press = false;

    // A click on the centre of a rectangle in canvas subpixels (eight to a
    // design pixel), as the menu models lay their controls out.
    bool click_subpixels(const ui::Rect& bounds) {
        return click_design(
            {bounds.x / 8.0F, bounds.y / 8.0F, bounds.width / 8.0F, bounds.height / 8.0F});
    }

    // Clicks the main menu's control for `action` on the settled menu;
    // false when the menu has none.
    bool click_main_menu(MainMenuAction action) {
        if (!settle()) return false;
        for (const MainMenuControl& control : impl().menu_room->view().main_menu.controls())
            if (control.action == action) return click_subpixels(control.bounds);
        return false;
    }

    // A left click at a design point.
    bool click_design_point(float x, float y) { return click_design({x, y, 1.0F, 1.0F}); }

    // The pointer moved to a design point, without a button.
    bool move_to_design_point(float x, float y) {
        const std::optional<WindowPoint> at = window_centre(impl(), {x, y, 1.0F, 1.0F});
        return at && tick_with({pointer_at(WindowEventType::mouse_motion, *at)});
    }

    // A mouse button pressed in one tick and let go in the next wherever the
    // pointer is: in a world, on the view's centre.
    bool click_button(platform::MouseButton button = platform::MouseButton::left) {
        WindowEvent press = event_of(WindowEventType::mouse_button_down);
        press.button = button;
        press.clicks = 1;
        WindowEvent release = press;
        release.type = WindowEventType::mouse_button_up;
        return tick_with({press}) && tick_with({release});
    }

    // The wheel turned by `notches` (up is positive) with the pointer on a
    // design point.
    bool wheel_at_design_point(float x, float y, float notches) {
        const std::optional<WindowPoint> at = window_centre(impl(), {x, y, 1.0F, 1.0F});
        if (!at) return false;
        WindowEvent wheel = event_of(WindowEventType::mouse_wheel);
        wheel.x = at->x;
        wheel.y = at->y;
        wheel.delta_y = notches;
        return tick_with({wheel});
    }

    // The texture a sprite drawn from `asset` shows once a frame has drawn
    // it (run-time textures through their owners).
    std::optional<render::UiTextureInfo> sprite_texture(std::string_view asset,
                                                        render::TextureFilter filter) const {
        return shell_fixture::sprite_texture(impl(), asset, filter);
    }

    // The rectangle of the first canvas text reading `label` (a literal text
    // read without its marker) in the list the frame draws now.
    std::optional<ui::DrawRect> text_rect(std::string_view label) {
        const ui::DrawList list = drawn();
        for (const ui::DrawCommand& command : list.commands()) {
            const auto* text = std::get_if<ui::TextDrawCommand>(&command);
            if (!text || text->space != ui::CoordinateSpace::Canvas) continue;
            std::string_view line = text->text;
            if (line.starts_with(literal_prefix)) line.remove_prefix(literal_prefix.size());
            if (line == label) return text->rect;
        }
        return std::nullopt;
    }

    // Clicks the drawn text `label` of the settled screen: a text drawn as
    // exactly that (a literal with its marker, a key), else a literal read
    // without its marker; false when the screen draws neither.
    bool click_text(std::string_view label) {
        if (!settle()) return false;
        std::optional<ui::DrawRect> rect = drawn_text(impl(), label);
        if (!rect) rect = text_rect(label);
        return rect && click_design(*rect);
    }

    // Text typed into the focused field, as the window commits it.
    bool type_text(std::string text) {
        WindowEvent typed = event_of(WindowEventType::text_input);
        typed.text = std::move(text);
        return tick_with({typed});
    }

    // A key pressed in one tick and released in the next.
    bool press_key(std::uint32_t scancode) {
        return tap_window_key(
            port, [this] { return tick(); }, scancode);
    }

    // A key tapped, then the screens it opens stop sliding.
    bool press_key_settled(std::uint32_t scancode) { return press_key(scancode) && settle(); }

    // Clicks the first canvas sprite drawn from `asset` on the settled screen.
    bool click_sprite(std::string_view asset) {
        return click_drawn_sprite(
            port, impl(), [this] { return tick(); }, asset);
    }

    // Signs in on the identity screen's form with these words, then waits
    // for the service's answer and the main menu it leads to.
    bool sign_in(std::string_view username, std::string_view password) {
        if (!click_text("Player name") || !type_text(std::string(username)) ||
            !click_text("Password") || !type_text(std::string(password)) || !click_text("SIGN IN"))
            return false;
        return tick_until([this] { return identity_ready(impl()); }) && settle();
    }

    // The key a control is bound to in the settings in force.
    std::uint32_t key_of(settings::ControlAction action) const {
        for (std::uint32_t code = 1; code < 512; ++code)
            if (binding_matches(impl(), action, code)) return code;
        ADD_FAILURE() << "no key for the control";
        return 0;
    }

    // A live match joined from the configuration's address, once its map has
    // loaded: START clicked on the loading screen and the team chosen, then
    // ticks until the player is in the world the server's CreatePlayer made
    // and the game view has slid in (keys pressed during a slide are lost).
    bool play_live_match(ChangeTeamAction team = ChangeTeamAction::Team2) {
        return tick_until([this] {
                   return impl().live_match.world_map_waiting && live_map_loaded(impl());
               }) &&
               start_live_and_join(
                   port, impl(), [this] { return tick(); }, team) &&
               tick_until([this] { return impl().world != nullptr; }) && settle();
    }

    // The frame presented now, read back from the real window the port
    // hands out (its handle and size set before start()).
    std::optional<render::BackbufferCapture> presented_frame() {
        return shell_fixture::presented_frame(shell().ui_renderer, [this] { return tick(true); });
    }

    ScriptedPort port;
    std::unique_ptr<NativeFrontendModule> frontend;
    bool started = false;     // by start()
    bool ended = false;       // by the tick that ended the run
    std::uint64_t ticks = 0;  // ticks run so far
    // The period each tick stands for; with `paced` set the ticks also keep
    // to it on the wall clock, as the client's loop would.
    std::int64_t period = 16'666'667;
    bool paced = false;

protected:
    // For a driver whose configuration needs members of its own first (a
    // folder, a server's port): it makes the frontend with open().
    struct Unopened {};
    explicit FrontendDriver(Unopened) {}
    void open(NativeFrontendConfig config) { open(std::move(config), port); }
    // The same on a window of the driver's own, a real one whose events the
    // window system brings rather than the port.
    void open(NativeFrontendConfig config, platform::WindowPort& window) {
        frontend = std::make_unique<NativeFrontendModule>(window, std::move(config));
    }
    // For such a window: its own tick, run before each of the frontend's as
    // the client's loop runs it; false ends the run.
    std::function<bool(const core::TickContext&)> window_tick;
    // The frontend to change, for the deriving drivers that still place
    // screens or state themselves rather than reach them as a player does.
    NativeFrontendModule::Impl& shell() { return frontend->implementation(); }

private:
    WorldBuildPacing pacing;
    std::chrono::steady_clock::time_point next_tick{};
};

// The identity service's address moved to a test's loopback service for the
// life of the object. The shared program folder is written first: its
// offline guest is stored where no service answers.
struct IdentityAddress {
    explicit IdentityAddress(const std::string& base)
        : program(fixture_program()), api("ZHQ_EMBERLINE_API_BASE", base) {}
    const FixtureProgram& program;
    const testing::ScopedEnv api;
};

}  // namespace quarrion::frontend::shell_fixture
