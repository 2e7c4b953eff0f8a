/*
 * Checks the input-related rules: key names inside help texts, the map editor's help, the aim
 * button, screenshot names, radar range and view angles. Help text takes two steps, first a key
 * becomes a string that may hold placeholders such as {key_jump}, then the current bindings fill
 * these in. Text that can't be resolved is passed through unchanged, and geometry that can't be
 * computed gives false or an empty result.
 */
#include "frontend/hud/retail_input_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <string_view>

namespace quarrion::frontend {
namespace {

using settings::ControlAction;
using settings::InputBinding;
using settings::InputBindingKind;

TEST(RetailInputRules, PlaceholdersBecomeBracketedKeyNames) {
    const ControlKeyNames names;
    struct Case {
        std::string text;
        std::string resolved;
    };
    // Only a complete, known name in braces is replaced. In "{{key_jump}" the outer brace stays
    // and the inner name still resolves, and names are case-sensitive.
    const Case cases[] = {
        {"{key_tool_help} Close", "[H] Close"},
        {"{nothing} x", "{nothing} x"},
        {"{key_jump", "{key_jump"},
        {"{}", "{}"},
        {"{{key_jump}", "{[SPACE]"},
        {"end {", "end {"},
        {"{Key_Jump}", "{Key_Jump}"},
        {"{key_palette_left}{key_menu}", "[Left][ESCAPE]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve_control_placeholders(c.text, names), c.resolved);
    EXPECT_FALSE(names.lookup("Key_Jump"));
}

TEST(RetailInputRules, KeyNamesComeFromTheBindings) {
    settings::ControlsSettings controls = settings::retail_default_settings().controls;
    // An empty binding unbinds jump, which shows as "[]" and not as a leftover default. Mouse
    // button 3 has the name "RMB", which the lookup then translates.
    ASSERT_TRUE(controls.set_binding(ControlAction::jump, InputBinding{}));
    ASSERT_TRUE(controls.set_binding(ControlAction::crouch, {InputBindingKind::mouse, 3}));
    const settings::KeyTextLookup lookup = [](std::string_view key) -> std::optional<std::string> {
        if (key == "RMB") return std::string("Right Button");
        return std::nullopt;
    };
    const ControlKeyNames names = retail_control_key_names(controls, lookup);
    EXPECT_EQ(resolve_control_placeholders("{key_jump}/{key_crouch}", names), "[]/[Right Button]");
    EXPECT_EQ(names.key_tool_help,
              settings::retail_binding_name(controls.binding(ControlAction::tool_help), lookup));
}

TEST(RetailInputRules, HelpStringsAndToolHelp) {
    // The placeholder is still in the result, because filling it in is the separate step of
    // resolve_control_placeholders.
    EXPECT_EQ(retail_help_string("TUTORIAL_JUMP_1", {}), "Use {key_jump} to jump.");
    EXPECT_EQ(retail_help_string("UNKNOWN_KEY", {}), "UNKNOWN_KEY");
    const settings::KeyTextLookup empty_text = [](std::string_view) {
        return std::optional<std::string>("");
    };
    // A lookup that returns an empty string counts as an answer, so the English text must not
    // replace it. Only a missing answer leads to the fallback.
    EXPECT_EQ(retail_help_string("TUTORIAL_JUMP_1", empty_text), "");
    ASSERT_EQ(ugc_tool_help_ids(42, false).size(), 1U);
    EXPECT_EQ(ugc_tool_help_ids(42, false)[0], "UGC_HELP_CONSTRUCTTOOL_STEP1");
    EXPECT_EQ(ugc_tool_help_ids(42, true)[0], "UGC_HELP_CONSTRUCTTOOL_STEP2");
    EXPECT_EQ(ugc_tool_help_ids(5, true)[0], "UGC_HELP_BLOCKTOOL");
    for (const std::uint8_t none : {0, 4, 6, 40, 49, 255})
        EXPECT_TRUE(ugc_tool_help_ids(none, false).empty());
}

// The map editor's help panel says something readable for its welcome and
// every tool it has help for.
TEST(RetailInputRules, TheMapEditorsHelpIsWordsNotKeys) {
    // The set merges the repeats that come from asking about each tool twice. It keeps views after
    // the returned lists are gone, so the ids must refer to text that outlives those lists.
    std::set<std::string_view> keys{"UGC_HELP_WELCOME", "UGC_HELP_HOVER"};
    for (int tool = 0; tool < 256; ++tool)
        for (const bool second : {false, true})
            for (const std::string_view key :
                 ugc_tool_help_ids(static_cast<std::uint8_t>(tool), second))
                keys.insert(key);
    ASSERT_EQ(keys.size(), 12U);  // nine tools, the construct tool's in two steps
    for (const std::string_view key : keys) {
        const std::string text = retail_help_string(key, {});
        // An unknown key comes back as itself, so a result equal to the key means the text is
        // missing. The space check also catches a single code-like word.
        EXPECT_NE(text, key);
        EXPECT_NE(text.find(' '), std::string::npos) << key;
    }
}

TEST(RetailInputRules, AimButton) {
    settings::ControlsSettings controls;
    ASSERT_TRUE(controls.set_binding(ControlAction::aim, {InputBindingKind::mouse, 4}));
    // Button 3 aims here even though aim is bound to button 4, so the binding adds a button and
    // doesn't replace that one.
    EXPECT_TRUE(retail_aim_mouse_button(controls, 3));
    EXPECT_TRUE(retail_aim_mouse_button(controls, 4));
    EXPECT_FALSE(retail_aim_mouse_button(controls, 1));
    ASSERT_TRUE(controls.set_binding(ControlAction::aim, {InputBindingKind::keyboard, 4}));
    // The number 4 still matches, but it now means a keyboard key, so the kind must be compared as
    // well.
    EXPECT_FALSE(retail_aim_mouse_button(controls, 4));
}

TEST(RetailInputRules, ScreenshotNamesAreSafeAndFit) {
    EXPECT_EQ(retail_screenshot_path("shots", "Hallway", 0),
              std::filesystem::path("shots/Hallway0.png"));
    EXPECT_EQ(retail_screenshot_path("shots", "a/b:c", 12).filename(), "a_b_c12.png");
    // The length 8 is given because the text is raw bytes. The backslash, the control byte and the
    // bar become underscores, while 0x7F and the two-byte letter stay. The expected literal is
    // split since a digit right after \xA9 would be read as part of that escape.
    EXPECT_EQ(retail_screenshot_path("s", std::string("..\\\x01|\x7F\xC3\xA9", 8), 1).filename(),
              "..___\x7F\xC3\xA9"
              "1.png");
    // A server's long map name in two-byte letters: cut whole, never mid-letter.
    std::string long_name;
    for (int i = 0; i < 200; ++i)
        long_name += "\xC3\xA9";
    const std::string file =
        retail_screenshot_path("s", long_name, 4294967295u).filename().string();
    EXPECT_LE(file.size(), 255U);
    // The tail "4294967295.png" takes 14 bytes. Of the 255 allowed, 241 are left, and 240 is the
    // longest cut there that ends on a whole two-byte letter.
    EXPECT_EQ(file.size(), 240U + 14U);
    EXPECT_EQ(file.substr(240), "4294967295.png");
    EXPECT_EQ(file.substr(0, 240), long_name.substr(0, 240));
}

TEST(RetailInputRules, RadarRangeIsStrictlyBelow250) {
    EXPECT_FALSE(retail_radar_detects(0, 0, 0, 250, 0, 0));
    EXPECT_TRUE(retail_radar_detects(0, 0, 0, 249.999, 0, 0));
    // Height counts too: 190 across and 10 in z make about 190.3, which is in range.
    EXPECT_TRUE(retail_radar_detects(10, 10, 50, 10, 200, 60));
    EXPECT_FALSE(retail_radar_detects(0, 0, 0, std::nan(""), 0, 0));
    EXPECT_FALSE(retail_radar_detects(0, 0, 0, 0, std::numeric_limits<double>::infinity(), 0));
}

TEST(RetailInputRules, LookAtAngles) {
    struct Case {
        double x, y, z;
        double yaw, pitch;
    };
    // Yaw 0 looks along negative x, so positive x is half a turn away, and positive pitch turns
    // towards positive z. Straight along z the yaw has no meaning of its own, but the result is
    // still fixed at -180.
    const Case cases[] = {
        {1, 0, 0, -180, 0}, {-1, 0, 0, 0, 0}, {0, 1, 0, -90, 0}, {0, 0, 1, -180, 90}};
    for (const Case& c : cases) {
        const auto angles = retail_look_at_angles(0, 0, 0, c.x, c.y, c.z);
        ASSERT_TRUE(angles);
        EXPECT_NEAR(angles->first, c.yaw, 1e-9);
        EXPECT_NEAR(angles->second, c.pitch, 1e-9);
    }
    // Two equal points give no direction, so the result is empty and not an arbitrary angle.
    EXPECT_FALSE(retail_look_at_angles(1, 2, 3, 1, 2, 3));
    EXPECT_FALSE(retail_look_at_angles(0, 0, 0, std::nan(""), 0, 0));
}

}  // namespace
}  // namespace quarrion::frontend
