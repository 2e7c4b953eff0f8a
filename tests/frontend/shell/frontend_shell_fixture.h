#pragma once
// The shell's test fixtures: a scripted window on the Noop graphics backend,
// a program folder holding the fixture asset tree, and a frontend started on
// them with a settings folder of its own.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "apps/fixture_assets/fixture_tree.h"
#include "core/runtime_module.h"
#include "frontend/hud/game_hud_presentation.h"
#include "frontend/localization/english_text.h"
#include "frontend/screens/match_menus/change_team_menu_model.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "platform/window_port.h"
#include "tests/frontend/shell/stored_identity.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/recording_sound_port.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"
#include "world/session/tutorial_world_bootstrap.h"

namespace quarrion::frontend::shell_fixture {

namespace fs = std::filesystem;
using platform::WindowEvent;
using platform::WindowEventType;

// A window whose handle, size and events the test sets directly. The X11
// handle is fake: the graphics device records instead of drawing.
class ScriptedPort final : public platform::WindowPort {
public:
    std::vector<WindowEvent> queued;
    platform::NativeWindowHandle handle{platform::NativeWindowKind::x11, 1,
                                        reinterpret_cast<void*>(0x1), nullptr};
    platform::WindowExtent drawable{800, 600};
    std::vector<fs::path> cursors;
    bool accept_display_mode = false;  // an accepted mode resizes the window
    std::vector<platform::WindowExtent> requested_modes;
    std::vector<platform::DisplayMode> modes;
    std::vector<bool> text_input_switches;
    std::uint32_t refresh_millihertz = 0;
    platform::WindowExtent logical{};  // the drawable's size while zero
    platform::MouseState mouse;
    std::string clipboard;
    bool accept_relative_mouse = true;  // as a real window does
    bool relative = false;
    std::vector<bool> relative_requests;  // in call order
    bool accept_text_input = true;
    bool text_input = false;
    std::vector<std::string> opened_urls;  // every address asked for, in order
    bool accept_urls = true;
    // What the frontend last told the window: its menus take a click now.
    bool menus_take_input = true;

    std::string_view name() const override { return "scripted"; }
    void note_menus_take_input(bool taking) override { menus_take_input = taking; }
    bool start() override { return true; }
    std::int32_t tick(const core::TickContext&) override { return 0; }
    void stop() override {}
    platform::WindowExtent logical_extent() const override {
        return logical.width != 0 ? logical : drawable;
    }
    platform::WindowExtent drawable_extent() const override { return drawable; }
    platform::NativeWindowHandle native_handle() const override { return handle; }
    platform::MouseState mouse_state() const override { return mouse; }
    std::span<const WindowEvent> events() const override { return queued; }
    std::span<const platform::DisplayMode> display_modes() const override { return modes; }
    bool is_fullscreen() const override { return false; }
    platform::FullscreenKind fullscreen_kind() const override {
        return platform::FullscreenKind::exclusive;
    }
    std::uint32_t current_refresh_rate_millihertz() const override { return refresh_millihertz; }
    bool apply_display_mode(platform::WindowExtent extent, bool,
                            platform::FullscreenKind) override {
        requested_modes.push_back(extent);
        if (accept_display_mode) drawable = extent;
        return accept_display_mode;
    }
    bool set_image_cursor(const fs::path& image, std::uint32_t, std::uint32_t) override {
        cursors.push_back(image);
        return fs::is_regular_file(image);
    }
    bool set_relative_mouse_mode(bool enabled) override {
        relative_requests.push_back(enabled);
        if (accept_relative_mouse) relative = enabled;
        return accept_relative_mouse;
    }
    bool relative_mouse_mode() const override { return relative; }
    bool set_text_input_enabled(bool enabled) override {
        text_input_switches.push_back(enabled);
        if (accept_text_input) text_input = enabled;
        return accept_text_input;
    }
    std::string clipboard_text() override { return clipboard; }
    bool open_external_url(std::string_view url) override {
        opened_urls.emplace_back(url);
        return accept_urls;
    }
};

inline WindowEvent event_of(WindowEventType type) {
    WindowEvent event;
    event.type = type;
    return event;
}

// A key's event as the window reports it: down, up or held down again.
inline WindowEvent key_event(WindowEventType type, std::uint32_t scancode,
                             std::uint16_t modifiers = 0, bool repeat = false) {
    WindowEvent event = event_of(type);
    event.scancode = scancode;
    event.modifiers = modifiers;
    event.repeat = repeat;
    return event;
}

// The file holding the fixture tree's writer: its shared library where the
// build links one (every test program linking it writes the same tree), else
// the test program itself. The writer is looked up past this program, whose
// own entry for a library function is only the stub that calls it.
inline fs::path fixture_writer_file() {
    const fs::path program = fs::read_symlink("/proc/self/exe");
    void* const writer = ::dlsym(
        RTLD_NEXT, "_ZN8quarrion14fixture_assets18write_fixture_treeERKNS0_18FixtureTreeOptionsE");
    Dl_info info{};
    if (writer == nullptr || ::dladdr(writer, &info) == 0 || info.dli_fname == nullptr)
        return program;
    std::error_code error;
    const fs::path file = fs::canonical(info.dli_fname, error);
    return error ? program : file;
}

// A program folder holding the fixture tree (without the server bundle),
// laid out once for the whole suite, and a frontend configuration over it
// that records graphics and runs without sound. The tree is copied from one
// kept beside the test programs for the file that holds its writer, written
// again only when that file or the client files and fonts the tree is made
// from have changed: a sanitised test program takes seconds of both cores to
// write it, and the test programs that share the writer's library share the
// kept tree. A copy and not links: tests write into their own tree.
class FixtureProgram {
public:
    FixtureProgram() {
        fixture_assets::FixtureTreeOptions options;
        const fs::path program = fs::read_symlink("/proc/self/exe");
        const fs::path writer = fixture_writer_file();
        std::string stamp = testing::files_stamp(writer);
        for (const fs::path& source : {options.cosmetics_root, options.ui_root,
                                       options.font_root / "dejavu", options.font_root / "wqy"})
            stamp += testing::files_stamp(source);
        const auto write = [&options](const fs::path& tree) {
            options.program_folder = tree;
            const fixture_assets::FixtureTreeResult written =
                fixture_assets::write_fixture_tree(options);
            return written.ok ? std::string() : written.error;
        };
        const std::string copied = testing::copy_kept_tree(
            program.parent_path() / "frontend_fixture_trees" / writer.filename(), stamp, write,
            dir.path());
        EXPECT_TRUE(copied.empty()) << copied;
        // A player who played as a guest before: the frontend starts on the
        // main menu.
        store_offline_guest(identity_state());
    }

    fs::path identity_state() const { return dir / "identity" / "launcher_state.json"; }

    fs::path root() const { return dir / "assets" / "original"; }

    NativeFrontendConfig config() const {
        NativeFrontendConfig config =
            program_folder_config(dir.path(), quarrion::testing::test_shader_root());
        config.audio_enabled = false;
        config.record_only_graphics = true;
        config.identity_state_path = identity_state();
        return config;
    }

    testing::TempDir dir;
};

inline const FixtureProgram& fixture_program() {
    static const FixtureProgram program;
    return program;
}

// `config` with audio on and a recording port standing in for the sound card,
// as the scripted window does for the screen; `made` is set to the port the
// frontend makes when its audio starts. Other stand-ins of `config` stay.
inline NativeFrontendConfig with_recorded_sound(NativeFrontendConfig config,
                                                ::quarrion::test::RecordingSoundPort*& made) {
    auto stand_ins = config.stand_ins ? std::make_shared<FrontendStandIns>(*config.stand_ins)
                                      : std::make_shared<FrontendStandIns>();
    stand_ins->sound_port = [&made]() -> std::unique_ptr<SoundPort> {
        auto recording = std::make_unique<::quarrion::test::RecordingSoundPort>();
        made = recording.get();
        return recording;
    };
    config.audio_enabled = true;
    config.stand_ins = std::move(stand_ins);
    return config;
}

// A second fixture tree, written once a process, that no test writes into:
// the program folder exactly as the fixture program leaves it for a
// newcomer (the shared tree may hold a test's own course map and models).
inline const FixtureProgram& newcomer_program() {
    static const FixtureProgram program;
    return program;
}

// Hides one file of the shared tree for the life of the object.
class HiddenFile {
public:
    explicit HiddenFile(fs::path file) : file(std::move(file)) { fs::rename(this->file, hidden()); }
    ~HiddenFile() { fs::rename(hidden(), file); }
    HiddenFile(const HiddenFile&) = delete;
    HiddenFile& operator=(const HiddenFile&) = delete;

private:
    fs::path hidden() const { return fs::path(file.string() + ".hidden"); }
    fs::path file;
};

inline core::TickContext presenting_tick(std::uint64_t index) {
    core::TickContext context;
    context.tick_index = index;
    context.period = 16'666'667;
    context.present = true;
    return context;
}

// One tick of the frontend a test drives; false when the tick ends the run.
using TickFunction = std::function<bool()>;

// Reads of the rooms a test waits on, defined beside the driver
// (frontend_room_reads.cpp) so that the tests' shared headers leave the
// rooms' headers out: a change to a room compiles again only the tests that
// use it.
bool world_still_meshing(const NativeFrontendModule::Impl& impl);
bool identity_ready(const NativeFrontendModule::Impl& impl);
bool live_map_loaded(const NativeFrontendModule::Impl& impl);
bool live_match_running(const NativeFrontendModule::Impl& impl);
// Whether a live connection has more than half its outbound queue's room
// still to send.
bool connection_backed_up(const NativeFrontendModule::Impl& impl);
bool binding_matches(const NativeFrontendModule::Impl& impl, settings::ControlAction action,
                     std::uint32_t code);
// The texture a sprite drawn from `asset` shows once a frame has drawn it:
// a cosmetic's from the icon cache that serves it, any other's as the
// frame's sprite cache holds it (nothing before it was drawn).
std::optional<render::UiTextureInfo> sprite_texture(const NativeFrontendModule::Impl& impl,
                                                    std::string_view asset,
                                                    render::TextureFilter filter);

// What the frontend said last where the player is: over a match the HUD
// banner's latest sentence (the one waiting its turn when another shows),
// else the notice line the screen on top draws.
std::string said_to_player(const NativeFrontendModule::Impl& impl);

// A test's ticks keep to the loop's period while a live match's world is
// built on its thread (between them they run as fast as they can): the
// silent-server watchdog counts ticks as 1/60 s, and a quick build would run
// its 20 s of ticks before the world is there. Only the ticks that present
// take the build's meshes and its finished world, so only they wait: a run of
// ticks that do not present moves the build no further however long it takes.
// While the loading screen waits for the server's handshake and the boot
// preload still uploads its textures (two a frame), the ticks may lead the
// clock by a few seconds, no more: a test that needs the preload done before
// the map is built gets those frames quickly, and the stall timer, which
// counts the ticks' seconds, does not time a handshake slowed by a busy
// machine out in ticks long before it does in time. Once the preload is done
// the handshake's ticks keep to the period: the frames drawn ahead of the
// clock only drew the same loading screen again (a lead left over from the
// preload is dropped, not waited out).
// The tutorial's map keeps to the period too while it is loaded and meshed:
// a tick before the meshes are there only draws the loading screen again,
// and on a loaded machine those frames take the cores the meshing needs.
class WorldBuildPacing {
public:
    void before_tick(const NativeFrontendModule::Impl& impl, bool present = true) {
        if (impl.world != nullptr) {
            let_the_connection_send(impl);
            return;
        }
        if (!present) return;
        const bool live = live_match_running(impl);
        const bool joining = impl.live_match.active_request.has_value() &&
                             impl.navigation.active() == FrontendScreen::GameLoading;
        const bool meshing = world_still_meshing(impl);
        if (!live && !joining && !meshing) return;
        const auto period = std::chrono::nanoseconds(presenting_tick(0).period);
        const auto now = std::chrono::steady_clock::now();
        if (!live && !meshing && impl.boot_preload_active) {
            next = std::max(next + period, now - period);
            std::this_thread::sleep_until(next - handshake_lead);
            return;
        }
        next = std::clamp(next + period, now - period, now + period);
        std::this_thread::sleep_until(next);
    }

private:
    // A match's ticks, unpaced, come many times faster than the client's own
    // and each queues a packet for the server: the next waits while the
    // connection's thread, which a busy machine may hold off for a while, has
    // more than half its queue's room still to send, as it never would at
    // the client's pace.
    static void let_the_connection_send(const NativeFrontendModule::Impl& impl) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (connection_backed_up(impl) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }

    static constexpr std::chrono::seconds handshake_lead{5};
    std::chrono::steady_clock::time_point next{};
};

struct WindowPoint {
    float x = 0.0F;
    float y = 0.0F;
};

// A pointer's event at a window point: a move, or the left button going down
// or up there in a single click.
inline WindowEvent pointer_at(WindowEventType type, WindowPoint at) {
    WindowEvent event = event_of(type);
    event.x = at.x;
    event.y = at.y;
    if (type == WindowEventType::mouse_button_down || type == WindowEventType::mouse_button_up) {
        event.button = platform::MouseButton::left;
        event.clicks = 1;
    }
    return event;
}

// The centre of a canvas rectangle (design pixels) in the window's logical
// coordinates, where pointer events land.
inline std::optional<WindowPoint> window_centre(const NativeFrontendModule::Impl& impl,
                                                const ui::DrawRect& rect) {
    const platform::WindowExtent logical = impl.window.logical_extent();
    const std::optional<ui::CanvasViewport> viewport = impl.canvas.viewport(
        {static_cast<std::int32_t>(logical.width), static_cast<std::int32_t>(logical.height)});
    if (!viewport) return std::nullopt;
    return WindowPoint{
        static_cast<float>(viewport->x + (rect.x + rect.width / 2) * viewport->scale),
        static_cast<float>(viewport->y + (rect.y + rect.height / 2) * viewport->scale)};
}

// The rectangle of the first canvas text `label` in the list the frame draws
// now; none when it draws no such text.
inline std::optional<ui::DrawRect> drawn_text(const NativeFrontendModule::Impl& impl,
                                              std::string_view label) {
    const platform::WindowExtent drawable = impl.window.drawable_extent();
    const ui::DrawList list = impl.build_active_draw_list(
        {static_cast<std::int32_t>(drawable.width), static_cast<std::int32_t>(drawable.height)});
    for (const ui::DrawCommand& command : list.commands()) {
        const auto* text = std::get_if<ui::TextDrawCommand>(&command);
        if (text && text->text == label && text->space == ui::CoordinateSpace::Canvas)
            return text->rect;
    }
    return std::nullopt;
}

// The texts of a draw list in drawing order, each without its literal
// marker, joined by spaces: a message drawn over several lines reads back
// whole.
inline std::string drawn_words(const ui::DrawList& list) {
    std::string words;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command)) {
            std::string_view line = text->text;
            if (line.starts_with(literal_prefix)) line.remove_prefix(literal_prefix.size());
            words += std::string(line) + " ";
        }
    return words;
}

// What the shell's notice line says under the screen on top, as that
// screen's draw list shows it; empty while it shows none.
inline std::string drawn_notice(const NativeFrontendModule::Impl& impl) {
    const std::string& said = impl.screen_notice.text;
    const std::optional<FrontendScreen> screen = impl.navigation.active();
    if (said.empty() || screen != impl.screen_notice.screen) return {};
    const platform::WindowExtent drawable = impl.window.drawable_extent();
    const ui::DrawList list = impl.build_screen_draw_list(
        *screen,
        {static_cast<std::int32_t>(drawable.width), static_cast<std::int32_t>(drawable.height)});
    return drawn_words(list).find(said) != std::string::npos ? said : std::string();
}

// The HUD as it draws on an 800 x 600 window, read back as drawn_words.
inline std::string hud_words(const GameHudModel& hud) {
    GameHudPresentationContext context;
    context.extent = {800, 600};
    return drawn_words(GameHudPresentation().build(hud, context));
}

// One tick for each batch of window events, in turn; false at the first
// tick that fails.
inline bool tick_batches(ScriptedPort& port, const TickFunction& tick,
                         std::initializer_list<std::vector<WindowEvent>> batches) {
    bool ok = true;
    for (const std::vector<WindowEvent>& batch : batches) {
        port.queued = batch;
        ok = ok && tick();
    }
    port.queued.clear();
    return ok;
}

// A left click through the port: the pointer moves to the point and presses
// in one tick and releases in the next.
inline bool click_window(ScriptedPort& port, const TickFunction& tick, WindowPoint at,
                         std::uint8_t clicks = 1) {
    WindowEvent press = pointer_at(WindowEventType::mouse_button_down, at);
    press.clicks = clicks;
    WindowEvent release = pointer_at(WindowEventType::mouse_button_up, at);
    release.clicks = clicks;
    return tick_batches(port, tick,
                        {{pointer_at(WindowEventType::mouse_motion, at), press}, {release}});
}

// Ticks until the boot screen has gone and the screens have stopped sliding,
// as a player waits before the menus take a click. The boot screen waits on
// the start-up preload's worker threads, which a busy machine slows while the
// ticks run as fast as ever, so the wait is bounded in time, not in ticks.
inline bool settle_screens(const NativeFrontendModule::Impl& impl, const TickFunction& tick) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((impl.boot_preload_active || impl.navigation.shell().transitioning()) &&
           std::chrono::steady_clock::now() < deadline)
        if (!tick()) return false;
    return !impl.boot_preload_active && !impl.navigation.shell().transitioning();
}

// A key through the port: pressed in one tick and let go in the next.
inline bool tap_window_key(ScriptedPort& port, const TickFunction& tick, std::uint32_t scancode) {
    return tick_batches(port, tick,
                        {{key_event(WindowEventType::key_down, scancode)},
                         {key_event(WindowEventType::key_up, scancode)}});
}

// A key tapped, then the screens it opens stop sliding.
inline bool press_window_key(ScriptedPort& port, const NativeFrontendModule::Impl& impl,
                             const TickFunction& tick, std::uint32_t scancode) {
    return tap_window_key(port, tick, scancode) && settle_screens(impl, tick);
}

// Clicks the drawn text `label` of the settled screen; false when the screen
// does not draw it.
inline bool click_drawn_text(ScriptedPort& port, const NativeFrontendModule::Impl& impl,
                             const TickFunction& tick, std::string_view label) {
    if (!settle_screens(impl, tick)) return false;
    const std::optional<ui::DrawRect> rect = drawn_text(impl, label);
    if (!rect) return false;
    const std::optional<WindowPoint> at = window_centre(impl, *rect);
    return at && click_window(port, tick, *at);
}

// Clicks the first canvas sprite drawn from `asset` on the settled screen;
// false when the screen does not draw it.
inline bool click_drawn_sprite(ScriptedPort& port, const NativeFrontendModule::Impl& impl,
                               const TickFunction& tick, std::string_view asset) {
    if (!settle_screens(impl, tick)) return false;
    const platform::WindowExtent drawable = impl.window.drawable_extent();
    const ui::DrawList list = impl.build_active_draw_list(
        {static_cast<std::int32_t>(drawable.width), static_cast<std::int32_t>(drawable.height)});
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
            if (sprite->asset == asset && sprite->space == ui::CoordinateSpace::Canvas) {
                const std::optional<WindowPoint> at = window_centre(impl, sprite->rect);
                return at && click_window(port, tick, *at);
            }
    return false;
}

// The team choice of a live match's START: the second team of the loopback
// server's script (its first is locked) and, when the class screen shows,
// its confirm, each after the screens stopped sliding as a player would
// wait. True when the join was sent.
bool join_live_team(NativeFrontendModule::Impl& impl,
                    ChangeTeamAction team = ChangeTeamAction::Team2);

// The team choice of a live match's START made as join_live_team makes it,
// but with the player's clicks: `team`'s button on the team screen and, when
// the class screen shows, its SELECT.
bool click_live_team(ScriptedPort& port, const NativeFrontendModule::Impl& impl,
                     const TickFunction& tick, ChangeTeamAction team = ChangeTeamAction::Team2);

// The live match's START clicked on the loading screen of a loaded map, then
// the team choice it opens.
inline bool start_live_and_join(ScriptedPort& port, const NativeFrontendModule::Impl& impl,
                                const TickFunction& tick,
                                ChangeTeamAction team = ChangeTeamAction::Team2) {
    return click_drawn_text(port, impl, tick, "START") && click_live_team(port, impl, tick, team);
}

// A started frontend over the shared fixture tree with its own settings file.
struct SettingsRun {
    explicit SettingsRun(const char* settings_text = nullptr) {
        config = fixture_program().config();
        config.settings_file = own / "settings.toml";
        if (settings_text) own.write("settings.toml", settings_text);
    }
    NativeFrontendModule::Impl& start() {
        frontend = std::make_unique<NativeFrontendModule>(port, config);
        EXPECT_TRUE(frontend->start()) << frontend->last_error();
        started = &frontend->implementation();
        return *started;
    }

    // The settings path lies under a regular file: every save fails.
    void break_store() {
        own.write("file", "x");
        config.settings_file = own / "file" / "settings.toml";
    }
    // The notice the main menu draws along its bottom edge, without its
    // literal marker; empty when it draws none.
    std::string main_menu_notice() {
        const NativeFrontendModule::Impl& impl = frontend->state();
        const ui::DrawList list = impl.build_screen_draw_list(FrontendScreen::MainMenu, {800, 600});
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* text = std::get_if<ui::TextDrawCommand>(&command);
                text && text->rect.y >= 574) {
                std::string_view said = text->text;
                if (said.starts_with(literal_prefix)) said.remove_prefix(literal_prefix.size());
                return std::string(said);
            }
        return {};
    }

    testing::TempDir own;
    NativeFrontendConfig config;
    ScriptedPort port;
    std::unique_ptr<NativeFrontendModule> frontend;
    NativeFrontendModule::Impl* started = nullptr;  // from start()
};

}  // namespace quarrion::frontend::shell_fixture
