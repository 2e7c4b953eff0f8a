/*
 * Opens one SDL window and turns SDL's event queue into the program's own window events, once per
 * tick. start brings up video, creates the window, reads its native handle and loads an optional
 * input script; stop undoes whatever part of that was reached. Each tick empties the event list,
 * translates queued SDL events, appends the script steps that have fallen due and then samples the
 * mouse. All of it shares one Impl, and the thread that called start owns it: the calls that
 * change the window, mouse mode, cursor or text input are refused elsewhere. Refusals and failures
 * leave a sentence for last_error.
 */
#include "platform/sdl_window_module.h"

#include <SDL.h>
#include <SDL_syswm.h>

// The image cursor's decoder, compiled into this file only (static linkage),
// so other users of the same decoder cannot clash with it.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#include <stb_image.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/environment_lock.h"
#include "core/leak_check.h"
#include "platform/display_modes.h"
#include "platform/input_script.h"
#include "platform/window_limits.h"

QUARRION_DEFINE_LEAK_CHECK_DEFAULTS()

namespace quarrion::platform {
namespace {

constexpr std::string_view not_started = "SDL window module is not started";
// Holds the path of the input script; load_script treats an unset or empty value as no script at
// all.
constexpr const char* input_script_variable = "QUARRION_INPUT_SCRIPT";

// Both ends are included, so 0 is refused and max_window_dimension itself is accepted. The 64-bit
// parameter lets wider config values be compared before anything is narrowed to int.
bool in_window_range(std::uint64_t value) {
    return value >= 1 && value <= window_limits::max_window_dimension;
}

// Keeps the five buttons SDL numbers 1 to 5, one bit each: a mask of 0x25 becomes 0x05, because
// bit 5 is dropped.
std::uint32_t low_button_bits(std::uint32_t mask) {
    return mask & 0x1FU;
}

// The cast relies on MouseButton using SDL's numbers 1 to 5. The range is checked first, so button
// 8 becomes none and not an enumerator that does not exist.
MouseButton translate_button(std::uint8_t button) {
    return button >= 1 && button <= 5 ? static_cast<MouseButton>(button) : MouseButton::none;
}

// The window system's event time is in milliseconds.
std::uint64_t event_time_ns(std::uint32_t timestamp_ms) {
    // Widened before the multiplication: 5000 ms is 5,000,000,000 ns, which no longer fits in 32
    // bits.
    return static_cast<std::uint64_t>(timestamp_ms) * 1'000'000U;
}

bool url_allowed(std::string_view url) {
    if (!url.starts_with("https://") && !url.starts_with("http://")) return false;
    for (const char c : url) {
        // Plain char may be signed, and a UTF-8 byte such as 0xC3 would then be negative and fall
        // under the 0x20 test. As unsigned it is 195 and passes.
        const auto byte = static_cast<unsigned char>(c);
        // NUL, every other control character and white space: the address is
        // handed to the desktop's opener as one argument and must stay one.
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    return true;
}

// Whether the desktop's opener can be started: SDL starts it in a child of a
// child and reports success even when there is none to start.
bool desktop_opener_present() {
    std::string path;
    {
        // The pointer from getenv can go stale once another thread changes the environment, so the
        // value is copied under the lock. The lock is released before the file checks below.
        const auto lock = core::lock_environment();
        const char* value = std::getenv("PATH");
        path = value != nullptr ? value : "";
    }
    std::string_view rest = path;
    // Walks the colon-separated folders. "/usr/bin::/bin" yields "/usr/bin", an empty entry and
    // "/bin"; the empty one is skipped and not taken as the current folder.
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        if (!folder.empty()) {
            const std::string candidate = std::string(folder) + "/xdg-open";
            if (::access(candidate.c_str(), X_OK) == 0) return true;
        }
        // With no colon left, substr above already took the whole remainder, so this was the last
        // folder.
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

// The video drivers whose windows give the renderer a native handle. Left
// to itself SDL falls back to its offscreen driver when no window system
// answers, and the window it opens there has no handle to draw into.
#if defined(SDL_VIDEO_DRIVER_X11) || defined(SDL_VIDEO_DRIVER_WAYLAND)
constexpr const char* native_video_drivers = "x11,wayland";
#else
// Null tells start_video to leave the choice of driver to SDL.
constexpr const char* native_video_drivers = nullptr;
#endif

// An X server whose last client has just left resets and refuses the next
// connections for a moment: a start that found no window system is tried
// again after these pauses before it fails.
constexpr std::chrono::milliseconds video_start_retries[] = {
    std::chrono::milliseconds(50), std::chrono::milliseconds(100), std::chrono::milliseconds(200),
    std::chrono::milliseconds(400)};

// Quotes the value for the error text; a variable that is set but empty reads the same as one that
// is missing.
std::string display_variable(const char* name) {
    const std::optional<std::string> value = core::environment_value(name);
    return value && !value->empty() ? "\"" + *value + "\"" : std::string("not set");
}

// Why SDL's video did not start, with the displays it was pointed at.
std::string video_start_failure() {
    return sdl_error_or("no video driver started") + " (DISPLAY " + display_variable("DISPLAY") +
           ", WAYLAND_DISPLAY " + display_variable("WAYLAND_DISPLAY") + ")";
}

std::string current_video_driver() {
    // SDL returns null here while no video driver is running, and a std::string must not be built
    // from null.
    const char* driver = SDL_GetCurrentVideoDriver();
    return "video driver \"" + std::string(driver != nullptr ? driver : "none") + "\"";
}

}  // namespace

// Sizes must lie in range and be no smaller than the minimum: a width of 800 with a minimum width
// of 1024 is refused. At least one event per tick is required, since with 0 the loop in tick would
// never poll SDL.
bool valid_sdl_window_config(const SdlWindowConfig& config) {
    return !config.title.empty() && in_window_range(config.width) &&
           in_window_range(config.height) && in_window_range(config.minimum_width) &&
           in_window_range(config.minimum_height) && config.width >= config.minimum_width &&
           config.height >= config.minimum_height && config.max_events_per_tick >= 1 &&
           config.max_events_per_tick <= window_limits::max_events_per_tick;
}

// SDL does not clear its message when a call succeeds, so the text only explains a failure when
// read straight after the failing call. The fallback covers failures for which SDL set no message.
std::string sdl_error_or(std::string_view fallback) {
    const char* text = SDL_GetError();
    if (text != nullptr && text[0] != '\0') return text;
    return std::string(fallback);
}

// Everything the module knows, from configuration to replay position. stop releases the SDL
// objects and clears what describes the window, but leaves error, tick_failed and start_failed
// alone so the caller can still ask what went wrong.
struct SdlWindowModule::Impl {
    SdlWindowConfig config;
    SDL_Window* window = nullptr;
    std::uint32_t window_id = 0;
    SDL_Cursor* image_cursor = nullptr;
    // The window's size in the units SDL uses for window coordinates. The drawable below is in
    // pixels, so on a display scaled by two an 800 by 600 window can have a 1600 by 1200 drawable.
    WindowExtent logical{};
    WindowExtent drawable{};
    // The drawable extent last announced by a pixel_size_changed event (or
    // read at start): the window system here reports no pixel-size event of
    // its own, so a change is found by comparing against it.
    WindowExtent announced_drawable{};
    NativeWindowHandle handle{};
    // Why the last read of the handle found none: SDL's reason and driver.
    std::string handle_failure;
    MouseState mouse{};
    std::vector<WindowEvent> events;
    std::vector<DisplayMode> modes;
    std::string error;
    // Set by start and emptied by stop, so between runs no thread counts as the owner.
    std::optional<std::thread::id> owner_thread;
    std::vector<ScriptedInputStep> steps;
    std::size_t next_step = 0;
    // The replay's position in the script, in ms, moved on each tick by the
    // wall time since the last one or by the play time simulated meanwhile.
    double replay_ms = 0.0;
    std::optional<std::chrono::steady_clock::time_point> last_replay_tick;
    // Play time reported through note_simulated_step since the last replay, in ms.
    // replay_due_steps uses it up and sets it back to zero.
    double simulated_ms = 0.0;
    // What the frontend last said of its menus, for "wait menus".
    bool menus_take_input = false;
    ScriptClock replay_clock = ScriptClock::wall;
    // Empty until a scripted motion or button press gives a position; from then on read_mouse
    // prefers it to the real pointer.
    std::optional<std::pair<float, float>> scripted_pointer;
    // True while this module holds one reference on SDL's video subsystem, which stop must give
    // back exactly once.
    bool video_initialized = false;
    // True when nothing in SDL was initialized before start, which makes this module the one that
    // may shut down SDL as a whole.
    bool owns_sdl = false;
    // Set by a close or quit event during the current tick; it makes that tick return 1 and is
    // cleared at the next one.
    bool closing = false;
    bool tick_failed = false;
    bool start_failed = false;
    // The window system has no query for "a fullscreen mode is set", so the
    // module remembers whether it last chose an exclusive mode.
    bool exclusive_mode_set = false;

    explicit Impl(SdlWindowConfig c) : config(std::move(c)) {}

    bool on_owner_thread() const {
        return owner_thread.has_value() && *owner_thread == std::this_thread::get_id();
    }

    // Nullopt when the caller may go on, else the text to store.
    std::optional<std::string_view> refuse(std::string_view thread_text) const {
        // Tested before the thread, so a stopped module answers "not started" whichever thread
        // asks. The views returned point at string literals here and at the callers, which outlive
        // the call.
        if (window == nullptr) return not_started;
        if (!on_owner_thread()) return thread_text;
        return std::nullopt;
    }

    // Returns false every time, so a caller can store the reason and leave in one statement.
    bool fail(std::string text) {
        error = std::move(text);
        return false;
    }

    bool refresh_extents() {
        // A missing window is the only failure; the SDL size queries below return no status. They
        // leave zeros when they have nothing to report, which the tests further down filter out.
        if (window == nullptr) return false;
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(window, &w, &h);
        int pw = 0;
        int ph = 0;
        SDL_GetWindowSizeInPixels(window, &pw, &ph);
        // A minimised window may read as 0 by 0: keep its last real size.
        if (w > 0 && h > 0)
            logical = {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
        // Tested apart from the logical size, so one of the two can be updated while the other
        // keeps its earlier value.
        if (pw > 0 && ph > 0)
            drawable = {static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(ph)};
        return true;
    }

    // A windowed window that does not lie on its display's usable area
    // moves onto it: without a window manager nothing else would, and a
    // window grown to the display's size from the centred spot it was opened
    // at hangs off the bottom right.
    void keep_on_display() {
        // A fullscreen window is left where it is, since its place is decided by the fullscreen
        // mode.
        if (window == nullptr ||
            (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)))
            return;
        const int display = SDL_GetWindowDisplayIndex(window);
        SDL_Rect usable{};
        // Without usable bounds there is nothing to fit the window into, so it stays put and no
        // error is stored.
        if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) return;
        ScreenRect placed{};
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_GetWindowSize(window, &w, &h);
        placed = window_inside_display({x, y, w, h}, {usable.x, usable.y, usable.w, usable.h});
        // Only the position is applied, never the size. The comparison spares a window that is
        // already in place a pointless move request.
        if (placed.x != x || placed.y != y)
            SDL_SetWindowPosition(window, static_cast<int>(placed.x), static_cast<int>(placed.y));
    }

    void refresh_display_modes() {
        // Cleared before anything can fail, so each early return leaves an empty list and not the
        // modes of an earlier display.
        modes.clear();
        if (window == nullptr) return;
        const int display = SDL_GetWindowDisplayIndex(window);
        if (display < 0) return;
        const int count = SDL_GetNumDisplayModes(display);
        if (count < 1) return;
        std::vector<ReportedDisplayMode> reported;
        reported.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode mode{};
            // A mode that cannot be read is left out and the remaining ones are still collected.
            if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
            reported.push_back({mode.w, mode.h, static_cast<float>(mode.refresh_rate)});
        }
        modes = build_display_mode_list(reported);
    }

    void read_native_handle() {
        handle = {};
        // Filled in even when no native window is found. Success is judged by handle.window, which
        // stays 0 until one of the cases below sets it.
        handle.platform_window = window;
        handle_failure.clear();
        SDL_SysWMinfo info;
        // SDL compares this version with its own to know the layout of the structure, and refuses
        // the query when it is not filled in.
        SDL_VERSION(&info.version);
        // Clears any older message, so that a failure below does not quote the reason of an
        // unrelated call.
        SDL_ClearError();
        const bool answered = SDL_GetWindowWMInfo(window, &info) == SDL_TRUE;
        if (!answered) {
            handle_failure = current_video_driver() + ": " + sdl_error_or("no window information");
            return;
        }
        switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_WINDOWS)
            case SDL_SYSWM_WINDOWS:
                handle.kind = NativeWindowKind::win32;
                handle.window = reinterpret_cast<std::uint64_t>(info.info.win.window);
                break;
#endif
#if defined(SDL_VIDEO_DRIVER_COCOA)
            case SDL_SYSWM_COCOA:
                handle.kind = NativeWindowKind::cocoa;
                handle.window = reinterpret_cast<std::uint64_t>(info.info.cocoa.window);
                break;
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
            case SDL_SYSWM_WAYLAND:
                // Surface and X11 window are checked before the kind is set, so a handle without a
                // window keeps its empty kind and ends in the failure text below.
                if (info.info.wl.surface != nullptr) {
                    handle.kind = NativeWindowKind::wayland;
                    handle.window = reinterpret_cast<std::uint64_t>(info.info.wl.surface);
                    handle.display = info.info.wl.display;
                }
                break;
#endif
#if defined(SDL_VIDEO_DRIVER_X11)
            case SDL_SYSWM_X11:
                if (info.info.x11.display != nullptr && info.info.x11.window > 0) {
                    handle.kind = NativeWindowKind::x11;
                    handle.window = static_cast<std::uint64_t>(info.info.x11.window);
                    handle.display = info.info.x11.display;
                }
                break;
#endif
            default:
                break;
        }
        // Reached with 0 for a window system that has no case here or one that supplied no window.
        // The number in the text is SDL's own subsystem value.
        if (handle.window == 0) {
            handle_failure = current_video_driver() + " gave window system " +
                             std::to_string(info.subsystem) + " without a window";
        }
    }

    // Starts SDL's video. A window that must give the renderer a native
    // handle asks only for the drivers that have one, unless SDL_VIDEODRIVER
    // or the program already chose; a start that found no window system is
    // tried again a few times. False with the reason in error.
    bool start_video() {
        // SDL_GetHint also sees the SDL_VIDEODRIVER environment variable, so a choice made by the
        // user or by the program is found here and respected.
        const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        const bool choose_drivers = config.require_native_handle &&
                                    native_video_drivers != nullptr &&
                                    (chosen == nullptr || chosen[0] == '\0');
        // An empty SDL_VIDEODRIVER chooses nothing, but would outrank a hint
        // of lower priority.
        if (choose_drivers)
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, native_video_drivers, SDL_HINT_OVERRIDE);
        // SDL counts these calls per subsystem; a successful one is balanced by SDL_QuitSubSystem
        // in stop.
        bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        // Counting the try above there are at most five, with 50 + 100 + 200 + 400 = 750 ms of
        // sleep between them. The calling thread is blocked for that time.
        for (const std::chrono::milliseconds pause : video_start_retries) {
            if (started) break;
            std::this_thread::sleep_for(pause);
            started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        }
        // Composed before the hint is reset, while SDL's message still belongs to the last failed
        // attempt.
        if (!started) error = "SDL video initialization failed: " + video_start_failure();
        // Done after success and failure alike, so the override does not outlive this start and
        // hide a later choice of driver.
        if (choose_drivers) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        return started;
    }

    // A window number is enough on Windows and macOS. X11 and Wayland windows mean something only
    // together with their display connection, so those need both.
    bool handle_is_renderer_compatible() const {
        if (handle.window == 0) return false;
        switch (handle.kind) {
            case NativeWindowKind::win32:
            case NativeWindowKind::cocoa:
                return true;
            case NativeWindowKind::x11:
            case NativeWindowKind::wayland:
                return handle.display != nullptr;
            case NativeWindowKind::none:
                break;
        }
        return false;
    }

    // The scripted pointer, once set, stands in for the real one in every
    // tick; start reports the real position.
    void read_mouse(bool scripted_allowed) {
        int x = 0;
        int y = 0;
        const std::uint32_t mask = SDL_GetMouseState(&x, &y);
        // Buttons come from the real mouse even while the script supplies the position.
        mouse.buttons = low_button_bits(mask);
        if (scripted_allowed && scripted_pointer) {
            mouse.x = scripted_pointer->first;
            mouse.y = scripted_pointer->second;
        } else {
            mouse.x = static_cast<float>(x);
            mouse.y = static_cast<float>(y);
        }
    }

    // False, with the sentence in error, when the named file is refused.
    bool load_script() {
        // No script is the normal case and counts as success; only a file that was named and then
        // refused makes start fail.
        const std::optional<std::string> path = core::environment_value(input_script_variable);
        if (!path || path->empty()) return true;
        InputScriptFile script = read_input_script_file(*path);
        if (!script.error.empty()) {
            error = std::move(script.error);
            return false;
        }
        // The replay begins at 0 ms on the wall clock. With last_replay_tick empty the first tick
        // adds no time, so the time between loading the script and that tick does not count
        // against it.
        steps = std::move(script.steps);
        next_step = 0;
        replay_ms = 0.0;
        last_replay_tick.reset();
        simulated_ms = 0.0;
        replay_clock = ScriptClock::wall;
        return true;
    }

    // The event carries a copy of the extents as they are now, so a caller that reports a new size
    // must refresh them first.
    void push_window_event(WindowEventType type, std::uint32_t timestamp_ms) {
        WindowEvent event;
        event.type = type;
        event.timestamp_ns = event_time_ns(timestamp_ms);
        event.logical_extent = logical;
        event.drawable_extent = drawable;
        events.push_back(std::move(event));
    }

    // Remembering the announced size prevents duplicates: when one resize arrives as both RESIZED
    // and SIZE_CHANGED, the first announces the new drawable and the second finds it equal and
    // stays silent. With always set the event is sent even for an unchanged size.
    void announce_pixel_size_change(std::uint32_t timestamp_ms, bool always) {
        if (!always && drawable == announced_drawable) return;
        announced_drawable = drawable;
        push_window_event(WindowEventType::pixel_size_changed, timestamp_ms);
    }

    // False when a refresh failed; the text is stored then.
    bool refresh_or_fail(std::string_view text) {
        if (refresh_extents()) return true;
        error = sdl_error_or(text);
        // Lets the caller tell this apart from a close request, as tick returns 1 for both.
        tick_failed = true;
        return false;
    }

    // Size-related events refresh the extents before they are pushed, so the event already carries
    // the new size. False comes only from a failed refresh and ends the tick.
    bool translate_window_event(const SDL_WindowEvent& w) {
        switch (w.event) {
            case SDL_WINDOWEVENT_CLOSE:
                push_window_event(WindowEventType::close_requested, w.timestamp);
                // The window is not destroyed here. The rest of the queue is still handled, and
                // then tick returns 1 so the owner can decide to stop.
                closing = true;
                break;
            case SDL_WINDOWEVENT_RESIZED:
                if (!refresh_or_fail("SDL window extent refresh failed")) return false;
                push_window_event(WindowEventType::resized, w.timestamp);
                announce_pixel_size_change(w.timestamp, false);
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                if (!refresh_or_fail("SDL drawable extent refresh failed")) return false;
                announce_pixel_size_change(w.timestamp, false);
                break;
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                if (!refresh_or_fail("SDL display extent refresh failed")) return false;
                // Announced even when the pixel count is the same, because the window now belongs
                // to another display or display setup.
                announce_pixel_size_change(w.timestamp, true);
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                // No refresh here: the extents keep describing the window as it was before it was
                // minimised.
                push_window_event(WindowEventType::minimized, w.timestamp);
                break;
            case SDL_WINDOWEVENT_MAXIMIZED:
                // announced_drawable is left untouched, so a pixel change that comes with
                // maximizing is still noticed by the size events.
                if (!refresh_or_fail("SDL maximized extent refresh failed")) return false;
                push_window_event(WindowEventType::maximized, w.timestamp);
                break;
            case SDL_WINDOWEVENT_RESTORED:
                if (!refresh_or_fail("SDL restored extent refresh failed")) return false;
                push_window_event(WindowEventType::restored, w.timestamp);
                break;
            case SDL_WINDOWEVENT_ENTER:
                push_window_event(WindowEventType::mouse_entered, w.timestamp);
                break;
            case SDL_WINDOWEVENT_LEAVE:
                push_window_event(WindowEventType::mouse_left, w.timestamp);
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                push_window_event(WindowEventType::focus_gained, w.timestamp);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                push_window_event(WindowEventType::focus_lost, w.timestamp);
                break;
            default:
                break;
        }
        return true;
    }

    // False when the tick must end at once (a refresh failed).
    bool translate(const SDL_Event& e) {
        switch (e.type) {
            // A quit request names no window, so it is accepted without the window_id test the
            // other cases make.
            case SDL_QUIT:
                push_window_event(WindowEventType::close_requested, e.quit.timestamp);
                closing = true;
                return true;
            case SDL_WINDOWEVENT:
                // Events of other windows in the process are skipped, and true lets the tick carry
                // on with the next one.
                if (e.window.windowID != window_id) return true;
                return translate_window_event(e.window);
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                if (e.key.windowID != window_id) return true;
                WindowEvent event;
                event.type =
                    e.type == SDL_KEYDOWN ? WindowEventType::key_down : WindowEventType::key_up;
                event.timestamp_ns = event_time_ns(e.key.timestamp);
                // The scancode names the physical key and the keycode what the current layout puts
                // on it, so both are passed on.
                event.scancode = static_cast<std::uint32_t>(e.key.keysym.scancode);
                event.keycode = static_cast<std::uint32_t>(e.key.keysym.sym);
                event.modifiers = e.key.keysym.mod;
                event.repeat = e.key.repeat != 0;
                events.push_back(std::move(event));
                return true;
            }
            case SDL_TEXTINPUT: {
                if (e.text.windowID != window_id) return true;
                WindowEvent event;
                event.type = WindowEventType::text_input;
                event.timestamp_ns = event_time_ns(e.text.timestamp);
                // The text is a fixed array; never trust it to be terminated.
                const std::size_t size = sizeof(e.text.text);
                std::size_t length = 0;
                while (length < size && e.text.text[length] != '\0')
                    ++length;
                // Copies up to the terminator, or the whole array when there is none.
                event.text.assign(e.text.text, length);
                events.push_back(std::move(event));
                return true;
            }
            case SDL_MOUSEMOTION: {
                if (e.motion.windowID != window_id) return true;
                WindowEvent event;
                event.type = WindowEventType::mouse_motion;
                event.timestamp_ns = event_time_ns(e.motion.timestamp);
                event.x = static_cast<float>(e.motion.x);
                event.y = static_cast<float>(e.motion.y);
                event.delta_x = static_cast<float>(e.motion.xrel);
                event.delta_y = static_cast<float>(e.motion.yrel);
                // Keeps the state in step with the events as they are translated. A tick that runs
                // to its end samples the mouse again afterwards.
                mouse.x = event.x;
                mouse.y = event.y;
                mouse.buttons = low_button_bits(e.motion.state);
                events.push_back(std::move(event));
                return true;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.windowID != window_id) return true;
                WindowEvent event;
                event.type = e.type == SDL_MOUSEBUTTONDOWN ? WindowEventType::mouse_button_down
                                                           : WindowEventType::mouse_button_up;
                event.timestamp_ns = event_time_ns(e.button.timestamp);
                event.button = translate_button(e.button.button);
                event.clicks = e.button.clicks;
                event.x = static_cast<float>(e.button.x);
                event.y = static_cast<float>(e.button.y);
                events.push_back(std::move(event));
                return true;
            }
            case SDL_MOUSEWHEEL: {
                if (e.wheel.windowID != window_id) return true;
                WindowEvent event;
                event.type = WindowEventType::mouse_wheel;
                event.timestamp_ns = event_time_ns(e.wheel.timestamp);
                event.x = static_cast<float>(e.wheel.mouseX);
                event.y = static_cast<float>(e.wheel.mouseY);
                // SDL marks a reversed scroll direction with FLIPPED; multiplying by -1 undoes it,
                // so a preciseY of 0.5 is reported as -0.5 and both settings give the same sign.
                const float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0F : 1.0F;
                event.delta_x = e.wheel.preciseX * sign;
                event.delta_y = e.wheel.preciseY * sign;
                events.push_back(std::move(event));
                return true;
            }
            default:
                return true;
        }
    }

    // Advances the replay clock by the time since the last tick, then pushes every step that has
    // come due. It runs after the real events, so scripted ones follow them in the list. A step
    // whose condition is not met blocks all later steps.
    void replay_due_steps() {
        if (next_step >= steps.size()) return;
        const auto now = std::chrono::steady_clock::now();
        // The first tick after loading has no predecessor and so counts as 0 ms.
        const double wall_ms =
            last_replay_tick
                ? std::chrono::duration<double, std::milli>(now - *last_replay_tick).count()
                : 0.0;
        last_replay_tick = now;
        // Only the chosen clock counts. From 100 ms, a tick with 16 ms of wall time and 50 ms of
        // simulated play moves to 116 on the wall clock and to 150 on the other.
        replay_ms += replay_clock == ScriptClock::wall ? wall_ms : simulated_ms;
        // Emptied under either clock, so play time gathered while the wall clock ruled does not
        // cause a jump after a switch.
        simulated_ms = 0.0;
        // Sixty steps of a sixtieth of a second make a whole second.
        constexpr double rounding_ms = 1e-6;
        // Several steps can fall due in one tick: with steps at 10, 20 and 50 ms and the replay at
        // 30, the first two run now. The tolerance keeps a step at 1000 ms from slipping one tick
        // when the summed fractions end just below it.
        while (next_step < steps.size() &&
               static_cast<double>(steps[next_step].at_ms) <= replay_ms + rounding_ms) {
            const ScriptedInputStep& step = steps[next_step];
            if (step.wait != ScriptWait::none) {
                // Relative mouse mode is what the script calls a captured mouse.
                const bool captured = SDL_GetRelativeMouseMode() == SDL_TRUE;
                // A menus wait looks at the flag from note_menus_take_input. For captured the
                // comparison is true while the mouse is captured; for the other remaining wait it
                // is true while the mouse is free.
                const bool holds = step.wait == ScriptWait::menus
                                       ? menus_take_input
                                       : captured == (step.wait == ScriptWait::captured);
                if (!holds) {
                    // Holds the replay at this step's time, so waiting does not pile up time. If a
                    // step at 500 ms waits for two seconds, one at 700 ms still comes 200 ms after
                    // the wait ends.
                    replay_ms = static_cast<double>(step.at_ms);
                    return;
                }
            }
            if (!step.await_file.empty()) {
                std::error_code missing;
                // The error_code overload does not throw on a failed lookup; such a failure counts
                // as a file that is not there yet, and the step is tried again next tick.
                if (!std::filesystem::exists(step.await_file, missing)) {
                    replay_ms = static_cast<double>(step.at_ms);
                    return;
                }
            }
            // Steps of this kind only steer the replay and push no event. Setting the time back
            // also drops any overshoot: if a step at 1000 ms is reached at 1012, the replay
            // returns to 1000 and a step at 1010 waits for a later tick.
            if (step.wait != ScriptWait::none || step.clock || !step.await_file.empty()) {
                // The step falls due now: the steps after it keep their
                // distance from this moment.
                replay_ms = static_cast<double>(step.at_ms);
                // Takes effect from the next tick, since this tick's time has already been added
                // under the old clock.
                if (step.clock) replay_clock = *step.clock;
                ++next_step;
                continue;
            }
            WindowEvent event = steps[next_step].event;
            // The script cannot know the window's size, so the current extents are filled in here.
            event.logical_extent = logical;
            event.drawable_extent = drawable;
            // A press moves the pointer too, so a script can click at a spot without a motion step
            // before it. A release leaves the pointer where it was.
            if (event.type == WindowEventType::mouse_motion ||
                event.type == WindowEventType::mouse_button_down)
                scripted_pointer = std::pair{event.x, event.y};
            // A key pressed while text input is on also types its character,
            // as the player's keyboard does through SDL's text events.
            const std::string_view typed =
                event.type == WindowEventType::key_down && SDL_IsTextInputActive() == SDL_TRUE
                    ? scripted_key_text(event.scancode)
                    : std::string_view();
            // The key goes in first and its text second, the order in which a reader of the list
            // expects a typed character.
            events.push_back(std::move(event));
            if (!typed.empty()) {
                WindowEvent text;
                text.type = WindowEventType::text_input;
                text.text = std::string(typed);
                text.logical_extent = logical;
                text.drawable_extent = drawable;
                events.push_back(std::move(text));
            }
            ++next_step;
        }
    }
};

// Only stores the configuration; it is checked in start, and SDL is not touched before then.
SdlWindowModule::SdlWindowModule(SdlWindowConfig config)
    : impl(std::make_unique<Impl>(std::move(config))) {}

// Covers an owner that never called stop; after an explicit stop this second call finds nothing
// left to release.
SdlWindowModule::~SdlWindowModule() {
    stop();
}

std::string_view SdlWindowModule::name() const {
    return "sdl-window";
}

bool SdlWindowModule::start() {
    Impl& s = *impl;
    // Leaves before start_failed is touched, so a second start is refused without marking the
    // running window as failed.
    if (s.window != nullptr || s.video_initialized)
        return s.fail("SDL window module is already started");
    // Every return from here but the last is a failure.
    s.start_failed = true;
    if (!valid_sdl_window_config(s.config)) return s.fail("invalid SDL window configuration");

    s.error.clear();
    s.events.clear();
    // Reserves for the largest number of SDL events in a tick; scripted events may still make the
    // list grow beyond it.
    s.events.reserve(static_cast<std::size_t>(s.config.max_events_per_tick));
    s.closing = false;
    s.tick_failed = false;
    s.exclusive_mode_set = false;
    // Set before the video start because the thread that initializes SDL's video is the one that
    // must also handle its events.
    s.owner_thread = std::this_thread::get_id();

    // Tells SDL that the program has its own main and has not gone through SDL_main; this has to
    // come before initialization.
    SDL_SetMainReady();
    // Must be read before start_video, which would make the answer non-zero every time.
    s.owns_sdl = SDL_WasInit(0) == 0;
    // Undone by hand instead of through stop: no window exists and video_initialized is still
    // false, so only the ownership marks need resetting.
    if (!s.start_video()) {
        if (s.owns_sdl) SDL_Quit();
        s.owns_sdl = false;
        s.owner_thread.reset();
        return false;
    }
    s.video_initialized = true;

    // From here on every failure calls stop(), which keeps the stored text.
    auto fail_and_stop = [this](std::string text) {
        impl->error = std::move(text);
        stop();
        return false;
    };

    std::uint32_t flags = 0;
    if (s.config.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (s.config.high_pixel_density) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (s.config.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (s.config.opengl) {
        flags |= SDL_WINDOW_OPENGL;
        // These attributes are read when the window is created, so they must be set before
        // SDL_CreateWindow. They ask for a double-buffered OpenGL 3.3 core context.
        if (SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3) != 0 ||
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3) != 0 ||
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE) != 0 ||
            SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1) != 0)
            return fail_and_stop(sdl_error_or("SDL window creation failed"));
    }
    s.window = SDL_CreateWindow(s.config.title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                SDL_WINDOWPOS_UNDEFINED, static_cast<int>(s.config.width),
                                static_cast<int>(s.config.height), flags);
    if (s.window == nullptr) return fail_and_stop(sdl_error_or("SDL window creation failed"));
    s.keep_on_display();

    // Reports nothing: the window system keeps whatever it can honour.
    SDL_SetWindowMinimumSize(s.window, static_cast<int>(s.config.minimum_width),
                             static_cast<int>(s.config.minimum_height));

    s.window_id = SDL_GetWindowID(s.window);
    // refresh_extents stores nothing when SDL reports 0, so a zero width here means that no usable
    // size was read. Width and height are stored together, which is why the height needs no test
    // of its own.
    if (s.window_id == 0 || !s.refresh_extents() || s.logical.width == 0 || s.drawable.width == 0)
        return fail_and_stop(sdl_error_or("SDL window extent query failed"));
    // The starting size counts as announced, so the first pixel_size_changed caused by a resize
    // reports a real difference.
    s.announced_drawable = s.drawable;

    s.read_native_handle();
    // An empty handle_failure means that a window was found but its display pointer was null,
    // hence the other text. Without require_native_handle an incomplete handle is accepted.
    if (s.config.require_native_handle && !s.handle_is_renderer_compatible())
        return fail_and_stop(
            "SDL did not expose a renderer-compatible native window handle (" +
            (s.handle_failure.empty() ? std::string("no display connection") : s.handle_failure) +
            ")");

    // Video start-up switches text input on; the frontend asks for it per field.
    SDL_StopTextInput();
    s.read_mouse(false);
    s.refresh_display_modes();
    // load_script has already stored the sentence. It is moved into the lambda's parameter first
    // and then put back, so it survives the stop.
    if (!s.load_script()) return fail_and_stop(std::move(s.error));
    s.start_failed = false;
    return true;
}

// Works after a start that got only part of the way and when called twice, because each release is
// guarded by its own pointer or flag. The order matters: cursor, window, video subsystem, then SDL
// as a whole.
void SdlWindowModule::stop() {
    Impl& s = *impl;
    if (s.image_cursor != nullptr) {
        // Switches to the default cursor first, so the one about to be freed is no longer on
        // display.
        SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_FreeCursor(s.image_cursor);
        s.image_cursor = nullptr;
    }
    s.events.clear();
    s.modes.clear();
    s.handle = {};
    s.mouse = {};
    s.window_id = 0;
    s.logical = {};
    s.drawable = {};
    s.announced_drawable = {};
    s.closing = false;
    s.exclusive_mode_set = false;
    if (s.window != nullptr) {
        // Relative mode is process-wide here; do not leave it behind the window.
        if (SDL_GetRelativeMouseMode() == SDL_TRUE) SDL_SetRelativeMouseMode(SDL_FALSE);
        SDL_DestroyWindow(s.window);
        s.window = nullptr;
    }
    if (s.video_initialized) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        s.video_initialized = false;
    }
    if (s.owns_sdl) {
        // Asked again after the video subsystem is gone: if other code has started a part of SDL
        // in the meantime, shutting everything down would take it away.
        if (SDL_WasInit(0) == 0) SDL_Quit();
        s.owns_sdl = false;
    }
    s.owner_thread.reset();
}

// Returns 0 to go on and 1 for a close request or a failure; tick_failed tells the two apart.
std::int32_t SdlWindowModule::tick(const core::TickContext&) {
    Impl& s = *impl;
    if (const auto refused = s.refuse("SDL window ticked from a non-owner thread")) {
        s.error = std::string(*refused);
        s.tick_failed = true;
        return 1;
    }
    // Ends the life of the previous tick's events, so a span from events() must not be kept across
    // ticks.
    s.events.clear();
    s.closing = false;
    SDL_Event event;
    // The limit counts every event taken, including those for other windows. With a limit of 2 and
    // five events queued, two are handled and three stay in SDL's queue for the next tick.
    for (std::uint64_t taken = 0; taken < s.config.max_events_per_tick; ++taken) {
        if (SDL_PollEvent(&event) == 0) break;
        if (!s.translate(event)) return 1;
    }
    s.replay_due_steps();
    // Comes after the replay, so a pointer position set by a step in this very tick is already
    // visible in mouse_state.
    s.read_mouse(true);
    return s.closing ? 1 : 0;
}

WindowExtent SdlWindowModule::logical_extent() const {
    return impl->logical;
}
WindowExtent SdlWindowModule::drawable_extent() const {
    return impl->drawable;
}
NativeWindowHandle SdlWindowModule::native_handle() const {
    return impl->handle;
}
MouseState SdlWindowModule::mouse_state() const {
    return impl->mouse;
}
// The span points into the module's own list and is valid until the next tick, start or stop.
std::span<const WindowEvent> SdlWindowModule::events() const {
    return impl->events;
}
// Valid until the list is rebuilt by apply_display_mode or start, or cleared by stop.
std::span<const DisplayMode> SdlWindowModule::display_modes() const {
    return impl->modes;
}

bool SdlWindowModule::is_fullscreen() const {
    if (impl->window == nullptr) return false;
    // SDL's desktop fullscreen flag contains this bit as well, so borderless and exclusive
    // fullscreen both answer true.
    return (SDL_GetWindowFlags(impl->window) & SDL_WINDOW_FULLSCREEN) != 0;
}

FullscreenKind SdlWindowModule::fullscreen_kind() const {
    // A windowed window answers borderless, so the result describes the screen only when
    // is_fullscreen is true.
    if (impl->window == nullptr) return FullscreenKind::exclusive;
    return impl->exclusive_mode_set ? FullscreenKind::exclusive : FullscreenKind::borderless;
}

std::uint32_t SdlWindowModule::current_refresh_rate_millihertz() const {
    const Impl& s = *impl;
    if (s.window == nullptr) return 0;
    SDL_DisplayMode mode{};
    // In exclusive fullscreen the window's own mode counts; otherwise the window shares the mode
    // its display is running. 0 means that the rate could not be read.
    if (s.exclusive_mode_set && is_fullscreen()) {
        if (SDL_GetWindowDisplayMode(s.window, &mode) != 0) return 0;
    } else {
        const int display = SDL_GetWindowDisplayIndex(s.window);
        if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    }
    return current_refresh_millihertz(static_cast<float>(mode.refresh_rate));
}

bool SdlWindowModule::apply_display_mode(WindowExtent extent, bool fullscreen,
                                         FullscreenKind kind) {
    Impl& s = *impl;
    if (const auto refused = s.refuse("SDL display mode changed from a non-owner thread"))
        return s.fail(std::string(*refused));
    // Checked for each kind of mode, including borderless, which then takes the display's size and
    // ignores the requested one. The upper limit also keeps the casts to int below in range.
    if (extent.width < s.config.minimum_width || extent.height < s.config.minimum_height ||
        extent.width > window_limits::max_window_dimension ||
        extent.height > window_limits::max_window_dimension)
        return s.fail("requested SDL display mode is outside the supported extent");

    const int width = static_cast<int>(extent.width);
    const int height = static_cast<int>(extent.height);
    if (fullscreen && kind == FullscreenKind::borderless) {
        if (SDL_SetWindowFullscreen(s.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            return s.fail(sdl_error_or("SDL could not apply borderless fullscreen"));
        s.exclusive_mode_set = false;
    } else if (fullscreen) {
        const int display = SDL_GetWindowDisplayIndex(s.window);
        SDL_DisplayMode wanted{};
        wanted.w = width;
        wanted.h = height;
        SDL_DisplayMode closest{};
        // The request is first matched to a mode the display offers, so the final size can differ
        // from the extent asked for. That mode is set before entering fullscreen, so the switch
        // goes straight to it.
        if (display < 0 || SDL_GetClosestDisplayMode(display, &wanted, &closest) == nullptr ||
            SDL_SetWindowDisplayMode(s.window, &closest) != 0 ||
            SDL_SetWindowFullscreen(s.window, SDL_WINDOW_FULLSCREEN) != 0)
            return s.fail(sdl_error_or("SDL could not apply the fullscreen display mode"));
        s.exclusive_mode_set = true;
    } else {
        // Fullscreen is left first and the stored mode dropped, so the size set below applies to
        // the ordinary window.
        if (SDL_SetWindowFullscreen(s.window, 0) != 0 ||
            SDL_SetWindowDisplayMode(s.window, nullptr) != 0)
            return s.fail(sdl_error_or("SDL could not apply the windowed display mode"));
        s.exclusive_mode_set = false;
        SDL_SetWindowSize(s.window, width, height);
        s.keep_on_display();
    }
    // Let the window system deliver what the change caused before the extents
    // are read; the events stay queued for the next tick.
    SDL_PumpEvents();
    // The extents come from SDL and not from the request, because the window system may have
    // granted something else.
    if (!s.refresh_extents())
        return s.fail(sdl_error_or("SDL could not refresh the applied display mode"));
    // The change may have put the window on another display, whose modes differ.
    s.refresh_display_modes();
    s.error.clear();
    return true;
}

bool SdlWindowModule::set_image_cursor(const std::filesystem::path& image, std::uint32_t hot_x,
                                       std::uint32_t hot_y) {
    Impl& s = *impl;
    if (const auto refused = s.refuse("image cursor changed from a non-owner thread"))
        return s.fail(std::string(*refused));
    if (image.empty()) return s.fail("image cursor path is empty");

    int width = 0;
    int height = 0;
    int channels = 0;
    // The last argument forces four channels whatever the file holds, which the 32-bit format and
    // the width * 4 row length below depend on.
    stbi_uc* pixels = stbi_load(image.c_str(), &width, &height, &channels, 4);
    if (pixels == nullptr || width <= 0 || height <= 0) {
        // Freeing null is allowed, so a failed load and an image of unusable size can share this
        // path.
        stbi_image_free(pixels);
        // The image decoder is not the window system: its error text is not SDL's.
        return s.fail("SDL could not load the image cursor");
    }
    // The hotspot counts from zero: a 32 by 32 image accepts 0 to 31 on each axis.
    if (hot_x >= static_cast<std::uint32_t>(width) || hot_y >= static_cast<std::uint32_t>(height)) {
        stbi_image_free(pixels);
        return s.fail("image cursor hotspot is outside the image");
    }
    // The surface borrows the pixels without copying them, so they may be freed only after the
    // surface. The cursor keeps its own copy of the image.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    SDL_Cursor* cursor = nullptr;
    if (surface != nullptr) {
        cursor = SDL_CreateColorCursor(surface, static_cast<int>(hot_x), static_cast<int>(hot_y));
        SDL_FreeSurface(surface);
    }
    stbi_image_free(pixels);
    if (cursor == nullptr) return s.fail(sdl_error_or("SDL could not create the image cursor"));

    SDL_SetCursor(cursor);
    // SDL_SetCursor returns no status, so the active cursor is read back. On a mismatch the new
    // one is freed and image_cursor keeps the earlier one.
    if (SDL_GetCursor() != cursor) {
        SDL_FreeCursor(cursor);
        return s.fail(sdl_error_or("SDL could not activate the image cursor"));
    }
    // The old cursor is freed only now that the new one is active, so a failure further up leaves
    // the old one in use.
    if (s.image_cursor != nullptr) SDL_FreeCursor(s.image_cursor);
    s.image_cursor = cursor;
    s.error.clear();
    return true;
}

bool SdlWindowModule::open_external_url(std::string_view url) {
    Impl& s = *impl;
    if (const auto refused = s.refuse("external URL requested from a non-owner thread"))
        return s.fail(std::string(*refused));
    if (!url_allowed(url)) return s.fail("external URL must be a non-empty HTTP(S) address");
    // Checked beforehand because SDL would report success even with no opener to run.
    if (!desktop_opener_present())
        return s.fail("no desktop opener (xdg-open) is installed to open the external URL");
    // The desktop opener is started directly with the address as one argument.
    const std::string copy(url);
    // The copy supplies the terminating NUL that SDL needs and a string_view does not promise.
    if (SDL_OpenURL(copy.c_str()) != 0)
        return s.fail(sdl_error_or("SDL could not open the external URL"));
    s.error.clear();
    return true;
}

bool SdlWindowModule::set_relative_mouse_mode(bool enabled) {
    Impl& s = *impl;
    if (const auto refused = s.refuse("relative mouse mode changed from a non-owner thread"))
        return s.fail(std::string(*refused));
    if (SDL_SetRelativeMouseMode(enabled ? SDL_TRUE : SDL_FALSE) != 0)
        return s.fail(sdl_error_or("SDL could not change relative mouse mode"));
    s.error.clear();
    return true;
}

void SdlWindowModule::note_simulated_step(double seconds) {
    // Time is collected only while steps remain. A single NaN or infinity would spoil the sum for
    // good, so such values are dropped along with zero and negative ones; a step of 0.02 s adds 20
    // ms.
    if (impl->next_step < impl->steps.size() && std::isfinite(seconds) && seconds > 0.0)
        impl->simulated_ms += seconds * 1000.0;
}

void SdlWindowModule::note_menus_take_input(bool taking) {
    // Read by the replay when a step waits for menus, so a change shows its effect at the next
    // tick.
    impl->menus_take_input = taking;
}

bool SdlWindowModule::relative_mouse_mode() const {
    return impl->window != nullptr && SDL_GetRelativeMouseMode() == SDL_TRUE;
}

bool SdlWindowModule::set_text_input_enabled(bool enabled) {
    Impl& s = *impl;
    if (const auto refused = s.refuse("text input changed from a non-owner thread"))
        return s.fail(std::string(*refused));
    // Text input is process-wide here and switching it cannot fail.
    if (enabled)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
    s.error.clear();
    return true;
}

std::string SdlWindowModule::clipboard_text() {
    Impl& s = *impl;
    // Without a window or off the owner thread the answer is an empty string and last_error is
    // left unchanged, so a refusal looks the same as an empty clipboard.
    if (s.window == nullptr || !s.on_owner_thread()) return {};
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return {};
    std::string copy(text);
    // SDL allocated the text, so it has to go back through SDL_free once it has been copied.
    SDL_free(text);
    return copy;
}

// The view points at the stored text and is valid only until the next call that sets or clears the
// error.
std::string_view SdlWindowModule::last_error() const {
    return impl->error;
}
std::uint32_t SdlWindowModule::platform_window_id() const {
    return impl->window_id;
}
// Stays true once a tick has failed, even if later ticks succeed, until start clears it.
bool SdlWindowModule::tick_failed() const {
    return impl->tick_failed;
}
// Tells how the last start that got past the already-started test ended, and keeps its value
// through stop.
bool SdlWindowModule::start_failed() const {
    return impl->start_failed;
}

}  // namespace quarrion::platform

#undef STB_IMAGE_STATIC
#undef STB_IMAGE_IMPLEMENTATION
#undef STBI_ONLY_PNG
#undef STBI_ONLY_BMP
#undef STBI_ONLY_TGA
