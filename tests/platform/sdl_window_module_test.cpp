/*
 * Opens real SDL windows on an X display and checks the window module from start to stop:
 * configuration checks, event translation, script replay, display modes, cursor, external
 * addresses and thread ownership. Events are pushed into SDL's own queue or come from a script
 * file named by an environment variable; a tick then turns them into the list that events()
 * returns. Replayed events have a zero timestamp, which is how the tests separate them from the
 * window system's. SDL's state belongs to the whole process, so the fixture checks after a test
 * that nothing is left running.
 */
#include "platform/sdl_window_module.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/leak_check.h"
#include "tests/support/process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace quarrion::platform {
namespace {

using quarrion::testing::ScopedEnv;
using quarrion::testing::TempDir;
using quarrion::testing::write_file;
using Type = WindowEventType;

// A valid starting point that the tests change one field at a time. Several numbers are relied on
// further down: 800 by 600 as the expected extent, 256 as the limit on events per tick, and the
// 320 by 240 minimum in the refused sizes.
SdlWindowConfig test_config() {
    SdlWindowConfig config;
    config.title = "window test";
    config.width = 800;
    config.height = 600;
    config.max_events_per_tick = 256;
    config.resizable = true;
    config.high_pixel_density = true;
    config.require_native_handle = true;
    config.minimum_width = 320;
    config.minimum_height = 240;
    return config;
}

// A window that is never mapped receives no focus, pointer or exposure
// events of its own, so tests that push events see only theirs.
SdlWindowConfig hidden_config() {
    SdlWindowConfig config = test_config();
    config.hidden = true;
    return config;
}

core::TickContext context() {
    return {};
}

class SdlWindowTest : public ::testing::Test {
protected:
    // The script variable is cleared so that a value from the surrounding shell cannot inject
    // input. Tests that want a script set it themselves before they start the window, because the
    // script is read during start.
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (Xvfb)";
        ::unsetenv("QUARRION_INPUT_SCRIPT");
    }
    // With a zero argument SDL reports the subsystems that are initialized, so zero means none.
    // Windows local to a test body are destroyed before this runs, so a test that does not call
    // stop relies on the destructor to shut SDL down.
    void TearDown() override { EXPECT_EQ(SDL_WasInit(0), 0U) << "a test left SDL running"; }
};

// Ticks until the window system's queue is drained of start-up events.
void drain(SdlWindowModule& window) {
    // The result is ignored because the events are unwanted. With the test configuration, eight
    // ticks can take up to 8 x 256 events.
    for (int i = 0; i < 8; ++i)
        window.tick(context());
}

TEST_F(SdlWindowTest, InvalidConfigurationsTouchNoSdlFunction) {
    struct Case {
        const char* why;
        // The table stores plain function pointers, which lambdas without captures convert to, so
        // a case shows just the field it changes.
        void (*change)(SdlWindowConfig&);
        bool valid;
    };
    const Case cases[] = {
        {"as given", [](SdlWindowConfig&) {}, true},
        {"empty title", [](SdlWindowConfig& c) { c.title.clear(); }, false},
        {"zero width", [](SdlWindowConfig& c) { c.width = 0; }, false},
        {"zero height", [](SdlWindowConfig& c) { c.height = 0; }, false},
        {"below minimum", [](SdlWindowConfig& c) { c.width = 319; }, false},
        {"minimum height 0", [](SdlWindowConfig& c) { c.minimum_height = 0; }, false},
        {"2^31 wide", [](SdlWindowConfig& c) { c.width = 2'147'483'648U; }, false},
        {"2^31-1 wide", [](SdlWindowConfig& c) { c.width = 2'147'483'647U; }, true},
        {"no events", [](SdlWindowConfig& c) { c.max_events_per_tick = 0; }, false},
        {"4097 events", [](SdlWindowConfig& c) { c.max_events_per_tick = 4'097; }, false},
        {"4096 events", [](SdlWindowConfig& c) { c.max_events_per_tick = 4'096; }, true},
    };
    // Valid cases stop after the validator: the width of 2^31 - 1 is acceptable as a
    // configuration, but no window of that size is opened. For the others, start has to refuse
    // before the first SDL call, which the subsystem check shows.
    for (const Case& c : cases) {
        SdlWindowConfig config = test_config();
        c.change(config);
        EXPECT_EQ(valid_sdl_window_config(config), c.valid) << c.why;
        if (c.valid) continue;
        SdlWindowModule window(config);
        EXPECT_FALSE(window.start()) << c.why;
        EXPECT_EQ(window.last_error(), "invalid SDL window configuration") << c.why;
        EXPECT_EQ(SDL_WasInit(0), 0U) << c.why;
    }
}

TEST_F(SdlWindowTest, OpensAndClosesARealWindow) {
    SdlWindowModule window(test_config());
    EXPECT_EQ(window.name(), "sdl-window");
    // An identifier of 0 means that no window is open; it has this value before the start and
    // again after the stop.
    EXPECT_EQ(window.platform_window_id(), 0U);
    ASSERT_TRUE(window.start()) << window.last_error();
    EXPECT_TRUE(window.last_error().empty());
    EXPECT_NE(window.platform_window_id(), 0U);
    EXPECT_EQ(window.logical_extent(), (WindowExtent{800, 600}));
    // The logical and drawable sizes are equal on the test display, so later tests can compare
    // both with the configured 800 by 600.
    EXPECT_EQ(window.drawable_extent(), (WindowExtent{800, 600}));
    const NativeWindowHandle handle = window.native_handle();
    EXPECT_EQ(handle.kind, NativeWindowKind::x11);
    EXPECT_NE(handle.window, 0U);
    EXPECT_NE(handle.display, nullptr);
    EXPECT_NE(handle.platform_window, nullptr);
    EXPECT_FALSE(window.is_fullscreen());
    EXPECT_EQ(window.fullscreen_kind(), FullscreenKind::borderless);  // never exclusive
    EXPECT_EQ(SDL_IsTextInputActive(), SDL_FALSE);  // off until a field asks for it

    const std::uint32_t id = window.platform_window_id();
    // A refused second start leaves the open window as it was, with the same identifier, and
    // changes nothing but the error text.
    EXPECT_FALSE(window.start());
    EXPECT_EQ(window.last_error(), "SDL window module is already started");
    EXPECT_EQ(window.platform_window_id(), id);

    window.stop();
    EXPECT_EQ(window.platform_window_id(), 0U);
    EXPECT_EQ(window.logical_extent(), WindowExtent{});
    EXPECT_EQ(window.native_handle().kind, NativeWindowKind::none);
    EXPECT_TRUE(window.display_modes().empty());
    EXPECT_EQ(window.last_error(), "SDL window module is already started");  // survives stop
    window.stop();                                                           // harmless twice
    EXPECT_EQ(SDL_WasInit(0), 0U);

    // A tick returns 1 both for a failure and for a close request, so tick_failed is what tells
    // the two apart. A later successful start clears it.
    EXPECT_EQ(window.tick(context()), 1);
    EXPECT_EQ(window.last_error(), "SDL window module is not started");
    EXPECT_TRUE(window.tick_failed());
    ASSERT_TRUE(window.start()) << window.last_error();  // again after stop
    EXPECT_FALSE(window.tick_failed());
    EXPECT_EQ(window.tick(context()), 0);
}

// The client names the window's error as the reason of a failed run only
// when the window could not start, so the flag must follow the last start
// and not the last error text.
TEST_F(SdlWindowTest, StartFailedFollowsTheLastStartOnly) {
    // An empty title is refused by the configuration check, so this part covers a failed start in
    // which no window system was involved.
    SdlWindowConfig invalid = test_config();
    invalid.title.clear();
    SdlWindowModule refused(invalid);
    EXPECT_FALSE(refused.start_failed());  // never started
    EXPECT_FALSE(refused.start());
    EXPECT_TRUE(refused.start_failed());
    refused.stop();
    EXPECT_TRUE(refused.start_failed());  // stop keeps it, like the text

    {
        // The display number has no server behind it, so the failure comes from SDL itself. The
        // braces end both overrides before the next window is made, which needs the real display.
        ScopedEnv display("DISPLAY", ":65000");
        ScopedEnv driver("SDL_VIDEODRIVER", "x11");
        SdlWindowModule no_display(test_config());
        EXPECT_FALSE(no_display.start());
        EXPECT_TRUE(no_display.start_failed()) << no_display.last_error();
        EXPECT_FALSE(no_display.last_error().empty());
    }

    SdlWindowModule window(test_config());
    ASSERT_TRUE(window.start()) << window.last_error();
    EXPECT_FALSE(window.start_failed());
    // This start returns false and yet start_failed stays false. Code that looked at the return
    // value alone would take a working window for a broken one.
    EXPECT_FALSE(window.start());  // already started: the window stays open
    EXPECT_FALSE(window.start_failed());
    // A later operation leaves its text, but the start did not fail.
    EXPECT_FALSE(window.set_image_cursor("", 0, 0));
    EXPECT_EQ(window.last_error(), "image cursor path is empty");
    EXPECT_FALSE(window.start_failed());
    window.stop();
    EXPECT_FALSE(window.start_failed());
}

// A window the renderer must draw into fails its start with the reason SDL
// gave, and never opens on a driver without a native window: SDL's own
// fallback when no window system answers is its offscreen driver.
TEST_F(SdlWindowTest, AStartWithoutANativeWindowSaysWhyAndWhichDriver) {
    // The error has to contain the parts in named and none of those in not_named. The second list
    // shows that the first case fails at video initialization, without falling through to the
    // offscreen driver and failing there for its missing handle.
    struct Case {
        const char* why;
        const char* driver;  // SDL_VIDEODRIVER, null for none chosen
        std::vector<std::string> named;
        std::vector<std::string> not_named;
    };
    const Case cases[] = {
        {"no display, no driver chosen",
         nullptr,
         {"SDL video initialization failed: ", "DISPLAY \":65000\""},
         {"offscreen", "native window handle"}},
        {"a driver without native windows chosen",
         "offscreen",
         {"SDL did not expose a renderer-compatible native window handle",
          "video driver \"offscreen\"", "not supported"},
         {}},
    };
    for (const Case& c : cases) {
        // Both variables are overridden in both cases and restored at the end of the pass, so the
        // window after the loop starts with the surrounding settings.
        const ScopedEnv display("DISPLAY", ":65000");
        const ScopedEnv driver("SDL_VIDEODRIVER", c.driver);
        SdlWindowModule window(test_config());
        EXPECT_FALSE(window.start()) << c.why;
        EXPECT_TRUE(window.start_failed()) << c.why;
        const std::string error(window.last_error());
        for (const std::string& part : c.named)
            EXPECT_NE(error.find(part), std::string::npos) << c.why << ": " << error;
        for (const std::string& part : c.not_named)
            EXPECT_EQ(error.find(part), std::string::npos) << c.why << ": " << error;
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0U) << c.why;  // nothing left started
    }
    // The drivers a start asked for are not left behind for the process's
    // later starts.
    SdlWindowModule window(test_config());
    ASSERT_TRUE(window.start()) << window.last_error();
    // SDL_GetHint falls back to the environment variable when no hint has been set, so equality
    // means that the module left no driver choice of its own behind. The comparison also accepts
    // two null pointers, which is the case when the variable is not set.
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_VIDEODRIVER), std::getenv("SDL_VIDEODRIVER"));
}

TEST_F(SdlWindowTest, OpensAnOpenGlReadyWindow) {
    SdlWindowConfig config = test_config();
    config.opengl = true;
    config.hidden = true;
    SdlWindowModule window(config);
    {
        // Some Mesa builds keep a record of the OpenGL library SDL loads for
        // the window, and free it only after the driver has unloaded.
        const core::LeakCheckPause pause;
        ASSERT_TRUE(window.start()) << window.last_error();
    }
    // On this path platform_window is the SDL_Window itself, so the test can ask SDL directly for
    // flags that the module does not expose.
    auto* sdl_window = static_cast<SDL_Window*>(window.native_handle().platform_window);
    ASSERT_NE(sdl_window, nullptr);
    EXPECT_NE(SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_OPENGL, 0U);
    EXPECT_EQ(SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_SHOWN, 0U);  // hidden asked
    EXPECT_EQ(SDL_GetWindowID(sdl_window), window.platform_window_id());
    // The test makes no OpenGL context, so this reads the version that SDL has been told to use
    // for contexts made later, here major version 3.
    int major = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    EXPECT_EQ(major, 3);
    EXPECT_EQ(window.tick(context()), 0);
}

TEST_F(SdlWindowTest, StopLeavesSdlToAnotherOwner) {
    // The test takes its own reference to the event subsystem before the window exists. SDL counts
    // these references, so the window must give back just its own; shutting SDL down completely
    // would end events for the other owner too.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    {
        SdlWindowModule window(test_config());
        ASSERT_TRUE(window.start()) << window.last_error();
        window.stop();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_EVENTS), static_cast<Uint32>(SDL_INIT_EVENTS));
    }
    // The test gives back its own reference after the window is destroyed, and the full quit then
    // leaves nothing initialized for the fixture's check.
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    SDL_Quit();
}

TEST_F(SdlWindowTest, TranslatesQueuedEventsWithinThePerTickLimit) {
    SdlWindowModule window(hidden_config());
    ASSERT_TRUE(window.start()) << window.last_error();
    drain(window);
    const Uint32 id = window.platform_window_id();

    // The assertion sits in a lambda, so a failed push returns from the lambda and not from the
    // test; the counts below would then fail as well. The event is taken by value because SDL
    // wants a pointer to something it may modify.
    auto push = [](SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); };
    // 300 key events: the first 256 arrive in one tick, the rest in the next.
    // Every 10th is for another window and is ignored but still counted.
    std::size_t expected_first = 0;
    std::size_t expected_second = 0;
    // Indexes 0 to 255 include 25 that end in 9, which leaves 256 - 25 = 231 events for the first
    // tick. The remaining 44 include 5 of them, which leaves 39 for the second. If foreign events
    // did not use up the limit, the first tick would return more than 231.
    for (int i = 0; i < 300; ++i) {
        SDL_Event e{};
        e.type = i % 2 == 0 ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = i % 10 == 9 ? id + 100 : id;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(4 + i % 20);
        e.key.keysym.sym = SDLK_a;
        e.key.keysym.mod = KMOD_LSHIFT;
        // Only the first event is marked as a repeat, and it is the one whose fields are checked
        // in detail below.
        e.key.repeat = i == 0 ? 1 : 0;
        push(e);
        if (i % 10 != 9) ++(i < 256 ? expected_first : expected_second);
    }
    // Events the window system delivers meanwhile (focus, pointer) queue up
    // behind the pushed ones, so only key events are counted.
    auto key_events = [&window] {
        std::vector<WindowEvent> keys;
        for (const WindowEvent& event : window.events())
            if (event.type == Type::key_down || event.type == Type::key_up) keys.push_back(event);
        return keys;
    };
    // The per-tick limit delays events without losing them: what does not fit stays in SDL's queue
    // for the next tick. The third tick shows that nothing is delivered twice.
    EXPECT_EQ(window.tick(context()), 0);
    const std::vector<WindowEvent> first_tick = key_events();
    ASSERT_EQ(first_tick.size(), expected_first);
    const WindowEvent& first = first_tick[0];
    EXPECT_EQ(first.type, Type::key_down);
    EXPECT_EQ(first.scancode, 4U);
    EXPECT_EQ(first.keycode, static_cast<std::uint32_t>(SDLK_a));
    EXPECT_EQ(first.modifiers, KMOD_LSHIFT);
    EXPECT_TRUE(first.repeat);
    EXPECT_EQ(first.logical_extent, WindowExtent{});  // input kinds carry no extents
    EXPECT_EQ(first_tick[1].type, Type::key_up);
    EXPECT_EQ(window.tick(context()), 0);
    EXPECT_EQ(key_events().size(), expected_second);
    EXPECT_EQ(window.tick(context()), 0);
    EXPECT_TRUE(key_events().empty());
}

TEST_F(SdlWindowTest, TranslatesPointerTextAndCloseEvents) {
    SdlWindowModule window(hidden_config());
    ASSERT_TRUE(window.start()) << window.last_error();
    drain(window);
    const Uint32 id = window.platform_window_id();
    // The events are built first and pushed together, so one tick receives them in a known order.
    // SDL_Event is a union, so it is cleared before being reused; otherwise bytes of the previous
    // kind would show up in the fields of the next.
    std::vector<SDL_Event> queue;
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = 12;
    e.motion.y = 34;
    e.motion.xrel = -3;
    e.motion.yrel = 5;
    e.motion.state = SDL_BUTTON_LMASK | 0x40;  // a bit above the five buttons
    queue.push_back(e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = id;
    // A button the module has no name for is still delivered as a press with its click count, but
    // with the button set to none.
    e.button.button = 6;  // beyond x2
    e.button.clicks = 2;
    e.button.x = 7;
    e.button.y = 8;
    queue.push_back(e);
    e = {};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_X2;
    e.button.clicks = 1;
    queue.push_back(e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id;
    e.wheel.preciseX = 0.5F;
    e.wheel.preciseY = 1.0F;
    // The flipped direction means that the amounts are reported with opposite sign, so the module
    // negates both: 0.5 becomes -0.5 and 1.0 becomes -1.0.
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    e.wheel.mouseX = 40;
    e.wheel.mouseY = 50;
    queue.push_back(e);
    e = {};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = id;
    // Four bytes are copied: the letter, the two UTF-8 bytes of the accented one, and the
    // terminating zero that ends the text in SDL's fixed buffer.
    std::memcpy(e.text.text, "h\xC3\xA9", 4);
    queue.push_back(e);
    e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id + 1;  // another window's close is not ours
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    queue.push_back(e);
    e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    queue.push_back(e);
    for (SDL_Event& event : queue)
        ASSERT_EQ(SDL_PushEvent(&event), 1);

    EXPECT_EQ(window.tick(context()), 0);
    const auto events = window.events();
    // Seven events were pushed, and the close meant for another window is dropped, which leaves
    // six. That the tick above returned 0 shows that the foreign close did not end it either.
    ASSERT_GE(events.size(), 6U);  // anything after the pushed events is the window system's
    EXPECT_EQ(events[0].type, Type::mouse_motion);
    EXPECT_FLOAT_EQ(events[0].x, 12);
    EXPECT_FLOAT_EQ(events[0].delta_x, -3);
    EXPECT_FLOAT_EQ(events[0].delta_y, 5);
    // The queue stamps pushed events itself, in milliseconds.
    EXPECT_GT(events[0].timestamp_ns, 0U);
    // Milliseconds are scaled to nanoseconds, so the value is a multiple of one million. It is
    // also above zero, which keeps a real event distinct from a replayed one.
    EXPECT_EQ(events[0].timestamp_ns % 1'000'000U, 0U);
    EXPECT_EQ(events[1].type, Type::mouse_button_down);
    EXPECT_EQ(events[1].button, MouseButton::none);
    EXPECT_EQ(events[1].clicks, 2);
    EXPECT_EQ(events[2].button, MouseButton::x2);
    EXPECT_EQ(events[3].type, Type::mouse_wheel);
    EXPECT_FLOAT_EQ(events[3].delta_x, -0.5F);
    EXPECT_FLOAT_EQ(events[3].delta_y, -1.0F);
    EXPECT_FLOAT_EQ(events[3].x, 40);
    EXPECT_FLOAT_EQ(events[3].y, 50);
    EXPECT_EQ(events[4].type, Type::text_input);
    EXPECT_EQ(events[4].text, "h\xC3\xA9");
    EXPECT_EQ(events[5].type, Type::focus_lost);
    // Window state events carry the window's size at that time, unlike the key event in the test
    // above, whose extents are empty.
    EXPECT_EQ(events[5].logical_extent, (WindowExtent{800, 600}));

    // Our window's close request and a quit both end the tick with 1.
    e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    // The events remain readable after a tick that returns 1, so the frontend can still see the
    // close request itself.
    EXPECT_EQ(window.tick(context()), 1);
    ASSERT_GE(window.events().size(), 1U);
    EXPECT_EQ(window.events()[0].type, Type::close_requested);
    EXPECT_EQ(window.events()[0].drawable_extent, (WindowExtent{800, 600}));
    EXPECT_EQ(window.tick(context()), 0);  // closing lasts one tick
    e = {};
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    EXPECT_EQ(window.tick(context()), 1);
    // Both closing ticks returned 1 without being failures, which is the difference this flag
    // exists for.
    EXPECT_FALSE(window.tick_failed());
}

TEST_F(SdlWindowTest, TranslatesWindowStateEvents) {
    SdlWindowModule window(hidden_config());
    ASSERT_TRUE(window.start()) << window.last_error();
    drain(window);
    struct Case {
        Uint8 sdl_event;
        std::vector<Type> produced;
    };
    // A plain resize is passed on even though the drawable stayed the same, while a size change is
    // announced only when the drawable differs. Exposure and movement have no counterpart among
    // the module's events.
    const Case cases[] = {
        {SDL_WINDOWEVENT_RESIZED, {Type::resized}},  // the drawable did not change
        {SDL_WINDOWEVENT_SIZE_CHANGED, {}},          // nor here: nothing to announce
        {SDL_WINDOWEVENT_DISPLAY_CHANGED, {Type::pixel_size_changed}},
        {SDL_WINDOWEVENT_MINIMIZED, {Type::minimized}},
        {SDL_WINDOWEVENT_MAXIMIZED, {Type::maximized}},
        {SDL_WINDOWEVENT_RESTORED, {Type::restored}},
        {SDL_WINDOWEVENT_ENTER, {Type::mouse_entered}},
        {SDL_WINDOWEVENT_LEAVE, {Type::mouse_left}},
        {SDL_WINDOWEVENT_FOCUS_GAINED, {Type::focus_gained}},
        {SDL_WINDOWEVENT_FOCUS_LOST, {Type::focus_lost}},
        {SDL_WINDOWEVENT_EXPOSED, {}},
        {SDL_WINDOWEVENT_MOVED, {}},
    };
    // Each pass pushes one event and ticks once, so whatever the tick returns belongs to that
    // event. This needs the hidden window: a mapped one could receive focus or pointer events of
    // its own and spoil the exact comparison.
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window.platform_window_id();
        e.window.event = c.sdl_event;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        ASSERT_EQ(window.tick(context()), 0) << window.last_error();
        std::vector<Type> produced;
        for (const WindowEvent& event : window.events()) {
            produced.push_back(event.type);
            EXPECT_EQ(event.logical_extent, (WindowExtent{800, 600}));
            EXPECT_EQ(event.drawable_extent, (WindowExtent{800, 600}));
            EXPECT_GT(event.timestamp_ns, 0U);
        }
        // The event code is an 8-bit integer that would print as a character, hence the conversion
        // to int.
        EXPECT_EQ(produced, c.produced) << int(c.sdl_event);
    }
}

TEST_F(SdlWindowTest, ReplaysAScriptInOrderAndOnTime) {
    TempDir dir;
    // The space in the file name shows that the variable is taken as one path and not split into
    // words.
    const auto script = dir.path() / "input script.txt";
    write_file(script,
               "# keys, text, pointer work and a close\n"
               "0 tap 4\n"
               "10 key 5 down\n"
               "0 text hi there\n"
               "20 click 10 20 right\n"
               "30 wheel 2\n"
               "0 look 1.5 -1\n"
               "0 window focus_lost\n"
               "200 quit\n");
    // The variable must be set before start, which is when the script is read.
    ScopedEnv env("QUARRION_INPUT_SCRIPT", script.string());
    SdlWindowModule window(test_config());
    ASSERT_TRUE(window.start()) << window.last_error();

    struct Seen {
        Type type;
        std::int64_t ms;  // since the first tick
        WindowEvent event;
    };
    std::vector<Seen> seen;
    // This is taken before the first tick, so the measured times can be later than the replay's
    // own clock but not earlier. That makes the lower bounds below reliable; the loop has an upper
    // limit of 20 seconds so that a lost close cannot hang the test.
    const auto begin = std::chrono::steady_clock::now();
    const auto give_up = begin + std::chrono::seconds(20);
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() < give_up) {
        // A replayed close reaches the frontend but does not end the window's tick.
        ASSERT_EQ(window.tick(context()), 0) << window.last_error();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - begin)
                            .count();
        for (const WindowEvent& event : window.events()) {
            if (event.timestamp_ns != 0) continue;  // real events of the window system
            seen.push_back({event.type, ms, event});
            if (event.type == Type::close_requested) closed = true;
        }
    }
    ASSERT_TRUE(closed);
    struct Expected {
        Type type;
        std::int64_t due_ms;
    };
    // The delays add up to 0, 10, 10, 30, 60, 60, 60 and 260 for the eight commands. The releases
    // are slotted in by their own due times: the tap's at 0 + 80 = 80 and the click's at 30 + 90 =
    // 120.
    const Expected expected[] = {
        {Type::key_down, 0},          {Type::key_down, 10},          {Type::text_input, 10},
        {Type::mouse_motion, 30},     {Type::mouse_button_down, 30}, {Type::mouse_wheel, 60},
        {Type::mouse_motion, 60},     {Type::focus_lost, 60},        {Type::key_up, 80},
        {Type::mouse_button_up, 120}, {Type::close_requested, 260},
    };
    ASSERT_EQ(seen.size(), std::size(expected));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].type, expected[i].type);
        EXPECT_GE(seen[i].ms, expected[i].due_ms);  // never early
        // The parser leaves the extents empty, so the window has filled them in on delivery.
        EXPECT_EQ(seen[i].event.logical_extent, (WindowExtent{800, 600}));
        EXPECT_EQ(seen[i].event.keycode, 0U);
    }
    EXPECT_EQ(seen[0].event.scancode, 4U);
    EXPECT_EQ(seen[1].event.scancode, 5U);
    EXPECT_EQ(seen[2].event.text, "hi there");
    EXPECT_EQ(seen[4].event.button, MouseButton::right);
    EXPECT_FLOAT_EQ(seen[5].event.delta_y, 2);
    EXPECT_FLOAT_EQ(seen[6].event.delta_x, 1.5F);
    EXPECT_EQ(seen[8].event.scancode, 4U);
    // The pointer reported after the click is the script's, for good.
    EXPECT_FLOAT_EQ(window.mouse_state().x, 10);
    EXPECT_FLOAT_EQ(window.mouse_state().y, 20);
    // The close waits its 200 ms after the wheel's due time, not after the
    // wheel's delivery, which a loaded machine delays.
    EXPECT_GE(seen[10].ms, expected[5].due_ms + 200);
    window.stop();
    ASSERT_TRUE(window.start());
    EXPECT_EQ(window.tick(context()), 0);
    EXPECT_FLOAT_EQ(window.mouse_state().x, 10);  // survives a restart
}

TEST_F(SdlWindowTest, AReplayedKeyTypesItsCharacterOnlyWhileTextInputIsOn) {
    // A sign-in form typed by taps, as a player types it: "a", "1" and
    // Return while text input is on; then "b" once it is off, pressed and
    // released (a slow tick can bring both at once).
    TempDir dir;
    // The three taps press at 0 and release at 80; the last presses at 100 and releases at 180.
    // That 100 ms gap gives the loop time to switch text input off between the first presses and
    // the last one.
    write_file(dir.path() / "s", "0 tap 4\n0 tap 30\n0 tap 40\n100 tap 5\n");
    ScopedEnv env("QUARRION_INPUT_SCRIPT", (dir.path() / "s").string());
    SdlWindowModule window(test_config());
    ASSERT_TRUE(window.start()) << window.last_error();
    ASSERT_TRUE(window.set_text_input_enabled(true));
    std::vector<std::pair<Type, std::string>> seen;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool switched_off = false;
    while (seen.size() < 10 && std::chrono::steady_clock::now() < give_up) {
        ASSERT_EQ(window.tick(context()), 0) << window.last_error();
        for (const WindowEvent& event : window.events()) {
            if (event.timestamp_ns != 0) continue;  // real events of the window system
            seen.emplace_back(event.type, event.text);
        }
        // Five events are the three presses plus the two typed characters. Once they have arrived,
        // the first group can produce no more text, so switching off here cannot cut it short.
        if (!switched_off && seen.size() >= 5) {
            ASSERT_TRUE(window.set_text_input_enabled(false));
            switched_off = true;
        }
    }
    // A character comes directly after the press that types it. The Return key gives a press
    // without text, and so does the last key, because text input was off by then. The three
    // releases in the middle are those due at 80 ms.
    const std::vector<std::pair<Type, std::string>> expected = {
        {Type::key_down, ""},    {Type::text_input, "a"}, {Type::key_down, ""},
        {Type::text_input, "1"}, {Type::key_down, ""},    {Type::key_up, ""},
        {Type::key_up, ""},      {Type::key_up, ""},      {Type::key_down, ""},
        {Type::key_up, ""}};
    EXPECT_EQ(seen, expected);
}

// Ticks the window once and returns the scan codes of the replayed presses.
std::vector<std::uint32_t> replayed_key_presses(SdlWindowModule& window) {
    std::vector<std::uint32_t> keys;
    // A fatal assertion cannot be used in a function that returns a value, so a failed tick is
    // recorded here and the caller goes on with whatever keys arrived.
    EXPECT_EQ(window.tick(context()), 0) << window.last_error();
    for (const WindowEvent& event : window.events())
        if (event.timestamp_ns == 0 && event.type == Type::key_down) keys.push_back(event.scancode);
    return keys;
}

TEST_F(SdlWindowTest, AReplayWaitingForTheCapturedPointerResumesFromThatMoment) {
    // Nothing after the wait comes while the pointer is free; once it is
    // captured the tap comes 100 ms later, and the release waits again.
    TempDir dir;
    // The hold of 0 puts a tap's press and release at the same due time, so no release is left
    // pending when the next wait begins.
    write_file(dir.path() / "s", "0 wait captured\n100 tap 4 0\n0 wait released\n0 tap 5 0\n");
    ScopedEnv env("QUARRION_INPUT_SCRIPT", (dir.path() / "s").string());
    SdlWindowModule window(test_config());
    ASSERT_TRUE(window.start()) << window.last_error();
    const auto replayed = [&] { return replayed_key_presses(window); };
    // The 300 ms are longer than the tap's 100 ms delay. If the delay counted from the start and
    // not from the end of the wait, the key would already appear in this loop.
    const auto free_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < free_until)
        ASSERT_TRUE(replayed().empty());
    ASSERT_TRUE(window.set_relative_mouse_mode(true)) << window.last_error();
    // The time is taken right after the pointer is captured, and the wait cannot end before the
    // next tick, so the 100 ms measured from here is a true lower bound however slow the machine
    // is.
    const auto captured = std::chrono::steady_clock::now();
    std::vector<std::uint32_t> seen;
    const auto give_up = captured + std::chrono::seconds(20);
    while (seen.empty() && std::chrono::steady_clock::now() < give_up)
        seen = replayed();
    EXPECT_GE(std::chrono::steady_clock::now() - captured, std::chrono::milliseconds(100));
    EXPECT_EQ(seen, std::vector<std::uint32_t>{4});
    // The second key has no delay of its own, so without the second wait it would have come
    // together with the first or in one of these ticks.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(replayed().empty()) << "held by the second wait";
    ASSERT_TRUE(window.set_relative_mouse_mode(false));
    while (seen.size() < 2 && std::chrono::steady_clock::now() < give_up)
        for (const std::uint32_t key : replayed())
            seen.push_back(key);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{4, 5}));
}

TEST_F(SdlWindowTest, AReplayWaitingForTheMenusHoldsUntilTheFrontendSaysTheyTakeInput) {
    // Nothing after a wait comes before the frontend has said its menus take
    // input, nor while it says they do not (a screen sliding in): the first
    // tap comes with the first "yes", the second, due 100 ms later, only
    // with the "yes" after a "no".
    TempDir dir;
    // The second wait falls due 100 ms after the first one ends, and the tap behind it has no
    // delay. Once that time has passed, the wait is the one thing that still holds the key back.
    write_file(dir.path() / "s", "0 wait menus\n0 tap 4 0\n100 wait menus\n0 tap 5 0\n");
    ScopedEnv env("QUARRION_INPUT_SCRIPT", (dir.path() / "s").string());
    SdlWindowModule window(test_config());
    ASSERT_TRUE(window.start()) << window.last_error();
    const auto replayed = [&] { return replayed_key_presses(window); };
    // Not having been told anything counts as no, so a frontend that never reports its menus would
    // leave such a script waiting.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(replayed().empty()) << "not told yet, tick " << i;
    window.note_menus_take_input(false);
    ASSERT_TRUE(replayed().empty()) << "told no";
    window.note_menus_take_input(true);
    EXPECT_EQ(replayed(), std::vector<std::uint32_t>{4});
    window.note_menus_take_input(false);
    // The 300 ms outlast the 100 ms delay, so by the end the tap is overdue and held by the wait
    // alone. The single tick after the next "yes" then has to deliver it at once.
    const auto held_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < held_until)
        ASSERT_TRUE(replayed().empty()) << "the menus are sliding";
    window.note_menus_take_input(true);
    EXPECT_EQ(replayed(), std::vector<std::uint32_t>{5});
}

TEST_F(SdlWindowTest, OnTheGameClockAReplayCountsSimulatedStepsNotWallTime) {
    // The tap is held for 100 ms of play: six steps of a sixtieth of a second
    // bring it, however long the ticks between them take; back on the wall
    // clock the last key needs no step at all.
    TempDir dir;
    write_file(dir.path() / "s", "0 clock game\n100 tap 4 0\n0 clock wall\n0 tap 5 0\n");
    ScopedEnv env("QUARRION_INPUT_SCRIPT", (dir.path() / "s").string());
    SdlWindowModule window(test_config());
    ASSERT_TRUE(window.start()) << window.last_error();
    const auto replayed = [&] { return replayed_key_presses(window); };
    // More than the tap's 100 ms passes in real time here without a simulated step, which shows
    // that the wall clock no longer drives the script.
    const auto unstepped_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < unstepped_until)
        ASSERT_TRUE(replayed().empty()) << "no play time has passed";
    // Five steps make 5 x 16.7 = 83.3 ms, short of the 100 ms needed; the sixth reaches it.
    for (int i = 0; i < 5; ++i) {
        window.note_simulated_step(1.0 / 60.0);
        ASSERT_TRUE(replayed().empty()) << "after step " << i + 1;
    }
    window.note_simulated_step(1.0 / 60.0);
    // One tick brings both keys: the first falls due on the game clock, then the switch back and
    // the second tap follow with no delay, so they are handled in the same pass.
    EXPECT_EQ(replayed(), (std::vector<std::uint32_t>{4, 5}));
}

TEST_F(SdlWindowTest, ScriptDueAtZeroArrivesInTheFirstTick) {
    TempDir dir;
    // The close stands between two key events to show that it does not cut the tick short: the
    // release after it is still delivered, in line order.
    write_file(dir.path() / "s", "0 key 4 down\n0 quit\n0 key 4 up\n");
    ScopedEnv env("QUARRION_INPUT_SCRIPT", (dir.path() / "s").string());
    SdlWindowModule window(test_config());
    ASSERT_TRUE(window.start()) << window.last_error();
    // The first tick already counts as time 0 of the script, so steps without a delay do not wait
    // for a second one.
    EXPECT_EQ(window.tick(context()), 0);
    std::vector<Type> replayed;
    for (const WindowEvent& event : window.events())
        if (event.timestamp_ns == 0) replayed.push_back(event.type);
    EXPECT_EQ(replayed, (std::vector<Type>{Type::key_down, Type::close_requested, Type::key_up}));
}

TEST_F(SdlWindowTest, MissingScriptFileStartsNormally) {
    TempDir dir;
    // A variable that points to an absent file is treated like an empty script, not as a reason to
    // refuse the window.
    ScopedEnv env("QUARRION_INPUT_SCRIPT", (dir.path() / "absent").string());
    SdlWindowModule window(test_config());
    ASSERT_TRUE(window.start()) << window.last_error();
    EXPECT_TRUE(window.last_error().empty());
    EXPECT_EQ(window.tick(context()), 0);
}

TEST_F(SdlWindowTest, RefusedScriptFileFailsTheStartNamingIt) {
    // An endless device shows that the file is refused by its kind and not read to the end. Unlike
    // an absent file, this fails the whole start, and the window passes on the reader's message
    // unchanged.
    ScopedEnv env("QUARRION_INPUT_SCRIPT", "/dev/zero");
    SdlWindowModule window(test_config());
    EXPECT_FALSE(window.start());
    EXPECT_EQ(window.last_error(), "input script \"/dev/zero\" is not a regular file");
    EXPECT_TRUE(window.start_failed());
    EXPECT_EQ(window.native_handle().platform_window, nullptr);  // the window is gone again
}

TEST_F(SdlWindowTest, RefusesCallsFromOtherThreads) {
    SdlWindowModule window(test_config());
    ASSERT_TRUE(window.start()) << window.last_error();
    struct Case {
        // A call returns true when the operation succeeded; the tick is compared with 0 to fit
        // that form. A refusal is then false in every row, with a text that names the operation.
        bool (*call)(SdlWindowModule&);
        const char* text;
    };
    const Case cases[] = {
        {[](SdlWindowModule& w) { return w.tick(context()) == 0; },
         "SDL window ticked from a non-owner thread"},
        {[](SdlWindowModule& w) {
             return w.apply_display_mode({800, 600}, false, FullscreenKind::borderless);
         },
         "SDL display mode changed from a non-owner thread"},
        {[](SdlWindowModule& w) { return w.set_image_cursor("cursor.png", 0, 0); },
         "image cursor changed from a non-owner thread"},
        {[](SdlWindowModule& w) { return w.open_external_url("https://example.org/"); },
         "external URL requested from a non-owner thread"},
        {[](SdlWindowModule& w) { return w.set_relative_mouse_mode(true); },
         "relative mouse mode changed from a non-owner thread"},
        {[](SdlWindowModule& w) { return w.set_text_input_enabled(true); },
         "text input changed from a non-owner thread"},
    };
    for (const Case& c : cases) {
        // It starts as true, so a false afterwards must come from the call itself. The thread is
        // joined before the result and the error text are read, so the two threads do not touch
        // them at the same time.
        bool result = true;
        std::thread other([&] { result = c.call(window); });
        other.join();
        EXPECT_FALSE(result) << c.text;
        EXPECT_EQ(window.last_error(), c.text);
    }
    // The clipboard call has no success flag: from the wrong thread it gives an empty text, and
    // the initial "unset" proves that the assignment did take place.
    std::string clipboard = "unset";
    std::thread other([&] { clipboard = window.clipboard_text(); });
    other.join();
    EXPECT_EQ(clipboard, "");
    // The refused calls must also have had no effect: text input is still off and the size is
    // unchanged, although the other thread asked for both.
    EXPECT_EQ(SDL_IsTextInputActive(), SDL_FALSE);
    EXPECT_EQ(window.logical_extent(), (WindowExtent{800, 600}));
}

TEST_F(SdlWindowTest, SwitchesBetweenWindowedAndFullscreen) {
    SdlWindowModule window(test_config());
    ASSERT_TRUE(window.start()) << window.last_error();
    drain(window);

    const auto modes = window.display_modes();
    ASSERT_FALSE(modes.empty());
    // The comparison is strict, so the list is sorted by width, height and refresh rate and also
    // holds no duplicates.
    for (std::size_t i = 1; i < modes.size(); ++i) {
        const auto& a = modes[i - 1];
        const auto& b = modes[i];
        EXPECT_TRUE(std::tie(a.width, a.height, a.refresh_millihertz) <
                    std::tie(b.width, b.height, b.refresh_millihertz));
    }
    for (const DisplayMode& mode : modes) {
        EXPECT_GE(mode.width, 640U);
        EXPECT_GE(mode.height, 480U);
    }

    struct Refused {
        WindowExtent extent;
        bool fullscreen;
        FullscreenKind kind;
    };
    // The limits are those of the configuration: 319 is one below the minimum width, 239 one below
    // the minimum height, and 2^31 does not fit a signed 32-bit size. The requests are refused
    // before anything changes, as the extent after the loop shows.
    const Refused refused[] = {
        {{319, 600}, false, FullscreenKind::exclusive},
        {{800, 239}, true, FullscreenKind::borderless},  // checked even where unused
        {{2'147'483'648U, 600}, true, FullscreenKind::exclusive},
    };
    for (const Refused& r : refused) {
        EXPECT_FALSE(window.apply_display_mode(r.extent, r.fullscreen, r.kind));
        EXPECT_EQ(window.last_error(),
                  "requested SDL display mode is outside the supported extent");
    }
    EXPECT_EQ(window.logical_extent(), (WindowExtent{800, 600}));

    // The new size is visible through the getters as soon as the call returns; the event for the
    // frontend follows in a later tick.
    ASSERT_TRUE(window.apply_display_mode({1024, 700}, false, FullscreenKind::borderless))
        << window.last_error();
    EXPECT_TRUE(window.last_error().empty());
    EXPECT_EQ(window.logical_extent(), (WindowExtent{1024, 700}));
    EXPECT_FALSE(window.is_fullscreen());
    // The resize is reported to the frontend as a pixel-size change.
    bool announced = false;
    const auto deadline = std::chrono::steady_clock::now() + quarrion::testing::window_deadline;
    while (!announced && std::chrono::steady_clock::now() < deadline) {
        // With a null pointer SDL waits for an event but leaves it in the queue, so the following
        // tick still finds it. Passing a real event here would take away the very one the loop is
        // looking for.
        SDL_WaitEventTimeout(nullptr, 100);  // until the server's answer is queued
        window.tick(context());
        for (const WindowEvent& event : window.events())
            if (event.type == Type::pixel_size_changed &&
                event.drawable_extent == WindowExtent{1024, 700})
                announced = true;
    }
    EXPECT_TRUE(announced);

    ASSERT_TRUE(window.apply_display_mode({800, 600}, true, FullscreenKind::borderless))
        << window.last_error();
    EXPECT_TRUE(window.is_fullscreen());
    EXPECT_EQ(window.fullscreen_kind(), FullscreenKind::borderless);

    // The switch goes from borderless straight to exclusive, without a return to windowed mode in
    // between.
    ASSERT_TRUE(window.apply_display_mode({800, 600}, true, FullscreenKind::exclusive))
        << window.last_error();
    EXPECT_TRUE(window.is_fullscreen());
    EXPECT_EQ(window.fullscreen_kind(), FullscreenKind::exclusive);
    // Exclusive fullscreen reports the rate of one of the offered modes.
    const std::uint32_t rate = window.current_refresh_rate_millihertz();
    bool listed = false;
    for (const DisplayMode& mode : window.display_modes())
        listed |= mode.refresh_millihertz == rate;
    EXPECT_TRUE(listed) << rate;

    // The request names the exclusive kind together with windowed mode. The kind does not stick:
    // outside fullscreen the window reports borderless, as it did right after opening.
    ASSERT_TRUE(window.apply_display_mode({640, 480}, false, FullscreenKind::exclusive))
        << window.last_error();
    EXPECT_FALSE(window.is_fullscreen());
    EXPECT_EQ(window.fullscreen_kind(), FullscreenKind::borderless);
    EXPECT_EQ(window.logical_extent(), (WindowExtent{640, 480}));
    EXPECT_FALSE(window.display_modes().empty());
}

TEST_F(SdlWindowTest, ImageCursorNeedsAHotSpotInsideTheImage) {
    TempDir dir;
    const auto png = dir.path() / "cursor.png";
    // Six pixels wide, four high and four bytes per pixel give 96 bytes, and a row is 6 x 4 = 24
    // bytes long, the stride passed on the next line.
    std::vector<unsigned char> pixels(6 * 4 * 4, 0xFF);
    ASSERT_NE(stbi_write_png(png.c_str(), 6, 4, 4, pixels.data(), 6 * 4), 0);
    write_file(dir.path() / "broken.png", "\x89PNG not really");

    SdlWindowModule window(test_config());
    // Before the start even a valid image is refused, and the window's state is reported ahead of
    // anything about the file.
    EXPECT_FALSE(window.set_image_cursor(png, 0, 0));
    EXPECT_EQ(window.last_error(), "SDL window module is not started");
    ASSERT_TRUE(window.start()) << window.last_error();

    struct Case {
        std::filesystem::path image;
        std::uint32_t hot_x, hot_y;
        const char* error;  // nullptr: succeeds
    };
    // Hot spots count from 0, so 5, 3 is the last pixel of the 6 by 4 image, while a column of 6
    // or a row of 4 is just outside. The first case must succeed, because the failures after it
    // are checked against the cursor it installed.
    const Case cases[] = {
        {png, 5, 3, nullptr},
        {png, 6, 0, "image cursor hotspot is outside the image"},
        {png, 0, 4, "image cursor hotspot is outside the image"},
        {"", 0, 0, "image cursor path is empty"},
        {dir.path() / "absent.png", 0, 0, "SDL could not load the image cursor"},
        {dir.path() / "broken.png", 0, 0, "SDL could not load the image cursor"},
        {png, 0, 0, nullptr},  // replaces the earlier cursor
    };
    for (const Case& c : cases) {
        const bool ok = window.set_image_cursor(c.image, c.hot_x, c.hot_y);
        EXPECT_EQ(ok, c.error == nullptr) << c.image << ' ' << c.hot_x;
        // A success has to clear the text left by the case before it, which the last row checks
        // after five failures.
        EXPECT_EQ(window.last_error(), c.error ? c.error : "") << c.image << ' ' << c.hot_x;
        EXPECT_NE(SDL_GetCursor(), SDL_GetDefaultCursor());  // a failure keeps the old one
    }
}

TEST_F(SdlWindowTest, OpensOnlyPlainWebAddressesWithTheDesktopOpener) {
    TempDir dir;
    const auto fifo = dir.path() / "opened";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A stand-in desktop opener that hands its arguments back through a pipe.
    const auto opener = dir.path() / "xdg-open";
    // Opened read-write, so it never waits for a reader that is gone.
    write_file(opener,
               "#!/bin/sh\nexec 3<>'" + fifo.string() + "'\nprintf '%s|' \"$#\" \"$@\" >&3\n");
    ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
    // The script's folder goes in front of the old path, so it is found before an opener that may
    // be installed, while the shell can still find its usual programs. The joined string is
    // complete before the variable changes, so the pointer into the old environment is not used
    // afterwards.
    const char* old_path = std::getenv("PATH");
    ScopedEnv path("PATH", dir.path().string() + ":" + (old_path ? old_path : "/usr/bin:/bin"));

    SdlWindowModule window(test_config());
    ASSERT_TRUE(window.start()) << window.last_error();
    // The scheme must be lower-case http or https, and spaces, control characters and DEL are
    // refused anywhere in the address. The entry with the zero byte gives its length, 20 + 1 + 1 =
    // 22, because a plain literal would end at the zero and look valid.
    const std::string_view refused[] = {
        "",
        "HTTPS://example.org/",
        "ftp://example.org/",
        "file:///etc/passwd",
        std::string_view("https://example.org/\0x", 22),
        "https://example.org/a b",
        "https://example.org/\n--help",
        "https://example.org/\t",
        "https://example.org/\x7F",
    };
    for (const std::string_view url : refused) {
        EXPECT_FALSE(window.open_external_url(url)) << url;
        EXPECT_EQ(window.last_error(), "external URL must be a non-empty HTTP(S) address") << url;
    }

    // The non-blocking flag lets the open return although no writer exists yet. The reader is in
    // place before the opener runs, so the arguments cannot be lost.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // The address contains characters that a shell would act on. If it went through one, the
    // ampersand would split the command and $(id) would be replaced by that program's output.
    ASSERT_TRUE(window.open_external_url("https://example.org/a?b=1&c=$(id)"))
        << window.last_error();
    std::string received;
    pollfd waiting{reader, POLLIN, 0};
    // The pipe may deliver the text in pieces, so reading goes on until the end of the last
    // argument is seen. A poll that stays quiet for ten seconds ends the loop and leaves the
    // comparison below to fail.
    while (received.find("$(id)|") == std::string::npos && ::poll(&waiting, 1, 10'000) > 0) {
        char buffer[256];
        const ssize_t n = ::read(reader, buffer, sizeof buffer);
        if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
        // A read of zero bytes means that no writer is connected. When poll reports no data
        // either, the opener has finished and nothing more will come.
        if (n == 0 && !(waiting.revents & POLLIN)) break;
    }
    ::close(reader);
    // The leading 1 is the argument count: the address arrived as a single argument, unchanged,
    // with nothing added before or after it.
    EXPECT_EQ(received, "1|https://example.org/a?b=1&c=$(id)|");
    EXPECT_TRUE(window.open_external_url("http://")) << window.last_error();  // scheme alone passes

    // Without an opener on the path nothing can open the page, and the
    // window says so rather than that it opened.
    ScopedEnv bare("PATH", dir.path().string() + "/none");
    // The address itself is acceptable, so the failure comes from the search for the opener and
    // gets its own text, different from the one for a refused address.
    EXPECT_FALSE(window.open_external_url("https://example.org/"));
    EXPECT_EQ(window.last_error(),
              "no desktop opener (xdg-open) is installed to open the external URL");
}

TEST_F(SdlWindowTest, TextInputAndRelativeMouseFollowTheRequests) {
    SdlWindowModule window(test_config());
    // Before the start, requests that change something fail with a text, while the two queries
    // simply answer with "off" and an empty clipboard.
    EXPECT_FALSE(window.set_text_input_enabled(true));
    EXPECT_EQ(window.last_error(), "SDL window module is not started");
    EXPECT_FALSE(window.relative_mouse_mode());
    EXPECT_EQ(window.clipboard_text(), "");
    ASSERT_TRUE(window.start()) << window.last_error();
    EXPECT_TRUE(window.set_text_input_enabled(true));
    // SDL is asked directly here, so the check covers the effect of the request and not just its
    // return value.
    EXPECT_EQ(SDL_IsTextInputActive(), SDL_TRUE);
    EXPECT_TRUE(window.set_text_input_enabled(false));
    EXPECT_EQ(SDL_IsTextInputActive(), SDL_FALSE);

    // Whether the pointer can be captured depends on the display the test runs on, so both
    // outcomes are accepted. A refusal has to leave an error text, and either way the mode must
    // read as off at the end.
    if (window.set_relative_mouse_mode(true)) {
        EXPECT_TRUE(window.relative_mouse_mode());
        EXPECT_TRUE(window.set_relative_mouse_mode(false));
    } else {
        EXPECT_FALSE(window.last_error().empty());
    }
    EXPECT_FALSE(window.relative_mouse_mode());

    // The text is placed through SDL itself, so this covers the reading side of the module alone.
    ASSERT_EQ(SDL_SetClipboardText("copied text"), 0);
    EXPECT_EQ(window.clipboard_text(), "copied text");
}

// A port that keeps every default of the interface.
class MinimalPort final : public WindowPort {
public:
    // The overrides return fixed, empty answers. What matters is which members are left out: the
    // four that the test below calls are not overridden here, so the base class answers them.
    std::string_view name() const override { return "minimal"; }
    bool start() override { return true; }
    std::int32_t tick(const core::TickContext&) override { return 0; }
    void stop() override {}
    WindowExtent logical_extent() const override { return {}; }
    WindowExtent drawable_extent() const override { return {}; }
    NativeWindowHandle native_handle() const override { return {}; }
    MouseState mouse_state() const override { return {}; }
    std::span<const WindowEvent> events() const override { return {}; }
    std::span<const DisplayMode> display_modes() const override { return {}; }
    bool is_fullscreen() const override { return false; }
    FullscreenKind fullscreen_kind() const override { return FullscreenKind::exclusive; }
    std::uint32_t current_refresh_rate_millihertz() const override { return 0; }
    bool apply_display_mode(WindowExtent, bool, FullscreenKind) override { return false; }
    bool relative_mouse_mode() const override { return false; }
    std::string clipboard_text() override { return {}; }
};

TEST(WindowPortDefaults, RefuseAndDoNothing) {
    MinimalPort port;
    // The calls go through the interface, as the frontend's would. A port without support for a
    // feature answers false to a request for it, so callers need no separate test of what a port
    // can do.
    WindowPort& window = port;
    EXPECT_FALSE(window.set_image_cursor("cursor.png", 0, 0));
    EXPECT_FALSE(window.open_external_url("https://example.org/"));
    EXPECT_FALSE(window.set_relative_mouse_mode(true));
    EXPECT_FALSE(window.set_text_input_enabled(true));
}

}  // namespace
}  // namespace quarrion::platform
