// The routing of keys, text, pointer and wheel through a started frontend on
// the scripted window, and the menu and pause actions they end in.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

#include "frontend/input/scancodes.h"
#include "frontend/settings/settings_presentation.h"
#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/scores/scores_room.h"
#include "frontend/shell/settings/settings_room.h"
#include "frontend/shell/social/social_room.h"
#include "settings/settings_store.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/generated_world.h"
#include "tests/frontend/shell/loopback_identity.h"
#include "tests/frontend/shell/loopback_live_match.h"
#include "tests/frontend/shell/settings_screen_run.h"
#include "tests/frontend/shell/signed_in_inventory.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/support/full_disk.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_lessons.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {
namespace {

using namespace shell_fixture;

// Tests of a whole frontend, driven by handing batches of window events to a scripted port and
// ticking once per batch. Most tests build an InputRun, which starts the frontend, waits out the
// boot screen and rests on the main menu; then open() or a menu action picks a screen, send() and
// click() feed it, and the rooms' views, the navigation stack and the port show what came of it.
// The events of one batch are routed in order within one tick. After a navigation that slides,
// settle() comes before the next input. Tests that need a live server, a played tutorial or the
// real start-up screens use FrontendDriver and its relatives instead.
constexpr std::uint32_t escape = 41;
constexpr std::uint32_t tab = 43;
constexpr std::uint32_t space = 44;
constexpr std::uint32_t v_key = 25;
constexpr std::uint32_t down_key = 81;
constexpr std::uint32_t return_key = 40;
constexpr std::uint32_t backspace = 42;

// One mouse event at a window position. The wheel amount goes into delta_y, and a button event is
// a single click of the left button; a test that wants another button changes the returned event,
// as the settings capture test does for the middle one.
WindowEvent pointer(WindowEventType type, float x, float y, float wheel = 0.0F) {
    WindowEvent event = event_of(type);
    event.x = x;
    event.y = y;
    event.delta_y = wheel;
    if (type == WindowEventType::mouse_button_down || type == WindowEventType::mouse_button_up) {
        event.button = platform::MouseButton::left;
        event.clicks = 1;
    }
    return event;
}

// A started frontend past its boot screen, driven one tick at a time through
// the scripted window's events.
class InputRun {
public:
    // With a service, the frontend signs in there instead of the shared
    // fixture's state.
    explicit InputRun(std::shared_ptr<network::EmberlineIdentityService> identity = nullptr)
        : InputRun(fixture_program().config(), std::move(identity)) {}
    // The member order does the work here: the port exists before the frontend that is built on
    // it, and impl is bound to the frontend once that exists. The other constructor delegates to
    // this one with the shared fixture's configuration.
    explicit InputRun(NativeFrontendConfig config,
                      std::shared_ptr<network::EmberlineIdentityService> identity = nullptr)
        : frontend(port, with_identity(std::move(config), std::move(identity))),
          impl(frontend.implementation()) {
        // EXPECT and not ASSERT, here and in the rest of the constructor: GoogleTest's fatal
        // assertions return from the function, which a constructor does not allow. A failed start
        // is therefore reported and the steps after it still run.
        EXPECT_TRUE(frontend.start()) << frontend.last_error();
        // The boot screen goes as the start-up preload ends; then the menus
        // take input. The preload runs on its own threads: the limit is the
        // wall clock's, not a count of ticks a loaded machine runs through.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // A tick answers 0 while the frontend wants to go on; the quit test further down shows the
        // 1 that ends it. Each pass hands over the next tick number.
        while (impl.boot_preload_active && std::chrono::steady_clock::now() < deadline)
            EXPECT_EQ(frontend.tick(presenting_tick(++ticks)), 0) << frontend.last_error();
        // Fails when the loop above ended on its deadline and not because the preload was done.
        EXPECT_FALSE(impl.boot_preload_active);
        // Start-up may have opened another screen, such as the sign-in form. Resetting the stack
        // gives each run the same ground: the main menu alone, whatever the identity state says.
        // The settle() after it ends the slide this may begin.
        EXPECT_TRUE(impl.navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Forward));
        settle();
    }

    // The configuration with the identity service handed in, when there is one.
    static NativeFrontendConfig with_identity(
        NativeFrontendConfig config, std::shared_ptr<network::EmberlineIdentityService> identity) {
        // Without a service the configuration goes through untouched, so the frontend signs in
        // from the state its identity settings name.
        if (!identity) return config;
        auto stand_ins = config.stand_ins ? std::make_shared<FrontendStandIns>(*config.stand_ins)
                                          : std::make_shared<FrontendStandIns>();
        stand_ins->identity_service = std::move(identity);
        config.stand_ins = std::move(stand_ins);
        return config;
    }

    // The screens on top of the main menu, without slides.
    void open(std::initializer_list<FrontendScreen> screens) {
        // Pushed in the order given, so the last one is the active screen: {GameHud, PauseMenu}
        // leaves the pause menu over the HUD over the main menu, and closing it uncovers the HUD.
        for (const FrontendScreen screen : screens)
            EXPECT_TRUE(impl.navigation.push_instant(screen));
    }

    // Ends any slide so that the next navigation is accepted.
    void settle() {
        // Input is accepted before a slide has ended, so this takes two loops: the first, for at
        // most 600 steps, reaches the point where input is taken, and the second runs the slide to
        // its end. Only the navigation is ticked, so no events are routed, no frame is drawn and
        // the tick count of the run stays as it is.
        for (int i = 0; i < 600 && !impl.navigation.shell().accepts_input(); ++i)
            impl.navigation.tick();
        while (impl.navigation.shell().transitioning())
            impl.navigation.tick();
    }

    // Runs one frontend tick with exactly these events waiting in the port and returns that tick's
    // result, 0 to go on and 1 to quit. Frames are off by default, so a test that needs something
    // drawn passes present = true. The queue is emptied afterwards so that no event is left for a
    // later tick.
    std::int32_t send(std::vector<WindowEvent> events, bool present = false) {
        port.queued = std::move(events);
        core::TickContext context = presenting_tick(++ticks);
        context.present = present;
        const std::int32_t result = frontend.tick(context);
        port.queued.clear();
        return result;
    }

    // The window position of a canvas pixel's centre on an 800 x 600 window.
    static std::pair<float, float> at(int x, int y) {
        // Half a pixel in, so that the point lies clearly inside the pixel: column 83 becomes
        // 83.5, not the border between 82 and 83. The tests that probe the exact edge of an area
        // depend on this.
        return {static_cast<float>(x) + 0.5F, static_cast<float>(y) + 0.5F};
    }

    // Moves, presses and releases at one place within a single tick. The motion comes first so
    // that the pointer is already on the control when the button goes down. The tick presents no
    // frame and its result is not checked.
    void click(int x, int y) {
        const auto [wx, wy] = at(x, y);
        send({pointer(WindowEventType::mouse_motion, wx, wy),
              pointer(WindowEventType::mouse_button_down, wx, wy),
              pointer(WindowEventType::mouse_button_up, wx, wy)});
    }

    // The declaration order of these members matters. They are built top to bottom and destroyed
    // bottom to top, so the port outlives the frontend that uses it, and impl refers into a
    // frontend that is already there.
    ScriptedPort port;
    NativeFrontendModule frontend;
    NativeFrontendModule::Impl& impl;
    // The number of the last tick handed over. It is raised before use, so the first tick is
    // number 1, and the boot loop and send() share it so that the numbers keep rising.
    std::uint64_t ticks = 0;
};

TEST(NativeFrontendInput, EscapeHeldOnTheHudOpensThePauseMenuOnce) {
    InputRun run;
    run.open({FrontendScreen::GameHud});
    // The test presses a fixed key, so it first makes sure that the settings in force really bind
    // the menu action to Escape.
    ASSERT_TRUE(settings::retail_key_matches(run.impl.settings.committed().controls,
                                             settings::ControlAction::menu, escape));
    // Taken with the HUD already open, so the pause menu should add exactly one.
    const std::uint64_t depth = run.impl.navigation.depth();
    // What a held key looks like: one real press followed by five auto-repeats in the same tick,
    // then one more repeat in the next tick. Only the first may act; a repeat taken as a press
    // would close the menu again.
    std::vector<WindowEvent> held{key_event(WindowEventType::key_down, escape)};
    for (int i = 0; i < 5; ++i)
        held.push_back(key_event(WindowEventType::key_down, escape, 0, true));
    run.send(held);
    run.send({key_event(WindowEventType::key_down, escape, 0, true)});
    EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::PauseMenu);
    EXPECT_EQ(run.impl.navigation.depth(), depth + 1) << "pushed once, never popped by a repeat";

    // The release ends the hold, so the press after it counts as new even though both arrive in
    // one tick.
    run.send(
        {key_event(WindowEventType::key_up, escape), key_event(WindowEventType::key_down, escape)});
    EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::GameHud) << "a new press resumes";
}

TEST(NativeFrontendInput, TabCyclesTheFriendsLobbyTabsAndShiftTabCyclesBack) {
    InputRun run;
    run.impl.input_room->activate(MainMenuAction::friends);
    run.settle();
    ASSERT_EQ(run.impl.navigation.active(), FrontendScreen::FriendsLobby);
    // The lobby turns the window's text input on as it opens.
    EXPECT_TRUE(run.port.text_input);
    struct Step {
        std::uint32_t scancode;
        std::uint16_t modifiers;
        FriendsLobbyTab tab;
    };
    // The steps run on one frontend, so each starts from the tab the step before it left. Tab
    // leads from friends to requests, and Shift+Tab leads back; from friends the other Shift key
    // (0x0002) wraps round to invites. Space changes nothing, and the last Tab wraps forward from
    // invites to friends.
    const Step steps[] = {
        {tab, 0, FriendsLobbyTab::requests},     {tab, 0x0001, FriendsLobbyTab::friends},
        {tab, 0x0002, FriendsLobbyTab::invites}, {space, 0, FriendsLobbyTab::invites},
        {tab, 0, FriendsLobbyTab::friends},
    };
    for (const Step& step : steps) {
        run.send({key_event(WindowEventType::key_down, step.scancode, step.modifiers)});
        EXPECT_EQ(run.impl.social_room->view().friends_lobby.tab(), step.tab)
            << step.scancode << " with modifiers " << step.modifiers;
    }
}

TEST(NativeFrontendInput, CtrlVPastesOnlyIntoTheFocusedAddressFieldAndNeverWithAlt) {
    struct Case {
        std::uint16_t modifiers;
        bool repeat;
        bool focused;
        const char* expected;
    };
    // Either Ctrl key alone pastes. Ctrl together with Alt, no modifier at all, an auto-repeated V
    // and a field without focus each leave the address empty.
    const Case cases[] = {
        {0x0040, false, true, "10.0.0.5:27015"},  // left Ctrl
        {0x0080, false, true, "10.0.0.5:27015"},  // right Ctrl
        {0x0040 | 0x0100, false, true, ""},       // Ctrl+Alt
        {0x0040 | 0x0200, false, true, ""},
        {0x0000, false, true, ""},
        {0x0040, true, true, ""},   // an auto-repeat
        {0x0040, false, false, ""}  // the field lost the focus
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.modifiers << (c.repeat ? " repeat" : "")
                                          << (c.focused ? "" : " unfocused"));
        // A new frontend for each case, so the field starts empty and focused and nothing pasted
        // by an earlier case can be mistaken for this one's.
        InputRun run;
        run.open({FrontendScreen::JoinMatch, FrontendScreen::DirectConnect});
        // The leading space and the trailing newline are there on purpose: the expected address
        // has neither, so the paste must trim what surrounds the text.
        run.port.clipboard = " 10.0.0.5:27015\n";
        if (!c.focused) run.click(100, 100);  // a click beside the field takes the focus away
        // Makes sure the case is what it claims to be. The field has the focus as soon as the
        // screen opens, and the click beside it is what takes it away.
        ASSERT_EQ(run.impl.browser_room->view().direct_connect.input_focused(), c.focused);
        run.send({key_event(WindowEventType::key_down, v_key, c.modifiers, c.repeat)});
        EXPECT_EQ(run.impl.browser_room->view().direct_connect.endpoint(), c.expected);
    }
}

TEST(NativeFrontendInput, ClicksOpenTheJoinScreensAndTextGoesToTheAddressField) {
    InputRun run;
    run.click(400, 208);  // JOIN_MATCH
    ASSERT_EQ(run.impl.navigation.active(), FrontendScreen::JoinMatch);
    // The screen is still sliding in after the click. Without ending the slide the next click
    // might not be accepted, or might meet the button away from its settled place.
    run.settle();
    run.click(400, 258);  // BUTTON_CONNECT_IP
    ASSERT_EQ(run.impl.navigation.active(), FrontendScreen::DirectConnect);
    EXPECT_TRUE(run.port.text_input);
    run.settle();
    const auto text = [](const char* typed) {
        WindowEvent event = event_of(WindowEventType::text_input);
        event.text = typed;
        return event;
    };
    // Three separate texts. The first is taken, the second is refused whole because of its space,
    // so not even its \":1\" lands, and the third completes the address: \"game.box\" and
    // \":27015\" give \"game.box:27015\".
    run.send({text("game.box"), text(" :1"), text(":27015")});
    EXPECT_EQ(run.impl.browser_room->view().direct_connect.endpoint(), "game.box:27015")
        << "a text is taken whole";
    // Erasing does follow auto-repeat, unlike Escape, Enter and paste: the press and its repeat
    // take one character each, so \"27015\" shrinks to \"270\".
    run.send({key_event(WindowEventType::key_down, 42),
              key_event(WindowEventType::key_down, 42, 0, true)});
    EXPECT_EQ(run.impl.browser_room->view().direct_connect.endpoint(), "game.box:270");

    run.send({key_event(WindowEventType::key_down, escape)});
    EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::JoinMatch);
    run.settle();
    // The address is kept when the screen closes, so text typed on the screen below must leave it
    // exactly as it was.
    run.send({text("ignored")});
    EXPECT_EQ(run.impl.browser_room->view().direct_connect.endpoint(), "game.box:270")
        << "other screens drop text";
}

// Each key types one character: one an address cannot hold is dropped and
// the keys around it still land, so a scheme typed in front of a host loses
// its slashes, and the 256th key of a full field changes nothing. A composed
// run goes in whole or not at all. The field shows what was kept.
TEST(NativeFrontendInput, KeysTypeTheAddressOneCharacterAtATime) {
    // A string of several characters stands for composed input that arrives as one event; a plain
    // typed address is split into one string per key.
    struct Case {
        std::vector<std::string> events;  // one text event each
        std::string expected;
    };
    const auto keys = [](std::string_view typed) {
        std::vector<std::string> events;
        // Each key becomes a string holding that one character, which is how the field tells
        // single keys from a composed run.
        for (const char k : typed)
            events.emplace_back(1, k);
        return events;
    };
    // One key more than the field holds. 256 sevens are typed and 255 are expected, written as
    // full.substr(1), so the last key must be dropped without disturbing the others.
    const std::string full(256, '7');
    const Case cases[] = {
        {keys("10.0.0.5:27015"), "10.0.0.5:27015"},
        {keys("zhq://game.box"), "zhq:game.box"},
        {keys("my host"), "myhost"},
        {keys(full), full.substr(1)},
        {{"ga", "me.b\xc3\xa9", "ox"}, "gaox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        InputRun run;
        run.open({FrontendScreen::JoinMatch, FrontendScreen::DirectConnect});
        ASSERT_TRUE(run.impl.browser_room->view().direct_connect.input_focused());
        std::vector<WindowEvent> typed;
        for (const std::string& text : c.events) {
            WindowEvent event = event_of(WindowEventType::text_input);
            event.text = text;
            typed.push_back(event);
        }
        // All keys arrive in one tick, up to 256 of them, so each one has to be checked against
        // the field as the key before it left it.
        run.send(typed);
        EXPECT_EQ(run.impl.browser_room->view().direct_connect.endpoint(), c.expected);
        // The field draws at most the last 23 characters, so a longer address is compared by its
        // tail: of 255 sevens the last 23 are looked for.
        const std::string shown =
            c.expected.size() > 23 ? c.expected.substr(c.expected.size() - 23) : c.expected;
        EXPECT_TRUE(drawn_text(run.impl, "LITERAL|" + shown)) << "the field draws " << shown;
    }
}

// The main menu sliding back in takes clicks from half way; a click hits the
// picture the last frame showed, wherever the settled layout would put it.
TEST(NativeFrontendInput, AClickWhileTheMenuSlidesInActsOnTheControlDrawnUnderThePointer) {
    struct Case {
        const char* name;
        bool at_drawn_place;
    };
    // The same click is judged at two places during one slide: where the last frame drew the
    // control, which must act, and where the control will end up, which must not yet.
    for (const Case c :
         {Case{"on the sliding JOIN MATCH", true}, Case{"where JOIN MATCH will settle", false}}) {
        SCOPED_TRACE(c.name);
        InputRun run;
        run.open({FrontendScreen::JoinMatch});
        // Popping the join screen starts the main menu's slide back in. settle() is left out on
        // purpose, as it would end the very slide under test.
        ASSERT_TRUE(run.impl.navigation.pop());
        // Slow ticks, each presenting a frame, until the menu takes input.
        for (int i = 0; i < 60 && !run.impl.navigation.shell().accepts_input(); ++i)
            run.send({}, true);
        // The three conditions the case rests on: input is taken again, the last frame showed the
        // main menu, and it was drawn more than 200 pixels left of its place. Without that
        // distance the two click places could fall on the same control.
        ASSERT_TRUE(run.impl.navigation.shell().accepts_input());
        ASSERT_EQ(run.impl.drawn_screen, FrontendScreen::MainMenu);
        ASSERT_LT(run.impl.drawn_slide, -200.0) << "still far from its place";
        // The control's settled centre is x = 400, and the slide is its offset in the last frame.
        // With a slide of -250, for example, the control is drawn at 150.
        const int drawn_x = 400 + static_cast<int>(std::lround(run.impl.drawn_slide));
        run.click(c.at_drawn_place ? drawn_x : 400, 208);  // JOIN_MATCH settles at (400, 208)
        // click() presents no frame, so the picture the click is judged by is still the one
        // measured above. JoinMatch opens exactly when the click was at the drawn place.
        EXPECT_EQ(run.impl.navigation.active() == FrontendScreen::JoinMatch, c.at_drawn_place);
    }
}

TEST(NativeFrontendInput, ReachingDirectConnectSwitchesTextInputOnInTheSameStep) {
    InputRun run;
    run.open({FrontendScreen::JoinMatch, FrontendScreen::DirectConnect});
    run.click(100, 100);  // a click beside the field takes the focus away
    ASSERT_FALSE(run.impl.browser_room->view().direct_connect.input_focused());
    run.open({FrontendScreen::Leaderboard});
    // Switched off by hand behind the frontend's back. If the port says true after the next step,
    // that step must have switched it on; it cannot be left over from the address screen's first
    // showing.
    run.port.text_input = false;

    // This single tick closes the leaderboard, and the screen it uncovers must be ready for typing
    // before the tick ends. The focus that the click beside the field took away has to come back
    // as well.
    run.send({key_event(WindowEventType::key_down, escape)});  // pops the leaderboard
    ASSERT_EQ(run.impl.navigation.active(), FrontendScreen::DirectConnect);
    EXPECT_TRUE(run.port.text_input);
    EXPECT_TRUE(run.impl.browser_room->view().direct_connect.input_focused());

    run.settle();
    run.send({key_event(WindowEventType::key_down, escape)});
    EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::JoinMatch);
    EXPECT_FALSE(run.port.text_input) << "leaving switches it off";
}

TEST(NativeFrontendInput, APointTheCanvasRefusesReachesTheModelsAsNone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // The window is 1000 wide and the canvas 800, so the canvas covers x from 100 to 900: 50 lies
    // in the left bar and 950 in the right one. The other two points have a coordinate that is no
    // finite number.
    const std::pair<float, float> refused[] = {{50, 300}, {950, 300}, {nan, 300}, {500, infinity}};
    for (const auto& [x, y] : refused) {
        SCOPED_TRACE(::testing::Message() << x << ", " << y);
        InputRun run;
        run.port.logical = {1000, 600};  // 100-pixel bars left and right
        run.open({FrontendScreen::GameHud, FrontendScreen::PauseMenu});
        // Window x 500 is canvas x 400, on the resume row. The button stays down, so the release
        // comes later and somewhere else.
        run.send({pointer(WindowEventType::mouse_motion, 500, 200),
                  pointer(WindowEventType::mouse_button_down, 500, 200)});
        ASSERT_EQ(run.impl.overlays_room->pause_menu_model().pressed(), PauseMenuAction::resume);
        // The release must let go of the pressed row without firing it. The models are told there
        // is no point at all, so the row forgets both the press and the hover; a stale position
        // from the press would have fired resume.
        run.send({pointer(WindowEventType::mouse_button_up, x, y)});
        EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::PauseMenu) << "nothing fired";
        EXPECT_FALSE(run.impl.overlays_room->pause_menu_model().pressed());
        EXPECT_FALSE(run.impl.overlays_room->pause_menu_model().hovered());
    }
    // The counterpart: with the same bars, a press and a release at the same place inside the
    // canvas do fire resume, so the refusals above are not merely a row that does not work.
    InputRun run;
    run.port.logical = {1000, 600};
    run.open({FrontendScreen::GameHud, FrontendScreen::PauseMenu});
    run.send({pointer(WindowEventType::mouse_button_down, 500, 200),
              pointer(WindowEventType::mouse_button_up, 500, 200)});
    EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::GameHud) << "inside, resume fires";
}

// The loading screen on its scores tab with a list long enough to scroll, as
// the start-up screen "loading/scores" opens it over the main menu.
NativeFrontendConfig scores_config() {
    // config() is copied, so setting the start-up screen here does not reach the other tests'
    // configuration.
    NativeFrontendConfig config = fixture_program().config();
    config.fixture_screen = "loading/scores";
    return config;
}

// Waits for up to ten ticks until the start-up screen has replaced the main menu. The ASSERTs
// return from this helper only, not from the test that called it; the test goes on with the
// failure recorded.
void show_scores(InputRun& run) {
    for (int i = 0; i < 10 && run.impl.navigation.active() != FrontendScreen::GameLoading; ++i)
        run.send({});
    ASSERT_EQ(run.impl.navigation.active(), FrontendScreen::GameLoading);
    run.settle();
    const MatchLoadingSnapshot shown = run.impl.live_room->view().match_loading.snapshot();
    // Checked before the index is used in the next line.
    ASSERT_LT(shown.selected_tab, shown.tabs.size());
    ASSERT_EQ(shown.tabs[shown.selected_tab], MatchLoadingTab::scores);
}

// Turns the wheel over the middle of the score list until it shows `row`
// first.
void scroll_scores_to(InputRun& run, std::uint64_t row) {
    // One notch moves the list by one row, -1 towards the end and +1 towards the start. The
    // direction is chosen anew on each pass, and the 64 tries keep a row the list cannot bring to
    // the top from looping forever; the last check then fails.
    const auto [wx, wy] = InputRun::at(400, 300);
    for (int i = 0; i < 64 && run.impl.live_room->view().match_loading.score_scroll != row; ++i) {
        const float notch =
            run.impl.live_room->view().match_loading.score_scroll < row ? -1.0F : 1.0F;
        run.send({pointer(WindowEventType::mouse_wheel, wx, wy, notch)});
    }
    ASSERT_EQ(run.impl.live_room->view().match_loading.score_scroll, row);
}

TEST(NativeFrontendInput, ReleasingAScoreThumbDragDoesNotClick) {
    InputRun run(scores_config());
    show_scores(run);
    const ui::DrawRect thumb =
        loading_layout::score_thumb(run.impl.live_room->view().match_loading.snapshot());
    // A thumb of the full 216 would mean that all rows fit, and there would be nothing to drag.
    ASSERT_LT(thumb.height, 216.0) << "the list scrolls";
    const int x = static_cast<int>(thumb.x + thumb.width / 2);
    // Two pixels below the thumb's upper edge, so that the press takes hold of the thumb itself
    // and leaves room for the 30 pixels of drag that follow in the same tick.
    const int y = static_cast<int>(thumb.y + 2);
    const auto [wx, wy] = InputRun::at(x, y);
    run.send({pointer(WindowEventType::mouse_motion, wx, wy),
              pointer(WindowEventType::mouse_button_down, wx, wy),
              pointer(WindowEventType::mouse_motion, wx, wy + 30)});
    const std::uint64_t dragged = run.impl.live_room->view().match_loading.score_scroll;
    EXPECT_GT(dragged, 0U);
    // Released over the track below the thumb, where a click pages down.
    const ui::DrawRect moved =
        loading_layout::score_thumb(run.impl.live_room->view().match_loading.snapshot());
    // The thumb has moved with the drag, so its place is read again. The release goes two pixels
    // below its new lower edge, onto the bare track.
    const auto [rx, ry] = InputRun::at(x, static_cast<int>(moved.y + moved.height + 2));
    // Keeps the release point from running past the lower end of the track, where it would prove
    // nothing about paging.
    ASSERT_LT(ry, 395.0F);
    run.send({pointer(WindowEventType::mouse_button_up, rx, ry)});
    EXPECT_EQ(run.impl.live_room->view().match_loading.score_scroll, dragged);
    EXPECT_FALSE(run.impl.scores_room->view().score_drag);

    // Back at the top the thumb is where it was first measured, so the place just below the old
    // rectangle is track again. A full click there has to page, which shows that the drag's
    // release was held back and did not merely miss.
    scroll_scores_to(run, 0);
    run.click(x, static_cast<int>(thumb.y + thumb.height + 2));
    EXPECT_GT(run.impl.live_room->view().match_loading.score_scroll, 0U)
        << "a click there does page";
}

TEST(NativeFrontendInput, TheWheelScrollsTheScoreListOnlyInsideIt) {
    struct Case {
        int x;
        int y;
        bool scrolls;
    };
    // Pairs on both sides of each edge: the list takes the wheel from column 83 to 716 and from
    // row 157 to 416, both ends included, and one pixel further out it does not.
    const Case cases[] = {{82, 200, false},  {83, 200, true},  {716, 200, true}, {717, 200, false},
                          {400, 156, false}, {400, 157, true}, {400, 416, true}, {400, 417, false}};
    InputRun run(scores_config());
    show_scores(run);
    for (const Case& c : cases) {
        // Each case starts from row 2, because at row 0 a notch upwards could not move the list
        // and inside would look like outside. A notch of +1 gives row 1 inside the list and leaves
        // row 2 outside it.
        scroll_scores_to(run, 2);
        const auto [wx, wy] = InputRun::at(c.x, c.y);
        run.send({pointer(WindowEventType::mouse_wheel, wx, wy, 1.0F)});
        EXPECT_EQ(run.impl.live_room->view().match_loading.score_scroll, c.scrolls ? 1U : 2U)
            << c.x << ", " << c.y;
    }
}

// The tutorial, entered once by the first test of the suite that plays it
// and kept on its HUD for the next.
class NativeFrontendInputInPlay : public ::testing::Test {
protected:
    // Destroys the shared frontend after the suite's last test; otherwise it would live on until
    // the program's static objects are torn down.
    static void TearDownTestSuite() { tutorial.reset(); }
    // Hands out the one shared tutorial. Creating it happens on the first call, whichever test
    // comes first; if entering fails it is not tried again, and each test that asks for it reports
    // the failure. A test must leave the frontend on the HUD, which the next caller checks. EXPECT
    // is used because a function that returns a value cannot hold ASSERT.
    static FrontendDriver& played() {
        if (!tutorial) {
            tutorial = std::make_unique<FrontendDriver>();
            tutorial->draws_world_frames = false;
            entered = enter_tutorial(*tutorial);
        }
        EXPECT_TRUE(entered) << tutorial->impl().status_message;
        EXPECT_EQ(tutorial->screen(), FrontendScreen::GameHud);
        return *tutorial;
    }
    // Static, because GoogleTest makes a new fixture object for each test while the tutorial has
    // to outlast them.
    static inline std::unique_ptr<FrontendDriver> tutorial;
    static inline bool entered = false;
};

TEST_F(NativeFrontendInputInPlay, AWindowRefusingRelativeMouseIsAskedAgainEachTick) {
    FrontendDriver& run = played();
    // The pause menu lets the mouse go; back in play it is asked for again,
    // from a window that now refuses it.
    ASSERT_TRUE(run.press_key(escape));
    ASSERT_TRUE(run.settle());
    ASSERT_EQ(run.screen(), FrontendScreen::PauseMenu);
    ASSERT_FALSE(run.port.relative_mouse_mode());
    // Refused from here on, while the pause menu is still up, so the request made on the way back
    // to the HUD already fails.
    run.port.accept_relative_mouse = false;
    ASSERT_TRUE(run.press_key(escape));
    ASSERT_TRUE(run.settle());
    ASSERT_EQ(run.screen(), FrontendScreen::GameHud);
    // Drops the requests made while closing the menu and settling, so that the count below starts
    // at zero.
    run.port.relative_requests.clear();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(run.tick());
    // Exactly one request in each of the three ticks: a refusal neither ends the asking nor makes
    // it ask more than once a tick.
    EXPECT_EQ(run.port.relative_requests, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(run.port.relative_mouse_mode());

    // Of the two ticks only the first asks, as the window then agrees: three refused requests and
    // one granted make 4.
    run.port.accept_relative_mouse = true;
    ASSERT_TRUE(run.tick());
    ASSERT_TRUE(run.tick());
    EXPECT_EQ(run.port.relative_requests.size(), 4U) << "asked until it took";
    EXPECT_TRUE(run.port.relative_mouse_mode());

    // A single tick and no settling, because the mouse must be free as soon as the menu opens, not
    // once its slide is over.
    ASSERT_TRUE(run.tick_with({key_event(WindowEventType::key_down, escape)}));
    EXPECT_EQ(run.screen(), FrontendScreen::PauseMenu);
    EXPECT_FALSE(run.port.relative_mouse_mode())
        << "the pause menu releases the mouse in that tick";
    // The key was left down by the tick above. It is released first so that the next Escape is a
    // new press and not part of the same hold.
    ASSERT_TRUE(run.tick_with({key_event(WindowEventType::key_up, escape)}));
    ASSERT_TRUE(run.settle());
    ASSERT_TRUE(run.press_key(escape));
    ASSERT_TRUE(run.settle());
    EXPECT_EQ(run.screen(), FrontendScreen::GameHud) << "and lets the next test play on";
}

// The pause menu of the player hosting a map-editor session: save and quit
// in place of disconnect.
InputRun& host_pause_menu(InputRun& run) {
    // Opens the pause menu and then swaps its rows for the host's, so the places clicked
    // afterwards are those of save and quit. Nothing here hosts a session: a save asked for from
    // this menu is bound to fail, which the tests make use of.
    run.open({FrontendScreen::GameHud, FrontendScreen::PauseMenu});
    // The host's menu as the match's refresh builds it, with no rows of the
    // match's own (the tutorial's mode).
    PauseMenuServerState host;
    host.game_mode = 10;
    host.ugc_host = true;
    run.impl.overlays_room->rebuild_pause_menu(host);
    return run;
}

// The two messages share their button places. On the save error these are RETRY and CANCEL; on the
// question about quitting without saving the same points are yes and no.
constexpr ui::Point retry_button{200, 350};
constexpr ui::Point cancel_button{500, 350};

TEST(NativeFrontendInput, RetryOnTheSaveErrorAsksForTheFailedSaveAgain) {
    struct Case {
        ui::Point opening;  // the row that asks for the save
        bool through_question;
        std::uint8_t origin;
    };
    // The origin records which row asked for the save: 1 for the plain save row at y = 440, and 2
    // for the save made before leaving, which is reached through the quit row at y = 500 and the
    // answer no.
    const Case cases[] = {{{400, 440}, false, 1}, {{400, 500}, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        InputRun run;
        host_pause_menu(run);
        run.click(c.opening.x, c.opening.y);
        if (c.through_question) {
            ASSERT_EQ(run.impl.overlays_room->pause_menu_model().message(),
                      PauseMenuMessage::quit_without_saving);
            run.click(cancel_button.x, cancel_button.y);  // KICK_NO: save, then leave
        }
        // No map-editor server takes the request here, so each save fails.
        ASSERT_EQ(run.impl.overlays_room->pause_menu_model().message(),
                  PauseMenuMessage::map_save_failed);
        EXPECT_EQ(run.impl.editor_room->view().failed_save_origin, c.origin);
        // Twice, because the origin must survive a retry that fails too; forgotten after the
        // first, the second would no longer know which save to repeat.
        for (int retry = 0; retry < 2; ++retry) {
            run.click(retry_button.x, retry_button.y);
            EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::PauseMenu);
            EXPECT_EQ(run.impl.overlays_room->pause_menu_model().message(),
                      PauseMenuMessage::map_save_failed)
                << "asked again and refused again";
            EXPECT_EQ(run.impl.editor_room->view().failed_save_origin, c.origin);
        }
        // The menu sits over the HUD, so giving up on the save lands back in play and not on the
        // main menu, for the save before leaving as well.
        run.click(cancel_button.x, cancel_button.y);
        EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::GameHud) << "CANCEL resumes";
    }
}

TEST(NativeFrontendInput, QuitWithoutSavingLeavesOnYesAndSavesFirstOnNo) {
    // "Quit without saving the map?" No: the edits are kept, saved before
    // leaving.
    InputRun run;
    host_pause_menu(run);
    run.click(400, 500);
    ASSERT_EQ(run.impl.overlays_room->pause_menu_model().message(),
              PauseMenuMessage::quit_without_saving);
    run.click(cancel_button.x, cancel_button.y);  // KICK_NO
    // The answer no asks for the save, and nothing takes it here. Leaving waits for the save's
    // answer, so the menu stays and the recorded origin is the trace that the save was asked for.
    EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::PauseMenu)
        << "no leaving before the save";
    EXPECT_EQ(run.impl.editor_room->view().failed_save_origin, 2)
        << "the save before leaving was asked";

    // The save's answer: saved, leaving on acknowledgement.
    run.impl.overlays_room->show_pause_message(PauseMenuMessage::map_saved_before_quit);
    // The button that acknowledges the message. The leave that was held back by the save happens
    // now.
    run.click(400, 356);
    EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::MainMenu);

    // Yes: leaving at once, nothing saved.
    InputRun second;
    host_pause_menu(second);
    second.click(400, 500);
    // The first button, which on this question means yes. No save is attempted, so there is no
    // failed one to remember.
    second.click(retry_button.x, retry_button.y);  // KICK_YES
    EXPECT_EQ(second.impl.navigation.active(), FrontendScreen::MainMenu);
    EXPECT_FALSE(second.impl.editor_room->view().failed_save_origin);
}

TEST(NativeFrontendInput, DeveloperToolsStayOpenOfflineAndCloseInALiveMatch) {
    // The same steps with and without a connection, so that the expected results differ in nothing
    // but that.
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "live match" : "offline");
        // Live: the client was started to join the loopback server.
        testing::Protocol168TestServer server;
        NativeFrontendConfig config = fixture_program().config();
        if (live) {
            ASSERT_TRUE(server.start(testing::handshake_steps({})));
            config.connect_address = "127.0.0.1:" + std::to_string(server.port());
        }
        // Built after the server and so destroyed before it: the client goes away while the server
        // is still there.
        InputRun run(std::move(config));
        ASSERT_EQ(run.impl.live_room->has_connection(), live);
        // Both tools are opened directly, past any check made at a menu or a key, so what closes
        // them has to be the frontend's own ticks.
        run.open({FrontendScreen::ParityDebug});
        run.impl.layout_editor.set_active(true);
        run.send({});
        run.send({});
        // In a live match the layout editor is switched off and the debug screen is replaced by
        // the main menu; offline both stay as they were opened.
        EXPECT_EQ(run.impl.layout_editor.active(), !live);
        EXPECT_EQ(run.impl.navigation.active(),
                  live ? FrontendScreen::MainMenu : FrontendScreen::ParityDebug);
        EXPECT_EQ(
            static_cast<bool>(drawn_text(
                run.impl,
                literal_text("Developer tools are disabled during online and hosted matches."))),
            live)
            << "the screen the player is put back on says why";
    }
}

TEST_F(NativeFrontendInputInPlay, TheDebugViewKeyCyclesOfflineAndIsRefusedInALiveMatch) {
    // F3 with a Shift and a Ctrl modifier; without them the key must do nothing.
    const WindowEvent debug_view =
        key_event(WindowEventType::key_down, scancode::f3, 0x0001 | 0x0040);
    {
        SCOPED_TRACE("offline");
        FrontendDriver& run = played();
        const NativeFrontendModule::Impl& impl = run.impl();
        ASSERT_TRUE(run.tick());
        // Three presses in one tick count as three steps, from mode 0 to mode 3.
        ASSERT_TRUE(run.tick_with({debug_view, debug_view, debug_view}));
        EXPECT_EQ(impl.presentation_room->view().debug_view_mode, 3);
        EXPECT_EQ(impl.status_message, "");
        ASSERT_TRUE(run.tick_with({key_event(WindowEventType::key_down, scancode::f3)}));
        EXPECT_EQ(impl.presentation_room->view().debug_view_mode, 3)
            << "F3 alone is no developer key";
        // Five more presses go from 3 through 7 and wrap to 0. This also hands the shared tutorial
        // back in the mode it had, which the next test relies on.
        ASSERT_TRUE(run.tick_with(std::vector<WindowEvent>(5, debug_view)));
        EXPECT_EQ(impl.presentation_room->view().debug_view_mode, 0)
            << "eight modes, then the first again";
    }
    {
        SCOPED_TRACE("live match");
        // A match of its own and not the shared tutorial. The same three presses must leave the
        // mode at 0 and put the reason on the screen.
        JoinedMatch match;
        ASSERT_TRUE(match.playing) << match.status();
        LiveClient& run = *match.run;
        ASSERT_TRUE(run.tick());
        ASSERT_TRUE(run.tick_with({debug_view, debug_view, debug_view}));
        EXPECT_EQ(run.impl().presentation_room->view().debug_view_mode, 0);
        EXPECT_TRUE(drawn_text(
            run.impl(),
            literal_text("Developer tools are disabled during online and hosted matches.")))
            << "the match says why the key did nothing";
    }
}

TEST(NativeFrontendInput, TheScoreboardLetGoOnThePauseMenuIsNotLeftHeld) {
    constexpr std::uint32_t tab_scores = 43;  // view_scores is Tab
    // The key is written out above as a number, so the default binding is checked first; were the
    // scoreboard on another key, the test would press the wrong one.
    ASSERT_TRUE(settings::retail_key_matches(settings::retail_default_settings().controls,
                                             settings::ControlAction::view_scores, tab_scores));
    struct Case {
        std::vector<WindowEvent> letting_go;
    };
    // Three ways a held key can end out of the HUD's sight. In the first, Escape has already
    // opened the pause menu when the release arrives in the same tick. In the other two no release
    // arrives at all, so the window's own event has to clear the hold.
    const Case cases[] = {
        {{key_event(WindowEventType::key_down, escape),
          key_event(WindowEventType::key_up, tab_scores)}},
        {{event_of(WindowEventType::focus_lost)}},
        {{event_of(WindowEventType::minimized)}},
    };
    for (const Case& c : cases) {
        InputRun run;
        run.open({FrontendScreen::GameHud});
        run.send({key_event(WindowEventType::key_down, tab_scores)});
        ASSERT_TRUE(run.impl.input_room->scoreboard_key_held());
        run.send(c.letting_go);
        EXPECT_FALSE(run.impl.input_room->scoreboard_key_held());
    }
}

TEST(NativeFrontendInput, DownAndReturnOnTheMainMenuQuitWithoutAnotherFrame) {
    InputRun run;
    // One presenting tick first, so there is a frame count to compare with and the quitting tick
    // is known to be able to draw.
    ASSERT_EQ(run.send({}, true), 0);
    const std::uint64_t frames = run.impl.frame_counter;
    ASSERT_GT(frames, 0U) << "a presenting tick draws";
    // Down and Return arrive together with a presenting tick. The tick answers 1 and ends before
    // its frame, so the count must not move.
    EXPECT_EQ(run.send({key_event(WindowEventType::key_down, down_key),
                        key_event(WindowEventType::key_down, return_key)},
                       true),
              1);
    EXPECT_EQ(run.impl.last_action, MainMenuAction::quit);
    EXPECT_EQ(run.impl.frame_counter, frames) << "the quitting tick draws nothing";
}

}  // namespace
}  // namespace quarrion::frontend

namespace quarrion::frontend {
namespace {

using namespace shell_fixture;

TEST(NativeFrontendInput, TheSettingsScreenTakesKeysCapturesAndItsOwnBack) {
    InputRun run;
    run.impl.input_room->activate(MainMenuAction::settings);
    ASSERT_EQ(run.impl.navigation.active(), FrontendScreen::Settings);
    run.settle();
    // Refers to the live model, so its state can be read again after each event without fetching
    // it anew.
    const SettingsMenuModel& menu = *run.impl.settings_room->view().menu;
    const std::optional<SettingsRowId> jump =
        settings_row_for_action(settings::ControlAction::jump);
    ASSERT_TRUE(jump);
    // Reads the draft each time it is called. The draft is what the screen edits; the committed
    // settings stay apart from it until they are saved.
    const auto binding = [&] {
        return run.impl.settings.draft()
            .controls.bindings[static_cast<std::size_t>(settings::ControlAction::jump)];
    };
    // The controls tab by its label, then the list turned down to Jump's row.
    const std::optional<ui::DrawRect> controls = drawn_text(run.impl, "CONTROLS");
    ASSERT_TRUE(controls) << "the controls tab is drawn";
    // Clicks the centre of the label as it was drawn, so the test does not hold the tab's
    // coordinates.
    run.click(static_cast<int>(controls->x + controls->width / 2),
              static_cast<int>(controls->y + controls->height / 2));
    ASSERT_EQ(menu.active_tab(), settings::SettingsTab::controls);
    const auto [lx, ly] = InputRun::at(400, 300);
    // Turns the list one notch at a time until Jump's row is in view. The limit ends the loop if
    // it never is, and the check below then fails.
    for (int notch = 0; notch < 64 && !menu.visible_row_bounds(*jump); ++notch)
        run.send({pointer(WindowEventType::mouse_wheel, lx, ly, -1.0F)});
    ASSERT_TRUE(menu.visible_row_bounds(*jump)) << "the wheel brings Jump's row into view";
    const auto wait_on_jump = [&] {
        // The box with the key is a part of the row, worked out from where the row currently
        // stands, so this works at any scroll position.
        const ui::Rect key_box = control_bounds_for(*menu.visible_row_bounds(*jump));
        run.click(key_box.x + key_box.width / 2, key_box.y + key_box.height / 2);
        ASSERT_TRUE(menu.presentation().capture) << "a click on the row's key waits";
    };

    wait_on_jump();
    constexpr std::uint32_t f_key = 9;
    // While the capture waits, the next key is the new binding and nothing else, and it ends the
    // wait.
    run.send({key_event(WindowEventType::key_down, f_key)});
    EXPECT_EQ(binding(), (settings::InputBinding{settings::InputBindingKind::keyboard, f_key}));
    EXPECT_FALSE(menu.presentation().capture) << "the key ended the capture";

    wait_on_jump();
    // Far from the row on purpose: during the wait a button press binds wherever it lands. The
    // middle button is stored as number 2.
    const auto [x, y] = InputRun::at(10, 10);
    WindowEvent middle = pointer(WindowEventType::mouse_button_down, x, y);
    middle.button = platform::MouseButton::middle;
    run.send({middle});
    EXPECT_EQ(binding(), (settings::InputBinding{settings::InputBindingKind::mouse, 2}));

    // With no capture waiting, Escape closes the screen. The two changes were made in the draft
    // alone and must not have reached the committed settings.
    run.send({key_event(WindowEventType::key_down, escape)});
    EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::MainMenu)
        << "the settings model closes its own screen";
    EXPECT_EQ(run.impl.settings.committed(), run.impl.settings_room->view().committed)
        << "nothing committed";
}

// The language arrows of the settings screen: the new language's texts are
// drawn from fresh rasters, and none of the old language's stays cached in
// the fonts.
TEST(NativeFrontendInput, AnotherLanguageOnTheSettingsScreenLeavesNoOldTextInTheFonts) {
    // A folder of its own for the catalogue and the settings file, as this test changes the
    // language, which is a setting.
    testing::TempDir own;
    // Two languages with one and the same key, so the text under LANGUAGE tells which of them is
    // in force.
    own.write("localization.json", R"({"schema_version": 1, "active_locale": "en", "locales": {)"
                                   R"("en": {"strings": {"LANGUAGE": "Language"}},)"
                                   R"("fr": {"strings": {"LANGUAGE": "Langue"}}}})");
    NativeFrontendConfig config = fixture_program().config();
    config.localization_dir = own / "localization.json";
    config.settings_file = own / "settings.toml";
    InputRun run(std::move(config));
    run.impl.input_room->activate(MainMenuAction::settings);
    run.settle();
    ASSERT_EQ(run.impl.navigation.active(), FrontendScreen::Settings);
    const auto cached_rasters = [&] {
        // The sum over all fonts; a font slot may be empty and is skipped.
        std::uint64_t entries = 0;
        for (const std::unique_ptr<text::TextRasterizer>& font : run.impl.fonts)
            if (font) entries += font->cache_stats().entries;
        return entries;
    };
    // The cache fills as texts are drawn, so a frame is needed before there is anything to be
    // dropped.
    run.send({}, true);
    ASSERT_GT(cached_rasters(), 0U) << "the drawn screen's texts";
    ASSERT_EQ(run.impl.localized_text("LANGUAGE"), "Language");

    const std::optional<ui::Rect> row =
        run.impl.settings_room->view().menu->visible_row_bounds(SettingsRowId::language);
    ASSERT_TRUE(row);
    const ui::Rect control = control_bounds_for(*row);
    // Three pixels inside the control's right edge, which lies on the arrow to the next language.
    run.click(control.x + control.width - 3, control.y + control.height / 2);  // the right arrow
    EXPECT_EQ(run.impl.localization.active_locale(), "fr") << run.impl.settings_room->view().notice;
    // click() presents no frame, so nothing has been drawn in the new language yet and the caches
    // must be completely empty. The presenting tick after this fills them again.
    EXPECT_EQ(cached_rasters(), 0U) << "no raster of the English texts is kept";
    run.send({}, true);
    EXPECT_GT(cached_rasters(), 0U);
    EXPECT_EQ(run.impl.localized_text("LANGUAGE"), "Langue");
}

// A player rebinding an action on the controls tab: each key or click during the
// wait either binds, or leaves the wait on with the reason on the message
// line, or gives the wait up; the line never outlives the wait. Escape and
// CANCEL give up only the wait; a second CANCEL leaves the screen and throws
// the draft away.
TEST(NativeFrontendInput, ABindingWaitSaysWhatEachKeyOrClickDid) {
    const auto centre = [](const ui::Rect& r) {
        return std::pair{r.x + r.width / 2, r.y + r.height / 2};
    };
    InputRun run;
    run.impl.input_room->activate(MainMenuAction::settings);
    run.settle();
    ASSERT_EQ(run.impl.navigation.active(), FrontendScreen::Settings);
    const std::optional<ui::DrawRect> controls = drawn_text(run.impl, "CONTROLS");
    ASSERT_TRUE(controls) << "the controls tab is drawn";
    run.click(static_cast<int>(controls->x + controls->width / 2),
              static_cast<int>(controls->y + controls->height / 2));
    const SettingsMenuModel& menu = *run.impl.settings_room->view().menu;
    ASSERT_EQ(menu.active_tab(), settings::SettingsTab::controls);
    // The first control row the tab shows whose action W does not move.
    std::optional<settings::ControlAction> action;
    std::optional<SettingsRowId> row;
    // Takes the first action whose row exists and is in view. The loop ends as soon as one is
    // found, so row still belongs to that action afterwards.
    for (std::uint8_t a = 1; a < 33 && !action; ++a) {
        const auto candidate = static_cast<settings::ControlAction>(a);
        row = settings_row_for_action(candidate);
        if (row && menu.visible_row_bounds(*row)) action = candidate;
    }
    ASSERT_TRUE(action) << "no control row is shown";
    // The steps below expect W to be refused as Forward's key, which would not hold if the chosen
    // row were Forward itself.
    ASSERT_NE(action, settings::ControlAction::forward);
    const auto [rx, ry] = centre(control_bounds_for(*menu.visible_row_bounds(*row)));
    const auto bound = [&] { return run.impl.settings.draft().controls.binding(*action); };
    const settings::InputBinding before = bound();
    // The message line at rest. It is the value each step must return to, so it is read before the
    // first wait.
    const std::string hint = settings_message_line(run.impl);
    ASSERT_EQ(hint, "SETTINGS_MESSAGE");

    using Kind = settings::InputBindingKind;
    // One wait and its outcome: what is pressed, whether the wait is still on afterwards, what the
    // message line says and what the action is bound to.
    struct Step {
        const char* what;
        std::uint32_t scancode;  // 0: a click on the row's key instead
        bool waits_after;
        std::string line;                // the message line after the step
        settings::InputBinding binding;  // the action's after the step
    };
    // The order matters, as the binding carries over. The first four steps leave the old one in
    // place; F then replaces it, and the left button replaces F. The keys are given by scancode:
    // 26 is W, 30 is 1 and 9 is F.
    const Step steps[] = {
        {"Escape gives up the wait", escape, false, hint, before},
        {"W is Forward's", 26, true, "W is already used for Forward.", before},
        {"Escape after a refusal", escape, false, hint, before},
        {"1 is an inventory slot's", 30, true, "1 is already used for Inventory Slots.", before},
        {"F is free", 9, false, hint, {Kind::keyboard, 9}},
        {"the left button is free", 0, false, hint, {Kind::mouse, 1}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        run.click(rx, ry);
        ASSERT_TRUE(menu.presentation().capture) << "a click on the row's key waits";
        if (step.scancode != 0)
            run.send({key_event(WindowEventType::key_down, step.scancode)});
        else
            run.click(rx, ry);
        // With scancode 0 the second click falls on the same box as the first. It must be taken as
        // the left button and bound, not as a click that starts another wait.
        EXPECT_EQ(menu.presentation().capture.has_value(), step.waits_after);
        EXPECT_EQ(settings_message_line(run.impl), step.line);
        EXPECT_EQ(bound(), step.binding);
        EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::Settings);
        // A refused key leaves the wait on, so it is ended here; the next step's first click would
        // otherwise be taken as a binding.
        if (step.waits_after) run.send({key_event(WindowEventType::key_down, escape)});
        EXPECT_FALSE(menu.presentation().capture);
        EXPECT_EQ(settings_message_line(run.impl), hint) << "no line outlives the wait";
    }

    // Waiting again, CANCEL gives up the wait and keeps the left button.
    run.click(rx, ry);
    ASSERT_TRUE(menu.presentation().capture);
    const auto [cx, cy] = centre(
        settings_button_bounds(SettingsMenuTargetKind::cancel, SettingsMenuContext::main_menu));
    // A left click during a wait normally binds, but on CANCEL it ends the wait and leaves the
    // screen open.
    run.click(cx, cy);
    EXPECT_FALSE(menu.presentation().capture);
    EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::Settings);
    EXPECT_EQ(bound(), (settings::InputBinding{Kind::mouse, 1})) << "the change stays";

    // CANCEL with nothing waiting leaves the screen with nothing bound.
    run.click(cx, cy);
    run.settle();
    EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::MainMenu) << "CANCEL closes the screen";
    EXPECT_EQ(run.impl.settings.committed().controls.binding(*action), before)
        << "nothing was bound or kept";
}

// DONE on a full disk: the message line says why the settings were not
// saved, the screen stays with the change undone, and the file is the old one.
TEST(NativeFrontendInput, SettingsThatCannotBeSavedOnAFullDiskAreSaidOnTheScreen) {
    const auto centre = [](const ui::Rect& r) {
        return std::pair{r.x + r.width / 2, r.y + r.height / 2};
    };
    testing::FullDisk disk;
    const settings::TomlSettingsStore store(disk / "settings.toml");
    settings::ClientSettings windowed = settings::retail_default_settings();
    windowed.main.fullscreen = false;  // the scripted window's own mode
    // Written while there is still room, so that there is an old file that the failed save must
    // leave untouched. Its bytes are kept for the comparison at the end.
    ASSERT_TRUE(store.save(windowed).ok);
    const std::string before = testing::read_file(store.path());
    NativeFrontendConfig config = fixture_program().config();
    config.settings_file = store.path();
    InputRun run(std::move(config));
    run.impl.input_room->activate(MainMenuAction::settings);
    run.settle();
    ASSERT_EQ(run.impl.navigation.active(), FrontendScreen::Settings);
    const std::optional<ui::DrawRect> controls = drawn_text(run.impl, "CONTROLS");
    ASSERT_TRUE(controls);
    run.click(static_cast<int>(controls->x + controls->width / 2),
              static_cast<int>(controls->y + controls->height / 2));
    const SettingsMenuModel& menu = *run.impl.settings_room->view().menu;
    std::optional<SettingsRowId> row;
    // Looks for a control row that is in view; a row that exists but is scrolled out of sight is
    // dropped again so that the loop goes on.
    for (std::uint8_t a = 2; a < 33 && !row; ++a) {
        row = settings_row_for_action(static_cast<settings::ControlAction>(a));
        if (row && !menu.visible_row_bounds(*row)) row.reset();
    }
    ASSERT_TRUE(row) << "no control row is shown";
    const auto [rx, ry] = centre(control_bounds_for(*menu.visible_row_bounds(*row)));
    run.click(rx, ry);
    constexpr std::uint32_t f_key = 9;
    run.send({key_event(WindowEventType::key_down, f_key)});
    // DONE must have something to save. With the draft equal to the committed settings the full
    // disk might never be met.
    ASSERT_NE(run.impl.settings.draft(), run.impl.settings.committed()) << "F was bound";

    // Filled only now, after the frontend has started and the key is bound, so the save made by
    // DONE is the one that runs out of room.
    disk.fill();
    const auto [dx, dy] = centre(
        settings_button_bounds(SettingsMenuTargetKind::done, SettingsMenuContext::main_menu));
    run.click(dx, dy);
    run.settle();
    run.send({});
    // Released before the checks, as what they need is the message the screen kept and the file as
    // it stands.
    disk.release();
    EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::Settings) << "the screen stays";
    const std::string line = settings_message_line(run.impl);
    // Compared up to the colon. What follows is the reason for the failed write, which is not
    // fixed here.
    EXPECT_TRUE(line.starts_with("failed while writing temporary settings file beside " +
                                 store.path().string() + ": "))
        << line;
    EXPECT_EQ(testing::read_file(store.path()), before);
    // Memory and file must agree after the failure: had the draft been committed anyway, the
    // player would see settings that are gone after a restart.
    EXPECT_EQ(run.impl.settings.committed(), store.load().settings)
        << "nothing was kept that the file does not hold";
}

TEST(NativeFrontendInput, SettingsFromThePauseMenuCloseBackToThePauseMenu) {
    const auto centre = [](const ui::Rect& r) {
        return std::pair{r.x + r.width / 2, r.y + r.height / 2};
    };
    // The buttons' places are asked for with the pause menu's context, as the settings screen lays
    // itself out for where it was opened from.
    const auto cancel = centre(
        settings_button_bounds(SettingsMenuTargetKind::cancel, SettingsMenuContext::pause_menu));
    const auto done = centre(
        settings_button_bounds(SettingsMenuTargetKind::done, SettingsMenuContext::pause_menu));
    for (const char* way : {"Escape", "CANCEL", "DONE"}) {
        SCOPED_TRACE(way);
        InputRun run;
        run.open({FrontendScreen::GameHud, FrontendScreen::PauseMenu});
        const auto [sx, sy] = centre(PauseMenuModel::action_bounds(PauseMenuAction::settings));
        run.click(sx, sy);
        run.settle();
        ASSERT_EQ(run.impl.navigation.active(), FrontendScreen::Settings);
        // Compared through string_view, because comparing the const char pointers would compare
        // addresses and not the words.
        if (std::string_view(way) == "Escape") {
            run.send({key_event(WindowEventType::key_down, escape)});
        } else {
            const auto [x, y] = std::string_view(way) == "DONE" ? done : cancel;
            run.click(x, y);
        }
        run.settle();
        // All three ways lead back to the screen below. Landing on the main menu or the HUD would
        // take the player out of the paused match or the pause.
        EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::PauseMenu);
    }
}

// The profile's INVENTORY tab answers the first click on it, straight after
// the profile opens, and shows the inventory document screen.
TEST(NativeFrontendInput, TheProfilesInventoryTabAnswersItsFirstClick) {
    InputRun run;
    run.impl.input_room->activate(MainMenuAction::player_profile);
    run.settle();
    ASSERT_EQ(run.impl.navigation.active(), FrontendScreen::PlayerProfile);
    run.send({}, true);
    const ui::DrawRect strip = player_profile_classic_layout().tabs;
    // Nine tenths along the strip, which falls on its last tab. One frame has been drawn since the
    // profile opened and nothing else has been clicked.
    run.click(static_cast<int>(strip.x + strip.width * 9 / 10),
              static_cast<int>(strip.y + strip.height / 2));
    EXPECT_EQ(run.impl.scores_room->view().profile.selected_tab(), PlayerProfileTab::inventory);
    // A few presenting ticks for the inventory screen to come up before it is checked; the menu's
    // error is printed if it did not.
    for (int frame = 0; frame < 3; ++frame)
        run.send({}, true);
    EXPECT_TRUE(run.impl.inventory_room->markup_inventory_active())
        << run.impl.inventory_room->view().menu.error;
}

// A lesson's hint panel ends in "[H] Close": the key it names closes it, and
// opens it again.
TEST(NativeFrontendInput, TheHelpPanelsOwnKeyClosesItAndOpensItAgain) {
    InputRun run;
    run.open({FrontendScreen::GameHud});
    run.impl.overlays_room->show_retail_help(
        world::TutorialLessons::message_keys(world::TutorialLessonStage::basic_controls), 0.0);
    ASSERT_TRUE(run.impl.hud_room->view().help_open);
    EXPECT_EQ(run.impl.hud_room->view().help_close_hint, "[H] Close");
    std::uint32_t h = 0;
    // Finds the key by asking the binding about each scancode, and then expects 11. So the letter
    // in the hint, the action's binding and the key pressed below are tied together.
    for (std::uint32_t code = 1; code < 512 && h == 0; ++code)
        if (run.impl.input_room->binding_matches(settings::ControlAction::tool_help, code))
            h = code;
    ASSERT_EQ(h, 11u) << "H is the help key";
    run.send({key_event(WindowEventType::key_down, h)});
    EXPECT_FALSE(run.impl.hud_room->view().help_open) << "the hint closed";
    // Without the release the second press would belong to the same hold, and the test would not
    // show a new press opening the panel.
    run.send({key_event(WindowEventType::key_up, h)});
    run.send({key_event(WindowEventType::key_down, h)});
    EXPECT_TRUE(run.impl.hud_room->view().help_open) << "and opens again";
}

TEST(NativeFrontendInput, TheAddressScreenConnectsRefusesAndKeepsFavourites) {
    struct Case {
        const char* typed;
        bool favourite;
        const char* message;
        const char* joined;
    };
    // An address without a port gets 27015, and port 99999 is refused with a reason and joins
    // nothing. FAVORITE adds the address and must not start a join, hence its empty last column.
    const Case cases[] = {
        {"127.0.0.1:27999", false, "", "zhq://127.0.0.1:27999"},
        {"127.0.0.1", false, "", "zhq://127.0.0.1:27015"},
        {"127.0.0.1:99999", false, "Port must be between 1 and 65535", ""},
        {"127.0.0.1:27999", true, "Added to your favourites.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A separate run with its own folder for each case, so a favourite stored by one is not
        // found by another.
        SettingsRun own;
        NativeFrontendModule::Impl& impl = own.start();
        std::uint64_t ticks = 0;
        // True while the frontend wants to go on, which is the form the helpers for settling and
        // clicking expect.
        const auto tick = [&] { return own.frontend->tick(presenting_tick(++ticks)) == 0; };
        ASSERT_TRUE(settle_screens(impl, tick));
        // Typed on the address screen, then Enter or FAVORITE.
        impl.browser_room->open_join_route(JoinMatchRoute::direct_connect);
        ASSERT_TRUE(settle_screens(impl, tick));
        WindowEvent typed = event_of(WindowEventType::text_input);
        typed.text = c.typed;
        ASSERT_TRUE(tick_batches(own.port, tick, {{typed}}));
        if (c.favourite) {
            // The FAVORITE button's rectangle on the canvas, turned into the window point at its
            // centre.
            const std::optional<WindowPoint> favourite = window_centre(impl, {404, 292, 127, 58});
            ASSERT_TRUE(favourite);
            ASSERT_TRUE(click_window(own.port, tick, *favourite));
        } else {
            ASSERT_TRUE(tap_window_key(own.port, tick, scancode::return_key));
        }
        EXPECT_EQ(impl.browser_room->view().direct_connect.error(), c.message);
        // No request at all reads as an empty identifier, so a single comparison covers both
        // joining and not joining.
        EXPECT_EQ(impl.live_match.active_request ? impl.live_match.active_request->identifier : "",
                  c.joined);
        if (c.favourite) {
            // Read back from the file by a second store, so this checks what was written to disk.
            // The address is stored with its scheme, though it was typed without one.
            EXPECT_EQ(FavoriteServerStore(own.own / "server_favorites.txt").load(),
                      (FavoriteServerSet{"zhq://127.0.0.1:27999"}));
        }
    }
}

TEST(NativeFrontendInput, ThePasswordPromptTakesTextPasteAndErasureAndHandsItOver) {
    // A server that asks for a password before its handshake opens the
    // prompt over the loading screen.
    testing::HandshakeScript locked;
    locked.password = "pw";
    testing::Protocol168TestServer server;
    ASSERT_TRUE(server.start(testing::handshake_steps(locked)));
    NativeFrontendConfig config = fixture_program().config();
    config.connect_address = "127.0.0.1:" + std::to_string(server.port());
    FrontendDriver run(std::move(config));
    const NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.tick_until([&] { return impl.live_match.password_prompt_open; }))
        << impl.status_message;
    ASSERT_EQ(run.screen(), FrontendScreen::GameLoading);
    ASSERT_TRUE(impl.live_room->view().password_prompt.is_open());

    WindowEvent typed = event_of(WindowEventType::text_input);
    typed.text = "s\xC3\xA9";
    run.port.clipboard = "cret";
    // \"s\" and e-acute are two characters, and the paste adds four, which makes six. Ctrl+Alt+V
    // adds none and the backspace takes one, so five stars are left.
    ASSERT_TRUE(run.tick_with({typed, key_event(WindowEventType::key_down, v_key, 0x0040),
                               key_event(WindowEventType::key_down, v_key, 0x0040 | 0x0100),
                               key_event(WindowEventType::key_down, 42)}));
    EXPECT_TRUE(impl.live_match.password_prompt_typed);
    EXPECT_EQ(impl.live_room->view().password_prompt.masked(), "*****")
        << "s, e-acute, then cret less one";
    // Four more erasures take e, r, c and then the e-acute, whose two bytes must go together; one
    // star is left, for the \"s\". Taking single bytes would leave half a character behind.
    ASSERT_TRUE(run.tick_with(
        {key_event(WindowEventType::key_down, 42), key_event(WindowEventType::key_down, 42),
         key_event(WindowEventType::key_down, 42), key_event(WindowEventType::key_down, 42)}));
    EXPECT_EQ(impl.live_room->view().password_prompt.masked(), "*") << "a code point goes whole";
    ASSERT_TRUE(run.tick_with({key_event(WindowEventType::key_down, return_key)}));
    EXPECT_FALSE(impl.live_room->view().password_prompt.is_open()) << "handed over";
    EXPECT_TRUE(impl.live_room->view().password_prompt.empty()) << "and not kept";
    // What the server received is the last word: the packet's number, the one letter left and the
    // closing zero. It also shows that the stars hide the text on the screen only.
    const std::optional<testing::ClientPacket> password = server.wait_for(113);
    ASSERT_TRUE(password);
    EXPECT_EQ(password->packet, (std::vector<std::uint8_t>{113, 's', 0}));
}

// Signed in at the stand-in inventory service: the session, its refusal and a
// load still on its way are the player's, and LOG OUT drops them all.
TEST(NativeFrontendInput, SigningOutLeavesNoInventoryForTheNextPlayer) {
    // The collection refused (its refusal shown), or its load still waiting
    // on a service that holds the request without an answer.
    const struct {
        const char* name;
        std::vector<int> snapshot_faults;
        // Selects which state to wait for before logging out, as the two cases never reach each
        // other's.
        bool pending;
    } cases[] = {{"refused", {500, 500, 500, 500}, false}, {"pending", {-1}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SignedInInventory service;
        // The faults are keyed by request and saved before the app is built, so the very first
        // load of the collection meets them.
        service.stub.state["faults"] = {{"GET /api/inventory/snapshot", c.snapshot_faults}};
        service.stub.save();
        SignedInApp signed_in(service);
        FrontendDriver& app = signed_in.app;
        ASSERT_TRUE(app.start());
        const InventoryRoom& inventory = *app.impl().inventory_room;
        // Waits for the sign-in and then for the case's own state: a request that is out, or a
        // load that has come to rest with an error to show. Logging out earlier would leave
        // nothing for LOG OUT to drop.
        ASSERT_TRUE(app.tick_until([&] {
            if (!app.impl().identity_room->account_ready()) return false;
            if (c.pending) return inventory.view().menu.busy;  // the request is out
            return !inventory.view().load_pending && !inventory.view().menu.busy &&
                   !inventory.view().menu.error.empty();
        }));
        ASSERT_TRUE(inventory.view().session);
        ASSERT_TRUE(app.click_main_menu(MainMenuAction::logout));
        // Checked straight after the click with no further waiting, so a session or an error that
        // lingered until some later answer would be caught.
        EXPECT_FALSE(inventory.view().session);
        EXPECT_EQ(inventory.view().menu.error, "");
        EXPECT_FALSE(inventory.view().load_pending);
        EXPECT_FALSE(inventory.view().menu.busy) << "the load on its way is dropped";
        EXPECT_EQ(app.screen(), FrontendScreen::Identity);
        EXPECT_TRUE(app.port.text_input);
    }
}

// The whole string goes out as one text event. Fields accept or refuse an event as a unit, so how
// a test splits its text matters.
WindowEvent typed(std::string text) {
    WindowEvent event = event_of(WindowEventType::text_input);
    event.text = std::move(text);
    return event;
}

// Ticks until the sign-in task's answer has been taken. A quick task may
// already have been taken by the tick that sent the last key.
void finish_identity_task(InputRun& run) {
    const IdentityRoom& identity = *run.impl.identity_room;
    // With a task still running, this waits up to 60 seconds for its answer and then spends one
    // tick, because it is the frontend's tick that takes the answer and applies it. With none
    // running nothing is sent.
    if (identity.view().operation != IdentityRoom::IdentityOperation::none) {
        EXPECT_TRUE(identity.operation_answered(std::chrono::seconds(60)));
        run.send({});
    }
    EXPECT_EQ(identity.view().operation, IdentityRoom::IdentityOperation::none);
}

// A click on the centre of a sign-in screen rectangle (canvas subpixels,
// eight to a window pixel on the 800 x 600 window).
void click_sign_in_rect(InputRun& run, ui::Rect bounds) {
    // The centre is computed in subpixels and then brought down to window pixels. A rectangle at x
    // = 1600 that is 800 wide has its centre at 2000, which is window pixel 250.
    run.click((bounds.x + bounds.width / 2) / 8, (bounds.y + bounds.height / 2) / 8);
}

// Clicks the sign-in screen's shown control for `action`.
void click_sign_in(InputRun& run, IdentityAction action) {
    // Hidden controls are skipped, as one may exist for the action without being on the screen.
    // Finding none records a failure but does not stop the test.
    for (const IdentityControl& control : run.impl.identity_room->view().menu.controls())
        if (control.action == action && control.visible)
            return click_sign_in_rect(run, control.bounds);
    ADD_FAILURE() << "the sign-in screen shows no control for the action";
}

// The sign-in form shown, as LOG OUT on the main menu leaves the player on
// it with no earlier sign-in waiting to leave it.
void open_sign_in(InputRun& run) {
    // LOG OUT works here without anyone signed in. Its task must be finished before typing, or the
    // form would still be busy, and the last check makes sure that no earlier sign-in is about to
    // replace the form with the main menu.
    run.impl.input_room->activate(MainMenuAction::logout);
    finish_identity_task(run);
    run.settle();
    ASSERT_EQ(run.impl.navigation.active(), FrontendScreen::Identity);
    ASSERT_FALSE(run.impl.identity_room->main_menu_due());
}

TEST(NativeFrontendInput, TheSignInFormTakesTextTabBackspaceAndAFirstEnter) {
    LoopbackIdentity identity;
    // The answer is held back long enough that the second Enter surely
    // comes while the sign-in is busy.
    nlohmann::json login = LoopbackIdentity::route(LoopbackIdentity::session("Alice", 4021));
    login["delay"] = 3;
    identity.server.set_routes({{"/api/auth/login", login}});
    InputRun run(identity.service());
    open_sign_in(run);
    // One batch that fills in the whole form: \"ali-ce\" is refused, \"alice\" is taken, Tab moves
    // on to the password, and \"pw!x\" less one character is \"pw!\". The Enter at the end is an
    // auto-repeat and must not submit.
    run.send({typed("ali-ce"), typed("alice"), key_event(WindowEventType::key_down, tab),
              typed("pw!x"), key_event(WindowEventType::key_down, backspace),
              key_event(WindowEventType::key_down, return_key, 0, true)});
    EXPECT_EQ(run.impl.identity_room->view().menu.username(), "alice")
        << "a hyphen is refused whole";
    EXPECT_EQ(run.impl.identity_room->view().menu.password(), "pw!");
    EXPECT_EQ(run.impl.identity_room->view().operation, IdentityRoom::IdentityOperation::none)
        << "an auto-repeated Enter signs nobody in";

    // The first real Enter submits. Within that tick the form turns busy and its password field is
    // emptied.
    run.send({key_event(WindowEventType::key_down, return_key)});
    EXPECT_TRUE(run.impl.identity_room->view().menu.busy());
    EXPECT_EQ(run.impl.identity_room->view().menu.status(), "Signing in...");
    EXPECT_EQ(run.impl.identity_room->view().menu.password(), "") << "the task holds the one copy";
    run.send({key_event(WindowEventType::key_down, return_key)});
    EXPECT_TRUE(run.impl.identity_room->view().menu.busy());
    finish_identity_task(run);
    // Sign-in requests only: once signed in, the collection asks for itself.
    std::vector<nlohmann::json> asked;
    // Counted at the server, which is where a second sign-in would show, whatever the form says.
    for (const nlohmann::json& request : identity.server.requests())
        if (request["path"] == "/api/auth/login") asked.push_back(request);
    ASSERT_EQ(asked.size(), 1U) << "a second Enter while busy starts nothing";
    const nlohmann::json body = nlohmann::json::parse(asked[0]["body"].get<std::string>());
    EXPECT_EQ(body["username"], "alice");
    EXPECT_EQ(body["password"], "pw!");
    // The name comes from the service's answer, with its capital letter, and not from the
    // \"alice\" that was typed.
    EXPECT_EQ(run.impl.config.player_name, "Alice");
    EXPECT_EQ(run.impl.scores_room->view().score_account_id, 4021U);
    EXPECT_FALSE(run.port.text_input);
    run.settle();
    // The form's slide has to end first; the tick after it then makes the move to the main menu.
    run.send({});
    EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::MainMenu);
}

// A client whose identity service address is refused (plain HTTP off this
// machine) has no online sign-in: the form says why as the player first sees
// it, and PLAY AS GUEST says it cannot sign in.
TEST(NativeFrontendInput, TheSignInFormSaysWhyOnlineSignInIsUnavailable) {
    (void)fixture_program();  // written first, through a service on an address it takes
    const testing::ScopedEnv refused("ZHQ_EMBERLINE_API_BASE", "http://identity.example");
    // A FrontendDriver and not an InputRun, whose constructor would replace the start-up screen
    // with the main menu; the screen the player first sees is what is tested here.
    FrontendDriver app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.settle());
    ASSERT_EQ(app.screen(), FrontendScreen::Identity);
    const IdentityRoom& identity = *app.impl().identity_room;
    EXPECT_EQ(identity.service(), nullptr);
    EXPECT_EQ(identity.view().menu.error(),
              "Online sign-in is not available: Tindervale identity API must use HTTPS or "
              "loopback HTTP");
    ASSERT_TRUE(app.click_text("PLAY AS GUEST"));
    // Waits for both: no task left running and the shorter message in place of the one shown at
    // start. The old message alone must not satisfy the test.
    ASSERT_TRUE(app.tick_until([&] {
        return identity.view().operation == IdentityRoom::IdentityOperation::none &&
               identity.view().menu.error() == "Online sign-in is not available.";
    }));
    EXPECT_FALSE(identity.account_ready());
    EXPECT_EQ(app.screen(), FrontendScreen::Identity);
}

TEST(NativeFrontendInput, ARegistrationOnAFullDiskShowsItsCodeAndThatTheSessionWasNotSaved) {
    LoopbackIdentity identity;
    testing::FullDisk disk;
    network::EmberlineIdentityConfig config;
    config.api_base = identity.server.url("");
    // Only the state file lies on the small disk; the secrets go to the loopback identity's own
    // store.
    config.state_path = disk / "launcher_state.json";
    config.secrets = identity.secrets;
    InputRun run(std::make_shared<network::EmberlineIdentityService>(std::move(config)));
    identity.server.set_routes(
        {{"/api/auth/register",
          LoopbackIdentity::route(LoopbackIdentity::session("Bob", 4022, "CODE-2"))}});
    open_sign_in(run);
    run.send({typed("bob_player"), key_event(WindowEventType::key_down, tab),
              typed("correct-horse-battery")});
    // Filled after the start and the typing, so the registration's own save is what fails.
    disk.fill();
    click_sign_in(run, IdentityAction::register_account);
    finish_identity_task(run);
    disk.release();
    const IdentityMenuModel& menu = run.impl.identity_room->view().menu;
    // The service has already made the account, so its recovery code is shown although the session
    // could not be stored. Dropping it on the failed save would leave the player an account
    // without its code.
    EXPECT_EQ(menu.phase(), IdentityPhase::recovery_code);
    EXPECT_EQ(menu.recovery_code(), "CODE-2");
    EXPECT_TRUE(
        menu.error().starts_with("Your account was created, but the session could not be saved."))
        << menu.error();
    EXPECT_EQ(run.impl.config.player_name, "Player") << "nothing applied";
    // Enter puts the code away and clears it. The session was not kept, so this leads to the form
    // with a message and not to the main menu.
    run.send({key_event(WindowEventType::key_down, return_key)});
    EXPECT_EQ(menu.phase(), IdentityPhase::form);
    EXPECT_EQ(menu.recovery_code(), "");
    EXPECT_EQ(menu.error(), "The session could not be saved. Sign in with the new account again.");
    run.settle();
    run.send({});
    EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::Identity) << "nobody is signed in";
}

TEST(NativeFrontendInput, ARegistrationShowsItsCodeUntilEnterContinues) {
    LoopbackIdentity identity;
    InputRun run(identity.service());
    // Two answers that fail in different ways: a refusal with status 409, whose own message is
    // shown, and an answer that reports success but has no account in it, for which the client has
    // its own words.
    const std::vector<std::pair<nlohmann::json, std::string>> answers{
        {LoopbackIdentity::route({{"error", "username_taken"}, {"message", "Name taken."}}, 409),
         "Name taken."},
        {LoopbackIdentity::route({{"account", nullptr}}),
         "Tindervale did not return a launcher session."},
    };
    open_sign_in(run);
    run.send({typed("bob_player")});
    // The user name is typed once, before the loop, and stays through the refusals; the password
    // has to be typed again for each try.
    for (const auto& [answer, shown] : answers) {
        identity.server.set_routes({{"/api/auth/register", answer}});
        // The player goes back to the password, which the refusal emptied.
        click_sign_in_rect(run, IdentityMenuModel::password_bounds());
        run.send({typed("correct-horse-battery")});
        click_sign_in(run, IdentityAction::register_account);
        finish_identity_task(run);
        EXPECT_EQ(run.impl.identity_room->view().menu.error(), shown);
        EXPECT_EQ(run.impl.config.player_name, "Player") << shown << ": nothing applied";
        EXPECT_TRUE(run.port.text_input);
    }
    // A successful answer whose account number is \"12a\". The registration still counts, but the
    // number is not read as 12: the score account stays 0.
    identity.server.set_routes(
        {{"/api/auth/register",
          LoopbackIdentity::route(LoopbackIdentity::session("Bob", "12a", "CODE-1"))}});
    click_sign_in_rect(run, IdentityMenuModel::password_bounds());
    run.send({typed("correct-horse-battery")});
    click_sign_in(run, IdentityAction::register_account);
    finish_identity_task(run);
    EXPECT_EQ(run.impl.identity_room->view().menu.phase(), IdentityPhase::recovery_code);
    EXPECT_EQ(run.impl.identity_room->view().menu.recovery_code(), "CODE-1");
    EXPECT_EQ(run.impl.scores_room->view().score_account_id, 0U)
        << "\"12a\" is not an account number";
    // The slide is ended and a tick is spent, which is all it would take to leave the form; the
    // code must hold the player there until it is acknowledged.
    run.settle();
    run.send({});
    EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::Identity) << "the code stays up";
    // Enter takes the code down, and the tick after it moves on to the main menu.
    run.send({key_event(WindowEventType::key_down, return_key)});
    EXPECT_EQ(run.impl.identity_room->view().menu.phase(), IdentityPhase::form);
    run.send({});
    EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::MainMenu);
}

TEST(NativeFrontendInput, SigningOutRunsTheSignOutAndForgetsTheAccount) {
    LoopbackIdentity identity;
    identity.server.set_routes(
        {{"/api/auth/login", LoopbackIdentity::route(LoopbackIdentity::session("Alice", 4021))}});
    InputRun run(identity.service());
    open_sign_in(run);
    run.send({typed("alice"), key_event(WindowEventType::key_down, tab), typed("pw"),
              key_event(WindowEventType::key_down, return_key)});
    finish_identity_task(run);
    ASSERT_TRUE(run.impl.identity_room->account_ready())
        << run.impl.identity_room->view().menu.error();
    // LOG OUT is chosen on the main menu the sign-in leads to.
    run.settle();
    // The tick between the two settles is the one that leaves the form, which waits for its own
    // slide to end; the second settle ends the slide into the main menu.
    run.send({});
    run.settle();
    ASSERT_EQ(run.impl.navigation.active(), FrontendScreen::MainMenu);
    EXPECT_EQ(run.impl.scores_room->view().score_account_id, 4021U);
    // The state folder becomes a file: the sign-out cannot rewrite it.
    std::filesystem::remove_all(identity.state_path().parent_path());
    // A plain file now carries the folder's name, so nothing can be written below it.
    testing::write_file(identity.state_path().parent_path(), "");
    run.impl.input_room->activate(MainMenuAction::logout);
    // Read right after the action, before another tick, so the status is set as the task starts.
    EXPECT_EQ(run.impl.identity_room->view().menu.status(), "Signing out...");
    finish_identity_task(run);
    // The player is signed out on this machine whatever the write did: name, score account and
    // session are gone, and the failure is only reported. Keeping them would leave the account
    // open to the next player.
    EXPECT_EQ(run.impl.config.player_name, "Player") << "even when the sign-out reports a failure";
    EXPECT_EQ(run.impl.scores_room->view().score_account_id, 0U);
    EXPECT_EQ(run.impl.identity_room->view().menu.error(),
              "Signed out, but could not update the protected state.");
    EXPECT_FALSE(run.impl.identity_room->account_ready());
    EXPECT_FALSE(run.impl.identity_room->has_online_session());
}

TEST(NativeFrontendInput, ASignedInPlayerStaysSignedInOverARestartAndAGuestPlaysOffline) {
    LoopbackIdentity identity;
    nlohmann::json me = LoopbackIdentity::session("Alice", 4021);
    me["authenticated"] = true;
    // The session check's answer is held back past the boot screen, so that
    // the menu surely still checks once the frontend takes input.
    nlohmann::json checked = LoopbackIdentity::route(me);
    checked["delay"] = 5;
    identity.server.set_routes(
        {{"/api/auth/login", LoopbackIdentity::route(LoopbackIdentity::session("Alice", 4021))},
         {"/api/auth/me", checked},
         {"/api/auth/guest/challenge", LoopbackIdentity::route({{"error", "down"}}, 503)}});
    {
        // The first of two frontends on the same identity state. The block ends its life before
        // the second one starts, as a restart would.
        InputRun run(identity.service());
        EXPECT_EQ(run.impl.identity_room->view().operation, IdentityRoom::IdentityOperation::none)
            << "no stored account: the form waits";
        open_sign_in(run);
        run.send({typed("alice"), key_event(WindowEventType::key_down, tab), typed("secret")});
        click_sign_in(run, IdentityAction::sign_in);
        finish_identity_task(run);
        ASSERT_TRUE(run.impl.identity_room->account_ready())
            << run.impl.identity_room->view().menu.error();
    }
    // The next start checks the stored session and lets the player in.
    {
        // Nothing is typed this time: the stored session alone starts the check, and its delayed
        // answer is what keeps the status visible here.
        InputRun run(identity.service());
        EXPECT_EQ(run.impl.identity_room->view().menu.status(),
                  "Checking your Tindervale session...");
        finish_identity_task(run);
        EXPECT_TRUE(run.impl.identity_room->account_ready());
        EXPECT_EQ(run.impl.config.player_name, "Alice");
        EXPECT_EQ(run.impl.scores_room->view().score_account_id, 4021U);
        EXPECT_TRUE(run.impl.identity_room->view().main_menu_due);
        // Signed out, a guest with the service down plays on this machine.
        run.impl.input_room->activate(MainMenuAction::logout);
        finish_identity_task(run);
        ASSERT_FALSE(run.impl.identity_room->account_ready());
        run.settle();
        // The guest challenge answers 503, so the guest is made locally: ready to play, with a
        // \"Guest-\" name and no score account.
        click_sign_in(run, IdentityAction::play_as_guest);
        finish_identity_task(run);
        EXPECT_TRUE(run.impl.identity_room->account_ready())
            << run.impl.identity_room->view().menu.error();
        EXPECT_TRUE(run.impl.config.player_name.starts_with("Guest-"))
            << run.impl.config.player_name;
        EXPECT_EQ(run.impl.scores_room->view().score_account_id, 0U)
            << "an offline account has no score account";
    }
    // After the sign-in, the second start's first request checks the stored
    // session (the collection's and the friends list's own requests of a
    // signed-in player aside: the first start's may reach the service after
    // its sign-in).
    std::vector<std::string> asked;
    // Leaves the identity requests in the order they arrived. The first is the sign-in, so the
    // session check is expected at index 1, and the size is checked before that is read.
    for (const nlohmann::json& request : identity.server.requests()) {
        const std::string path = request["path"];
        if (!path.starts_with("/api/inventory/") && !path.starts_with("/api/social/"))
            asked.push_back(path);
    }
    ASSERT_GE(asked.size(), 2U);
    EXPECT_EQ(asked[1], "/api/auth/me");
}

TEST(NativeFrontendInput, CreateMatchOpensOnItsFirstPageWithThePlayerAsHost) {
    // A catalogue the frontend refuses at start says why on the main menu.
    testing::TempDir own;
    // A lone brace is no complete JSON, so loading the catalogue fails and leaves a notice behind.
    own.write("localization.json", "{");
    NativeFrontendConfig config = fixture_program().config();
    config.localization_dir = own / "localization.json";
    config.settings_file = own / "settings.toml";
    InputRun run(std::move(config));
    // The stored guest's name, which the frontend took at start.
    const std::string player = run.impl.config.player_name;
    ASSERT_TRUE(player.starts_with("Guest-")) << player;
    // The notice is kept to be looked for twice: it has to be drawn on the main menu and must be
    // gone from the create-match page.
    const std::string refused = run.impl.start_notice();
    ASSERT_NE(refused, "") << "an old status";
    ASSERT_EQ(run.impl.navigation.active(), FrontendScreen::MainMenu);
    EXPECT_TRUE(drawn_text(run.impl, literal_text(refused))) << refused;
    run.impl.input_room->activate(MainMenuAction::create_match);
    run.settle();
    EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::CreateMatch);
    EXPECT_EQ(run.impl.create_match_room->view().pages.active(), ui::ScreenId{1000});
    EXPECT_TRUE(run.impl.create_match_room->view().pages.accepts_input());
    EXPECT_EQ(run.impl.create_match_room->view().menu.lobby_name(), player + "'s Lobby");
    ASSERT_EQ(run.impl.create_match_room->view().menu.players().size(), 1U);
    EXPECT_TRUE(run.impl.create_match_room->view().menu.players()[0].owner);
    // A guest has no online lobby: the old status stays off the page and the
    // refusal shows.
    EXPECT_FALSE(drawn_text(run.impl, literal_text(refused)));
    EXPECT_EQ(run.impl.create_match_room->view().notice,
              "Online lobbies are unavailable. Use Local Match or reconnect and retry.");

    // Down to the game rules link and into its page: the page shell follows
    // at once, and Escape comes back.
    std::vector<WindowEvent> downs(5, key_event(WindowEventType::key_down, down_key));
    downs.push_back(key_event(WindowEventType::key_down, return_key));
    run.send(downs);
    EXPECT_EQ(run.impl.create_match_room->view().menu.page(), CreateMatchPage::rules);
    // The menu's page and the page shell are two separate records of where the player is. Both
    // have to change within the same tick.
    EXPECT_EQ(run.impl.create_match_room->view().pages.active(), ui::ScreenId{1003});
    // The first Escape goes back one page inside the screen, and the second, on the first page,
    // leaves the screen.
    run.send({key_event(WindowEventType::key_down, escape)});
    EXPECT_EQ(run.impl.create_match_room->view().menu.page(), CreateMatchPage::settings);
    run.send({key_event(WindowEventType::key_down, escape)});
    run.settle();
    EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::MainMenu) << "no lobby: Back leaves";
}

TEST(NativeFrontendInput, TheLobbyChatTakesTextKeysAndItsOwnEscape) {
    InputRun run;
    run.impl.input_room->activate(MainMenuAction::create_match);
    run.settle();
    run.click(100, 488);  // the chat's input line
    ASSERT_TRUE(run.impl.create_match_room->view().menu.chat_focused());
    EXPECT_TRUE(run.port.text_input);
    // Both the backspace and its repeat erase, so \"hi there\" becomes \"hi the\". Tab neither
    // moves the focus away nor types anything.
    run.send({typed("hi there"), key_event(WindowEventType::key_down, backspace),
              key_event(WindowEventType::key_down, backspace, 0, true),
              key_event(WindowEventType::key_down, tab)});
    EXPECT_EQ(run.impl.create_match_room->view().menu.chat_input(), "hi the") << "Tab goes nowhere";
    run.send({key_event(WindowEventType::key_down, return_key, 0, true)});
    EXPECT_EQ(run.impl.create_match_room->view().menu.chat_input(), "hi the")
        << "a repeat sends nothing";
    // The real Enter empties the line at once, and the notice tells that no lobby took it.
    run.send({key_event(WindowEventType::key_down, return_key)});
    EXPECT_EQ(run.impl.create_match_room->view().menu.chat_input(), "");
    EXPECT_EQ(run.impl.create_match_room->view().notice, "Could not send lobby chat. Please retry.")
        << "drained at once; no lobby takes it";
    // Escape belongs to the chat while it has the focus: it drops the text, ends the typing and
    // goes no further, so the page stays open.
    run.send({typed("x"), key_event(WindowEventType::key_down, escape)});
    EXPECT_FALSE(run.impl.create_match_room->view().menu.chat_focused());
    EXPECT_EQ(run.impl.create_match_room->view().menu.chat_input(), "");
    EXPECT_FALSE(run.port.text_input);
    EXPECT_EQ(run.impl.navigation.active(), FrontendScreen::CreateMatch) << "the page stays";
}

TEST(NativeFrontendInput, LeavingTheCreateMatchScreenWhileTypingEndsTheLobbyChat) {
    InputRun run;
    run.impl.input_room->activate(MainMenuAction::create_match);
    run.settle();
    run.click(100, 488);  // the chat's input line
    run.send({typed("half a line")});
    ASSERT_TRUE(run.impl.create_match_room->view().menu.chat_focused());
    ASSERT_TRUE(run.port.text_input);

    // A match that starts from the lobby leaves the screen outside the
    // routing; the next event finds the chat hidden, ends it and switches
    // text input off before any text reaches it.
    ASSERT_TRUE(run.impl.navigation.push_instant(FrontendScreen::GameLoading));
    // This text arrives first after the change of screen, so it is the event that must end the
    // chat, without being added to it.
    run.send({typed("more")});
    EXPECT_FALSE(run.impl.create_match_room->view().menu.chat_focused());
    EXPECT_EQ(run.impl.create_match_room->view().menu.chat_input(), "");
    EXPECT_FALSE(run.port.text_input);
    // The list of switches is looked at as well as the present state. It is checked for being
    // empty first, as back() on an empty vector is undefined.
    ASSERT_FALSE(run.port.text_input_switches.empty());
    EXPECT_FALSE(run.port.text_input_switches.back());

    // Back on the screen the chat waits for a click again.
    ASSERT_TRUE(run.impl.navigation.pop_instant());
    // The focus does not come back with the screen, so text that arrives before a new click goes
    // nowhere.
    run.send({typed("x")});
    EXPECT_EQ(run.impl.create_match_room->view().menu.chat_input(), "");
    EXPECT_FALSE(run.impl.create_match_room->view().menu.chat_focused());
}

TEST(NativeFrontendInput, TheCreateMatchWheelScrollsEvenWithoutAPoint) {
    InputRun run;
    run.impl.input_room->activate(MainMenuAction::create_match);
    run.settle();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A point that is no number gives the page no position, and the wheel still scrolls from row 0
    // to 1. The score list differs: there the pointer has to be inside. The second notch, at a
    // real point, goes back to row 0.
    run.send({pointer(WindowEventType::mouse_wheel, nan, nan, -1.0F)});
    EXPECT_EQ(run.impl.create_match_room->view().menu.row_scroll(), 1U);
    run.send({pointer(WindowEventType::mouse_wheel, 600.5F, 300.5F, 1.0F)});
    EXPECT_EQ(run.impl.create_match_room->view().menu.row_scroll(), 0U);
}

}  // namespace
}  // namespace quarrion::frontend
