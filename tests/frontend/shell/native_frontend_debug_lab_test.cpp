// The gameplay debug lab's screen through a started frontend on the scripted
// window: Ctrl+Shift+F10 opens and closes it, its keys, buttons and wheel
// drive the lab, and the start-up effect opens it in place of the sign-in.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "frontend/localization/english_text.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "world/gameplay/class_catalog.h"

namespace quarrion::frontend {
namespace {

using namespace shell_fixture;

// In SDL's modifier bits 0x0001 is the left Shift and 0x0040 the left Ctrl, so the chord carries
// 0x0041. The key numbers in these tests are SDL scancodes, which name physical keys rather than
// characters.
constexpr std::uint16_t lab_modifiers = 0x0001 | 0x0040;
constexpr std::uint32_t lab_f10 = 67;
constexpr std::uint32_t lab_escape = 41;

// Builds the press alone, with no key_up after it. Modifiers default to none, so a plain lab key
// can't be taken for the opening chord.
WindowEvent lab_key(std::uint32_t scancode, std::uint16_t modifiers = 0) {
    WindowEvent event = event_of(WindowEventType::key_down);
    event.scancode = scancode;
    event.modifiers = modifiers;
    return event;
}

// Press and release share one fixed position, so a pair built here is a click without movement
// between its halves.
WindowEvent lab_button(WindowEventType type, platform::MouseButton which) {
    WindowEvent event = event_of(type);
    event.x = 400.5F;
    event.y = 300.5F;
    event.button = which;
    event.clicks = 1;
    return event;
}

// A started frontend on the scripted window, driven as a player drives the
// lab.
class LabRun {
public:
    // The frontend is started inside the constructor, so whatever a test wants in the config has
    // to be set before it builds a LabRun.
    explicit LabRun(NativeFrontendConfig config = fixture_program().config())
        : driver(std::move(config)) {
        driver.start();
    }

    // Past the boot screen on the main menu, as a player waits for it.
    bool reach_main_menu() {
        // The screen is tested again after settling, because the frontend may have moved on since
        // the wait ended. The && chain stops at the first step that fails, so a timed-out wait is
        // not followed by settling.
        return driver.tick_until([this] {
            return !driver.impl().boot_preload_active &&
                   driver.screen() == FrontendScreen::MainMenu;
        }) && driver.settle() &&
               driver.screen() == FrontendScreen::MainMenu;
    }

    std::optional<FrontendScreen> screen() const { return driver.screen(); }

    // Whether the screen now draws the text.
    bool draws(std::string_view text) { return driver.draws(literal_text(text)); }

    FrontendDriver driver;
};

TEST(NativeFrontendDebugLab, CtrlShiftF10OpensTheLabWhoseKeysDriveIt) {
    LabRun run;
    ASSERT_TRUE(run.reach_main_menu());
    ASSERT_TRUE(run.driver.tick_with({lab_key(lab_f10, lab_modifiers)}) && run.driver.settle());
    ASSERT_EQ(run.screen(), FrontendScreen::GameplayDebug);
    EXPECT_TRUE(run.draws("GAMEPLAY DEBUG LAB"));
    EXPECT_TRUE(run.draws("CLASS MODEL SPAWNED"));

    // Right moves one class on from the lab's opening choice, so the name expected is the
    // catalog's entry 1; the catalog needs at least two classes.
    const std::string second_class(world::class_catalog()[1].name);
    // The rows run in order against one lab and each builds on the state left by those before it,
    // so moving or inserting a row can change what later rows expect.
    struct Case {
        std::uint32_t scancode;
        std::string status;
        // Left empty where only the status line is checked.
        std::string shown;  // a value of the lab's panel afterwards
    };
    // With green selected, = raises 179 by 16 to 195 and - brings it back to 179, while red and
    // blue stay put. The PLAYED number is one count shared by all effects: grenade makes it 1,
    // rocket 2, Space replays the rocket as 3, death is 4 and grave 5.
    const Case cases[] = {
        {79, "CLASS CHANGED", second_class},                            // Right
        {5, "BLOCKS RESTOCKED", ""},                                    // B
        {17, "BLOCK SPENT", ""},                                        // N
        {4, "AMMUNITION RESTOCKED", ""},                                // A
        {19, "ZOMBIE HAND PARITY PRESET", "ZOMBIE"},                    // P
        {14, "UI SKIN CHANGED", "corvella"},                            // K
        {23, "TEAM COLOR CHANGED", "137 179 44  (RED)"},                // T
        {6, "RGB CHANNEL SELECTED", "137 179 44  (GREEN)"},             // C
        {46, "CUSTOM TEAM RGB CHANGED", "137 195 44  (GREEN)"},         // =
        {45, "CUSTOM TEAM RGB CHANGED", "137 179 44  (GREEN)"},         // -
        {20, "CHARACTER ROTATED", "YAW -105  ZOOM 1.20"},               // Q
        {29, "PREVIEW ZOOM CHANGED", "YAW -105  ZOOM 1.30"},            // Z
        {31, "ALL CLASS MODELS SPAWNED", "ALL CLASSES"},                // 2
        {32, "MODELS CLEARED", "NONE"},                                 // 3
        {30, "CLASS MODEL SPAWNED", "ONE CLASS"},                       // 1
        {16, "INSPECTION MODE CHANGED", "MODELS KEPT"},                 // M
        {36, "GRENADE IMPACT REPLAYED", "GRENADE IMPACT  (PLAYED 1)"},  // 7
        {25, "ROCKET IMPACT REPLAYED", "ROCKET IMPACT  (PLAYED 2)"},    // V
        {44, "ROCKET IMPACT REPLAYED", "ROCKET IMPACT  (PLAYED 3)"},    // Space
        {34, "PLAYER DEATH REPLAYED", "PLAYER DEATH  (PLAYED 4)"},      // 5
        {35, "GRAVE DISPLAY REPLAYED", "GRAVE DISPLAY  (PLAYED 5)"},    // 6
    };
    // The trace names the status and scancode, since a failure inside the loop would otherwise not
    // tell which row it came from.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status + " after key " + std::to_string(c.scancode));
        ASSERT_TRUE(run.driver.tick_with({lab_key(c.scancode)}) && run.driver.settle());
        EXPECT_TRUE(run.draws(c.status));
        if (!c.shown.empty()) {
            EXPECT_TRUE(run.draws(c.shown));
        }
    }

    // In effect mode a left press replays the effect; the wheel steps the tool.
    ASSERT_TRUE(run.driver.tick_with(
                    {lab_button(WindowEventType::mouse_button_down, platform::MouseButton::left),
                     lab_button(WindowEventType::mouse_button_up, platform::MouseButton::left)}) &&
                run.driver.settle());
    // The table's last row left the grave display selected with a count of 5, so the click replays
    // that same effect as number 6. A row added at the end would change this expectation.
    EXPECT_TRUE(run.draws("GRAVE DISPLAY  (PLAYED 6)"));
    WindowEvent wheel = event_of(WindowEventType::mouse_wheel);
    // One notch, negative being towards the user in SDL.
    wheel.delta_y = -1.0F;
    ASSERT_TRUE(run.driver.tick_with({wheel}) && run.driver.settle());
    EXPECT_TRUE(run.draws("TOOL EQUIPPED"));

    // Escape closes the lab, and Ctrl+Shift+F10 opens and closes it again.
    ASSERT_TRUE(run.driver.tick_with({lab_key(lab_escape)}) && run.driver.settle());
    EXPECT_EQ(run.screen(), FrontendScreen::MainMenu);
    // The same chord is sent twice: from the main menu it opens the lab, and from the lab it
    // closes it.
    ASSERT_TRUE(run.driver.tick_with({lab_key(lab_f10, lab_modifiers)}) && run.driver.settle());
    EXPECT_EQ(run.screen(), FrontendScreen::GameplayDebug);
    ASSERT_TRUE(run.driver.tick_with({lab_key(lab_f10, lab_modifiers)}) && run.driver.settle());
    EXPECT_EQ(run.screen(), FrontendScreen::MainMenu);
}

// Uses a fresh run in which no effect has been played, because after an effect a left press
// replays it, as the test above shows, instead of working the tool.
TEST(NativeFrontendDebugLab, HoldingTheLeftButtonFiresTheLabsTool) {
    LabRun run;
    ASSERT_TRUE(run.reach_main_menu());
    ASSERT_TRUE(run.driver.tick_with({lab_key(lab_f10, lab_modifiers)}) && run.driver.settle());
    ASSERT_EQ(run.screen(), FrontendScreen::GameplayDebug);
    ASSERT_TRUE(run.driver.tick_with({lab_key(19)}) && run.driver.settle());  // P: the zombie hand
    // Only the press is sent, so the button stays held through all the ticks of the loop below.
    ASSERT_TRUE(run.driver.tick_with({lab_button(WindowEventType::mouse_button_down,
                                                 platform::MouseButton::left)}) &&
                run.driver.settle());
    bool fired = false;
    // The text is looked for after every tick, up to 600, and the loop ends at the first hit.
    // Either outcome counts, a shot or a dry fire, since both show that the held trigger reached
    // the tool.
    for (int i = 0; i < 600 && !fired; ++i) {
        ASSERT_TRUE(run.driver.tick());
        fired = run.draws("ACTION EMITTED") || run.draws("DRY FIRE");
    }
    EXPECT_TRUE(fired) << "the held trigger's actions are counted";
    ASSERT_TRUE(run.driver.tick_with(
                    {lab_button(WindowEventType::mouse_button_up, platform::MouseButton::left)}) &&
                run.driver.settle());
}

TEST(NativeFrontendDebugLab, TheStartUpEffectOpensTheLabAndPlaysOnceAfterTheBoot) {
    struct Case {
        std::string text;
        std::string played;
    };
    // The last row stands for unrecognised text, which falls back to the rocket impact.
    const Case cases[] = {
        {"corpse", "PLAYER DEATH"},
        {"grave", "GRAVE DISPLAY"},
        {"grenade", "GRENADE IMPACT"},
        {"anything else", "ROCKET IMPACT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NativeFrontendConfig config = fixture_program().config();
        // Set before the config is moved into LabRun, whose constructor already starts the
        // frontend with it.
        config.debug_vfx = c.text;
        LabRun run(std::move(config));
        // No tick has been driven by the test yet, so starting alone must have chosen the lab.
        EXPECT_EQ(run.screen(), FrontendScreen::GameplayDebug);
        ASSERT_TRUE(run.driver.settle());
        ASSERT_TRUE(run.driver.tick());
        EXPECT_EQ(run.screen(), FrontendScreen::GameplayDebug) << "no sign-in in front of the lab";
        EXPECT_TRUE(run.draws(c.played + " REPLAYED"));
        EXPECT_TRUE(run.draws(c.played + "  (PLAYED 1)"));
        EXPECT_TRUE(run.draws("EFFECTS"));
        // Another 30 ticks give a repeated start-up effect time to show itself: a second play
        // would turn the count into PLAYED 2.
        for (int i = 0; i < 30; ++i)
            ASSERT_TRUE(run.driver.tick());
        EXPECT_TRUE(run.draws(c.played + "  (PLAYED 1)")) << "played once";
    }
}

}  // namespace
}  // namespace quarrion::frontend
